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
// ranks every outgoing halfedge, as before.
//
// Its modules are OpenMesh's own (`ModQuadricT`, `ModNormalFlippingT`, ...) and ours; it
// decimates to a vertex count or to a vertex and a face count, and, like `DecimaterT`, leaves the
// deleted elements for the caller's `garbage_collection`.
//
// A binary module whose verdict walks the faces around the removed vertex (a fold test, a bound
// on the normals' turn) may be made a last judge instead of being added: a vertex's collapses are
// then ranked without it, and it is asked about them best first until it allows one, rather than
// about each of them. The collapses and their order are those of the same module added last. The
// topology is asked the same way, after the judges, which refuse most of the collapses of an
// apex (a normal limit at the first face it turns over) where the topology walks both rings: a
// vertex of high valence, re-queued after every collapse next to it, then costs its ring a few
// times rather than once per outgoing halfedge.
#pragma once

#include <OpenMesh/Tools/Decimater/BaseDecimaterT.hh>
#include <OpenMesh/Tools/Utils/HeapT.hh>

#include <algorithm>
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

  // Makes `judge`, a binary module of this decimater's mesh that is not added with `add`, a last
  // judge, asked after the added ones in the order of the calls. `judge` must outlive the
  // decimater; `initialize` initializes it, and each collapse is passed to its pre- and
  // post-processing after the added modules'.
  void add_last_judge(OpenMesh::Decimater::ModBaseT<MeshT>& judge) { judges_.push_back(&judge); }

  // Initializes the added modules, then the last judges; returns false, initializing no judge,
  // when the added modules can't be.
  bool initialize() {
    if (!Base::initialize()) return false;
    for (OpenMesh::Decimater::ModBaseT<MeshT>* judge : judges_) judge->initialize();
    return true;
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
      if (this->collapse_priority(ci) < 0.0f || !judges_allow(ci)) {  // refused as it is now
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

  struct Candidate {
    float priority;
    HalfedgeHandle outgoing;
  };

  // Returns whether every last judge allows `ci`.
  bool judges_allow(const CollapseInfo& ci) {
    for (OpenMesh::Decimater::ModBaseT<MeshT>* judge : judges_) {
      if (judge->collapse_priority(ci) < 0.0f) return false;
    }
    return true;
  }

  // Puts `vertex` on the heap with its best legal collapse now, or takes it off when it has none:
  // its collapses ranked by the added modules, then the last judges and the topology asked best
  // first, each of which may walk a ring.
  void queue(Heap& heap, VertexHandle vertex) {
    float best = FLT_MAX;
    HalfedgeHandle target;
    candidates_.clear();
    for (HalfedgeHandle outgoing : mesh_.voh_range(vertex)) {
      const float priority = this->collapse_priority(CollapseInfo(mesh_, outgoing));
      if (priority >= 0.0f) candidates_.push_back({priority, outgoing});
    }
    // Best first and, among equals, in the ring's order: the first that the judges and the
    // topology allow is the one a scan for the least legal priority would pick.
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.priority < b.priority; });
    for (const Candidate& candidate : candidates_) {
      const CollapseInfo ci(mesh_, candidate.outgoing);
      if (judges_allow(ci) && this->is_collapse_legal(ci)) {
        best = candidate.priority;
        target = candidate.outgoing;
        break;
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
    for (OpenMesh::Decimater::ModBaseT<MeshT>* judge : judges_) judge->preprocess_collapse(ci);
    mesh_.collapse(ci.v0v1);
    if (mesh_.has_face_normals()) {
      for (auto face : mesh_.vf_range(ci.v1)) mesh_.set_normal(face, mesh_.calc_face_normal(face));
    }
    this->postprocess_collapse(ci);
    for (OpenMesh::Decimater::ModBaseT<MeshT>* judge : judges_) judge->postprocess_collapse(ci);
  }

  MeshT& mesh_;
  OpenMesh::VPropHandleT<HalfedgeHandle> target_;  // the best collapse of each queued vertex
  OpenMesh::VPropHandleT<float> priority_;         // its priority, -1 for none
  OpenMesh::VPropHandleT<int> position_;           // the vertex's place on the heap
  std::vector<OpenMesh::Decimater::ModBaseT<MeshT>*> judges_;  // the last judges, in order
  std::vector<VertexHandle> ring_;                 // scratch: the ring of the removed vertex
  std::vector<Candidate> candidates_;              // scratch: the collapses the modules allow
};

}  // namespace decimate
