// The placement by volume on the star of one edge, built from the fixture below with heights of
// choice: the volume kept, the border line kept, the shape deciding what nothing else does.
#include "simplify/volume_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace vorel::simplify {
namespace {

using Height = std::function<double(double, double)>;

//        r3----r2----r1
//       /  \   |   /  \ .
//     r4----a------b----r0     the edge a-b, ten triangles counter-clockwise seen from above;
//       \  /   |   \  / .      the upper half alone has the border r4-a-b-r0
//        r5----r6----r7
struct Star {
  std::vector<std::array<double, 3>> points;  // a, b, r0 ... r7
  std::vector<std::uint32_t> ids;
  std::vector<StarTriangle> triangles;
  const double* a() const { return points[0].data(); }
  const double* b() const { return points[1].data(); }
  VolumePlan place() const { return place_by_volume(a(), b(), triangles.data(), triangles.size()); }
};

Star star(const Height& height, bool upper_half_only = false) {
  const double xy[10][2] = {{-0.5, 0}, {0.5, 0}, {1.5, 0}, {1, 1},   {0, 1},
                            {-1, 1},   {-1.5, 0}, {-1, -1}, {0, -1}, {1, -1}};
  Star s;
  for (const auto& p : xy) s.points.push_back({p[0], p[1], height(p[0], p[1])});
  enum : std::uint32_t { A, B, R0, R1, R2, R3, R4, R5, R6, R7 };
  std::vector<std::uint32_t> all = {B, R0, R1, B, R1, R2, A, B, R2, A, R2, R3, A, R3, R4,
                                    A, R4, R5, A, R5, R6, B, A, R6, B, R6, R7, B, R7, R0};
  s.ids.assign(all.begin(), all.begin() + (upper_half_only ? 15 : 30));
  for (std::size_t t = 0; t < s.ids.size(); t += 3) {
    StarTriangle triangle;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = s.ids[t + c];
      for (int k = 0; k < 3; ++k) triangle.corners[c][k] = s.points[v][k];
      if (v == A || v == B) triangle.ends |= static_cast<std::uint8_t>(1u << c);
    }
    s.triangles.push_back(triangle);
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> scratch;
  mark_star_borders(s.ids.data(), s.triangles.data(), s.triangles.size(), scratch);
  return s;
}

// Returns the sum of the signed volumes of the tetrahedra of `v` on the star's triangles.
double volume_change(const Star& s, const double v[3]) {
  double sum = 0;
  for (const StarTriangle& t : s.triangles) {
    double e[3][3];
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) e[c][k] = t.corners[c][k] - v[k];
    }
    sum += e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  }
  return sum / 6;
}

TEST(VolumePlacement, KeepsTheVolumeAndCostsWhatItSweeps) {
  struct Case {
    const char* name;
    Height height;
    double z_min, z_max;  // where the merged vertex must end
    bool free_of_cost;
  };
  const Case cases[] = {
      {"flat", [](double, double) { return 0.0; }, 0, 0, true},
      {"tilted plane", [](double x, double y) { return 0.2 * x - 0.3 * y; }, -0.1, 0.1, true},
      {"crest along the edge", [](double, double y) { return 1 - std::abs(y); }, 1, 1, true},
      // The tent over the edge holds more than a cone of its height: the vertex rises.
      {"raised edge",
       [](double x, double y) { return std::abs(y) < 0.5 && std::abs(x) < 1 ? 1.0 : 0.0; }, 1.01,
       3, false},
      {"bumps",
       [](double x, double y) {
         return 0.3 * std::sin(3 * x + 1) * std::cos(2 * y + 0.5) + 0.2 * x * y * y;
       },
       -0.3, 0.3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Star s = star(c.height);
    for (const StarTriangle& t : s.triangles) EXPECT_EQ(t.borders, 0);  // a closed star
    const VolumePlan plan = s.place();
    EXPECT_NEAR(volume_change(s, plan.position), 0, 1e-12);
    EXPECT_GE(plan.position[2], c.z_min - 1e-12);
    EXPECT_LE(plan.position[2], c.z_max + 1e-12);
    // On a plane the in-plane position is the shape's: inside the ring, on the axis of symmetry.
    if (c.free_of_cost) {
      EXPECT_NEAR(plan.cost, 0, 1e-24);
      EXPECT_NEAR(plan.position[1], 0, 1e-12);
      EXPECT_LT(std::abs(plan.position[0]), 0.5);
    } else {
      EXPECT_GT(plan.cost, 1e-6);
    }
    EXPECT_NEAR(volume_cost(s.a(), s.b(), s.triangles.data(), s.triangles.size(), plan.position),
                plan.cost, 1e-12 * (1 + plan.cost));
    EXPECT_GT(volume_cost(s.a(), s.b(), s.triangles.data(), s.triangles.size(), s.b()),
              plan.cost - 1e-15);
  }
}

TEST(VolumePlacement, KeepsABorderEdgeOnItsLine) {
  const Height heights[] = {[](double, double) { return 0.0; },
                            [](double x, double y) { return 0.4 * y - 0.1 * x; }};
  for (const Height& height : heights) {
    const Star s = star(height, true);
    // r4-a and b-r0 and a-b itself; r1-r2 and r2-r3 have no end of the edge.
    const std::uint8_t expected[] = {1 << 0, 0, 1 << 0, 0, 1 << 2};
    for (std::size_t t = 0; t < s.triangles.size(); ++t) {
      EXPECT_EQ(s.triangles[t].borders, expected[t]) << "triangle " << t;
    }
    const VolumePlan plan = s.place();
    EXPECT_NEAR(plan.position[1], 0, 1e-12);
    EXPECT_NEAR(plan.position[2], height(plan.position[0], 0), 1e-12);
    EXPECT_NEAR(plan.cost, 0, 1e-24);
    // Moving the vertex off the line sweeps border area, which costs.
    const double off[3] = {0, 0.2, height(0, 0.2)};
    EXPECT_GT(volume_cost(s.a(), s.b(), s.triangles.data(), s.triangles.size(), off), 1e-6);
  }
}

TEST(VolumePlacement, FallsBackWhereTheTermsDecideLittle) {
  // Every corner on one line: no normal, no border; the shape alone decides.
  Star line = star([](double, double) { return 0.0; });
  for (StarTriangle& t : line.triangles) {
    for (auto& corner : t.corners) corner[1] = 0;
  }
  const double a[3] = {1, 2, 3};
  const StarTriangle none[1] = {};
  const StarTriangle point[1] = {{{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, 7, 0}};
  const struct {
    const char* name;
    const double* a;
    const double* b;
    const StarTriangle* triangles;
    std::size_t count;
    std::array<double, 3> position;  // NaN where any finite value will do
  } cases[] = {
      {"no triangle", a, line.b(), none, 0, {0.75, 1, 1.5}},
      {"corners on a line", line.a(), line.b(), line.triangles.data(), line.triangles.size(),
       {NAN, 0, 0}},
      {"ends and corners at one point", a, a, point, 1, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VolumePlan plan = place_by_volume(c.a, c.b, c.triangles, c.count);
    ASSERT_TRUE(std::isfinite(plan.cost));
    EXPECT_EQ(plan.cost, 0);
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(std::isfinite(plan.position[k]));
      if (!std::isnan(c.position[k])) EXPECT_NEAR(plan.position[k], c.position[k], 1e-12);
    }
  }
}

}  // namespace
}  // namespace vorel::simplify
