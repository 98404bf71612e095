// The test every program puts each operation to before carrying it out (a collapse, a split, a
// flip, a vertex move): would it fold the surface over or flatten a triangle where the input had
// no such fault?
//
// An adapter describes the operation in plain arrays, in the mesh as it is when the operation is
// about to be carried out: the triangles it makes (the ones whose corners or positions change, as
// they would be), and the triangles that stay and may share an edge with one of those. The test
// finds the neighbours by the corners' identities, and asks the questions of the program's check
// (`unit_normal` and `folded` of mesh_quality.h), with a margin that keeps a pair it lets through
// clear of the check's angle after the positions are rounded. It knows no mesh framework, keeps
// nothing between calls, and never sees the rest of the mesh: pairs of triangles that the
// operation leaves as they were are none of its business.
//
// The input's own faults stay allowed where they are. A program marks the corners of the input's
// faults (`fault_corners`) and passes the marks on to the vertex a removed one merges into, as the
// check carries them through the vertex map (`carried_marks`). A triangle with a corner marked
// `DEGENERATE_CORNER` may be flat, and a fold with a triangle that has a corner marked
// `FOLD_CORNER` is let through: exactly the faults the check calls old.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "face_set.h"
#include "mesh_quality.h"

namespace example_support {

// Twice the area over the longest edge squared below which a triangle an operation makes is flat:
// a triangle whose height is a hundred-thousandth of its base, far below any triangle worth
// keeping and far above the rounding that the check's degenerate test (`unit_normal`) allows for.
inline constexpr double MIN_RELATIVE_AREA = 1e-5;

// Two triangles are refused as a fold a degree before the check's angle, so that the rounding of
// positions placed in double (or moved) can't carry a pair the test let through over it.
inline constexpr double GUARD_FOLD_DEGREES = 149.0;

// A triangle an operation makes, or one next to it that stays.
struct TriangleAt {
  // The identities of its corners in order: any numbers that tell the mesh's vertices apart (a
  // vertex the operation creates takes one that no other vertex has).
  std::array<long long, 3> corners{};
  std::array<Point, 3> at{};  // where the corners are, or would be
  std::uint8_t excused = 0;   // the marks of its corners (`FaultMarks`), or-ed
};

// Returns whether the triangle `at` is flat: twice its area below MIN_RELATIVE_AREA times its
// longest edge squared (every triangle the check calls degenerate is).
bool flat(const std::array<Point, 3>& at);

// Returns whether the operation that makes the triangles `made`, among `around` (triangles that
// stay), makes a new fault: a triangle of `made` that is flat, or two triangles on one edge, one
// of them in `made`, that meet at more than GUARD_FOLD_DEGREES; a fault with a triangle excused
// for its kind is no new one, and a triangle the check calls degenerate is in no fold. Two triangles share an
// edge when one runs from identity u to w and the other from w to u; triangles of `around` that
// share no edge with one of `made` are ignored, so an adapter may pass more than the neighbours.
bool makes_new_fault(const std::vector<TriangleAt>& made, const std::vector<TriangleAt>& around);

}  // namespace example_support
