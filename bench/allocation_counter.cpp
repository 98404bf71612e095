/*
 * Replaces global `new` and `delete` so that a running total follows the heap bytes in use.
 * `allocate` adds the usable size malloc reports for a block and `release` asks for the same
 * figure again, so no size has to be stored beside the block.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
namespace {

std::atomic<std::size_t> live_bytes{0};

void* allocate(std::size_t size) {
  // `malloc(0)` may return null, which the next line would take for exhausted memory.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live_bytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
  return block;
}

void release(void* block) {
  if (block == nullptr) return;
  // The size has to be read before `free` gives the block up.
  live_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

std::size_t live_heap_bytes() { return live_bytes.load(std::memory_order_relaxed); }

}  // namespace bench

void* operator new(std::size_t size) { return bench::allocate(size); }
void* operator new[](std::size_t size) { return bench::allocate(size); }
void operator delete(void* block) noexcept { bench::release(block); }
void operator delete[](void* block) noexcept { bench::release(block); }
void operator delete(void* block, std::size_t) noexcept { bench::release(block); }
void operator delete[](void* block, std::size_t) noexcept { bench::release(block); }
