#include "mesh_constraints.h"

#include <gtest/gtest.h>

#include <array>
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

// An immutable edge must be an edge of the mesh, and holds on the pairs of copies that are edges:
// file vertex 0 has a copy, 6, on which the second triangle takes it.
TEST(MeshConstraints, ImmutableEdgesAreEdgesOfTheMeshOnTheirCopies) {
  const std::vector<std::uint32_t> origin{0, 1, 2, 3, 4, 5, 0};
  const std::vector<Triangle> triangles{{0, 1, 2}, {6, 3, 4}};
  const FileConstraints kept =
      on_mesh(parse_constraints("k 1 0\nk 0 3\n", "ok.constraints", 6), origin, triangles);
  EXPECT_EQ(kept.immutable_edges,
            (std::vector<std::array<std::uint32_t, 2>>{{1, 0}, {6, 3}}));
  EXPECT_EQ(kept.listed.immutable_edges, 2u);
  EXPECT_EQ(kept.listed.mesh_immutable_edges, 2u);

  MeshConstraints constraints;
  add_file_constraints(parse_constraints("k 2 1\n", "ok.constraints", 6), origin, triangles,
                       constraints);
  EXPECT_EQ(constraints.immutable_edges, (std::vector<std::array<std::uint32_t, 2>>{{2, 1}}));

  try {
    on_mesh(parse_constraints("k 0 1\nk 1 3\n", "c.constraints", 6), origin, triangles);
    ADD_FAILURE() << "no error";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "c.constraints:2: immutable edge 1 3 is not an edge of the input mesh");
  }
}

}  // namespace
}  // namespace example_support
