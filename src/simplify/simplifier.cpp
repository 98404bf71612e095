#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "modifier_common/simplify.h"
#include "simplify/collapse_guard.h"
#include "simplify/mesh_preparation.h"
#include "simplify/volume_placement.h"
#include "simplify/working_mesh.h"

namespace vorel {

struct Simplifier::Impl {
  std::vector<std::array<index_type, 2>> input_edges;
};

namespace simplify {
namespace {

using Clock = std::chrono::steady_clock;

// A pass collapses candidates up to the cost of the one at this share of the list (one in
// PASS_SHARE): the collapses of a pass change the costs of their neighbours' edges, which the next
// pass plans again, so a pass keeps to the cheap end where that changes little of the order.
constexpr std::size_t PASS_SHARE = 4;
// How strongly a merged vertex is held at the edge's middle in the directions its planes leave free
// (see `Quadric::damped_minimum`). Measured on the bunny and fandisk: 1e-3 and above give up some
// of the accuracy, 1e-6 changes the distances little but raised fandisk's Hausdorff distance at 2%
// by a third.
constexpr double PLACEMENT_DAMPING = 1e-4;
// How far ahead of the candidate being tried a pass fetches the data of the next ones.
constexpr std::size_t PREFETCH_AHEAD = 8;

// A collapse to try in the coming pass, planned on the mesh as it was when one of its vertices last
// changed: a vertex that changes in a pass is locked for the rest of it, so the quadric plan of
// every candidate whose vertices are unlocked is still what planning it again would give, with
// quadrics that keep every plane merged. (Quadrics of the faces as they are now change with the
// collapses next to a vertex too, and the volume placement reads the neighbours' positions, so
// those costs may be stale; they only order the pass, and a candidate is planned again on the
// mesh as it is before it is tried.)
//
// The edge is named by a corner of a triangle on it, whose edge to the next corner it is, and the
// direction by the lowest bit: `corner << 1 | 1` when the next corner is the one removed. Both ends
// unlocked, the corner still names the edge: its triangle could only have died or lost one of them
// in a collapse of one of them.
struct Candidate {
  float cost;
  std::uint32_t edge;  // DEAD for a candidate dropped for good (beyond the error bound)
};

struct Plan {
  std::uint32_t removed = DEAD;
  std::uint32_t kept = DEAD;
  double position[3] = {0, 0, 0};
  double cost = 0;
  double error = 0;  // the quadric error at `position`, which the error bound judges
  double weight = 0;
  bool at_ends = false;  // placed at one of the edge's ends (see `Run::retry_at_ends`)
};

// Adds the time since it was made to `*total` when it goes, if `total` is set.
class Timer {
 public:
  explicit Timer(double* total) : total_(total) {
    if (total_ != nullptr) start_ = Clock::now();
  }
  ~Timer() {
    if (total_ != nullptr) *total_ += std::chrono::duration<double>(Clock::now() - start_).count();
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

 private:
  double* total_;
  Clock::time_point start_;
};

// Returns the corner of the triangle `c` whose edge to the next corner joins a and b. Requires:
// there is one.
int edge_slot(const std::uint32_t* c, std::uint32_t a, std::uint32_t b) {
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t x = c[i], y = c[i + 1];
    if ((x == a && y == b) || (x == b && y == a)) return i;
  }
  return 2;
}

// One call of `Simplifier::simplify`: the working mesh, the candidates and the constraint lists.
class Run {
 public:
  Run(Simplifier& tables, std::vector<std::array<index_type, 2>>& input_edges,
      const SimplifyOptions& options, SimplifyResult& result)
      : tables_(tables),
        input_edges_(input_edges),
        options_(options),
        result_(result),
        report_(result.report) {}

  void prepare(const SimplifyMesh& input);
  void simplify();
  void write_output(const SimplifyMesh& input);
  // Returns the time the tables take to record the run's records again, from clean, the same
  // calls in the same order: timed as a whole, where a clock read around every call would cost
  // more than most calls do.
  double replay_records(std::size_t input_vertices) const;

 private:
  // What a plan is for: ranking a candidate, or the collapse about to be tried, whose merged vertex
  // between two free ends also keeps the volume under their triangles.
  enum class Purpose { RANK, COLLAPSE };
  bool plan(std::uint32_t removed, std::uint32_t kept, Plan& plan,
            Purpose purpose = Purpose::RANK) const;
  // Returns the plane of the points at which the vertex merged from `removed` and `kept` keeps the
  // volume under their triangles.
  Plane volume_plane(std::uint32_t removed, std::uint32_t kept) const;
  void gather_star(std::uint32_t removed, std::uint32_t kept, bool borders) const;
  bool push_edge(std::uint32_t corner);
  // Sorts the candidates by cost, least first.
  void sort_candidates();
  // Returns the cost up to which the coming pass collapses.
  float pass_limit() const;
  // Asks the processor for what planning a collapse of `v` reads, which is scattered over the mesh.
  void prefetch_vertex(std::uint32_t v) const {
    const char* quadric = reinterpret_cast<const char*>(&mesh_.quadrics[v]);
    __builtin_prefetch(quadric);
    __builtin_prefetch(quadric + sizeof(Quadric) - 1);
    __builtin_prefetch(mesh_.position(v));
    __builtin_prefetch(mesh_.position(v) + 2);
  }
  // The same for the two ends of candidate `i`, if there is one, and their locks.
  void prefetch_plan(std::size_t i) const {
    if (i >= candidates_.size() || !live(candidates_[i])) return;
    const auto [removed, kept] = ends(candidates_[i]);
    __builtin_prefetch(&locked_[removed]);
    __builtin_prefetch(&locked_[kept]);
    prefetch_vertex(removed);
    prefetch_vertex(kept);
  }
  // The triangle naming the edge of candidate `i`, if there is one.
  void prefetch_edge(std::size_t i) const {
    if (i < candidates_.size() && candidates_[i].edge != DEAD) {
      __builtin_prefetch(&mesh_.triangles[candidates_[i].edge >> 1]);
    }
  }
  // Returns whether the candidate is kept and its triangle alive: a triangle dies in a collapse of
  // two of its corners, which leaves no edge of it with both ends unlocked.
  bool live(const Candidate& c) const { return c.edge != DEAD && mesh_.alive(c.edge / 6); }
  // Returns the removed and the kept vertex of a live candidate.
  std::pair<std::uint32_t, std::uint32_t> ends(const Candidate& c) const {
    const std::uint32_t corner = c.edge >> 1;
    const std::uint32_t a = mesh_.triangles[corner];
    const std::uint32_t b = mesh_.triangles[corner - corner % 3 + (corner + 1) % 3];
    return (c.edge & 1) != 0 ? std::pair{b, a} : std::pair{a, b};
  }
  // Keeps the candidates of vertices this pass left alone and plans the edges of those it changed.
  void renew_candidates();
  // Returns whether the edge of two free vertices is to be placed at one of its ends: the guard
  // refused the quadric's point, and neither vertex has changed since.
  bool placed_at_ends(std::uint32_t a, std::uint32_t b) const;
  // After the guard refused `plan`, has its edge between two free vertices placed at its ends from
  // now on and ranks `candidate` by that placement's cost: a collapse that keeps a vertex where it
  // is changes the triangles of one end only.
  void retry_at_ends(Candidate& candidate, const Plan& plan);
  bool topology_allows(std::uint32_t removed, std::uint32_t kept);
  // What the constraint lists say of a collapse. A forbidden edge refuses it for good: the ring
  // of a vertex loses a neighbour only in a collapse of that vertex or into it, and a neighbour
  // that merges leaves its place in the ring and its partners to the vertex it merges into, so
  // the answer stands until one of the edge's ends changes, when the edge is planned afresh. A
  // forbidden triangle or facet may be undone by a collapse nearby.
  enum class Verdict { ALLOWED, REFUSED, REFUSED_FOR_GOOD };
  Verdict constraints_allow(std::uint32_t removed, std::uint32_t kept);
  void collapse(const Plan& plan);
  // Returns the plane of triangle `t` as it is now, weighted by its area, as a quadric.
  Quadric plane_of(std::uint32_t t) const;
  // Takes the planes of the triangles around `removed` and `kept` out of the quadrics of their
  // other free corners, before the collapse changes them (see `memoryless_`).
  void forget_planes(std::uint32_t removed, std::uint32_t kept);
  // Gives the free vertex `kept` the planes of its triangles as they are after the collapse, and
  // puts those planes back into the quadrics of their other free corners.
  void learn_planes(std::uint32_t kept);
  // Fills `ring_` with the neighbours of `v`, once each, and `ring_corners_` with a corner of a
  // triangle of `v` whose edge to the next corner joins `v` to each.
  void gather_ring(std::uint32_t v);
  // Marks the neighbours of `v` but `left_out` with a fresh stamp and returns it.
  std::uint32_t mark_ring(std::uint32_t v, std::uint32_t left_out);
  // Returns whether a live triangle of `v` has corners `p` and `q`.
  bool has_triangle(std::uint32_t v, std::uint32_t p, std::uint32_t q) const;
  // Fills `edge_records_` with what the collapse does to the edges and updates `edge_ids_`.
  void follow_edges(std::uint32_t removed, std::uint32_t kept);
  bool targets_met() const {
    return mesh_.live_vertices <= target_vertices_ || mesh_.live_triangles <= target_triangles_;
  }
  double* library_clock(double* total) const { return options_.time_library ? total : nullptr; }

  Simplifier& tables_;
  std::vector<std::array<index_type, 2>>& input_edges_;
  const SimplifyOptions& options_;
  SimplifyResult& result_;
  SimplifyReport& report_;

  simplify::WorkingMesh mesh_;
  std::unique_ptr<CollapseGuard> guard_;
  std::vector<Candidate> candidates_;
  std::vector<std::uint32_t> locked_;      // the pass in which each vertex last changed
  // The edges placed at their ends, by `edge_key`, with the pass that made them so; an entry
  // holds while neither vertex has changed since. A vertex with an entry is marked in `ends_of_`.
  absl::flat_hash_map<std::uint64_t, std::uint32_t> at_ends_;
  std::vector<std::uint8_t> ends_of_;
  std::vector<std::uint32_t> changed_;     // the kept vertices of this pass
  std::uint32_t pass_ = 0;
  std::vector<std::uint8_t> kept_alone_;     // immutable vertices in no triangle
  std::vector<std::uint8_t> unreferenced_;   // the other vertices in no triangle
  std::size_t target_vertices_ = 0;
  std::size_t target_triangles_ = 0;
  double max_error_ = 0;
  // Whether a free vertex's quadric holds the planes of its triangles as they are now, rather than
  // every plane merged into it: the quadric placement's ranking without an error bound. A run
  // with an error bound keeps every plane merged, which the bound is about.
  bool memoryless_ = false;

  // Every list that applies, from the bundle and given alone.
  absl::InlinedVector<const ForbiddenEdges*, 2> forbidden_edges_;
  absl::InlinedVector<const ForbiddenTriangles*, 1> forbidden_triangles_;
  absl::InlinedVector<const ForbiddenFacets*, 1> forbidden_facets_;

  VertexMarks marks_;  // shared with the guard
  std::vector<std::uint32_t> ring_;          // scratch of `gather_ring`
  std::vector<std::uint32_t> ring_corners_;  // scratch of `gather_ring`
  std::vector<std::uint32_t> live_kept_;   // scratch of `collapse`
  // With `record_edges`: the index in the edge table of each live triangle's edge from each corner
  // to the next, shared with the triangle across it.
  std::vector<index_type> edge_ids_;
  // The records of one collapse for the edge table: the index of an edge, and the index it goes
  // into (NO_INDEX for none).
  absl::InlinedVector<std::pair<index_type, index_type>, 3> edge_records_;
  // With `time_library`: every record the run made, in order, for `replay_records`. Each vertex
  // record is the vertex kept (NO_INDEX for none) and the one removed.
  std::vector<std::pair<index_type, index_type>> vertex_records_;
  std::vector<std::pair<index_type, index_type>> edge_records_kept_;
  // Scratch of `forget_planes` and `learn_planes`: the planes of the triangles a collapse
  // changes, as they were before it.
  std::vector<std::pair<std::uint32_t, Quadric>> old_planes_;
  mutable std::vector<StarTriangle> star_;       // scratch of `plan`
  mutable std::vector<std::uint32_t> star_ids_;  // scratch of `plan`
  mutable std::vector<std::pair<std::uint64_t, std::uint32_t>> star_edges_;  // scratch of `plan`
};

void Run::prepare(const SimplifyMesh& input) {
  report_.input_vertices = input.vertex_count;
  report_.input_triangles = input.triangle_count;
  const ConstraintModifier::CommonConstraints* bundle = options_.constraints;
  const bool lock_border =
      options_.lock_border ||
      (bundle != nullptr &&
       bundle->border_constraint != ConstraintModifier::BORDER_CONSTRAINT::NONE);
  Preparation preparation;
  preparation.lock_border = lock_border;
  if (options_.feature_angle_degrees < 180.0) {
    preparation.feature_cos = std::cos(options_.feature_angle_degrees * 3.14159265358979323846 / 180);
  }
  preparation.whole_features = options_.feature_mode == FeatureMode::WHOLE;
  preparation.line_edges = options_.line_edges;
  simplify::prepare(input, preparation, mesh_, report_);

  const std::size_t n = mesh_.vertex_count();
  locked_.assign(n, 0);
  ends_of_.assign(n, 0);
  marks_.resize(n);
  kept_alone_.assign(n, 0);
  unreferenced_.assign(n, 0);
  if (bundle != nullptr) forbidden_edges_.push_back(&bundle->forbidden_edges);
  if (options_.forbidden_edges != nullptr) forbidden_edges_.push_back(options_.forbidden_edges);
  if (options_.forbidden_triangles != nullptr) {
    forbidden_triangles_.push_back(options_.forbidden_triangles);
  }
  if (options_.forbidden_facets != nullptr) forbidden_facets_.push_back(options_.forbidden_facets);

  // Immutable vertices and the ends of immutable edges are fixed; every copy of one with them.
  // Nothing is recorded yet, so the lists answer in the input's numbering.
  absl::InlinedVector<const ImmuableVertices*, 2> vertex_lists;
  absl::InlinedVector<const ImmuableEdges*, 2> edge_lists;
  if (bundle != nullptr) {
    vertex_lists.push_back(&bundle->immuable_vertices);
    edge_lists.push_back(&bundle->immuable_edges);
  }
  if (options_.immuable_vertices != nullptr) vertex_lists.push_back(options_.immuable_vertices);
  if (options_.immuable_edges != nullptr) edge_lists.push_back(options_.immuable_edges);
  {
    Timer timer(library_clock(&report_.seconds_queries));
    for (std::uint32_t v = 0; v < n; ++v) {
      const std::uint32_t o = mesh_.origin(v);
      bool immuable = false;
      for (const ImmuableVertices* list : vertex_lists) {
        immuable = immuable || (!list->empty() && list->is_immuable(o, tables_));
      }
      for (const ImmuableEdges* list : edge_lists) {
        immuable = immuable || (!list->empty() && list->involves(o, tables_));
      }
      if (mesh_.kinds[v] == Kind::REMOVED) (immuable ? kept_alone_ : unreferenced_)[v] = 1;
      if (immuable) mesh_.kinds[v] = Kind::FIXED;
    }
  }
  if (options_.record_edges) {
    // In order of first appearance, as the triangles list them.
    edge_ids_.assign(mesh_.triangles.size(), NO_INDEX);
    for (std::size_t corner = 0; corner < mesh_.triangles.size(); ++corner) {
      if (edge_ids_[corner] != NO_INDEX) continue;
      const std::uint32_t a = mesh_.triangles[corner];
      const std::uint32_t b = mesh_.triangles[corner - corner % 3 + (corner + 1) % 3];
      const auto id = static_cast<index_type>(input_edges_.size());
      input_edges_.push_back({std::min(a, b), std::max(a, b)});
      edge_ids_[corner] = id;
      const std::uint32_t twin = mesh_.twins[corner];
      if (twin != DEAD) edge_ids_[3 * twin + edge_slot(&mesh_.triangles[3 * twin], a, b)] = id;
    }
  }
  guard_ = std::make_unique<CollapseGuard>(mesh_, marks_, options_.normal_limit_degrees);

  const SimplifyTarget& target = options_.target;
  max_error_ = options_.max_error;
  target_vertices_ = 0;
  target_triangles_ = 0;
  switch (target.kind) {
    case SimplifyTarget::Kind::VERTICES:
      target_vertices_ = static_cast<std::size_t>(std::max(0.0, target.value));
      break;
    case SimplifyTarget::Kind::TRIANGLES:
      target_triangles_ = static_cast<std::size_t>(std::max(0.0, target.value));
      break;
    case SimplifyTarget::Kind::RATIO:
      target_vertices_ = static_cast<std::size_t>(
          std::llround(std::clamp(target.value, 0.0, 1.0) * double(mesh_.live_vertices)));
      break;
    case SimplifyTarget::Kind::ERROR:
      max_error_ = std::min(max_error_, target.value);
      break;
  }
  memoryless_ = options_.placement == SimplifyOptions::Placement::QUADRIC &&
                !(max_error_ < std::numeric_limits<double>::infinity());
}

bool Run::plan(std::uint32_t removed, std::uint32_t kept, Plan& plan, Purpose purpose) const {
  const Kind r = mesh_.kinds[removed];
  const Kind k = mesh_.kinds[kept];
  if (r == Kind::FIXED || r == Kind::REMOVED || k == Kind::REMOVED) return false;
  if (r == Kind::LINE && !mesh_.is_line_edge(removed, kept)) return false;
  Quadric q = mesh_.quadrics[removed];
  q.add(mesh_.quadrics[kept]);
  plan.removed = removed;
  plan.kept = kept;
  plan.weight = q.weight();
  plan.at_ends = false;
  const double* a = mesh_.position(removed);
  const double* b = mesh_.position(kept);
  double best[3] = {b[0], b[1], b[2]};
  if (options_.placement == SimplifyOptions::Placement::VOLUME) {
    // Free vertices are on no border; a line or fixed end stays where it is.
    const bool free = r == Kind::FREE && k == Kind::FREE;
    gather_star(removed, kept, !free);
    const VolumePlan v = free ? place_by_volume(a, b, star_.data(), star_.size())
                              : VolumePlan{{b[0], b[1], b[2]},
                                           volume_cost(a, b, star_.data(), star_.size(), b)};
    std::copy(v.position, v.position + 3, plan.position);
    if (mesh_.round_to_float) round_to_float(plan.position);
    plan.cost = v.cost;
    plan.error = q.error(v.position);
    return true;
  }
  if (r == Kind::FREE && k == Kind::FREE && placed_at_ends(removed, kept)) {
    // The better end: the kept vertex stays, or takes the removed one's place.
    plan.at_ends = true;
    if (q.error(a) < q.error(b)) std::copy(a, a + 3, best);
  } else if (r == Kind::FREE && k == Kind::FREE) {
    // The least of the quadric, held at the middle where the planes leave it free, when that is
    // near the edge; otherwise the best of the ends and the middle. The collapse itself takes the
    // least that keeps the volume under the two ends' triangles, which the quadric alone cuts at
    // convex places and fills at concave ones. The ranking, nine plans a collapse, does without
    // the walk of the triangles: ranked by that placement too, the bunny and fandisk came out
    // within a few percent of the same distances, in two fifths more time.
    double p[3];
    const double length2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                           (a[2] - b[2]) * (a[2] - b[2]);
    const double middle[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
    bool near = false;
    Plane volume;
    if (purpose == Purpose::COLLAPSE) volume = volume_plane(removed, kept);
    if (q.damped_minimum(middle, PLACEMENT_DAMPING, p,
                         purpose == Purpose::COLLAPSE ? &volume : nullptr)) {
      const double d2 = (p[0] - middle[0]) * (p[0] - middle[0]) +
                        (p[1] - middle[1]) * (p[1] - middle[1]) +
                        (p[2] - middle[2]) * (p[2] - middle[2]);
      near = d2 <= length2;
    }
    if (near) {
      std::copy(p, p + 3, best);
    } else {
      double least = q.error(b);
      for (const double* option : {a, middle}) {
        const double e = q.error(option);
        if (e < least) {
          least = e;
          std::copy(option, option + 3, best);
        }
      }
    }
  }
  std::copy(best, best + 3, plan.position);
  if (mesh_.round_to_float) round_to_float(plan.position);
  plan.cost = q.error(best);
  plan.error = plan.cost;
  return true;
}

Plane Run::volume_plane(std::uint32_t removed, std::uint32_t kept) const {
  // The tetrahedron of the new vertex p and a triangle (p0, p1, p2) of either end has the signed
  // volume n . (p - p0) / 6, n = (p1 - p0) x (p2 - p0): their sum is zero on the plane.
  Plane plane{{0, 0, 0}, 0};
  const auto add = [&](std::uint32_t t) {
    const double* p0 = mesh_.position(mesh_.triangles[3 * t]);
    double n[3];
    triangle_cross(mesh_, t, n);
    for (int i = 0; i < 3; ++i) plane.normal[i] += n[i];
    plane.offset += n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2];
  };
  mesh_.for_each_triangle(removed, add);
  mesh_.for_each_triangle(kept, [&](std::uint32_t t) {
    if (!has_corner(&mesh_.triangles[3 * t], removed)) add(t);
  });
  return plane;
}

// Fills `star_` with the live triangles of `removed` and `kept`, each once, and their borders
// when `borders` is set.
void Run::gather_star(std::uint32_t removed, std::uint32_t kept, bool borders) const {
  star_.clear();
  star_ids_.clear();
  const auto add = [&](std::uint32_t t) {
    const std::uint32_t* c = &mesh_.triangles[3 * t];
    StarTriangle s;
    for (int i = 0; i < 3; ++i) {
      std::copy_n(mesh_.position(c[i]), 3, s.corners[i]);
      if (c[i] == removed || c[i] == kept) s.ends |= static_cast<std::uint8_t>(1u << i);
    }
    star_.push_back(s);
    for (int i = 0; borders && i < 3; ++i) star_ids_.push_back(c[i]);
  };
  mesh_.for_each_triangle(removed, add);
  mesh_.for_each_triangle(kept, [&](std::uint32_t t) {
    if (!has_corner(&mesh_.triangles[3 * t], removed)) add(t);
  });
  if (borders) mark_star_borders(star_ids_.data(), star_.data(), star_.size(), star_edges_);
}

// Appends the better direction of the edge from `corner` to the next corner to the candidates, if
// either is allowed; returns whether it did.
bool Run::push_edge(std::uint32_t corner) {
  const std::uint32_t a = mesh_.triangles[corner];
  const std::uint32_t b = mesh_.triangles[corner - corner % 3 + (corner + 1) % 3];
  Plan forward, backward;
  const bool ab = plan(a, b, forward);
  // Between two free vertices both directions place the merged vertex at the same point for the
  // same cost: the second plan would change nothing.
  const bool both_free = mesh_.kinds[a] == Kind::FREE && mesh_.kinds[b] == Kind::FREE;
  const bool ba = !both_free && plan(b, a, backward);
  if (!ab && !ba) return false;
  const Plan& best = !ba || (ab && forward.cost <= backward.cost) ? forward : backward;
  const std::uint32_t reversed = best.removed == b ? 1u : 0u;
  candidates_.push_back({static_cast<float>(best.cost), corner << 1 | reversed});
  return true;
}

void Run::sort_candidates() {
  // Costs are never negative, so their bits sort as they do: three stable rounds of eleven bits.
  const auto key = [](const Candidate& c) {
    std::uint32_t bits;
    std::memcpy(&bits, &c.cost, sizeof bits);
    return bits;
  };
  // The scratch is made for each sort and the old list goes with it, so the list's room follows
  // the candidates left instead of staying at the first pass's.
  std::vector<Candidate> sorted(candidates_.size());
  for (int shift : {0, 11, 22}) {
    std::array<std::uint32_t, 2048> offsets{};
    for (const Candidate& c : candidates_) ++offsets[(key(c) >> shift) & 2047];
    std::uint32_t sum = 0;
    for (std::uint32_t& o : offsets) sum += std::exchange(o, sum);
    for (const Candidate& c : candidates_) sorted[offsets[(key(c) >> shift) & 2047]++] = c;
    candidates_.swap(sorted);
  }
}

float Run::pass_limit() const {
  if (candidates_.empty()) return 0.0f;
  const std::size_t rank = std::min(candidates_.size() - 1, candidates_.size() / PASS_SHARE);
  return candidates_[rank].cost;
}

void Run::renew_candidates() {
  const auto unlocked = [&](std::uint32_t v) { return locked_[v] != pass_; };
  std::size_t size = 0;
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    prefetch_edge(i + 2 * PREFETCH_AHEAD);
    const Candidate c = candidates_[i];
    if (!live(c)) continue;
    const auto [removed, kept] = ends(c);
    if (unlocked(removed) && unlocked(kept)) candidates_[size++] = c;
  }
  candidates_.resize(size);
  // An edge between two changed vertices is planned from its smaller end.
  for (std::uint32_t v : changed_) {
    gather_ring(v);
    for (std::uint32_t x : ring_) prefetch_vertex(x);
    for (std::size_t i = 0; i < ring_.size(); ++i) {
      if (unlocked(ring_[i]) || ring_[i] > v) push_edge(ring_corners_[i]);
    }
  }
  changed_.clear();
}

void Run::gather_ring(std::uint32_t v) {
  ring_.clear();
  ring_corners_.clear();
  const std::uint32_t stamp = marks_.fresh();
  mesh_.for_each_triangle(v, [&](std::uint32_t t) {
    const std::uint32_t* c = &mesh_.triangles[3 * t];
    const std::uint32_t at = c[0] == v ? 0 : c[1] == v ? 1 : 2;
    // The corner after `v` is joined by v's own corner, the one before by its own.
    for (const std::uint32_t corner : {at, (at + 2) % 3}) {
      const std::uint32_t x = c[corner == at ? (at + 1) % 3 : corner];
      if (marks_.marked(x, stamp)) continue;
      marks_.mark(x, stamp);
      ring_.push_back(x);
      ring_corners_.push_back(3 * t + corner);
    }
  });
}

bool Run::placed_at_ends(std::uint32_t a, std::uint32_t b) const {
  if (!ends_of_[a] || !ends_of_[b]) return false;
  const auto it = at_ends_.find(WorkingMesh::edge_key(a, b));
  return it != at_ends_.end() && locked_[a] < it->second && locked_[b] < it->second;
}

void Run::retry_at_ends(Candidate& candidate, const Plan& plan) {
  if (plan.at_ends || options_.placement != SimplifyOptions::Placement::QUADRIC ||
      mesh_.kinds[plan.removed] != Kind::FREE || mesh_.kinds[plan.kept] != Kind::FREE) {
    return;
  }
  at_ends_[WorkingMesh::edge_key(plan.removed, plan.kept)] = pass_;
  ends_of_[plan.removed] = ends_of_[plan.kept] = 1;
  Plan at_ends;
  if (this->plan(plan.removed, plan.kept, at_ends)) {
    candidate.cost = static_cast<float>(at_ends.cost);
  }
}

bool Run::topology_allows(std::uint32_t removed, std::uint32_t kept) {
  if (mesh_.kinds[removed] == Kind::LINE) {
    // A line of three vertices around a triangle would close into two, whatever the kinds of the
    // other two: a fixed corner would lose one of its line edges.
    const std::uint32_t* ends = &mesh_.line_neighbours[2 * removed];
    const std::uint32_t other = ends[0] == kept ? ends[1] : ends[0];
    if (mesh_.joins_line(other, kept)) return false;
  }
  return guard_->keeps_manifold(removed, kept);
}

// Refuses a collapse that would give the merged vertex an edge or a triangle a list forbids: one
// that a vertex of the edge does not have yet, taken from the other's ring, under both identities.
// Edges and triangles are judged by each vertex's partners, looked for around the other vertex:
// a vertex in a constraint has a handful of them, against a dozen questions a candidate.
Run::Verdict Run::constraints_allow(std::uint32_t removed, std::uint32_t kept) {
  if (forbidden_edges_.empty() && forbidden_triangles_.empty() && forbidden_facets_.empty()) {
    return Verdict::ALLOWED;
  }
  Timer timer(library_clock(&report_.seconds_queries));
  for (const auto& ends : {std::pair{removed, kept}, std::pair{kept, removed}}) {
    const std::uint32_t from = ends.first, other = ends.second;
    // `other` must not gain a partner from the ring of `from`, which is marked when `other` has a
    // first partner to look for.
    std::uint32_t ring = 0;
    const auto absent = [&](index_type p) {
      if (ring == 0) ring = mark_ring(from, other);
      return !marks_.marked(p, ring);
    };
    for (const ForbiddenEdges* list : forbidden_edges_) {
      if (!list->for_each_partner(other, tables_, absent)) return Verdict::REFUSED_FOR_GOOD;
    }
    // Nor a triangle of `from` that does not have it, with `from` replaced by it.
    for (const ForbiddenTriangles* list : forbidden_triangles_) {
      const bool allowed = list->for_each_partner_pair(
          other, tables_, [&](index_type p, index_type q) {
            return p == q || absent(p) || absent(q) || !has_triangle(from, p, q);
          });
      if (!allowed) return Verdict::REFUSED;
    }
  }
  if (forbidden_facets_.empty()) return Verdict::ALLOWED;
  for (const auto& ends : {std::pair{removed, kept}, std::pair{kept, removed}}) {
    const std::uint32_t from = ends.first, other = ends.second;
    bool allowed = true;
    mesh_.for_each_triangle(from, [&](std::uint32_t t) {
      const std::uint32_t* c = &mesh_.triangles[3 * t];
      if (!allowed || has_corner(c, other)) return;
      std::array<index_type, 3> merged{c[0], c[1], c[2]};
      for (index_type& x : merged) {
        if (x == from) x = other;
      }
      for (const ForbiddenFacets* list : forbidden_facets_) {
        if (list->is_forbidden({merged[0], merged[1], merged[2]}, tables_)) allowed = false;
      }
    });
    if (!allowed) return Verdict::REFUSED;
  }
  return Verdict::ALLOWED;
}

std::uint32_t Run::mark_ring(std::uint32_t v, std::uint32_t left_out) {
  const std::uint32_t stamp = marks_.fresh();
  mesh_.for_each_triangle(v, [&](std::uint32_t t) {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t x = mesh_.triangles[3 * t + c];
      if (x != v && x != left_out) marks_.mark(x, stamp);
    }
  });
  return stamp;
}

bool Run::has_triangle(std::uint32_t v, std::uint32_t p, std::uint32_t q) const {
  bool found = false;
  mesh_.for_each_triangle(v, [&](std::uint32_t t) {
    const std::uint32_t* c = &mesh_.triangles[3 * t];
    found = found || (has_corner(c, p) && has_corner(c, q));
  });
  return found;
}

void Run::follow_edges(std::uint32_t removed, std::uint32_t kept) {
  // The edge between the two goes; in each triangle on it, the edge from the removed vertex to the
  // third corner merges into the one from the kept vertex, whose index the triangle across the
  // removed vertex's edge takes. Every other edge of the removed vertex keeps its index.
  edge_records_.clear();
  mesh_.for_each_triangle(removed, [&](std::uint32_t t) {
    const std::uint32_t* c = &mesh_.triangles[3 * t];
    if (!has_corner(c, kept)) return;
    const int between = edge_slot(c, removed, kept);
    const int third = (between + 2) % 3;  // corner of the third vertex
    const int from_removed = c[between] == removed ? third : (between + 1) % 3;
    const int from_kept = c[between] == removed ? (between + 1) % 3 : third;
    if (edge_records_.empty()) edge_records_.push_back({edge_ids_[3 * t + between], NO_INDEX});
    const index_type merged = edge_ids_[3 * t + from_removed];
    const index_type into = edge_ids_[3 * t + from_kept];
    edge_records_.push_back({merged, into});
    const std::uint32_t outer = guard_->across(3 * t + from_removed);
    if (outer == DEAD) return;
    index_type* ids = &edge_ids_[3 * outer];
    *std::find(ids, ids + 3, merged) = into;
  });
}

double Run::replay_records(std::size_t input_vertices) const {
  Simplifier fresh;
  const Clock::time_point start = Clock::now();
  fresh.reserve_updated_vertices(input_vertices);
  for (const auto& [kept, removed] : vertex_records_) fresh.set_updated_vertex({kept, {removed}});
  for (const auto& [edge, into] : edge_records_kept_) {
    fresh.set_updated_edge(Mapping<index_type>{into, edge});
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Run::collapse(const Plan& plan) {
  const std::uint32_t removed = plan.removed;
  const std::uint32_t kept = plan.kept;
  if (options_.record_edges) follow_edges(removed, kept);
  tables_.set_updated_vertex({kept, {removed}});
  for (const auto& [edge, into] : edge_records_) {
    tables_.set_updated_edge(Mapping<index_type>{into, edge});
  }
  if (options_.time_library) {
    vertex_records_.push_back({kept, removed});
    edge_records_kept_.insert(edge_records_kept_.end(), edge_records_.begin(), edge_records_.end());
  }
  if (options_.want_collapses) result_.collapses.push_back({removed, kept});
  ++report_.collapses;
  if (memoryless_) forget_planes(removed, kept);

  // The removed vertex's triangles go to the kept vertex, or die when they have both.
  std::uint32_t live_kept = 0;
  mesh_.for_each_triangle(kept, [&](std::uint32_t) { ++live_kept; });
  std::uint32_t moving = 0;
  mesh_.for_each_triangle(removed, [&](std::uint32_t t) {
    std::uint32_t* c = &mesh_.triangles[3 * t];
    if (has_corner(c, kept)) {
      c[0] = DEAD;
      --mesh_.live_triangles;
      --live_kept;
    } else {
      ++moving;
    }
  });
  const std::uint32_t needed = live_kept + moving;
  std::uint32_t* list = mesh_.refs.data() + mesh_.first[kept];
  std::uint32_t size = 0;
  if (needed <= mesh_.capacity[kept]) {
    for (std::uint32_t i = 0; i < mesh_.count[kept]; ++i) {
      if (mesh_.alive(list[i])) list[size++] = list[i];
    }
  } else {
    // Moved to the end with room to grow, which keeps the copies linear overall.
    const auto at = static_cast<std::uint32_t>(mesh_.refs.size());
    const std::uint32_t room = needed + needed / 2;
    live_kept_.clear();
    mesh_.for_each_triangle(kept, [&](std::uint32_t t) { live_kept_.push_back(t); });
    mesh_.refs.resize(mesh_.refs.size() + room);
    list = mesh_.refs.data() + at;
    for (std::uint32_t t : live_kept_) list[size++] = t;
    mesh_.first[kept] = at;
    mesh_.capacity[kept] = room;
  }
  mesh_.for_each_triangle(removed, [&](std::uint32_t t) {
    std::uint32_t* c = &mesh_.triangles[3 * t];
    for (int i = 0; i < 3; ++i) {
      if (c[i] == removed) c[i] = kept;
    }
    list[size++] = t;
  });
  mesh_.count[kept] = size;
  mesh_.count[removed] = 0;

  if (mesh_.kinds[removed] == Kind::LINE) {
    // The line now runs from the kept vertex to the removed vertex's other line neighbour.
    std::uint32_t* ends = &mesh_.line_neighbours[2 * removed];
    const std::uint32_t other = ends[0] == kept ? ends[1] : ends[0];
    mesh_.line_edges.erase(WorkingMesh::edge_key(removed, kept));
    mesh_.line_edges.erase(WorkingMesh::edge_key(removed, other));
    mesh_.line_edges.insert(WorkingMesh::edge_key(kept, other));
    for (auto [v, from, to] : {std::tuple{kept, removed, other}, std::tuple{other, removed, kept}}) {
      if (mesh_.kinds[v] != Kind::LINE) continue;
      std::uint32_t* e = &mesh_.line_neighbours[2 * v];
      if (e[0] == from) e[0] = to;
      else if (e[1] == from) e[1] = to;
    }
  }
  mesh_.kinds[removed] = Kind::REMOVED;
  --mesh_.live_vertices;
  std::copy(plan.position, plan.position + 3, mesh_.positions.begin() + 3 * kept);
  if (!memoryless_ || mesh_.kinds[kept] != Kind::FREE) {
    mesh_.quadrics[kept].add(mesh_.quadrics[removed]);
  }
  if (memoryless_) learn_planes(kept);
  locked_[removed] = pass_;
  locked_[kept] = pass_;
  changed_.push_back(kept);
}

Quadric Run::plane_of(std::uint32_t t) const {
  double n[3];
  const double area = 0.5 * triangle_normal(mesh_, t, n);
  Quadric plane;
  if (area > 0) plane.add_plane(n, mesh_.position(mesh_.triangles[3 * t]), area);
  return plane;
}

void Run::forget_planes(std::uint32_t removed, std::uint32_t kept) {
  old_planes_.clear();
  const auto forget = [&](std::uint32_t t) {
    const std::uint32_t* c = &mesh_.triangles[3 * t];
    const Quadric plane = plane_of(t);
    if (has_corner(c, removed) && has_corner(c, kept)) {
      // Emptied: its third corner loses it.
      for (int i = 0; i < 3; ++i) {
        if (c[i] != removed && c[i] != kept && mesh_.kinds[c[i]] == Kind::FREE) {
          mesh_.quadrics[c[i]].subtract(plane);
        }
      }
      return;
    }
    old_planes_.push_back({t, plane});
  };
  mesh_.for_each_triangle(removed, forget);
  mesh_.for_each_triangle(kept, [&](std::uint32_t t) {
    if (!has_corner(&mesh_.triangles[3 * t], removed)) forget(t);
  });
}

void Run::learn_planes(std::uint32_t kept) {
  // The triangles of `kept` now are those the guard judged, with their normals and areas there,
  // and each was one of `old_planes_`, its plane taken out of no quadric yet.
  const bool free = mesh_.kinds[kept] == Kind::FREE;
  if (free) mesh_.quadrics[kept] = Quadric{};
  for (const CollapseGuard::Changed& changed : guard_->changed()) {
    Quadric plane;
    plane.add_plane(changed.normal, mesh_.position(kept), changed.area);
    if (free) mesh_.quadrics[kept].add(plane);
    const auto old = std::find_if(old_planes_.begin(), old_planes_.end(), [&](const auto& entry) {
      return entry.first == changed.triangle;
    });
    assert(old != old_planes_.end());
    plane.subtract(old->second);
    for (const std::uint32_t x : changed.corners) {
      if (x != kept && mesh_.kinds[x] == Kind::FREE) mesh_.quadrics[x].add(plane);
    }
  }
#ifdef MODIFIER_COMMON_SIMPLIFY_CROSS_CHECK
  // The fuzzer's build sums each renewed quadric afresh from the vertex's triangles, collapse by
  // collapse.
  for (const CollapseGuard::Changed& changed : guard_->changed()) {
    for (const std::uint32_t x : changed.corners) {
      if (mesh_.kinds[x] != Kind::FREE) continue;
      Quadric fresh;
      mesh_.for_each_triangle(x, [&](std::uint32_t t) { fresh.add(plane_of(t)); });
      const Quadric& kept_up = mesh_.quadrics[x];
      double scale = std::abs(fresh.c);
      for (int i = 0; i < 6; ++i) scale = std::max(scale, std::abs(fresh.a[i]));
      for (int i = 0; i < 3; ++i) scale = std::max(scale, std::abs(fresh.b[i]));
      const auto near = [&](double u, double v) { return std::abs(u - v) <= 1e-9 * scale; };
      bool same = near(fresh.c, kept_up.c);
      for (int i = 0; i < 6; ++i) same = same && near(fresh.a[i], kept_up.a[i]);
      for (int i = 0; i < 3; ++i) same = same && near(fresh.b[i], kept_up.b[i]);
      if (!same) std::abort();
    }
  }
#endif
}

void Run::simplify() {
  // Every edge once: from the corner of its smaller end where it has two triangles.
  const auto corners = static_cast<std::uint32_t>(mesh_.triangles.size());
  std::size_t borders = 0;
  for (std::uint32_t corner = 0; corner < corners; ++corner) {
    borders += guard_->across(corner) == DEAD ? 1 : 0;
  }
  candidates_.reserve(borders + (corners - borders) / 2);
  for (std::uint32_t corner = 0; corner < corners; ++corner) {
    const std::uint32_t a = mesh_.triangles[corner];
    const std::uint32_t b = mesh_.triangles[corner - corner % 3 + (corner + 1) % 3];
    if (guard_->across(corner) == DEAD || a < b) push_edge(corner);
  }

  const std::size_t start_vertices = mesh_.live_vertices;
  const std::size_t start_triangles = mesh_.live_triangles;
  const auto done = [&] {
    const double by_vertices =
        start_vertices > target_vertices_
            ? double(start_vertices - mesh_.live_vertices) / double(start_vertices - target_vertices_)
            : 1.0;
    const double by_triangles =
        start_triangles > target_triangles_
            ? double(start_triangles - mesh_.live_triangles) /
                  double(start_triangles - target_triangles_)
            : 1.0;
    return std::min(1.0, std::max(by_vertices, by_triangles));
  };
  // Passes over the candidates in order of cost, each collapsing those whose vertices no collapse
  // of the pass has changed yet, up to the pass's cost limit; a pass that makes no collapse below
  // its limit is run again without one, and a pass that makes none at all ends the run.
  bool error_bound_met = false;
  bool limited = true;
  Plan plan;
  report_.stop = SimplifyReport::Stop::TARGET;
  while (!targets_met()) {
    ++pass_;
    sort_candidates();
    const float limit = limited ? pass_limit() : std::numeric_limits<float>::infinity();
    const std::size_t collapses_before = report_.collapses;
    bool cut = false;
    bool stopped = false;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      Candidate& candidate = candidates_[i];
      prefetch_edge(i + 2 * PREFETCH_AHEAD);
      prefetch_plan(i + PREFETCH_AHEAD);
      if (targets_met()) break;
      if (candidate.cost > limit) {
        cut = true;
        break;
      }
      if (!live(candidate)) continue;
      const auto [removed, kept] = ends(candidate);
      if (locked_[removed] == pass_ || locked_[kept] == pass_) continue;
      if (!this->plan(removed, kept, plan, Purpose::COLLAPSE)) continue;
      if (plan.error > max_error_ * max_error_ * plan.weight) {
        ++report_.refused_by_shape;
        error_bound_met = true;
        candidate.edge = DEAD;
        continue;
      }
      if (!topology_allows(plan.removed, plan.kept)) {
        ++report_.refused_by_topology;
        continue;
      }
      if (const Verdict verdict = constraints_allow(plan.removed, plan.kept);
          verdict != Verdict::ALLOWED) {
        ++report_.refused_by_constraints;
        if (verdict == Verdict::REFUSED_FOR_GOOD) candidate.edge = DEAD;
        continue;
      }
      if (!guard_->keeps_shape(plan.removed, plan.kept, plan.position)) {
        ++report_.refused_by_shape;
        retry_at_ends(candidate, plan);
        continue;
      }
      collapse(plan);
      guard_->commit();
      if (options_.progress && report_.collapses % 4096 == 0 && !options_.progress(done())) {
        report_.stop = SimplifyReport::Stop::CALLBACK;
        stopped = true;
        break;
      }
    }
    if (stopped) break;
    const bool progressed = report_.collapses != collapses_before;
    if (!progressed && !cut) {
      report_.stop =
          error_bound_met ? SimplifyReport::Stop::ERROR_BOUND : SimplifyReport::Stop::NO_COLLAPSE;
      break;
    }
    limited = progressed;
    renew_candidates();
  }
  report_.target_reached = targets_met();
  if (report_.target_reached) report_.stop = SimplifyReport::Stop::TARGET;
}

void Run::write_output(const SimplifyMesh& input) {
  const std::size_t n = mesh_.vertex_count();
  std::vector<std::uint32_t> output_index(n, DEAD);
  std::vector<std::uint8_t> used(n, 0);
  for (std::size_t i = 0; i < mesh_.triangles.size(); i += 3) {
    if (mesh_.triangles[i] == DEAD) continue;
    for (int c = 0; c < 3; ++c) used[mesh_.triangles[i + c]] = 1;
  }
  for (std::uint32_t v = 0; v < n; ++v) {
    if (!used[v] && !kept_alone_[v]) continue;
    output_index[v] = static_cast<std::uint32_t>(result_.kept_vertices.size());
    result_.kept_vertices.push_back(v);
  }
  const std::size_t out = result_.kept_vertices.size();
  result_.copy_origins = mesh_.copy_origins;
  result_.positions.resize(3 * out);
  const std::size_t width = input.attributes != nullptr ? input.attribute_count : 0;
  result_.attributes.resize(width * out);
  for (std::size_t o = 0; o < out; ++o) {
    const std::uint32_t v = result_.kept_vertices[o];
    std::copy_n(mesh_.position(v), 3, result_.positions.begin() + 3 * o);
    std::copy_n(input.attributes + width * mesh_.origin(v), width,
                result_.attributes.begin() + width * o);
  }
  result_.triangles.reserve(3 * mesh_.live_triangles);
  for (std::size_t i = 0; i < mesh_.triangles.size(); i += 3) {
    if (mesh_.triangles[i] == DEAD) continue;
    for (int c = 0; c < 3; ++c) result_.triangles.push_back(output_index[mesh_.triangles[i + c]]);
  }

  // Vertices in no triangle are recorded as removed only now: the constraint lists throw on a
  // removed vertex in any entry they resolve, and these took part in nothing. A vertex left by all
  // its triangles would be one too, which the link condition prevents.
  for (std::uint32_t v = 0; v < n; ++v) {
    const bool left = mesh_.kinds[v] != Kind::REMOVED && !used[v] && !kept_alone_[v];
    assert(!left);
    if (unreferenced_[v] || left) {
      tables_.set_updated_vertex({NO_INDEX, {v}});
      if (options_.time_library) vertex_records_.push_back({NO_INDEX, v});
    }
  }

  std::vector<index_type> resolved(mesh_.input_vertices);
  std::iota(resolved.begin(), resolved.end(), 0u);
  {
    const Clock::time_point start = Clock::now();
    tables_.updated_vertices(resolved);
    report_.seconds_resolving = std::chrono::duration<double>(Clock::now() - start).count();
  }
  result_.vertex_map.resize(resolved.size());
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    const index_type v = resolved[i];
    result_.vertex_map[i] = v < n && output_index[v] != DEAD ? std::int64_t{output_index[v]} : -1;
  }
  if (options_.want_groups) {
    result_.group_offsets.assign(out + 1, 0);
    for (std::int64_t o : result_.vertex_map) {
      if (o >= 0) ++result_.group_offsets[o + 1];
    }
    std::partial_sum(result_.group_offsets.begin(), result_.group_offsets.end(),
                     result_.group_offsets.begin());
    result_.group_vertices.resize(result_.group_offsets.back());
    std::vector<std::uint32_t> next(result_.group_offsets.begin(), result_.group_offsets.end() - 1);
    for (std::uint32_t i = 0; i < result_.vertex_map.size(); ++i) {
      const std::int64_t o = result_.vertex_map[i];
      if (o >= 0) result_.group_vertices[next[o]++] = i;
    }
  }
}

}  // namespace
}  // namespace simplify

Simplifier::Simplifier() : impl_(std::make_unique<Impl>()) {}
Simplifier::Simplifier(Simplifier&& other) noexcept = default;
Simplifier& Simplifier::operator=(Simplifier&& other) noexcept = default;
Simplifier::~Simplifier() = default;

SimplifyResult Simplifier::simplify(const SimplifyMesh& mesh, const SimplifyOptions& options) {
  const auto start = simplify::Clock::now();
  simplify::validate(mesh);
  SimplifyResult result;
  clean_vertices_modifier();
  clean_edges_modifier();
  impl_->input_edges.clear();
  reserve_updated_vertices(mesh.vertex_count);
  simplify::Run run(*this, impl_->input_edges, options, result);
  run.prepare(mesh);
  run.simplify();
  run.write_output(mesh);
  result.report.seconds =
      std::chrono::duration<double>(simplify::Clock::now() - start).count();
  if (options.time_library) result.report.seconds_recording = run.replay_records(mesh.vertex_count);
  return result;
}

const std::vector<std::array<index_type, 2>>& Simplifier::input_edges() const {
  return impl_->input_edges;
}

}  // namespace vorel
