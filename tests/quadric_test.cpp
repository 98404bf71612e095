// The placement of a merged vertex by its quadric: exact where the planes pin a point, held at the
// reference along the directions they leave free.
#include "simplify/quadric.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace vorel::simplify {
namespace {

struct Plane {
  std::array<double, 3> normal;  // unit
  std::array<double, 3> point;
};

struct PlacementCase {
  const char* name;
  std::vector<Plane> planes;
  std::array<double, 3> expected;  // from the reference (1, 2, 3)
};

class DampedMinimum : public testing::TestWithParam<PlacementCase> {};

TEST_P(DampedMinimum, PinsWhatThePlanesFixAndHoldsTheRestAtTheReference) {
  Quadric q;
  for (const Plane& plane : GetParam().planes)
    q.add_plane(plane.normal.data(), plane.point.data(), 2.0);
  const double reference[3] = {1, 2, 3};
  double p[3];
  ASSERT_TRUE(q.damped_minimum(reference, 1e-4, p));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], GetParam().expected[i], 1e-3) << i;
}

const double S = std::sqrt(0.5);

INSTANTIATE_TEST_SUITE_P(
    Planes, DampedMinimum,
    testing::Values(
        // One plane: the reference drops onto it.
        PlacementCase{"flat", {{{0, 0, 1}, {5, 5, 0}}}, {1, 2, 0}},
        PlacementCase{"slanted", {{{S, 0, S}, {0, 0, 0}}}, {-1, 2, 1}},
        // Two planes: onto the crease, at the point nearest the reference.
        PlacementCase{"crease", {{{1, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, 0}}}, {0, 2, 0}},
        // Three planes: their corner, wherever the reference is.
        PlacementCase{"corner",
                      {{{1, 0, 0}, {4, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}, {{0, 0, 1}, {0, 0, 7}}},
                      {4, -1, 7}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(DampedMinimumTest, RefusesAQuadricOfNoPlanes) {
  const double reference[3] = {1, 2, 3};
  double p[3] = {0, 0, 0};
  EXPECT_FALSE(Quadric{}.damped_minimum(reference, 1e-4, p));
}

}  // namespace
}  // namespace vorel::simplify
