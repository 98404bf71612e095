// The remesher's judge of operations against the constraints: whether a split, a collapse or a
// flip is refused, and by which kind of constraint.
//
// The constraint lists store their entries in the input's numbering and are asked in the current
// one through the modifier's vertex table, so an entry follows its vertices through every
// collapse. Lines (feature_lines.h) refuse what would cut across them. The judge only answers and
// counts its refusals; the modifier carries operations out and records them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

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
  IMMUABLE_EDGE = 2,       // the operation would change a locked border edge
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
    const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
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
    // Merging gives the kept vertex both identities and both rings: look both ways.
    if (joins_forbidden_edge(v1, v0) || joins_forbidden_edge(v0, v1)) {
      return count(ConstraintKind::FORBIDDEN_EDGE);
    }
    if (joins_forbidden_triangle(v1, v0, h) || joins_forbidden_triangle(v0, v1, h)) {
      return count(ConstraintKind::FORBIDDEN_TRIANGLE);
    }
    return std::nullopt;
  }

  // Returns the constraint that refuses to flip `edge`, if any: a line is never flipped, and the
  // new edge and its two faces must not be forbidden.
  std::optional<ConstraintKind> refusal_of_flip(EdgeHandle edge) {
    if (lines_.is_line(edge)) return count(ConstraintKind::LINE);
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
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

  // Returns whether giving `kept` the neighbours of `merged` would join `kept` to a vertex it must
  // not share an edge with. Neighbours `kept` has already are no new edge. The list's own
  // `involves` tells, at the cost of one look-up, the many vertices that end no forbidden edge.
  bool joins_forbidden_edge(VertexHandle kept, VertexHandle merged) const {
    const vorel::ForbiddenEdges& forbidden = lists_.forbidden_edges;
    if (forbidden.empty() || !forbidden.involves(index(kept), table_)) return false;
    for (VertexHandle other : mesh_.vv_range(merged)) {
      if (other == kept || mesh_.find_halfedge(kept, other).is_valid()) continue;
      if (forbidden.is_forbidden({index(kept), index(other)}, table_)) return true;
    }
    return false;
  }

  // Returns whether moving the faces of `merged` onto `kept` would make a forbidden face. The two
  // faces on the collapsed edge `h` vanish.
  bool joins_forbidden_triangle(VertexHandle kept, VertexHandle merged, HalfedgeHandle h) const {
    if (forbidden_triangles_.empty() || !forbidden_triangles_.involves(index(kept), table_)) {
      return false;
    }
    const FaceHandle left = mesh_.face_handle(h);
    const FaceHandle right = mesh_.face_handle(mesh_.opposite_halfedge_handle(h));
    for (HalfedgeHandle out : mesh_.voh_range(merged)) {
      const FaceHandle face = mesh_.face_handle(out);
      if (!face.is_valid() || face == left || face == right) continue;
      const VertexHandle b = mesh_.to_vertex_handle(out);
      const VertexHandle c = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(out));
      if (forbidden_face(kept, b, c)) return true;
    }
    return false;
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
