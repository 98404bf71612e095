// An OpenMesh program's mesh built from a file's face set, and what it took to build it.
//
// OpenMesh's mesh holds only manifold surfaces. The file's faces are prepared first
// (`mesh_building.h`: polygons split by their shape, a face that repeats a vertex or has the same
// corners as an earlier one left out and counted, each connected piece oriented one way), then
// added in order; a face that would still make an edge or vertex non-manifold is added on copies
// of those of its corners that other faces hold, appended after the file's vertices, and counted.
// Faces that are a surface as they are, with a vertex in more than a thousand of them, are linked
// whole instead (`link_surface`), which builds the same mesh without walking that vertex's ring
// for each face.
// So internal vertex i < the file's vertex count is the file's vertex i, and is in a face whenever
// the file has one on it; `origin` names the file vertex of every copy, and the program turns
// everything it shows back into the file's numbering through it.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "face_set.h"
#include "mesh.h"
#include "mesh_constraints.h"
#include "modifier_common/mapping.h"
#include "program_report.h"
#include "progress.h"

namespace example_openmesh {

struct InputMesh {
  Mesh mesh;
  std::size_t file_vertices = 0;          // the first vertices of `mesh`
  std::vector<vorel::index_type> origin;  // for every vertex of `mesh`, its file vertex
  std::vector<std::vector<vorel::index_type>> copies;  // for every file vertex, its copies
  std::size_t degenerate_faces = 0;                    // triangles that repeat a vertex, left out
  std::size_t duplicate_faces = 0;   // triangles on the corners of an earlier one, left out
  std::size_t reoriented_faces = 0;  // triangles turned to agree with their piece
  std::size_t copied_faces = 0;      // triangles added on copies of corners
  std::size_t copied_vertices = 0;   // the copies made for them
  std::size_t unused_vertices = 0;   // file vertices in no triangle of `mesh`

  // Returns the vertices of `mesh` that stand for file vertex `v`: itself, then its copies.
  std::vector<vorel::index_type> all_of(vorel::index_type v) const;
};

// Builds the mesh of `faces`.
InputMesh build_mesh(const example_support::FaceSet& faces);

// Returns the mesh of `faces`, for a caller that needs no more of what building it took.
Mesh mesh_of(const example_support::FaceSet& faces);

// A program's input as read and built, and what the report says of it.
struct LoadedMesh {
  InputMesh input;
  example_support::FaceSet faces;          // as read, or as generated
  std::string source;                      // the file, or the generated grid and its size
  example_support::InputReport described;  // the mesh as built, before the program changes it
};

// Reads and builds the mesh at `path` (`example_support::read_input`), or generates the pyramid
// grid of `grid` x `grid` cells when `path` is empty. Throws `InputError` for a file that can't be
// read as a mesh.
LoadedMesh load_mesh(const std::string& path, int grid, example_support::Progress& progress,
                     std::ostream& err, const char* program);

// Reads the constraints file at `path`, in the numbering of the file `input` was built from, and
// returns its entries on every copy of their vertices. Throws `InputError` for a bad file, for a
// forbidden edge or triangle that the mesh has already and for an immutable edge it has not.
example_support::FileConstraints read_file_constraints(const std::string& path,
                                                       const InputMesh& input);

// Reads the constraints file at `path`, if any, as `read_file_constraints` does, and puts its
// entries into the `immutable_vertices`, `immutable_edges`, `forbidden_edges` and
// `forbidden_triangles` of `constraints`. Returns how many of each the file lists (none without a
// file).
inline example_support::ListedCounts add_file_constraints(
    const std::string& path, const InputMesh& input, example_support::MeshConstraints& constraints) {
  if (path.empty()) return {};
  example_support::FileConstraints file = read_file_constraints(path, input);
  constraints.immutable_vertices = std::move(file.immutable_vertices);
  constraints.immutable_edges = std::move(file.immutable_edges);
  constraints.forbidden_edges = std::move(file.forbidden_edges);
  constraints.forbidden_triangles = std::move(file.forbidden_triangles);
  return file.listed;
}

}  // namespace example_openmesh
