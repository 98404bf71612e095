// A decimater module that vetoes collapses that would fold the surface over or flatten a triangle.
//
// OpenMesh's normal-flipping module bounds how far one collapse turns each triangle's normal, but
// the turns add up over many collapses, and when a collapse makes three corners collinear the
// normal it computes is rounding noise that now and then passes. This module checks the result
// itself, with the program's own check (`unit_normal` and `folded` of mesh_quality.h): moving the
// removed vertex `v0` onto `p1` is illegal when a triangle that stays (around v0, but the two that
// vanish) would have an area below `MIN_RELATIVE_AREA` times the square of its longest edge, or
// would meet a neighbour across one of its edges at more than FOLD_OVER_DEGREES (where the two
// vanishing triangles leave, the neighbour is the triangle across their far edge).
//
// The input's own faults stay allowed where they are: `initialize` marks the corners of the
// input's degenerate and folded triangles, a collapse passes the marks of v0 on to v1, and a
// flattened triangle, or a fold of two triangles, with a marked corner is let through. The
// program's check carries the same marks through its vertex map, so the faults the guard lets
// through are the ones the check calls old, and no other.
//
// The verdict depends on the triangles one ring beyond v0's, which a collapse nearby can change
// while this one waits: use it with a decimater that asks again before it collapses
// (judging_decimater.h).
#pragma once

#include <OpenMesh/Tools/Decimater/ModBaseT.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "mesh_quality.h"

namespace decimate {

template <class MeshT>
class ModShapeGuardT : public OpenMesh::Decimater::ModBaseT<MeshT> {
 public:
  DECIMATING_MODULE(ModShapeGuardT, MeshT, ShapeGuard);

  using VertexHandle = typename MeshT::VertexHandle;
  using FaceHandle = typename MeshT::FaceHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;

  // Twice the area over the longest edge squared: 1e-5 is a triangle whose height is a
  // hundred-thousandth of its base, far below any triangle worth keeping and far above rounding
  // (it refuses every triangle the check calls degenerate, and slivers just short of that).
  static constexpr double MIN_RELATIVE_AREA = 1e-5;

  explicit ModShapeGuardT(MeshT& mesh) : Base(mesh, /*is_binary=*/true) {}

  // Marks the corners of the mesh's degenerate and folded triangles.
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
    normals_.assign(mesh.n_faces(), std::nullopt);
    known_.assign(mesh.n_faces(), false);
  }

  // Returns `ILLEGAL_COLLAPSE` when moving `ci.v0` onto `ci.p1` flattens a triangle that stays or
  // folds it over a neighbour, where no corner of theirs is marked.
  float collapse_priority(const CollapseInfo& ci) override {
    const MeshT& mesh = this->mesh();
    moved_.clear();
    for (FaceHandle face : mesh.vf_range(ci.v0)) {
      if (face == ci.fl || face == ci.fr) continue;
      const std::array<example_support::Point, 3> corners = corners_after(ci, face);
      const bool excused = excused_after(ci, face);
      if (!excused && flat(corners)) return Base::ILLEGAL_COLLAPSE;
      moved_.push_back({face, example_support::unit_normal(corners[0], corners[1], corners[2]),
                        excused});
    }
    for (const Shape& moved : moved_) {
      // A flat face is in no fold, as in the check; an excused one may be in any.
      if (!moved.normal || moved.excused) continue;
      for (HalfedgeHandle h : mesh.fh_range(moved.face)) {
        const FaceHandle across = neighbour_after(ci, mesh.opposite_halfedge_handle(h));
        if (!across.is_valid()) continue;
        const Shape* other = moved_shape(across);
        if (other != nullptr) {
          if (other->normal && example_support::folded(*moved.normal, *other->normal) &&
              !other->excused) {
            return Base::ILLEGAL_COLLAPSE;
          }
        } else if (const std::optional<example_support::Normal>& normal = normal_now(across);
                   normal && example_support::folded(*moved.normal, *normal) &&
                   !excused_after(ci, across)) {
          return Base::ILLEGAL_COLLAPSE;
        }
      }
    }
    return Base::LEGAL_COLLAPSE;
  }

  // Passes the marks of the removed vertex on to the kept one, and forgets the normals of the
  // faces that moved.
  void postprocess_collapse(const CollapseInfo& ci) override {
    if (marked_[ci.v0.idx()]) marked_[ci.v1.idx()] = true;
    for (FaceHandle face : this->mesh().vf_range(ci.v1)) known_[face.idx()] = false;
  }

 private:
  // What the guard needs of a face after the collapse.
  struct Shape {
    FaceHandle face;
    std::optional<example_support::Normal> normal;  // none when degenerate
    bool excused = false;                           // a corner is marked
  };

  example_support::Point point(VertexHandle vertex) const {
    const auto& p = const_cast<ModShapeGuardT*>(this)->mesh().point(vertex);
    return {p[0], p[1], p[2]};
  }

  // Returns the corners of `face` with v0 moved onto v1.
  std::array<example_support::Point, 3> corners_after(const CollapseInfo& ci,
                                                      FaceHandle face) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    std::array<example_support::Point, 3> corners;
    int i = 0;
    for (VertexHandle corner : mesh.fv_range(face)) {
      corners[i++] = point(corner == ci.v0 ? ci.v1 : corner);
    }
    return corners;
  }

  // Returns whether a corner of `face` is marked after the collapse, when v1 holds the marks of
  // both ends.
  bool excused_after(const CollapseInfo& ci, FaceHandle face) const {
    const MeshT& mesh = const_cast<ModShapeGuardT*>(this)->mesh();
    for (VertexHandle corner : mesh.fv_range(face)) {
      if (marked_[corner.idx()] || ((corner == ci.v0 || corner == ci.v1) && marked_[ci.v0.idx()])) {
        return true;
      }
    }
    return false;
  }

  // Returns `face` as judged above when it is one of the faces that move, null otherwise.
  const Shape* moved_shape(FaceHandle face) const {
    for (const Shape& moved : moved_) {
      if (moved.face == face) return &moved;
    }
    return nullptr;
  }

  // Returns the unit normal of `face` as it is, computed once until a collapse moves the face.
  const std::optional<example_support::Normal>& normal_now(FaceHandle face) {
    if (!known_[face.idx()]) {
      const MeshT& mesh = this->mesh();
      std::array<example_support::Point, 3> corners;
      int i = 0;
      for (VertexHandle corner : mesh.fv_range(face)) corners[i++] = point(corner);
      normals_[face.idx()] = example_support::unit_normal(corners[0], corners[1], corners[2]);
      known_[face.idx()] = true;
    }
    return normals_[face.idx()];
  }

  // Returns whether the triangle's area is below MIN_RELATIVE_AREA times its longest edge squared.
  static bool flat(const std::array<example_support::Point, 3>& corners) {
    std::array<double, 3> edges[3];
    double longest = 0.0;
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) edges[i][k] = double(corners[(i + 1) % 3][k]) - corners[i][k];
      longest = std::max(longest, edges[i][0] * edges[i][0] + edges[i][1] * edges[i][1] +
                                      edges[i][2] * edges[i][2]);
    }
    const std::array<double, 3>& u = edges[0];
    const std::array<double, 3> w{-edges[2][0], -edges[2][1], -edges[2][2]};
    const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2],
                 z = u[0] * w[1] - u[1] * w[0];
    return std::sqrt(x * x + y * y + z * z) <= MIN_RELATIVE_AREA * longest;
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

  std::vector<bool> marked_;  // per vertex: at or merged with a corner of the input's faults
  std::vector<std::optional<example_support::Normal>> normals_;  // per face, when known
  std::vector<bool> known_;                                      // per face: normals_ is current
  std::vector<Shape> moved_;  // scratch: the faces around v0, after the collapse
};

}  // namespace decimate
