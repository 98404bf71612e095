// Encoding a triangle mesh as OBJ, OFF, binary PLY or binary STL, with per-vertex attributes.
//
// The encoders build the whole file in memory; `OutputFiles` puts it on disk. What each format
// keeps: OBJ positions, normals ('vn', referenced by the faces), texture coordinates ('vt') and
// colours ('v x y z r g b'); OFF all of them ('[ST][C][N]OFF', colours as integers); PLY all of
// them; STL positions and facet normals only, and no vertex numbering (each triangle repeats its
// corners). `dropped_attributes` names what a format loses, for the programs to warn of it.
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

// Returns a warning for each per-vertex attribute of `mesh` that `format` can't hold (colours and
// texture coordinates in STL), one line each, naming the output `path`; none when all are kept.
// Vertex normals go unwarned: the programs recompute them, and STL keeps the facet normals.
std::vector<std::string> dropped_attributes(const OutputMesh& mesh, MeshFormat format,
                                            const std::string& path);

// Returns the unit normal of every point: the area-weighted sum of its triangles' normals, or zero
// for a point in no triangle of non-zero area.
std::vector<Point> vertex_normals(const std::vector<Point>& points,
                                  const std::vector<Triangle>& triangles);

}  // namespace example_support
