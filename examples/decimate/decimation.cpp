#include "decimation.h"

#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <chrono>
#include <ctime>
#include <optional>

#include "absl/strings/str_cat.h"

namespace decimate {
namespace {

using Clock = std::chrono::steady_clock;
using Decimater = OpenMesh::Decimater::DecimaterT<Mesh>;
using Quadric = OpenMesh::Decimater::ModQuadricT<Mesh>;
using Constrained = ModConstraintsT<Mesh>;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Returns the processor time of the process, which a busy machine disturbs less than the wall
// clock.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Removes the deleted elements of `mesh` and returns, for every vertex handle before, its index
// after, or -1 for a deleted vertex. OpenMesh compacts by moving the last vertices into the holes,
// so the order changes; a temporary property follows the vertices to tell where each went.
std::vector<long long> collect_garbage(Mesh& mesh) {
  OpenMesh::VPropHandleT<int> before;
  mesh.add_property(before);
  for (Mesh::VertexHandle vertex : mesh.vertices()) mesh.property(before, vertex) = vertex.idx();
  std::vector<long long> after(mesh.n_vertices(), -1);
  mesh.garbage_collection();
  for (Mesh::VertexHandle vertex : mesh.vertices())
    after[mesh.property(before, vertex)] = vertex.idx();
  mesh.remove_property(before);
  return after;
}

// Returns whether output vertices `a` and `b` share an edge.
bool has_edge(const Mesh& mesh, long long a, long long b) {
  return mesh
      .find_halfedge(mesh.vertex_handle(static_cast<unsigned>(a)),
                     mesh.vertex_handle(static_cast<unsigned>(b)))
      .is_valid();
}

bool has_face(const Mesh& mesh, long long a, long long b, long long c) {
  const Mesh::VertexHandle va = mesh.vertex_handle(static_cast<unsigned>(a));
  const Mesh::VertexHandle vb = mesh.vertex_handle(static_cast<unsigned>(b));
  const Mesh::VertexHandle vc = mesh.vertex_handle(static_cast<unsigned>(c));
  for (Mesh::HalfedgeHandle h : {mesh.find_halfedge(va, vb), mesh.find_halfedge(vb, va)}) {
    if (h.is_valid() && !mesh.is_boundary(h) &&
        mesh.to_vertex_handle(mesh.next_halfedge_handle(h)) == vc) {
      return true;
    }
  }
  return false;
}

}  // namespace

Decimation decimate_mesh(Mesh& mesh, const Constraints& constraints, std::size_t target_vertices,
                         bool edge_history, OpenMesh::Decimater::Observer* observer) {
  Decimation result;
  result.input_vertices = mesh.n_vertices();
  result.input_faces = mesh.n_faces();
  if (constraints.lock_border) {
    for (Mesh::VertexHandle vertex : mesh.vertices()) {
      if (mesh.is_boundary(vertex) && !mesh.is_isolated(vertex)) {
        result.border_vertices.push_back(vertex.idx());
      }
    }
  }

  // The status flags must outlive the decimater, which releases its own request.
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_face_status();
  Decimater decimater(mesh);
  Quadric::Handle quadric;
  Constrained::Handle handle;
  decimater.add(quadric);
  decimater.add(handle);
  Constrained& module = decimater.module(handle);
  module.set_record_edges(edge_history);
  if (constraints.lock_border) {
    module.set_border_constraint(Constrained::BORDER_CONSTRAINT::KEEP_VERTICES);
  }
  for (index_type vertex : constraints.immuable_vertices) module.add_immuable_vertex(vertex);
  for (const auto& [a, b] : constraints.immuable_edges) module.add_immuable_edge(a, b);
  for (const auto& [a, b] : constraints.forbidden_edges) module.add_forbidden_edge(a, b);
  for (const auto& [a, b, c] : constraints.forbidden_triangles)
    module.add_forbidden_triangle(a, b, c);
  if (observer != nullptr) decimater.set_observer(observer);

  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_seconds();
  decimater.initialize();
  if (target_vertices < mesh.n_vertices()) decimater.decimate_to(target_vertices);
  result.decimating_cpu_seconds = cpu_seconds() - cpu_start;
  result.decimating_seconds = seconds(Clock::now() - start);
  module.release_locks();
  result.recording_seconds = seconds(module.recording_time());
  result.collapses = module.collapses();
  for (int kind = 0; kind < CONSTRAINT_KINDS; ++kind) {
    result.vetoes[kind] = module.vetoes(static_cast<ConstraintKind>(kind));
  }

  // Through the edge history, a feature edge is never replaced: it resolves to itself, alive.
  if (edge_history) {
    for (index_type edge : constraints.immuable_edge_indices) {
      const vorel::SmallSet<index_type, 10>& now = module.updated_edge(edge);
      if (now.size() != 1 || now[0] != edge || mesh.status(mesh.edge_handle(edge)).deleted()) {
        result.history_violations.push_back(
            absl::StrCat("feature edge ", edge, " was replaced or removed, by its history"));
      }
    }
  }

  const std::vector<long long> compaction = collect_garbage(mesh);
  result.output_vertices = mesh.n_vertices();
  result.output_faces = mesh.n_faces();

  // Every input vertex goes through the modifier to the vertex it survives in, then through the
  // compaction to the output numbering.
  const Clock::time_point resolve_start = Clock::now();
  result.vertex_map.resize(result.input_vertices);
  result.kept.resize(result.input_vertices);
  for (index_type vertex = 0; vertex < result.input_vertices; ++vertex) {
    const std::optional<index_type> now = module.updated_vertex(vertex);
    result.vertex_map[vertex] = now ? compaction[*now] : -1;
    result.kept[vertex] = now == vertex;
  }
  result.resolving_seconds = seconds(Clock::now() - resolve_start);

  mesh.release_vertex_status();
  mesh.release_edge_status();
  mesh.release_face_status();
  return result;
}

double decimate_baseline(const Mesh& mesh, std::size_t target_vertices,
                         std::size_t& output_vertices) {
  Mesh copy = mesh;
  Decimater decimater(copy);
  Quadric::Handle quadric;
  decimater.add(quadric);
  const double start = cpu_seconds();
  decimater.initialize();
  std::size_t collapses = 0;
  if (target_vertices < copy.n_vertices()) collapses = decimater.decimate_to(target_vertices);
  const double elapsed = cpu_seconds() - start;
  output_vertices = copy.n_vertices() - collapses;
  return elapsed;
}

std::vector<std::string> check_decimation(const std::vector<Mesh::Point>& input_points,
                                          const Mesh& output, const Constraints& constraints,
                                          const Decimation& decimation) {
  std::vector<std::string> faults = decimation.history_violations;
  const std::vector<long long>& map = decimation.vertex_map;
  const auto n_out = static_cast<long long>(output.n_vertices());

  // The map: values in range, and the kept vertices are the output vertices, one each, unmoved.
  std::vector<index_type> kept_for(output.n_vertices(), vorel::NO_INDEX);
  bool map_in_range = map.size() == input_points.size() && decimation.kept.size() == map.size();
  for (std::size_t v = 0; map_in_range && v < map.size(); ++v) {
    if (map[v] < -1 || map[v] >= n_out) {
      faults.push_back(absl::StrCat("vertex map: input vertex ", v, " maps to ", map[v],
                                    ", not an output vertex"));
      map_in_range = false;
    } else if (decimation.kept[v]) {
      if (map[v] < 0) {
        faults.push_back(absl::StrCat("vertex map: kept input vertex ", v, " maps to -1"));
      } else if (kept_for[map[v]] != vorel::NO_INDEX) {
        faults.push_back(absl::StrCat("vertex map: input vertices ", kept_for[map[v]], " and ", v,
                                      " are both kept as output vertex ", map[v]));
      } else {
        kept_for[map[v]] = static_cast<index_type>(v);
        if (output.point(output.vertex_handle(static_cast<unsigned>(map[v]))) != input_points[v]) {
          faults.push_back(absl::StrCat("vertex map: kept input vertex ", v,
                                        " is not at its position in output vertex ", map[v]));
        }
      }
    }
  }
  if (!map_in_range) {
    if (map.size() != input_points.size() || decimation.kept.size() != map.size()) {
      faults.push_back("vertex map: not one entry per input vertex");
    }
    return faults;  // the checks below read the map
  }
  for (std::size_t o = 0; o < kept_for.size(); ++o) {
    if (kept_for[o] == vorel::NO_INDEX) {
      faults.push_back(absl::StrCat("vertex map: output vertex ", o, " is no kept input vertex"));
    }
  }

  const auto check_immuable = [&](index_type v, const char* what) {
    if (!decimation.kept[v] || map[v] < 0) {
      faults.push_back(absl::StrCat(what, " ", v, " did not survive"));
    } else if (output.point(output.vertex_handle(static_cast<unsigned>(map[v]))) !=
               input_points[v]) {
      faults.push_back(absl::StrCat(what, " ", v, " moved"));
    }
  };
  for (index_type v : decimation.border_vertices) check_immuable(v, "border vertex");
  for (index_type v : constraints.immuable_vertices) check_immuable(v, "immutable vertex");
  for (const auto& [a, b] : constraints.immuable_edges) {
    if (map[a] < 0 || map[b] < 0 || !decimation.kept[a] || !decimation.kept[b] ||
        !has_edge(output, map[a], map[b])) {
      faults.push_back(absl::StrCat("feature edge ", a, " ", b, " is gone"));
    }
  }
  for (const auto& [a, b] : constraints.forbidden_edges) {
    if (map[a] < 0 || map[b] < 0) continue;
    if (map[a] == map[b] || has_edge(output, map[a], map[b])) {
      faults.push_back(absl::StrCat("forbidden edge ", a, " ", b, " exists in the output"));
    }
  }
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    if (map[a] < 0 || map[b] < 0 || map[c] < 0) continue;
    if (map[a] == map[b] || map[b] == map[c] || map[a] == map[c]) continue;
    if (has_face(output, map[a], map[b], map[c])) {
      faults.push_back(
          absl::StrCat("forbidden triangle ", a, " ", b, " ", c, " exists in the output"));
    }
  }
  return faults;
}

}  // namespace decimate
