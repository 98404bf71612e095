// How a check names the input vertices in its faults: in the file's numbering, which the user
// knows, although the check works in the numbering of the mesh the program built (where a file
// vertex may have copies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace example_support {

// Names input vertex v as `names[v]` when `names` holds it, as v otherwise.
struct Namer {
  const std::vector<std::uint32_t>& names;
  std::uint32_t operator()(std::size_t v) const {
    return v < names.size() ? names[v] : static_cast<std::uint32_t>(v);
  }
};

}  // namespace example_support
