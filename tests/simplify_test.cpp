// The simplification engine on small generated meshes. Every result is checked from scratch by
// `expect_sound`: the output is a mesh without a fold-over or a triangle of no area, the vertex map
// agrees with a union-find of the collapses the engine reports, with the engine's own vertex table
// and with the groups.
#include "modifier_common/simplify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "modifier_common/library.h"

namespace vorel {
namespace {

// Owns the arrays of a generated mesh: three doubles for a vertex, three corner indices for a
// triangle.
struct Mesh {
  std::vector<double> positions;
  std::vector<std::uint32_t> triangles;
  std::size_t vertices() const { return positions.size() / 3; }
  // The view borrows the two arrays. It holds good while this mesh lives and neither vector is
  // resized, so a test keeps the mesh in a variable until the run is over.
  SimplifyMesh view() const {
    SimplifyMesh m;
    m.positions_double = positions.data();
    m.vertex_count = vertices();
    m.triangles = triangles.data();
    m.triangle_count = triangles.size() / 3;
    return m;
  }
};

//  3
//  |\ .
//  | 2      four triangles facing out
//  |/ \ .
//  0---1
Mesh tetrahedron() {
  // Each of the six edges is walked once in either direction, for example 2 to 1 in the first
  // triangle and 1 to 2 in the third. That makes the surface closed and evenly oriented.
  return {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}};
}

// A grid of `cells` x `cells` squares over [-1, 1]^2, vertex (i, j) at index j * (cells + 1) + i,
// lifted to z = height(x, y); squares for which `skip(x, y)` holds (at their centre) are left out.
Mesh grid(int cells, const std::function<double(double, double)>& height,
          const std::function<bool(double, double)>& skip = nullptr) {
  // Heights are asked for first, one call per vertex, then `skip`, one call per square, both row
  // by row. Callers whose two functions draw from the same random generator need this order to get
  // the same mesh from a seed.
  Mesh mesh;
  // The ends come out as exactly -1 and 1, and with an even number of cells the middle is exactly
  // 0: 16 cells and i = 8 give -1 + 16 / 16. Tests rely on this when they compare coordinates with
  // ==.
  const auto coordinate = [&](int i) { return -1.0 + 2.0 * i / cells; };
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const double x = coordinate(i), y = coordinate(j);
      mesh.positions.insert(mesh.positions.end(), {x, y, height(x, y)});
    }
  }
  const auto index = [&](int i, int j) { return std::uint32_t(j * (cells + 1) + i); };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      // Leaving out a square drops its triangles but not its vertices. The numbering therefore
      // stays that of the full grid, and vertices with no square left around them are
      // unreferenced.
      if (skip && skip((coordinate(i) + coordinate(i + 1)) / 2, (coordinate(j) + coordinate(j + 1)) / 2)) {
        continue;
      }
      // The square is cut along the diagonal from (i, j) to (i + 1, j + 1). Both halves run
      // counterclockwise seen from above, so their normals have a positive z.
      mesh.triangles.insert(mesh.triangles.end(), {index(i, j), index(i + 1, j), index(i + 1, j + 1),
                                                   index(i, j), index(i + 1, j + 1), index(i, j + 1)});
    }
  }
  return mesh;
}

// A sheet folded along x = 0 at 45 degrees, with a border all around.
Mesh creased_sheet(int cells) {
  return grid(cells, [](double x, double) { return x > 0 ? x : 0.0; });
}

// The surface of the cube [-1, 1]^3, each side `cells` x `cells` squares, facing out.
Mesh cube(int cells) {
  Mesh mesh;
  // Keyed by integer lattice position, so sides that meet along an edge or at a corner share the
  // vertex there. Without this the cube would be six separate sheets. With 8 cells it has 6 * 64 +
  // 2 = 386 vertices.
  std::map<std::array<int, 3>, std::uint32_t> index;
  const auto vertex = [&](std::array<int, 3> p) {
    // The size is read before the insertion, so a new vertex gets the next free number, which is
    // also the place of the triple appended to the positions below.
    auto [it, fresh] = index.try_emplace(p, std::uint32_t(index.size()));
    if (fresh) {
      for (int c : p) mesh.positions.push_back(-1.0 + 2.0 * c / cells);
    }
    return it->second;
  };
  for (int axis = 0; axis < 3; ++axis) {
    for (int side : {0, cells}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      for (int a = 0; a < cells; ++a) {
        for (int b = 0; b < cells; ++b) {
          std::array<std::uint32_t, 4> q;
          const int corners[4][2] = {{a, b}, {a + 1, b}, {a + 1, b + 1}, {a, b + 1}};
          for (int k = 0; k < 4; ++k) {
            std::array<int, 3> p;
            p[axis] = side;
            p[u] = corners[k][0];
            p[v] = corners[k][1];
            q[k] = vertex(p);
          }
          // The axes u, v and `axis` are in cyclic order, so the corners run counterclockwise seen
          // from the positive end of `axis`. That faces out on the far side; on the near side the
          // second and fourth corners change places to turn the square round.
          if (side == 0) std::swap(q[1], q[3]);
          mesh.triangles.insert(mesh.triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
        }
      }
    }
  }
  return mesh;
}

// Takes the cross product of two sides: its length is twice the area, its direction the normal. A
// triangle of no area divides zero by zero and returns NaN, which also fails the fold-over
// comparison in `expect_sound`, since comparing with NaN gives false.
std::array<double, 3> normal_of(const std::vector<double>& p, const std::uint32_t* t, double* area) {
  const double* a = &p[3 * t[0]];
  const double* b = &p[3 * t[1]];
  const double* c = &p[3 * t[2]];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  *area = length / 2;
  for (double& x : n) x /= length;
  return n;
}

// Maps each undirected edge, smaller vertex first, to the triangles on it. One triangle means a
// border edge, two an inner edge, more a non-manifold one. Lookups have to order their pair the
// same way, which is what std::minmax does in the tests.
std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> edges_of(
    const std::vector<std::uint32_t>& triangles) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> edges;
  for (std::uint32_t t = 0; t < triangles.size() / 3; ++t) {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t a = triangles[3 * t + c], b = triangles[3 * t + (c + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back(t);
    }
  }
  return edges;
}

// Checks the result of `engine.simplify(input, options)` from scratch.
// The closed double cone over a ring of `ring` vertices on the unit circle: apexes `ring` (z = 1)
// and `ring` + 1 (z = -1), each in `ring` triangles, facing out.
Mesh double_cone(std::uint32_t ring) {
  Mesh mesh;
  for (std::uint32_t i = 0; i < ring; ++i) {
    const double angle = 2 * 3.14159265358979323846 * i / ring;
    mesh.positions.insert(mesh.positions.end(), {std::cos(angle), std::sin(angle), 0.0});
  }
  mesh.positions.insert(mesh.positions.end(), {0, 0, 1, 0, 0, -1});
  for (std::uint32_t i = 0; i < ring; ++i) {
    mesh.triangles.insert(mesh.triangles.end(), {i, (i + 1) % ring, ring});
    mesh.triangles.insert(mesh.triangles.end(), {(i + 1) % ring, i, ring + 1});
  }
  return mesh;
}

// Checks the result of `engine.simplify(input, options)` from scratch.
void expect_sound(const Mesh& input, const Simplifier& engine, const SimplifyResult& result) {
  // The sizes are asserted first because the code below indexes the arrays by them. A failed
  // assertion leaves this function but not the test that called it.
  const std::size_t out = result.positions.size() / 3;
  ASSERT_EQ(result.kept_vertices.size(), out);
  ASSERT_EQ(result.vertex_map.size(), input.vertices());
  // Shape: every triangle has an area, no two on an edge fold over, no edge has three.
  std::vector<std::array<double, 3>> normals;
  for (std::size_t t = 0; t < result.triangles.size() / 3; ++t) {
    for (int c = 0; c < 3; ++c) ASSERT_LT(result.triangles[3 * t + c], out);
    double area = 0;
    normals.push_back(normal_of(result.positions, &result.triangles[3 * t], &area));
    EXPECT_GT(area, 1e-9) << "triangle " << t;
  }
  for (const auto& [edge, faces] : edges_of(result.triangles)) {
    EXPECT_LE(faces.size(), 2u) << edge.first << "-" << edge.second;
    if (faces.size() != 2) continue;
    const auto& n0 = normals[faces[0]];
    const auto& n1 = normals[faces[1]];
    // The dot product of two unit normals is the cosine of the angle between them. The cosine of
    // 150 degrees is about -0.866, so neighbours have to turn by less than that: two sides of a
    // cube give 0 and pass.
    EXPECT_GT(n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2], std::cos(150.0 * 3.14159265358979323846 / 180))
        << "fold-over at " << edge.first << "-" << edge.second;
  }
  // The map against a union-find of the reported collapses, followed without shortcuts.
  std::map<index_type, index_type> parent;
  // The run must have been asked for its collapses. With an empty list every vertex would count as
  // its own survivor, and the comparison with `kept_vertices` would fail for those that were
  // merged.
  for (const auto& [removed, kept] : result.collapses) {
    ASSERT_EQ(parent.count(removed), 0u) << "vertex " << removed << " collapsed twice";
    parent[removed] = kept;
  }
  for (std::uint32_t i = 0; i < input.vertices(); ++i) {
    index_type v = i;
    // With the collapses (5, 3) and (3, 1), vertex 5 is followed to 3 and then to 1, which has no
    // entry and so is the survivor.
    for (auto it = parent.find(v); it != parent.end(); it = parent.find(v)) v = it->second;
    const std::int64_t o = result.vertex_map[i];
    // The table speaks for the engine's latest completed run, so a result is checked before the
    // engine runs again. A negative map entry means no output vertex, and then the table must give
    // no value. Otherwise the walk, `kept_vertices` and the table must name the same input vertex.
    const std::optional<index_type> table = engine.updated_vertex(i);
    if (o < 0) {
      EXPECT_FALSE(table.has_value()) << "vertex " << i;
      continue;
    }
    ASSERT_LT(std::size_t(o), out);
    EXPECT_EQ(result.kept_vertices[o], v) << "vertex " << i;
    EXPECT_EQ(table, std::optional<index_type>(v)) << "vertex " << i;
  }
  // The groups list exactly the vertices the map sends to each output vertex, ascending.
  if (!result.group_offsets.empty()) {
    // Group o is the half-open range from offset o to offset o + 1, so the last group needs one
    // more offset than there are output vertices. Runs that did not ask for groups skip this part.
    ASSERT_EQ(result.group_offsets.size(), out + 1);
    for (std::size_t o = 0; o < out; ++o) {
      std::vector<std::uint32_t> expected;
      for (std::uint32_t i = 0; i < input.vertices(); ++i) {
        if (result.vertex_map[i] == std::int64_t(o)) expected.push_back(i);
      }
      const std::vector<std::uint32_t> group(
          result.group_vertices.begin() + result.group_offsets[o],
          result.group_vertices.begin() + result.group_offsets[o + 1]);
      EXPECT_EQ(group, expected) << "output vertex " << o;
    }
  }
}

// The volume enclosed by a closed mesh whose triangles face out.
double enclosed_volume(const std::vector<double>& p, const std::vector<std::uint32_t>& triangles) {
  double sum = 0;
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    const double* a = &p[3 * triangles[t]];
    const double* b = &p[3 * triangles[t + 1]];
    const double* c = &p[3 * triangles[t + 2]];
    sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return sum / 6;
}

// The value is the share of vertices to keep, so 0.0 lets a run go on until no permitted collapse
// is left. Collapses and groups are requested because `expect_sound` compares the map with them.
SimplifyOptions ratio(double value) {
  SimplifyOptions options;
  options.target = {SimplifyTarget::Kind::RATIO, value};
  options.want_groups = true;
  options.want_collapses = true;
  return options;
}

// Asks about the place, not about survival: vertex i may have been merged into another one, as
// long as the output vertex it maps to stands exactly where i stood. A vertex without an output
// counts as not kept.
bool same_position(const Mesh& input, std::uint32_t i, const SimplifyResult& result) {
  const std::int64_t o = result.vertex_map[i];
  if (o < 0) return false;
  for (int c = 0; c < 3; ++c) {
    if (result.positions[3 * o + c] != input.positions[3 * i + c]) return false;
  }
  return true;
}

// The number of border loops: edges of one triangle, followed from end to end.
int border_loops(const std::vector<std::uint32_t>& triangles) {
  // Holds one successor for a border vertex, so the count is meaningful for borders that do not
  // touch themselves or each other at a vertex.
  std::map<std::uint32_t, std::uint32_t> next;
  for (const auto& [edge, faces] : edges_of(triangles)) {
    if (faces.size() != 1) continue;
    const std::uint32_t* t = &triangles[3 * faces[0]];
    for (int c = 0; c < 3; ++c) {
      // The edge key has lost its direction. The triangle's corner order gives it back, so that
      // neighbouring border edges link up head to tail.
      if (std::minmax(t[c], t[(c + 1) % 3]) == std::minmax(edge.first, edge.second)) {
        next[t[c]] = t[(c + 1) % 3];
      }
    }
  }
  int loops = 0;
  std::set<std::uint32_t> seen;
  for (const auto& [start, unused] : next) {
    if (seen.count(start)) continue;
    ++loops;
    // The walk ends when an insertion fails, on coming back to the start. The whole loop is then
    // in `seen`, so its other vertices do not count it again.
    for (std::uint32_t v = start; seen.insert(v).second; v = next[v]) {
    }
  }
  return loops;
}

class SimplifyTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, whereas `engine` is new for each test, so no
  // history passes from one test to the next.
  static void SetUpTestSuite() { TravikModifierCommonLibrary::initialize(); }
  Simplifier engine;
};

TEST_F(SimplifyTest, TetrahedronCannotLoseAVertex) {
  const Mesh mesh = tetrahedron();
  // Collapsing an edge of a tetrahedron removes two triangles and leaves the other two on the same
  // three corners, back to back. With a target of zero the run must therefore stop for want of a
  // collapse, all 4 vertices and 4 triangles in place.
  const SimplifyResult result = engine.simplify(mesh.view(), ratio(0.0));
  expect_sound(mesh, engine, result);
  EXPECT_EQ(result.positions.size(), 12u);
  EXPECT_EQ(result.triangles.size(), 12u);
  EXPECT_FALSE(result.report.target_reached);
  EXPECT_EQ(result.report.stop, SimplifyReport::Stop::NO_COLLAPSE);
}

TEST_F(SimplifyTest, CubeKeepsCornersAndStaysClosed) {
  const Mesh mesh = cube(8);
  SimplifyOptions options = ratio(0.05);
  // The cube's edges turn by 90 degrees, more than 40, and so count as feature lines, while the
  // inside of a side turns by 0. Three lines meet at a corner, which is why the corners must stay.
  options.feature_angle_degrees = 40;
  const SimplifyResult result = engine.simplify(mesh.view(), options);
  expect_sound(mesh, engine, result);
  EXPECT_TRUE(result.report.target_reached);
  for (std::uint32_t i = 0; i < mesh.vertices(); ++i) {
    const double* p = &mesh.positions[3 * i];
    if (std::abs(p[0]) == 1 && std::abs(p[1]) == 1 && std::abs(p[2]) == 1) {
      EXPECT_TRUE(same_position(mesh, i, result)) << "corner " << i;
    }
  }
  // Closed and of genus 0: T = 2V - 4, every edge on two triangles.
  EXPECT_EQ(result.triangles.size() / 3, 2 * result.positions.size() / 3 - 4);
  for (const auto& [edge, faces] : edges_of(result.triangles)) EXPECT_EQ(faces.size(), 2u);
  // Every output vertex still lies on the cube's surface, since lines move only along themselves.
  for (std::size_t v = 0; v < result.positions.size() / 3; ++v) {
    // A point of the cube [-1, 1]^3 is on its surface exactly when its largest absolute coordinate
    // is 1.
    double largest = 0;
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(result.positions[3 * v + c]));
    EXPECT_NEAR(largest, 1.0, 1e-9) << "vertex " << v;
  }
}

// Both placements keep the volume of a ball: the volume placement by its measure, the quadric's
// by putting each merged vertex on the plane that keeps the volume under its triangles.
TEST_F(SimplifyTest, BothPlacementsKeepTheVolumeOfABall) {
  Mesh mesh = cube(10);
  for (std::size_t v = 0; v < mesh.vertices(); ++v) {
    double* p = &mesh.positions[3 * v];
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int c = 0; c < 3; ++c) p[c] /= length;
  }
  const double before = enclosed_volume(mesh.positions, mesh.triangles);
  for (auto placement : {SimplifyOptions::Placement::QUADRIC, SimplifyOptions::Placement::VOLUME}) {
    SCOPED_TRACE(placement == SimplifyOptions::Placement::VOLUME ? "volume" : "quadric");
    SimplifyOptions options = ratio(0.1);
    options.placement = placement;
    const SimplifyResult result = engine.simplify(mesh.view(), options);
    expect_sound(mesh, engine, result);
    EXPECT_TRUE(result.report.target_reached);
    EXPECT_LT(std::abs(enclosed_volume(result.positions, result.triangles) - before) / before,
              1e-9);
  }
}

TEST_F(SimplifyTest, CreasedSheetKeepsItsCreaseAndBorder) {
  struct Case {
    std::string name;
    FeatureMode mode;
    bool lock_border;
  };
  const Case cases[] = {{"lines", FeatureMode::LINES, false},
                        {"whole crease, locked border", FeatureMode::WHOLE, true}};
  const Mesh mesh = creased_sheet(16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimplifyOptions options = ratio(0.1);
    // The fold turns by 45 degrees, above this limit, so it is a feature in both cases.
    options.feature_angle_degrees = 30;
    options.feature_mode = c.mode;
    options.lock_border = c.lock_border;
    const SimplifyResult result = engine.simplify(mesh.view(), options);
    expect_sound(mesh, engine, result);
    for (std::uint32_t i = 0; i < mesh.vertices(); ++i) {
      const double x = mesh.positions[3 * i], y = mesh.positions[3 * i + 1];
      const bool border = std::abs(x) == 1 || std::abs(y) == 1;
      const bool crease = x == 0;
      // Besides the four corners of the sheet this covers (0, -1) and (0, 1), where the crease
      // runs into the border. Those are ends of lines and have to stay in either mode.
      const bool corner = (std::abs(x) == 1 || crease) && std::abs(y) == 1;
      // In LINES mode vertices may still be merged along the crease or the border, so there just
      // the line ends are pinned. Whole mode and the locked border pin all the vertices concerned.
      const bool kept = corner || (c.lock_border && border) ||
                        (c.mode == FeatureMode::WHOLE && crease);
      if (kept) EXPECT_TRUE(same_position(mesh, i, result)) << "vertex " << i;
    }
    // Every output vertex is on the sheet: the crease was not cut.
    for (std::size_t v = 0; v < result.positions.size() / 3; ++v) {
      const double x = result.positions[3 * v], z = result.positions[3 * v + 2];
      EXPECT_NEAR(z, x > 0 ? x : 0.0, 1e-9) << "vertex " << v;
    }
    EXPECT_EQ(border_loops(result.triangles), 1);
  }
}

TEST_F(SimplifyTest, HoleStaysOpenAndBorderStaysOnItsLines) {
  // Squares are 0.1 wide with centres at 0.05, 0.15, 0.25 and so on, so the test against 0.3
  // leaves out 6 x 6 squares. The 5 x 5 vertices strictly inside that hole belong to no triangle.
  const Mesh mesh = grid(
      20, [](double x, double y) { return 0.1 * std::sin(3 * x) * std::cos(2 * y); },
      [](double x, double y) { return std::abs(x) < 0.3 && std::abs(y) < 0.3; });
  const SimplifyResult result = engine.simplify(mesh.view(), ratio(0.05));
  expect_sound(mesh, engine, result);
  EXPECT_GT(result.report.unreferenced, 0u);  // the vertices inside the hole
  EXPECT_EQ(border_loops(result.triangles), 2);
  // V - E + F of an annulus.
  const std::size_t edges = edges_of(result.triangles).size();
  // The Euler characteristic of an annulus is 0, so vertices and triangles together equal the
  // edges. A closed hole or a tear would break the equation.
  EXPECT_EQ(result.positions.size() / 3 + result.triangles.size() / 3, edges);
  // With 21 vertices in a row, the last row starts at 20 * 21 = 420 and ends at 440.
  for (std::uint32_t corner : {0u, 20u, 420u, 440u}) {
    EXPECT_TRUE(same_position(mesh, corner, result)) << "corner " << corner;
  }
}

TEST_F(SimplifyTest, NonManifoldInputIsCopiedAndMappedBack) {
  // Two sheets touching at one vertex (a bow tie of fans at vertex 0 of each), and a fin: a third
  // triangle on an edge of the first sheet.
  Mesh mesh = grid(6, [](double, double) { return 0.0; });
  const std::uint32_t centre = 3 * 7 + 3;
  Mesh other = grid(6, [](double x, double y) { return 1.0 - std::sqrt(x * x + y * y) * 0 + std::abs(x) + std::abs(y); });
  const auto offset = std::uint32_t(mesh.vertices());
  mesh.positions.insert(mesh.positions.end(), other.positions.begin(), other.positions.end());
  for (std::uint32_t c : other.triangles) mesh.triangles.push_back(c == centre ? centre : c + offset);
  mesh.positions.insert(mesh.positions.end(), {0.0, 0.0, -1.0});
  const std::uint32_t fin = std::uint32_t(mesh.vertices() - 1);
  mesh.triangles.insert(mesh.triangles.end(), {centre, centre + 1, fin});
  const SimplifyResult result = engine.simplify(mesh.view(), ratio(0.2));
  expect_sound(mesh, engine, result);
  EXPECT_GE(result.report.copies, 2u);
  EXPECT_GE(result.vertex_map[centre], 0);
  // The copies stand for the vertex where the fans meet and the fin's edge.
  ASSERT_EQ(result.copy_origins.size(), result.report.copies);
  for (index_type origin : result.copy_origins) {
    EXPECT_TRUE(origin == centre || origin == centre + 1) << origin;
  }
}

// Vertices in thousands of triangles, whose half-edges the preparation pairs by sorting rather than
// by scanning: a closed double cone comes out closed and uncopied, a second one welded to it at an
// apex gives that apex one copy, and a fin on an apex edge gives the fin copies of both its ends.
TEST_F(SimplifyTest, ApexesOfThousandsOfTrianglesArePairedLikeAnyVertex) {
  constexpr std::uint32_t RING = 3000, TOP = RING, BOTTOM = RING + 1;
  const Mesh cone = double_cone(RING);
  // A second cone on top of the first, its lower apex on the upper one.
  Mesh welded = cone;
  for (std::size_t i = 0; i < cone.positions.size(); ++i) {
    welded.positions.push_back(cone.positions[i] + (i % 3 == 2 ? 2 : 0));
  }
  for (std::uint32_t c : cone.triangles) welded.triangles.push_back(c == BOTTOM ? TOP : c + RING + 2);
  Mesh fin = cone;
  fin.positions.insert(fin.positions.end(), {2, 0, 1});
  fin.triangles.insert(fin.triangles.end(), {0, TOP, RING + 2});  // on 0 -> TOP, as a cone's is
  struct Case {
    const char* name;
    const Mesh& mesh;
    std::vector<index_type> copy_origins;
  } cases[] = {{"double cone", cone, {}},
               {"two welded at an apex", welded, {TOP}},
               {"and a fin on an apex edge", fin, {0, TOP}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SimplifyResult result = engine.simplify(c.mesh.view(), ratio(0.1));
    expect_sound(c.mesh, engine, result);
    std::vector<index_type> origins = result.copy_origins;
    std::sort(origins.begin(), origins.end());
    EXPECT_EQ(origins, c.copy_origins);
    EXPECT_EQ(border_loops(result.triangles), &c.mesh == &fin ? 1 : 0);
    EXPECT_TRUE(result.report.target_reached);
  }
}

// A double cone with its rim kept whole: one apex goes into a rim vertex, after which every edge is
// refused by the link condition, the edges of a vertex in thousands of triangles (judged from
// their other ends, by its ring kept as a set) as much as those of a small cone.
TEST_F(SimplifyTest, RingsOfApexesDecideLikeSmallOnes) {
  for (std::uint32_t ring : {40u, 3000u}) {
    SCOPED_TRACE(ring);
    const Mesh cone = double_cone(ring);
    SimplifyOptions options = ratio(0.1);
    options.feature_angle_degrees = 40;
    options.feature_mode = FeatureMode::WHOLE;
    const SimplifyResult result = engine.simplify(cone.view(), options);
    expect_sound(cone, engine, result);
    EXPECT_EQ(result.report.collapses, 1u);
    EXPECT_EQ(result.positions.size() / 3, ring + 1);
    EXPECT_GT(result.report.refused_by_topology, 2 * ring);
  }
}

// Edges a caller gives as lines are simplified along themselves like feature lines: every vertex
// of a row given as a line goes into a vertex of the row, which keeps its input position.
TEST_F(SimplifyTest, GivenLineEdgesAreLines) {
  constexpr int cells = 16;
  const Mesh mesh = grid(cells, [](double x, double y) { return 0.1 * std::sin(3 * x) * std::cos(2 * y); });
  std::vector<std::array<index_type, 2>> row;
  const std::uint32_t first = cells / 2 * (cells + 1);
  for (std::uint32_t i = 0; i < cells; ++i) row.push_back({first + i, first + i + 1});
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    SimplifyOptions options = ratio(0.1);
    if (given) options.line_edges = &row;
    const SimplifyResult result = engine.simplify(mesh.view(), options);
    expect_sound(mesh, engine, result);
    bool all_on_the_row = true;
    for (std::uint32_t i = first; i <= first + cells; ++i) {
      const std::int64_t o = result.vertex_map[i];
      ASSERT_GE(o, 0);
      bool at_a_row_vertex = false;
      for (std::uint32_t k = first; k <= first + cells; ++k) {
        at_a_row_vertex = at_a_row_vertex || (result.kept_vertices[o] == k && same_position(mesh, k, result));
      }
      all_on_the_row = all_on_the_row && at_a_row_vertex;
    }
    EXPECT_EQ(all_on_the_row, given);
  }
}

// Given again, the lines the engine finds itself change nothing, also where one meets two others
// (the crease at the border, which is a line too).
TEST_F(SimplifyTest, GivenLinesTheEngineFindsChangeNothing) {
  const Mesh mesh = creased_sheet(16);
  std::vector<std::array<index_type, 2>> crease;
  for (index_type j = 0; j < 16; ++j) crease.push_back({j * 17 + 8, (j + 1) * 17 + 8});
  SimplifyOptions options = ratio(0.1);
  options.feature_angle_degrees = 30;
  const SimplifyResult found = engine.simplify(mesh.view(), options);
  options.line_edges = &crease;
  const SimplifyResult given = engine.simplify(mesh.view(), options);
  EXPECT_EQ(given.vertex_map, found.vertex_map);
  EXPECT_EQ(given.positions, found.positions);
}

// Lines around one or two triangles of a grid square, two corners fixed. Collapsing a free corner
// into a fixed one along the line is allowed until the loop would close into one edge and take a
// line edge from a fixed corner: around the square, the first free corner that goes makes the
// diagonal a line edge, which the fixed corners hold whole though they are not LINE vertices.
TEST_F(SimplifyTest, ALineLoopAroundTrianglesKeepsAFreeCorner) {
  const Mesh mesh = grid(8, [](double x, double y) { return 0.1 * std::sin(3 * x) * std::cos(2 * y); });
  const index_type j = 4 * 9 + 4, q = j + 1, x = j + 10, a = j + 9;  // the square (j, q, x, a)
  struct Case {
    const char* name;
    std::vector<std::array<index_type, 2>> loop;
    std::vector<index_type> free_corners;  // at least one of them stays
  };
  const Case cases[] = {
      {"around the triangle (j, q, x)", {{j, q}, {q, x}, {x, j}}, {q}},
      {"around the square", {{j, q}, {q, x}, {x, a}, {a, j}}, {q, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImmuableVertices fixed;
    fixed.add(j);
    fixed.add(x);
    SimplifyOptions options = ratio(0.05);
    options.line_edges = &c.loop;
    options.immuable_vertices = &fixed;
    const SimplifyResult result = engine.simplify(mesh.view(), options);
    expect_sound(mesh, engine, result);
    int left = 0;
    for (index_type corner : c.free_corners) {
      const std::int64_t o = result.vertex_map[corner];
      ASSERT_GE(o, 0);
      left += result.kept_vertices[o] == corner ? 1 : 0;
    }
    EXPECT_GE(left, 1);
  }
}

TEST_F(SimplifyTest, ConstraintsHold) {
  const Mesh mesh = grid(12, [](double x, double y) { return 0.2 * x * y; });
  const std::uint32_t vertex = 5 * 13 + 6;
  const std::array<index_type, 2> immuable_edge{7 * 13 + 3, 7 * 13 + 4};
  // Both edges lie within a row of 13 vertices. The immuable one joins neighbours, columns 3 and
  // 4, and so exists in the input. The forbidden one skips column 5, so it could come into being
  // through a collapse.
  const std::array<index_type, 2> forbidden_edge{4 * 13 + 4, 4 * 13 + 6};
  const std::array<index_type, 3> forbidden_triangle{9 * 13 + 8, 9 * 13 + 10, 11 * 13 + 9};
  ConstraintModifier::CommonConstraints bundle(ConstraintModifier::BORDER_CONSTRAINT::NONE);
  bundle.immuable_vertices.add(vertex);
  bundle.immuable_edges.add(immuable_edge);
  bundle.forbidden_edges.add(forbidden_edge);
  ForbiddenTriangles triangles;
  triangles.add(forbidden_triangle);
  SimplifyOptions options = ratio(0.0);
  // The options hold pointers, so `bundle` and `triangles` have to outlive the call. The target of
  // zero keeps the run going until nothing more is permitted, which presses against all the
  // constraints.
  options.constraints = &bundle;
  options.forbidden_triangles = &triangles;
  const SimplifyResult result = engine.simplify(mesh.view(), options);
  expect_sound(mesh, engine, result);
  for (std::uint32_t i : {vertex, immuable_edge[0], immuable_edge[1]}) {
    EXPECT_TRUE(same_position(mesh, i, result)) << "vertex " << i;
  }
  const auto edges = edges_of(result.triangles);
  const auto out = [&](index_type i) { return std::uint32_t(result.vertex_map[i]); };
  EXPECT_EQ(edges.count(std::minmax(out(immuable_edge[0]), out(immuable_edge[1]))), 1u);
  // No output edge joins the groups of the forbidden edge's ends, no triangle those of the
  // forbidden triangle's corners.
  EXPECT_EQ(edges.count(std::minmax(out(forbidden_edge[0]), out(forbidden_edge[1]))), 0u);
  std::array<std::uint32_t, 3> banned{out(forbidden_triangle[0]), out(forbidden_triangle[1]),
                                      out(forbidden_triangle[2])};
  // Sorting both triples makes the comparison independent of the first corner and of the winding.
  std::sort(banned.begin(), banned.end());
  for (std::size_t t = 0; t < result.triangles.size() / 3; ++t) {
    std::array<std::uint32_t, 3> c{result.triangles[3 * t], result.triangles[3 * t + 1],
                                   result.triangles[3 * t + 2]};
    std::sort(c.begin(), c.end());
    EXPECT_NE(c, banned);
  }
  // Shows that the constraints were met at all; otherwise the checks above could pass without
  // testing anything.
  EXPECT_GT(result.report.refused_by_constraints, 0u);
}

TEST_F(SimplifyTest, EdgeHistoryFollowsTheVertices) {
  const Mesh mesh = grid(8, [](double x, double y) { return 0.3 * x * x - 0.2 * y; });
  SimplifyOptions options = ratio(0.2);
  options.record_edges = true;
  const SimplifyResult result = engine.simplify(mesh.view(), options);
  expect_sound(mesh, engine, result);
  const auto& edges = engine.input_edges();
  // An edge shared by two triangles is listed once. For 8 cells that makes 72 along the rows, 72
  // along the columns and 64 diagonals, 208 in all.
  ASSERT_EQ(edges.size(), edges_of(mesh.triangles).size());
  for (index_type e = 0; e < edges.size(); ++e) {
    const auto a = engine.updated_vertex(edges[e][0]);
    const auto b = engine.updated_vertex(edges[e][1]);
    const auto& now = engine.updated_edge(e);
    ASSERT_EQ(now.size(), 1u) << "edge " << e;
    // Both ends have become the same vertex, so the edge has shrunk to a point, and its history
    // must end in NO_INDEX.
    if (a == b) {
      EXPECT_EQ(now[0], NO_INDEX) << "edge " << e;
      continue;
    }
    // Asserted, since the answer is used as an index into `edges` right below.
    ASSERT_LT(now[0], edges.size()) << "edge " << e;
    const auto c = engine.updated_vertex(edges[now[0]][0]);
    const auto d = engine.updated_vertex(edges[now[0]][1]);
    // If edge 5-9 is asked about and 9 was collapsed into 4, the edge it leads to must have ends
    // that now resolve to 4 and 5, in either order.
    EXPECT_EQ(std::minmax(*a, *b), std::minmax(*c, *d)) << "edge " << e;
  }
}

TEST_F(SimplifyTest, TimingTheLibraryChangesNothing) {
  const Mesh mesh = grid(8, [](double x, double y) { return 0.3 * x * x - 0.2 * y; });
  SimplifyOptions options = ratio(0.2);
  options.record_edges = true;
  const SimplifyResult plain = engine.simplify(mesh.view(), options);
  options.time_library = true;
  Simplifier timed_engine;
  const SimplifyResult timed = timed_engine.simplify(mesh.view(), options);
  EXPECT_EQ(timed.triangles, plain.triangles);
  EXPECT_EQ(timed.vertex_map, plain.vertex_map);
  ASSERT_EQ(timed_engine.input_edges(), engine.input_edges());
  for (index_type e = 0; e < engine.input_edges().size(); ++e) {
    EXPECT_EQ(timed_engine.updated_edge(e), engine.updated_edge(e)) << "edge " << e;
  }
  EXPECT_GT(timed.report.seconds_recording, 0.0);
  EXPECT_EQ(plain.report.seconds_recording, 0.0);
}

TEST_F(SimplifyTest, TargetsAndStops) {
  const Mesh mesh = grid(100, [](double x, double y) { return 0.3 * std::sin(4 * x) * std::sin(3 * y); });
  struct Case {
    std::string name;
    SimplifyTarget target;
    std::size_t most_vertices;
    std::size_t most_triangles;
  };
  // The grid has 101 * 101 = 10201 vertices, and 0.02 of that is 204.02, hence the limit of 204.
  // SIZE_MAX switches off the limit that a case does not set.
  const Case cases[] = {
      {"vertices", {SimplifyTarget::Kind::VERTICES, 500}, 500, SIZE_MAX},
      {"triangles", {SimplifyTarget::Kind::TRIANGLES, 700}, SIZE_MAX, 700},
      {"ratio", {SimplifyTarget::Kind::RATIO, 0.02}, 204, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimplifyOptions options;
    options.target = c.target;
    options.want_collapses = true;
    const SimplifyResult result = engine.simplify(mesh.view(), options);
    expect_sound(mesh, engine, result);
    EXPECT_TRUE(result.report.target_reached);
    EXPECT_LE(result.positions.size() / 3, c.most_vertices);
    EXPECT_LE(result.triangles.size() / 3, c.most_triangles);
  }
  // An error bound: the flat parts go, the bumps stay.
  SimplifyOptions bound;
  bound.target = {SimplifyTarget::Kind::ERROR, 1e-3};
  // This run does not ask for its collapses, which `expect_sound` needs, so it is judged by size:
  // more than 100 vertices but fewer than 5100.
  const SimplifyResult bounded = engine.simplify(mesh.view(), bound);
  EXPECT_EQ(bounded.report.stop, SimplifyReport::Stop::ERROR_BOUND);
  EXPECT_GT(bounded.positions.size() / 3, 100u);
  EXPECT_LT(bounded.positions.size() / 3, mesh.vertices() / 2);
  // A callback that says stop at its first call.
  SimplifyOptions stopped = ratio(0.01);
  int calls = 0;
  // Returning false asks the engine to stop. What it has done by then must still form a sound mesh
  // with matching tables, and the callback must not be called again.
  stopped.progress = [&](double fraction) {
    EXPECT_GT(fraction, 0.0);
    EXPECT_LE(fraction, 1.0);
    ++calls;
    return false;
  };
  const SimplifyResult early = engine.simplify(mesh.view(), stopped);
  expect_sound(mesh, engine, early);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(early.report.stop, SimplifyReport::Stop::CALLBACK);
  EXPECT_FALSE(early.report.target_reached);
}

TEST_F(SimplifyTest, FloatInputAndAttributes) {
  const Mesh mesh = grid(10, [](double x, double y) { return 0.5 * x * y; });
  const std::vector<float> positions(mesh.positions.begin(), mesh.positions.end());
  std::vector<float> attributes;
  // The attributes spell out the vertex number, 7 and -7 for vertex 7, so an output vertex tells
  // which input vertex its values came from.
  for (std::size_t i = 0; i < mesh.vertices(); ++i) attributes.insert(attributes.end(), {float(i), -float(i)});
  SimplifyMesh view = mesh.view();
  // One of the two position pointers is set, here the float one. `mesh` still serves for
  // `expect_sound`, which takes just the vertex count from its input.
  view.positions_double = nullptr;
  view.positions_float = positions.data();
  view.attributes = attributes.data();
  view.attribute_count = 2;
  const SimplifyResult result = engine.simplify(view, ratio(0.1));
  expect_sound(mesh, engine, result);
  for (std::size_t o = 0; o < result.kept_vertices.size(); ++o) {
    EXPECT_EQ(result.attributes[2 * o], float(result.kept_vertices[o]));
    EXPECT_EQ(result.attributes[2 * o + 1], -float(result.kept_vertices[o]));
    for (int c = 0; c < 3; ++c) {
      const double x = result.positions[3 * o + c];
      // A double that survives the trip through float unchanged is a float value, so float input
      // must give positions that can be stored as float without rounding.
      EXPECT_EQ(x, double(float(x)));
    }
  }
}

TEST_F(SimplifyTest, BadInputThrowsAndKeepsTheTables) {
  const Mesh mesh = grid(4, [](double, double) { return 0.0; });
  const SimplifyResult first = engine.simplify(mesh.view(), ratio(0.3));
  Mesh broken = mesh;
  // The 4 x 4 grid has 25 vertices, so index 1000 is out of range.
  broken.triangles[4] = 1000;
  EXPECT_THROW(engine.simplify(broken.view(), ratio(0.3)), std::invalid_argument);
  SimplifyMesh none = mesh.view();
  none.positions_double = nullptr;
  EXPECT_THROW(engine.simplify(none, ratio(0.3)), std::invalid_argument);
  // The first result still matches the engine's vertex table, so the two refused calls must have
  // thrown without touching what the completed run left there.
  expect_sound(mesh, engine, first);
}

TEST_F(SimplifyTest, MovedEngineKeepsItsTables) {
  const Mesh mesh = grid(6, [](double x, double y) { return 0.4 * x * y; });
  const SimplifyResult result = engine.simplify(mesh.view(), ratio(0.3));
  Simplifier moved(std::move(engine));
  expect_sound(mesh, moved, result);
  Simplifier assigned;
  assigned = std::move(moved);
  expect_sound(mesh, assigned, result);
  // A run on the assigned engine forgets the history of the one before.
  const SimplifyResult again = assigned.simplify(mesh.view(), ratio(0.5));
  expect_sound(mesh, assigned, again);
}

// Seeded sheets made non-manifold in every way the preparation copies for: fins on edges (a third
// triangle, of either direction), a triangle repeated the other way round, and second sheets
// touching the first at one vertex. The output must have no edge of three triangles, no fold-over,
// and a map that agrees with the table, whatever the order in which the defects come.
TEST_F(SimplifyTest, SeededNonManifoldInputsComeOutManifold) {
  std::size_t copies = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int cells = 6 + int(random() % 6);
    Mesh mesh = grid(cells, [](double x, double y) { return 0.1 * x * y; });
    const auto sheet = std::uint32_t(mesh.vertices());
    const auto sheet_triangles = std::uint32_t(mesh.triangles.size() / 3);
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t first = 3 * (random() % sheet_triangles);
      const std::array<std::uint32_t, 3> t{mesh.triangles[first], mesh.triangles[first + 1],
                                           mesh.triangles[first + 2]};
      const int corner = int(random() % 3);
      const std::uint32_t a = t[corner], b = t[(corner + 1) % 3];
      switch (random() % 3) {
        case 0:
        case 1: {  // an upright fin on the edge a-b, in the sheet's direction or against it
          const double* p = &mesh.positions[3 * a];
          mesh.positions.insert(mesh.positions.end(), {p[0], p[1], p[2] + 0.5});
          const auto top = std::uint32_t(mesh.vertices() - 1);
          const bool along = random() % 2 == 0;
          mesh.triangles.insert(mesh.triangles.end(), {along ? a : b, along ? b : a, top});
          break;
        }
        default:  // the triangle repeated the other way round
          mesh.triangles.insert(mesh.triangles.end(), {t[0], t[2], t[1]});
      }
    }
    // A second sheet, raised, its centre welded to a vertex of the first.
    const std::uint32_t weld = random() % sheet;
    const Mesh other = grid(4, [](double x, double y) { return 1.0 + std::abs(x) + std::abs(y); });
    const std::uint32_t centre = 2 * 5 + 2;
    const auto offset = std::uint32_t(mesh.vertices());
    mesh.positions.insert(mesh.positions.end(), other.positions.begin(), other.positions.end());
    for (std::uint32_t c : other.triangles) mesh.triangles.push_back(c == centre ? weld : c + offset);
    const SimplifyResult result = engine.simplify(mesh.view(), ratio(double(random() % 40) / 100));
    expect_sound(mesh, engine, result);
    copies += result.report.copies;
  }
  EXPECT_GT(copies, 12u);
}

// Seeded random meshes and constraints: the map, the groups and the table agree, the constraints
// hold and the shape is sound.
TEST_F(SimplifyTest, SeededMeshesAgreeWithTheTable) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    const int cells = 6 + int(random() % 10);
    Mesh mesh = grid(cells, [&](double x, double y) { return 0.3 * std::sin(2 * x + y) + noise(random); },
                     [&](double, double) { return random() % 9 == 0; });
    const auto n = std::uint32_t(mesh.vertices());
    ImmuableVertices immuable;
    ForbiddenEdges forbidden;
    std::vector<std::array<index_type, 2>> banned;
    for (int k = 0; k < 3; ++k) immuable.add(random() % n);
    for (int k = 0; k < 10; ++k) {
      const index_type a = random() % n, b = random() % n;
      if (a == b || edges_of(mesh.triangles).count(std::minmax(a, b))) continue;
      forbidden.add({a, b});
      banned.push_back({a, b});
    }
    SimplifyOptions options = ratio(double(random() % 50) / 100);
    options.immuable_vertices = &immuable;
    options.forbidden_edges = &forbidden;
    options.lock_border = random() % 2 == 0;
    options.feature_angle_degrees = random() % 2 ? 180.0 : 30.0;
    for (auto placement :
         {SimplifyOptions::Placement::QUADRIC, SimplifyOptions::Placement::VOLUME}) {
      SCOPED_TRACE(placement == SimplifyOptions::Placement::VOLUME ? "volume" : "quadric");
      options.placement = placement;
      const SimplifyResult result = engine.simplify(mesh.view(), options);
      expect_sound(mesh, engine, result);
      const auto edges = edges_of(result.triangles);
      for (const auto& [a, b] : banned) {
        const std::int64_t oa = result.vertex_map[a], ob = result.vertex_map[b];
        if (oa < 0 || ob < 0) continue;
        EXPECT_NE(oa, ob) << a << "-" << b;
        EXPECT_EQ(edges.count(std::minmax(std::uint32_t(oa), std::uint32_t(ob))), 0u)
            << a << "-" << b;
      }
    }
  }
}

// Forbidden triangles are judged by the partners of the collapse's two vertices, forbidden facets
// by a question for every triangle the collapse would make; a triangle forbidden either way must
// give the same run. Dense lists of nearby corners, so that many collapses meet them.
TEST_F(SimplifyTest, TrianglesByPartnersAgreeWithFacetsByQuestions) {
  std::size_t refused = 0;
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    const int cells = 8 + int(random() % 8);
    const Mesh mesh = grid(cells, [&](double x, double y) { return 0.3 * std::sin(3 * x * y) + noise(random); });
    const auto n = std::uint32_t(mesh.vertices());
    ForbiddenTriangles triangles;
    ForbiddenFacets facets;
    for (std::uint32_t k = 0; k < n / 2; ++k) {
      const index_type a = random() % n;
      // A row has cells + 1 vertices, so b lies 1 to 3 places after a, and c near the vertex one
      // row up. For 8 cells and a = 20, b is 21 to 23 and c is 28 to 31.
      const index_type b = (a + 1 + random() % 3) % n;
      const index_type c = (a + std::uint32_t(cells) + random() % 4) % n;
      if (a == b || b == c || a == c) continue;
      triangles.add({a, b, c});
      // The same triangle starting from another corner: the winding is kept, and the facet has to
      // match whichever corner comes first.
      facets.add({c, a, b});
    }
    SimplifyOptions options = ratio(0.1);
    options.forbidden_triangles = &triangles;
    Simplifier by_partners;
    const SimplifyResult expected = by_partners.simplify(mesh.view(), options);
    // Cleared so that the second run depends on the facets alone.
    options.forbidden_triangles = nullptr;
    options.forbidden_facets = &facets;
    Simplifier by_questions;
    const SimplifyResult result = by_questions.simplify(mesh.view(), options);
    EXPECT_EQ(result.triangles, expected.triangles);
    EXPECT_EQ(result.vertex_map, expected.vertex_map);
    // Equal meshes could still hide a different path; the equal number of refusals shows that both
    // ways of judging turned down collapses equally often.
    EXPECT_EQ(result.report.refused_by_constraints, expected.report.refused_by_constraints);
    refused += expected.report.refused_by_constraints;
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace vorel
