// A decimater module that vetoes collapses that would fold the surface over or flatten a triangle.
//
// OpenMesh's normal-flipping module bounds how far one collapse turns each triangle's normal, but
// the turns add up over many collapses, and when a collapse makes three corners collinear the
// normal it computes is rounding noise that now and then passes. This module checks the result
// itself: moving the removed vertex `v0` onto `p1` is illegal when a triangle that stays (around
// v0, but the two that vanish) would have an area below `MIN_RELATIVE_AREA` times the square of
// its longest edge, or would meet a neighbour across one of its edges at more than `FOLD_DEGREES`
// (where the two vanishing triangles leave, the neighbour is the triangle across their far edge).
// Folds already in the input are left as they are: only a fold the collapse makes is vetoed.
#pragma once

#include <OpenMesh/Tools/Decimater/ModBaseT.hh>

#include <algorithm>
#include <cmath>

namespace decimate {

template <class MeshT>
class ModShapeGuardT : public OpenMesh::Decimater::ModBaseT<MeshT> {
 public:
  DECIMATING_MODULE(ModShapeGuardT, MeshT, ShapeGuard);

  using Point = typename MeshT::Point;
  using FaceHandle = typename MeshT::FaceHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;

  // Twice the area over the longest edge squared: 1e-5 is a triangle whose height is a
  // hundred-thousandth of its base, far below any triangle worth keeping and far above rounding.
  static constexpr float MIN_RELATIVE_AREA = 1e-5f;
  // Two triangles on an edge whose normals differ by more than this are folded over.
  static constexpr double FOLD_DEGREES = 150.0;

  explicit ModShapeGuardT(MeshT& mesh)
      : Base(mesh, /*is_binary=*/true),
        fold_cos_(static_cast<float>(std::cos(FOLD_DEGREES * std::acos(-1.0) / 180.0))) {}

  // Returns `ILLEGAL_COLLAPSE` when moving `ci.v0` onto `ci.p1` flattens a triangle that stays or
  // folds it over a neighbour.
  float collapse_priority(const CollapseInfo& ci) override {
    const MeshT& mesh = this->mesh();
    for (FaceHandle face : mesh.vf_range(ci.v0)) {
      if (face == ci.fl || face == ci.fr) continue;
      Point after;
      if (!normal_after(ci, face, after)) return Base::ILLEGAL_COLLAPSE;
      for (HalfedgeHandle h : mesh.fh_range(face)) {
        const FaceHandle across = neighbour_after(ci, mesh.opposite_halfedge_handle(h));
        if (!across.is_valid()) continue;
        Point other;
        if (!normal_after(ci, across, other)) continue;  // flat: judged as a face of its own
        if ((after | other) < fold_cos_ && !folded_now(face, across)) {
          return Base::ILLEGAL_COLLAPSE;
        }
      }
    }
    return Base::LEGAL_COLLAPSE;
  }

 private:
  // Sets `normal` to the unit normal of `face` with v0 at p1; returns false when that leaves the
  // face flat.
  bool normal_after(const CollapseInfo& ci, FaceHandle face, Point& normal) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    Point corners[3];
    int i = 0;
    for (auto vertex : mesh.fv_range(face)) corners[i++] = vertex == ci.v0 ? ci.p1 : mesh.point(vertex);
    const Point u = corners[1] - corners[0], w = corners[2] - corners[0];
    const float longest = std::max({u.sqrnorm(), w.sqrnorm(), (corners[2] - corners[1]).sqrnorm()});
    normal = u % w;
    const float length = normal.norm();
    if (length <= MIN_RELATIVE_AREA * longest) return false;
    normal /= length;
    return true;
  }

  // Returns the face across halfedge `h`'s edge after the collapse: the face of `h`, or, when that
  // face vanishes, the face across its edge that does not touch v0.
  FaceHandle neighbour_after(const CollapseInfo& ci, HalfedgeHandle h) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    const FaceHandle face = mesh.face_handle(h);
    if (!face.is_valid() || (face != ci.fl && face != ci.fr)) return face;
    for (HalfedgeHandle side : mesh.fh_range(face)) {
      if (mesh.from_vertex_handle(side) != ci.v0 && mesh.to_vertex_handle(side) != ci.v0) {
        return mesh.face_handle(mesh.opposite_halfedge_handle(side));
      }
    }
    return FaceHandle();
  }

  // Returns whether `a` and `b` are folded over each other as they are now.
  bool folded_now(FaceHandle a, FaceHandle b) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    Point na = mesh.calc_face_normal(a), nb = mesh.calc_face_normal(b);
    return (na | nb) < fold_cos_;
  }

  float fold_cos_;
};

}  // namespace decimate
