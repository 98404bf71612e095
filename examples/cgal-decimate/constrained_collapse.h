// CGAL's edge-collapse simplification under constraints, with every collapse recorded.
//
// `CollapseConstraints` is a concrete modifier of the modifier library for a `CGAL::Surface_mesh`:
// it derives from `VerticesModifier`, where each collapse is recorded as the removed vertex merged
// into the kept one, and owns the constraint lists. The lists store their entries in the numbering
// the mesh had when they were added and are asked in the current numbering through this modifier,
// so a constraint follows its vertices through every merge. Four small pieces plug it into
// `CGAL::Surface_mesh_simplification::edge_collapse`:
//
// - `RecordingVisitor`, the visitor: `OnCollapsed` records the merge.
// - `ConstraintFilter`, the filter: CGAL asks it right before each collapse, with the mesh as it is
//   then, and it vetoes (returns no placement) when a constraint refuses.
// - `PinnedPlacement`, around the placement policy: a kept vertex that is immutable or ends an
//   immutable edge stays where it is, so the cost is the cost of that placement.
// - `KeptEdgeMap`, the constrained-edge map: CGAL collapses the edges of zero length while it
//   collects the edges, before any filter is asked; the map keeps back the ones that a constraint
//   touches (`zero_length_edges_to_keep`), and CGAL never collapses an edge it marks.
//
// Which vertex survives: CGAL collapses the edge of the profile's halfedge v0_v1 with
// `Euler::collapse_edge`, which keeps the index of that halfedge's target, v1, and removes v0 (it
// may hand v0's connectivity to v1's index first, but the index that stays is v1's). That holds
// only where both ends are manifold. At a vertex where two fans of faces meet (a file may have
// such a vertex; `Surface_mesh` accepts it), a collapse can remove a face and no vertex, leaving
// v0 in place although the visitor is told it went, or tangle the fans so that CGAL's later walks
// around the vertex never end. `ConstraintFilter` therefore also refuses every collapse with an
// end where fans meet (`CollapseConstraints::fans_meet_at`), and such an end keeps a zero-length
// edge back too.
//
// The permissions of the constraints are worked out for both directions and merged with
// `combined_allowed`; the collapse goes ahead when the first direction, v0 into v1, is allowed.
//
// Surface_mesh keeps its indices during the simplification (removed elements are only flagged
// until `collect_garbage`), so the table maps input indices to surviving ones; the compaction
// afterwards is the caller's to compose. One object serves one simplification of one mesh; like
// every modifier it is not thread-safe, not even for queries.
#pragma once

#include <CGAL/Surface_mesh_simplification/Edge_collapse_visitor_base.h>
#include <boost/optional.hpp>
#include <boost/property_map/property_map.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "modifier_common/collapse_permissions.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"
#include "veto_counts.h"

namespace cgal_decimate {

using example_support::CONSTRAINT_KINDS;
using example_support::ConstraintKind;
using example_support::Permission;
using example_support::permission;
using example_support::VetoCounts;
using vorel::index_type;

template <class Mesh>
class CollapseConstraints : public vorel::VerticesModifier, public vorel::ConstraintModifier {
 public:
  using Vertex = typename Mesh::Vertex_index;

  // Creates the modifier with no constraints for `mesh`. Initializes the modifier library (a no-op
  // after the first time).
  explicit CollapseConstraints(const Mesh& mesh)
      : mesh_(mesh), lists_(BORDER_CONSTRAINT::NONE), fans_meet_(vertices_where_fans_meet(mesh)) {
    vorel::TravikModifierCommonLibrary::initialize();
    vetoes_.prepare(mesh.num_edges());
  }

  // Makes `vertex` immutable: never removed, never moved.
  void add_immuable_vertex(index_type vertex) { lists_.immuable_vertices.add(vertex); }
  // Makes the mesh edge {a, b} immutable: never collapsed, neither end removed or moved.
  void add_immuable_edge(index_type a, index_type b) { lists_.immuable_edges.add({a, b}); }
  // Forbids an edge between a and b, which do not share one now.
  void add_forbidden_edge(index_type a, index_type b) { lists_.forbidden_edges.add({a, b}); }
  // Forbids a face on a, b and c (either orientation), which is no face now.
  void add_forbidden_triangle(index_type a, index_type b, index_type c) {
    forbidden_triangles_.add({a, b, c});
  }

  // Returns what the constraints allow for the collapse of the edge v0-v1 (`FIRST`: v0 into v1),
  // and in `refusal` the first kind that refused v0 into v1, if any.
  Permission allowed(Vertex v0, Vertex v1, std::optional<ConstraintKind>& refusal) {
    refusal.reset();
    Permission allowed = Permission::BOTH;
    const auto merge = [&](Permission next, ConstraintKind kind) {
      allowed = vorel::combined_allowed(allowed, next);
      if (!refusal && !(static_cast<int>(allowed) & 1)) refusal = kind;
    };
    merge(permission(!is_immuable(v0), !is_immuable(v1)), ConstraintKind::IMMUABLE_VERTEX);
    merge(permission(!ends_immuable_edge(v0), !ends_immuable_edge(v1)),
          ConstraintKind::IMMUABLE_EDGE);
    // The kept vertex takes both identities and both rings, whichever direction the collapse
    // takes: the last two permissions are symmetric.
    const bool edge = joins_forbidden_edge(v1, v0) || joins_forbidden_edge(v0, v1);
    merge(permission(!edge, !edge), ConstraintKind::FORBIDDEN_EDGE);
    const bool triangle = joins_forbidden_triangle(v1, v0) || joins_forbidden_triangle(v0, v1);
    merge(permission(!triangle, !triangle), ConstraintKind::FORBIDDEN_TRIANGLE);
    return allowed;
  }

  // Returns whether more than one fan of faces met at `vertex` when this object was made. Such a
  // vertex is never removed (every collapse at it is refused), and a collapse nearby can only
  // take a fan away from it, which leaves the answer cautious, never wrong.
  bool fans_meet_at(Vertex vertex) const { return fans_meet_[vertex.idx()]; }

  // Returns whether `vertex` must stay where it is: it is immutable or ends an immutable edge.
  bool is_pinned(Vertex vertex) { return is_immuable(vertex) || ends_immuable_edge(vertex); }

  // Records that `removed` merged into `kept`.
  void record_collapse(Vertex removed, Vertex kept) {
    const auto start = std::chrono::steady_clock::now();
    set_updated_vertex({index(kept), {index(removed)}});
    recording_ += std::chrono::steady_clock::now() - start;
    ++collapses_;
  }

  // Records that `vertex` was removed without a merge (a vertex in no face).
  void record_removal(Vertex vertex) { set_updated_vertex({vorel::NO_INDEX, {index(vertex)}}); }

  // Counts a veto of the collapse of `edge` under `kind`, once per edge.
  void count_veto(typename Mesh::Edge_index edge, ConstraintKind kind) {
    vetoes_.count(edge.idx(), kind);
  }

  // Returns the number of collapses recorded, and of edges each kind vetoed first.
  std::size_t collapses() const { return collapses_; }
  std::size_t vetoes(ConstraintKind kind) const { return vetoes_.of(kind); }
  // Returns the time spent recording collapses in the table.
  std::chrono::steady_clock::duration recording_time() const { return recording_; }

 private:
  static index_type index(Vertex vertex) { return static_cast<index_type>(vertex.idx()); }

  // Returns, per vertex, whether its faces form more than one fan. A walk around a vertex covers
  // one fan only when the fans are closed, and meets the border more than once when open fans are
  // linked through it; either shows.
  static std::vector<bool> vertices_where_fans_meet(const Mesh& mesh) {
    std::vector<std::size_t> incoming(mesh.num_vertices(), 0);
    for (auto h : mesh.halfedges()) ++incoming[mesh.target(h).idx()];
    std::vector<bool> meet(mesh.num_vertices(), false);
    for (Vertex v : mesh.vertices()) {
      if (mesh.is_isolated(v)) continue;
      std::size_t around = 0, borders = 0;
      for (auto h : mesh.halfedges_around_target(mesh.halfedge(v))) {
        ++around;
        if (mesh.is_border(h)) ++borders;
      }
      meet[v.idx()] = around != incoming[v.idx()] || borders > 1;
    }
    return meet;
  }

  bool is_immuable(Vertex vertex) {
    return lists_.immuable_vertices.is_immuable(index(vertex), *this);
  }

  bool ends_immuable_edge(Vertex vertex) {
    if (lists_.immuable_edges.empty()) return false;
    for (Vertex other : mesh_.vertices_around_target(mesh_.halfedge(vertex))) {
      if (lists_.immuable_edges.is_immuable({index(vertex), index(other)}, *this)) return true;
    }
    return false;
  }

  // Returns whether giving `kept` the neighbours of `merged` would join `kept` to a vertex it must
  // not share an edge with. Neighbours that `kept` has already are no new edge.
  bool joins_forbidden_edge(Vertex kept, Vertex merged) {
    if (lists_.forbidden_edges.empty()) return false;
    for (Vertex other : mesh_.vertices_around_target(mesh_.halfedge(merged))) {
      if (other == kept || mesh_.halfedge(kept, other) != Mesh::null_halfedge()) continue;
      if (lists_.forbidden_edges.is_forbidden({index(kept), index(other)}, *this)) return true;
    }
    return false;
  }

  // Returns whether moving the faces of `merged` onto `kept` would make a forbidden face. The
  // faces on the collapsed edge vanish.
  bool joins_forbidden_triangle(Vertex kept, Vertex merged) {
    if (forbidden_triangles_.empty()) return false;
    for (auto h : mesh_.halfedges_around_target(mesh_.halfedge(merged))) {
      if (mesh_.is_border(h)) continue;
      const Vertex b = mesh_.source(h), c = mesh_.target(mesh_.next(h));
      if (b == kept || c == kept) continue;
      if (forbidden_triangles_.is_forbidden({index(kept), index(b), index(c)}, *this)) return true;
    }
    return false;
  }

  const Mesh& mesh_;
  CommonConstraints lists_;
  vorel::ForbiddenTriangles forbidden_triangles_;
  std::vector<bool> fans_meet_;  // per vertex
  VetoCounts vetoes_;            // per edge
  std::size_t collapses_ = 0;
  std::chrono::steady_clock::duration recording_{};
};

// The visitor: records every collapse, the ones CGAL makes while it collects the edges (of zero
// length, which no filter is asked about) included.
template <class Mesh>
struct RecordingVisitor : CGAL::Surface_mesh_simplification::Edge_collapse_visitor_base<Mesh> {
  template <class Profile>
  void OnCollapsed(const Profile& profile, const typename Mesh::Vertex_index& kept) {
    modifier->record_collapse(kept == profile.v1() ? profile.v0() : profile.v1(), kept);
  }

  CollapseConstraints<Mesh>* modifier;
};

// The filter: no placement, so no collapse, when an end of the edge is where two fans meet, or
// when the constraints refuse v0 into v1.
template <class Mesh>
struct ConstraintFilter {
  template <class Profile>
  boost::optional<typename Profile::Point> operator()(
      const Profile& profile, const boost::optional<typename Profile::Point>& placement) const {
    if (!placement) return placement;
    if (modifier->fans_meet_at(profile.v0()) || modifier->fans_meet_at(profile.v1())) {
      if (non_manifold) ++*non_manifold;
      return boost::none;
    }
    std::optional<ConstraintKind> refusal;
    modifier->allowed(profile.v0(), profile.v1(), refusal);
    if (!refusal) return placement;
    modifier->count_veto(profile.surface_mesh().edge(profile.v0_v1()), *refusal);
    return boost::none;
  }

  CollapseConstraints<Mesh>* modifier;
  std::size_t* non_manifold = nullptr;  // when given, counts the refusals where fans meet
};

// The constrained-edge map: true for the edges marked in `kept`, indexed by edge.
template <class Mesh>
struct KeptEdgeMap {
  using key_type = typename Mesh::Edge_index;
  using value_type = bool;
  using reference = bool;
  using category = boost::readable_property_map_tag;

  friend bool get(const KeptEdgeMap& map, key_type edge) { return (*map.kept)[edge.idx()]; }

  const std::vector<bool>* kept;
};

// Returns, per edge of `mesh`, whether it has zero length and an end for which `constrained`
// holds (an end that a constraint names, or where fans meet): the edges CGAL must not collapse
// unasked. Edges that become that short during the simplification go through the filter.
template <class Mesh, class Constrained>
std::vector<bool> zero_length_edges_to_keep(const Mesh& mesh, const Constrained& constrained) {
  std::vector<bool> kept(mesh.num_edges(), false);
  for (auto edge : mesh.edges()) {
    const auto a = mesh.vertex(edge, 0), b = mesh.vertex(edge, 1);
    if (mesh.point(a) == mesh.point(b) && (constrained(a) || constrained(b))) {
      kept[edge.idx()] = true;
    }
  }
  return kept;
}

// The placement of `Base`, except that a kept vertex v1 that must stay keeps its own point.
template <class Mesh, class Base>
struct PinnedPlacement {
  template <class Profile>
  boost::optional<typename Profile::Point> operator()(const Profile& profile) const {
    if (modifier->is_pinned(profile.v1())) return profile.p1();
    return base(profile);
  }

  CollapseConstraints<Mesh>* modifier;
  Base base;
};

}  // namespace cgal_decimate
