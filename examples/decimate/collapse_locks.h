// Keeps OpenMesh's waiting collapses honest when a constraint depends on more than one vertex ring.
//
// OpenMesh's `DecimaterT` asks its modules about a collapse when it puts the start vertex on its
// heap, and checks only the topology again when it pops it. Whether a collapse would create a
// forbidden edge or triangle depends on the rings of both ends, so an approved collapse can become
// forbidden while it waits. After each collapse, `CollapseLocks` asks again about the approved
// collapses that may have changed (in the two-ring of the kept vertex, beyond the ring of the
// removed vertex, which the decimater revisits itself) and locks the start vertex of any that is
// refused now; OpenMesh skips a locked vertex when it pops it. A lock is lifted when the decimater
// next looks at the vertex, and `release` lifts the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace decimate {

template <class MeshT>
class CollapseLocks {
 public:
  using VertexHandle = typename MeshT::VertexHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;

  // Sizes the per-handle flags for `mesh`.
  void prepare(const MeshT& mesh) {
    approved_.assign(mesh.n_halfedges(), false);
    locked_.assign(mesh.n_vertices(), false);
  }

  // Notes the verdict on the collapse along `halfedge`.
  void note(HalfedgeHandle halfedge, bool approved) { approved_[halfedge.idx()] = approved; }

  // Before `removed` is collapsed: notes its ring, which the decimater revisits afterwards.
  void before_collapse(const MeshT& mesh, VertexHandle removed) {
    revisited_.clear();
    for (VertexHandle vertex : mesh.vv_range(removed)) revisited_.push_back(vertex);
  }

  // After a collapse into `kept`: unlocks the revisited ring, then asks `refused(halfedge)` again
  // about each approved collapse in the rest of the two-ring of `kept` and locks the start vertex
  // of the first one refused. `refused` returns whether the collapse is refused now.
  template <class Refused>
  void after_collapse(MeshT& mesh, VertexHandle kept, Refused&& refused) {
    for (VertexHandle vertex : revisited_) unlock(mesh, vertex);
    nearby_.clear();
    for (VertexHandle ring : mesh.vv_range(kept)) {
      nearby_.push_back(ring);
      for (VertexHandle second : mesh.vv_range(ring)) nearby_.push_back(second);
    }
    std::sort(nearby_.begin(), nearby_.end());
    nearby_.erase(std::unique(nearby_.begin(), nearby_.end()), nearby_.end());
    for (VertexHandle vertex : nearby_) {
      if (vertex == kept || mesh.status(vertex).locked()) continue;
      if (std::find(revisited_.begin(), revisited_.end(), vertex) != revisited_.end()) continue;
      for (HalfedgeHandle outgoing : mesh.voh_range(vertex)) {
        if (!approved_[outgoing.idx()] || !refused(outgoing)) continue;
        approved_[outgoing.idx()] = false;
        locked_[vertex.idx()] = true;
        mesh.status(vertex).set_locked(true);
        break;
      }
    }
  }

  // Unlocks every vertex locked here.
  void release(MeshT& mesh) {
    for (std::size_t v = 0; v < locked_.size(); ++v) {
      if (locked_[v]) unlock(mesh, mesh.vertex_handle(static_cast<unsigned>(v)));
    }
  }

 private:
  void unlock(MeshT& mesh, VertexHandle vertex) {
    if (!locked_[vertex.idx()]) return;
    locked_[vertex.idx()] = false;
    mesh.status(vertex).set_locked(false);
  }

  std::vector<bool> approved_;           // per halfedge: the last verdict was legal
  std::vector<bool> locked_;             // per vertex: locked here
  std::vector<VertexHandle> revisited_;  // the ring of the vertex being removed
  std::vector<VertexHandle> nearby_;     // scratch: the two-ring of the kept vertex
};

}  // namespace decimate
