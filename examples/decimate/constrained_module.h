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
// Feature lines may be simplified along themselves: their edges are a constraint list of their own,
// and a collapse that removes a line vertex must run along a line edge without folding the line
// (line_collapse.h); the kept vertex stays where it is, on the line.
//
// Whether a collapse would make a forbidden edge or triangle depends on the rings of both its ends,
// which collapses nearby change while it waits on the decimater's heap: use the module with a
// decimater that asks again before it collapses (judging_decimater.h), which then carries out
// only what the constraints allow on the mesh as it is.
//
// A candidate is judged by what the constraints say of its two vertices, not by a question for
// every edge and face it would make: whether each is immutable or ends an immutable edge, its
// forbidden-edge partners and its forbidden-triangle pairs; the neighbours and faces of each
// vertex are then looked up among those of the other (collapse_partners.h). The facts depend on
// the vertex table alone and are kept per vertex (vertex_facts.h): the lists are asked about a
// vertex once, a collapse merges the facts of its two vertices, and the decimater's questions
// about the waiting collapses around the kept vertex find them ready. The decimater asks about
// all the collapses of one vertex in a row; the module walks that vertex's ring once for them,
// and works out once which of its neighbours its own constraints forbid it to merge into.
//
// One module serves one decimation of one mesh: the constraints are set up before `initialize`, and
// new vertices must not be added to the mesh while it runs. Like every modifier it is not
// thread-safe, not even for queries.
#pragma once

#include <OpenMesh/Tools/Decimater/ModBaseT.hh>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "absl/container/inlined_vector.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"
#include "collapse_partners.h"
#include "line_collapse.h"
#include "vertex_facts.h"
#include "veto_counts.h"

namespace decimate {

using example_support::allows_first;
using example_support::CONSTRAINT_KINDS;
using example_support::ConstraintKind;
using example_support::Permission;
using example_support::permission;
using example_support::VetoCounts;
using vorel::index_type;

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
  using Ring = example_openmesh::CollapseRing<MeshT>;
  using LazyRing = example_openmesh::LazyCollapseRing<MeshT>;

  // Creates a module with no constraints for `mesh`, as the decimater does in its `add`.
  // Initializes the modifier library (a no-op after the first time).
  explicit ModConstraintsT(MeshT& mesh)
      : Base(mesh, /*is_binary=*/true), constraints_(BORDER_CONSTRAINT::NONE) {
    vorel::TravikModifierCommonLibrary::initialize();
  }

  // Sets how the border is treated: with `KEEP_VERTICES`, `initialize` makes every border vertex
  // immutable; with `KEEP_EDGES` it also makes every border edge immutable.
  void set_border_constraint(BORDER_CONSTRAINT border) { constraints_.border_constraint = border; }

  // Makes `vertex` immutable: it is never removed and never moves.
  void add_immuable_vertex(index_type vertex) { constraints_.immuable_vertices.add(vertex); }
  // Makes the mesh edge {a, b} immutable: it is never collapsed and neither end is ever removed.
  // Requires: {a, b} is an edge of the mesh (so it stays one, and a vertex ends an immutable edge
  // exactly when the list `involves` it).
  void add_immuable_edge(index_type a, index_type b) { constraints_.immuable_edges.add({a, b}); }
  // Puts the mesh edge {a, b} on a feature line: a line vertex is only ever merged into its
  // neighbour along a line edge. The vertices where lines meet or end are the caller's to make
  // immutable.
  void add_line_edge(index_type a, index_type b) { line_edges_.add({a, b}); }
  // Forbids an edge between a and b: a collapse that would join them is vetoed.
  void add_forbidden_edge(index_type a, index_type b) { constraints_.forbidden_edges.add({a, b}); }
  // Forbids a face on a, b and c (either orientation): a collapse that would make one is vetoed.
  void add_forbidden_triangle(index_type a, index_type b, index_type c) {
    forbidden_triangles_.add({a, b, c});
  }

  // Sets whether collapses are recorded in the edge table too (the default). Without it
  // `updated_edge` knows nothing, and each collapse costs one table insertion instead of four.
  void set_record_edges(bool record) { record_edges_ = record; }

  // Called by the decimater's `initialize`, after the constraints are set: turns the border
  // constraint into immutable vertices and edges.
  void initialize() override {
    const MeshT& mesh = this->mesh();
    for (VertexHandle vertex : mesh.vertices()) {
      // OpenMesh counts a vertex without faces as a border vertex; it is no part of a border.
      if (constraints_.border_constraint != BORDER_CONSTRAINT::NONE && mesh.is_boundary(vertex) &&
          !mesh.is_isolated(vertex)) {
        add_immuable_vertex(index(vertex));
      }
    }
    for (auto edge : mesh.edges()) {
      if (constraints_.border_constraint != BORDER_CONSTRAINT::KEEP_EDGES) break;
      if (!mesh.is_boundary(edge)) continue;
      const HalfedgeHandle halfedge = mesh.halfedge_handle(edge, 0);
      add_immuable_edge(index(mesh.from_vertex_handle(halfedge)),
                        index(mesh.to_vertex_handle(halfedge)));
    }
    vetoes_.prepare(mesh.n_halfedges());
    facts_.reset(constrained() ? mesh.n_vertices() : 0);
  }

  // Returns `LEGAL_COLLAPSE` when every constraint lets `ci.v0` merge into `ci.v1`, and
  // `ILLEGAL_COLLAPSE` otherwise, counting the veto under the first constraint that refused.
  float collapse_priority(const CollapseInfo& ci) override {
    const std::optional<ConstraintKind> refusal = refusal_of(ci);
    if (!refusal) return Base::LEGAL_COLLAPSE;
    vetoes_.count(ci.v0v1.idx(), *refusal);
    return Base::ILLEGAL_COLLAPSE;
  }

  // Called by the decimater before it collapses `ci`: forgets what it kept of the last vertex
  // asked, which the collapse may change.
  void preprocess_collapse(const CollapseInfo&) override { asked_.reset(); }

  // Called by the decimater after `ci.v0` was collapsed into `ci.v1`: records that v0 merged into
  // v1, and, with edge history, that the edge v0-v1 is gone and that the edges v0-vl and v0-vr
  // merged into v1-vl and v1-vr (the edges OpenMesh keeps of the two collapsed triangles); brings
  // the facts kept per vertex up to date.
  void postprocess_collapse(const CollapseInfo& ci) override {
    asked_.reset();
    set_updated_vertex({index(ci.v1), {index(ci.v0)}});
    if (!facts_.empty()) {
      facts_.merge(index(ci.v0), index(ci.v1),
                   [this](index_type v, Facts& facts) { ask_lists(v, facts); });
    }
    if (record_edges_) {
      const MeshT& mesh = ci.mesh;
      set_updated_edge(vorel::Mapping<index_type>{vorel::NO_INDEX, edge(mesh, ci.v0v1)});
      if (ci.vl.is_valid()) {
        set_updated_edge(vorel::Mapping<index_type>{edge(mesh, ci.vlv1), edge(mesh, ci.v0vl)});
      }
      if (ci.vr.is_valid()) {
        set_updated_edge(vorel::Mapping<index_type>{edge(mesh, ci.v1vr), edge(mesh, ci.vrv0)});
      }
    }
    ++collapses_;
  }

  // Returns the constraint lists, in the numbering of the mesh when each entry was added.
  const CommonConstraints& constraints() const { return constraints_; }
  const vorel::ForbiddenTriangles& forbidden_triangles() const { return forbidden_triangles_; }
  const vorel::ImmuableEdges& line_edges() const { return line_edges_; }

  // Returns whether any constraint is set (the border constraint counts once `initialize` ran).
  bool constrained() const {
    return !constraints_.immuable_vertices.empty() || !constraints_.immuable_edges.empty() ||
           !line_edges_.empty() || !constraints_.forbidden_edges.empty() ||
           !forbidden_triangles_.empty();
  }

  // Returns the number of collapses recorded.
  std::size_t collapses() const { return collapses_; }

  // Returns the number of candidate collapses (halfedges) that `kind` vetoed; a candidate that is
  // asked about again is counted once, under the kind that vetoed it first.
  std::size_t vetoes(ConstraintKind kind) const { return vetoes_.of(kind); }

 private:
  static index_type index(VertexHandle vertex) { return static_cast<index_type>(vertex.idx()); }
  static index_type edge(const MeshT& mesh, HalfedgeHandle halfedge) {
    return static_cast<index_type>(mesh.edge_handle(halfedge).idx());
  }

  // Returns the facts of `vertex` now, asking the lists only the first time.
  const Facts& facts(VertexHandle vertex) {
    return facts_.of(index(vertex), [this](index_type v, Facts& facts) { ask_lists(v, facts); });
  }

  // Fills the facts of vertex `v` from the lists.
  void ask_lists(index_type v, Facts& facts) {
    facts.immuable = constraints_.immuable_vertices.is_immuable(v, *this);
    facts.ends_immuable_edge = constraints_.immuable_edges.involves(v, *this);
    constraints_.forbidden_edges.for_each_partner(v, *this, [&](index_type partner) {
      facts.partners.push_back(partner);
      return true;
    });
    forbidden_triangles_.for_each_partner_pair(v, *this, [&](index_type b, index_type c) {
      facts.pairs.push_back({b, c});
      return true;
    });
  }

  // Returns the first constraint that refuses to let `ci.v0` merge into `ci.v1`, if any. The
  // permissions of the constraints, for both directions of the collapse, combine one by one.
  std::optional<ConstraintKind> refusal_of(const CollapseInfo& ci) {
    if (facts_.empty()) return std::nullopt;
    const Facts& from = facts(ci.v0);
    const Facts& to = facts(ci.v1);
    Permission allowed = Permission::BOTH;
    allowed = combined_allowed(allowed, permission(!from.immuable, !to.immuable));
    if (!allows_first(allowed)) return ConstraintKind::IMMUABLE_VERTEX;
    allowed = combined_allowed(allowed,
                               permission(!from.ends_immuable_edge, !to.ends_immuable_edge));
    if (!allows_first(allowed)) return ConstraintKind::IMMUABLE_EDGE;
    allowed = combined_allowed(
        allowed, permission(keeps_line(ci.v0, ci.v1), keeps_line(ci.v1, ci.v0)));
    if (!allows_first(allowed)) return ConstraintKind::FEATURE_LINE;
    return joins_forbidden(ci, from, to);
  }

  // Returns the first kind of forbidden element the collapse would create, if any. Merging the
  // two vertices gives the kept one both identities and both rings, whichever direction the
  // collapse takes, so each vertex's neighbours and faces are looked up among the partners and
  // pairs of the other. The constraints of `ci.v0` were turned into the targets they refuse when
  // it was first asked about (`asked`); the ring of `ci.v1` is walked only when that could not be
  // done or a partner of it is next to v0.
  std::optional<ConstraintKind> joins_forbidden(const CollapseInfo& ci, const Facts& from,
                                                const Facts& to) {
    if (from.partners.empty() && to.partners.empty() && from.pairs.empty() && to.pairs.empty()) {
      return std::nullopt;
    }
    const Asked& asked = asked_about(ci.v0, from);
    const Ring& ring0 = asked.ring;
    const LazyRing ring1(this->mesh(), ci.v1);
    const auto partner_of = [](const Facts& facts) {
      return [&facts](VertexHandle v) { return facts.is_partner(index(v)); };
    };
    if ((!to.partners.empty() && example_openmesh::joins_partner(ring1, ring0, partner_of(to))) ||
        (asked.targets_known ? asked.refused_by_edge.contains(ci.v1)
                             : !from.partners.empty() && example_openmesh::joins_partner(
                                                             ring0, ring1.ring(), partner_of(from)))) {
      return ConstraintKind::FORBIDDEN_EDGE;
    }
    const auto pair_of = [](const Facts& facts) {
      return [&facts](VertexHandle b, VertexHandle c) { return facts.is_pair(index(b), index(c)); };
    };
    if ((!to.pairs.empty() &&
         example_openmesh::makes_pair_face(ring0, ci.fl, ci.fr, pair_of(to))) ||
        (asked.targets_known ? asked.refused_by_face.contains(ci.v1)
                             : !from.pairs.empty() && example_openmesh::makes_pair_face(
                                                          ring1.ring(), ci.fl, ci.fr, pair_of(from)))) {
      return ConstraintKind::FORBIDDEN_TRIANGLE;
    }
    return std::nullopt;
  }

  // The vertex the decimater asks about, kept for all its collapses in a row until the next
  // collapse: its ring, and, when it has fewer constraints than neighbours, the neighbours into
  // which its own partners and pairs forbid it to merge. A partner p not next to v0 forbids every
  // neighbour of both; a pair b, c (neither v0) forbids the third corner of each face on the edge
  // b-c, whose face with b and c v0 would take over.
  struct Asked {
    explicit Asked(const MeshT& mesh, VertexHandle v0) : ring(mesh, v0) {}
    Ring ring;
    bool targets_known = false;
    struct Targets {
      absl::InlinedVector<VertexHandle, 4> of;
      bool contains(VertexHandle v) const { return std::find(of.begin(), of.end(), v) != of.end(); }
    } refused_by_edge, refused_by_face;
  };

  // Returns what is kept of `v0`, whose facts are `facts`, walking and working it out again only
  // when the last vertex asked was another or a collapse came since.
  const Asked& asked_about(VertexHandle v0, const Facts& facts) {
    if (asked_ && asked_->ring.vertex() == v0) return *asked_;
    const MeshT& mesh = this->mesh();
    Asked& asked = asked_.emplace(mesh, v0);
    const Ring& ring = asked.ring;
    if (facts.partners.size() + facts.pairs.size() > ring.neighbours().size()) return asked;
    for (index_type p : facts.partners) {
      const VertexHandle partner(static_cast<int>(p));
      if (partner == v0 || ring.has_neighbour(partner)) continue;
      for (VertexHandle n : mesh.vv_range(partner)) {
        if (ring.has_neighbour(n)) asked.refused_by_edge.of.push_back(n);
      }
    }
    for (const auto& [b, c] : facts.pairs) {
      if (b == index(v0) || c == index(v0)) return asked;  // a pair on v0 itself: by the rings
      const HalfedgeHandle h = b == c ? HalfedgeHandle() :
          mesh.find_halfedge(VertexHandle(static_cast<int>(b)), VertexHandle(static_cast<int>(c)));
      if (!h.is_valid()) continue;
      for (const HalfedgeHandle side : {h, mesh.opposite_halfedge_handle(h)}) {
        if (!mesh.face_handle(side).is_valid()) continue;
        const VertexHandle third = mesh.to_vertex_handle(mesh.next_halfedge_handle(side));
        if (ring.has_neighbour(third)) asked.refused_by_face.of.push_back(third);
      }
    }
    asked.targets_known = true;
    return asked;
  }

  // Returns whether merging `removed` into `kept` keeps every line, only shorter.
  bool keeps_line(VertexHandle removed, VertexHandle kept) {
    return example_support::keeps_line(line_edges_, *this, index(removed), index(kept),
                                       this->mesh().vv_range(removed), &index);
  }

  CommonConstraints constraints_;
  vorel::ForbiddenTriangles forbidden_triangles_;
  vorel::ImmuableEdges line_edges_;
  bool record_edges_ = true;
  VetoCounts vetoes_;
  VertexFacts facts_;  // room for no vertex when nothing is constrained
  std::optional<Asked> asked_;  // the last vertex asked to go, until the next collapse
  std::size_t collapses_ = 0;
};

}  // namespace decimate
