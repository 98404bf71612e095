/*
 * Pins down the small value types that index histories are recorded in: a set that remembers
 * insertion order, and plain index records. The set is copied out through `elements`, so the
 * checks compare order as well as membership.
 */
#include "modifier_common/mapping.h"

#include <type_traits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vorel {
namespace {

using ::testing::ElementsAre;

std::vector<index_type> elements(const SmallSet<index_type, 10>& set) {
  return {set.begin(), set.end()};
}

TEST(SmallSetTest, InsertKeepsFirstOccurrenceAndOrder) {
  SmallSet<index_type, 10> set;
  EXPECT_TRUE(set.insert(4));
  EXPECT_TRUE(set.insert(2));
  EXPECT_FALSE(set.insert(4));
  EXPECT_THAT(elements(set), ElementsAre(4, 2));
  EXPECT_TRUE(set.contains(2));
  EXPECT_FALSE(set.contains(3));
}

TEST(SmallSetTest, GrowsPastItsInlinePlacesInOrder) {
  SmallSet<index_type, 10> set;
  // Descending values tell insertion order from sorted order. The loop runs from 20 down to 10,
  // eleven values, one more than the template argument 10.
  for (index_type value = 20; value > 9; --value) EXPECT_TRUE(set.insert(value));
  EXPECT_EQ(set.size(), 11u);
  EXPECT_THAT(elements(set), ElementsAre(20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10));
}

TEST(SmallSetTest, EraseKeepsTheOthersInOrder) {
  SmallSet<index_type, 10> set{1, 2, 3};
  set.erase(1);
  EXPECT_THAT(elements(set), ElementsAre(2, 3));
  // An erased value that comes back goes to the end, not to its former place: {2, 3} becomes {2,
  // 3, 1}.
  set.insert(1);
  set.erase(3);
  EXPECT_THAT(elements(set), ElementsAre(2, 1));
}

TEST(MappingTest, DefaultsToNoIndex) {
  Mapping<index_type> mapping;
  EXPECT_EQ(mapping.new_index, NO_INDEX);
  EXPECT_EQ(mapping.old_index, NO_INDEX);
  EXPECT_EQ(NO_INDEX, 0xFFFFFFFFu);
  static_assert(std::is_trivially_copyable_v<Mapping<index_type>>);
  static_assert(std::is_same_v<index_type, unsigned int>);
}

TEST(SplitInfoTest, IsAnAggregateOfThreeIndices) {
  SplitInfo split{1, 2, 3};
  EXPECT_EQ(split.new_index, 1u);
  EXPECT_EQ(split.old_index, 2u);
  static_assert(sizeof(SplitInfo) == 12);
}

}  // namespace
}  // namespace vorel
