// The CGAL decimation on small generated meshes and on pieces of real files where fans of faces
// meet at a vertex: its vertex map agrees with CGAL's removal flags and with a plain replay of the
// collapses; the constraints hold where an unconstrained run breaks them, zero-length edges
// included; the checks notice a map that disagrees; and the program runs from file to report,
// saying why it stopped short of its target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cgal_decimation.h"
#include "command_line.h"
#include "decimation_check.h"
#include "fixtures.h"
#include "generated_meshes.h"
#include "input_error.h"
#include "feature_lines.h"
#include "generated_meshes.h"
#include "mesh_features.h"

namespace cgal_decimate {
namespace {

namespace support = example_support;
using Edge = std::array<std::uint32_t, 2>;
using Face = std::array<std::uint32_t, 3>;

using example_fixtures::ridge;

// Two pieces of a scanned figure, each vertex 2 where fans of faces meet.
//
//   bowtie: two pairs of triangles sharing an edge, {3 1 2, 1 3 4} and {5 0 2, 0 5 6}, that
//   touch at vertex 2; collapsing 2-5 removed the face 5 0 2 and no vertex.
//   fans: a closed fan of eight faces around 2, and three open fans there besides; collapses at 2
//   tangled the fans until CGAL's walk around a vertex never ended.
support::FaceSet where_fans_meet(bool closed_fan) {
  support::FaceSet faces;
  if (!closed_fan) {
    faces.points = {{0.437223f, 0.907435f, 0.021572f}, {0.360061f, 0.937631f, 0.306779f},
                    {0.409405f, 0.931537f, 0.18872f},  {0.372288f, 0.760127f, 0.218413f},
                    {0.337829f, 0.803507f, 0.315369f}, {0.372005f, 1.062321f, 0.173291f},
                    {0.392132f, 1.063792f, 0.008478f}};
    faces.triangles = {{3, 1, 2}, {1, 3, 4}, {5, 0, 2}, {0, 5, 6}};
  } else {
    faces.points = {
        {0.0f, 1.515251f, -0.533029f},    {0.0f, 0.53916f, 0.217662f},
        {0.0f, 0.511473f, -0.002516f},    {0.157486f, 0.562074f, 0.215574f},
        {0.181052f, 0.522829f, 0.003963f}, {0.0f, 1.337871f, 0.376398f},
        {0.0f, 1.3697f, 0.123007f},       {0.0f, 1.481308f, -0.69482f},
        {0.173069f, 0.533491f, -0.171989f}, {0.0f, 0.504867f, -0.181284f},
        {0.049406f, 0.399098f, -0.27332f}, {0.163313f, 0.540612f, -0.26869f},
        {0.17307f, 0.533485f, -0.171995f}, {0.007276f, 0.451574f, -0.010464f},
        {0.0f, 0.450508f, -0.365253f},    {-1.4e-05f, 0.343338f, -0.34068f},
        {-1.4e-05f, 0.368215f, -0.278986f}, {0.0f, 0.498183f, -0.278299f},
        {-1.5e-05f, 0.418132f, -0.003255f}, {-1.4e-05f, 0.379905f, -0.182662f},
        {0.0f, 0.504868f, -0.181284f},    {-0.181052f, 0.522829f, 0.003963f},
        {-0.157486f, 0.562074f, 0.215574f}, {-0.108528f, 1.304915f, 0.360089f},
        {-0.117833f, 1.452666f, -0.677125f}, {-0.173069f, 0.533491f, -0.171989f}};
    faces.triangles = {{1, 2, 3},   {4, 3, 2},   {4, 2, 8},   {9, 8, 2},    {2, 13, 12},
                       {11, 12, 10}, {16, 15, 17}, {14, 17, 15}, {18, 19, 2},  {20, 2, 19},
                       {21, 2, 22}, {1, 22, 2},  {5, 6, 23},  {7, 24, 0},   {9, 2, 25},
                       {21, 25, 2}};
  }
  faces.faces = faces.triangles.size();
  return faces;
}

// Ends the test program when the code it guards runs for minutes: a hang fails instead of
// stalling the suite. It measures nothing; the limit is far beyond any healthy run.
class HangGuard {
 public:
  explicit HangGuard(std::string what)
      : what_(std::move(what)), watchdog_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::minutes(2), [this] { return done_; })) {
            std::fprintf(stderr, "%s: still running after 2 minutes, taken as a hang\n",
                         what_.c_str());
            std::abort();
          }
        }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    watchdog_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watchdog_;  // last: it starts once the members it waits on exist
};

Target to_vertices(std::size_t vertices) { return Target{vertices, std::nullopt}; }

// Expects `result` to agree with `merges`, replayed as a parent per vertex followed without
// compression, then through CGAL's compaction: every merged vertex gone, every other one kept.
void expect_replay_agrees(const BuiltMesh& mesh, const Decimation& result,
                          const std::vector<Merge>& merges) {
  EXPECT_EQ(merges.size(), result.collapses);
  EXPECT_TRUE(check_against_flags(result).empty()) << check_against_flags(result).front();
  std::vector<std::uint32_t> parent(mesh.points.size());
  for (std::uint32_t v = 0; v < parent.size(); ++v) parent[v] = v;
  for (const auto& [removed, kept] : merges) {
    ASSERT_EQ(parent[removed], removed) << "vertex " << removed << " collapsed twice";
    parent[removed] = kept;
  }
  for (std::uint32_t v = 0; v < parent.size(); ++v) {
    std::uint32_t end = v;
    while (parent[end] != end) end = parent[end];
    SCOPED_TRACE(v);
    EXPECT_EQ(result.flag_map[end] >= 0, true);
    EXPECT_EQ(result.map.vertex_map[v], result.flag_map[end]);
    EXPECT_EQ(result.map.kept[v], end == v);
    EXPECT_EQ(result.map.kept[v], result.flag_map[v] >= 0);
  }
}

TEST(CgalDecimation, MapAgreesWithRemovalFlagsAndAPlainReplay) {
  const BuiltMesh mesh = build_mesh(ridge(16));
  std::vector<Merge> merges;
  const Decimation result = decimate(mesh, {}, to_vertices(40), nullptr, &merges);
  ASSERT_EQ(result.points.size(), 40u);
  EXPECT_TRUE(result.target_reached);
  EXPECT_EQ(merges.size(), mesh.points.size() - 40);
  expect_replay_agrees(mesh, result, merges);
  EXPECT_TRUE(support::check_decimation(mesh.points, result.points, result.triangles, {},
                                        result.map, support::Survivors::MAY_MOVE)
                  .empty());
}

TEST(CgalDecimation, EndsAndMapsRightWhereFansOfFacesMeet) {
  for (const bool closed_fan : {false, true}) {
    SCOPED_TRACE(closed_fan ? "fans" : "bowtie");
    const BuiltMesh mesh = build_mesh(where_fans_meet(closed_fan));
    ASSERT_EQ(mesh.copied_faces, 0u);  // the fans meet in CGAL's mesh itself
    std::vector<Merge> merges;
    Decimation result;
    {
      HangGuard guard(closed_fan ? "fans" : "bowtie");
      result = decimate(mesh, {}, to_vertices(1), nullptr, &merges);
    }
    EXPECT_GT(result.collapses, 0u);
    EXPECT_FALSE(result.target_reached);
    expect_replay_agrees(mesh, result, merges);
    // Vertex 2 stays: every collapse at it is refused.
    EXPECT_TRUE(result.map.kept[2]);
    const std::vector<std::string> faults = support::check_decimation(
        mesh.points, result.points, result.triangles, {}, result.map,
        support::Survivors::MAY_MOVE);
    EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

TEST(CgalDecimation, ZeroLengthEdgesKeepTheirConstraints) {
  // A 9 x 9 ridge with vertex 31 moved onto its neighbour 30: the edge 30-31 has zero length, and
  // CGAL collapses such an edge while it collects the edges, before any filter is asked.
  support::FaceSet faces = ridge(8);
  const std::uint32_t p = 30, q = 31;
  faces.points[q] = faces.points[p];
  const BuiltMesh mesh = build_mesh(faces);
  const support::MeshFeatures features =
      support::find_mesh_features(mesh.points, mesh.triangles, 1.0);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> immutable;
    bool with_features;
  } cases[] = {{"immutable first end", {p}, false},
               {"immutable second end", {q}, false},
               {"feature edges at 1 degree", {}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::MeshConstraints constraints;
    constraints.immutable_vertices = c.immutable;
    if (c.with_features) {
      ASSERT_FALSE(features.edges.empty());
      constraints.immutable_edges = features.edges;
      constraints.immutable_vertices = features.vertices;
    }
    std::vector<Merge> merges;
    const Decimation result = decimate(mesh, constraints, to_vertices(20), nullptr, &merges);
    expect_replay_agrees(mesh, result, merges);
    const std::vector<std::string> faults =
        support::check_decimation(mesh.points, result.points, result.triangles, constraints,
                                  result.map, support::Survivors::MAY_MOVE);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  }
  // Unconstrained, the edge still goes: only constraints keep it back.
  const Decimation free = decimate(mesh, {}, to_vertices(80));
  EXPECT_FALSE(free.map.kept[p] && free.map.kept[q]);
}

TEST(CgalDecimation, ConstraintsHoldWhereAnUnconstrainedRunBreaksThem) {
  const support::FaceSet faces = ridge(16);
  const BuiltMesh mesh = build_mesh(faces);
  support::MeshConstraints constraints;
  constraints.border_vertices = support::border_vertices(mesh.triangles);
  support::MeshFeatures features = support::find_mesh_features(mesh.points, mesh.triangles, 20.0);
  ASSERT_FALSE(features.edges.empty());
  constraints.immutable_edges = features.edges;
  constraints.immutable_vertices = features.vertices;
  const std::uint32_t listed = 5 * 17 + 5;  // an interior vertex off the creases
  constraints.immutable_vertices.push_back(listed);
  constraints.forbidden_edges = example_fixtures::tempting_edges(faces.triangles, 13);
  constraints.forbidden_triangles = example_fixtures::tempting_triangles(faces.triangles, 33);
  const auto faults_of = [&](const Decimation& result) {
    return support::check_decimation(mesh.points, result.points, result.triangles, constraints,
                                     result.map, support::Survivors::MAY_MOVE);
  };

  const Decimation free = decimate(mesh, {}, to_vertices(30));
  std::size_t broken_edges = 0, broken_triangles = 0, broken_vertices = 0;
  for (const std::string& fault : faults_of(free)) {
    broken_edges += fault.rfind("forbidden edge", 0) == 0;
    broken_triangles += fault.rfind("forbidden triangle", 0) == 0;
    broken_vertices += fault.rfind("immutable vertex", 0) == 0;
  }
  EXPECT_GT(broken_edges, 0u);
  EXPECT_GT(broken_triangles, 0u);
  EXPECT_GT(broken_vertices, 0u);

  const Decimation constrained = decimate(mesh, constraints, to_vertices(30));
  const std::vector<std::string> faults = faults_of(constrained);
  EXPECT_TRUE(faults.empty()) << faults.front();
  EXPECT_TRUE(check_against_flags(constrained).empty());
  EXPECT_GT(constrained.vetoes[2], 0u);
  EXPECT_GT(constrained.vetoes[3], 0u);
  // Still a decimation: the creases and the border (109 vertices) stay, much of the rest goes.
  EXPECT_LT(constrained.points.size(), mesh.points.size() * 2 / 3);
  // The listed vertex, asked directly: kept, where it was.
  const long long out = constrained.map.vertex_map[listed];
  ASSERT_GE(out, 0);
  EXPECT_TRUE(constrained.map.kept[listed]);
  EXPECT_EQ(constrained.points[out], mesh.points[listed]);
}

// The veto in CGAL's placement instead of its filter, on the ridge under every kind of constraint:
// the constraints hold (they break without it), the map agrees with a replay and with CGAL's
// flags, and the veto is asked far more often than the filter asks it, for every cost CGAL
// computes; the program runs that way to `check: ok` and says where its veto sat.
TEST(CgalDecimation, VetoInThePlacementHoldsTheConstraints) {
  const support::FaceSet faces = ridge(16);
  const BuiltMesh mesh = build_mesh(faces);
  support::MeshConstraints constraints;
  support::add_features(support::find_mesh_features(mesh.points, mesh.triangles, 20.0),
                        support::FeatureLines::SIMPLIFIED, constraints);
  constraints.immutable_vertices.push_back(5 * 17 + 5);  // off the creases
  constraints.immutable_edges = {{faces.triangles[100][0], faces.triangles[100][1]}};
  constraints.forbidden_edges = example_fixtures::tempting_edges(faces.triangles, 7);
  constraints.forbidden_triangles = example_fixtures::tempting_triangles(faces.triangles, 19);
  const auto faults_of = [&](const Decimation& result) {
    return support::check_decimation(mesh.points, result.points, result.triangles, constraints,
                                     result.map, support::Survivors::MAY_MOVE);
  };
  EXPECT_FALSE(faults_of(decimate(mesh, {}, to_vertices(60))).empty());

  std::size_t calls[2] = {};
  for (const VetoAt at : {VetoAt::FILTER, VetoAt::PLACEMENT}) {
    SCOPED_TRACE(at == VetoAt::FILTER ? "filter" : "placement");
    std::vector<Merge> merges;
    const Decimation result = decimate(mesh, constraints, to_vertices(60), nullptr, &merges, at);
    EXPECT_EQ(faults_of(result), std::vector<std::string>());
    expect_replay_agrees(mesh, result, merges);
    for (const auto kind : {support::ConstraintKind::FORBIDDEN_EDGE,
                            support::ConstraintKind::FORBIDDEN_TRIANGLE,
                            support::ConstraintKind::FEATURE_LINE}) {
      EXPECT_GT(result.vetoes[static_cast<int>(kind)], 0u);
    }
    calls[static_cast<int>(at)] = result.veto_calls;
  }
  EXPECT_GT(calls[1], 2 * calls[0]);

  const std::string input = example_fixtures::write_file("veto-ridge.obj",
                                                         example_fixtures::obj_text(ridge(10)));
  std::string out, err;
  EXPECT_EQ(example_fixtures::run_program(run_command_line,
                                          {input, "--veto-in-placement", "--lock-border",
                                           "--feature-angle", "20", "--ratio", "0.2"},
                                          &out, &err),
            0)
      << out << err;
  EXPECT_NE(out.find("check:        ok"), std::string::npos) << out;
  EXPECT_NE(out.find("calls in CGAL's placement"), std::string::npos) << out;
  std::remove(input.c_str());
}

TEST(CgalDecimation, ChecksNoticeAMapThatDisagrees) {
  const BuiltMesh mesh = build_mesh(ridge(8));
  const Decimation good = decimate(mesh, {}, to_vertices(20));
  std::size_t removed = 0;
  while (good.map.kept[removed]) ++removed;

  Decimation kept_twice = good;  // a removed vertex claimed as kept
  kept_twice.map.kept[removed] = true;
  EXPECT_FALSE(check_against_flags(kept_twice).empty());

  Decimation elsewhere = good;  // a survivor sent to another output vertex
  const std::size_t survivor = std::find(good.map.kept.begin(), good.map.kept.end(), true) -
                               good.map.kept.begin();
  elsewhere.map.vertex_map[survivor] = (good.map.vertex_map[survivor] + 1) % 20;
  EXPECT_FALSE(check_against_flags(elsewhere).empty());
  EXPECT_FALSE(support::check_decimation(mesh.points, good.points, good.triangles, {},
                                         elsewhere.map, support::Survivors::MAY_MOVE)
                   .empty());
}

TEST(CgalDecimation, NonManifoldFacesGoOnCopiesThatConstraintsFollow) {
  // Three triangles on the edge 0-1: the third gets copies of 0 and 1, and takes 4, in no face
  // yet, as it is.
  support::FaceSet faces;
  faces.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {5, 5, 5}};
  faces.triangles = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {2, 2, 4}, {2, 1, 0}};
  faces.faces = faces.triangles.size();
  const BuiltMesh mesh = build_mesh(faces);
  EXPECT_EQ(mesh.copied_faces, 1u);
  EXPECT_EQ(mesh.degenerate_faces, 1u);
  EXPECT_EQ(mesh.duplicate_faces, 1u);
  EXPECT_EQ(mesh.unused_vertices, 1u);  // 5
  ASSERT_EQ(mesh.points.size(), 8u);
  EXPECT_EQ((std::vector<std::uint32_t>(mesh.origin.begin() + 6, mesh.origin.end())),
            (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(mesh.triangles[2], (Face{6, 7, 4}));

  support::ConstraintsFile file{"c", {{{0}, 1}, {{4}, 2}}, {{{2, 4}, 3}}, {}};
  support::MeshConstraints constraints;
  support::add_file_constraints(file, mesh.origin, mesh.triangles, constraints);
  EXPECT_EQ(constraints.immutable_vertices, (std::vector<std::uint32_t>{0, 6, 4}));
  EXPECT_EQ(constraints.forbidden_edges, (std::vector<Edge>{{2, 4}}));
  file.edges = {{{1, 4}, 3}};  // an edge of the mesh, on the copies
  EXPECT_THROW(support::add_file_constraints(file, mesh.origin, mesh.triangles, constraints),
               support::InputError);
}

// Writes the 10 x 10 ridge to `path` as OBJ text.
void write_ridge_obj(const std::filesystem::path& path) {
  std::ofstream(path) << example_fixtures::obj_text(ridge(10));
}

TEST(CgalDecimation, ReportSaysWhyTheTargetWasNotReached) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("cgal-decimate-short-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  write_ridge_obj(dir / "ridge.obj");
  const std::string input = (dir / "ridge.obj").string();
  const auto report = [&](std::vector<const char*> args) {
    args.insert(args.begin(), {"cgal-decimate", input.c_str(), "-q"});
    std::ostringstream out, err;
    EXPECT_EQ(run_command_line(static_cast<int>(args.size()), args.data(), out, err), 0)
        << out.str() << err.str();
    return out.str();
  };
  // The border and the creases hold far more than 1% of the vertices.
  const std::string short_of = report({"--lock-border", "--feature-angle", "20", "--ratio", "0.01"});
  EXPECT_NE(short_of.find("(target 1 vertices not reached"), std::string::npos) << short_of;
  EXPECT_NE(short_of.find("refused by the constraints ("), std::string::npos) << short_of;
  const std::string reached = report({"--ratio", "0.5"});
  EXPECT_EQ(reached.find("not reached"), std::string::npos) << reached;
  std::filesystem::remove_all(dir);
}

// The collapse of v0 into v1 removes F and makes A a neighbour of B along v1-vl; the fold guard
// judges the pair on the mesh as it is, although A and B share no edge yet. With `a` beside the
// others all stays flat; with `a` above vl, A turns over onto B.
//
//      a ---- vl ---- b
//        \ A / F \ B /
//          v0 --- v1
TEST(CgalDecimation, FoldGuardRefusesACollapseThatTurnsAFaceOver) {
  struct Case {
    const char* name;
    support::Point a;
    bool refused;
  } cases[] = {{"beside", {-0.5f, 1, 0}, false}, {"above vl", {0.5f, 2, 0}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::FaceSet faces;
    faces.points = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, c.a, {1.5f, 1, 0}};
    faces.triangles = {{0, 1, 2}, {0, 2, 3}, {2, 1, 4}};
    faces.faces = 3;
    const BuiltMesh mesh = build_mesh(faces);
    EXPECT_EQ(fold_guard_refuses(mesh, 0, 1, {1, 0, 0}), c.refused);
  }
}

// The rough height field on which collapses that each look harmless add up to folds: decimated to
// half, it has no fold-over or degenerate triangle that the input had not there.
TEST(CgalDecimation, RoughHeightFieldGetsNoNewFoldOver) {
  const BuiltMesh mesh = build_mesh(support::rough_height_field(20));
  const Decimation result = decimate(mesh, {}, {mesh.points.size() / 2, std::nullopt});
  EXPECT_TRUE(result.target_reached);
  const support::MeshQuality quality =
      support::output_shape(support::input_shape(mesh.points, mesh.triangles), result.points,
                            result.triangles, result.map.vertex_map);
  EXPECT_EQ(support::new_shape_faults(quality), std::vector<std::string>());
}

TEST(CgalDecimation, BuildsFromPolygonsByShapeAndOrientsEachPiece) {
  // The ridge with one triangle written the wrong way round: turned, not torn off onto copies.
  support::FaceSet reversed = ridge(6);
  std::swap(reversed.triangles[17][1], reversed.triangles[17][2]);
  BuiltMesh mesh = build_mesh(reversed);
  EXPECT_EQ(mesh.reoriented_faces, 1u);
  EXPECT_EQ(mesh.copied_faces, 0u);
  EXPECT_EQ(mesh.triangles, ridge(6).triangles);

  // A polygon of 1,000 corners on a circle: no corner in more than a few dozen triangles.
  support::FaceSet polygon;
  std::vector<std::uint32_t> corners;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    const double a = 2 * M_PI * i / 1000;
    polygon.points.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0});
    corners.push_back(i);
  }
  polygon.fans.push_back({0, corners.size()});
  for (std::uint32_t i = 1; i + 1 < corners.size(); ++i) polygon.triangles.push_back({0, i, i + 1});
  mesh = build_mesh(polygon);
  ASSERT_EQ(mesh.triangles.size(), 998u);
  std::vector<int> uses(1000, 0);
  for (const Face& t : mesh.triangles) {
    for (std::uint32_t c : t) ++uses[c];
  }
  EXPECT_LE(*std::max_element(uses.begin(), uses.end()), 2 * 10 + 2);
  EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0);
  const Decimation result = decimate(mesh, {}, to_vertices(100));
  EXPECT_TRUE(check_against_flags(result).empty());
  EXPECT_LE(result.points.size(), 100u);
}

TEST(CgalDecimation, ProgramWritesTheMapItChecks) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("cgal-decimate-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  write_ridge_obj(dir / "ridge.obj");
  std::ofstream(dir / "ridge.constraints") << "v 60\ne 0 22\nt 1 13 25\n";
  const std::string input = (dir / "ridge.obj").string(), map = (dir / "ridge.map").string(),
                    constraints = (dir / "ridge.constraints").string(),
                    output = (dir / "out.off").string();
  const char* argv[] = {"cgal-decimate", input.c_str(),  "--lock-border", "--feature-angle",
                        "20",            "--constraints", constraints.c_str(), "--ratio", "0.2",
                        "-o",            output.c_str(),  "--map",         map.c_str(), "-q"};
  std::ostringstream out, err;
  EXPECT_EQ(run_command_line(static_cast<int>(std::size(argv)), argv, out, err), 0) << out.str() << err.str();
  EXPECT_NE(out.str().find("check:        ok"), std::string::npos) << out.str();

  std::ifstream lines(map);
  std::vector<long long> values;
  for (long long value; lines >> value;) values.push_back(value);
  ASSERT_EQ(values.size(), ridge(10).points.size());
  EXPECT_GE(values[60], 0);
  EXPECT_EQ(std::count(values.begin(), values.end(), -1), 0);  // every vertex is in a face
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cgal_decimate

namespace cgal_decimate {
namespace {

// A cube (twelve lines meeting three at a time at eight corners) and a creased sheet (one line
// across, ending at the border), decimated to a tenth with their lines simplified along themselves
// or kept whole: the check, which follows every line, passes either way, and fails an
// unconstrained run. Simplified, the lines lose vertices and the target is reached; kept, every
// line vertex stays.
TEST(CgalDecimation, FeatureLinesSimplifiedAlongThemselvesOrKeptWhole) {
  struct Case {
    const char* name;
    support::FaceSet faces;
    support::FeatureLines mode;
  };
  const Case cases[] = {
      {"cube, simplified", support::cube_faces(6), support::FeatureLines::SIMPLIFIED},
      {"cube, kept", support::cube_faces(6), support::FeatureLines::KEPT},
      {"creased sheet, simplified", support::creased_sheet(16), support::FeatureLines::SIMPLIFIED},
      {"creased sheet, kept", support::creased_sheet(16), support::FeatureLines::KEPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BuiltMesh mesh = build_mesh(c.faces);
    const support::MeshFeatures features =
        support::find_mesh_features(mesh.points, mesh.triangles, 40.0);
    support::MeshConstraints constraints;
    support::add_features(features, c.mode, constraints);
    std::set<std::uint32_t> on_line;
    for (const auto& [a, b] : features.edges) on_line.insert({a, b});
    const auto faults_of = [&](const Decimation& result) {
      std::vector<std::string> faults = support::check_decimation(
          mesh.points, result.points, result.triangles, constraints, result.map,
          support::Survivors::MAY_MOVE);
      for (std::string& fault : check_against_flags(result)) faults.push_back(fault);
      return faults;
    };
    const Target target{mesh.points.size() / 10, std::nullopt};

    const Decimation result = decimate(mesh, constraints, target);
    EXPECT_EQ(faults_of(result), std::vector<std::string>());
    const auto left = static_cast<std::size_t>(std::count_if(
        on_line.begin(), on_line.end(), [&](std::uint32_t v) { return result.map.kept[v]; }));
    if (c.mode == support::FeatureLines::SIMPLIFIED) {
      EXPECT_LT(left, on_line.size() / 2);
      EXPECT_TRUE(result.target_reached);
      EXPECT_GT(result.vetoes[static_cast<int>(support::ConstraintKind::FEATURE_LINE)], 0u);
    } else {
      EXPECT_EQ(left, on_line.size());
    }
    EXPECT_FALSE(faults_of(decimate(mesh, {}, target)).empty());
  }
}

}  // namespace
}  // namespace cgal_decimate
