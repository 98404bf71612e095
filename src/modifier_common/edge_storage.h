// The edge update table's storage: for every edge with an entry, the set of edges that replaced it.
//
// Most entries hold one edge (a chain of single replacements, a merge, an entry rewritten by a
// resolution), so an entry is eight bytes that hold that edge directly, in an `IndexTable` (an array
// where the edges with entries are dense). Only an entry with two or more members, or one whose set
// a caller holds a reference to (the queried edge of `updated_edge`), has a `SmallSet` of its own,
// in a pool whose sets never move. The walk and its write-back live in `edges_modifier.cpp`; this
// file only stores.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "modifier_common/index_table.h"
#include "modifier_common/mapping.h"

namespace vorel::internal {

using EdgeSet = SmallSet<index_type, 10>;

// One entry: its one member, no member, or the position of its set in the pool.
struct EdgeEntry {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;    // no entry (an array slot)
  static constexpr std::uint32_t kSingle = 0xFFFFFFFEu;  // one member: `member`
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFDu;   // no member
  std::uint32_t set = kNone;
  index_type member = 0;

  bool has_set() const { return set < kEmpty; }
};

struct EdgeEntryTraits {
  static EdgeEntry vacant(index_type) { return {}; }
  static bool is_vacant(const EdgeEntry& entry, index_type) { return entry.set == EdgeEntry::kNone; }
};

// Sets at stable addresses: they are allocated in blocks that are never moved, and a set, once
// given out, stays until `clear`.
class EdgeSetPool {
 public:
  // Appends an empty set and returns its position. Throws `std::bad_alloc`, changing nothing.
  std::uint32_t add() {
    if (size_ == blocks_.size() * kBlock) {
      if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 4);
      blocks_.push_back(std::make_unique<EdgeSet[]>(kBlock));
    }
    return static_cast<std::uint32_t>(size_++);
  }
  // Takes back the set `add` appended last, emptied.
  void remove_last() {
    --size_;
    (*this)[static_cast<std::uint32_t>(size_)].clear();
  }
  EdgeSet& operator[](std::uint32_t position) { return blocks_[position / kBlock][position % kBlock]; }
  const EdgeSet& operator[](std::uint32_t position) const {
    return blocks_[position / kBlock][position % kBlock];
  }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 32;
  std::vector<std::unique_ptr<EdgeSet[]>> blocks_;
  std::size_t size_ = 0;
};

class EdgeStorage {
 public:
  // Returns the entry of `edge`, nullptr when it has none. Pointers stay valid until an entry is
  // added or `clear`; sets stay where they are until `clear`.
  EdgeEntry* find(index_type edge) { return entries_.find(edge); }
  std::size_t size() const { return entries_.size(); }

  std::size_t size(const EdgeEntry& entry) const {
    if (entry.has_set()) return sets_[entry.set].size();
    return entry.set == EdgeEntry::kSingle ? 1 : 0;
  }
  // Requires: `i < size(entry)`.
  index_type member(const EdgeEntry& entry, std::size_t i) const {
    assert(i < size(entry));
    return entry.has_set() ? sets_[entry.set][i] : entry.member;
  }
  // Whether `entry`, the entry of `edge`, holds nothing but `edge`: `edge` is a current edge that
  // was asked about (or recorded as its own replacement), and a walk that reaches it ends there.
  bool is_current(const EdgeEntry& entry, index_type edge) const {
    return size(entry) == 1 && member(entry, 0) == edge;
  }

  // Removes `edge` from `entry`, the entry of `edge`, if it is there: it is a stale own index.
  void drop_own_index(EdgeEntry& entry, index_type edge) {
    if (entry.has_set()) {
      EdgeSet& set = sets_[entry.set];
      if (set.contains(edge)) set.erase(edge);
    } else if (entry.set == EdgeEntry::kSingle && entry.member == edge) {
      entry.set = EdgeEntry::kEmpty;
    }
  }

  // Makes `edge` the one member of `entry`. Never allocates: a set keeps its storage.
  void store_single(EdgeEntry& entry, index_type edge) {
    if (entry.has_set()) {
      EdgeSet& set = sets_[entry.set];
      set.clear();
      set.insert(edge);
    } else {
      entry = {EdgeEntry::kSingle, edge};
    }
  }
  // Makes `members` (none or one edge) the members of `entry`. Never allocates.
  void store_at_most_one(EdgeEntry& entry, const EdgeSet& members) {
    if (entry.has_set()) {
      EdgeSet& set = sets_[entry.set];
      set.clear();
      if (!members.empty()) set.insert(members[0]);
    } else if (members.empty()) {
      entry = {EdgeEntry::kEmpty, 0};
    } else {
      entry = {EdgeEntry::kSingle, members[0]};
    }
  }

  // Returns the set of `entry`.
  // Requires: `entry.has_set()`.
  EdgeSet& set_of(const EdgeEntry& entry) {
    assert(entry.has_set());
    return sets_[entry.set];
  }

  // Returns the set of `entry`, giving it one with the same members first if it has none. Throws
  // `std::bad_alloc` when that fails, changing nothing.
  EdgeSet& own_set(EdgeEntry& entry) {
    if (!entry.has_set()) {
      const std::uint32_t position = sets_.add();
      if (entry.set == EdgeEntry::kSingle) sets_[position].insert(entry.member);  // room for ten
      entry.set = position;
    }
    return sets_[entry.set];
  }

  // Gives `edge`, which has no entry, the set `{edge}` and returns it. Throws `std::bad_alloc` when
  // storage can't be had, leaving the table as it was.
  EdgeSet& add_current(index_type edge) {
    const std::uint32_t position = sets_.add();
    try {
      entries_.insert_or_assign(edge, EdgeEntry{position, 0});
    } catch (...) {
      sets_.remove_last();
      throw;
    }
    EdgeSet& set = sets_[position];
    set.insert(edge);
    return set;
  }

  // Appends `new_edge` to the entry of `old_edge` unless it is there, creating the entry if needed.
  // Throws `std::bad_alloc` when storage can't be had, leaving the table as it was.
  void add_member(index_type old_edge, index_type new_edge) {
    EdgeEntry* entry = entries_.find(old_edge);
    if (entry == nullptr) {
      entries_.insert_or_assign(old_edge, EdgeEntry{EdgeEntry::kSingle, new_edge});
    } else if (entry->has_set()) {
      sets_[entry->set].insert(new_edge);
    } else if (entry->set == EdgeEntry::kEmpty) {
      *entry = {EdgeEntry::kSingle, new_edge};
    } else if (entry->member != new_edge) {
      const std::uint32_t position = sets_.add();
      EdgeSet& set = sets_[position];
      set.insert(entry->member);
      set.insert(new_edge);
      entry->set = position;
    }
  }

  void clear() {
    entries_.clear();
    sets_.clear();
  }

 private:
  IndexTable<EdgeEntry, EdgeEntryTraits> entries_;
  EdgeSetPool sets_;
};

}  // namespace vorel::internal
