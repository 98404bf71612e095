// The constraints file: immutable vertices, forbidden edges and forbidden triangles, one a line.
//
//   # a comment; blank lines are ignored
//   v 12          vertex 12 must not move or go
//   e 3 40        vertices 3 and 40 must never share an edge
//   t 5 6 90      no face may have the corners 5, 6 and 90
//
// Indices are 0-based, in the numbering of the input mesh. Reading checks the syntax and the range
// of every index; `check_against` then checks that no forbidden edge or triangle is in the mesh
// already. Both throw `InputError` naming the file and the line.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "mesh.h"
#include "modifier_common/mapping.h"

namespace decimate {

// One entry of a constraints file and the line it came from.
template <std::size_t N>
struct ConstraintEntry {
  std::array<vorel::index_type, N> vertices;
  std::size_t line;
};

struct ConstraintsFile {
  std::string path;
  std::vector<ConstraintEntry<1>> vertices;
  std::vector<ConstraintEntry<2>> edges;
  std::vector<ConstraintEntry<3>> triangles;
};

// Reads the constraints file at `path` for a mesh of `vertex_count` vertices. Throws `InputError`
// when the file can't be read, on a malformed line, on an index outside the mesh, and on an edge or
// triangle that repeats a vertex.
ConstraintsFile read_constraints(const std::string& path, std::size_t vertex_count);

// Throws `InputError` at the first forbidden edge that is an edge of `mesh` or forbidden triangle
// that is a face of it.
void check_against(const ConstraintsFile& constraints, const Mesh& mesh);

}  // namespace decimate
