/*
 * Checks how a new merge is folded into merges gathered earlier, and how split records are cut
 * down to mappings. In the first part a gathered record is affected when its new_index is among
 * the old_indices of the new merge. All affected records end up alike, with the new merge's
 * new_index and one joined list of old indices, while the others keep their contents and place.
 * Both sides of a comparison go through `plain`.
 */
#include "modifier_common/mapping_utilities.h"

#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vorel {
namespace {

using Merge = MultiMapping<index_type>;

// The records as plain values that compare and print.
std::vector<std::pair<index_type, std::vector<index_type>>> plain(
    const std::vector<Merge>& merges) {
  // The old indices are taken in iteration order, so the comparisons built on this also fail when
  // the members are right but their order is not.
  std::vector<std::pair<index_type, std::vector<index_type>>> result;
  for (const Merge& merge : merges)
    result.emplace_back(merge.new_index, std::vector<index_type>(merge.old_indices.begin(),
                                                                 merge.old_indices.end()));
  return result;
}

constexpr index_type X = NO_INDEX;

TEST(UpdateVertexMappingsTest, FoldsANewMergeIntoTheGatheredOnes) {
  // In the second case the new merge names {6, 5}, yet the joined list follows the gathered
  // records: {1, 2} from the first, then 3 from the second, as 2 is already there. NO_INDEX is
  // left out while a real index remains; when none does, it stands alone, as in {9, {X}}.
  const struct {
    const char* name;
    std::vector<Merge> mappings;
    Merge new_mapping;
    std::vector<Merge> expected;
  } cases[] = {
      {"two of three affected",
       {{5, {1, 2}}, {6, {3}}, {7, {4}}},
       {9, {5, 6}},
       {{9, {1, 2, 3}}, {9, {1, 2, 3}}, {7, {4}}}},
      {"order comes from the positions",
       {{5, {1, 2}}, {6, {2, 3}}},
       {9, {6, 5}},
       {{9, {1, 2, 3}}, {9, {1, 2, 3}}}},
      {"NO_INDEX is dropped from the merge",
       {{5, {X, 4}}, {6, {X}}},
       {9, {5, 6}},
       {{9, {4}}, {9, {4}}}},
      {"nothing left", {{5, {X}}}, {9, {5}}, {{9, {X}}}},
      {"no match", {{5, {1}}}, {9, {4}}, {{5, {1}}}},
      {"removal", {{5, {1}}}, {X, {5}}, {{X, {1}}}},
      {"empty mappings", {}, {9, {5}}, {}},
      {"empty old_indices affect nothing", {{5, {1}}, {X, {2}}}, {9, {}}, {{5, {1}}, {X, {2}}}},
      {"NO_INDEX among the old indices",
       {{X, {1}}, {5, {2}}, {X, {3, 1}}},
       {9, {X}},
       {{9, {1, 3}}, {5, {2}}, {9, {1, 3}}}},
      {"an index in several lists is merged once, at its first place",
       {{5, {4, 1}}, {8, {0}}, {6, {1, 7, 4}}, {5, {2}}},
       {9, {5, 6}},
       {{9, {4, 1, 7, 2}}, {8, {0}}, {9, {4, 1, 7, 2}}, {9, {4, 1, 7, 2}}}},
      {"long merged lists",
       {{5, {1, 2, 3, 4, 5, 6}}, {6, {4, 5, 6, 7, 8, 9, 10, 11, X, 12, 1}}},
       {20, {5, 6}},
       {{20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Merge> mappings = c.mappings;
    update_vertex_mappings(mappings, c.new_mapping);
    EXPECT_EQ(plain(mappings), plain(c.expected));
  }
}

TEST(UpdateVertexMappingsTest, NewMappingMayBeAGatheredEntry) {
  std::vector<Merge> mappings = {{5, {1}}, {5, {5, 2}}, {7, {3}}};
  // The argument is an element of the vector being rewritten, so its old indices must still count
  // after that element has changed. Both records with new_index 5 match, and {1} followed by {5,
  // 2} gives {1, 5, 2}.
  update_vertex_mappings(mappings, mappings[1]);
  EXPECT_EQ(plain(mappings), plain({{5, {1, 5, 2}}, {5, {1, 5, 2}}, {7, {3}}}));
}

TEST(ExtractMappingsFromSplitInfoTest, CopiesTheFirstTwoMembers) {
  EXPECT_EQ(extract_mappings_from_split_info({}).size(), 0u);

  const std::vector<SplitInfo> splits = {{1, 2, 3}, {4, 5, 6}};
  const auto mappings = extract_mappings_from_split_info(splits);
  ASSERT_EQ(mappings.size(), 2u);
  EXPECT_EQ(mappings[0].new_index, 1u);
  EXPECT_EQ(mappings[0].old_index, 2u);
  EXPECT_EQ(mappings[1].new_index, 4u);
  EXPECT_EQ(mappings[1].old_index, 5u);

  std::vector<SplitInfo> many;
  for (index_type i = 0; i < 100; ++i) many.push_back({i + 1000, i, 0});
  // A record of two NO_INDEX values must come through as well: nothing is filtered, so 101 splits
  // give 101 mappings.
  many.push_back({NO_INDEX, NO_INDEX, 7});
  const auto long_result = extract_mappings_from_split_info(many);
  ASSERT_EQ(long_result.size(), many.size());
  for (std::size_t i = 0; i < many.size(); ++i) {
    EXPECT_EQ(long_result[i].new_index, many[i].new_index);
    EXPECT_EQ(long_result[i].old_index, many[i].old_index);
  }
}

}  // namespace
}  // namespace vorel
