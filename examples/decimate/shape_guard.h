// A decimater module that vetoes collapses that would fold the surface over or flatten a triangle.
//
// OpenMesh's normal-flipping module bounds how far one collapse turns each triangle's normal, but
// the turns add up over many collapses, and when a collapse makes three corners collinear the
// normal it computes is rounding noise that now and then passes. This module puts each collapse to
// the programs' shared test (fold_test.h): moving the removed vertex v0 onto v1 is illegal when a
// triangle that stays around v0 would be flat, or would fold over a neighbour (where the two
// triangles on the collapsed edge vanish, the ones beyond their far edges become neighbours).
//
// The input's own faults stay allowed where they are: `initialize` marks the corners of the
// input's faults, a collapse passes the marks of v0 on to v1, and a fault with a marked corner is
// let through, as the check carries the same marks through the vertex map.
//
// The verdict depends on the triangles one ring beyond v0's, which a collapse nearby can change
// while this one waits: use it with a decimater that asks again before it collapses
// (judging_decimater.h).
#pragma once

#include <OpenMesh/Tools/Decimater/ModBaseT.hh>

#include <vector>

#include "fold_test.h"
#include "mesh_quality.h"

namespace decimate {

template <class MeshT>
class ModShapeGuardT : public OpenMesh::Decimater::ModBaseT<MeshT> {
 public:
  DECIMATING_MODULE(ModShapeGuardT, MeshT, ShapeGuard);

  using VertexHandle = typename MeshT::VertexHandle;
  using FaceHandle = typename MeshT::FaceHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;

  explicit ModShapeGuardT(MeshT& mesh) : Base(mesh, /*is_binary=*/true) {}

  // Marks the corners of the mesh's degenerate and folded triangles, by kind.
  void initialize() override {
    const MeshT& mesh = this->mesh();
    std::vector<example_support::Point> points;
    points.reserve(mesh.n_vertices());
    for (VertexHandle vertex : mesh.vertices()) points.push_back(point(vertex));
    std::vector<example_support::Triangle> triangles;
    triangles.reserve(mesh.n_faces());
    for (FaceHandle face : mesh.faces()) {
      example_support::Triangle& t = triangles.emplace_back();
      int i = 0;
      for (VertexHandle corner : mesh.fv_range(face)) t[i++] = corner.idx();
    }
    marked_ = example_support::fault_corners(points, triangles);
  }

  // Returns `ILLEGAL_COLLAPSE` when moving `ci.v0` onto `ci.p1` makes a new fault: the triangles
  // around v0 but the two that vanish, against each other and against the triangles across their
  // edges.
  float collapse_priority(const CollapseInfo& ci) override {
    const MeshT& mesh = this->mesh();
    made_.clear();
    around_.clear();
    for (FaceHandle face : mesh.vf_range(ci.v0)) {
      if (face != ci.fl && face != ci.fr) made_.push_back(after(ci, face));
      for (HalfedgeHandle h : mesh.fh_range(face)) {
        const FaceHandle across = mesh.face_handle(mesh.opposite_halfedge_handle(h));
        if (across.is_valid() && !touches(across, ci.v0)) around_.push_back(after(ci, across));
      }
    }
    return example_support::makes_new_fault(made_, around_) ? Base::ILLEGAL_COLLAPSE
                                                            : Base::LEGAL_COLLAPSE;
  }

  // Passes the marks of the removed vertex on to the kept one.
  void postprocess_collapse(const CollapseInfo& ci) override {
    marked_[ci.v1.idx()] |= marked_[ci.v0.idx()];
  }

 private:
  example_support::Point point(VertexHandle vertex) const {
    const auto& p = const_cast<ModShapeGuardT*>(this)->mesh().point(vertex);
    return {p[0], p[1], p[2]};
  }

  bool touches(FaceHandle face, VertexHandle vertex) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    for (VertexHandle corner : mesh.fv_range(face)) {
      if (corner == vertex) return true;
    }
    return false;
  }

  // Returns `face` with v0 moved onto v1, excused by the marks its corners have after the collapse
  // (v1 holds the marks of both ends).
  example_support::TriangleAt after(const CollapseInfo& ci, FaceHandle face) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    example_support::TriangleAt t;
    int i = 0;
    for (VertexHandle corner : mesh.fv_range(face)) {
      const VertexHandle now = corner == ci.v0 ? ci.v1 : corner;
      t.corners[i] = now.idx();
      t.at[i] = point(now);
      t.excused |= marked_[corner.idx()] | (now == ci.v1 ? marked_[ci.v0.idx()] : 0);
      ++i;
    }
    return t;
  }

  example_support::FaultMarks marked_;  // per vertex: the input's faults it is or met a corner of
  std::vector<example_support::TriangleAt> made_, around_;  // scratch of `collapse_priority`
};

}  // namespace decimate
