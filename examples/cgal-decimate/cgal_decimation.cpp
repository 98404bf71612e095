// The program's only source file that includes CGAL: building the Surface_mesh, the
// simplification with the constraint adapter, and reading the result back into plain arrays.
#include "cgal_decimation.h"

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Bounded_normal_change_filter.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_cost.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/LindstromTurk_placement.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <string>

#include "absl/strings/str_cat.h"
#include "constrained_collapse.h"
#include "fold_test.h"
#include "mesh_building.h"
#include "mesh_quality.h"

namespace cgal_decimate {
namespace {

namespace SMS = CGAL::Surface_mesh_simplification;
using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
using Vertex = Mesh::Vertex_index;
using Clock = std::chrono::steady_clock;
using example_support::Point;
using example_support::Triangle;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

Kernel::Point_3 cgal_point(const Point& p) { return {p[0], p[1], p[2]}; }

// Adds the triangle `t` to `mesh`; returns false when it would make the surface non-manifold.
bool add_triangle(Mesh& mesh, const Triangle& t) {
  return mesh.add_face(Vertex(t[0]), Vertex(t[1]), Vertex(t[2])) != Mesh::null_face();
}

// Returns the Surface_mesh of `built`, whose triangles all fit.
Mesh surface_mesh(const BuiltMesh& built) {
  Mesh mesh;
  mesh.reserve(built.points.size(), built.triangles.size() * 3 / 2 + 3, built.triangles.size());
  for (const Point& p : built.points) mesh.add_vertex(cgal_point(p));
  for (const Triangle& t : built.triangles) {
    [[maybe_unused]] const bool added = add_triangle(mesh, t);
    assert(added);
  }
  return mesh;
}

// Stops the simplification at the target, and tells the progress. Sets `reached` when it stops.
struct StopAtTarget {
  template <class Profile>
  bool operator()(const double&, const Profile&, std::size_t, std::size_t) const {
    const std::size_t vertices = mesh->number_of_vertices() - unused;
    if (*progress && ++*pops % 4096 == 0) (*progress)(start - std::min(start, vertices), start - goal);
    const bool stop = vertices <= goal || (triangles && mesh->number_of_faces() <= *triangles);
    if (stop) *reached = true;
    return stop;
  }

  const Mesh* mesh;
  std::size_t unused, start, goal;
  std::optional<std::size_t> triangles;
  const Progress* progress;
  std::size_t* pops;
  bool* reached;
};

// The last reason each edge's collapse was refused for. When the target is not reached, CGAL's
// queue ran empty: every edge left was refused when it was last asked about, and these reasons
// are why the simplification stopped short.
struct Verdicts {
  explicit Verdicts(std::size_t edges) : last(edges, -1), last_veto(edges, -1) {}

  void refuse(std::size_t edge, Refusal why) { last[edge] = static_cast<std::int8_t>(why); }

  // Returns why the edge got no cost: the veto, when it sits in the placement and refused the
  // edge when its cost was computed last, or else no placement.
  Refusal without_cost(std::size_t edge) const {
    const bool vetoed = veto_in_placement && last_veto[edge] >= 0;
    return vetoed ? static_cast<Refusal>(last_veto[edge]) : Refusal::NO_PLACEMENT;
  }

  std::vector<std::int8_t> last;       // per edge: a `Refusal`, or -1 before any
  std::vector<std::int8_t> last_veto;  // per edge: the veto's last answer, a `Refusal` or -1
  bool veto_in_placement = false;
  bool filtered = false;               // whether the filter was asked about the current candidate
};

// Estimates the time spent in calls it is handed by timing one call in `VETO_SAMPLING`: reading
// the clock around every call would cost more than most calls do. The cost of reading the clock,
// measured once when it is made, is taken off each timed call.
class SampledClock {
 public:
  SampledClock() : reading_(reading_cost()) {}

  // Returns `call()`, timed when its turn comes.
  template <class Call>
  bool time(const Call& call) {
    if (++calls_ % VETO_SAMPLING != 0) return call();
    const Clock::time_point start = Clock::now();
    const bool answer = call();
    timed_ += Clock::now() - start;
    ++samples_;
    return answer;
  }

  std::size_t calls() const { return calls_; }

  // Returns the estimated time of all calls.
  double seconds() const {
    if (samples_ == 0) return 0.0;
    const double each = cgal_decimate::seconds(timed_) / static_cast<double>(samples_) - reading_;
    return std::max(0.0, each) * static_cast<double>(calls_);
  }

 private:
  // Returns the mean time between two readings of the clock with nothing between them.
  static double reading_cost() {
    constexpr int READINGS = 4096;
    Clock::duration total{};
    for (int i = 0; i < READINGS; ++i) {
      const Clock::time_point start = Clock::now();
      total += Clock::now() - start;
    }
    return cgal_decimate::seconds(total) / READINGS;
  }

  double reading_;
  std::size_t calls_ = 0, samples_ = 0;
  Clock::duration timed_{};
};

// The adapter's visitor, which also tells a log of the collapses when there is one, and notes
// the refusals that CGAL's own tests make: a candidate it pops and neither collapses nor hands to
// the filter failed its link condition (it says so) or its test of the faces' shape (it does not).
struct LoggingVisitor : RecordingVisitor<Mesh> {
  template <class Profile>
  void OnCollapsed(const Profile& profile, const Vertex& kept) {
    RecordingVisitor<Mesh>::OnCollapsed(profile, kept);
    const Vertex removed = kept == profile.v1() ? profile.v0() : profile.v1();
    (*marked)[kept.idx()] |= (*marked)[removed.idx()];
    if (log) log->push_back({static_cast<std::uint32_t>(removed), static_cast<std::uint32_t>(kept)});
  }

  template <class Profile, class Cost>
  void OnSelected(const Profile& profile, const Cost& cost, std::size_t, std::size_t) {
    verdicts->filtered = false;
    const std::size_t edge = edge_of(profile);
    verdicts->refuse(edge, cost ? Refusal::SHAPE : verdicts->without_cost(edge));
  }

  template <class Profile>
  void OnNonCollapsable(const Profile& profile) {
    if (!verdicts->filtered) verdicts->refuse(edge_of(profile), Refusal::TOPOLOGY);
  }

  template <class Profile>
  static std::size_t edge_of(const Profile& profile) {
    return profile.surface_mesh().edge(profile.v0_v1()).idx();
  }

  std::vector<Merge>* log;
  Verdicts* verdicts;
  example_support::FaultMarks* marked;  // per vertex: the input's faults it is or met a corner of
};

// Puts a collapse to the programs' shared test (fold_test.h), with the mesh as it is when CGAL is
// about to carry it out: the faces around both ends but the two on the edge, with both ends at
// the placed point (rounded as the output will be), against each other and the faces across
// their edges. Where a face on the edge vanishes, the faces beyond its two other edges meet: both
// touch an end, so both are among the faces judged. `marked` holds the corners of the input's
// faults, passed on by every collapse (`LoggingVisitor`).
struct FoldGuard {
  template <class Profile>
  bool folds(const Profile& profile, const Kernel::Point_3& placed) const {
    return folds(profile.v0_v1(), placed);
  }

  // Returns whether collapsing the edge of `v0_v1`, both ends at `placed`, makes a new fault.
  bool folds(Mesh::Halfedge_index v0_v1, const Kernel::Point_3& placed) const {
    const Mesh& m = *mesh;
    const Vertex v0 = m.source(v0_v1), v1 = m.target(v0_v1);
    const Mesh::Face_index left = m.face(v0_v1), right = m.face(m.opposite(v0_v1));
    const std::uint8_t merged_marks = (*marked)[v0.idx()] | (*marked)[v1.idx()];
    const auto after = [&](Mesh::Face_index f) {
      example_support::TriangleAt t;
      int i = 0;
      for (Vertex v : m.vertices_around_face(m.halfedge(f))) {
        const bool end = v == v0 || v == v1;
        t.corners[i] = end ? v1.idx() : v.idx();
        t.at[i] = point_of(end ? placed : m.point(v));
        t.excused |= end ? merged_marks : (*marked)[v.idx()];
        ++i;
      }
      return t;
    };
    made.clear();
    around.clear();
    for (Vertex v : {v0, v1}) {
      for (Mesh::Face_index f : m.faces_around_target(m.halfedge(v))) {
        if (f == Mesh::null_face() || f == left || f == right) continue;
        if (v == v1 && touches(f, v0)) continue;  // met around v0 already
        made.push_back(after(f));
        for (Mesh::Halfedge_index h : m.halfedges_around_face(m.halfedge(f))) {
          const Mesh::Face_index g = m.face(m.opposite(h));
          if (g != Mesh::null_face() && !touches(g, v0) && !touches(g, v1)) around.push_back(after(g));
        }
      }
    }
    return example_support::makes_new_fault(made, around);
  }

  static Point point_of(const Kernel::Point_3& p) {
    return {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())};
  }

  bool touches(Mesh::Face_index f, Vertex v) const {
    for (Vertex corner : mesh->vertices_around_face(mesh->halfedge(f))) {
      if (corner == v) return true;
    }
    return false;
  }

  const Mesh* mesh;
  example_support::FaultMarks* marked;  // per vertex: the input's faults it is or met a corner of
  mutable std::vector<example_support::TriangleAt> made, around;  // scratch of `folds`
};

// The adapter's veto (fans that meet, then the constraints), timed by `clock`; a refusal is noted
// in `verdicts`.
struct TimedVeto {
  template <class Profile>
  bool operator()(const Profile& profile) const {
    const std::size_t at_fans = *veto.non_manifold;
    const bool vetoed = clock->time([&] { return veto(profile); });
    const std::size_t edge = LoggingVisitor::edge_of(profile);
    const Refusal why = *veto.non_manifold != at_fans ? Refusal::NON_MANIFOLD : Refusal::CONSTRAINTS;
    if (vetoed) verdicts->refuse(edge, why);
    verdicts->last_veto[edge] = vetoed ? static_cast<std::int8_t>(why) : -1;
    return vetoed;
  }

  ConstraintVeto<Mesh> veto;
  SampledClock* clock;
  Verdicts* verdicts;
};

// The filter: the adapter's veto unless it sits in the placement, CGAL's normal check, then the
// fold guard; each refusal noted in `verdicts` under the first that gave it.
struct GuardedFilter {
  template <class Profile>
  boost::optional<Kernel::Point_3> operator()(
      const Profile& profile, const boost::optional<Kernel::Point_3>& placement) const {
    verdicts->filtered = true;
    const std::size_t edge = LoggingVisitor::edge_of(profile);
    if (!placement) return placement;
    if (veto && (*veto)(profile)) return boost::none;
    if (!SMS::Bounded_normal_change_filter<>()(profile, placement)) {
      verdicts->refuse(edge, Refusal::NORMAL_CHANGE);
      return boost::none;
    }
    if (fold.folds(profile, *placement)) {
      verdicts->refuse(edge, Refusal::FOLD);
      return boost::none;
    }
    return placement;
  }

  const TimedVeto* veto;  // none when the veto sits in the placement
  FoldGuard fold;
  Verdicts* verdicts;
};

using Placement = PinnedPlacement<Mesh, SMS::LindstromTurk_placement<Mesh>>;

// Sets up the constraint lists of `modifier`.
void add_constraints(CollapseConstraints<Mesh>& modifier,
                     const example_support::MeshConstraints& constraints) {
  for (std::uint32_t v : constraints.border_vertices) modifier.add_immuable_vertex(v);
  for (std::uint32_t v : constraints.immutable_vertices) modifier.add_immuable_vertex(v);
  for (const auto& [a, b] : constraints.immutable_edges) modifier.add_immuable_edge(a, b);
  for (const auto& [a, b] : constraints.line_edges) modifier.add_line_edge(a, b);
  for (const auto& [a, b] : constraints.forbidden_edges) modifier.add_forbidden_edge(a, b);
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    modifier.add_forbidden_triangle(a, b, c);
  }
}

// Returns, per vertex of `mesh`, whether a constraint names it.
std::vector<bool> named_vertices(const example_support::MeshConstraints& constraints,
                                 std::size_t vertices) {
  std::vector<bool> named(vertices, false);
  for (const auto* list : {&constraints.border_vertices, &constraints.immutable_vertices}) {
    for (std::uint32_t v : *list) named[v] = true;
  }
  for (const auto* edges : {&constraints.immutable_edges, &constraints.line_edges}) {
    for (const auto& edge : *edges) named[edge[0]] = named[edge[1]] = true;
  }
  for (const auto& edge : constraints.forbidden_edges) named[edge[0]] = named[edge[1]] = true;
  for (const auto& triangle : constraints.forbidden_triangles) {
    for (std::uint32_t v : triangle) named[v] = true;
  }
  return named;
}

// Returns, per edge, whether CGAL must leave it alone: the zero-length edges with an end that a
// constraint names or where fans of faces meet.
std::vector<bool> edges_kept_back(const Mesh& mesh, const CollapseConstraints<Mesh>& modifier,
                                  const example_support::MeshConstraints& constraints) {
  const std::vector<bool> named = named_vertices(constraints, mesh.num_vertices());
  return zero_length_edges_to_keep(
      mesh, [&](Vertex v) { return named[v.idx()] || modifier.fans_meet_at(v); });
}

// Counts, per reason, the edges of `mesh` whose collapse was last refused for it; the edges kept
// back from CGAL under `kept` count for the constraints.
std::array<std::size_t, REFUSALS> standing_refusals(const Mesh& mesh, const Verdicts& verdicts,
                                                    const std::vector<bool>& kept) {
  std::array<std::size_t, REFUSALS> standing{};
  for (Mesh::Edge_index edge : mesh.edges()) {
    const int why = kept[edge.idx()] ? static_cast<int>(Refusal::CONSTRAINTS)
                                     : verdicts.last[edge.idx()];
    if (why >= 0) ++standing[why];
  }
  return standing;
}

// Removes the vertices in no face that no constraint keeps, recording each removal.
void remove_unused(Mesh& mesh, CollapseConstraints<Mesh>& modifier,
                   const example_support::MeshConstraints& constraints) {
  std::vector<bool> keep(mesh.num_vertices(), false);
  for (std::uint32_t v : constraints.immutable_vertices) keep[v] = true;
  for (Vertex v : mesh.vertices()) {
    if (mesh.is_isolated(v) && !keep[v.idx()]) {
      mesh.remove_vertex(v);
      modifier.record_removal(v);
    }
  }
}

// Tells, through CGAL's collect_garbage, where each vertex went: `vertices[new]` holds the
// index the vertex had before; the first `alive` entries are the vertices kept.
struct CompactionVisitor {
  template <class V, class H, class F>
  void operator()(const V& vertices, const H&, const F&) {
    for (std::size_t i = 0; i < alive; ++i) (*after)[vertices[Vertex(i)].idx()] = i;
  }

  std::vector<long long>* after;
  std::size_t alive;
};

// Reads CGAL's removal flags, then compacts the mesh. Returns, for every vertex before, its index
// after, or -1 where the flag is set.
std::vector<long long> compact(Mesh& mesh) {
  std::vector<long long> after(mesh.num_vertices(), -1);
  for (std::size_t v = 0; v < after.size(); ++v) {
    if (!mesh.is_removed(Vertex(v))) after[v] = static_cast<long long>(v);
  }
  CompactionVisitor visitor{&after, mesh.number_of_vertices()};
  mesh.collect_garbage(visitor);
  return after;
}

// Every input vertex goes through the table to the vertex it survives in, then through the
// compaction to the output numbering; a whole buffer at once.
void build_vertex_map(const CollapseConstraints<Mesh>& modifier,
                      const std::vector<long long>& compaction, Decimation& result) {
  const Clock::time_point start = Clock::now();
  std::vector<index_type> now(compaction.size());
  for (std::size_t v = 0; v < now.size(); ++v) now[v] = static_cast<index_type>(v);
  modifier.updated_vertices(now);
  result.map.vertex_map.resize(now.size());
  result.map.kept.resize(now.size());
  for (std::size_t v = 0; v < now.size(); ++v) {
    result.map.vertex_map[v] = now[v] == vorel::NO_INDEX ? -1 : compaction[now[v]];
    result.map.kept[v] = now[v] == v;
  }
  result.resolving_seconds = seconds(Clock::now() - start);
}

void read_output(const Mesh& mesh, Decimation& result) {
  result.points.reserve(mesh.number_of_vertices());
  for (Vertex v : mesh.vertices()) {
    const Kernel::Point_3& p = mesh.point(v);
    result.points.push_back(
        {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())});
  }
  result.triangles.reserve(mesh.number_of_faces());
  for (Mesh::Face_index f : mesh.faces()) {
    Triangle t;
    int i = 0;
    for (Vertex v : mesh.vertices_around_face(mesh.halfedge(f))) {
      t[i++] = static_cast<std::uint32_t>(v.idx());
    }
    result.triangles.push_back(t);
  }
}

}  // namespace

BuiltMesh build_mesh(const example_support::FaceSet& faces) {
  BuiltMesh built;
  built.file_vertices = faces.points.size();
  built.points = faces.points;
  example_support::PreparedTriangles prepared = example_support::prepare_triangles(faces);
  built.degenerate_faces = prepared.degenerate;
  built.duplicate_faces = prepared.duplicate;
  built.reoriented_faces = prepared.reoriented;
  Mesh mesh;
  mesh.reserve(faces.points.size(), prepared.triangles.size() * 3 / 2 + 3,
               prepared.triangles.size());
  for (const Point& p : faces.points) mesh.add_vertex(cgal_point(p));
  example_support::CopiedCorners copied = example_support::add_with_copies(
      prepared.triangles, faces.points.size(),
      [&](const Triangle& t) { return add_triangle(mesh, t); },
      [&](std::uint32_t v) { return mesh.is_isolated(Vertex(v)); },
      [&](std::uint32_t v) {
        built.points.push_back(faces.points[v]);
        return static_cast<std::uint32_t>(mesh.add_vertex(cgal_point(faces.points[v])));
      });
  built.origin = std::move(copied.origin);
  built.copied_faces = copied.copied_faces;
  built.triangles = std::move(prepared.triangles);
  for (std::size_t v = 0; v < built.file_vertices; ++v) {
    if (mesh.is_isolated(Vertex(v))) ++built.unused_vertices;
  }
  return built;
}

Decimation decimate(const BuiltMesh& built,
                    const example_support::MeshConstraints& constraints,
                    const Target& target, const Progress& progress, std::vector<Merge>* merges,
                    VetoAt veto_at) {
  Decimation result;
  Mesh mesh = surface_mesh(built);
  CollapseConstraints<Mesh> modifier(mesh);
  add_constraints(modifier, constraints);

  const std::size_t start = mesh.number_of_vertices() - built.unused_vertices;
  std::size_t pops = 0, non_manifold = 0;
  result.target_reached = target.vertices >= start;
  const StopAtTarget stop{&mesh,      built.unused_vertices, start, std::min(target.vertices, start),
                          target.triangles, &progress, &pops, &result.target_reached};
  const std::vector<bool> kept_edges = edges_kept_back(mesh, modifier, constraints);
  Verdicts verdicts(mesh.num_edges());
  const Placement pinned{&modifier, {}};
  example_support::FaultMarks marked = example_support::fault_corners(built.points, built.triangles);
  SampledClock clock;
  const TimedVeto veto{{&modifier, &non_manifold}, &clock, &verdicts};
  const bool in_filter = veto_at == VetoAt::FILTER;
  verdicts.veto_in_placement = !in_filter;
  const GuardedFilter filter{in_filter ? &veto : nullptr, {&mesh, &marked, {}, {}}, &verdicts};
  const auto simplify = [&](const auto& placement) {
    SMS::edge_collapse(mesh, stop,
                       CGAL::parameters::get_cost(SMS::LindstromTurk_cost<Mesh>())
                           .get_placement(placement)
                           .filter(filter)
                           .edge_is_constrained_map(KeptEdgeMap<Mesh>{&kept_edges})
                           .visitor(LoggingVisitor{{{}, &modifier}, merges, &verdicts, &marked}));
  };
  const Clock::time_point begin = Clock::now();
  if (in_filter) {
    simplify(pinned);
  } else {
    simplify(VetoingPlacement<TimedVeto, Placement>{veto, pinned});
  }
  result.decimating_seconds = seconds(Clock::now() - begin);
  result.veto_calls = clock.calls();
  result.veto_seconds = clock.seconds();
  if (!result.target_reached) result.standing = standing_refusals(mesh, verdicts, kept_edges);
  result.collapses = modifier.collapses();
  for (int kind = 0; kind < CONSTRAINT_KINDS; ++kind) {
    result.vetoes[kind] = modifier.vetoes(static_cast<ConstraintKind>(kind));
  }

  remove_unused(mesh, modifier, constraints);
  result.flag_map = compact(mesh);
  build_vertex_map(modifier, result.flag_map, result);
  read_output(mesh, result);
  return result;
}

bool fold_guard_refuses(const BuiltMesh& built, std::uint32_t v0, std::uint32_t v1,
                        const Point& placed) {
  const Mesh mesh = surface_mesh(built);
  const Mesh::Halfedge_index v0_v1 = mesh.halfedge(Vertex(v0), Vertex(v1));
  assert(v0_v1 != Mesh::null_halfedge());
  example_support::FaultMarks marked = example_support::fault_corners(built.points, built.triangles);
  return FoldGuard{&mesh, &marked, {}, {}}.folds(v0_v1, cgal_point(placed));
}

std::vector<std::string> check_against_flags(const Decimation& decimation,
                                             const std::vector<std::uint32_t>& names) {
  std::vector<std::string> faults;
  const std::vector<long long>& flags = decimation.flag_map;
  const example_support::DecimationMap& map = decimation.map;
  if (flags.size() != map.vertex_map.size() || flags.size() != map.kept.size()) {
    return {"vertex map: not one entry per vertex CGAL had"};
  }
  for (std::size_t v = 0; v < flags.size(); ++v) {
    const bool alive = flags[v] >= 0;
    if (alive == map.kept[v] && (!alive || map.vertex_map[v] == flags[v])) continue;
    const std::uint32_t name = v < names.size() ? names[v] : static_cast<std::uint32_t>(v);
    faults.push_back(
        alive ? absl::StrCat("vertex map: input vertex ", name, " maps to ", map.vertex_map[v],
                             (map.kept[v] ? "" : " (merged away)"),
                             ", CGAL kept it as output vertex ", flags[v])
              : absl::StrCat("vertex map: input vertex ", name,
                             " is kept by the map, CGAL's flag says it was removed"));
  }
  return faults;
}

}  // namespace cgal_decimate
