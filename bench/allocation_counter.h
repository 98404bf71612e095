// Counts the bytes the program holds on the heap, so a benchmark can report the memory a
// structure takes: read `live_heap_bytes()` before building it and after.
#pragma once

#include <cstddef>

namespace bench {

std::size_t live_heap_bytes();

}  // namespace bench
