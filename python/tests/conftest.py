"""Shared fixtures: the C++ driver that answers the same operations through the library."""
import os
import subprocess

import pytest

# The shared leak check asserts in a helper module; its failures show their values too.
pytest.register_assert_rewrite("leak_check")


@pytest.fixture(scope="session")
def driver():
    """Returns a function that runs the driver with arguments and input, returning its lines."""
    path = os.environ.get("MODIFIER_COMMON_PYTHON_DRIVER")
    if not path:
        pytest.fail("MODIFIER_COMMON_PYTHON_DRIVER must name the driver (ctest sets it)")

    def run(*arguments, text=""):
        done = subprocess.run([path, *arguments], input=text, capture_output=True, text=True,
                              timeout=300, check=True)
        return done.stdout.splitlines()

    return run
