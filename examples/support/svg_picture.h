// A picture of a mesh before and after a change, as an SVG file a browser opens.
//
// Two panels side by side, drawn in the same view: an orthographic projection along one axis (the
// one along which the first mesh is thinnest, unless the caller picks one), faces painted back to
// front and shaded by how squarely they face the viewer, border edges in blue, marked edges (the
// features a program kept) in red or, when the caller puts them in groups, in one colour of a small
// cycled palette per group, marked vertices (the immutable ones) as green dots, and a
// caption of a few lines under them. A mesh with more faces than the cap has every k-th face drawn,
// which the caption says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "face_set.h"

namespace example_support {

struct SvgPanel {
  std::string title;
  std::vector<Point> points;
  std::vector<Triangle> triangles;
  std::vector<std::array<std::uint32_t, 2>> marked_edges;  // drawn red, unless grouped
  std::vector<std::uint32_t> marked_vertices;              // drawn as green dots
  // The colour group of each marked edge, parallel to `marked_edges`; groups take the palette's
  // colours in turn, group 0 red. Empty: every marked edge red, as one group. Its initializer
  // lets a panel be braced without it.
  std::vector<std::uint32_t> marked_groups = {};
};

// The colours of marked edge groups, group g drawn in SVG_GROUP_COLOURS[g % size]; none is the
// border's blue or the vertices' green.
inline constexpr const char* SVG_GROUP_COLOURS[] = {"#d02020", "#e07800", "#8a2be2", "#d0209a",
                                                    "#8b5a2b", "#008b8b", "#b8a000", "#000000"};

// The most faces drawn in one panel.
inline constexpr std::size_t SVG_FACE_CAP = 60000;

// Returns the SVG of `before` and `after` side by side, viewed along `axis` (0 for x, 1 for y,
// 2 for z) or, without one, along the axis of `before`'s smallest extent; `caption` lines go
// under the panels, escaped.
// Requires: each panel's `marked_groups` is empty or as long as its `marked_edges`.
std::string render_svg(const SvgPanel& before, const SvgPanel& after,
                       const std::vector<std::string>& caption, std::optional<int> axis);

// Marks `edges` and `vertices` (in the input's numbering) on `input`, and on `output` those that
// `vertex_map` takes there: an edge whose ends both have an output vertex, a vertex that has one.
// Requires: every index of `edges` and `vertices` is an index of `vertex_map`.
void mark_constraints(SvgPanel& input, SvgPanel& output,
                      const std::vector<std::array<std::uint32_t, 2>>& edges,
                      const std::vector<std::uint32_t>& vertices,
                      const std::vector<long long>& vertex_map);

}  // namespace example_support
