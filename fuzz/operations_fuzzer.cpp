// Decodes the input into a sequence of operations, runs it on the library and on the brute-force
// models, and aborts on the first difference, printing it. The first byte chooses whether the
// sequence may record cycles and whether every constraint list answers through its index; the rest
// is the sequence.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/operations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  vorel::testing::SequenceOptions options;
  options.cycles = (data[0] & 1) != 0;
  options.index_every_list = (data[0] & 2) != 0;
  vorel::testing::BufferSource source(data + 1, size - 1);
  const std::optional<std::string> mismatch = vorel::testing::run_sequence(source, options);
  if (mismatch) {
    std::fprintf(stderr, "library and model differ: %s\n", mismatch->c_str());
    std::abort();
  }
  return 0;
}
