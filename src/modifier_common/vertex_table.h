// The vertex update table's storage and its lookup, shared by `VerticesModifier` and the constraint
// lists, whose queries resolve every stored vertex: keeping the common case inline there matters
// as much as in the table itself.
#pragma once

#include <cstdint>
#include <optional>

#include "absl/container/flat_hash_map.h"
#include "modifier_common/record_log.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {

namespace internal {
using VertexTable = absl::flat_hash_map<index_type, index_type>;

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
  const auto next = table.find(first->second);
  if (next == table.end()) return first->second;
  return resolve_chain(table, first, next);
}

// `VerticesModifier::updated_vertex`, inline.
inline std::optional<index_type> updated_vertex(const VerticesModifier& modifier,
                                                index_type vertex) {
  VertexTable& table = VerticesModifierAccess::table(modifier);
  const auto first = table.find(vertex);
  if (first == table.end()) return vertex;
  const index_type final_index = resolve(table, first);
  if (final_index == NO_INDEX) return std::nullopt;
  return final_index;
}

}  // namespace internal
}  // namespace vorel
