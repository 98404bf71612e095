#!/usr/bin/env bash
# Sets up the machine, builds the benchmark program, runs every benchmark once and prints the
# table of ratios against the baselines from that single run. Extra arguments go to the program
# (for instance --benchmark_filter=Vertex).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DMODIFIER_COMMON_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target modifier_common_bench -j "$(nproc)" >/dev/null
"$build/bench/modifier_common_bench" --benchmark_min_time=0.2 \
  --benchmark_out="$build/results.json" --benchmark_out_format=json "$@" >&2
python3 scripts/bench_table.py "$build/results.json"
