// Free functions that turn the results of mesh operations into index mappings and keep a gathered
// list of vertex merges up to date. Neither keeps state between calls.
#pragma once

#include <vector>

#include "absl/container/fixed_array.h"
#include "absl/types/span.h"
#include "modifier_common/export.h"
#include "modifier_common/mapping.h"

namespace vorel {

// Returns one mapping per split record, in the records' order: `new_index` is the record's first
// member and `old_index` its second, both as they stand; the third member is not read. An empty
// span gives an empty array. Throws only `std::bad_alloc` (beyond 32 records the array allocates).
// Requires: fewer than 2^32 records.
MODIFIER_COMMON_EXPORT absl::FixedArray<Mapping<index_type>> extract_mappings_from_split_info(
    absl::Span<const SplitInfo> split_info);

// Folds the merge `new_mapping` (the vertices of `new_mapping.old_indices` have become
// `new_mapping.new_index`) into the gathered merges `mappings`. An entry is affected when the
// vertex it names, its `new_index`, is one of `new_mapping.old_indices` (plain comparison,
// `NO_INDEX` included). Every affected entry then names `new_mapping.new_index` and lists the
// merged list: the `old_indices` of all affected entries in position order, each index once at
// its first place, without `NO_INDEX`; `NO_INDEX` alone if nothing is left. Other entries are not
// touched; `new_mapping` is never appended, so the vector keeps its length. `new_mapping` may be an
// element of `mappings`.
// Throws only what the containers throw. The merged list is complete before anything is written,
// so a failure while building it leaves `mappings` unchanged; one while rewriting may leave
// affected entries partly rewritten (each gets its `new_index` before its list).
// Requires: fewer than 2^32 entries.
MODIFIER_COMMON_EXPORT void update_vertex_mappings(std::vector<MultiMapping<index_type>>& mappings,
                                                   const MultiMapping<index_type>& new_mapping);

}  // namespace vorel
