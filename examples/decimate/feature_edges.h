// Feature edges and feature vertices of a mesh, found by the angle between neighbouring faces.
//
// An edge is a feature when the normals of its two faces differ by more than a given angle (border
// edges have one face and are never features). A feature vertex is where feature lines meet or
// end: a vertex with one feature edge, or with three or more. The result is in the mesh's current
// numbering; nothing is stored in the mesh.
#pragma once

#include <array>
#include <vector>

#include "mesh.h"
#include "modifier_common/mapping.h"

namespace decimate {

using example_openmesh::Mesh;

struct Features {
  std::vector<std::array<vorel::index_type, 2>> edges;  // the two ends of each feature edge
  std::vector<vorel::index_type> edge_indices;          // the mesh edge of each, in the same order
  std::vector<vorel::index_type> vertices;              // the feature vertices, ascending
};

// Returns the features of `mesh` at `angle_degrees`. Faces of zero area make no feature.
Features find_features(const Mesh& mesh, double angle_degrees);

}  // namespace decimate
