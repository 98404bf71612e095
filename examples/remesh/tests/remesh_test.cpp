#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "command_line.h"
#include "fixtures.h"
#include "mesh_features.h"
#include "generated_meshes.h"
#include "input_mesh.h"
#include "line_picture.h"
#include "mesh_readers.h"
#include "mesh_writers.h"
#include "projection.h"
#include "remeshing.h"
#include "shape_judge.h"
#include "svg_picture.h"

namespace remesh {
namespace {

namespace support = example_support;

using example_openmesh::arrays_of;

Mesh build(const support::FaceSet& faces) { return example_openmesh::mesh_of(faces); }

// Returns the feature edges of `mesh` at 40 degrees, the remesher's lines.
std::vector<std::array<index_type, 2>> line_edges_of(const Mesh& mesh) {
  const support::OutputMesh arrays = arrays_of(mesh);
  return support::find_mesh_features(arrays.points, arrays.triangles, 40.0).edges;
}

std::vector<Mesh::Point> points_of(const Mesh& mesh) {
  return std::vector<Mesh::Point>(mesh.points(), mesh.points() + mesh.n_vertices());
}

support::InputShape shape_of(const Mesh& mesh) {
  const support::OutputMesh arrays = arrays_of(mesh);
  return support::input_shape(arrays.points, arrays.triangles);
}

support::MeshQuality quality_of(const Mesh& mesh) { return shape_of(mesh).quality; }

// Whether an output point lies on the input line that an input edge belongs to, in the meshes
// below: on a cube edge two coordinates are +-1; on the sheet's crease x is 0, on its border x or y
// is +-1.
using OnLine = std::function<bool(const Mesh::Point& a, const Mesh::Point& b, const Mesh::Point& p)>;

bool near(float a, float b) { return std::abs(a - b) < 1e-4f; }

bool on_cube_edge(const Mesh::Point& a, const Mesh::Point& b, const Mesh::Point& p) {
  for (int axis = 0; axis < 3; ++axis) {
    if (near(a[axis], b[axis]) && !near(p[axis], a[axis])) return false;
  }
  return true;
}

bool on_sheet_line(const Mesh::Point& a, const Mesh::Point& b, const Mesh::Point& p) {
  for (int axis = 0; axis < 2; ++axis) {
    if (near(a[axis], b[axis]) && !near(p[axis], a[axis])) return false;
  }
  return true;
}

struct Case {
  const char* name;
  support::FaceSet faces;
  double length_factor;  // the target edge length, in mean input edge lengths
  bool lock_border;
  OnLine on_line;
};

// A cube with sharp edges and a creased sheet with a border, remeshed finer and coarser: the check
// passes, and every input line edge became a chain of output edges, in order from its first end to
// its second, along the input line it lies on.
TEST(Remesh, LinesBecomeChainsAlongThemselves) {
  const Case cases[] = {
      {"cube finer", support::cube_faces(6), 0.5, false, on_cube_edge},
      {"cube coarser", support::cube_faces(24), 2.5, false, on_cube_edge},
      {"sheet finer", support::creased_sheet(16), 0.6, false, on_sheet_line},
      {"sheet coarser", support::creased_sheet(40), 2.5, false, on_sheet_line},
      {"sheet, border locked", support::creased_sheet(24), 0.9, true, on_sheet_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = build(c.faces);
    const std::vector<Mesh::Point> input = points_of(mesh);
    const support::InputShape quality = shape_of(mesh);
    MeshConstraints constraints;
    constraints.lock_border = c.lock_border;
    constraints.line_edges = line_edges_of(mesh);
    ASSERT_FALSE(constraints.line_edges.empty());
    const Settings settings{c.length_factor * mean_edge_length(mesh), 5};
    const Remeshing result = remesh_mesh(mesh, constraints, settings);
    LengthShare lengths;
    const std::vector<std::string> faults =
        check_remeshing(input, quality, mesh, constraints, result, lengths);
    EXPECT_TRUE(faults.empty()) << faults.front();
    EXPECT_GT(c.length_factor < 0.7 ? result.splits : result.collapses, 0u);

    std::size_t several = 0;
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
      const LineEdge& line = result.lines[i];
      bool ok = false;
      const std::vector<OutputEdge> chain = order_chain(
          result.answers[i], result.vertex_map[line.a], result.vertex_map[line.b], ok);
      ASSERT_TRUE(ok) << "line edge " << line.a << " " << line.b;
      several += chain.size() > 1 ? 1 : 0;
      for (const OutputEdge& edge : chain) {
        const Mesh::Point p = mesh.point(mesh.vertex_handle(static_cast<unsigned>(edge[1])));
        EXPECT_TRUE(c.on_line(input[line.a], input[line.b], p))
            << "line edge " << line.a << " " << line.b << " reaches " << p;
      }
    }
    if (c.length_factor < 0.7) {
      EXPECT_GT(several, 0u);
    }
    if (c.lock_border) {
      // A locked border edge is never split nor merged: it resolves to one edge.
      const std::set<std::array<index_type, 2>> features(constraints.line_edges.begin(),
                                                         constraints.line_edges.end());
      for (std::size_t i = 0; i < result.lines.size(); ++i) {
        const LineEdge& line = result.lines[i];
        if (!features.count({std::min(line.a, line.b), std::max(line.a, line.b)})) {
          EXPECT_EQ(result.answers[i].size(), 1u);
        }
      }
    }
  }
}

// Vertices two cells apart on the flat half of the sheet: a coarsening would join them.
TEST(Remesh, ForbiddenEdgesTrianglesAndImmutableVerticesAndEdgesHold) {
  const int cells = 16;
  const auto at = [&](int i, int j) { return static_cast<index_type>(j * (cells + 1) + i); };
  Mesh mesh = build(support::creased_sheet(cells));
  const std::vector<Mesh::Point> input = points_of(mesh);
  MeshConstraints constraints;
  constraints.line_edges = line_edges_of(mesh);
  for (int j = 2; j + 2 < cells; j += 2) {
    for (int i = 2; i + 2 < cells / 2; i += 2) {
      constraints.forbidden_edges.push_back({at(i, j), at(i + 2, j)});
      constraints.forbidden_edges.push_back({at(i, j), at(i, j + 2)});
      constraints.forbidden_triangles.push_back({at(i, j), at(i + 2, j), at(i + 2, j + 2)});
    }
  }
  constraints.immutable_vertices = {at(3, 3), at(5, 7), at(12, 9)};
  constraints.immutable_edges = {{at(10, 4), at(11, 4)}, {at(4, 13), at(4, 12)}};
  const Settings settings{3.0 * mean_edge_length(mesh), 5};
  const Remeshing result = remesh_mesh(mesh, constraints, settings);
  LengthShare lengths;
  const std::vector<std::string> faults =
      check_remeshing(input, shape_of(mesh), mesh, constraints, result, lengths);
  for (const std::string& fault : faults) {
    // The length share is not what this test is about.
    EXPECT_EQ(fault.find("forbidden"), std::string::npos) << fault;
    EXPECT_EQ(fault.find("immutable"), std::string::npos) << fault;
  }
  EXPECT_GT(result.vetoes[static_cast<int>(ConstraintKind::FORBIDDEN_EDGE)] +
                result.vetoes[static_cast<int>(ConstraintKind::FORBIDDEN_TRIANGLE)],
            0u);
  EXPECT_GT(result.vetoes[static_cast<int>(ConstraintKind::IMMUABLE_VERTEX)], 0u);
}

// The check finds what it is there for: an answer that is no longer a chain, and a moved
// immutable vertex.
TEST(Remesh, CheckReportsBrokenChainsAndMovedVertices) {
  Mesh mesh = build(support::cube_faces(6));
  const std::vector<Mesh::Point> input = points_of(mesh);
  const support::InputShape quality = shape_of(mesh);
  MeshConstraints constraints;
  constraints.line_edges = line_edges_of(mesh);
  const Settings settings{0.5 * mean_edge_length(mesh), 5};
  Remeshing result = remesh_mesh(mesh, constraints, settings);
  LengthShare lengths;
  ASSERT_TRUE(check_remeshing(input, quality, mesh, constraints, result, lengths).empty());

  Remeshing broken = result;
  const auto split = std::find_if(broken.answers.begin(), broken.answers.end(),
                                  [](const std::vector<OutputEdge>& a) { return a.size() > 1; });
  ASSERT_NE(split, broken.answers.end());
  split->erase(split->begin());
  std::vector<std::string> faults =
      check_remeshing(input, quality, mesh, constraints, broken, lengths);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("no chain"), std::string::npos) << faults[0];

  const Mesh::VertexHandle corner =
      mesh.vertex_handle(static_cast<unsigned>(result.vertex_map[result.immuable.front()]));
  mesh.set_point(corner, mesh.point(corner) + Mesh::Point(0.01f, 0.0f, 0.0f));
  faults = check_remeshing(input, quality, mesh, constraints, result, lengths);
  EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [](const std::string& f) {
    return f.find("moved") != std::string::npos;
  }));
}

// Only a locked edge longer than 4/3 L leaves the lengths near it out: the same output of a
// square of two faces, judged as if its border could have been split, fails the length share.
TEST(Remesh, OnlyLockedEdgesLeaveTheLengthsNearThemOut) {
  support::FaceSet square;
  square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  square.triangles = {{0, 1, 2}, {0, 2, 3}};
  square.faces = 2;
  Mesh mesh = build(square);
  const std::vector<Mesh::Point> input = points_of(mesh);
  const support::InputShape quality = shape_of(mesh);
  MeshConstraints constraints;
  constraints.lock_border = true;
  const Remeshing result = remesh_mesh(mesh, constraints, Settings{0.14, 5});
  LengthShare lengths;
  EXPECT_TRUE(check_remeshing(input, quality, mesh, constraints, result, lengths).empty());
  EXPECT_EQ(lengths.long_locked, 4u);
  EXPECT_GT(lengths.near_locked, 0u);
  EXPECT_GT(result.splits, 0u);

  constraints.lock_border = false;
  const std::vector<std::string> faults =
      check_remeshing(input, quality, mesh, constraints, result, lengths);
  EXPECT_EQ(lengths.long_locked, 0u);
  EXPECT_LT(lengths.in_range, 0.9);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("within [4/5 L, 4/3 L]"), std::string::npos) << faults[0];
}

// Brute-force history: each identity's recorded replacements, in the order recorded, with no
// compression and no memo.
struct History {
  std::map<index_type, std::vector<index_type>> replaced_by;

  void record(index_type old, index_type now) { replaced_by[old].push_back(now); }

  // Returns the current identities (and NO_INDEX for removed parts) that `identity` became.
  std::vector<index_type> resolve(index_type identity) const {
    std::vector<index_type> out;
    std::set<index_type> seen;
    walk(identity, out, seen);
    return out;
  }

  void walk(index_type identity, std::vector<index_type>& out, std::set<index_type>& seen) const {
    if (!seen.insert(identity).second) return;
    const auto it = replaced_by.find(identity);
    if (it == replaced_by.end()) {
      out.push_back(identity);
      return;
    }
    for (index_type next : it->second) walk(next, out, seen);
  }
};

// A seeded run of splits, with flips between them, driven on the modifier directly: every input
// edge's answer is the brute-force record's, its parts name live edges, and the parts of an edge
// that was only split form a chain between its ends.
TEST(RemeshModifier, SplitAnswersMatchBruteForce) {
  Mesh mesh = build(support::creased_sheet(4));
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_halfedge_status();
  mesh.request_face_status();
  const std::size_t input_edges = mesh.n_edges();
  std::vector<std::array<int, 2>> ends(input_edges);
  for (Mesh::EdgeHandle e : mesh.edges()) {
    const Mesh::HalfedgeHandle h = mesh.halfedge_handle(e, 0);
    ends[e.idx()] = {mesh.from_vertex_handle(h).idx(), mesh.to_vertex_handle(h).idx()};
  }
  Modifier modifier(mesh);
  modifier.initialize();
  History history;
  std::set<index_type> flipped;  // identities removed by a flip
  std::mt19937 random(14);
  for (int step = 0; step < 400; ++step) {
    const Mesh::EdgeHandle edge(static_cast<int>(random() % mesh.n_edges()));
    if (mesh.status(edge).deleted()) continue;
    const index_type old = modifier.identity(edge);
    if (step % 5 == 4) {
      if (modifier.lines().is_line(edge) || !mesh.is_flip_ok(edge)) continue;
      modifier.flip(edge);
      history.record(old, vorel::NO_INDEX);
      flipped.insert(old);
      continue;
    }
    const Mesh::HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    const Mesh::VertexHandle a = mesh.from_vertex_handle(h), b = mesh.to_vertex_handle(h);
    const Mesh::VertexHandle middle = modifier.split(edge, mesh.calc_edge_midpoint(edge));
    history.record(old, modifier.identity(mesh.edge_handle(mesh.find_halfedge(a, middle))));
    history.record(old, modifier.identity(mesh.edge_handle(mesh.find_halfedge(middle, b))));
  }
  ASSERT_GT(modifier.splits(), 200u);
  ASSERT_GT(modifier.flips(), 10u);

  std::size_t several = 0;
  for (index_type input = 0; input < input_edges; ++input) {
    SCOPED_TRACE(testing::Message() << "input edge " << input);
    const std::vector<index_type> expected = history.resolve(input);
    const vorel::SmallSet<index_type, 10>& answer = modifier.updated_edge(input);
    const std::vector<index_type> got(answer.begin(), answer.end());
    ASSERT_EQ(std::multiset<index_type>(got.begin(), got.end()),
              std::multiset<index_type>(expected.begin(), expected.end()));
    several += got.size() > 1 ? 1 : 0;
    bool touched_by_flip = false;
    std::vector<OutputEdge> parts;
    for (index_type identity : got) {
      if (identity == vorel::NO_INDEX) {
        touched_by_flip = true;
        continue;
      }
      const Mesh::EdgeHandle now = modifier.edge_of(identity);
      ASSERT_TRUE(now.is_valid());
      ASSERT_FALSE(mesh.status(now).deleted());
      ASSERT_EQ(modifier.identity(now), identity);
      const Mesh::HalfedgeHandle h = mesh.halfedge_handle(now, 0);
      parts.push_back({mesh.from_vertex_handle(h).idx(), mesh.to_vertex_handle(h).idx()});
    }
    if (touched_by_flip) continue;
    bool ok = false;
    order_chain(parts, ends[input][0], ends[input][1], ok);
    EXPECT_TRUE(ok);
  }
  EXPECT_GT(several, input_edges / 2);
  EXPECT_FALSE(flipped.empty());
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The creased sheet has three lines: the crease, and the border cut in two where the crease meets
// it. Each is drawn in its own colour on both panels, and no other colour is used; a picture
// without groups keeps every marked edge in one red path.
TEST(Remesh, PictureDrawsEachLineInItsColour) {
  Mesh mesh = build(support::creased_sheet(16));
  const support::OutputMesh before = arrays_of(mesh);
  MeshConstraints constraints;
  constraints.line_edges = line_edges_of(mesh);
  const Remeshing result = remesh_mesh(mesh, constraints, {0.6 * mean_edge_length(mesh), 2});
  const std::string svg = draw_lines(before, arrays_of(mesh), result, std::nullopt, {});
  const auto stroke = [](const char* colour) { return std::string("stroke=\"") + colour + "\""; };
  for (std::size_t colour = 0; colour < std::size(support::SVG_GROUP_COLOURS); ++colour) {
    SCOPED_TRACE(support::SVG_GROUP_COLOURS[colour]);
    EXPECT_EQ(count_of(svg, stroke(support::SVG_GROUP_COLOURS[colour])), colour < 3 ? 2u : 0u);
  }

  support::SvgPanel plain{"input", before.points, before.triangles, {}, {}};
  for (const LineEdge& line : result.lines) plain.marked_edges.push_back({line.a, line.b});
  const std::string default_svg = support::render_svg(plain, plain, {}, std::nullopt);
  for (std::size_t colour = 0; colour < std::size(support::SVG_GROUP_COLOURS); ++colour) {
    EXPECT_EQ(count_of(default_svg, stroke(support::SVG_GROUP_COLOURS[colour])),
              colour == 0 ? 2u : 0u);
  }
  EXPECT_EQ(count_of(default_svg, "red: feature edges"), 1u);
}

// The default target on the generated grid: the flat part's lattice of right triangles, legs of
// one cell and hypotenuses of sqrt(2) cells, lies within [4/5 L, 4/3 L], where no collapse or flip
// could bring it. On one equilateral triangle the default is its side.
TEST(Remesh, DefaultLengthFitsTheGridLattice) {
  const int cells = 100;
  const Mesh grid = build(support::pyramid_grid(cells));
  const double length = equilateral_edge_length(grid), cell = 2.0 / cells;
  EXPECT_GE(cell, 0.8 * length);
  EXPECT_LE(std::sqrt(2.0) * cell, 4.0 / 3.0 * length);

  Mesh triangle;
  triangle.add_face(triangle.add_vertex({0.0f, 0.0f, 0.0f}), triangle.add_vertex({2.0f, 0.0f, 0.0f}),
                    triangle.add_vertex({1.0f, std::sqrt(3.0f), 0.0f}));
  EXPECT_NEAR(equilateral_edge_length(triangle), 2.0, 1e-6);
  EXPECT_EQ(equilateral_edge_length(Mesh()), 0.0);
}

// A rhombus of two triangles joined along its short diagonal, which no collapse may take: both its
// ends lie on the border.
//
//            2
//          / | \ .
//        0   |   1
//          \ | / .
//            3
support::FaceSet two_triangles() {
  support::FaceSet faces;
  faces.points = {{-2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.3f, 0.0f}, {0.0f, -0.3f, 0.0f}};
  faces.triangles = {{0, 3, 2}, {1, 2, 3}};
  faces.faces = 2;
  return faces;
}

// The unit cube of 8 vertices, each side's quad cut from its first corner, as a file of quads
// reads.
support::FaceSet box() {
  support::FaceSet faces;
  faces.points = {{-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                  {-0.5f, 0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},   {0.5f, -0.5f, -0.5f},
                  {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f}};
  const std::array<std::uint32_t, 4> quads[] = {{3, 2, 1, 0}, {1, 5, 4, 0}, {2, 6, 5, 1},
                                                {7, 6, 2, 3}, {4, 7, 3, 0}, {5, 6, 7, 4}};
  for (const auto& [a, b, c, d] : quads) {
    faces.triangles.push_back({a, b, c});
    faces.triangles.push_back({a, c, d});
  }
  faces.faces = 6;
  return faces;
}

// Edges out of range that no allowed operation can change say nothing of the loop: the 8-vertex
// cube without lines rounds into a tetrahedron whose short edges no collapse may take, and the
// rhombus keeps its short diagonal. Each run passes its check with those edges counted as stuck,
// and the check's share leaves exactly them out. A run with no pass at all leaves its long edges
// splittable: none is stuck, and the check fails on the share.
TEST(Remesh, StuckEdgesLeaveTheShareAndChangeableOnesFailIt) {
  struct Run {
    const char* name;
    support::FaceSet faces;
    bool lock_border;
    double length_factor;  // the target, in input equilateral edge lengths
    int iterations;
    bool stuck;  // whether edges are left stuck and the check passes
  };
  const Run runs[] = {
      {"8-vertex cube", box(), false, 1.0, 5, true},
      {"two triangles", two_triangles(), false, 1.0, 5, true},
      {"two triangles, border locked", two_triangles(), true, 1.0, 5, true},
      {"cube, no pass", support::cube_faces(3), false, 0.3, 0, false},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    Mesh mesh = build(run.faces);
    const std::vector<Mesh::Point> input = points_of(mesh);
    const support::InputShape before = shape_of(mesh);
    MeshConstraints constraints;
    constraints.lock_border = run.lock_border;
    const Settings settings{run.length_factor * equilateral_edge_length(mesh), run.iterations};
    const Remeshing result = remesh_mesh(mesh, constraints, settings);
    EXPECT_EQ(result.stuck.size(), result.stuck_long + result.stuck_short);
    LengthShare lengths;
    std::vector<std::string> faults =
        check_remeshing(input, before, mesh, constraints, result, lengths);
    if (!run.stuck) {
      EXPECT_EQ(result.stuck.size(), 0u);
      ASSERT_EQ(faults.size(), 1u);
      EXPECT_NE(faults[0].find("within [4/5 L, 4/3 L]"), std::string::npos) << faults[0];
      continue;
    }
    EXPECT_GT(result.stuck.size(), 0u);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    EXPECT_DOUBLE_EQ(lengths.in_range, 1.0);
    // Without its stuck edges the check counts them against the share, and fails.
    Remeshing unstuck = result;
    unstuck.stuck.clear();
    faults = check_remeshing(input, before, mesh, constraints, unstuck, lengths);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("within [4/5 L, 4/3 L]"), std::string::npos) << faults[0];
  }
}


namespace bounded {

// A 10 x 1 rectangle of two triangles: with its border locked, the triangles facing a long side
// can't get their other edges under half its length.
support::FaceSet long_rectangle() {
  support::FaceSet faces;
  faces.points = {{0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {0, 1, 0}};
  faces.triangles = {{0, 1, 2}, {0, 2, 3}};
  return faces;
}

// A closed cylinder of radius 1 and height 1 with `segments` sides, each cap one polygon fanned
// from its first corner, as a careless triangulation leaves it: slivers meeting at a vertex of
// valence `segments`.
support::FaceSet fanned_cylinder(int segments) {
  support::FaceSet faces;
  const double step = 2.0 * std::acos(-1.0) / segments;
  for (float z : {0.0f, 1.0f}) {
    for (int i = 0; i < segments; ++i) {
      faces.points.push_back({static_cast<float>(std::cos(i * step)),
                              static_cast<float>(std::sin(i * step)), z});
    }
  }
  const auto top = [&](int i) { return static_cast<std::uint32_t>(segments + i % segments); };
  const auto bottom = [&](int i) { return static_cast<std::uint32_t>(i % segments); };
  for (int i = 0; i < segments; ++i) {
    faces.triangles.push_back({bottom(i), bottom(i + 1), top(i + 1)});
    faces.triangles.push_back({bottom(i), top(i + 1), top(i)});
  }
  for (int i = 1; i + 1 < segments; ++i) {
    faces.triangles.push_back({bottom(0), bottom(i + 1), bottom(i)});
    faces.triangles.push_back({top(0), top(i), top(i + 1)});
  }
  return faces;
}

struct Checked {
  Remeshing result;
  support::MeshQuality before, after;
  std::vector<std::string> faults;
};

Checked remesh_and_check(Mesh& mesh, const MeshConstraints& constraints, double length, int iterations = 5) {
  Checked run;
  const std::vector<Mesh::Point> input = points_of(mesh);
  const support::InputShape before = shape_of(mesh);
  run.before = before.quality;
  const Settings settings{length, iterations};
  run.result = remesh_mesh(mesh, constraints, settings);
  run.after = quality_of(mesh);
  LengthShare lengths;
  run.faults = check_remeshing(input, before, mesh, constraints, run.result, lengths);
  return run;
}

// Shapes that once grew without end or folded: each run ends within its face budget, with no
// more fold-overs or degenerate triangles than its input, and passes every part of its check,
// the share of lengths in range too once the stuck edges are left out, but on the locked 10 x 1
// rectangle: there edges facing a long locked side stay out of range although a split or collapse
// of each is allowed at the end. A generous iteration count shows that the size holds across
// passes.
TEST(RemeshBounded, EndsWithinBudgetWithoutNewFolds) {
  struct Shape {
    const char* name;
    std::function<Mesh()> mesh;
    bool lock_border;
    double refinement;  // the target, in input equilateral edge lengths; 0 for 0.012
    int iterations;
    bool lengths_in_range;
  };
  const Shape shapes[] = {
      {"10 x 1 rectangle, border locked", [] { return build(long_rectangle()); }, true, 1.0, 50,
       false},
      {"10 x 1 rectangle, border locked, fine", [] { return build(long_rectangle()); }, true,
       0.1, 10, false},
      {"cylinder with 200-gon caps", [] { return build(fanned_cylinder(200)); }, false, 1.0, 5,
       true},
      {"cylinder with 48-gon caps, fine", [] { return build(fanned_cylinder(48)); }, false, 0.5,
       15, true},
      {"10 x 10 grid at 0.012", [] { return build(support::pyramid_grid(10)); }, false, 0.0, 5,
       true},
      {"rough 20 x 20 height field", [] { return build(support::rough_height_field(20)); }, false,
       1.0, 5, true},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Mesh mesh = shape.mesh();
    const std::size_t input_faces = mesh.n_faces();
    MeshConstraints constraints;
    constraints.lock_border = shape.lock_border;
    constraints.line_edges = line_edges_of(mesh);
    const double length = shape.refinement > 0.0
                              ? shape.refinement * equilateral_edge_length(mesh)
                              : 0.012;
    const Checked run = remesh_and_check(mesh, constraints, length, shape.iterations);
    EXPECT_LE(run.result.output_faces, run.result.face_budget);
    EXPECT_LE(run.result.output_faces, FACE_BUDGET_FACTOR * MAX_REFINEMENT * MAX_REFINEMENT *
                                           static_cast<double>(input_faces));
    EXPECT_LE(run.after.fold_overs, run.before.fold_overs);
    EXPECT_LE(run.after.degenerate, run.before.degenerate);
    EXPECT_GT(run.result.splits, 0u);
    for (const std::string& fault : run.faults) {
      if (!shape.lengths_in_range && fault.find("within [4/5 L, 4/3 L]") != std::string::npos) {
        continue;
      }
      ADD_FAILURE() << fault;
    }
    if (shape.lock_border) {
      EXPECT_GT(run.result.long_edges, 0u);  // facing the long sides, and counted
    }
  }
}

// A target far finer than the input is capped at MAX_REFINEMENT times the input's length, and
// the run says so.
TEST(RemeshBounded, CapsAFineTarget) {
  Mesh mesh = build(support::pyramid_grid(10));
  const double finest = equilateral_edge_length(mesh) / MAX_REFINEMENT;
  const Checked fine = remesh_and_check(mesh, {}, finest / 3.0, 1);
  EXPECT_TRUE(fine.result.capped);
  EXPECT_DOUBLE_EQ(fine.result.edge_length, finest);
  Mesh again = build(support::pyramid_grid(10));
  const Checked at_cap = remesh_and_check(again, {}, finest, 1);
  EXPECT_FALSE(at_cap.result.capped);
  EXPECT_EQ(at_cap.result.output_faces, fine.result.output_faces);
}

}  // namespace bounded

// The same shape at scales far from 1: positions whose squares overflow a float (2^66, about
// 7e19, and 1e20) or fall below its normal range (2^-66). The run does its work and passes its
// check; at a power of two it is the run at scale 1, position for position.
TEST(Remesh, WorksAtAnyScale) {
  const auto scaled = [](double factor) {
    support::FaceSet faces = support::creased_sheet(12);
    for (support::Point& p : faces.points) {
      for (float& x : p) x = static_cast<float>(x * factor);
    }
    return build(faces);
  };
  Mesh unit = scaled(1.0);
  MeshConstraints constraints;
  constraints.line_edges = line_edges_of(unit);
  const bounded::Checked reference = bounded::remesh_and_check(unit, constraints, 0.7 * mean_edge_length(unit));
  ASSERT_TRUE(reference.faults.empty()) << reference.faults.front();
  ASSERT_GT(reference.result.splits, 0u);
  const struct {
    const char* name;
    double factor;
    bool exact;
  } scales[] = {{"2^66", std::ldexp(1.0, 66), true},
                {"2^-66", std::ldexp(1.0, -66), true},
                {"1e20", 1e20, false}};
  for (const auto& s : scales) {
    SCOPED_TRACE(s.name);
    Mesh mesh = scaled(s.factor);
    const double length = 0.7 * mean_edge_length(mesh);
    ASSERT_TRUE(std::isfinite(length) && length > 0.0);
    ASSERT_TRUE(std::isfinite(equilateral_edge_length(mesh)));
    const bounded::Checked run = bounded::remesh_and_check(mesh, constraints, length);
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    EXPECT_GT(run.result.splits, 0u);
    if (!s.exact) continue;
    ASSERT_EQ(mesh.n_vertices(), unit.n_vertices());
    for (std::size_t v = 0; v < mesh.n_vertices(); ++v) {
      const Mesh::Point p = mesh.point(mesh.vertex_handle(static_cast<unsigned>(v)));
      const Mesh::Point q = unit.point(unit.vertex_handle(static_cast<unsigned>(v)));
      for (int i = 0; i < 3; ++i) ASSERT_EQ(p[i], static_cast<float>(q[i] * s.factor));
    }
  }
}

// Faces that become neighbours only through an operation: the collapse of v0-v1 removes F and
// joins A and B along v1-vl. Flat, they hold; with A turned over onto B, the judge finds the fold
// although neither face in the mesh has the other as a neighbour yet.
//
//      a ---- vl ---- b
//        \ A / F \ B /
//          v0 --- v1
TEST(ShapeJudge, ComparesFacesThatAnOperationMakesNeighbours) {
  Mesh mesh;
  const auto vertex = [&](float x, float y) { return mesh.add_vertex({x, y, 0.0f}); };
  const Mesh::VertexHandle v0 = vertex(0, 0), v1 = vertex(1, 0), vl = vertex(0.5f, 1);
  const Mesh::VertexHandle a = vertex(-0.5f, 1), b = vertex(1.5f, 1);
  const Mesh::FaceHandle f = mesh.add_face(v0, v1, vl), fa = mesh.add_face(v0, vl, a);
  const Mesh::FaceHandle fb = mesh.add_face(vl, v1, b);
  const ShapeJudge judge(mesh);
  const Mesh::Point middle(0.5f, 0.0f, 0.0f);
  const auto collapse = [&](const Mesh::Point& a_at) {
    const std::vector<ShapeJudge::FaceAfter> made = {
        {{v1, vl, a}, {middle, mesh.point(vl), a_at}, Mesh::FaceHandle()},
        {{vl, v1, b}, {mesh.point(vl), middle, mesh.point(b)}, Mesh::FaceHandle()}};
    return judge.holds(made, {f, fa, fb});
  };
  EXPECT_TRUE(collapse(mesh.point(a)));
  EXPECT_FALSE(collapse(Mesh::Point(1.5f, 0.8f, 0.0f)));
  EXPECT_FALSE(collapse(Mesh::Point(0.5f, 0.5f, 0.0f)));  // no area
}

// Random points near a fan of slivers and near a cube are put onto the surface at the distance of
// the closest point of any triangle, found by trying them all: the samples along each sliver
// bring its triangle among the candidates wherever the point lies along it.
TEST(SurfaceProjector, FindsTheClosestPointAsAScanOfAllTrianglesDoes) {
  const struct {
    const char* name;
    support::FaceSet faces;
  } cases[] = {{"double cone over 300", support::double_cone(300)},
               {"cube", support::cube_faces(3)},
               {"rough height field", support::rough_height_field(24)}};
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vec3> points;
    for (const support::Point& p : c.faces.points) points.push_back({p[0], p[1], p[2]});
    std::vector<std::array<unsigned, 3>> triangles;
    for (const support::Triangle& t : c.faces.triangles) triangles.push_back({t[0], t[1], t[2]});
    const SurfaceProjector projector(points, triangles, {});
    std::uniform_real_distribution<double> unit(0.0, 1.0), offset(-0.2, 0.2);
    for (int trial = 0; trial < 2000; ++trial) {
      const auto& t = triangles[random() % triangles.size()];
      double u = unit(random), v = unit(random);
      if (u + v > 1.0) u = 1.0 - u, v = 1.0 - v;
      Vec3 query;
      for (int k = 0; k < 3; ++k) {
        query[k] = points[t[0]][k] + u * (points[t[1]][k] - points[t[0]][k]) +
                   v * (points[t[2]][k] - points[t[0]][k]) + offset(random);
      }
      const auto distance = [&](const Vec3& p) {
        return std::hypot(p[0] - query[0], p[1] - query[1], p[2] - query[2]);
      };
      double closest = std::numeric_limits<double>::infinity();
      for (const auto& s : triangles) {
        closest = std::min(closest, distance(closest_on_triangle(query, points[s[0]],
                                                                 points[s[1]], points[s[2]])));
      }
      ASSERT_NEAR(distance(projector.onto_surface(query)), closest, 1e-9)
          << "query " << query[0] << " " << query[1] << " " << query[2];
      // A hint, near or far, changes where the search starts, not what it finds.
      for (unsigned hint : {unsigned(&t - triangles.data()), unsigned(random() % triangles.size()),
                            SurfaceProjector::NO_HINT}) {
        unsigned found = hint;
        ASSERT_NEAR(distance(projector.onto_surface(query, &found)), closest, 1e-9)
            << "hint " << hint << ", query " << query[0] << " " << query[1] << " " << query[2];
        const auto& f = triangles[found];
        EXPECT_NEAR(distance(closest_on_triangle(query, points[f[0]], points[f[1]], points[f[2]])),
                    closest, 1e-9);
      }
    }
  }
}

namespace program {

using example_fixtures::temp_path;

int run(std::vector<std::string> args, std::string& out, std::string& err) {
  return example_fixtures::run_program(run_command_line, std::move(args), &out, &err);
}

// A flat 4 x 4 square whose red grows linearly with x and whose texture u is y: every output
// vertex, wherever the remeshing put it, carries the colour and texture coordinates of the input
// surface at its place, which on a linear field is the field itself.
TEST(RemeshProgram, CarriesColoursAndTextureCoordinates) {
  std::string obj;
  const int n = 4;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      absl::StrAppendFormat(&obj, "v %d %d 0 %g 0.5 0\n", i, j, i / double(n));
    }
  }
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) absl::StrAppendFormat(&obj, "vt %g 0\n", j / double(n));
  }
  const auto at = [&](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      absl::StrAppendFormat(&obj, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", at(i, j), at(i, j),
                            at(i + 1, j), at(i + 1, j), at(i + 1, j + 1), at(i + 1, j + 1),
                            at(i, j), at(i, j), at(i + 1, j + 1), at(i + 1, j + 1), at(i, j + 1),
                            at(i, j + 1));
    }
  }
  const std::string input = temp_path("field.obj"), output = temp_path("field-out.obj");
  std::ofstream(input) << obj;
  std::string out, err;
  ASSERT_EQ(run({input, "--edge-length", "0.45", "-o", output}, out, err), 0) << err;
  std::ifstream in(output);
  std::vector<std::array<double, 3>> vertices;  // x, y, red
  std::vector<double> us;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "v") {
      double x, y, z, r, g, b;
      ASSERT_TRUE(fields >> x >> y >> z >> r >> g >> b) << line;
      vertices.push_back({x, y, r});
    } else if (tag == "vt") {
      double u;
      fields >> u;
      us.push_back(u);
    }
  }
  ASSERT_GT(vertices.size(), 2u * (n + 1) * (n + 1));  // remeshed finer
  ASSERT_EQ(us.size(), vertices.size());
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    SCOPED_TRACE(testing::Message() << "output vertex " << v);
    EXPECT_NEAR(vertices[v][2], vertices[v][0] / n, 1.0 / 255.0);
    EXPECT_NEAR(us[v], vertices[v][1] / n, 1e-5);
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
}

// A mesh whose triangles have no area is refused with a message that says so.
TEST(RemeshProgram, RefusesAMeshWithoutArea) {
  const std::string input = temp_path("collinear.obj");
  std::ofstream(input) << "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\nf 2 3 4\n";
  std::string out, err;
  EXPECT_EQ(run({input}, out, err), 2);
  EXPECT_NE(err.find("zero area"), std::string::npos) << err;
  std::remove(input.c_str());
}

// No iteration would leave the input as it is and fail the length check on it: the count is
// refused before anything is read or written.
TEST(RemeshProgram, RefusesZeroIterations) {
  const std::string input = temp_path("zero.obj"), output = temp_path("zero-out.obj");
  std::ofstream(input) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  std::string out, err;
  EXPECT_EQ(run({input, "--iterations", "0", "-o", output}, out, err), 2);
  EXPECT_NE(err.find("a count from 1 to 1000"), std::string::npos) << err;
  EXPECT_FALSE(std::ifstream(output).good());
  std::remove(input.c_str());
}

// A closed double cone of 2,000 ring vertices: each apex is in 2,000 slivers of length 1.4 and
// width 0.003, against a target length of 0.07. Splitting the slivers' long edges makes short
// rungs across them, whose collapses the remesher once refused for the long edges still beside
// them; it ran into its face budget (34,000 faces from 4,000) and failed its own length check.
// Now the run ends near the input's size with its check passed.
TEST(RemeshProgram, RemeshesAFanOfSliversToTheTarget) {
  const support::FaceSet cone = support::double_cone(2000);
  const std::string input = temp_path("cone.obj"), output = temp_path("cone-out.obj");
  std::ofstream(input) << support::encode_mesh({cone.points, cone.triangles, {}, {}, {}},
                                               support::MeshFormat::OBJ);
  std::string out, err;
  ASSERT_EQ(run({input, "-o", output}, out, err), 0) << out << err;
  EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;
  const std::size_t faces = support::read_mesh(output).triangles.size();
  EXPECT_GT(faces, cone.triangles.size() / 2);
  EXPECT_LT(faces, 2 * cone.triangles.size());
  std::remove(input.c_str());
  std::remove(output.c_str());
}

// A flat star, one polygon whose corners alternate between radii 1 and 1 + depth: every corner
// is where border lines turn, so none moves, and the inner ones sit a fraction of L apart. Each
// relaxation pulled the vertices next to them back out of range, and the iterations ended with
// 70-85% of the edges that an operation could change in range, failing the check; splits and
// collapses alone, after the iterations, bring every such edge in.
TEST(RemeshProgram, RemeshesAStarWhoseCornersSitCloserThanTheTarget) {
  for (const auto& [corners, depth] : {std::pair{60, 0.3}, std::pair{100, 0.05}}) {
    const std::string input = temp_path("star.obj"), output = temp_path("star-out.obj");
    std::ostringstream star;
    for (int i = 0; i < corners; ++i) {
      const double r = i % 2 == 0 ? 1.0 : 1.0 + depth;
      const double angle = 2 * std::acos(-1.0) * i / corners;
      star << "v " << r * std::cos(angle) << " " << r * std::sin(angle) << " 0\n";
    }
    star << "f";
    for (int i = 1; i <= corners; ++i) star << " " << i;
    std::ofstream(input) << star.str() << "\n";
    std::string out, err;
    EXPECT_EQ(run({input, "-o", output}, out, err), 0) << corners << " corners\n" << out << err;
    EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;
    std::remove(input.c_str());
    std::remove(output.c_str());
  }
}

// A border locked far coarser than L: each face on one of the square's four sides keeps a side of
// at least half of it, and the faces next to those long sides too, so the lengths near the
// border are the locked edges' and the check judges the others.
TEST(RemeshProgram, RemeshesUnderALockedBorderFarCoarserThanTheTarget) {
  const std::string input = temp_path("square.obj"), output = temp_path("square-out.obj");
  std::ofstream(input) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
  std::string out, err;
  EXPECT_EQ(run({input, "--lock-border", "--edge-length", "0.14", "-o", output}, out, err), 0)
      << out << err;
  EXPECT_NE(out.find("within the reach of the 4 locked edges longer than 4/3 L"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;
  std::remove(input.c_str());
  std::remove(output.c_str());
}

}  // namespace program

}  // namespace
}  // namespace remesh
