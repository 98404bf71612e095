#include "mesh_generator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace decimate {

Mesh generate_mesh(int cells) {
  assert(cells >= 2 && cells % 2 == 0);
  const int center = cells / 2;
  // The pyramid's top ends `plateau` cells from the centre and its foot `foot` cells from it, so
  // both creases run along grid lines.
  const int plateau = std::max(1, static_cast<int>(std::lround(0.175 * cells)));
  const int foot = std::max(plateau + 1, static_cast<int>(std::lround(0.35 * cells)));
  const double height = 0.4;
  const double step = 2.0 / cells;
  const double pi = std::acos(-1.0);

  Mesh mesh;
  mesh.reserve(static_cast<std::size_t>(cells + 1) * (cells + 1),
               static_cast<std::size_t>(3) * cells * cells + 2 * cells,
               static_cast<std::size_t>(2) * cells * cells);
  std::vector<Mesh::VertexHandle> vertices;
  vertices.reserve(static_cast<std::size_t>(cells + 1) * (cells + 1));
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const int ring = std::max(std::abs(i - center), std::abs(j - center));
      double z = 0.0;
      if (ring <= plateau) {
        z = height;
      } else if (ring < foot) {
        z = height * (foot - ring) / (foot - plateau);
      }
      const double x = -1.0 + i * step;
      const double y = -1.0 + j * step;
      z += 0.01 * std::sin(3.0 * pi * x) * std::sin(3.0 * pi * y);
      vertices.push_back(mesh.add_vertex(
          Mesh::Point(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z))));
    }
  }
  const auto at = [&](int i, int j) {
    return vertices[static_cast<std::size_t>(j) * (cells + 1) + i];
  };
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const Mesh::VertexHandle a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1),
                               d = at(i, j + 1);
      // The pyramid's corner creases run along the diagonals of the square: cut each cell along
      // the diagonal parallel to the crease of its quadrant.
      if ((i < center) == (j < center)) {
        mesh.add_face(a, b, c);
        mesh.add_face(a, c, d);
      } else {
        mesh.add_face(a, b, d);
        mesh.add_face(b, c, d);
      }
    }
  }
  return mesh;
}

}  // namespace decimate
