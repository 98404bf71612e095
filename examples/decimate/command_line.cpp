#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "decimation.h"
#include "decimation_check.h"
#include "feature_lines.h"
#include "input_error.h"
#include "input_mesh.h"
#include "mesh_features.h"
#include "mesh_generator.h"
#include "mesh_quality.h"
#include "mesh_readers.h"
#include "mesh_writers.h"
#include "option_values.h"
#include "output_files.h"
#include "program_run.h"
#include "progress.h"
#include "svg_picture.h"

namespace decimate {
namespace {

namespace support = example_support;
using support::Progress;

constexpr const char* PROGRAM = "modifier-common-decimate";

constexpr const char* USAGE = R"(usage: modifier-common-decimate [INPUT] [options]

Decimates a mesh (OBJ, OFF, PLY or STL; polygons are split into triangles) with OpenMesh's
quadric decimater under constraints, and tells where every input vertex went. With no INPUT it
decimates a generated mesh (a grid with a border and sharp creases).

  -o, --output FILE      write the decimated mesh (format by extension; PLY and STL binary)
  --map FILE             write the vertex map: line i holds the output index of the file's vertex
                         i, the vertex it was merged into, or -1 when it was removed
  --ratio R              keep this fraction of the vertices in faces (default 0.1)
  --vertices N           keep N vertices in faces (instead of --ratio)
  --triangles N          stop at N triangles (instead of --ratio)
  --max-error E          collapse no edge whose quadric error exceeds E (alone: decimate as far
                         as the bound allows)
  --normal-limit DEG     no collapse turns a triangle's normal by more than DEG degrees (default
                         60; 180 turns this limit off). Whatever the limit, no collapse makes a
                         fold-over or a flat triangle that is not next to one of the input's
  --lock-border          border vertices never move or go
  --feature-angle DEG    the edges whose faces meet at more than DEG degrees are feature lines:
                         simplified only along themselves (a vertex on a line goes only into its
                         neighbour on the line), the vertices where lines meet or end kept
  --keep-feature-lines   with --feature-angle, keep every feature edge as it is, with both ends
  --constraints FILE     immutable vertices and forbidden edges and triangles, one a line, in the
                         file's numbering: 'v a', 'e a b', 't a b c' ('#' starts a comment)
  --grid N               with no INPUT, the generated grid has N x N cells (even; default 400)
  --edge-history         also record which edges each collapse removed or merged, and check
                         through it that no feature edge kept whole was replaced
  --compare              also decimate without the constraint module, in three pairs of runs with
                         and without it, and report the module's overhead in processor time
  --svg FILE             draw the input and the output side by side, with the border, the feature
                         edges, the immutable vertices and the report's key figures
  --view AXIS            draw the picture along x, y or z (default: the mesh's thinnest direction)
  -q, --quiet            no progress on standard error
  -h, --help             show this help

Exit status: 0 on success, 1 when the result breaks a constraint (reported; the outputs are
written), 2 on bad usage, bad input or a failed write (nothing is written).
)";

using support::UsageError;

struct Options {
  std::string input;
  std::string output;
  std::string map;
  std::string constraints;
  std::string svg;
  std::optional<int> view;
  std::optional<double> ratio;
  std::optional<std::size_t> vertices;
  std::optional<std::size_t> triangles;
  std::optional<double> max_error;
  double normal_limit = DEFAULT_NORMAL_LIMIT;
  bool lock_border = false;
  std::optional<double> feature_angle;
  bool keep_feature_lines = false;
  int grid = DEFAULT_GRID_CELLS;
  bool edge_history = false;
  bool compare = false;
  bool quiet = false;
  bool help = false;
};

// Applies one option that takes a value; returns false when `arg` is none of them.
bool parse_valued(const std::string& arg, const std::string& text, Options& options) {
  if (arg == "-o" || arg == "--output") {
    options.output = support::file_name(arg, text);
  } else if (arg == "--map") {
    options.map = support::file_name(arg, text);
  } else if (arg == "--constraints") {
    options.constraints = support::file_name(arg, text);
  } else if (arg == "--svg") {
    options.svg = support::file_name(arg, text);
  } else if (arg == "--view") {
    options.view = support::axis_of(arg, text);
  } else if (arg == "--ratio") {
    options.ratio = support::number_in(arg, text, 0.0, 1.0, "a number from 0 to 1");
  } else if (arg == "--vertices") {
    options.vertices = support::count_of(arg, text, "a vertex count");
  } else if (arg == "--triangles") {
    options.triangles = support::count_of(arg, text, "a triangle count");
  } else if (arg == "--max-error") {
    options.max_error = support::number_in(arg, text, 0.0, HUGE_VAL, "a non-negative number");
  } else if (arg == "--normal-limit") {
    options.normal_limit = support::number_in(arg, text, 0.0, 180.0, "degrees from 0 to 180");
  } else if (arg == "--feature-angle") {
    options.feature_angle = support::number_in(arg, text, 0.0, 180.0, "degrees from 0 to 180");
  } else if (arg == "--grid") {
    options.grid = support::grid_cells(arg, text);
  } else {
    return false;
  }
  return true;
}

Options parse(int argc, const char* const* argv) {
  Options options;
  static const char* const VALUED[] = {"-o",          "--output",       "--map",
                                       "--constraints", "--ratio",      "--vertices",
                                       "--triangles", "--max-error",    "--normal-limit",
                                       "--feature-angle", "--grid",
                                       "--svg",       "--view"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (std::find(std::begin(VALUED), std::end(VALUED), arg) != std::end(VALUED)) {
      if (i + 1 >= argc) throw UsageError(absl::StrCat(arg, " needs a value"));
      parse_valued(arg, argv[++i], options);
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--lock-border") {
      options.lock_border = true;
    } else if (arg == "--keep-feature-lines") {
      options.keep_feature_lines = true;
    } else if (arg == "--edge-history") {
      options.edge_history = true;
    } else if (arg == "--compare") {
      options.compare = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError(absl::StrCat("unknown option ", support::escape(arg)));
    } else {
      support::take_input(options.input, arg);
    }
  }
  if ((options.ratio ? 1 : 0) + (options.vertices ? 1 : 0) + (options.triangles ? 1 : 0) > 1) {
    throw UsageError("--ratio, --vertices and --triangles exclude one another");
  }
  return options;
}

// Tells a `Progress` how far the decimater is.
class DecimationObserver : public OpenMesh::Decimater::Observer {
 public:
  DecimationObserver(Progress& progress, std::size_t total)
      : Observer(std::max<std::size_t>(1, total / 1000)), progress_(progress), total_(total) {}
  void notify(std::size_t step) override { progress_.update(step, total_); }

 private:
  Progress& progress_;
  std::size_t total_;
};

// The constraints of the run, in the mesh's numbering, and the counts the report gives.
struct RunConstraints {
  MeshConstraints constraints;
  support::ListedCounts listed;  // as the constraints file lists them
  std::size_t feature_vertices = 0;
};

RunConstraints load_constraints(const Options& options, const InputMesh& input) {
  RunConstraints run;
  run.constraints.lock_border = options.lock_border;
  if (!options.constraints.empty()) {
    support::FileConstraints file = read_file_constraints(options.constraints, input);
    run.constraints.immutable_vertices = std::move(file.immutable_vertices);
    run.constraints.forbidden_edges = std::move(file.forbidden_edges);
    run.constraints.forbidden_triangles = std::move(file.forbidden_triangles);
    run.listed = file.listed;
  }
  if (options.feature_angle) {
    const support::OutputMesh arrays = arrays_of(input.mesh);
    const support::MeshFeatures features =
        support::find_mesh_features(arrays.points, arrays.triangles, *options.feature_angle);
    run.feature_vertices = features.vertices.size();
    support::add_features(features,
                          options.keep_feature_lines ? support::FeatureLines::KEPT
                                                     : support::FeatureLines::SIMPLIFIED,
                          run.constraints);
  }
  return run;
}

// Returns how many vertices in faces to keep: by --vertices or --ratio (of the vertices in faces);
// none (decimate as far as the limits allow) for --triangles or a lone --max-error.
std::size_t vertex_target(const Options& options, const InputMesh& input) {
  const std::size_t in_faces = input.mesh.n_vertices() - input.unused_vertices;
  if (options.vertices) return *options.vertices;
  if (options.triangles || (options.max_error && !options.ratio)) return 0;
  return static_cast<std::size_t>(std::llround(options.ratio.value_or(0.1) * in_faces));
}

Limits limits_of(const Options& options) {
  Limits limits;
  limits.triangles = options.triangles;
  limits.max_error = options.max_error;
  limits.normal_limit = options.normal_limit;
  return limits;
}

// The module's overhead: processor time on identical copies, in pairs of runs with and without
// the module that alternate which goes first; the median of the pairs' ratios is the figure least
// disturbed by a busy machine. The last pair's run with the module is the reported one, so its
// baseline is measured here and the ratio completed by the caller.
struct Overhead {
  std::vector<double> ratios;
  double last_baseline = 0.0;
  std::size_t baseline_vertices = 0;
};
constexpr int COMPARE_PAIRS = 3;

Overhead measure_overhead(const Mesh& mesh, const MeshConstraints& constraints, std::size_t target,
                          const Options& options) {
  Overhead overhead;
  const Limits limits = limits_of(options);
  for (int pair = 0; pair + 1 < COMPARE_PAIRS; ++pair) {
    const auto with_module = [&] {
      Mesh copy = mesh;
      return decimate_mesh(copy, constraints, target, options.edge_history, nullptr, limits)
          .decimating_cpu_seconds;
    };
    double without = 0.0, with = 0.0;
    if (pair % 2 == 0) {
      without = decimate_baseline(mesh, target, overhead.baseline_vertices, limits);
      with = with_module();
    } else {
      with = with_module();
      without = decimate_baseline(mesh, target, overhead.baseline_vertices, limits);
    }
    overhead.ratios.push_back(with / without);
  }
  overhead.last_baseline = decimate_baseline(mesh, target, overhead.baseline_vertices, limits);
  return overhead;
}

// Gives every output vertex the attributes of the file vertex it is; recomputes normals.
void add_attributes(support::OutputMesh& output, const LoadedMesh& loaded,
                    const Decimation& result) {
  const support::FaceSet& faces = loaded.faces;
  if (faces.has_normals) output.normals = support::vertex_normals(output.points, output.triangles);
  if (faces.colours.empty() && faces.texcoords.empty()) return;
  std::vector<index_type> file_vertex(output.points.size(), 0);
  for (std::size_t v = 0; v < result.vertex_map.size(); ++v) {
    if (result.kept[v]) file_vertex[result.vertex_map[v]] = loaded.input.origin[v];
  }
  for (index_type v : file_vertex) {
    if (!faces.colours.empty()) output.colours.push_back(faces.colours[v]);
    if (!faces.texcoords.empty()) output.texcoords.push_back(faces.texcoords[v]);
  }
}

// Returns the vertex map in the file's numbering, one line per file vertex.
std::string file_vertex_map(const Decimation& result, std::size_t file_vertices) {
  std::string text;
  text.reserve(file_vertices * 8);
  for (std::size_t v = 0; v < file_vertices; ++v) absl::StrAppend(&text, result.vertex_map[v], "\n");
  return text;
}

// Makes the outputs' temporary files, so that a path that can't be written is found before any
// work.
support::OutputFiles plan_outputs(const Options& options, std::ostream& err) {
  support::OutputFiles outputs({options.input, options.constraints});
  if (!options.output.empty()) {
    const support::MeshFormat format = support::format_of(options.output);
    if (format == support::MeshFormat::STL && !options.map.empty()) {
      err << PROGRAM << ": warning: " << options.output
          << ": STL keeps no vertex numbering; the vertex map's output indices name the vertices "
             "of the mesh as decimated, which a reader of the STL file numbers its own way\n";
    }
    outputs.add(options.output, "mesh");
  }
  if (!options.map.empty()) outputs.add(options.map, "vertex map");
  if (!options.svg.empty()) outputs.add(options.svg, "picture");
  return outputs;
}

void write_outputs(const Options& options, support::OutputFiles& outputs,
                   const support::OutputMesh& output, const Decimation& result,
                   const LoadedMesh& loaded, const std::string& picture) {
  if (!options.output.empty()) {
    outputs.write(options.output,
                  support::encode_mesh(output, support::format_of(options.output)));
  }
  if (!options.map.empty()) {
    outputs.write(options.map, file_vertex_map(result, loaded.input.file_vertices));
  }
  if (!options.svg.empty()) outputs.write(options.svg, picture);
  outputs.commit();
}

std::string milliseconds(double seconds) { return absl::StrFormat("%.1f ms", seconds * 1000.0); }

// Everything the report says, gathered by the run.
struct Outcome {
  const LoadedMesh& loaded;
  const RunConstraints& run;
  const Decimation& result;
  std::size_t target = 0;
  support::MeshQuality input_quality, output_quality;
  std::vector<std::string> faults;
  std::optional<double> overhead;
  bool same_size_without_module = false;
};

void report_input(const Outcome& o, std::ostream& out) {
  const InputMesh& input = o.loaded.input;
  out << "input:        " << input.file_vertices << " vertices, " << o.result.input_faces
      << " triangles (" << o.loaded.source << ")\n";
  if (o.loaded.faces.polygons > 0) {
    out << "              " << o.loaded.faces.polygons << " of " << o.loaded.faces.faces
        << " faces had more than three corners, split into triangles\n";
  }
  if (input.unused_vertices > 0) {
    out << "              " << input.unused_vertices
        << " vertices in no face: not counted by the target, removed unless constrained\n";
  }
  if (input.degenerate_faces + input.duplicate_faces > 0) {
    out << "              left out: " << input.degenerate_faces
        << " degenerate triangles (a repeated vertex), " << input.duplicate_faces
        << " duplicate triangles (the corners of an earlier one)\n";
  }
  if (input.reoriented_faces > 0) {
    out << "              " << input.reoriented_faces
        << " triangles turned to face the way of their connected piece\n";
  }
  if (input.copied_faces > 0) {
    out << "              " << input.copied_faces
        << " triangles meet the others at a non-manifold edge or vertex: added on "
        << input.copied_vertices
        << " copies of their corners (the map and constraints keep the file's numbering)\n";
  }
}

// Returns the count of feature edges and how they were treated, for the report.
std::string feature_edges(const MeshConstraints& constraints) {
  if (!constraints.line_edges.empty()) {
    return absl::StrCat(constraints.line_edges.size(),
                        " feature edges (lines simplified along themselves)");
  }
  return absl::StrCat(constraints.immutable_edges.size(), " feature edges (kept whole)");
}

void report_output(const Options& options, const Outcome& o, std::ostream& out) {
  const Decimation& result = o.result;
  const MeshConstraints& constraints = o.run.constraints;
  out << "output:       " << result.output_vertices << " vertices, " << result.output_faces
      << " triangles";
  if (!options.output.empty()) out << " -> " << options.output;
  out << "\n";
  const std::size_t in_faces = result.input_vertices - result.unused_vertices;
  const bool short_of_target = options.triangles ? result.output_faces > *options.triangles
                                                 : result.output_vertices > o.target &&
                                                       o.target < in_faces;
  if (short_of_target) {
    const bool constrained = constraints.any();
    out << "              (target "
        << (options.triangles ? absl::StrCat(*options.triangles, " triangles")
                              : absl::StrCat(o.target, " vertices"))
        << ": " << (constrained ? "the constraints, " : "")
        << (options.max_error ? "the error bound, " : "")
        << "the normal limit, the guard against new fold-overs and flat triangles and the "
           "topology stopped it)\n";
  }
  out << "constraints:  " << result.border_vertices.size() << " border vertices, "
      << o.run.listed.vertices << " listed and " << o.run.feature_vertices
      << " feature vertices, " << feature_edges(constraints) << ", "
      << o.run.listed.edges << " forbidden edges, " << o.run.listed.triangles
      << " forbidden triangles\n";
  out << "collapses:    " << result.collapses << "\n";
  out << "vetoed:       " << result.vetoes[0] << " by immutable vertices, " << result.vetoes[1]
      << " by feature edges, " << result.vetoes[2] << " by forbidden edges, " << result.vetoes[3]
      << " by forbidden triangles, " << result.vetoes[4]
      << " by feature lines (candidate collapses, each counted once)\n";
}

void report_timing(const Outcome& o, std::ostream& out) {
  const Decimation& result = o.result;
  out << "decimating:   " << milliseconds(result.decimating_seconds) << "\n";
  out << "bookkeeping:  " << milliseconds(result.resolving_seconds)
      << " resolving every input vertex, "
      << absl::StrFormat("%.1f%%", 100.0 * result.resolving_seconds /
                                       std::max(result.decimating_seconds, 1e-9))
      << " of the decimating time (recording each collapse is part of decimating)\n";
  if (o.overhead) {
    out << "overhead:     " << absl::StrFormat("%+.1f%%", 100.0 * (*o.overhead - 1.0))
        << " in processor time with the module (median of " << COMPARE_PAIRS
        << " pairs of runs with and without it; same output size: "
        << (o.same_size_without_module ? "yes" : "no") << ")\n";
  }
}

int report(const Options& options, const Outcome& o, std::ostream& out, std::ostream& err) {
  report_input(o, out);
  report_output(options, o, out);
  report_timing(o, out);
  out << "shape:        " << support::shape_line(o.input_quality, o.output_quality) << "\n";
  if (!options.map.empty()) out << "vertex map:   " << options.map << "\n";
  if (o.faults.empty()) {
    out << "check:        ok (immutable vertices in place, feature lines kept, no forbidden "
           "edge or triangle, vertex map consistent, no new fold-over or degenerate triangle)\n";
    return 0;
  }
  out << "check:        FAILED, " << o.faults.size() << " faults\n";
  for (const std::string& fault : o.faults) err << PROGRAM << ": violation: " << fault << "\n";
  return 1;
}

// Returns the picture of the input (`before`, its arrays) and the output, with the constraints
// drawn on both and the report's key figures as the caption.
std::string draw_picture(const Options& options, const support::OutputMesh& before,
                         const support::OutputMesh& after, const Outcome& o) {
  const Decimation& result = o.result;
  const MeshConstraints& constraints = o.run.constraints;
  support::SvgPanel input{"input", before.points, before.triangles, {}, {}};
  support::SvgPanel output{"output", after.points, after.triangles, {}, {}};
  for (const auto* edges : {&constraints.immutable_edges, &constraints.line_edges}) {
    for (const auto& [a, b] : *edges) {
      input.marked_edges.push_back({a, b});
      const long long to_a = result.vertex_map[a], to_b = result.vertex_map[b];
      if (to_a < 0 || to_b < 0 || to_a == to_b) continue;
      output.marked_edges.push_back(
          {static_cast<std::uint32_t>(to_a), static_cast<std::uint32_t>(to_b)});
    }
  }
  std::vector<index_type> immutable = constraints.immutable_vertices;
  immutable.insert(immutable.end(), result.border_vertices.begin(), result.border_vertices.end());
  for (index_type v : immutable) {
    input.marked_vertices.push_back(v);
    if (result.vertex_map[v] >= 0) {
      output.marked_vertices.push_back(static_cast<std::uint32_t>(result.vertex_map[v]));
    }
  }
  const std::vector<std::string> caption = {
      absl::StrCat(o.loaded.source, ": ", o.loaded.input.file_vertices, " vertices, ",
                   result.input_faces, " triangles -> ", result.output_vertices, " vertices, ",
                   result.output_faces, " triangles (", result.collapses, " collapses)"),
      absl::StrCat("fold-overs ", o.input_quality.fold_overs, " in, ",
                   o.output_quality.fold_overs, " out; degenerate triangles ",
                   o.input_quality.degenerate, " in, ", o.output_quality.degenerate,
                   " out; normal limit ", options.normal_limit, " degrees; check: ",
                   o.faults.empty() ? "ok" : absl::StrCat("FAILED, ", o.faults.size(), " faults"))};
  return support::render_svg(input, output, caption, options.view);
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
  Progress progress(err, Progress::mode_for(err, options.quiet));
  support::OutputFiles outputs = plan_outputs(options, err);
  LoadedMesh loaded = load_mesh(options.input, options.grid, progress, err, PROGRAM);
  Mesh& mesh = loaded.input.mesh;
  const RunConstraints run = load_constraints(options, loaded.input);
  const std::size_t target = vertex_target(options, loaded.input);
  const support::OutputMesh before = arrays_of(mesh);
  const support::InputShape input_shape = support::input_shape(before.points, before.triangles);
  std::vector<Mesh::Point> input_points(mesh.points(), mesh.points() + mesh.n_vertices());

  std::optional<Overhead> overhead;
  if (options.compare) overhead = measure_overhead(mesh, run.constraints, target, options);

  progress.start("decimating");
  DecimationObserver observer(progress, mesh.n_vertices() - std::min(target, mesh.n_vertices()));
  const Decimation result = decimate_mesh(mesh, run.constraints, target, options.edge_history,
                                          &observer, limits_of(options));
  progress.start("checking");
  Outcome outcome{loaded, run, result, target, {}, {}, {}, {}, false};
  outcome.faults = check_decimation(input_points, mesh, run.constraints, result,
                                    loaded.input.origin);
  support::OutputMesh output = arrays_of(mesh);
  outcome.input_quality = input_shape.quality;
  outcome.output_quality =
      support::output_shape(input_shape, output.points, output.triangles, result.vertex_map);
  for (std::string& fault : support::new_shape_faults(outcome.output_quality)) {
    outcome.faults.push_back(std::move(fault));
  }
  if (overhead) {
    overhead->ratios.push_back(result.decimating_cpu_seconds / overhead->last_baseline);
    std::sort(overhead->ratios.begin(), overhead->ratios.end());
    outcome.overhead = overhead->ratios[overhead->ratios.size() / 2];
    outcome.same_size_without_module = overhead->baseline_vertices == result.output_vertices;
  }

  progress.start("writing");
  const std::string picture =
      options.svg.empty() ? std::string() : draw_picture(options, before, output, outcome);
  add_attributes(output, loaded, result);
  if (!options.output.empty()) {
    for (const std::string& warning : support::dropped_attributes(
             output, support::format_of(options.output), options.output)) {
      err << PROGRAM << ": warning: " << warning << "\n";
    }
  }
  write_outputs(options, outputs, output, result, loaded, picture);
  progress.finish();
  return report(options, outcome, out, err);
}

}  // namespace

int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return support::run_program(
      PROGRAM, USAGE, argc, argv, out, err, parse, run, [](const Options& options) {
        return (options.input.empty() ? std::string("the generated mesh")
                                          : support::escape(options.input, 200));
      });
}

}  // namespace decimate
