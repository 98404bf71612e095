#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature_lines.h"

namespace example_support {
namespace {

// A strip of two rows, the bottom row a feature line from corner 0 to corner 3:
//
//   4---5---6---7
//   | / | / | / |
//   0===1===2===3
const std::vector<Point> STRIP_POINTS = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                         {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}};
const std::vector<std::array<std::uint32_t, 2>> STRIP_LINE = {{0, 1}, {1, 2}, {2, 3}};

TEST(FeatureLinesCheck, PassesALineSimplifiedAlongItselfAndFindsEachBreak) {
  struct Case {
    const char* name;
    std::vector<Point> output_points;
    std::vector<Triangle> output_triangles;
    std::vector<long long> vertex_map;
    std::vector<bool> kept;
    const char* fault;  // a part of the one fault expected, or null for none
  };
  // Vertex 1 merged into 0 along the line: the other vertices keep their order, one index down.
  const std::vector<Point> without_1 = {STRIP_POINTS[0], STRIP_POINTS[2], STRIP_POINTS[3],
                                        STRIP_POINTS[4], STRIP_POINTS[5], STRIP_POINTS[6],
                                        STRIP_POINTS[7]};
  const std::vector<Triangle> merged_1_into_0 = {{0, 4, 3}, {0, 1, 5}, {0, 5, 4}, {1, 2, 6},
                                                 {1, 6, 5}};
  // Vertex 1 merged into 5, off the line, instead.
  const std::vector<Point> without_1_again = without_1;
  const std::vector<Triangle> merged_1_into_5 = {{0, 4, 3}, {4, 1, 5}, {1, 2, 6}, {1, 6, 5}};
  const std::vector<Triangle> all = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7},
                                     {2, 7, 6}};
  const std::vector<Triangle> without_edge_1_2 = {{0, 1, 5}, {0, 5, 4}, {1, 6, 5}, {2, 3, 7},
                                                  {2, 7, 6}};
  const std::vector<long long> identity = {0, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<bool> all_kept(8, true);
  std::vector<Point> moved = STRIP_POINTS;
  moved[1][1] = 0.25f;
  const Case cases[] = {
      {"untouched", STRIP_POINTS, all, identity, all_kept, nullptr},
      {"merged along the line", without_1, merged_1_into_0, {0, 0, 1, 2, 3, 4, 5, 6},
       {true, false, true, true, true, true, true, true}, nullptr},
      {"merged off the line", without_1_again, merged_1_into_5, {0, 4, 1, 2, 3, 4, 5, 6},
       {true, false, true, true, true, true, true, true}, "which is not a vertex of a line"},
      {"a line vertex moved", moved, all, identity, all_kept, "which is not a vertex of a line"},
      {"a line edge gone", STRIP_POINTS, without_edge_1_2, identity, all_kept, "is broken"},
      {"a line vertex removed", STRIP_POINTS, all, {0, 1, -1, 3, 4, 5, 6, 7},
       {true, true, false, true, true, true, true, true}, "was removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> faults =
        check_feature_lines(STRIP_POINTS, c.output_points, c.output_triangles, STRIP_LINE,
                            c.vertex_map, c.kept);
    if (c.fault == nullptr) {
      EXPECT_EQ(faults, std::vector<std::string>());
      continue;
    }
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults.front().find(c.fault), std::string::npos) << faults.front();
  }
}

// Two lines that end on one output edge leave their shared corners fewer line edges than they had:
// the square 0-1-2-3 with its diagonal 0-2, all lines, whose vertex 1 went into 0 (the edge 1-2
// then lies on the diagonal).
TEST(FeatureLinesCheck, FindsTwoLinesMadeOne) {
  const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<std::array<std::uint32_t, 2>> lines = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {0, 2}};
  const std::vector<Point> output = {square[0], square[2], square[3]};
  const std::vector<std::string> faults = check_feature_lines(
      square, output, {{0, 1, 2}}, lines, {0, 0, 1, 2}, {true, false, true, true});
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults.front().find("line edges, has"), std::string::npos) << faults.front();
}

}  // namespace
}  // namespace example_support
