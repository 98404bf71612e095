#include "decimation.h"

#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>

#include "absl/strings/str_cat.h"
#include "decimation_check.h"
#include "input_mesh.h"
#include "program_io.h"
#include "judging_decimater.h"
#include "shape_guard.h"
#include "vertex_names.h"

namespace decimate {
namespace {

using Clock = std::chrono::steady_clock;
using Decimater = JudgingDecimaterT<Mesh>;
using Quadric = OpenMesh::Decimater::ModQuadricT<Mesh>;
using Flipping = OpenMesh::Decimater::ModNormalFlippingT<Mesh>;
using Guard = ModShapeGuardT<Mesh>;
using Constrained = ModConstraintsT<Mesh>;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Returns the processor time of the process, which a busy machine disturbs less than the wall
// clock.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Coordinates near 1e20 and beyond, or below 1e-19, put the squares that every area, normal and
// angle test computes outside the range of a float: they overflow or vanish, and no collapse is
// ever judged sound. Such a mesh is decimated at a scale of a power of two that brings its largest
// coordinate near 1. A collapse keeps the vertex it keeps where it is, so afterwards every vertex
// takes back its own input position, bit for bit, whatever the scaling rounded.
class ScaledPositions {
 public:
  explicit ScaledPositions(Mesh& mesh) : mesh_(mesh) {
    float largest = 0.0f;
    for (Mesh::VertexHandle vertex : mesh.vertices()) {
      for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(mesh.point(vertex)[i]));
    }
    int exponent = 0;
    std::frexp(largest, &exponent);
    if (largest == 0.0f || std::abs(exponent) <= kSafeExponent) return;
    mesh.add_property(original_);
    for (Mesh::VertexHandle vertex : mesh.vertices()) {
      Mesh::Point& point = mesh.point(vertex);
      mesh.property(original_, vertex) = point;
      for (int i = 0; i < 3; ++i) point[i] = std::ldexp(point[i], -exponent);
    }
    scaled_ = true;
  }
  ScaledPositions(const ScaledPositions&) = delete;
  ScaledPositions& operator=(const ScaledPositions&) = delete;

  // Gives every vertex left its input position back; the positions follow the vertices through
  // garbage collection.
  void restore() {
    if (!scaled_) return;
    for (Mesh::VertexHandle vertex : mesh_.vertices()) {
      mesh_.point(vertex) = mesh_.property(original_, vertex);
    }
    mesh_.remove_property(original_);
    scaled_ = false;
  }

 private:
  // Within 2^50 and 2^-50 of 1, squares and their products stay well inside a float's range.
  static constexpr int kSafeExponent = 50;

  Mesh& mesh_;
  OpenMesh::VPropHandleT<Mesh::Point> original_;
  bool scaled_ = false;
};

// Turns the constraints into the module's: border, immutable vertices and edges, forbidden edges
// and triangles.
void set_up_module(Constrained& module, const MeshConstraints& constraints, bool edge_history) {
  module.set_record_edges(edge_history);
  if (constraints.lock_border) {
    module.set_border_constraint(Constrained::BORDER_CONSTRAINT::KEEP_VERTICES);
  }
  for (index_type vertex : constraints.immutable_vertices) module.add_immuable_vertex(vertex);
  for (const auto& [a, b] : constraints.immutable_edges) module.add_immuable_edge(a, b);
  for (const auto& [a, b] : constraints.line_edges) module.add_line_edge(a, b);
  for (const auto& [a, b] : constraints.forbidden_edges) module.add_forbidden_edge(a, b);
  for (const auto& [a, b, c] : constraints.forbidden_triangles)
    module.add_forbidden_triangle(a, b, c);
}

// The modules that rank collapses and guard the shape of the result. The normal-flipping module
// and the guard walk the faces around the removed vertex, so they are the decimater's last judges,
// asked about a vertex's best collapses only.
struct ShapeModules {
  explicit ShapeModules(Mesh& mesh) : flipping(mesh), guard(mesh) {}
  Quadric::Handle quadric;
  Flipping flipping;
  Guard guard;
};

// Adds the quadric module, with its error bound, and makes the normal-flipping module (unless the
// normal limit lets everything through) and the guard against new folds and flattened triangles,
// which keeps the promise of the check, its last judges.
void add_shape_modules(Decimater& decimater, ShapeModules& modules, const Limits& limits) {
  Quadric::Handle& quadric = modules.quadric;
  decimater.add(quadric);
  // A quadric module with a bound stays the one that ranks the collapses; the bound only vetoes.
  if (limits.max_error) decimater.module(quadric).set_max_err(*limits.max_error, false);
  if (limits.normal_limit < 180.0) {
    modules.flipping.set_max_normal_deviation(limits.normal_limit);
    decimater.add_last_judge(modules.flipping);
  }
  decimater.add_last_judge(modules.guard);
}

// Runs the decimation to `target_vertices` (counting the vertices in no face on top) or
// `limits.triangles`, whichever comes first.
void run_decimater(Decimater& decimater, const Mesh& mesh, std::size_t target_vertices,
                   std::size_t unused, const Limits& limits) {
  decimater.initialize();
  const std::size_t vertices = target_vertices + unused;
  if (limits.triangles) {
    if (*limits.triangles < mesh.n_faces()) decimater.decimate_to_faces(vertices, *limits.triangles);
  } else if (vertices < mesh.n_vertices()) {
    decimater.decimate_to(vertices);
  }
}

std::size_t count_unused(const Mesh& mesh) {
  return static_cast<std::size_t>(
      std::count_if(mesh.vertices().begin(), mesh.vertices().end(),
                    [&](Mesh::VertexHandle vertex) { return mesh.is_isolated(vertex); }));
}

// Deletes the vertices in no face that no constraint keeps; returns whether each was deleted.
std::vector<bool> remove_unused(Mesh& mesh, const MeshConstraints& constraints) {
  std::vector<bool> keep(mesh.n_vertices(), false), removed(mesh.n_vertices(), false);
  for (index_type vertex : constraints.immutable_vertices) keep[vertex] = true;
  for (Mesh::VertexHandle vertex : mesh.vertices()) {
    if (!mesh.status(vertex).deleted() && mesh.is_isolated(vertex) && !keep[vertex.idx()]) {
      mesh.delete_vertex(vertex);
      removed[vertex.idx()] = true;
    }
  }
  return removed;
}

// Through the edge history, a feature edge kept whole is never replaced: it resolves to itself,
// alive.
void check_history(const Constrained& module, const Mesh& mesh,
                   const std::vector<index_type>& immutable_edges, Decimation& result) {
  for (index_type edge : immutable_edges) {
    const vorel::SmallSet<index_type, 10>& now =
        const_cast<Constrained&>(module).updated_edge(edge);
    if (now.size() != 1 || now[0] != edge || mesh.status(mesh.edge_handle(edge)).deleted()) {
      result.history_violations.push_back(
          absl::StrCat("feature edge ", edge, " was replaced or removed, by its history"));
    }
  }
}

// Every input vertex goes through the modifier to the vertex it survives in, then through the
// compaction to the output numbering.
void build_vertex_map(Constrained& module, const std::vector<long long>& compaction,
                      const std::vector<bool>& removed, Decimation& result) {
  const Clock::time_point start = Clock::now();
  result.vertex_map.resize(result.input_vertices);
  result.kept.resize(result.input_vertices);
  for (index_type vertex = 0; vertex < result.input_vertices; ++vertex) {
    const std::optional<index_type> now = module.updated_vertex(vertex);
    result.vertex_map[vertex] = now ? compaction[*now] : -1;
    result.kept[vertex] = now == vertex && !removed[vertex];
  }
  result.resolving_seconds = seconds(Clock::now() - start);
}

}  // namespace

Decimation decimate_mesh(Mesh& mesh, const MeshConstraints& constraints, std::size_t target_vertices,
                         bool edge_history, OpenMesh::Decimater::Observer* observer,
                         const Limits& limits) {
  Decimation result;
  result.input_vertices = mesh.n_vertices();
  result.input_faces = mesh.n_faces();
  result.unused_vertices = count_unused(mesh);
  if (constraints.lock_border) {
    for (Mesh::VertexHandle vertex : mesh.vertices()) {
      if (mesh.is_boundary(vertex) && !mesh.is_isolated(vertex)) {
        result.border_vertices.push_back(vertex.idx());
      }
    }
  }

  const std::vector<index_type> kept_edges =
      edge_history ? example_openmesh::edge_indices(mesh, constraints.immutable_edges)
                   : std::vector<index_type>();
  ScaledPositions scaled(mesh);
  // The status flags and face normals must outlive the decimater, which releases its own request.
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_face_status();
  mesh.request_face_normals();
  mesh.update_face_normals();
  {
    Decimater decimater(mesh);
    ShapeModules shape(mesh);
    Constrained::Handle handle;
    // The decimater asks its binary modules in the order they were added and stops at the first
    // refusal: the constraints' verdict is a few look-ups, the shape modules' a walk of a ring and
    // the faces beyond it.
    decimater.add(handle);
    add_shape_modules(decimater, shape, limits);
    Constrained& module = decimater.module(handle);
    set_up_module(module, constraints, edge_history);
    if (observer != nullptr) decimater.set_observer(observer);

    const Clock::time_point start = Clock::now();
    const double cpu_start = cpu_seconds();
    run_decimater(decimater, mesh, target_vertices, result.unused_vertices, limits);
    result.decimating_cpu_seconds = cpu_seconds() - cpu_start;
    result.decimating_seconds = seconds(Clock::now() - start);
    result.collapses = module.collapses();
    for (int kind = 0; kind < CONSTRAINT_KINDS; ++kind) {
      result.vetoes[kind] = module.vetoes(static_cast<ConstraintKind>(kind));
    }
    if (edge_history) check_history(module, mesh, kept_edges, result);

    const std::vector<bool> removed = remove_unused(mesh, constraints);
    const std::vector<long long> compaction = example_openmesh::collect_garbage(mesh);
    result.output_vertices = mesh.n_vertices();
    result.output_faces = mesh.n_faces();
    build_vertex_map(module, compaction, removed, result);
    example_support::invert_vertex_map(result.vertex_map, result.output_vertices,
                                       result.group_offsets, result.group_vertices);
  }
  scaled.restore();
  mesh.update_face_normals();
  mesh.release_face_normals();
  mesh.release_vertex_status();
  mesh.release_edge_status();
  mesh.release_face_status();
  return result;
}

double decimate_baseline(const Mesh& mesh, std::size_t target_vertices,
                         std::size_t& output_vertices, const Limits& limits) {
  Mesh copy = mesh;
  copy.request_face_normals();
  copy.update_face_normals();
  Decimater decimater(copy);
  ShapeModules shape(copy);
  add_shape_modules(decimater, shape, limits);
  const double start = cpu_seconds();
  const std::size_t before = copy.n_faces();
  run_decimater(decimater, copy, target_vertices, count_unused(copy), limits);
  const double elapsed = cpu_seconds() - start;
  copy.garbage_collection();
  output_vertices = copy.n_vertices() - count_unused(copy);
  static_cast<void>(before);
  return elapsed;
}

std::vector<std::string> check_decimation(const std::vector<example_support::Point>& input_points,
                                          const example_support::OutputMesh& output,
                                          const MeshConstraints& constraints,
                                          const Decimation& decimation,
                                          example_support::Survivors survivors,
                                          const std::vector<index_type>& names) {
  MeshConstraints checked = constraints;
  checked.border_vertices = decimation.border_vertices;
  std::vector<std::string> faults = decimation.history_violations;
  for (std::string& fault : example_support::check_decimation(
           input_points, output.points, output.triangles, checked,
           {decimation.vertex_map, decimation.kept}, survivors, names)) {
    faults.push_back(std::move(fault));
  }
  return faults;
}

std::vector<std::string> check_decimation(const std::vector<Mesh::Point>& input_points,
                                          const Mesh& output, const MeshConstraints& constraints,
                                          const Decimation& decimation,
                                          const std::vector<index_type>& names) {
  std::vector<example_support::Point> points;
  points.reserve(input_points.size());
  for (const Mesh::Point& p : input_points) points.push_back({p[0], p[1], p[2]});
  return check_decimation(points, example_openmesh::arrays_of(output), constraints, decimation,
                          example_support::Survivors::STAY, names);
}

}  // namespace decimate
