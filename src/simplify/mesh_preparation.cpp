#include "simplify/mesh_preparation.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "simplify/fan_matching.h"

namespace vorel::simplify {
namespace {

// The weight of a line edge's penalty plane against the faces' own planes, per squared length of
// the edge: a collapse that moves a line sideways costs as much as bending a surface ten times the
// size.
constexpr double LINE_PENALTY = 10.0;

std::uint32_t corner_after(const std::uint32_t* t, std::uint32_t v) {
  return t[0] == v ? t[1] : t[1] == v ? t[2] : t[0];
}

std::uint32_t corner_before(const std::uint32_t* t, std::uint32_t v) {
  return t[0] == v ? t[2] : t[1] == v ? t[0] : t[1];
}

// Each vertex's half-edges, in the order of its list of triangles: the corner of the vertex in
// the triangle, and the corners after and before it. Matching them reads each vertex's own
// entries, one after the other, instead of its triangles all over the mesh.
struct HalfEdges {
  std::vector<std::uint32_t> corner;
  std::vector<std::uint32_t> after;
  std::vector<std::uint32_t> before;
};

// Builds the vertex -> triangles lists of the live triangles, each list exactly as long as it is,
// and the half-edges of every list.
void build_lists(WorkingMesh& mesh, HalfEdges& half_edges) {
  const std::size_t n = mesh.kinds.size();
  mesh.count.assign(n, 0);
  for (std::uint32_t corner : mesh.triangles) ++mesh.count[corner];
  mesh.first.resize(n);
  std::uint32_t offset = 0;
  for (std::size_t v = 0; v < n; ++v) {
    mesh.first[v] = offset;
    offset += mesh.count[v];
  }
  mesh.capacity = mesh.count;
  mesh.refs.resize(offset);
  half_edges.corner.resize(offset);
  half_edges.after.resize(offset);
  half_edges.before.resize(offset);
  std::fill(mesh.count.begin(), mesh.count.end(), 0u);
  for (std::uint32_t i = 0; i < mesh.triangles.size(); ++i) {
    const std::uint32_t v = mesh.triangles[i];
    const std::uint32_t at = mesh.first[v] + mesh.count[v]++;
    const std::uint32_t base = i - i % 3;
    mesh.refs[at] = i / 3;
    half_edges.corner[at] = i;
    half_edges.after[at] = mesh.triangles[base + (i + 1) % 3];
    half_edges.before[at] = mesh.triangles[base + (i + 2) % 3];
  }
}

// Returns the root of `i` in the union-find forest `parent`, halving the path.
std::uint32_t root(absl::InlinedVector<std::uint32_t, 16>& parent, std::uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Joins the sets of `i` and `j` under the smaller root; returns whether they were apart.
bool join(absl::InlinedVector<std::uint32_t, 16>& parent, std::uint32_t i, std::uint32_t j) {
  const std::uint32_t ri = root(parent, i), rj = root(parent, j);
  if (ri == rj) return false;
  parent[std::max(ri, rj)] = std::min(ri, rj);
  return true;
}

// Returns the corner of triangle `t` that is `v`. Requires: `v` is one.
int slot_of(const WorkingMesh& mesh, std::uint32_t t, std::uint32_t v) {
  const std::uint32_t* c = &mesh.triangles[3 * t];
  return c[0] == v ? 0 : c[1] == v ? 1 : 2;
}

// Fills `mesh.twins` from the lists, each vertex's half-edges matched among its own triangles: the
// half-edge v -> x of one has its twin x -> v in the triangle of v's list whose corner before v is
// x. Lists in `fanned` the vertices whose triangles are more than one fan: two triangles are in one
// when one is the twin of the other across an edge of the vertex. Returns false, leaving both
// incomplete, when an edge has a second triangle of one direction or more than one of the other.
bool find_twins(WorkingMesh& mesh, const HalfEdges& half_edges,
                std::vector<std::uint32_t>& fanned) {
  mesh.twins.assign(mesh.triangles.size(), DEAD);
  fanned.clear();
  absl::InlinedVector<std::uint32_t, 16> parent, partner;
  FanRoom room;
  for (std::uint32_t v = 0; v < mesh.kinds.size(); ++v) {
    const std::uint32_t* list = mesh.refs.data() + mesh.first[v];
    const std::uint32_t* corner = half_edges.corner.data() + mesh.first[v];
    const Fan fan{half_edges.after.data() + mesh.first[v], half_edges.before.data() + mesh.first[v],
                  mesh.count[v]};
    partner.resize(fan.size);
    if (!match_fan(fan, partner.data(), room)) return false;
    parent.resize(fan.size);
    std::iota(parent.begin(), parent.end(), 0u);
    std::uint32_t fans = fan.size;
    for (std::uint32_t i = 0; i < fan.size; ++i) {
      if (partner[i] == NO_PARTNER) continue;
      mesh.twins[corner[i]] = list[partner[i]];
      fans -= join(parent, i, partner[i]) ? 1 : 0;
    }
    if (fans > 1) fanned.push_back(v);
  }
  return true;
}

std::uint32_t add_copy(WorkingMesh& mesh, std::uint32_t v) {
  const auto copy = static_cast<std::uint32_t>(mesh.kinds.size());
  mesh.kinds.push_back(Kind::FREE);
  mesh.copy_origins.push_back(mesh.origin(v));
  for (int i = 0; i < 3; ++i) mesh.positions.push_back(mesh.positions[3 * v + i]);
  return copy;
}

// Gives the triangles on an edge beyond the first two of opposite directions copies of that
// edge's ends, in triangle order, so that every edge has at most two triangles. The lists must be
// built again afterwards.
void split_edges(WorkingMesh& mesh) {
  const std::size_t triangle_count = mesh.triangles.size() / 3;
  // The rare case: replayed in triangle order with the edges each triangle claims.
  absl::flat_hash_map<std::uint64_t, std::uint8_t> directed;  // half-edges claimed
  absl::flat_hash_map<std::uint64_t, std::uint8_t> undirected;  // triangles on each edge
  const auto key = [](std::uint32_t a, std::uint32_t b) { return std::uint64_t{a} << 32 | b; };
  for (std::size_t t = 0; t < triangle_count; ++t) {
    std::uint32_t* corners = &mesh.triangles[3 * t];
    bool conflict[3];
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = corners[i], b = corners[(i + 1) % 3];
      conflict[i] = directed.contains(key(a, b)) ||
                    undirected[key(std::min(a, b), std::max(a, b))] >= 2;
    }
    std::uint32_t copied[3] = {DEAD, DEAD, DEAD};
    for (int i = 0; i < 3; ++i) {
      if (!conflict[i]) continue;
      for (int j : {i, (i + 1) % 3}) {
        if (copied[j] == DEAD) copied[j] = add_copy(mesh, corners[j]);
      }
    }
    for (int j = 0; j < 3; ++j) {
      if (copied[j] != DEAD) corners[j] = copied[j];
    }
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = corners[i], b = corners[(i + 1) % 3];
      directed[key(a, b)] = 1;
      ++undirected[key(std::min(a, b), std::max(a, b))];
    }
  }
}

// Gives every fan of triangles around each vertex of `fanned` but the first its own copy of the
// vertex. The twins stay right; the lists must be built again afterwards.
void split_fans(WorkingMesh& mesh, const std::vector<std::uint32_t>& fanned) {
  absl::InlinedVector<std::uint32_t, 16> parent, copy_of;
  for (std::uint32_t v : fanned) {
    const std::uint32_t size = mesh.count[v];
    const std::uint32_t* list = mesh.refs.data() + mesh.first[v];
    parent.resize(size);
    std::iota(parent.begin(), parent.end(), 0u);
    // The lists are built in triangle order: the twin's place in it is found by halving.
    assert(std::is_sorted(list, list + size));
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t twin = mesh.twins[3 * list[i] + slot_of(mesh, list[i], v)];
      const std::uint32_t* at = std::lower_bound(list, list + size, twin);
      if (at != list + size && *at == twin) join(parent, i, static_cast<std::uint32_t>(at - list));
    }
    // Fans other than the one of the first triangle get a copy each, in list order.
    copy_of.assign(size, DEAD);  // by the root of each fan
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t r = root(parent, i);
      if (r == root(parent, 0)) continue;
      if (copy_of[r] == DEAD) copy_of[r] = add_copy(mesh, v);
      std::uint32_t* corners = &mesh.triangles[3 * list[i]];
      for (int c = 0; c < 3; ++c) {
        if (corners[c] == v) corners[c] = copy_of[r];
      }
    }
  }
}

void add_line_edge(WorkingMesh& mesh, std::vector<std::uint8_t>& lines, std::uint32_t a,
                   std::uint32_t b) {
  mesh.line_edges.insert(WorkingMesh::edge_key(a, b));
  for (auto [v, other] : {std::pair{a, b}, std::pair{b, a}}) {
    if (lines[v] < 2) mesh.line_neighbours[2 * v + lines[v]] = other;
    if (lines[v] < 255) ++lines[v];
  }
}

// Returns whether a triangle has the half-edge from -> to, looked for in the shorter of the two
// ends' lists, so that the edges of a vertex in a great many triangles cost their share each.
bool has_half_edge(const WorkingMesh& mesh, std::uint32_t from, std::uint32_t to) {
  const bool at_from = mesh.count[from] <= mesh.count[to];
  const std::uint32_t v = at_from ? from : to;
  for (std::uint32_t i = 0; i < mesh.count[v]; ++i) {
    const std::uint32_t* t = &mesh.triangles[3 * mesh.refs[mesh.first[v] + i]];
    if (at_from ? corner_after(t, from) == to : corner_before(t, to) == from) return true;
  }
  return false;
}

// Adds the caller's line edges that are edges of the mesh and lines not yet, each once; a border
// edge under a locked border is left to the border, which keeps its ends.
void add_given_lines(WorkingMesh& mesh, const std::vector<std::array<index_type, 2>>& edges,
                     bool lock_border, std::vector<std::uint8_t>& lines) {
  const std::size_t n = mesh.kinds.size();
  for (const auto& [a, b] : edges) {
    if (a >= n || b >= n || a == b) continue;
    const bool forward = has_half_edge(mesh, a, b);
    const bool backward = has_half_edge(mesh, b, a);
    if ((!forward && !backward) || ((!forward || !backward) && lock_border)) continue;
    if (!mesh.joins_line(a, b)) add_line_edge(mesh, lines, a, b);
  }
}

// Finds border and feature edges, sets the kinds and adds every plane to the quadrics.
void classify(WorkingMesh& mesh, const Preparation& preparation) {
  const std::size_t n = mesh.kinds.size();
  const std::size_t triangle_count = mesh.triangles.size() / 3;
  std::vector<double> normals(3 * triangle_count);
  mesh.quadrics.assign(n, Quadric{});
  for (std::uint32_t t = 0; t < triangle_count; ++t) {
    const double area = 0.5 * triangle_normal(mesh, t, &normals[3 * t]);
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t v = mesh.triangles[3 * t + c];
      mesh.quadrics[v].add_plane(&normals[3 * t], mesh.position(v), area);
    }
  }
  mesh.line_neighbours.assign(2 * n, DEAD);
  mesh.line_edges.clear();
  std::vector<std::uint8_t> lines(n, 0);
  std::vector<std::uint8_t> border(n, 0), feature(n, 0);
  for (std::uint32_t t = 0; t < triangle_count; ++t) {
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t a = mesh.triangles[3 * t + i], b = mesh.triangles[3 * t + (i + 1) % 3];
      const std::uint32_t twin = mesh.twins[3 * t + i];
      const double* n0 = &normals[3 * t];
      if (twin == DEAD) {
        border[a] = border[b] = 1;
      } else {
        const double* n1 = &normals[3 * twin];
        if (n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2] >= preparation.feature_cos) continue;
        feature[a] = feature[b] = 1;
      }
      const bool line = twin == DEAD ? !preparation.lock_border : !preparation.whole_features;
      if (line && (twin == DEAD || a < b)) add_line_edge(mesh, lines, a, b);
      // The plane through the edge, upright on the face: moving the edge sideways costs.
      const double* p = mesh.position(a);
      const double* q = mesh.position(b);
      const double e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      double m[3] = {e[1] * n0[2] - e[2] * n0[1], e[2] * n0[0] - e[0] * n0[2],
                     e[0] * n0[1] - e[1] * n0[0]};
      const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      if (!(length > 0)) continue;
      for (double& x : m) x /= length;
      const double w = LINE_PENALTY * (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      mesh.quadrics[a].add_plane(m, p, w);
      mesh.quadrics[b].add_plane(m, p, w);
    }
  }
  if (preparation.line_edges != nullptr) {
    add_given_lines(mesh, *preparation.line_edges, preparation.lock_border, lines);
  }
  for (std::uint32_t v = 0; v < n; ++v) {
    if (mesh.count[v] == 0) {
      mesh.kinds[v] = Kind::REMOVED;
    } else if ((border[v] && preparation.lock_border) ||
               (feature[v] && preparation.whole_features)) {
      mesh.kinds[v] = Kind::FIXED;
    } else {
      mesh.kinds[v] = lines[v] == 0 ? Kind::FREE : lines[v] == 2 ? Kind::LINE : Kind::FIXED;
    }
  }
}

}  // namespace

void round_to_float(double p[3]) {
  // GCC 12 at -O2 turns the conversions of the first two coordinates into one vector conversion
  // and then drops its stores, leaving them unrounded; a volatile float keeps each one apart.
  for (int i = 0; i < 3; ++i) {
    volatile float rounded = static_cast<float>(p[i]);
    p[i] = rounded;
  }
}

void triangle_cross(const WorkingMesh& mesh, std::uint32_t t, double n[3]) {
  const double* p = mesh.position(mesh.triangles[3 * t]);
  const double* q = mesh.position(mesh.triangles[3 * t + 1]);
  const double* r = mesh.position(mesh.triangles[3 * t + 2]);
  const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double w[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  n[0] = u[1] * w[2] - u[2] * w[1];
  n[1] = u[2] * w[0] - u[0] * w[2];
  n[2] = u[0] * w[1] - u[1] * w[0];
}

double triangle_normal(const WorkingMesh& mesh, std::uint32_t t, double n[3]) {
  triangle_cross(mesh, t, n);
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0) {
    for (int i = 0; i < 3; ++i) n[i] /= length;
  }
  return length;
}

void validate(const SimplifyMesh& input) {
  if ((input.positions_float == nullptr) == (input.positions_double == nullptr) &&
      input.vertex_count > 0) {
    throw std::invalid_argument("simplify: exactly one of the position arrays must be set");
  }
  if (input.triangle_count > 0 && input.triangles == nullptr) {
    throw std::invalid_argument("simplify: triangles missing");
  }
  if (input.vertex_count >= DEAD / 2 || input.triangle_count >= DEAD / 6) {
    throw std::invalid_argument("simplify: mesh too large for 32-bit indices");
  }
  for (std::size_t i = 0; i < 3 * input.triangle_count; ++i) {
    if (input.triangles[i] >= input.vertex_count) {
      throw std::invalid_argument("simplify: a corner is not a vertex of the mesh");
    }
  }
}

void prepare(const SimplifyMesh& input, const Preparation& preparation, WorkingMesh& mesh,
             SimplifyReport& report) {
  const std::size_t n = input.vertex_count;
  mesh = WorkingMesh{};
  mesh.input_vertices = n;
  mesh.round_to_float = input.positions_float != nullptr;
  mesh.positions.resize(3 * n);
  for (std::size_t i = 0; i < 3 * n; ++i) {
    mesh.positions[i] =
        mesh.round_to_float ? double{input.positions_float[i]} : input.positions_double[i];
  }
  mesh.kinds.assign(n, Kind::FREE);
  mesh.triangles.reserve(3 * input.triangle_count);
  for (std::size_t t = 0; t < input.triangle_count; ++t) {
    const std::uint32_t* c = input.triangles + 3 * t;
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
      ++report.dropped_triangles;
      continue;
    }
    mesh.triangles.insert(mesh.triangles.end(), c, c + 3);
  }
  HalfEdges half_edges;
  build_lists(mesh, half_edges);
  std::vector<std::uint32_t> fanned;
  if (!find_twins(mesh, half_edges, fanned)) {
    split_edges(mesh);
    build_lists(mesh, half_edges);
    [[maybe_unused]] const bool manifold = find_twins(mesh, half_edges, fanned);
    assert(manifold);
  }
  if (!fanned.empty()) {
    split_fans(mesh, fanned);
    build_lists(mesh, half_edges);
  }
  half_edges = HalfEdges{};  // gives its memory back before the quadrics take theirs
  report.copies = mesh.kinds.size() - n;
  classify(mesh, preparation);
  mesh.live_triangles = mesh.triangles.size() / 3;
  mesh.live_vertices = 0;
  for (std::uint32_t v = 0; v < mesh.kinds.size(); ++v) {
    if (mesh.count[v] > 0) {
      ++mesh.live_vertices;
    } else if (v < n) {
      ++report.unreferenced;
    }
  }
}

}  // namespace vorel::simplify
