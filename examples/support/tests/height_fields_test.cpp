// The generated height fields: their heights, and their files as the readers read them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "height_fields.h"
#include "mesh_readers.h"

namespace example_support {
namespace {

TEST(HeightFields, ModularHeightsFollowTheirFormula) {
  const HeightField field = modular_field(20, 0.05, 0.1);
  ASSERT_EQ(field.heights.size(), 21u * 21u);
  struct Case {
    int i, j;
    double z;
  };
  // (i * j) mod 7: 0 on the axes and on multiples of 7, 6 at (2, 10), 1 at (3, 5).
  for (const Case& c : {Case{0, 13, 0.0}, Case{7, 3, 0.0}, Case{2, 10, 0.6 / 7}, Case{3, 5, 0.1 / 7},
                        Case{20, 20, 0.1 * 1 / 7}}) {
    SCOPED_TRACE(testing::Message() << c.i << ", " << c.j);
    EXPECT_DOUBLE_EQ(field.heights[c.j * 21 + c.i], c.z);
  }
}

TEST(HeightFields, RandomHeightsRepeatWithTheirSeedAndStayInRange) {
  const HeightField field = random_field(8, 0.05, 0.1, 4);
  EXPECT_EQ(field.heights, random_field(8, 0.05, 0.1, 4).heights);
  EXPECT_NE(field.heights, random_field(8, 0.05, 0.1, 5).heights);
  for (double z : field.heights) EXPECT_TRUE(z >= 0.0 && z < 0.1) << z;
}

TEST(HeightFields, FilesReadBackAsQuadsOnTheField) {
  const HeightField field = random_field(6, 0.25, 1.0, 9);
  struct Case {
    const char* name;
    std::string text;
    MeshFormat format;
  };
  const Case cases[] = {{"field.obj", field_as_obj(field), MeshFormat::OBJ},
                        {"field.off", field_as_off(field), MeshFormat::OFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceSet faces = parse_mesh(c.text, c.format, c.name);
    EXPECT_EQ(faces.faces, 36u);
    EXPECT_EQ(faces.polygons, 36u);
    EXPECT_EQ(faces.triangles.size(), 72u);
    ASSERT_EQ(faces.points.size(), 49u);
    // Vertex (i, j) = (4, 5) is the 5 * 7 + 4 = 39th.
    EXPECT_FLOAT_EQ(faces.points[39][0], 1.0f);
    EXPECT_FLOAT_EQ(faces.points[39][1], 1.25f);
    EXPECT_FLOAT_EQ(faces.points[39][2], static_cast<float>(field.heights[39]));
    // The first quad runs counter-clockwise seen from above: its first triangle faces up.
    const Triangle& t = faces.triangles[0];
    const auto& a = faces.points[t[0]];
    const auto& b = faces.points[t[1]];
    const auto& d = faces.points[t[2]];
    EXPECT_GT((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]), 0.0f);
  }
}

}  // namespace
}  // namespace example_support
