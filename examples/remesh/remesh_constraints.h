// The remesher's judge of operations against the constraints: whether a split, a collapse or a
// flip is refused, and by which kind of constraint.
//
// The constraint lists store their entries in the input's numbering and are asked in the current
// one through the modifier's vertex table, so an entry follows its vertices through every
// collapse. Lines (feature_lines.h) refuse what would cut across them. A collapse is judged against
// the forbidden edges and triangles by the partners of its two vertices, each looked for around
// the other (collapse_partners.h): a few look-ups for the constraints on them, whatever their
// rings. The judge only answers and counts its refusals; the modifier carries operations out and
// records them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "collapse_partners.h"
#include "feature_lines.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/vertices_modifier.h"

namespace remesh {

using vorel::index_type;

// The constraints that can refuse an operation, in the order in which they are asked.
enum class ConstraintKind : int {
  IMMUABLE_VERTEX = 0,     // the operation would remove a vertex that must stay
  LINE = 1,                // the operation would cut across a feature or border line
  IMMUABLE_EDGE = 2,       // the operation would change an immutable edge (a locked border's)
  FORBIDDEN_EDGE = 3,      // the operation would join two vertices that must not share an edge
  FORBIDDEN_TRIANGLE = 4,  // the operation would make a face that must not exist
};
inline constexpr int CONSTRAINT_KINDS = 5;

template <class MeshT>
class RemeshConstraintsT {
 public:
  using VertexHandle = typename MeshT::VertexHandle;
  using EdgeHandle = typename MeshT::EdgeHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;
  using FaceHandle = typename MeshT::FaceHandle;
  using BORDER_CONSTRAINT = vorel::ConstraintModifier::BORDER_CONSTRAINT;
  using CommonConstraints = vorel::ConstraintModifier::CommonConstraints;
  using Ring = example_openmesh::CollapseRing<MeshT>;

  // Creates a judge with no constraints of operations on `mesh`, with `lines`, asking its lists
  // through `table`, the vertex table of the modifier that records the operations.
  RemeshConstraintsT(const MeshT& mesh, const FeatureLinesT<MeshT>& lines,
                     const vorel::VerticesModifier& table)
      : mesh_(mesh), lines_(lines), table_(table), lists_(BORDER_CONSTRAINT::NONE) {}

  // Returns the lists, in the numbering of the mesh as it was given; and sets how the border is
  // treated (stored only: the modifier locks it).
  CommonConstraints& lists() { return lists_; }
  const CommonConstraints& lists() const { return lists_; }
  vorel::ForbiddenTriangles& forbidden_triangles() { return forbidden_triangles_; }
  const vorel::ForbiddenTriangles& forbidden_triangles() const { return forbidden_triangles_; }

  // Returns whether `vertex` is immutable now.
  bool is_immuable(VertexHandle vertex) const {
    return lists_.immuable_vertices.is_immuable(index(vertex), table_);
  }

  // Returns the constraint that refuses to split `edge`, if any: a locked border edge. A split
  // can't make a forbidden edge or triangle: all it makes ends at the new vertex, which no
  // constraint entry resolves to.
  std::optional<ConstraintKind> refusal_of_split(EdgeHandle edge) {
    if (lists_.immuable_edges.empty()) return std::nullopt;
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    if (lists_.immuable_edges.is_immuable(
            {index(mesh_.from_vertex_handle(h)), index(mesh_.to_vertex_handle(h))}, table_)) {
      return count(ConstraintKind::IMMUABLE_EDGE);
    }
    return std::nullopt;
  }

  // Returns the constraint that refuses to collapse `h` (its from-vertex v0 merged into its
  // to-vertex v1), if any: v0 is immutable; v0 lies on a line and `h` does not run along it, or a
  // line edge at v0 would merge into another edge; the collapse would join vertices that must not
  // share an edge or make a forbidden face.
  std::optional<ConstraintKind> refusal_of_collapse(HalfedgeHandle h) {
    const VertexHandle v0 = mesh_.from_vertex_handle(h);
    if (is_immuable(v0)) return count(ConstraintKind::IMMUABLE_VERTEX);
    if (lines_.degree(v0) > 0) {
      if (!lines_.is_line(mesh_.edge_handle(h))) return count(ConstraintKind::LINE);
      // The edges v0-vl and v0-vr merge into v1-vl and v1-vr: a line must not merge away.
      const HalfedgeHandle o = mesh_.opposite_halfedge_handle(h);
      if (!mesh_.is_boundary(h) && lines_.is_line(mesh_.edge_handle(mesh_.prev_halfedge_handle(h))))
        return count(ConstraintKind::LINE);
      if (!mesh_.is_boundary(o) && lines_.is_line(mesh_.edge_handle(mesh_.next_halfedge_handle(o))))
        return count(ConstraintKind::LINE);
    }
    if (const std::optional<ConstraintKind> kind = joins_forbidden(h)) return count(*kind);
    return std::nullopt;
  }

  // Returns the constraint that refuses to flip `edge`, if any: neither a line nor an immutable
  // edge is ever flipped, and the new edge and its two faces must not be forbidden.
  std::optional<ConstraintKind> refusal_of_flip(EdgeHandle edge) {
    if (lines_.is_line(edge)) return count(ConstraintKind::LINE);
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
    if (!lists_.immuable_edges.empty() &&
        lists_.immuable_edges.is_immuable({index(a), index(b)}, table_)) {
      return count(ConstraintKind::IMMUABLE_EDGE);
    }
    const VertexHandle c = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(h));
    const VertexHandle d =
        mesh_.to_vertex_handle(mesh_.next_halfedge_handle(mesh_.opposite_halfedge_handle(h)));
    if (!lists_.forbidden_edges.empty() &&
        lists_.forbidden_edges.is_forbidden({index(c), index(d)}, table_)) {
      return count(ConstraintKind::FORBIDDEN_EDGE);
    }
    if (forbidden_face(c, d, a) || forbidden_face(c, d, b)) {
      return count(ConstraintKind::FORBIDDEN_TRIANGLE);
    }
    return std::nullopt;
  }

  // Returns the operations that `kind` refused, counted each time one was tried.
  std::size_t vetoes(ConstraintKind kind) const { return vetoes_[static_cast<int>(kind)]; }

 private:
  static index_type index(VertexHandle vertex) { return static_cast<index_type>(vertex.idx()); }

  ConstraintKind count(ConstraintKind kind) {
    ++vetoes_[static_cast<int>(kind)];
    return kind;
  }

  // Returns the kind of forbidden element that collapsing `h` would create, if any. Merging gives
  // the kept vertex both identities and both rings, so each end's partners are looked for in the
  // ring of the other.
  std::optional<ConstraintKind> joins_forbidden(HalfedgeHandle h) const {
    const bool edges = !lists_.forbidden_edges.empty(), faces = !forbidden_triangles_.empty();
    if (!edges && !faces) return std::nullopt;
    const FaceHandle left = mesh_.face_handle(h);
    const FaceHandle right = mesh_.face_handle(mesh_.opposite_halfedge_handle(h));
    const Ring ring0(mesh_, mesh_.from_vertex_handle(h));
    const Ring ring1(mesh_, mesh_.to_vertex_handle(h));
    if (edges && (joins_partner(ring1, ring0) || joins_partner(ring0, ring1))) {
      return ConstraintKind::FORBIDDEN_EDGE;
    }
    if (faces && (makes_partner_face(ring1, ring0, left, right) ||
                  makes_partner_face(ring0, ring1, left, right))) {
      return ConstraintKind::FORBIDDEN_TRIANGLE;
    }
    return std::nullopt;
  }

  // Returns whether joining the rings joins the vertex of `kept` to a vertex it must not share an
  // edge with.
  bool joins_partner(const Ring& kept, const Ring& merged) const {
    return !lists_.forbidden_edges.for_each_partner(
        index(kept.vertex()), table_, [&](index_type partner) {
          return !example_openmesh::makes_edge(kept, merged, VertexHandle(partner));
        });
  }

  // Returns whether moving the faces of `merged` but `left` and `right` onto the vertex of `kept`
  // makes a face it must not form.
  bool makes_partner_face(const Ring& kept, const Ring& merged, FaceHandle left,
                          FaceHandle right) const {
    return !forbidden_triangles_.for_each_partner_pair(
        index(kept.vertex()), table_, [&](index_type b, index_type c) {
          return !example_openmesh::makes_face(merged, VertexHandle(b), VertexHandle(c), left,
                                               right);
        });
  }

  bool forbidden_face(VertexHandle a, VertexHandle b, VertexHandle c) const {
    return !forbidden_triangles_.empty() &&
           forbidden_triangles_.is_forbidden({index(a), index(b), index(c)}, table_);
  }

  const MeshT& mesh_;
  const FeatureLinesT<MeshT>& lines_;
  const vorel::VerticesModifier& table_;
  CommonConstraints lists_;
  vorel::ForbiddenTriangles forbidden_triangles_;
  std::array<std::size_t, CONSTRAINT_KINDS> vetoes_{};
};

}  // namespace remesh
