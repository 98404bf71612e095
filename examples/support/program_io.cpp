/*
 * Moves a run's data between files and memory. The input becomes a `FaceSet`, the outputs are
 * planned in one `OutputFiles` and filled later, and a vertex map ties the input numbering to the
 * output's. That map is printed as it stands, inverted into offsets and vertices that then become
 * text, or followed back to find each output vertex's colour. Warnings go to the caller's stream
 * and stop nothing.
 */
#include "program_io.h"

#include <numeric>

#include "absl/strings/str_cat.h"
#include "mesh_readers.h"

namespace example_support {

FaceSet read_input(const std::string& path, Progress& progress, std::ostream& err,
                   const char* program) {
  progress.start("reading");
  FaceSet faces =
      read_mesh(path, [&](std::size_t done, std::size_t total) { progress.update(done, total); });
  for (const std::string& warning : faces.warnings) {
    err << program << ": warning: " << warning << "\n";
  }
  // The phase is still open on return: the next `start`, a `finish` or the destructor of
  // `progress` ends it.
  return faces;
}

OutputFiles plan_outputs(const CommonOptions& options, const std::vector<ExtraOutput>& extra,
                         const char* program, std::ostream& err) {
  OutputFiles outputs({options.input, options.constraints});
  if (!options.output.empty()) {
    if (format_of(options.output) == MeshFormat::STL && !options.map.empty()) {
      err << program << ": warning: " << options.output
          << ": STL keeps no vertex numbering; the vertex map's output indices name the vertices "
             "of the output mesh, which a reader of the STL file numbers its own way\n";
    }
    outputs.add(options.output, "mesh");
  }
  if (!options.map.empty()) outputs.add(options.map, "vertex map");
  for (const auto& [path, what] : extra) {
    if (!path.empty()) outputs.add(path, what);
  }
  if (!options.svg.empty()) outputs.add(options.svg, "picture");
  return outputs;
}

std::string vertex_map_text(const std::vector<long long>& vertex_map, std::size_t file_vertices) {
  std::string text;
  text.reserve(file_vertices * 8);
  for (std::size_t v = 0; v < file_vertices; ++v) absl::StrAppend(&text, vertex_map[v], "\n");
  return text;
}

void invert_vertex_map(const std::vector<long long>& vertex_map, std::size_t output_vertices,
                       std::vector<std::uint32_t>& offsets, std::vector<std::uint32_t>& vertices) {
  // A counting sort by output vertex. Counts are stored one place late, so the running sum turns
  // them into group starts: the map {1, 0, -1, 1} with two output vertices counts {0, 1, 2}, which
  // sums to offsets {0, 1, 3} and gives vertices {1, 0, 3}.
  offsets.assign(output_vertices + 1, 0);
  for (long long o : vertex_map) {
    if (o >= 0) ++offsets[o + 1];
  }
  std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
  vertices.resize(offsets.back());
  // The write positions advance in a copy, since `offsets` must keep the starts. Visiting v in
  // rising order is what makes each group ascending.
  std::vector<std::uint32_t> next(offsets.begin(), offsets.end() - 1);
  for (std::size_t v = 0; v < vertex_map.size(); ++v) {
    if (vertex_map[v] >= 0) vertices[next[vertex_map[v]]++] = static_cast<std::uint32_t>(v);
  }
}

std::string groups_text(const std::vector<std::uint32_t>& offsets,
                        const std::vector<std::uint32_t>& vertices, std::size_t file_vertices) {
  std::string text;
  text.reserve(vertices.size() * 8 + offsets.size());
  for (std::size_t group = 0; group + 1 < offsets.size(); ++group) {
    // Stays empty until a vertex is printed, so skipped copies leave no stray space: with five
    // file vertices, the group {1, 3, 7} gives "1 3".
    const char* separator = "";
    for (std::uint32_t k = offsets[group]; k < offsets[group + 1]; ++k) {
      if (vertices[k] >= file_vertices) continue;
      absl::StrAppend(&text, separator, vertices[k]);
      separator = " ";
    }
    text += '\n';
  }
  return text;
}

void carry_attributes(OutputMesh& output, const FaceSet& faces,
                      const std::vector<long long>& vertex_map, const std::vector<bool>& kept,
                      const std::vector<std::uint32_t>& origin) {
  if (faces.has_normals) output.normals = vertex_normals(output.points, output.triangles);
  if (faces.colours.empty() && faces.texcoords.empty()) return;
  std::vector<std::uint32_t> file_vertex(output.points.size(), 0);
  for (std::size_t v = 0; v < vertex_map.size(); ++v) {
    // Several input vertices can map to one output vertex; without the `kept` test the last of
    // them would decide its colour. `origin` leads a copy back to the file vertex that holds the
    // attributes.
    if (kept[v]) file_vertex[vertex_map[v]] = origin[v];
  }
  for (std::uint32_t v : file_vertex) {
    if (!faces.colours.empty()) output.colours.push_back(faces.colours[v]);
    if (!faces.texcoords.empty()) output.texcoords.push_back(faces.texcoords[v]);
  }
}

void write_mesh(OutputFiles& outputs, const std::string& path, const OutputMesh& mesh,
                const char* program, std::ostream& err) {
  const MeshFormat format = format_of(path);
  for (const std::string& warning : dropped_attributes(mesh, format, path)) {
    err << program << ": warning: " << warning << "\n";
  }
  outputs.write(path, encode_mesh(mesh, format));
}

}  // namespace example_support
