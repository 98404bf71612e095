// The readers on small texts: what each refuses, with its line, and what each keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "constraints_file.h"
#include "input_error.h"
#include "mesh_readers.h"
#include "mesh_writers.h"

namespace example_support {
namespace {

// Feeds small in-memory texts to the mesh parsers and the constraints parser, and checks the mesh
// writers by encoding a mesh and either parsing it again or looking at its bytes. Most tests are
// tables of cases walked in a loop, with SCOPED_TRACE naming the failing entry. Refusals are
// checked by catching InputError and comparing its message, which starts with the file name and
// then the place. Only the test of path kinds touches the file system. The tests share no mutable
// state, just this header text and the binary PLY builder, so they can run in any order.
const char* const PLY_HEADER =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";

// A binary PLY triangle whose face element also has a list 'flags' holding `flags`.
std::string binary_ply_with_flags(const std::vector<std::uint8_t>& flags) {
  // The body that follows must match this header byte for byte: with flags {7} it takes 36 bytes
  // of positions, 13 of corners and 2 of flags, 51 in all.
  std::string text =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
      "property float y\nproperty float z\nelement face 1\n"
      "property list uchar int vertex_indices\nproperty list uchar uchar flags\nend_header\n";
  // Appends a value's raw bytes, as many as its type has, in the host's byte order, which must
  // therefore be little-endian to agree with the header. The argument's type decides the width,
  // hence the explicit types at the calls: a plain 3 would go in as a four-byte int and shift
  // everything after it.
  const auto put = [&](auto value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    text.append(raw, sizeof value);
  };
  for (float c : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) put(c);
  // A PLY list is its length followed by its items: one uchar here, then three four-byte corners.
  put(std::uint8_t{3});
  for (std::int32_t corner : {0, 1, 2}) put(corner);
  // The length is stored in one byte, so `flags` can have at most 255 entries; 256 would be
  // written as 0. An empty list still writes this byte, and the face record ends with it.
  put(static_cast<std::uint8_t>(flags.size()));
  for (std::uint8_t flag : flags) put(flag);
  return text;
}

TEST(Readers, MalformedFilesAreRefusedWithTheirPlace) {
  struct Case {
    const char* name;
    const char* file;
    // A std::string and not a C string, because the binary STL cases contain zero bytes, at the
    // first of which a C string would end.
    std::string text;
    // What must follow the file name: a line number between colons where the fault has a line, or
    // just a colon and the words where it concerns the file as a whole.
    const char* error;
  };
  const Case cases[] = {
      {"edge as face", "line.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n",
       ":3: a face needs at least three corners, found 2"},
      {"negative reference too far", "relative.obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\n",
       ":3: vertex reference -3 is out of range"},
      {"bad coordinate", "coordinate.obj", "v 0 0 0\nv 1 zero 0\n", ":2: 'zero' is not a number"},
      {"texture reference out of range", "tex.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
       ":5: texture coordinate 2 is out of range (the file has 1)"},
      {"off index", "index.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
       ":5: vertex 3 is out of range"},
      {"off negative index", "minus.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 -1\n",
       ":5: '-1' is not a vertex index"},
      {"off header", "header.off", "3 1 0\n", ":1: expected an OFF header"},
      {"off fewer corners than declared", "corners.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n",
       ":5: a face of 4 corners lists 3"},
      {"off lines after the faces", "extra.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 2\n",
       ":6: more lines than the 3 vertices and 1 faces declared"},
      {"binary off", "binary.off", "OFF BINARY\n", ":1: binary OFF is not read"},
      {"ply index", "index.ply", std::string(PLY_HEADER) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 4\n",
       ":14: face 0: vertex 4 is out of range"},
      {"ply negative index", "minus.ply", std::string(PLY_HEADER) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 -1\n",
       ":14: face 0: vertex -1 is out of range"},
      {"ply short vertex line", "short.ply", std::string(PLY_HEADER) + "0 0 0\n1 0\n1 1 0\n0 1 0\n3 0 1 2\n\n\n",
       ":11: the line holds fewer values"},
      {"ply inf", "inf.ply", std::string(PLY_HEADER) + "0 0 0\n1 0 inf\n1 1 0\n0 1 0\n3 0 1 2\n",
       ":11: vertex 1: z is not a finite number"},
      {"ply hexadecimal", "hex.ply", std::string(PLY_HEADER) + "0 0 0\n1 0 0x1p0\n1 1 0\n0 1 0\n3 0 1 2\n",
       ":11: '0x1p0' is not a decimal number"},
      {"ply second vertex element", "twice.ply",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
       "property float z\nelement vertex 1\nproperty float x\n",
       ":7: a second 'vertex' element"},
      {"ply second face element", "faces.ply",
       std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                   "element face 1\n"),
       ":9: a second 'face' element"},
      {"ply negative count", "count.ply", "ply\nformat ascii 1.0\nelement vertex -3\n",
       ":3: '-3' is not an element count (a count can't be negative)"},
      {"ply negative corner count", "corners.ply",
       std::string(PLY_HEADER) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n-1 0 1 2\n",
       ":14: face 0: a corner count of -1"},
      {"ply count beyond the file", "huge.ply",
       "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\nproperty float x\n"
       "property float y\nproperty float z\nend_header\n",
       ": the header declares 1000000000 elements 'vertex', more than the file's 0 remaining bytes can hold"},
      {"off one vertex more than the file holds", "five.off",
       "OFF\n5 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0",
       ":2: the file declares 5 vertices, more than its remaining 23 bytes can hold"},
      {"off face of two corners", "two.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2 0 1",
       ":6: a face needs at least three corners, found 2"},
      {"coff alpha not a number", "alpha.off",
       "COFF\n3 1 0\n0 0 0 255 0 0 garbage\n1 0 0 0 255 0 255\n0 1 0 0 0 255 255\n3 0 1 2\n",
       ":3: 'garbage' is not a number"},
      {"obj hexadecimal coordinate", "hex.obj", "v 0x10 0 0\n", ":1: '0x10' is not a decimal number"},
      {"obj most negative reference", "min.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -9223372036854775808 2 3\n",
       ":4: vertex reference -9223372036854775808 is out of range (3 listed so far)"},
      {"obj reference beyond 64 bits", "big.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 18446744073709551616 2 3\n",
       ":4: '18446744073709551616' is not a vertex reference"},
      {"stl normal not numbers", "normal.stl",
       "solid x\nfacet normal a b c\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
       "endloop\nendfacet\nendsolid x\n",
       ":2: 'a' is not a number"},
      {"stl binary of the wrong size with a 'solid' header", "solid.stl",
       "solid" + std::string(75, ' ') + std::string("\x02\0\0\0", 4) + std::string(50, '\0'),
       ": starts with 'solid' but holds binary data: a binary STL file of the wrong size (134 "
       "bytes; its count of 2 triangles takes 184)"},
      {"ply no end", "end.ply", "ply\nformat ascii 1.0\nelement vertex 1\n",
       ":3: the header has no end_header"},
      {"ply escapes a bad line", "bad.ply", "ply\nformat ascii 1.0\n\x07\x1b[0m hello\n",
       ":3: unknown header line '\\x07\\x1b[0m hello'"},
      {"stl garbage", "garbage.stl", "this is not a mesh\n", ":1: not an STL file"},
      {"stl truncated binary", "short.stl", std::string(80, 's') + std::string("\x02\0\0\0", 4) +
       std::string(50, '\0'), ":1: not an STL file"},
      {"stl text without endsolid", "open.stl",
       "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
       "endloop\nendfacet\n",
       ":8: the file ends before 'endsolid'"},
      {"unknown format", "mesh.xyz", "v 0 0 0\n", ": unknown mesh format"},
      {"a dot in the directory only", "dir.obj/mesh", "v 0 0 0\n", ": unknown mesh format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Both calls are inside the try, so the unknown-format cases pass whichever of the two
      // throws. For dir.obj/mesh the format has to come from the last path component, not from the
      // last dot.
      parse_mesh(c.text, format_of(c.file), c.file);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      // With a start position of 0, rfind can match only at the beginning, which makes this a
      // prefix test: the message may go on after the expected words, but the file name, the line
      // and those words must be exact.
      EXPECT_EQ(std::string(error.what()).rfind(std::string(c.file) + c.error, 0), 0u)
          << error.what();
    }
  }
}

TEST(Readers, KeepPositionsFacesAndPerVertexAttributes) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    // `triangles` counts them after splitting and `polygons` counts the faces that had to be
    // split: the pentagon gives 5 - 2 = 3 triangles and 1 polygon, and a file of plain triangles
    // gives 0 polygons.
    std::size_t points, triangles, polygons;
    bool colours, texcoords, normals;
    // In t2.obj vertex 2 is used with texture coordinate 2 in one face and 4 in the other. One
    // value per vertex can't hold both, so the coordinates are dropped for the whole mesh and one
    // warning says so.
    std::size_t warnings;
  };
  // The files of minimal lines are the accepted side of the size check that refuses five.off:
  // their last line has no newline, and they must still pass. The text STL lists six corners, of
  // which (1, 0, 0) comes twice and (0, 1, 0) once more as (-0, 1, 0), leaving 4 points. A STCNOFF
  // line has 11 values: position, normal, colour, then texture coordinates. In the binary PLY
  // cases the reader has to step over the flags list, even an empty one.
  const Case cases[] = {
      {"obj, consistent corner texcoords", "t.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
       "f 1/1 2/2 3/3\nf 2/2 4/4 3/3\n",
       4, 2, 0, false, true, false, 0},
      {"obj, a vertex with two texcoords", "t2.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
       "f 1/1 2/2 3/3\nf 2/4 4/4 3/3\n",
       4, 2, 0, false, false, false, 1},
      {"obj, vertex colours and normals, negative references", "c.obj",
       "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nvn 0 0 1\nf -3//1 -2//1 -1//1\n",
       3, 1, 0, true, false, true, 0},
      {"obj pentagon", "p.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 0.5 0\nf 1 2 3 4 5\n",
       5, 3, 1, false, false, false, 0},
      {"coff with normals and texcoords", "c.off",
       "STCNOFF\n3 1 0\n0 0 0 0 0 1 255 0 0 0 0\n1 0 0 0 0 1 0 255 0 1 0\n"
       "0 1 0 0 0 1 0 0 255 0 1\n3 0 1 2\n",
       3, 1, 0, true, true, true, 0},
      {"ply with colour and texcoords", "c.ply",
       "ply\nformat ascii 1.0\ncomment hi\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
       "property float s\nproperty float t\nelement face 1\nproperty list uchar uint vertex_indices\n"
       "property uchar flags\nend_header\n0 0 0 1 2 3 0 0\n1 0 0 4 5 6 1 0\n0 1 0 7 8 9 0 1\n3 0 1 2 7\n",
       3, 1, 0, true, true, false, 0},
      {"off tetrahedron of minimal lines without a final newline", "tetrahedron.off",
       "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3",
       4, 4, 0, false, false, false, 0},
      {"one-face ascii ply of minimal lines without a final newline", "one.ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 0\n1 0 0\n0 1 0\n3 0 1 2",
       3, 1, 0, false, false, false, 0},
      {"binary ply, a flags list of one", "flag.ply", binary_ply_with_flags({7}),
       3, 1, 0, false, false, false, 0},
      {"binary ply, an empty flags list", "flags.ply", binary_ply_with_flags({}),
       3, 1, 0, false, false, false, 0},
      {"obj comments after data", "comments.obj",
       "v 0 0 0 # origin\nv 1 0 0\nv 0 1 0#no space\nf 1 2 3 # the face\n",
       3, 1, 0, false, false, false, 0},
      {"obj line continuations", "continued.obj",
       "v 0 0 \\\n0\nv 1 \\\r\n0 \\\n 0\nv 0 1 0\nf 1 \\ # a comment\n 2 3\n",
       3, 1, 0, false, false, false, 0},
      {"text stl, shared positions and -0", "s.stl",
       "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
       "endfacet\nfacet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex -0 1 0\n"
       "endloop\nendfacet\nendsolid s\n",
       4, 2, 0, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceSet faces = parse_mesh(c.text, format_of(c.file), c.file);
    EXPECT_EQ(faces.points.size(), c.points);
    EXPECT_EQ(faces.triangles.size(), c.triangles);
    EXPECT_EQ(faces.polygons, c.polygons);
    // An attribute is there for every vertex or not at all, so the size is either the point count
    // or 0.
    EXPECT_EQ(faces.colours.size(), c.colours ? c.points : 0u);
    EXPECT_EQ(faces.texcoords.size(), c.texcoords ? c.points : 0u);
    EXPECT_EQ(faces.has_normals, c.normals);
    EXPECT_EQ(faces.warnings.size(), c.warnings);
  }
}

TEST(Readers, OnlyFilesAndPipesAreRead) {
  // The process id keeps test processes running at the same time apart. Both names end in .obj, so
  // an unknown extension can't be the reason for the refusal.
  const std::string directory = ::testing::TempDir() + "readers_" + std::to_string(getpid()) + ".obj";
  const std::string device = ::testing::TempDir() + "readers_" + std::to_string(getpid()) + "_zero.obj";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // /dev/zero never comes to an end, so a reader that went by the name alone and read to the end
  // of the file would not return. The link also shows that the kind checked is that of the link's
  // target.
  ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
  const struct {
    // A reference to one of the two strings above, which outlive the table.
    const std::string& path;
    const char* error;
  } cases[] = {{directory, "the mesh path names a directory, not a file"},
               {device, "the mesh path names a device or socket, not a file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      read_mesh(c.path);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      // Compared whole, unlike in the tables of malformed texts: the path, a colon and the reason,
      // with no line number.
      EXPECT_EQ(std::string(error.what()), c.path + ": " + c.error);
    }
  }
  // The failures above are not fatal, so the loop runs on to this clean-up. unlink removes the
  // link itself and leaves the device alone.
  rmdir(directory.c_str());
  unlink(device.c_str());
}

TEST(Readers, WhatTheWritersWriteReadsBackTheSame) {
  OutputMesh mesh;
  // 0.1f and 0.3f have no short exact decimal form, so the text formats must write enough digits
  // to give back the same float. The four positions differ, because the STL reader merges equal
  // ones.
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0.1f, 1, 0}, {1, 1, 0.3f}};
  // The corners first appear in the order 0, 1, 2, 3. STL stores positions without indices, so the
  // numbering can come back the same only because it already follows that order; keep this when
  // changing the mesh.
  mesh.triangles = {{0, 1, 2}, {1, 3, 2}};
  // Twelve different values, so a swapped channel or vertex would show.
  mesh.colours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  mesh.texcoords = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 1}};
  mesh.normals = vertex_normals(mesh.points, mesh.triangles);
  for (MeshFormat format : {MeshFormat::OBJ, MeshFormat::OFF, MeshFormat::PLY, MeshFormat::STL}) {
    SCOPED_TRACE(name_of(format));
    const FaceSet faces = parse_mesh(encode_mesh(mesh, format), format, "written");
    EXPECT_EQ(faces.points, mesh.points);
    EXPECT_EQ(faces.triangles, mesh.triangles);
    // STL keeps none of the per-vertex attributes, so only its points and triangles are compared.
    if (format == MeshFormat::STL) continue;
    // Only the presence of normals is checked, not their values.
    EXPECT_TRUE(faces.has_normals);
    EXPECT_EQ(faces.colours, mesh.colours);
    EXPECT_EQ(faces.texcoords, mesh.texcoords);
  }
}

// Binary STL stores a normal per facet: at coordinates near the float range it is still a unit
// vector, not NaN.
TEST(Writers, StlNormalsOfHugeTrianglesAreUnitVectors) {
  // The cross product here is (0, -2s^2, 4s^2) for scale s. At 1e20 that is already about 1e40,
  // beyond the float limit of about 3.4e38, though the coordinates and their differences still fit
  // at 1e38. Scaled to unit length it is about (0, -0.447, 0.894) at every scale.
  for (float scale : {1.0f, 1e20f, 1e38f}) {
    SCOPED_TRACE(scale);
    OutputMesh mesh;
    mesh.points = {{-scale, -scale, 0}, {scale, -scale, 0}, {0, scale, scale}};
    mesh.triangles = {{0, 1, 2}};
    const std::string stl = encode_mesh(mesh, MeshFormat::STL);
    // 80 bytes of header and 4 of triangle count come before the first facet, which begins with
    // its normal, three floats of 4 bytes. The check is fatal because the copy below would
    // otherwise read past the end.
    ASSERT_GE(stl.size(), 84u + 12u);
    float normal[3];
    std::memcpy(normal, stl.data() + 84, sizeof normal);
    const double length = std::sqrt(double{normal[0]} * normal[0] + double{normal[1]} * normal[1] +
                                     double{normal[2]} * normal[2]);
    // A NaN fails this too, since no comparison with it holds.
    EXPECT_NEAR(length, 1.0, 1e-6);
    EXPECT_NEAR(normal[0], 0.0f, 1e-6);
  }
}

TEST(Writers, NameEachAttributeTheFormatDrops) {
  OutputMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.triangles = {{0, 1, 2}};
  // With no attributes set there is nothing to lose, so even STL reports nothing.
  for (MeshFormat format : {MeshFormat::OBJ, MeshFormat::OFF, MeshFormat::PLY, MeshFormat::STL}) {
    EXPECT_TRUE(dropped_attributes(mesh, format, "out").empty()) << name_of(format);
  }
  mesh.texcoords = {{0, 0}, {1, 0}, {0, 1}};
  // Comparing the whole list shows that there is exactly one message and that it starts with the
  // name passed in.
  EXPECT_EQ(dropped_attributes(mesh, MeshFormat::STL, "out.stl"),
            std::vector<std::string>{
                "out.stl: STL holds no texture coordinates; the input's are dropped"});
  // The texture coordinates are still set, so two attributes are now lost. Only the number of
  // messages is checked, leaving their order and wording open.
  mesh.colours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  EXPECT_EQ(dropped_attributes(mesh, MeshFormat::STL, "out.stl").size(), 2u);
  for (MeshFormat format : {MeshFormat::OBJ, MeshFormat::OFF, MeshFormat::PLY}) {
    EXPECT_TRUE(dropped_attributes(mesh, format, "out").empty()) << name_of(format);
  }
}

TEST(ConstraintsFile, MalformedLinesNameTheirLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"unknown entry", "v 1\n# fine\nx 1 2\n", ":3: unknown entry 'x'"},
      {"too few indices", "\ne 1\n", ":2: 'e' takes 2 vertices, found 1"},
      {"too many indices", "t 0 1 2 3\n", ":1: 't' takes 3 vertices, found 4"},
      {"not a number", "v 1\nv one\n", ":2: 'one' is not a vertex index"},
      {"negative", "v -1\n", ":1: '-1' is not a vertex index"},
      {"out of range", "e 0 4\ne 0 5\n", ":2: vertex 5 is out of range (the mesh has 5 vertices)"},
      {"repeated", "t 1 2 1\n", ":1: vertex 1 is repeated"},
      {"escaped", "v \x1b[1m\n", ":1: '\\x1b[1m' is not a vertex index"},
      {"immutable edge of one vertex", "v 0\nk 3\n", ":2: 'k' takes 2 vertices, found 1"},
      {"immutable edge of three", "k 0 1 2\n", ":1: 'k' takes 2 vertices, found 3"},
      {"immutable edge repeating its end", "k 2 2\n", ":1: vertex 2 is repeated"},
      {"immutable edge out of range", "k 0 1\nk 5 0\n",
       ":2: vertex 5 is out of range (the mesh has 5 vertices)"},
      {"immutable edge not a number", "k 0 1.5\n", ":1: '1.5' is not a vertex index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_constraints(c.text, "c.constraints", 5);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(std::string("c.constraints") + c.error, 0), 0u)
          << error.what();
    }
  }
  // The accepted text begins with a UTF-8 byte order mark and has a trailing comment and a CR LF
  // ending on its first line; none of them may disturb the entries or the line count.
  const ConstraintsFile file =
      parse_constraints("\xEF\xBB\xBFv 4 # last\r\ne 0 1\nt 2 3 4\nk 3 1\n", "ok", 5);
  // Immutable edges are kept in a list of their own, so the 'k' line adds nothing to this sum.
  EXPECT_EQ(file.vertices.size() + file.edges.size() + file.triangles.size(), 3u);
  EXPECT_EQ(file.triangles[0].line, 3u);
  ASSERT_EQ(file.immutable_edges.size(), 1u);
  // The ends stay in the order written, 3 then 1, not sorted.
  EXPECT_EQ(file.immutable_edges[0].vertices, (std::array<std::uint32_t, 2>{3, 1}));
  EXPECT_EQ(file.immutable_edges[0].line, 4u);
}

}  // namespace
}  // namespace example_support
