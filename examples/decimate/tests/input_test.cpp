// The program on hostile and unusual files: bad input fails cleanly with one line naming the file
// and the place, exit code 2 and nothing written; the forms the formats allow are read, and the
// file's numbering is the one in the vertex map, the constraints and the messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "fixtures.h"
#include "generated_meshes.h"
#include "input_mesh.h"
#include "mesh_readers.h"
#include "mesh_writers.h"

namespace decimate {
namespace {

using example_fixtures::contents;
using example_fixtures::exists;
using example_fixtures::partial_files_left;
using example_fixtures::temp_path;
using example_fixtures::write_file;
using example_openmesh::build_mesh;
using example_openmesh::InputMesh;
using example_openmesh::Mesh;

// Runs the program and returns its exit code, with what it printed on each stream.
int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
  return example_fixtures::run_program(run_command_line, std::move(args), out, err);
}

template <class T>
void put(std::string& out, T value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  out.append(raw, sizeof value);
}

// A binary little-endian PLY with `declared` vertices in its header, the given points and
// triangles (int32 indices, written as given).
std::string binary_ply(std::uint64_t declared, const std::vector<float>& xyz,
                       const std::vector<std::int32_t>& corners) {
  std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                    std::to_string(declared) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(corners.size() / 3) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  for (float c : xyz) put(out, c);
  for (std::size_t i = 0; i < corners.size(); i += 3) {
    put(out, std::uint8_t{3});
    for (int k = 0; k < 3; ++k) put(out, corners[i + k]);
  }
  return out;
}

const std::vector<float> SQUARE_XYZ = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// A square of two triangles, then a third triangle on its right: 5 vertices, 3 faces.
//   3---2---4
//   | \ |  /
//   0---1
constexpr const char* GOOD_OBJ =
    "# two squares\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 1 0\n"
    "f 1 2 3\nf 1 3 4\nf 2 5 3\n";

// A flat grid of `cells` x `cells` unit squares, two triangles each, as OBJ text; triangle
// `reversed` (counted from 0), if any, written the wrong way round.
std::string grid_obj(int cells, int reversed = -1) {
  return example_fixtures::obj_text(example_fixtures::flat_grid(cells), reversed);
}

// A closed cylinder of `segments` around the z axis as OBJ text: its side in quadrilaterals, each
// cap one polygon, the bottom one written facing inwards when `inward_bottom`.
std::string cylinder_obj(int segments, bool inward_bottom = false) {
  std::string obj, side, bottom = "f", top = "f";
  for (int z = 0; z < 2; ++z) {
    for (int i = 0; i < segments; ++i) {
      const double a = 2 * M_PI * i / segments;
      obj += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " " +
             std::to_string(z) + "\n";
    }
  }
  for (int i = 0; i < segments; ++i) {
    const int a = i + 1, b = (i + 1) % segments + 1;
    side += "f " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(b + segments) + " " + std::to_string(a + segments) + "\n";
    bottom += " " + std::to_string(inward_bottom ? a : segments - i);
    top += " " + std::to_string(a + segments);
  }
  return obj + side + bottom + "\n" + top + "\n";
}

// A Moebius band of six squares, two triangles each: one triangle meets its neighbour across the
// twist the wrong way round, whichever way the others face.
std::string moebius_obj() {
  std::string obj;
  for (int side : {1, -1}) {
    for (int i = 0; i < 6; ++i) {
      const double a = M_PI * i / 3, w = 0.3 * side;
      obj += "v " + std::to_string((1 + w * std::cos(a / 2)) * std::cos(a)) + " " +
             std::to_string((1 + w * std::cos(a / 2)) * std::sin(a)) + " " +
             std::to_string(w * std::sin(a / 2)) + "\n";
    }
  }
  for (int i = 0; i < 6; ++i) {
    int top = i + 1, bottom = i + 7, next_top = i + 2, next_bottom = i + 8;
    if (i == 5) next_top = 7, next_bottom = 1;  // the twist: top meets bottom
    obj += "f " + std::to_string(top) + " " + std::to_string(bottom) + " " +
           std::to_string(next_bottom) + "\n";
    obj += "f " + std::to_string(top) + " " + std::to_string(next_bottom) + " " +
           std::to_string(next_top) + "\n";
  }
  return obj;
}

// Three triangles on the edge 0-1: the third goes onto copies of 0 and 1, and vertex 4, in no
// other face, is in it as itself.
constexpr const char* THREE_ON_AN_EDGE =
    "v 0 0 0\nv 1 0 0\nv 0.5 1 0\nv 0.5 -1 0\nv 0.5 0 1\nf 1 2 3\nf 2 1 4\nf 1 2 5\n";

TEST(BuildMesh, PreparesFacesSoThatOnlyWhatIsNonManifoldGoesOntoCopies) {
  std::string polygon = "";
  for (int i = 0; i < 2002; ++i) {
    const double a = 2 * M_PI * i / 2002;
    polygon += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
  }
  polygon += "f";
  for (int i = 1; i <= 2002; ++i) polygon += " " + std::to_string(i);
  polygon += "\n";
  struct Case {
    const char* name;
    std::string obj;
    std::size_t reoriented, copied_faces, copied_vertices, unused;
    std::size_t valence;  // the most edges at a vertex, at most
  };
  const Case cases[] = {
      {"grid", grid_obj(4), 0, 0, 0, 0, 6},
      {"a triangle reversed in a grid", grid_obj(4, 13), 1, 0, 0, 0, 6},
      {"three triangles on one edge", THREE_ON_AN_EDGE, 0, 1, 2, 0, 4},
      {"Moebius band", moebius_obj(), 0, 1, 3, 0, 6},
      {"polygon of 2002 corners", polygon, 0, 0, 0, 0, 24},
      {"cylinder, caps as polygons", cylinder_obj(200), 0, 0, 0, 0, 24},
      {"cylinder, bottom cap facing in", cylinder_obj(200, true), 198, 0, 0, 0, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InputMesh input =
        build_mesh(example_support::parse_mesh(c.obj, example_support::MeshFormat::OBJ, "m.obj"));
    EXPECT_EQ(input.reoriented_faces, c.reoriented);
    EXPECT_EQ(input.copied_faces, c.copied_faces);
    EXPECT_EQ(input.copied_vertices, c.copied_vertices);
    EXPECT_EQ(input.unused_vertices, c.unused);
    std::size_t valence = 0;
    for (Mesh::VertexHandle v : input.mesh.vertices()) {
      valence = std::max<std::size_t>(valence, input.mesh.valence(v));
    }
    EXPECT_LE(valence, c.valence);
  }
}

// Returns a mesh holding the points of `faces` and no face.
Mesh points_of(const example_support::FaceSet& faces) {
  Mesh mesh;
  for (const example_support::Point& p : faces.points) mesh.add_vertex(Mesh::Point(p[0], p[1], p[2]));
  return mesh;
}

// Surfaces added face by face in seeded orders, which make OpenMesh join fans around vertices in
// every way, and linked whole: the same faces, edges, half-edges and links; a vertex on a border
// starts its ring at the same half-edge, one inside at one of its own. What is no surface as it
// is is refused and leaves the mesh empty.
TEST(BuildMesh, LinkingASurfaceWholeBuildsWhatAddingItsFacesBuilds) {
  namespace support = example_support;
  struct Case {
    const char* name;
    support::FaceSet faces;
  };
  const Case surfaces[] = {{"pyramid grid", support::pyramid_grid(8)},
                           {"cube", support::cube_faces(3)},
                           {"double cone", support::double_cone(40)}};
  std::mt19937 random(5);
  for (const Case& c : surfaces) {
    for (int order = 0; order < 4; ++order) {
      SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(order));
      std::vector<support::Triangle> triangles = c.faces.triangles;
      if (order > 0) std::shuffle(triangles.begin(), triangles.end(), random);
      Mesh added = points_of(c.faces), linked = points_of(c.faces);
      for (const support::Triangle& t : triangles) {
        ASSERT_TRUE(added.add_face(added.vertex_handle(t[0]), added.vertex_handle(t[1]),
                                   added.vertex_handle(t[2])).is_valid());
      }
      ASSERT_TRUE(example_openmesh::link_surface(linked, triangles));
      ASSERT_EQ(linked.n_faces(), added.n_faces());
      ASSERT_EQ(linked.n_edges(), added.n_edges());
      for (Mesh::HalfedgeHandle h : added.halfedges()) {
        ASSERT_EQ(linked.to_vertex_handle(h), added.to_vertex_handle(h)) << h.idx();
        ASSERT_EQ(linked.next_halfedge_handle(h), added.next_halfedge_handle(h)) << h.idx();
        ASSERT_EQ(linked.prev_halfedge_handle(h), added.prev_halfedge_handle(h)) << h.idx();
        ASSERT_EQ(linked.face_handle(h), added.face_handle(h)) << h.idx();
      }
      for (Mesh::FaceHandle f : added.faces()) {
        ASSERT_EQ(linked.halfedge_handle(f), added.halfedge_handle(f)) << f.idx();
      }
      for (Mesh::VertexHandle v : added.vertices()) {
        const Mesh::HalfedgeHandle start = linked.halfedge_handle(v);
        if (added.is_boundary(v)) {
          ASSERT_EQ(start, added.halfedge_handle(v)) << v.idx();
        } else {
          ASSERT_EQ(linked.from_vertex_handle(start), v) << v.idx();
        }
      }
    }
  }
  support::FaceSet bow_tie = support::double_cone(8);  // two cones, one apex
  for (support::Triangle t : support::double_cone(8).triangles) {
    for (std::uint32_t& corner : t) corner = corner == 9 ? 8 : corner + 10;
    bow_tie.triangles.push_back(t);
  }
  bow_tie.points.insert(bow_tie.points.end(), bow_tie.points.begin(), bow_tie.points.end());
  support::FaceSet fin = support::double_cone(8), same_way = support::double_cone(8);
  fin.points.push_back({2, 0, 1});
  fin.triangles.push_back({1, 8, 10});  // a third triangle on the edge 1-8
  same_way.triangles.push_back({0, 1, 9});  // 0 -> 1 as the first triangle runs
  support::FaceSet open_fans = support::double_cone(8);
  open_fans.triangles.erase(open_fans.triangles.begin() + 2);  // vertex 8 on two borders
  open_fans.triangles.erase(open_fans.triangles.begin() + 5);
  const Case refused[] = {
      {"two cones at one apex", bow_tie}, {"a fin", fin}, {"two triangles one way", same_way},
      {"two open fans at a vertex", open_fans}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Mesh mesh = points_of(c.faces);
    EXPECT_FALSE(example_openmesh::link_surface(mesh, c.faces.triangles));
    EXPECT_EQ(mesh.n_edges(), 0u);
    EXPECT_EQ(mesh.n_faces(), 0u);
  }
  // Apexes in thousands of triangles: the surface is linked whole, with a fin it is added face by
  // face, the fin on copies.
  support::FaceSet cone = support::double_cone(3000);
  const InputMesh linked = build_mesh(cone);
  EXPECT_EQ(linked.mesh.n_faces(), 6000u);
  EXPECT_EQ(linked.mesh.valence(linked.mesh.vertex_handle(3000)), 3000u);
  EXPECT_EQ(linked.copied_faces, 0u);
  EXPECT_EQ(linked.origin.size(), 3002u);
  cone.points.push_back({2, 0, 1});
  cone.triangles.push_back({1, 3000, 3002});
  const InputMesh added = build_mesh(cone);
  EXPECT_EQ(added.mesh.n_faces(), 6001u);
  EXPECT_EQ(added.copied_faces, 1u);
  EXPECT_EQ(added.copied_vertices, 2u);
}

TEST(CommandLine, BadInputFailsCleanlyAndWritesNothing) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"ply declares 2^32 vertices", "huge.ply", binary_ply(4294967296ull, SQUARE_XYZ, {0, 1, 2}),
       "huge.ply: the header declares 4294967296 elements 'vertex', more than"},
      {"ply index -1", "minus.ply", binary_ply(4, SQUARE_XYZ, {0, 1, 2, 0, 2, -1}),
       "minus.ply: byte 230: face 1: vertex -1 is out of range"},
      {"ply index too large", "large.ply", binary_ply(4, SQUARE_XYZ, {0, 1, 2, 0, 2, 4}),
       "large.ply: byte 230: face 1: vertex 4 is out of range (the file has 4 vertices)"},
      {"ply nan", "nan.ply", binary_ply(4, {0, 0, 0, 1, 0, 0, 1, NAN, 0, 0, 1, 0}, {0, 1, 2}),
       "nan.ply: byte 193: vertex 2: y is not a finite number"},
      {"obj nan", "nan.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n",
       "nan.obj:3: 'nan' is not a finite number"},
      {"obj inf", "inf.obj", "v 0 0 0\nv 1 0 1e39\nv 0 1 0\nf 1 2 3\n",
       "inf.obj:2: '1e39' is not a finite number"},
      {"empty file", "empty.off", "", "empty.off: the file is empty"},
      {"no faces", "lonely.obj", "v 0 0 0\n", "lonely.obj: the file holds no face"},
      {"escape sequence", "escape.obj", "v 0 0 0\nf 1 \x1b[2J 3\n",
       "escape.obj:2: '\\x1b[2J' is not a vertex reference"},
      {"obj forward reference", "range.obj", "v 0 0 0\nf 1 2 4\nv 1 0 0\nv 0 1 0\n",
       "range.obj:2: vertex 4 is out of range (the file has 3)"},
      {"off truncated", "short.off", "OFF\n# counts\n3 1 0\n0 0 0\n1 0 0\n",
       "short.off:3: the file declares 3 vertices, more than its remaining 12 bytes"},
      {"off counts beyond the size", "counts.off", "OFF 100000 1 0\n0 0 0\n",
       "counts.off:1: the file declares 100000 vertices, more than"},
      {"stl inf", "inf.stl",
       [] {
         std::string stl(80, ' ');
         put(stl, std::uint32_t{1});
         for (float c : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, INFINITY, 1.f, 0.f}) {
           put(stl, c);
         }
         put(stl, std::uint16_t{0});
         return stl;
       }(),
       "inf.stl: byte 120: triangle 0: a coordinate is not a finite number"},
  };
  const std::string output = temp_path("never.obj"), map = temp_path("never.map");
  const std::string picture = temp_path("never.svg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file(c.file, c.bytes);
    std::string err;
    EXPECT_EQ(run({path, "-o", output, "--map", map, "--svg", picture}, nullptr, &err), 2);
    EXPECT_NE(err.find(temp_path(c.error)), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_FALSE(exists(output));
    EXPECT_FALSE(exists(map));
    EXPECT_FALSE(exists(picture));
    EXPECT_FALSE(partial_files_left());
  }
}

TEST(CommandLine, BadUsageAndOutputsFailBeforeAnyWork) {
  const std::string mesh = write_file("good.obj", GOOD_OBJ);
  const std::string output = temp_path("never.obj"), map = temp_path("never.map");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {"missing mesh", {temp_path("missing.off"), "-o", output}, "missing.off: cannot open"},
      {"constraint out of range",
       {mesh, "--constraints", write_file("range.constraints", "v 5\n"), "-o", output},
       "range.constraints:1: vertex 5 is out of range"},
      {"unknown output format", {mesh, "-o", temp_path("out.txt")}, "out.txt: unknown mesh format"},
      {"output overwrites the input", {mesh, "-o", mesh}, "would overwrite an input file"},
      {"map overwrites the input", {mesh, "-o", output, "--map", mesh},
       "would overwrite an input file"},
      {"map overwrites the constraints",
       {mesh, "--constraints", write_file("c.constraints", "v 1\n"), "--map",
        temp_path("c.constraints")},
       "would overwrite an input file"},
      {"output in a missing directory", {mesh, "-o", temp_path("nowhere/out.obj")},
       "cannot create the mesh there"},
      {"map is the output", {mesh, "-o", output, "--map", output}, "named for both"},
      {"groups are the map", {mesh, "--map", map, "--groups", map}, "named for both"},
      {"unknown engine", {mesh, "--engine", "fast"},
       "--engine takes simplifier or openmesh, not 'fast'"},
      {"forbidden edge in the mesh",
       {mesh, "--constraints", write_file("edge.constraints", "v 4\ne 2 0\n"), "-o", output},
       "edge.constraints:2: forbidden edge 2 0 is an edge of the input mesh"},
      {"forbidden triangle in the mesh",
       {mesh, "--constraints", write_file("face.constraints", "t 4 2 1\n"), "-o", output},
       "face.constraints:1: forbidden triangle 4 2 1 is a face of the input mesh"},
      {"immutable edge not in the mesh",
       {mesh, "--constraints", write_file("kept.constraints", "k 1 2\nk 3 4\n"), "-o", output},
       "kept.constraints:2: immutable edge 3 4 is not an edge of the input mesh"},
      {"bad ratio", {mesh, "--ratio", "2"}, "--ratio takes a number from 0 to 1"},
      {"bad view", {mesh, "--view", "w"}, "--view takes x, y or z, not 'w'"},
      {"odd grid", {"--grid", "5"}, "--grid takes an even cell count from 2 to 4000, not '5'"},
      {"two targets", {mesh, "--ratio", "0.5", "--vertices", "3"}, "exclude one another"},
      {"unknown option", {mesh, "--fast"}, "unknown option --fast"},
      {"two inputs", {mesh, mesh}, "more than one input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = contents(mesh);
    std::string out, err;
    EXPECT_EQ(run(c.args, &out, &err), 2);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(out, "");  // failed before decimating: no report
    EXPECT_FALSE(exists(output));
    EXPECT_EQ(contents(mesh), before);
    EXPECT_FALSE(partial_files_left());
  }
}

// Returns the lines of the vertex map at `path`.
std::vector<long long> read_map(const std::string& path) {
  std::ifstream in(path);
  std::vector<long long> values;
  for (long long value; in >> value;) values.push_back(value);
  return values;
}

TEST(CommandLine, UnusualFilesAreReadInTheFilesNumbering) {
  // A fan of 6 triangles around vertex 0 on a hexagon, as one polygon and as separate faces.
  const std::string hexagon_points =
      "0 0 0\n1 0 0\n0.5 0.8 0\n-0.5 0.8 0\n-1 0 0\n-0.5 -0.8 0\n0.5 -0.8 0\n";
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::vector<std::string> args;
    std::size_t file_vertices;
    const char* report;  // a fragment of the report
    const char* warning;  // a fragment of standard error, or ""
  };
  const Case cases[] = {
      {"off counts on the keyword line", "inline.off",
       "OFF 4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", {}, 4, "4 vertices, 2 triangles", ""},
      {"off comment before the counts, face colours", "colours.off",
       "OFF\n# made by hand\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 255 0 0\n"
       "3 0 2 3 0.5 0.5 0.5 1\n",
       {}, 4, "4 vertices, 2 triangles", ""},
      {"obj with a byte order mark and a quad", "bom.obj",
       "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", {}, 4,
       "1 of 1 faces had more than three corners", ""},
      {"polygon off", "hexagon.off", "OFF\n7 1 0\n" + hexagon_points + "6 1 2 3 4 5 6\n", {}, 7,
       "split into triangles", ""},
      {"unused vertices", "unused.obj",
       std::string(GOOD_OBJ) + "v 9 9 9\nv 8 8 8\n", {"--vertices", "4"}, 7,
       "2 vertices in no face: not counted by the target", ""},
      {"bowtie: two fans that meet at one vertex", "bowtie.obj",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv -1 0 0\nv -1 -1 0\nv 0 1 0\nv 0 -1 0\n"
       "f 1 2 3\nf 1 3 6\nf 1 4 5\nf 1 5 7\nf 1 2 6\n",
       {"--constraints", write_file("bowtie.constraints", "v 0\n")}, 7, "", ""},
      {"duplicate and degenerate faces", "duplicate.obj",
       std::string(GOOD_OBJ) + "f 3 2 1\nf 1 1 2\n", {}, 5,
       "left out: 1 degenerate triangles (a repeated vertex), 1 duplicate triangles", ""},
      {"stl output with a map", "square.obj", GOOD_OBJ, {"-o", temp_path("square.stl")}, 5, "",
       "STL keeps no vertex numbering"},
      {"a triangle reversed in a grid", "reversed.obj", grid_obj(4, 13), {}, 25,
       "1 triangles turned to face the way of their connected piece", ""},
      {"cylinder, caps as polygons facing in and out", "cylinder.obj", cylinder_obj(64, true),
       {"--ratio", "0.2"}, 128, "62 triangles turned", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write_file(c.file, c.bytes);
    const std::string map = temp_path("unusual.map");
    std::vector<std::string> args = {path, "--map", map};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out, err;
    EXPECT_EQ(run(args, &out, &err), 0) << out << err;
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    if (c.warning[0] == '\0') {
      EXPECT_EQ(err, "");
    }
    EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;
    EXPECT_EQ(read_map(map).size(), c.file_vertices);
    std::remove(map.c_str());
  }
}

TEST(CommandLine, UnusedVerticesGoUnlessConstrained) {
  const std::string path = write_file("unused.obj", std::string(GOOD_OBJ) + "v 9 9 9\nv 8 8 8\n");
  const std::string map = temp_path("unused.map"), output = temp_path("unused-out.obj");
  ASSERT_EQ(run({path, "--ratio", "1", "--map", map, "-o", output,
                 "--constraints", write_file("unused.constraints", "v 6\n")}),
            0);
  const std::vector<long long> values = read_map(map);
  ASSERT_EQ(values.size(), 7u);
  EXPECT_EQ(values[5], -1);  // unused, removed
  ASSERT_GE(values[6], 0);   // unused but constrained: kept, where it was
  const example_support::FaceSet written = example_support::read_mesh(output);
  EXPECT_EQ(written.points.size(), 6u);
  EXPECT_EQ(written.points[values[6]], (example_support::Point{8, 8, 8}));
}

TEST(CommandLine, AConstraintOnACopiedVertexHoldsForEveryCopy) {
  // Three pages of two triangles each on the edge 0-1: OpenMesh holds the third page's triangle on
  // that edge on copies of 0 and 1, and on its page vertex, in no face yet, as it is.
  std::string obj = "v 0 0 0\nv 1 0 0\n";
  std::string faces;
  for (int page = 0; page < 3; ++page) {
    const double a = page * 2.1;
    const std::string y = std::to_string(std::cos(a)), z = std::to_string(std::sin(a));
    obj += "v 0.2 " + y + " " + z + "\nv 0.9 " + y + " " + z + "\n";
    const std::string near = std::to_string(3 + 2 * page), far = std::to_string(4 + 2 * page);
    faces += (page == 1 ? "f 2 1 " : "f 1 2 ") + near + "\n";
    faces += (page == 1 ? "f 2 " + near + " " + far : "f 2 " + far + " " + near) + "\n";
  }
  const std::string path = write_file("pages.obj", obj + faces);
  const std::string map = temp_path("pages.map"), output = temp_path("pages-out.off");
  std::string out, err;
  ASSERT_EQ(run({path, "--ratio", "0", "--map", map, "-o", output, "--constraints",
                 write_file("pages.constraints", "v 0\n")},
                &out, &err),
            0)
      << out << err;
  EXPECT_NE(out.find("added on 2 copies of their corners"), std::string::npos) << out;
  const example_support::FaceSet written = example_support::read_mesh(output);
  // Vertex 0 stays, and so does its copy: two output vertices at its position.
  EXPECT_EQ(std::count(written.points.begin(), written.points.end(), example_support::Point{0, 0, 0}),
            2);
  EXPECT_EQ(read_map(map).size(), 8u);

  // A constraint on a vertex the file does not have is refused, whatever the copies inside.
  EXPECT_EQ(run({path, "--constraints", write_file("pages8.constraints", "v 8\n")}, &out, &err), 2);
  EXPECT_NE(err.find("vertex 8 is out of range (the mesh has 8 vertices)"), std::string::npos);
}

TEST(CommandLine, AVertexOnlyInACopiedFaceIsInTheOutputOnce) {
  const std::string path = write_file("three.obj", THREE_ON_AN_EDGE);
  const std::string map = temp_path("three.map"), output = temp_path("three-out.off");
  for (const bool constrained : {false, true}) {
    SCOPED_TRACE(constrained ? "v 4" : "unconstrained");
    std::vector<std::string> args = {path, "--ratio", "0", "--map", map, "-o", output};
    if (constrained) {
      args.insert(args.end(), {"--constraints", write_file("three.constraints", "v 4\n")});
    }
    std::string out, err;
    ASSERT_EQ(run(args, &out, &err), 0) << out << err;
    EXPECT_EQ(out.find("in no face"), std::string::npos) << out;
    const std::vector<long long> values = read_map(map);
    const example_support::FaceSet written = example_support::read_mesh(output);
    ASSERT_EQ(values.size(), 5u);
    ASSERT_GE(values[4], 0);
    ASSERT_LT(values[4], static_cast<long long>(written.points.size()));
    if (constrained) {
      const example_support::Point four{0.5f, 0, 1};
      EXPECT_EQ(written.points[values[4]], four);
      EXPECT_EQ(std::count(written.points.begin(), written.points.end(), four), 1);
    }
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

  const example_support::FaceSet written = example_support::read_mesh(output);
  const std::vector<long long> values = read_map(map);
  ASSERT_EQ(values.size(), 21u * 21u);
  // Every map value names a written vertex; the border corner (vertex 0) is where it was.
  for (long long value : values) {
    EXPECT_GE(value, 0);
    EXPECT_LT(value, static_cast<long long>(written.points.size()));
  }
  const Mesh::Point corner =
      example_openmesh::mesh_of(example_support::pyramid_grid(20)).point(Mesh::VertexHandle(0));
  EXPECT_EQ(written.points[values[0]], (example_support::Point{corner[0], corner[1], corner[2]}));
}

// A closed double cone whose apexes are in thousands of triangles each: the program builds it
// whole and decimates it to the target, every input vertex in the map, and its check passes. The
// OpenMesh engine re-ranks an apex's collapses after every collapse on the rim; it once judged
// each of them by a walk of the apex's ring, and took minutes on a ring of a thousand. On a
// saw-toothed rim (every other vertex drawn in) no collapse of an apex passes, and each re-ranking
// asked the topology about all of them, half a minute on a ring of a thousand.
TEST(CommandLine, DecimatesAroundApexesOfThousandsOfTriangles) {
  const struct {
    const char* engine;
    int ring;
    float teeth;  // the radius of every other ring vertex
  } cases[] = {{"simplifier", 3000, 1.0f}, {"openmesh", 1000, 1.0f}, {"openmesh", 1000, 0.7f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + (c.teeth < 1 ? ", saw-toothed" : ""));
    example_support::FaceSet cone = example_support::double_cone(c.ring);
    for (int i = 1; i < c.ring; i += 2) {
      cone.points[i][0] *= c.teeth;
      cone.points[i][1] *= c.teeth;
    }
    const std::string input = write_file(
        "cone.obj", example_support::encode_mesh({cone.points, cone.triangles, {}, {}, {}},
                                                 example_support::MeshFormat::OBJ));
    const std::string map = temp_path("cone.map");
    std::string out;
    ASSERT_EQ(run({input, "--engine", c.engine, "--ratio", "0.1", "--map", map}, &out), 0) << out;
    const std::string vertices = std::to_string(c.ring + 2);
    EXPECT_NE(out.find("input:        " + vertices + " vertices, " + std::to_string(2 * c.ring) +
                       " triangles"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("output:       " + std::to_string(c.ring / 10) + " vertices"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;
    EXPECT_EQ(read_map(map).size(), static_cast<std::size_t>(c.ring + 2));
  }
}

// Line i of the groups lists, ascending, exactly the file vertices that the vertex map sends to
// output vertex i, whichever engine decimates; a vertex in no face is in no group.
TEST(CommandLine, WritesGroupsThatInvertTheVertexMap) {
  const std::string input =
      write_file("groups.obj", example_fixtures::obj_text(example_fixtures::ridge(8)) + "v 9 9 9\n");
  for (const char* engine : {"simplifier", "openmesh"}) {
    SCOPED_TRACE(engine);
    const std::string output = temp_path("groups-out.obj"), map = temp_path("groups.map"),
                      groups = temp_path("groups.groups");
    std::string out;
    ASSERT_EQ(run({input, "--engine", engine, "--ratio", "0.2", "--feature-angle", "40", "-o",
                   output, "--map", map, "--groups", groups},
                  &out),
              0)
        << out;
    const std::vector<long long> values = read_map(map);
    const std::size_t outputs = example_support::read_mesh(output).points.size();
    std::vector<std::vector<long long>> inverse(outputs);
    for (std::size_t v = 0; v < values.size(); ++v) {
      if (values[v] >= 0) inverse.at(values[v]).push_back(static_cast<long long>(v));
    }
    EXPECT_EQ(values.back(), -1);  // the vertex in no face
    std::istringstream lines(contents(groups));
    std::vector<std::vector<long long>> written;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      written.emplace_back();
      for (long long v; in >> v;) written.back().push_back(v);
    }
    EXPECT_EQ(written, inverse);
  }
}

TEST(CommandLine, TargetsAndLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* report;
  };
  const Case cases[] = {
      {"triangle target", {"--triangles", "100"}, "output:       "},
      {"tight error bound stops early", {"--max-error", "0", "--ratio", "0.01"},
       "the error bound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--grid", "20"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    ASSERT_EQ(run(args, &out), 0) << out;
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
  }
  std::string out;
  ASSERT_EQ(run({"--grid", "20", "--triangles", "100"}, &out), 0);
  const std::size_t at = out.find(" vertices, ", out.find("output:"));
  EXPECT_LE(std::stoul(out.substr(at + 11)), 100u) << out;
}

// Decimating a grid with a locked border far down squeezes triangles flat along it. Without the
// shape guards (a normal limit of 180 degrees turns them off) the check sees them and fails the
// run; with them, nothing is flattened.
// Without the normal limit the guard alone keeps the decimation from flattening triangles, which
// the quadric module would do on this grid (the check's side of it is tested in the sweep).
TEST(CommandLine, ShapeGuardsKeepTrianglesFromFlattening) {
  for (const char* limit : {"180", "60"}) {
    SCOPED_TRACE(limit);
    std::string out, err;
    EXPECT_EQ(run({"--grid", "20", "--ratio", "0.03", "--lock-border", "--normal-limit", limit},
                  &out, &err),
              0)
        << err;
    EXPECT_NE(out.find("0 fold-overs in, 0 out"), std::string::npos) << out;
    EXPECT_NE(out.find("0 degenerate triangles in, 0 out"), std::string::npos) << out;
  }
}

// Returns the positions of the `v` lines of OBJ text, as floats.
std::vector<std::array<float, 3>> obj_positions(const std::string& obj) {
  std::vector<std::array<float, 3>> positions;
  std::istringstream lines(obj);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("v ", 0) != 0) continue;
    std::istringstream values(line.substr(2));
    std::array<float, 3> p{};
    values >> p[0] >> p[1] >> p[2];
    positions.push_back(p);
  }
  return positions;
}

// A bumpy grid at the ends of the float range is decimated as at scale 1 by both engines, and with
// OpenMesh every vertex left keeps its input position exactly.
TEST(CommandLine, DecimatesAtAnyScale) {
  const std::pair<std::string, int> cases[] = {{"openmesh", 0},   {"openmesh", 20},
                                               {"openmesh", -20}, {"simplifier", 0},
                                               {"simplifier", 20}, {"simplifier", -20}};
  for (const auto& [engine, exponent] : cases) {
    SCOPED_TRACE(engine + " " + std::to_string(exponent));
    const std::string e = "e" + std::to_string(exponent);
    std::string obj;
    for (int j = 0; j <= 11; ++j) {
      for (int i = 0; i <= 11; ++i) {
        obj += "v " + std::to_string(i) + e + " " + std::to_string(j) + e + " " +
               std::to_string((i * j) % 5) + "e" + std::to_string(exponent - 1) + "\n";
      }
    }
    for (int j = 0; j < 11; ++j) {
      for (int i = 0; i < 11; ++i) {
        const int a = j * 12 + i + 1;
        obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
               std::to_string(a + 13) + "\n";
        obj += "f " + std::to_string(a) + " " + std::to_string(a + 13) + " " +
               std::to_string(a + 12) + "\n";
      }
    }
    const std::string input = write_file("scaled" + e + ".obj", obj);
    const std::string output = temp_path("scaled_out" + engine + e + ".obj");
    std::string out, err;
    ASSERT_EQ(run({input, "-o", output, "--ratio", "0.3", "--lock-border", "--engine", engine},
                  &out, &err),
              0)
        << err;
    const auto before = obj_positions(obj);
    const auto after = obj_positions(contents(output));
    EXPECT_LE(after.size(), before.size() / 2);
    if (engine == "simplifier") continue;  // it places merged vertices anew
    for (const auto& p : after) {
      EXPECT_NE(std::find(before.begin(), before.end(), p), before.end()) << p[0] << " " << p[1];
    }
  }
}

TEST(CommandLine, DrawsInputAndOutputWithTheKeyFigures) {
  const std::string picture = temp_path("grid.svg");
  ASSERT_EQ(run({"--grid", "20", "--lock-border", "--feature-angle", "40", "--view", "y", "--svg",
                 picture}),
            0);
  const std::string svg = contents(picture);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(svg.find(">input<"), std::string::npos);
  EXPECT_NE(svg.find(">output<"), std::string::npos);
  EXPECT_NE(svg.find("441 vertices, 800 triangles -&gt; "), std::string::npos);
  EXPECT_NE(svg.find("check: ok"), std::string::npos);
  EXPECT_NE(svg.find("view along y"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#d02020\""), std::string::npos);  // the feature edges
}

}  // namespace
}  // namespace decimate
