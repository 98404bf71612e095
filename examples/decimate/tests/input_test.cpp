// Bad input fails cleanly: one line naming the file (and the line when there is one), exit code 2,
// nothing written. Good input keeps the file's vertex numbering, and the program writes what it
// reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "constraints_file.h"
#include "input_error.h"
#include "mesh_generator.h"
#include "mesh_io.h"

namespace decimate {
namespace {

// Returns a path in the temporary directory that no other test process uses.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "decimate_" + std::to_string(getpid()) + "_" + name;
}

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = temp_path(name);
  std::ofstream(path) << text;
  return path;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Runs the program and returns its exit code, with what it printed on each stream.
int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
  args.insert(args.begin(), "modifier-common-decimate");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out_stream, err_stream;
  const int code =
      run_command_line(static_cast<int>(argv.size()), argv.data(), out_stream, err_stream);
  if (out) *out = out_stream.str();
  if (err) *err = err_stream.str();
  return code;
}

// A square of two triangles, then a third triangle on its right: 5 vertices, 3 faces.
//   3---2---4
//   | \ |  /
//   0---1
constexpr const char* GOOD_OBJ =
    "# two squares\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 1 0\n"
    "f 1 2 3\nf 1 3 4\nf 2 5 3\n";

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file("bad.constraints", c.text);
    try {
      read_constraints(path, 5);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(path + c.error, 0), 0u) << error.what();
    }
  }
}

TEST(ConstraintsFile, ConstraintsAlreadyBrokenInTheMeshAreRefused) {
  const InputMesh input = read_mesh_file(write_file("square.obj", GOOD_OBJ));
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"diagonal is an edge", "e 4 3\ne 0 2\n", ":2: forbidden edge 0 2 is an edge"},
      {"face in either orientation", "t 0 4 2\nt 2 1 0\n",
       ":2: forbidden triangle 2 1 0 is a face"},
      {"new edge and face", "e 0 4\nt 0 1 4\nv 2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file("square.constraints", c.text);
    const ConstraintsFile file = read_constraints(path, input.mesh.n_vertices());
    try {
      check_against(file, input.mesh);
      EXPECT_STREQ(c.error, "");
    } catch (const InputError& error) {
      EXPECT_NE(std::string(error.what()).find(path + c.error), std::string::npos) << error.what();
    }
  }
}

TEST(MeshFile, MalformedFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"quad", "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n",
       ":5: a face with 4 corners: only triangle meshes can be decimated"},
      {"edge as face", "line.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n", ":3: a face needs three corners"},
      {"reference out of range", "range.obj", "v 0 0 0\nf 1 2 4\nv 1 0 0\nv 0 1 0\n",
       ":2: vertex 4 is out of range (the file has 3 vertices)"},
      {"negative reference too far", "relative.obj", "v 0 0 0\nv 1 0 0\nf -1 -2 -3\n",
       ":3: vertex reference -3 is out of range"},
      {"bad coordinate", "coordinate.obj", "v 0 0 0\nv 1 zero 0\n",
       ":2: 'zero' is not a coordinate"},
      {"no faces", "empty.obj", "v 0 0 0\n", ": the mesh has no triangles"},
      {"off quad", "quad.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n",
       ":7: a face with 4 corners"},
      {"off truncated", "short.off", "OFF\n# counts\n3 1 0\n0 0 0\n1 0 0\n",
       ":5: the file ends after 2 of 3 vertices"},
      {"off index", "index.off", "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
       ":5: vertex 3 is out of range"},
      {"off header", "header.off", "3 1 0\n", ":1: expected an OFF header"},
      {"ply quad", "quad.ply",
       "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n",
       ":14: a face with 4 corners"},
      {"stl garbage", "garbage.stl", "this is not a mesh\n", ": not an STL file"},
      {"unknown format", "mesh.xyz", "v 0 0 0\n", ": unknown mesh format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file(c.file, c.text);
    try {
      read_mesh_file(path);
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(path + c.error, 0), 0u) << error.what();
    }
  }
  EXPECT_THROW(read_mesh_file(temp_path("missing.obj")), InputError);
}

TEST(MeshFile, VerticesKeepTheFilesNumbering) {
  const InputMesh input = read_mesh_file(write_file("numbered.obj", GOOD_OBJ));
  EXPECT_TRUE(input.warnings.empty());
  ASSERT_EQ(input.mesh.n_vertices(), 5u);
  EXPECT_EQ(input.mesh.n_faces(), 3u);
  EXPECT_EQ(input.mesh.point(input.mesh.vertex_handle(1)), Mesh::Point(1, 0, 0));
  EXPECT_EQ(input.mesh.point(input.mesh.vertex_handle(4)), Mesh::Point(2, 1, 0));
}

TEST(CommandLine, BadInputWritesNothing) {
  const std::string mesh = write_file("good.obj", GOOD_OBJ);
  const std::string output = temp_path("never.obj"), map = temp_path("never.map");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {"missing mesh", {temp_path("missing.off")}, "missing.off: cannot open the mesh file"},
      {"constraint out of range",
       {mesh, "--constraints", write_file("range.constraints", "v 5\n")},
       "range.constraints:1: vertex 5 is out of range"},
      {"missing constraints",
       {mesh, "--constraints", temp_path("missing.constraints")},
       "missing.constraints: cannot open"},
      {"unknown output format", {mesh, "-o", temp_path("out.txt")}, "out.txt: unknown mesh format"},
      {"bad ratio", {mesh, "--ratio", "2"}, "--ratio takes a number from 0 to 1"},
      {"unknown option", {mesh, "--fast"}, "unknown option --fast"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    if (std::string(c.name) != "unknown output format") args.insert(args.end(), {"-o", output});
    args.insert(args.end(), {"--map", map});
    std::string err;
    EXPECT_EQ(run(args, nullptr, &err), 2);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(exists(output));
    EXPECT_FALSE(exists(map));
  }
}

TEST(CommandLine, WritesTheMeshAndTheVertexMapItReports) {
  const std::string output = temp_path("grid.off"), map = temp_path("grid.map");
  std::remove(output.c_str());
  std::remove(map.c_str());
  std::string out;
  ASSERT_EQ(run({"--grid", "20", "--ratio", "0.2", "--lock-border", "--feature-angle", "40", "-o",
                 output, "--map", map},
                &out),
            0)
      << out;
  EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;

  const InputMesh written = read_mesh_file(output);
  std::ifstream map_file(map);
  std::vector<long long> values;
  for (long long value; map_file >> value;) values.push_back(value);
  ASSERT_EQ(values.size(), 21u * 21u);
  // Every map value names a written vertex; the border corner (vertex 0) is where it was.
  for (long long value : values) {
    EXPECT_GE(value, 0);
    EXPECT_LT(value, static_cast<long long>(written.mesh.n_vertices()));
  }
  EXPECT_EQ(written.mesh.point(written.mesh.vertex_handle(static_cast<unsigned>(values[0]))),
            generate_mesh(20).point(Mesh::VertexHandle(0)));
}

}  // namespace
}  // namespace decimate
