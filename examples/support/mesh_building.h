// The triangles a program builds its mesh structure from, prepared from a file's face set.
//
// The builders of the OpenMesh and CGAL programs both add `prepare_triangles(faces).triangles` in
// order to their structure, and put a triangle it refuses (it would make an edge or a vertex
// non-manifold) on copies of its corners. Preparing them first keeps that path for what truly is
// non-manifold: polygons are split by their shape rather than into fans, triangles that repeat a
// vertex or the corners of an earlier one are left out, and each connected piece is oriented one
// way, so that a triangle written the wrong way round in a surface is turned, not torn off onto
// copies. Works on plain arrays; the builders stay the only code that knows a mesh library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "face_set.h"

namespace example_support {

struct PreparedTriangles {
  std::vector<Triangle> triangles;  // in the file's numbering and order
  std::size_t degenerate = 0;       // triangles that repeat a vertex, left out
  std::size_t duplicate = 0;        // triangles on the corners of an earlier one, left out
  std::size_t reoriented = 0;       // triangles turned to agree with their piece
};

// Turns triangles so that the two on an edge of exactly two run along it in opposite directions,
// as far as each connected piece (triangles joined through such edges) allows: a walk from each
// piece's first triangle sets every other one against the one it was reached from, then the whole
// piece is turned back if that turned most of it, so most triangles keep the file's orientation.
// A piece that cannot be oriented (a Moebius band) is turned so only when that leaves fewer edges
// disagreeing than the file has, and keeps, where the walk did not cross, the disagreement it
// cannot lose. Edges of three or more triangles join nothing. Returns the number of triangles
// turned.
// Requires: no triangle repeats a vertex, no two have the same corners.
std::size_t orient_pieces(std::vector<Triangle>& triangles);

// Returns the triangles of `faces` to build a mesh from: its polygons split by
// `split_polygons`, without the degenerate and duplicate ones, oriented by `orient_pieces`.
PreparedTriangles prepare_triangles(const FaceSet& faces);

// What adding triangles with copies made: the file vertex of every vertex of the structure, and
// how many triangles and vertices were copied.
struct CopiedCorners {
  std::vector<std::uint32_t> origin;  // the file's vertices first, each its own origin
  std::size_t copied_faces = 0;       // triangles added on copies of corners
  std::size_t copied_vertices = 0;    // the copies made for them
};

// Adds `triangles` (corners in the file's numbering) in order to a mesh structure that holds the
// file's `vertices` vertices, and no face yet: `add(t)` adds triangle t and returns whether the
// structure took it, `isolated(v)` tells whether vertex v is in no face, `copy(v)` adds a vertex
// at v's position and returns its index, the next one. A triangle the structure refuses (it would
// make an edge or a vertex non-manifold) goes onto copies of those of its corners that other
// triangles hold; a corner in no face yet is taken as it is (a triangle of such corners always
// fits), so every file vertex in a triangle is in the structure itself, where a map looks for it.
// Rewrites the copied corners in `triangles`.
template <class Add, class Isolated, class Copy>
CopiedCorners add_with_copies(std::vector<Triangle>& triangles, std::size_t vertices, Add&& add,
                              Isolated&& isolated, Copy&& copy) {
  CopiedCorners copied;
  copied.origin.resize(vertices);
  for (std::size_t v = 0; v < vertices; ++v) copied.origin[v] = static_cast<std::uint32_t>(v);
  for (Triangle& t : triangles) {
    if (add(t)) continue;
    for (std::uint32_t& corner : t) {
      if (isolated(corner)) continue;
      copied.origin.push_back(corner);
      corner = copy(corner);
      ++copied.copied_vertices;
    }
    add(t);
    ++copied.copied_faces;
  }
  return copied;
}

}  // namespace example_support
