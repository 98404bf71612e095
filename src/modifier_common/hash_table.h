// Growth of abseil hash tables that survives a failed allocation.
//
// The tables of the abseil release this library builds with update their capacity before they
// allocate the larger storage when they grow, so a `std::bad_alloc` during an insertion or a
// `reserve` leaves them corrupt, and destroying them afterwards frees memory they never owned.
// The library's tables therefore never let abseil grow them: before inserting a key that may be
// new, they call `prepare_insert`, which, when the table is full, builds a larger table apart and
// swaps it in only once it is complete. A failed allocation then leaves the table as it was.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vorel::internal {

// Returns how many keys a table of `capacity` slots holds before abseil grows it, rounded down
// (abseil's own limit is never lower).
inline std::size_t growth_limit(std::size_t capacity) {
  return capacity / 8 * 7 + capacity % 8 * 7 / 8;
}

// Moves the keys of `table` into a table built apart with room for `count` keys, at least its
// own, and swaps it in: the new table holds no tombstones of erased keys. Throws `std::bad_alloc`
// when the room can't be had, leaving `table` unchanged.
template <class Table>
void copy_apart(Table& table, std::size_t count) {
  // The storage is allocated in the constructor: if that throws, there is nothing to undo. The
  // moves below neither allocate nor throw.
  Table grown(count + count / 7 + 1);
  for (auto& entry : table) grown.insert(std::move(entry));
  table.swap(grown);
}

// Makes room for `count` keys in all, so that inserting up to that many allocates nothing.
// Throws `std::bad_alloc` when the room can't be had, leaving `table` unchanged.
template <class Table>
void reserve_keys(Table& table, std::size_t count) {
  if (count <= growth_limit(table.bucket_count())) return;
  copy_apart(table, count);
}

// Makes sure that inserting `key` into `table` allocates nothing, doubling the room when the key
// is new and the table full, or making room for `room` keys if that is more. Throws
// `std::bad_alloc` like `reserve_keys`.
template <class Table, class Key>
void prepare_insert(Table& table, const Key& key, std::size_t room = 0) {
  const std::size_t size = table.size();
  if (size < growth_limit(table.bucket_count()) || table.contains(key)) return;
  reserve_keys(table, std::max(2 * size + 1, room));
}

// Like `prepare_insert`, for a table whose keys are also erased. An erased key may leave a
// tombstone, which abseil counts against the room left, and above a load of 25/32 it grows the
// table rather than clearing them in place. `erased` counts the keys erased since the table was
// last copied apart, at most that many tombstones: once the keys and the erased ones fill the
// table, it is copied apart into one without them (with twice its keys' room, or `room` keys if
// that is more), and `erased` starts again from 0. Throws `std::bad_alloc` like `reserve_keys`.
template <class Table, class Key>
void prepare_insert_after_erasures(Table& table, const Key& key, std::size_t& erased,
                                   std::size_t room = 0) {
  const std::size_t size = table.size();
  if (size + erased < growth_limit(table.bucket_count()) || table.contains(key)) return;
  if (erased == 0) return reserve_keys(table, std::max(2 * size + 1, room));
  copy_apart(table, std::max(2 * size + 1, room));
  erased = 0;
}

}  // namespace vorel::internal
