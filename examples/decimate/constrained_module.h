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
// forbidden-edge partners and its forbidden-triangle pairs, each partner then looked for around
// the other vertex (collapse_partners.h). Those facts depend on the vertex table alone, so the
// module keeps them per vertex: after a collapse the decimater asks again about every collapse
// around the kept vertex, and only the kept vertex's facts are asked of the lists again; those of
// the vertices it shares a constraint with only rename the removed vertex.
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
#include <vector>

#include "absl/container/inlined_vector.h"

#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"
#include "collapse_partners.h"
#include "line_collapse.h"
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
    facts_.assign(constrained() ? mesh.n_vertices() : 0, Facts{});
  }

  // Returns `LEGAL_COLLAPSE` when every constraint lets `ci.v0` merge into `ci.v1`, and
  // `ILLEGAL_COLLAPSE` otherwise, counting the veto under the first constraint that refused.
  float collapse_priority(const CollapseInfo& ci) override {
    const std::optional<ConstraintKind> refusal = refusal_of(ci);
    if (!refusal) return Base::LEGAL_COLLAPSE;
    vetoes_.count(ci.v0v1.idx(), *refusal);
    return Base::ILLEGAL_COLLAPSE;
  }

  // Called by the decimater before it collapses `ci`: forgets the ring kept of the last vertex
  // asked, which the collapse may change.
  void preprocess_collapse(const CollapseInfo&) override { asked_ring_.reset(); }

  // Called by the decimater after `ci.v0` was collapsed into `ci.v1`: records that v0 merged into
  // v1, and, with edge history, that the edge v0-v1 is gone and that the edges v0-vl and v0-vr
  // merged into v1-vl and v1-vr (the edges OpenMesh keeps of the two collapsed triangles); brings
  // the facts kept per vertex up to date.
  void postprocess_collapse(const CollapseInfo& ci) override {
    asked_ring_.reset();
    set_updated_vertex({index(ci.v1), {index(ci.v0)}});
    update_facts(ci.v0, ci.v1);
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

  // What the constraints say of one vertex now, in current numbering; `known` is false until it
  // is asked. The partners and the pairs (each in ascending order) are sorted sets: a vertex may
  // take in dozens of constraints as the decimation goes on, and its neighbours and faces are
  // looked up in them.
  struct Facts {
    bool known = false;
    bool immuable = false;
    bool ends_immuable_edge = false;
    absl::InlinedVector<index_type, 3> partners;              // it must not share an edge with them
    absl::InlinedVector<std::array<index_type, 2>, 2> pairs;  // nor form a face with them
  };

  // Returns the facts of `vertex`, asking the lists for them when they are not known.
  const Facts& facts(VertexHandle vertex) {
    Facts& facts = facts_[vertex.idx()];
    if (facts.known) return facts;
    const index_type v = index(vertex);
    facts.immuable = constraints_.immuable_vertices.is_immuable(v, *this);
    facts.ends_immuable_edge = constraints_.immuable_edges.involves(v, *this);
    facts.partners.clear();
    constraints_.forbidden_edges.for_each_partner(v, *this, [&](index_type partner) {
      facts.partners.push_back(partner);
      return true;
    });
    facts.pairs.clear();
    forbidden_triangles_.for_each_partner_pair(v, *this, [&](index_type b, index_type c) {
      facts.pairs.push_back({b, c});
      return true;
    });
    std::sort(facts.partners.begin(), facts.partners.end());
    std::sort(facts.pairs.begin(), facts.pairs.end());
    facts.known = true;
    return facts;
  }

  // Brings the facts up to date after `removed` merged into `kept`. Every stored index that
  // resolved to `removed` resolves to `kept` now, nothing else changed. So `kept` has the facts of
  // both, `removed` named `kept` instead; and a vertex that named `removed` as a partner, or in a
  // pair, names `kept` instead. Partners name each other, so those vertices are the ones `removed`
  // named. Without the facts of `removed` from before the collapse, `kept` is asked again, and
  // the vertices it names now, a superset, are renamed.
  void update_facts(VertexHandle removed, VertexHandle kept) {
    if (facts_.empty()) return;
    Facts& gone = facts_[removed.idx()];
    Facts& now = facts_[kept.idx()];
    const index_type from = index(removed), to = index(kept);
    if (!gone.known || !now.known) {
      now.known = false;
      facts(kept);
    }
    const Facts& named = gone.known ? gone : now;
    for (index_type partner : named.partners) {
      if (partner != from && partner != to) rename_partner(facts_[partner], from, to);
    }
    for (const auto& pair : named.pairs) {
      for (index_type corner : pair) {
        if (corner != from && corner != to) rename_in_pairs(facts_[corner], from, to);
      }
    }
    if (gone.known) {
      now.immuable = now.immuable || gone.immuable;
      now.ends_immuable_edge = now.ends_immuable_edge || gone.ends_immuable_edge;
      for (index_type partner : gone.partners) now.partners.push_back(partner);
      for (const auto& pair : gone.pairs) now.pairs.push_back(pair);
      rename_all(now, from, to);
    }
    gone = Facts{};
  }

  // Renames the partner `from` of known facts to `to`, keeping the partners a sorted set.
  static void rename_partner(Facts& facts, index_type from, index_type to) {
    if (!facts.known) return;
    auto& partners = facts.partners;
    const auto old = std::lower_bound(partners.begin(), partners.end(), from);
    if (old == partners.end() || *old != from) return;
    partners.erase(old);
    const auto at = std::lower_bound(partners.begin(), partners.end(), to);
    if (at == partners.end() || *at != to) partners.insert(at, to);
  }

  // Renames `from` to `to` in the pairs of known facts, keeping each pair in ascending order and
  // the pairs a sorted set: the few pairs with `from` are taken out, renamed and put back.
  static void rename_in_pairs(Facts& facts, index_type from, index_type to) {
    if (!facts.known) return;
    auto& pairs = facts.pairs;
    absl::InlinedVector<std::array<index_type, 2>, 4> renamed;
    const auto has_from = [&](const std::array<index_type, 2>& pair) {
      return pair[0] == from || pair[1] == from;
    };
    for (const auto& pair : pairs) {
      if (has_from(pair)) renamed.push_back(ordered(pair[0] == from ? to : pair[0],
                                                    pair[1] == from ? to : pair[1]));
    }
    if (renamed.empty()) return;
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), has_from), pairs.end());
    for (const auto& pair : renamed) {
      const auto at = std::lower_bound(pairs.begin(), pairs.end(), pair);
      if (at == pairs.end() || *at != pair) pairs.insert(at, pair);
    }
  }

  // Renames `from` to `to` everywhere in known facts that may hold both, then sorts them into sets.
  static void rename_all(Facts& facts, index_type from, index_type to) {
    for (index_type& partner : facts.partners) {
      if (partner == from) partner = to;
    }
    for (auto& pair : facts.pairs) {
      pair = ordered(pair[0] == from ? to : pair[0], pair[1] == from ? to : pair[1]);
    }
    auto& partners = facts.partners;
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    auto& pairs = facts.pairs;
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  }

  static std::array<index_type, 2> ordered(index_type a, index_type b) {
    return a <= b ? std::array<index_type, 2>{a, b} : std::array<index_type, 2>{b, a};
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
  // pairs of the other.
  std::optional<ConstraintKind> joins_forbidden(const CollapseInfo& ci, const Facts& from,
                                                const Facts& to) {
    if (from.partners.empty() && to.partners.empty() && from.pairs.empty() && to.pairs.empty()) {
      return std::nullopt;
    }
    const Ring& ring0 = ring_of_asked(ci.v0);
    const Ring ring1(this->mesh(), ci.v1);
    const auto partner_of = [](const Facts& facts) {
      return [&facts](VertexHandle v) {
        return std::binary_search(facts.partners.begin(), facts.partners.end(),
                                  static_cast<index_type>(v.idx()));
      };
    };
    if ((!to.partners.empty() && example_openmesh::joins_partner(ring1, ring0, partner_of(to))) ||
        (!from.partners.empty() &&
         example_openmesh::joins_partner(ring0, ring1, partner_of(from)))) {
      return ConstraintKind::FORBIDDEN_EDGE;
    }
    const auto pair_of = [](const Facts& facts) {
      return [&facts](VertexHandle b, VertexHandle c) {
        return std::binary_search(
            facts.pairs.begin(), facts.pairs.end(),
            std::array<index_type, 2>{static_cast<index_type>(b.idx()),
                                      static_cast<index_type>(c.idx())});
      };
    };
    if ((!to.pairs.empty() &&
         example_openmesh::makes_pair_face(ring0, ci.fl, ci.fr, pair_of(to))) ||
        (!from.pairs.empty() &&
         example_openmesh::makes_pair_face(ring1, ci.fl, ci.fr, pair_of(from)))) {
      return ConstraintKind::FORBIDDEN_TRIANGLE;
    }
    return std::nullopt;
  }

  // Returns the ring of `v0`, walked again only when the last one asked was of another vertex or
  // a collapse came since: the decimater asks about all the collapses of one vertex in a row.
  const Ring& ring_of_asked(VertexHandle v0) {
    if (!asked_ring_ || asked_ring_->vertex() != v0) asked_ring_.emplace(this->mesh(), v0);
    return *asked_ring_;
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
  std::vector<Facts> facts_;  // by vertex; none when nothing is constrained
  std::optional<Ring> asked_ring_;  // of the last vertex asked to go, until the next collapse
  std::size_t collapses_ = 0;
};

}  // namespace decimate
