// The check of a simplification's result from scratch, with nothing but the input arrays, the
// output arrays, the constraints and the vertex map: what every program runs before it exits.
//
// The vertex map gives, for every input vertex (in the numbering of the mesh that was decimated),
// the output vertex it is or was merged into, or -1 when it was removed; `kept` says which input
// vertices are output vertices themselves. A decimation whose survivors stay where they were (a
// halfedge collapse) is checked for that too; one that places survivors anew is not, and only its
// immutable vertices must stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "face_set.h"
#include "mesh_constraints.h"
#include "mesh_quality.h"

namespace example_support {

struct DecimationMap {
  std::vector<long long> vertex_map;  // one entry per input vertex: output vertex or -1
  std::vector<bool> kept;             // one entry per input vertex: it is an output vertex
};

// Whether the survivors of a decimation keep their input positions.
enum class Survivors { STAY, MAY_MOVE };

// Returns the faults of a decimation, one line each; none when the vertex map is consistent with
// the output (one entry per input vertex, every value -1 or an output vertex, the kept input
// vertices are the output vertices, one each, and with `Survivors::STAY` at their input
// positions), every immutable vertex (border ones included) is kept at its input position, every
// immutable edge exists between its kept ends, every feature line was kept
// (`check_feature_lines`), and no forbidden edge or triangle exists. Names input vertex v as
// `names[v]` when `names` holds it (the file's numbering), as v otherwise.
std::vector<std::string> check_decimation(const std::vector<Point>& input_points,
                                          const std::vector<Point>& output_points,
                                          const std::vector<Triangle>& output_triangles,
                                          const MeshConstraints& constraints,
                                          const DecimationMap& map, Survivors survivors,
                                          const std::vector<std::uint32_t>& names = {});

// The input's side of the shape check: its measures, and the corners of its faults.
struct InputShape {
  MeshQuality quality;
  FaultMarks fault_corners;  // per input vertex
};

// Measures the input mesh `points` / `triangles` and marks the corners of its faults.
InputShape input_shape(const std::vector<Point>& points, const std::vector<Triangle>& triangles);

// Returns the measures of an output, whose `new_` counts are the faults not next to one of the
// input's: none of their triangles' corners is an output vertex that a corner of an input fault is
// or went into by `vertex_map` (the output vertex of each input vertex, or -1). The shape faults
// of a simplification are then `new_shape_faults` of the result: a fault of the input may stay
// where it was, and no other may appear.
// Requires: `vertex_map` has one entry per input vertex, each -1 or an output vertex.
MeshQuality output_shape(const InputShape& input, const std::vector<Point>& output_points,
                         const std::vector<Triangle>& output_triangles,
                         const std::vector<long long>& vertex_map);

// Returns the report's line on the shape (without its label): the fold-overs and degenerate
// triangles in and out, and how many of those out are new.
std::string shape_line(const MeshQuality& input, const MeshQuality& output);

}  // namespace example_support
