// Meshes made from a single size, for tests and demonstrations: a cube whose twelve edges are
// sharp, a sheet with a border folded along one crease, a rough height field, a double cone whose
// two apexes are in half the triangles each, and the grid with a pyramid that the OpenMesh
// programs work on when they are given no input file.
//
// Both come as an indexed face set, so any program builds them into its own mesh structure as it
// builds a file it read. The vertex numbering and the triangulation depend on the size alone.
#pragma once

#include <functional>

#include "face_set.h"

namespace example_support {

// Returns a grid of `cells` x `cells` squares with vertex (i, j), numbered i + (cells + 1) * j, at
// `at(i, j)`. Each square, taken row by row, is cut into two triangles (counter-clockwise when i
// runs along x and j along y): along the diagonal from its corner (i, j), as the readers cut a
// quadrilateral, into (i, j) (i + 1, j) (i + 1, j + 1) and (i, j) (i + 1, j + 1) (i, j + 1); or,
// where `across(i, j)` holds, along the other diagonal, into (i, j) (i + 1, j) (i, j + 1) and
// (i + 1, j) (i + 1, j + 1) (i, j + 1).
// Requires: cells >= 1.
FaceSet square_grid(int cells, const std::function<Point(int i, int j)>& at,
                    const std::function<bool(int i, int j)>& across = nullptr);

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

// Returns the closed double cone over a ring of `ring` vertices on the unit circle at z = 0
// (vertex i at angle 2 pi i / `ring`), with apexes `ring` at z = 1 and `ring` + 1 at z = -1:
// 2 * `ring` triangles facing outwards, the upper cone's in ring order, then the lower cone's.
// Each apex is in `ring` triangles; the upper one's fan grows from its first triangles on, the
// lower one's the other way round, so that builders which add triangles one by one meet both.
// Requires: ring >= 3.
FaceSet double_cone(int ring);

// Returns a square height field over [-1, 1] x [-1, 1], open all around, with a truncated pyramid
// in the middle whose faces meet along sharp creases (about 49 and 64 degrees) and a gentle wave
// over everything, so that a simplification with locked border and feature edges has work to do:
// `cells` x `cells` squares, two triangles each, (cells + 1)^2 vertices numbered row by row from
// the corner (-1, -1), and 2 * cells^2 triangles. The triangulation follows the creases exactly.
// Requires: `cells` is even and at least 2.
FaceSet pyramid_grid(int cells);

}  // namespace example_support
