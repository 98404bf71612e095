// Vertex update table: what every vertex index of an earlier state of a mesh has become.
//
// A mesh modifier derives from `VerticesModifier` and records each merge, replacement or removal
// of vertices as it happens with `set_updated_vertex`. At any later time `updated_vertex` answers
// what an earlier index is now: a current index, or nothing when the vertex was removed. Recording
// never resolves anything; resolving compresses the chains it walks, which changes no answer while
// every index is recorded at most once between cleanings (see `set_updated_vertex` for indices
// recorded again). The table knows nothing of the mesh: which indices are vertices, and whether
// they are alive, is the modifier's business.
//
// Nothing is locked, and `updated_vertex` writes to the table although it is const: one object
// must not be used from two threads at once, not even for queries only. Distinct objects are
// independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "absl/base/attributes.h"
#include "absl/types/span.h"
#include "modifier_common/export.h"
#include "modifier_common/mapping.h"

namespace vorel {

namespace internal {

struct VerticesModifierAccess;

// A view of a vertex table's array, which the modifier object keeps so that lookups need no call
// into the library. Slot `i` holds what index `i` became, or `i` itself when the array holds no
// record of `i`. The library refreshes the view whenever the table's storage changes.
struct ArrayView {
  index_type* slots = nullptr;
  std::uint32_t size = 0;
  // Whether the array holds every recorded index (an empty table counts). When it does not, an
  // index without a record in the array may still be recorded elsewhere.
  bool complete = true;

  // Returns the slot of `key` when the array holds a record of it, nullptr otherwise. While the
  // view is complete, nullptr means that `key` was never recorded: it is its own answer.
  index_type* find(index_type key) const {
    return key < size && slots[key] != key ? slots + key : nullptr;
  }
};

}  // namespace internal

class MODIFIER_COMMON_EXPORT VerticesModifier {
 public:
  VerticesModifier(const VerticesModifier&) = delete;
  VerticesModifier& operator=(const VerticesModifier&) = delete;
  // Destroys the table, if this object still holds one.
  virtual ~VerticesModifier();

  // Returns what `vertex` has become: an engaged optional holding the current index, or an empty
  // optional when the vertex was removed. An index never recorded resolves to itself, `NO_INDEX`
  // included, and the table is left untouched. Otherwise the chain of recorded replacements is
  // followed to its end and every entry passed is rewritten to that end, so that until something
  // new is recorded, asking again for any of them costs two lookups. A walk may allocate; if that
  // fails, `std::bad_alloc` propagates and nothing has been rewritten.
  // Throws `std::logic_error`, rewriting nothing, when the walk meets a cycle of records
  // (see `set_updated_vertex`).
  std::optional<index_type> updated_vertex(index_type vertex) const;

  // Resolves every index of `vertices` in place, first to last, exactly as `updated_vertex` would
  // one after the other, except that a removed vertex becomes `NO_INDEX`. Meant for whole index
  // buffers: the table's memory is fetched ahead, which makes it several times faster than single
  // queries on large tables. If a walk throws (see `updated_vertex`), the indices before it are
  // resolved and it and the ones after it are unchanged.
  void updated_vertices(absl::Span<index_type> vertices) const;

  // Resolves every index of `vertices` in place, exactly as the `absl::Span` overload does: for a
  // client that keeps its index buffer in a plain vector and does not name abseil.
  void updated_vertices(std::vector<index_type>& vertices) const;

  // Records that every index of `mapping.old_indices`, in list order, has become
  // `mapping.new_index` (`NO_INDEX`: it was removed), overwriting an earlier record of the same
  // index. Nothing is resolved. If an allocation fails, `std::bad_alloc` propagates and the old
  // indices handled before it stay recorded. Throws `std::invalid_argument`, recording nothing,
  // when `mapping.new_index` is among `mapping.old_indices` (an index recorded as its own
  // replacement). A record that closes a cycle through earlier records (after 3 became 7,
  // recording that 7 became 3) is stored as given; every later walk that meets the cycle throws
  // (see `updated_vertex`).
  //
  // An index recorded a second time without a cleaning in between makes answers depend on which
  // chains earlier walks compressed: an entry that a walk rewrote past the index keeps the end it
  // was given, an entry no walk passed follows the new record (3 became 5 and 5 became 7, 3 was
  // asked, then 5 became 11: 3 still gives 7, 5 gives 11). The constraint lists' queries resolve
  // through this table too and may rewrite its entries: a list answered through its index
  // compresses other chains than a scan of every entry would. A client whose indices are reused (a
  // framework that hands the slots of deleted elements to new ones before its garbage collection)
  // cleans the table with `clean_vertices_modifier` whenever it reuses or renumbers indices, or
  // records each index at most once between cleanings.
  void set_updated_vertex(const MultiMapping<index_type>& mapping);

  // Makes room for recording the indices below `count`, such as the vertices of a mesh of `count`
  // vertices: recording them then allocates nothing for the table. Indices at or beyond `count` are
  // kept apart and may still allocate. A hint: it changes no answer. Throws `std::bad_alloc` when
  // the room can't be had, leaving the table as it was.
  void reserve_updated_vertices(std::size_t count);

 protected:
  // Creates an empty table with clean stamp 0.
  VerticesModifier();
  // Takes over `other`'s table. A moved-from object may only be destroyed or be assigned to.
  VerticesModifier(VerticesModifier&& other) noexcept;
  // Takes over `other`'s table, then destroys the one this object held. Self-move changes nothing.
  VerticesModifier& operator=(VerticesModifier&& other) noexcept;

  // Forgets every record, so that every index resolves to itself again, and advances the clean
  // stamp by one (from 0xFFFFFFFF it wraps to 0), also when the table was empty.
  void clean_vertices_modifier();

  // Returns the number of cleanings so far, modulo 2^32. Compare two readings to tell whether the
  // history was forgotten in between.
  unsigned int vertices_clean_stamp() const;

 private:
  friend struct internal::VerticesModifierAccess;

  // `updated_vertex` for an index whose answer needs a walk, or when the array view is not
  // complete. Its name is part of the binary interface: the inline part calls it.
  std::optional<index_type> walk_updated_vertex(index_type vertex) const;
  // Makes `array_` show the table as it is now. Only the library calls it.
  MODIFIER_COMMON_NO_EXPORT void refresh_array_view() noexcept;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  internal::ArrayView array_;
};

// Inline, because modifiers resolve indices one at a time in their inner loops: an index that was
// never recorded, or whose chain is already compressed, is answered from the array without a call.
// Always, also inside the library's larger functions, where the constraint lists resolve every
// entry they look at.
ABSL_ATTRIBUTE_ALWAYS_INLINE inline std::optional<index_type> VerticesModifier::updated_vertex(index_type vertex) const {
  if (array_.complete) {
    const index_type* entry = array_.find(vertex);
    if (entry == nullptr) return vertex;
    const index_type next = *entry;
    if (array_.find(next) == nullptr) {
      if (next == NO_INDEX) return std::nullopt;
      return next;
    }
  }
  return walk_updated_vertex(vertex);
}

}  // namespace vorel
