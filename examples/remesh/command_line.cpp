#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "mesh_features.h"
#include "input_error.h"
#include "input_mesh.h"
#include "line_picture.h"
#include "mesh_quality.h"
#include "mesh_readers.h"
#include "mesh_writers.h"
#include "option_values.h"
#include "output_files.h"
#include "program_run.h"
#include "progress.h"
#include "remeshing.h"

namespace remesh {
namespace {

namespace support = example_support;
using decimate::InputMesh;
using decimate::LoadedMesh;
using support::InputError;
using support::Progress;

constexpr const char* PROGRAM = "modifier-common-remesh";

constexpr const char* USAGE = R"(usage: modifier-common-remesh [INPUT] [options]

Remeshes a mesh (OBJ, OFF, PLY or STL; polygons are split into triangles) toward a target edge
length with splits, collapses, flips, tangential relaxation and projection back onto the input,
keeping feature lines and the border along their lines, and tells what every input vertex and
every input feature or border edge became. With no INPUT it remeshes a generated mesh (a grid with
a border and sharp creases).

  -o, --output FILE      write the remeshed mesh (format by extension; PLY and STL binary)
  --map FILE             write the vertex map: line i holds the output index of the file's vertex
                         i, the vertex it was merged into, or -1 when it was removed
  --feature-map FILE     write one line per input feature or border edge, 'a b:' then the output
                         edges it became, in order along the line from a ('x y, y z')
  --edge-length L        the target edge length (default: the edge of the equilateral triangle
                         with the input's mean face area); at most 8 times finer than that
                         default, a finer L is capped with a warning
  --iterations N         rounds of split, collapse, flip, relax and project (default 5)
  --lock-border          border vertices and edges never change
  --feature-angle DEG    the edges whose faces meet at more than DEG degrees are feature lines;
                         the vertices where they meet or end never move
  --constraints FILE     immutable vertices and forbidden edges and triangles, one a line, in the
                         file's numbering: 'v a', 'e a b', 't a b c' ('#' starts a comment)
  --grid N               with no INPUT, the generated grid has N x N cells (even; default 100)
  --svg FILE             draw the input and the output side by side, each input line and the
                         output chain it became in the same colour
  --view AXIS            draw the picture along x, y or z (default: the mesh's thinnest direction)
  -q, --quiet            no progress on standard error
  -h, --help             show this help

Exit status: 0 on success, 1 when the check finds a violation (reported; the outputs are
written), 2 on bad usage, bad input or a failed write (nothing is written).
)";

using support::UsageError;

struct Options {
  std::string input, output, map, feature_map, constraints, svg;
  std::optional<int> view;
  std::optional<double> edge_length;
  int iterations = 5;
  bool lock_border = false;
  std::optional<double> feature_angle;
  int grid = 100;
  bool quiet = false;
  bool help = false;
};

// Applies one option that takes a value; returns false when `arg` is none of them.
bool parse_valued(const std::string& arg, const std::string& text, Options& options) {
  if (arg == "-o" || arg == "--output") {
    options.output = support::file_name(arg, text);
  } else if (arg == "--map") {
    options.map = support::file_name(arg, text);
  } else if (arg == "--feature-map") {
    options.feature_map = support::file_name(arg, text);
  } else if (arg == "--constraints") {
    options.constraints = support::file_name(arg, text);
  } else if (arg == "--svg") {
    options.svg = support::file_name(arg, text);
  } else if (arg == "--view") {
    options.view = support::axis_of(arg, text);
  } else if (arg == "--edge-length") {
    options.edge_length = support::number_in(arg, text, 1e-30, 1e30, "a positive length");
  } else if (arg == "--iterations") {
    options.iterations = support::integer_in(arg, text, 0, 1000, "a count from 0 to 1000");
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
  Options probe;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--lock-border") {
      options.lock_border = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // An option with a value: probe it with a harmless value to tell it from an unknown one.
      if (!parse_valued(arg, arg == "--view" ? "x" : "2", probe)) {
        throw UsageError(absl::StrCat("unknown option ", support::escape(arg)));
      }
      if (i + 1 >= argc) throw UsageError(absl::StrCat(arg, " needs a value"));
      parse_valued(arg, argv[++i], options);
    } else {
      support::take_input(options.input, arg);
    }
  }
  return options;
}

// The constraints of the run, in the mesh's numbering, and the counts the report gives.
struct RunConstraints {
  MeshConstraints constraints;
  support::ListedCounts listed;  // as the constraints file lists them
};

RunConstraints load_constraints(const Options& options, const InputMesh& input) {
  RunConstraints run;
  run.constraints.lock_border = options.lock_border;
  if (!options.constraints.empty()) {
    support::FileConstraints file = decimate::read_file_constraints(options.constraints, input);
    run.constraints.immutable_vertices = std::move(file.immutable_vertices);
    run.constraints.forbidden_edges = std::move(file.forbidden_edges);
    run.constraints.forbidden_triangles = std::move(file.forbidden_triangles);
    run.listed = file.listed;
  }
  if (options.feature_angle) {
    const support::OutputMesh arrays = decimate::arrays_of(input.mesh);
    run.constraints.line_edges =
        support::find_mesh_features(arrays.points, arrays.triangles, *options.feature_angle).edges;
  }
  return run;
}

// Makes the outputs' temporary files, so that a path that can't be written is found before any
// work.
support::OutputFiles plan_outputs(const Options& options) {
  support::OutputFiles outputs({options.input, options.constraints});
  if (!options.output.empty()) {
    support::format_of(options.output);  // refuses an unknown extension before any work
    outputs.add(options.output, "mesh");
  }
  if (!options.map.empty()) outputs.add(options.map, "vertex map");
  if (!options.feature_map.empty()) outputs.add(options.feature_map, "feature map");
  if (!options.svg.empty()) outputs.add(options.svg, "picture");
  return outputs;
}

// Returns the vertex map in the file's numbering, one line per file vertex.
std::string vertex_map_text(const Remeshing& result, std::size_t file_vertices) {
  std::string text;
  text.reserve(file_vertices * 8);
  for (std::size_t v = 0; v < file_vertices; ++v) absl::StrAppend(&text, result.vertex_map[v], "\n");
  return text;
}

// Returns the feature map: per input line edge, in the file's numbering, the chain it became.
std::string feature_map_text(const Remeshing& result, const InputMesh& input) {
  std::string text;
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    const LineEdge& line = result.lines[i];
    bool ok = false;
    std::vector<OutputEdge> chain = order_chain(
        result.answers[i], result.vertex_map[line.a], result.vertex_map[line.b], ok);
    if (!ok) chain = result.answers[i];  // the check reports it; the answer is shown as it is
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
void add_attributes(support::OutputMesh& output, const LoadedMesh& loaded, const Remeshing& result) {
  const support::FaceSet& faces = loaded.faces;
  if (faces.has_normals) output.normals = support::vertex_normals(output.points, output.triangles);
  if (faces.colours.empty() && faces.texcoords.empty()) return;
  for (const InputPlace& place : result.places) {
    std::array<double, 3> colour{};
    std::array<double, 2> texcoord{};
    for (int i = 0; i < 3; ++i) {
      const index_type file_vertex = loaded.input.origin[place.corners[i]];
      for (int k = 0; k < 3 && !faces.colours.empty(); ++k) {
        colour[k] += place.weights[i] * faces.colours[file_vertex][k];
      }
      for (int k = 0; k < 2 && !faces.texcoords.empty(); ++k) {
        texcoord[k] += place.weights[i] * faces.texcoords[file_vertex][k];
      }
    }
    if (!faces.colours.empty()) {
      support::Colour c;
      for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(std::clamp(std::lround(colour[k]), 0L, 255L));
      output.colours.push_back(c);
    }
    if (!faces.texcoords.empty()) {
      output.texcoords.push_back({static_cast<float>(texcoord[0]), static_cast<float>(texcoord[1])});
    }
  }
}

std::string milliseconds(double seconds) { return absl::StrFormat("%.1f ms", seconds * 1000.0); }

// Everything the report says, gathered by the run.
struct Outcome {
  const LoadedMesh& loaded;
  const RunConstraints& run;
  const Settings& settings;
  const Remeshing& result;
  support::MeshQuality input_quality, output_quality;
  double in_range = 0.0;
  std::vector<std::string> faults;
};

void report_sizes(const Options& options, const Outcome& o, std::ostream& out) {
  const InputMesh& input = o.loaded.input;
  const Remeshing& r = o.result;
  out << "input:        " << input.file_vertices << " vertices, " << r.input_faces
      << " triangles (" << o.loaded.source << ")\n";
  if (input.copied_faces + input.degenerate_faces + input.duplicate_faces > 0) {
    out << "              " << input.degenerate_faces << " degenerate and "
        << input.duplicate_faces << " duplicate triangles left out, " << input.copied_faces
        << " non-manifold triangles added on copies of their corners\n";
  }
  if (input.reoriented_faces > 0) {
    out << "              " << input.reoriented_faces
        << " triangles turned to face the way of their connected piece\n";
  }
  out << "output:       " << r.output_vertices << " vertices, " << r.output_faces << " triangles";
  if (!options.output.empty()) out << " -> " << options.output;
  out << "\n";
  out << "target:       edge length " << absl::StrFormat("%.6g", r.edge_length)
      << (options.edge_length ? (r.capped ? " (capped: the finest allowed)" : "")
                              : " (the equilateral edge for the mean input face area)")
      << ", " << o.settings.iterations << " iterations\n";
  const std::size_t features = o.run.constraints.line_edges.size();
  out << "constraints:  " << r.lines.size() - features << " border and " << features
      << " feature edges" << (options.lock_border ? " (border locked)" : "") << ", "
      << r.immuable.size() << " immutable vertices (" << o.run.listed.vertices << " listed, "
      << r.line_corners << " where lines meet or end), " << o.run.listed.edges
      << " forbidden edges, " << o.run.listed.triangles << " forbidden triangles\n";
  out << "operations:   " << r.splits << " splits, " << r.collapses << " collapses, " << r.flips
      << " flips, " << r.moves << " vertex moves; " << r.shape_refusals
      << " refused as they would fold or flatten a face, " << r.over_budget
      << " splits left out at the budget of " << r.face_budget << " faces\n";
  out << "vetoed:       " << r.vetoes[0] << " by immutable vertices, " << r.vetoes[1]
      << " by lines, " << r.vetoes[2] << " by locked border edges, " << r.vetoes[3]
      << " by forbidden edges, " << r.vetoes[4]
      << " by forbidden triangles (operations refused, each time tried)\n";
}

void report_timing(const Outcome& o, std::ostream& out) {
  const Remeshing& r = o.result;
  out << "remeshing:    " << milliseconds(r.remeshing_seconds) << " ("
      << milliseconds(r.split_seconds) << " splitting, " << milliseconds(r.collapse_seconds)
      << " collapsing, " << milliseconds(r.flip_seconds) << " flipping, "
      << milliseconds(r.relax_seconds) << " relaxing and projecting), then "
      << milliseconds(r.resolving_seconds) << " resolving every input vertex and line edge\n";
}

int report(const Options& options, const Outcome& o, std::ostream& out, std::ostream& err) {
  report_sizes(options, o, out);
  report_timing(o, out);
  out << "lengths:      " << absl::StrFormat("%.1f%%", 100.0 * o.in_range)
      << " of the edges off the lines within [4/5 L, 4/3 L], not counting "
      << o.result.stuck.size() << " left out of range that no allowed operation can change\n";
  out << "shape:        " << support::shape_line(o.input_quality, o.output_quality) << "\n";
  if (!options.map.empty()) out << "vertex map:   " << options.map << "\n";
  if (!options.feature_map.empty()) out << "feature map:  " << options.feature_map << "\n";
  if (o.faults.empty()) {
    out << "check:        ok (every line edge became a chain joining its ends, immutable vertices "
           "in place, no forbidden edge or triangle, no new fold-over, lengths in range)\n";
    return 0;
  }
  out << "check:        FAILED, " << o.faults.size() << " faults\n";
  for (const std::string& fault : o.faults) err << PROGRAM << ": violation: " << fault << "\n";
  return 1;
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
  Progress progress(err, Progress::mode_for(err, options.quiet));
  support::OutputFiles outputs = plan_outputs(options);
  LoadedMesh loaded = decimate::load_mesh(options.input, options.grid, progress, err, PROGRAM);
  Mesh& mesh = loaded.input.mesh;
  const RunConstraints run = load_constraints(options, loaded.input);
  const double equilateral = equilateral_edge_length(mesh);
  if (!(equilateral > 0.0)) {
    throw InputError(loaded.source,
                     "every triangle of the mesh has zero area (its corners coincide or lie on "
                     "one line): there is no surface to remesh");
  }
  Settings settings;
  settings.edge_length = options.edge_length.value_or(equilateral);
  settings.iterations = options.iterations;
  settings.place_on_input = !loaded.faces.colours.empty() || !loaded.faces.texcoords.empty();
  const support::OutputMesh before = decimate::arrays_of(mesh);
  const std::vector<Mesh::Point> input_points(mesh.points(), mesh.points() + mesh.n_vertices());

  progress.start("remeshing");
  const Remeshing result = remesh_mesh(mesh, run.constraints, settings, [&](int done, int total) {
    progress.update(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
  });
  if (result.capped) {
    err << PROGRAM << ": warning: --edge-length " << absl::StrFormat("%.6g", settings.edge_length)
        << " is more than " << MAX_REFINEMENT << " times finer than the input's "
        << absl::StrFormat("%.6g", equilateral) << "; remeshed at "
        << absl::StrFormat("%.6g", result.edge_length) << " instead\n";
  }
  progress.start("checking");
  Outcome outcome{loaded, run, settings, result, {}, {}, 0.0, {}};
  const support::InputShape input_shape = support::input_shape(before.points, before.triangles);
  outcome.input_quality = input_shape.quality;
  outcome.faults = check_remeshing(input_points, input_shape, mesh, run.constraints, result,
                                   outcome.in_range, loaded.input.origin);
  support::OutputMesh output = decimate::arrays_of(mesh);
  outcome.output_quality =
      support::output_shape(input_shape, output.points, output.triangles, result.vertex_map);

  progress.start("writing");
  if (!options.output.empty()) {
    add_attributes(output, loaded, result);
    outputs.write(options.output, support::encode_mesh(output, support::format_of(options.output)));
  }
  if (!options.map.empty()) {
    outputs.write(options.map, vertex_map_text(result, loaded.input.file_vertices));
  }
  if (!options.feature_map.empty()) {
    outputs.write(options.feature_map, feature_map_text(result, loaded.input));
  }
  if (!options.svg.empty()) {
    outputs.write(options.svg, draw_lines(before, output, result, options.view,
                                          {absl::StrCat(loaded.source, ": ", result.splits,
                                                        " splits, ", result.collapses,
                                                        " collapses, ", result.flips, " flips; check: ",
                                                        outcome.faults.empty() ? "ok" : "FAILED")}));
  }
  outputs.commit();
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

}  // namespace remesh
