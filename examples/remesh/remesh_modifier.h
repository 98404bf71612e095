// The remesher's modifier: it judges every split, collapse and flip against the constraints, does
// it on the OpenMesh mesh, and records what it did to vertices and edges.
//
// `RemeshModifierT` is a concrete modifier of the modifier library. A collapse is recorded in its
// vertex table (the removed vertex merged into the kept one) and in its edge table (the collapsed
// edge removed, the edges of the two vanishing triangles merged into the ones that stay, the other
// edges of the removed vertex replaced by the edges they became). A split is told as two split
// records, one per half, turned into edge mappings by `extract_mappings_from_split_info`; a flip
// removes one edge. Asked afterwards, `updated_edge` gives what an input edge became: after splits,
// a set of several edges.
//
// Identities. OpenMesh never reuses a vertex handle before `garbage_collection`, so vertex handles
// serve as vertex identities. Edge handles do not: a flip turns an edge into another one under the
// same handle, and a split keeps one half under the old handle. The tables therefore speak of edge
// identities, numbers handed out once and never again: every input edge is its own handle's index,
// and every edge that a split, a collapse or a flip makes, or whose ends change, gets the next
// number. An answer then means what it says: an identity names one edge between two fixed vertices
// for as long as it lives.
//
// Lines. Feature edges (flagged `feature` in the mesh's status) and border edges are lines: a split
// keeps both halves on the line, a flip never touches them, and a collapse moves a vertex of a line
// only along it. Vertices where lines meet or end are immutable. The constraint lists store their
// entries in the input's numbering and are asked in the current one through this modifier's vertex
// table, so an entry follows its vertices through every collapse.
//
// The mesh must have vertex, edge, halfedge and face status; nothing may garbage-collect it while
// the modifier works on it. Like every modifier it is not thread-safe, not even for queries.
#pragma once

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/mapping_utilities.h"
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
class RemeshModifierT : public vorel::ConstraintModifier,
                        public vorel::VerticesModifier,
                        public vorel::EdgesModifier {
 public:
  using VertexHandle = typename MeshT::VertexHandle;
  using EdgeHandle = typename MeshT::EdgeHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;
  using FaceHandle = typename MeshT::FaceHandle;
  using Point = typename MeshT::Point;

  // Creates a modifier with no constraints for `mesh`, whose edges are their own identities.
  // Initializes the modifier library (a no-op after the first time).
  explicit RemeshModifierT(MeshT& mesh)
      : mesh_(mesh), constraints_(BORDER_CONSTRAINT::NONE), hints_(mesh.n_vertices(), 0) {
    vorel::TravikModifierCommonLibrary::initialize();
    identity_.resize(mesh.n_edges());
    edge_of_identity_.resize(mesh.n_edges());
    for (std::size_t e = 0; e < mesh.n_edges(); ++e) {
      identity_[e] = static_cast<index_type>(e);
      edge_of_identity_[e] = static_cast<int>(e);
    }
  }

  // Sets how the border is treated: with `KEEP_EDGES`, `initialize` makes every border vertex
  // immutable and every border edge immutable (never split); otherwise the border is a line.
  void set_border_constraint(BORDER_CONSTRAINT border) { constraints_.border_constraint = border; }

  // Makes `vertex` immutable: it never moves and is never removed.
  // Requires: `vertex` is a vertex of the mesh as it was given.
  void add_immuable_vertex(index_type vertex) {
    assert(vertex < hints_.size());
    constraints_.immuable_vertices.add(vertex);
    hints_[vertex] |= MAY_BE_IMMUABLE;
  }

  // Makes `edge` a feature line edge: split along itself, never flipped, collapsed only along.
  void add_feature_edge(EdgeHandle edge) { mesh_.status(edge).set_feature(true); }

  // Forbids an edge between vertices a and b of the mesh as it was given.
  void add_forbidden_edge(index_type a, index_type b) {
    assert(a < hints_.size() && b < hints_.size());
    constraints_.forbidden_edges.add({a, b});
    hints_[a] |= MAY_END_FORBIDDEN_EDGE;
    hints_[b] |= MAY_END_FORBIDDEN_EDGE;
  }

  // Forbids a face on vertices a, b and c of the mesh as it was given, in either orientation.
  void add_forbidden_triangle(index_type a, index_type b, index_type c) {
    assert(a < hints_.size() && b < hints_.size() && c < hints_.size());
    forbidden_triangles_.add({a, b, c});
    for (index_type corner : {a, b, c}) hints_[corner] |= MAY_CORNER_FORBIDDEN_TRIANGLE;
  }

  // Called once the constraints are set: locks the border if asked, and makes immutable every
  // vertex where lines meet, end or turn (any number of line edges but zero and two, a feature edge
  // meeting the border, or a line turning by more than `LINE_TURN_DEGREES`). Returns the vertices
  // it made immutable for the lines.
  std::vector<index_type> initialize() {
    const bool lock = constraints_.border_constraint == BORDER_CONSTRAINT::KEEP_EDGES;
    std::vector<index_type> corners;
    for (VertexHandle vertex : mesh_.vertices()) {
      if (mesh_.is_isolated(vertex)) continue;
      int features = 0, borders = 0;
      Point along[2];
      for (HalfedgeHandle out : mesh_.voh_range(vertex)) {
        const EdgeHandle edge = mesh_.edge_handle(out);
        if (!is_line(edge)) continue;
        if (features + borders < 2) {
          along[features + borders] = mesh_.point(mesh_.to_vertex_handle(out)) - mesh_.point(vertex);
        }
        features += mesh_.status(edge).feature() ? 1 : 0;
        borders += mesh_.is_boundary(edge) ? 1 : 0;
      }
      if (lock && borders > 0) {
        add_immuable_vertex(index(vertex));
      } else if ((features + borders != 0 && features + borders != 2) ||
                 (features == 1 && borders == 1) ||
                 (features + borders == 2 && turns_sharply(along[0], along[1]))) {
        add_immuable_vertex(index(vertex));
        corners.push_back(index(vertex));
      }
    }
    if (lock) {
      for (EdgeHandle edge : mesh_.edges()) {
        if (!mesh_.is_boundary(edge)) continue;
        const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
        const index_type a = index(mesh_.from_vertex_handle(h)), b = index(mesh_.to_vertex_handle(h));
        constraints_.immuable_edges.add({a, b});
        hints_[a] |= MAY_END_IMMUABLE_EDGE;
        hints_[b] |= MAY_END_IMMUABLE_EDGE;
      }
    }
    return corners;
  }

  // Returns whether `edge` lies on a line: a feature edge, or a border edge.
  bool is_line(EdgeHandle edge) const {
    return mesh_.status(edge).feature() || mesh_.is_boundary(edge);
  }

  // Returns the number of line edges at `vertex`.
  int line_degree(VertexHandle vertex) const {
    int degree = 0;
    for (EdgeHandle edge : mesh_.ve_range(vertex)) degree += is_line(edge) ? 1 : 0;
    return degree;
  }

  // Returns whether `vertex` is immutable now, asking the list when its hint says it may be.
  bool is_immuable(VertexHandle vertex) {
    std::uint8_t& hint = hint_of(vertex);
    if (hint & IS_IMMUABLE) return true;
    if (!(hint & MAY_BE_IMMUABLE)) return false;
    const bool immuable = constraints_.immuable_vertices.is_immuable(index(vertex), *this);
    if (immuable) hint |= IS_IMMUABLE;
    return immuable;
  }

  // Returns the constraint that refuses to split `edge`, if any: a locked border edge. A split
  // can't make a forbidden edge or triangle: all it makes ends at the new vertex, which no
  // constraint entry resolves to.
  std::optional<ConstraintKind> refusal_of_split(EdgeHandle edge) {
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
    if (!(hint_of(a) & hint_of(b) & MAY_END_IMMUABLE_EDGE)) return std::nullopt;
    if (constraints_.immuable_edges.is_immuable({index(a), index(b)}, *this)) {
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
    if (line_degree(v0) > 0) {
      if (!is_line(mesh_.edge_handle(h))) return count(ConstraintKind::LINE);
      // The edges v0-vl and v0-vr merge into v1-vl and v1-vr: a line must not merge away.
      const HalfedgeHandle o = mesh_.opposite_halfedge_handle(h);
      if (!mesh_.is_boundary(h) && is_line(mesh_.edge_handle(mesh_.prev_halfedge_handle(h))))
        return count(ConstraintKind::LINE);
      if (!mesh_.is_boundary(o) && is_line(mesh_.edge_handle(mesh_.next_halfedge_handle(o))))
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
    if (is_line(edge)) return count(ConstraintKind::LINE);
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
    const VertexHandle c = mesh_.to_vertex_handle(mesh_.next_halfedge_handle(h));
    const VertexHandle d =
        mesh_.to_vertex_handle(mesh_.next_halfedge_handle(mesh_.opposite_halfedge_handle(h)));
    if ((hint_of(c) & hint_of(d) & MAY_END_FORBIDDEN_EDGE) &&
        constraints_.forbidden_edges.is_forbidden({index(c), index(d)}, *this)) {
      return count(ConstraintKind::FORBIDDEN_EDGE);
    }
    if ((hint_of(c) & hint_of(d) & MAY_CORNER_FORBIDDEN_TRIANGLE) &&
        (forbidden_face(c, d, a) || forbidden_face(c, d, b))) {
      return count(ConstraintKind::FORBIDDEN_TRIANGLE);
    }
    return std::nullopt;
  }

  // Splits `edge` at a new vertex at `point` and records the split; returns the new vertex. The
  // halves of a line edge stay on the line.
  VertexHandle split(EdgeHandle edge, const Point& point) {
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
    const bool feature = mesh_.status(edge).feature();
    const index_type old = identity_[edge.idx()];
    const VertexHandle middle = mesh_.split(edge, point);
    grow();
    const EdgeHandle first = mesh_.edge_handle(mesh_.find_halfedge(a, middle));
    const EdgeHandle second = mesh_.edge_handle(mesh_.find_halfedge(middle, b));
    for (EdgeHandle made : mesh_.ve_range(middle)) {
      mesh_.status(made).set_feature(feature && (made == first || made == second));
      renumber(made);
    }
    edge_of_identity_[old] = -1;
    ++splits_;
    const vorel::SplitInfo records[2] = {{identity_[first.idx()], old, index(middle)},
                                         {identity_[second.idx()], old, index(middle)}};
    for (const vorel::Mapping<index_type>& mapping :
         vorel::extract_mappings_from_split_info(records)) {
      set_updated_edge(mapping);
    }
    return middle;
  }

  // Collapses `h`: its from-vertex v0 goes into its to-vertex v1, which stays where it is. Records
  // v0 merged into v1, the collapsed edge removed, each edge of v0 that merges into an edge of v1
  // merged into it, and each other edge of v0 replaced by the edge it becomes.
  // Requires: `mesh.is_collapse_ok(h)`.
  void collapse(HalfedgeHandle h) {
    const VertexHandle v0 = mesh_.from_vertex_handle(h), v1 = mesh_.to_vertex_handle(h);
    const EdgeHandle collapsed = mesh_.edge_handle(h);
    before_.clear();
    for (HalfedgeHandle out : mesh_.voh_range(v0)) {
      before_.push_back({mesh_.edge_handle(out), mesh_.to_vertex_handle(out), true});
    }
    for (HalfedgeHandle out : mesh_.voh_range(v1)) {
      before_.push_back({mesh_.edge_handle(out), mesh_.to_vertex_handle(out), false});
    }
    const index_type removed = identity_[collapsed.idx()];
    mesh_.collapse(h);
    hint_of(v1) |= hint_of(v0) & MAY_MASK;
    // Edges whose ends changed (v0's, now v1's) are new edges; edges that vanished merged into the
    // edge that now joins v1 to their other end.
    pending_.clear();
    for (const Around& around : before_) {
      if (around.edge == collapsed) continue;
      const index_type old = identity_[around.edge.idx()];
      if (mesh_.status(around.edge).deleted()) {
        edge_of_identity_[old] = -1;
        pending_.push_back({around, old});
      } else if (around.of_v0) {
        renumber(around.edge);
        pending_.push_back({around, old});
      }
    }
    edge_of_identity_[removed] = -1;
    ++collapses_;
    set_updated_vertex({index(v1), {index(v0)}});
    set_updated_edge(vorel::Mapping<index_type>{vorel::NO_INDEX, removed});
    for (const Pending& change : pending_) {
      const EdgeHandle now = mesh_.edge_handle(mesh_.find_halfedge(v1, change.around.other));
      set_updated_edge(vorel::Mapping<index_type>{identity_[now.idx()], change.old});
    }
  }

  // Flips `edge` and records the edge it was as removed; the flipped edge is a new one.
  // Requires: `mesh.is_flip_ok(edge)`.
  void flip(EdgeHandle edge) {
    const index_type old = identity_[edge.idx()];
    mesh_.flip(edge);
    edge_of_identity_[old] = -1;
    renumber(edge);
    ++flips_;
    set_updated_edge(vorel::Mapping<index_type>{vorel::NO_INDEX, old});
  }

  // Returns the identity of `edge` now.
  index_type identity(EdgeHandle edge) const { return identity_[edge.idx()]; }

  // Returns the edge that holds `identity` now, or an invalid handle when no edge does.
  EdgeHandle edge_of(index_type identity) const {
    if (identity >= edge_of_identity_.size() || edge_of_identity_[identity] < 0) return EdgeHandle();
    return EdgeHandle(edge_of_identity_[identity]);
  }

  // Returns the constraint lists, in the numbering of the mesh as it was given.
  const CommonConstraints& constraints() const { return constraints_; }
  const vorel::ForbiddenTriangles& forbidden_triangles() const { return forbidden_triangles_; }

  std::size_t splits() const { return splits_; }
  std::size_t collapses() const { return collapses_; }
  std::size_t flips() const { return flips_; }
  // Returns the operations that `kind` refused, counted each time one was tried.
  std::size_t vetoes(ConstraintKind kind) const { return vetoes_[static_cast<int>(kind)]; }

 private:
  // The lists are asked only about vertices that may match: a MAY_ bit is set on every vertex that
  // a stored entry of that kind resolves to, when the entry is added, and carried to the kept
  // vertex by every collapse. The lists stay the judges of a vertex that has the bit.
  enum Hint : std::uint8_t {
    MAY_BE_IMMUABLE = 1,
    MAY_END_IMMUABLE_EDGE = 2,
    MAY_END_FORBIDDEN_EDGE = 4,
    MAY_CORNER_FORBIDDEN_TRIANGLE = 8,
    MAY_MASK = 15,
    // An immutable vertex is never removed and the list only grows: the answer holds for good.
    IS_IMMUABLE = 16,
  };

  struct Around {
    EdgeHandle edge;
    VertexHandle other;  // its end that is neither v0 nor v1
    bool of_v0;          // an edge of v0 (else of v1)
  };
  struct Pending {
    Around around;
    index_type old;
  };

  // A line that turns by more than this at a vertex has a corner there, which must stay.
  static constexpr double LINE_TURN_DEGREES = 45.0;

  // Returns whether a line that leaves a vertex along `a` and `b` turns there by more than
  // `LINE_TURN_DEGREES` (a straight line leaves along opposite directions).
  static bool turns_sharply(const Point& a, const Point& b) {
    const double la = a.norm(), lb = b.norm();
    if (la == 0.0 || lb == 0.0) return true;
    const double straightness = -static_cast<double>(a | b) / (la * lb);
    return straightness < std::cos(LINE_TURN_DEGREES * std::acos(-1.0) / 180.0);
  }

  static index_type index(VertexHandle vertex) { return static_cast<index_type>(vertex.idx()); }

  std::uint8_t& hint_of(VertexHandle vertex) {
    if (static_cast<std::size_t>(vertex.idx()) >= hints_.size()) hints_.resize(mesh_.n_vertices(), 0);
    return hints_[vertex.idx()];
  }

  ConstraintKind count(ConstraintKind kind) {
    ++vetoes_[static_cast<int>(kind)];
    return kind;
  }

  // Makes room for the edges and vertices the mesh gained.
  void grow() {
    if (identity_.size() < mesh_.n_edges()) identity_.resize(mesh_.n_edges(), vorel::NO_INDEX);
    if (hints_.size() < mesh_.n_vertices()) hints_.resize(mesh_.n_vertices(), 0);
  }

  // Gives `edge` the next identity.
  void renumber(EdgeHandle edge) {
    const index_type fresh = static_cast<index_type>(edge_of_identity_.size());
    identity_[edge.idx()] = fresh;
    edge_of_identity_.push_back(edge.idx());
  }

  // Returns whether giving `kept` the neighbours of `merged` would join `kept` to a vertex it must
  // not share an edge with. Neighbours `kept` has already are no new edge.
  bool joins_forbidden_edge(VertexHandle kept, VertexHandle merged) {
    if (!(hint_of(kept) & MAY_END_FORBIDDEN_EDGE)) return false;
    for (VertexHandle other : mesh_.vv_range(merged)) {
      if (other == kept || !(hint_of(other) & MAY_END_FORBIDDEN_EDGE)) continue;
      if (mesh_.find_halfedge(kept, other).is_valid()) continue;
      if (constraints_.forbidden_edges.is_forbidden({index(kept), index(other)}, *this)) return true;
    }
    return false;
  }

  // Returns whether moving the faces of `merged` onto `kept` would make a forbidden face. The two
  // faces on the collapsed edge `h` vanish.
  bool joins_forbidden_triangle(VertexHandle kept, VertexHandle merged, HalfedgeHandle h) {
    if (!(hint_of(kept) & MAY_CORNER_FORBIDDEN_TRIANGLE)) return false;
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

  bool forbidden_face(VertexHandle a, VertexHandle b, VertexHandle c) {
    if (!(hint_of(a) & hint_of(b) & hint_of(c) & MAY_CORNER_FORBIDDEN_TRIANGLE)) return false;
    return forbidden_triangles_.is_forbidden({index(a), index(b), index(c)}, *this);
  }

  MeshT& mesh_;
  CommonConstraints constraints_;
  vorel::ForbiddenTriangles forbidden_triangles_;
  std::vector<std::uint8_t> hints_;        // per vertex handle, the `Hint` bits
  std::vector<index_type> identity_;       // per edge handle, its identity now
  std::vector<int> edge_of_identity_;      // per identity, the edge handle holding it, or -1
  std::vector<Around> before_;             // scratch of `collapse`
  std::vector<Pending> pending_;           // scratch of `collapse`
  std::size_t splits_ = 0, collapses_ = 0, flips_ = 0;
  std::array<std::size_t, CONSTRAINT_KINDS> vetoes_{};
};

}  // namespace remesh
