// The memoryless placement and cost of an edge collapse: where the merged vertex goes, and what
// the collapse costs, judged only by the triangles around the edge as they are now.
//
// The position meets, in this order and as long as each adds a direction the earlier ones left
// free: the volume under the surface kept (the signed volumes of the tetrahedra that the new
// vertex makes with the old triangles sum to zero), the area enclosed by the border kept, the sum
// of those volumes squared least, the area swept by the border squared least, and the triangles'
// shape (the sum of squared lengths of the new vertex's edges least). Directions that no term
// decides stay at the edge's middle. The cost weighs the squared volumes and the squared swept
// area, the latter by the squared edge length so that both are in the same units.
//
// The engine's planning of a collapse calls this with plain arrays; the functions know nothing of
// the run and keep no state between calls; the placement and the cost never allocate. They do not
// check the collapse: the link condition, lines, fixed vertices and the fold test are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorel::simplify {

// A triangle around the collapsed edge, before the collapse: one that has either end.
struct StarTriangle {
  double corners[3][3];     // counter-clockwise
  std::uint8_t ends = 0;    // bit i: corner i is one of the edge's two ends
  std::uint8_t borders = 0; // bit i: the edge from corner i to corner (i + 1) % 3 is a border
};

// How much each part of the cost counts. A weight of the triangles' shape makes the cost of a
// flat neighbourhood (zero volume and area) grow with its squared edge lengths, in the same units.
struct VolumeWeights {
  double volume = 0.5;
  double border = 0.5;
  double shape = 0.0;
};

struct VolumePlan {
  double position[3];
  double cost;
};

// Returns the position of the vertex merged from `a` and `b` and the cost of the collapse, given
// the `count` triangles of `star`. Never NaN for finite input: with no triangle at all the
// position is the middle of the edge and the cost zero.
VolumePlan place_by_volume(const double a[3], const double b[3], const StarTriangle* star,
                           std::size_t count, const VolumeWeights& weights = {});

// Returns the cost of merging `a` and `b` at `position` (a fixed end, say), as `place_by_volume`
// weighs it.
double volume_cost(const double a[3], const double b[3], const StarTriangle* star,
                   std::size_t count, const double position[3],
                   const VolumeWeights& weights = {});

// Sets the `borders` of the `count` triangles of `star` from their corners' vertex indices, three
// a triangle in `corner_ids`, and their `ends`: an edge with an end of the collapsed edge is a
// border when no other triangle of the star has it. Other edges are left unmarked; they take no
// part in the border terms. Sorts the edges in `scratch`, in time n log n of the star's size.
void mark_star_borders(const std::uint32_t* corner_ids, StarTriangle* star, std::size_t count,
                       std::vector<std::pair<std::uint64_t, std::uint32_t>>& scratch);

}  // namespace vorel::simplify
