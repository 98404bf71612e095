#include "projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nanoflann.hpp>

namespace remesh {
namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add_scaled(const Vec3& a, const Vec3& d, double t) {
  return {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double distance2(const Vec3& a, const Vec3& b) { return dot(sub(a, b), sub(a, b)); }

// Sample points, each naming the triangle or segment it lies on, as nanoflann's dataset.
struct Samples {
  std::vector<std::array<float, 3>> points;
  std::vector<unsigned> owner;

  std::size_t kdtree_get_point_count() const { return points.size(); }
  float kdtree_get_pt(std::size_t i, std::size_t dim) const { return points[i][dim]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
  void add(const Vec3& p, unsigned element) {
    points.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    owner.push_back(element);
  }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Samples>,
                                                 Samples, 3, unsigned>;

// Candidates asked of a tree: enough distinct elements around a point to find the closest one.
constexpr unsigned NEIGHBOURS = 24;

}  // namespace

struct SurfaceProjector::Impl {
  std::vector<Vec3> points;
  std::vector<std::array<unsigned, 3>> triangles;
  std::vector<std::array<unsigned, 2>> segments;
  Samples on_triangles, on_segments;
  std::unique_ptr<Tree> triangle_tree, segment_tree;

  // Returns the closest point among the elements owning the samples nearest to `query`, and sets
  // `owner` to its element.
  template <class Closest>
  Vec3 search(const Tree& tree, const Samples& samples, const Vec3& query, Closest closest,
              unsigned& owner) const {
    const float q[3] = {static_cast<float>(query[0]), static_cast<float>(query[1]),
                        static_cast<float>(query[2])};
    unsigned found[NEIGHBOURS];
    float distances[NEIGHBOURS];
    const std::size_t n = tree.knnSearch(q, NEIGHBOURS, found, distances);
    Vec3 best = query;
    double best_distance = std::numeric_limits<double>::infinity();
    unsigned tried[NEIGHBOURS];
    std::size_t tried_count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned element = samples.owner[found[i]];
      if (std::find(tried, tried + tried_count, element) != tried + tried_count) continue;
      tried[tried_count++] = element;
      const Vec3 candidate = closest(element);
      const double d = distance2(candidate, query);
      if (d < best_distance) {
        best_distance = d;
        best = candidate;
        owner = element;
      }
    }
    return best;
  }
};

namespace {

// Returns how many steps of at most `spacing` the segment from `a` to `b` takes, at least one.
int steps(const Vec3& a, const Vec3& b, double spacing) {
  return std::max(1, static_cast<int>(std::ceil(std::sqrt(distance2(a, b)) / spacing)));
}

}  // namespace

// Samples triangle `t` on a lattice along the two edges at the corner opposite its longest edge,
// each edge with its own step count, so that a sliver gets a row of samples along its length
// rather than a square lattice of its length: a fan of slivers around one vertex took hundreds
// of samples per triangle, all within its width of each other, and slowed every search.
void SurfaceProjector::sample_triangle(Impl& impl, unsigned t, double spacing) {
  std::array<Vec3, 3> at;
  for (int k = 0; k < 3; ++k) at[k] = impl.points[impl.triangles[t][k]];
  int corner = 0;  // opposite the longest edge
  double longest = -1.0;
  for (int k = 0; k < 3; ++k) {
    const double d = distance2(at[(k + 1) % 3], at[(k + 2) % 3]);
    if (d > longest) {
      longest = d;
      corner = k;
    }
  }
  const Vec3& a = at[corner];
  const Vec3& b = at[(corner + 1) % 3];
  const Vec3& c = at[(corner + 2) % 3];
  const int n = steps(a, b, spacing), m = steps(a, c, spacing);
  for (int i = 0; i <= n; ++i) {
    const double u = (i + 1.0 / 3.0) / (n + 1.0);
    for (int j = 0; j <= m; ++j) {
      const double v = (j + 1.0 / 3.0) / (m + 1.0);
      if (u + v > 1.0) break;
      impl.on_triangles.add(add_scaled(add_scaled(a, sub(b, a), u), sub(c, a), v), t);
    }
  }
}

SurfaceProjector::SurfaceProjector(const std::vector<Vec3>& points,
                                   const std::vector<std::array<unsigned, 3>>& triangles,
                                   const std::vector<std::array<unsigned, 2>>& segments,
                                   double spacing)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.points = points;
  impl.triangles = triangles;
  impl.segments = segments;
  for (unsigned t = 0; t < triangles.size(); ++t) sample_triangle(impl, t, spacing);
  for (unsigned s = 0; s < segments.size(); ++s) {
    const Vec3& a = points[segments[s][0]];
    const Vec3& b = points[segments[s][1]];
    const int n = steps(a, b, spacing);
    for (int i = 0; i <= n; ++i) impl.on_segments.add(add_scaled(a, sub(b, a), (i + 0.5) / (n + 1.0)), s);
  }
  impl.triangle_tree = std::make_unique<Tree>(3, impl.on_triangles);
  impl.triangle_tree->buildIndex();
  if (!segments.empty()) {
    impl.segment_tree = std::make_unique<Tree>(3, impl.on_segments);
    impl.segment_tree->buildIndex();
  }
}

SurfaceProjector::~SurfaceProjector() = default;
SurfaceProjector::SurfaceProjector(SurfaceProjector&&) noexcept = default;
SurfaceProjector& SurfaceProjector::operator=(SurfaceProjector&&) noexcept = default;

Vec3 SurfaceProjector::onto_surface(const Vec3& query) const {
  const Impl& impl = *impl_;
  unsigned owner = 0;
  return impl.search(*impl.triangle_tree, impl.on_triangles, query, [&](unsigned t) {
    const auto& corners = impl.triangles[t];
    return closest_on_triangle(query, impl.points[corners[0]], impl.points[corners[1]],
                               impl.points[corners[2]]);
  }, owner);
}

SurfacePlace SurfaceProjector::locate(const Vec3& query) const {
  const Impl& impl = *impl_;
  unsigned owner = 0;
  const Vec3 p = impl.search(*impl.triangle_tree, impl.on_triangles, query, [&](unsigned t) {
    const auto& corners = impl.triangles[t];
    return closest_on_triangle(query, impl.points[corners[0]], impl.points[corners[1]],
                               impl.points[corners[2]]);
  }, owner);
  const auto& corners = impl.triangles[owner];
  return {corners, barycentric(p, impl.points[corners[0]], impl.points[corners[1]],
                               impl.points[corners[2]])};
}

Vec3 SurfaceProjector::onto_lines(const Vec3& query) const {
  const Impl& impl = *impl_;
  if (!impl.segment_tree) return query;
  unsigned owner = 0;
  return impl.search(*impl.segment_tree, impl.on_segments, query, [&](unsigned s) {
    return closest_on_segment(query, impl.points[impl.segments[s][0]],
                              impl.points[impl.segments[s][1]]);
  }, owner);
}

Vec3 barycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d00 = dot(ab, ab), d01 = dot(ab, ac), d11 = dot(ac, ac);
  const double d20 = dot(ap, ab), d21 = dot(ap, ac);
  const double denominator = d00 * d11 - d01 * d01;
  if (!(denominator > 0.0)) return {1.0, 0.0, 0.0};
  const double v = std::clamp((d11 * d20 - d01 * d21) / denominator, 0.0, 1.0);
  const double w = std::clamp((d00 * d21 - d01 * d20) / denominator, 0.0, 1.0 - v);
  return {1.0 - v - w, v, w};
}

Vec3 closest_on_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(b, a);
  const double length2 = dot(d, d);
  if (length2 <= 0.0) return a;
  return add_scaled(a, d, std::clamp(dot(sub(p, a), d) / length2, 0.0, 1.0));
}

// Tries the regions of the triangle's plane in turn: each corner's, each edge's, then the inside.
Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Vec3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return add_scaled(a, ab, d1 / (d1 - d3));
  const Vec3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return add_scaled(a, ac, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    return add_scaled(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  const double denominator = va + vb + vc;
  if (denominator == 0.0) return a;  // a triangle without area, met only where no region held
  const double v = vb / denominator, w = vc / denominator;
  return add_scaled(add_scaled(a, ab, v), ac, w);
}

}  // namespace remesh
