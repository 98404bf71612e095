// OpenMesh's heap decimater, asking its modules again about each collapse before carrying it out.
//
// OpenMesh's `DecimaterT` asks its modules about a vertex's collapses when it puts the vertex on
// its heap and, when it pops it, checks only the topology again; after a collapse it re-queues
// the removed vertex's ring. A verdict that depends on more than that ring (a forbidden edge or
// triangle that a collapse nearby brought within reach, a fold with a triangle one ring further
// out) can go stale while the collapse waits. `JudgingDecimaterT` keeps the same heap, order and
// re-queueing, and asks every module again, on the mesh as it is, about the collapse it popped:
// a collapse refused now is not carried out, and its vertex goes back on the heap with the best
// collapse it has now, if any. Each pop costs one more question than with `DecimaterT`; a re-queue
// costs one per outgoing halfedge, as before.
//
// Its modules are OpenMesh's own (`ModQuadricT`, `ModNormalFlippingT`, ...) and ours; it
// decimates to a vertex count or to a vertex and a face count, and, like `DecimaterT`, leaves the
// deleted elements for the caller's `garbage_collection`.
#pragma once

#include <OpenMesh/Tools/Decimater/BaseDecimaterT.hh>
#include <OpenMesh/Tools/Utils/HeapT.hh>

#include <cfloat>
#include <cstddef>
#include <vector>

namespace decimate {

template <class MeshT>
class JudgingDecimaterT : public OpenMesh::Decimater::BaseDecimaterT<MeshT> {
 public:
  using Base = OpenMesh::Decimater::BaseDecimaterT<MeshT>;
  using CollapseInfo = typename Base::CollapseInfo;
  using VertexHandle = typename MeshT::VertexHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;

  // Creates a decimater of `mesh`, with no modules; it adds three vertex properties to `mesh`
  // for its lifetime.
  explicit JudgingDecimaterT(MeshT& mesh) : Base(mesh), mesh_(mesh) {
    mesh_.add_property(target_);
    mesh_.add_property(priority_);
    mesh_.add_property(position_);
  }
  ~JudgingDecimaterT() {
    mesh_.remove_property(target_);
    mesh_.remove_property(priority_);
    mesh_.remove_property(position_);
  }

  // Collapses until `vertices` vertices are left (deleted ones not counted) or no collapse is
  // legal; returns the number of collapses. Does nothing before a successful `initialize`.
  std::size_t decimate_to(std::size_t vertices) { return decimate_to_faces(vertices, 0); }

  // Collapses until at most `vertices` vertices or at most `faces` faces are left, or no collapse
  // is legal; returns the number of collapses.
  std::size_t decimate_to_faces(std::size_t vertices, std::size_t faces) {
    if (!this->is_initialized()) return 0;
    std::size_t n_vertices = mesh_.n_vertices(), n_faces = mesh_.n_faces(), collapses = 0;
    HeapInterface order{mesh_, priority_, position_};
    Heap heap(order);
    heap.reserve(mesh_.n_vertices());
    for (VertexHandle vertex : mesh_.vertices()) {
      heap.reset_heap_position(vertex);
      if (!mesh_.status(vertex).deleted()) queue(heap, vertex);
    }
    while (!heap.empty() && n_vertices > vertices && n_faces > faces) {
      const VertexHandle popped = heap.front();
      heap.pop_front();
      CollapseInfo ci(mesh_, mesh_.property(target_, popped));
      if (!this->is_collapse_legal(ci)) continue;
      if (this->collapse_priority(ci) < 0.0f) {  // refused on the mesh as it is now
        queue(heap, popped);
        continue;
      }
      collapse(ci);
      ++collapses;
      --n_vertices;
      n_faces -= (ci.fl.is_valid() ? 1 : 0) + (ci.fr.is_valid() ? 1 : 0);
      for (VertexHandle vertex : ring_) queue(heap, vertex);
      if (!this->notify_observer(collapses)) break;
    }
    return collapses;
  }

 private:
  // Orders the heap by the priority property and keeps each vertex's place in the position one.
  struct HeapInterface {
    MeshT& mesh;
    OpenMesh::VPropHandleT<float> priority;
    OpenMesh::VPropHandleT<int> position;
    bool less(VertexHandle a, VertexHandle b) {
      return mesh.property(priority, a) < mesh.property(priority, b);
    }
    bool greater(VertexHandle a, VertexHandle b) {
      return mesh.property(priority, a) > mesh.property(priority, b);
    }
    int get_heap_position(VertexHandle v) { return mesh.property(position, v); }
    void set_heap_position(VertexHandle v, int at) { mesh.property(position, v) = at; }
  };
  using Heap = OpenMesh::Utils::HeapT<VertexHandle, HeapInterface>;

  // Puts `vertex` on the heap with its best legal collapse now, or takes it off when it has none.
  void queue(Heap& heap, VertexHandle vertex) {
    float best = FLT_MAX;
    HalfedgeHandle target;
    for (HalfedgeHandle outgoing : mesh_.voh_range(vertex)) {
      const CollapseInfo ci(mesh_, outgoing);
      if (!this->is_collapse_legal(ci)) continue;
      const float priority = this->collapse_priority(ci);
      if (priority >= 0.0f && priority < best) {
        best = priority;
        target = outgoing;
      }
    }
    mesh_.property(target_, vertex) = target;
    mesh_.property(priority_, vertex) = target.is_valid() ? best : -1.0f;
    if (!target.is_valid()) {
      if (heap.is_stored(vertex)) heap.remove(vertex);
    } else if (heap.is_stored(vertex)) {
      heap.update(vertex);
    } else {
      heap.insert(vertex);
    }
  }

  // Collapses `ci` with the modules' pre- and post-processing, refreshes the normals of the faces
  // around the kept vertex, and leaves the removed vertex's ring in `ring_` for re-queueing.
  void collapse(CollapseInfo& ci) {
    ring_.assign(mesh_.vv_begin(ci.v0), mesh_.vv_end(ci.v0));
    this->preprocess_collapse(ci);
    mesh_.collapse(ci.v0v1);
    if (mesh_.has_face_normals()) {
      for (auto face : mesh_.vf_range(ci.v1)) mesh_.set_normal(face, mesh_.calc_face_normal(face));
    }
    this->postprocess_collapse(ci);
  }

  MeshT& mesh_;
  OpenMesh::VPropHandleT<HalfedgeHandle> target_;  // the best collapse of each queued vertex
  OpenMesh::VPropHandleT<float> priority_;         // its priority, -1 for none
  OpenMesh::VPropHandleT<int> position_;           // the vertex's place on the heap
  std::vector<VertexHandle> ring_;                 // scratch: the ring of the removed vertex
};

}  // namespace decimate
