/*
 * Builds indexed triangle meshes from formulas, so the same arguments give the same mesh.
 * `square_grid` lays out and cuts a square of cells, and the sheet, the height field and the
 * pyramid supply it with positions and, for the pyramid, a choice of diagonal; the cube and the
 * double cone are closed surfaces built directly. Size limits are asserts, so a build with NDEBUG
 * doesn't enforce them.
 */
#include "generated_meshes.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace example_support {

// Each side has `cells` squared quads of two triangles: 2 cells give 6 * 4 * 2 = 48 triangles on
// 26 shared vertices.
FaceSet cube_faces(int cells) {
  assert(cells >= 1);
  FaceSet faces;
  // Vertices on the cube's surface are shared between sides: keyed by their integer grid position.
  std::map<std::array<int, 3>, std::uint32_t> index;
  const auto vertex = [&](std::array<int, 3> at) {
    // The size before the push is the new point's index; for a position already present, `emplace`
    // changes nothing and returns the old entry.
    const auto [it, added] = index.emplace(at, static_cast<std::uint32_t>(faces.points.size()));
    if (added) {
      faces.points.push_back({-1.0f + 2.0f * at[0] / cells, -1.0f + 2.0f * at[1] / cells,
                              -1.0f + 2.0f * at[2] / cells});
    }
    return it->second;
  };
  // Each side: the axis it faces, and whether it lies at the far end of that axis.
  for (int axis = 0; axis < 3; ++axis) {
    for (int far = 0; far < 2; ++far) {
      // Taking the axes in cyclic order keeps (u, v, axis) right-handed on every side: axis 1
      // gives u = 2 and v = 0.
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
          std::array<std::uint32_t, 4> quad;
          const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
          for (int k = 0; k < 4; ++k) {
            std::array<int, 3> at{};
            at[axis] = far * cells;
            at[u] = corners[k][0];
            at[v] = corners[k][1];
            quad[k] = vertex(at);
          }
          // (u, v, axis) is right-handed: counter-clockwise in (u, v) faces +axis.
          if (far == 1) {
            faces.triangles.push_back({quad[0], quad[1], quad[2]});
            faces.triangles.push_back({quad[0], quad[2], quad[3]});
          } else {
            // The same diagonal with the winding reversed, so the near side faces -axis and the
            // whole cube faces outwards.
            faces.triangles.push_back({quad[0], quad[2], quad[1]});
            faces.triangles.push_back({quad[0], quad[3], quad[2]});
          }
        }
      }
    }
  }
  faces.faces = faces.triangles.size();
  return faces;
}

// Calls `at` once per grid point, row by row with i running fastest, the order that the index
// formula below relies on. With 2 cells there are 9 points, and (1, 2) is vertex 2 * 3 + 1 = 7.
FaceSet square_grid(int cells, const std::function<Point(int i, int j)>& at,
                    const std::function<bool(int i, int j)>& across) {
  assert(cells >= 1);
  FaceSet faces;
  faces.points.reserve(static_cast<std::size_t>(cells + 1) * (cells + 1));
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) faces.points.push_back(at(i, j));
  }
  const auto v = [cells](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
  faces.triangles.reserve(static_cast<std::size_t>(2) * cells * cells);
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const std::uint32_t a = v(i, j), b = v(i + 1, j), c = v(i + 1, j + 1), d = v(i, j + 1);
      // An empty `across` is allowed and must be tested before the call, which would throw. True
      // cuts the cell from b to d, false from a to c; both windings are counter-clockwise in (i,
      // j).
      if (across && across(i, j)) {
        faces.triangles.push_back({a, b, d});
        faces.triangles.push_back({b, c, d});
      } else {
        faces.triangles.push_back({a, b, c});
        faces.triangles.push_back({a, c, d});
      }
    }
  }
  faces.faces = faces.triangles.size();
  return faces;
}

FaceSet creased_sheet(int cells, float slope) {
  // An even count puts a grid column at x = 0, so the crease follows edges; an odd one would place
  // it inside a column of cells.
  assert(cells >= 2 && cells % 2 == 0);
  return square_grid(cells, [cells, slope](int i, int j) {
    const float x = -1.0f + 2.0f * i / cells, y = -1.0f + 2.0f * j / cells;
    return Point{x, y, x > 0.0f ? slope * x : 0.0f};
  });
}

FaceSet rough_height_field(int cells) {
  assert(cells >= 1);
  return square_grid(cells, [](int i, int j) {
    // The remainder makes uneven but repeatable heights from 0 to 0.6 / 7: at i = 2, j = 5 it is
    // 10 % 7 = 3, a height of about 0.043.
    return Point{0.05f * i, 0.05f * j, 0.1f * static_cast<float>((i * j) % 7) / 7.0f};
  });
}

FaceSet double_cone(int ring) {
  assert(ring >= 3);
  FaceSet faces;
  const auto n = static_cast<std::uint32_t>(ring);
  const double pi = std::acos(-1.0);
  faces.points.reserve(n + 2);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double angle = 2.0 * pi * i / n;
    faces.points.push_back(
        {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), 0.0f});
  }
  const std::uint32_t top = n, bottom = n + 1;
  faces.points.push_back({0.0f, 0.0f, 1.0f});
  faces.points.push_back({0.0f, 0.0f, -1.0f});
  faces.triangles.reserve(2 * std::size_t{n});
  // The modulo closes the ring, joining its last vertex to vertex 0.
  for (std::uint32_t i = 0; i < n; ++i) faces.triangles.push_back({i, (i + 1) % n, top});
  // Runs each ring edge opposite to the upper cone, so the two triangles on it agree in
  // orientation and both cones face outwards.
  for (std::uint32_t i = 0; i < n; ++i) faces.triangles.push_back({(i + 1) % n, i, bottom});
  faces.faces = faces.triangles.size();
  return faces;
}

FaceSet pyramid_grid(int cells) {
  assert(cells >= 2 && cells % 2 == 0);
  const int center = cells / 2;
  // The pyramid's top ends `plateau` cells from the centre and its foot `foot` cells from it, so
  // both creases run along grid lines.
  const int plateau = std::max(1, static_cast<int>(std::lround(0.175 * cells)));
  // At least one cell beyond the plateau, which keeps the slope's divisor above zero: 2 cells give
  // plateau 1 and foot 2.
  const int foot = std::max(plateau + 1, static_cast<int>(std::lround(0.35 * cells)));
  const double height = 0.4;
  const double step = 2.0 / cells;
  const double pi = std::acos(-1.0);
  const auto at = [&](int i, int j) {
    // The larger of the two distances makes the rings squares, not circles, so the pyramid gets
    // four flat sides.
    const int ring = std::max(std::abs(i - center), std::abs(j - center));
    double z = 0.0;
    if (ring <= plateau) {
      z = height;
    } else if (ring < foot) {
      // With 40 cells the plateau is 7 and the foot 14, so ring 10 lies at 0.4 * 4 / 7, about
      // 0.229. Multiplying by `height` first keeps the division out of integers.
      z = height * (foot - ring) / (foot - plateau);
    }
    const double x = -1.0 + i * step;
    const double y = -1.0 + j * step;
    // A ripple of at most 0.01 over the whole sheet, so the plateau and the ground are not exactly
    // planar.
    z += 0.01 * std::sin(3.0 * pi * x) * std::sin(3.0 * pi * y);
    return Point{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  };
  // The pyramid's corner creases run along the diagonals of the square: each cell is cut along
  // the diagonal parallel to the crease of its quadrant.
  return square_grid(cells, at, [center](int i, int j) { return (i < center) != (j < center); });
}

}  // namespace example_support
