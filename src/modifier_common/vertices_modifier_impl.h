// What a `VerticesModifier` holds, and the library's access to it.
//
// The path of one record to one constraint query:
//
//   set_updated_vertex(7 <- {3})                           vertices_modifier.cpp
//     |  the table stores 3 -> 7                           vertex_table.h, index_table.h
//     |    (an array slot while 3 is in the array's range; array_growth.h decides that range,
//     |     hashed otherwise), and the modifier's `ArrayView` of the array is refreshed
//     |  the log notes 3, if a constraint index was ever built over this table   record_log.h
//     v
//   list.is_forbidden({3, 9}, modifier)                    constraints.cpp -> constraint_list.h
//     |  resolves the query: 3 -> 7 (inline from the view, or `walk`)          vertex_table.h
//     |  a list of a few entries scans them, resolving each; a longer one asks its index
//     v
//   synced_index(list, ...)                                constraint_index.h
//     |  finds the list's index in this modifier's registry, built at the list's first query
//     |  follows the log from where it stopped: everything filed under 3 is now under 7
//     v
//   index answers as the scan would: the first match against the first removed entry
//
// The log and the indexes live in the modifier rather than in the lists, because queries write to
// the modifier already (walks compress chains) and never to a list: one list can then be asked
// through several modifiers, from several threads, one modifier per thread.
#pragma once

#include <cstdint>

#include "modifier_common/constraint_index.h"
#include "modifier_common/record_log.h"
#include "modifier_common/vertex_table.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {

struct VerticesModifier::Impl {
  internal::VertexTable replacements;
  std::uint32_t clean_stamp = 0;
  // The keys recorded since the first constraint index was built over this table, and the
  // indexes of the constraint lists asked through it.
  internal::RecordLog log;
  internal::ConstraintIndexes indexes;
};

namespace internal {

// The library's access to a modifier's private parts.
struct VerticesModifierAccess {
  static void refresh_array_view(VerticesModifier& modifier) noexcept {
    modifier.refresh_array_view();
  }
  static VertexTable& table(const VerticesModifier& modifier) {
    return modifier.impl_->replacements;
  }
  static RecordLog& log(const VerticesModifier& modifier) { return modifier.impl_->log; }
  static ConstraintIndexes& indexes(const VerticesModifier& modifier) {
    return modifier.impl_->indexes;
  }
};

}  // namespace internal
}  // namespace vorel
