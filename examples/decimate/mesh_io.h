// Reading the input mesh and writing the output, with OpenMesh's readers and writers.
//
// The format follows the file's extension: .obj, .off, .ply or .stl. Before OpenMesh reads a text
// file, a quick scan checks what OpenMesh would skip or fix silently and reports it with its line:
// malformed vertex and face lines, vertex references out of range, and faces that are not
// triangles (OpenMesh would split them; the decimater's constraints are in the file's numbering
// and faces, so such a file is refused). Binary PLY and STL are checked after reading, without a
// line. Vertices keep the file's order, except in STL, which stores no vertex list: there they are
// numbered in the order in which their positions first appear.
#pragma once

#include <string>
#include <vector>

#include "mesh.h"

namespace decimate {

struct InputMesh {
  Mesh mesh;
  std::vector<std::string> warnings;  // one line each, naming the file
};

// Reads the mesh at `path`. Throws `InputError` when the file is missing, of an unknown format,
// malformed, holds a face that is not a triangle, or holds no face at all. Faces that OpenMesh
// leaves out because they would make the mesh non-manifold are reported in `warnings`.
InputMesh read_mesh_file(const std::string& path);

// Throws `InputError` unless `path` has an extension this program reads and writes.
void check_mesh_extension(const std::string& path);

// Writes `mesh` to `path`, PLY and STL in binary. Throws `std::runtime_error` naming the file when
// it can't be written.
void write_mesh_file(const Mesh& mesh, const std::string& path);

}  // namespace decimate
