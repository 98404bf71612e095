// The readers on small texts: what each refuses, with its line, and what each keeps.
#include <gtest/gtest.h>

#include <string>

#include "constraints_file.h"
#include "input_error.h"
#include "mesh_readers.h"
#include "mesh_writers.h"

namespace example_support {
namespace {

const char* const PLY_HEADER =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";

TEST(Readers, MalformedFilesAreRefusedWithTheirPlace) {
  struct Case {
    const char* name;
    const char* file;
    std::string text;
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
      parse_mesh(c.text, format_of(c.file), c.file);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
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
    std::size_t points, triangles, polygons;
    bool colours, texcoords, normals;
    std::size_t warnings;
  };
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
    EXPECT_EQ(faces.colours.size(), c.colours ? c.points : 0u);
    EXPECT_EQ(faces.texcoords.size(), c.texcoords ? c.points : 0u);
    EXPECT_EQ(faces.has_normals, c.normals);
    EXPECT_EQ(faces.warnings.size(), c.warnings);
  }
}

TEST(Readers, WhatTheWritersWriteReadsBackTheSame) {
  OutputMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0.1f, 1, 0}, {1, 1, 0.3f}};
  mesh.triangles = {{0, 1, 2}, {1, 3, 2}};
  mesh.colours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  mesh.texcoords = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 1}};
  mesh.normals = vertex_normals(mesh.points, mesh.triangles);
  for (MeshFormat format : {MeshFormat::OBJ, MeshFormat::OFF, MeshFormat::PLY, MeshFormat::STL}) {
    SCOPED_TRACE(name_of(format));
    const FaceSet faces = parse_mesh(encode_mesh(mesh, format), format, "written");
    EXPECT_EQ(faces.points, mesh.points);
    EXPECT_EQ(faces.triangles, mesh.triangles);
    if (format == MeshFormat::STL) continue;
    EXPECT_TRUE(faces.has_normals);
    EXPECT_EQ(faces.colours, mesh.colours);
    if (format != MeshFormat::OFF) {
      EXPECT_EQ(faces.texcoords, mesh.texcoords);
    }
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
  const ConstraintsFile file = parse_constraints("\xEF\xBB\xBFv 4 # last\r\ne 0 1\nt 2 3 4\n", "ok", 5);
  EXPECT_EQ(file.vertices.size() + file.edges.size() + file.triangles.size(), 3u);
  EXPECT_EQ(file.triangles[0].line, 3u);
}

}  // namespace
}  // namespace example_support
