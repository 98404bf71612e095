#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite in a Release build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the threaded tests under
# ThreadSanitizer; last, fuzzes the library against the tests' models for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
for preset in release asan tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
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
