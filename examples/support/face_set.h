// An indexed face set as a mesh file holds it, in the file's own numbering.
//
// The readers fill it and the programs build their mesh structure from it; it knows nothing of any
// mesh library. Vertex i is the file's vertex i, counted from 0 (for STL, which lists no vertices,
// the positions in the order in which they first appear). Faces with more than three corners are
// split into triangles that keep every corner, so `triangles` may hold more entries than the file
// has faces. Nothing is checked here beyond what the file format demands: a triangle may repeat a
// vertex, and two triangles may be the same; the mesh builder decides what to do with those.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace example_support {

using Point = std::array<float, 3>;
using Triangle = std::array<std::uint32_t, 3>;
using Colour = std::array<std::uint8_t, 3>;
using TexCoord = std::array<float, 2>;

// A face of four or more corners as the readers split it: a fan of `corners` - 2 triangles from its
// first corner, from `first` on in `FaceSet::triangles`. Its corners are the first triangle's three,
// then the third corner of each next one. The mesh builders split it again by its shape.
struct PolygonFan {
  std::size_t first = 0;
  std::size_t corners = 0;
};

struct FaceSet {
  std::vector<Point> points;
  std::vector<Triangle> triangles;
  std::size_t faces = 0;     // faces in the file
  std::size_t polygons = 0;  // faces of four or more corners, split into triangles
  std::vector<PolygonFan> fans;  // one per polygon, in the file's order
  // Per-vertex attributes: each is empty or holds one entry per point. Normals are only noted (the
  // programs recompute them for their output), so `has_normals` is all there is of them.
  bool has_normals = false;
  std::vector<Colour> colours;
  std::vector<TexCoord> texcoords;
  std::vector<std::string> warnings;  // one line each, naming the file
};

}  // namespace example_support
