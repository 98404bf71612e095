// The program's constrained decimation on the library's own engine, `vorel::Simplifier`, on the
// plain arrays of the mesh the program built.
//
// `decimate_with_engine` hands the engine the mesh's points and triangles (oriented, every edge
// manifold, so the engine's numbering is the mesh's; it copies only a vertex where fans of
// triangles meet, which OpenMesh's mesh holds) with the run's constraints as the library's lists in
// that numbering, and returns what `decimate_mesh` returns for the OpenMesh decimater, plus the
// output arrays, the engine's copies and its own report. The engine places
// each merged vertex anew, so survivors off the constraints may move: its result is checked with
// `Survivors::MAY_MOVE`, by the same shared check. It does not write files or print.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "decimation.h"
#include "mesh_writers.h"
#include "modifier_common/simplify.h"

namespace decimate {

// How the run finds its feature lines: the angle of `--feature-angle`, if any, and whether the
// lines are kept whole. The program's `MeshConstraints` hold the lines it found, which the engine
// is given as lines beside its own at the same angle (found on its double normals, a few more
// where thin triangles make the program's float normals disagree), so that it follows at least
// every line the check asks for.
struct FeatureSetting {
  std::optional<double> angle;
  bool keep_whole = false;
};

struct EngineDecimation {
  // Its map and kept vertices go on past the input's vertices with the engine's copies, if any.
  Decimation decimation;
  std::vector<vorel::index_type> copy_origins;  // the input vertex of each copy, in order
  example_support::OutputMesh output;  // points and triangles
  vorel::SimplifyReport report;
};

// Decimates `input` (points and triangles) with the engine to `target_vertices` vertices in
// triangles, or `limits.triangles` when that is set, as far as `constraints`, `limits` and the
// shape guard allow, and fills the decimation as `decimate_mesh` does, with the groups of every
// output vertex. With `edge_history`, records the edge history and checks through it that every
// edge of `constraints.immutable_edges` is untouched. With `constrained` false, leaves out every
// constraint (the baseline of `--compare`). Calls `progress`, if set, with the fraction done.
// Requires: the indices of `constraints` are vertices (edges) of `input`.
EngineDecimation decimate_with_engine(const example_support::OutputMesh& input,
                                      const MeshConstraints& constraints,
                                      const FeatureSetting& features, std::size_t target_vertices,
                                      const Limits& limits, bool edge_history,
                                      const std::function<void(double)>& progress = {},
                                      bool constrained = true);

}  // namespace decimate
