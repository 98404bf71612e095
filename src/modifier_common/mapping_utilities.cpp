#include "modifier_common/mapping_utilities.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "modifier_common/hash_table.h"

namespace vorel {

namespace {

// Whether `count` positions can all be named by an `index_type`.
// Only asserted, so unused where assertions are off.
[[maybe_unused]] bool fits_index_type(std::size_t count) {
  return std::uint64_t{count} < (std::uint64_t{1} << 32);
}

}  // namespace

absl::FixedArray<Mapping<index_type>> extract_mappings_from_split_info(
    absl::Span<const SplitInfo> split_info) {
  assert(fits_index_type(split_info.size()));
  absl::FixedArray<Mapping<index_type>> mappings(split_info.size());
  for (std::size_t i = 0; i < split_info.size(); ++i) {
    mappings[i].new_index = split_info[i].new_index;
    mappings[i].old_index = split_info[i].old_index;
  }
  return mappings;
}

namespace {

using Mappings = std::vector<MultiMapping<index_type>>;
using IndexList = absl::InlinedVector<index_type, 4>;

// Merged lists up to this length are de-duplicated by a linear search of the list itself, which
// needs no heap storage; longer ones through a hash set.
constexpr std::size_t kLinearMergeLimit = 8;

// Returns the positions of the entries that name one of `merged_away`, in increasing order.
IndexList affected_entries(const Mappings& mappings,
                           const absl::InlinedVector<index_type, 4>& merged_away) {
  IndexList affected;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const index_type named = mappings[i].new_index;
    if (std::find(merged_away.begin(), merged_away.end(), named) != merged_away.end()) {
      affected.push_back(static_cast<index_type>(i));
    }
  }
  return affected;
}

// Returns every earlier vertex that the entries at `affected` list, once, at its first place in
// position order; `NO_INDEX` counts as seen from the start, and stands alone for an empty result.
// Writes nothing to `mappings`, so that a failure here leaves them as they were.
IndexList merged_list(const Mappings& mappings, const IndexList& affected) {
  IndexList merged;
  absl::flat_hash_set<index_type> seen;  // used once the list outgrows the linear search
  for (index_type position : affected) {
    for (index_type index : mappings[position].old_indices) {
      if (index == NO_INDEX) continue;
      if (merged.size() < kLinearMergeLimit) {
        if (std::find(merged.begin(), merged.end(), index) != merged.end()) continue;
        merged.push_back(index);
        if (merged.size() == kLinearMergeLimit) {
          // The set is sized once, apart, for every index the affected lists hold, and then never
          // grows: a growth that fails leaves an abseil table unusable, while the failure of this
          // reservation leaves `mappings` untouched as promised.
          std::size_t listed = 0;
          for (index_type p : affected) listed += mappings[p].old_indices.size();
          internal::reserve_keys(seen, listed);
          seen.insert(merged.begin(), merged.end());
        }
      } else if (seen.insert(index).second) {
        merged.push_back(index);
      }
    }
  }
  if (merged.empty()) merged.push_back(NO_INDEX);
  return merged;
}

// Makes every entry at `affected` name `new_index` and list `merged`, in position order. An entry
// gets its new index before its list, so a copy that fails leaves it half rewritten and the
// entries after it untouched.
void rewrite(Mappings& mappings, const IndexList& affected, index_type new_index,
             const IndexList& merged) {
  for (index_type position : affected) {
    MultiMapping<index_type>& entry = mappings[position];
    entry.new_index = new_index;
    entry.old_indices = merged;
  }
}

}  // namespace

void update_vertex_mappings(Mappings& mappings, const MultiMapping<index_type>& new_mapping) {
  assert(fits_index_type(mappings.size()));
  // `new_mapping` may be one of the entries rewritten, so its new index is read before.
  const index_type new_index = new_mapping.new_index;
  const IndexList affected = affected_entries(mappings, new_mapping.old_indices);
  if (affected.empty()) return;
  rewrite(mappings, affected, new_index, merged_list(mappings, affected));
}

}  // namespace vorel
