#include "line_picture.h"

#include "svg_picture.h"

namespace remesh {

std::string draw_lines(const example_support::OutputMesh& before,
                       const example_support::OutputMesh& after, const Remeshing& result,
                       std::optional<int> axis, const std::vector<std::string>& caption) {
  example_support::SvgPanel input{"input", before.points, before.triangles, {}, {}};
  example_support::SvgPanel output{"output", after.points, after.triangles, {}, {}};
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    input.marked_edges.push_back({result.lines[i].a, result.lines[i].b});
    for (const OutputEdge& edge : result.answers[i]) {
      output.marked_edges.push_back(
          {static_cast<std::uint32_t>(edge[0]), static_cast<std::uint32_t>(edge[1])});
    }
  }
  for (index_type v : result.immuable) {
    input.marked_vertices.push_back(v);
    if (result.vertex_map[v] >= 0) {
      output.marked_vertices.push_back(static_cast<std::uint32_t>(result.vertex_map[v]));
    }
  }
  return example_support::render_svg(input, output, caption, axis);
}

}  // namespace remesh
