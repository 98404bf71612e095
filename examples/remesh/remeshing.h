// One feature-preserving isotropic remeshing from start to end, and the check of its result.
//
// `remesh_mesh` runs the classic loop toward a target edge length L on an OpenMesh mesh: split the
// edges longer than 4/3 L, collapse those shorter than 4/5 L when they bring no edge over 4/3 L,
// flip edges toward valence 6 (4 on the border), move every vertex toward the centre of its
// neighbours within its tangent plane (a line vertex along its line) and put it back onto the input
// surface (onto the input lines). Every split, collapse and flip goes through `RemeshModifierT`,
// which judges it against the constraints and records it. At the end every input vertex and every
// input line edge is resolved through the modifier's tables, and the mesh is compacted.
// `check_remeshing` then checks the output from scratch.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "mesh.h"
#include "decimation_check.h"
#include "mesh_constraints.h"
#include "mesh_quality.h"
#include "remesh_modifier.h"

namespace remesh {

using Mesh = example_openmesh::Mesh;
using Modifier = RemeshModifierT<Mesh>;

// The constraints of one run, in the input mesh's numbering: `lock_border` keeps the border's
// vertices and edges, `line_edges` are the feature lines (the remesher finds their corners itself).
// Border vertices, made immutable by `lock_border`, and immutable edges are not read.
using example_support::MeshConstraints;

struct Settings {
  double edge_length = 0.0;  // the target L
  int iterations = 5;
  bool place_on_input = false;  // find where each output vertex lies on the input (`places`)
};

// The target edge length may be at most this many times finer than `equilateral_edge_length` of
// the input (about this number squared times as many faces); a finer one is capped to it.
inline constexpr double MAX_REFINEMENT = 8.0;

// The splits stop when the mesh has this many times the faces that the input's area holds at the
// target length, or its own face count if that is more.
inline constexpr double FACE_BUDGET_FACTOR = 16.0;

// A point of the input surface: the corners of an input triangle (vertices of the input mesh)
// and its barycentric weights in them.
struct InputPlace {
  std::array<index_type, 3> corners{};
  std::array<double, 3> weights{};
};

// An input edge on a line (a feature or border edge): its ends and its edge index, which is also
// its identity in the modifier's edge table.
struct LineEdge {
  index_type a, b, edge;
};

using OutputEdge = std::array<long long, 2>;

struct Remeshing {
  std::size_t input_vertices = 0, input_faces = 0;
  std::size_t output_vertices = 0, output_faces = 0;
  double edge_length = 0.0;  // the target L the run used: the asked one, or the cap
  bool capped = false;       // the asked target was finer than the cap
  std::size_t face_budget = 0;
  std::size_t splits = 0, collapses = 0, flips = 0, moves = 0;
  std::size_t shape_refusals = 0;  // operations refused because they would fold or flatten a face
  std::size_t over_budget = 0;     // splits left out at the face budget, each time tried
  int extra_iterations = 0;        // added to those asked for, while they still made progress
  // Rounds of splits and collapses alone after the iterations, which left fewer than 90% of the
  // edges off the lines in range.
  int settling_rounds = 0;
  // Output edges left longer than 4/3 L and shorter than 4/5 L.
  std::size_t long_edges = 0, short_edges = 0;
  // The output edges off the lines and the border left out of range that no allowed operation
  // can change: no split of a long one, no collapse either way round of a short one, passes the
  // guards the passes ask (face budget, constraints, connectivity and lengths, shape). Counted by
  // side, and listed by their ends, in the output's numbering.
  std::size_t stuck_long = 0, stuck_short = 0;
  std::vector<OutputEdge> stuck;
  std::array<std::size_t, CONSTRAINT_KINDS> vetoes{};
  std::vector<index_type> immuable;     // every immutable input vertex (listed, lines, border)
  std::size_t line_corners = 0;         // of them, made immutable where lines meet or end
  // Wall time by phase: the whole loop, its split, collapse, flip and relaxation passes (each with
  // its asking and recording), and resolving every input vertex and line edge at the end.
  double remeshing_seconds = 0.0;
  double split_seconds = 0.0, collapse_seconds = 0.0, flip_seconds = 0.0, relax_seconds = 0.0;
  double resolving_seconds = 0.0;
  // For every input vertex, the output vertex it is or went into, or -1 when it was removed.
  std::vector<long long> vertex_map;
  // The input line edges, and for each the output edges its identity resolved to, as the edge
  // table answers them (removed parts left out).
  std::vector<LineEdge> lines;
  std::vector<std::vector<OutputEdge>> answers;
  // Identities in an answer that name no edge of the output, one line each.
  std::vector<std::string> history_faults;
  // With `Settings::place_on_input`, for every output vertex, where it lies on the input.
  std::vector<InputPlace> places;
};

// Called after each iteration with its number (from 1) and the iteration count.
using IterationProgress = std::function<void(int done, int total)>;

// Returns the mean length of the edges of `mesh`, computed in double.
double mean_edge_length(const Mesh& mesh);

// Returns the edge length of the equilateral triangle whose area is the mean area of the faces of
// `mesh` (computed in double), or 0 for a mesh without faces or without area: remeshing toward it
// keeps about as many faces. The default target, rather than the mean edge length: on a lattice
// of right triangles the mean counts every hypotenuse, and lifts L so far that the legs fall under
// 4/5 L where no collapse can help.
double equilateral_edge_length(const Mesh& mesh);

// Remeshes `mesh` in place under `constraints` toward `settings.edge_length`, capped to
// `equilateral_edge_length(mesh) / MAX_REFINEMENT`, compacts it, and resolves every input vertex
// and line edge.
// Requires: the indices of `constraints` are vertices (edges) of `mesh`; settings.edge_length > 0
// and finite; the positions of `mesh` are finite.
Remeshing remesh_mesh(Mesh& mesh, const MeshConstraints& constraints, const Settings& settings,
                      const IterationProgress& progress = nullptr);

// Returns the output edges of `answer` in order along a path from `from` to `to`, or an empty
// vector with `ok` false when they form no such path (each edge used once). An empty answer is a
// path when `from` equals `to`.
std::vector<OutputEdge> order_chain(const std::vector<OutputEdge>& answer, long long from,
                                    long long to, bool& ok);

// What the check finds of the output's edge lengths.
struct LengthShare {
  // The share of the edges off the lines within [4/5 L, 4/3 L], of those it counts.
  double in_range = 0.0;
  // Edges out of range left out as a locked edge longer than 4/3 L decides them, and how many
  // such locked edges there are.
  std::size_t near_locked = 0;
  std::size_t long_locked = 0;
};

// Returns the faults of a remeshing, one line each: none when every line edge's answer is a chain
// of output edges joining its ends' output vertices, every immutable vertex is an output vertex
// (one each) at its input position, no forbidden edge or triangle exists, the output has no
// fold-over or degenerate triangle that is not next to one of `input`'s, and at least 90% of the
// output edges off the lines are within [4/5 L, 4/3 L], L being `result.edge_length`, leaving out
// the edges found out of range of `result.stuck` (no allowed operation could change them, so they
// say nothing of the loop) and within the reach of a locked edge longer than 4/3 L (border edges
// under `lock_border`, immutable edges): those whose middle lies closer to it than half of its
// length over 4/3 L, where no loop can bring every length down to L. Fills `lengths`. Input
// vertex v is named `names[v]` when `names` is given.
std::vector<std::string> check_remeshing(const std::vector<Mesh::Point>& input_points,
                                         const example_support::InputShape& input,
                                         const Mesh& output, const MeshConstraints& constraints,
                                         const Remeshing& result, LengthShare& lengths,
                                         const std::vector<index_type>& names = {});

}  // namespace remesh
