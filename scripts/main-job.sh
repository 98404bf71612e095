#!/usr/bin/env bash
# Sets up the machine, builds the library, installs it into build/prefix, then builds the examples
# against that installed package and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
prefix=$PWD/build/prefix
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=Release -DMODIFIER_COMMON_BUILD_TESTS=OFF >/dev/null
cmake --build build/main -j "$jobs" >/dev/null
cmake --install build/main --prefix "$prefix" >/dev/null
cmake -S examples -B build/examples -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/examples -j "$jobs" >/dev/null

build/examples/modifier-common-walkthrough
