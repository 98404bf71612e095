// Writes a random constraints file for a mesh: see `modifier-common-constraints --help`.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "command_options.h"
#include "generated_meshes.h"
#include "mesh_building.h"
#include "mesh_readers.h"
#include "option_values.h"
#include "output_files.h"
#include "random_constraints.h"

namespace {

const char* const PROGRAM = "modifier-common-constraints";

const char* const USAGE = R"(usage: modifier-common-constraints [MESH] [options]

Writes a constraints file of random entries for MESH (OBJ, OFF, PLY or STL), or, with --grid and
no MESH, for the grid the decimation and remeshing programs generate when they are given no input,
in the numbering those programs read it in:

  e a b       forbidden edges between vertices that share no edge
  t a b c     forbidden triangles on vertices of which no two share an edge
  k a b       immutable edges, drawn from the edges of the mesh

Only vertices in faces are drawn; the entries of each kind are distinct. A count the mesh can't
hold (more than it has pairs, triples or edges of the kind, or more than 64 entries of a kind per
vertex in faces) is refused before any draw. The same mesh, counts and seed give the same file.

)";

// Extends the common options, so `check` can judge the input and grid through the base type while
// `run` also sees the counts and seed.
struct Options : example_support::CommonOptions {
  example_support::RandomConstraintCounts counts;
  std::uint32_t seed = 1;
};

// The returned function keeps a reference to `field` and the bare pointer `what`, so both must
// outlive it. Here they are members of the caller's `Options` and string literals.
example_support::Apply counting(std::size_t& field, const char* what) {
  return [&field, what](const std::string& name, const std::string& text) {
    field = example_support::count_of(name, text, what);
  };
}

// The entries write straight into `o` when they are applied, so `o` must stay alive and in place
// for as long as the table is used.
std::vector<example_support::Option> option_table(Options& o) {
  using example_support::Common;
  return example_support::OptionTable(o)
      .add(Common::OUTPUT, "write the constraints file to FILE (default: standard output)")
      .add(Common::GRID, "draw on the generated grid of N x N cells, given no MESH")
      .add({{"--forbidden-edges"},
            "N",
            counting(o.counts.forbidden_edges, "a count of edges"),
            "forbidden edges to draw (default 0)"})
      .add({{"--forbidden-triangles"},
            "N",
            counting(o.counts.forbidden_triangles, "a count of triangles"),
            "forbidden triangles to draw (default 0)"})
      .add({{"--immutable-edges"},
            "N",
            counting(o.counts.immutable_edges, "a count of edges"),
            "immutable edges to draw (default 0)"})
      .add({{"--seed"},
            "S",
            [&o](const std::string& name, const std::string& text) {
              o.seed = static_cast<std::uint32_t>(example_support::count_of(name, text, "a seed"));
            },
            "seed of the drawing (default 1)"})
      .add({Common::HELP})
      .options();
}

void check(const example_support::CommonOptions& options) {
  // The two tests are equal exactly when neither source is given or both are. MESH with `--grid 5`
  // compares false with false and throws; no MESH with a grid of 0 compares true with true and
  // throws too, since 0 counts as no grid.
  if (options.input.empty() == (options.grid == 0)) {
    throw example_support::UsageError("give either MESH or --grid N");
  }
}

int run(const Options& options, std::ostream& out, std::ostream&) {
  using namespace example_support;
  // Relies on the rule in `check`: an empty input means that the grid size is not 0.
  const FaceSet faces =
      options.input.empty() ? pyramid_grid(options.grid) : read_mesh(options.input);
  // The whole text is made before any output is touched, so a refused count or an unreadable mesh
  // writes nothing. The draw sees the prepared triangles, not the raw faces, so the entries carry
  // the prepared numbering.
  const std::string text =
      random_constraints(prepare_triangles(faces).triangles, options.counts, options.seed);
  if (options.output.empty()) {
    out << text;
    return 0;
  }
  // A generated grid has no input file, so the list is then empty instead of holding an empty
  // path.
  OutputFiles files(options.input.empty() ? std::vector<std::string>{}
                                          : std::vector<std::string>{options.input});
  files.add(options.output, "constraints file");
  files.write(options.output, text);
  // Comes last, once the file has been added and its text written.
  files.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const example_support::CommandLine<Options> line{PROGRAM, USAGE, nullptr, option_table,
                                                          check};
  return example_support::run_command_line(line, argc, argv, std::cout, std::cerr, run);
}
