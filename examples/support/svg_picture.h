// A picture of a mesh before and after a change, as an SVG file a browser opens.
//
// Two panels side by side, drawn in the same view: an orthographic projection along one axis (the
// one along which the first mesh is thinnest, unless the caller picks one), faces painted back to
// front and shaded by how squarely they face the viewer, border edges in blue, marked edges (the
// features a program kept) in red, marked vertices (the immutable ones) as green dots, and a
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
  std::vector<std::array<std::uint32_t, 2>> marked_edges;  // drawn red
  std::vector<std::uint32_t> marked_vertices;              // drawn as green dots
};

// The most faces drawn in one panel.
inline constexpr std::size_t SVG_FACE_CAP = 60000;

// Returns the SVG of `before` and `after` side by side, viewed along `axis` (0 for x, 1 for y,
// 2 for z) or, without one, along the axis of `before`'s smallest extent; `caption` lines go
// under the panels, escaped.
std::string render_svg(const SvgPanel& before, const SvgPanel& after,
                       const std::vector<std::string>& caption, std::optional<int> axis);

}  // namespace example_support
