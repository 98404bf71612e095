/*
 * Builds small meshes as face sets, turns them into OBJ text, and gives tests file helpers and a
 * way to call a program's entry point in-process. The candidate edges and triangles come from one
 * adjacency table, built from the triangles alone and searched by binary search. File names share
 * a prefix holding the process id, which the check for leftover partial files searches for again,
 * so naming and checking must change together.
 */
#include "fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "absl/strings/str_format.h"
#include "generated_meshes.h"

namespace example_fixtures {
namespace {

// Returns, for every vertex, its neighbours through the triangles' edges, ascending.
std::vector<std::vector<std::uint32_t>> rings(const std::vector<Triangle>& triangles) {
  std::vector<std::set<std::uint32_t>> sets;
  for (const Triangle& t : triangles) {
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = t[i], b = t[(i + 1) % 3];
      // The table reaches just past the highest index used. Sets keep an edge shared by two
      // triangles from being listed twice.
      if (std::max(a, b) >= sets.size()) sets.resize(std::max(a, b) + 1);
      sets[a].insert(b);
      sets[b].insert(a);
    }
  }
  std::vector<std::vector<std::uint32_t>> ring;
  for (const auto& set : sets) ring.emplace_back(set.begin(), set.end());
  return ring;
}

// Needs ascending rings, as rings() returns them, and a below ring.size().
bool adjacent(const std::vector<std::vector<std::uint32_t>>& ring, std::uint32_t a,
              std::uint32_t b) {
  return std::binary_search(ring[a].begin(), ring[a].end(), b);
}

// The prefix of this process's temporary files.
std::string prefix() { return "examples_" + std::to_string(getpid()) + "_"; }

}  // namespace

FaceSet flat_grid(int cells) {
  return example_support::square_grid(cells, [](int i, int j) {
    return Point{float(i), float(j), 0.0f};
  });
}

FaceSet ridge(int cells) {
  return example_support::square_grid(cells, [cells](int i, int j) {
    const float x = -1.0f + 2.0f * i / cells, y = -1.0f + 2.0f * j / cells;
    // The first term peaks at 0.25 on x = 0 and reaches 0 at x = +-0.25. With 8 cells, i = 3, 4, 5
    // give x = -0.25, 0, 0.25, so the creases fall on vertices.
    const float z = std::max(0.0f, 0.25f - std::abs(x)) + 0.02f * std::sin(3.0f * x + 2.0f * y);
    return Point{x, y, z};
  });
}

std::string obj_text(const FaceSet& faces, int reversed) {
  std::string obj;
  for (const Point& p : faces.points) {
    // Nine significant digits are enough for a float to read back unchanged.
    absl::StrAppendFormat(&obj, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
  }
  for (std::size_t f = 0; f < faces.triangles.size(); ++f) {
    Triangle t = faces.triangles[f];
    // The default of -1 matches no triangle. Swapping two corners turns (0, 1, 2) into (0, 2, 1),
    // the same triangle facing the other way.
    if (static_cast<int>(f) == reversed) std::swap(t[1], t[2]);
    // OBJ counts vertices from 1.
    absl::StrAppendFormat(&obj, "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
  }
  return obj;
}

std::vector<std::array<std::uint32_t, 2>> tempting_edges(const std::vector<Triangle>& triangles,
                                                         std::uint32_t stride) {
  const std::vector<std::vector<std::uint32_t>> ring = rings(triangles);
  std::vector<std::array<std::uint32_t, 2>> edges;
  for (std::uint32_t p = 0; p < ring.size(); p += stride) {
    for (std::uint32_t n : ring[p]) {
      for (std::uint32_t w : ring[p]) {
        // For triangles (0, 1, 2) and (0, 2, 3), vertex 0 has neighbours 1, 2, 3 and yields {1,
        // 3}. With stride 1, vertex 2 yields the same pair again, so callers must accept repeats.
        if (n < w && !adjacent(ring, n, w)) edges.push_back({n, w});
      }
    }
  }
  return edges;
}

std::vector<std::array<std::uint32_t, 3>> tempting_triangles(const std::vector<Triangle>& triangles,
                                                             std::uint32_t stride) {
  const std::vector<std::vector<std::uint32_t>> ring = rings(triangles);
  std::vector<std::array<std::uint32_t, 3>> made;
  for (std::size_t f = 0; f < triangles.size(); f += stride) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t p = triangles[f][k], q = triangles[f][(k + 1) % 3],
                          r = triangles[f][(k + 2) % 3];
      for (std::uint32_t n : ring[p]) {
        // In the same two triangles, p = 0 of the first gives n = 3, which touches 2 but not 1, so
        // (3, 1, 2) is made. Putting n in p's place keeps the winding.
        if (n == q || n == r || (adjacent(ring, n, q) && adjacent(ring, n, r))) continue;
        made.push_back({n, q, r});
      }
    }
  }
  return made;
}

std::string temp_path(const std::string& name) { return ::testing::TempDir() + prefix() + name; }

std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = temp_path(name);
  // The unnamed stream closes at the end of this statement, so the bytes are written out before a
  // caller opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

bool partial_files_left() {
  // Partial files start with a dot, which ls hides without -a.
  std::FILE* list = popen(("ls -a " + ::testing::TempDir() + " 2>/dev/null").c_str(), "r");
  char line[4096];
  bool found = false;
  const std::string partial = "." + prefix();
  while (list != nullptr && std::fgets(line, sizeof line, list) != nullptr) {
    if (std::string(line).rfind(partial, 0) == 0) found = true;
  }
  if (list != nullptr) pclose(list);
  return found;
}

int run_program(ProgramMain program, std::vector<std::string> args, std::string* out,
                std::string* err) {
  args.insert(args.begin(), "example-program");
  args.push_back("--quiet");
  std::vector<const char*> argv;
  // Taken after both insertions, since growing args could move the strings and leave these
  // pointers dangling.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out_stream, err_stream;
  const int code = program(static_cast<int>(argv.size()), argv.data(), out_stream, err_stream);
  if (out != nullptr) *out = out_stream.str();
  if (err != nullptr) *err = err_stream.str();
  return code;
}

}  // namespace example_fixtures
