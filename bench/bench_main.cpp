// Runs every benchmark of the library beside its baselines. The workloads are built before the
// first benchmark runs, outside any timed region.
#include <benchmark/benchmark.h>

namespace bench {
void register_vertex_table_benchmarks();
void register_edge_table_benchmarks();
void register_constraint_benchmarks();
void register_candidate_benchmarks();
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::register_vertex_table_benchmarks();
  bench::register_edge_table_benchmarks();
  bench::register_constraint_benchmarks();
  bench::register_candidate_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
