// Rough height fields over a square grid of quads: the synthetic inputs of the check list.
//
// A field is a grid of `cells` x `cells` quads at a given spacing, each vertex lifted to a height of
// its own. Heights that jump by more than the spacing from one vertex to the next make neighbouring
// quads meet at steep angles, the surfaces on which a simplification most easily folds. A field
// comes as plain arrays and as the text of an OBJ file (one quad a face) or an OFF file (quads, a
// colour per face), so that the readers' polygon and colour paths are taken as a user's file takes
// them. The heights depend on the arguments alone, the seed included, on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace example_support {

struct HeightField {
  int cells = 0;
  double spacing = 0.0;
  // (cells + 1)^2 heights, row by row: vertex (i, j) at (i * spacing, j * spacing, heights[j *
  // (cells + 1) + i]).
  std::vector<double> heights;
};

// Returns the field z = amplitude * ((i * j) mod 7) / 7 at vertex (i, j): a regular pattern of
// ridges and pits whose steepness grows with amplitude / spacing.
// Requires: cells >= 1, spacing > 0.
HeightField modular_field(int cells, double spacing, double amplitude);

// Returns a field of heights drawn uniformly from [0, amplitude) by a Mersenne twister seeded with
// `seed`.
// Requires: cells >= 1, spacing > 0.
HeightField random_field(int cells, double spacing, double amplitude, std::uint32_t seed);

// Returns the text of an OBJ file of `field`: its vertices, then one quad a face, counter-clockwise
// seen from above.
std::string field_as_obj(const HeightField& field);

// Returns the text of an OFF file of `field`, each quad followed by a colour (integers from 0 to
// 255) that shades it by its mean height.
std::string field_as_off(const HeightField& field);

}  // namespace example_support
