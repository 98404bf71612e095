// The picture of a remeshing: input and output side by side, each input line and the chains of
// output edges it became marked on their panels in one colour, a colour per line (cycled), so the
// eye matches a line with what it became.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesh_writers.h"
#include "remeshing.h"

namespace remesh {

// Returns the SVG of `before` (the input, in the mesh's numbering) and `after` (the output), with
// the input line edges of `result` marked on the first and the output edges they became on the
// second, each line (edges joined through vertices that end exactly two line edges) in its
// colour, viewed along `axis` (see `render_svg`), with `caption` under them.
std::string draw_lines(const example_support::OutputMesh& before,
                       const example_support::OutputMesh& after, const Remeshing& result,
                       std::optional<int> axis, const std::vector<std::string>& caption);

}  // namespace remesh
