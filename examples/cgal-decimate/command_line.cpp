/*
 * Drives one decimation from the command line: the options are parsed and checked, then `run`
 * reads the input, builds the mesh, gathers the constraints, decimates, checks, writes and
 * reports. The constraints, the target and the checks all work on the built mesh, whose vertices
 * can outnumber the file's, so `file_vertices` and `origin` travel along to relate the two.
 * `RunConstraints` and `Outcome` carry the intermediate results between the steps, which otherwise
 * share no state. Faults are collected in the verdict rather than stopping the run, so the outputs
 * and the report are still produced for a result that fails its check.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "cgal_decimation.h"
#include "command_options.h"
#include "constraints_file.h"
#include "decimation_check.h"
#include "feature_lines.h"
#include "mesh_quality.h"
#include "program_io.h"
#include "program_report.h"
#include "progress.h"
#include "svg_picture.h"

namespace cgal_decimate {
namespace {

namespace support = example_support;
using support::Common;

constexpr const char* PROGRAM = "modifier-common-cgal-decimate";

constexpr const char* USAGE = R"(usage: modifier-common-cgal-decimate INPUT [options]

Decimates a mesh (OBJ, OFF, PLY or STL; polygons are split into triangles) with CGAL's
edge-collapse simplification under constraints, and tells where every input vertex went.

)";

// Adds to the shared options the one choice that is particular to this program: where CGAL asks
// the veto. The default, false, becomes `VetoAt::FILTER` in `run`.
struct Options : support::CommonOptions {
  bool veto_in_placement = false;
};

// Takes `o` by mutable reference because the entries are tied to its fields; the options it
// describes are the ones `check` and `run` later read.
std::vector<support::Option> option_table(Options& o) {
  return support::OptionTable(o)
      .add(Common::OUTPUT, "write the decimated mesh (format by extension; PLY and STL binary)")
      .add({Common::MAP, Common::RATIO, Common::VERTICES, Common::TRIANGLES, Common::LOCK_BORDER,
            Common::FEATURE_ANGLE, Common::KEEP_FEATURE_LINES, Common::CONSTRAINTS})
      .add({{"--veto-in-placement"},
            nullptr,
            support::setting(o.veto_in_placement),
            "ask the constraints in CGAL's placement instead of its filter: no\n"
            "placement vetoes the edge. CGAL asks the placement for every cost it\n"
            "computes, so the veto is asked many times more often; the report tells\n"
            "its calls and their share of the decimating time either way"})
      .add({Common::SVG, Common::QUIET, Common::HELP})
      .options();
}

// Refuses a command line without an input (there is no generated mesh) or with two targets.
void check(const support::CommonOptions& options) {
  // The input is tested first, so a command line with both mistakes is told about the missing
  // mesh.
  if (options.input.empty()) throw support::UsageError("no input mesh");
  support::check_one_target(options);
}

// The constraints of the run in the built mesh's numbering, and what the report counts of them.
struct RunConstraints {
  support::MeshConstraints constraints;
  support::ListedCounts listed;  // as the constraints file lists them
  std::size_t feature_vertices = 0;
};

// Fills the constraints from up to three sources: the locked border, the constraints file and the
// detected features. Each is skipped when its option is absent, which leaves its lists and counts
// at their empty defaults. The file is read against `file_vertices` because it numbers the
// vertices of the input file; `origin` then relates those to the built mesh, where one file vertex
// may have copies.
RunConstraints load_constraints(const Options& options, const BuiltMesh& mesh) {
  RunConstraints run;
  support::MeshConstraints& constraints = run.constraints;
  constraints.lock_border = options.lock_border;
  if (options.lock_border) constraints.border_vertices = support::border_vertices(mesh.triangles);
  if (!options.constraints.empty()) {
    const support::ConstraintsFile file =
        support::read_constraints(options.constraints, mesh.file_vertices);
    run.listed = support::add_file_constraints(file, mesh.origin, mesh.triangles, constraints);
  }
  // Tests whether an angle was given, not its value, so an explicit 0 still runs the detection.
  // `keep_feature_lines` has no effect here without an angle.
  if (options.feature_angle) {
    run.feature_vertices =
        support::add_features_at(mesh.points, mesh.triangles, *options.feature_angle,
                                 options.keep_feature_lines, constraints);
  }
  return run;
}

// Turns the options into a vertex or triangle target. A vertex count is taken as it is; a triangle
// count alone leaves `vertices` at its default; with neither, the ratio, 0.1 unless given, is
// applied to vertices, not triangles. It depends on nothing but its arguments, so `report` can
// call it again and get the target that `decimate` was given.
Target target_of(const Options& options, const BuiltMesh& mesh) {
  Target target;
  // Vertices in no face are left out, so they don't inflate the target: 1000 points with 40 unused
  // and a ratio of 0.1 give 96, not 100. `llround` takes halves away from zero: 0.25 of 10 is 2.5
  // and becomes 3.
  const std::size_t in_faces = mesh.points.size() - mesh.unused_vertices;
  if (options.vertices) {
    target.vertices = *options.vertices;
  } else if (!options.triangles) {
    target.vertices =
        static_cast<std::size_t>(std::llround(options.ratio.value_or(0.1) * in_faces));
  }
  target.triangles = options.triangles;
  return target;
}

// Returns what the report says of the input and of building its mesh.
support::InputReport described(const Options& options, const support::FaceSet& faces,
                               const BuiltMesh& mesh) {
  // The values are matched to the fields of `InputReport` by position, so their order must follow
  // its declaration. The last is the number of points that building the mesh added: 103 points
  // from 100 file vertices give 3.
  return {options.input,
          mesh.file_vertices,
          mesh.triangles.size(),
          faces.faces,
          faces.polygons,
          mesh.unused_vertices,
          mesh.degenerate_faces,
          mesh.duplicate_faces,
          mesh.reoriented_faces,
          mesh.copied_faces,
          mesh.points.size() - mesh.file_vertices};
}

// What the run found, for the outputs and the report.
struct Outcome {
  Decimation result;
  support::Verdict verdict;
};

// Returns the picture of the input and the output, with the constraints drawn on both.
std::string picture(const std::string& source, const BuiltMesh& mesh, const RunConstraints& run,
                    const Outcome& o) {
  const Decimation& result = o.result;
  const support::MeshConstraints& constraints = run.constraints;
  support::SvgPanel input{"input", mesh.points, mesh.triangles, {}, {}};
  support::SvgPanel output{"output", result.points, result.triangles, {}, {}};
  // Works on copies, since the run's constraints are const and the report still counts the border
  // and the listed vertices separately. A vertex in both lists appears twice here.
  std::vector<std::uint32_t> immutable = constraints.border_vertices;
  immutable.insert(immutable.end(), constraints.immutable_vertices.begin(),
                   constraints.immutable_vertices.end());
  // Immutable edges and line edges are drawn as one group, although the decimation treats them
  // differently: the first never collapse, the second may shorten along their line.
  std::vector<std::array<std::uint32_t, 2>> feature_edges = constraints.immutable_edges;
  feature_edges.insert(feature_edges.end(), constraints.line_edges.begin(),
                       constraints.line_edges.end());
  support::mark_constraints(input, output, feature_edges, immutable, result.map.vertex_map);
  const std::string caption = absl::StrCat(
      source, ": ", mesh.file_vertices, " vertices, ", mesh.triangles.size(), " triangles -> ",
      result.points.size(), " vertices, ", result.triangles.size(), " triangles (",
      result.collapses, " collapses, CGAL); check: ",
      o.verdict.faults.empty() ? "ok"
                               : absl::StrCat("FAILED, ", o.verdict.faults.size(), " faults"));
  return support::render_svg(input, output, {caption}, std::nullopt);
}

// Writes the outputs whose paths were given; an empty path skips its output, and the picture is
// not even drawn then.
void write_outputs(const Options& options, const support::FaceSet& faces, const BuiltMesh& mesh,
                   const RunConstraints& run, const Outcome& o, support::OutputFiles& outputs,
                   std::ostream& err) {
  const Decimation& result = o.result;
  if (!options.output.empty()) {
    support::OutputMesh output{result.points, result.triangles, {}, {}, {}};
    support::carry_attributes(output, faces, result.map.vertex_map, result.map.kept, mesh.origin);
    support::write_mesh(outputs, options.output, output, PROGRAM, err);
  }
  if (!options.map.empty()) {
    outputs.write(options.map, support::vertex_map_text(result.map.vertex_map, mesh.file_vertices));
  }
  if (!options.svg.empty()) outputs.write(options.svg, picture(options.input, mesh, run, o));
  // Must stay last: an exception from any write above, or from drawing the picture, leaves the
  // function before the commit is reached.
  outputs.commit();
}

// Tells that the target was not reached, and what refused the collapses of the edges left.
void report_shortfall(const Options& options, const Target& target, const Decimation& result,
                      std::ostream& out) {
  // Indexed by the same refusal number as `result.standing`, so the order of the texts must follow
  // that numbering. A refusal added without a text would leave a null pointer at the end of the
  // array.
  static const char* const REASONS[REFUSALS] = {
      "the constraints",       "a vertex where two fans of faces meet",
      "CGAL's normal check",   "the fold guard",
      "CGAL's link condition", "CGAL's shape test",
      "no placement"};
  // `target` must come from `target_of` with these same options: that is what guarantees
  // `target.triangles` holds a value whenever `options.triangles` does. For a ratio, the vertex
  // count computed from it is printed.
  out << "              (target "
      << (options.triangles ? absl::StrCat(*target.triangles, " triangles")
                            : absl::StrCat(target.vertices, " vertices"))
      << " not reached: no collapse was left that the checks allow; the edges left were last "
         "refused by ";
  // Stays empty until a reason has been printed, so skipped zeros leave no stray comma: 12 at
  // index 0 and 3 at index 3 give "the constraints (12), the fold guard (3)".
  const char* separator = "";
  for (int why = 0; why < REFUSALS; ++why) {
    if (result.standing[why] == 0) continue;
    out << separator << REASONS[why] << " (" << result.standing[why] << ")";
    separator = ", ";
  }
  out << ")\n";
}

// Tells where the veto sat, how often it was asked and its share of the decimating time.
void report_veto(const Options& options, const Decimation& result, std::ostream& out) {
  // The number of calls is printed beside a time that rests on a sample of them, so the share is
  // an estimate: 0.5 s of 2 s prints 25.0%. The lower bound of 1e-9 keeps the division defined
  // when the decimation was too short to measure.
  out << "veto:         " << result.veto_calls << " calls in CGAL's "
      << (options.veto_in_placement ? "placement" : "filter") << ", "
      << support::milliseconds(result.veto_seconds) << ", "
      << absl::StrFormat("%.1f%%", 100.0 * result.veto_seconds /
                                       std::max(result.decimating_seconds, 1e-9))
      << " of the decimating time (timed on one call in " << VETO_SAMPLING << ")\n";
}

// Prints the report and returns what `report_verdict` makes of the faults, which `run` passes on
// as its own result. A missed target only adds its explanation here and doesn't change the
// verdict.
int report(const Options& options, const support::FaceSet& faces, const BuiltMesh& mesh,
           const RunConstraints& run, const Outcome& o, std::ostream& out, std::ostream& err) {
  const Decimation& result = o.result;
  support::report_input(described(options, faces, mesh), out);
  support::report_output(result.points.size(), result.triangles.size(), options.output, out);
  if (!result.target_reached) report_shortfall(options, target_of(options, mesh), result, out);
  support::report_constraints(run.constraints.border_vertices.size(), run.listed,
                              run.feature_vertices, run.constraints, out);
  support::report_collapses(result.collapses, result.vetoes, "edges, each counted once", out);
  support::report_bookkeeping(result.decimating_seconds, result.resolving_seconds, out);
  report_veto(options, result, out);
  return support::report_verdict(o.verdict, {{"vertex map", options.map}},
                                 "immutable vertices in place, feature lines kept, no "
                                 "forbidden edge or triangle, vertex map consistent and agreeing "
                                 "with CGAL's removal flags, no new fold-over or degenerate "
                                 "triangle",
                                 PROGRAM, out, err);
}

// Decimates the input and checks the result from scratch: the constraints and the map (support's
// check), the map against CGAL's removal flags, and the shape.
int run(const Options& options, std::ostream& out, std::ostream& err) {
  support::Progress progress(err, support::Progress::mode_for(err, options.quiet));
  // The outputs are planned before the input is read, so a problem raised here costs no
  // decimation.
  support::OutputFiles outputs = support::plan_outputs(options, {}, PROGRAM, err);
  const support::FaceSet faces = support::read_input(options.input, progress, err, PROGRAM);
  const BuiltMesh mesh = build_mesh(faces);
  const RunConstraints run = load_constraints(options, mesh);
  Outcome o;
  // Measured before decimating as the baseline for `output_shape`: the verdict is about new
  // fold-overs and degenerate triangles, so those the input already had must be known.
  const support::InputShape input_shape = support::input_shape(mesh.points, mesh.triangles);
  o.verdict.input = input_shape.quality;

  progress.start("decimating");
  o.result = decimate(mesh, run.constraints, target_of(options, mesh),
                      [&](std::size_t done, std::size_t total) { progress.update(done, total); },
                      nullptr, options.veto_in_placement ? VetoAt::PLACEMENT : VetoAt::FILTER);
  progress.start("checking");
  std::vector<std::string>& faults = o.verdict.faults;
  // This assignment replaces the whole list, so it has to come before the two loops that append to
  // it. `MAY_MOVE` is needed because a kept vertex that no constraint pins takes the position
  // CGAL's placement gives it.
  faults =
      support::check_decimation(mesh.points, o.result.points, o.result.triangles, run.constraints,
                                o.result.map, support::Survivors::MAY_MOVE, mesh.origin);
  for (std::string& fault : check_against_flags(o.result, mesh.origin)) faults.push_back(fault);
  // Has to be set before `new_shape_faults` reads it below. The vertex map lets the output's shape
  // be related to the input's.
  o.verdict.output = support::output_shape(input_shape, o.result.points, o.result.triangles,
                                           o.result.map.vertex_map);
  for (std::string& fault : support::new_shape_faults(o.verdict.output)) faults.push_back(fault);

  progress.start("writing");
  write_outputs(options, faces, mesh, run, o, outputs, err);
  progress.finish();
  return report(options, faces, mesh, run, o, out, err);
}

}  // namespace

// The description of the command line is built once, on the first call, and holds no parsed
// values: `option_table` is handed the `Options` to fill, so one call's settings don't leak into
// the next.
int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  static const support::CommandLine<Options> line{
      PROGRAM, USAGE, "when the result breaks a constraint", option_table, check};
  return support::run_command_line(line, argc, argv, out, err, run);
}

}  // namespace cgal_decimate
