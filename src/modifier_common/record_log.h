// The log of the indices a vertex table records, which the constraint indexes kept in the table
// follow (constraint_index.h).
//
// Recording an index that was not a key changes the answer for exactly the vertices that resolved
// to it, so an index that knows where its entries resolve can follow a record by looking under that
// one vertex. Anything the log can't describe that way (an index recorded again, a cleaning, a
// removal recorded under `NO_INDEX`, a record the log had no room for) starts a new epoch, and every
// constraint index of an older epoch is rebuilt at its next query.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/types/span.h"
#include "modifier_common/mapping.h"

namespace vorel::internal {

// The indices recorded since logging started, by absolute position. Logging starts with the first
// index built over this table, so a table whose lists are never indexed pays one branch per record.
class RecordLog {
 public:
  // Starts logging. Until then `record` notes nothing.
  void start() { active_ = true; }

  // Notes that `key` was recorded; `fresh` says it was not a key before. Never throws: when the
  // log can't grow, it starts a new epoch instead.
  void record(index_type key, bool fresh) noexcept {
    if (!active_) return;
    if (fresh && key != NO_INDEX && keys_.size() < keys_.capacity()) {
      keys_.push_back(key);  // has room: allocates nothing
    } else {
      log(key, fresh);
    }
  }

  // Forgets the logged keys: every index built before is out of date.
  void new_epoch() noexcept {
    ++epoch_;
    base_ += keys_.size();
    keys_.clear();
  }

  std::uint64_t epoch() const { return epoch_; }
  // The absolute position of the first key still held, and one past the last one logged.
  std::uint64_t begin() const { return base_; }
  std::uint64_t end() const { return base_ + keys_.size(); }
  std::size_t size() const { return keys_.size(); }

  // Returns the keys logged from absolute position `position` on.
  // Requires: begin() <= position <= end().
  absl::Span<const index_type> since(std::uint64_t position) const {
    assert(begin() <= position && position <= end());
    const auto offset = static_cast<std::size_t>(position - base_);
    return absl::MakeConstSpan(keys_.data() + offset, keys_.size() - offset);
  }

  // Drops the keys before absolute position `position`; nothing is allocated.
  // Requires: begin() <= position <= end().
  void drop_before(std::uint64_t position) {
    assert(begin() <= position && position <= end());
    const auto count = static_cast<std::size_t>(position - base_);
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
    base_ = position;
  }

 private:
  // `record` while logging, when that may allocate or start a new epoch. Out of line, so that
  // recording stays free of what that needs.
  ABSL_ATTRIBUTE_NOINLINE void log(index_type key, bool fresh) noexcept {
    // A removal recorded under `NO_INDEX` would change what `NO_INDEX` resolves to, which no
    // index files anything under: rebuild rather than follow it.
    if (!fresh || key == NO_INDEX) return new_epoch();
    try {
      keys_.push_back(key);
    } catch (const std::bad_alloc&) {
      new_epoch();
    }
  }

  bool active_ = false;
  std::uint64_t epoch_ = 0;
  std::uint64_t base_ = 0;
  std::vector<index_type> keys_;
};

}  // namespace vorel::internal
