// Turns the caller's arrays into the engine's working mesh: a manifold copy with adjacency, the
// kind of every vertex and its quadric.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "modifier_common/simplify.h"
#include "simplify/working_mesh.h"

namespace vorel::simplify {

struct Preparation {
  bool lock_border = false;
  double feature_cos = -2.0;  // cosine of the feature angle; below -1, no feature edges
  bool whole_features = false;
  const std::vector<std::array<index_type, 2>>* line_edges = nullptr;  // the caller's, may be null
};

// Throws `std::invalid_argument` for a corner out of range or positions not set as `SimplifyMesh`
// says.
void validate(const SimplifyMesh& input);

// Fills `mesh` from `input`: drops triangles that repeat a corner, copies vertices until every edge
// has at most two triangles of opposite directions and every vertex one fan, builds the
// vertex -> triangles lists and the triangle across each edge, finds border and feature edges and
// gives each vertex its kind (vertices in no triangle are REMOVED) and its quadric. Counts what it
// dropped and copied in `report`. Requires: `validate(input)` passed.
void prepare(const SimplifyMesh& input, const Preparation& preparation, WorkingMesh& mesh,
             SimplifyReport& report);

// Rounds the three coordinates of `p` to float precision.
void round_to_float(double p[3]);

// Writes (q - p) x (r - p) of triangle `t` of `mesh`, corners p, q, r, to `n`: twice its area
// times its unit normal.
void triangle_cross(const WorkingMesh& mesh, std::uint32_t t, double n[3]);

// Writes the unit normal of triangle `t` of `mesh` to `n` and returns twice its area.
double triangle_normal(const WorkingMesh& mesh, std::uint32_t t, double n[3]);

}  // namespace vorel::simplify
