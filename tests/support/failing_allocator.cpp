/*
 * Numbers the allocations of the whole program and makes one chosen number throw `std::bad_alloc`.
 * The counter runs on without a reset; arming a failure stores an absolute number, and the
 * allocation that draws it throws and sets a flag. The sweep arms 0, 1, 2 and so on, until an
 * operation ends before its armed number comes up. Number and flag are shared by the program, so
 * one `FailingAllocation` at a time can be in force.
 */
#include "failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gtest/gtest.h"

namespace vorel::testing {
namespace {

constexpr std::size_t kNever = ~std::size_t{0};

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> failing_at{kNever};
std::atomic<bool> failed{false};

// Every block starts with a header that records its size, so that a sized delete can check it was
// given the size the block was allocated with: a container left corrupt by a failed allocation
// often frees a block it still owns under a wrong size, which plain `free` would not notice.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// The index is drawn before the comparison, so a failed attempt uses up its number too, and the
// allocations after it succeed again.
void* allocate(std::size_t size) {
  const std::size_t index = allocations.fetch_add(1, std::memory_order_relaxed);
  if (index == failing_at.load(std::memory_order_relaxed)) {
    failed.store(true, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  char* block = static_cast<char*>(std::malloc(kHeader + size));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  // `kHeader` is a multiple of every fundamental alignment, so the address handed out is aligned
  // as well as the one from `malloc`.
  return block + kHeader;
}

void deallocate(void* pointer) noexcept {
  if (pointer != nullptr) std::free(static_cast<char*>(pointer) - kHeader);
}

void deallocate(void* pointer, std::size_t size) noexcept {
  if (pointer == nullptr) return;
  std::size_t allocated;
  std::memcpy(&allocated, static_cast<char*>(pointer) - kHeader, sizeof allocated);
  if (allocated != size) {
    std::fprintf(stderr, "a block of %zu bytes was deleted as one of %zu bytes\n", allocated, size);
    std::abort();
  }
  deallocate(pointer);
}

}  // namespace

std::size_t allocation_count() { return allocations.load(std::memory_order_relaxed); }

// With 120 allocations made so far, index 2 arms number 122: two more succeed and the third
// throws.
FailingAllocation::FailingAllocation(std::size_t index) {
  failed.store(false, std::memory_order_relaxed);
  failing_at.store(allocation_count() + index, std::memory_order_relaxed);
}

FailingAllocation::~FailingAllocation() { failing_at.store(kNever, std::memory_order_relaxed); }

bool FailingAllocation::fired() const { return failed.load(std::memory_order_relaxed); }

std::size_t sweep_allocation_failures(const std::function<void()>& setup,
                                      const std::function<void()>& operation,
                                      const std::function<void()>& check) {
  for (std::size_t n = 0;; ++n) {
    setup();
    bool threw = false;
    {
      // Armed after `setup`, so that only allocations from here on count towards `n`. An operation
      // with three allocations fails for n = 0, 1 and 2, and the run with n = 3 returns 3.
      FailingAllocation fail(n);
      try {
        operation();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      if (!fail.fired()) {
        EXPECT_FALSE(threw) << "bad_alloc without an injected failure";
        return n;
      }
    }
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " failed");
    EXPECT_TRUE(threw) << "an injected failure was swallowed";
    check();
    if (::testing::Test::HasFatalFailure()) return n;
  }
}

}  // namespace vorel::testing

void* operator new(std::size_t size) { return vorel::testing::allocate(size); }
void* operator new[](std::size_t size) { return vorel::testing::allocate(size); }
void operator delete(void* block) noexcept { vorel::testing::deallocate(block); }
void operator delete[](void* block) noexcept { vorel::testing::deallocate(block); }
void operator delete(void* block, std::size_t size) noexcept {
  vorel::testing::deallocate(block, size);
}
void operator delete[](void* block, std::size_t) noexcept { vorel::testing::deallocate(block); }
