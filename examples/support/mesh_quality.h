// Measures of a triangle mesh's shape that a simplification must not make worse: fold-overs (two
// triangles on one edge that turn nearly back onto each other) and degenerate triangles (no area).
// Works on plain arrays, so any program can check its output the same way, and a guard that judges
// an operation asks the same two questions, `unit_normal` and `folded`, as the check that follows.
//
// A fault of an output counts as new when none of the corners of its triangles is marked as lying
// where the input had a fault of its kind (`fault_corners`, carried through the program's vertex
// map): an input that is folded somewhere may stay folded there, and nowhere else; a degenerate
// triangle of the input excuses degenerate triangles around it, not folds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "face_set.h"

namespace example_support {

// The angle between the normals of two triangles on one edge beyond which the edge is a fold-over.
inline constexpr double FOLD_OVER_DEGREES = 150.0;

using Normal = std::array<double, 3>;

// Returns the unit normal of the triangle a, b, c (counter-clockwise), or none when its area is zero
// at float precision. The result depends on the three positions and the orientation alone, not on
// which corner comes first, so that a guard and a check that list the corners differently agree.
std::optional<Normal> unit_normal(const Point& a, const Point& b, const Point& c);

// Returns whether two triangles on one edge, of unit normals `n0` and `n1`, meet at more than
// FOLD_OVER_DEGREES.
bool folded(const Normal& n0, const Normal& n1);

// Per vertex, the kinds of the input's faults it is a corner of, or was merged with a corner of:
// a combination of the bits below.
using FaultMarks = std::vector<std::uint8_t>;
inline constexpr std::uint8_t FOLD_CORNER = 1;        // of one of two triangles folded over each other
inline constexpr std::uint8_t DEGENERATE_CORNER = 2;  // of a degenerate triangle

struct MeshQuality {
  std::size_t fold_overs = 0;  // edges of exactly two triangles folded beyond FOLD_OVER_DEGREES
  std::size_t degenerate = 0;  // triangles whose area is zero at float precision
  std::size_t new_fold_overs = 0;  // of them, those whose triangles have no marked corner
  std::size_t new_degenerate = 0;
};

// Returns the quality of the mesh `points` / `triangles`, counting as new the faults none of whose
// corners is marked in `marked` with their kind (an empty `marked` marks nothing).
// Requires: every corner is an index of `points`, and `marked` is empty or has one entry per point.
MeshQuality measure_quality(const std::vector<Point>& points,
                            const std::vector<Triangle>& triangles,
                            const FaultMarks& marked = {});

// Returns, for every point, the kinds of faults it is a corner of.
FaultMarks fault_corners(const std::vector<Point>& points, const std::vector<Triangle>& triangles);

// Returns, for every output vertex of a simplification, the marks of the input vertices that are
// or were merged into it by `vertex_map` (which holds the output vertex of each input vertex, or
// -1): the output's places of the input's faults, for `measure_quality`.
// Requires: `vertex_map` has one entry per entry of `marked`, each -1 or below `output_vertices`.
FaultMarks carried_marks(const FaultMarks& marked, const std::vector<long long>& vertex_map,
                         std::size_t output_vertices);

// Returns the shape faults of an output measured with the input's faults carried onto it, one
// line each: the fold-overs and degenerate triangles that are not next to one of the input's.
std::vector<std::string> new_shape_faults(const MeshQuality& output);

}  // namespace example_support
