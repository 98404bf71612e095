// Splits a mesh file's polygons into triangles by their shape, keeping every corner.
//
// The readers split a face of n corners into a fan from its first corner, which gives that corner
// n - 1 triangles. A vertex of that valence is costly to simplify around: each collapse near it
// judges its whole ring again, and decimating a cylinder whose caps are 2,000-gons took minutes.
// `triangulate_polygon` clips ears in the polygon's best-fit plane instead, the ear of the shortest
// diagonal first: on a regular polygon the clips go round it in rounds that halve it, so a corner
// gains at most two diagonals a round, O(log n) in all. Diagonals are then flipped towards the
// constrained Delaunay triangulation, which joins each corner to its near neighbours: a long band
// ends as a strip. The mesh builders call `split_polygons` before they add anything; neither
// knows of any mesh library.
#pragma once

#include <cstdint>
#include <vector>

#include "face_set.h"

namespace example_support {

// Returns n - 2 triangles over the n `corners` of a polygon at `points[corner]`, turning as the
// polygon turns, every corner in at least one. A polygon that is simple in its best-fit plane (the
// plane of Newell's normal) is tiled without overlap; for one that crosses itself or has no area,
// where no ear is left, the most convex corner is clipped all the same: it never fails. A convex
// quadrilateral is cut from its first corner, as a fan would cut it.
// Requires: corners.size() >= 3; every corner indexes `points`.
std::vector<Triangle> triangulate_polygon(const std::vector<Point>& points,
                                          const std::vector<std::uint32_t>& corners);

// Returns the corners of `fan`, a polygon as `faces.triangles` holds it.
// Requires: `fan` is one of `faces.fans`.
std::vector<std::uint32_t> corners_of(const FaceSet& faces, const PolygonFan& fan);

// Returns `faces.triangles` with the fan of each polygon replaced, in place, by
// `triangulate_polygon` of its corners.
std::vector<Triangle> split_polygons(const FaceSet& faces);

}  // namespace example_support
