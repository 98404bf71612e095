// Border, feature edges and feature vertices of a triangle mesh given as plain arrays.
//
// An edge is a feature when it lies on exactly two triangles whose normals differ by more than a
// given angle; an edge on one triangle is a border edge and never a feature, an edge on three or
// more is neither. A feature vertex is where feature lines meet or end: a vertex with one feature
// edge, or with three or more. Works on any program's arrays, in their numbering; nothing else is
// assumed of the mesh.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "face_set.h"

namespace example_support {

struct MeshFeatures {
  std::vector<std::array<std::uint32_t, 2>> edges;  // smaller index first, in ascending order
  std::vector<std::uint32_t> vertices;              // ascending
};

// Returns the features of `points` / `triangles` at `angle_degrees`. Triangles of zero area make
// no feature.
// Requires: every corner is an index of `points`.
MeshFeatures find_mesh_features(const std::vector<Point>& points,
                                const std::vector<Triangle>& triangles, double angle_degrees);

// Returns the vertices on an edge of exactly one triangle, ascending.
std::vector<std::uint32_t> border_vertices(const std::vector<Triangle>& triangles);

}  // namespace example_support
