// How far apart two triangle meshes lie: the symmetric Hausdorff and RMS distances between their
// surfaces, found by sampling each surface and measuring from every sample to the other one.
//
// The check list and the quality table call it with a program's input and output, to tell whether
// a simplification moved the surface more than before. Samples are drawn by area from a seeded
// generator, so a figure is the same on every run and every platform; the distance from a sample to
// the other surface is exact (a bounding-volume hierarchy over its triangles, searched with the
// exact point-to-triangle distance), so the only error is where the samples fall. The Hausdorff
// distance also measures from every corner, where the largest distances of a simplified surface
// tend to lie, and from a fine grid on the triangles whose samples lie farthest, which keeps it
// from depending on the seed. Works on plain arrays; knows no mesh library, nor vertex maps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "face_set.h"

namespace example_support {

using Position = std::array<double, 3>;

// A triangle mesh as two arrays; points in no triangle are ignored.
struct SurfaceView {
  const std::vector<Point>& points;
  const std::vector<Triangle>& triangles;
};

struct SamplingOptions {
  std::size_t samples = 200000;  // drawn on each surface, by area
  std::uint32_t seed = 1;
};

struct SurfaceDistance {
  // The largest distance from a point of one surface to the other, either way round, and the
  // larger of the two root mean squares of the distances from one surface's samples to the other;
  // both divided by `diagonal`.
  double hausdorff = 0.0;
  double rms = 0.0;
  // The diagonal of the bounding box of the first surface's triangles.
  double diagonal = 0.0;
};

// Returns the squared distance from `p` to the triangle (a, b, c), exact for a triangle without
// area too (the distance to its longest side).
double squared_distance_to_triangle(const Position& p, const Position& a, const Position& b,
                                    const Position& c);

// Returns the distance from each of `queries` to the closest point of `surface`.
// Requires: `surface` has a triangle; every corner indexes its points.
std::vector<double> distances_to_surface(const SurfaceView& surface,
                                         const std::vector<Position>& queries);

// Returns `options.samples` points on `surface`, each triangle holding a share by its area, each
// point uniformly placed in its triangle by a generator seeded with `options.seed`. None when the
// surface has no area.
std::vector<Position> sample_surface(const SurfaceView& surface, const SamplingOptions& options);

// Returns the distances between `input` and `output`, relative to the input's diagonal (figures
// of 0 when that diagonal is 0).
// Requires: both have a triangle; every corner indexes its mesh's points.
SurfaceDistance surface_distance(const SurfaceView& input, const SurfaceView& output,
                                 const SamplingOptions& options = {});

}  // namespace example_support
