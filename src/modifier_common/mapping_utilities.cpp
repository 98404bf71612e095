#include "modifier_common/mapping_utilities.h"

#include <algorithm>
#include <cstddef>

#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "modifier_common/hash_table.h"

namespace vorel {

absl::FixedArray<Mapping<index_type>> extract_mappings_from_split_info(
    absl::Span<const SplitInfo> split_info) {
  absl::FixedArray<Mapping<index_type>> mappings(split_info.size());
  for (std::size_t i = 0; i < split_info.size(); ++i) {
    mappings[i].new_index = split_info[i].new_index;
    mappings[i].old_index = split_info[i].old_index;
  }
  return mappings;
}

namespace {

// Merged lists up to this length are de-duplicated by a linear search of the list itself, which
// needs no heap storage; longer ones through a hash set.
constexpr std::size_t kLinearMergeLimit = 8;

}  // namespace

void update_vertex_mappings(std::vector<MultiMapping<index_type>>& mappings,
                            const MultiMapping<index_type>& new_mapping) {
  const auto& merged_away = new_mapping.old_indices;
  // `new_mapping` may be one of the entries rewritten below.
  const index_type new_index = new_mapping.new_index;

  // 1. Affected entries, in increasing position order.
  absl::InlinedVector<index_type, 4> affected;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const index_type named = mappings[i].new_index;
    if (std::find(merged_away.begin(), merged_away.end(), named) != merged_away.end()) {
      affected.push_back(static_cast<index_type>(i));
    }
  }
  if (affected.empty()) return;

  // 2. Merged list: every earlier vertex of the affected entries, once, at its first place;
  // NO_INDEX counts as seen from the start.
  absl::InlinedVector<index_type, 4> merged;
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

  // 3. Rewrite.
  for (index_type position : affected) {
    MultiMapping<index_type>& entry = mappings[position];
    entry.new_index = new_index;
    entry.old_indices = merged;
  }
}

}  // namespace vorel
