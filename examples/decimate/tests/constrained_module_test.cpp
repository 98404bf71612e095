// The constrained decimation on small generated meshes: the constraints hold, alone and combined;
// the result checker notices when they don't; the vertex map and the edge history agree with a
// brute-force replay of the collapses; a forbidden edge stored under a vertex that was merged
// away still blocks the collapse that would create it; and the module's verdicts, from the facts it
// keeps per vertex and the partners it looks for, are those of a question for every edge and face
// a collapse would make, through random collapses under dense random constraints.
#include <gtest/gtest.h>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "constrained_module.h"
#include "decimation.h"
#include "feature_lines.h"
#include "input_mesh.h"
#include "mesh_features.h"
#include "judging_decimater.h"
#include "fixtures.h"
#include "generated_meshes.h"
#include "input_mesh.h"

namespace decimate {
namespace {

using Module = ModConstraintsT<Mesh>;
using example_fixtures::tempting_edges;
using example_fixtures::tempting_triangles;
using example_openmesh::arrays_of;
using example_openmesh::triangles_of;

// Returns the mesh of the pyramid grid of `cells` x `cells` squares.
Mesh generated(int cells) {
  return example_openmesh::mesh_of(example_support::pyramid_grid(cells));
}
using VertexHandle = Mesh::VertexHandle;

constexpr int CELLS = 16;  // 289 vertices, 512 triangles, a border and creases

std::vector<Mesh::Point> points_of(const Mesh& mesh) {
  return std::vector<Mesh::Point>(mesh.points(), mesh.points() + mesh.n_vertices());
}

bool adjacent(const Mesh& mesh, VertexHandle a, VertexHandle b) {
  return mesh.find_halfedge(a, b).is_valid();
}

// One bit per kind of constraint, so kinds combine with `|`; `ALL` is the sum 1 + 2 + 4 + 8 + 16.
enum Kinds : unsigned {
  BORDER = 1,
  FEATURES = 2,
  LISTED = 4,
  FORBIDDEN_EDGES = 8,
  FORBIDDEN_TRIANGLES = 16,
  ALL = 31,
};

// Builds the constraints from the mesh as it is on the call, so it has to run before the mesh is
// decimated. Kinds whose bit is unset leave their part of the result at its default.
MeshConstraints constraints_for(const Mesh& mesh, unsigned kinds) {
  MeshConstraints constraints;
  constraints.lock_border = (kinds & BORDER) != 0;
  if (kinds & FEATURES) {
    const example_support::OutputMesh arrays = arrays_of(mesh);
    example_support::add_features(
        example_support::find_mesh_features(arrays.points, arrays.triangles, 40.0),
        example_support::FeatureLines::KEPT, constraints);
  }
  if (kinds & LISTED) {
    // Takes vertices 20, 43, 66 and so on; of the 289 of the test grid these are 12, the last
    // being 273.
    for (index_type v = 20; v < mesh.n_vertices(); v += 23)
      constraints.immutable_vertices.push_back(v);
  }
  if (kinds & FORBIDDEN_EDGES) constraints.forbidden_edges = tempting_edges(triangles_of(mesh), 7);
  if (kinds & FORBIDDEN_TRIANGLES) {
    constraints.forbidden_triangles = tempting_triangles(triangles_of(mesh), 13);
  }
  return constraints;
}

TEST(ConstrainedDecimation, ConstraintsHoldAloneAndCombined) {
  struct Case {
    const char* name;
    unsigned kinds;
  };
  const Case cases[] = {
      {"none", 0},
      {"border", BORDER},
      {"features", FEATURES},
      {"listed vertices", LISTED},
      {"forbidden edges", FORBIDDEN_EDGES},
      {"forbidden triangles", FORBIDDEN_TRIANGLES},
      {"all", ALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = generated(CELLS);
    const std::vector<Mesh::Point> input = points_of(mesh);
    const MeshConstraints constraints = constraints_for(mesh, c.kinds);
    // The target is 289 / 10 = 28 vertices. Constraints may stop the decimation earlier, which is
    // why the exact count is checked further down for the case without constraints.
    const Decimation result = decimate_mesh(mesh, constraints, mesh.n_vertices() / 10);

    EXPECT_EQ(check_decimation(input, mesh, constraints, result), std::vector<std::string>());
    EXPECT_GT(result.collapses, 0u);
    EXPECT_EQ(result.output_vertices, result.input_vertices - result.collapses);
    // Each constraint had work to do, and only the constraints present vetoed anything.
    EXPECT_EQ(result.vetoes[0] > 0, (c.kinds & (BORDER | LISTED | FEATURES)) != 0);
    // Feature constraints are expected to show in entries 0 and 1 of the vetoes, a locked border
    // or listed vertices in entry 0 alone.
    EXPECT_EQ(result.vetoes[1] > 0, (c.kinds & FEATURES) != 0);
    EXPECT_EQ(result.vetoes[2] > 0, (c.kinds & FORBIDDEN_EDGES) != 0);
    EXPECT_EQ(result.vetoes[3] > 0, (c.kinds & FORBIDDEN_TRIANGLES) != 0);
    if (c.kinds == 0) {
      EXPECT_EQ(result.output_vertices, result.input_vertices / 10);
      EXPECT_EQ(result.vetoes, (std::array<std::size_t, CONSTRAINT_KINDS>{}));
    }
  }
}

// The checker sees every kind of fault when the decimation ignored the constraints, so the test
// above can't pass by a checker that sees nothing.
TEST(ConstrainedDecimation, CheckerReportsBrokenConstraints) {
  struct Case {
    const char* name;
    unsigned kinds;
    const char* fault;
  };
  const Case cases[] = {
      {"border", BORDER, "border vertex"},
      {"features", FEATURES, "immutable edge"},
      {"listed vertices", LISTED, "immutable vertex"},
      {"forbidden edges", FORBIDDEN_EDGES, "forbidden edge"},
      {"forbidden triangles", FORBIDDEN_TRIANGLES, "forbidden triangle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = generated(CELLS);
    const std::vector<Mesh::Point> input = points_of(mesh);
    const MeshConstraints constraints = constraints_for(mesh, c.kinds);
    Decimation result = decimate_mesh(mesh, MeshConstraints{}, mesh.n_vertices() / 10);
    if (constraints.lock_border) {
      const Mesh fresh = generated(CELLS);
      for (VertexHandle v : fresh.vertices()) {
        if (fresh.is_boundary(v)) result.border_vertices.push_back(v.idx());
      }
    }
    const std::vector<std::string> faults = check_decimation(input, mesh, constraints, result);
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const std::string& fault) {
      return fault.find(c.fault) != std::string::npos;
    }));
  }
}

TEST(ConstrainedDecimation, CheckerReportsABrokenVertexMap) {
  Mesh mesh = generated(CELLS);
  const std::vector<Mesh::Point> input = points_of(mesh);
  const Decimation good = decimate_mesh(mesh, MeshConstraints{}, mesh.n_vertices() / 4);
  // The untouched result has to pass first; otherwise the broken copies below could fail for a
  // reason other than the break.
  ASSERT_TRUE(check_decimation(input, mesh, MeshConstraints{}, good).empty());
  std::size_t kept = 0;
  while (!good.kept[kept]) ++kept;

  struct Case {
    const char* name;
    void (*breaks)(Decimation&, std::size_t kept);
  };
  const Case cases[] = {
      {"out of range", [](Decimation& d, std::size_t) { d.vertex_map[0] = 1 << 20; }},
      {"kept vertex removed", [](Decimation& d, std::size_t k) { d.vertex_map[k] = -1; }},
      {"two kept on one",
       [](Decimation& d, std::size_t k) {
         // Looks for the next survivor after `k` and sends it to where `k` went, so two kept
         // vertices share one output vertex.
         std::size_t other = k + 1;
         while (!d.kept[other]) ++other;
         d.vertex_map[other] = d.vertex_map[k];
       }},
      {"short", [](Decimation& d, std::size_t) { d.vertex_map.pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decimation broken = good;
    c.breaks(broken, kept);
    EXPECT_FALSE(check_decimation(input, mesh, MeshConstraints{}, broken).empty());
  }
}

// Watches the decimater's collapses, as a brute-force model of what the modifier should record.
class Spy : public OpenMesh::Decimater::ModBaseT<Mesh> {
 public:
  using Handle = OpenMesh::Decimater::ModHandleT<Spy>;
  using Base = OpenMesh::Decimater::ModBaseT<Mesh>;
  // Gives the module its name, which OpenMesh's module base requires. `collapse_priority` isn't
  // overridden, and the base's version calls every collapse legal, so the spy doesn't steer the
  // decimation.
  DECIMATER_MODNAME(Spy)
  explicit Spy(Mesh& mesh) : Base(mesh, true) {}
  // Runs after the mesh has been changed; `ci` was filled in before, so `v0` and `v1` still name
  // the two ends as they were.
  void postprocess_collapse(const CollapseInfo& ci) override {
    collapses.emplace_back(ci.v0.idx(), ci.v1.idx());
  }
  std::vector<std::pair<int, int>> collapses;  // (removed, kept), in order
};

TEST(ConstrainedDecimation, TablesAgreeWithAReplayOfTheCollapses) {
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained ? "constrained" : "free");
    Mesh mesh = generated(CELLS);
    const MeshConstraints constraints = constrained ? constraints_for(mesh, ALL) : MeshConstraints{};
    std::vector<std::pair<VertexHandle, VertexHandle>> input_edges;
    // Recorded before any collapse. On a fresh mesh the edges come in index order, so the place in
    // `input_edges` is the input edge's index, which `updated_edge` is asked with later.
    for (Mesh::EdgeHandle edge : mesh.edges()) {
      const Mesh::HalfedgeHandle h = mesh.halfedge_handle(edge, 0);
      input_edges.emplace_back(mesh.from_vertex_handle(h), mesh.to_vertex_handle(h));
    }

    // A collapse marks removed elements in these status bits; the test also reads them to see that
    // the vertices it ends on are left.
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    JudgingDecimaterT<Mesh> decimater(mesh);
    OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
    Module::Handle handle;
    Spy::Handle spy;
    decimater.add(quadric);
    decimater.add(handle);
    decimater.add(spy);
    Module& module = decimater.module(handle);
    for (index_type v : constraints.immutable_vertices) module.add_immuable_vertex(v);
    for (const auto& [a, b] : constraints.immutable_edges) module.add_immuable_edge(a, b);
    for (const auto& [a, b] : constraints.forbidden_edges) module.add_forbidden_edge(a, b);
    for (const auto& [a, b, c] : constraints.forbidden_triangles) {
      module.add_forbidden_triangle(a, b, c);
    }
    // `decimate_to` does nothing without a successful `initialize`, and the comparisons below
    // could then pass on an empty list of collapses.
    ASSERT_TRUE(decimater.initialize());
    // No garbage collection follows, so the handles keep the input's numbering, which the
    // comparisons below count on.
    decimater.decimate_to(mesh.n_vertices() / 10);

    // The model: follow each vertex through the collapses, with no table and no compression.
    std::vector<int> model(mesh.n_vertices());
    for (std::size_t v = 0; v < model.size(); ++v) model[v] = static_cast<int>(v);
    // Order matters: after the collapses (3, 5) and (5, 8), vertex 3 goes to 5 and from there to
    // 8. Replayed the other way round it would stop at 5.
    for (const auto& [removed, kept] : decimater.module(spy).collapses) {
      for (int& now : model) {
        if (now == removed) now = kept;
      }
    }
    ASSERT_EQ(module.collapses(), decimater.module(spy).collapses.size());
    for (index_type v = 0; v < model.size(); ++v) {
      ASSERT_EQ(module.updated_vertex(v), std::optional<index_type>(model[v])) << "vertex " << v;
      ASSERT_FALSE(mesh.status(mesh.vertex_handle(model[v])).deleted());
    }

    // Every input edge is now the edge between its resolved ends, or gone when they merged.
    for (index_type e = 0; e < input_edges.size(); ++e) {
      const int a = model[input_edges[e].first.idx()], b = model[input_edges[e].second.idx()];
      const vorel::SmallSet<index_type, 10>& now = module.updated_edge(e);
      ASSERT_EQ(now.size(), 1u) << "edge " << e;
      // Both ends met in one vertex, so the edge is gone and its record must be `NO_INDEX`.
      if (a == b) {
        EXPECT_EQ(now[0], vorel::NO_INDEX) << "edge " << e;
      } else {
        const Mesh::HalfedgeHandle h =
            mesh.find_halfedge(mesh.vertex_handle(a), mesh.vertex_handle(b));
        ASSERT_TRUE(h.is_valid()) << "edge " << e;
        EXPECT_EQ(now[0], static_cast<index_type>(mesh.edge_handle(h).idx())) << "edge " << e;
      }
    }
  }
}

// On a fresh grid, finds vertices a, c, x, b such that a collapses into c, then x into c would
// bring b next to c, while b is next to neither a nor c at first.
struct Layout {
  VertexHandle a, c, x, b;
};

std::optional<Layout> find_layout(Mesh& mesh) {
  for (VertexHandle a : mesh.vertices()) {
    if (mesh.is_boundary(a)) continue;
    for (VertexHandle c : mesh.vv_range(a)) {
      if (mesh.is_boundary(c) || !mesh.is_collapse_ok(mesh.find_halfedge(a, c))) continue;
      for (VertexHandle x : mesh.vv_range(c)) {
        // `x` isn't next to `a`, so merging `a` into `c` leaves the edge from `x` to `c` and the
        // ring of `x` as they are.
        if (x == a || mesh.is_boundary(x) || adjacent(mesh, x, a)) continue;
        for (VertexHandle b : mesh.vv_range(x)) {
          // `c` takes over the neighbours of `a` in the first collapse. As `b` is next to neither,
          // `b` and `c` are still apart after it, and it takes the collapse of `x`, a neighbour of
          // `b`, to join them.
          if (b == c || b == a || adjacent(mesh, b, a) || adjacent(mesh, b, c)) continue;
          return Layout{a, c, x, b};
        }
      }
    }
  }
  return std::nullopt;
}

// Collapses `from` into `to` as the decimater would, and returns the module's verdict before.
float collapse(Mesh& mesh, Module& module, VertexHandle from, VertexHandle to) {
  const Mesh::HalfedgeHandle h = mesh.find_halfedge(from, to);
  EXPECT_TRUE(mesh.is_collapse_ok(h));
  // Built before the collapse, because it reads the surroundings of `h`, which the collapse takes
  // apart.
  Module::CollapseInfo ci(mesh, h);
  const float verdict = module.collapse_priority(ci);
  // A negative verdict is a refusal: the mesh stays as it was and the module isn't told of a
  // collapse. Otherwise the order is that of the decimater, the mesh first and the module's
  // post-processing after it.
  if (verdict >= 0.0f) {
    mesh.collapse(h);
    module.postprocess_collapse(ci);
  }
  return verdict;
}

TEST(ConstrainedModule, ForbiddenEdgeFollowsAMergedAwayVertex) {
  Mesh mesh = generated(8);
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_face_status();
  const std::optional<Layout> layout = find_layout(mesh);
  ASSERT_TRUE(layout);
  const auto [a, c, x, b] = *layout;
  const auto index = [](VertexHandle v) { return static_cast<index_type>(v.idx()); };
  // A vertex away from all four, for a forbidden edge that has nothing to do with them.
  const auto near = [&](VertexHandle v) {
    for (VertexHandle n : {a, c, x, b}) {
      if (v == n || adjacent(mesh, v, n)) return true;
    }
    return false;
  };
  VertexHandle far = *mesh.vertices().begin();
  while (near(far)) far = mesh.vertex_handle(far.idx() + 1);

  struct Case {
    const char* name;
    std::array<index_type, 2> forbidden;
    bool x_into_c_allowed;
  };
  // In the last case the ban on `a` and `far` passes on to `c` and `far` with the first collapse.
  // `far` isn't next to `x`, so moving `x` onto `c` doesn't create that edge and is allowed.
  const Case cases[] = {
      // Stored under a, which is gone into c by the time c would meet b.
      {"stored under the merged vertex", {index(b), index(a)}, false},
      {"stored under the kept vertex", {index(c), index(b)}, false},
      {"unrelated", {index(a), index(far)}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Mesh copy = mesh;
    Module module(copy);
    module.add_forbidden_edge(k.forbidden[0], k.forbidden[1]);
    // No decimater is involved here, so the test makes the calls it would make: `initialize`, the
    // verdict, the collapse and the module's post-processing.
    module.initialize();
    // The first collapse must be allowed in each case; it isn't what the constraint forbids, as it
    // brings neither `b` nor `far` next to `c`.
    ASSERT_GE(collapse(copy, module, a, c), 0.0f);
    ASSERT_EQ(module.updated_vertex(index(a)), std::optional<index_type>(index(c)));
    ASSERT_TRUE(copy.find_halfedge(x, c).is_valid());
    EXPECT_EQ(collapse(copy, module, x, c) >= 0.0f, k.x_into_c_allowed);
    EXPECT_EQ(module.vetoes(ConstraintKind::FORBIDDEN_EDGE), k.x_into_c_allowed ? 0u : 1u);
  }
}

TEST(ConstrainedModule, ImmuableVerticesEdgesAndLinesPermitOneDirection) {
  Mesh mesh = generated(8);
  mesh.request_vertex_status();
  mesh.request_edge_status();
  mesh.request_face_status();
  // A grid of 8 x 8 squares has 9 vertices a row, so row 4, column 4 is vertex 4 * 9 + 4 = 40.
  const VertexHandle centre = mesh.vertex_handle(4 * 9 + 4);
  const VertexHandle first = *mesh.vv_range(centre).begin();
  // Neighbours come in order around the centre, so the one after `first` shares a triangle with
  // it.
  const VertexHandle second =
      *std::find_if(mesh.vv_range(centre).begin(), mesh.vv_range(centre).end(),
                    [&](VertexHandle n) { return n != first; });
  // Below, v is the centre, w and u two of its neighbours, which share a face with it.
  ASSERT_TRUE(mesh.find_halfedge(first, second).is_valid());
  struct Case {
    const char* name;
    void (*constrain)(Module&, index_type v, index_type w, index_type u);
    bool v_into_w, w_into_v;
    ConstraintKind kind;
  };
  // An immutable vertex may take in another but not move itself. An immutable edge pins both ends:
  // v-w refuses both directions, while v-u stops v from leaving but lets w go into v. A line edge
  // lets its ends slide along the line, so v-w permits both directions, but with the line on u-v a
  // move of v to w would leave it.
  const Case cases[] = {
      {"immutable v",
       [](Module& m, index_type v, index_type, index_type) { m.add_immuable_vertex(v); }, false,
       true, ConstraintKind::IMMUABLE_VERTEX},
      {"immutable w",
       [](Module& m, index_type, index_type w, index_type) { m.add_immuable_vertex(w); }, true,
       false, ConstraintKind::IMMUABLE_VERTEX},
      {"feature edge v-w",
       [](Module& m, index_type v, index_type w, index_type) { m.add_immuable_edge(w, v); }, false,
       false, ConstraintKind::IMMUABLE_EDGE},
      {"feature edge v-u",
       [](Module& m, index_type v, index_type, index_type u) { m.add_immuable_edge(v, u); }, false,
       true, ConstraintKind::IMMUABLE_EDGE},
      {"line along v-w",
       [](Module& m, index_type v, index_type w, index_type) { m.add_line_edge(v, w); }, true,
       true, ConstraintKind::FEATURE_LINE},
      {"line along u-v, off w",
       [](Module& m, index_type v, index_type, index_type u) { m.add_line_edge(u, v); }, false,
       true, ConstraintKind::FEATURE_LINE},
      {"line u-v-w closed by u-w, which either collapse would fold",
       [](Module& m, index_type v, index_type w, index_type u) {
         // The three edges close the line into a triangle; merging v and w would lay the edges u-v
         // and w-u on top of each other.
         m.add_line_edge(u, v);
         m.add_line_edge(v, w);
         m.add_line_edge(w, u);
       },
       false, false, ConstraintKind::FEATURE_LINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases can share `mesh`, since asking for a verdict collapses nothing; each gets a module
    // of its own, with its own constraints and veto counts.
    Module module(mesh);
    c.constrain(module, centre.idx(), first.idx(), second.idx());
    module.initialize();
    Module::CollapseInfo v_into_w(mesh, mesh.find_halfedge(centre, first));
    Module::CollapseInfo w_into_v(mesh, mesh.find_halfedge(first, centre));
    EXPECT_EQ(module.collapse_priority(v_into_w) >= 0.0f, c.v_into_w);
    EXPECT_EQ(module.collapse_priority(w_into_v) >= 0.0f, c.w_into_v);
    // Asked twice, a candidate is counted once.
    EXPECT_EQ(module.collapse_priority(v_into_w) >= 0.0f, c.v_into_w);
    // One veto per refused direction: 2 for the feature edge v-w, 0 for the line along v-w.
    EXPECT_EQ(module.vetoes(c.kind), (c.v_into_w ? 0u : 1u) + (c.w_into_v ? 0u : 1u));
  }
}

// Returns whether the module's lists let `ci.v0` merge into `ci.v1`, asked the thorough way: each
// end's immutability, an immutable-edge query for every edge at v0, a forbidden-edge query for
// every edge the collapse would make and a forbidden-triangle query for every face it would move.
bool allowed_by_every_question(Module& module, const Mesh& mesh, const Module::CollapseInfo& ci) {
  const auto index = [](VertexHandle v) { return static_cast<index_type>(v.idx()); };
  const Module::CommonConstraints& lists = module.constraints();
  if (lists.immuable_vertices.is_immuable(index(ci.v0), module)) return false;
  for (VertexHandle other : mesh.vv_range(ci.v0)) {
    if (lists.immuable_edges.is_immuable({index(ci.v0), index(other)}, module)) return false;
  }
  for (const auto& [kept, merged] : {std::pair(ci.v1, ci.v0), std::pair(ci.v0, ci.v1)}) {
    for (VertexHandle other : mesh.vv_range(merged)) {
      if (other != kept && !adjacent(mesh, kept, other) &&
          lists.forbidden_edges.is_forbidden({index(kept), index(other)}, module)) {
        return false;
      }
    }
    for (Mesh::HalfedgeHandle out : mesh.voh_range(merged)) {
      const Mesh::FaceHandle face = mesh.face_handle(out);
      if (!face.is_valid() || face == ci.fl || face == ci.fr) continue;
      const VertexHandle b = mesh.to_vertex_handle(out);
      const VertexHandle c = mesh.to_vertex_handle(mesh.next_halfedge_handle(out));
      if (module.forbidden_triangles().is_forbidden({index(kept), index(b), index(c)}, module)) {
        return false;
      }
    }
  }
  return true;
}

// Dense random constraints on `mesh`: forbidden edges between vertices that share no edge,
// forbidden triangles on vertices of which no two share one, each vertex in several; a few
// immutable vertices and mesh edges; and the edges and triangles collapses tend to make, so that
// vetoes happen.
void add_dense_constraints(Module& module, const Mesh& mesh, std::mt19937& random) {
  const int n = static_cast<int>(mesh.n_vertices());
  std::uniform_int_distribution<int> vertex(0, n - 1);
  const auto apart = [&](int a, int b) {
    return a != b && !adjacent(mesh, mesh.vertex_handle(a), mesh.vertex_handle(b));
  };
  for (int i = 0; i < n / 2; ++i) {
    const int a = vertex(random), b = vertex(random), c = vertex(random);
    if (apart(a, b)) module.add_forbidden_edge(a, b);
    if (apart(a, b) && apart(b, c) && apart(a, c)) module.add_forbidden_triangle(a, b, c);
  }
  for (const auto& [a, b] : tempting_edges(triangles_of(mesh), 17)) module.add_forbidden_edge(a, b);
  for (const auto& [a, b, c] : tempting_triangles(triangles_of(mesh), 23)) {
    module.add_forbidden_triangle(a, b, c);
  }
  for (int i = 0; i < n / 40; ++i) module.add_immuable_vertex(vertex(random));
  for (int i = 0; i < n / 40; ++i) {
    const VertexHandle a = mesh.vertex_handle(vertex(random));
    const VertexHandle b = *mesh.vv_range(a).begin();
    module.add_immuable_edge(a.idx(), b.idx());
  }
}

TEST(ConstrainedModule, KeptFactsAndPartnersJudgeAsEveryQuestionDoes) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Mesh mesh = generated(12);
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    Module module(mesh);
    add_dense_constraints(module, mesh, random);
    module.initialize();
    std::uniform_int_distribution<int> vertex(0, static_cast<int>(mesh.n_vertices()) - 1);
    std::size_t refused = 0, collapses = 0;
    for (int step = 0; step < 4000 && collapses < mesh.n_vertices() * 3 / 4; ++step) {
      const VertexHandle v = mesh.vertex_handle(vertex(random));
      if (mesh.status(v).deleted()) continue;
      // As the decimater does: every collapse of one vertex in a row, then maybe one of them.
      std::vector<Mesh::HalfedgeHandle> allowed;
      for (Mesh::HalfedgeHandle h : mesh.voh_range(v)) {
        if (!mesh.is_collapse_ok(h)) continue;
        const Module::CollapseInfo ci(mesh, h);
        const bool verdict = module.collapse_priority(ci) >= 0.0f;
        ASSERT_EQ(verdict, allowed_by_every_question(module, mesh, ci))
            << "collapse " << ci.v0.idx() << " -> " << ci.v1.idx() << " after " << collapses;
        if (verdict) allowed.push_back(h);
        refused += verdict ? 0 : 1;
      }
      if (allowed.empty() || random() % 2 == 0) continue;
      Module::CollapseInfo ci(mesh, allowed[random() % allowed.size()]);
      module.preprocess_collapse(ci);
      mesh.collapse(ci.v0v1);
      module.postprocess_collapse(ci);
      ++collapses;
    }
    // The sweep reached the dense end, where most vertices have taken in many constraints.
    EXPECT_GT(collapses, mesh.n_vertices() / 2) << refused << " refused";
    EXPECT_GT(refused, 100u);
  }
}

}  // namespace
}  // namespace decimate
