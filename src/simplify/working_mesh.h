// The engine's mesh while it simplifies, and the map of its private layer.
//
// A run goes through four pieces:
//   mesh_preparation.cpp  input -> WorkingMesh: positions in double, triangles without repeated
//                         corners, copies where the input is not manifold, the vertex -> triangles
//                         lists, the triangle across each edge (fan_matching.h pairs each
//                         vertex's half-edges), each vertex's kind (free, on a line, fixed) and
//                         its quadric
//   quadric.h             the error of a position, and the placement of a merged vertex
//   volume_placement.cpp  the other placement: the volume kept, judged on the edge's triangles
//   collapse_guard.cpp    whether a collapse keeps the surface a manifold and folds nothing
//   simplifier.cpp        the passes over the candidate collapses sorted by cost, the constraints,
//                         the records in the tables, and the output
//
// Vertex and triangle indices never change during a run: a collapse marks the removed vertex and
// the triangles it empties dead and moves the live triangles of the removed vertex into the kept
// vertex's list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "simplify/quadric.h"

namespace vorel::simplify {

inline constexpr std::uint32_t DEAD = 0xFFFFFFFFu;

// Returns whether the triangle of corners `c` has corner `v`.
inline bool has_corner(const std::uint32_t* c, std::uint32_t v) {
  return c[0] == v || c[1] == v || c[2] == v;
}

// What may happen to a vertex. A LINE vertex lies on exactly two line edges (border or feature)
// and may only be collapsed along one of them into the vertex at its other end.
enum class Kind : std::uint8_t { FREE, LINE, FIXED, REMOVED };

// Marks on the vertices, all cleared at once by taking a fresh stamp: a vertex is marked when it
// holds the stamp of the question being asked. The run and its collapse guard share one.
class VertexMarks {
 public:
  void resize(std::size_t vertex_count) { marks_.assign(vertex_count, 0); }
  // Returns a stamp no vertex holds yet.
  std::uint32_t fresh() {
    if (stamp_ == 0xFFFFFFFFu) {
      std::fill(marks_.begin(), marks_.end(), 0u);
      stamp_ = 0;
    }
    return ++stamp_;
  }
  void mark(std::uint32_t v, std::uint32_t stamp) { marks_[v] = stamp; }
  bool marked(std::uint32_t v, std::uint32_t stamp) const {
    return v < marks_.size() && marks_[v] == stamp;
  }

 private:
  std::vector<std::uint32_t> marks_;
  std::uint32_t stamp_ = 0;
};

struct WorkingMesh {
  std::vector<double> positions;          // x, y, z per vertex, copies included
  std::vector<std::uint32_t> copy_origins;  // the input vertex of each copy, in copy order
  std::vector<std::uint32_t> triangles;   // three corners each; a dead one starts with DEAD
  std::size_t input_vertices = 0;
  std::size_t live_vertices = 0;          // vertices in live triangles
  std::size_t live_triangles = 0;
  bool round_to_float = false;

  // Each vertex's triangles: `refs[first[v]]` up to `refs[first[v] + count[v]]`, which may still
  // name dead triangles; `capacity[v]` places are its own. A collapse moves the kept vertex's list
  // to the end of `refs` when both lists together do not fit.
  std::vector<std::uint32_t> refs;
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> capacity;

  // For each triangle and corner, the triangle across its edge to the next corner, or DEAD, as
  // prepared; the collapse guard takes it over and keeps it.
  std::vector<std::uint32_t> twins;

  std::vector<Kind> kinds;
  // The two line neighbours of a LINE vertex (two entries a vertex, DEAD for others).
  std::vector<std::uint32_t> line_neighbours;
  // Every line edge, by `edge_key` of its ends. A vertex where lines meet has more than the two
  // neighbours a LINE vertex keeps, so whether two vertices share a line edge is asked here.
  absl::flat_hash_set<std::uint64_t> line_edges;
  std::vector<Quadric> quadrics;

  std::size_t vertex_count() const { return kinds.size(); }
  // Returns the input vertex of `v`: itself, or the one it is a copy of.
  std::uint32_t origin(std::uint32_t v) const {
    return v < input_vertices ? v : copy_origins[v - input_vertices];
  }
  bool alive(std::uint32_t triangle) const { return triangles[3 * triangle] != DEAD; }
  const double* position(std::uint32_t v) const { return positions.data() + 3 * v; }
  // Returns whether LINE vertex `line_vertex` has `other` at the end of one of its line edges.
  bool is_line_edge(std::uint32_t line_vertex, std::uint32_t other) const {
    return line_neighbours[2 * line_vertex] == other || line_neighbours[2 * line_vertex + 1] == other;
  }
  // Returns whether a line edge joins `a` and `b`, whatever their kinds.
  bool joins_line(std::uint32_t a, std::uint32_t b) const {
    return !line_edges.empty() && line_edges.contains(edge_key(a, b));
  }
  static std::uint64_t edge_key(std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{std::min(a, b)} << 32 | std::max(a, b);
  }

  // Calls `visit(t)` for every live triangle of `v`.
  template <class Visit>
  void for_each_triangle(std::uint32_t v, Visit&& visit) const {
    const std::uint32_t* begin = refs.data() + first[v];
    for (const std::uint32_t* t = begin; t != begin + count[v]; ++t) {
      if (alive(*t)) visit(*t);
    }
  }
};

}  // namespace vorel::simplify
