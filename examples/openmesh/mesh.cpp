#include "mesh.h"

#include <algorithm>
#include <cstdint>

#include "absl/container/flat_hash_map.h"

namespace example_openmesh {
namespace {

Mesh::VertexHandle vertex(long long v) { return Mesh::VertexHandle(static_cast<int>(v)); }

constexpr std::uint32_t NONE = UINT32_MAX;

// The half-edges of a list of triangles: half-edge 3 * f + k runs from corner k of triangle f to
// the next corner.
class HalfEdges {
 public:
  explicit HalfEdges(const std::vector<example_support::Triangle>& triangles)
      : triangles_(triangles) {}

  // Finds every half-edge's twin; returns false when a half-edge is in two triangles.
  bool index() {
    absl::flat_hash_map<std::uint64_t, std::uint32_t> by_ends;
    by_ends.reserve(size());
    for (std::uint32_t h = 0; h < size(); ++h) {
      if (!by_ends.emplace(key(from(h), to(h)), h).second) return false;
    }
    twins_.resize(size());
    for (std::uint32_t h = 0; h < size(); ++h) {
      const auto found = by_ends.find(key(to(h), from(h)));
      twins_[h] = found == by_ends.end() ? NONE : found->second;
    }
    return true;
  }
  std::uint32_t from(std::uint32_t h) const { return triangles_[h / 3][h % 3]; }
  std::uint32_t to(std::uint32_t h) const { return triangles_[h / 3][(h + 1) % 3]; }
  static std::uint32_t next(std::uint32_t h) { return h - h % 3 + (h + 1) % 3; }
  static std::uint32_t previous(std::uint32_t h) { return h - h % 3 + (h + 2) % 3; }
  // Returns the half-edge of the other direction on h's edge, or NONE on a border.
  // Requires: `index()` returned true.
  std::uint32_t twin(std::uint32_t h) const { return twins_[h]; }
  std::uint32_t size() const { return static_cast<std::uint32_t>(3 * triangles_.size()); }

 private:
  static std::uint64_t key(std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; }
  const std::vector<example_support::Triangle>& triangles_;
  std::vector<std::uint32_t> twins_;
};

// Returns, for every vertex, where its fan starts: the half-edge leaving it in a triangle whose
// half-edge coming in has no twin, when there is one, else in its first triangle; NONE for a vertex
// in no triangle. Sets `one_fan` to whether the walk from there, through the twin of each
// half-edge leaving the vertex to the next triangle, meets all of each vertex's triangles.
std::vector<std::uint32_t> fan_starts(const HalfEdges& h, std::size_t vertices, bool& one_fan) {
  std::vector<std::uint32_t> start(vertices, NONE), triangles(vertices, 0);
  for (std::uint32_t e = 0; e < h.size(); ++e) {
    const std::uint32_t v = h.from(e);
    ++triangles[v];
    if (start[v] == NONE || h.twin(HalfEdges::previous(e)) == NONE) start[v] = e;
  }
  one_fan = true;
  for (std::uint32_t v = 0; v < vertices && one_fan; ++v) {
    std::uint32_t walked = 0;
    for (std::uint32_t e = start[v]; e != NONE && (walked == 0 || e != start[v]); ++walked) {
      const std::uint32_t back = h.twin(e);
      e = back == NONE ? NONE : HalfEdges::next(back);
    }
    one_fan = walked == triangles[v];
  }
  return start;
}

}  // namespace

bool link_surface(Mesh& mesh, const std::vector<example_support::Triangle>& triangles) {
  HalfEdges h(triangles);
  if (!h.index()) return false;
  bool one_fan = false;
  const std::vector<std::uint32_t> start = fan_starts(h, mesh.n_vertices(), one_fan);
  if (!one_fan) return false;
  // Edges are made in the order the faces meet them, the first half-edge running as the face that
  // met it; the mesh's half-edge of each triangle's half-edge is `made`.
  std::vector<Mesh::HalfedgeHandle> made(h.size());
  for (std::uint32_t e = 0; e < h.size(); ++e) {
    if (made[e].is_valid()) continue;
    made[e] = mesh.new_edge(vertex(h.from(e)), vertex(h.to(e)));
    const std::uint32_t back = h.twin(e);
    if (back != NONE) made[back] = mesh.opposite_halfedge_handle(made[e]);
  }
  for (std::uint32_t f = 0; f < triangles.size(); ++f) {
    const Mesh::FaceHandle face = mesh.new_face();
    mesh.set_halfedge_handle(face, made[3 * f + 2]);  // its corners are walked from corner 0
    for (std::uint32_t e = 3 * f; e < 3 * f + 3; ++e) {
      mesh.set_face_handle(made[e], face);
      mesh.set_next_halfedge_handle(made[e], made[HalfEdges::next(e)]);
    }
  }
  // A vertex on the border starts its ring at the border half-edge leaving it, across the edge
  // coming in to its fan's first triangle; that half-edge goes on to the one leaving its other end.
  const auto border_leaving = [&](std::uint32_t v) {
    const std::uint32_t in = HalfEdges::previous(start[v]);
    return h.twin(in) == NONE ? mesh.opposite_halfedge_handle(made[in]) : Mesh::HalfedgeHandle();
  };
  for (std::uint32_t v = 0; v < start.size(); ++v) {
    if (start[v] == NONE) continue;
    const Mesh::HalfedgeHandle border = border_leaving(v);
    mesh.set_halfedge_handle(vertex(v), border.is_valid() ? border : made[start[v]]);
  }
  for (std::uint32_t v = 0; v < start.size(); ++v) {
    if (start[v] == NONE) continue;
    const Mesh::HalfedgeHandle border = border_leaving(v);
    if (!border.is_valid()) continue;
    mesh.set_next_halfedge_handle(border, mesh.halfedge_handle(mesh.to_vertex_handle(border)));
  }
  return true;
}

std::vector<example_support::Triangle> triangles_of(const Mesh& mesh) {
  std::vector<example_support::Triangle> triangles;
  triangles.reserve(mesh.n_faces());
  for (Mesh::FaceHandle f : mesh.faces()) {
    example_support::Triangle t;
    int i = 0;
    for (Mesh::VertexHandle v : mesh.fv_range(f)) t[i++] = static_cast<std::uint32_t>(v.idx());
    triangles.push_back(t);
  }
  return triangles;
}

example_support::OutputMesh arrays_of(const Mesh& mesh) {
  example_support::OutputMesh arrays;
  arrays.points.reserve(mesh.n_vertices());
  for (Mesh::VertexHandle v : mesh.vertices()) {
    const Mesh::Point& p = mesh.point(v);
    arrays.points.push_back({p[0], p[1], p[2]});
  }
  arrays.triangles = triangles_of(mesh);
  return arrays;
}

bool has_edge(const Mesh& mesh, long long a, long long b) {
  const auto n = static_cast<long long>(mesh.n_vertices());
  return a >= 0 && b >= 0 && a < n && b < n && a != b &&
         mesh.find_halfedge(vertex(a), vertex(b)).is_valid();
}

bool has_face(const Mesh& mesh, long long a, long long b, long long c) {
  if (!has_edge(mesh, a, b) || !has_edge(mesh, b, c)) return false;
  // Each side of a-b has its own halfedge, and in a triangle the next halfedge ends at the corner
  // opposite. Trying both finds the face in either orientation; a border halfedge has no face to
  // look at.
  for (Mesh::HalfedgeHandle h :
       {mesh.find_halfedge(vertex(a), vertex(b)), mesh.find_halfedge(vertex(b), vertex(a))}) {
    if (!mesh.is_boundary(h) && mesh.to_vertex_handle(mesh.next_halfedge_handle(h)) == vertex(c)) {
      return true;
    }
  }
  return false;
}

std::vector<unsigned> edge_indices(const Mesh& mesh,
                                   const std::vector<std::array<std::uint32_t, 2>>& ends) {
  std::vector<unsigned> edges;
  edges.reserve(ends.size());
  for (const auto& [a, b] : ends) {
    if (!has_edge(mesh, a, b)) continue;
    const Mesh::HalfedgeHandle h = mesh.find_halfedge(vertex(a), vertex(b));
    edges.push_back(static_cast<unsigned>(mesh.edge_handle(h).idx()));
  }
  // Sorting gives up the order of `ends`; a pair given twice leaves its edge in the result twice.
  std::sort(edges.begin(), edges.end());
  return edges;
}

std::vector<long long> collect_garbage(Mesh& mesh) {
  OpenMesh::VPropHandleT<int> before;
  mesh.add_property(before);
  for (Mesh::VertexHandle v : mesh.vertices()) mesh.property(before, v) = v.idx();
  // Sized before the collection, while the old indices still count. With vertices 0 to 4 and 1
  // deleted, 4 moves into the hole and the result is 0, -1, 2, 3, 1.
  std::vector<long long> after(mesh.n_vertices(), -1);
  mesh.garbage_collection();
  for (Mesh::VertexHandle v : mesh.vertices()) after[mesh.property(before, v)] = v.idx();
  mesh.remove_property(before);
  return after;
}

}  // namespace example_openmesh
