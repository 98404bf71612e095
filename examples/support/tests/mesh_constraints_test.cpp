#include "mesh_constraints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "constraints_file.h"
#include "input_error.h"

namespace example_support {
namespace {

// File vertices 0 to 5, of which 0, 1 and 2 have 100 copies each, as a mesh built from a file with
// many non-manifold faces around them would: an entry on them stands for every combination of
// copies.
std::vector<std::uint32_t> origin_with_copies() {
  std::vector<std::uint32_t> origin{0, 1, 2, 3, 4, 5};
  for (std::uint32_t v : {0u, 1u, 2u}) origin.insert(origin.end(), 100, v);
  return origin;
}

TEST(MeshConstraints, EntriesSpreadOverCopiesWithinABound) {
  const std::vector<std::uint32_t> origin = origin_with_copies();
  const std::vector<Triangle> triangles{{3, 4, 5}};

  const FileConstraints spread =
      on_mesh(parse_constraints("v 0\ne 1 3\n", "ok.constraints", 6), origin, triangles);
  EXPECT_EQ(spread.immutable_vertices.size(), 101u);
  EXPECT_EQ(spread.forbidden_edges.size(), 101u);

  // A million triples from one line, on a mesh of 306 vertices.
  try {
    on_mesh(parse_constraints("e 0 3\nt 0 1 2\n", "c.constraints", 6), origin, triangles);
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("c.constraints:2: this forbidden triangle", 0), 0u)
        << error.what();
  }
}

}  // namespace
}  // namespace example_support
