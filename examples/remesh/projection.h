// The input surface and its feature lines, kept aside so that remeshed vertices can be put back
// onto them.
//
// `SurfaceProjector` copies the input's triangles and line segments and finds the closest point
// of either to a query point, exactly: CGAL's bounding-box trees find the closest triangle
// (segment), and the point is computed on it by `closest_on_triangle` (`closest_on_segment`). It
// never changes after construction.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace remesh {

using Vec3 = std::array<double, 3>;

// A point of the surface: the corners of the triangle it lies on, and its barycentric weights.
struct SurfacePlace {
  std::array<unsigned, 3> corners{};
  Vec3 weights{};
};

class SurfaceProjector {
 public:
  // Builds the search structures over `triangles` (corner indices into `points`) and `segments`
  // (the lines: feature and border edges). Requires: every index is a point.
  SurfaceProjector(const std::vector<Vec3>& points,
                   const std::vector<std::array<unsigned, 3>>& triangles,
                   const std::vector<std::array<unsigned, 2>>& segments);
  ~SurfaceProjector();
  SurfaceProjector(SurfaceProjector&&) noexcept;
  SurfaceProjector& operator=(SurfaceProjector&&) noexcept;
  SurfaceProjector(const SurfaceProjector&) = delete;
  SurfaceProjector& operator=(const SurfaceProjector&) = delete;

  // No triangle known near a query.
  static constexpr unsigned NO_HINT = ~0u;

  // Returns the point of the input surface closest to `query`; `query` itself when there are no
  // triangles. With `triangle`, which holds an input triangle near `query` or `NO_HINT`, the
  // search starts from that triangle's closest point, and `triangle` is set to the triangle
  // found: a point projected again after a small move finds its triangle sooner. The answer is
  // the same whatever the hint.
  Vec3 onto_surface(const Vec3& query, unsigned* triangle = nullptr) const;
  // Returns where the point of the input surface closest to `query` lies: its triangle's corners
  // and its weights in them (all zero when there are no triangles).
  SurfacePlace locate(const Vec3& query) const;
  // Returns the point of the input lines closest to `query`; `query` itself when there are no
  // lines.
  Vec3 onto_lines(const Vec3& query) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Returns the point of triangle (a, b, c) closest to p.
Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
// Returns the barycentric weights of p, a point of triangle (a, b, c), in its corners; all on `a`
// for a triangle without area.
Vec3 barycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
// Returns the point of segment (a, b) closest to p.
Vec3 closest_on_segment(const Vec3& p, const Vec3& a, const Vec3& b);

}  // namespace remesh
