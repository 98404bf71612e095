#include "fold_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>


namespace example_support {
namespace {

std::optional<Normal> normal_of(const TriangleAt& t) { return unit_normal(t.at[0], t.at[1], t.at[2]); }

// Returns whether `t` runs along the edge from `u` to `w`.
bool runs(const TriangleAt& t, long long u, long long w) {
  for (int k = 0; k < 3; ++k) {
    if (t.corners[k] == u && t.corners[(k + 1) % 3] == w) return true;
  }
  return false;
}

// Operations of up to this many triangles, made and around, pair their edges by a scan.
constexpr std::size_t SCANNED_TRIANGLES = 48;

bool folded_for_guard(const Normal& n0, const Normal& n1) {
  static const double cos_limit = std::cos(GUARD_FOLD_DEGREES * std::acos(-1.0) / 180.0);
  return n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] < cos_limit;
}

}  // namespace

bool flat(const std::array<Point, 3>& at) {
  std::array<double, 3> edges[3];
  double longest = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) edges[i][k] = double(at[(i + 1) % 3][k]) - at[i][k];
    longest = std::max(longest, edges[i][0] * edges[i][0] + edges[i][1] * edges[i][1] +
                                    edges[i][2] * edges[i][2]);
  }
  const std::array<double, 3>& u = edges[0];
  const std::array<double, 3> w{-edges[2][0], -edges[2][1], -edges[2][2]};
  const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
               z = u[0] * w[1] - u[1] * w[0];
  return std::sqrt(x * x + y * y + z * z) <= MIN_RELATIVE_AREA * longest;
}

bool makes_new_fault(const std::vector<TriangleAt>& made, const std::vector<TriangleAt>& around) {
  std::vector<std::optional<Normal>> normals;
  normals.reserve(made.size());
  for (const TriangleAt& t : made) {
    if (!(t.excused & DEGENERATE_CORNER) && flat(t.at)) return true;
    // An excused flat triangle is still compared with its neighbours, as the check compares every
    // triangle it does not call degenerate.
    normals.push_back(normal_of(t));
  }
  // A pair of made triangles is met from both sides, with the same answer.
  const auto folds_with = [&](std::size_t i, const TriangleAt& other,
                              const std::optional<Normal>& normal) {
    return !(other.excused & FOLD_CORNER) && normal && folded_for_guard(*normals[i], *normal);
  };
  // Triangle j: of `made`, then of `around` after them.
  const auto triangle = [&](std::size_t j) -> const TriangleAt& {
    return j < made.size() ? made[j] : around[j - made.size()];
  };
  const auto folds_across = [&](std::size_t i, std::size_t j) {
    return j != i &&
           folds_with(i, triangle(j), j < made.size() ? normals[j] : normal_of(triangle(j)));
  };
  const std::size_t count = made.size() + around.size();
  // A large operation (a vertex of high valence moved) finds each edge's neighbours among its
  // triangles' half-edges in order, rather than by a scan of all of them per edge.
  const bool scan = count <= SCANNED_TRIANGLES;
  struct HalfEdge {
    long long from, to;
    std::size_t triangle;
    bool operator<(const HalfEdge& other) const {
      return from != other.from ? from < other.from : to < other.to;
    }
  };
  std::vector<HalfEdge> half_edges;
  if (!scan) {
    half_edges.reserve(3 * count);
    for (std::size_t j = 0; j < count; ++j) {
      const TriangleAt& t = triangle(j);
      for (int k = 0; k < 3; ++k) half_edges.push_back({t.corners[k], t.corners[(k + 1) % 3], j});
    }
    std::sort(half_edges.begin(), half_edges.end());
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!normals[i] || (made[i].excused & FOLD_CORNER)) continue;
    for (int k = 0; k < 3; ++k) {
      const long long u = made[i].corners[k], w = made[i].corners[(k + 1) % 3];
      if (scan) {
        for (std::size_t j = 0; j < count; ++j) {
          if (runs(triangle(j), w, u) && folds_across(i, j)) return true;
        }
        continue;
      }
      const HalfEdge twin{w, u, 0};
      for (auto it = std::lower_bound(half_edges.begin(), half_edges.end(), twin);
           it != half_edges.end() && !(twin < *it); ++it) {
        if (folds_across(i, it->triangle)) return true;
      }
    }
  }
  return false;
}

}  // namespace example_support
