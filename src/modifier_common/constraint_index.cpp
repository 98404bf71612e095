/*
 * Numbers the lists and bounds what their indexes cost a vertex table: indexes of destroyed lists
 * go first, so that they don't hold back the log's trimming.
 */
#include "modifier_common/constraint_index.h"

#include <algorithm>
#include <atomic>

namespace vorel::internal {

namespace {
std::atomic<std::uint64_t> next_serial{0};
}  // namespace

// Relaxed order is enough: only the number's uniqueness matters, not its order against other
// memory.
ListIdentity::ListIdentity() : serial(next_serial.fetch_add(1, std::memory_order_relaxed)) {}

void tidy_indexes(ConstraintIndexes& indexes, RecordLog& log) {
  auto& by_list = indexes.by_list;
  if (by_list.size() >= indexes.sweep_at) {
    for (auto it = by_list.begin(); it != by_list.end();) {
      if (it->second->owner.expired()) {
        by_list.erase(it++);
        ++indexes.erased_lists;
        // `recent` holds raw pointers, one of which may be to the index just destroyed.
        indexes.recent.fill(nullptr);
      } else {
        ++it;
      }
    }
    indexes.sweep_at = std::max<std::size_t>(8, 2 * by_list.size());
  }
  if (log.size() >= indexes.trim_at) {
    std::uint64_t needed = log.end();
    for (const auto& [serial, index] : by_list) {
      if (index->epoch != log.epoch() || index->position < log.begin()) continue;
      // An index of 100 entries more than 1224 keys behind holds nothing back; once its position
      // is trimmed away, `sync` rebuilds it.
      if (log.end() - index->position > 2 * index->entries() + 1024) continue;
      needed = std::min(needed, index->position);
    }
    log.drop_before(needed);
    indexes.trim_at = std::max<std::size_t>(4096, 2 * log.size());
  }
}

}  // namespace vorel::internal
