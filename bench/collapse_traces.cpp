/*
 * Builds the meshes the benchmarks run on and derives from each a reproducible random sequence of
 * vertex collapses. `collapse_traces` joins the steps: a mesh is generated or read,
 * `make_collapse_trace` draws its collapses, and both are stored together in a static list.
 * `sparse_traces` rewrites the "grid500k" entry of that list with other indices, so it depends on
 * that name being there.
 */
#include "collapse_traces.h"

#include <cmath>
#include <filesystem>
#include <random>
#include <utility>

#include "OpenMesh/Core/IO/MeshIO.hh"
#include "OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh"

namespace bench {

TriangleMesh make_grid_mesh(std::size_t vertices) {
  // The side is rounded up, so the mesh can exceed the request: 35,000 gives a side of 188 and
  // 35,344 vertices, while 1,000,000 gives exactly 1000 x 1000.
  const auto side = static_cast<index_type>(std::ceil(std::sqrt(static_cast<double>(vertices))));
  TriangleMesh mesh;
  mesh.positions.reserve(std::size_t{3} * side * side);
  for (index_type y = 0; y < side; ++y) {
    for (index_type x = 0; x < side; ++x) {
      mesh.positions.insert(mesh.positions.end(),
                            {static_cast<float>(x), static_cast<float>(y),
                             0.25f * std::sin(0.1f * static_cast<float>(x * y))});
    }
  }
  // Written as `y + 1 < side` because the indices are unsigned: `side - 1` would wrap round for an
  // empty grid.
  for (index_type y = 0; y + 1 < side; ++y) {
    for (index_type x = 0; x + 1 < side; ++x) {
      // With a side of 188 the first quad is a=0, b=1, c=188, d=189. Its triangles (0, 1, 189) and
      // (0, 189, 188) share the diagonal a-d and wind the same way.
      const index_type a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
    }
  }
  return mesh;
}

TriangleMesh read_mesh_file(const std::string& path) {
  TriangleMesh result;
  OpenMesh::TriMesh_ArrayKernelT<> mesh;
  if (!std::filesystem::exists(path) || !OpenMesh::IO::read_mesh(mesh, path)) return result;
  result.positions.reserve(3 * mesh.n_vertices());
  for (const auto vertex : mesh.vertices()) {
    const auto& point = mesh.point(vertex);
    result.positions.insert(result.positions.end(), {point[0], point[1], point[2]});
  }
  result.indices.reserve(3 * mesh.n_faces());
  for (const auto face : mesh.faces()) {
    for (const auto vertex : face.vertices()) {
      result.indices.push_back(static_cast<index_type>(vertex.idx()));
    }
  }
  return result;
}

std::vector<Collapse> make_collapse_trace(const TriangleMesh& mesh, double removed_fraction,
                                          std::uint64_t seed) {
  const std::size_t n = mesh.vertex_count();
  // Each vertex keeps the far ends of its original edges, and its cluster's when it absorbed one;
  // a far end is resolved to its cluster's representative when drawn.
  std::vector<std::vector<index_type>> ends(n);
  // An edge shared by two triangles is entered twice at both ends. The duplicates only make it
  // likelier to be drawn.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      const index_type a = mesh.indices[t + k], b = mesh.indices[t + (k + 1) % 3];
      ends[a].push_back(b);
      ends[b].push_back(a);
    }
  }
  std::vector<index_type> representative(n);
  for (index_type v = 0; v < n; ++v) representative[v] = v;
  // Union-find lookup: the first loop walks to the root, the second points every vertex on the
  // path straight at it, which keeps later lookups short.
  auto find = [&](index_type v) {
    index_type root = v;
    while (representative[root] != root) root = representative[root];
    while (representative[v] != root) v = std::exchange(representative[v], root);
    return root;
  };

  std::vector<index_type> alive(n);
  for (index_type v = 0; v < n; ++v) alive[v] = v;
  std::mt19937_64 random(seed);
  std::vector<Collapse> trace;
  const auto target = static_cast<std::size_t>(removed_fraction * static_cast<double>(n));
  trace.reserve(target);
  while (trace.size() < target && !alive.empty()) {
    const std::size_t slot = random() % alive.size();
    // `alive` holds only representatives, since a vertex leaves it in the same round it is merged
    // away.
    const index_type removed = alive[slot];
    std::vector<index_type>& candidates = ends[removed];
    index_type kept = removed;
    while (!candidates.empty()) {
      const std::size_t pick = random() % candidates.size();
      kept = find(candidates[pick]);
      if (kept != removed) break;
      candidates[pick] = candidates.back();  // an edge inside the cluster: drop it
      candidates.pop_back();
    }
    // Removes the slot in constant time by moving the last entry into it; the order of `alive`
    // doesn't matter. This happens for isolated vertices too, so every round shrinks `alive` and
    // the loop ends even if the target can't be reached.
    alive[slot] = alive.back();
    alive.pop_back();
    if (kept == removed) continue;  // isolated: stays as it is
    trace.push_back({kept, removed});
    representative[removed] = kept;
    std::vector<index_type>& into = ends[kept];
    // The shorter list is always appended to the longer one, so an entry is copied only into a
    // list at least as long as its own. Without the swap, a large cluster could be copied again
    // and again.
    if (into.size() < candidates.size()) into.swap(candidates);
    into.insert(into.end(), candidates.begin(), candidates.end());
    // Swapping with an empty vector gives the memory back, which `clear()` would not.
    std::vector<index_type>().swap(candidates);
  }
  return trace;
}

const std::vector<CollapseTrace>& collapse_traces() {
  static const std::vector<CollapseTrace> traces = [] {
    std::vector<CollapseTrace> result;
    for (auto [name, size] :
         {std::pair{"grid35k", 35'000}, {"grid500k", 500'000}, {"grid1M", 1'000'000}}) {
      TriangleMesh mesh = make_grid_mesh(static_cast<std::size_t>(size));
      // The collapses are drawn before the mesh is moved into the result, as a moved-from mesh
      // would have no vertices left.
      std::vector<Collapse> collapses = make_collapse_trace(mesh, 0.9, 42);
      result.push_back({name, std::move(mesh), std::move(collapses)});
    }
    for (const char* name : {"stanford-bunny", "fandisk"}) {
      TriangleMesh mesh = read_mesh_file(std::string(MODIFIER_COMMON_MESH_DIR "/") + name + ".obj");
      if (mesh.vertex_count() == 0) continue;
      std::vector<Collapse> collapses = make_collapse_trace(mesh, 0.9, 42);
      result.push_back({name, std::move(mesh), std::move(collapses)});
    }
    return result;
  }();
  return traces;
}

const std::vector<SparseTrace>& sparse_traces() {
  static const std::vector<SparseTrace> traces = [] {
    const CollapseTrace* source = nullptr;
    for (const CollapseTrace& trace : collapse_traces()) {
      if (trace.name == "grid500k") source = &trace;
    }
    const auto n = static_cast<index_type>(source->mesh.vertex_count());
    std::vector<SparseTrace> result;

    // Multiplying by an odd number is a bijection of the 32-bit integers: distinct indices stay
    // distinct, spread over the whole range. The one index sent to NO_INDEX, if any, is dropped.
    const auto scatter = [](index_type v) { return static_cast<index_type>(v * 2654435761u); };
    SparseTrace scattered{"scattered500k", {}, {}};
    for (const Collapse& c : source->collapses) {
      if (scatter(c.kept) == vorel::NO_INDEX || scatter(c.removed) == vorel::NO_INDEX) continue;
      scattered.collapses.push_back({scatter(c.kept), scatter(c.removed)});
    }
    for (index_type v = 0; v < n; ++v) {
      if (scatter(v) != vorel::NO_INDEX) scattered.indices.push_back(scatter(v));
    }
    result.push_back(std::move(scattered));

    // Eight times over, spread through the trace: a vertex near 2^32 merged into another one, which
    // is merged into a vertex of the mesh.
    SparseTrace far{"dense500k_far", {}, {}};
    constexpr index_type kFar = 0xFFFFFF00u;
    // The 500k grid has 708 x 708 = 501,264 vertices and 451,137 collapses, so `every` is 56,392
    // and the first insertion follows collapse 28,196. The source needs at least eight collapses,
    // or the remainder below would divide by zero.
    const std::size_t every = source->collapses.size() / 8;
    for (std::size_t i = 0; i < source->collapses.size(); ++i) {
      const Collapse& c = source->collapses[i];
      far.collapses.push_back(c);
      if (i % every == every / 2) {
        // Steps by two so that each insertion has its own pair of indices: 0 and 1 above `kFar`
        // first, 14 and 15 last.
        const auto k = static_cast<index_type>(2 * (i / every));
        far.collapses.push_back({kFar + k + 1, kFar + k});
        // `c.kept` has just absorbed a vertex and so is still alive here, which makes it a valid
        // end for the chain.
        far.collapses.push_back({c.kept, kFar + k + 1});
        far.indices.insert(far.indices.end(), {kFar + k, kFar + k + 1});
      }
    }
    for (index_type v = 0; v < n; ++v) far.indices.push_back(v);
    result.push_back(std::move(far));
    return result;
  }();
  return traces;
}

}  // namespace bench
