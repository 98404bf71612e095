// The remesher's shape guard: whether the faces an operation would leave keep an area, turn little,
// and fold over none of their neighbours.
//
// Every split, collapse, flip and vertex move is told to `ShapeJudge` as the faces it would remove
// and the faces it would make in their place, with the positions their corners would have, on the
// mesh as it is just before the operation. The judge puts them to the programs' shared test
// (fold_test.h) against the faces across the edges of the removed ones, so a face is compared with
// its neighbours after the operation, including those it gains across a face that vanishes; and a
// face may turn by less than 60 degrees from the face it comes from. The input's faults stay
// allowed where they are: the judge marks their corners, the remesher tells it of each collapse,
// which passes the removed vertex's mark on, and a vertex a split creates has none, as the check
// carries the marks through the vertex map. It never changes the mesh.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "fold_test.h"
#include "mesh.h"
#include "mesh_quality.h"

namespace remesh {

class ShapeJudge {
 public:
  using Mesh = example_openmesh::Mesh;
  using VertexHandle = Mesh::VertexHandle;
  using FaceHandle = Mesh::FaceHandle;
  using Point = Mesh::Point;
  using Normal = example_support::Normal;

  // A face as an operation would leave it: its corners in order, where each would be, and the
  // face it comes from (invalid for none), from which it may turn by less than 60 degrees. A corner
  // that does not exist yet (the middle of a split) is an invalid handle.
  struct FaceAfter {
    std::array<VertexHandle, 3> corners;
    std::array<Point, 3> at;
    FaceHandle was;
  };

  // Creates the judge of `mesh`, marking the corners of its faults as the input's.
  explicit ShapeJudge(const Mesh& mesh);

  // Returns the unit normal of triangle (a, b, c), or nothing when it is flat.
  static std::optional<Normal> unit_normal(const Point& a, const Point& b, const Point& c);

  static double dot(const Normal& a, const Normal& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }

  // Returns the unit normal of `face` as it is now, or nothing when it is flat.
  std::optional<Normal> normal_now(FaceHandle face) const;

  // A collapse's vertices: `removed` goes into `kept`, which takes its mark. Invalid for the other
  // operations.
  struct Merge {
    VertexHandle removed, kept;
  };

  // Returns whether the faces `made`, taking the place of `removed`, turn by less than 60 degrees
  // from the face they come from and make no new fault (`makes_new_fault`) among themselves and
  // the faces across the edges of `removed`.
  bool holds(const std::vector<FaceAfter>& made, const std::vector<FaceHandle>& removed,
             const Merge& merge) const;
  bool holds(const std::vector<FaceAfter>& made, const std::vector<FaceHandle>& removed) const {
    return holds(made, removed, Merge{VertexHandle(), VertexHandle()});
  }

  // Passes the mark of `merge.removed` on to `merge.kept`, once the collapse is carried out.
  void collapsed(const Merge& merge);

 private:
  std::uint8_t marks(VertexHandle vertex) const {
    return vertex.is_valid() && static_cast<std::size_t>(vertex.idx()) < marked_.size()
               ? marked_[vertex.idx()]
               : 0;
  }
  example_support::TriangleAt triangle_of(const FaceAfter& face, const Merge& merge) const;
  example_support::TriangleAt triangle_now(FaceHandle face) const;

  const Mesh& mesh_;
  example_support::FaultMarks marked_;  // per vertex handle: the input's faults it is or met a corner of
  mutable std::vector<example_support::TriangleAt> made_, around_;  // scratch of `holds`
};

}  // namespace remesh
