// The constraints of one run of any of the programs, in the numbering of the mesh it builds, and
// how a constraints file's entries get there.
//
// A program's mesh structure may hold a file vertex more than once: a triangle that would make the
// surface non-manifold is added on copies of its corners, appended after the file's vertices.
// `origin` names the file vertex of every mesh vertex; a constraint on a file vertex holds for
// every copy of it, so each entry is expanded over the copies. Works on plain arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "constraints_file.h"
#include "face_set.h"

namespace example_support {

// The constraints of one run. The feature edges a program finds go either to `immutable_edges`,
// kept as they are, or to `line_edges`, lines that may be simplified along themselves; the
// vertices where lines meet or end are immutable either way.
struct MeshConstraints {
  bool lock_border = false;  // the border stays: its vertices (the remesher's: and its edges)
  std::vector<std::uint32_t> border_vertices;     // the vertices `lock_border` keeps
  std::vector<std::uint32_t> immutable_vertices;  // listed in the file, and feature vertices
  std::vector<std::array<std::uint32_t, 2>> immutable_edges;  // edges of the mesh, kept whole
  std::vector<std::array<std::uint32_t, 2>> line_edges;       // edges of the mesh on lines
  std::vector<std::array<std::uint32_t, 2>> forbidden_edges;      // not edges of the mesh
  std::vector<std::array<std::uint32_t, 3>> forbidden_triangles;  // not faces of the mesh

  // Returns whether anything is constrained.
  bool any() const {
    return lock_border || !border_vertices.empty() || !immutable_vertices.empty() ||
           !immutable_edges.empty() || !line_edges.empty() || !forbidden_edges.empty() ||
           !forbidden_triangles.empty();
  }
};

// How many entries of each kind a constraints file lists (`edges` the forbidden ones), and how
// many mesh edges its immutable edges stand for.
struct ListedCounts {
  std::size_t vertices = 0, edges = 0, triangles = 0, immutable_edges = 0;
  std::size_t mesh_immutable_edges = 0;  // over the copies of their ends: those that are edges
};

// A constraints file's entries in a mesh's numbering, each on every mesh vertex that stands for the
// file vertex it names.
struct FileConstraints {
  std::vector<std::uint32_t> immutable_vertices;
  std::vector<std::array<std::uint32_t, 2>> immutable_edges;  // edges of the mesh
  std::vector<std::array<std::uint32_t, 2>> forbidden_edges;
  std::vector<std::array<std::uint32_t, 3>> forbidden_triangles;
  ListedCounts listed;  // as the file lists them
};

// Returns the entries of `file` on every mesh vertex whose `origin` is the file vertex it names;
// an immutable edge only on the pairs of copies that are edges of the mesh. `triangles` are the
// mesh's triangles, in its numbering. Throws `InputError` naming the file and the line for a
// forbidden edge or triangle that the mesh has already, an immutable edge that is no edge of it,
// and for the entry after
// which the entries would stand for more than 16 mesh entries per mesh vertex and file entry.
// Requires: `origin` maps every mesh vertex to a file vertex; `file` was read for the file's vertex
// count.
FileConstraints on_mesh(const ConstraintsFile& file, const std::vector<std::uint32_t>& origin,
                        const std::vector<Triangle>& triangles);

// Adds the entries of `file` to `constraints`, each on every mesh vertex whose `origin` is the file
// vertex it names, and returns how many of each the file lists. `triangles` are the mesh's
// triangles, in its numbering. Throws `InputError` like `on_mesh`.
// Requires: `origin` maps every mesh vertex to a file vertex; `file` was read for the file's
// vertex count.
ListedCounts add_file_constraints(const ConstraintsFile& file, const std::vector<std::uint32_t>& origin,
                          const std::vector<Triangle>& triangles,
                          MeshConstraints& constraints);

}  // namespace example_support
