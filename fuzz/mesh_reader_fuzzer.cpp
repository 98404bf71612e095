// Feeds the input to one mesh reader (chosen when the target is built: MESH_FORMAT is OBJ, OFF,
// PLY or STL) and aborts when the reader accepts a face set that breaks its promises: a corner
// out of range, a coordinate that is not finite, an attribute list not sized as the points.
// Refusals (`InputError`) are the expected answer to most inputs. What it accepts then goes
// through the preparation the mesh builders start from, which must account for every triangle
// and split every polygon on its own corners, however the polygon is shaped.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "input_error.h"
#include "mesh_building.h"
#include "mesh_readers.h"
#include "polygon_triangulation.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "accepted face set is broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace example_support;
  const absl::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const FaceSet faces = parse_mesh(bytes, MeshFormat::MESH_FORMAT, "fuzz", nullptr);
    require(!faces.triangles.empty(), "no triangle");
    for (const Triangle& t : faces.triangles) {
      for (std::uint32_t corner : t) require(corner < faces.points.size(), "corner out of range");
    }
    for (const Point& p : faces.points) {
      for (float c : p) require(std::isfinite(c), "coordinate not finite");
    }
    require(faces.colours.empty() || faces.colours.size() == faces.points.size(), "colours");
    require(faces.texcoords.empty() || faces.texcoords.size() == faces.points.size(), "texcoords");
    require(faces.polygons <= faces.faces, "more polygons than faces");
    const std::vector<Triangle> split = split_polygons(faces);
    require(split.size() == faces.triangles.size(), "split into another count");
    for (const PolygonFan& fan : faces.fans) {
      std::vector<std::uint32_t> corners = corners_of(faces, fan), used;
      for (std::size_t k = fan.first; k < fan.first + fan.corners - 2; ++k) {
        used.insert(used.end(), split[k].begin(), split[k].end());
      }
      for (auto* list : {&corners, &used}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
      }
      require(used == corners, "polygon split on other corners, or losing one");
    }
    const PreparedTriangles prepared = prepare_triangles(faces);
    require(prepared.triangles.size() + prepared.degenerate + prepared.duplicate ==
                faces.triangles.size(),
            "prepared triangles not accounted for");
    for (const Triangle& t : prepared.triangles) {
      for (std::uint32_t corner : t) require(corner < faces.points.size(), "prepared corner");
    }
  } catch (const InputError&) {
  }
  return 0;
}
