/*
 * Counts and marks shape faults through one shared traversal, so measuring and marking agree on
 * what a fault is. The traversal computes a normal per triangle, then pairs triangles over their
 * edges, and reports to two callbacks: one caller counts, the other sets bits per vertex. To
 * compare a simplification with its input, mark the input's corners, carry the marks through the
 * vertex map, measure the output with them, and turn the new counts into messages.
 */
#include "mesh_quality.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"

namespace example_support {
namespace {

// Calls `degenerate(t)` for every degenerate triangle and `fold(t0, t1)` for every edge of exactly
// two triangles folded over each other; a degenerate triangle is in no fold.
template <class Degenerate, class Fold>
void for_each_fault(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                    Degenerate&& degenerate, Fold&& fold) {
  // One entry per triangle, so a triangle's index finds its normal; an empty entry stands for a
  // degenerate one.
  std::vector<std::optional<Normal>> normals;
  normals.reserve(triangles.size());
  for (std::uint32_t f = 0; f < triangles.size(); ++f) {
    const Triangle& t = triangles[f];
    normals.push_back(unit_normal(points[t[0]], points[t[1]], points[t[2]]));
    if (!normals.back()) degenerate(f);
  }
  // Each undirected edge with the triangles on it; a third triangle marks it non-manifold.
  constexpr std::uint32_t NONE = UINT32_MAX, MANY = UINT32_MAX - 1;
  // An edge met by triangles 4, 9 and 12 goes from {4, NONE} to {4, 9} to {4, MANY}, and stays
  // there for later ones. Triangle indices must stay below both markers.
  absl::flat_hash_map<std::uint64_t, std::array<std::uint32_t, 2>> edges;
  // A closed mesh shares each edge between two triangles, which makes 3/2 edges per triangle; an
  // open mesh has more and the map grows.
  edges.reserve(triangles.size() * 3 / 2);
  for (std::uint32_t f = 0; f < triangles.size(); ++f) {
    for (int i = 0; i < 3; ++i) {
      std::uint32_t a = triangles[f][i], b = triangles[f][(i + 1) % 3];
      if (a > b) std::swap(a, b);
      auto [it, added] = edges.try_emplace((std::uint64_t{a} << 32) | b,
                                           std::array<std::uint32_t, 2>{f, NONE});
      if (added) continue;
      it->second[1] = it->second[1] == NONE ? f : MANY;
    }
  }
  // The map's order is unspecified, so `fold` must not depend on it; adding to counters and
  // setting bits do not.
  for (const auto& [key, faces] : edges) {
    if (faces[1] == NONE || faces[1] == MANY) continue;
    const std::optional<Normal>& n0 = normals[faces[0]];
    const std::optional<Normal>& n1 = normals[faces[1]];
    if (n0 && n1 && folded(*n0, *n1)) fold(faces[0], faces[1]);
  }
}

}  // namespace

std::optional<Normal> unit_normal(const Point& a, const Point& b, const Point& c) {
  // Start at the least position, keeping the orientation: the same triangle gives the same bits.
  const Point* corners[3] = {&a, &b, &c};
  // Points compare coordinate by coordinate. Corners are rotated, not sorted, to keep the winding:
  // if b is least, the order becomes b, c, a. When two corners tie for least, one edge from the
  // start is zero and the area test rejects the triangle.
  const int first = *corners[0] <= std::min(*corners[1], *corners[2]) ? 0
                    : *corners[1] <= *corners[2]                      ? 1
                                                                      : 2;
  const Point& p = *corners[first];
  const Point& q = *corners[(first + 1) % 3];
  const Point& r = *corners[(first + 2) % 3];
  const Normal u{double(q[0]) - p[0], double(q[1]) - p[1], double(q[2]) - p[2]};
  const Normal w{double(r[0]) - p[0], double(r[1]) - p[1], double(r[2]) - p[2]};
  Normal n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Area grows with the square of length, so the threshold does too: a largest component of 2
  // gives 4e-7. This makes the test independent of the mesh's units, and coinciding corners, with
  // 0 on both sides, still count as degenerate.
  double scale = 0.0;
  for (int i = 0; i < 3; ++i) scale = std::max({scale, std::abs(u[i]), std::abs(w[i])});
  // Zero area at float precision: the cross product is below the rounding of the edge lengths.
  if (length <= scale * scale * 1e-7) return std::nullopt;
  for (double& x : n) x /= length;
  return n;
}

bool folded(const Normal& n0, const Normal& n1) {
  // About -0.866: opposite normals, with dot product -1, are folded, and a right angle, with 0, is
  // not.
  static const double cos_limit = std::cos(FOLD_OVER_DEGREES * std::acos(-1.0) / 180.0);
  return n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] < cos_limit;
}

MeshQuality measure_quality(const std::vector<Point>& points,
                            const std::vector<Triangle>& triangles,
                            const FaultMarks& marked) {
  // The empty test must come first, because an empty `marked` cannot be indexed. One corner marked
  // with the same kind is enough to make the triangle's fault an old one.
  const auto is_new = [&](std::uint32_t f, std::uint8_t kind) {
    return marked.empty() || std::none_of(triangles[f].begin(), triangles[f].end(),
                                          [&](std::uint32_t v) { return marked[v] & kind; });
  };
  MeshQuality quality;
  for_each_fault(
      points, triangles,
      [&](std::uint32_t f) {
        ++quality.degenerate;
        if (is_new(f, DEGENERATE_CORNER)) ++quality.new_degenerate;
      },
      [&](std::uint32_t f0, std::uint32_t f1) {
        ++quality.fold_overs;
        // A fold is new only if both triangles are clear of fold marks.
        if (is_new(f0, FOLD_CORNER) && is_new(f1, FOLD_CORNER)) ++quality.new_fold_overs;
      });
  return quality;
}

FaultMarks fault_corners(const std::vector<Point>& points, const std::vector<Triangle>& triangles) {
  FaultMarks marked(points.size(), 0);
  const auto mark = [&](std::uint32_t f, std::uint8_t kind) {
    for (std::uint32_t v : triangles[f]) marked[v] |= kind;
  };
  for_each_fault(
      points, triangles, [&](std::uint32_t f) { mark(f, DEGENERATE_CORNER); },
      [&](std::uint32_t f0, std::uint32_t f1) {
        mark(f0, FOLD_CORNER);
        mark(f1, FOLD_CORNER);
      });
  return marked;
}

FaultMarks carried_marks(const FaultMarks& marked, const std::vector<long long>& vertex_map,
                         std::size_t output_vertices) {
  assert(vertex_map.size() == marked.size());
  FaultMarks carried(output_vertices, 0);
  for (std::size_t v = 0; v < marked.size(); ++v) {
    // Vertices without an output vertex take their marks with them; the negative value must be
    // skipped before it is used as an index.
    if (!marked[v] || vertex_map[v] < 0) continue;
    assert(static_cast<std::size_t>(vertex_map[v]) < output_vertices);
    // Several input vertices may merge into one, so marks are combined: a fold corner (1) and a
    // degenerate corner (2) give 3.
    carried[vertex_map[v]] |= marked[v];
  }
  return carried;
}

// The totals are not looked at: an output that merely keeps the input's faults yields an empty
// list.
std::vector<std::string> new_shape_faults(const MeshQuality& output) {
  std::vector<std::string> faults;
  if (output.new_fold_overs > 0) {
    faults.push_back(absl::StrCat("the output has ", output.new_fold_overs,
                                  " new fold-overs (not next to one of the input's)"));
  }
  if (output.new_degenerate > 0) {
    faults.push_back(absl::StrCat("the output has ", output.new_degenerate,
                                  " new degenerate triangles (not next to one of the input's)"));
  }
  return faults;
}

}  // namespace example_support
