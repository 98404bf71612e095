// The constraints of a CGAL edge-collapse simplification, and the record of its collapses.
//
// `CollapseConstraints` is a concrete modifier of the modifier library for a `CGAL::Surface_mesh`:
// it derives from `VerticesModifier`, where each collapse is recorded as the removed vertex merged
// into the kept one, and owns the constraint lists. The lists store their entries in the numbering
// the mesh had when they were added and are asked in the current numbering through this modifier,
// so a constraint follows its vertices through every merge. The policies of `constrained_collapse.h`
// ask it about each candidate collapse (`refusal`) and tell it what CGAL did. CGAL may ask about a
// candidate many times (a veto in the placement is asked for every cost), so `refusal` judges by
// partners: it keeps, per vertex, which lists name it, asks those only, and only about the
// constraints on the collapse's two vertices; `allowed`, which asks about every edge and face the
// collapse would make in both directions, is the thorough judgement it is checked against.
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
#include <cstdint>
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
  void add_immuable_vertex(index_type vertex) {
    lists_.immuable_vertices.add(vertex);
    names_.clear();
  }
  // Makes the mesh edge {a, b} immutable: never collapsed, neither end removed or moved.
  void add_immuable_edge(index_type a, index_type b) {
    lists_.immuable_edges.add({a, b});
    names_.clear();
  }
  // Puts the mesh edge {a, b} on a feature line: a line vertex only merges into its neighbour
  // along a line edge, and a kept line vertex stays where it is. The vertices where lines meet or
  // end are the caller's to make immutable.
  void add_line_edge(index_type a, index_type b) {
    line_edges_.add({a, b});
    names_.clear();
  }
  // Forbids an edge between a and b, which do not share one now.
  void add_forbidden_edge(index_type a, index_type b) {
    lists_.forbidden_edges.add({a, b});
    names_.clear();
  }
  // Forbids a face on a, b and c (either orientation), which is no face now.
  void add_forbidden_triangle(index_type a, index_type b, index_type c) {
    forbidden_triangles_.add({a, b, c});
    names_.clear();
  }

  // Returns the first kind of constraint that refuses merging v0 into v1, or none when they all
  // allow it. The kinds are judged in the order of `ConstraintKind`, feature lines right after
  // immutable edges. Only the lists that name v0 or v1 are asked (`names`), and about the
  // constraints on them (their partners), never about each edge and face of their rings: a pair
  // that no constraint names costs two reads of this object's own memory.
  // Requires: neither end is where fans of faces meet (`fans_meet_at`).
  std::optional<ConstraintKind> refusal(Vertex v0, Vertex v1) {
    const Names n0 = names(v0), n1 = names(v1);
    if ((n0 | n1) == 0) return std::nullopt;
    if (n0 & IMMUABLE_VERTEX) return ConstraintKind::IMMUABLE_VERTEX;
    if ((n0 & IMMUABLE_EDGE) && ends_immuable_edge(v0)) return ConstraintKind::IMMUABLE_EDGE;
    if ((n0 & LINE_EDGE) && !keeps_line(v0, v1)) return ConstraintKind::FEATURE_LINE;
    // The kept vertex takes both identities and both rings, whichever direction the collapse
    // takes: each side's partners are looked for around the other.
    if (((n1 & FORBIDDEN_EDGE) && joins_forbidden_edge(v1, v0)) ||
        ((n0 & FORBIDDEN_EDGE) && joins_forbidden_edge(v0, v1))) {
      return ConstraintKind::FORBIDDEN_EDGE;
    }
    if (((n1 & FORBIDDEN_TRIANGLE) && joins_forbidden_triangle(v1, v0)) ||
        ((n0 & FORBIDDEN_TRIANGLE) && joins_forbidden_triangle(v0, v1))) {
      return ConstraintKind::FORBIDDEN_TRIANGLE;
    }
    return std::nullopt;
  }

  // Returns what the constraints allow for the collapse of the edge v0-v1 (`FIRST`: v0 into v1),
  // and in `refusal` the first kind that refused v0 into v1, if any, by asking the lists about
  // every edge and face the collapse would make, in both directions. The thorough judgement that
  // `refusal` must agree with (a seeded sweep compares them); the policies ask `refusal`.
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
    const bool edge = joins_forbidden_edge_by_ring(v1, v0) || joins_forbidden_edge_by_ring(v0, v1);
    merge(permission(!edge, !edge), ConstraintKind::FORBIDDEN_EDGE);
    const bool triangle =
        joins_forbidden_triangle_by_ring(v1, v0) || joins_forbidden_triangle_by_ring(v0, v1);
    merge(permission(!triangle, !triangle), ConstraintKind::FORBIDDEN_TRIANGLE);
    return allowed;
  }

  // Returns whether more than one fan of faces met at `vertex` when this object was made. Such a
  // vertex is never removed (every collapse at it is refused), and a collapse nearby can only
  // take a fan away from it, which leaves the answer cautious, never wrong.
  bool fans_meet_at(Vertex vertex) const { return fans_meet_[vertex.idx()]; }

  // Returns whether `vertex` must stay where it is: it is immutable, ends an immutable edge or is
  // on a line.
  bool is_pinned(Vertex vertex) {
    const Names named = names(vertex);
    return (named & (IMMUABLE_VERTEX | LINE_EDGE)) ||
           ((named & IMMUABLE_EDGE) && ends_immuable_edge(vertex));
  }

  // Records that `removed` merged into `kept`.
  void record_collapse(Vertex removed, Vertex kept) {
    set_updated_vertex({index(kept), {index(removed)}});
    if (!names_.empty()) names_[kept.idx()] = UNKNOWN;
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

  // Which lists name a vertex, one bit per list; `UNKNOWN` before they are asked.
  using Names = std::uint8_t;
  enum : Names {
    IMMUABLE_VERTEX = 1,
    IMMUABLE_EDGE = 2,
    LINE_EDGE = 4,
    FORBIDDEN_EDGE = 8,
    FORBIDDEN_TRIANGLE = 16,
    UNKNOWN = 128,
  };

  // Returns which lists name `vertex`, as they resolve it; asks them the first time and after
  // another vertex merged into it. The answer changes only then: the constraints on the removed
  // vertex move to the kept one, and no vertex is removed (merged into none) while CGAL
  // simplifies.
  Names names(Vertex vertex) {
    if (names_.empty()) names_.assign(mesh_.num_vertices(), UNKNOWN);
    Names& known = names_[vertex.idx()];
    if (known == UNKNOWN) known = asks_names(index(vertex));
    return known;
  }

  Names asks_names(index_type vertex) {
    const auto named = [&](const auto& list, Names bit) {
      return !list.empty() && list.involves(vertex, *this) ? bit : Names{0};
    };
    return static_cast<Names>(
        (lists_.immuable_vertices.is_immuable(vertex, *this) ? IMMUABLE_VERTEX : 0) |
        named(lists_.immuable_edges, IMMUABLE_EDGE) | named(line_edges_, LINE_EDGE) |
        named(lists_.forbidden_edges, FORBIDDEN_EDGE) |
        named(forbidden_triangles_, FORBIDDEN_TRIANGLE));
  }

  bool ends_immuable_edge(Vertex vertex) {
    if (lists_.immuable_edges.empty()) return false;
    for (Vertex other : mesh_.vertices_around_target(mesh_.halfedge(vertex))) {
      if (lists_.immuable_edges.is_immuable({index(vertex), index(other)}, *this)) return true;
    }
    return false;
  }

  // Returns whether merging `removed` into `kept` keeps every line, only shorter.
  bool keeps_line(Vertex removed, Vertex kept) {
    return example_support::keeps_line(line_edges_, *this, index(removed), index(kept),
                                       mesh_.vertices_around_target(mesh_.halfedge(removed)),
                                       &index);
  }

  // Returns whether giving `kept` the neighbours of `merged` would join `kept` to a vertex it must
  // not share an edge with: a partner of `kept` around `merged`, and not around `kept` already.
  bool joins_forbidden_edge(Vertex kept, Vertex merged) {
    if (lists_.forbidden_edges.empty()) return false;
    return !lists_.forbidden_edges.for_each_partner(index(kept), *this, [&](index_type partner) {
      const Vertex other(partner);
      return other == kept || !is_around(merged, other) ||
             mesh_.halfedge(kept, other) != Mesh::null_halfedge();
    });
  }

  // Returns whether moving the faces of `merged` onto `kept` would make a forbidden face: a pair
  // of partners of `kept` that a face of `merged` has, one of those that stay.
  bool joins_forbidden_triangle(Vertex kept, Vertex merged) {
    if (forbidden_triangles_.empty()) return false;
    return !forbidden_triangles_.for_each_partner_pair(
        index(kept), *this, [&](index_type first, index_type second) {
          bool found = false;
          for_each_face_kept(kept, merged, [&](Vertex b, Vertex c) {
            const index_type x = index(b), y = index(c);
            found |= (x == first && y == second) || (x == second && y == first);
          });
          return !found;
        });
  }

  // Returns whether `other` is a neighbour of `vertex`, walking around `vertex`.
  bool is_around(Vertex vertex, Vertex other) const {
    for (Vertex around : mesh_.vertices_around_target(mesh_.halfedge(vertex))) {
      if (around == other) return true;
    }
    return false;
  }

  // Calls `visit(b, c)` for each face (b, merged, c) that survives the collapse of merged-kept:
  // those without `kept`.
  template <class Visit>
  void for_each_face_kept(Vertex kept, Vertex merged, const Visit& visit) const {
    for (auto h : mesh_.halfedges_around_target(mesh_.halfedge(merged))) {
      if (mesh_.is_border(h)) continue;
      const Vertex b = mesh_.source(h), c = mesh_.target(mesh_.next(h));
      if (b != kept && c != kept) visit(b, c);
    }
  }

  // The ring walks of `allowed`: each edge and face the collapse would make, asked one by one.
  bool joins_forbidden_edge_by_ring(Vertex kept, Vertex merged) {
    if (lists_.forbidden_edges.empty()) return false;
    for (Vertex other : mesh_.vertices_around_target(mesh_.halfedge(merged))) {
      if (other == kept || mesh_.halfedge(kept, other) != Mesh::null_halfedge()) continue;
      if (lists_.forbidden_edges.is_forbidden({index(kept), index(other)}, *this)) return true;
    }
    return false;
  }

  bool joins_forbidden_triangle_by_ring(Vertex kept, Vertex merged) {
    if (forbidden_triangles_.empty()) return false;
    bool found = false;
    for_each_face_kept(kept, merged, [&](Vertex b, Vertex c) {
      found = found || forbidden_triangles_.is_forbidden({index(kept), index(b), index(c)}, *this);
    });
    return found;
  }

  const Mesh& mesh_;
  CommonConstraints lists_;
  vorel::ForbiddenTriangles forbidden_triangles_;
  vorel::ImmuableEdges line_edges_;
  std::vector<bool> fans_meet_;  // per vertex
  std::vector<Names> names_;     // per vertex, the answers of `names`; empty before the first
  VetoCounts vetoes_;            // per edge
  std::size_t collapses_ = 0;
};

}  // namespace cgal_decimate
