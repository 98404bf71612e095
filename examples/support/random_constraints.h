// Random constraint sets for measurements: forbidden edges, forbidden triangles and immutable
// edges on a given mesh, drawn from a seed, written as a constraints file (constraints_file.h).
//
// The sets are the ones that make a constrained decimation work hardest for the fewest vetoes:
// forbidden edges between vertices that share no edge, forbidden triangles on vertices of which
// no two share an edge (so none is in the mesh, and collapses bring many within reach), and
// immutable edges that are edges of the mesh. Only vertices in some triangle are drawn. The same
// triangles, counts and seed give the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "face_set.h"

namespace example_support {

// How many entries of each kind to draw.
struct RandomConstraintCounts {
  std::size_t forbidden_edges = 0;
  std::size_t forbidden_triangles = 0;
  std::size_t immutable_edges = 0;
};

// Returns a constraints file of `counts` distinct entries of each kind on the mesh of `triangles`
// (in the file's numbering), drawn with `seed`: `e a b` lines, then `t a b c`, then `k a b`.
// Throws `std::invalid_argument` when the mesh has too few edges, or when a hundred draws per
// entry find too few pairs or triples that share no edge, naming the kind.
std::string random_constraints(const std::vector<Triangle>& triangles,
                               const RandomConstraintCounts& counts, std::uint32_t seed);

}  // namespace example_support
