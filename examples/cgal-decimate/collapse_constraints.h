// The constraints of a CGAL edge-collapse simplification, and the record of its collapses.
//
// `CollapseConstraints` is a concrete modifier of the modifier library for a `CGAL::Surface_mesh`:
// it derives from `VerticesModifier`, where each collapse is recorded as the removed vertex merged
// into the kept one, and owns the constraint lists. The lists store their entries in the numbering
// the mesh had when they were added and are asked in the current numbering through this modifier,
// so a constraint follows its vertices through every merge. The permissions of the constraints are
// worked out for both directions of a collapse and merged with `combined_allowed`; the policies of
// `constrained_collapse.h` ask it and tell it what CGAL did.
//
// Feature lines may be simplified along themselves: their edges are a list of their own, and a
// collapse that removes a line vertex must run along a line edge without folding the line
// (line_collapse.h); a kept vertex on a line is pinned, so the line's vertices stay input vertices
// of the line, at their input positions.
//
// Surface_mesh keeps its indices during the simplification (removed elements are only flagged
// until `collect_garbage`), so the table maps input indices to surviving ones; the compaction
// afterwards is the caller's to compose. One object serves one simplification of one mesh; like
// every modifier it is not thread-safe, not even for queries.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "modifier_common/collapse_permissions.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"
#include "line_collapse.h"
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
  // Puts the mesh edge {a, b} on a feature line: a line vertex only merges into its neighbour
  // along a line edge, and a kept line vertex stays where it is. The vertices where lines meet or
  // end are the caller's to make immutable.
  void add_line_edge(index_type a, index_type b) { line_edges_.add({a, b}); }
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
    merge(permission(keeps_line(v0, v1), keeps_line(v1, v0)), ConstraintKind::FEATURE_LINE);
    // The kept vertex takes both identities and both rings, whichever direction the collapse
    // takes: the last two permissions are symmetric.
    const bool edge = joins_forbidden_edge(v1, v0) || joins_forbidden_edge(v0, v1);
    merge(permission(!edge, !edge), ConstraintKind::FORBIDDEN_EDGE);
    const bool triangle = joins_forbidden_triangle(v1, v0) || joins_forbidden_triangle(v0, v1);
    merge(permission(!triangle, !triangle), ConstraintKind::FORBIDDEN_TRIANGLE);
    return allowed;
  }

  // Returns the first kind of constraint that refuses merging v0 into v1, or none when they all
  // allow it.
  std::optional<ConstraintKind> refusal(Vertex v0, Vertex v1) {
    std::optional<ConstraintKind> refused;
    allowed(v0, v1, refused);
    return refused;
  }

  // Returns whether more than one fan of faces met at `vertex` when this object was made. Such a
  // vertex is never removed (every collapse at it is refused), and a collapse nearby can only
  // take a fan away from it, which leaves the answer cautious, never wrong.
  bool fans_meet_at(Vertex vertex) const { return fans_meet_[vertex.idx()]; }

  // Returns whether `vertex` must stay where it is: it is immutable, ends an immutable edge or is
  // on a line.
  bool is_pinned(Vertex vertex) {
    return is_immuable(vertex) || ends_immuable_edge(vertex) || is_on_line(vertex);
  }

  // Records that `removed` merged into `kept`.
  void record_collapse(Vertex removed, Vertex kept) {
    set_updated_vertex({index(kept), {index(removed)}});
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

  bool is_on_line(Vertex vertex) {
    return !line_edges_.empty() && line_edges_.involves(index(vertex), *this);
  }

  // Returns whether merging `removed` into `kept` keeps every line, only shorter.
  bool keeps_line(Vertex removed, Vertex kept) {
    return example_support::keeps_line(line_edges_, *this, index(removed), index(kept),
                                       mesh_.vertices_around_target(mesh_.halfedge(removed)),
                                       &index);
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
  vorel::ImmuableEdges line_edges_;
  std::vector<bool> fans_meet_;  // per vertex
  VetoCounts vetoes_;            // per edge
  std::size_t collapses_ = 0;
};

}  // namespace cgal_decimate
