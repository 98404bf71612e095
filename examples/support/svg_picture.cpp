/*
 * Builds the SVG text for two meshes by passing both through one projection fitted to the first. A
 * caller can first run mark_constraints to fill the marked lists of both panels, which draw_edges
 * later reads. render_svg makes the view once, then appends each panel's faces, lines, dots and
 * title to a single growing string, and the caption last. SVG paints elements in document order,
 * so the order of these appends decides what covers what. The result is returned as a string and
 * no state is kept between calls.
 */
#include "svg_picture.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace example_support {
namespace {

constexpr double PANEL = 600.0;   // panel width and height in pixels
constexpr double MARGIN = 20.0;

// The projection shared by both panels: the two axes across the view, the one along it, and
// the scale that fits the first mesh's bounding box into a panel.
struct View {
  int across = 0, up = 1, along = 2;
  double min_across = 0, min_up = 0, scale = 1;

  // SVG's y grows downwards, so the up coordinate is subtracted: the lowest point lands at y = 620
  // and the highest, if it spans the panel, at 20. Nothing is clipped, so a point outside the
  // first mesh's box can fall outside its panel.
  std::array<double, 2> place(const Point& p, double left) const {
    return {left + MARGIN + (p[across] - min_across) * scale,
            MARGIN + PANEL - (p[up] - min_up) * scale};
  }
};

// Without points the extents come out negative, so the scale stays 1.
View make_view(const std::vector<Point>& points, std::optional<int> axis) {
  std::array<float, 3> low, high;
  low.fill(std::numeric_limits<float>::max());
  high.fill(std::numeric_limits<float>::lowest());
  for (const Point& p : points) {
    for (int i = 0; i < 3; ++i) low[i] = std::min(low[i], p[i]), high[i] = std::max(high[i], p[i]);
  }
  View view;
  if (axis) {
    view.along = *axis;
  } else {
    // The comparison is strict and starts from z, so z wins a tie for thinnest: extents 5, 5, 5
    // keep z, while 3, 3, 5 pick x.
    for (int i = 0; i < 3; ++i) {
      if (high[i] - low[i] < high[view.along] - low[view.along]) view.along = i;
    }
  }
  // The cyclic step keeps the three axes right-handed (along z: across x, up y), so the viewer
  // sits at the positive end of `along` and a larger coordinate there is nearer.
  view.across = (view.along + 1) % 3;
  view.up = (view.along + 2) % 3;
  view.min_across = low[view.across];
  view.min_up = low[view.up];
  // One scale from the larger extent keeps proportions; the shorter side starts at the left or
  // bottom margin, not centred.
  const double extent = std::max<double>(high[view.across] - low[view.across], high[view.up] - low[view.up]);
  view.scale = extent > 0 ? PANEL / extent : 1.0;
  return view;
}

std::string escape_xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) out += c;
    else out += '?';
  }
  return out;
}

std::string line(const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return absl::StrFormat("M%.1f %.1fL%.1f %.1f", a[0], a[1], b[0], b[1]);
}

// Draws the faces back to front, shaded by their normal along the view; returns whether faces
// were left out for the cap.
bool draw_faces(const SvgPanel& panel, const View& view, double left, std::string& svg) {
  // Rounds up, so the cap holds: 60000 faces give stride 1, while 60001 give 2 and draw 30001. An
  // empty list gives 0.
  const std::size_t stride = (panel.triangles.size() + SVG_FACE_CAP - 1) / SVG_FACE_CAP;
  struct Drawn {
    double depth;
    std::uint32_t face;
    int shade;
  };
  std::vector<Drawn> drawn;
  for (std::size_t f = 0; f < panel.triangles.size(); f += std::max<std::size_t>(stride, 1)) {
    const Triangle& t = panel.triangles[f];
    const Point &a = panel.points[t[0]], &b = panel.points[t[1]], &c = panel.points[t[2]];
    double n[3];
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      n[i] = double(b[j] - a[j]) * (c[k] - a[k]) - double(b[k] - a[k]) * (c[j] - a[j]);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The absolute value makes winding irrelevant. Shades run from 70 for an edge-on or zero-area
    // face to 240 for one squarely facing; a 45 degree tilt gives 190.
    const double facing = length > 0 ? std::abs(n[view.along]) / length : 0.0;
    // The sum is three times the centroid's depth, which sorts the same without dividing.
    drawn.push_back({double(a[view.along]) + b[view.along] + c[view.along],
                     static_cast<std::uint32_t>(f), static_cast<int>(70 + 170 * facing)});
  }
  std::sort(drawn.begin(), drawn.end(), [](const Drawn& x, const Drawn& y) { return x.depth < y.depth; });
  for (const Drawn& d : drawn) {
    const Triangle& t = panel.triangles[d.face];
    const auto p0 = view.place(panel.points[t[0]], left), p1 = view.place(panel.points[t[1]], left),
               p2 = view.place(panel.points[t[2]], left);
    absl::StrAppendFormat(&svg, "<path d=\"M%.1f %.1fL%.1f %.1fL%.1f %.1fZ\" fill=\"rgb(%d,%d,%d)\"/>\n",
                          p0[0], p0[1], p1[0], p1[1], p2[0], p2[1], d.shade, d.shade, d.shade);
  }
  return stride > 1;
}

// Counts edges over all triangles, not just the faces drawn under the cap; otherwise the
// neighbours of a skipped face would show false borders.
void draw_edges(const SvgPanel& panel, const View& view, double left, std::string& svg) {
  absl::flat_hash_map<std::uint64_t, int> uses;
  for (const Triangle& t : panel.triangles) {
    for (int i = 0; i < 3; ++i) {
      // Smaller index first, so the edge walked 7 to 3 by one face and 3 to 7 by its neighbour
      // shares one key.
      const std::uint32_t a = std::min(t[i], t[(i + 1) % 3]), b = std::max(t[i], t[(i + 1) % 3]);
      ++uses[(std::uint64_t{a} << 32) | b];
    }
  }
  std::string border, dots;
  for (const auto& [key, count] : uses) {
    // An edge used by three or more faces is not border either. The map's iteration order is
    // unspecified, so the segments' order in the file may vary.
    if (count != 1) continue;
    border += line(view.place(panel.points[key >> 32], left),
                   view.place(panel.points[key & 0xffffffffu], left));
  }
  // One path per colour; without groups, the single red path pictures have always had.
  assert(panel.marked_groups.empty() || panel.marked_groups.size() == panel.marked_edges.size());
  constexpr std::size_t colours = std::size(SVG_GROUP_COLOURS);
  std::array<std::string, colours> by_colour;
  for (std::size_t e = 0; e < panel.marked_edges.size(); ++e) {
    const auto& [a, b] = panel.marked_edges[e];
    const std::size_t colour = panel.marked_groups.empty() ? 0 : panel.marked_groups[e] % colours;
    by_colour[colour] += line(view.place(panel.points[a], left), view.place(panel.points[b], left));
  }
  for (std::uint32_t v : panel.marked_vertices) {
    const auto p = view.place(panel.points[v], left);
    absl::StrAppendFormat(&dots, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\"/>", p[0], p[1]);
  }
  absl::StrAppend(&svg, "<path d=\"", border, "\" stroke=\"#1f5fd0\" fill=\"none\" stroke-width=\"1.2\"/>\n");
  for (std::size_t colour = 0; colour < colours; ++colour) {
    if (colour > 0 && by_colour[colour].empty()) continue;
    absl::StrAppend(&svg, "<path d=\"", by_colour[colour], "\" stroke=\"", SVG_GROUP_COLOURS[colour],
                    "\" fill=\"none\" stroke-width=\"1.2\"/>\n");
  }
  absl::StrAppend(&svg, "<g fill=\"#10a040\">", dots, "</g>\n");
}

}  // namespace

std::string render_svg(const SvgPanel& before, const SvgPanel& after,
                       const std::vector<std::string>& caption, std::optional<int> axis) {
  const View view = make_view(before.points, axis);
  const double width = 2 * (PANEL + 2 * MARGIN);
  // The extra line is the legend added below. With two caption lines the height is 724 and the
  // last baseline 710.
  const double height = PANEL + 2 * MARGIN + 30 + 18.0 * (caption.size() + 1);
  std::string svg = absl::StrFormat(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
      "font-family=\"sans-serif\" font-size=\"13\">\n<rect width=\"100%%\" height=\"100%%\" "
      "fill=\"white\"/>\n",
      width, height);
  bool capped = false;
  const SvgPanel* panels[] = {&before, &after};
  for (int i = 0; i < 2; ++i) {
    const double left = i * (PANEL + 2 * MARGIN);
    // The call stands left of || so that the second panel is still drawn when the first was
    // capped.
    capped = draw_faces(*panels[i], view, left, svg) || capped;
    draw_edges(*panels[i], view, left, svg);
    absl::StrAppendFormat(&svg, "<text x=\"%.0f\" y=\"%.0f\" font-weight=\"bold\">%s</text>\n",
                          left + MARGIN, PANEL + 2 * MARGIN + 10, escape_xml(panels[i]->title));
  }
  const bool grouped = !before.marked_groups.empty() || !after.marked_groups.empty();
  std::vector<std::string> lines = caption;
  lines.push_back(absl::StrCat("view along ", std::string(1, "xyz"[view.along]),
                               "; blue: border edges, ",
                               grouped ? "one colour per feature line" : "red: feature edges",
                               ", green: immutable vertices",
                               capped ? absl::StrCat("; every k-th face drawn (at most ",
                                                     SVG_FACE_CAP, " a panel)")
                                      : ""));
  for (std::size_t l = 0; l < lines.size(); ++l) {
    absl::StrAppendFormat(&svg, "<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", MARGIN,
                          PANEL + 2 * MARGIN + 34 + 18.0 * l, escape_xml(lines[l]));
  }
  svg += "</svg>\n";
  return svg;
}

// Appends to the lists without clearing them, and leaves `marked_groups` alone: a caller that
// groups edges must leave out the groups of edges dropped from the output.
void mark_constraints(SvgPanel& input, SvgPanel& output,
                      const std::vector<std::array<std::uint32_t, 2>>& edges,
                      const std::vector<std::uint32_t>& vertices,
                      const std::vector<long long>& vertex_map) {
  const auto to = [&](std::uint32_t v) { return static_cast<std::uint32_t>(vertex_map[v]); };
  for (const auto& [a, b] : edges) {
    input.marked_edges.push_back({a, b});
    // An edge whose ends merged has no length left and is dropped. With the map {0, 0, 1}, edge
    // 0-1 goes and edge 1-2 becomes 0-1. The sign tests come before `to`, whose cast would turn -1
    // into a huge index.
    if (vertex_map[a] >= 0 && vertex_map[b] >= 0 && vertex_map[a] != vertex_map[b]) {
      output.marked_edges.push_back({to(a), to(b)});
    }
  }
  for (std::uint32_t v : vertices) {
    input.marked_vertices.push_back(v);
    if (vertex_map[v] >= 0) output.marked_vertices.push_back(to(v));
  }
}

}  // namespace example_support
