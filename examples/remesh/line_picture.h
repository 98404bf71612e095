// The picture of a remeshing: input and output side by side, each input line and the chain of
// output edges it became marked on its panel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mesh_writers.h"
#include "remeshing.h"

namespace remesh {

// Returns the SVG of `before` (the input, in the mesh's numbering) and `after` (the output), with
// the input line edges of `result` marked on the first and the output edges they became on the
// second, viewed along `axis` (see `render_svg`), with `caption` under them.
std::string draw_lines(const example_support::OutputMesh& before,
                       const example_support::OutputMesh& after, const Remeshing& result,
                       std::optional<int> axis, const std::vector<std::string>& caption);

}  // namespace remesh
