// The vertex update table and its walk.
//
// Key: an index of an earlier state that was replaced or removed; value: what it became, or
// `NO_INDEX`. A value may itself be a key (a chain); following values always ends at an index that
// is not a key, which is the answer: an index that is not a key has not changed. The table stores
// the records (an `IndexTable`: an array over the dense range of recorded indices, a hash table for
// the others); the walk follows a chain and rewrites every entry it passes to the chain's end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "absl/types/span.h"
#include "modifier_common/index_table.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel::internal {

// An index that was never recorded stands for itself: an array slot holding its own index is
// empty. Recording an index as its own replacement is refused where it is recorded, so no value is
// ever vacant at its key.
struct VertexSlotTraits {
  static index_type vacant(index_type key) { return key; }
  static bool is_vacant(index_type value, index_type key) { return value == key; }
};

// An entry is designated by a pointer to its value, valid until a new key is recorded, `reserve`
// or `clear`.
using VertexTable = IndexTable<index_type, VertexSlotTraits>;

// Returns the view of `table`'s array that `VerticesModifier` keeps.
inline ArrayView array_view(const VertexTable& table) {
  return {table.slots(), static_cast<std::uint32_t>(table.array_size()), table.array_only()};
}

// The two ways of following a chain from `entry`, a key's value, to its end and rewriting every
// entry passed to that end; both return the end. `walk_array` is for a table whose keys are all in
// its array (`array`, of a table of `entries` keys) and allocates nothing; `walk_hashed` is for any
// table and allocates for long chains, throwing `std::bad_alloc`, rewriting nothing, when that
// fails. Both throw `std::logic_error`, rewriting nothing, when the chain is a cycle.
index_type walk_array(ArrayView array, std::size_t entries, index_type* entry);
index_type walk_hashed(VertexTable& table, index_type* entry);

// Returns what the key whose value is `*entry` has become, and rewrites every entry of its chain
// to that answer. `array` is `table`'s view. A value that is not a key is the answer: nothing to
// follow or rewrite, decided inline. Throws like `walk_array` and `walk_hashed`. The view is
// taken by value, as everywhere in the walk: a copy held in registers can't be aliased by the
// indices a buffer walk writes, which a reference to the modifier's view could be.
inline index_type walk(VertexTable& table, ArrayView array, index_type* entry) {
  if (array.complete) {
    return array.find(*entry) == nullptr ? *entry : walk_array(array, table.size(), entry);
  }
  return table.find(*entry) == nullptr ? *entry : walk_hashed(table, entry);
}

// Replaces every index of `vertices`, first to last, by what `walk` answers for it (an index that
// is not a key stays), fetching the table's memory ahead. If a walk throws, the indices before it
// are replaced and it and the ones after it are unchanged.
void walk_each(VertexTable& table, ArrayView array, absl::Span<index_type> vertices);

}  // namespace vorel::internal
