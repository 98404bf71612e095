// What a vertex table keeps for the constraint lists asked through it: a log of the indices it
// records, and one index per list that brings that list's queries to constant time.
//
// A list's index (constraint_index.h) files the list's entries under what their vertices are now.
// It belongs to one list and one table and lives in the table, which queries already write to:
// queries never change a list, so one list can be asked through several tables from several
// threads. An index follows the table through the log: recording an index that was not a key
// changes the answer for exactly the vertices that resolved to it, and the index finds those under
// that vertex. Anything the log can't describe that way (an index recorded again, a cleaning, a
// record the log had no room for) starts a new epoch, and every index of an older epoch is rebuilt
// at its next query.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/types/span.h"
#include "modifier_common/mapping.h"

namespace vorel::internal {

// The indices recorded since logging started, by absolute position. Logging starts with the first
// index built over this table, so a table whose lists are never indexed pays one branch per record.
class RecordLog {
 public:
  bool active() const { return active_; }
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
    return absl::MakeConstSpan(keys_).subspan(static_cast<std::size_t>(position - base_));
  }

  // Drops the keys before absolute position `position`; nothing is allocated.
  // Requires: begin() <= position <= end().
  void drop_before(std::uint64_t position) {
    const auto count = static_cast<std::size_t>(position - base_);
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
    base_ = position;
  }

 private:
  // `record` while logging, when that may allocate or start a new epoch. Out of line, so that
  // recording stays free of what that needs.
  __attribute__((noinline)) void log(index_type key, bool fresh) noexcept {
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

// What the table knows of one list's index: the list it serves (expired once the list is
// destroyed), and how far it has followed the log.
class ListIndexBase {
 public:
  virtual ~ListIndexBase() = default;
  // Returns how many entries the index holds: a lagging index whose log backlog exceeds this
  // is cheaper to rebuild than to bring up to date.
  virtual std::size_t entries() const = 0;

  std::weak_ptr<const void> owner;
  std::uint64_t serial = 0;
  std::uint64_t epoch = 0;
  std::uint64_t position = 0;
};

// The indexes of the lists asked through one table, by list serial number.
struct ConstraintIndexes {
  absl::flat_hash_map<std::uint64_t, std::unique_ptr<ListIndexBase>> by_list;
  // The indexes used last, by serial modulo their number: a modifier asks a few lists in turn.
  // Cleared whenever an index is dropped.
  std::array<ListIndexBase*, 4> recent{};
  // The map is swept of destroyed lists' indexes when it reaches this size.
  std::size_t sweep_at = 8;
  // The log is trimmed to what the indexes still need when it reaches this size.
  std::size_t trim_at = 4096;
};

}  // namespace vorel::internal
