// The simplification engine beside meshoptimizer's `meshopt_simplify` on identical input and
// targets: the same triangle count (10% and 2% of the input's), each run from the same arrays.
// Besides the time, each benchmark reports what it made, measured once outside the timed loop:
// the triangles left, the RMS distance from the input's vertices to the output's surface and the
// Hausdorff distance over the vertices of both (relative to the bounding box's diagonal), and for
// the engine the share of its time spent in the library (recording, constraint queries,
// resolving the vertex map). `extra_peak_mb` is how far the process's peak resident size rose
// above its size when the benchmark started: meaningful for the first benchmark a process runs,
// so run one at a time (`--benchmark_filter`) to compare memory.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "collapse_traces.h"
#include "modifier_common/library.h"
#include "modifier_common/simplify.h"

namespace {

using bench::TriangleMesh;

struct Workload {
  std::string name;
  TriangleMesh mesh;
};

// A grid of n x n vertices over the unit square with two waves across it, so that the quadrics
// rank the collapses instead of finding every one free.
TriangleMesh wavy_grid(std::uint32_t n) {
  TriangleMesh mesh;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const float x = float(i) / float(n - 1), y = float(j) / float(n - 1);
      mesh.positions.insert(mesh.positions.end(),
                            {x, y, 0.05f * std::sin(12.0f * x) * std::cos(9.0f * y)});
    }
  }
  for (std::uint32_t j = 0; j + 1 < n; ++j) {
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      const std::uint32_t a = j * n + i;
      mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
    }
  }
  return mesh;
}

const std::vector<Workload>& workloads() {
  static const std::vector<Workload> all = [] {
    std::vector<Workload> list;
    for (const char* name : {"stanford-bunny", "fandisk"}) {
      TriangleMesh mesh =
          bench::read_mesh_file(std::string(MODIFIER_COMMON_MESH_DIR "/") + name + ".obj");
      if (!mesh.indices.empty()) list.push_back({name, std::move(mesh)});
    }
    list.push_back({"grid-401x401", wavy_grid(401)});
    list.push_back({"grid-1M", wavy_grid(1000)});
    return list;
  }();
  return all;
}

// The distances from points to a triangle soup, found through a uniform grid of the triangles'
// boxes, kept sparse: (cell, triangle) pairs sorted by cell.
class SurfaceDistance {
 public:
  SurfaceDistance(const std::vector<float>& positions, const std::vector<std::uint32_t>& triangles)
      : positions_(positions), triangles_(triangles) {
    lower_ = {1e30, 1e30, 1e30};
    std::array<double, 3> upper{-1e30, -1e30, -1e30};
    for (std::size_t i = 0; i < positions.size(); ++i) {
      lower_[i % 3] = std::min(lower_[i % 3], double(positions[i]));
      upper[i % 3] = std::max(upper[i % 3], double(positions[i]));
    }
    double extent = 0;
    for (int c = 0; c < 3; ++c) extent = std::max(extent, upper[c] - lower_[c]);
    // About two triangles a cell on a surface: cells along an axis ~ sqrt(triangles / 2).
    resolution_ = std::max(1, int(std::sqrt(double(triangles.size() / 3) / 2)));
    cell_ = extent / resolution_ * 1.0001 + 1e-12;
    for (std::uint32_t t = 0; t < triangles.size() / 3; ++t) {
      std::array<int, 3> lo{resolution_, resolution_, resolution_}, hi{0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        const std::array<int, 3> cell = cell_of(&positions[3 * triangles[3 * t + k]]);
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], cell[c]);
          hi[c] = std::max(hi[c], cell[c]);
        }
      }
      for (int x = lo[0]; x <= hi[0]; ++x)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int z = lo[2]; z <= hi[2]; ++z) cells_.push_back({index(x, y, z), t});
    }
    std::sort(cells_.begin(), cells_.end());
  }

  // Returns the distance from `p` to the nearest triangle.
  double operator()(const float* p) const {
    const std::array<int, 3> centre = cell_of(p);
    double best = 1e300;
    for (int ring = 0; ring <= resolution_; ++ring) {
      for (int x = centre[0] - ring; x <= centre[0] + ring; ++x) {
        for (int y = centre[1] - ring; y <= centre[1] + ring; ++y) {
          for (int z = centre[2] - ring; z <= centre[2] + ring; ++z) {
            const bool shell = std::max({std::abs(x - centre[0]), std::abs(y - centre[1]),
                                         std::abs(z - centre[2])}) == ring;
            if (!shell || x < 0 || y < 0 || z < 0 || x >= resolution_ || y >= resolution_ ||
                z >= resolution_) {
              continue;
            }
            const std::uint64_t key = index(x, y, z);
            auto it = std::lower_bound(cells_.begin(), cells_.end(),
                                       std::pair<std::uint64_t, std::uint32_t>{key, 0});
            for (; it != cells_.end() && it->first == key; ++it) {
              best = std::min(best, to_triangle(p, it->second));
            }
          }
        }
      }
      // Everything within `ring` cells has been seen.
      if (best <= ring * cell_) break;
    }
    return best;
  }

 private:
  std::array<int, 3> cell_of(const float* p) const {
    std::array<int, 3> cell;
    for (int c = 0; c < 3; ++c) {
      cell[c] = std::clamp(int((p[c] - lower_[c]) / cell_), 0, resolution_ - 1);
    }
    return cell;
  }
  std::uint64_t index(int x, int y, int z) const {
    return (std::uint64_t(z) * resolution_ + y) * resolution_ + x;
  }
  // The distance from `p` to triangle `t`, by the region of the triangle's plane it falls in.
  double to_triangle(const float* point, std::uint32_t t) const {
    using V = std::array<double, 3>;
    const auto load = [&](std::uint32_t v) {
      return V{positions_[3 * v], positions_[3 * v + 1], positions_[3 * v + 2]};
    };
    const V a = load(triangles_[3 * t]), b = load(triangles_[3 * t + 1]),
            c = load(triangles_[3 * t + 2]);
    const V p{point[0], point[1], point[2]};
    const auto sub = [](V u, V w) { return V{u[0] - w[0], u[1] - w[1], u[2] - w[2]}; };
    const auto dot = [](V u, V w) { return u[0] * w[0] + u[1] * w[1] + u[2] * w[2]; };
    const auto at = [](V u, V w, double s) {
      return V{u[0] + s * w[0], u[1] + s * w[1], u[2] + s * w[2]};
    };
    const V ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    V q;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    const V bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    const V cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d1 <= 0 && d2 <= 0) {
      q = a;
    } else if (d3 >= 0 && d4 <= d3) {
      q = b;
    } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
      q = at(a, ab, d1 / (d1 - d3));
    } else if (d6 >= 0 && d5 <= d6) {
      q = c;
    } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
      q = at(a, ac, d2 / (d2 - d6));
    } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
      q = at(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    } else {
      const double denominator = 1.0 / (va + vb + vc);
      q = at(at(a, ab, vb * denominator), ac, vc * denominator);
    }
    const V d = sub(p, q);
    return std::sqrt(dot(d, d));
  }

  const std::vector<float>& positions_;
  const std::vector<std::uint32_t>& triangles_;
  std::array<double, 3> lower_;
  double cell_;
  int resolution_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> cells_;
};

// Returns the resident size of the process now, in bytes.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(sysconf(_SC_PAGESIZE));
}

// Returns the peak resident size of the process so far, in bytes.
double peak_resident_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) * 1024.0;
}

// Returns `count` random edges between vertices of `mesh` that share no edge.
std::vector<std::array<vorel::index_type, 2>> random_non_edges(const TriangleMesh& mesh,
                                                               std::size_t count) {
  std::vector<std::uint64_t> edges;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t a = mesh.indices[t + c], b = mesh.indices[t + (c + 1) % 3];
      edges.push_back(std::uint64_t{std::min(a, b)} << 32 | std::max(a, b));
    }
  }
  std::sort(edges.begin(), edges.end());
  std::mt19937 random(7);
  const auto n = std::uint32_t(mesh.vertex_count());
  std::vector<std::array<vorel::index_type, 2>> list;
  while (list.size() < count) {
    const std::uint32_t a = random() % n, b = random() % n;
    if (a == b || std::binary_search(edges.begin(), edges.end(),
                                     std::uint64_t{std::min(a, b)} << 32 | std::max(a, b))) {
      continue;
    }
    list.push_back({a, b});
  }
  return list;
}

// Sets the quality counters of an output against the input.
void measure(benchmark::State& state, const TriangleMesh& input, const std::vector<float>& positions,
             const std::vector<std::uint32_t>& triangles) {
  std::array<double, 3> lower{1e30, 1e30, 1e30}, upper{-1e30, -1e30, -1e30};
  for (std::size_t i = 0; i < input.positions.size(); ++i) {
    lower[i % 3] = std::min(lower[i % 3], double(input.positions[i]));
    upper[i % 3] = std::max(upper[i % 3], double(input.positions[i]));
  }
  const double diagonal = std::hypot(upper[0] - lower[0], upper[1] - lower[1], upper[2] - lower[2]);
  const SurfaceDistance to_output(positions, triangles);
  const SurfaceDistance to_input(input.positions, input.indices);
  double squares = 0, hausdorff = 0;
  for (std::size_t v = 0; v < input.vertex_count(); ++v) {
    const double d = to_output(&input.positions[3 * v]);
    squares += d * d;
    hausdorff = std::max(hausdorff, d);
  }
  for (std::size_t v = 0; v < positions.size() / 3; ++v) {
    hausdorff = std::max(hausdorff, to_input(&positions[3 * v]));
  }
  state.counters["triangles"] = double(triangles.size() / 3);
  state.counters["rms_rel"] = std::sqrt(squares / double(input.vertex_count())) / diagonal;
  state.counters["hausdorff_rel"] = hausdorff / diagonal;
}

// Simplifies `workload` to `ratio` of its triangles; with `edges`, records the edge history and
// gathers the groups; with `forbidden`, that many random edges between vertices that share no
// edge must not be made; merged vertices go where `placement` puts them.
void BM_Engine(benchmark::State& state, const Workload* workload, double ratio, bool edges,
               std::size_t forbidden, vorel::SimplifyOptions::Placement placement) {
  const double resident = resident_bytes();
  const TriangleMesh& mesh = workload->mesh;
  vorel::SimplifyMesh input;
  input.positions_float = mesh.positions.data();
  input.vertex_count = mesh.vertex_count();
  input.triangles = mesh.indices.data();
  input.triangle_count = mesh.indices.size() / 3;
  vorel::SimplifyOptions options;
  options.target = {vorel::SimplifyTarget::Kind::TRIANGLES, ratio * double(input.triangle_count)};
  options.record_edges = edges;
  options.want_groups = edges;
  options.placement = placement;
  vorel::ForbiddenEdges forbidden_edges;
  for (const auto& edge : random_non_edges(mesh, forbidden)) forbidden_edges.add(edge);
  if (forbidden > 0) options.forbidden_edges = &forbidden_edges;
  vorel::SimplifyResult result;
  for (auto _ : state) {
    vorel::Simplifier engine;
    result = engine.simplify(input, options);
    benchmark::DoNotOptimize(result.vertex_map.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(input.vertex_count));
  state.counters["extra_peak_mb"] = (peak_resident_bytes() - resident) / 1e6;
  const std::vector<float> positions(result.positions.begin(), result.positions.end());
  measure(state, mesh, positions, result.triangles);
  // The library's share, timed call by call in one more run.
  options.time_library = true;
  vorel::Simplifier engine;
  const vorel::SimplifyReport report = engine.simplify(input, options).report;
  state.counters["library_share"] =
      (report.seconds_recording + report.seconds_queries + report.seconds_resolving) / report.seconds;
  state.counters["reached"] = report.target_reached ? 1 : 0;
  state.counters["refused_by_constraints"] = double(report.refused_by_constraints);
}

void BM_Meshopt(benchmark::State& state, const Workload* workload, double ratio) {
  const TriangleMesh& mesh = workload->mesh;
  const std::size_t target = 3 * std::size_t(ratio * double(mesh.indices.size() / 3));
  std::vector<std::uint32_t> indices(mesh.indices.size());
  std::size_t count = 0;
  const double resident = resident_bytes();
  for (auto _ : state) {
    count = meshopt_simplify(indices.data(), mesh.indices.data(), mesh.indices.size(),
                             mesh.positions.data(), mesh.vertex_count(), 3 * sizeof(float), target,
                             1.0f, 0, nullptr);
    benchmark::DoNotOptimize(indices.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(mesh.vertex_count()));
  state.counters["extra_peak_mb"] = (peak_resident_bytes() - resident) / 1e6;
  indices.resize(count);
  measure(state, mesh, mesh.positions, indices);
}

}  // namespace

constexpr auto QUADRIC = vorel::SimplifyOptions::Placement::QUADRIC;
constexpr auto VOLUME = vorel::SimplifyOptions::Placement::VOLUME;

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vorel::TravikModifierCommonLibrary::initialize();
  for (const Workload& workload : workloads()) {
    for (double ratio : {0.1, 0.02}) {
      const std::string suffix = "/" + workload.name + "/" + (ratio == 0.1 ? "10%" : "2%");
      benchmark::RegisterBenchmark(("Simplify/engine" + suffix).c_str(), BM_Engine, &workload,
                                   ratio, false, std::size_t{0}, QUADRIC)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Simplify/engine_volume" + suffix).c_str(), BM_Engine,
                                   &workload, ratio, false, std::size_t{0}, VOLUME)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Simplify/engine_edges_groups" + suffix).c_str(), BM_Engine,
                                   &workload, ratio, true, std::size_t{0}, QUADRIC)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Simplify/meshopt" + suffix).c_str(), BM_Meshopt, &workload,
                                   ratio)
          ->Unit(benchmark::kMillisecond);
    }
    const std::string forbidden = "Simplify/engine_forbidden_50000/" + workload.name + "/10%";
    benchmark::RegisterBenchmark(forbidden.c_str(), BM_Engine, &workload, 0.1, false,
                                 std::size_t{50000}, QUADRIC)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
