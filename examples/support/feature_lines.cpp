/*
 * Turns features into constraints for a decimation and afterwards tests whether the lines came
 * through it. The check treats the line edges as a graph: it counts the line edges at each input
 * vertex, maps every edge to output vertices, and compares the counts that remain. Its passes add
 * to one list, so a single damaged line can be reported more than once.
 */
#include "feature_lines.h"

#include <algorithm>
#include <cassert>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"

namespace example_support {
namespace {

std::array<long long, 2> edge(long long a, long long b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

void add_features(const MeshFeatures& features, FeatureLines mode, MeshConstraints& constraints) {
  auto& edges = mode == FeatureLines::KEPT ? constraints.immutable_edges : constraints.line_edges;
  // Appends without looking for duplicates, so constraints already present stay and repeated calls
  // add up.
  edges.insert(edges.end(), features.edges.begin(), features.edges.end());
  constraints.immutable_vertices.insert(constraints.immutable_vertices.end(),
                                        features.vertices.begin(), features.vertices.end());
}

std::size_t add_features_at(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                            double angle_degrees, bool keep_whole, MeshConstraints& constraints) {
  const MeshFeatures features = find_mesh_features(points, triangles, angle_degrees);
  add_features(features, keep_whole ? FeatureLines::KEPT : FeatureLines::SIMPLIFIED, constraints);
  return features.vertices.size();
}

std::vector<std::string> check_feature_lines(
    const std::vector<Point>& input_points, const std::vector<Point>& output_points,
    const std::vector<Triangle>& output_triangles,
    const std::vector<std::array<std::uint32_t, 2>>& line_edges,
    const std::vector<long long>& vertex_map, const std::vector<bool>& kept,
    const std::vector<std::uint32_t>& names) {
  // Only the sizes are asserted; the range of the map's values is the caller's duty, which
  // check_decimation meets by checking the map first.
  assert(vertex_map.size() == input_points.size() && kept.size() == input_points.size());
  std::vector<std::string> faults;
  if (line_edges.empty()) return faults;
  const auto name = [&](std::uint32_t v) { return v < names.size() ? names[v] : v; };
  std::vector<std::uint32_t> degree(input_points.size(), 0);
  // Each edge must be listed once: a repeat would count twice here but once in the set of output
  // line edges, and look like a lost edge.
  for (const auto& [a, b] : line_edges) ++degree[a], ++degree[b];
  const auto on_line = [&](long long v) { return degree[v] > 0; };
  // The output vertex each line vertex went to must be a line vertex kept where it was.
  std::vector<long long> kept_as(output_points.size(), -1);
  // Inverts the map for kept vertices; -1 remains where an output vertex has no kept source.
  for (std::size_t v = 0; v < kept.size(); ++v) {
    if (kept[v] && vertex_map[v] >= 0) kept_as[vertex_map[v]] = static_cast<long long>(v);
  }
  for (std::uint32_t v = 0; v < degree.size(); ++v) {
    if (!on_line(v)) continue;
    const long long to = vertex_map[v];
    if (to < 0) {
      faults.push_back(absl::StrCat("feature line vertex ", name(v), " was removed"));
      continue;
    }
    const long long source = kept_as[to];
    // The sign test must come first, as on_line and input_points are indexed with source.
    if (source < 0 || !on_line(source) || output_points[to] != input_points[source]) {
      faults.push_back(absl::StrCat("feature line vertex ", name(v), " went to output vertex ", to,
                                    ", which is not a vertex of a line at its input position"));
    }
  }
  absl::flat_hash_set<std::array<long long, 2>> output_edges, output_line_edges;
  for (const Triangle& t : output_triangles) {
    for (int i = 0; i < 3; ++i) output_edges.insert(edge(t[i], t[(i + 1) % 3]));
  }
  for (const auto& [a, b] : line_edges) {
    const long long to_a = vertex_map[a], to_b = vertex_map[b];
    // Removed ends were reported above, and equal ends mean the edge shrank to a point, which is
    // allowed.
    if (to_a < 0 || to_b < 0 || to_a == to_b) continue;
    if (!output_edges.contains(edge(to_a, to_b))) {
      faults.push_back(absl::StrCat("feature line edge ", name(a), " ", name(b),
                                    " is broken: output vertices ", to_a, " and ", to_b,
                                    " share no edge"));
    }
    // A broken edge is entered as well, so the count below doesn't report the same break again.
    output_line_edges.insert(edge(to_a, to_b));
  }
  // Two stretches of line that end on one output edge, or a line folded back onto itself, leave
  // a vertex fewer line edges than it had.
  std::vector<std::uint32_t> degree_now(output_points.size(), 0);
  // In a ring 0-1-2-3, merging 1 into 0 and 2 into 3 sends edges 1-2 and 3-0 to the same output
  // edge. The set holds it once, so vertex 0 had 2 line edges and has 1.
  for (const auto& [a, b] : output_line_edges) ++degree_now[a], ++degree_now[b];
  for (std::size_t o = 0; o < degree_now.size(); ++o) {
    const long long source = kept_as[o];
    if (source < 0 || !on_line(source) || degree_now[o] == degree[source]) continue;
    faults.push_back(absl::StrCat("feature line vertex ", name(static_cast<std::uint32_t>(source)),
                                  " had ", degree[source], " line edges, has ", degree_now[o]));
  }
  return faults;
}

}  // namespace example_support
