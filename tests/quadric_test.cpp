// The placement of a merged vertex by its quadric: exact where the planes pin a point, held at the
// reference along the directions they leave free, and, given a plane to keep to, the least on it.
#include "simplify/quadric.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace vorel::simplify {
namespace {

struct PlaneAt {
  std::array<double, 3> normal;  // unit
  std::array<double, 3> point;
};

struct PlacementCase {
  const char* name;
  std::vector<PlaneAt> planes;
  std::array<double, 3> expected;  // from the reference (1, 2, 3)
  std::optional<Plane> on = std::nullopt;
};

class DampedMinimum : public testing::TestWithParam<PlacementCase> {};

TEST_P(DampedMinimum, PinsWhatThePlanesFixAndHoldsTheRestAtTheReference) {
  Quadric q;
  for (const PlaneAt& plane : GetParam().planes)
    q.add_plane(plane.normal.data(), plane.point.data(), 2.0);
  const double reference[3] = {1, 2, 3};
  double p[3];
  const std::optional<Plane>& on = GetParam().on;
  ASSERT_TRUE(q.damped_minimum(reference, 1e-4, p, on ? &*on : nullptr));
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
                      {4, -1, 7}},
        // On a plane besides: the least there, found along the directions the planes leave free
        // before the ones they hold.
        PlacementCase{"flat_on_x_is_4", {{{0, 0, 1}, {5, 5, 0}}}, {4, 2, 0}, Plane{{2, 0, 0}, 8}},
        PlacementCase{"flat_on_z_is_1", {{{0, 0, 1}, {5, 5, 0}}}, {1, 2, 1}, Plane{{0, 0, 1}, 1}},
        PlacementCase{"crease_on_x_plus_z_is_2",
                      {{{1, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, 0}}},
                      {1, 2, 1},
                      Plane{{1, 0, 1}, 2}},
        PlacementCase{"corner_on_y_is_0",
                      {{{1, 0, 0}, {4, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}, {{0, 0, 1}, {0, 0, 7}}},
                      {4, 0, 7},
                      Plane{{0, 1, 0}, 0}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(DampedMinimumTest, RefusesAQuadricOfNoPlanes) {
  const double reference[3] = {1, 2, 3};
  double p[3] = {0, 0, 0};
  EXPECT_FALSE(Quadric{}.damped_minimum(reference, 1e-4, p));
}

}  // namespace
}  // namespace vorel::simplify
