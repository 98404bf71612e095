#include "line_picture.h"

#include <cstddef>
#include <cstdint>

#include "absl/container/flat_hash_map.h"
#include "svg_picture.h"

namespace remesh {
namespace {

// Returns, for every line edge of `result`, the number of the input line it lies on: line edges
// joined at a vertex that ends exactly two of them share a line; lines are numbered in the order
// of their first edge.
std::vector<std::uint32_t> line_numbers(const Remeshing& result) {
  absl::flat_hash_map<index_type, int> degree;
  for (const LineEdge& edge : result.lines) ++degree[edge.a], ++degree[edge.b];
  // Union-find over the line edges, joined through their vertices of degree two.
  std::vector<std::size_t> parent(result.lines.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  absl::flat_hash_map<index_type, std::size_t> first_edge_at;
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    for (index_type v : {result.lines[i].a, result.lines[i].b}) {
      if (degree[v] != 2) continue;
      const auto [at, fresh] = first_edge_at.emplace(v, i);
      if (!fresh) parent[root(i)] = root(at->second);
    }
  }
  absl::flat_hash_map<std::size_t, std::uint32_t> number_of_root;
  std::vector<std::uint32_t> numbers(result.lines.size());
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    numbers[i] = number_of_root
                     .emplace(root(i), static_cast<std::uint32_t>(number_of_root.size()))
                     .first->second;
  }
  return numbers;
}

}  // namespace

std::string draw_lines(const example_support::OutputMesh& before,
                       const example_support::OutputMesh& after, const Remeshing& result,
                       std::optional<int> axis, const std::vector<std::string>& caption) {
  example_support::SvgPanel input{"input", before.points, before.triangles, {}, {}};
  example_support::SvgPanel output{"output", after.points, after.triangles, {}, {}};
  const std::vector<std::uint32_t> numbers = line_numbers(result);
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    input.marked_edges.push_back({result.lines[i].a, result.lines[i].b});
    input.marked_groups.push_back(numbers[i]);
    for (const OutputEdge& edge : result.answers[i]) {
      output.marked_edges.push_back(
          {static_cast<std::uint32_t>(edge[0]), static_cast<std::uint32_t>(edge[1])});
      output.marked_groups.push_back(numbers[i]);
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
