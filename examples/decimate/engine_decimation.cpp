#include "engine_decimation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "mesh_features.h"

namespace decimate {
namespace {

using Clock = std::chrono::steady_clock;
using vorel::index_type;

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The run's constraints as the library's lists, in the mesh's numbering.
struct Lists {
  vorel::ImmuableVertices immuable_vertices;
  vorel::ImmuableEdges immuable_edges;
  vorel::ForbiddenEdges forbidden_edges;
  vorel::ForbiddenTriangles forbidden_triangles;

  explicit Lists(const MeshConstraints& constraints) {
    for (index_type v : constraints.immutable_vertices) immuable_vertices.add(v);
    for (const auto& edge : constraints.immutable_edges) immuable_edges.add(edge);
    for (const auto& edge : constraints.forbidden_edges) forbidden_edges.add(edge);
    for (const auto& triangle : constraints.forbidden_triangles) forbidden_triangles.add(triangle);
  }
};

vorel::SimplifyOptions options_for(const MeshConstraints& constraints,
                                   const FeatureSetting& features, std::size_t target_vertices,
                                   const Limits& limits, bool edge_history) {
  vorel::SimplifyOptions options;
  if (limits.triangles) {
    options.target = {vorel::SimplifyTarget::Kind::TRIANGLES, static_cast<double>(*limits.triangles)};
  } else {
    options.target = {vorel::SimplifyTarget::Kind::VERTICES, static_cast<double>(target_vertices)};
  }
  if (limits.max_error) options.max_error = *limits.max_error;
  options.normal_limit_degrees = limits.normal_limit;
  if (limits.volume_placement) options.placement = vorel::SimplifyOptions::Placement::VOLUME;
  options.lock_border = constraints.lock_border;
  // Lines simplified along themselves are the program's, which the check asks for, and the
  // engine's own at the same angle, found on its double normals (a few more, perhaps, where thin
  // triangles make the program's float normals disagree), which only keep more vertices on lines.
  // Edges kept whole come as immutable edges, whose ends never move or go.
  if (features.angle && !features.keep_whole) {
    options.feature_angle_degrees = *features.angle;
    options.line_edges = &constraints.line_edges;
  }
  options.record_edges = edge_history;
  options.want_groups = true;
  return options;
}

// Through the edge history, an edge kept whole is never replaced: it resolves to itself.
void check_history(vorel::Simplifier& engine, const std::vector<std::array<index_type, 2>>& kept,
                   Decimation& result) {
  absl::flat_hash_map<std::array<index_type, 2>, index_type> index;
  const std::vector<std::array<index_type, 2>>& edges = engine.input_edges();
  for (index_type e = 0; e < edges.size(); ++e) index.emplace(edges[e], e);
  for (const auto& [a, b] : kept) {
    const auto found = index.find(std::array<index_type, 2>{std::min(a, b), std::max(a, b)});
    if (found == index.end()) continue;  // no edge of the mesh: the check reports it
    const vorel::SmallSet<index_type, 10>& now = engine.updated_edge(found->second);
    if (now.size() != 1 || now[0] != found->second) {
      result.history_violations.push_back(absl::StrCat("feature edge ", a, " ", b,
                                                       " was replaced or removed, by its history"));
    }
  }
}

// Fills the map, the kept vertices, the groups and the output arrays from the engine's result.
// The engine's copies (where fans of triangles meet at a vertex, which OpenMesh's mesh holds) follow
// the mesh's vertices in the map, resolved through the engine's table.
void take_result(vorel::Simplifier& engine, vorel::SimplifyResult& simplified,
                 EngineDecimation& run) {
  Decimation& result = run.decimation;
  const std::size_t n = result.input_vertices;
  run.copy_origins = std::move(simplified.copy_origins);
  result.vertex_map.assign(simplified.vertex_map.begin(), simplified.vertex_map.end());
  result.vertex_map.resize(n + run.copy_origins.size(), -1);
  result.kept.assign(result.vertex_map.size(), false);
  std::vector<long long> output_of(n + run.copy_origins.size(), -1);
  for (std::size_t o = 0; o < simplified.kept_vertices.size(); ++o) {
    output_of[simplified.kept_vertices[o]] = static_cast<long long>(o);
    result.kept[simplified.kept_vertices[o]] = true;
  }
  for (std::size_t c = n; c < result.vertex_map.size(); ++c) {
    const std::optional<index_type> now = engine.updated_vertex(static_cast<index_type>(c));
    result.vertex_map[c] = now ? output_of[*now] : -1;
  }
  result.group_offsets = std::move(simplified.group_offsets);
  result.group_vertices = std::move(simplified.group_vertices);
  example_support::OutputMesh& output = run.output;
  output.points.resize(simplified.positions.size() / 3);
  for (std::size_t v = 0; v < output.points.size(); ++v) {
    for (int i = 0; i < 3; ++i) {
      output.points[v][i] = static_cast<float>(simplified.positions[3 * v + i]);
    }
  }
  output.triangles.resize(simplified.triangles.size() / 3);
  std::copy(simplified.triangles.begin(), simplified.triangles.end(), output.triangles[0].data());
  result.output_vertices = output.points.size();
  result.output_faces = output.triangles.size();
}

}  // namespace

EngineDecimation decimate_with_engine(const example_support::OutputMesh& input,
                                      const MeshConstraints& constraints,
                                      const FeatureSetting& features, std::size_t target_vertices,
                                      const Limits& limits, bool edge_history,
                                      const std::function<void(double)>& progress,
                                      bool constrained) {
  EngineDecimation run;
  Decimation& result = run.decimation;
  result.input_vertices = input.points.size();
  result.input_faces = input.triangles.size();
  const MeshConstraints none;
  const MeshConstraints& applied = constrained ? constraints : none;
  if (applied.lock_border) result.border_vertices = example_support::border_vertices(input.triangles);

  const Lists lists(applied);
  vorel::SimplifyOptions options = options_for(
      applied, constrained ? features : FeatureSetting{}, target_vertices, limits, edge_history);
  options.immuable_vertices = &lists.immuable_vertices;
  options.immuable_edges = &lists.immuable_edges;
  options.forbidden_edges = &lists.forbidden_edges;
  options.forbidden_triangles = &lists.forbidden_triangles;
  if (progress) {
    options.progress = [&progress](double done) {
      progress(done);
      return true;
    };
  }
  vorel::SimplifyMesh mesh;
  mesh.positions_float = input.points.empty() ? nullptr : input.points[0].data();
  mesh.vertex_count = input.points.size();
  mesh.triangles = input.triangles.empty() ? nullptr : input.triangles[0].data();
  mesh.triangle_count = input.triangles.size();

  vorel::Simplifier engine;
  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_seconds();
  vorel::SimplifyResult simplified = engine.simplify(mesh, options);
  result.decimating_cpu_seconds = cpu_seconds() - cpu_start;
  result.decimating_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.report = simplified.report;
  result.unused_vertices = run.report.unreferenced;
  result.collapses = run.report.collapses;
  result.resolving_seconds = run.report.seconds_resolving;
  if (edge_history) check_history(engine, applied.immutable_edges, result);
  take_result(engine, simplified, run);
  return run;
}

}  // namespace decimate
