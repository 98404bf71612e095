// The edge update table on the histories modifiers make: long chains of single replacements,
// split trees, merges, and k layers of splits whose halves merge again (diamonds). Every figure
// is the cost per entry a resolution reaches; a diamond's cost per entry stays flat as k grows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>

#include "allocation_counter.h"
#include "modifier_common/edges_modifier.h"

namespace bench {
namespace {

using vorel::index_type;

class EdgeTable : public vorel::EdgesModifier {
 public:
  void replace(index_type old_edge, index_type new_edge) { set_updated_edge({new_edge, old_edge}); }
};

// A history written into `table` for edges from `base` on; returns the edge to resolve and adds
// the number of entries its resolution reaches to `reached`.
using History = std::function<index_type(EdgeTable& table, index_type base, std::size_t& reached)>;

// Records `copies` independent copies of a history (untimed), then resolves each once (timed).
// Reports the bytes the table holds after recording, per entry reached.
void BM_EdgeResolve(benchmark::State& state, History history, int copies) {
  std::size_t reached = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = live_heap_bytes();
    EdgeTable table;
    std::vector<index_type> heads;
    std::size_t per_round = 0;
    for (int c = 0; c < copies; ++c) {
      heads.push_back(history(table, static_cast<index_type>(c) << 22, per_round));
    }
    reached += per_round;
    bytes = live_heap_bytes() - before;
    state.ResumeTiming();
    for (index_type head : heads) benchmark::DoNotOptimize(table.updated_edge(head).size());
    state.PauseTiming();
    { EdgeTable discard = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<long>(reached));
  state.counters["bytes_per_entry"] =
      static_cast<double>(bytes) * static_cast<double>(state.iterations()) /
      static_cast<double>(reached);
}

index_type chain(EdgeTable& table, index_type base, std::size_t length, std::size_t& reached) {
  for (index_type i = 0; i < length; ++i) table.replace(base + i, base + i + 1);
  reached += length;
  return base;
}

// Layer i: edge t_i splits into l_i and r_i, which both merge into t_{i+1}.
index_type diamond(EdgeTable& table, index_type base, int layers, std::size_t& reached) {
  for (int i = 0; i < layers; ++i) {
    const index_type top = base + 3 * i, left = top + 1, right = top + 2, next = top + 3;
    table.replace(top, left);
    table.replace(top, right);
    table.replace(left, next);
    table.replace(right, next);
  }
  reached += 3 * static_cast<std::size_t>(layers);
  return base;
}

// Every edge splits in two, `depth` times over: 2^depth current edges at the end.
index_type split_tree(EdgeTable& table, index_type base, int depth, std::size_t& reached) {
  const index_type inner = (index_type{1} << depth) - 1;
  for (index_type node = 0; node < inner; ++node) {
    table.replace(base + node, base + 2 * node + 1);
    table.replace(base + node, base + 2 * node + 2);
  }
  reached += inner;
  return base;
}

}  // namespace

void register_edge_table_benchmarks() {
  auto add = [](const std::string& name, History history, int copies) {
    benchmark::RegisterBenchmark(name.c_str(), BM_EdgeResolve, std::move(history), copies)
        ->Unit(benchmark::kMicrosecond);
  };
  for (int length : {10, 1000, 100000}) {
    add(
        "EdgeResolve/chain/" + std::to_string(length),
        [length](EdgeTable& t, index_type b, std::size_t& r) { return chain(t, b, length, r); },
        length >= 100000 ? 1 : 64);
  }
  for (int layers : {10, 20, 40}) {
    add(
        "EdgeResolve/diamond/" + std::to_string(layers),
        [layers](EdgeTable& t, index_type b, std::size_t& r) { return diamond(t, b, layers, r); },
        64);
  }
  add(
      "EdgeResolve/split_tree/10",
      [](EdgeTable& t, index_type b, std::size_t& r) { return split_tree(t, b, 10, r); }, 16);
}

}  // namespace bench
