// What a collapse makes of the constraint partners of its vertices, on an OpenMesh mesh as it is
// before the collapse.
//
// A forbidden-edge list names, for a vertex, the few vertices it must not be joined with, and a
// forbidden-triangle list the few pairs it must not form a face with (`for_each_partner`,
// `for_each_partner_pair`). Merging one vertex of an edge into the other gives the kept vertex both
// rings and both sets of faces, so a collapse is judged by looking for each partner of one end in
// the ring of the other: at most one walk around each end, whatever the number of partners, and
// no question to the lists beyond the partners themselves. Both OpenMesh programs judge their
// collapses by these tests; the constraint lists stay the caller's.
#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "absl/container/inlined_vector.h"

namespace example_openmesh {

// The ring of one end of a collapse: its neighbours, and the two other corners of each of its
// faces. It holds for the mesh as it was when it was walked.
template <class MeshT>
class CollapseRing {
 public:
  using VertexHandle = typename MeshT::VertexHandle;
  using FaceHandle = typename MeshT::FaceHandle;

  // Walks around `vertex`.
  CollapseRing(const MeshT& mesh, VertexHandle vertex) : vertex_(vertex) {
    for (const auto outgoing : mesh.voh_range(vertex)) {
      const VertexHandle b = mesh.to_vertex_handle(outgoing);
      neighbours_.push_back(b);
      const FaceHandle face = mesh.face_handle(outgoing);
      if (!face.is_valid()) continue;
      const VertexHandle c = mesh.to_vertex_handle(mesh.next_halfedge_handle(outgoing));
      faces_.push_back(b.idx() < c.idx() ? Face{b, c, face} : Face{c, b, face});
    }
  }

  // Returns the vertex walked around.
  VertexHandle vertex() const { return vertex_; }

  // Returns whether `other` is a neighbour of the vertex.
  bool has_neighbour(VertexHandle other) const {
    return std::find(neighbours_.begin(), neighbours_.end(), other) != neighbours_.end();
  }

  // Returns whether some face of the vertex other than `left` and `right` (the two that a collapse
  // removes; either may be invalid) has `b` and `c` as its other corners.
  // Requires: b.idx() <= c.idx().
  bool has_face(VertexHandle b, VertexHandle c, FaceHandle left, FaceHandle right) const {
    return any_face(left, right, [&](VertexHandle fb, VertexHandle fc) { return fb == b && fc == c; });
  }

  // Returns whether `test(b, c)` holds for the other corners b, c (b.idx() <= c.idx()) of some face
  // of the vertex other than `left` and `right`.
  template <class Test>
  bool any_face(FaceHandle left, FaceHandle right, Test&& test) const {
    return std::any_of(faces_.begin(), faces_.end(), [&](const Face& f) {
      return f.face != left && f.face != right && test(f.b, f.c);
    });
  }

  // Returns the neighbours of the vertex.
  const absl::InlinedVector<VertexHandle, 12>& neighbours() const { return neighbours_; }

 private:
  struct Face {
    VertexHandle b, c;  // b.idx() <= c.idx()
    FaceHandle face;
  };
  VertexHandle vertex_;
  absl::InlinedVector<VertexHandle, 12> neighbours_;
  absl::InlinedVector<Face, 12> faces_;
};

// The ring of a vertex, walked the first time it is asked about.
template <class MeshT>
class LazyCollapseRing {
 public:
  using VertexHandle = typename MeshT::VertexHandle;

  LazyCollapseRing(const MeshT& mesh, VertexHandle vertex) : mesh_(mesh), vertex_(vertex) {}

  VertexHandle vertex() const { return vertex_; }
  // Returns the ring, walking it now if it was not walked yet.
  const CollapseRing<MeshT>& ring() const {
    if (!ring_) ring_.emplace(mesh_, vertex_);
    return *ring_;
  }
  bool has_neighbour(VertexHandle other) const { return ring().has_neighbour(other); }

 private:
  const MeshT& mesh_;
  VertexHandle vertex_;
  mutable std::optional<CollapseRing<MeshT>> ring_;
};

// Returns whether merging the vertex of `merged` into the vertex of `kept` (neighbours) makes an
// edge between the kept vertex and `partner`: `partner` is next to the merged vertex and not to the
// kept one already. The kept vertex itself (a stored edge whose two ends merged) is no new edge.
// Either ring may be a `LazyCollapseRing`.
template <class KeptRing, class MergedRing, class VertexHandle>
bool makes_edge(const KeptRing& kept, const MergedRing& merged, VertexHandle partner) {
  return partner != kept.vertex() && merged.has_neighbour(partner) && !kept.has_neighbour(partner);
}

// Returns whether merging the vertex of `merged` into its neighbour makes a face of the kept vertex
// with `b` and `c`: a face of the merged vertex other than `left` and `right`, the two on the
// collapsed edge, has them as its other corners.
// Requires: b.idx() <= c.idx().
template <class MeshT>
bool makes_face(const CollapseRing<MeshT>& merged, typename MeshT::VertexHandle b,
                typename MeshT::VertexHandle c, typename MeshT::FaceHandle left,
                typename MeshT::FaceHandle right) {
  return merged.has_face(b, c, left, right);
}

// Returns whether merging the vertex of `merged` into the vertex of `kept` makes an edge between
// the kept vertex and a vertex for which `is_partner` holds, asked of the merged vertex's
// neighbours: the form for a caller that holds the partners as a set.
template <class KeptRing, class MeshT, class IsPartner>
bool joins_partner(const KeptRing& kept, const CollapseRing<MeshT>& merged,
                   IsPartner&& is_partner) {
  return std::any_of(merged.neighbours().begin(), merged.neighbours().end(),
                     [&](typename MeshT::VertexHandle n) {
                       return is_partner(n) && makes_edge(kept, merged, n);
                     });
}

// Returns whether merging the vertex of `merged` into its neighbour makes a face of the kept
// vertex with two corners b, c (b.idx() <= c.idx()) for which `is_pair(b, c)` holds, asked of the
// merged vertex's faces but `left` and `right`: the form for a caller that holds the pairs as a set.
template <class MeshT, class IsPair>
bool makes_pair_face(const CollapseRing<MeshT>& merged, typename MeshT::FaceHandle left,
                     typename MeshT::FaceHandle right, IsPair&& is_pair) {
  return merged.any_face(left, right, is_pair);
}

}  // namespace example_openmesh
