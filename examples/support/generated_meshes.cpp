#include "generated_meshes.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <map>

namespace example_support {

FaceSet cube_faces(int cells) {
  assert(cells >= 1);
  FaceSet faces;
  // Vertices on the cube's surface are shared between sides: keyed by their integer grid position.
  std::map<std::array<int, 3>, std::uint32_t> index;
  const auto vertex = [&](std::array<int, 3> at) {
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

namespace {

// Returns the grid of `cells` x `cells` squares whose vertex (i, j) is at `at(i, j)`, numbered row
// by row, each square cut along its diagonal from (i, j) to (i + 1, j + 1).
template <class Position>
FaceSet grid_faces(int cells, Position at) {
  FaceSet faces;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) faces.points.push_back(at(i, j));
  }
  const auto index = [&](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      faces.triangles.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
      faces.triangles.push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
    }
  }
  faces.faces = faces.triangles.size();
  return faces;
}

}  // namespace

FaceSet creased_sheet(int cells, float slope) {
  assert(cells >= 2 && cells % 2 == 0);
  return grid_faces(cells, [&](int i, int j) {
    const float x = -1.0f + 2.0f * i / cells, y = -1.0f + 2.0f * j / cells;
    return Point{x, y, x > 0.0f ? slope * x : 0.0f};
  });
}

FaceSet rough_height_field(int cells) {
  assert(cells >= 1);
  return grid_faces(cells, [](int i, int j) {
    return Point{0.05f * i, 0.05f * j, 0.1f * static_cast<float>((i * j) % 7) / 7.0f};
  });
}

}  // namespace example_support
