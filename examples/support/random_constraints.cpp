#include "random_constraints.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"

namespace example_support {
namespace {

using Edge = std::array<std::uint32_t, 2>;

Edge edge(std::uint32_t a, std::uint32_t b) { return {std::min(a, b), std::max(a, b)}; }

// The mesh as the drawing needs it: its edges, in a fixed order, and the vertices in faces.
struct Drawn {
  std::vector<Edge> edges;
  absl::flat_hash_set<Edge> is_edge;
  std::vector<std::uint32_t> vertices;
};

Drawn drawn_from(const std::vector<Triangle>& triangles) {
  Drawn mesh;
  absl::flat_hash_set<std::uint32_t> in_face;
  for (const Triangle& t : triangles) {
    for (int i = 0; i < 3; ++i) {
      const Edge e = edge(t[i], t[(i + 1) % 3]);
      if (mesh.is_edge.insert(e).second) mesh.edges.push_back(e);
      if (in_face.insert(t[i]).second) mesh.vertices.push_back(t[i]);
    }
  }
  return mesh;
}

// Draws `count` distinct sorted tuples of N vertices of which no two share an edge of the mesh.
template <std::size_t N>
std::vector<std::array<std::uint32_t, N>> draw_apart(const Drawn& mesh, std::size_t count,
                                                     std::mt19937& random, const char* kind) {
  std::vector<std::array<std::uint32_t, N>> drawn;
  absl::flat_hash_set<std::array<std::uint32_t, N>> seen;
  if (mesh.vertices.empty() && count > 0) {
    throw std::invalid_argument(absl::StrCat("the mesh has no vertex in a face for ", kind));
  }
  std::uniform_int_distribution<std::size_t> pick(0, mesh.vertices.empty() ? 0
                                                                          : mesh.vertices.size() - 1);
  for (std::size_t tries = 0; drawn.size() < count; ++tries) {
    if (tries >= 100 * count) {
      throw std::invalid_argument(absl::StrCat("found only ", drawn.size(), " of ", count, " ",
                                               kind, " in ", tries, " draws"));
    }
    std::array<std::uint32_t, N> tuple;
    for (std::uint32_t& v : tuple) v = mesh.vertices[pick(random)];
    std::sort(tuple.begin(), tuple.end());
    bool apart = std::adjacent_find(tuple.begin(), tuple.end()) == tuple.end();
    for (std::size_t i = 0; apart && i < N; ++i) {
      for (std::size_t j = i + 1; apart && j < N; ++j) {
        apart = !mesh.is_edge.contains(edge(tuple[i], tuple[j]));
      }
    }
    if (apart && seen.insert(tuple).second) drawn.push_back(tuple);
  }
  return drawn;
}

// Throws when `count` entries of `kind` are more than the mesh can hold, `most`, before any draw:
// the draws would otherwise go on for a hundred per entry asked, and the entries fill memory.
void check_count(std::size_t count, std::uint64_t most, const char* kind) {
  if (count > most) {
    throw std::invalid_argument(
        absl::StrCat("the mesh can hold at most ", most, " ", kind, ", not ", count));
  }
}

}  // namespace

std::string random_constraints(const std::vector<Triangle>& triangles,
                               const RandomConstraintCounts& counts, std::uint32_t seed) {
  const Drawn mesh = drawn_from(triangles);
  const std::uint64_t v = mesh.vertices.size();
  const std::uint64_t per_vertex = MAX_ENTRIES_PER_VERTEX * v;
  check_count(counts.forbidden_edges, std::min(per_vertex, v * (v - 1) / 2 - mesh.edges.size()),
              "forbidden edges");
  check_count(counts.forbidden_triangles,
              std::min(per_vertex, v < 3 ? 0 : v * (v - 1) / 2 * (v - 2) / 3),
              "forbidden triangles");
  check_count(counts.immutable_edges, mesh.edges.size(), "immutable edges");
  std::mt19937 random(seed);
  std::string text;
  for (const auto& [a, b] : draw_apart<2>(mesh, counts.forbidden_edges, random, "forbidden edges")) {
    absl::StrAppend(&text, "e ", a, " ", b, "\n");
  }
  for (const auto& [a, b, c] :
       draw_apart<3>(mesh, counts.forbidden_triangles, random, "forbidden triangles")) {
    absl::StrAppend(&text, "t ", a, " ", b, " ", c, "\n");
  }
  // A partial shuffle: the first `immutable_edges` of the mesh's edges after it are the drawn ones.
  std::vector<Edge> edges = mesh.edges;
  for (std::size_t i = 0; i < counts.immutable_edges; ++i) {
    std::uniform_int_distribution<std::size_t> pick(i, edges.size() - 1);
    std::swap(edges[i], edges[pick(random)]);
    absl::StrAppend(&text, "k ", edges[i][0], " ", edges[i][1], "\n");
  }
  return text;
}

}  // namespace example_support
