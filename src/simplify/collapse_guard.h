// Whether one collapse keeps the surface a manifold and its shape sound, judged on the mesh as it
// is when the collapse is about to be carried out.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "simplify/working_mesh.h"

namespace vorel::simplify {

// The angle between the normals of two triangles on one edge beyond which they fold over: a
// degree before the 150 degrees at which the programs' check counts a fold-over, so that rounding
// of the output can't push a refused shape over the line.
inline constexpr double FOLD_DEGREES = 149.0;

class CollapseGuard {
 public:
  // Takes over `mesh.twins` (leaving it empty), and marks vertices in `marks` while it judges.
  // Requires: `normal_limit_degrees` in (0, 180]; `marks` sized for the mesh's vertices.
  CollapseGuard(WorkingMesh& mesh, VertexMarks& marks, double normal_limit_degrees);

  // Returns whether the edge removed-kept still exists and collapsing it keeps every edge on at
  // most two triangles and every vertex on one fan: the vertices next to both ends are exactly the
  // third corners of the triangles on the edge, and those are distinct (the link condition; a
  // border is a fan of the vertex outside the mesh, which both ends of a border edge share).
  bool keeps_manifold(std::uint32_t removed, std::uint32_t kept);

  // Returns whether moving `kept` to `position` and merging `removed` into it leaves every changed
  // triangle an area, turns none of them by more than the normal limit, and folds none of them
  // over a triangle it shares an edge with afterwards. Requires: `keeps_manifold` held.
  bool keeps_shape(std::uint32_t removed, std::uint32_t kept, const double position[3]);

  // Takes the normals of the triangles that the last `keeps_shape` judged as they are now.
  // Requires: that collapse was carried out, nothing else since.
  void commit();

  // Returns, for a corner of a live triangle, the triangle across its edge to the next corner
  // (DEAD for none), as the mesh is before the collapse last judged is committed.
  std::uint32_t across(std::uint32_t corner) const { return facts_[corner / 3].across[corner % 3]; }

  // A triangle the collapse judged last changes and keeps, as it would be after it.
  struct Changed {
    std::uint32_t triangle;
    std::uint32_t corners[3];  // `kept` in place of `removed`
    double normal[3];          // unit
    double area;
  };
  // Returns the triangles that the last `keeps_shape` that held judged, each once: every live
  // triangle of the kept vertex after the collapse.
  const std::vector<Changed>& changed() const { return changed_; }

 private:
  // Fills `changed` with triangle `t` after the collapse; returns false when it has no area.
  bool changed_normal(std::uint32_t t, Changed& changed) const;
  // A triangle the collapse empties, with its neighbours across its edges to the third corner
  // from the removed vertex and from the kept one (DEAD for none).
  struct Emptied {
    std::uint32_t triangle;
    std::uint32_t outer[2];
  };
  // Returns whether the edge passes the link condition, with the ring of `kept` marked.
  bool link_by_marks(std::uint32_t removed, std::uint32_t kept);
  // Returns whether the edge walked-other passes the link condition, found from the triangles of
  // `walked`; `in_ring(x)` tells whether x is a corner of a triangle of `other`.
  template <class InRing>
  bool link_holds(std::uint32_t walked, std::uint32_t other, InRing&& in_ring);
  // Returns the first triangle of `a`'s list other than `t` that has corner `b`, or DEAD.
  std::uint32_t other_on_edge(std::uint32_t t, std::uint32_t a, std::uint32_t b) const;

  const WorkingMesh& mesh_;
  double cos_normal_limit_;
  double cos_fold_;
  VertexMarks& marks_;
  std::vector<Changed> changed_;
  // Each changed triangle's corners other than the kept vertex, with its place in `changed_`.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spokes_;
  // Scratch of `keeps_manifold`.
  std::vector<std::uint32_t> thirds_;
  std::vector<std::uint32_t> common_;
  // The corners of the triangles of `hub_`, the vertex with a long list last judged, as they are
  // until a collapse changes them (DEAD: none kept).
  std::uint32_t hub_ = DEAD;
  absl::flat_hash_set<std::uint32_t> hub_ring_;
  // What the guard keeps of each triangle, side by side since it reads both of every triangle it
  // judges:
  // - for each corner, the other triangle on its edge to the next corner, or DEAD: edges have at
  //   most two triangles, which the link condition keeps, and a collapse changes the pairs only
  //   around the triangles it empties (`commit`);
  // - the unit normal as the triangle is, zero for one of no area at float precision: a triangle
  //   changes only in a collapse that this guard judged, which computed its new normal.
  struct Facts {
    std::uint32_t across[3];
    float normal[3];
  };
  std::vector<Facts> facts_;
  std::vector<Emptied> emptied_;
  // The collapse being judged.
  std::uint32_t removed_ = DEAD;
  std::uint32_t kept_ = DEAD;
  const double* position_ = nullptr;
};

// Writes the unit normal of the triangle p, q, r to `n` and returns true unless its area is zero at
// float precision, with a margin: the same test, on the same corner order, as the programs' check,
// ten times stricter. Writes its area to `area` when given, whatever the answer.
bool shape_normal(const double* p, const double* q, const double* r, double n[3],
                  double* area = nullptr);

}  // namespace vorel::simplify
