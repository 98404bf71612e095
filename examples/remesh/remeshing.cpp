#include "remeshing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "projection.h"

namespace remesh {
namespace {

using Clock = std::chrono::steady_clock;
using Point = Mesh::Point;
using VertexHandle = Mesh::VertexHandle;
using EdgeHandle = Mesh::EdgeHandle;
using HalfedgeHandle = Mesh::HalfedgeHandle;
using FaceHandle = Mesh::FaceHandle;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

Vec3 vec(const Point& p) { return {p[0], p[1], p[2]}; }
Point point(const Vec3& v) {
  return Point(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// A face no longer counts as a triangle when twice its area is below this share of its longest
// edge squared.
constexpr float MIN_RELATIVE_AREA = 1e-4f;
// A move, collapse or flip may turn a face's normal by at most 60 degrees.
constexpr float MIN_NORMAL_COSINE = 0.5f;
// Two faces on an edge fold over each other when their normals differ by more than 150 degrees,
// as the check measures it.
const float FOLD_COSINE =
    static_cast<float>(std::cos(example_support::FOLD_OVER_DEGREES * std::acos(-1.0) / 180.0));

// Returns the unit normal of triangle (a, b, c), or nothing when it has no area to speak of.
std::optional<Point> unit_normal(const Point& a, const Point& b, const Point& c) {
  const Point n = (b - a) % (c - a);
  const float longest = std::max({(b - a).sqrnorm(), (c - b).sqrnorm(), (a - c).sqrnorm()});
  const float length = n.norm();
  if (!(length > MIN_RELATIVE_AREA * longest)) return std::nullopt;
  return n / length;
}

// The steps of the loop, on one mesh through one modifier.
class Remesher {
 public:
  Remesher(Mesh& mesh, Modifier& modifier, const SurfaceProjector& projector, double length)
      : mesh_(mesh),
        modifier_(modifier),
        projector_(projector),
        high2_(static_cast<float>(std::pow(4.0 / 3.0 * length, 2))),
        low2_(static_cast<float>(std::pow(4.0 / 5.0 * length, 2))) {}

  // Splits every edge longer than 4/3 L at its middle, put back onto the surface or its line.
  void split_long_edges() {
    for (std::size_t i = 0; i < mesh_.n_edges(); ++i) {
      const EdgeHandle edge(static_cast<int>(i));
      if (mesh_.status(edge).deleted() || mesh_.calc_edge_sqr_length(edge) <= high2_) continue;
      if (modifier_.refusal_of_split(edge)) continue;
      const bool line = modifier_.is_line(edge);
      const VertexHandle middle = modifier_.split(edge, mesh_.calc_edge_midpoint(edge));
      move_safely(middle, project(middle, line));
      --i;  // the half under this handle may still be too long
    }
  }

  // Collapses every edge shorter than 4/5 L, either way round, into its middle (onto the kept
  // vertex when that one must stay where it is or stay on its line), when nothing longer than
  // 4/3 L comes of it and no face turns over.
  void collapse_short_edges() {
    for (std::size_t i = 0; i < mesh_.n_edges(); ++i) {
      const EdgeHandle edge(static_cast<int>(i));
      if (mesh_.status(edge).deleted() || mesh_.calc_edge_sqr_length(edge) >= low2_) continue;
      for (int side = 0; side < 2; ++side) {
        const HalfedgeHandle h = mesh_.halfedge_handle(edge, side);
        if (!mesh_.is_collapse_ok(h)) continue;
        const Point target = collapse_target(h);
        if (!short_enough(h, target)) continue;
        if (modifier_.refusal_of_collapse(h)) continue;
        if (!collapse_keeps_faces(h, target)) continue;
        const VertexHandle kept = mesh_.to_vertex_handle(h);
        modifier_.collapse(h);
        mesh_.set_point(kept, target);
        break;
      }
    }
  }

  // Flips every edge whose flip brings its four vertices closer to their target valence.
  void equalize_valences() {
    for (EdgeHandle edge : mesh_.edges()) {
      if (mesh_.is_boundary(edge) || mesh_.status(edge).feature()) continue;
      const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
      const HalfedgeHandle o = mesh_.halfedge_handle(edge, 1);
      const VertexHandle a = mesh_.to_vertex_handle(o), b = mesh_.to_vertex_handle(h);
      const VertexHandle c = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(h));
      const VertexHandle d = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(o));
      const int before = deviation(a, 0) + deviation(b, 0) + deviation(c, 0) + deviation(d, 0);
      const int after = deviation(a, -1) + deviation(b, -1) + deviation(c, 1) + deviation(d, 1);
      if (after >= before || !mesh_.is_flip_ok(edge)) continue;
      if (!flip_keeps_faces(edge)) continue;
      if (modifier_.refusal_of_flip(edge)) continue;
      modifier_.flip(edge);
    }
  }

  // Moves every vertex that may move toward the centre of its neighbours, within its tangent
  // plane (a line vertex along its line), then back onto the input. Returns the moves made.
  std::size_t relax_and_project() {
    targets_.assign(mesh_.n_vertices(), std::nullopt);
    for (VertexHandle vertex : mesh_.vertices()) {
      if (mesh_.is_isolated(vertex) || modifier_.is_immuable(vertex)) continue;
      targets_[vertex.idx()] = relaxed(vertex);
    }
    std::size_t moves = 0;
    for (VertexHandle vertex : mesh_.vertices()) {
      const std::optional<Point>& target = targets_[vertex.idx()];
      if (!target) continue;
      const bool line = modifier_.line_degree(vertex) > 0;
      const Vec3 p = vec(*target);
      if (move_safely(vertex, point(line ? projector_.onto_lines(p) : projector_.onto_surface(p))))
        ++moves;
    }
    return moves;
  }

 private:
  // Returns where `vertex` relaxes to: the middle of its two line neighbours on a line; elsewhere
  // the centre of its neighbours, less its move along the vertex normal.
  std::optional<Point> relaxed(VertexHandle vertex) const {
    const Point p = mesh_.point(vertex);
    Point centre(0.0f, 0.0f, 0.0f);
    int count = 0;
    if (modifier_.line_degree(vertex) > 0) {
      for (HalfedgeHandle out : mesh_.voh_range(vertex)) {
        if (!modifier_.is_line(mesh_.edge_handle(out))) continue;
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

  Point project(VertexHandle vertex, bool line) const {
    const Vec3 p = vec(mesh_.point(vertex));
    return point(line ? projector_.onto_lines(p) : projector_.onto_surface(p));
  }

  // Moves `vertex` to `target` unless a face around it would lose its area, turn too far or fold
  // over a neighbour.
  bool move_safely(VertexHandle vertex, const Point& target) {
    if (!keeps_faces({vertex, vertex, target}, HalfedgeHandle())) return false;
    mesh_.set_point(vertex, target);
    return true;
  }

  // Vertices `a` and `b` (the same for a move) going to `target`.
  struct Change {
    VertexHandle a, b;
    Point target;
  };

  // Returns the unit normal of `face` after `change`, or nothing when it has no area then.
  std::optional<Point> normal_after(FaceHandle face, const Change& change) const {
    Point corners[3];
    int i = 0;
    for (VertexHandle v : mesh_.fv_range(face)) {
      corners[i++] = v == change.a || v == change.b ? change.target : mesh_.point(v);
    }
    return unit_normal(corners[0], corners[1], corners[2]);
  }

  std::optional<Point> normal_now(FaceHandle face) const {
    return normal_after(face, {VertexHandle(), VertexHandle(), Point()});
  }

  // Returns whether every face around the changed vertices, but the two on `collapsed` (if valid),
  // keeps an area, turns by less than 60 degrees, and folds over no neighbour it did not fold over.
  bool keeps_faces(const Change& change, HalfedgeHandle collapsed) const {
    const FaceHandle skip0 = collapsed.is_valid() ? mesh_.face_handle(collapsed) : FaceHandle();
    const FaceHandle skip1 = collapsed.is_valid()
                                 ? mesh_.face_handle(mesh_.opposite_halfedge_handle(collapsed))
                                 : FaceHandle();
    for (int i = 0; i < (change.a == change.b ? 1 : 2); ++i) {
      const VertexHandle end = i == 0 ? change.a : change.b;
      for (FaceHandle face : mesh_.vf_range(end)) {
        if (face == skip0 || face == skip1) continue;
        const std::optional<Point> after = normal_after(face, change);
        if (!after) return false;
        const std::optional<Point> before = normal_now(face);
        if (before && (*after | *before) < MIN_NORMAL_COSINE) return false;
        for (HalfedgeHandle side : mesh_.fh_range(face)) {
          const FaceHandle across = mesh_.face_handle(mesh_.opposite_halfedge_handle(side));
          if (!across.is_valid() || across == skip0 || across == skip1) continue;
          if (folds(*after, normal_after(across, change), before, normal_now(across))) return false;
        }
      }
    }
    return true;
  }

  // Returns whether two faces with normals `after` and `other` fold over each other when they did
  // not before (`before`, `other_before`). A face without area folds over nothing.
  static bool folds(const Point& after, const std::optional<Point>& other,
                    const std::optional<Point>& before, const std::optional<Point>& other_before) {
    if (!other || (after | *other) >= FOLD_COSINE) return false;
    return !(before && other_before && (*before | *other_before) < FOLD_COSINE);
  }

  // Returns where the kept vertex of the collapse of `h` goes: where it is when it is immutable or
  // lies on a line the removed vertex is not on, the middle of the edge otherwise.
  Point collapse_target(HalfedgeHandle h) {
    const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
    if (modifier_.is_immuable(v1) ||
        (modifier_.line_degree(v1) > 0 && !modifier_.is_line(mesh_.edge_handle(h)))) {
      return mesh_.point(v1);
    }
    return (mesh_.point(v0) + mesh_.point(v1)) * 0.5f;
  }

  // Returns whether collapsing `h` with the kept vertex at `target` makes no edge longer than
  // 4/3 L.
  bool short_enough(HalfedgeHandle h, const Point& target) const {
    for (VertexHandle end : {mesh_.from_vertex_handle(h), mesh_.to_vertex_handle(h)}) {
      for (VertexHandle other : mesh_.vv_range(end)) {
        if ((mesh_.point(other) - target).sqrnorm() > high2_) return false;
      }
    }
    return true;
  }

  // Returns whether the faces that stay around both ends of `h` keep an area and turn by less than
  // 60 degrees when the collapse puts both ends at `target`.
  bool collapse_keeps_faces(HalfedgeHandle h, const Point& target) const {
    return keeps_faces({mesh_.from_vertex_handle(h), mesh_.to_vertex_handle(h), target}, h);
  }

  // Returns whether flipping `edge`, from a-b between faces (a, b, c) and (b, a, d) into c-d, gives
  // two faces with an area that turn by less than 60 degrees from the two before and from each
  // other, and fold over none of the four faces around them.
  bool flip_keeps_faces(EdgeHandle edge) const {
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0), o = mesh_.halfedge_handle(edge, 1);
    const Point pa = mesh_.point(mesh_.to_vertex_handle(o)), pb = mesh_.point(mesh_.to_vertex_handle(h));
    const Point pc = mesh_.point(mesh_.to_vertex_handle(mesh_.next_halfedge_handle(h)));
    const Point pd = mesh_.point(mesh_.to_vertex_handle(mesh_.next_halfedge_handle(o)));
    const std::optional<Point> n1 = unit_normal(pa, pd, pc), n2 = unit_normal(pb, pc, pd);
    if (!n1 || !n2 || (*n1 | *n2) < MIN_NORMAL_COSINE) return false;
    const std::optional<Point> o1 = unit_normal(pa, pb, pc), o2 = unit_normal(pb, pa, pd);
    for (const std::optional<Point>& old : {o1, o2}) {
      if (old && ((*n1 | *old) < MIN_NORMAL_COSINE || (*n2 | *old) < MIN_NORMAL_COSINE)) return false;
    }
    // The new face (a, d, c) lies on the edges c-a and a-d, (b, c, d) on b-c and d-b.
    const std::pair<HalfedgeHandle, const std::optional<Point>*> sides[4] = {
        {mesh_.prev_halfedge_handle(h), &n1}, {mesh_.next_halfedge_handle(o), &n1},
        {mesh_.next_halfedge_handle(h), &n2}, {mesh_.prev_halfedge_handle(o), &n2}};
    for (const auto& [side, normal] : sides) {
      const FaceHandle across = mesh_.face_handle(mesh_.opposite_halfedge_handle(side));
      if (!across.is_valid()) continue;
      const std::optional<Point> before = normal_now(mesh_.face_handle(side));
      if (folds(**normal, normal_now(across), before, normal_now(across))) return false;
    }
    return true;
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
  const float high2_, low2_;
  std::vector<std::optional<Point>> targets_;
};

// Builds the projector over the input as it is now: its triangles, and its line edges.
SurfaceProjector make_projector(const Mesh& mesh, const Modifier& modifier, double length) {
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
    if (!modifier.is_line(edge)) continue;
    const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    segments.push_back({static_cast<unsigned>(mesh.from_vertex_handle(h).idx()),
                        static_cast<unsigned>(mesh.to_vertex_handle(h).idx())});
  }
  return SurfaceProjector(points, triangles, segments, length / 2.0);
}

void set_up(Modifier& modifier, Mesh& mesh, const Constraints& constraints, Remeshing& result) {
  if (constraints.lock_border) {
    modifier.set_border_constraint(Modifier::BORDER_CONSTRAINT::KEEP_EDGES);
  }
  for (index_type vertex : constraints.immuable_vertices) modifier.add_immuable_vertex(vertex);
  for (index_type edge : constraints.feature_edges) {
    modifier.add_feature_edge(mesh.edge_handle(static_cast<int>(edge)));
  }
  for (const auto& [a, b] : constraints.forbidden_edges) modifier.add_forbidden_edge(a, b);
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    modifier.add_forbidden_triangle(a, b, c);
  }
  const std::vector<index_type> corners = modifier.initialize();
  result.line_corners = corners.size();
  for (VertexHandle vertex : mesh.vertices()) {
    if (!mesh.is_isolated(vertex) && modifier.is_immuable(vertex)) {
      result.immuable.push_back(static_cast<index_type>(vertex.idx()));
    }
  }
  for (EdgeHandle edge : mesh.edges()) {
    if (!modifier.is_line(edge)) continue;
    const HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
    result.lines.push_back({static_cast<index_type>(mesh.from_vertex_handle(h).idx()),
                            static_cast<index_type>(mesh.to_vertex_handle(h).idx()),
                            modifier.identity(edge)});
  }
}

// Deletes the vertices in no face that no constraint keeps.
void remove_unused(Mesh& mesh, const Constraints& constraints) {
  std::vector<bool> keep(mesh.n_vertices(), false);
  for (index_type vertex : constraints.immuable_vertices) keep[vertex] = true;
  for (VertexHandle vertex : mesh.vertices()) {
    if (mesh.is_isolated(vertex) && !keep[vertex.idx()]) mesh.delete_vertex(vertex);
  }
}

// Removes the deleted elements of `mesh` and returns, for every vertex handle before, its index
// after, or -1 for a deleted vertex.
std::vector<long long> collect_garbage(Mesh& mesh) {
  OpenMesh::VPropHandleT<int> before;
  mesh.add_property(before);
  for (VertexHandle vertex : mesh.vertices()) mesh.property(before, vertex) = vertex.idx();
  std::vector<long long> after(mesh.n_vertices(), -1);
  mesh.garbage_collection();
  for (VertexHandle vertex : mesh.vertices()) after[mesh.property(before, vertex)] = vertex.idx();
  mesh.remove_property(before);
  return after;
}

// Resolves every input vertex and line edge through the modifier's tables, in the numbering before
// compaction. Answers hold pairs of vertex handles.
void resolve(Modifier& modifier, const Mesh& mesh, Remeshing& result,
             std::vector<std::vector<std::array<int, 2>>>& handles) {
  const Clock::time_point start = Clock::now();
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
  result.resolving_seconds = seconds(Clock::now() - start);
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
    sum += std::sqrt(mesh.calc_edge_sqr_length(edge));
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

double equilateral_edge_length(const Mesh& mesh) {
  double area = 0.0;
  std::size_t count = 0;
  for (FaceHandle face : mesh.faces()) {
    const HalfedgeHandle h = mesh.halfedge_handle(face);
    const Point a = mesh.point(mesh.from_vertex_handle(h)), b = mesh.point(mesh.to_vertex_handle(h));
    const Point c = mesh.point(mesh.to_vertex_handle(mesh.next_halfedge_handle(h)));
    area += 0.5 * static_cast<double>(((b - a) % (c - a)).norm());
    ++count;
  }
  return count == 0 ? 0.0 : std::sqrt(4.0 / std::sqrt(3.0) * area / static_cast<double>(count));
}

Remeshing remesh_mesh(Mesh& mesh, const Constraints& constraints, const Settings& settings,
                      const IterationProgress& progress) {
  Remeshing result;
  result.input_vertices = mesh.n_vertices();
  result.input_faces = mesh.n_faces();
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_halfedge_status();
  mesh.request_face_status();
  std::vector<std::vector<std::array<int, 2>>> handles;
  {
    Modifier modifier(mesh);
    set_up(modifier, mesh, constraints, result);
    const SurfaceProjector projector = make_projector(mesh, modifier, settings.edge_length);
    Remesher remesher(mesh, modifier, projector, settings.edge_length);
    const Clock::time_point start = Clock::now();
    for (int iteration = 1; iteration <= settings.iterations; ++iteration) {
      remesher.split_long_edges();
      remesher.collapse_short_edges();
      remesher.equalize_valences();
      for (int round = 0; round < 5; ++round) result.moves += remesher.relax_and_project();
      if (progress) progress(iteration, settings.iterations);
    }
    result.remeshing_seconds = seconds(Clock::now() - start);
    result.recording_seconds = seconds(modifier.recording_time());
    result.querying_seconds = seconds(modifier.querying_time());
    result.splits = modifier.splits();
    result.collapses = modifier.collapses();
    result.flips = modifier.flips();
    for (int kind = 0; kind < CONSTRAINT_KINDS; ++kind) {
      result.vetoes[kind] = modifier.vetoes(static_cast<ConstraintKind>(kind));
    }
    remove_unused(mesh, constraints);
    resolve(modifier, mesh, result, handles);
  }
  const std::vector<long long> compaction = collect_garbage(mesh);
  renumber(compaction, handles, result);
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

struct Namer {
  const std::vector<index_type>& names;
  index_type operator()(std::size_t v) const {
    return v < names.size() ? names[v] : static_cast<index_type>(v);
  }
};

bool has_edge(const Mesh& mesh, long long a, long long b) {
  return a >= 0 && b >= 0 && a != b &&
         mesh.find_halfedge(mesh.vertex_handle(static_cast<unsigned>(a)),
                            mesh.vertex_handle(static_cast<unsigned>(b)))
             .is_valid();
}

bool has_face(const Mesh& mesh, long long a, long long b, long long c) {
  if (!has_edge(mesh, a, b)) return false;
  const VertexHandle va = mesh.vertex_handle(static_cast<unsigned>(a));
  const VertexHandle vb = mesh.vertex_handle(static_cast<unsigned>(b));
  const VertexHandle vc = mesh.vertex_handle(static_cast<unsigned>(c));
  for (HalfedgeHandle h : {mesh.find_halfedge(va, vb), mesh.find_halfedge(vb, va)}) {
    if (!mesh.is_boundary(h) && mesh.to_vertex_handle(mesh.next_halfedge_handle(h)) == vc) return true;
  }
  return false;
}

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
                       const Constraints& constraints, const Remeshing& result, const Namer& name,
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

// Returns the share of the output edges off the lines whose length is within [4/5 L, 4/3 L].
double share_in_range(const Mesh& output, const Remeshing& result, double length) {
  absl::flat_hash_map<std::pair<long long, long long>, bool> on_line;
  for (const std::vector<OutputEdge>& answer : result.answers) {
    for (const OutputEdge& edge : answer) {
      on_line[{std::min(edge[0], edge[1]), std::max(edge[0], edge[1])}] = true;
    }
  }
  std::size_t counted = 0, within = 0;
  for (EdgeHandle edge : output.edges()) {
    const HalfedgeHandle h = output.halfedge_handle(edge, 0);
    const long long a = output.from_vertex_handle(h).idx(), b = output.to_vertex_handle(h).idx();
    if (output.is_boundary(edge) || on_line.contains({std::min(a, b), std::max(a, b)})) continue;
    const double l = std::sqrt(output.calc_edge_sqr_length(edge));
    ++counted;
    if (l >= 0.8 * length && l <= 4.0 / 3.0 * length) ++within;
  }
  return counted == 0 ? 1.0 : static_cast<double>(within) / static_cast<double>(counted);
}

}  // namespace

std::vector<std::string> check_remeshing(const std::vector<Point>& input_points,
                                         const example_support::MeshQuality& input_quality,
                                         const Mesh& output, const Constraints& constraints,
                                         const Settings& settings, const Remeshing& result,
                                         double& in_range, const std::vector<index_type>& names) {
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
  const example_support::MeshQuality quality = example_support::measure_quality(points, triangles);
  if (quality.fold_overs > input_quality.fold_overs) {
    faults.push_back(absl::StrCat("the output has ", quality.fold_overs, " fold-overs, the input ",
                                  input_quality.fold_overs));
  }
  if (quality.degenerate > input_quality.degenerate) {
    faults.push_back(absl::StrCat("the output has ", quality.degenerate,
                                  " degenerate triangles, the input ", input_quality.degenerate));
  }
  in_range = share_in_range(output, result, settings.edge_length);
  if (in_range < 0.9) {
    faults.push_back(absl::StrFormat(
        "only %.1f%% of the edges off the lines are within [4/5 L, 4/3 L] (at least 90%%)",
        100.0 * in_range));
  }
  return faults;
}

}  // namespace remesh
