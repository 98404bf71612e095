// The check of a decimation's result from scratch, with nothing but the input positions, the
// output arrays, the constraints and the vertex map: what a program runs before it exits.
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

// Returns the shape faults: more fold-overs or more degenerate triangles out than in.
std::vector<std::string> check_shape(const MeshQuality& input, const MeshQuality& output);

}  // namespace example_support
