#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite (the Python module's pytest suite
# is one of its CTest tests) in a Release build and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the threaded tests under ThreadSanitizer; last, fuzzes the
# library against the tests' models for a minute and the example programs' mesh readers and
# constraints parser for fifteen seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
for preset in release asan tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = release ]; then scripts/check-list.sh --quick; fi  # the example programs
done

# The fuzzer works on a fresh copy of the seed corpus, so the repository's corpus stays as it is. A
# crash or a difference between library and models fails the run and leaves the reproducer in
# build/fuzz/artifacts/ (replay it with: build/fuzz/fuzz/operations_fuzzer <file>).
echo "== fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
rm -rf build/fuzz/corpus
cp -r fuzz/corpus build/fuzz/corpus
mkdir -p build/fuzz/artifacts
build/fuzz/fuzz/operations_fuzzer -max_total_time=60 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus

# The example support library's readers and constraints parser, and the simplification engine,
# fifteen seconds each from their seed corpora (fuzz/corpus-<name>), memory bounded: a reader that
# trusts a declared count fails on the limit.
cmake --build build/fuzz -j "$jobs" --target obj_reader_fuzzer off_reader_fuzzer \
  ply_reader_fuzzer stl_reader_fuzzer constraints_fuzzer simplify_fuzzer
for name in obj off ply stl constraints simplify; do
  fuzzer=build/fuzz/fuzz/${name}_fuzzer
  case "$name" in constraints | simplify) ;; *) fuzzer=build/fuzz/fuzz/${name}_reader_fuzzer ;; esac
  rm -rf "build/fuzz/corpus-$name"
  cp -r "fuzz/corpus-$name" "build/fuzz/corpus-$name"
  "$fuzzer" -max_total_time=15 -rss_limit_mb=1024 -print_final_stats=0 \
    -artifact_prefix=build/fuzz/artifacts/ "build/fuzz/corpus-$name"
done
