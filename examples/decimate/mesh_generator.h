// The mesh the program decimates when it is given no input file.
//
// A square height field over [-1, 1] x [-1, 1], open all around, with a truncated pyramid in the
// middle whose faces meet along sharp creases (about 49 and 64 degrees) and a gentle wave over
// everything, so that a decimation with locked border and feature edges has work to do. The
// triangulation follows the creases exactly. The mesh depends on `cells` alone.
#pragma once

#include "mesh.h"

namespace decimate {

// Returns the grid of `cells` x `cells` squares, two triangles each: (cells + 1)^2 vertices
// numbered row by row from the corner (-1, -1), and 2 * cells^2 triangles.
// Requires: `cells` is even and at least 2.
Mesh generate_mesh(int cells);

// The grid size of the program's default mesh: 160801 vertices, 320000 triangles.
inline constexpr int DEFAULT_GRID_CELLS = 400;

}  // namespace decimate
