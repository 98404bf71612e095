/*
 * Turns a face set into an OpenMesh mesh together with the bookkeeping that ties its vertices back
 * to the file's numbering. The prepared triangles are added one by one, and a refused triangle
 * goes in on appended copies of corners. The vertex-to-file map that results is then inverted, so
 * lookups work in both directions. Loading wraps this for a path or a generated grid, and
 * constraints are read in file numbering and spread over the copies.
 */
#include "input_mesh.h"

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
  // The edge count is that of a closed surface, where two triangles share each edge: 12 triangles
  // give 18 edges.
  mesh.reserve(faces.points.size(), prepared.triangles.size() * 3 / 2, prepared.triangles.size());
  for (const example_support::Point& p : faces.points)
    mesh.add_vertex(Mesh::Point(p[0], p[1], p[2]));

  // A refused face is an expected outcome here, so OpenMesh's complaints stay off until this
  // function returns.
  QuietOpenMesh quiet;
  const auto handle = [&](std::uint32_t v) { return mesh.vertex_handle(v); };
  example_support::CopiedCorners copied = example_support::add_with_copies(
      prepared.triangles, faces.points.size(),
      [&](const example_support::Triangle& t) {
        // An invalid handle means OpenMesh refused the face, which would make the mesh
        // non-manifold.
        return mesh.add_face(handle(t[0]), handle(t[1]), handle(t[2])).is_valid();
      },
      [&](std::uint32_t v) { return mesh.is_isolated(handle(v)); },
      [&](std::uint32_t v) {
        const Mesh::Point point = mesh.point(handle(v));  // a copy: adding may move the points
        return static_cast<std::uint32_t>(mesh.add_vertex(point).idx());
      });
  input.origin = std::move(copied.origin);
  input.copied_faces = copied.copied_faces;
  input.copied_vertices = copied.copied_vertices;
  input.copies.resize(input.file_vertices);
  // Inverts `origin` for the appended vertices. With 5 file vertices and `origin[5]` and
  // `origin[6]` both 2, `copies[2]` becomes {5, 6} and `all_of(2)` gives {2, 5, 6}.
  for (std::size_t v = input.file_vertices; v < input.origin.size(); ++v) {
    input.copies[input.origin[v]].push_back(static_cast<index_type>(v));
  }
  // Must follow the adding of faces, since until then every vertex is isolated.
  for (std::size_t v = 0; v < input.file_vertices; ++v) {
    if (mesh.is_isolated(handle(static_cast<std::uint32_t>(v)))) ++input.unused_vertices;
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
