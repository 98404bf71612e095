#include "modifier_common/vertices_modifier.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "support/models.h"

namespace vorel {
namespace {

// A concrete modifier: the base class's constructors and cleaning are protected.
class Modifier : public VerticesModifier {
 public:
  Modifier() = default;
  Modifier(Modifier&&) = default;
  Modifier& operator=(Modifier&&) = default;

  void merge(index_type into, std::initializer_list<index_type> old_indices) {
    set_updated_vertex({into, old_indices});
  }
  void remove(index_type vertex) { merge(NO_INDEX, {vertex}); }
  using VerticesModifier::clean_vertices_modifier;
  using VerticesModifier::vertices_clean_stamp;
};

constexpr std::optional<index_type> kRemoved = std::nullopt;

struct Record {
  index_type new_index;
  std::vector<index_type> old_indices;
};

struct Query {
  index_type vertex;
  std::optional<index_type> expected;
};

struct ResolveCase {
  const char* name;
  std::vector<Record> records;
  // Asked in order, and all of them once more: a second query runs on compressed chains.
  std::vector<Query> queries;
};

TEST(VerticesModifierTest, ResolvesRecordedHistories) {
  const ResolveCase cases[] = {
      {"nothing recorded", {}, {{4, 4}, {0, 0}}},
      {"never recorded NO_INDEX is itself", {}, {{NO_INDEX, NO_INDEX}}},
      {"merge", {{7, {3, 5}}}, {{3, 7}, {5, 7}, {7, 7}, {4, 4}}},
      {"merge then removal",
       {{7, {3, 5}}, {NO_INDEX, {7}}},
       {{3, kRemoved}, {7, kRemoved}, {5, kRemoved}, {4, 4}}},
      {"chain", {{2, {1}}, {3, {2}}, {4, {3}}}, {{1, 4}, {2, 4}, {3, 4}, {4, 4}}},
      {"chain asked from its middle", {{2, {1}}, {3, {2}}, {4, {3}}}, {{2, 4}, {1, 4}}},
      {"long chain",
       {{2, {1}}, {3, {2}}, {4, {3}}, {5, {4}}, {6, {5}}, {7, {6}}},
       {{1, 7}, {4, 7}, {6, 7}}},
      {"later record wins", {{7, {3}}, {9, {3}}}, {{3, 9}}},
      {"repeated old index", {{7, {3, 3}}}, {{3, 7}}},
      {"empty record", {{7, {}}}, {{7, 7}}},
      {"recorded NO_INDEX continues the walk",
       {{NO_INDEX, {7}}, {5, {NO_INDEX}}},
       {{7, 5}, {NO_INDEX, 5}}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    for (const Record& record : c.records) {
      modifier.set_updated_vertex(
          {record.new_index, {record.old_indices.begin(), record.old_indices.end()}});
    }
    for (int round = 0; round < 2; ++round) {
      for (const Query& query : c.queries) {
        SCOPED_TRACE(query.vertex);
        EXPECT_EQ(modifier.updated_vertex(query.vertex), query.expected);
      }
    }

    // The whole buffer at once gives the same answers, removed vertices as NO_INDEX.
    Modifier batch;
    for (const Record& record : c.records) {
      batch.set_updated_vertex(
          {record.new_index, {record.old_indices.begin(), record.old_indices.end()}});
    }
    std::vector<index_type> buffer;
    for (const Query& query : c.queries) buffer.push_back(query.vertex);
    batch.updated_vertices(absl::MakeSpan(buffer));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      EXPECT_EQ(buffer[i], c.queries[i].expected.value_or(NO_INDEX)) << "buffer position " << i;
    }
  }
}

// Random forests of merges and removals, resolved one by one and as whole buffers (long enough for
// the look-ahead to matter), interleaved with more records: both ways agree at every step.
TEST(VerticesModifierTest, BufferResolutionAgreesWithSingleQueries) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    Modifier single, batch;
    batch.reserve_updated_vertices(static_cast<std::size_t>(trial) * 10);
    constexpr index_type kVertices = 200;
    std::vector<index_type> alive(kVertices);
    for (index_type v = 0; v < kVertices; ++v) alive[v] = v;
    while (alive.size() > 20) {
      for (int step = 0; step < 30 && alive.size() > 20; ++step) {
        const std::size_t slot = random() % alive.size();
        const index_type gone = alive[slot];
        alive[slot] = alive.back();
        alive.pop_back();
        const index_type into = random() % 8 == 0 ? NO_INDEX : alive[random() % alive.size()];
        single.set_updated_vertex({into, {gone}});
        batch.set_updated_vertex({into, {gone}});
      }
      std::vector<index_type> buffer(300);
      for (index_type& index : buffer) index = random() % (kVertices + 5);
      std::vector<index_type> expected;
      for (index_type index : buffer)
        expected.push_back(single.updated_vertex(index).value_or(NO_INDEX));
      batch.updated_vertices(absl::MakeSpan(buffer));
      EXPECT_EQ(buffer, expected);
    }
  }
}

// A client's plain vector resolves in place as the same indices would through a span: merges,
// a chain, a removal and indices never recorded, long enough for the look-ahead, and an empty one.
TEST(VerticesModifierTest, PlainVectorResolvesLikeASpan) {
  Modifier through_vector, through_span;
  for (Modifier* modifier : {&through_vector, &through_span}) {
    modifier->merge(7, {3, 5});
    modifier->merge(8, {7});
    modifier->merge(9, {8});
    modifier->remove(2);
  }
  std::vector<index_type> vertices;
  for (int round = 0; round < 5; ++round) {
    for (index_type vertex : {3u, 0u, 5u, 2u, 8u, 9u, 11u, NO_INDEX}) vertices.push_back(vertex);
  }
  std::vector<index_type> expected = vertices;
  through_span.updated_vertices(absl::MakeSpan(expected));
  ASSERT_EQ(expected[0], 9u);
  ASSERT_EQ(expected[3], NO_INDEX);

  through_vector.updated_vertices(vertices);
  EXPECT_EQ(vertices, expected);
  std::vector<index_type> empty;
  through_vector.updated_vertices(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(VerticesModifierTest, QueriesDoNotRecordAndCompressionKeepsLaterRecordsVisible) {
  Modifier modifier;
  for (index_type vertex = 0; vertex < 100; ++vertex)
    EXPECT_EQ(modifier.updated_vertex(vertex), vertex);

  // 3 and 7 are compressed to NO_INDEX by the first query; 5 is only rewritten when asked.
  modifier.merge(7, {3, 5});
  modifier.remove(7);
  EXPECT_EQ(modifier.updated_vertex(3), kRemoved);
  modifier.merge(9, {8});
  EXPECT_EQ(modifier.updated_vertex(5), kRemoved);
  EXPECT_EQ(modifier.updated_vertex(8), 9u);

  // A compressed entry still sees what is recorded after it.
  Modifier chain;
  chain.merge(2, {1});
  chain.merge(3, {2});
  EXPECT_EQ(chain.updated_vertex(1), 3u);
  chain.merge(4, {3});
  EXPECT_EQ(chain.updated_vertex(1), 4u);
  EXPECT_EQ(chain.updated_vertex(2), 4u);
}

// Where a fresh table keeps the keys of a case: a handful of keys stay hashed, while a size hint or
// hundreds of dense keys give an array, which has its own walk and its own buffer path. The dense
// keys (30 and up) lead to indices no case records or asks.
struct Storage {
  const char* name;
  std::size_t hint;
  index_type dense_keys;
};
constexpr Storage kStorages[] = {
    {"a few hashed keys", 0, 0},
    {"an array from a size hint", 1000, 0},
    {"an array of dense keys", 0, 600},
};

void prepare(Modifier& modifier, const Storage& storage) {
  modifier.reserve_updated_vertices(storage.hint);
  for (index_type key = 30; key < 30 + storage.dense_keys; ++key) {
    modifier.merge(key + 10000, {key});
  }
}

// A walk rewrites every entry it passes, the queried one included, to the chain's end; an entry no
// walk passed keeps its record. Recording an index again makes the difference visible: an entry
// rewritten past it no longer sees the new record, one that was not still does. Asked one by one
// and through buffers, on every storage.
TEST(VerticesModifierTest, CompressionShowsAfterRecordingAnIndexAgain) {
  struct Step {
    bool ask;
    index_type vertex;  // asked, or the new index of a record
    std::vector<index_type> old_indices;
    std::optional<index_type> expected;
  };
  auto record = [](index_type new_index, std::vector<index_type> old_indices) {
    return Step{false, new_index, std::move(old_indices), std::nullopt};
  };
  auto ask = [](index_type vertex, std::optional<index_type> expected) {
    return Step{true, vertex, {}, expected};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the queried entry is rewritten",
       {record(5, {3}), record(7, {5}), ask(3, 7), record(11, {5}), ask(3, 7), ask(5, 11)}},
      {"an entry never walked sees the new record",
       {record(5, {3}), record(7, {5}), record(11, {5}), ask(3, 11)}},
      {"asking the middle leaves the start alone",
       {record(5, {3}), record(7, {5}), ask(5, 7), record(11, {5}), ask(3, 11)}},
      {"every entry passed is rewritten",
       {record(2, {1}), record(3, {2}), record(4, {3}), record(5, {4}), ask(1, 5), record(20, {4}),
        ask(1, 5), ask(2, 5), ask(3, 5), ask(4, 20)}},
      {"a walk from the middle rewrites from there on",
       {record(2, {1}), record(3, {2}), record(4, {3}), record(5, {4}), ask(3, 5), record(20, {4}),
        ask(1, 5), ask(2, 5), ask(4, 20)}},
      {"a removal recorded again",
       {record(NO_INDEX, {8}), record(8, {6}), ask(6, kRemoved), record(9, {8}), ask(6, kRemoved),
        ask(8, 9)}},
      {"the end recorded later is still seen",
       {record(5, {3}), record(7, {5}), ask(3, 7), record(11, {7}), record(13, {5}), ask(3, 11)}},
      {"a single step has nothing to rewrite",
       {record(5, {3}), ask(3, 5), record(9, {3}), ask(3, 9)}},
      {"a rewritten queried entry recorded again",
       {record(5, {3}), record(7, {5}), ask(3, 7), record(11, {3}), ask(3, 11), ask(5, 7)}},
  };
  for (const Storage& storage : kStorages) {
    SCOPED_TRACE(storage.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (const bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "asked through buffers" : "asked one by one");
        Modifier modifier;
        prepare(modifier, storage);
        for (const Step& step : c.steps) {
          if (!step.ask) {
            modifier.set_updated_vertex(
                {step.vertex, {step.old_indices.begin(), step.old_indices.end()}});
            continue;
          }
          SCOPED_TRACE(step.vertex);
          if (buffers) {
            // Amid indices never recorded, long enough for the look-ahead.
            std::vector<index_type> buffer(40);
            for (index_type i = 0; i < buffer.size(); ++i) {
              buffer[i] = i == 20 ? step.vertex : 900 + i;
            }
            modifier.updated_vertices(absl::MakeSpan(buffer));
            for (index_type i = 0; i < buffer.size(); ++i) {
              EXPECT_EQ(buffer[i], i == 20 ? step.expected.value_or(NO_INDEX) : 900 + i) << i;
            }
          } else {
            EXPECT_EQ(modifier.updated_vertex(step.vertex), step.expected);
          }
        }
      }
    }
  }
}

// Random merges and removals that record indices again, resolved between them through whole
// buffers and one index at a time: once an index is recorded again, answers depend on the chains
// earlier walks compressed, and a buffer compresses exactly as single queries of its indices in
// order would. Both tables must give the model's answers, which compresses as documented, at every
// step. Every record leads to larger ids, so no record closes a cycle; each storage spreads the
// ids its own way.
TEST(VerticesModifierTest, RecordingAgainBetweenResolutionsFollowsTheCompressedChains) {
  constexpr index_type kIds = 200;  // id kIds stands for NO_INDEX
  struct Spread {
    const char* name;
    std::size_t hint;
    index_type (*index)(index_type id);
  };
  const Spread spreads[] = {
      {"dense", 0, [](index_type id) { return id; }},
      {"dense under a size hint", 256, [](index_type id) { return id; }},
      {"scattered", 0, [](index_type id) { return id * 2654435761u; }},
      {"dense and one far", 0, [](index_type id) { return id == 0 ? 4'000'000'000u : id; }},
  };
  for (const Spread& spread : spreads) {
    SCOPED_TRACE(spread.name);
    const auto index = [&](index_type id) { return id == kIds ? NO_INDEX : spread.index(id); };
    std::mt19937 random(19);
    Modifier single, batch;
    single.reserve_updated_vertices(spread.hint);
    batch.reserve_updated_vertices(spread.hint);
    testing::VertexTableModel model;
    for (int round = 0; round < 60; ++round) {
      for (int step = 0; step < 20; ++step) {
        const index_type first = random() % (kIds - 1);
        const index_type second = random() % 4 == 0 ? random() % (kIds - 1) : first;
        const index_type into =
            std::max(first, second) + 1 + random() % (kIds - std::max(first, second));
        const MultiMapping<index_type> mapping{index(into), {index(first), index(second)}};
        single.set_updated_vertex(mapping);
        batch.set_updated_vertex(mapping);
        model.set_updated_vertex(mapping);
      }
      std::vector<index_type> buffer(48);
      for (index_type& entry : buffer) entry = index(random() % kIds);
      std::vector<index_type> expected;
      for (index_type entry : buffer) expected.push_back(model.resolve(entry).value_or(NO_INDEX));
      std::vector<index_type> one_by_one;
      for (index_type entry : buffer) {
        one_by_one.push_back(single.updated_vertex(entry).value_or(NO_INDEX));
      }
      batch.updated_vertices(absl::MakeSpan(buffer));
      ASSERT_EQ(one_by_one, expected) << "round " << round;
      ASSERT_EQ(buffer, expected) << "round " << round;
    }
  }
}

TEST(VerticesModifierTest, CleaningForgetsEverythingAndAdvancesTheStamp) {
  Modifier modifier;
  EXPECT_EQ(modifier.vertices_clean_stamp(), 0u);
  modifier.clean_vertices_modifier();
  EXPECT_EQ(modifier.vertices_clean_stamp(), 1u);
  modifier.merge(7, {3});
  modifier.remove(4);
  modifier.clean_vertices_modifier();
  EXPECT_EQ(modifier.vertices_clean_stamp(), 2u);
  EXPECT_EQ(modifier.updated_vertex(3), 3u);
  EXPECT_EQ(modifier.updated_vertex(4), 4u);
}

TEST(VerticesModifierTest, MovesHandOverTheTable) {
  Modifier source;
  source.merge(7, {3});
  source.clean_vertices_modifier();
  source.merge(9, {4});

  Modifier moved(std::move(source));
  EXPECT_EQ(moved.updated_vertex(4), 9u);
  EXPECT_EQ(moved.vertices_clean_stamp(), 1u);

  // A moved-from object can be assigned to and then used again.
  source = Modifier();
  EXPECT_EQ(source.updated_vertex(4), 4u);

  Modifier target;
  target.merge(1, {2});
  target = std::move(moved);
  EXPECT_EQ(target.updated_vertex(4), 9u);
  EXPECT_EQ(target.updated_vertex(2), 2u);

  Modifier& alias = target;
  target = std::move(alias);
  EXPECT_EQ(target.updated_vertex(4), 9u);
  // `moved` is destroyed moved-from at the end of the scope.
}

// Lookups answer from the table's array where they can: every change of its storage (the array
// forming and growing, a key beyond it, cleaning, a size hint, a move) must show in the answers.
TEST(VerticesModifierTest, AnswersFollowTheStorageAsItChanges) {
  constexpr index_type kFar = 4'000'000'000u;
  constexpr index_type kRecorded = 2000;
  // Every even index below kRecorded merged into `vertex + even_shift`, 6 removed, and every odd
  // one into `vertex + odd_shift` (0: not recorded).
  const auto expect_answers = [](const VerticesModifier& modifier, index_type even_shift,
                                 index_type odd_shift, const char* phase) {
    SCOPED_TRACE(phase);
    for (index_type vertex = 0; vertex < kRecorded + 100; ++vertex) {
      const std::optional<index_type> expected = vertex >= kRecorded ? std::optional(vertex)
                                                 : vertex == 6       ? kRemoved
                                                 : vertex % 2 == 0   ? vertex + even_shift
                                                                     : vertex + odd_shift;
      ASSERT_EQ(modifier.updated_vertex(vertex), expected) << vertex;
      ASSERT_EQ(modifier.updated_vertex(vertex), expected) << vertex << ", asked again";
    }
  };
  // Enough merges to fill an array.
  Modifier modifier;
  for (index_type vertex = 0; vertex < kRecorded; vertex += 2) modifier.merge(vertex + 1, {vertex});
  modifier.remove(6);
  expect_answers(modifier, 1, 0, "array");

  // The odd ones then merged on: the first answer for an even one walks, the next is inline.
  for (index_type vertex = 1; vertex < kRecorded; vertex += 2) {
    modifier.merge(vertex + kRecorded, {vertex});
  }
  expect_answers(modifier, kRecorded + 1, kRecorded, "chains");

  modifier.merge(5, {kFar});
  EXPECT_EQ(modifier.updated_vertex(kFar), kRecorded + 5);
  expect_answers(modifier, kRecorded + 1, kRecorded, "a key beyond the array");

  Modifier moved(std::move(modifier));
  expect_answers(moved, kRecorded + 1, kRecorded, "moved");
  Modifier assigned;
  assigned = std::move(moved);
  expect_answers(assigned, kRecorded + 1, kRecorded, "assigned");

  assigned.clean_vertices_modifier();
  EXPECT_EQ(assigned.updated_vertex(kFar), kFar);
  for (index_type vertex = 0; vertex < kRecorded; vertex += 2) assigned.merge(vertex + 7, {vertex});
  assigned.remove(6);
  expect_answers(assigned, 7, 0, "recorded again after cleaning");

  assigned.reserve_updated_vertices(100'000);
  assigned.merge(90'000, {99'998});
  EXPECT_EQ(assigned.updated_vertex(99'998), 90'000u);
  expect_answers(assigned, 7, 0, "after a size hint");
}

TEST(VerticesModifierTest, CycleThrowsInsteadOfHanging) {
  struct CycleCase {
    const char* name;
    std::vector<Record> records;
    index_type query;
    Record repair;  // breaks the cycle
    std::optional<index_type> expected_after_repair;
  };
  const CycleCase cases[] = {
      {"two entries", {{8, {7}}, {7, {8}}}, 7, {5, {8}}, 5},
      {"cycle behind a chain",
       {{2, {1}}, {3, {2}}, {4, {3}}, {2, {4}}},
       1,
       {NO_INDEX, {4}},
       kRemoved},
      {"cycle among unrelated entries",
       {{8, {7}}, {7, {8}}, {20, {10, 11, 12, 13}}},
       8,
       {6, {7}},
       6},
      // Enough entries for the table to keep them in an array, which is walked in its own way.
      {"cycle behind a chain, among many entries",
       {{2, {1}}, {3, {2}}, {4, {3}}, {2, {4}}, {50, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39}}},
       1,
       {NO_INDEX, {4}},
       kRemoved},
  };
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    for (const Record& record : c.records) {
      modifier.set_updated_vertex(
          {record.new_index, {record.old_indices.begin(), record.old_indices.end()}});
    }
    EXPECT_THROW(modifier.updated_vertex(c.query), std::logic_error);
    EXPECT_THROW(modifier.updated_vertex(c.query), std::logic_error);
    // A buffer is resolved up to the cycle and left as it was from there on.
    std::vector<index_type> buffer{100, 101, c.query, 102};
    modifier.set_updated_vertex({200, {100, 102}});
    EXPECT_THROW(modifier.updated_vertices(absl::MakeSpan(buffer)), std::logic_error);
    EXPECT_EQ(buffer, (std::vector<index_type>{200, 101, c.query, 102}));
    modifier.set_updated_vertex(
        {c.repair.new_index, {c.repair.old_indices.begin(), c.repair.old_indices.end()}});
    EXPECT_EQ(modifier.updated_vertex(c.query), c.expected_after_repair);
  }
}

// An index recorded as its own replacement is refused before anything is recorded, whether the
// index would go into the array or be hashed, alone or among others.
TEST(VerticesModifierTest, SelfRecordIsRefusedAndRecordsNothing) {
  struct Case {
    const char* name;
    bool array;  // whether the table keeps its records in an array
    Record record;
  };
  const Case cases[] = {
      {"alone", false, {7, {7}}},
      {"alone, in the array", true, {7, {7}}},
      {"among others", false, {9, {3, 9, 4}}},
      {"among others, in the array", true, {9, {3, 9, 4}}},
      {"far beyond the array", true, {4000000000u, {4000000000u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    if (c.array) modifier.reserve_updated_vertices(1000);
    modifier.merge(5, {7});
    EXPECT_THROW(modifier.set_updated_vertex(
                     {c.record.new_index, {c.record.old_indices.begin(), c.record.old_indices.end()}}),
                 std::invalid_argument);
    for (index_type index : {3u, 4u, 9u, 4000000000u}) EXPECT_EQ(modifier.updated_vertex(index), index);
    EXPECT_EQ(modifier.updated_vertex(7), 5u);
    std::vector<index_type> buffer{3, 4, 7, 9};
    modifier.updated_vertices(buffer);
    EXPECT_EQ(buffer, (std::vector<index_type>{3, 4, 5, 9}));
  }
}

}  // namespace
}  // namespace vorel
