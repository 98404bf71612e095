// Encoding a triangle mesh as OBJ, OFF, binary PLY or binary STL, with per-vertex attributes.
//
// The encoders build the whole file in memory; `OutputFiles` puts it on disk. What each format
// keeps: OBJ positions, normals ('vn', referenced by the faces), texture coordinates ('vt') and
// colours ('v x y z r g b'); OFF positions, normals and colours ('[C][N]OFF', colours as integers);
// PLY all of them; STL positions only, and no vertex numbering (each triangle repeats its corners).
#pragma once

#include <string>
#include <vector>

#include "face_set.h"
#include "mesh_readers.h"

namespace example_support {

struct OutputMesh {
  std::vector<Point> points;
  std::vector<Triangle> triangles;
  // Each empty or one entry per point.
  std::vector<Point> normals;
  std::vector<Colour> colours;
  std::vector<TexCoord> texcoords;
};

// Returns the file contents of `mesh` in `format` (PLY and STL binary, little-endian).
// Requires: every triangle's corners are points of `mesh`; each attribute is empty or sized as
// `points`.
std::string encode_mesh(const OutputMesh& mesh, MeshFormat format);

// Returns the unit normal of every point: the area-weighted sum of its triangles' normals, or zero
// for a point in no triangle of non-zero area.
std::vector<Point> vertex_normals(const std::vector<Point>& points,
                                  const std::vector<Triangle>& triangles);

}  // namespace example_support
