#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "cgal_decimation.h"
#include "constraints_file.h"
#include "decimation_check.h"
#include "feature_lines.h"
#include "input_error.h"
#include "mesh_features.h"
#include "mesh_quality.h"
#include "mesh_readers.h"
#include "mesh_writers.h"
#include "option_values.h"
#include "output_files.h"
#include "program_run.h"
#include "progress.h"
#include "svg_picture.h"

namespace cgal_decimate {
namespace {

namespace support = example_support;

constexpr const char* PROGRAM = "modifier-common-cgal-decimate";

constexpr const char* USAGE = R"(usage: modifier-common-cgal-decimate INPUT [options]

Decimates a mesh (OBJ, OFF, PLY or STL; polygons are split into triangles) with CGAL's
edge-collapse simplification under constraints, and tells where every input vertex went.

  -o, --output FILE      write the decimated mesh (format by extension; PLY and STL binary)
  --map FILE             write the vertex map: line i holds the output index of the file's vertex
                         i, the vertex it was merged into, or -1 when it was removed
  --ratio R              keep this fraction of the vertices in faces (default 0.1)
  --vertices N           keep N vertices in faces (instead of --ratio)
  --triangles N          stop at N triangles (instead of --ratio)
  --lock-border          border vertices never move or go
  --feature-angle DEG    the edges whose faces meet at more than DEG degrees are feature lines:
                         simplified only along themselves (a vertex on a line goes only into its
                         neighbour on the line, which stays put), the vertices where lines meet or
                         end kept
  --keep-feature-lines   with --feature-angle, keep every feature edge as it is, with both ends
  --constraints FILE     immutable vertices and forbidden edges and triangles, one a line, in the
                         file's numbering: 'v a', 'e a b', 't a b c' ('#' starts a comment)
  --svg FILE             draw the input and the output side by side
  -q, --quiet            no progress on standard error
  -h, --help             show this help

Exit status: 0 on success, 1 when the result breaks a constraint (reported; the outputs are
written), 2 on bad usage, bad input or a failed write (nothing is written).
)";

using support::UsageError;

struct Options {
  std::string input, output, map, constraints, svg;
  std::optional<double> ratio;
  std::optional<std::size_t> vertices, triangles;
  bool lock_border = false;
  std::optional<double> feature_angle;
  bool keep_feature_lines = false;
  bool quiet = false;
  bool help = false;
};

// Applies the option `arg` with its value `text`.
void parse_valued(const std::string& arg, const std::string& text, Options& options) {
  if (arg == "-o" || arg == "--output") {
    options.output = support::file_name(arg, text);
  } else if (arg == "--map") {
    options.map = support::file_name(arg, text);
  } else if (arg == "--constraints") {
    options.constraints = support::file_name(arg, text);
  } else if (arg == "--svg") {
    options.svg = support::file_name(arg, text);
  } else if (arg == "--ratio") {
    options.ratio = support::number_in(arg, text, 0.0, 1.0, "a number from 0 to 1");
  } else if (arg == "--vertices") {
    options.vertices = support::count_of(arg, text, "a vertex count");
  } else if (arg == "--triangles") {
    options.triangles = support::count_of(arg, text, "a triangle count");
  } else {
    options.feature_angle = support::number_in(arg, text, 0.0, 180.0, "degrees from 0 to 180");
  }
}

Options parse(int argc, const char* const* argv) {
  Options options;
  static const char* const VALUED[] = {"-o",         "--output",    "--map",
                                       "--constraints", "--svg",    "--ratio",
                                       "--vertices", "--triangles", "--feature-angle"};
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
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError(absl::StrCat("unknown option ", support::escape(arg)));
    } else {
      support::take_input(options.input, arg);
    }
  }
  if (options.input.empty() && !options.help) throw UsageError("no input mesh");
  if ((options.ratio ? 1 : 0) + (options.vertices ? 1 : 0) + (options.triangles ? 1 : 0) > 1) {
    throw UsageError("--ratio, --vertices and --triangles exclude one another");
  }
  return options;
}

// The constraints of the run in the built mesh's numbering, and what the report counts of them.
struct RunConstraints {
  support::MeshConstraints constraints;
  std::size_t listed_vertices = 0, feature_vertices = 0;
  std::size_t forbidden_edges = 0, forbidden_triangles = 0;  // as the file lists them
};

RunConstraints load_constraints(const Options& options, const BuiltMesh& mesh) {
  RunConstraints run;
  support::MeshConstraints& constraints = run.constraints;
  constraints.lock_border = options.lock_border;
  if (options.lock_border) constraints.border_vertices = support::border_vertices(mesh.triangles);
  if (!options.constraints.empty()) {
    const support::ConstraintsFile file =
        support::read_constraints(options.constraints, mesh.file_vertices);
    support::add_file_constraints(file, mesh.origin, mesh.triangles, constraints);
    run.listed_vertices = file.vertices.size();
    run.forbidden_edges = file.edges.size();
    run.forbidden_triangles = file.triangles.size();
  }
  if (options.feature_angle) {
    const support::MeshFeatures features =
        support::find_mesh_features(mesh.points, mesh.triangles, *options.feature_angle);
    run.feature_vertices = features.vertices.size();
    support::add_features(features,
                          options.keep_feature_lines ? support::FeatureLines::KEPT
                                                     : support::FeatureLines::SIMPLIFIED,
                          constraints);
  }
  return run;
}

Target target_of(const Options& options, const BuiltMesh& mesh) {
  Target target;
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

// Makes the outputs' temporary files, so that a path that can't be written is found before any
// work.
support::OutputFiles plan_outputs(const Options& options, std::ostream& err) {
  support::OutputFiles outputs({options.input, options.constraints});
  if (!options.output.empty()) {
    if (support::format_of(options.output) == support::MeshFormat::STL && !options.map.empty()) {
      err << PROGRAM << ": warning: " << options.output
          << ": STL keeps no vertex numbering; the vertex map's output indices name the vertices "
             "of the mesh as decimated\n";
    }
    outputs.add(options.output, "mesh");
  }
  if (!options.map.empty()) outputs.add(options.map, "vertex map");
  if (!options.svg.empty()) outputs.add(options.svg, "picture");
  return outputs;
}

// Returns the output mesh with the per-vertex attributes of the file vertex each output vertex
// is; normals recomputed.
support::OutputMesh output_mesh(const support::FaceSet& faces, const BuiltMesh& mesh,
                                const Decimation& result) {
  support::OutputMesh output{result.points, result.triangles, {}, {}, {}};
  if (faces.has_normals) output.normals = support::vertex_normals(output.points, output.triangles);
  if (faces.colours.empty() && faces.texcoords.empty()) return output;
  for (std::size_t v = 0; v < result.map.kept.size(); ++v) {
    if (!result.map.kept[v]) continue;
    const std::uint32_t file_vertex = mesh.origin[v];
    if (!faces.colours.empty()) output.colours.resize(output.points.size());
    if (!faces.texcoords.empty()) output.texcoords.resize(output.points.size());
    if (!faces.colours.empty()) output.colours[result.map.vertex_map[v]] = faces.colours[file_vertex];
    if (!faces.texcoords.empty()) {
      output.texcoords[result.map.vertex_map[v]] = faces.texcoords[file_vertex];
    }
  }
  return output;
}

// Returns the vertex map in the file's numbering, one line per file vertex.
std::string file_vertex_map(const Decimation& result, std::size_t file_vertices) {
  std::string text;
  text.reserve(file_vertices * 8);
  for (std::size_t v = 0; v < file_vertices; ++v) {
    absl::StrAppend(&text, result.map.vertex_map[v], "\n");
  }
  return text;
}

std::string picture(const support::OutputMesh& before, const Decimation& result,
                    const support::MeshConstraints& constraints,
                    const std::string& caption) {
  support::SvgPanel input{"input", before.points, before.triangles, constraints.immutable_edges, {}};
  support::SvgPanel output{"output", result.points, result.triangles, {}, {}};
  const std::vector<long long>& to = result.map.vertex_map;
  input.marked_edges.insert(input.marked_edges.end(), constraints.line_edges.begin(),
                            constraints.line_edges.end());
  for (const auto* edges : {&constraints.immutable_edges, &constraints.line_edges}) {
    for (const auto& [a, b] : *edges) {
      if (to[a] >= 0 && to[b] >= 0 && to[a] != to[b]) {
        output.marked_edges.push_back(
            {static_cast<std::uint32_t>(to[a]), static_cast<std::uint32_t>(to[b])});
      }
    }
  }
  for (const auto* list : {&constraints.border_vertices, &constraints.immutable_vertices}) {
    for (std::uint32_t v : *list) {
      input.marked_vertices.push_back(v);
      if (to[v] >= 0) output.marked_vertices.push_back(static_cast<std::uint32_t>(to[v]));
    }
  }
  return support::render_svg(input, output, {caption}, std::nullopt);
}

std::string milliseconds(double seconds) { return absl::StrFormat("%.1f ms", seconds * 1000.0); }

void report_input(const support::FaceSet& faces, const BuiltMesh& mesh, const Options& options,
                  std::ostream& out) {
  out << "input:        " << mesh.file_vertices << " vertices, " << mesh.triangles.size()
      << " triangles (" << options.input << ")\n";
  if (faces.polygons > 0) {
    out << "              " << faces.polygons << " of " << faces.faces
        << " faces had more than three corners, split into triangles\n";
  }
  if (mesh.unused_vertices > 0) {
    out << "              " << mesh.unused_vertices
        << " vertices in no face: not counted by the target, removed unless constrained\n";
  }
  if (mesh.degenerate_faces + mesh.duplicate_faces > 0) {
    out << "              left out: " << mesh.degenerate_faces
        << " degenerate triangles (a repeated vertex), " << mesh.duplicate_faces
        << " duplicate triangles (the corners of an earlier one)\n";
  }
  if (mesh.reoriented_faces > 0) {
    out << "              " << mesh.reoriented_faces
        << " triangles turned to face the way of their connected piece\n";
  }
  if (mesh.copied_faces > 0) {
    out << "              " << mesh.copied_faces
        << " triangles meet the others at a non-manifold edge or vertex: added on "
        << mesh.points.size() - mesh.file_vertices
        << " copies of their corners (the map and constraints keep the file's numbering)\n";
  }
}

// Tells that the target was not reached, and what refused the collapses of the edges left.
void report_shortfall(const Options& options, const Target& target, const Decimation& result,
                      std::ostream& out) {
  static const char* const REASONS[REFUSALS] = {
      "the constraints",  "a vertex where two fans of faces meet", "CGAL's normal check",
      "the fold guard",   "CGAL's link condition",                 "CGAL's shape test",
      "no placement"};
  out << "              (target "
      << (options.triangles ? absl::StrCat(*target.triangles, " triangles")
                            : absl::StrCat(target.vertices, " vertices"))
      << " not reached: no collapse was left that the checks allow; the edges left were last "
         "refused by ";
  const char* separator = "";
  for (int why = 0; why < REFUSALS; ++why) {
    if (result.standing[why] == 0) continue;
    out << separator << REASONS[why] << " (" << result.standing[why] << ")";
    separator = ", ";
  }
  out << ")\n";
}

void report_result(const Options& options, const Target& target, const RunConstraints& run,
                   const Decimation& result, std::ostream& out) {
  out << "output:       " << result.points.size() << " vertices, " << result.triangles.size()
      << " triangles";
  if (!options.output.empty()) out << " -> " << options.output;
  out << "\n";
  if (!result.target_reached) report_shortfall(options, target, result, out);
  const support::MeshConstraints& c = run.constraints;
  out << "constraints:  " << c.border_vertices.size() << " border vertices, "
      << run.listed_vertices << " listed and " << run.feature_vertices << " feature vertices, "
      << c.immutable_edges.size() + c.line_edges.size() << " feature edges ("
      << (c.line_edges.empty() ? "kept whole" : "lines simplified along themselves") << "), "
      << run.forbidden_edges
      << " forbidden edges, " << run.forbidden_triangles << " forbidden triangles\n";
  out << "collapses:    " << result.collapses << "\n";
  out << "vetoed:       " << result.vetoes[0] << " by immutable vertices, " << result.vetoes[1]
      << " by feature edges, " << result.vetoes[2] << " by forbidden edges, " << result.vetoes[3]
      << " by forbidden triangles, " << result.vetoes[4]
      << " by feature lines (edges, each counted once)\n";
  out << "decimating:   " << milliseconds(result.decimating_seconds) << "\n";
  out << "bookkeeping:  " << milliseconds(result.resolving_seconds)
      << " resolving every input vertex, "
      << absl::StrFormat("%.1f%%", 100.0 * result.resolving_seconds /
                                       std::max(result.decimating_seconds, 1e-9))
      << " of the decimating time (recording each collapse is part of decimating)\n";
}

// What the run found, for the outputs and the report.
struct Outcome {
  Decimation result;
  support::MeshQuality input_quality, output_quality;
  std::vector<std::string> faults;
};

// Decimates and checks the result from scratch: the constraints and the map (support's check),
// the map against CGAL's removal flags, and the shape.
Outcome decimate_and_check(const Options& options, const BuiltMesh& mesh, const RunConstraints& run,
                           support::Progress& progress) {
  Outcome o;
  const support::InputShape input = support::input_shape(mesh.points, mesh.triangles);
  o.input_quality = input.quality;
  progress.start("decimating");
  o.result = decimate(mesh, run.constraints, target_of(options, mesh),
                      [&](std::size_t done, std::size_t total) { progress.update(done, total); });
  progress.start("checking");
  o.faults = support::check_decimation(mesh.points, o.result.points, o.result.triangles,
                                       run.constraints, o.result.map,
                                       support::Survivors::MAY_MOVE, mesh.origin);
  for (std::string& fault : check_against_flags(o.result, mesh.origin)) o.faults.push_back(fault);
  o.output_quality =
      support::output_shape(input, o.result.points, o.result.triangles, o.result.map.vertex_map);
  for (std::string& fault : support::new_shape_faults(o.output_quality)) {
    o.faults.push_back(fault);
  }
  return o;
}

void write_outputs(const Options& options, const support::FaceSet& faces, const BuiltMesh& mesh,
                   const RunConstraints& run, const Outcome& o, support::OutputFiles& outputs,
                   std::ostream& err) {
  const Decimation& result = o.result;
  if (!options.output.empty()) {
    const support::MeshFormat format = support::format_of(options.output);
    const support::OutputMesh output = output_mesh(faces, mesh, result);
    for (const std::string& warning : support::dropped_attributes(output, format, options.output)) {
      err << PROGRAM << ": warning: " << warning << "\n";
    }
    outputs.write(options.output, support::encode_mesh(output, format));
  }
  if (!options.map.empty()) outputs.write(options.map, file_vertex_map(result, mesh.file_vertices));
  if (!options.svg.empty()) {
    const std::string caption = absl::StrCat(
        options.input, ": ", mesh.file_vertices, " vertices, ", mesh.triangles.size(),
        " triangles -> ", result.points.size(), " vertices, ", result.triangles.size(),
        " triangles (", result.collapses, " collapses, CGAL); check: ",
        o.faults.empty() ? "ok" : absl::StrCat("FAILED, ", o.faults.size(), " faults"));
    outputs.write(options.svg, picture({mesh.points, mesh.triangles, {}, {}, {}}, result,
                                       run.constraints, caption));
  }
  outputs.commit();
}

int report_check(const Options& options, const Outcome& o, std::ostream& out, std::ostream& err) {
  out << "shape:        " << support::shape_line(o.input_quality, o.output_quality) << "\n";
  if (!options.map.empty()) out << "vertex map:   " << options.map << "\n";
  if (o.faults.empty()) {
    out << "check:        ok (immutable vertices in place, feature lines kept, no forbidden "
           "edge or triangle, vertex map consistent and agreeing with CGAL's removal flags, no "
           "new fold-over or degenerate triangle)\n";
    return 0;
  }
  out << "check:        FAILED, " << o.faults.size() << " faults\n";
  for (const std::string& fault : o.faults) err << PROGRAM << ": violation: " << fault << "\n";
  return 1;
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
  support::Progress progress(err, support::Progress::mode_for(err, options.quiet));
  support::OutputFiles outputs = plan_outputs(options, err);
  progress.start("reading");
  const support::FaceSet faces = support::read_mesh(
      options.input, [&](std::size_t done, std::size_t total) { progress.update(done, total); });
  for (const std::string& warning : faces.warnings) {
    err << PROGRAM << ": warning: " << warning << "\n";
  }
  const BuiltMesh mesh = build_mesh(faces);
  const RunConstraints run = load_constraints(options, mesh);
  const Outcome outcome = decimate_and_check(options, mesh, run, progress);
  progress.start("writing");
  write_outputs(options, faces, mesh, run, outcome, outputs, err);
  progress.finish();
  report_input(faces, mesh, options, out);
  report_result(options, target_of(options, mesh), run, outcome.result, out);
  return report_check(options, outcome, out, err);
}

}  // namespace

int run_command_line(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return support::run_program(
      PROGRAM, USAGE, argc, argv, out, err, parse, run, [](const Options& options) {
        return support::escape(options.input, 200);
      });
}

}  // namespace cgal_decimate
