// Constraint queries through a modifier in which part of the stored vertices were merged, against
// the number of stored entries: a query that matches nothing and one that matches, per query.
// Beside them, the scan the lists did before they were indexed: two bare hash-table finds per
// stored entry. And what the record log adds to recording once a list is indexed over a table.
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

// Per query: `kNoMatch` (vertices no entry has), or a stored edge asked as it is now.
void BM_ForbiddenEdgeQuery(benchmark::State& state, int stored, int merged_percent, bool match) {
  const ConstraintWorkload workload = make_workload(stored, merged_percent);
  vorel::ForbiddenEdges list;
  for (const auto& edge : workload.edges) list.add(edge);
  Modifier modifier;
  for (auto [from, to] : workload.merges) modifier.set_updated_vertex({to, {from}});
  std::vector<std::array<index_type, 2>> queries;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto& edge = workload.edges[(i * 7919) % workload.edges.size()];
    queries.push_back(match ? std::array<index_type, 2>{*modifier.updated_vertex(edge[0]),
                                                        *modifier.updated_vertex(edge[1])}
                            : kNoMatch);
  }
  benchmark::DoNotOptimize(list.is_forbidden(kNoMatch, modifier));  // builds the index
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.is_forbidden(queries[i++ & 255], modifier));
  }
  state.SetItemsProcessed(state.iterations());
}

// Records `kRecords` merges into a fresh table, with the record log on (a list is indexed over the
// table) or off; per record.
constexpr index_type kRecords = 1 << 20;

void BM_Record(benchmark::State& state, bool logged) {
  vorel::ForbiddenEdges list;
  for (index_type i = 0; i < 64; ++i) list.add({3 * kRecords + i, 3 * kRecords + i + 1});
  for (auto _ : state) {
    state.PauseTiming();
    {
      Modifier modifier;
      modifier.reserve_updated_vertices(kRecords);
      if (logged) benchmark::DoNotOptimize(list.is_forbidden(kNoMatch, modifier));
      state.ResumeTiming();
      for (index_type v = 0; v < kRecords; ++v) modifier.set_updated_vertex({v + kRecords, {v}});
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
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
  for (int stored : {8, 64, 1024, 16384, 131072}) {
    for (int merged : {10, 90}) {
      const std::string workload = std::to_string(stored) + "/merged" + std::to_string(merged);
      benchmark::RegisterBenchmark(("ConstraintQuery/library/" + workload).c_str(),
                                   BM_ForbiddenEdgeQuery, stored, merged, false);
      benchmark::RegisterBenchmark(("ConstraintQuery/library_match/" + workload).c_str(),
                                   BM_ForbiddenEdgeQuery, stored, merged, true);
      benchmark::RegisterBenchmark(("ConstraintQuery/two_finds/" + workload).c_str(), BM_TwoFinds,
                                   stored, merged);
    }
  }
  benchmark::RegisterBenchmark("RecordLog/logged/1M", BM_Record, true);
  benchmark::RegisterBenchmark("RecordLog/unlogged/1M", BM_Record, false);
}

}  // namespace bench
