// Feeds the input to the constraints file parser, for a mesh of as many vertices as the first
// byte says, and aborts when an accepted entry holds an index out of range or a repeated vertex.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "constraints_file.h"
#include "input_error.h"

namespace {

template <std::size_t N>
void check(const std::vector<example_support::ConstraintEntry<N>>& entries, std::size_t count) {
  for (const auto& entry : entries) {
    for (std::size_t i = 0; i < N; ++i) {
      bool ok = entry.vertices[i] < count;
      for (std::size_t j = 0; j < i; ++j) ok = ok && entry.vertices[j] != entry.vertices[i];
      if (!ok) {
        std::fprintf(stderr, "accepted a bad entry at line %zu\n", entry.line);
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t vertices = data[0];
  const absl::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const example_support::ConstraintsFile file =
        example_support::parse_constraints(text, "fuzz", vertices);
    check(file.vertices, vertices);
    check(file.edges, vertices);
    check(file.triangles, vertices);
    check(file.immutable_edges, vertices);
  } catch (const example_support::InputError&) {
  }
  return 0;
}
