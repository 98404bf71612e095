// The input surface and its feature lines, kept aside so that remeshed vertices can be put back
// onto them.
//
// `SurfaceProjector` copies the input's triangles and line segments and finds the closest point
// of either to a query point. Candidates come from k-d trees (nanoflann) over points sampled on
// every triangle and segment no further apart than a spacing chosen from the input's edge lengths,
// so a long thin triangle is found by its middle as well as by its corners; the closest point is
// then computed exactly on each candidate. It never changes after construction.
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
  // (the lines: feature and border edges), sampling both every `spacing` or closer.
  // Requires: every index is a point; `spacing` > 0.
  SurfaceProjector(const std::vector<Vec3>& points,
                   const std::vector<std::array<unsigned, 3>>& triangles,
                   const std::vector<std::array<unsigned, 2>>& segments, double spacing);
  ~SurfaceProjector();
  SurfaceProjector(SurfaceProjector&&) noexcept;
  SurfaceProjector& operator=(SurfaceProjector&&) noexcept;
  SurfaceProjector(const SurfaceProjector&) = delete;
  SurfaceProjector& operator=(const SurfaceProjector&) = delete;

  // Returns the point of the input surface closest to `query` among the nearest candidates.
  Vec3 onto_surface(const Vec3& query) const;
  // Returns where the point of the input surface closest to `query` among the nearest candidates
  // lies: its triangle's corners and its weights in them.
  SurfacePlace locate(const Vec3& query) const;
  // Returns the point of the input lines closest to `query` among the nearest candidates; `query`
  // itself when there are no lines.
  Vec3 onto_lines(const Vec3& query) const;

 private:
  struct Impl;
  static void sample_triangle(Impl& impl, unsigned t, double spacing);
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
