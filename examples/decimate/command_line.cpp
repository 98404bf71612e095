#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "command_options.h"
#include "decimation.h"
#include "decimation_check.h"
#include "engine_decimation.h"
#include "feature_lines.h"
#include "input_mesh.h"
#include "mesh_quality.h"
#include "program_io.h"
#include "program_report.h"
#include "progress.h"
#include "svg_picture.h"

namespace decimate {
namespace {

namespace support = example_support;
using example_openmesh::InputMesh;
using example_openmesh::LoadedMesh;
using support::Common;
using support::Progress;

constexpr const char* PROGRAM = "modifier-common-decimate";

// The grid size of the program's default mesh: 160801 vertices, 320000 triangles.
constexpr int DEFAULT_GRID_CELLS = 400;

constexpr const char* USAGE = R"(usage: modifier-common-decimate [INPUT] [options]

Decimates a mesh (OBJ, OFF, PLY or STL; polygons are split into triangles) under constraints,
with the library's simplification engine or with OpenMesh's quadric decimater, and tells where
every input vertex went. With no INPUT it decimates a generated mesh (a grid with a border and
sharp creases).

)";

// Which decimation runs: the library's engine on flat arrays, or OpenMesh's decimater with our
// constraints module.
enum class Engine { SIMPLIFIER, OPENMESH };

struct Options : support::CommonOptions {
  Options() { grid = DEFAULT_GRID_CELLS; }
  Engine engine = Engine::SIMPLIFIER;
  std::string groups;
  std::optional<double> max_error;
  double normal_limit = DEFAULT_NORMAL_LIMIT;
  bool edge_history = false;
  bool compare = false;
  bool volume_placement = false;
};

// Returns the `apply` of --engine: it sets `engine` by its name.
support::Apply engine_setting(Engine& engine) {
  return [&engine](const std::string& name, const std::string& value) {
    if (value == "simplifier") {
      engine = Engine::SIMPLIFIER;
    } else if (value == "openmesh") {
      engine = Engine::OPENMESH;
    } else {
      throw support::UsageError(absl::StrCat(name, " takes simplifier or openmesh, not '",
                                             support::escape(value, 40), "'"));
    }
  };
}

// Returns the `apply` of --placement: it sets `volume` by the placement's name.
support::Apply placement_setting(bool& volume) {
  return [&volume](const std::string& name, const std::string& value) {
    if (value != "quadric" && value != "volume") {
      throw support::UsageError(absl::StrCat(name, " takes quadric or volume, not '",
                                             support::escape(value, 40), "'"));
    }
    volume = value == "volume";
  };
}

std::vector<support::Option> option_table(Options& o) {
  return support::OptionTable(o)
      .add({{"--engine"},
            "NAME",
            engine_setting(o.engine),
            "simplifier (the default): the library's engine on flat arrays, which\n"
            "places each merged vertex anew; openmesh: OpenMesh's decimater with our\n"
            "constraints module, which keeps every survivor where it was"})
      .add({{"--placement"},
            "NAME",
            placement_setting(o.volume_placement),
            "with simplifier: quadric (the default) puts the merged vertex where the\n"
            "quadric error is least and collapses in its order; volume keeps the\n"
            "volume and orders by the squared volumes swept"})
      .add(Common::OUTPUT, "write the decimated mesh (format by extension; PLY and STL binary)")
      .add({Common::MAP})
      .add({{"--groups"},
            "FILE",
            support::setting(o.groups),
            "write the groups: line i lists the file's vertices that went into output\n"
            "vertex i, ascending (the vertex map inverted)"})
      .add({Common::RATIO, Common::VERTICES, Common::TRIANGLES})
      .add({{"--max-error"},
            "E",
            support::setting(o.max_error, 0.0, HUGE_VAL, "a non-negative number"),
            "collapse no edge whose error exceeds E (alone: decimate as far as the\n"
            "bound allows): with openmesh the quadric error, a sum of squared\n"
            "distances; with simplifier the root-mean-square distance to the planes\n"
            "of the merged faces, in the mesh's units"})
      .add({{"--normal-limit"},
            "DEG",
            support::setting(o.normal_limit, 0.0, 180.0, "degrees from 0 to 180"),
            "no collapse turns a triangle's normal by more than DEG degrees (default\n"
            "60; 180 turns this limit off). Whatever the limit, no collapse makes a\n"
            "fold-over or a flat triangle that is not next to one of the input's"})
      .add({Common::LOCK_BORDER, Common::FEATURE_ANGLE, Common::KEEP_FEATURE_LINES,
            Common::CONSTRAINTS})
      .add(Common::GRID, "with no INPUT, the generated grid has N x N cells (even; default 400)")
      .add({{"--edge-history"},
            nullptr,
            support::setting(o.edge_history),
            "also record which edges each collapse removed or merged, and check\n"
            "through it that no feature edge kept whole was replaced"})
      .add({{"--compare"},
            nullptr,
            support::setting(o.compare),
            "also decimate without the constraints (openmesh: without the module), in\n"
            "three pairs of runs with and without them, and report their overhead in\n"
            "processor time"})
      .add(Common::SVG,
           "draw the input and the output side by side, with the border, the feature\n"
           "edges, the immutable vertices and the report's key figures")
      .add({Common::VIEW, Common::QUIET, Common::HELP})
      .options();
}

// Tells a `Progress` how far the decimater is.
class DecimationObserver : public OpenMesh::Decimater::Observer {
 public:
  // The base class takes the number of collapses between two notifications, so a run gives about a
  // thousand of them. The default grid at the default ratio has 160801 - 16080 = 144721 vertices
  // to remove, which gives an interval of 144. Below 1000 the division yields 0, and OpenMesh
  // takes the collapse count modulo the interval, so it is raised to 1.
  DecimationObserver(Progress& progress, std::size_t total)
      : Observer(std::max<std::size_t>(1, total / 1000)), progress_(progress), total_(total) {}
  // Each collapse removes one vertex, so the collapse count can be set against a total counted in
  // vertices. When a triangle target or an error bound ends the run, the count stops short of the
  // total.
  void notify(std::size_t step) override { progress_.update(step, total_); }

 private:
  // Held by reference, so the Progress must outlive the observer; run declares it first.
  Progress& progress_;
  std::size_t total_;
};

// The constraints of the run, in the mesh's numbering, and the counts the report gives.
struct RunConstraints {
  MeshConstraints constraints;
  support::ListedCounts listed;  // as the constraints file lists them
  // Stays 0 unless a feature angle is given.
  std::size_t feature_vertices = 0;
};

// The file's constraints and the detected features go into the same MeshConstraints, so later
// steps treat them alike. The border is only passed on as a flag here; its vertices come back from
// the decimation in border_vertices.
RunConstraints load_constraints(const Options& options, const InputMesh& input) {
  RunConstraints run;
  run.constraints.lock_border = options.lock_border;
  run.listed = example_openmesh::add_file_constraints(options.constraints, input, run.constraints);
  // The arrays are built only when an angle is given, as nothing else here needs them.
  if (options.feature_angle) {
    const support::OutputMesh arrays = example_openmesh::arrays_of(input.mesh);
    run.feature_vertices =
        support::add_features_at(arrays.points, arrays.triangles, *options.feature_angle,
                                 options.keep_feature_lines, run.constraints);
  }
  return run;
}

// Returns how many vertices in faces to keep: by --vertices or --ratio (of the vertices in faces);
// none (decimate as far as the limits allow) for --triangles or a lone --max-error.
std::size_t vertex_target(const Options& options, const InputMesh& input) {
  // Vertices in no face are left out, so a ratio applies to the surface alone: with 1000 vertices,
  // 40 of them unused, the default ratio of 0.1 gives 96 and not 100.
  const std::size_t in_faces = input.mesh.n_vertices() - input.unused_vertices;
  // An explicit count is passed on as given, even when it exceeds the number of vertices present;
  // callers must allow for that.
  if (options.vertices) return *options.vertices;
  // An error bound given together with a ratio falls through to the ratio, and the bound then acts
  // only as an extra limit.
  if (options.triangles || (options.max_error && !options.ratio)) return 0;
  return static_cast<std::size_t>(std::llround(options.ratio.value_or(0.1) * in_faces));
}

Limits limits_of(const Options& options) {
  Limits limits;
  limits.triangles = options.triangles;
  limits.max_error = options.max_error;
  limits.normal_limit = options.normal_limit;
  limits.volume_placement = options.volume_placement;
  return limits;
}

// The constraints' overhead: processor time on identical input, in pairs of runs with and
// without them that alternate which goes first; the median of the pairs' ratios is the figure
// least disturbed by a busy machine. The last pair's run with them is the reported one, so its
// baseline is measured here and the ratio completed by the caller.
struct Overhead {
  // Holds time with the module divided by time without it. measure_overhead adds all but the last
  // entry, and the order is arbitrary until complete sorts it.
  std::vector<double> ratios;
  // The divisor for the last ratio, which complete needs once the reported run is done.
  double last_baseline = 0.0;
  std::size_t baseline_vertices = 0;
};
// Keep this odd: the report takes the element at size / 2, which is the true median only for an
// odd count, here index 1 of 3.
constexpr int COMPARE_PAIRS = 3;

// Measures the overhead with `constrained()`, which returns the processor seconds of a
// constrained run, and `baseline(vertices)`, which returns those of a run without the constraints
// and sets its output's vertex count.
template <class Constrained, class Baseline>
Overhead measure_overhead(Constrained&& constrained, Baseline&& baseline) {
  Overhead overhead;
  for (int pair = 0; pair + 1 < COMPARE_PAIRS; ++pair) {
    double without = 0.0, with = 0.0;
    if (pair % 2 == 0) {
      without = baseline(overhead.baseline_vertices);
      with = constrained();
    } else {
      with = constrained();
      without = baseline(overhead.baseline_vertices);
    }
    overhead.ratios.push_back(with / without);
  }
  overhead.last_baseline = baseline(overhead.baseline_vertices);
  return overhead;
}

FeatureSetting features_of(const Options& options) {
  return {options.feature_angle, options.keep_feature_lines};
}

Overhead measure_overhead(const Mesh& mesh, const support::OutputMesh& arrays,
                          const MeshConstraints& constraints, std::size_t target,
                          const Options& options) {
  const Limits limits = limits_of(options);
  if (options.engine == Engine::SIMPLIFIER) {
    const auto engine_run = [&](bool constrained) {
      return decimate_with_engine(arrays, constraints, features_of(options), target, limits,
                                  options.edge_history, {}, constrained);
    };
    return measure_overhead(
        [&] { return engine_run(true).decimation.decimating_cpu_seconds; },
        [&](std::size_t& vertices) {
          const Decimation baseline = engine_run(false).decimation;
          vertices = baseline.output_vertices;
          return baseline.decimating_cpu_seconds;
        });
  }
  return measure_overhead(
      [&] {
        Mesh copy = mesh;
        return decimate_mesh(copy, constraints, target, options.edge_history, nullptr, limits)
            .decimating_cpu_seconds;
      },
      [&](std::size_t& vertices) { return decimate_baseline(mesh, target, vertices, limits); });
}

// Completes the median of the overhead's ratios with the reported run, `result`.
void complete(Overhead& overhead, const Decimation& result) {
  overhead.ratios.push_back(result.decimating_cpu_seconds / overhead.last_baseline);
  // The report reads the median by position, so the ratios must be sorted: 1.12, 1.05, 1.08 become
  // 1.05, 1.08, 1.12, and the middle one is 1.08.
  std::sort(overhead.ratios.begin(), overhead.ratios.end());
}

// What the run found, for the outputs and the report.
struct Outcome {
  std::size_t target = 0;
  support::OutputMesh before, after;  // the input's arrays and the output's
  // The file vertex of every vertex of `before`: the mesh's `origin`, then the engine's copies'.
  std::vector<index_type> origin;
  Decimation result;
  std::optional<vorel::SimplifyReport> engine_report;  // with the engine
  support::Verdict verdict;
  // Empty without --compare, and the report then leaves out the overhead line.
  std::optional<Overhead> overhead;
};

// Returns the picture of the input and the output, with the constraints drawn on both and the
// report's key figures as the caption.
std::string draw_picture(const Options& options, const LoadedMesh& loaded,
                         const RunConstraints& run, const Outcome& o) {
  const Decimation& result = o.result;
  support::SvgPanel input{"input", o.before.points, o.before.triangles, {}, {}};
  support::SvgPanel output{"output", o.after.points, o.after.triangles, {}, {}};
  // A copy, because the border vertices are kept apart in the result and are appended for the
  // drawing only.
  std::vector<index_type> immutable = run.constraints.immutable_vertices;
  immutable.insert(immutable.end(), result.border_vertices.begin(), result.border_vertices.end());
  // Edges kept whole and edges of simplifiable lines are separate lists in the constraints but are
  // drawn alike as feature edges.
  std::vector<std::array<index_type, 2>> feature_edges = run.constraints.immutable_edges;
  feature_edges.insert(feature_edges.end(), run.constraints.line_edges.begin(),
                       run.constraints.line_edges.end());
  // Both lists name input vertices, so the vertex map goes along to place them on the output
  // panel.
  support::mark_constraints(input, output, feature_edges, immutable, result.vertex_map);
  const std::vector<std::string> caption = {
      absl::StrCat(loaded.source, ": ", loaded.input.file_vertices, " vertices, ",
                   result.input_faces, " triangles -> ", result.output_vertices, " vertices, ",
                   result.output_faces, " triangles (", result.collapses, " collapses)"),
      absl::StrCat("fold-overs ", o.verdict.input.fold_overs, " in, ", o.verdict.output.fold_overs,
                   " out; degenerate triangles ", o.verdict.input.degenerate, " in, ",
                   o.verdict.output.degenerate, " out; normal limit ", options.normal_limit,
                   " degrees; check: ",
                   o.verdict.faults.empty()
                       ? "ok"
                       : absl::StrCat("FAILED, ", o.verdict.faults.size(), " faults"))};
  return support::render_svg(input, output, caption, options.view);
}

void write_outputs(const Options& options, const LoadedMesh& loaded, const RunConstraints& run,
                   const Outcome& o, support::OutputFiles& outputs, std::ostream& err) {
  if (!options.output.empty()) {
    support::OutputMesh output = o.after;
    support::carry_attributes(output, loaded.faces, o.result.vertex_map, o.result.kept, o.origin);
    support::write_mesh(outputs, options.output, output, PROGRAM, err);
  }
  if (!options.map.empty()) {
    outputs.write(options.map,
                  support::vertex_map_text(o.result.vertex_map, loaded.input.file_vertices));
  }
  if (!options.groups.empty()) {
    outputs.write(options.groups,
                  support::groups_text(o.result.group_offsets, o.result.group_vertices,
                                       loaded.input.file_vertices));
  }
  if (!options.svg.empty()) outputs.write(options.svg, draw_picture(options, loaded, run, o));
  outputs.commit();
}

// Tells that the target was not reached, and what may have stopped the decimation short of it.
void report_shortfall(const Options& options, const RunConstraints& run, const Outcome& o,
                      std::ostream& out) {
  const Decimation& result = o.result;
  const std::size_t in_faces = result.input_vertices - result.unused_vertices;
  // A triangle target is judged by triangles alone. Otherwise the output must exceed the target
  // and the target must ask for a reduction: with 960 vertices in faces, a target of 96 and an
  // output of 120 fall short. A target of 0, as with a lone error bound, counts as missed while
  // any vertex remains.
  const bool short_of_target = options.triangles
                                   ? result.output_faces > *options.triangles
                                   : result.output_vertices > o.target && o.target < in_faces;
  if (!short_of_target) return;
  const bool constrained = run.constraints.any();
  out << "              (target "
      << (options.triangles ? absl::StrCat(*options.triangles, " triangles")
                            : absl::StrCat(o.target, " vertices"))
      << ": " << (constrained ? "the constraints, " : "")
      << (options.max_error ? "the error bound, " : "")
      << "the normal limit, the guard against new fold-overs and flat triangles and the "
         "topology stopped it)\n";
}

// Prints the engine's "collapses:" and "vetoed:" lines: it counts a refusal each time a candidate
// is tried, by what refused it (a refused candidate is tried again in the engine's next pass, one
// that a forbidden edge refused once one of its vertices has changed).
void report_refusals(const vorel::SimplifyReport& engine, std::ostream& out) {
  out << "collapses:    " << engine.collapses << "\n"
      << "vetoed:       " << engine.refused_by_constraints << " by the constraints, "
      << engine.refused_by_topology << " by the topology and the lines, "
      << engine.refused_by_shape
      << " by the shape and the error bound (candidate collapses, each time one was tried)\n";
}

int report(const Options& options, const LoadedMesh& loaded, const RunConstraints& run,
           const Outcome& o, std::ostream& out, std::ostream& err) {
  const Decimation& result = o.result;
  support::report_input(loaded.described, out);
  support::report_output(result.output_vertices, result.output_faces, options.output, out);
  report_shortfall(options, run, o, out);
  support::report_constraints(result.border_vertices.size(), run.listed, run.feature_vertices,
                              run.constraints, out);
  if (o.engine_report) {
    report_refusals(*o.engine_report, out);
  } else {
    support::report_collapses(result.collapses, result.vetoes,
                              "candidate collapses, each counted once", out);
  }
  support::report_bookkeeping(result.decimating_seconds, result.resolving_seconds, out);
  if (o.overhead) {
    const double median = o.overhead->ratios[o.overhead->ratios.size() / 2];
    out << "overhead:     " << absl::StrFormat("%+.1f%%", 100.0 * (median - 1.0))
        << (options.engine == Engine::SIMPLIFIER
                ? " in processor time with the constraints (median of "
                : " in processor time with the module (median of ")
        << COMPARE_PAIRS << " pairs of runs with and without "
        << (options.engine == Engine::SIMPLIFIER ? "them" : "it") << "; same output size: "
        << (o.overhead->baseline_vertices == result.output_vertices ? "yes" : "no") << ")\n";
  }
  return support::report_verdict(o.verdict, {{"vertex map", options.map}, {"groups", options.groups}},
                                 "immutable vertices in place, feature lines kept, no "
                                 "forbidden edge or triangle, vertex map consistent, no new "
                                 "fold-over or degenerate triangle",
                                 PROGRAM, out, err);
}

// Decimates the mesh with the engine `options` choose, into `o.result` and `o.after`, and sets
// the faults the check finds.
void decimate(const Options& options, LoadedMesh& loaded, const RunConstraints& run,
              Progress& progress, Outcome& o) {
  Mesh& mesh = loaded.input.mesh;
  const Limits limits = limits_of(options);
  if (options.engine == Engine::SIMPLIFIER) {
    EngineDecimation engine = decimate_with_engine(
        o.before, run.constraints, features_of(options), o.target, limits, options.edge_history,
        [&progress](double done) { progress.update(static_cast<std::size_t>(done * 1000), 1000); });
    if (o.overhead) complete(*o.overhead, engine.decimation);
    progress.start("checking");
    o.result = std::move(engine.decimation);
    o.after = std::move(engine.output);
    o.engine_report = engine.report;
    for (index_type copied : engine.copy_origins) {
      o.before.points.push_back(o.before.points[copied]);
      o.origin.push_back(o.origin[copied]);
    }
    o.verdict.faults = check_decimation(o.before.points, o.after, run.constraints, o.result,
                                        support::Survivors::MAY_MOVE, o.origin);
    return;
  }
  DecimationObserver observer(progress, mesh.n_vertices() - std::min(o.target, mesh.n_vertices()));
  o.result = decimate_mesh(mesh, run.constraints, o.target, options.edge_history, &observer, limits);
  if (o.overhead) complete(*o.overhead, o.result);
  progress.start("checking");
  o.after = example_openmesh::arrays_of(mesh);
  o.verdict.faults = check_decimation(o.before.points, o.after, run.constraints, o.result,
                                      support::Survivors::STAY, o.origin);
}

// Decimates the input and checks the result from scratch: the constraints and the map, then the
// shape against the input's faults carried through the map.
int run(const Options& options, std::ostream& out, std::ostream& err) {
  Progress progress(err, Progress::mode_for(err, options.quiet));
  support::OutputFiles outputs =
      support::plan_outputs(options, {{options.groups, "groups"}}, PROGRAM, err);
  LoadedMesh loaded =
      example_openmesh::load_mesh(options.input, options.grid, progress, err, PROGRAM);
  const RunConstraints run = load_constraints(options, loaded.input);
  Outcome o;
  o.target = vertex_target(options, loaded.input);
  o.before = example_openmesh::arrays_of(loaded.input.mesh);
  o.origin = loaded.input.origin;
  if (options.compare) {
    o.overhead = measure_overhead(loaded.input.mesh, o.before, run.constraints, o.target, options);
  }

  progress.start("decimating");
  decimate(options, loaded, run, progress, o);
  // Measured on `before` as the check left it: the engine's copies are vertices in no triangle.
  const support::InputShape input_shape = support::input_shape(o.before.points, o.before.triangles);
  o.verdict.input = input_shape.quality;
  o.verdict.output =
      support::output_shape(input_shape, o.after.points, o.after.triangles, o.result.vertex_map);
  for (std::string& fault : support::new_shape_faults(o.verdict.output)) {
    o.verdict.faults.push_back(std::move(fault));
  }

  progress.start("writing");
  write_outputs(options, loaded, run, o, outputs, err);
  progress.finish();
  return report(options, loaded, run, o, out, err);
}

}  // namespace

int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Static, so it is built once, on the first call. The option table is passed as a function
  // because it has to be tied to the fields of a particular Options object.
  static const support::CommandLine<Options> line{PROGRAM, USAGE,
                                                  "when the result breaks a constraint",
                                                  option_table, support::check_one_target};
  return support::run_command_line(line, argc, argv, out, err, run);
}

}  // namespace decimate
