// Feature lines in a decimation: how the features a program finds become constraints, and the
// check that a result kept its lines.
//
// A decimation treats feature edges one of two ways. Kept, every feature edge stays as it is, with
// both ends: the budget goes to the lines, and on a mesh with many of them the surfaces between
// flatten. Simplified along themselves, the default, a line loses vertices like any surface does,
// but only along itself: a collapse may merge a line vertex into its neighbour on the same line,
// never into a vertex off it, so every vertex left on a line is one of the line's input vertices
// at its input position, and each line edge becomes an output edge or collapses to a point. The
// vertices where lines meet or end (the feature vertices) stay in both modes. Works on plain
// arrays; the adapters enforce the rule, this file only sets it up and checks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "face_set.h"
#include "mesh_constraints.h"
#include "mesh_features.h"

namespace example_support {

// How a decimation treats the feature lines.
enum class FeatureLines {
  SIMPLIFIED,  // simplified along themselves; their corners stay
  KEPT,        // every feature edge kept whole, with both ends
};

// Adds `features` to `constraints`: the feature vertices as immutable vertices, the feature edges
// as line edges (`SIMPLIFIED`) or as immutable edges (`KEPT`).
void add_features(const MeshFeatures& features, FeatureLines mode, MeshConstraints& constraints);

// Finds the features of the mesh `points` / `triangles` at `angle_degrees` and adds them to
// `constraints` as `add_features` does, kept whole with `keep_whole`. Returns the count of feature
// vertices, for the report.
std::size_t add_features_at(const std::vector<Point>& points, const std::vector<Triangle>& triangles,
                            double angle_degrees, bool keep_whole, MeshConstraints& constraints);

// Returns the faults of a decimation's lines, one line each; none when every vertex of a line edge
// went to an output vertex that is an input vertex of a line (kept, at its input position), the
// two ends of every line edge went to one output vertex or to the two ends of an output edge, and
// every line vertex left has as many distinct line edges as it had in the input: every line is
// still a chain, shorter perhaps, between the same corners. `vertex_map` and `kept` are the
// decimation's map (per input vertex: its output vertex or -1, and whether it is that output
// vertex itself). Names input vertex v as `names[v]` when `names` holds it.
// Requires: `vertex_map` and `kept` hold an entry per input point, every value -1 or an index of
// `output_points`.
std::vector<std::string> check_feature_lines(
    const std::vector<Point>& input_points, const std::vector<Point>& output_points,
    const std::vector<Triangle>& output_triangles,
    const std::vector<std::array<std::uint32_t, 2>>& line_edges,
    const std::vector<long long>& vertex_map, const std::vector<bool>& kept,
    const std::vector<std::uint32_t>& names = {});

}  // namespace example_support
