/*
 * Takes one remeshing from the command line to its exit status: it parses the options, reads or
 * generates the mesh, gathers the constraints, remeshes, checks the result, writes the files asked
 * for and prints the report. `run` sets the order, and `Outcome` carries what each step found to
 * the later ones. The mesh is remeshed in place, so whatever is needed of the input is copied or
 * measured before that step. Checking comes before writing because the picture's title states the
 * verdict; a failed check still lets the files be written. Input vertices are in the mesh's own
 * numbering throughout and go through `origin` where the file's numbers or attributes are needed.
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
#include "command_options.h"
#include "decimation_check.h"
#include "input_error.h"
#include "input_mesh.h"
#include "line_picture.h"
#include "mesh_features.h"
#include "mesh_quality.h"
#include "program_io.h"
#include "program_report.h"
#include "progress.h"
#include "remeshing.h"

namespace remesh {
namespace {

namespace support = example_support;
using example_openmesh::InputMesh;
using example_openmesh::LoadedMesh;
using support::Common;
using support::InputError;
using support::Progress;

constexpr const char* PROGRAM = "modifier-common-remesh";

constexpr const char* USAGE = R"(usage: modifier-common-remesh [INPUT] [options]

Remeshes a mesh (OBJ, OFF, PLY or STL; polygons are split into triangles) toward a target edge
length with splits, collapses, flips, tangential relaxation and projection back onto the input,
keeping feature lines and the border along their lines, and tells what every input vertex and
every input feature or border edge became. With no INPUT it remeshes a generated mesh (a grid with
a border and sharp creases).

)";

// Adds what only remeshing needs to the shared options. The constructor sets `grid` because it is
// a member of the base. The defaults 100 and 5 are repeated as text in `option_table`, so a change
// here needs one there.
struct Options : support::CommonOptions {
  Options() { grid = 100; }
  std::string feature_map;
  // Empty means the length is derived from the input's triangles, which are not known until the
  // mesh is loaded; `settings_of` fills it in then.
  std::optional<double> edge_length;
  int iterations = 5;
};

// Each option is bound to a field of `o`, which therefore has to outlive the table. The ranges
// given here are what `--edge-length` and `--iterations` accept; the cap relative to the input
// comes later, once the mesh is known.
std::vector<support::Option> option_table(Options& o) {
  return support::OptionTable(o)
      .add(Common::OUTPUT, "write the remeshed mesh (format by extension; PLY and STL binary)")
      .add({Common::MAP})
      .add({{"--feature-map"},
            "FILE",
            support::setting(o.feature_map),
            "write one line per input feature or border edge, 'a b:' then the output\n"
            "edges it became, in order along the line from a ('x y, y z')"})
      .add({{"--edge-length"},
            "L",
            support::setting(o.edge_length, 1e-30, 1e30, "a positive length"),
            "the target edge length (default: the edge of the equilateral triangle\n"
            "with the input's mean face area); at most 8 times finer than that\n"
            "default, a finer L is capped with a warning"})
      .add({{"--iterations"},
            "N",
            support::setting(o.iterations, 1, 1000, "a count from 1 to 1000"),
            "rounds of split, collapse, flip, relax and project (default 5)"})
      .add(Common::LOCK_BORDER, "border vertices and edges never change")
      .add(Common::FEATURE_ANGLE,
           "the edges whose faces meet at more than DEG degrees are feature lines;\n"
           "the vertices where they meet or end never move")
      .add({Common::CONSTRAINTS})
      .add(Common::GRID, "with no INPUT, the generated grid has N x N cells (even; default 100)")
      .add(Common::SVG,
           "draw the input and the output side by side, each input line and the\n"
           "output chain it became in the same colour")
      .add({Common::VIEW, Common::QUIET, Common::HELP})
      .options();
}

// The constraints of the run, in the mesh's numbering, and the counts the report gives.
struct RunConstraints {
  MeshConstraints constraints;
  // These count the file's entries, while `constraints` holds them on every copy of a vertex: one
  // listed vertex with two copies counts 1 here and gives three entries there.
  support::ListedCounts listed;  // as the constraints file lists them
};

// Has to run before the mesh is remeshed: the feature edges are found on the input's arrays, and
// their vertex numbers are those of the mesh as built. Without a feature angle `line_edges` stays
// empty and the report shows 0 feature edges.
RunConstraints load_constraints(const Options& options, const InputMesh& input) {
  RunConstraints run;
  run.constraints.lock_border = options.lock_border;
  run.listed = example_openmesh::add_file_constraints(options.constraints, input, run.constraints);
  if (options.feature_angle) {
    const support::OutputMesh arrays = example_openmesh::arrays_of(input.mesh);
    run.constraints.line_edges =
        support::find_mesh_features(arrays.points, arrays.triangles, *options.feature_angle).edges;
  }
  return run;
}

// Returns the settings of the run; throws `InputError` for a mesh without area.
Settings settings_of(const Options& options, const LoadedMesh& loaded, double equilateral) {
  // Written as a negated comparison so that NaN is refused along with zero. It applies even when
  // `--edge-length` is given.
  if (!(equilateral > 0.0)) {
    throw InputError(loaded.source,
                     "every triangle of the mesh has zero area (its corners coincide or lie on "
                     "one line): there is no surface to remesh");
  }
  Settings settings;
  settings.edge_length = options.edge_length.value_or(equilateral);
  settings.iterations = options.iterations;
  // Asks for each output vertex's place on the input only when `add_attributes` will interpolate
  // something there. The condition has to stay the opposite of that function's early return, or it
  // would find no places to read. Normals don't count, as they are recomputed from the output.
  settings.place_on_input = !loaded.faces.colours.empty() || !loaded.faces.texcoords.empty();
  return settings;
}

// Returns the feature map: per input line edge, in the file's numbering, the chain it became.
std::string feature_map_text(const Remeshing& result, const InputMesh& input) {
  // `answers` runs parallel to `lines`. For a line edge from file vertex 7 to 9 that became output
  // vertices 3 and 5 with one vertex, 12, between them, the text is "7 9: 3 12, 12 5": file
  // numbers before the colon, output numbers after it.
  std::string text;
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    const LineEdge& line = result.lines[i];
    bool ok = false;
    std::vector<OutputEdge> chain =
        order_chain(result.answers[i], result.vertex_map[line.a], result.vertex_map[line.b], ok);
    if (!ok) chain = result.answers[i];  // the check reports it; the answer is shown as it is
    // A copy prints as the file vertex it stands for, so two line edges of the mesh can show the
    // same pair of ends.
    absl::StrAppend(&text, input.origin[line.a], " ", input.origin[line.b], ":");
    for (std::size_t j = 0; j < chain.size(); ++j) {
      absl::StrAppend(&text, j == 0 ? " " : ", ", chain[j][0], " ", chain[j][1]);
    }
    text += "\n";
  }
  return text;
}

// Gives every output vertex the colour and texture coordinates of the input surface where it lies,
// interpolated between the corners of the input triangle it lies on; recomputes normals.
void add_attributes(support::OutputMesh& output, const LoadedMesh& loaded,
                    const Remeshing& result) {
  const support::FaceSet& faces = loaded.faces;
  if (faces.has_normals) output.normals = support::vertex_normals(output.points, output.triangles);
  if (faces.colours.empty() && faces.texcoords.empty()) return;
  // Colours and texture coordinates are appended, not assigned by index, so `places` has to follow
  // the order of the output vertices and `output` has to arrive with both lists empty, as
  // `arrays_of` leaves them.
  for (const InputPlace& place : result.places) {
    std::array<double, 3> colour{};
    std::array<double, 2> texcoord{};
    for (int i = 0; i < 3; ++i) {
      // Attributes are stored per file vertex. A copied corner has an index past the end of those
      // lists, so it is looked up through its origin.
      const index_type file_vertex = loaded.input.origin[place.corners[i]];
      // The emptiness test sits in the loop condition because a mesh may have only one of the two
      // attributes. Weights 0.5, 0.25 and 0.25 on channel values 200, 100 and 40 give 100 + 25 +
      // 10 = 135.
      for (int k = 0; k < 3 && !faces.colours.empty(); ++k) {
        colour[k] += place.weights[i] * faces.colours[file_vertex][k];
      }
      for (int k = 0; k < 2 && !faces.texcoords.empty(); ++k) {
        texcoord[k] += place.weights[i] * faces.texcoords[file_vertex][k];
      }
    }
    if (!faces.colours.empty()) {
      support::Colour c;
      // Rounds first and clamps before narrowing to a byte: a sum of 255.6 rounds to 256 and is
      // stored as 255, where the bare cast would wrap it to 0.
      for (int k = 0; k < 3; ++k)
        c[k] = static_cast<std::uint8_t>(std::clamp(std::lround(colour[k]), 0L, 255L));
      output.colours.push_back(c);
    }
    if (!faces.texcoords.empty()) {
      output.texcoords.push_back(
          {static_cast<float>(texcoord[0]), static_cast<float>(texcoord[1])});
    }
  }
}

// What the run found, for the outputs and the report.
struct Outcome {
  // Holds the length asked for; `result.edge_length` is the one used, and the two differ when the
  // target was capped.
  Settings settings;
  support::OutputMesh before, after;  // the input's arrays and the output's
  Remeshing result;
  // Filled by `check_remeshing` through a reference, so it means nothing until the check has run.
  LengthShare lengths;
  support::Verdict verdict;
};

// Warns on `err` that the target length was capped.
void warn_capped(const Outcome& o, double equilateral, std::ostream& err) {
  err << PROGRAM << ": warning: --edge-length " << absl::StrFormat("%.6g", o.settings.edge_length)
      << " is more than " << MAX_REFINEMENT << " times finer than the input's "
      << absl::StrFormat("%.6g", equilateral) << "; remeshed at "
      << absl::StrFormat("%.6g", o.result.edge_length) << " instead\n";
}

void write_outputs(const Options& options, const LoadedMesh& loaded, const Outcome& o,
                   support::OutputFiles& outputs, std::ostream& err) {
  const Remeshing& result = o.result;
  if (!options.output.empty()) {
    // A copy, so that the attributes go to the written file alone and `o.after` stays plain for
    // the picture.
    support::OutputMesh output = o.after;
    add_attributes(output, loaded, result);
    support::write_mesh(outputs, options.output, output, PROGRAM, err);
  }
  if (!options.map.empty()) {
    outputs.write(options.map,
                  support::vertex_map_text(result.vertex_map, loaded.input.file_vertices));
  }
  if (!options.feature_map.empty()) {
    outputs.write(options.feature_map, feature_map_text(result, loaded.input));
  }
  if (!options.svg.empty()) {
    outputs.write(
        options.svg,
        draw_lines(o.before, o.after, result, options.view,
                   {absl::StrCat(loaded.source, ": ", result.splits, " splits, ", result.collapses,
                                 " collapses, ", result.flips,
                                 " flips; check: ", o.verdict.faults.empty() ? "ok" : "FAILED")}));
  }
  // Comes after every write, so an exception from any of them leaves the commit undone.
  outputs.commit();
}

// Prints the lines of the report that only a remeshing has: its target, constraints, operations
// and their time, and the edge lengths.
void report_remeshing(const Options& options, const RunConstraints& run, const Outcome& o,
                      std::ostream& out) {
  const Remeshing& r = o.result;
  // The capped note is considered only for a length the user gave, since the default is the very
  // length the cap is measured from.
  out << "target:       edge length " << absl::StrFormat("%.6g", r.edge_length)
      << (options.edge_length ? (r.capped ? " (capped: the finest allowed)" : "")
                              : " (the equilateral edge for the mean input face area)")
      << ", " << o.settings.iterations << " iterations";
  if (r.extra_iterations > 0) {
    out << " and " << r.extra_iterations << " more while they brought edges into range";
  }
  if (r.settling_rounds > 0) {
    out << ", then " << r.settling_rounds << (r.settling_rounds == 1 ? " round" : " rounds")
        << " of splits and collapses alone";
  }
  out << "\n";
  const std::size_t features = run.constraints.line_edges.size();
  // Border edges are counted as the lines that are not feature edges: 430 lines with 30 feature
  // edges print as 400 border. The subtraction is unsigned, so `lines` must include every feature
  // edge.
  out << "constraints:  " << r.lines.size() - features << " border and " << features
      << " feature edges" << (options.lock_border ? " (border locked)" : "") << ", "
      << r.immuable.size() << " immutable vertices (" << run.listed.vertices << " listed, "
      << r.line_corners << " where lines meet or end), " << run.listed.edges << " forbidden edges, "
      << run.listed.triangles << " forbidden triangles";
  if (run.listed.immutable_edges > 0) {
    out << ", " << run.listed.immutable_edges << " immutable edges";
  }
  out << "\n";
  out << "operations:   " << r.splits << " splits, " << r.collapses << " collapses, " << r.flips
      << " flips, " << r.moves << " vertex moves; " << r.shape_refusals
      << " refused as they would fold or flatten a face, " << r.over_budget
      << " splits left out at the budget of " << r.face_budget << " faces\n";
  // The positions in `vetoes` carry the meaning: this order of reasons has to match the one the
  // remesher counts in.
  out << "vetoed:       " << r.vetoes[0] << " by immutable vertices, " << r.vetoes[1]
      << " by lines, " << r.vetoes[2] << " by immutable edges, " << r.vetoes[3]
      << " by forbidden edges, " << r.vetoes[4]
      << " by forbidden triangles (operations refused, each time tried)\n";
  out << "remeshing:    " << support::milliseconds(r.remeshing_seconds) << " ("
      << support::milliseconds(r.split_seconds) << " splitting, "
      << support::milliseconds(r.collapse_seconds) << " collapsing, "
      << support::milliseconds(r.flip_seconds) << " flipping, "
      << support::milliseconds(r.relax_seconds) << " relaxing and projecting), then "
      << support::milliseconds(r.resolving_seconds)
      << " resolving every input vertex and line edge\n";
  // `in_range` is a fraction, so 0.985 prints as 98.5%. For L = 0.3 the range is 0.24 to 0.4.
  out << "lengths:      " << absl::StrFormat("%.1f%%", 100.0 * o.lengths.in_range)
      << " of the edges off the lines within [4/5 L, 4/3 L], not counting " << r.stuck.size()
      << " left out of range that no allowed operation can change";
  if (o.lengths.long_locked > 0) {
    out << " and " << o.lengths.near_locked << " within the reach of the "
        << o.lengths.long_locked << (o.lengths.long_locked == 1 ? " locked edge" : " locked edges")
        << " longer than 4/3 L";
  }
  out << "\n";
}

int report(const Options& options, const LoadedMesh& loaded, const RunConstraints& run,
           const Outcome& o, std::ostream& out, std::ostream& err) {
  // `described` was filled when the mesh was loaded, so it still tells of the input although
  // `loaded.input.mesh` now holds the output.
  support::report_input(loaded.described, out);
  support::report_output(o.result.output_vertices, o.result.output_faces, options.output, out);
  report_remeshing(options, run, o, out);
  return support::report_verdict(
      o.verdict, {{"vertex map", options.map}, {"feature map", options.feature_map}},
      "every line edge became a chain joining its ends, immutable vertices in place, immutable "
      "edges kept, no forbidden edge or triangle, no new fold-over, lengths in range",
      PROGRAM, out, err);
}

// Remeshes the input and checks the result from scratch.
int run(const Options& options, std::ostream& out, std::ostream& err) {
  Progress progress(err, Progress::mode_for(err, options.quiet));
  // Planned before any mesh is read, so that an exception here costs no loading or remeshing.
  support::OutputFiles outputs =
      support::plan_outputs(options, {{options.feature_map, "feature map"}}, PROGRAM, err);
  LoadedMesh loaded =
      example_openmesh::load_mesh(options.input, options.grid, progress, err, PROGRAM);
  // A reference into `loaded`: after `remesh_mesh` it is the output mesh, while `origin` and
  // `file_vertices` beside it still describe the input.
  Mesh& mesh = loaded.input.mesh;
  const RunConstraints run = load_constraints(options, loaded.input);
  Outcome o;
  const double equilateral = equilateral_edge_length(mesh);
  o.settings = settings_of(options, loaded, equilateral);
  o.before = example_openmesh::arrays_of(mesh);
  // Copied because `points()` points into the mesh's own storage, which remeshing changes; the
  // check compares against these positions.
  const std::vector<Mesh::Point> input_points(mesh.points(), mesh.points() + mesh.n_vertices());

  progress.start("remeshing");
  o.result = remesh_mesh(mesh, run.constraints, o.settings, [&](int done, int total) {
    progress.update(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
  });
  if (o.result.capped) warn_capped(o, equilateral, err);
  progress.start("checking");
  const support::InputShape input_shape = support::input_shape(o.before.points, o.before.triangles);
  o.verdict.input = input_shape.quality;
  // Faults are only recorded here. The run goes on to write and report, and `report` turns the
  // verdict into the status returned.
  o.verdict.faults = check_remeshing(input_points, input_shape, mesh, run.constraints, o.result,
                                     o.lengths, loaded.input.origin);
  o.after = example_openmesh::arrays_of(mesh);
  o.verdict.output =
      support::output_shape(input_shape, o.after.points, o.after.triangles, o.result.vertex_map);

  progress.start("writing");
  write_outputs(options, loaded, o, outputs, err);
  progress.finish();
  return report(options, loaded, run, o, out, err);
}

}  // namespace

int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Built once, on the first call. It holds the function `option_table` rather than a finished
  // table, because a table can be made only for an existing `Options` to fill.
  static const support::CommandLine<Options> line{PROGRAM, USAGE,
                                                  "when the check finds a violation", option_table};
  return support::run_command_line(line, argc, argv, out, err, run);
}

}  // namespace remesh
