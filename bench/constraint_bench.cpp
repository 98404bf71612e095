// Constraint queries through a modifier in which part of the stored vertices were merged, beside
// the floor: two bare hash-table finds per stored entry. A query that matches nothing scans every
// stored entry, which is what a modifier pays for each collapse it checks.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "modifier_common/constraints.h"
#include "modifier_common/vertices_modifier.h"

namespace bench {
namespace {

using vorel::index_type;

class Modifier : public vorel::VerticesModifier {};

// K stored edges over 4K vertices; `merged_percent` of those vertices merged into fresh ones.
struct ConstraintWorkload {
  std::vector<std::array<index_type, 2>> edges;
  std::vector<std::pair<index_type, index_type>> merges;  // old, new
};

ConstraintWorkload make_workload(int stored, int merged_percent) {
  std::mt19937 random(stored * 100 + merged_percent);
  ConstraintWorkload workload;
  const auto vertices = static_cast<index_type>(4 * stored);
  for (int i = 0; i < stored; ++i) {
    workload.edges.push_back({static_cast<index_type>(random() % vertices),
                              static_cast<index_type>(random() % vertices)});
  }
  for (index_type v = 0; v < vertices; ++v) {
    if (static_cast<int>(random() % 100) < merged_percent)
      workload.merges.push_back({v, v + vertices});
  }
  return workload;
}

constexpr std::array<index_type, 2> kNoMatch{0xFFFFFF00u, 0xFFFFFF01u};

void BM_ForbiddenEdgeQuery(benchmark::State& state, int stored, int merged_percent) {
  const ConstraintWorkload workload = make_workload(stored, merged_percent);
  vorel::ForbiddenEdges list;
  for (const auto& edge : workload.edges) list.add(edge);
  Modifier modifier;
  for (auto [from, to] : workload.merges) modifier.set_updated_vertex({to, {from}});
  benchmark::DoNotOptimize(list.is_forbidden(kNoMatch, modifier));  // compresses the chains
  for (auto _ : state) benchmark::DoNotOptimize(list.is_forbidden(kNoMatch, modifier));
  state.SetItemsProcessed(state.iterations() * stored);
}

// The floor: per stored edge, one find for each of its two vertices.
void BM_TwoFinds(benchmark::State& state, int stored, int merged_percent) {
  const ConstraintWorkload workload = make_workload(stored, merged_percent);
  absl::flat_hash_map<index_type, index_type> table;
  for (auto [from, to] : workload.merges) table.emplace(from, to);
  auto find = [&table](index_type v) {
    const auto found = table.find(v);
    return found == table.end() ? v : found->second;
  };
  for (auto _ : state) {
    bool match = false;
    for (const auto& edge : workload.edges) {
      std::array<index_type, 2> resolved{find(edge[0]), find(edge[1])};
      if (resolved[0] > resolved[1]) std::swap(resolved[0], resolved[1]);
      match |= resolved == kNoMatch;
    }
    benchmark::DoNotOptimize(match);
  }
  state.SetItemsProcessed(state.iterations() * stored);
}

}  // namespace

void register_constraint_benchmarks() {
  for (int stored : {8, 64, 1024}) {
    for (int merged : {10, 90}) {
      const std::string workload = std::to_string(stored) + "/merged" + std::to_string(merged);
      benchmark::RegisterBenchmark(("ConstraintQuery/library/" + workload).c_str(),
                                   BM_ForbiddenEdgeQuery, stored, merged);
      benchmark::RegisterBenchmark(("ConstraintQuery/two_finds/" + workload).c_str(), BM_TwoFinds,
                                   stored, merged);
    }
  }
}

}  // namespace bench
