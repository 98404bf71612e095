// Test-only replacement of the global allocation functions that can fail on demand, and count.
//
// `FailingAllocation fail(n)` makes the n-th allocation (0-based) from now on throw
// `std::bad_alloc`, until `fail` goes out of scope; `sweep_allocation_failures` runs an operation
// once for every allocation it makes, failing that one. Linked only into the programs that test
// allocation failures: it replaces operator new for the whole program.
#pragma once

#include <cstddef>
#include <functional>

namespace vorel::testing {

// Returns how many allocations the program has made so far.
std::size_t allocation_count();

// While alive, fails the `index`-th allocation from its construction on (that one only).
class FailingAllocation {
 public:
  explicit FailingAllocation(std::size_t index);
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  // Returns whether the armed allocation was reached (and failed).
  bool fired() const;
};

// Calls `setup` then `operation` with the n-th allocation of `operation` failing, for n = 0, 1,
// ... until `operation` runs through without reaching the failing allocation; after each failure,
// calls `check` (with no failure armed). `operation` must let `std::bad_alloc` out. Returns the
// number of allocations the operation makes when nothing fails.
std::size_t sweep_allocation_failures(const std::function<void()>& setup,
                                      const std::function<void()>& operation,
                                      const std::function<void()>& check);

}  // namespace vorel::testing
