// What the example programs read and write around their own work: the input file with its
// warnings, the plan of their outputs, the vertex map's text, the attributes an output vertex
// takes from its file vertex, and the mesh file with a warning for what its format drops.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command_options.h"
#include "face_set.h"
#include "mesh_writers.h"
#include "output_files.h"
#include "progress.h"

namespace example_support {

// Reads the mesh at `path`, showing the phase "reading" on `progress`, and prints each warning of
// the reader on `err` after "`program`: warning: ". Throws `InputError` for a file that can't be
// read as a mesh.
FaceSet read_input(const std::string& path, Progress& progress, std::ostream& err,
                   const char* program);

// An output beside the mesh, the vertex map and the picture: its path (empty: not asked for) and
// what messages call it ("feature map").
using ExtraOutput = std::pair<std::string, const char*>;

// Plans the outputs that `options` ask for, in this order: the mesh, the vertex map, `extra`, the
// picture; their temporary files are made now, so that a path that can't be written is found
// before any work (`OutputFiles::add`). Refuses a mesh path of an unknown format. Warns on `err`
// that STL keeps no vertex numbering when the mesh goes to STL and a vertex map is asked for.
OutputFiles plan_outputs(const CommonOptions& options, const std::vector<ExtraOutput>& extra,
                         const char* program, std::ostream& err);

// Returns the vertex map's text: line v holds `vertex_map[v]`, for every v below `file_vertices`
// (the file's vertices, which come first in a program's numbering).
// Requires: `vertex_map` has at least `file_vertices` entries.
std::string vertex_map_text(const std::vector<long long>& vertex_map, std::size_t file_vertices);

// Sets `offsets` and `vertices` to the groups of `vertex_map`: the input vertices v with
// `vertex_map[v] == i`, ascending, are `vertices[offsets[i]]` up to `offsets[i + 1]`, for every i
// below `output_vertices`.
// Requires: every entry of `vertex_map` is -1 or below `output_vertices`.
void invert_vertex_map(const std::vector<long long>& vertex_map, std::size_t output_vertices,
                       std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& vertices);

// Returns the groups' text: line i lists the input vertices below `file_vertices` of group i
// (`invert_vertex_map`), ascending, separated by spaces; copies of file vertices are left out, as
// the vertex map leaves them out. One line per group, an empty one for a group of copies alone.
// Requires: `offsets` is non-empty, ascending, and ends at the size of `vertices`.
std::string groups_text(const std::vector<std::uint32_t>& offsets,
                        const std::vector<std::uint32_t>& vertices, std::size_t file_vertices);

// Gives every output vertex the colour and texture coordinates that `faces` hold for its file
// vertex: output vertex `vertex_map[v]` is input vertex v where `kept[v]`, and input vertex v is
// file vertex `origin[v]`. Recomputes normals when the file had them.
// Requires: every output vertex is the map's value of one kept input vertex.
void carry_attributes(OutputMesh& output, const FaceSet& faces,
                      const std::vector<long long>& vertex_map, const std::vector<bool>& kept,
                      const std::vector<std::uint32_t>& origin);

// Writes `mesh` to the planned output `path` of `outputs`, in the format its name gives, and warns
// on `err` of each attribute that format drops.
void write_mesh(OutputFiles& outputs, const std::string& path, const OutputMesh& mesh,
                const char* program, std::ostream& err);

}  // namespace example_support
