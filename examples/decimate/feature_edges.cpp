/*
 * Computes a unit normal for each face, compares the two normals at each inner edge, and counts
 * the feature edges that meet at each vertex to pick the feature vertices. The normals live in a
 * local array indexed by face, so the mesh needs no normals of its own and stays unchanged.
 */
#include "feature_edges.h"

#include <cmath>
#include <cstdint>

namespace decimate {

Features find_features(const Mesh& mesh, double angle_degrees) {
  using vorel::index_type;
  std::vector<Mesh::Normal> normals(mesh.n_faces());
  for (Mesh::FaceHandle face : mesh.faces()) {
    auto corner = mesh.cfv_begin(face);
    const Mesh::Point a = mesh.point(*corner++);
    const Mesh::Point b = mesh.point(*corner++);
    const Mesh::Point c = mesh.point(*corner);
    const Mesh::Normal n = (b - a) % (c - a);
    const float length = n.norm();
    // A zero normal marks a face without area, which the edge loop then skips.
    normals[face.idx()] = length > 0.0f ? n / length : Mesh::Normal(0.0f, 0.0f, 0.0f);
  }
  const double pi = std::acos(-1.0);
  const float cos_limit = static_cast<float>(std::cos(angle_degrees * pi / 180.0));

  Features features;
  std::vector<std::uint32_t> feature_degree(mesh.n_vertices(), 0);
  for (Mesh::EdgeHandle edge : mesh.edges()) {
    // Must come first: a border edge lacks a face on one side, and its invalid index would reach
    // outside `normals`.
    if (mesh.is_boundary(edge)) continue;
    const Mesh::HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    const Mesh::Normal& n0 = normals[mesh.face_handle(h).idx()];
    const Mesh::Normal& n1 = normals[mesh.opposite_face_handle(h).idx()];
    // The cosine falls as the angle grows: at a limit of 60 degrees (0.5), normals 90 degrees
    // apart give 0 and make a feature, while 30 degrees give 0.87 and don't.
    if (n0.sqrnorm() == 0.0f || n1.sqrnorm() == 0.0f || (n0 | n1) >= cos_limit) continue;
    const Mesh::VertexHandle a = mesh.from_vertex_handle(h), b = mesh.to_vertex_handle(h);
    features.edges.push_back({static_cast<index_type>(a.idx()), static_cast<index_type>(b.idx())});
    features.edge_indices.push_back(static_cast<index_type>(edge.idx()));
    ++feature_degree[a.idx()];
    ++feature_degree[b.idx()];
  }
  for (std::size_t v = 0; v < feature_degree.size(); ++v) {
    // Two feature edges mean that a line just passes through.
    if (feature_degree[v] == 1 || feature_degree[v] >= 3) {
      features.vertices.push_back(static_cast<index_type>(v));
    }
  }
  return features;
}

}  // namespace decimate
