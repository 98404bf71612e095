// Writes the check list's synthetic meshes into a directory: see `modifier-common-generate --help`.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "command_options.h"
#include "generated_meshes.h"
#include "height_fields.h"
#include "mesh_writers.h"
#include "output_files.h"

namespace {

// The whole set of meshes is built as text in memory before any output path is registered, so a
// failure while building reaches no file. main hands the command line to run_command_line together
// with option_table, check and run. run takes the list from outputs, adds and writes it through
// one OutputFiles, commits, and prints the paths last.
const char* const PROGRAM = "modifier-common-generate";

const char* const USAGE = R"(usage: modifier-common-generate DIRECTORY [--double-cone RING]

Writes the synthetic meshes of the check list into DIRECTORY (which must exist), replacing files
of the same names, and prints their names:

  quad-grid.obj, quad-grid.off   20 x 20 quads at spacing 0.05, z = 0.1 * ((i * j) mod 7) / 7 at
                                 vertex (i, j); the OFF file gives each quad a colour
  rough-20-sS.obj (S = 1, 2, 3)  20 x 20 quads at spacing 0.05, heights drawn from [0, 0.1) with
                                 seed S
  rough-80-sS.off (S = 1, 2)     the same on 80 x 80 quads, each quad with a colour

The meshes depend on nothing but these numbers. With --double-cone it writes only

  double-cone-RING.obj           the closed double cone over a ring of RING vertices on the unit
                                 circle, apexes at z = 1 and z = -1, each in RING triangles

)";

// The directory is the command line's one input.
struct Options : example_support::CommonOptions {
  int double_cone = 0;  // the ring's vertices; none: the check list's meshes
};

struct Output {
  std::string name;
  std::string text;
};

std::vector<example_support::Option> option_table(Options& o) {
  return example_support::OptionTable(o)
      .add({{"--double-cone"},
            "RING",
            example_support::setting(o.double_cone, 3, 1000000, "an integer from 3 to 1000000"),
            "write only the double cone over RING ring vertices"})
      .add({example_support::Common::HELP})
      .options();
}

// run puts a slash after the directory, so an empty one would turn the names into paths at the
// root; it is refused as a usage error.
void check(const example_support::CommonOptions& options) {
  if (options.input.empty()) throw example_support::UsageError("no DIRECTORY given");
}

// The order of the returned list is the order in which run writes the files and prints their
// names.
std::vector<Output> outputs(const Options& options) {
  using namespace example_support;
  // The option is declared with a range from 3 up, which leaves 0 free to mean that it was not
  // given.
  if (options.double_cone > 0) {
    const FaceSet cone = double_cone(options.double_cone);
    return {{"double-cone-" + std::to_string(options.double_cone) + ".obj",
             encode_mesh({cone.points, cone.triangles, {}, {}, {}}, MeshFormat::OBJ)}};
  }
  // One field feeds both files, so the two formats describe the same heights. 20 quads at spacing
  // 0.05 span 1 unit a side.
  const HeightField grid = modular_field(20, 0.05, 0.1);
  std::vector<Output> all = {{"quad-grid.obj", field_as_obj(grid)},
                             {"quad-grid.off", field_as_off(grid)}};
  for (std::uint32_t seed : {1, 2, 3}) {
    all.push_back({"rough-20-s" + std::to_string(seed) + ".obj",
                   field_as_obj(random_field(20, 0.05, 0.1, seed))});
  }
  // The spacing stays 0.05, so 80 quads span 4 units a side: these meshes are larger than the 20 x
  // 20 ones, not finer.
  for (std::uint32_t seed : {1, 2}) {
    all.push_back({"rough-80-s" + std::to_string(seed) + ".off",
                   field_as_off(random_field(80, 0.05, 0.1, seed))});
  }
  return all;
}

int run(const Options& options, std::ostream& out, std::ostream&) {
  example_support::OutputFiles files({});
  const std::vector<Output> all = outputs(options);
  for (const Output& output : all) {
    const std::string path = options.input + "/" + output.name;
    files.add(path, "mesh");
    files.write(path, output.text);
  }
  files.commit();
  // Printed after the commit, so an exception from adding, writing or committing leaves no names
  // on the output.
  for (const Output& output : all) out << options.input << "/" << output.name << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const example_support::CommandLine<Options> line{PROGRAM, USAGE, nullptr, option_table,
                                                          check};
  return example_support::run_command_line(line, argc, argv, std::cout, std::cerr, run);
}
