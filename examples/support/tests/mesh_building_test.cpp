// Preparing a face set's triangles: polygons split by shape (every corner kept, the area tiled, no
// vertex of high valence), triangles oriented one way per connected piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "mesh_building.h"
#include "mesh_readers.h"
#include "polygon_triangulation.h"

namespace example_support {
namespace {

using Outline = std::vector<std::array<double, 2>>;
using Vector = std::array<double, 3>;

constexpr double PI = 3.14159265358979323846;

// Places a plane outline in 3D on a tilted plane, so that no axis projection is the right one.
std::vector<Point> tilted(const Outline& outline) {
  std::vector<Point> points;
  for (const auto& [x, y] : outline) {
    points.push_back({static_cast<float>(0.8 * x + 0.1 * y + 3.0),
                      static_cast<float>(0.36 * x - 0.6 * y - 1.0),
                      static_cast<float>(0.48 * x + 0.8 * y + 0.5)});
  }
  return points;
}

Vector normal_of(const std::vector<Point>& points, const Triangle& t) {
  Vector u, w;
  for (int k = 0; k < 3; ++k) {
    u[k] = double(points[t[1]][k]) - points[t[0]][k];
    w[k] = double(points[t[2]][k]) - points[t[0]][k];
  }
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

double length(const Vector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

std::vector<std::uint32_t> first_corners(std::size_t n) {
  std::vector<std::uint32_t> corners(n);
  for (std::uint32_t i = 0; i < n; ++i) corners[i] = i;
  return corners;
}

// Checks what every split promises: n - 2 triangles on the polygon's corners, every corner used.
void expect_split(const std::vector<std::uint32_t>& corners, const std::vector<Triangle>& split) {
  ASSERT_EQ(split.size(), corners.size() - 2);
  absl::flat_hash_map<std::uint32_t, int> uses;
  for (std::uint32_t c : corners) uses[c] = 0;
  for (const Triangle& t : split) {
    for (std::uint32_t c : t) {
      ASSERT_TRUE(uses.contains(c)) << c;
      ++uses[c];
    }
  }
  for (const auto& [corner, count] : uses) EXPECT_GT(count, 0) << corner;
}

// Checks that the triangles of a simple polygon tile it: each faces the polygon's way, and their
// areas add up to the polygon's, which overlapping or missing triangles could not do.
void expect_tiling(const std::vector<Point>& points, const std::vector<Triangle>& split) {
  const std::size_t n = points.size();
  Vector area{0, 0, 0};  // the polygon's area vector (Newell)
  for (std::size_t i = 0; i < n; ++i) {
    const Point &p = points[i], &q = points[(i + 1) % n];
    area[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
    area[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
    area[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
  }
  const double total = length(area);
  double sum = 0.0;
  for (const Triangle& t : split) {
    const Vector n2 = normal_of(points, t);
    EXPECT_GE(n2[0] * area[0] + n2[1] * area[1] + n2[2] * area[2], -1e-6 * total * length(n2))
        << t[0] << " " << t[1] << " " << t[2];
    sum += length(n2);
  }
  EXPECT_NEAR(sum, total, 1e-4 * total);
}

// Returns the most triangles that meet at one corner.
int most_at_one_corner(const std::vector<Triangle>& split) {
  absl::flat_hash_map<std::uint32_t, int> at;
  int most = 0;
  for (const Triangle& t : split) {
    for (std::uint32_t c : t) most = std::max(most, ++at[c]);
  }
  return most;
}

Outline regular(std::size_t n) {
  Outline outline;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * PI * i / n;
    outline.push_back({std::cos(a), std::sin(a)});
  }
  return outline;
}

TEST(PolygonTriangulation, TilesSimplePolygonsWithoutAFan) {
  Outline comb;  // ten teeth pointing up from a bar: every tooth's foot is reflex
  for (int i = 0; i < 10; ++i) comb.insert(comb.end(), {{2.0 * i, 1}, {2.0 * i + 1, 5}, {2.0 * i + 1.5, 1}});
  comb.insert(comb.end(), {{20, 0}, {0, 0}});
  Outline spiral;  // a wide band wound one and a half times, out along one side and back
  for (int i = 0; i <= 60; ++i) {
    const double a = 3 * PI * i / 60, r = 1 + a;
    spiral.push_back({r * std::cos(a), r * std::sin(a)});
  }
  for (int i = 60; i >= 0; --i) {
    const double a = 3 * PI * i / 60, r = 1.6 + a;
    spiral.push_back({r * std::cos(a), r * std::sin(a)});
  }
  std::reverse(spiral.begin(), spiral.end());
  Outline band;  // a narrow strip, its sides of a hundred corners each
  for (int i = 0; i <= 100; ++i) band.push_back({0.1 * i, 0.01 * std::sin(0.3 * i)});
  for (int i = 100; i >= 0; --i) band.push_back({0.1 * i, 0.5 + 0.01 * std::cos(0.2 * i)});
  struct Case {
    const char* name;
    Outline outline;
    int most;  // triangles at one corner, at most
  };
  const Case cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"dart, reflex at the second corner", {{0, 0}, {1, 0.4}, {2, 0}, {1, 2}}, 2},
      {"corners on straight sides", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, 4},
      {"clockwise L", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 4},
      {"comb", comb, 2 * 5 + 2},
      {"spiral", spiral, 6},
      {"band", band, 6},
      {"regular 2002-gon", regular(2002), 2 * 11 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Point> points = tilted(c.outline);
    const std::vector<std::uint32_t> corners = first_corners(points.size());
    const std::vector<Triangle> split = triangulate_polygon(points, corners);
    expect_split(corners, split);
    expect_tiling(points, split);
    EXPECT_LE(most_at_one_corner(split), c.most);
  }
  // A convex quadrilateral is cut as the fan from its first corner cut it.
  EXPECT_EQ(triangulate_polygon(tilted({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), first_corners(4)),
            (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(PolygonTriangulation, NeverFailsOnPolygonsThatAreNotSimple) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<std::uint32_t> corners;
  };
  const std::vector<Point> square = tilted({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}});
  const Case cases[] = {
      {"crossed quadrilateral", square, {0, 1, 3, 2}},
      {"pentagram", tilted({{1, 0}, {-0.81, 0.59}, {0.31, -0.95}, {0.31, 0.95}, {-0.81, -0.59}}),
       {0, 1, 2, 3, 4}},
      {"all on a line", tilted({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), {0, 2, 4, 3, 1}},
      {"all in one place", std::vector<Point>(5, Point{1, 2, 3}), {0, 1, 2, 3, 4}},
      {"a corner twice", square, {0, 1, 4, 2, 3, 4}},
      {"an index twice, far apart", square, {0, 1, 2, 0, 2, 3}},
      {"huge coordinates", {{-3e38f, -3e38f, 1}, {3e38f, -3e38f, 1}, {3e38f, 3e38f, 1}, {-3e38f, 3e38f, 1}},
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_split(c.corners, triangulate_polygon(c.points, c.corners));
  }
}

// Random star-shaped polygons (simple, some corners reflex) and random point clouds taken in a
// random order (crossing themselves), against the promises checked from scratch.
TEST(PolygonTriangulation, SeededRandomPolygons) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 4 + random() % (round < 200 ? 30 : 300);
    Outline star, cloud;
    for (std::size_t i = 0; i < n; ++i) {
      // Angles apart by less than a half turn: the centre sees every side, the polygon is simple.
      const double a = 2 * PI * (i + 0.9 * unit(random)) / n, r = 0.2 + unit(random);
      star.push_back({r * std::cos(a), r * std::sin(a)});
      cloud.push_back({unit(random), unit(random)});
    }
    const std::vector<Point> points = tilted(star);
    const std::vector<Triangle> split = triangulate_polygon(points, first_corners(n));
    expect_split(first_corners(n), split);
    expect_tiling(points, split);
    expect_split(first_corners(n), triangulate_polygon(tilted(cloud), first_corners(n)));
  }
}

TEST(PolygonTriangulation, SplitsEveryFanOfAFaceSetInPlace) {
  const FaceSet faces = parse_mesh(
      "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 0 1 0\nv 1 0.5 0\n"
      "f 1 2 3 4 5 6\nf 1 2 7\nf 7 5 6 1\n",
      MeshFormat::OBJ, "faces.obj");
  ASSERT_EQ(faces.fans.size(), 2u);
  EXPECT_EQ(corners_of(faces, faces.fans[1]), (std::vector<std::uint32_t>{6, 4, 5, 0}));
  const std::vector<Triangle> split = split_polygons(faces);
  ASSERT_EQ(split.size(), 7u);
  EXPECT_EQ(split[4], (Triangle{0, 1, 6}));
  expect_split({0, 1, 2, 3, 4, 5}, {split.begin(), split.begin() + 4});
  expect_split({6, 4, 5, 0}, {split.begin() + 5, split.end()});
}

// Returns the number of edges of two triangles that both run the same way.
std::size_t disagreements(const std::vector<Triangle>& triangles) {
  absl::flat_hash_map<std::uint64_t, std::array<int, 2>> edges;  // (uses, upward uses)
  for (const Triangle& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = t[k], b = t[(k + 1) % 3];
      auto& [uses, upward] = edges[(std::uint64_t{std::min(a, b)} << 32) | std::max(a, b)];
      ++uses;
      upward += a < b ? 1 : 0;
    }
  }
  std::size_t count = 0;
  for (const auto& [edge, uses] : edges) count += uses[0] == 2 && uses[1] != 1 ? 1 : 0;
  return count;
}

// A strip of `cells` squares of two triangles each, closed into a ring, or into a Moebius band
// when `twisted`; its top vertices are 0 .. cells - 1, its bottom ones cells .. 2 cells - 1.
std::vector<Triangle> band(std::uint32_t cells, bool twisted) {
  std::vector<Triangle> triangles;
  for (std::uint32_t i = 0; i < cells; ++i) {
    std::uint32_t top = i, bottom = cells + i, next_top = i + 1, next_bottom = cells + i + 1;
    if (i + 1 == cells) {
      next_top = twisted ? cells : 0;
      next_bottom = twisted ? 0 : cells;
    }
    triangles.push_back({top, bottom, next_bottom});
    triangles.push_back({top, next_bottom, next_top});
  }
  return triangles;
}

// A grid of 4 x 4 squares, two triangles each, all facing the same way.
std::vector<Triangle> grid() {
  std::vector<Triangle> triangles;
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      const std::uint32_t a = j * 5 + i;
      triangles.push_back({a, a + 1, a + 6});
      triangles.push_back({a, a + 6, a + 5});
    }
  }
  return triangles;
}

std::vector<Triangle> turned(std::vector<Triangle> triangles, std::vector<std::size_t> which) {
  for (std::size_t f : which) std::swap(triangles[f][1], triangles[f][2]);
  return triangles;
}

TEST(OrientPieces, TurnsTheFewestTrianglesOfEachPieceToAgree) {
  std::vector<Triangle> two_pieces = grid();
  for (Triangle t : turned(grid(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})) {
    for (std::uint32_t& c : t) c += 100;
    two_pieces.push_back(t);
  }
  struct Case {
    const char* name;
    std::vector<Triangle> triangles;
    std::size_t turned;         // exactly, or at most for a piece that cannot be oriented
    std::size_t disagreements;  // after
  };
  const Case cases[] = {
      {"grid", grid(), 0, 0},
      {"one triangle reversed in a grid", turned(grid(), {13}), 1, 0},
      {"the first triangle reversed", turned(grid(), {0}), 1, 0},
      {"three reversed apart", turned(grid(), {0, 9, 31}), 3, 0},
      {"a piece of 17 reversed of 32, beside a grid", two_pieces, 15, 0},
      {"ring", band(6, false), 0, 0},
      {"ring with every other triangle reversed", turned(band(6, false), {1, 3, 5, 7, 9, 11}), 6, 0},
      {"Moebius band", band(6, true), 0, 1},
      {"Moebius band, a triangle reversed", turned(band(6, true), {4}), 6, 1},
      {"three triangles on one edge join nothing", {{0, 1, 2}, {0, 1, 3}, {1, 0, 4}}, 0, 0},
      {"empty", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Triangle> triangles = c.triangles;
    const std::size_t count = orient_pieces(triangles);
    EXPECT_EQ(disagreements(triangles), c.disagreements);
    if (c.disagreements == 0) {
      EXPECT_EQ(count, c.turned);
    } else {
      EXPECT_LE(count, c.turned);
    }
    std::size_t changed = 0;
    for (std::size_t f = 0; f < triangles.size(); ++f) {
      Triangle a = triangles[f], b = c.triangles[f];
      changed += a != b ? 1 : 0;
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b);  // the same corners
    }
    EXPECT_EQ(changed, count);
  }
}

TEST(PrepareTriangles, LeavesOutWhatNoMeshHoldsAndCountsWhatItTurned) {
  const FaceSet faces = parse_mesh(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
      "f 1 2 3 4\nf 2 5 3\nf 3 2 5\nf 1 1 4\nf 3 1 2\n",
      MeshFormat::OBJ, "faces.obj");
  const PreparedTriangles prepared = prepare_triangles(faces);
  EXPECT_EQ(prepared.degenerate, 1u);
  EXPECT_EQ(prepared.duplicate, 2u);  // 3 2 5, and 3 1 2 on the square's first triangle
  EXPECT_EQ(prepared.reoriented, 0u);
  EXPECT_EQ(prepared.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}, {1, 4, 2}}));
  const FaceSet reversed = parse_mesh("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
                                      "f 1 2 3 4\nf 2 3 5\n",
                                      MeshFormat::OBJ, "reversed.obj");
  EXPECT_EQ(prepare_triangles(reversed).reoriented, 1u);
  EXPECT_EQ(prepare_triangles(reversed).triangles[2], (Triangle{1, 4, 2}));
}

}  // namespace
}  // namespace example_support
