#include "input_mesh.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "absl/strings/str_cat.h"
#include "generated_meshes.h"
#include "mesh_building.h"
#include "program_io.h"

namespace example_openmesh {
namespace {

using vorel::index_type;

// Silences OpenMesh's own messages while the object lives: the program counts and reports.
class QuietOpenMesh {
 public:
  QuietOpenMesh() { omerr().disable(); }
  ~QuietOpenMesh() { omerr().enable(); }
};

// OpenMesh adds a face by looking for each of its edges around the ring of the edge's first end,
// walking the whole ring for an edge not there yet: a vertex in n triangles may take n^2 / 2 steps,
// a millisecond at a thousand, seconds at thirty thousand. A mesh with a vertex in more triangles
// than this is linked whole when it is a surface as it is (`link_surface`). That builds the same
// mesh but for where a vertex inside the surface starts its ring, which steers OpenMesh's
// decimater among equal costs; so below the bound faces are added one by one, as ever.
constexpr std::size_t LONG_FAN = 1000;

// Returns the number of triangles at the vertex in most of them.
std::size_t longest_fan(const std::vector<example_support::Triangle>& triangles,
                        std::size_t vertices) {
  std::vector<std::size_t> count(vertices, 0);
  for (const example_support::Triangle& t : triangles) {
    for (std::uint32_t v : t) ++count[v];
  }
  return count.empty() ? 0 : *std::max_element(count.begin(), count.end());
}

// Adds the prepared triangles to `input.mesh`, on copies of corners where OpenMesh refuses them,
// and notes the copies.
void add_triangles(std::vector<example_support::Triangle>& triangles, InputMesh& input) {
  Mesh& mesh = input.mesh;
  QuietOpenMesh quiet;
  example_support::CopiedCorners copied;
  if (longest_fan(triangles, input.file_vertices) > LONG_FAN && link_surface(mesh, triangles)) {
    copied.origin.resize(input.file_vertices);
    std::iota(copied.origin.begin(), copied.origin.end(), 0u);
  } else {
    const auto handle = [&](std::uint32_t v) { return mesh.vertex_handle(v); };
    copied = example_support::add_with_copies(
        triangles, input.file_vertices,
        [&](const example_support::Triangle& t) {
          return mesh.add_face(handle(t[0]), handle(t[1]), handle(t[2])).is_valid();
        },
        [&](std::uint32_t v) { return mesh.is_isolated(handle(v)); },
        [&](std::uint32_t v) {
          const Mesh::Point point = mesh.point(handle(v));  // a copy: adding may move the points
          return static_cast<std::uint32_t>(mesh.add_vertex(point).idx());
        });
  }
  input.origin = std::move(copied.origin);
  input.copied_faces = copied.copied_faces;
  input.copied_vertices = copied.copied_vertices;
}

}  // namespace

std::vector<index_type> InputMesh::all_of(index_type v) const {
  std::vector<index_type> all{v};
  // A vertex beyond the file's range has no entry in `copies`, so the result is then just `v`
  // itself.
  if (v < copies.size()) all.insert(all.end(), copies[v].begin(), copies[v].end());
  return all;
}

InputMesh build_mesh(const example_support::FaceSet& faces) {
  InputMesh input;
  Mesh& mesh = input.mesh;
  input.file_vertices = faces.points.size();
  example_support::PreparedTriangles prepared = example_support::prepare_triangles(faces);
  input.degenerate_faces = prepared.degenerate;
  input.duplicate_faces = prepared.duplicate;
  input.reoriented_faces = prepared.reoriented;
  mesh.reserve(faces.points.size(), prepared.triangles.size() * 3 / 2, prepared.triangles.size());
  for (const example_support::Point& p : faces.points)
    mesh.add_vertex(Mesh::Point(p[0], p[1], p[2]));

  add_triangles(prepared.triangles, input);
  input.copies.resize(input.file_vertices);
  for (std::size_t v = input.file_vertices; v < input.origin.size(); ++v) {
    input.copies[input.origin[v]].push_back(static_cast<index_type>(v));
  }
  for (std::size_t v = 0; v < input.file_vertices; ++v) {
    if (mesh.is_isolated(mesh.vertex_handle(static_cast<unsigned>(v)))) ++input.unused_vertices;
  }
  return input;
}

Mesh mesh_of(const example_support::FaceSet& faces) { return build_mesh(faces).mesh; }

LoadedMesh load_mesh(const std::string& path, int grid, example_support::Progress& progress,
                     std::ostream& err, const char* program) {
  LoadedMesh loaded;
  if (path.empty()) {
    loaded.faces = example_support::pyramid_grid(grid);
    loaded.source = absl::StrCat("generated grid ", grid, "x", grid);
  } else {
    loaded.faces = example_support::read_input(path, progress, err, program);
    loaded.source = path;
  }
  const InputMesh& input = loaded.input = build_mesh(loaded.faces);
  // The values are positional, so their order must match the members of `InputReport`.
  loaded.described = {loaded.source,          input.file_vertices,   input.mesh.n_faces(),
                      loaded.faces.faces,     loaded.faces.polygons, input.unused_vertices,
                      input.degenerate_faces, input.duplicate_faces, input.reoriented_faces,
                      input.copied_faces,     input.copied_vertices};
  return loaded;
}

example_support::FileConstraints read_file_constraints(const std::string& path,
                                                       const InputMesh& input) {
  return example_support::on_mesh(example_support::read_constraints(path, input.file_vertices),
                                  input.origin, triangles_of(input.mesh));
}

}  // namespace example_openmesh
