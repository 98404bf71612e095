"""The check that repeated calls keep nothing: references, Python objects and resident memory."""
import gc
import os
import sys

# Under a sanitizer freed memory is held back, so the resident size can't show a leak.
SANITIZED = bool(os.environ.get("MODIFIER_COMMON_PYTHON_SANITIZED"))


def resident_bytes():
    """Returns the process's resident memory in bytes."""
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def assert_calls_keep_nothing(call, watched, calls=1000):
    """Calls `call` `calls` times after a warm-up and asserts that the reference counts of the
    objects in `watched`, the number of objects the collector tracks and the resident memory stay
    where they were (the memory within 8 MB: give calls big enough inputs that a leak shows)."""
    for _ in range(50):
        call()
    gc.collect()
    references = [sys.getrefcount(thing) for thing in watched]
    objects, memory = len(gc.get_objects()), resident_bytes()
    for _ in range(calls):
        call()
    gc.collect()
    assert [sys.getrefcount(thing) for thing in watched] == references
    assert len(gc.get_objects()) <= objects + 10
    if not SANITIZED:
        assert resident_bytes() - memory < 8 * 2**20
