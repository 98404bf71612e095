// Measures how far a program's output lies from its input: see `modifier-common-distance --help`.
#include <iostream>
#include <string>

#include "absl/strings/str_format.h"
#include "mesh_readers.h"
#include "option_values.h"
#include "polygon_triangulation.h"
#include "program_run.h"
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

  --samples N            points drawn on each surface (default 200000)
  --seed S               seed of the sampling (default 1)
)";

struct Options {
  bool help = false;
  std::string input, output;
  example_support::SamplingOptions sampling;
};

Options parse(int argc, const char* const* argv) {
  using example_support::UsageError;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--samples" || arg == "--seed") {
      if (i + 1 == argc) throw UsageError(arg + " takes a value");
      const std::string text = argv[++i];
      if (arg == "--samples") {
        options.sampling.samples = example_support::count_of(arg, text, "a count of samples");
      } else {
        options.sampling.seed =
            static_cast<std::uint32_t>(example_support::count_of(arg, text, "a seed"));
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option '" + arg + "'");
    } else if (!options.output.empty()) {
      throw UsageError("more than two meshes: " + options.input + ", " + options.output +
                       " and " + arg);
    } else {
      example_support::take_input(options.input.empty() ? options.input : options.output, arg);
    }
  }
  if (!options.help && options.output.empty()) throw UsageError("INPUT and OUTPUT are needed");
  return options;
}

int run(const Options& options, std::ostream& out, std::ostream&) {
  using namespace example_support;
  const FaceSet input = read_mesh(options.input);
  const FaceSet output = read_mesh(options.output);
  const std::vector<Triangle> input_triangles = split_polygons(input);
  const std::vector<Triangle> output_triangles = split_polygons(output);
  const SurfaceDistance distance =
      surface_distance({input.points, input_triangles}, {output.points, output_triangles},
                       options.sampling);
  out << absl::StrFormat("hausdorff %.6g rms %.6g (of the input's diagonal %.6g; %d samples a side)\n",
                         distance.hausdorff, distance.rms, distance.diagonal,
                         options.sampling.samples);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return example_support::run_program(PROGRAM, USAGE, argc, argv, std::cout, std::cerr, parse,
                                      run, [](const Options& options) { return options.input; });
}
