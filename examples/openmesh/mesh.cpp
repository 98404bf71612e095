/*
 * Reads plain arrays and yes-or-no answers out of an OpenMesh triangle mesh, and compacts it while
 * keeping track of its vertices. Both look-ups take signed 64-bit indices and go through has_edge,
 * whose range test comes before OpenMesh sees a handle. The triangles carry raw vertex indices, so
 * the points must be listed in handle order for the two arrays to agree.
 */
#include "mesh.h"

#include <algorithm>


namespace example_openmesh {
namespace {

Mesh::VertexHandle vertex(long long v) { return Mesh::VertexHandle(static_cast<int>(v)); }

}  // namespace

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
