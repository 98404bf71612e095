// The remesher's shape guard: whether the faces an operation would leave keep an area, turn little,
// and fold over none of their neighbours.
//
// Every split, collapse, flip and vertex move is told to `ShapeJudge` as the faces it would remove
// and the faces it would make in their place, with the positions their corners would have; the
// judge looks them up against each other and against the rest of the mesh as it is now, so a
// face is compared with its neighbours after the operation, including those it gains across a
// face that vanishes. It is strict: a face an operation makes may fold over no neighbour and must
// have an area, even where the mesh had a fold or a sliver before, so no operation adds to the
// fold-overs or degenerate triangles that `measure_quality` counts. Normals are computed in double
// from the mesh's float positions, as the check computes them, and a fold is judged a degree
// before the check's angle, so that rounding can't put a pair the judge let through over it.
// It never changes the mesh.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "mesh.h"
#include "mesh_quality.h"

namespace remesh {

class ShapeJudge {
 public:
  using Mesh = example_openmesh::Mesh;
  using VertexHandle = Mesh::VertexHandle;
  using FaceHandle = Mesh::FaceHandle;
  using Point = Mesh::Point;
  using Normal = std::array<double, 3>;

  // A face as an operation would leave it: its corners in order, where each would be, and the
  // face it comes from (invalid for none), from which it may turn by less than 60 degrees. A corner
  // that does not exist yet (the middle of a split) is an invalid handle.
  struct FaceAfter {
    std::array<VertexHandle, 3> corners;
    std::array<Point, 3> at;
    FaceHandle was;
  };

  explicit ShapeJudge(const Mesh& mesh) : mesh_(mesh) {}

  // Returns the unit normal of triangle (a, b, c), or nothing when twice its area is below
  // `MIN_RELATIVE_AREA` of its longest edge squared.
  static std::optional<Normal> unit_normal(const Point& a, const Point& b, const Point& c) {
    const Normal n = cross(a, b, c);
    const double longest = std::max({length2(b, a), length2(c, b), length2(a, c)});
    const double length = std::sqrt(dot(n, n));
    if (!(length > MIN_RELATIVE_AREA * longest)) return std::nullopt;
    return Normal{n[0] / length, n[1] / length, n[2] / length};
  }

  static double dot(const Normal& a, const Normal& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }

  // Returns the unit normal of `face` as it is now, or nothing when it has no area.
  std::optional<Normal> normal_now(FaceHandle face) const {
    const std::array<Point, 3> at = corners_of(face);
    return unit_normal(at[0], at[1], at[2]);
  }

  // Returns whether the faces `made`, taking the place of `removed`, each have an area, turn by
  // less than 60 degrees from the face they come from, and fold over no face that would share an
  // edge with them: another face of `made`, or a face of the mesh not in `removed`.
  bool holds(const std::vector<FaceAfter>& made, const std::vector<FaceHandle>& removed) const {
    normals_.clear();
    for (const FaceAfter& face : made) {
      const std::optional<Normal> n = unit_normal(face.at[0], face.at[1], face.at[2]);
      if (!n) return false;
      if (face.was.is_valid()) {
        const std::optional<Normal> before = normal_now(face.was);
        if (before && dot(*n, *before) < MIN_NORMAL_COSINE) return false;
      }
      normals_.push_back(*n);
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
      for (int k = 0; k < 3; ++k) {
        const VertexHandle u = made[i].corners[k], w = made[i].corners[(k + 1) % 3];
        const std::optional<Normal> across = neighbour(made, removed, i, u, w);
        if (across && dot(normals_[i], *across) < FOLD_GUARD_COSINE) return false;
      }
    }
    return true;
  }

 private:
  // A face no longer counts as a triangle when twice its area is below this share of its longest
  // edge squared: far above the check's own threshold, so a face kept here is one there.
  static constexpr double MIN_RELATIVE_AREA = 1e-4;
  // A face may turn by at most 60 degrees in one operation.
  static constexpr double MIN_NORMAL_COSINE = 0.5;
  // Neighbours fold over each other from one degree before the check's angle.
  static inline const double FOLD_GUARD_COSINE =
      std::cos((example_support::FOLD_OVER_DEGREES - 1.0) * std::acos(-1.0) / 180.0);

  static Normal cross(const Point& a, const Point& b, const Point& c) {
    const Normal u{double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const Normal w{double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  }
  static double length2(const Point& a, const Point& b) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum;
  }

  std::array<Point, 3> corners_of(FaceHandle face) const {
    std::array<Point, 3> at;
    int i = 0;
    for (VertexHandle v : mesh_.fv_range(face)) at[i++] = mesh_.point(v);
    return at;
  }

  // Returns the unit normal of the face that would lie across edge u-w of `made[i]`, or nothing
  // when none would, or it has no area at all. A neighbour's normal is taken without the area
  // threshold: the check compares any face it does not count as degenerate.
  std::optional<Normal> neighbour(const std::vector<FaceAfter>& made,
                                  const std::vector<FaceHandle>& removed, std::size_t i,
                                  VertexHandle u, VertexHandle w) const {
    for (std::size_t j = 0; j < made.size(); ++j) {
      if (j == i) continue;
      for (int k = 0; k < 3; ++k) {
        if (made[j].corners[k] == w && made[j].corners[(k + 1) % 3] == u) return normals_[j];
      }
    }
    if (!u.is_valid() || !w.is_valid()) return std::nullopt;
    const Mesh::HalfedgeHandle h = mesh_.find_halfedge(w, u);
    if (!h.is_valid() || mesh_.is_boundary(h)) return std::nullopt;
    const FaceHandle face = mesh_.face_handle(h);
    if (std::find(removed.begin(), removed.end(), face) != removed.end()) return std::nullopt;
    const std::array<Point, 3> at = corners_of(face);
    const Normal n = cross(at[0], at[1], at[2]);
    const double length = std::sqrt(dot(n, n));
    if (length == 0.0) return std::nullopt;
    return Normal{n[0] / length, n[1] / length, n[2] / length};
  }

  const Mesh& mesh_;
  mutable std::vector<Normal> normals_;  // scratch of `holds`: the unit normals of `made`
};

}  // namespace remesh
