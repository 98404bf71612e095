#include "modifier_common/edges_modifier.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vorel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A concrete modifier: the base class's constructors and cleaning are protected.
class Modifier : public EdgesModifier {
 public:
  Modifier() = default;
  Modifier(Modifier&&) = default;
  Modifier& operator=(Modifier&&) = default;

  void replace(index_type old_index, index_type new_index) {
    set_updated_edge(Mapping<index_type>{new_index, old_index});
  }
  void merge(index_type new_index, std::initializer_list<index_type> old_indices) {
    set_updated_edge(MultiMapping<index_type>{new_index, old_indices});
  }
  std::vector<index_type> resolve(index_type edge) const {
    const SmallSet<index_type, 10>& set = updated_edge(edge);
    return {set.begin(), set.end()};
  }
  using EdgesModifier::clean_edges_modifier;
  using EdgesModifier::edges_clean_stamp;
};

// One step of a history: record a `Mapping`, record a `MultiMapping`, or query and expect.
struct Step {
  enum Kind { kReplace, kMerge, kQuery } kind;
  // kReplace: the old edge; kMerge: the new edge; kQuery: the edge asked.
  index_type edge;
  // kReplace: {the new edge}; kMerge: the old edges; kQuery: the expected answer.
  std::vector<index_type> indices;
};
Step replace(index_type old_index, index_type new_index) {
  return {Step::kReplace, old_index, {new_index}};
}
Step merge(index_type new_index, std::vector<index_type> old_indices) {
  return {Step::kMerge, new_index, std::move(old_indices)};
}
Step query(index_type edge, std::vector<index_type> expected) {
  return {Step::kQuery, edge, std::move(expected)};
}

void run(Modifier& modifier, const Step& step) {
  switch (step.kind) {
    case Step::kReplace:
      modifier.replace(step.edge, step.indices[0]);
      break;
    case Step::kMerge:
      modifier.set_updated_edge(
          MultiMapping<index_type>{step.edge, {step.indices.begin(), step.indices.end()}});
      break;
    case Step::kQuery:
      SCOPED_TRACE(step.edge);
      EXPECT_THAT(modifier.resolve(step.edge), ElementsAreArray(step.indices));
      break;
  }
}

TEST(EdgesModifierTest, ResolvesRecordedHistories) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"empty table", {query(7, {7}), query(7, {7})}},
      {"one replacement", {replace(7, 8), query(7, {8}), query(8, {8}), query(7, {8})}},
      {"chain and its write-back",
       {replace(7, 8), replace(8, 9), replace(9, 10), query(7, {10}),
        // 8 and 9 were rewritten to {10}: 8 no longer sees what 9 becomes.
        replace(9, 30), query(8, {10}), query(9, {10, 30}), query(7, {10})}},
      // The example of the header's write-back: an entry the walk passed misses what is recorded
      // for it later; the answer, which was no entry, still leads on.
      {"a passed entry recorded again is not seen",
       {replace(7, 8), replace(8, 9), query(7, {9}), replace(8, 30), query(7, {9}),
        query(8, {9, 30})}},
      {"the answer replaced later is seen",
       {replace(7, 8), replace(8, 9), query(7, {9}), replace(9, 30), query(7, {30}),
        query(8, {30})}},
      {"split", {replace(7, 8), replace(7, 9), query(7, {8, 9})}},
      {"split recorded the other way", {replace(7, 9), replace(7, 8), query(7, {9, 8})}},
      {"merge", {merge(5, {1, 2}), query(1, {5}), query(2, {5})}},
      {"depth-first order",
       {replace(1, 3), replace(1, 2), replace(3, 6), replace(3, 5), query(1, {6, 5, 2}),
        query(3, {6, 5})}},
      {"first reach decides the order",
       {replace(1, 2), replace(1, 3), replace(2, 5), replace(2, 4), replace(3, 4), replace(3, 6),
        query(1, {5, 4, 6})}},
      {"diamond",
       {replace(1, 2), replace(1, 3), replace(2, 4), replace(3, 4), query(1, {4}), query(2, {4})}},
      {"diamond onto an asked edge",
       {query(4, {4}), replace(1, 2), replace(1, 3), replace(2, 4), replace(3, 4), query(1, {4}),
        query(4, {4})}},
      {"asked, then replaced", {query(7, {7}), replace(7, 8), query(7, {8}), query(7, {8})}},
      {"asked edge inside a chain",
       {query(8, {8}), replace(7, 8), query(7, {8}), replace(8, 9), query(7, {9}), query(8, {9})}},
      {"removal via NO_INDEX",
       {replace(7, NO_INDEX), query(7, {NO_INDEX}), query(NO_INDEX, {NO_INDEX})}},
      {"NO_INDEX beside a survivor",
       {replace(7, 8), replace(7, NO_INDEX), query(7, {8, NO_INDEX})}},
      {"same replacement twice", {replace(7, 8), replace(7, 8), query(7, {8})}},
      {"merge with a repeated old edge", {merge(5, {1, 1}), query(1, {5})}},
      {"empty merge", {merge(5, {}), query(5, {5})}},
      {"split carried down a chain",
       {replace(1, 2), replace(2, 4), replace(2, 3), query(1, {4, 3}), query(2, {4, 3})}},
      {"eleven edges",
       {merge(20, {1}), merge(21, {1}), merge(22, {1}), merge(23, {1}), merge(24, {1}),
        merge(25, {1}), merge(26, {1}), merge(27, {1}), merge(28, {1}), merge(29, {1}),
        merge(30, {1}), replace(0, 1), query(0, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}),
        query(1, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    for (const Step& step : c.steps) run(modifier, step);
  }
}

TEST(EdgesModifierTest, ReturnsTheStoredSet) {
  Modifier modifier;
  modifier.replace(6, 7);
  const SmallSet<index_type, 10>& seven = modifier.updated_edge(7);
  EXPECT_THAT(seven, ElementsAre(7));
  // Recording for an edge that has an entry adds none: the reference stays valid.
  modifier.replace(7, 8);
  EXPECT_THAT(seven, ElementsAre(7, 8));
  // A walk through 7 drops its own index in place.
  EXPECT_THAT(modifier.resolve(6), ElementsAre(8));
  EXPECT_THAT(seven, ElementsAre(8));
  EXPECT_EQ(&modifier.updated_edge(7), &seven);
}

// Entries with one member hold it without a set; asking gives the queried edge a set of its own.
// A reference stays that edge's set while hundreds of others get theirs, and a walk through the
// edge still rewrites it in place.
TEST(EdgesModifierTest, ReturnedSetStaysPutWhileOthersGetSets) {
  Modifier modifier;
  for (index_type e = 0; e < 300; ++e) modifier.replace(e, e + 1000);  // one member each
  modifier.replace(5, 6);
  modifier.replace(4, 5);
  const SmallSet<index_type, 10>& five = modifier.updated_edge(5);
  EXPECT_THAT(five, ElementsAre(1005, 1006));
  for (index_type e = 10; e < 300; ++e) ASSERT_THAT(modifier.resolve(e), ElementsAre(e + 1000));
  modifier.replace(1006, 2000);
  EXPECT_THAT(modifier.resolve(4), ElementsAre(1004, 1005, 2000));
  EXPECT_THAT(five, ElementsAre(1005, 1006));  // a branching entry keeps its set
  modifier.replace(1005, 2000);
  EXPECT_THAT(modifier.resolve(5), ElementsAre(2000));
  EXPECT_EQ(&modifier.updated_edge(5), &five);
  EXPECT_THAT(five, ElementsAre(2000));
}

TEST(EdgesModifierTest, CleaningForgetsEverythingAndAdvancesTheStamp) {
  Modifier modifier;
  EXPECT_EQ(modifier.edges_clean_stamp(), 0u);
  modifier.clean_edges_modifier();
  EXPECT_EQ(modifier.edges_clean_stamp(), 1u);
  modifier.replace(7, 8);
  modifier.merge(9, {1, 2});
  modifier.clean_edges_modifier();
  EXPECT_EQ(modifier.edges_clean_stamp(), 2u);
  EXPECT_THAT(modifier.resolve(7), ElementsAre(7));
  EXPECT_THAT(modifier.resolve(1), ElementsAre(1));
}

TEST(EdgesModifierTest, MovesHandOverTheTable) {
  Modifier source;
  source.replace(3, 7);
  source.clean_edges_modifier();
  source.replace(4, 9);

  Modifier moved(std::move(source));
  EXPECT_THAT(moved.resolve(4), ElementsAre(9));
  EXPECT_EQ(moved.edges_clean_stamp(), 1u);

  source = Modifier();  // a moved-from object can be assigned to and used again
  EXPECT_THAT(source.resolve(4), ElementsAre(4));

  Modifier target;
  target.replace(2, 1);
  target = std::move(moved);
  EXPECT_THAT(target.resolve(4), ElementsAre(9));
  EXPECT_THAT(target.resolve(2), ElementsAre(2));

  Modifier& alias = target;
  target = std::move(alias);
  EXPECT_THAT(target.resolve(4), ElementsAre(9));
}

// Runs `work` on a thread of its own and ends the whole program if it has not finished within
// `limit`: a guard against a hang, not a speed assertion.
void within(std::chrono::seconds limit, std::function<void()> work) {
  std::packaged_task<void()> task(std::move(work));
  std::future<void> done = task.get_future();
  std::thread worker(std::move(task));
  if (done.wait_for(limit) == std::future_status::timeout) {
    std::fprintf(stderr, "edges_modifier_test: resolution did not end within %llds\n",
                 static_cast<long long>(limit.count()));
    std::_Exit(EXIT_FAILURE);
  }
  worker.join();
  done.get();
}

constexpr std::chrono::seconds kGuard{120};

TEST(EdgesModifierTest, ResolvesAMillionLongChain) {
  constexpr index_type kLength = 1000000;
  for (const bool split_at_end : {false, true}) {
    SCOPED_TRACE(split_at_end);
    Modifier modifier;
    for (index_type edge = 0; edge < kLength; ++edge) modifier.replace(edge, edge + 1);
    if (split_at_end) {  // the chain's last edge is split in two
      modifier.replace(kLength, kLength + 1);
      modifier.replace(kLength, kLength + 2);
    }
    const std::vector<index_type> expected = split_at_end
                                                 ? std::vector<index_type>{kLength + 1, kLength + 2}
                                                 : std::vector<index_type>{kLength};
    std::vector<std::vector<index_type>> answers;
    within(kGuard, [&] {
      answers.push_back(modifier.resolve(0));
      // Every edge of the chain now takes one or two steps.
      for (index_type edge = 1; edge < kLength; edge += 997)
        answers.push_back(modifier.resolve(edge));
    });
    for (const auto& answer : answers) ASSERT_EQ(answer, expected);
  }
}

// Layer k: edge 3k is split into 3k + 1 and 3k + 2, which merge again into 3k + 3.
Modifier diamonds(index_type layers) {
  Modifier modifier;
  for (index_type k = 0; k < layers; ++k) {
    modifier.replace(3 * k, 3 * k + 1);
    modifier.replace(3 * k, 3 * k + 2);
    modifier.merge(3 * k + 3, {3 * k + 1, 3 * k + 2});
  }
  return modifier;
}

TEST(EdgesModifierTest, ResolvesFortyLayersOfSplitsAndMerges) {
  constexpr index_type kLayers = 40;
  constexpr index_type kEnd = 3 * kLayers;
  const struct {
    const char* name;
    std::vector<index_type> tail;  // what the last edge is split into, if anything
    std::vector<index_type> expected;
  } cases[] = {
      {"ends in one edge", {}, {kEnd}},
      {"ends in a split", {kEnd + 2, kEnd + 1}, {kEnd + 2, kEnd + 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier = diamonds(kLayers);
    for (index_type edge : c.tail) modifier.replace(kEnd, edge);
    std::vector<std::vector<index_type>> answers;
    within(kGuard, [&] {
      answers.push_back(modifier.resolve(0));
      for (index_type edge : {1u, 2u, 3u, 50u, 61u, kEnd - 1})
        answers.push_back(modifier.resolve(edge));
      answers.push_back(modifier.resolve(0));
    });
    for (const auto& answer : answers) EXPECT_EQ(answer, c.expected);
  }
}

TEST(EdgesModifierTest, CycleThrowsInsteadOfHanging) {
  const struct {
    const char* name;
    std::vector<std::pair<index_type, index_type>> replacements;  // (old, new)
    index_type query;
  } cases[] = {
      {"two entries", {{7, 8}, {8, 7}}, 7},
      {"chain into a loop", {{1, 2}, {2, 3}, {3, 4}, {4, 2}}, 1},
      {"own index, then a loop", {{7, 7}, {7, 8}, {8, 7}}, 8},
      {"branch back to the queried edge", {{1, 2}, {1, 3}, {3, 1}}, 1},
      {"branch back into the chain above it", {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {4, 1}}, 0},
      {"loop below a branch", {{1, 2}, {1, 3}, {3, 4}, {3, 5}, {5, 3}}, 1},
      {"loop behind a diamond", {{1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {5, 4}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    for (const auto& [old_index, new_index] : c.replacements)
      modifier.replace(old_index, new_index);
    within(kGuard, [&] {
      EXPECT_THROW(modifier.updated_edge(c.query), std::logic_error);
      EXPECT_THROW(modifier.updated_edge(c.query), std::logic_error);
    });
  }

  // A thousand-entry loop behind a long chain ends too.
  Modifier modifier;
  for (index_type edge = 0; edge < 100000; ++edge) modifier.replace(edge, edge + 1);
  modifier.replace(100000, 99000);
  within(kGuard, [&] { EXPECT_THROW(modifier.updated_edge(0), std::logic_error); });
}

TEST(EdgesModifierTest, CycleWritesNothingBackButOwnIndexRemovals) {
  Modifier modifier;
  modifier.replace(2, 3);
  modifier.replace(2, 9);
  modifier.replace(3, 2);
  const SmallSet<index_type, 10>& one = modifier.updated_edge(1);
  modifier.replace(1, 2);  // 1 has an entry: the reference stays valid
  EXPECT_THAT(one, ElementsAre(1, 2));
  EXPECT_THROW(modifier.updated_edge(1), std::logic_error);
  EXPECT_THAT(one, ElementsAre(2));
}

// The answer a resolution must give, computed from the recorded sets alone: depth first, each set
// in order, each edge once; an entry holding only its own index is a current edge, and one holding
// its own index beside others was replaced by the others.
std::vector<index_type> reference_answer(const std::map<index_type, std::vector<index_type>>& table,
                                         index_type edge) {
  std::vector<index_type> answer;
  std::set<index_type> walked;
  std::function<void(index_type)> visit = [&](index_type x) {
    const auto entry = table.find(x);
    const std::vector<index_type>& set = entry->second;
    if (set.size() == 1 && set[0] == x) {
      if (std::find(answer.begin(), answer.end(), x) == answer.end()) answer.push_back(x);
      return;
    }
    if (!walked.insert(x).second) return;
    for (index_type y : set) {
      if (y == x) continue;
      if (table.count(y) != 0) {
        visit(y);
      } else if (std::find(answer.begin(), answer.end(), y) == answer.end()) {
        answer.push_back(y);
      }
    }
  };
  if (table.count(edge) == 0) return {edge};
  visit(edge);
  return answer;
}

// Whatever was written back by earlier queries, every edge answers what its own walk gives.
TEST(EdgesModifierTest, LaterQueriesOfInnerEntriesGiveTheirOwnAnswers) {
  constexpr index_type kEdges = 40;
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Modifier modifier;
    std::map<index_type, std::vector<index_type>> table;
    auto add = [&](index_type old_index, index_type new_index) {
      std::vector<index_type>& set = table[old_index];
      if (std::find(set.begin(), set.end(), new_index) == set.end()) set.push_back(new_index);
    };
    // Some edges are asked about first, so that they hold their own index.
    for (int i = 0; i < 8; ++i) {
      const index_type edge = random() % kEdges;
      modifier.updated_edge(edge);
      add(edge, edge);
    }
    // Replacements only lead to higher edges (or NO_INDEX): no cycles.
    const int records = 20 + static_cast<int>(random() % 40);
    for (int i = 0; i < records; ++i) {
      const index_type old_index = random() % (kEdges - 1);
      const index_type new_index =
          random() % 16 == 0
              ? NO_INDEX
              : old_index + 1 + random() % std::min<index_type>(6, kEdges - 1 - old_index);
      modifier.replace(old_index, new_index);
      add(old_index, new_index);
    }
    std::vector<index_type> order(kEdges);
    for (index_type edge = 0; edge < kEdges; ++edge) order[edge] = edge;
    for (int pass = 0; pass < 2; ++pass) {
      std::shuffle(order.begin(), order.end(), random);
      for (index_type edge : order) {
        SCOPED_TRACE(edge);
        ASSERT_EQ(modifier.resolve(edge), reference_answer(table, edge));
      }
    }
  }
}

}  // namespace
}  // namespace vorel
