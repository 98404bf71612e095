// The vertex update table's storage and its walk, and the library's access to what a
// `VerticesModifier` holds: the table itself, and the record log and the constraint indexes that the
// constraint lists keep in it.
#pragma once

#include <cstdint>
#include <optional>

#include "modifier_common/index_table.h"
#include "modifier_common/record_log.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {

namespace internal {

// An index that was never recorded stands for itself: an array slot holding its own index is
// empty. A record of an index as its own replacement (a cycle, which the walk reports) is kept in
// the hash table instead.
struct VertexSlotTraits {
  static index_type vacant(index_type key) { return key; }
  static bool is_vacant(index_type value, index_type key) { return value == key; }
};

// The replacements, keyed by the index replaced: an array over the dense range of recorded
// indices, a hash table for the others (see `IndexTable`). An entry is designated by a pointer to
// its value, valid until a new key is recorded, `reserve` or `clear`.
class VertexTable {
 public:
  using iterator = index_type*;

  iterator find(index_type key) { return storage_.find(key); }
  bool array_only() const { return storage_.array_only(); }
  const index_type* slots() const { return storage_.slots(); }
  index_type* slots() { return storage_.slots(); }
  std::size_t array_size() const { return storage_.array_size(); }
  iterator end() const { return nullptr; }
  std::size_t size() const { return storage_.size(); }
  void prefetch(index_type key) const { storage_.prefetch(key); }

  // Records `value` for `key`; returns its entry and whether `key` was new. Throws
  // `std::bad_alloc`, leaving the table as it was.
  std::pair<iterator, bool> insert_or_assign(index_type key, index_type value) {
    return storage_.insert_or_assign(key, value);
  }
  // Records `value` for `key` when that changes no more than one slot of the array (see
  // `IndexTable::assign_in_array`); returns whether it did, and in `fresh` whether `key` was new.
  bool assign_in_array(index_type key, index_type value, bool& fresh) {
    return storage_.assign_in_array(key, value, fresh);
  }
  // Makes the array cover the indices below `count`. Throws `std::bad_alloc`, changing nothing.
  void reserve(std::size_t count) { storage_.reserve(count); }
  void clear() { storage_.clear(); }

 private:
  IndexTable<index_type, VertexSlotTraits> storage_;
};

// Follows the chain from `first`, whose value is the key `next`, to its end, rewrites every entry
// passed to that end and returns it. Throws `std::logic_error` on a cycle, rewriting nothing.
index_type resolve_chain(VertexTable& table, VertexTable::iterator first,
                         VertexTable::iterator next);
}  // namespace internal

struct VerticesModifier::Impl {
  // Key: an index of an earlier state that was replaced or removed; value: what it became, or
  // `NO_INDEX`. A value may itself be a key (chains); following values always ends at an index
  // that is not a key. An index that is not a key has not changed.
  internal::VertexTable replacements;
  std::uint32_t clean_stamp = 0;
  // The keys recorded since the first constraint index was built over this table, and the
  // indexes of the constraint lists asked through it.
  internal::RecordLog log;
  internal::ConstraintIndexes indexes;
};

namespace internal {

struct VerticesModifierAccess {
  static void refresh_lookup(VerticesModifier& modifier) noexcept { modifier.refresh_lookup(); }
  static VertexTable& table(const VerticesModifier& modifier) {
    return modifier.impl_->replacements;
  }
  static RecordLog& log(const VerticesModifier& modifier) { return modifier.impl_->log; }
  static ConstraintIndexes& indexes(const VerticesModifier& modifier) {
    return modifier.impl_->indexes;
  }
};

// Returns what `vertex` has become: itself when it is not a key, the entry's value when that is
// not a key either (a compressed chain or a single replacement: nothing to rewrite), otherwise the
// end of the chain, which is walked and compressed. `NO_INDEX` means removed only for a key.
inline index_type resolve(VertexTable& table, VertexTable::iterator first) {
  const auto next = table.find(*first);
  if (next == table.end()) return *first;
  return resolve_chain(table, first, next);
}

}  // namespace internal
}  // namespace vorel
