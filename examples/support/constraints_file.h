// The constraints file: immutable vertices, forbidden edges, forbidden triangles and immutable
// edges, one a line.
//
//   # a comment; blank lines are ignored
//   v 12          vertex 12 must not move or go
//   e 3 40        vertices 3 and 40 must never share an edge
//   t 5 6 90      no face may have the corners 5, 6 and 90
//   k 7 8         the edge 7-8 stays as it is: never collapsed, neither end moves or goes
//
// Indices are 0-based, in the numbering of the input file. Reading checks the syntax and the range
// of every index and throws `InputError` naming the file and the line; whether a forbidden edge or
// triangle is in the mesh already, and whether an immutable edge is an edge of it, is for the
// program to check against its mesh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include "absl/strings/string_view.h"
#include <vector>

namespace example_support {

// One entry of a constraints file and the line it came from.
template <std::size_t N>
struct ConstraintEntry {
  std::array<std::uint32_t, N> vertices;
  std::size_t line;
};

struct ConstraintsFile {
  std::string path;
  std::vector<ConstraintEntry<1>> vertices;
  std::vector<ConstraintEntry<2>> edges;
  std::vector<ConstraintEntry<3>> triangles;
  // Listed last, with an initializer of its own, so that a file written out as its first three
  // lists leaves it empty.
  std::vector<ConstraintEntry<2>> immutable_edges{};
};

// Parses `text`, the contents of the constraints file `path`, for a mesh of `vertex_count`
// vertices. Throws `InputError` on a malformed line, an index outside the mesh, and an edge or
// triangle that repeats a vertex.
ConstraintsFile parse_constraints(absl::string_view text, const std::string& path,
                                  std::size_t vertex_count);

// Reads the constraints file at `path` and parses it. Throws `InputError` also when the file can't
// be read.
ConstraintsFile read_constraints(const std::string& path, std::size_t vertex_count);

}  // namespace example_support
