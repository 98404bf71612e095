// The vertex update table on collapse traces, beside a flat array of parents with the same path
// compression (the floor), the same walk over std::unordered_map (the naive choice), and a full
// simplification of the same mesh by meshoptimizer (to put bookkeeping in proportion). Sparse
// traces, whose indices a flat array can't hold, run beside the same walk over a plain
// absl::flat_hash_map, the storage the table had before it went dense where indices are dense.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "allocation_counter.h"
#include "collapse_traces.h"
#include "modifier_common/vertices_modifier.h"

namespace bench {
namespace {

using vorel::NO_INDEX;

// Every table resolves a buffer of indices in place; removed vertices become NO_INDEX.
class LibraryTable : public vorel::VerticesModifier {
 public:
  explicit LibraryTable(std::size_t /*vertices*/) {}
  void record(const Collapse& collapse) { set_updated_vertex({collapse.kept, {collapse.removed}}); }
  void resolve_all(std::vector<index_type>& indices) const {
    // Makes one lookup per index, where LibraryBatchTable hands over the whole buffer. An empty
    // result becomes NO_INDEX, so the output has the same form as that of the other tables.
    for (index_type& index : indices) index = updated_vertex(index).value_or(NO_INDEX);
  }
};

// The same table, told the number of records up front and resolving whole buffers at once.
class LibraryBatchTable : public LibraryTable {
 public:
  explicit LibraryBatchTable(std::size_t vertices) : LibraryTable(vertices) {
    // The reservation happens in the constructor, so BM_Record counts it both in the time and in
    // bytes_per_record. The vertex count is enough room as long as each vertex is removed at most
    // once.
    reserve_updated_vertices(vertices);
  }
  // Hides the base method rather than overriding it. The benchmarks are templates on the concrete
  // table type, so they reach this one; a call through a LibraryTable reference would resolve
  // index by index.
  void resolve_all(std::vector<index_type>& indices) const {
    updated_vertices(absl::MakeSpan(indices));
  }
};

// The floor: one parent per vertex, itself when unchanged.
class FlatArrayTable {
 public:
  explicit FlatArrayTable(std::size_t vertices) : parent_(vertices) {
    // A vertex that is its own parent ends the walk in `resolve`, so every entry must start that
    // way. Zeroed entries would send every unrecorded vertex to vertex 0.
    for (std::size_t v = 0; v < vertices; ++v) parent_[v] = static_cast<index_type>(v);
  }
  // There is no bounds check: `removed` must be below the vertex count given to the constructor. A
  // second record for the same vertex replaces the first, as it does in MapTable.
  void record(const Collapse& collapse) { parent_[collapse.removed] = collapse.kept; }
  void resolve_all(std::vector<index_type>& indices) {
    for (index_type& index : indices) index = resolve(index);
  }

 private:
  // Finds the root in one pass, then points every vertex on the path straight at it in a second.
  // With parents 5 to 3, 3 to 1 and 1 to itself, resolving 5 finds root 1 and leaves both 5 and 3
  // pointing at 1. The records must not form a cycle, or the first pass would not end.
  index_type resolve(index_type vertex) {
    // NO_INDEX can't be used as a subscript, so the loop below tests for it before reading the
    // parent. A path that reaches NO_INDEX takes it as its root, and the second pass stops there
    // too.
    index_type root = vertex;
    while (root != NO_INDEX && parent_[root] != root) root = parent_[root];
    while (vertex != root) {
      // The old parent has to be read before it is overwritten, since it is the only link to the
      // rest of the path.
      const index_type next = parent_[vertex];
      parent_[vertex] = root;
      vertex = next;
    }
    return root;
  }

  std::vector<index_type> parent_;
};

// The library's walk over a plain hash map: `std::unordered_map` is the naive choice, and
// `absl::flat_hash_map` holding every index the table's storage before it went dense where indices
// are dense.
template <class Map>
class MapTable {
 public:
  // The count goes unused, so the map grows as records arrive and its rehashing is part of the
  // recording time.
  explicit MapTable(std::size_t /*vertices*/) {}
  void record(const Collapse& collapse) {
    parent_.insert_or_assign(collapse.removed, collapse.kept);
  }
  void resolve_all(std::vector<index_type>& indices) {
    for (index_type& index : indices) index = resolve(index);
  }

 private:
  // A vertex without an entry is unchanged, so the walk ends at the first value that is not a key.
  // With 5 to 3, 3 to 1 and 1 to 0, resolving 5 visits all three entries, ends at 0 and rewrites
  // each of them to 0.
  index_type resolve(index_type vertex) {
    const auto found = parent_.find(vertex);
    if (found == parent_.end()) return vertex;
    auto next = parent_.find(found->second);
    // A path of one step is already as short as it can be and returns before the vector below is
    // allocated. Once every vertex has been resolved, all lookups that find an entry leave here.
    if (next == parent_.end()) return found->second;
    // Holds pointers into the map's own values. They stay valid because the walk only calls
    // `find`; an insertion before the write-back could rehash absl::flat_hash_map and move the
    // values.
    std::vector<index_type*> visited{&found->second};
    index_type current = found->second;
    for (; next != parent_.end(); next = parent_.find(current)) {
      visited.push_back(&next->second);
      current = next->second;
    }
    for (index_type* value : visited) *value = current;
    return current;
  }

  Map parent_;
};
using UnorderedMapTable = MapTable<std::unordered_map<index_type, index_type>>;
using HashMapTable = MapTable<absl::flat_hash_map<index_type, index_type>>;

template <class Table>
Table recorded_table(const CollapseTrace& trace) {
  // Sized by the mesh's vertices, not by the number of collapses, because FlatArrayTable needs an
  // entry for every index it may be asked about.
  Table table(trace.mesh.vertex_count());
  for (const Collapse& collapse : trace.collapses) table.record(collapse);
  return table;
}

std::vector<index_type> every_vertex(std::size_t vertices) {
  std::vector<index_type> indices(vertices);
  for (std::size_t v = 0; v < vertices; ++v) indices[v] = static_cast<index_type>(v);
  return indices;
}

// Resolves every vertex once, in index order, into `indices`.
template <class Table>
void resolve_all(Table& table, const std::vector<index_type>& vertices,
                 std::vector<index_type>& indices) {
  // Resolving overwrites the buffer, so each pass has to start again from the original indices;
  // otherwise a repeat would look up results instead of vertices. This copy is inside the timed
  // region, equally for every table.
  indices = vertices;
  table.resolve_all(indices);
  // Exposing the pointer and then clobbering memory makes the compiler treat the resolved values
  // as read, so it can't drop the writes.
  benchmark::DoNotOptimize(indices.data());
  benchmark::ClobberMemory();
}

template <class Table>
void BM_Record(benchmark::State& state, const CollapseTrace* trace) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::size_t before = live_heap_bytes();
    Table table = recorded_table<Table>(*trace);
    // Overwritten on every iteration, so the counter below reports the last table built, not a
    // sum.
    bytes = live_heap_bytes() - before;
    benchmark::DoNotOptimize(&table);
    // Moving the table into an inner scope releases its storage while the clock is stopped. Left
    // alone, `table` would be destroyed at the end of the loop body, after timing has resumed.
    state.PauseTiming();  // destruction is not recording
    { Table discard = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(trace->collapses.size()));
  state.counters["bytes_per_record"] =
      static_cast<double>(bytes) / static_cast<double>(trace->collapses.size());
}

template <class Table>
void BM_ResolveFirst(benchmark::State& state, const CollapseTrace* trace) {
  const std::size_t vertices = trace->mesh.vertex_count();
  const std::vector<index_type> all = every_vertex(vertices);
  std::vector<index_type> resolved(vertices);
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs a fresh table, because the flat array and the maps shorten their paths
    // while resolving. A reused one would give the figures of BM_ResolveAgain from the second
    // iteration on.
    Table table = recorded_table<Table>(*trace);
    state.ResumeTiming();
    resolve_all(table, all, resolved);
    state.PauseTiming();
    { Table discard = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(vertices));
}

template <class Table>
void BM_ResolveAgain(benchmark::State& state, const CollapseTrace* trace) {
  const std::size_t vertices = trace->mesh.vertex_count();
  const std::vector<index_type> all = every_vertex(vertices);
  std::vector<index_type> resolved(vertices);
  Table table = recorded_table<Table>(*trace);
  // This untimed pass shortens the paths, so the loop measures lookups of at most one step in the
  // flat array and the maps.
  resolve_all(table, all, resolved);
  for (auto _ : state) resolve_all(table, all, resolved);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(vertices));
}

template <class Table>
void BM_Remap(benchmark::State& state, const CollapseTrace* trace) {
  const std::vector<index_type>& corners = trace->mesh.indices;
  std::vector<index_type> remapped(corners.size());
  Table table = recorded_table<Table>(*trace);
  // Shortens the paths before timing, as in BM_ResolveAgain, and borrows `remapped` as its output.
  // The buffer changes size here, but its capacity still holds all corners, so the timed copies
  // don't allocate.
  resolve_all(table, every_vertex(trace->mesh.vertex_count()), remapped);
  for (auto _ : state) resolve_all(table, corners, remapped);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(corners.size()));
}

void BM_MeshoptSimplify(benchmark::State& state, const CollapseTrace* trace) {
  const TriangleMesh& mesh = trace->mesh;
  // meshoptimizer can write up to the full input index count before it settles on the result, so
  // the buffer has the size of the input, not of the target.
  std::vector<index_type> destination(mesh.indices.size());
  // Dividing before multiplying keeps the target a whole number of triangles: 3000 indices give
  // 100 * 3 = 300, and 3030 give 303.
  const std::size_t target = mesh.indices.size() / 30 * 3;  // 10% of the triangles
  for (auto _ : state) {
    const std::size_t kept = meshopt_simplify(
        destination.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
        mesh.vertex_count(), 3 * sizeof(float), target, 1.0f, 0, nullptr);
    benchmark::DoNotOptimize(kept);
  }
  // Counts vertices rather than triangles, so the rate can be set beside the per-vertex rates of
  // the resolve benchmarks.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(mesh.vertex_count()));
}

// Sparse traces: the same measures, on the trace's own list of indices.
template <class Table>
Table recorded_sparse_table(const SparseTrace& trace) {
  // Passes how many indices the trace lists, not the largest of them. For indices 7 and 4000000
  // that is 2, which suits a reservation but not FlatArrayTable, whose entries are addressed by
  // the index itself.
  Table table(trace.indices.size());
  for (const Collapse& collapse : trace.collapses) table.record(collapse);
  return table;
}

template <class Table>
void BM_SparseRecord(benchmark::State& state, const SparseTrace* trace) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::size_t before = live_heap_bytes();
    Table table = recorded_sparse_table<Table>(*trace);
    bytes = live_heap_bytes() - before;
    benchmark::DoNotOptimize(&table);
    state.PauseTiming();
    { Table discard = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(trace->collapses.size()));
  state.counters["bytes_per_record"] =
      static_cast<double>(bytes) / static_cast<double>(trace->collapses.size());
}

template <class Table>
void BM_SparseResolveFirst(benchmark::State& state, const SparseTrace* trace) {
  std::vector<index_type> resolved(trace->indices.size());
  for (auto _ : state) {
    state.PauseTiming();
    Table table = recorded_sparse_table<Table>(*trace);
    state.ResumeTiming();
    // Resolves the indices the trace lists, since counting up from zero would mostly ask about
    // vertices that a sparse trace doesn't have.
    resolve_all(table, trace->indices, resolved);
    state.PauseTiming();
    { Table discard = std::move(table); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(trace->indices.size()));
}

template <class Table>
void BM_SparseResolveAgain(benchmark::State& state, const SparseTrace* trace) {
  std::vector<index_type> resolved(trace->indices.size());
  Table table = recorded_sparse_table<Table>(*trace);
  resolve_all(table, trace->indices, resolved);
  for (auto _ : state) resolve_all(table, trace->indices, resolved);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(trace->indices.size()));
}

}  // namespace

void register_vertex_table_benchmarks() {
  // Registration stores the address of each trace and the benchmarks run later, so the traces must
  // outlive this function and stay where they are.
  for (const CollapseTrace& trace : collapse_traces()) {
    const std::string suffix = "/" + trace.name;
    // The generic parameter accepts any instantiation of the benchmark templates. The joined name
    // is a temporary, which is fine because the library copies it during registration.
    auto add = [&](const std::string& name, auto function) {
      benchmark::RegisterBenchmark((name + suffix).c_str(), function, &trace)
          ->Unit(benchmark::kMillisecond);
    };
    add("VertexRecord/library", BM_Record<LibraryTable>);
    add("VertexRecord/library_batch", BM_Record<LibraryBatchTable>);
    add("VertexRecord/flat_array", BM_Record<FlatArrayTable>);
    add("VertexRecord/unordered_map", BM_Record<UnorderedMapTable>);
    add("VertexResolveFirst/library", BM_ResolveFirst<LibraryTable>);
    add("VertexResolveFirst/library_batch", BM_ResolveFirst<LibraryBatchTable>);
    add("VertexResolveFirst/flat_array", BM_ResolveFirst<FlatArrayTable>);
    add("VertexResolveFirst/unordered_map", BM_ResolveFirst<UnorderedMapTable>);
    add("VertexResolveAgain/library", BM_ResolveAgain<LibraryTable>);
    add("VertexResolveAgain/library_batch", BM_ResolveAgain<LibraryBatchTable>);
    add("VertexResolveAgain/flat_array", BM_ResolveAgain<FlatArrayTable>);
    add("VertexResolveAgain/unordered_map", BM_ResolveAgain<UnorderedMapTable>);
    add("VertexRemap/library", BM_Remap<LibraryTable>);
    add("VertexRemap/library_batch", BM_Remap<LibraryBatchTable>);
    add("VertexRemap/flat_array", BM_Remap<FlatArrayTable>);
    add("VertexRemap/unordered_map", BM_Remap<UnorderedMapTable>);
    add("MeshoptSimplify/meshoptimizer", BM_MeshoptSimplify);
  }
  for (const SparseTrace& trace : sparse_traces()) {
    const std::string suffix = "/" + trace.name;
    // Same registration as above, but this lambda's pointer is to a SparseTrace, so only the
    // BM_Sparse functions fit it.
    auto add = [&](const std::string& name, auto function) {
      benchmark::RegisterBenchmark((name + suffix).c_str(), function, &trace)
          ->Unit(benchmark::kMillisecond);
    };
    add("SparseRecord/library", BM_SparseRecord<LibraryTable>);
    add("SparseRecord/hash_map", BM_SparseRecord<HashMapTable>);
    add("SparseResolveFirst/library", BM_SparseResolveFirst<LibraryTable>);
    add("SparseResolveFirst/library_batch", BM_SparseResolveFirst<LibraryBatchTable>);
    add("SparseResolveFirst/hash_map", BM_SparseResolveFirst<HashMapTable>);
    add("SparseResolveAgain/library", BM_SparseResolveAgain<LibraryTable>);
    add("SparseResolveAgain/library_batch", BM_SparseResolveAgain<LibraryBatchTable>);
    add("SparseResolveAgain/hash_map", BM_SparseResolveAgain<HashMapTable>);
  }
}

}  // namespace bench
