#include "mesh_quality.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "absl/container/flat_hash_map.h"

namespace example_support {
namespace {

using Vector = std::array<double, 3>;

Vector normal_of(const std::vector<Point>& points, const Triangle& t) {
  const Point& a = points[t[0]];
  const Point& b = points[t[1]];
  const Point& c = points[t[2]];
  const Vector u{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
  const Vector w{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

double length(const Vector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

MeshQuality measure_quality(const std::vector<Point>& points,
                            const std::vector<Triangle>& triangles) {
  MeshQuality quality;
  std::vector<Vector> normals;
  normals.reserve(triangles.size());
  for (const Triangle& t : triangles) {
    Vector n = normal_of(points, t);
    const double l = length(n);
    // Zero area at float precision: the cross product is below the rounding of the edge lengths.
    const Point& a = points[t[0]];
    double scale = 0.0;
    for (std::uint32_t corner : t) {
      for (int i = 0; i < 3; ++i) scale = std::max(scale, std::abs(double(points[corner][i]) - a[i]));
    }
    if (l <= scale * scale * 1e-7) {
      ++quality.degenerate;
      n = {0.0, 0.0, 0.0};
    } else {
      for (double& x : n) x /= l;
    }
    normals.push_back(n);
  }
  // Each undirected edge with the triangles on it; a third triangle marks it non-manifold.
  constexpr std::uint32_t NONE = UINT32_MAX, MANY = UINT32_MAX - 1;
  absl::flat_hash_map<std::uint64_t, std::array<std::uint32_t, 2>> edges;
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
  const double cos_limit = std::cos(FOLD_OVER_DEGREES * std::acos(-1.0) / 180.0);
  for (const auto& [key, faces] : edges) {
    if (faces[1] == NONE || faces[1] == MANY) continue;
    const Vector& n0 = normals[faces[0]];
    const Vector& n1 = normals[faces[1]];
    const double dot = n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2];
    if (length(n0) > 0.0 && length(n1) > 0.0 && dot < cos_limit) ++quality.fold_overs;
  }
  return quality;
}

}  // namespace example_support
