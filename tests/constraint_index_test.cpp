// Constraint queries answered through the index: the answer a scan would give, when the entries
// that decide it move between vertex groups, when two tables index one list, and when a list
// changes between queries. Every list here is indexed, however small.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/constraint_list.h"
#include "modifier_common/constraints.h"
#include "modifier_common/vertices_modifier.h"
#include "support/test_modifier.h"

namespace vorel {
namespace {

using Modifier = testing::TestModifier;
using Edge = std::array<index_type, 2>;

class IndexEveryList : public ::testing::Test {
 protected:
  // Returns an empty list that answers every query through its index, however short it is.
  template <class List>
  static List indexed() {
    List list;
    internal::set_scan_limit(list, 0);
    return list;
  }
};

enum class Answer { kTrue, kFalse, kThrows };

Answer ask(const ForbiddenEdges& list, Edge edge, const VerticesModifier& modifier) {
  try {
    return list.is_forbidden(edge, modifier) ? Answer::kTrue : Answer::kFalse;
  } catch (const std::bad_optional_access&) {
    return Answer::kThrows;
  }
}

struct Merge {
  index_type into;
  std::vector<index_type> from;
};

// Stored: 0 {1, 2}, 1 {5, 6}, 2 {3, 4}, then `padding`, which makes one vertex's group larger so
// that either class can be the one that moves. Vertex 5 is removed, so entry 1 has a removed
// vertex; the merges then bring entries 0 and 2 together. A scan finds entry 0 first whatever
// moved: {1, 2} (or whatever it became) is forbidden, the removed entry comes too late to throw.
TEST_F(IndexEveryList, EntriesThatComeToResolveAlikeKeepTheFirstPosition) {
  struct Case {
    const char* name;
    std::vector<Edge> padding;
    std::vector<Merge> merges;
    Edge query;
  };
  const Case cases[] = {
      {"later entry moves into the earlier one", {}, {{1, {3}}, {2, {4}}}, {1, 2}},
      {"earlier entry moves into the later one", {}, {{3, {1}}, {4, {2}}}, {3, 4}},
      {"earlier entry moves, its groups are larger", {{1, 10}, {1, 11}, {2, 12}, {2, 13}},
       {{3, {1}}, {4, {2}}}, {3, 4}},
      {"later entry moves, its groups are larger", {{3, 10}, {3, 11}, {4, 12}, {4, 13}},
       {{1, {3}}, {2, {4}}}, {1, 2}},
      {"both move into fresh vertices", {}, {{20, {1, 3}}, {21, {2, 4}}}, {21, 20}},
      {"both move in one record", {}, {{20, {1, 3, 2, 4}}}, {20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = indexed<ForbiddenEdges>();
    list.add({1, 2});
    list.add({5, 6});
    list.add({3, 4});
    for (const Edge& edge : c.padding) list.add(edge);
    Modifier modifier;
    EXPECT_EQ(ask(list, {1, 2}, modifier), Answer::kTrue);  // builds the index
    modifier.remove(5);
    EXPECT_EQ(ask(list, {3, 4}, modifier), Answer::kThrows);  // the removed entry comes first
    for (const Merge& merge : c.merges) modifier.merge(merge.into, merge.from);
    EXPECT_EQ(ask(list, c.query, modifier), Answer::kTrue);
  }
}

// A removed entry decides against every match after it and no match before it.
TEST_F(IndexEveryList, RemovedEntryThrowsOnlyBeforeTheFirstMatch) {
  auto list = indexed<ForbiddenTriangles>();
  list.add({1, 2, 3});
  list.add({4, 5, 6});
  list.add({7, 8, 9});
  Modifier modifier;
  EXPECT_TRUE(list.is_forbidden({7, 8, 9}, modifier));
  modifier.merge(1, {4});  // {4, 5, 6} becomes {1, 5, 6}
  modifier.merge(NO_INDEX, {5});
  EXPECT_TRUE(list.is_forbidden({3, 2, 1}, modifier));
  EXPECT_THROW((void)list.is_forbidden({7, 8, 9}, modifier), std::bad_optional_access);
  EXPECT_THROW((void)list.is_forbidden({1, 5, 6}, modifier), std::bad_optional_access);
  EXPECT_THROW((void)list.is_forbidden({1, 2, 4}, modifier), std::bad_optional_access);
}

// Entries that went into a vertex with more entries go where it goes: here they are removed with it.
TEST_F(IndexEveryList, MergedEntriesFollowTheVertexTheyWentInto) {
  auto list = indexed<ForbiddenEdges>();
  list.add({1, 10});
  list.add({7, 8});
  list.add({2, 20});
  list.add({2, 21});
  Modifier modifier;
  EXPECT_TRUE(list.is_forbidden({8, 7}, modifier));
  modifier.merge(2, {1});
  EXPECT_TRUE(list.is_forbidden({10, 2}, modifier));
  modifier.remove(2);
  EXPECT_THROW((void)list.is_forbidden({7, 8}, modifier), std::bad_optional_access);
}

// One list, two tables with their own histories, and changes to the list between their queries:
// each table's index follows its own records and every change of the list.
TEST_F(IndexEveryList, OneListAskedThroughTwoTablesFollowsEach) {
  auto list = indexed<ForbiddenEdges>();
  list.add({1, 2});
  list.add({3, 4});
  Modifier a;
  Modifier b;
  a.merge(3, {1});  // in a, {1, 2} is {3, 2}
  b.merge(6, {2});  // in b, {1, 2} is {1, 6}
  EXPECT_TRUE(list.is_forbidden({2, 3}, a));
  EXPECT_FALSE(list.is_forbidden({2, 3}, b));
  EXPECT_TRUE(list.is_forbidden({1, 6}, b));
  EXPECT_FALSE(list.is_forbidden({1, 6}, a));

  list.add({7, 8});  // appended: both indexes take it in
  a.merge(8, {7});
  EXPECT_TRUE(list.is_forbidden({8, 8}, a));
  EXPECT_TRUE(list.is_forbidden({7, 8}, b));

  list.filter(3, a);  // removes {1, 2} and {3, 4}, as seen through a
  EXPECT_FALSE(list.is_forbidden({1, 6}, b));
  EXPECT_FALSE(list.is_forbidden({3, 4}, b));
  EXPECT_TRUE(list.is_forbidden({7, 8}, b));

  auto other = indexed<ForbiddenEdges>();
  other.add({5, 6});
  list = std::move(other);  // the storage, and with it the identity, changes hands
  EXPECT_FALSE(list.is_forbidden({7, 8}, b));
  EXPECT_TRUE(list.is_forbidden({6, 5}, a));
  list.clean();
  list.add({1, 9});
  EXPECT_TRUE(list.is_forbidden({3, 9}, a));
  EXPECT_FALSE(list.is_forbidden({3, 9}, b));
}

// A record that overwrites an earlier one can't be followed from the log: the index is rebuilt
// and answers as the table now resolves the stored vertex, whichever chains were compressed.
TEST_F(IndexEveryList, RecordingAnIndexAgainRebuildsTheIndex) {
  auto list = indexed<ImmuableVertices>();
  list.add(1);
  list.add(2);
  Modifier modifier;
  modifier.merge(5, {1});
  EXPECT_TRUE(list.is_immuable(5, modifier));
  modifier.merge(7, {5});
  EXPECT_TRUE(list.is_immuable(7, modifier));
  modifier.merge(11, {5});  // 5 again: 1 now leads to 11, unless its chain was compressed to 7
  const index_type now = *modifier.updated_vertex(1);
  EXPECT_TRUE(list.is_immuable(now, modifier));
  EXPECT_FALSE(list.is_immuable(now == 11 ? 7 : 11, modifier));
  EXPECT_TRUE(list.is_immuable(2, modifier));
}

// Facets that share their vertices but not their cycle are told apart one by one.
TEST_F(IndexEveryList, FacetsWithTheSameVerticesInAnotherCycleDoNotMatch) {
  auto list = indexed<ForbiddenFacets>();
  list.add({1, 2, 3, 4});
  list.add({1, 3, 2, 4});
  Modifier modifier;
  EXPECT_TRUE(list.is_forbidden({2, 3, 4, 1}, modifier));
  EXPECT_TRUE(list.is_forbidden({4, 2, 3, 1}, modifier));
  EXPECT_FALSE(list.is_forbidden({1, 2, 4, 3}, modifier));
  modifier.merge(3, {4});
  modifier.remove(9);
  list.add({9, 3});
  EXPECT_TRUE(list.is_forbidden({1, 2, 3, 3}, modifier));
  EXPECT_TRUE(list.is_forbidden({1, 3, 2, 3}, modifier));
  EXPECT_THROW((void)list.is_forbidden({1, 2, 3}, modifier), std::bad_optional_access);
}

// Many lists come and go through one table: the indexes of destroyed lists are dropped and the
// log stays short while every index follows it.
TEST_F(IndexEveryList, ManyListsAndALongHistoryStayExact) {
  Modifier modifier;
  auto kept = indexed<ForbiddenEdges>();
  for (index_type i = 0; i < 100; ++i) kept.add({i, i + 1});
  for (index_type round = 0; round < 50; ++round) {
    auto passing = indexed<ForbiddenEdges>();
    passing.add({round, 1000});
    EXPECT_TRUE(passing.is_forbidden({round, 1000}, modifier));
  }
  // A chain 0 <- 1 <- ... <- 99 collapses the path into one vertex, 200 records apart.
  for (index_type i = 1; i < 100; ++i) {
    modifier.merge(i, {i - 1});
    for (index_type j = 0; j < 100; ++j) modifier.merge(10000 + 100 * i + j, {5000 + 100 * i + j});
    EXPECT_TRUE(kept.is_forbidden({i, i + 1}, modifier));
    EXPECT_TRUE(kept.is_forbidden({i, i}, modifier));
  }
  EXPECT_TRUE(kept.is_forbidden({0, 100}, modifier));
  EXPECT_FALSE(kept.is_forbidden({0, 101}, modifier));
}

}  // namespace
}  // namespace vorel
