// The remesher's modifier: it carries out every split, collapse and flip on the OpenMesh mesh and
// records what it did to vertices and edges.
//
// `RemeshModifierT` is a concrete modifier of the modifier library. A collapse is recorded in its
// vertex table (the removed vertex merged into the kept one) and in its edge table (the collapsed
// edge removed, the edges of the two vanishing triangles merged into the ones that stay, the other
// edges of the removed vertex replaced by the edges they became). A split is told as two split
// records, one per half, turned into edge mappings by `extract_mappings_from_split_info`; a flip
// removes one edge. Asked afterwards, `updated_edge` gives what an input edge became: after splits,
// a set of several edges. OpenMesh never reuses a vertex handle before `garbage_collection`, so
// vertex handles serve as vertex identities; the edge tables speak of edge identities
// (edge_identities.h), since edge handles change what they name.
//
// It holds the pieces that judge operations beside it, each in its own file: the lines
// (feature_lines.h), and the constraints (remesh_constraints.h), whose lists are asked through
// this modifier's vertex table. The caller asks them before each operation.
//
// The mesh must have vertex, edge, halfedge and face status; nothing may garbage-collect it while
// the modifier works on it. Like every modifier it is not thread-safe, not even for queries.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

#include "edge_identities.h"
#include "feature_lines.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/library.h"
#include "modifier_common/mapping.h"
#include "modifier_common/mapping_utilities.h"
#include "modifier_common/vertices_modifier.h"
#include "remesh_constraints.h"

namespace remesh {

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
  using Judge = RemeshConstraintsT<MeshT>;
  using Lines = FeatureLinesT<MeshT>;

  // Creates a modifier with no constraints for `mesh`, whose edges are their own identities.
  // Initializes the modifier library (a no-op after the first time).
  explicit RemeshModifierT(MeshT& mesh)
      : mesh_(mesh), identities_(mesh.n_edges()), lines_(mesh), judge_(mesh, lines_, *this) {
    vorel::TravikModifierCommonLibrary::initialize();
  }
  RemeshModifierT(const RemeshModifierT&) = delete;
  RemeshModifierT& operator=(const RemeshModifierT&) = delete;

  // Sets how the border is treated: with `KEEP_EDGES`, `initialize` makes every border vertex
  // immutable and every border edge immutable (never split); otherwise the border is a line.
  void set_border_constraint(BORDER_CONSTRAINT border) {
    judge_.lists().border_constraint = border;
  }

  // Makes `vertex` immutable: it never moves and is never removed.
  // Requires: `vertex` is a vertex of the mesh as it was given.
  void add_immuable_vertex(index_type vertex) {
    assert(vertex < mesh_.n_vertices());
    judge_.lists().immuable_vertices.add(vertex);
  }

  // Makes the edge {a, b} of the mesh as it was given immutable: never split nor flipped, its ends
  // immutable (so never moved, and the edge never collapsed).
  // Requires: {a, b} is an edge of the mesh.
  void add_immuable_edge(index_type a, index_type b) {
    assert(mesh_.find_halfedge(mesh_.vertex_handle(a), mesh_.vertex_handle(b)).is_valid());
    judge_.lists().immuable_edges.add({a, b});
    add_immuable_vertex(a);
    add_immuable_vertex(b);
  }

  // Makes `edge` a feature line edge: split along itself, never flipped, collapsed only along.
  void add_feature_edge(EdgeHandle edge) { lines_.add(edge); }

  // Forbids an edge between vertices a and b of the mesh as it was given.
  void add_forbidden_edge(index_type a, index_type b) {
    assert(a < mesh_.n_vertices() && b < mesh_.n_vertices());
    judge_.lists().forbidden_edges.add({a, b});
  }

  // Forbids a face on vertices a, b and c of the mesh as it was given, in either orientation.
  void add_forbidden_triangle(index_type a, index_type b, index_type c) {
    assert(a < mesh_.n_vertices() && b < mesh_.n_vertices() && c < mesh_.n_vertices());
    judge_.forbidden_triangles().add({a, b, c});
  }

  // Called once the constraints are set: locks the border if asked (its vertices and edges
  // immutable), and makes the corners of the lines immutable. Returns the vertices it made
  // immutable as corners.
  std::vector<index_type> initialize() {
    const bool lock = judge_.lists().border_constraint == BORDER_CONSTRAINT::KEEP_EDGES;
    std::vector<index_type> corners;
    for (VertexHandle vertex : mesh_.vertices()) {
      if (mesh_.is_isolated(vertex)) continue;
      if (lock && mesh_.is_boundary(vertex)) {
        add_immuable_vertex(index(vertex));
      } else if (lines_.is_corner(vertex)) {
        add_immuable_vertex(index(vertex));
        corners.push_back(index(vertex));
      }
    }
    if (lock) {
      for (EdgeHandle edge : mesh_.edges()) {
        if (!mesh_.is_boundary(edge)) continue;
        const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
        judge_.lists().immuable_edges.add(
            {index(mesh_.from_vertex_handle(h)), index(mesh_.to_vertex_handle(h))});
      }
    }
    return corners;
  }

  // Returns the lines of the mesh, and the judge of operations against the constraints.
  const Lines& lines() const { return lines_; }
  Judge& judge() { return judge_; }
  const Judge& judge() const { return judge_; }

  // Splits `edge` at a new vertex at `point` and records the split; returns the new vertex. The
  // halves of a line edge stay on the line.
  VertexHandle split(EdgeHandle edge, const Point& point) {
    const HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
    const VertexHandle a = mesh_.from_vertex_handle(h), b = mesh_.to_vertex_handle(h);
    const bool feature = mesh_.status(edge).feature();
    const index_type old = identities_.of(edge.idx());
    const VertexHandle middle = mesh_.split(edge, point);
    identities_.grow(mesh_.n_edges());
    const EdgeHandle first = mesh_.edge_handle(mesh_.find_halfedge(a, middle));
    const EdgeHandle second = mesh_.edge_handle(mesh_.find_halfedge(middle, b));
    for (EdgeHandle made : mesh_.ve_range(middle)) {
      mesh_.status(made).set_feature(feature && (made == first || made == second));
      identities_.renumber(made.idx());
    }
    identities_.retire(old);
    ++splits_;
    const vorel::SplitInfo records[2] = {{identities_.of(first.idx()), old, index(middle)},
                                         {identities_.of(second.idx()), old, index(middle)}};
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
    const index_type removed = identities_.of(collapsed.idx());
    mesh_.collapse(h);
    // Edges whose ends changed (v0's, now v1's) are new edges; edges that vanished merged into the
    // edge that now joins v1 to their other end.
    pending_.clear();
    for (const Around& around : before_) {
      if (around.edge == collapsed) continue;
      const index_type old = identities_.of(around.edge.idx());
      if (mesh_.status(around.edge).deleted()) {
        identities_.retire(old);
        pending_.push_back({around, old});
      } else if (around.of_v0) {
        identities_.renumber(around.edge.idx());
        pending_.push_back({around, old});
      }
    }
    identities_.retire(removed);
    ++collapses_;
    set_updated_vertex({index(v1), {index(v0)}});
    set_updated_edge(vorel::Mapping<index_type>{vorel::NO_INDEX, removed});
    for (const Pending& change : pending_) {
      const EdgeHandle now = mesh_.edge_handle(mesh_.find_halfedge(v1, change.around.other));
      set_updated_edge(vorel::Mapping<index_type>{identities_.of(now.idx()), change.old});
    }
  }

  // Flips `edge` and records the edge it was as removed; the flipped edge is a new one.
  // Requires: `mesh.is_flip_ok(edge)`.
  void flip(EdgeHandle edge) {
    const index_type old = identities_.of(edge.idx());
    mesh_.flip(edge);
    identities_.retire(old);
    identities_.renumber(edge.idx());
    ++flips_;
    set_updated_edge(vorel::Mapping<index_type>{vorel::NO_INDEX, old});
  }

  // Returns the identity of `edge` now.
  index_type identity(EdgeHandle edge) const { return identities_.of(edge.idx()); }

  // Returns the edge that holds `identity` now, or an invalid handle when no edge does.
  EdgeHandle edge_of(index_type identity) const { return EdgeHandle(identities_.edge_of(identity)); }

  std::size_t splits() const { return splits_; }
  std::size_t collapses() const { return collapses_; }
  std::size_t flips() const { return flips_; }

 private:
  struct Around {
    EdgeHandle edge;
    VertexHandle other;  // its end that is neither v0 nor v1
    bool of_v0;          // an edge of v0 (else of v1)
  };
  struct Pending {
    Around around;
    index_type old;
  };

  static index_type index(VertexHandle vertex) { return static_cast<index_type>(vertex.idx()); }

  MeshT& mesh_;
  EdgeIdentities identities_;
  Lines lines_;
  Judge judge_;                   // asks through this modifier's table: made after the bases
  std::vector<Around> before_;    // scratch of `collapse`
  std::vector<Pending> pending_;  // scratch of `collapse`
  std::size_t splits_ = 0, collapses_ = 0, flips_ = 0;
};

}  // namespace remesh
