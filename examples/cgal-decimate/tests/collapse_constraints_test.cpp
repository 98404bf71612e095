// The modifier's judgement of a collapse by partners (`CollapseConstraints::refusal`), which asks
// the lists only about the constraints on the collapse's two vertices, against the thorough one
// (`allowed`), which asks about every edge and face the collapse would make: on random candidates
// of a mesh under dense constraints of every kind, collapsed at random as the candidates go, the
// two never differ.
#include <gtest/gtest.h>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "constrained_collapse.h"
#include "feature_lines.h"
#include "fixtures.h"
#include "mesh_features.h"

namespace cgal_decimate {
namespace {

namespace support = example_support;
using Mesh = CGAL::Surface_mesh<CGAL::Simple_cartesian<double>::Point_3>;
using Vertex = Mesh::Vertex_index;

Mesh surface_mesh(const support::FaceSet& faces) {
  Mesh mesh;
  for (const support::Point& p : faces.points) mesh.add_vertex({p[0], p[1], p[2]});
  for (const support::Triangle& t : faces.triangles) {
    mesh.add_face(Vertex(t[0]), Vertex(t[1]), Vertex(t[2]));
  }
  return mesh;
}

// Every kind of constraint: the ridge's creases as lines simplified along themselves (their ends
// immutable), more immutable vertices, a few immutable edges off the creases, and the forbidden
// edges and triangles that collapses tend to make, around every `stride`-th vertex and triangle.
void add_constraints(const support::FaceSet& faces, std::uint32_t stride,
                     CollapseConstraints<Mesh>& modifier) {
  support::MeshConstraints constraints;
  support::add_features(support::find_mesh_features(faces.points, faces.triangles, 20.0),
                        support::FeatureLines::SIMPLIFIED, constraints);
  for (std::uint32_t v : constraints.immutable_vertices) modifier.add_immuable_vertex(v);
  for (std::uint32_t v = 5; v < faces.points.size(); v += 23) modifier.add_immuable_vertex(v);
  for (std::size_t t = 3; t < faces.triangles.size(); t += 41) {
    modifier.add_immuable_edge(faces.triangles[t][0], faces.triangles[t][1]);
  }
  for (const auto& [a, b] : constraints.line_edges) modifier.add_line_edge(a, b);
  for (const auto& [a, b] : example_fixtures::tempting_edges(faces.triangles, stride)) {
    modifier.add_forbidden_edge(a, b);
  }
  for (const auto& [a, b, c] : example_fixtures::tempting_triangles(faces.triangles, 2 * stride)) {
    modifier.add_forbidden_triangle(a, b, c);
  }
}

TEST(CollapseConstraints, PartnerJudgementAgreesWithAskingEveryEdgeAndFace) {
  std::array<std::size_t, CONSTRAINT_KINDS> refused{};
  std::size_t judged = 0;
  // Dense, every vertex is named by some constraint; sparse, many pairs are named by none.
  for (const std::uint32_t stride : {3u, 11u}) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "stride " << stride << ", seed " << seed);
      const support::FaceSet faces = example_fixtures::ridge(12);
      Mesh mesh = surface_mesh(faces);
      CollapseConstraints<Mesh> modifier(mesh);
      add_constraints(faces, stride, modifier);
      std::mt19937 random(seed);
      for (int step = 0; step < 3000 && mesh.number_of_vertices() > 40; ++step) {
        const Mesh::Edge_index edge(random() % mesh.num_edges());
        if (mesh.is_removed(edge)) continue;
        const Mesh::Halfedge_index h = mesh.halfedge(edge);
        std::optional<ConstraintKind> first;
        for (const Mesh::Halfedge_index v0_v1 : {h, mesh.opposite(h)}) {
          const Vertex v0 = mesh.source(v0_v1), v1 = mesh.target(v0_v1);
          std::optional<ConstraintKind> thorough;
          modifier.allowed(v0, v1, thorough);
          const std::optional<ConstraintKind> partners = modifier.refusal(v0, v1);
          ASSERT_EQ(partners, thorough)
              << "collapse of " << v0 << " into " << v1 << ", step " << step;
          if (thorough) ++refused[static_cast<int>(*thorough)];
          ++judged;
          if (v0_v1 == h) first = thorough;
        }
        // Collapse what the constraints allow, and now and then what they refuse, so that lists
        // also meet vertices merged against them.
        if ((!first || random() % 8 == 0) && CGAL::Euler::does_satisfy_link_condition(edge, mesh)) {
          const Vertex v0 = mesh.source(h);
          const Vertex kept = CGAL::Euler::collapse_edge(edge, mesh);
          modifier.record_collapse(v0, kept);
        }
      }
    }
  }
  EXPECT_GT(judged, 10000u);
  for (int kind = 0; kind < CONSTRAINT_KINDS; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_GT(refused[kind], 100u);  // every kind is met often
  }
}

}  // namespace
}  // namespace cgal_decimate
