// Measures what the constraint veto costs the CGAL decimation where it sits: in CGAL's filter and
// in its placement (`--veto-in-placement`). Reads a mesh, draws seeded random constraints on it
// (64 immutable vertices, 32 immutable edges, 300 forbidden edges, each between two neighbours of
// one vertex, where collapses are tempted to make it), decimates it to a tenth both ways and
// prints, per way, the veto's calls, its time and its share of the decimating time, and the
// self-check's faults.
//
//   modifier-common-cgal-veto-share MESH [SEED]
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "cgal_decimation.h"
#include "decimation_check.h"
#include "input_error.h"
#include "program_io.h"

namespace {

namespace support = example_support;
using Edge = std::array<std::uint32_t, 2>;

// Returns the constraints drawn on `mesh` by a generator seeded with `seed`.
support::MeshConstraints random_constraints(const cgal_decimate::BuiltMesh& mesh,
                                            std::uint32_t seed) {
  std::vector<std::vector<std::uint32_t>> ring(mesh.points.size());
  std::set<Edge> edges;
  for (const support::Triangle& t : mesh.triangles) {
    for (int i = 0; i < 3; ++i) {
      const Edge e{std::min(t[i], t[(i + 1) % 3]), std::max(t[i], t[(i + 1) % 3])};
      if (edges.insert(e).second) {
        ring[e[0]].push_back(e[1]);
        ring[e[1]].push_back(e[0]);
      }
    }
  }
  std::mt19937 random(seed);
  const auto any = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  support::MeshConstraints constraints;
  std::set<std::uint32_t> vertices;
  while (vertices.size() < 64) {
    vertices.insert(mesh.triangles[any(mesh.triangles.size())][any(3)]);
  }
  constraints.immutable_vertices.assign(vertices.begin(), vertices.end());
  std::set<Edge> kept, forbidden;
  while (kept.size() < 32) kept.insert(*std::next(edges.begin(), any(edges.size())));
  while (forbidden.size() < 300) {
    const std::vector<std::uint32_t>& around = ring[any(ring.size())];
    if (around.size() < 3) continue;
    const std::uint32_t a = around[any(around.size())], b = around[any(around.size())];
    const Edge e{std::min(a, b), std::max(a, b)};
    if (a != b && !edges.count(e)) forbidden.insert(e);
  }
  constraints.immutable_edges.assign(kept.begin(), kept.end());
  constraints.forbidden_edges.assign(forbidden.begin(), forbidden.end());
  return constraints;
}

void measure(const cgal_decimate::BuiltMesh& mesh, const support::MeshConstraints& constraints,
             cgal_decimate::VetoAt veto_at) {
  const cgal_decimate::Decimation result = decimate(
      mesh, constraints, {mesh.points.size() / 10, std::nullopt}, nullptr, nullptr, veto_at);
  std::vector<std::string> faults =
      support::check_decimation(mesh.points, result.points, result.triangles, constraints,
                                result.map, support::Survivors::MAY_MOVE);
  for (std::string& fault : check_against_flags(result)) faults.push_back(fault);
  std::cout << absl::StrFormat(
      "veto in the %-9s  %6zu vertices left, decimating %7.1f ms, veto %9zu calls, %6.1f ms, "
      "%4.1f ns each, %4.1f%% of decimating; %zu faults\n",
      veto_at == cgal_decimate::VetoAt::FILTER ? "filter:" : "placement:", result.points.size(),
      1e3 * result.decimating_seconds, result.veto_calls, 1e3 * result.veto_seconds,
      1e9 * result.veto_seconds / std::max<std::size_t>(result.veto_calls, 1),
      100.0 * result.veto_seconds / result.decimating_seconds, faults.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: modifier-common-cgal-veto-share MESH [SEED]\n";
    return 2;
  }
  try {
    support::Progress quiet(std::cerr, support::Progress::Mode::QUIET);
    const cgal_decimate::BuiltMesh mesh = cgal_decimate::build_mesh(
        support::read_input(argv[1], quiet, std::cerr, "modifier-common-cgal-veto-share"));
    const std::uint32_t seed = argc == 3 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 1;
    const support::MeshConstraints constraints = random_constraints(mesh, seed);
    for (const auto veto_at : {cgal_decimate::VetoAt::FILTER, cgal_decimate::VetoAt::PLACEMENT}) {
      measure(mesh, constraints, veto_at);
    }
  } catch (const std::exception& error) {
    std::cerr << "modifier-common-cgal-veto-share: " << error.what() << "\n";
    return 2;
  }
  return 0;
}
