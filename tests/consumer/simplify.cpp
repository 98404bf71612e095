// Simplifies a square of two triangles' worth of grid through the installed engine: every input
// vertex has an answer in the map, and the engine's own table agrees with it.
#include <cstdio>
#include <vector>

#include "modifier_common/library.h"
#include "modifier_common/simplify.h"

int main() {
  vorel::TravikModifierCommonLibrary::initialize();
  // 3 x 3 vertices, 8 triangles, a bump in the middle.
  std::vector<float> positions;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) positions.insert(positions.end(), {float(i), float(j), i == 1 && j == 1 ? 0.1f : 0.0f});
  }
  std::vector<std::uint32_t> triangles;
  for (std::uint32_t j = 0; j < 2; ++j) {
    for (std::uint32_t i = 0; i < 2; ++i) {
      const std::uint32_t a = 3 * j + i;
      triangles.insert(triangles.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
    }
  }
  vorel::SimplifyMesh mesh;
  mesh.positions_float = positions.data();
  mesh.vertex_count = 9;
  mesh.triangles = triangles.data();
  mesh.triangle_count = 8;
  vorel::SimplifyOptions options;
  options.target = {vorel::SimplifyTarget::Kind::VERTICES, 8};
  vorel::Simplifier engine;
  const vorel::SimplifyResult result = engine.simplify(mesh, options);
  bool ok = result.report.target_reached && result.vertex_map.size() == 9;
  for (vorel::index_type i = 0; i < 9 && ok; ++i) {
    const std::int64_t o = result.vertex_map[i];
    ok = o >= 0 && engine.updated_vertex(i) == result.kept_vertices[o];
  }
  std::puts(ok ? "consumer_simplify: ok" : "consumer_simplify: wrong answer");
  return ok ? 0 : 1;
}
