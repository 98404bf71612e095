// Judging candidate collapses against dense constraint sets, per candidate: by the partners of its
// two vertices (`for_each_partner`, `for_each_partner_pair`) beside the way a modifier asks
// without them, one query for every edge or face the collapse would make once `involves` lets the
// vertex through. Both run on identical candidates and constraints, and are checked to give the
// same verdicts before they are timed.
//
// The constraints are random: edges between vertices that share no edge, triangles on vertices of
// which no two share an edge, as a seam or a part boundary would have them in number though not in
// shape. On the bunny, 10,000 such edges touch about half the vertices, so `involves` no longer
// spares most candidates their queries; on the 1M grid the same number touches 2%.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collapse_traces.h"
#include "modifier_common/constraints.h"
#include "modifier_common/vertices_modifier.h"

namespace bench {
namespace {

class Modifier : public vorel::VerticesModifier {};

// A triangle mesh's vertex rings and the faces around each vertex, as compact lists.
struct Adjacency {
  std::vector<std::size_t> ring_start;
  std::vector<index_type> rings;  // sorted per vertex
  std::vector<std::size_t> face_start;
  std::vector<std::array<index_type, 3>> faces;  // the faces around each vertex, in turn

  std::pair<const index_type*, const index_type*> ring(index_type v) const {
    return {rings.data() + ring_start[v], rings.data() + ring_start[v + 1]};
  }
  bool is_neighbour(index_type a, index_type b) const {
    const auto [first, last] = ring(a);
    for (const index_type* it = first; it != last; ++it) {
      if (*it == b) return true;
    }
    return false;
  }
  // Whether a face has the corners `v`, `b` and `c` and not `skip`: the faces on the collapsed
  // edge vanish with the collapse.
  bool has_face(index_type v, index_type b, index_type c, index_type skip) const {
    if (b == v || c == v || b == c) return false;
    for (std::size_t f = face_start[v]; f < face_start[v + 1]; ++f) {
      const auto& face = faces[f];
      const auto holds = [&](index_type x) {
        return face[0] == x || face[1] == x || face[2] == x;
      };
      if (holds(b) && holds(c) && !holds(skip)) return true;
    }
    return false;
  }
};

Adjacency make_adjacency(const TriangleMesh& mesh) {
  const std::size_t n = mesh.vertex_count();
  std::vector<std::vector<index_type>> rings(n);
  std::vector<std::vector<std::array<index_type, 3>>> faces(n);
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::array<index_type, 3> face{mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    for (int k = 0; k < 3; ++k) {
      rings[face[k]].push_back(face[(k + 1) % 3]);
      rings[face[k]].push_back(face[(k + 2) % 3]);
      faces[face[k]].push_back(face);
    }
  }
  Adjacency adjacency;
  adjacency.ring_start.push_back(0);
  adjacency.face_start.push_back(0);
  for (std::size_t v = 0; v < n; ++v) {
    auto& ring = rings[v];
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    adjacency.rings.insert(adjacency.rings.end(), ring.begin(), ring.end());
    adjacency.ring_start.push_back(adjacency.rings.size());
    adjacency.faces.insert(adjacency.faces.end(), faces[v].begin(), faces[v].end());
    adjacency.face_start.push_back(adjacency.faces.size());
  }
  return adjacency;
}

struct Workload {
  const Adjacency& mesh;
  vorel::ForbiddenEdges edges;
  vorel::ForbiddenTriangles triangles;
  Modifier modifier;
  std::vector<std::array<index_type, 2>> candidates;  // {from, to}: `from` merged into `to`
};

// Returns `count` random forbidden edges (or triangles when `triangles`) on a mesh, and 4096
// candidate collapses along random mesh edges.
std::unique_ptr<Workload> make_workload(const Adjacency& adjacency, int count, bool triangles) {
  auto workload = std::unique_ptr<Workload>(new Workload{adjacency, {}, {}, {}, {}});
  const auto n = static_cast<index_type>(adjacency.ring_start.size() - 1);
  std::mt19937 random(static_cast<std::uint32_t>(count * 2 + (triangles ? 1 : 0)));
  const auto apart = [&](index_type a, index_type b) {
    return a != b && !adjacency.is_neighbour(a, b);
  };
  for (int added = 0; added < count;) {
    const index_type a = random() % n, b = random() % n, c = random() % n;
    if (!apart(a, b) || (triangles && (!apart(a, c) || !apart(b, c)))) continue;
    if (triangles) {
      workload->triangles.add({a, b, c});
    } else {
      workload->edges.add({a, b});
    }
    ++added;
  }
  while (workload->candidates.size() < 4096) {
    const index_type from = random() % n;
    const auto [first, last] = adjacency.ring(from);
    if (first == last) continue;
    workload->candidates.push_back({from, first[random() % (last - first)]});
  }
  return workload;
}

// The module's way: once `involves` lets `kept` through, one query for every edge `kept` would
// gain from `merged`'s ring, or for every face of `merged` that would become `kept`'s.
bool refused_by_questions(const Workload& w, index_type kept, index_type merged) {
  if (!w.edges.empty() && w.edges.involves(kept, w.modifier)) {
    const auto [first, last] = w.mesh.ring(merged);
    for (const index_type* other = first; other != last; ++other) {
      if (*other == kept || w.mesh.is_neighbour(kept, *other)) continue;
      if (w.edges.is_forbidden({kept, *other}, w.modifier)) return true;
    }
  }
  if (!w.triangles.empty() && w.triangles.involves(kept, w.modifier)) {
    for (std::size_t f = w.mesh.face_start[merged]; f < w.mesh.face_start[merged + 1]; ++f) {
      const auto& face = w.mesh.faces[f];
      if (face[0] == kept || face[1] == kept || face[2] == kept) continue;
      std::array<index_type, 3> made = face;
      std::replace(made.begin(), made.end(), merged, kept);
      if (w.triangles.is_forbidden(made, w.modifier)) return true;
    }
  }
  return false;
}

// By partners: each partner of `kept` is looked for around `merged`.
bool refused_by_partners(const Workload& w, index_type kept, index_type merged) {
  const bool edge = !w.edges.for_each_partner(kept, w.modifier, [&](index_type p) {
    return !w.mesh.is_neighbour(merged, p) || w.mesh.is_neighbour(kept, p);
  });
  if (edge) return true;
  return !w.triangles.for_each_partner_pair(kept, w.modifier, [&](index_type b, index_type c) {
    return !w.mesh.has_face(merged, b, c, kept);
  });
}

template <bool kPartners>
bool refused(const Workload& w, const std::array<index_type, 2>& candidate) {
  const auto [from, to] = candidate;
  if constexpr (kPartners) {
    return refused_by_partners(w, to, from) || refused_by_partners(w, from, to);
  } else {
    return refused_by_questions(w, to, from) || refused_by_questions(w, from, to);
  }
}

template <bool kPartners>
void BM_CandidateCheck(benchmark::State& state, const Workload* w) {
  std::size_t i = 0;
  std::size_t vetoed = 0;
  for (auto _ : state) {
    const bool no = refused<kPartners>(*w, w->candidates[i++ & 4095]);
    vetoed += no;
    benchmark::DoNotOptimize(no);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["vetoed_percent"] =
      100.0 * static_cast<double>(vetoed) / static_cast<double>(state.iterations());
}

// Builds the workloads of `mesh` and registers both checks on each; aborts if they disagree.
void register_mesh(const std::string& name, const TriangleMesh& mesh) {
  if (mesh.vertex_count() == 0) return;
  // The workloads are kept for the whole run: the benchmarks read them when they run.
  const Adjacency* adjacency = new Adjacency(make_adjacency(mesh));
  for (const bool triangles : {false, true}) {
    for (const int count : {10000, 50000}) {
      Workload* w = make_workload(*adjacency, count, triangles).release();
      for (const auto& candidate : w->candidates) {
        if (refused<true>(*w, candidate) != refused<false>(*w, candidate)) {
          std::fprintf(stderr, "candidate checks disagree on %s\n", name.c_str());
          std::abort();
        }
      }
      const std::string workload =
          std::string(triangles ? "triangles" : "edges") + std::to_string(count) + "/" + name;
      benchmark::RegisterBenchmark(("CandidateCheck/partners/" + workload).c_str(),
                                   BM_CandidateCheck<true>, w);
      benchmark::RegisterBenchmark(("CandidateCheck/every_question/" + workload).c_str(),
                                   BM_CandidateCheck<false>, w);
    }
  }
}

}  // namespace

void register_candidate_benchmarks() {
  register_mesh("grid1M", make_grid_mesh(1000000));
  register_mesh("stanford-bunny",
                read_mesh_file(std::string(MODIFIER_COMMON_MESH_DIR) + "/stanford-bunny.obj"));
}

}  // namespace bench
