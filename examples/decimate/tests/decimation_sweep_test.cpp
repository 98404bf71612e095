// The decimation keeps every constraint and makes no new fold-over: the smallest cases that broke
// once (a collapse brought a waiting collapse's target next to a forbidden partner; a guard's
// approval went stale one ring out), and a sweep of random forbidden edges, forbidden triangles
// and immutable vertices on a grid and a closed mesh, each output judged by the program's check
// and by a brute-force scan of its triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "decimation.h"
// OpenMesh's modules after the mesh, whose headers they rely on.
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include "generated_meshes.h"
#include "input_mesh.h"
#include "judging_decimater.h"
#include "mesh_quality.h"
#include "shape_guard.h"

namespace decimate {
namespace {

namespace support = example_support;
using example_openmesh::arrays_of;
using example_openmesh::mesh_of;
using VertexHandle = Mesh::VertexHandle;

// A closed torus of `around` x `across` vertices whose radius wobbles by up to a tenth, by seed.
Mesh lumpy_torus(int around, int across, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> wobble(0.9f, 1.1f);
  const float pi = std::acos(-1.0f);
  Mesh mesh;
  for (int a = 0; a < around; ++a) {
    for (int b = 0; b < across; ++b) {
      const float u = 2 * pi * a / around, w = 2 * pi * b / across, r = 0.4f * wobble(random);
      mesh.add_vertex(Mesh::Point((1 + r * std::cos(w)) * std::cos(u),
                                  (1 + r * std::cos(w)) * std::sin(u), r * std::sin(w)));
    }
  }
  const auto v = [&](int a, int b) { return mesh.vertex_handle((a % around) * across + b % across); };
  for (int a = 0; a < around; ++a) {
    for (int b = 0; b < across; ++b) {
      mesh.add_face(v(a, b), v(a + 1, b), v(a + 1, b + 1));
      mesh.add_face(v(a, b), v(a + 1, b + 1), v(a, b + 1));
    }
  }
  return mesh;
}

// A decimation of a copy of `input` to `ratio` of its vertices, with what the checks need.
struct Decimated {
  Mesh output;
  Decimation result;
};

Decimated decimate_copy(const Mesh& input, const MeshConstraints& constraints, double ratio) {
  Decimated run{input, {}};
  run.result = decimate_mesh(run.output, constraints,
                             static_cast<std::size_t>(std::lround(ratio * input.n_vertices())));
  return run;
}

// Returns the faults the program's own checks find: the constraints and the vertex map, and the
// fold-overs and degenerate triangles that are not next to one of the input's.
std::vector<std::string> program_faults(const Mesh& input, const MeshConstraints& constraints,
                                        const Decimated& run) {
  const std::vector<Mesh::Point> points(input.points(), input.points() + input.n_vertices());
  std::vector<std::string> faults = check_decimation(points, run.output, constraints, run.result);
  const support::OutputMesh before = arrays_of(input), after = arrays_of(run.output);
  const support::MeshQuality quality = support::measure_quality(
      after.points, after.triangles,
      support::carried_marks(support::fault_corners(before.points, before.triangles),
                             run.result.vertex_map, after.points.size()));
  for (std::string& fault : support::new_shape_faults(quality)) faults.push_back(fault);
  return faults;
}

// Returns the constraints the output breaks, found by scanning every output triangle and edge
// against every constraint mapped through the vertex map, with no index and no shortcut.
std::vector<std::string> brute_force_faults(const Mesh& input, const MeshConstraints& constraints,
                                            const Decimated& run) {
  const std::vector<long long>& map = run.result.vertex_map;
  std::set<std::array<long long, 2>> edges;
  std::set<std::array<long long, 3>> faces;
  for (Mesh::FaceHandle face : run.output.faces()) {
    std::array<long long, 3> corners;
    int i = 0;
    for (VertexHandle corner : run.output.fv_range(face)) corners[i++] = corner.idx();
    for (int k = 0; k < 3; ++k) {
      edges.insert({std::min(corners[k], corners[(k + 1) % 3]),
                    std::max(corners[k], corners[(k + 1) % 3])});
    }
    std::sort(corners.begin(), corners.end());
    faces.insert(corners);
  }
  std::vector<std::string> faults;
  for (index_type v : constraints.immutable_vertices) {
    if (!run.result.kept[v] || map[v] < 0 ||
        run.output.point(run.output.vertex_handle(map[v])) != input.point(input.vertex_handle(v))) {
      faults.push_back("immutable vertex " + std::to_string(v));
    }
  }
  for (const auto& [a, b] : constraints.immutable_edges) {
    if (!run.result.kept[a] || !run.result.kept[b] || map[a] < 0 || map[b] < 0 ||
        edges.count({std::min(map[a], map[b]), std::max(map[a], map[b])}) == 0) {
      faults.push_back("immutable edge " + std::to_string(a) + " " + std::to_string(b));
    }
  }
  for (const auto& [a, b] : constraints.forbidden_edges) {
    if (map[a] < 0 || map[b] < 0) continue;
    if (map[a] == map[b] ||
        edges.count({std::min(map[a], map[b]), std::max(map[a], map[b])}) > 0) {
      faults.push_back("forbidden edge " + std::to_string(a) + " " + std::to_string(b));
    }
  }
  for (const auto& [a, b, c] : constraints.forbidden_triangles) {
    std::array<long long, 3> corners{map[a], map[b], map[c]};
    std::sort(corners.begin(), corners.end());
    if (corners[0] >= 0 && faces.count(corners) > 0) {
      faults.push_back("forbidden triangle " + std::to_string(a) + " " + std::to_string(b) + " " +
                       std::to_string(c));
    }
  }
  return faults;
}

bool adjacent(const Mesh& mesh, VertexHandle a, VertexHandle b) {
  return mesh.find_halfedge(a, b).is_valid();
}

// Random constraints that a decimation is likely to run into: forbidden edges between vertices
// two or three steps apart, forbidden triangles that one collapse would make (a vertex's
// neighbour with the far edge of one of its faces), immutable vertices and immutable edges.
MeshConstraints random_constraints(const Mesh& mesh, unsigned seed) {
  std::mt19937 random(seed);
  const auto any_vertex = [&] {
    return mesh.vertex_handle(std::uniform_int_distribution<int>(0, mesh.n_vertices() - 1)(random));
  };
  const auto any_neighbour = [&](VertexHandle v) {
    std::vector<VertexHandle> ring(mesh.cvv_begin(v), mesh.cvv_end(v));
    return ring[std::uniform_int_distribution<std::size_t>(0, ring.size() - 1)(random)];
  };
  const auto index = [](VertexHandle v) { return static_cast<index_type>(v.idx()); };
  MeshConstraints constraints;
  constraints.lock_border = seed % 3 == 0;
  const std::size_t n = mesh.n_vertices();
  while (constraints.forbidden_edges.size() < n / 30) {
    const VertexHandle a = any_vertex();
    VertexHandle b = any_neighbour(any_neighbour(a));
    if (seed % 2 == 0) b = any_neighbour(b);
    if (b != a && !adjacent(mesh, a, b)) constraints.forbidden_edges.push_back({index(a), index(b)});
  }
  while (constraints.forbidden_triangles.size() < n / 40) {
    const Mesh::HalfedgeHandle h = mesh.halfedge_handle(any_vertex());
    if (mesh.is_boundary(h)) continue;
    const VertexHandle p = mesh.from_vertex_handle(h), q = mesh.to_vertex_handle(h);
    const VertexHandle r = mesh.to_vertex_handle(mesh.next_halfedge_handle(h));
    const VertexHandle m = any_neighbour(p);
    if (m == q || m == r || (adjacent(mesh, m, q) && adjacent(mesh, m, r))) continue;
    constraints.forbidden_triangles.push_back({index(m), index(q), index(r)});
  }
  for (std::size_t k = 0; k < n / 60; ++k) constraints.immutable_vertices.push_back(index(any_vertex()));
  for (std::size_t k = 0; k < n / 80; ++k) {
    const VertexHandle a = any_vertex();
    constraints.immutable_edges.push_back({index(a), index(any_neighbour(a))});
  }
  return constraints;
}

TEST(DecimationSweep, ForbiddenEdgeOnTheGridAtEveryRatio) {
  const Mesh grid = mesh_of(support::pyramid_grid(30));
  MeshConstraints constraints;
  constraints.forbidden_edges = {{386, 447}};
  for (double ratio : {0.5, 0.1, 0.02}) {
    SCOPED_TRACE(ratio);
    const Decimated run = decimate_copy(grid, constraints, ratio);
    EXPECT_EQ(brute_force_faults(grid, constraints, run), std::vector<std::string>());
    EXPECT_EQ(program_faults(grid, constraints, run), std::vector<std::string>());
  }
}

TEST(DecimationSweep, RoughHeightFieldGetsNoNewFoldOver) {
  const Mesh rough = mesh_of(support::rough_height_field(20));
  const Decimated run = decimate_copy(rough, MeshConstraints{}, 0.5);
  EXPECT_EQ(program_faults(rough, MeshConstraints{}, run), std::vector<std::string>());
  const support::OutputMesh after = arrays_of(run.output);
  EXPECT_EQ(support::measure_quality(after.points, after.triangles).fold_overs, 0u);
  EXPECT_LE(run.result.output_vertices, rough.n_vertices() * 6 / 10);  // it still decimates
}

TEST(DecimationSweep, RandomConstraintsHoldOnAGridAndATorus) {
  const Mesh grid = mesh_of(support::pyramid_grid(20));
  for (unsigned seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE(seed);
    const Mesh torus = lumpy_torus(16, 10, seed);
    for (const Mesh* mesh : {&grid, &torus}) {
      const MeshConstraints constraints = random_constraints(*mesh, seed);
      const Decimated run = decimate_copy(*mesh, constraints, seed % 4 == 0 ? 0.5 : 0.05);
      ASSERT_EQ(brute_force_faults(*mesh, constraints, run), std::vector<std::string>());
      ASSERT_EQ(program_faults(*mesh, constraints, run), std::vector<std::string>());
    }
  }
}

// The constraints of the sweep are in the way of an unconstrained decimation, and the brute-force
// scan sees it: the sweep above can't pass by constraints that never bite or a scan that is blind.
TEST(DecimationSweep, BruteForceScanSeesWhatAnUnconstrainedRunBreaks) {
  const Mesh grid = mesh_of(support::pyramid_grid(20));
  std::set<char> kinds;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const MeshConstraints constraints = random_constraints(grid, seed);
    const Decimated run = decimate_copy(grid, MeshConstraints{}, 0.05);
    for (const std::string& fault : brute_force_faults(grid, constraints, run)) {
      kinds.insert(fault.find("immutable edge") != std::string::npos ? 'k'
                   : fault.find("edge") != std::string::npos         ? 'e'
                   : fault.find("triangle") != std::string::npos     ? 't'
                                                                     : 'v');
    }
  }
  EXPECT_EQ(kinds, (std::set<char>{'e', 'k', 't', 'v'}));
}

// The check counts a fault as new unless one of its triangles has a corner at one of the input's
// faults of its kind: two triangles folded onto each other, with and without such a mark.
TEST(DecimationSweep, CheckCountsOnlyNewFaults) {
  const std::vector<support::Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.1f},
                                              {5, 5, 0}, {6, 5, 0}, {7, 5, 0}};
  // 0 1 2 and 1 2 3 folded over their edge 1-2 (3 lies almost over 0); 4 5 6 flat.
  const std::vector<support::Triangle> triangles = {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}};
  const support::MeshQuality unmarked = support::measure_quality(points, triangles);
  EXPECT_EQ(unmarked.fold_overs, 0u);
  const std::vector<support::Triangle> folded = {{0, 1, 2}, {1, 2, 3}, {4, 5, 6}};
  const support::MeshQuality fresh = support::measure_quality(points, folded);
  EXPECT_EQ(fresh.fold_overs, 1u);
  EXPECT_EQ(fresh.new_fold_overs, 1u);
  EXPECT_EQ(fresh.degenerate, 1u);
  EXPECT_EQ(fresh.new_degenerate, 1u);
  EXPECT_EQ(support::new_shape_faults(fresh).size(), 2u);
  constexpr std::uint8_t F = support::FOLD_CORNER, D = support::DEGENERATE_CORNER;
  EXPECT_EQ(support::fault_corners(points, folded), (support::FaultMarks{F, F, F, F, D, D, D}));
  support::FaultMarks near(points.size(), 0);
  near[3] = F;
  near[5] = D;
  const support::MeshQuality old = support::measure_quality(points, folded, near);
  EXPECT_EQ(old.new_fold_overs, 0u);
  EXPECT_EQ(old.new_degenerate, 0u);
  EXPECT_TRUE(support::new_shape_faults(old).empty());
  // A mark of the other kind excuses nothing.
  near[3] = D;
  near[5] = F;
  const support::MeshQuality crossed = support::measure_quality(points, folded, near);
  EXPECT_EQ(crossed.new_fold_overs, 1u);
  EXPECT_EQ(crossed.new_degenerate, 1u);
  // Carried through a map that merges input vertices 0 and 1 into output vertex 0.
  EXPECT_EQ(support::carried_marks({D, F, D}, {0, 0, -1}, 2), (support::FaultMarks{D | F, 0}));
}

// The collapse of v0 into v1 removes F and makes A a neighbour of B along v1-vl; the guard judges
// the pair on the mesh as it is, although A and B share no edge yet. With `a` beside the others
// all stays flat; with `a` above vl, A turns over onto B.
//
//      a ---- vl ---- b
//        \ A / F \ B /
//          v0 --- v1
TEST(ShapeGuard, RefusesACollapseThatTurnsAFaceOverItsNewNeighbour) {
  struct Case {
    const char* name;
    Mesh::Point a;
    bool legal;
  } cases[] = {{"beside", {-0.5f, 1, 0}, true}, {"above vl", {0.5f, 2, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    const VertexHandle v0 = mesh.add_vertex({0, 0, 0}), v1 = mesh.add_vertex({1, 0, 0});
    const VertexHandle vl = mesh.add_vertex({0.5f, 1, 0}), a = mesh.add_vertex(c.a);
    const VertexHandle b = mesh.add_vertex({1.5f, 1, 0});
    mesh.add_face(v0, v1, vl);
    mesh.add_face(v0, vl, a);
    mesh.add_face(vl, v1, b);
    ModShapeGuardT<Mesh> guard(mesh);
    guard.initialize();
    const OpenMesh::Decimater::CollapseInfoT<Mesh> collapse(mesh, mesh.find_halfedge(v0, v1));
    EXPECT_EQ(guard.collapse_priority(collapse) >= 0.0f, c.legal);
  }
}

// A decimater's last judges refuse what the same modules added last would, and leave the same
// order: the collapses are those of OpenMesh's own decimater with every module added, on meshes
// where no verdict goes stale while a collapse waits (a smooth torus, a double cone whose apexes
// the guard and the normal limit judge again after every collapse on the rim).
TEST(JudgingDecimater, LastJudgesCollapseWhatAddedModulesDo) {
  using Quadric = OpenMesh::Decimater::ModQuadricT<Mesh>;
  using Flipping = OpenMesh::Decimater::ModNormalFlippingT<Mesh>;
  using Guard = ModShapeGuardT<Mesh>;
  enum class Way { OPENMESH, ADDED, JUDGES };
  const auto decimated = [](Mesh mesh, Way way) {
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    mesh.request_face_normals();
    mesh.update_face_normals();
    const auto run = [&](auto& decimater) {
      Quadric::Handle quadric;
      Flipping::Handle flipping_handle;
      Guard::Handle guard_handle;
      Flipping flipping(mesh);
      Guard guard(mesh);
      decimater.add(quadric);
      if constexpr (std::is_same_v<std::decay_t<decltype(decimater)>, JudgingDecimaterT<Mesh>>) {
        if (way == Way::JUDGES) {
          flipping.set_max_normal_deviation(60.0);
          decimater.add_last_judge(flipping);
          decimater.add_last_judge(guard);
        }
      }
      if (way != Way::JUDGES) {
        decimater.add(flipping_handle);
        decimater.module(flipping_handle).set_max_normal_deviation(60.0);
        decimater.add(guard_handle);
      }
      EXPECT_TRUE(decimater.initialize());
      decimater.decimate_to(mesh.n_vertices() / 10);
    };
    if (way == Way::OPENMESH) {
      OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
      run(decimater);
    } else {
      JudgingDecimaterT<Mesh> decimater(mesh);
      run(decimater);
    }
    mesh.garbage_collection();
    return arrays_of(mesh);
  };
  const Mesh meshes[] = {lumpy_torus(24, 12, 3), mesh_of(support::double_cone(60))};
  for (const Mesh& mesh : meshes) {
    const auto openmesh = decimated(mesh, Way::OPENMESH);
    EXPECT_LT(openmesh.triangles.size(), mesh.n_faces() / 2);
    for (Way way : {Way::ADDED, Way::JUDGES}) {
      const auto ours = decimated(mesh, way);
      EXPECT_EQ(ours.triangles, openmesh.triangles);
      EXPECT_EQ(ours.points, openmesh.points);
    }
  }
}
}  // namespace
}  // namespace decimate
