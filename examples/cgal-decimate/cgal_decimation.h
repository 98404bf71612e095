// One constrained decimation with CGAL from start to end, behind an interface free of CGAL.
//
// `build_mesh` turns a file's face set into the triangles a `CGAL::Surface_mesh` holds: prepared
// by `mesh_building.h` (polygons split by shape, faces that repeat a vertex or the corners of an
// earlier face left out, each connected piece oriented one way), a face that would still make an
// edge or vertex non-manifold added on copies of those of its corners that other faces hold,
// appended after the file's vertices.
// `decimate` then runs CGAL's edge-collapse simplification (Lindstrom-Turk cost and placement)
// under the constraints through `constrained_collapse.h`, removes the vertices in no face that no
// constraint keeps, compacts the mesh, and returns the output arrays, the vertex map resolved
// through the library's table, and a second map read from CGAL's own removal flags. All the CGAL
// code of the program sits behind these two calls, in one source file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decimation_check.h"
#include "face_set.h"
#include "mesh_constraints.h"
#include "veto_counts.h"

namespace cgal_decimate {

// The mesh the simplification starts from, as plain arrays in its own numbering: vertex i below
// the file's vertex count is the file's vertex i.
struct BuiltMesh {
  std::vector<example_support::Point> points;
  std::vector<example_support::Triangle> triangles;
  std::vector<std::uint32_t> origin;  // for every vertex, its file vertex
  std::size_t file_vertices = 0;
  std::size_t degenerate_faces = 0;  // triangles that repeat a vertex, left out
  std::size_t duplicate_faces = 0;   // triangles on the corners of an earlier one, left out
  std::size_t reoriented_faces = 0;  // triangles turned to agree with their piece
  std::size_t copied_faces = 0;      // triangles added on copies of corners
  std::size_t unused_vertices = 0;   // vertices in no triangle
};

// Returns the mesh of `faces`.
BuiltMesh build_mesh(const example_support::FaceSet& faces);

// Where the simplification stops: at `vertices` vertices in faces, or at `triangles` triangles
// when given, whichever comes first.
struct Target {
  std::size_t vertices = 0;
  std::optional<std::size_t> triangles;
};

// Why a collapse was refused, by the first check that refused it.
enum class Refusal : int {
  CONSTRAINTS = 0,    // a constraint (the vetoes count these by kind)
  NON_MANIFOLD = 1,   // an end where two fans of faces meet, where CGAL's collapse misbehaves
  NORMAL_CHANGE = 2,  // CGAL's check that no face turns over
  FOLD = 3,           // the fold guard: two faces folding onto each other, or a face of no area
  TOPOLOGY = 4,       // CGAL's link condition, which keeps the surface a manifold
  SHAPE = 5,          // CGAL's own test of the faces' shape around the placed vertex
  NO_PLACEMENT = 6,   // CGAL's placement found no point
};
inline constexpr int REFUSALS = 7;

// Where the constraint veto sits: in CGAL's filter, asked right before each collapse, or in the
// placement (vetoing_placement.h), asked for every cost CGAL computes besides.
enum class VetoAt { FILTER, PLACEMENT };

// How often the veto's clock is read: on one call in this many.
inline constexpr std::size_t VETO_SAMPLING = 16;

struct Decimation {
  std::vector<example_support::Point> points;  // the output
  std::vector<example_support::Triangle> triangles;
  // Per input vertex (of the built mesh): the output vertex it is or was merged into, or -1, as
  // the library's table resolves it; `kept` where that is the vertex itself.
  example_support::DecimationMap map;
  // Per input vertex: its output index when CGAL's removal flag is clear, -1 when it is set.
  std::vector<long long> flag_map;
  std::size_t collapses = 0;
  std::array<std::size_t, example_support::CONSTRAINT_KINDS> vetoes{};  // by `ConstraintKind`
  // Whether the simplification stopped at its target; when not, no allowed collapse was left,
  // and `standing` holds, per `Refusal`, the edges left whose collapse it refused last.
  bool target_reached = false;
  std::array<std::size_t, REFUSALS> standing{};
  double decimating_seconds = 0.0;      // the simplification
  // The calls of the constraint veto, and the time spent in them, estimated from every
  // `VETO_SAMPLING`-th call less the cost of reading the clock.
  std::size_t veto_calls = 0;
  double veto_seconds = 0.0;
  double resolving_seconds = 0.0;       // resolving every input vertex
};

// Told now and then how many vertices the simplification removed of the `total` it aims at.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// A collapse as CGAL made it: {removed vertex, kept vertex}, in the input's numbering.
using Merge = std::array<std::uint32_t, 2>;

// Simplifies `mesh` under `constraints` (in its numbering) to `target`, with the constraint veto
// at `veto_at`. Appends every collapse, in order, to `merges` when given (for a replay that does
// not trust the library).
// Requires: `mesh` comes from `build_mesh`; the constraints' indices are its vertices.
Decimation decimate(const BuiltMesh& mesh, const example_support::MeshConstraints& constraints,
                    const Target& target, const Progress& progress = nullptr,
                    std::vector<Merge>* merges = nullptr, VetoAt veto_at = VetoAt::FILTER);

// Returns whether the fold guard that `decimate` puts every collapse to refuses collapsing vertex
// `v0` of `mesh` into `v1`, placed at `placed`: it would make a flat triangle, or two triangles
// folded over each other, that `mesh` had no fault of their kind at.
// Requires: `mesh` comes from `build_mesh`, and v0-v1 is one of its edges.
bool fold_guard_refuses(const BuiltMesh& mesh, std::uint32_t v0, std::uint32_t v1,
                        const example_support::Point& placed);

// Returns the faults of `decimation.map` against `decimation.flag_map`: the table and CGAL must
// agree on which vertices survived, and on each survivor's output index. Names input vertex v as
// `names[v]` when given.
std::vector<std::string> check_against_flags(const Decimation& decimation,
                                             const std::vector<std::uint32_t>& names = {});

}  // namespace cgal_decimate
