/*
 * Builds the working mesh from a file or a generated grid, and keeps the link between the file's
 * vertex numbers and the mesh's. File vertices keep their numbers, and copies made to keep the
 * surface manifold are numbered after them; `origin` leads from a mesh vertex back to its file
 * vertex, `copies` the other way. Constraints given in file numbers are carried over to the mesh
 * through `origin`. The remaining functions flatten a mesh into plain arrays for code that doesn't
 * use OpenMesh.
 */
#include "input_mesh.h"

#include <array>

#include "absl/strings/str_cat.h"
#include "mesh_building.h"
#include "mesh_generator.h"
#include "mesh_readers.h"

namespace decimate {
namespace {

using vorel::index_type;

// Silences OpenMesh's own messages while the object lives: the program counts and reports.
class QuietOpenMesh {
 public:
  // `omerr()` is one stream for the whole process, so messages from other meshes are silenced too
  // until the destructor runs.
  QuietOpenMesh() { omerr().disable(); }
  ~QuietOpenMesh() { omerr().enable(); }
};

void count_unused(InputMesh& input) {
  // Stops at the file's vertices, so copies are not counted.
  for (std::size_t v = 0; v < input.file_vertices; ++v) {
    if (input.mesh.is_isolated(input.mesh.vertex_handle(static_cast<unsigned>(v)))) {
      ++input.unused_vertices;
    }
  }
}

}  // namespace

std::vector<index_type> InputMesh::all_of(index_type v) const {
  std::vector<index_type> all{v};
  // The vertex itself comes first, then its copies; an index beyond `copies` yields just itself.
  if (v < copies.size()) all.insert(all.end(), copies[v].begin(), copies[v].end());
  return all;
}

InputMesh build_mesh(const example_support::FaceSet& faces) {
  InputMesh input;
  Mesh& mesh = input.mesh;
  input.file_vertices = faces.points.size();
  const example_support::PreparedTriangles prepared = example_support::prepare_triangles(faces);
  input.degenerate_faces = prepared.degenerate;
  input.duplicate_faces = prepared.duplicate;
  input.reoriented_faces = prepared.reoriented;
  // In a closed triangle mesh each face has three edges, each shared by two faces: 12 triangles
  // have 18 edges. It is only a reservation, so an open mesh with more edges still fits.
  mesh.reserve(faces.points.size(), prepared.triangles.size() * 3 / 2, prepared.triangles.size());
  // Added in file order before any copy, so that the corner indices of the triangles are valid as
  // mesh handles.
  for (const example_support::Point& p : faces.points) mesh.add_vertex(Mesh::Point(p[0], p[1], p[2]));
  input.origin.resize(faces.points.size());
  for (std::size_t v = 0; v < faces.points.size(); ++v) input.origin[v] = static_cast<index_type>(v);
  input.copies.resize(faces.points.size());

  // `add_face` writes a message when it refuses a face, which the loop below expects and handles.
  QuietOpenMesh quiet;
  for (const example_support::Triangle& t : prepared.triangles) {
    std::array<Mesh::VertexHandle, 3> corners;
    for (int i = 0; i < 3; ++i) corners[i] = mesh.vertex_handle(t[i]);
    if (mesh.add_face(corners[0], corners[1], corners[2]).is_valid()) continue;
    // The face would make the surface non-manifold: it goes onto copies of the corners that other
    // faces hold. A corner in no face yet is taken as it is (a face of such corners always fits),
    // so that every file vertex in a face is in the mesh itself, where the map looks for it.
    for (int i = 0; i < 3; ++i) {
      if (mesh.is_isolated(corners[i])) continue;
      const Mesh::Point point = mesh.point(corners[i]);  // a copy: adding may move the points
      corners[i] = mesh.add_vertex(point);
      // Keeps `origin` as long as the mesh's vertex list. With 100 file vertices, the first copy,
      // say of vertex 7, becomes vertex 100: `origin[100]` is 7 and `copies[7]` holds 100.
      input.origin.push_back(t[i]);
      input.copies[t[i]].push_back(static_cast<index_type>(corners[i].idx()));
      ++input.copied_vertices;
    }
    mesh.add_face(corners[0], corners[1], corners[2]);
    ++input.copied_faces;
  }
  count_unused(input);
  return input;
}

InputMesh wrap_mesh(Mesh mesh) {
  InputMesh input;
  // The sizes are read before the mesh is moved away below. Without copies, the numbering is the
  // identity.
  input.file_vertices = mesh.n_vertices();
  input.origin.resize(mesh.n_vertices());
  for (std::size_t v = 0; v < mesh.n_vertices(); ++v) input.origin[v] = static_cast<index_type>(v);
  input.copies.resize(mesh.n_vertices());
  input.mesh = std::move(mesh);
  count_unused(input);
  return input;
}

LoadedMesh load_mesh(const std::string& path, int grid, example_support::Progress& progress,
                     std::ostream& err, const char* program) {
  LoadedMesh loaded;
  // An empty path selects the generated grid, which leaves `faces` empty and reports no progress.
  if (path.empty()) {
    loaded.input = wrap_mesh(generate_mesh(grid));
    loaded.source = absl::StrCat("generated grid ", grid, "x", grid);
    return loaded;
  }
  progress.start("reading");
  loaded.faces = example_support::read_mesh(path, [&](std::size_t done, std::size_t total) {
    progress.update(done, total);
  });
  for (const std::string& warning : loaded.faces.warnings) {
    err << program << ": warning: " << warning << "\n";
  }
  loaded.input = build_mesh(loaded.faces);
  loaded.source = path;
  progress.finish();
  return loaded;
}

std::vector<example_support::Triangle> triangles_of(const Mesh& mesh) {
  std::vector<example_support::Triangle> triangles;
  triangles.reserve(mesh.n_faces());
  for (Mesh::FaceHandle f : mesh.faces()) {
    example_support::Triangle t;
    int i = 0;
    // The corners keep the face's orientation, and the triangles follow the order of the faces.
    for (Mesh::VertexHandle v : mesh.fv_range(f)) t[i++] = static_cast<std::uint32_t>(v.idx());
    triangles.push_back(t);
  }
  return triangles;
}

example_support::OutputMesh arrays_of(const Mesh& mesh) {
  example_support::OutputMesh arrays;
  arrays.points.reserve(mesh.n_vertices());
  // Points go in vertex order, which is what the indices in `triangles` refer to.
  for (Mesh::VertexHandle v : mesh.vertices()) {
    const Mesh::Point& p = mesh.point(v);
    arrays.points.push_back({p[0], p[1], p[2]});
  }
  arrays.triangles = triangles_of(mesh);
  return arrays;
}

example_support::FileConstraints read_file_constraints(const std::string& path,
                                                       const InputMesh& input) {
  // The range limit is the file's vertex count, not the mesh's, which includes the copies.
  return example_support::on_mesh(example_support::read_constraints(path, input.file_vertices),
                                  input.origin, triangles_of(input.mesh));
}

}  // namespace decimate
