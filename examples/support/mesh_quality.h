// Measures of a triangle mesh's shape that a simplification must not make worse: fold-overs (two
// triangles on one edge that turn nearly back onto each other) and degenerate triangles (no area).
// Works on plain arrays, so any program can check its output the same way.
#pragma once

#include <cstddef>
#include <vector>

#include "face_set.h"

namespace example_support {

// The angle between the normals of two triangles on one edge beyond which the edge is a fold-over.
inline constexpr double FOLD_OVER_DEGREES = 150.0;

struct MeshQuality {
  std::size_t fold_overs = 0;  // edges of exactly two triangles folded beyond FOLD_OVER_DEGREES
  std::size_t degenerate = 0;  // triangles whose area is zero at float precision
};

// Returns the quality of the mesh `points` / `triangles`.
// Requires: every corner is an index of `points`.
MeshQuality measure_quality(const std::vector<Point>& points,
                            const std::vector<Triangle>& triangles);

}  // namespace example_support
