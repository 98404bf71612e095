#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decimation_check.h"
#include "fold_test.h"
#include "mesh_quality.h"

namespace example_support {
namespace {

constexpr std::uint8_t F = FOLD_CORNER, D = DEGENERATE_CORNER;

// A collapse of v0 into v1 that makes A (v1 vl a) a neighbour of B (vl v1 b), which stays:
//
//      a ---- vl ---- b
//        \ A /   \ B /
//          v1 ---
//
// Identities: v1 = 1, vl = 2, b = 3, a = 4. Where `a` lies decides whether A turns over onto B.
TriangleAt made_a(const Point& a, std::uint8_t marks = 0) {
  return {{1, 2, 4}, {Point{1, 0, 0}, Point{0.5f, 1, 0}, a}, marks};
}
TriangleAt stays_b(std::uint8_t marks = 0) {
  return {{2, 1, 3}, {Point{0.5f, 1, 0}, Point{1, 0, 0}, Point{1.5f, 1, 0}}, marks};
}

TEST(FoldTest, JudgesWhatTheOperationMakesAgainstTheInputsFaults) {
  const Point beside{-0.5f, 1, 0}, over{0.5f, 2, 0}, on_the_edge{0.75f, 0.5f, 0};
  // Two triangles that stay, folded over each other along 5-6 (the input's, or an earlier
  // operation's): none of the test's business.
  const std::vector<TriangleAt> folded_elsewhere = {
      {{5, 6, 7}, {Point{3, 0, 0}, Point{4, 0, 0}, Point{3, 1, 0}}, 0},
      {{6, 5, 8}, {Point{4, 0, 0}, Point{3, 0, 0}, Point{3.5f, 1, 0}}, 0}};
  struct Case {
    const char* name;
    TriangleAt made;
    std::vector<TriangleAt> around;
    bool fault;
  } cases[] = {
      {"beside its neighbour", made_a(beside), {stays_b()}, false},
      {"turned over onto its neighbour", made_a(over), {stays_b()}, true},
      {"turned over, at a fold of the input", made_a(over, F), {stays_b()}, false},
      {"turned over onto a neighbour at a fold of the input", made_a(over), {stays_b(F)}, false},
      {"turned over, next to a degenerate triangle of the input", made_a(over, D), {stays_b()},
       true},
      {"turned over, no shared edge", made_a(over), {folded_elsewhere}, false},
      {"beside, with a fold elsewhere", made_a(beside), {stays_b(), folded_elsewhere[0],
                                                         folded_elsewhere[1]}, false},
      {"flat", made_a(on_the_edge), {stays_b()}, true},
      {"flat, at a degenerate triangle of the input", made_a(on_the_edge, D), {stays_b()}, false},
      {"flat, at a fold of the input", made_a(on_the_edge, F), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(makes_new_fault({c.made}, c.around), c.fault);
    // The same two triangles both made by the operation.
    if (c.around.size() == 1) {
      EXPECT_EQ(makes_new_fault({c.made, c.around[0]}, {}), c.fault);
    }
  }
}

// An operation large enough to pair its edges by sorting gives the answer of the same operation
// judged by a scan: random small operations (with repeated and reversed edges, folds, flat
// triangles and marks), each judged as it is and again with unrelated triangles around it, which
// share no edge with the made ones and so change nothing but the path.
TEST(FoldTest, ALargeOperationAnswersAsASmallOne) {
  std::mt19937 random(7);
  const auto point = [&] {
    std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
    return Point{coordinate(random), coordinate(random), coordinate(random)};
  };
  const auto triangle = [&](long long first, long long count, const std::vector<Point>& at) {
    std::uniform_int_distribution<long long> identity(first, first + count - 1);
    std::uniform_int_distribution<int> mark(0, 19);
    TriangleAt t;
    for (int k = 0; k < 3; ++k) {
      t.corners[k] = identity(random);
      t.at[k] = at[t.corners[k] - first];
    }
    const int m = mark(random);
    t.excused = m == 0 ? FOLD_CORNER : m == 1 ? DEGENERATE_CORNER : 0;
    return t;
  };
  int faults = 0;
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    std::vector<Point> near(7), far(40);
    for (Point& p : near) p = point();
    for (Point& p : far) p = point();
    if (round % 4 == 0) near[1] = near[0];  // flat triangles on 0-1
    std::vector<TriangleAt> made, around;
    for (int i = round % 5 + 1; i > 0; --i) made.push_back(triangle(0, 7, near));
    for (int i = round % 7; i > 0; --i) around.push_back(triangle(0, 7, near));
    const bool small = makes_new_fault(made, around);
    for (int i = 0; i < 60; ++i) around.push_back(triangle(100, 40, far));
    EXPECT_EQ(makes_new_fault(made, around), small);
    faults += small;
  }
  // Both answers are common.
  EXPECT_GT(faults, 400);
  EXPECT_LT(faults, 1600);
}

// A strip of four unit squares along x, vertex (i, j) numbered 2 i + j, each square cut along
// its diagonal from (i, 0) to (i + 1, 1).
std::vector<Triangle> strip_triangles() {
  std::vector<Triangle> triangles;
  for (std::uint32_t i = 0; i < 4; ++i) {
    triangles.push_back({2 * i, 2 * i + 2, 2 * i + 3});
    triangles.push_back({2 * i, 2 * i + 3, 2 * i + 1});
  }
  return triangles;
}
std::vector<Point> strip_points() {
  std::vector<Point> points;
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 1; ++j) points.push_back({float(i), float(j), 0});
  }
  return points;
}

// The input folds at the strip's first square, the output at its last: one fold-over in, one out,
// and the one out is new. The check compares the faults' places, not their totals.
TEST(ShapeCheck, CountsAFoldFarFromTheInputsAsNew) {
  const std::vector<Triangle> triangles = strip_triangles();
  const std::vector<long long> same = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<Point> input = strip_points();
  input[1] = {1.5f, 0.5f, 0};  // (0, 1) turned over across the diagonal 0-3
  const InputShape before = input_shape(input, triangles);
  ASSERT_EQ(before.quality.fold_overs, 1u);
  EXPECT_EQ(before.quality.degenerate, 0u);

  std::vector<Point> output = strip_points();
  output[8] = {3.2f, 0.9f, 0};  // (4, 0) turned over across the diagonal 6-9
  const MeshQuality far = output_shape(before, output, triangles, same);
  EXPECT_EQ(far.fold_overs, 1u);
  EXPECT_EQ(far.new_fold_overs, 1u);
  EXPECT_EQ(new_shape_faults(far).size(), 1u);
  EXPECT_NE(shape_line(before.quality, far).find("1 fold-overs in, 1 out, 1 of them new"),
            std::string::npos);

  // The input's fold left where it was is no new one. A fold at an output vertex that a corner of
  // the input's fold went into is none either (input vertex 3 merged into 8); merging the other
  // way (8 into 3) carries no mark to the far end.
  EXPECT_EQ(output_shape(before, input, triangles, same).new_fold_overs, 0u);
  EXPECT_EQ(output_shape(before, output, triangles, {0, 1, 2, 8, 4, 5, 6, 7, 8, 9})
                .new_fold_overs,
            0u);
  EXPECT_EQ(output_shape(before, output, triangles, {0, 1, 2, 3, 4, 5, 6, 7, 3, 9})
                .new_fold_overs,
            1u);
}

}  // namespace
}  // namespace example_support
