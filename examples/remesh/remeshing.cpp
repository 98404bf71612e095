#include "remeshing.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "projection.h"
#include "shape_judge.h"
#include "vertex_names.h"

namespace remesh {
namespace {

using example_openmesh::collect_garbage;
using example_openmesh::has_edge;
using example_openmesh::has_face;
using example_support::Namer;

using Clock = std::chrono::steady_clock;
using Point = Mesh::Point;
using VertexHandle = Mesh::VertexHandle;
using EdgeHandle = Mesh::EdgeHandle;
using HalfedgeHandle = Mesh::HalfedgeHandle;
using FaceHandle = Mesh::FaceHandle;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Runs `phase` and returns its wall time in seconds.
template <class Phase>
double timed(Phase phase) {
  const Clock::time_point start = Clock::now();
  phase();
  return seconds(Clock::now() - start);
}

Vec3 vec(const Point& p) { return {p[0], p[1], p[2]}; }
double distance2(const Vec3& a, const Vec3& b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}
Point point(const Vec3& v) {
  return Point(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// Counts of one run that the loop keeps beside the modifier's own.
struct LoopCounts {
  std::size_t moves = 0;
  std::size_t shape_refusals = 0;  // operations the shape judge refused
  std::size_t over_budget = 0;     // splits left out because the mesh reached its face budget
};

// The steps of the loop, on one mesh through one modifier.
//
// Each pass works through the mesh it started from: the split pass visits the edges that existed
// when it began, once each, and leaves the halves and the new edges it makes to the next pass, so
// a pass at most quadruples the faces, and an edge that no split can bring under 4/3 L (facing a
// long locked border edge, say) costs one split per pass instead of an endless chain of them. The
// whole run also stops splitting at `face_budget` faces.
class Remesher {
 public:
  Remesher(Mesh& mesh, Modifier& modifier, const SurfaceProjector& projector, double length,
           std::size_t face_budget)
      : mesh_(mesh),
        modifier_(modifier),
        projector_(projector),
        judge_(mesh),
        high2_(std::pow(4.0 / 3.0 * length, 2)),
        low2_(std::pow(4.0 / 5.0 * length, 2)),
        faces_(mesh.n_faces()),
        face_budget_(face_budget) {}

  // Splits each edge longer than 4/3 L that the pass starts with at its middle, put back onto the
  // surface or its line.
  void split_long_edges() {
    const std::size_t edges = mesh_.n_edges();
    for (std::size_t i = 0; i < edges; ++i) {
      const EdgeHandle edge(static_cast<int>(i));
      if (mesh_.status(edge).deleted() || length2(edge) <= high2_) continue;
      const Point middle_at = mesh_.calc_edge_midpoint(edge);
      if (const Hold hold = split_hold(edge, middle_at); hold != Hold::none) {
        count(hold);
        continue;
      }
      const bool line = modifier_.lines().is_line(edge);
      faces_ += mesh_.is_boundary(edge) ? 1 : 2;
      const unsigned near = triangle_of(mesh_.from_vertex_handle(mesh_.halfedge_handle(edge, 0)));
      const VertexHandle middle = modifier_.split(edge, middle_at);
      triangle_of(middle) = near;
      move_safely(middle, project(middle, line));
    }
  }

  // Collapses every edge shorter than 4/5 L, either way round, into its middle (onto the kept
  // vertex when that one must stay where it is or stay on its line), when it brings no edge over
  // 4/3 L (`short_enough`) and the shape judge lets it through.
  void collapse_short_edges() {
    for (std::size_t i = 0; i < mesh_.n_edges(); ++i) {
      const EdgeHandle edge(static_cast<int>(i));
      if (mesh_.status(edge).deleted() || length2(edge) >= low2_) continue;
      for (int side = 0; side < 2; ++side) {
        const HalfedgeHandle h = mesh_.halfedge_handle(edge, side);
        const Point target = collapse_target(h);
        if (const Hold hold = collapse_hold(h, target); hold != Hold::none) {
          count(hold);
          continue;
        }
        const ShapeJudge::Merge merge{mesh_.from_vertex_handle(h), mesh_.to_vertex_handle(h)};
        faces_ -= mesh_.is_boundary(edge) ? 1 : 2;
        modifier_.collapse(h);
        judge_.collapsed(merge);
        mesh_.set_point(merge.kept, target);
        break;
      }
    }
  }

  // Flips every edge whose flip brings its four vertices closer to their target valence.
  void equalize_valences() {
    for (EdgeHandle edge : mesh_.edges()) {
      if (mesh_.status(edge).deleted() || mesh_.is_boundary(edge) || mesh_.status(edge).feature())
        continue;
      const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
      const HalfedgeHandle o = mesh_.halfedge_handle(edge, 1);
      const VertexHandle a = mesh_.to_vertex_handle(o), b = mesh_.to_vertex_handle(h);
      const VertexHandle c = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(h));
      const VertexHandle d = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(o));
      const int before = deviation(a, 0) + deviation(b, 0) + deviation(c, 0) + deviation(d, 0);
      const int after = deviation(a, -1) + deviation(b, -1) + deviation(c, 1) + deviation(d, 1);
      if (after >= before || !mesh_.is_flip_ok(edge)) continue;
      if (modifier_.judge().refusal_of_flip(edge)) continue;
      if (!flip_keeps_faces(edge)) {
        ++counts_.shape_refusals;
        continue;
      }
      modifier_.flip(edge);
    }
  }

  // Moves every vertex that may move toward the centre of its neighbours, within its tangent
  // plane (a line vertex along its line), then back onto the input.
  void relax_and_project() {
    targets_.assign(mesh_.n_vertices(), std::nullopt);
    for (VertexHandle vertex : mesh_.vertices()) {
      if (mesh_.is_isolated(vertex) || modifier_.judge().is_immuable(vertex)) continue;
      targets_[vertex.idx()] = relaxed(vertex);
    }
    for (VertexHandle vertex : mesh_.vertices()) {
      const std::optional<Point>& target = targets_[vertex.idx()];
      if (!target) continue;
      const bool line = modifier_.lines().degree(vertex) > 0;
      const Vec3 p = vec(*target);
      if (move_safely(vertex, point(line ? projector_.onto_lines(p)
                                         : projector_.onto_surface(p, &triangle_of(vertex)))))
        ++counts_.moves;
    }
  }

  // Lists the edges off the lines (and off the border) that are out of range and that neither a
  // split nor a collapse, either way round, may change on the mesh as it is, by the very guards
  // the passes ask; counts them by side into `result`. Asks the constraint judge, so it counts
  // its refusals among the vetoes: call it after those are read.
  std::vector<EdgeHandle> stuck_edges(Remeshing& result) {
    std::vector<EdgeHandle> stuck;
    for (EdgeHandle edge : mesh_.edges()) {
      if (mesh_.status(edge).deleted() || mesh_.is_boundary(edge) ||
          modifier_.lines().is_line(edge)) {
        continue;
      }
      const double l2 = length2(edge);
      if (l2 > high2_) {
        if (split_hold(edge, mesh_.calc_edge_midpoint(edge)) == Hold::none) continue;
        ++result.stuck_long;
      } else if (l2 < low2_) {
        if (collapse_hold(mesh_.halfedge_handle(edge, 0)) == Hold::none ||
            collapse_hold(mesh_.halfedge_handle(edge, 1)) == Hold::none) {
          continue;
        }
        ++result.stuck_short;
      } else {
        continue;
      }
      stuck.push_back(edge);
    }
    return stuck;
  }

  // Returns the share of the edges off the lines (and off the border) within [4/5 L, 4/3 L] on
  // the mesh as it is, 1 when there are none; asks no guard.
  double share_in_range() const {
    std::size_t counted = 0, within = 0;
    for (EdgeHandle edge : mesh_.edges()) {
      if (mesh_.status(edge).deleted() || mesh_.is_boundary(edge) ||
          modifier_.lines().is_line(edge)) {
        continue;
      }
      const double l2 = length2(edge);
      ++counted;
      within += l2 >= low2_ && l2 <= high2_ ? 1 : 0;
    }
    return counted == 0 ? 1.0 : static_cast<double>(within) / static_cast<double>(counted);
  }

  const LoopCounts& counts() const { return counts_; }

 private:
  using FaceAfter = ShapeJudge::FaceAfter;

  // What keeps an operation from being carried out: nothing, the face budget (splits only), the
  // mesh's connectivity, the lengths it would make or the constraints, or the shape judge.
  enum class Hold { none, budget, refused, shape };

  void count(Hold hold) {
    if (hold == Hold::budget) ++counts_.over_budget;
    if (hold == Hold::shape) ++counts_.shape_refusals;
  }

  // Returns what keeps long `edge` from being split at `middle` now. The split pass and the
  // closing sweep for stuck edges both ask it, so an edge the report calls stuck is one another
  // pass would leave as it is.
  Hold split_hold(EdgeHandle edge, const Point& middle) {
    if (faces_ + 2 > face_budget_) return Hold::budget;
    if (modifier_.judge().refusal_of_split(edge)) return Hold::refused;
    if (!split_keeps_faces(edge, middle)) return Hold::shape;
    return Hold::none;
  }

  // Returns what keeps short `h` from being collapsed with the kept vertex at `target` now; the
  // collapse pass and the closing sweep share it, as they share `split_hold`.
  Hold collapse_hold(HalfedgeHandle h, const Point& target) {
    if (!mesh_.is_collapse_ok(h) || !short_enough(h, target)) return Hold::refused;
    if (modifier_.judge().refusal_of_collapse(h)) return Hold::refused;
    if (!collapse_keeps_faces(h, target)) return Hold::shape;
    return Hold::none;
  }

  Hold collapse_hold(HalfedgeHandle h) { return collapse_hold(h, collapse_target(h)); }

  double length2(EdgeHandle edge) const {
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    return length2(mesh_.from_vertex_handle(h), mesh_.to_vertex_handle(h));
  }
  double length2(VertexHandle a, VertexHandle b) const {
    return distance2(mesh_.point(a), mesh_.point(b));
  }

  static double distance2(const Point& a, const Point& b) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum;
  }

  // Returns where `vertex` relaxes to: the middle of its two line neighbours on a line; elsewhere
  // the centre of its neighbours, less its move along the vertex normal.
  std::optional<Point> relaxed(VertexHandle vertex) const {
    const Point p = mesh_.point(vertex);
    Point centre(0.0f, 0.0f, 0.0f);
    int count = 0;
    if (modifier_.lines().degree(vertex) > 0) {
      for (HalfedgeHandle out : mesh_.voh_range(vertex)) {
        if (!modifier_.lines().is_line(mesh_.edge_handle(out))) continue;
        centre += mesh_.point(mesh_.to_vertex_handle(out));
        ++count;
      }
      if (count != 2) return std::nullopt;
      return centre / 2.0f;
    }
    Point normal(0.0f, 0.0f, 0.0f);
    for (HalfedgeHandle out : mesh_.voh_range(vertex)) {
      const Point q = mesh_.point(mesh_.to_vertex_handle(out));
      centre += q;
      ++count;
      if (!mesh_.is_boundary(out)) {
        normal += (q - p) % (mesh_.point(mesh_.to_vertex_handle(mesh_.next_halfedge_handle(out))) - p);
      }
    }
    if (count == 0 || normal.norm() == 0.0f) return std::nullopt;
    normal.normalize();
    const Point shift = centre / static_cast<float>(count) - p;
    return p + shift - normal * (shift | normal);
  }

  Point project(VertexHandle vertex, bool line) {
    const Vec3 p = vec(mesh_.point(vertex));
    return point(line ? projector_.onto_lines(p)
                      : projector_.onto_surface(p, &triangle_of(vertex)));
  }

  // Returns the input triangle `vertex` was last projected onto, or `NO_HINT`: where a projection
  // of it starts its search.
  unsigned& triangle_of(VertexHandle vertex) {
    const auto i = static_cast<std::size_t>(vertex.idx());
    if (i >= projected_onto_.size()) {
      projected_onto_.resize(std::max(i + 1, mesh_.n_vertices()), SurfaceProjector::NO_HINT);
    }
    return projected_onto_[i];
  }

  // Returns `face` as it would be with `moved` (one or two vertices; invalid handles for none)
  // replaced by `kept` at `target`.
  FaceAfter after(FaceHandle face, VertexHandle moved0, VertexHandle moved1, VertexHandle kept,
                  const Point& target) const {
    FaceAfter made;
    made.was = face;
    int i = 0;
    for (VertexHandle v : mesh_.fv_range(face)) {
      const bool moves = v == moved0 || v == moved1;
      made.corners[i] = moves ? kept : v;
      made.at[i] = moves ? target : mesh_.point(v);
      ++i;
    }
    return made;
  }

  // Moves `vertex` to `target` when the shape judge lets the faces around it through.
  bool move_safely(VertexHandle vertex, const Point& target) {
    removed_.clear();
    made_.clear();
    for (FaceHandle face : mesh_.vf_range(vertex)) {
      removed_.push_back(face);
      made_.push_back(after(face, vertex, VertexHandle(), vertex, target));
    }
    if (!judge_.holds(made_, removed_)) {
      ++counts_.shape_refusals;
      return false;
    }
    mesh_.set_point(vertex, target);
    return true;
  }

  // Returns whether the shape judge lets through the split of `edge` at `middle`: each face on it,
  // (a, b, c) say, cut into (a, m, c) and (m, b, c).
  bool split_keeps_faces(EdgeHandle edge, const Point& middle) {
    removed_.clear();
    made_.clear();
    for (int side = 0; side < 2; ++side) {
      const HalfedgeHandle h = mesh_.halfedge_handle(edge, side);
      if (mesh_.is_boundary(h)) continue;
      const FaceHandle face = mesh_.face_handle(h);
      const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
      removed_.push_back(face);
      made_.push_back(after(face, b, VertexHandle(), VertexHandle(), middle));
      made_.push_back(after(face, a, VertexHandle(), VertexHandle(), middle));
    }
    return judge_.holds(made_, removed_);
  }

  // Returns where the kept vertex of the collapse of `h` goes: where it is when it is immutable or
  // lies on a line the removed vertex is not on, the middle of the edge otherwise.
  Point collapse_target(HalfedgeHandle h) {
    const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
    if (modifier_.judge().is_immuable(v1) ||
        (modifier_.lines().degree(v1) > 0 && !modifier_.lines().is_line(mesh_.edge_handle(h)))) {
      return mesh_.point(v1);
    }
    return (mesh_.point(v0) + mesh_.point(v1)) * 0.5f;
  }

  // Returns whether collapsing `h` with the kept vertex at `target` brings no edge over 4/3 L:
  // each edge from `target` to a neighbour of either end is at most 4/3 L long, or takes the place
  // of an edge that was longer already (the split pass's to shorten, whichever way it is
  // lengthened, by at most half the short edge). Refusing the collapse for those too kept the
  // rungs that splitting a fan of slivers makes across them until every long edge was split
  // down to 4/3 L, which multiplied the faces by the slivers' length over L first.
  bool short_enough(HalfedgeHandle h, const Point& target) {
    const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
    over_.clear();
    for (VertexHandle end : {v0, v1}) {
      for (VertexHandle other : mesh_.vv_range(end)) {
        if (other == v0 || other == v1 || distance2(mesh_.point(other), target) <= high2_) continue;
        over_.push_back({other.idx(), length2(end, other) > high2_});
      }
    }
    // A neighbour of both ends is listed twice: its new edge takes the place of both of its edges.
    std::sort(over_.begin(), over_.end(),
              [](const Over& a, const Over& b) { return a.vertex < b.vertex; });
    for (std::size_t i = 0; i < over_.size(); ++i) {
      bool was_long = over_[i].was_long;
      if (i + 1 < over_.size() && over_[i + 1].vertex == over_[i].vertex) {
        was_long = was_long || over_[++i].was_long;
      }
      if (!was_long) return false;
    }
    return true;
  }

  // Returns whether the shape judge lets through the collapse of `h` with the kept vertex at
  // `target`: the faces on `h` vanish, the others around both ends meet at `target`.
  bool collapse_keeps_faces(HalfedgeHandle h, const Point& target) {
    const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
    const FaceHandle left = mesh_.face_handle(h);
    const FaceHandle right = mesh_.face_handle(mesh_.opposite_halfedge_handle(h));
    removed_.clear();
    made_.clear();
    for (VertexHandle end : {v0, v1}) {
      for (FaceHandle face : mesh_.vf_range(end)) {
        if (std::find(removed_.begin(), removed_.end(), face) != removed_.end()) continue;
        removed_.push_back(face);
        if (face != left && face != right) made_.push_back(after(face, v0, v1, v1, target));
      }
    }
    return judge_.holds(made_, removed_, {v0, v1});
  }

  // Returns whether flipping `edge`, from a-b between faces (a, b, c) and (b, a, d) into c-d, gives
  // two faces that the shape judge lets through and that turn by less than 60 degrees from both
  // faces before and from each other.
  bool flip_keeps_faces(EdgeHandle edge) {
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0), o = mesh_.halfedge_handle(edge, 1);
    const VertexHandle a = mesh_.to_vertex_handle(o), b = mesh_.to_vertex_handle(h);
    const VertexHandle c = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(h));
    const VertexHandle d = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(o));
    const Point pa = mesh_.point(a), pb = mesh_.point(b), pc = mesh_.point(c), pd = mesh_.point(d);
    const FaceHandle first = mesh_.face_handle(h), second = mesh_.face_handle(o);
    removed_.assign({first, second});
    made_.assign({FaceAfter{{a, d, c}, {pa, pd, pc}, first},
                  FaceAfter{{b, c, d}, {pb, pc, pd}, second}});
    if (!judge_.holds(made_, removed_)) return false;
    // The judge compared each new face with one face before: the other one, and each other, too.
    const auto n1 = ShapeJudge::unit_normal(pa, pd, pc), n2 = ShapeJudge::unit_normal(pb, pc, pd);
    const auto little = [](const std::optional<ShapeJudge::Normal>& n,
                           const std::optional<ShapeJudge::Normal>& m) {
      return !n || !m || ShapeJudge::dot(*n, *m) >= 0.5;
    };
    return little(n1, n2) && little(n1, judge_.normal_now(second)) &&
           little(n2, judge_.normal_now(first));
  }

  // Returns the squared distance of `vertex`'s valence, changed by `change`, from its target.
  int deviation(VertexHandle vertex, int change) const {
    const int target = mesh_.is_boundary(vertex) ? 4 : 6;
    const int off = static_cast<int>(mesh_.valence(vertex)) + change - target;
    return off * off;
  }

  Mesh& mesh_;
  Modifier& modifier_;
  const SurfaceProjector& projector_;
  ShapeJudge judge_;
  const double high2_, low2_;
  std::size_t faces_;  // live faces
  const std::size_t face_budget_;
  LoopCounts counts_;
  std::vector<std::optional<Point>> targets_;
  std::vector<unsigned> projected_onto_;  // by vertex, see `triangle_of`
  std::vector<FaceHandle> removed_;  // scratch of the judged operations
  std::vector<FaceAfter> made_;
  // A neighbour of a collapse's ends that would be more than 4/3 L from the kept vertex, and
  // whether its edge to one end is longer than that already.
  struct Over {
    int vertex;
    bool was_long;
  };
  std::vector<Over> over_;  // scratch of `short_enough`
};

// Builds the projector over the input as it is now: its triangles, and its line edges.
SurfaceProjector make_projector(const Mesh& mesh, const Modifier& modifier) {
  std::vector<Vec3> points;
  points.reserve(mesh.n_vertices());
  for (VertexHandle vertex : mesh.vertices()) points.push_back(vec(mesh.point(vertex)));
  std::vector<std::array<unsigned, 3>> triangles;
  triangles.reserve(mesh.n_faces());
  for (FaceHandle face : mesh.faces()) {
    std::array<unsigned, 3> t;
    int i = 0;
    for (VertexHandle v : mesh.fv_range(face)) t[i++] = static_cast<unsigned>(v.idx());
    triangles.push_back(t);
  }
  std::vector<std::array<unsigned, 2>> segments;
  for (EdgeHandle edge : mesh.edges()) {
    if (!modifier.lines().is_line(edge)) continue;
    const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    segments.push_back({static_cast<unsigned>(mesh.from_vertex_handle(h).idx()),
                        static_cast<unsigned>(mesh.to_vertex_handle(h).idx())});
  }
  return SurfaceProjector(points, triangles, segments);
}

void set_up(Modifier& modifier, Mesh& mesh, const MeshConstraints& constraints, Remeshing& result) {
  if (constraints.lock_border) {
    modifier.set_border_constraint(Modifier::BORDER_CONSTRAINT::KEEP_EDGES);
  }
  for (index_type vertex : constraints.immutable_vertices) modifier.add_immuable_vertex(vertex);
  for (const auto& [a, b] : constraints.line_edges) {
    const HalfedgeHandle h = mesh.find_halfedge(mesh.vertex_handle(a), mesh.vertex_handle(b));
    assert(h.is_valid());
    modifier.add_feature_edge(mesh.edge_handle(h));
  }
  for (const auto& [a, b] : constraints.immutable_edges) modifier.add_immuable_edge(a, b);
  for (const auto& [a, b] : constraints.forbidden_edges) modifier.add_forbidden_edge(a, b);
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    modifier.add_forbidden_triangle(a, b, c);
  }
  const std::vector<index_type> corners = modifier.initialize();
  result.line_corners = corners.size();
  for (VertexHandle vertex : mesh.vertices()) {
    if (!mesh.is_isolated(vertex) && modifier.judge().is_immuable(vertex)) {
      result.immuable.push_back(static_cast<index_type>(vertex.idx()));
    }
  }
  for (EdgeHandle edge : mesh.edges()) {
    if (!modifier.lines().is_line(edge)) continue;
    const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    result.lines.push_back({static_cast<index_type>(mesh.from_vertex_handle(h).idx()),
                            static_cast<index_type>(mesh.to_vertex_handle(h).idx()),
                            modifier.identity(edge)});
  }
}

// Returns the exponent e for which the largest coordinate of `mesh` is 2^e times a number in
// [1/2, 1), or 0 for a mesh at the origin.
int scale_exponent(const Mesh& mesh) {
  float largest = 0.0f;
  for (VertexHandle vertex : mesh.vertices()) {
    for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(mesh.point(vertex)[i]));
  }
  int exponent = 0;
  std::frexp(largest, &exponent);
  return exponent;
}

// Multiplies every position of `mesh` by 2^exponent.
void scale(Mesh& mesh, int exponent) {
  if (exponent == 0) return;
  for (VertexHandle vertex : mesh.vertices()) {
    Point& p = mesh.point(vertex);
    for (int i = 0; i < 3; ++i) p[i] = std::ldexp(p[i], exponent);
  }
}

double area_of(const Mesh& mesh) {
  double area = 0.0;
  for (FaceHandle face : mesh.faces()) {
    const HalfedgeHandle h = mesh.halfedge_handle(face);
    const Vec3 a = vec(mesh.point(mesh.from_vertex_handle(h)));
    const Vec3 b = vec(mesh.point(mesh.to_vertex_handle(h)));
    const Vec3 c = vec(mesh.point(mesh.to_vertex_handle(mesh.next_halfedge_handle(h))));
    const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  }
  return area;
}

// Returns the faces at which the splits stop: `FACE_BUDGET_FACTOR` times the equilateral
// triangles of side `length` that the area of `mesh` holds, or its own faces if that is more.
std::size_t face_budget(const Mesh& mesh, double length) {
  const double held = area_of(mesh) / (std::sqrt(3.0) / 4.0 * length * length);
  const double most = FACE_BUDGET_FACTOR * std::max(held, static_cast<double>(mesh.n_faces()));
  return static_cast<std::size_t>(std::min(most, 1e15));
}

void count_operations(const Modifier& modifier, const LoopCounts& counts, Remeshing& result) {
  result.splits = modifier.splits();
  result.collapses = modifier.collapses();
  result.flips = modifier.flips();
  result.moves = counts.moves;
  result.shape_refusals = counts.shape_refusals;
  result.over_budget = counts.over_budget;
  for (int kind = 0; kind < CONSTRAINT_KINDS; ++kind) {
    result.vetoes[kind] = modifier.judge().vetoes(static_cast<ConstraintKind>(kind));
  }
}

// Counts the edges of `mesh` left outside [4/5 L, 4/3 L].
void count_lengths(const Mesh& mesh, double length, Remeshing& result) {
  for (EdgeHandle edge : mesh.edges()) {
    if (mesh.status(edge).deleted()) continue;
    const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    const Vec3 a = vec(mesh.point(mesh.from_vertex_handle(h)));
    const Vec3 b = vec(mesh.point(mesh.to_vertex_handle(h)));
    const double l = std::sqrt(distance2(a, b));
    result.long_edges += l > 4.0 / 3.0 * length ? 1 : 0;
    result.short_edges += l < 0.8 * length ? 1 : 0;
  }
}

// Returns, for every vertex handle of `mesh`, where it lies on the input surface.
std::vector<InputPlace> place_on_input(const Mesh& mesh, const SurfaceProjector& projector) {
  std::vector<InputPlace> places(mesh.n_vertices());
  for (VertexHandle vertex : mesh.vertices()) {
    const SurfacePlace place = projector.locate(vec(mesh.point(vertex)));
    for (int i = 0; i < 3; ++i) {
      places[vertex.idx()].corners[i] = place.corners[i];
      places[vertex.idx()].weights[i] = place.weights[i];
    }
  }
  return places;
}

// Deletes the vertices in no face that no constraint keeps.
void remove_unused(Mesh& mesh, const MeshConstraints& constraints) {
  std::vector<bool> keep(mesh.n_vertices(), false);
  for (index_type vertex : constraints.immutable_vertices) keep[vertex] = true;
  for (VertexHandle vertex : mesh.vertices()) {
    if (mesh.is_isolated(vertex) && !keep[vertex.idx()]) mesh.delete_vertex(vertex);
  }
}

// Resolves every input vertex and line edge through the modifier's tables, in the numbering before
// compaction. Answers hold pairs of vertex handles.
void resolve(Modifier& modifier, const Mesh& mesh, Remeshing& result,
             std::vector<std::vector<std::array<int, 2>>>& handles) {
  result.vertex_map.resize(result.input_vertices);
  for (index_type vertex = 0; vertex < result.input_vertices; ++vertex) {
    const std::optional<index_type> now = modifier.updated_vertex(vertex);
    result.vertex_map[vertex] = now ? static_cast<long long>(*now) : -1;
  }
  handles.resize(result.lines.size());
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    for (index_type identity : modifier.updated_edge(result.lines[i].edge)) {
      if (identity == vorel::NO_INDEX) continue;  // a part collapsed away
      const EdgeHandle edge = modifier.edge_of(identity);
      if (!edge.is_valid() || mesh.status(edge).deleted()) {
        result.history_faults.push_back(absl::StrCat("line edge ", result.lines[i].a, " ",
                                                     result.lines[i].b, ": identity ", identity,
                                                     " of its answer names no edge"));
        continue;
      }
      const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
      handles[i].push_back({mesh.from_vertex_handle(h).idx(), mesh.to_vertex_handle(h).idx()});
    }
  }
}

void renumber(const std::vector<long long>& compaction,
              const std::vector<std::vector<std::array<int, 2>>>& handles, Remeshing& result) {
  for (long long& v : result.vertex_map) {
    if (v >= 0) v = compaction[v];
  }
  result.answers.resize(handles.size());
  for (std::size_t i = 0; i < handles.size(); ++i) {
    for (const auto& [a, b] : handles[i]) result.answers[i].push_back({compaction[a], compaction[b]});
  }
}

}  // namespace

double mean_edge_length(const Mesh& mesh) {
  double sum = 0.0;
  std::size_t count = 0;
  for (EdgeHandle edge : mesh.edges()) {
    const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    sum += std::sqrt(distance2(vec(mesh.point(mesh.from_vertex_handle(h))),
                               vec(mesh.point(mesh.to_vertex_handle(h)))));
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

double equilateral_edge_length(const Mesh& mesh) {
  if (mesh.n_faces() == 0) return 0.0;
  return std::sqrt(4.0 / std::sqrt(3.0) * area_of(mesh) / static_cast<double>(mesh.n_faces()));
}

// How many times the asked number of iterations a remeshing may add while it still makes progress
// toward the target length.
constexpr int EXTRA_ITERATIONS = 3;

// How many times the asked number of iterations the closing rounds of splits and collapses may
// take, when the iterations left fewer than 90% of the edges off the lines in range.
constexpr int SETTLING_ROUNDS = 2;

Remeshing remesh_mesh(Mesh& mesh, const MeshConstraints& constraints, const Settings& settings,
                      const IterationProgress& progress) {
  assert(settings.edge_length > 0.0 && std::isfinite(settings.edge_length));
  Remeshing result;
  result.input_vertices = mesh.n_vertices();
  result.input_faces = mesh.n_faces();
  const double finest = equilateral_edge_length(mesh) / MAX_REFINEMENT;
  result.capped = settings.edge_length < finest;
  result.edge_length = result.capped ? finest : settings.edge_length;
  result.face_budget = face_budget(mesh, result.edge_length);
  const std::vector<Point> input_points(mesh.points(), mesh.points() + mesh.n_vertices());
  const int exponent = scale_exponent(mesh);
  scale(mesh, -exponent);
  const double length = std::ldexp(result.edge_length, -exponent);
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_halfedge_status();
  mesh.request_face_status();
  std::vector<std::vector<std::array<int, 2>>> handles;
  std::vector<std::array<int, 2>> stuck;
  std::vector<InputPlace> places;
  {
    Modifier modifier(mesh);
    set_up(modifier, mesh, constraints, result);
    const SurfaceProjector projector = make_projector(mesh, modifier);
    Remesher remesher(mesh, modifier, projector, length, result.face_budget);
    const auto iterate = [&] {
      result.split_seconds += timed([&] { remesher.split_long_edges(); });
      result.collapse_seconds += timed([&] { remesher.collapse_short_edges(); });
      result.flip_seconds += timed([&] { remesher.equalize_valences(); });
      result.relax_seconds += timed([&] {
        for (int round = 0; round < 5; ++round) remesher.relax_and_project();
      });
    };
    for (int iteration = 1; iteration <= settings.iterations; ++iteration) {
      iterate();
      if (progress) progress(iteration, settings.iterations);
    }
    // A mesh far from the target length may need more iterations than were asked for: while
    // fewer than 90% of the edges off the lines are in range, the loop goes on as long as each
    // iteration brings a hundredth of them closer, up to EXTRA_ITERATIONS times the count asked.
    double share = remesher.share_in_range();
    for (int extra = 0; extra < EXTRA_ITERATIONS * settings.iterations && share < 0.9; ++extra) {
      iterate();
      const double before = share;
      share = remesher.share_in_range();
      ++result.extra_iterations;
      if (share < before + 0.01) break;
    }
    // Where fixed vertices sit closer than L (a border zigzagging at a fraction of L, all of it
    // corners), each relaxation pulls the vertices next to them back out of range, and the
    // iterations end short of 90% however many there are. Splits and collapses alone, without
    // the moves that undo them, then go on while each round brings more edges into range, up to
    // SETTLING_ROUNDS times the iterations asked for: on such meshes they end with every edge
    // that an allowed operation can change in range.
    const int settling = share < 0.9 ? SETTLING_ROUNDS * settings.iterations : 0;
    for (int round = 0; round < settling; ++round) {
      const std::size_t operations = modifier.splits() + modifier.collapses();
      result.split_seconds += timed([&] { remesher.split_long_edges(); });
      result.collapse_seconds += timed([&] { remesher.collapse_short_edges(); });
      if (modifier.splits() + modifier.collapses() == operations) break;
      ++result.settling_rounds;
      const double before = share;
      share = remesher.share_in_range();
      if (share <= before) break;
    }
    result.remeshing_seconds =
        result.split_seconds + result.collapse_seconds + result.flip_seconds + result.relax_seconds;
    count_operations(modifier, remesher.counts(), result);
    count_lengths(mesh, length, result);
    for (EdgeHandle edge : remesher.stuck_edges(result)) {
      const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
      stuck.push_back({mesh.from_vertex_handle(h).idx(), mesh.to_vertex_handle(h).idx()});
    }
    remove_unused(mesh, constraints);
    result.resolving_seconds = timed([&] { resolve(modifier, mesh, result, handles); });
    if (settings.place_on_input) places = place_on_input(mesh, projector);
  }
  const std::vector<long long> compaction = collect_garbage(mesh);
  renumber(compaction, handles, result);
  for (const auto& [a, b] : stuck) result.stuck.push_back({compaction[a], compaction[b]});
  if (settings.place_on_input) {
    result.places.resize(mesh.n_vertices());
    for (std::size_t v = 0; v < compaction.size(); ++v) {
      if (compaction[v] >= 0) result.places[compaction[v]] = places[v];
    }
  }
  scale(mesh, exponent);
  // Scaling by a power of two is exact unless a coordinate fell below the floats' range; the
  // immutable vertices are put back where they were in any case.
  for (index_type v : result.immuable) {
    if (result.vertex_map[v] >= 0) {
      mesh.set_point(mesh.vertex_handle(static_cast<unsigned>(result.vertex_map[v])), input_points[v]);
    }
  }
  result.output_vertices = mesh.n_vertices();
  result.output_faces = mesh.n_faces();
  mesh.release_vertex_status();
  mesh.release_edge_status();
  mesh.release_halfedge_status();
  mesh.release_face_status();
  return result;
}

std::vector<OutputEdge> order_chain(const std::vector<OutputEdge>& answer, long long from,
                                    long long to, bool& ok) {
  std::vector<OutputEdge> chain;
  std::vector<bool> used(answer.size(), false);
  long long at = from;
  for (std::size_t step = 0; step < answer.size(); ++step) {
    std::size_t next = answer.size();
    for (std::size_t i = 0; i < answer.size(); ++i) {
      if (!used[i] && (answer[i][0] == at || answer[i][1] == at)) {
        next = i;
        break;
      }
    }
    if (next == answer.size()) break;
    used[next] = true;
    const long long other = answer[next][0] == at ? answer[next][1] : answer[next][0];
    chain.push_back({at, other});
    at = other;
  }
  ok = chain.size() == answer.size() && at == to && from >= 0;
  if (!ok) chain.clear();
  return chain;
}

namespace {

// Every line edge's answer is a chain of existing output edges joining its ends' output vertices.
void check_lines(const Mesh& output, const Remeshing& result, const Namer& name,
                 std::vector<std::string>& faults) {
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    const LineEdge& line = result.lines[i];
    const long long from = result.vertex_map[line.a], to = result.vertex_map[line.b];
    bool ok = false;
    const std::vector<OutputEdge> chain = order_chain(result.answers[i], from, to, ok);
    if (!ok) {
      faults.push_back(absl::StrCat("line edge ", name(line.a), " ", name(line.b),
                                    ": its answer is no chain from output vertex ", from, " to ",
                                    to));
      continue;
    }
    for (const OutputEdge& edge : chain) {
      if (!has_edge(output, edge[0], edge[1])) {
        faults.push_back(absl::StrCat("line edge ", name(line.a), " ", name(line.b),
                                      ": output edge ", edge[0], " ", edge[1], " does not exist"));
      }
    }
  }
}

void check_constraints(const std::vector<Point>& input_points, const Mesh& output,
                       const MeshConstraints& constraints, const Remeshing& result, const Namer& name,
                       std::vector<std::string>& faults) {
  const std::vector<long long>& map = result.vertex_map;
  absl::flat_hash_map<long long, index_type> taken;
  for (index_type v : result.immuable) {
    if (map[v] < 0) {
      faults.push_back(absl::StrCat("immutable vertex ", name(v), " was removed"));
    } else if (!taken.emplace(map[v], v).second) {
      faults.push_back(absl::StrCat("immutable vertices ", name(taken[map[v]]), " and ", name(v),
                                    " are one output vertex, ", map[v]));
    } else if (output.point(output.vertex_handle(static_cast<unsigned>(map[v]))) !=
               input_points[v]) {
      faults.push_back(absl::StrCat("immutable vertex ", name(v), " moved"));
    }
  }
  // An immutable edge joins its own two ends, each where it was.
  const auto in_place = [&](index_type v) {
    return map[v] >= 0 &&
           output.point(output.vertex_handle(static_cast<unsigned>(map[v]))) == input_points[v];
  };
  for (const auto& [a, b] : constraints.immutable_edges) {
    if (!in_place(a) || !in_place(b) || map[a] == map[b] || !has_edge(output, map[a], map[b])) {
      faults.push_back(absl::StrCat("immutable edge ", name(a), " ", name(b), " is gone"));
    }
  }
  for (const auto& [a, b] : constraints.forbidden_edges) {
    if (map[a] < 0 || map[b] < 0) continue;
    if (map[a] == map[b] || has_edge(output, map[a], map[b])) {
      faults.push_back(absl::StrCat("forbidden edge ", name(a), " ", name(b), " exists"));
    }
  }
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    if (map[a] < 0 || map[b] < 0 || map[c] < 0) continue;
    if (has_face(output, map[a], map[b], map[c])) {
      faults.push_back(absl::StrCat("forbidden triangle ", name(a), " ", name(b), " ", name(c),
                                    " exists"));
    }
  }
}

std::pair<long long, long long> key(long long a, long long b) {
  return {std::min(a, b), std::max(a, b)};
}

// Returns the distance from `p` to the segment from `a` to `b`.
double distance_to_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  return std::sqrt(distance2(p, closest_on_segment(p, a, b)));
}

// The output edges whose lengths a locked edge longer than 4/3 L decides rather than the loop: no
// split may shorten the locked edge, every face on it keeps a side of at least half its length,
// and the faces next to those a side of at least half of that, so lengths can come down to L only
// over some distance from it. An edge is within the reach of a locked edge of length l when its
// middle lies closer to it than (l - 4/3 L) / 2, the distance over which lengths that halve from
// face to face fall from l to 4/3 L. Locked are the border under `lock_border` and the immutable
// edges.
struct LockedReach {
  absl::flat_hash_set<std::pair<long long, long long>> edges;  // by `key` of their ends
  std::size_t locked = 0;  // locked edges longer than 4/3 L
};

LockedReach locked_reach(const Mesh& output, const MeshConstraints& constraints,
                         const Remeshing& result, double length) {
  LockedReach reach;
  std::vector<std::array<long long, 2>> locked;
  if (constraints.lock_border) {
    for (EdgeHandle edge : output.edges()) {
      if (!output.is_boundary(edge)) continue;
      const HalfedgeHandle h = output.halfedge_handle(edge, 0);
      locked.push_back({output.from_vertex_handle(h).idx(), output.to_vertex_handle(h).idx()});
    }
  }
  for (const auto& [a, b] : constraints.immutable_edges) {
    const long long x = result.vertex_map[a], y = result.vertex_map[b];
    if (x >= 0 && y >= 0 && x != y) locked.push_back({x, y});
  }
  const auto at = [&](long long v) {
    return vec(output.point(output.vertex_handle(static_cast<unsigned>(v))));
  };
  // From each long locked edge's ends, a walk over the vertices that an edge with its middle
  // within reach can have (closer than the reach plus 4/3 L, the longest such edge's half being
  // at most what the loop leaves, or the edge counts against it anyway).
  std::vector<std::size_t> seen(output.n_vertices(), 0);
  std::vector<long long> queue;
  for (const auto& [a, b] : locked) {
    const Vec3 pa = at(a), pb = at(b);
    const double l = std::sqrt(distance2(pa, pb));
    const double radius = (l - 4.0 / 3.0 * length) / 2;
    if (!(radius > 0)) continue;
    const std::size_t stamp = ++reach.locked;
    const double walk = radius + 4.0 / 3.0 * length;
    queue.assign({a, b});
    seen[a] = seen[b] = stamp;
    while (!queue.empty()) {
      const VertexHandle v = output.vertex_handle(static_cast<unsigned>(queue.back()));
      queue.pop_back();
      for (HalfedgeHandle h : output.voh_range(v)) {
        const VertexHandle w = output.to_vertex_handle(h);
        const Vec3 pv = vec(output.point(v)), pw = vec(output.point(w));
        const Vec3 middle{(pv[0] + pw[0]) / 2, (pv[1] + pw[1]) / 2, (pv[2] + pw[2]) / 2};
        if (distance_to_segment(middle, pa, pb) < radius) reach.edges.insert(key(v.idx(), w.idx()));
        if (seen[w.idx()] == stamp || distance_to_segment(pw, pa, pb) >= walk) continue;
        seen[w.idx()] = stamp;
        queue.push_back(w.idx());
      }
    }
  }
  return reach;
}

// Fills `lengths` with the share of the output edges off the lines whose length is within
// [4/5 L, 4/3 L], leaving out those it finds out of range among `result.stuck` and within the
// reach of a long locked edge: the share of the edges the loop could still bring into range that
// are there.
void share_in_range(const Mesh& output, const MeshConstraints& constraints,
                    const Remeshing& result, double length, LengthShare& lengths) {
  absl::flat_hash_set<std::pair<long long, long long>> on_line, stuck;
  for (const std::vector<OutputEdge>& answer : result.answers) {
    for (const OutputEdge& edge : answer) on_line.insert(key(edge[0], edge[1]));
  }
  for (const OutputEdge& edge : result.stuck) stuck.insert(key(edge[0], edge[1]));
  const LockedReach reach = locked_reach(output, constraints, result, length);
  lengths = LengthShare{};
  lengths.long_locked = reach.locked;
  std::size_t counted = 0, within = 0;
  for (EdgeHandle edge : output.edges()) {
    const HalfedgeHandle h = output.halfedge_handle(edge, 0);
    const auto ends = key(output.from_vertex_handle(h).idx(), output.to_vertex_handle(h).idx());
    if (output.is_boundary(edge) || on_line.contains(ends)) continue;
    const double l = std::sqrt(distance2(vec(output.point(output.from_vertex_handle(h))),
                                         vec(output.point(output.to_vertex_handle(h)))));
    const bool in_range = l >= 0.8 * length && l <= 4.0 / 3.0 * length;
    if (!in_range && stuck.contains(ends)) continue;
    if (!in_range && reach.edges.contains(ends)) {
      ++lengths.near_locked;
      continue;
    }
    ++counted;
    if (in_range) ++within;
  }
  lengths.in_range =
      counted == 0 ? 1.0 : static_cast<double>(within) / static_cast<double>(counted);
}

}  // namespace

std::vector<std::string> check_remeshing(const std::vector<Point>& input_points,
                                         const example_support::InputShape& input,
                                         const Mesh& output, const MeshConstraints& constraints,
                                         const Remeshing& result, LengthShare& lengths,
                                         const std::vector<index_type>& names) {
  std::vector<std::string> faults = result.history_faults;
  const Namer name{names};
  check_lines(output, result, name, faults);
  check_constraints(input_points, output, constraints, result, name, faults);

  std::vector<example_support::Point> points;
  for (VertexHandle v : output.vertices()) {
    const Point& p = output.point(v);
    points.push_back({p[0], p[1], p[2]});
  }
  std::vector<example_support::Triangle> triangles;
  for (FaceHandle f : output.faces()) {
    example_support::Triangle t;
    int i = 0;
    for (VertexHandle v : output.fv_range(f)) t[i++] = static_cast<std::uint32_t>(v.idx());
    triangles.push_back(t);
  }
  for (std::string& fault : example_support::new_shape_faults(
           example_support::output_shape(input, points, triangles, result.vertex_map))) {
    faults.push_back(std::move(fault));
  }
  share_in_range(output, constraints, result, result.edge_length, lengths);
  if (lengths.in_range < 0.9) {
    faults.push_back(absl::StrFormat(
        "only %.1f%% of the edges off the lines that an allowed operation can change are within "
        "[4/5 L, 4/3 L] (at least 90%%; %d left out of range that none can change, %d within the "
        "reach of a locked edge longer than 4/3 L)",
        100.0 * lengths.in_range, result.stuck.size(), lengths.near_locked));
  }
  return faults;
}

}  // namespace remesh
