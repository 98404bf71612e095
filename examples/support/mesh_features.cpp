/*
 * Finds edges by sorting: every triangle contributes three keyed sides, the sort brings the sides
 * of one undirected edge together, and a single scan hands each run and its length to a callback.
 * The length tells border edges (1) from candidate feature edges (2) and the rest. Both public
 * functions take this path; the feature search adds a normal per triangle and a count of feature
 * edges per vertex. Keys are visited in ascending order, so the feature edges need no sort of
 * their own.
 */
#include "mesh_features.h"

#include <algorithm>
#include <cmath>

namespace example_support {
namespace {

// One side of an edge: the edge as a key (smaller index in the high half) and its triangle.
struct EdgeSide {
  std::uint64_t key;
  std::uint32_t triangle;
  bool operator<(const EdgeSide& other) const {
    // std::sort is not stable, so the triangle index settles the order of an edge's sides.
    return key != other.key ? key < other.key : triangle < other.triangle;
  }
};

// Returns every triangle's edges, sorted so that the sides of one edge are neighbours.
std::vector<EdgeSide> edge_sides(const std::vector<Triangle>& triangles) {
  std::vector<EdgeSide> sides;
  sides.reserve(triangles.size() * 3);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    for (int i = 0; i < 3; ++i) {
      std::uint32_t a = triangles[t][i], b = triangles[t][(i + 1) % 3];
      // Neighbours usually run along a shared edge in opposite directions; ordering the ends gives
      // both the same key.
      if (a > b) std::swap(a, b);
      // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
      sides.push_back({(std::uint64_t{a} << 32) | b, t});
    }
  }
  std::sort(sides.begin(), sides.end());
  return sides;
}

// Calls `edge(key, first, count)` for every edge, with its sides from `first`.
template <class F>
void for_each_edge(const std::vector<EdgeSide>& sides, F edge) {
  // Advances a run at a time: keys K, K, L give the calls (K, 0, 2) and (L, 2, 1).
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i + 1;
    while (j < sides.size() && sides[j].key == sides[i].key) ++j;
    edge(sides[i].key, i, j - i);
    i = j;
  }
}

std::array<float, 3> unit_normal(const std::vector<Point>& points, const Triangle& t) {
  const Point &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  std::array<float, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area gets the zero vector rather than a division by zero; the caller tests
  // for it.
  for (float& x : n) x = length > 0.0f ? x / length : 0.0f;
  return n;
}

}  // namespace

MeshFeatures find_mesh_features(const std::vector<Point>& points,
                                const std::vector<Triangle>& triangles, double angle_degrees) {
  std::vector<std::array<float, 3>> normals;
  normals.reserve(triangles.size());
  for (const Triangle& t : triangles) normals.push_back(unit_normal(points, t));
  // Cosine falls as the angle grows, so a larger angle means a smaller dot product. At 60 degrees
  // the limit is 0.5, and a right-angled crease, with dot product 0, is a feature.
  const float cos_limit = static_cast<float>(std::cos(angle_degrees * std::acos(-1.0) / 180.0));
  const auto zero = [](const std::array<float, 3>& n) { return n[0] == 0 && n[1] == 0 && n[2] == 0; };

  MeshFeatures features;
  std::vector<std::uint32_t> degree(points.size(), 0);
  const std::vector<EdgeSide> sides = edge_sides(triangles);
  for_each_edge(sides, [&](std::uint64_t key, std::size_t first, std::size_t count) {
    if (count != 2) return;
    const auto& n0 = normals[sides[first].triangle];
    const auto& n1 = normals[sides[first + 1].triangle];
    // Without the zero tests, a degenerate triangle's dot product of 0 would pass as a crease for
    // angles under 90 degrees.
    if (zero(n0) || zero(n1) || n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] >= cos_limit) return;
    const auto a = static_cast<std::uint32_t>(key >> 32), b = static_cast<std::uint32_t>(key);
    features.edges.push_back({a, b});
    ++degree[a];
    ++degree[b];
  });
  for (std::uint32_t v = 0; v < degree.size(); ++v) {
    if (degree[v] == 1 || degree[v] >= 3) features.vertices.push_back(v);
  }
  return features;
}

std::vector<std::uint32_t> border_vertices(const std::vector<Triangle>& triangles) {
  std::vector<std::uint32_t> border;
  const std::vector<EdgeSide> sides = edge_sides(triangles);
  for_each_edge(sides, [&](std::uint64_t key, std::size_t, std::size_t count) {
    if (count != 1) return;
    border.push_back(static_cast<std::uint32_t>(key >> 32));
    border.push_back(static_cast<std::uint32_t>(key));
  });
  // Neighbouring border edges push their common vertex more than once, and std::unique removes
  // adjacent repeats only, hence the sort first.
  std::sort(border.begin(), border.end());
  border.erase(std::unique(border.begin(), border.end()), border.end());
  return border;
}

}  // namespace example_support
