// Measures how far a program's output lies from its input: see `modifier-common-distance --help`.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "command_options.h"
#include "mesh_readers.h"
#include "option_values.h"
#include "polygon_triangulation.h"
#include "surface_distance.h"

namespace {

const char* const PROGRAM = "modifier-common-distance";

const char* const USAGE = R"(usage: modifier-common-distance INPUT OUTPUT [options]

Prints the symmetric Hausdorff distance and the RMS distance between the surfaces of two meshes
(OBJ, OFF, PLY or STL; polygons are split into triangles), both relative to the diagonal of the
bounding box of INPUT's faces, in one line:

  hausdorff 0.00123 rms 0.000145 (of the input's diagonal 0.2717; 200000 samples a side)

Each surface is sampled by area, from a fixed seed, and the distance from each sample, and from
each corner, to the other surface is exact: the same files give the same figures.

)";

// Adds the sampling settings to the shared options. `two_inputs` belongs to the base class, so a
// constructor's initializer list could not name it and the body sets it.
struct Options : example_support::CommonOptions {
  Options() { two_inputs = true; }
  example_support::SamplingOptions sampling;
};

// The handlers capture `o` by reference and write straight into it, so the options object must
// outlive the returned table and everything that calls its handlers.
std::vector<example_support::Option> option_table(Options& o) {
  using example_support::Common;
  return example_support::OptionTable(o)
      .add({{"--samples"},
            "N",
            [&o](const std::string& name, const std::string& text) {
              o.sampling.samples = example_support::count_of(name, text, "a count of samples");
            },
            "points drawn on each surface (default 200000)"})
      .add({{"--seed"},
            "S",
            [&o](const std::string& name, const std::string& text) {
              o.sampling.seed = static_cast<std::uint32_t>(
                  example_support::count_of(name, text, "a seed"));
            },
            "seed of the sampling (default 1)"})
      .add({Common::HELP})
      .options();
}

void check(const example_support::CommonOptions& options) {
  if (options.second_input.empty()) throw example_support::UsageError("INPUT and OUTPUT are needed");
}

// Reads both meshes before it prints, so a reader that throws leaves no partial line on `out`. The
// second stream is unnamed because nothing here writes to it; it keeps the signature the command
// line runner is given.
int run(const Options& options, std::ostream& out, std::ostream&) {
  using namespace example_support;
  const FaceSet input = read_mesh(options.input);
  const FaceSet output = read_mesh(options.second_input);
  // Each triangle list indexes the points of the mesh it was split from, so a list must stay
  // paired with its own points in the call below.
  const std::vector<Triangle> input_triangles = split_polygons(input);
  const std::vector<Triangle> output_triangles = split_polygons(output);
  // The input goes first: the line printed below calls the returned diagonal the input's, so
  // swapping the pairs would make that wording false.
  const SurfaceDistance distance =
      surface_distance({input.points, input_triangles}, {output.points, output_triangles},
                       options.sampling);
  // `%.6g` keeps six significant digits and switches to an exponent for small values:
  // 0.0000123456789 prints as 1.23457e-05. The sample count is the one requested.
  out << absl::StrFormat("hausdorff %.6g rms %.6g (of the input's diagonal %.6g; %d samples a side)\n",
                         distance.hausdorff, distance.rms, distance.diagonal,
                         options.sampling.samples);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const example_support::CommandLine<Options> line{PROGRAM, USAGE, nullptr, option_table,
                                                          check};
  return example_support::run_command_line(line, argc, argv, std::cout, std::cerr, run);
}
