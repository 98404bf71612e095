#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "decimation.h"
#include "feature_lines.h"
#include "generated_meshes.h"
#include "input_mesh.h"
#include "mesh_features.h"

namespace decimate {
namespace {

namespace support = example_support;
using example_openmesh::arrays_of;
using example_openmesh::build_mesh;
using example_openmesh::InputMesh;

// A cube (twelve lines meeting three at a time at eight corners) and a creased sheet (one line
// across, ending at the border), decimated to a tenth with their feature lines simplified along
// themselves or kept whole. The check, which follows every line, must pass either way; simplified,
// the lines lose vertices and the target is reached, kept, every feature edge stays.
TEST(FeatureLines, SimplifiedAlongThemselvesOrKeptWhole) {
  struct Case {
    const char* name;
    support::FaceSet faces;
    std::size_t corners;
    support::FeatureLines mode;
  };
  const Case cases[] = {
      {"cube, simplified", support::cube_faces(6), 8, support::FeatureLines::SIMPLIFIED},
      {"cube, kept", support::cube_faces(6), 8, support::FeatureLines::KEPT},
      {"creased sheet, simplified", support::creased_sheet(16), 2,
       support::FeatureLines::SIMPLIFIED},
      {"creased sheet, kept", support::creased_sheet(16), 2, support::FeatureLines::KEPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputMesh input = build_mesh(c.faces);
    Mesh& mesh = input.mesh;
    const support::OutputMesh before = arrays_of(mesh);
    const support::MeshFeatures features =
        support::find_mesh_features(before.points, before.triangles, 40.0);
    ASSERT_EQ(features.vertices.size(), c.corners);
    MeshConstraints constraints;
    support::add_features(features, c.mode, constraints);
    std::set<index_type> on_line;
    for (const auto& [a, b] : features.edges) on_line.insert({a, b});

    const std::vector<Mesh::Point> points(mesh.points(), mesh.points() + mesh.n_vertices());
    const std::size_t target = mesh.n_vertices() / 10;
    const Decimation result = decimate_mesh(mesh, constraints, target);

    EXPECT_EQ(check_decimation(points, mesh, constraints, result), std::vector<std::string>());
    for (index_type corner : features.vertices) EXPECT_TRUE(result.kept[corner]) << corner;
    const auto left = static_cast<std::size_t>(std::count_if(
        on_line.begin(), on_line.end(), [&](index_type v) { return result.kept[v]; }));
    if (c.mode == support::FeatureLines::SIMPLIFIED) {
      EXPECT_LT(left, on_line.size() / 2);
      EXPECT_EQ(result.output_vertices, target);
      EXPECT_GT(result.vetoes[static_cast<int>(ConstraintKind::FEATURE_LINE)], 0u);
    } else {
      EXPECT_EQ(left, on_line.size());
      EXPECT_GE(result.output_vertices, std::max(target, on_line.size()));
      for (const auto& [a, b] : features.edges) {
        EXPECT_TRUE(mesh.find_halfedge(mesh.vertex_handle(result.vertex_map[a]),
                                       mesh.vertex_handle(result.vertex_map[b]))
                        .is_valid());
      }
    }
  }
}

// With either engine the program simplifies the lines of its generated mesh along themselves
// and reaches its target, the small grid's stepped creases included; told to keep them, it keeps
// every feature edge and stops short.
TEST(FeatureLines, TheProgramKeepsLinesWholeOnlyWhenTold) {
  struct Case {
    std::vector<const char*> extra;
    const char* treatment;
    bool short_of_target;
  };
  const Case cases[] = {
      {{}, "100 feature edges (lines simplified along themselves)", false},
      {{"--keep-feature-lines"}, "100 feature edges (kept whole)", true},
  };
  for (const char* engine : {"simplifier", "openmesh"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(engine) + ": " + c.treatment);
      std::vector<const char*> argv = {"decimate", "--grid",  "20",   "--feature-angle",
                                       "40",       "--engine", engine, "-q"};
      argv.insert(argv.end(), c.extra.begin(), c.extra.end());
      std::ostringstream out, err;
      ASSERT_EQ(run_command_line(static_cast<int>(argv.size()), argv.data(), out, err), 0)
          << err.str();
      EXPECT_NE(out.str().find(c.treatment), std::string::npos) << out.str();
      EXPECT_EQ(out.str().find("(target ") != std::string::npos, c.short_of_target) << out.str();
    }
  }
}

}  // namespace
}  // namespace decimate
