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

// The most entries of each kind drawn per vertex in a face: a file in proportion to its mesh.
inline constexpr std::uint64_t MAX_ENTRIES_PER_VERTEX = 64;

// Returns a constraints file of `counts` distinct entries of each kind on the mesh of `triangles`
// (in the file's numbering), drawn with `seed`: `e a b` lines, then `t a b c`, then `k a b`.
// Throws `std::invalid_argument`, naming the kind, before any draw when a count is more than the
// mesh can hold (more forbidden edges than pairs of its vertices that share no edge, forbidden
// triangles than triples of its vertices, immutable edges than its edges, or forbidden edges or
// triangles than `MAX_ENTRIES_PER_VERTEX` per vertex in a face), and when a hundred draws per
// entry find too few pairs or triples that share no edge.
std::string random_constraints(const std::vector<Triangle>& triangles,
                               const RandomConstraintCounts& counts, std::uint32_t seed);

}  // namespace example_support
