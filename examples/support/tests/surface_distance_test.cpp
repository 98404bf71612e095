// The surface distance on meshes whose distances are known: planes apart by a height or a shift, a
// mesh and itself; the point-to-triangle distance region by region, and the tree's answers against
// a scan of every triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "surface_distance.h"

namespace example_support {
namespace {

struct Mesh {
  std::vector<Point> points;
  std::vector<Triangle> triangles;
  SurfaceView view() const { return {points, triangles}; }
};

// The square [shift, 1 + shift] x [0, 1] at height z, cut into `cells` x `cells` squares of two
// triangles each.
Mesh square(int cells, float z, float shift = 0.0f) {
  Mesh mesh;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      mesh.points.push_back({shift + static_cast<float>(i) / cells,
                             static_cast<float>(j) / cells, z});
    }
  }
  const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return mesh;
}

// A rough height field of `cells` x `cells` squares with heights from a seeded generator.
Mesh rough(int cells, std::uint32_t seed) {
  Mesh mesh = square(cells, 0.0f);
  std::mt19937 engine(seed);
  for (Point& p : mesh.points) p[2] = 0.2f * static_cast<float>(engine() * 0x1p-32);
  return mesh;
}

TEST(SurfaceDistance, PlanesApartByAHeightOrAShift) {
  // A shift s along x leaves a strip of width s on each side, whose points lie s - x from the other
  // square: the largest distance is s, the mean square s^3 / 3 over the unit area.
  struct Case {
    const char* name;
    float height, shift;
    double hausdorff, rms;  // absolute
  };
  const Case cases[] = {
      {"moved up by 1/8", 0.125f, 0.0f, 0.125, 0.125},
      {"moved up by 2", 2.0f, 0.0f, 2.0, 2.0},
      {"moved down by 1/2", -0.5f, 0.0f, 0.5, 0.5},
      {"shifted by 1/4", 0.0f, 0.25f, 0.25, std::sqrt(0.25 * 0.25 * 0.25 / 3)},
  };
  const double diagonal = std::sqrt(2.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Different triangulations, so that no corner of one lies on a corner of the other.
    const Mesh input = square(4, 0.0f), output = square(7, c.height, c.shift);
    const SurfaceDistance distance = surface_distance(input.view(), output.view());
    EXPECT_DOUBLE_EQ(distance.diagonal, diagonal);
    EXPECT_NEAR(distance.hausdorff, c.hausdorff / diagonal, 1e-6);
    EXPECT_NEAR(distance.rms, c.rms / diagonal, 0.01 * c.rms / diagonal);
  }
}

TEST(SurfaceDistance, AMeshIsAtNoDistanceFromItself) {
  const Mesh mesh = rough(12, 3);
  const SurfaceDistance distance = surface_distance(mesh.view(), mesh.view(), {20000, 5});
  EXPECT_GT(distance.diagonal, 1.0);
  EXPECT_LT(distance.hausdorff, 1e-9);
  EXPECT_LT(distance.rms, 1e-9);
}

TEST(SurfaceDistance, TheHausdorffDistanceInsideATriangleIsFoundWhateverTheSeed) {
  // The unit square against two strips of it with a gap between, x from 3/8 to 5/8: the farthest
  // point of the square lies inside one of its two triangles, at x = 1/2, 1/8 from either strip.
  const Mesh input = square(1, 0.0f);
  Mesh strips;
  strips.points = {{0, 0, 0},     {0.375f, 0, 0}, {0.375f, 1, 0}, {0, 1, 0},
                   {0.625f, 0, 0}, {1, 0, 0},     {1, 1, 0},      {0.625f, 1, 0}};
  strips.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const SurfaceDistance distance = surface_distance(input.view(), strips.view(), {500, seed});
    EXPECT_DOUBLE_EQ(distance.hausdorff * distance.diagonal, 0.125);
  }
}

TEST(SurfaceDistance, PointToTriangleInEachRegion) {
  const Position a{0, 0, 0}, b{2, 0, 0}, c{0, 2, 0};
  struct Case {
    const char* name;
    Position p, a, b, c;
    double squared;
  };
  const Case cases[] = {
      {"above the inside", {0.5, 0.5, 3}, a, b, c, 9},
      {"below the inside", {0.5, 0.5, -1}, a, b, c, 1},
      {"beyond corner a", {-1, -1, 1}, a, b, c, 3},
      {"beyond corner b", {3, -1, 0}, a, b, c, 2},
      {"beyond corner c", {0, 4, 1}, a, b, c, 5},
      {"beyond side ab", {1, -2, 1}, a, b, c, 5},
      {"beyond side ca", {-3, 1, 0}, a, b, c, 9},
      {"beyond side bc", {2, 2, 0}, a, b, c, 2},
      {"on the inside", {0.5, 0.25, 0}, a, b, c, 0},
      {"no area: the far side of a line", {1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 1},
      {"no area: past its end", {5, 0, 0}, {0, 0, 0}, {3, 0, 0}, {1, 0, 0}, 4},
      {"no area: a point", {1, 2, 2}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, 8},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_NEAR(squared_distance_to_triangle(row.p, row.a, row.b, row.c), row.squared, 1e-12);
    // The answer depends on the triangle, not on which corner comes first.
    EXPECT_NEAR(squared_distance_to_triangle(row.p, row.b, row.c, row.a), row.squared, 1e-12);
  }
}

TEST(SurfaceDistance, TheTreeFindsWhatAScanOfEveryTriangleFinds) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    Mesh mesh = rough(10, seed);
    // A few triangles without area among them, where a search most easily goes wrong.
    mesh.triangles.push_back({0, 1, 2});
    mesh.triangles.push_back({5, 5, 5});
    std::mt19937 engine(seed);
    const auto coordinate = [&] { return -0.5 + 2.0 * (engine() * 0x1p-32); };
    std::vector<Position> queries;
    for (int i = 0; i < 500; ++i) queries.push_back({coordinate(), coordinate(), coordinate()});
    const std::vector<double> found = distances_to_surface(mesh.view(), queries);
    ASSERT_EQ(found.size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
      double closest = std::numeric_limits<double>::infinity();
      for (const Triangle& t : mesh.triangles) {
        const auto corner = [&](int k) {
          const Point& p = mesh.points[t[k]];
          return Position{p[0], p[1], p[2]};
        };
        closest = std::min(closest,
                           squared_distance_to_triangle(queries[i], corner(0), corner(1), corner(2)));
      }
      EXPECT_EQ(found[i], std::sqrt(closest)) << "query " << i;
    }
  }
}

TEST(SurfaceDistance, SamplesFallByAreaAndRepeatWithTheirSeed) {
  // Two triangles apart along x, of areas 1/2 and 3/2.
  Mesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {8, 0, 0}, {5, 1, 0}};
  mesh.triangles = {{0, 1, 2}, {3, 4, 5}};
  const std::vector<Position> samples = sample_surface(mesh.view(), {1000, 7});
  ASSERT_EQ(samples.size(), 1000u);
  std::size_t on_first = 0;
  for (const Position& p : samples) {
    const bool first = p[0] <= 1.0;
    on_first += first;
    const double x = first ? p[0] : (p[0] - 5.0) / 3.0;
    EXPECT_TRUE(x >= 0.0 && p[1] >= 0.0 && x + p[1] <= 1.0 + 1e-12 && p[2] == 0.0);
  }
  EXPECT_EQ(on_first, 250u);
  EXPECT_EQ(sample_surface(mesh.view(), {1000, 7}), samples);
  EXPECT_NE(sample_surface(mesh.view(), {1000, 8}), samples);
}

}  // namespace
}  // namespace example_support
