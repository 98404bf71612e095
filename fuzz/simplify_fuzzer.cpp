// Decodes the input into a small mesh (positions on a coarse lattice, so that flat, folded and
// degenerate triangles are common; corners taken modulo the vertex count, so repeated corners,
// fins and touching fans are too), a set of constraints and options, simplifies it and aborts when
// the result breaks one of the engine's promises: corners in range and distinct, at most two
// triangles an edge, the map, the groups and the vertex table telling the same story, immutable
// vertices in place, no forbidden edge or triangle made.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "modifier_common/library.h"
#include "modifier_common/simplify.h"

namespace {

// Mesh, options and constraints are read in a fixed order from one byte stream, simplified once,
// and the result is compared with the decoded input. The order of the reads is the input format:
// adding or moving one changes what saved inputs mean. The checks build on each other: the
// output's edges and faces, collected while its triangles are checked, later serve the tests for
// forbidden ones. The first broken promise ends the process through fail.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Past the end this gives 0, so any input decodes to a full mesh: an empty one gives 3 vertices
  // and the single triangle (0, 0, 0).
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void fail(const char* what) {
  std::fprintf(stderr, "simplify fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialized = (vorel::TravikModifierCommonLibrary::initialize(), true);
  (void)initialized;
  Bytes bytes(data, size);
  const std::uint32_t n = 3 + bytes.next() % 40;
  std::vector<double> positions;
  // Coordinates are 0 to 3.5 in steps of 0.5, which doubles hold exactly, so coinciding points are
  // exactly equal.
  for (std::uint32_t i = 0; i < 3 * n; ++i) positions.push_back(double(bytes.next() % 8) / 2);
  const std::uint32_t triangle_count = 1 + bytes.next() % 80;
  std::vector<std::uint32_t> triangles;
  for (std::uint32_t i = 0; i < 3 * triangle_count; ++i) triangles.push_back(bytes.next() % n);

  const std::uint8_t flags = bytes.next();
  vorel::SimplifyOptions options;
  options.target = {vorel::SimplifyTarget::Kind::RATIO, double(bytes.next() % 101) / 100};
  options.lock_border = flags & 1;
  // The angle is 30 to 149 degrees, or 180 without the flag. Its byte is read only when the flag
  // is set, so the flag also shifts all later reads.
  options.feature_angle_degrees = flags & 2 ? 30.0 + bytes.next() % 120 : 180.0;
  options.feature_mode = flags & 4 ? vorel::FeatureMode::WHOLE : vorel::FeatureMode::LINES;
  options.normal_limit_degrees = 10.0 + bytes.next() % 171;
  options.record_edges = flags & 8;
  if (flags & 16) options.placement = vorel::SimplifyOptions::Placement::VOLUME;
  // The checks below read the groups and the collapses, so both are requested whatever the flags
  // say.
  options.want_groups = true;
  options.want_collapses = true;

  std::set<std::pair<std::uint32_t, std::uint32_t>> input_edges;
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    for (int c = 0; c < 3; ++c) {
      input_edges.insert(std::minmax(triangles[t + c], triangles[t + (c + 1) % 3]));
    }
  }
  vorel::ImmuableVertices immuable;
  vorel::ForbiddenEdges forbidden_edges;
  vorel::ForbiddenTriangles forbidden_triangles;
  std::vector<std::uint32_t> fixed;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> banned_edges;
  for (int k = bytes.next() % 4; k > 0; --k) {
    fixed.push_back(bytes.next() % n);
    immuable.add(fixed.back());
  }
  for (int k = bytes.next() % 8; k > 0; --k) {
    const std::uint32_t a = bytes.next() % n, b = bytes.next() % n;
    // An edge the input already has is skipped, since it could survive untouched and the last
    // checks would report it as made. A skipped pair has still used up its two bytes.
    if (a == b || input_edges.count(std::minmax(a, b))) continue;
    forbidden_edges.add({a, b});
    banned_edges.push_back({a, b});
  }
  std::array<std::uint32_t, 3> banned_triangle{bytes.next() % n, bytes.next() % n,
                                               bytes.next() % n};
  forbidden_triangles.add(banned_triangle);
  options.immuable_vertices = &immuable;
  options.forbidden_edges = &forbidden_edges;
  options.forbidden_triangles = &forbidden_triangles;

  vorel::SimplifyMesh mesh;
  mesh.positions_double = positions.data();
  mesh.vertex_count = n;
  mesh.triangles = triangles.data();
  mesh.triangle_count = triangle_count;
  vorel::Simplifier engine;
  // The engine must outlive this call, because its vertex table is queried below. The mesh and the
  // options point into local vectors and lists, which have to stay unchanged until it returns.
  const vorel::SimplifyResult result = engine.simplify(mesh, options);

  const std::size_t out = result.positions.size() / 3;
  if (result.kept_vertices.size() != out || result.vertex_map.size() != n) fail("sizes");
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  std::set<std::array<std::uint32_t, 3>> faces;
  for (std::size_t t = 0; t < result.triangles.size(); t += 3) {
    std::array<std::uint32_t, 3> c{result.triangles[t], result.triangles[t + 1],
                                   result.triangles[t + 2]};
    for (std::uint32_t v : c) {
      if (v >= out) fail("corner out of range");
    }
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) fail("repeated corner");
    for (int i = 0; i < 3; ++i) {
      // The smaller index goes first, so both directions of an edge share one count; a third
      // triangle on it raises the count to 3.
      if (++edges[std::minmax(c[i], c[(i + 1) % 3])] > 2) fail("edge of three triangles");
    }
    std::sort(c.begin(), c.end());
    faces.insert(c);
  }
  // The map, the table and the reported collapses.
  std::map<vorel::index_type, vorel::index_type> parent;
  for (const auto& [removed, kept] : result.collapses) parent[removed] = kept;
  std::vector<std::uint32_t> group_size(out, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    vorel::index_type v = i;
    // Follows the chain of collapses to the vertex that survived: with 4 into 2 and then 2 into 9,
    // vertex 4 ends at 9.
    for (auto it = parent.find(v); it != parent.end(); it = parent.find(v)) v = it->second;
    const std::int64_t o = result.vertex_map[i];
    const std::optional<vorel::index_type> table = engine.updated_vertex(i);
    if (o < 0) {
      if (table) fail("removed in the map, alive in the table");
      continue;
    }
    if (std::size_t(o) >= out) fail("map out of range");
    // An empty table entry also compares unequal to v, so a vertex alive in the map but removed in
    // the table fails here.
    if (result.kept_vertices[o] != v || table != v) fail("map, table and collapses disagree");
    ++group_size[o];
  }
  for (std::size_t o = 0; o < out; ++o) {
    // Group o occupies the entries from offset o up to offset o + 1, so offsets 0, 3, 5 mean
    // groups of 3 and 2. Its length must match the number of input vertices mapped to o.
    if (result.group_offsets[o + 1] - result.group_offsets[o] != group_size[o]) fail("groups");
    for (std::uint32_t k = result.group_offsets[o]; k < result.group_offsets[o + 1]; ++k) {
      if (result.vertex_map[result.group_vertices[k]] != std::int64_t(o)) fail("group member");
    }
  }
  // The constraints.
  for (std::uint32_t v : fixed) {
    const std::int64_t o = result.vertex_map[v];
    if (o < 0) continue;  // in no triangle, and no constraint on it kept it: it is in none still
    if (result.kept_vertices[o] != v) fail("immutable vertex merged away");
    for (int c = 0; c < 3; ++c) {
      // Compared without a tolerance: the output must hold the very value that was given.
      if (result.positions[3 * o + c] != positions[3 * v + c]) fail("immutable vertex moved");
    }
  }
  for (const auto& [a, b] : banned_edges) {
    const std::int64_t oa = result.vertex_map[a], ob = result.vertex_map[b];
    // If both ends merged into one vertex the lookup finds nothing, because triangles with a
    // repeated corner have already failed.
    if (oa >= 0 && ob >= 0 && edges.count(std::minmax(std::uint32_t(oa), std::uint32_t(ob)))) {
      fail("forbidden edge made");
    }
  }
  std::array<std::int64_t, 3> mapped;
  for (int c = 0; c < 3; ++c) mapped[c] = result.vertex_map[banned_triangle[c]];
  if (std::all_of(mapped.begin(), mapped.end(), [](std::int64_t o) { return o >= 0; })) {
    std::array<std::uint32_t, 3> face{std::uint32_t(mapped[0]), std::uint32_t(mapped[1]),
                                      std::uint32_t(mapped[2])};
    std::sort(face.begin(), face.end());
    std::array<std::uint32_t, 3> given = banned_triangle;
    std::sort(given.begin(), given.end());
    // Unlike the edges, the forbidden triangle was added without looking at the input. One that
    // was there from the start may survive, so it does not count as made. Sorting makes the
    // comparison ignore corner order.
    const bool in_input = [&] {
      for (std::size_t t = 0; t < triangles.size(); t += 3) {
        std::array<std::uint32_t, 3> c{triangles[t], triangles[t + 1], triangles[t + 2]};
        std::sort(c.begin(), c.end());
        if (c == given) return true;
      }
      return false;
    }();
    // A face whose corners merged has a repeated index and so matches no output triangle.
    if (!in_input && faces.count(face)) fail("forbidden triangle made");
  }
  return 0;
}
