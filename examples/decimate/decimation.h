// One constrained decimation from start to end, and the check of its result.
//
// `decimate_mesh` runs a decimater that asks its modules again before each collapse
// (judging_decimater.h) with the quadric error module, OpenMesh's normal-flipping module, our guard
// against new folds and flattened triangles (shape_guard.h) and `ModConstraintsT` on a mesh,
// removes the vertices in no face that no constraint keeps, compacts the result, and builds the
// vertex map that says where every input vertex went. `check_decimation` then checks the output
// against the constraints from scratch, with nothing but the input positions, the output mesh and
// the map. `decimate_baseline` runs the same decimation without our constraints module, to tell
// what the module costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <OpenMesh/Tools/Decimater/Observer.hh>

#include "constrained_module.h"
#include "decimation_check.h"
#include "mesh.h"
#include "mesh_constraints.h"
#include "mesh_writers.h"

namespace decimate {

using example_openmesh::Mesh;

// The constraints of a run are given in the input's numbering; `border_vertices` is left to
// `decimate_mesh`, which finds them where `lock_border` asks.
using example_support::MeshConstraints;

// The largest angle, in degrees, by which one collapse may turn the normal of a triangle around it.
inline constexpr double DEFAULT_NORMAL_LIMIT = 60.0;

// How far a decimation may go, besides its vertex target.
struct Limits {
  std::optional<std::size_t> triangles;  // stop at this many triangles (the vertex target too)
  std::optional<double> max_error;       // no collapse of a larger quadric error
  double normal_limit = DEFAULT_NORMAL_LIMIT;  // degrees; 180 turns the limit off, not the guard
  bool volume_placement = false;  // the engine places and orders by volume, not by quadric
};

struct Decimation {
  std::size_t input_vertices = 0, input_faces = 0;
  std::size_t output_vertices = 0, output_faces = 0;
  std::size_t unused_vertices = 0;  // in no face at the start, not counted by the target
  std::size_t collapses = 0;
  std::array<std::size_t, CONSTRAINT_KINDS> vetoes{};  // by `ConstraintKind`
  std::vector<index_type> border_vertices;             // made immutable by `lock_border`
  double decimating_seconds = 0.0;                     // initialisation and decimation
  double decimating_cpu_seconds = 0.0;                 // the same, in processor time
  double resolving_seconds = 0.0;                      // resolving every input vertex
  // For every input vertex, the index of the output vertex it is or was merged into, or -1 when it
  // was removed.
  std::vector<long long> vertex_map;
  // For every input vertex, whether it is itself an output vertex (it was never merged away).
  std::vector<bool> kept;
  // The input vertices that went into each output vertex, ascending: those of output vertex i are
  // `group_vertices[group_offsets[i]]` up to `group_offsets[i + 1]` (the map inverted).
  std::vector<std::uint32_t> group_offsets, group_vertices;
  // Faults that the edge history shows (a feature edge replaced or gone), one line each.
  std::vector<std::string> history_violations;
};

// Decimates `mesh` in place to `target_vertices` vertices in faces (or as close as the constraints
// and `limits` allow), removes the vertices in no face that are not immutable, and compacts it.
// Records edge history when `edge_history` is set, and then checks through it that every edge of
// `constraints.immutable_edges` is untouched. `observer`, if any, is told of the progress.
// Requires: the indices of `constraints` are vertices (edges) of `mesh`.
Decimation decimate_mesh(Mesh& mesh, const MeshConstraints& constraints, std::size_t target_vertices,
                         bool edge_history = true,
                         OpenMesh::Decimater::Observer* observer = nullptr,
                         const Limits& limits = {});

// Decimates a copy of `mesh` to `target_vertices` with the quadric module alone. Returns the
// processor seconds spent initialising and decimating, and sets `output_vertices`.
double decimate_baseline(const Mesh& mesh, std::size_t target_vertices,
                         std::size_t& output_vertices, const Limits& limits = {});

// Returns the faults of a decimation, one line each: those of the edge history, then those of
// the programs' shared check (`example_support::check_decimation`, with `survivors`) on the arrays
// `output`. A fault names input vertex v as `names[v]` when `names` is given (the file's
// numbering), as v otherwise.
std::vector<std::string> check_decimation(const std::vector<example_support::Point>& input_points,
                                          const example_support::OutputMesh& output,
                                          const MeshConstraints& constraints,
                                          const Decimation& decimation,
                                          example_support::Survivors survivors,
                                          const std::vector<index_type>& names = {});

// Returns the faults of an OpenMesh decimation, whose survivors stay where they were, as the
// overload above does on the arrays of `output`.
std::vector<std::string> check_decimation(const std::vector<Mesh::Point>& input_points,
                                          const Mesh& output, const MeshConstraints& constraints,
                                          const Decimation& decimation,
                                          const std::vector<index_type>& names = {});

}  // namespace decimate
