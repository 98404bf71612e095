// A decimater module that remembers every collapse and keeps constraints valid through them.
//
// `ModConstraintsT` is a binary module for OpenMesh's decimater (it vetoes collapses, it does not
// rank them) and a concrete modifier of the modifier library: it derives from `VerticesModifier`,
// where it records each collapse as the removed vertex merged into the kept one, and from
// `EdgesModifier`, where it records which edges each collapse removed or merged. Its constraint
// lists store their entries in the numbering the mesh had when they were added and are asked in the
// current numbering through this modifier, so a constraint follows its vertices through every
// merge. Permissions that several constraints give for the same collapse are merged with
// `combined_allowed`.
//
// It is the template for a client modifier: fill the constraints before the decimater's
// `initialize`, decimate, then ask `updated_vertex` / `updated_edge` what any vertex or edge of the
// input has become. With OpenMesh the handles do not change during decimation (deleted elements
// stay until `garbage_collection`), so the tables map input handles to surviving handles. The
// compaction that `garbage_collection` does afterwards renumbers everything; it is not recorded
// here (old and new numberings overlap), the caller composes the two.
//
// OpenMesh's `DecimaterT` asks a module about a collapse when it puts the vertex on its heap, and
// only checks the topology again when it pops it. Whether a collapse would create a forbidden edge
// or triangle depends on more than the vertex's ring, so a collapse can become forbidden while it
// waits on the heap. After each collapse the module looks again at the waiting collapses that may
// have changed (around the kept vertex, where the decimater does not look again itself) and locks
// the start vertex of any it approved that is now forbidden; OpenMesh skips a locked vertex when it
// pops it. The lock is lifted when the decimater next looks at the vertex, and `release_locks`
// lifts the rest.
//
// One module serves one decimation of one mesh: the constraints are set up before `initialize`, and
// new vertices must not be added to the mesh while it runs. Like every modifier it is not
// thread-safe, not even for queries.
#pragma once

#include <OpenMesh/Tools/Decimater/ModBaseT.hh>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "modifier_common/collapse_permissions.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"

namespace decimate {

using vorel::index_type;

// The constraints that can veto a collapse, in the order in which a collapse is checked against
// them.
enum class ConstraintKind : int {
  IMMUABLE_VERTEX = 0,     // the removed vertex must not change
  IMMUABLE_EDGE = 1,       // an edge at the removed vertex must keep both ends
  FORBIDDEN_EDGE = 2,      // the collapse would join two vertices that must not share an edge
  FORBIDDEN_TRIANGLE = 3,  // the collapse would make a face that must not exist
};
inline constexpr int CONSTRAINT_KINDS = 4;

// What a constraint allows for the collapse of an edge {v0, v1}: `FIRST` is v0 merged into v1 (the
// collapse the decimater asks about), `SECOND` is v1 merged into v0.
using Permission = vorel::ALLOWED_COLLAPSE_EDGE_VERTEX;

// Returns the permission that allows the first collapse when `first` holds and the second when
// `second` holds.
inline Permission permission(bool first, bool second) {
  return static_cast<Permission>((first ? 1 : 0) | (second ? 2 : 0));
}

// Returns whether `allowed` lets v0 merge into v1.
inline bool allows_first(Permission allowed) { return (static_cast<int>(allowed) & 1) != 0; }

template <class MeshT>
class ModConstraintsT : public OpenMesh::Decimater::ModBaseT<MeshT>,
                        public vorel::ConstraintModifier,
                        public vorel::VerticesModifier,
                        public vorel::EdgesModifier {
 public:
  DECIMATING_MODULE(ModConstraintsT, MeshT, Constraints);

  using VertexHandle = typename MeshT::VertexHandle;
  using FaceHandle = typename MeshT::FaceHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;

  // Creates a module with no constraints for `mesh`, as the decimater does in its `add`.
  // Initializes the modifier library (a no-op after the first time).
  explicit ModConstraintsT(MeshT& mesh)
      : Base(mesh, /*is_binary=*/true),
        constraints_(BORDER_CONSTRAINT::NONE),
        hints_(mesh.n_vertices(), 0) {
    vorel::TravikModifierCommonLibrary::initialize();
  }

  // Sets how the border is treated: with `KEEP_VERTICES`, `initialize` makes every border vertex
  // immutable; with `KEEP_EDGES` it also makes every border edge immutable.
  void set_border_constraint(BORDER_CONSTRAINT border) { constraints_.border_constraint = border; }

  // Makes `vertex` immutable: it is never removed and never moves.
  // Requires: `vertex` is a vertex of the mesh.
  void add_immuable_vertex(index_type vertex) {
    assert(vertex < hints_.size());
    constraints_.immuable_vertices.add(vertex);
    hints_[vertex] |= MAY_BE_IMMUABLE;
    constrained_ = true;
  }

  // Makes the mesh edge {a, b} immutable: it is never collapsed and neither end is ever removed.
  // Requires: {a, b} is an edge of the mesh.
  void add_immuable_edge(index_type a, index_type b) {
    assert(a < hints_.size() && b < hints_.size());
    constraints_.immuable_edges.add({a, b});
    hints_[a] |= MAY_END_IMMUABLE_EDGE;
    hints_[b] |= MAY_END_IMMUABLE_EDGE;
    constrained_ = true;
  }

  // Forbids an edge between a and b: a collapse that would join them is vetoed.
  // Requires: a and b are vertices of the mesh that do not share an edge.
  void add_forbidden_edge(index_type a, index_type b) {
    assert(a < hints_.size() && b < hints_.size());
    constraints_.forbidden_edges.add({a, b});
    hints_[a] |= MAY_END_FORBIDDEN_EDGE;
    hints_[b] |= MAY_END_FORBIDDEN_EDGE;
    constrained_ = guarded_ = true;
  }

  // Forbids a face on a, b and c (either orientation): a collapse that would make one is vetoed.
  // Requires: a, b and c are vertices of the mesh and no face has exactly these three.
  void add_forbidden_triangle(index_type a, index_type b, index_type c) {
    assert(a < hints_.size() && b < hints_.size() && c < hints_.size());
    forbidden_triangles_.add({a, b, c});
    for (index_type corner : {a, b, c}) hints_[corner] |= MAY_CORNER_FORBIDDEN_TRIANGLE;
    constrained_ = guarded_ = true;
  }

  // Sets whether collapses are recorded in the edge table too (the default). Without it
  // `updated_edge` knows nothing, and each collapse costs one hash insertion instead of four.
  void set_record_edges(bool record) { record_edges_ = record; }

  // Called by the decimater's `initialize`, after the constraints are set: turns the border
  // constraint into immutable vertices and edges and prepares the veto counters.
  void initialize() override {
    MeshT& mesh = this->mesh();
    if (constraints_.border_constraint != BORDER_CONSTRAINT::NONE) {
      for (VertexHandle vertex : mesh.vertices()) {
        // OpenMesh counts a vertex without faces as a border vertex; it is no part of a border.
        if (mesh.is_boundary(vertex) && !mesh.is_isolated(vertex))
          add_immuable_vertex(index(vertex));
      }
    }
    if (constraints_.border_constraint == BORDER_CONSTRAINT::KEEP_EDGES) {
      for (auto edge : mesh.edges()) {
        if (!mesh.is_boundary(edge)) continue;
        const HalfedgeHandle halfedge = mesh.halfedge_handle(edge, 0);
        add_immuable_edge(index(mesh.from_vertex_handle(halfedge)),
                          index(mesh.to_vertex_handle(halfedge)));
      }
    }
    if (constrained_) counted_.assign(mesh.n_halfedges(), false);
    if (guarded_) {
      approved_.assign(mesh.n_halfedges(), false);
      locked_.assign(mesh.n_vertices(), false);
    }
  }

  // Returns `LEGAL_COLLAPSE` when every constraint lets `ci.v0` merge into `ci.v1`, and
  // `ILLEGAL_COLLAPSE` otherwise, counting the veto under the first constraint that refused.
  float collapse_priority(const CollapseInfo& ci) override {
    if (!constrained_) return Base::LEGAL_COLLAPSE;
    const std::optional<ConstraintKind> refusal = refusal_of(ci);
    if (guarded_) approved_[ci.v0v1.idx()] = !refusal;
    if (!refusal) return Base::LEGAL_COLLAPSE;
    count_veto(ci.v0v1, *refusal);
    return Base::ILLEGAL_COLLAPSE;
  }

  // Called by the decimater before `ci.v0` is collapsed: notes the vertices around it, which the
  // decimater looks at again after the collapse.
  void preprocess_collapse(const CollapseInfo& ci) override {
    if (!guarded_) return;
    revisited_.clear();
    for (VertexHandle vertex : this->mesh().vv_range(ci.v0)) revisited_.push_back(vertex);
  }

  // Called by the decimater after `ci.v0` was collapsed into `ci.v1`: records that v0 merged into
  // v1, and, with edge history, that the edge v0-v1 is gone and that the edges v0-vl and v0-vr
  // merged into v1-vl and v1-vr (the edges OpenMesh keeps of the two collapsed triangles). Then
  // brings the waiting collapses around v1 up to date.
  void postprocess_collapse(const CollapseInfo& ci) override {
    const auto start = std::chrono::steady_clock::now();
    set_updated_vertex({index(ci.v1), {index(ci.v0)}});
    if (record_edges_) {
      const MeshT& mesh = ci.mesh;
      set_updated_edge(vorel::Mapping<index_type>{vorel::NO_INDEX, edge(mesh, ci.v0v1)});
      if (ci.vl.is_valid()) {
        assert(mesh.status(mesh.edge_handle(ci.v0vl)).deleted());
        set_updated_edge(vorel::Mapping<index_type>{edge(mesh, ci.vlv1), edge(mesh, ci.v0vl)});
      }
      if (ci.vr.is_valid()) {
        assert(mesh.status(mesh.edge_handle(ci.vrv0)).deleted());
        set_updated_edge(vorel::Mapping<index_type>{edge(mesh, ci.v1vr), edge(mesh, ci.vrv0)});
      }
    }
    hints_[ci.v1.idx()] |= hints_[ci.v0.idx()] & MAY_MASK;
    ++collapses_;
    recording_ += std::chrono::steady_clock::now() - start;
    if (guarded_) refresh_around(ci.v1);
  }

  // Unlocks the vertices this module locked. Call it once decimation is over, before the mesh is
  // compacted or decimated again.
  void release_locks() {
    MeshT& mesh = this->mesh();
    for (std::size_t v = 0; v < locked_.size(); ++v) {
      if (locked_[v]) mesh.status(mesh.vertex_handle(static_cast<unsigned>(v))).set_locked(false);
    }
    locked_.assign(locked_.size(), false);
  }

  // Returns the constraint lists, in the numbering of the mesh when each entry was added.
  const CommonConstraints& constraints() const { return constraints_; }
  const vorel::ForbiddenTriangles& forbidden_triangles() const { return forbidden_triangles_; }

  // Returns whether any constraint is set (the border constraint counts once `initialize` ran).
  bool constrained() const { return constrained_; }

  // Returns the number of collapses recorded.
  std::size_t collapses() const { return collapses_; }

  // Returns the number of candidate collapses (halfedges) that `kind` vetoed; a candidate that is
  // asked about again is counted once, under the kind that vetoed it first.
  std::size_t vetoes(ConstraintKind kind) const { return vetoes_[static_cast<int>(kind)]; }

  // Returns the time spent recording collapses in the tables.
  std::chrono::steady_clock::duration recording_time() const { return recording_; }

 private:
  // The lists are linear scans, and the decimater asks about every candidate collapse many times,
  // so each vertex carries hint bits. A MAY_ bit is set on every vertex that a stored entry of that
  // kind resolves to: set when the entry is added, carried to the kept vertex by every collapse.
  // A vertex without the bit cannot match such an entry, and the list is not asked. The lists
  // remain the only judges of a vertex that has the bit.
  enum Hint : std::uint8_t {
    MAY_BE_IMMUABLE = 1,
    MAY_END_IMMUABLE_EDGE = 2,
    MAY_END_FORBIDDEN_EDGE = 4,
    MAY_CORNER_FORBIDDEN_TRIANGLE = 8,
    MAY_MASK = 15,
    // Answers the lists gave and that cannot change for the rest of the run: an immutable vertex
    // or an end of an immutable edge is never removed, and the lists only grow.
    IS_IMMUABLE = 16,
    ENDS_IMMUABLE_EDGE = 32,
  };

  static index_type index(VertexHandle vertex) { return static_cast<index_type>(vertex.idx()); }
  static index_type edge(const MeshT& mesh, HalfedgeHandle halfedge) {
    return static_cast<index_type>(mesh.edge_handle(halfedge).idx());
  }

  void count_veto(HalfedgeHandle halfedge, ConstraintKind kind) {
    if (counted_[halfedge.idx()]) return;
    counted_[halfedge.idx()] = true;
    ++vetoes_[static_cast<int>(kind)];
  }

  // Returns the first constraint that refuses to let `ci.v0` merge into `ci.v1`, if any. The
  // permissions of the constraints, for both directions of the collapse, combine one by one.
  std::optional<ConstraintKind> refusal_of(const CollapseInfo& ci) {
    if (((hints_[ci.v0.idx()] | hints_[ci.v1.idx()]) & MAY_MASK) == 0) return std::nullopt;
    Permission allowed = Permission::BOTH;
    allowed = combined_allowed(allowed, permission(!is_immuable(ci.v0), !is_immuable(ci.v1)));
    if (!allows_first(allowed)) return ConstraintKind::IMMUABLE_VERTEX;
    allowed = combined_allowed(allowed,
                               permission(!ends_immuable_edge(ci.v0), !ends_immuable_edge(ci.v1)));
    if (!allows_first(allowed)) return ConstraintKind::IMMUABLE_EDGE;
    // Merging the two vertices gives the kept one both identities and both rings, whichever
    // direction the collapse takes: the two last permissions are symmetric.
    const bool joins_edge =
        joins_forbidden_edge(ci.v1, ci.v0) || joins_forbidden_edge(ci.v0, ci.v1);
    allowed = combined_allowed(allowed, permission(!joins_edge, !joins_edge));
    if (!allows_first(allowed)) return ConstraintKind::FORBIDDEN_EDGE;
    const bool joins_triangle =
        joins_forbidden_triangle(ci.v1, ci.v0, ci) || joins_forbidden_triangle(ci.v0, ci.v1, ci);
    allowed = combined_allowed(allowed, permission(!joins_triangle, !joins_triangle));
    if (!allows_first(allowed)) return ConstraintKind::FORBIDDEN_TRIANGLE;
    return std::nullopt;
  }

  // After a collapse into `kept`: a waiting collapse u -> t can have turned forbidden when u or t
  // is next to `kept`, since `kept` has a new ring and a new identity. The decimater looks again at
  // the ring of the removed vertex; this looks at the rest of the two-ring of `kept` and locks each
  // vertex with an approved collapse that is refused now. Immutable vertices and edges need no
  // second look: no collapse ever changes whether a vertex is immutable or ends an immutable edge.
  void refresh_around(VertexHandle kept) {
    MeshT& mesh = this->mesh();
    for (VertexHandle vertex : revisited_) {
      if (locked_[vertex.idx()]) {
        locked_[vertex.idx()] = false;
        mesh.status(vertex).set_locked(false);
      }
    }
    nearby_.clear();
    for (VertexHandle ring : mesh.vv_range(kept)) {
      nearby_.push_back(ring);
      for (VertexHandle second : mesh.vv_range(ring)) nearby_.push_back(second);
    }
    for (VertexHandle vertex : nearby_) {
      if (vertex == kept || mesh.status(vertex).locked()) continue;
      if (std::find(revisited_.begin(), revisited_.end(), vertex) != revisited_.end()) continue;
      for (HalfedgeHandle outgoing : mesh.voh_range(vertex)) {
        if (!approved_[outgoing.idx()]) continue;
        const CollapseInfo ci(mesh, outgoing);
        const std::optional<ConstraintKind> refusal = refusal_of(ci);
        if (!refusal) continue;
        approved_[outgoing.idx()] = false;
        count_veto(outgoing, *refusal);
        locked_[vertex.idx()] = true;
        mesh.status(vertex).set_locked(true);
        break;
      }
    }
  }

  // Returns whether `vertex` is immutable now.
  bool is_immuable(VertexHandle vertex) {
    std::uint8_t& hint = hints_[vertex.idx()];
    if (hint & IS_IMMUABLE) return true;
    if (!(hint & MAY_BE_IMMUABLE)) return false;
    if (!constraints_.immuable_vertices.is_immuable(index(vertex), *this)) return false;
    hint |= IS_IMMUABLE;
    return true;
  }

  // Returns whether `vertex` is now an end of an immutable edge.
  bool ends_immuable_edge(VertexHandle vertex) {
    std::uint8_t& hint = hints_[vertex.idx()];
    if (hint & ENDS_IMMUABLE_EDGE) return true;
    if (!(hint & MAY_END_IMMUABLE_EDGE)) return false;
    for (VertexHandle other : this->mesh().vv_range(vertex)) {
      if (!(hints_[other.idx()] & MAY_END_IMMUABLE_EDGE)) continue;
      if (constraints_.immuable_edges.is_immuable({index(vertex), index(other)}, *this)) {
        hint |= ENDS_IMMUABLE_EDGE;
        return true;
      }
    }
    return false;
  }

  // Returns whether giving `kept` the neighbours of `merged` would join `kept` to a vertex it must
  // not share an edge with. Neighbours that `kept` already has are no new edge.
  bool joins_forbidden_edge(VertexHandle kept, VertexHandle merged) {
    if (!(hints_[kept.idx()] & MAY_END_FORBIDDEN_EDGE)) return false;
    MeshT& mesh = this->mesh();
    for (VertexHandle other : mesh.vv_range(merged)) {
      if (other == kept || !(hints_[other.idx()] & MAY_END_FORBIDDEN_EDGE)) continue;
      if (mesh.find_halfedge(kept, other).is_valid()) continue;
      if (constraints_.forbidden_edges.is_forbidden({index(kept), index(other)}, *this))
        return true;
    }
    return false;
  }

  // Returns whether moving the faces of `merged` onto `kept` would make a forbidden face. The two
  // faces on the collapsed edge vanish.
  bool joins_forbidden_triangle(VertexHandle kept, VertexHandle merged, const CollapseInfo& ci) {
    if (!(hints_[kept.idx()] & MAY_CORNER_FORBIDDEN_TRIANGLE)) return false;
    MeshT& mesh = this->mesh();
    for (HalfedgeHandle outgoing : mesh.voh_range(merged)) {
      const FaceHandle face = mesh.face_handle(outgoing);
      if (!face.is_valid() || face == ci.fl || face == ci.fr) continue;
      const VertexHandle b = mesh.to_vertex_handle(outgoing);
      const VertexHandle c = mesh.to_vertex_handle(mesh.next_halfedge_handle(outgoing));
      if (!(hints_[b.idx()] & hints_[c.idx()] & MAY_CORNER_FORBIDDEN_TRIANGLE)) continue;
      if (forbidden_triangles_.is_forbidden({index(kept), index(b), index(c)}, *this)) return true;
    }
    return false;
  }

  CommonConstraints constraints_;
  vorel::ForbiddenTriangles forbidden_triangles_;
  std::vector<std::uint8_t> hints_;  // per vertex handle, the `Hint` bits
  std::vector<bool> counted_;        // per halfedge handle: a veto of it was counted
  // Keeping the waiting collapses up to date, when edges or triangles are forbidden.
  std::vector<bool> approved_;           // per halfedge handle: the last verdict was legal
  std::vector<bool> locked_;             // per vertex handle: locked by this module
  std::vector<VertexHandle> revisited_;  // the ring of the vertex being removed
  std::vector<VertexHandle> nearby_;     // scratch: the two-ring of the kept vertex
  bool constrained_ = false;
  bool guarded_ = false;  // some edge or triangle is forbidden
  bool record_edges_ = true;
  std::size_t collapses_ = 0;
  std::array<std::size_t, CONSTRAINT_KINDS> vetoes_{};
  std::chrono::steady_clock::duration recording_{};
};

}  // namespace decimate
