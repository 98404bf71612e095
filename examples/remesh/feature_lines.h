// The lines of a remeshing: feature edges (flagged `feature` in the mesh's status) and border
// edges, which the remesher keeps. A split keeps both halves on the line, a flip never touches a
// line, and a collapse moves a vertex of a line only along it; the vertices where lines meet, end
// or turn sharply are the lines' corners, which never move. This class answers those questions of
// the mesh as it is; it records nothing and judges no operation.
#pragma once

#include <cmath>

namespace remesh {

template <class MeshT>
class FeatureLinesT {
 public:
  using VertexHandle = typename MeshT::VertexHandle;
  using EdgeHandle = typename MeshT::EdgeHandle;
  using HalfedgeHandle = typename MeshT::HalfedgeHandle;
  using Point = typename MeshT::Point;

  // A line that turns by more than this at a vertex has a corner there.
  static constexpr double LINE_TURN_DEGREES = 45.0;

  // Answers about `mesh`, which must have edge status.
  explicit FeatureLinesT(MeshT& mesh) : mesh_(mesh) {}

  // Makes `edge` a feature line edge.
  void add(EdgeHandle edge) { mesh_.status(edge).set_feature(true); }

  // Returns whether `edge` lies on a line: a feature edge, or a border edge.
  bool is_line(EdgeHandle edge) const {
    return mesh_.status(edge).feature() || mesh_.is_boundary(edge);
  }

  // Returns the number of line edges at `vertex`.
  int degree(VertexHandle vertex) const {
    int degree = 0;
    for (EdgeHandle edge : mesh_.ve_range(vertex)) degree += is_line(edge) ? 1 : 0;
    return degree;
  }

  // Returns whether `vertex` is a corner of the lines: any number of line edges but zero and two,
  // a feature edge meeting the border, or a line turning by more than LINE_TURN_DEGREES.
  bool is_corner(VertexHandle vertex) const {
    int features = 0, borders = 0;
    Point along[2];
    for (HalfedgeHandle out : mesh_.voh_range(vertex)) {
      const EdgeHandle edge = mesh_.edge_handle(out);
      if (!is_line(edge)) continue;
      if (features + borders < 2) {
        along[features + borders] = mesh_.point(mesh_.to_vertex_handle(out)) - mesh_.point(vertex);
      }
      features += mesh_.status(edge).feature() ? 1 : 0;
      borders += mesh_.is_boundary(edge) ? 1 : 0;
    }
    return (features + borders != 0 && features + borders != 2) || (features == 1 && borders == 1) ||
           (features + borders == 2 && turns_sharply(along[0], along[1]));
  }

 private:
  // Returns whether a line that leaves a vertex along `a` and `b` turns there by more than
  // LINE_TURN_DEGREES (a straight line leaves along opposite directions).
  static bool turns_sharply(const Point& a, const Point& b) {
    const double la = a.norm(), lb = b.norm();
    if (la == 0.0 || lb == 0.0) return true;
    const double straightness = -static_cast<double>(a | b) / (la * lb);
    return straightness < std::cos(LINE_TURN_DEGREES * std::acos(-1.0) / 180.0);
  }

  MeshT& mesh_;
};

}  // namespace remesh
