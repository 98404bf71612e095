// Random constraint sets: what each kind promises on a small grid, the counts, the same file for
// the same seed, and a clear refusal when the mesh can't hold the count.
#include "random_constraints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <string>

#include "constraints_file.h"
#include "generated_meshes.h"

namespace example_support {
namespace {

std::array<std::uint32_t, 2> edge(std::uint32_t a, std::uint32_t b) {
  return {std::min(a, b), std::max(a, b)};
}

TEST(RandomConstraints, EachKindKeepsItsPromise) {
  const FaceSet grid = pyramid_grid(10);  // 121 vertices, 320 edges
  std::set<std::array<std::uint32_t, 2>> edges;
  for (const Triangle& t : grid.triangles) {
    for (int i = 0; i < 3; ++i) edges.insert(edge(t[i], t[(i + 1) % 3]));
  }
  const RandomConstraintCounts counts{300, 100, 50};
  const std::string text = random_constraints(grid.triangles, counts, 7);
  EXPECT_EQ(text, random_constraints(grid.triangles, counts, 7));
  EXPECT_NE(text, random_constraints(grid.triangles, counts, 8));

  const ConstraintsFile file = parse_constraints(text, "random", grid.points.size());
  ASSERT_EQ(file.edges.size(), counts.forbidden_edges);
  ASSERT_EQ(file.triangles.size(), counts.forbidden_triangles);
  ASSERT_EQ(file.immutable_edges.size(), counts.immutable_edges);
  std::set<std::array<std::uint32_t, 2>> forbidden, kept;
  for (const auto& [v, line] : file.edges) {
    EXPECT_FALSE(edges.count(edge(v[0], v[1]))) << "line " << line;
    EXPECT_TRUE(forbidden.insert(edge(v[0], v[1])).second) << "line " << line;
  }
  std::set<std::array<std::uint32_t, 3>> triangles;
  for (const auto& [v, line] : file.triangles) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(edges.count(edge(v[i], v[(i + 1) % 3]))) << "line " << line;
    }
    EXPECT_TRUE(triangles.insert(v).second) << "line " << line;
  }
  for (const auto& [v, line] : file.immutable_edges) {
    EXPECT_TRUE(edges.count(edge(v[0], v[1]))) << "line " << line;
    EXPECT_TRUE(kept.insert(edge(v[0], v[1])).second) << "line " << line;
  }
}

TEST(RandomConstraints, RefusesWhatTheMeshCannotHold) {
  const FaceSet grid = pyramid_grid(2);  // 9 vertices, 16 edges
  EXPECT_THROW(random_constraints(grid.triangles, {0, 0, 17}, 1), std::invalid_argument);
  // Of the 36 pairs of vertices, 20 share no edge.
  EXPECT_THROW(random_constraints(grid.triangles, {21, 0, 0}, 1), std::invalid_argument);
  EXPECT_NO_THROW(random_constraints(grid.triangles, {20, 0, 16}, 1));
  // Counts far beyond what the mesh holds are refused before any draw, not after a hundred each.
  const FaceSet larger = pyramid_grid(10);  // 121 vertices
  EXPECT_THROW(random_constraints(grid.triangles, {4000000000, 0, 0}, 1), std::invalid_argument);
  EXPECT_THROW(random_constraints(grid.triangles, {0, 85, 0}, 1), std::invalid_argument);
  EXPECT_THROW(random_constraints(larger.triangles, {0, 64 * 121 + 1, 0}, 1),
               std::invalid_argument);
}

}  // namespace
}  // namespace example_support
