#include "command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "constraints_file.h"
#include "decimation.h"
#include "feature_edges.h"
#include "input_error.h"
#include "mesh_generator.h"
#include "mesh_io.h"

namespace decimate {
namespace {

constexpr const char* PROGRAM = "modifier-common-decimate";

constexpr const char* USAGE = R"(usage: modifier-common-decimate [INPUT] [options]

Decimates a triangle mesh (OBJ, OFF, PLY or STL) with OpenMesh's quadric decimater under
constraints, and tells where every input vertex went. With no INPUT it decimates a generated mesh
(a grid with a border and sharp creases).

  -o, --output FILE      write the decimated mesh (format by extension; PLY and STL binary)
  --map FILE             write the vertex map: line i holds the output index of input vertex i,
                         the vertex it was merged into, or -1 when it was removed
  --ratio R              keep this fraction of the vertices (default 0.1)
  --vertices N           keep N vertices (instead of --ratio)
  --lock-border          border vertices never move or go
  --feature-angle DEG    keep the edges whose faces meet at more than DEG degrees, with both ends,
                         and the vertices where such edges meet or end
  --constraints FILE     immutable vertices and forbidden edges and triangles, one a line, in the
                         input's numbering: 'v a', 'e a b', 't a b c' ('#' starts a comment)
  --grid N               with no INPUT, the generated grid has N x N cells (even; default 400)
  --edge-history         also record which edges each collapse removed or merged, and check
                         through it that no feature edge was replaced
  --compare              also decimate without the constraint module, in three pairs of runs with
                         and without it, and report the module's overhead in processor time
  -h, --help             show this help

Exit status: 0 on success, 1 when the result breaks a constraint (reported), 2 on bad usage or
input (nothing is written).
)";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string input;
  std::string output;
  std::string map;
  std::string constraints;
  double ratio = 0.1;
  std::optional<std::size_t> vertices;
  bool lock_border = false;
  std::optional<double> feature_angle;
  int grid = DEFAULT_GRID_CELLS;
  bool edge_history = false;
  bool compare = false;
  bool help = false;
};

Options parse(int argc, const char* const* argv) {
  Options options;
  const auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw UsageError(absl::StrCat(argv[i], " needs a value"));
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-o" || arg == "--output") {
      options.output = value(i);
    } else if (arg == "--map") {
      options.map = value(i);
    } else if (arg == "--constraints") {
      options.constraints = value(i);
    } else if (arg == "--ratio") {
      const std::string text = value(i);
      if (!absl::SimpleAtod(text, &options.ratio) ||
          !(options.ratio >= 0.0 && options.ratio <= 1.0)) {
        throw UsageError(absl::StrCat("--ratio takes a number from 0 to 1, not '", text, "'"));
      }
    } else if (arg == "--vertices") {
      const std::string text = value(i);
      std::size_t n = 0;
      if (!absl::SimpleAtoi(text, &n) || text[0] == '-') {
        throw UsageError(absl::StrCat("--vertices takes a vertex count, not '", text, "'"));
      }
      options.vertices = n;
    } else if (arg == "--lock-border") {
      options.lock_border = true;
    } else if (arg == "--feature-angle") {
      const std::string text = value(i);
      double degrees = 0.0;
      if (!absl::SimpleAtod(text, &degrees) || !(degrees >= 0.0 && degrees <= 180.0)) {
        throw UsageError(
            absl::StrCat("--feature-angle takes degrees from 0 to 180, not '", text, "'"));
      }
      options.feature_angle = degrees;
    } else if (arg == "--grid") {
      const std::string text = value(i);
      if (!absl::SimpleAtoi(text, &options.grid) || options.grid < 2 || options.grid % 2 != 0 ||
          options.grid > 4000) {
        throw UsageError(
            absl::StrCat("--grid takes an even cell count from 2 to 4000, not '", text, "'"));
      }
    } else if (arg == "--edge-history") {
      options.edge_history = true;
    } else if (arg == "--compare") {
      options.compare = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError(absl::StrCat("unknown option ", arg));
    } else if (options.input.empty()) {
      options.input = arg;
    } else {
      throw UsageError(absl::StrCat("more than one input: ", options.input, " and ", arg));
    }
  }
  return options;
}

// Shows the decimation's progress on one line that rewrites itself.
class Progress : public OpenMesh::Decimater::Observer {
 public:
  Progress(std::ostream& err, std::size_t total)
      : Observer(std::max<std::size_t>(1, total / 200)), err_(err), total_(total) {}
  ~Progress() override { err_ << "\r" << std::string(60, ' ') << "\r" << std::flush; }
  void notify(std::size_t step) override {
    err_ << absl::StrFormat("\rdecimating: %zu of %zu collapses (%.0f%%)", step, total_,
                            100.0 * static_cast<double>(step) / static_cast<double>(total_))
         << std::flush;
  }

 private:
  std::ostream& err_;
  std::size_t total_;
};

void write_vertex_map(const std::vector<long long>& map, const std::string& path) {
  std::ofstream out(path);
  std::string text;
  text.reserve(map.size() * 8);
  for (long long value : map) absl::StrAppend(&text, value, "\n");
  out << text;
  out.close();
  if (!out) throw std::runtime_error(path + ": cannot write the vertex map");
}

std::string milliseconds(double seconds) { return absl::StrFormat("%.1f ms", seconds * 1000.0); }

int run(const Options& options, std::ostream& out, std::ostream& err) {
  // Refuse unusable output names before doing any work.
  if (!options.output.empty()) check_mesh_extension(options.output);

  Mesh mesh;
  std::string source;
  if (options.input.empty()) {
    mesh = generate_mesh(options.grid);
    source = absl::StrCat("generated grid ", options.grid, "x", options.grid);
  } else {
    InputMesh input = read_mesh_file(options.input);
    for (const std::string& warning : input.warnings)
      err << PROGRAM << ": warning: " << warning << "\n";
    mesh = std::move(input.mesh);
    source = options.input;
  }

  Constraints constraints;
  constraints.lock_border = options.lock_border;
  std::size_t listed_vertices = 0, feature_vertices = 0;
  if (!options.constraints.empty()) {
    const ConstraintsFile file = read_constraints(options.constraints, mesh.n_vertices());
    check_against(file, mesh);
    for (const auto& entry : file.vertices)
      constraints.immuable_vertices.push_back(entry.vertices[0]);
    for (const auto& entry : file.edges) constraints.forbidden_edges.push_back(entry.vertices);
    for (const auto& entry : file.triangles)
      constraints.forbidden_triangles.push_back(entry.vertices);
    listed_vertices = file.vertices.size();
  }
  if (options.feature_angle) {
    Features features = find_features(mesh, *options.feature_angle);
    constraints.immuable_edges = std::move(features.edges);
    constraints.immuable_edge_indices = std::move(features.edge_indices);
    feature_vertices = features.vertices.size();
    constraints.immuable_vertices.insert(constraints.immuable_vertices.end(),
                                         features.vertices.begin(), features.vertices.end());
  }

  const auto isolated = static_cast<std::size_t>(
      std::count_if(mesh.vertices().begin(), mesh.vertices().end(),
                    [&](Mesh::VertexHandle vertex) { return mesh.is_isolated(vertex); }));
  const std::size_t target =
      options.vertices ? *options.vertices
                       : static_cast<std::size_t>(std::llround(options.ratio * mesh.n_vertices()));
  std::vector<Mesh::Point> input_points(mesh.points(), mesh.points() + mesh.n_vertices());

  // The overhead is measured in processor time, on identical copies, in pairs of runs with and
  // without the module that alternate which goes first; the median of the pairs' ratios is the
  // figure least disturbed by a busy machine. The last pair holds the run reported below.
  constexpr int COMPARE_PAIRS = 3;
  std::vector<double> ratios;
  double last_baseline = 0.0;
  std::size_t baseline_vertices = 0;
  if (options.compare) {
    for (int pair = 0; pair + 1 < COMPARE_PAIRS; ++pair) {
      const auto with_module = [&] {
        Mesh copy = mesh;
        return decimate_mesh(copy, constraints, target, options.edge_history)
            .decimating_cpu_seconds;
      };
      double without = 0.0, with = 0.0;
      if (pair % 2 == 0) {
        without = decimate_baseline(mesh, target, baseline_vertices);
        with = with_module();
      } else {
        with = with_module();
        without = decimate_baseline(mesh, target, baseline_vertices);
      }
      ratios.push_back(with / without);
    }
    last_baseline = decimate_baseline(mesh, target, baseline_vertices);
  }

  std::optional<Progress> progress;
  if (&err == &std::cerr && isatty(STDERR_FILENO) && target < mesh.n_vertices()) {
    progress.emplace(err, mesh.n_vertices() - target);
  }
  const Decimation result = decimate_mesh(mesh, constraints, target, options.edge_history,
                                          progress ? &*progress : nullptr);
  progress.reset();
  if (options.compare) {
    ratios.push_back(result.decimating_cpu_seconds / last_baseline);
    std::sort(ratios.begin(), ratios.end());
  }

  const std::vector<std::string> faults = check_decimation(input_points, mesh, constraints, result);
  if (!options.output.empty()) write_mesh_file(mesh, options.output);
  if (!options.map.empty()) write_vertex_map(result.vertex_map, options.map);

  const double bookkeeping = result.recording_seconds + result.resolving_seconds;
  out << "input:        " << result.input_vertices << " vertices";
  if (isolated > 0) out << " (" << isolated << " in no triangle)";
  out << ", " << result.input_faces << " triangles (" << source << ")\n";
  out << "output:       " << result.output_vertices << " vertices, " << result.output_faces
      << " triangles";
  if (!options.output.empty()) out << " -> " << options.output;
  out << "\n";
  if (result.output_vertices > target) {
    out << "              (target " << target << " vertices: the constraints pin the rest)\n";
  }
  out << "constraints:  " << result.border_vertices.size() << " border vertices, "
      << listed_vertices << " listed and " << feature_vertices << " feature vertices, "
      << constraints.immuable_edges.size() << " feature edges, "
      << constraints.forbidden_edges.size() << " forbidden edges, "
      << constraints.forbidden_triangles.size() << " forbidden triangles\n";
  out << "collapses:    " << result.collapses << "\n";
  out << "vetoed:       " << result.vetoes[0] << " by immutable vertices, " << result.vetoes[1]
      << " by feature edges, " << result.vetoes[2] << " by forbidden edges, " << result.vetoes[3]
      << " by forbidden triangles (candidate collapses, each counted once)\n";
  out << "decimating:   " << milliseconds(result.decimating_seconds) << "\n";
  out << "bookkeeping:  " << milliseconds(bookkeeping) << " ("
      << milliseconds(result.recording_seconds) << " recording collapses"
      << (options.edge_history ? " and edges" : "") << ", "
      << milliseconds(result.resolving_seconds) << " resolving every input vertex), "
      << absl::StrFormat("%.1f%%", 100.0 * bookkeeping / std::max(result.decimating_seconds, 1e-9))
      << " of the decimating time\n";
  if (options.compare) {
    out << "overhead:     " << absl::StrFormat("%+.1f%%", 100.0 * (ratios[ratios.size() / 2] - 1.0))
        << " in processor time with the module (median of " << COMPARE_PAIRS
        << " pairs of runs with and without it; same output size: "
        << (baseline_vertices == result.output_vertices ? "yes" : "no") << ")\n";
  }
  if (!options.map.empty()) out << "vertex map:   " << options.map << "\n";
  if (faults.empty()) {
    out << "check:        ok (immutable vertices in place, feature edges present, no forbidden "
           "edge or triangle, vertex map consistent)\n";
    return 0;
  }
  out << "check:        FAILED, " << faults.size() << " faults\n";
  for (const std::string& fault : faults) err << PROGRAM << ": violation: " << fault << "\n";
  return 1;
}

}  // namespace

int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    const Options options = parse(argc, argv);
    if (options.help) {
      out << USAGE;
      return 0;
    }
    return run(options, out, err);
  } catch (const UsageError& error) {
    err << PROGRAM << ": " << error.what() << " (see --help)\n";
    return 2;
  } catch (const InputError& error) {
    err << PROGRAM << ": error: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    err << PROGRAM << ": error: " << error.what() << "\n";
    return 2;
  }
}

}  // namespace decimate
