// Small meshes made from a single size, for tests and demonstrations: a cube whose twelve edges are
// sharp, a sheet with a border folded along one crease, and a rough height field.
//
// Both come as an indexed face set, so any program builds them into its own mesh structure as it
// builds a file it read. The vertex numbering and the triangulation depend on the size alone.
#pragma once

#include "face_set.h"

namespace example_support {

// Returns the surface of the cube [-1, 1]^3, each side a grid of `cells` x `cells` squares cut into
// two triangles each, corners and edges shared between sides: 6 * cells^2 + 2 vertices and
// 12 * cells^2 triangles, facing outwards. Its twelve edges meet at 90 degrees.
// Requires: cells >= 1.
FaceSet cube_faces(int cells);

// Returns the grid of `cells` x `cells` squares over [-1, 1] x [-1, 1], lifted to z = `slope` * x
// for x > 0, so that it folds along the crease x = 0 (where the two halves meet at atan(slope)):
// (cells + 1)^2 vertices numbered row by row from the corner (-1, -1), 2 * cells^2 triangles, and a
// border all around.
// Requires: cells >= 2 and even.
FaceSet creased_sheet(int cells, float slope = 1.0f);

// Returns the grid of `cells` x `cells` squares of side 0.05, vertex (i, j) at height
// 0.1 * ((i * j) mod 7) / 7: a rough surface of steep, uneven slopes, on which collapses that each
// look harmless add up to folds. Numbered and cut like `creased_sheet`.
// Requires: cells >= 1.
FaceSet rough_height_field(int cells);

}  // namespace example_support
