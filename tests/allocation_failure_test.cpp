// What the library promises when memory runs out, checked by failing every allocation an
// operation makes, one at a time, and looking after each failure at what is left: through queries,
// and against the brute-force models where the promise is "as if the operation had not run".
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "gtest/gtest.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/mapping_utilities.h"
#include "modifier_common/vertices_modifier.h"
#include "support/failing_allocator.h"
#include "support/list_entries.h"
#include "support/models.h"

namespace vorel {
namespace {

using testing::add_entry;
using testing::allocation_count;
using testing::EdgeTableModel;
using testing::query;
using testing::sweep_allocation_failures;
using testing::VertexTableModel;
using Indices = std::vector<index_type>;

class Modifier : public VerticesModifier {};

// Expects single queries and one buffer to resolve every index of `indices` alike, a removed vertex
// as `NO_INDEX`: after any failure, the view of the table that single queries read inline must show
// what the table holds. The buffer goes first, so that single queries meet compressed chains, which
// they answer inline.
void expect_single_and_buffer_agree(const VerticesModifier& modifier, const Indices& indices) {
  Indices buffer = indices;
  modifier.updated_vertices(absl::MakeSpan(buffer));
  for (std::size_t i = 0; i < indices.size(); ++i) {
    EXPECT_EQ(modifier.updated_vertex(indices[i]).value_or(NO_INDEX), buffer[i])
        << "index " << indices[i];
  }
}

// The indices `record_chain` records, and a few never recorded.
Indices chain_indices() {
  Indices indices;
  for (index_type v = 0; v <= 12; ++v) indices.push_back(v);
  indices.insert(indices.end(), {20, 40, 41, 50, 4'000'000'000u});
  return indices;
}

// A chain 0 -> 1 -> ... -> 10 -> NO_INDEX: resolving 0 walks eleven entries, which allocates. A
// walk over the table's array alone allocates nothing, so an index far from the others is
// recorded too: the walk then goes through the table's other storage.
void record_chain(Modifier& modifier) {
  for (index_type v = 0; v < 10; ++v) modifier.set_updated_vertex({v + 1, {v}});
  modifier.set_updated_vertex({NO_INDEX, {10}});
  modifier.set_updated_vertex({20, {4'000'000'000u}});
}

// Returns whether resolving `vertex` allocates, that is, whether it still walks a long chain.
bool resolving_allocates(const Modifier& modifier, index_type vertex) {
  const std::size_t before = allocation_count();
  EXPECT_EQ(modifier.updated_vertex(vertex), std::nullopt);
  return allocation_count() != before;
}

TEST(AllocationFailureTest, FailedWalkRewritesNothing) {
  std::optional<Modifier> modifier;
  const std::size_t allocations = sweep_allocation_failures(
      [&] {
        modifier.emplace();
        record_chain(*modifier);
      },
      [&] { (void)modifier->updated_vertex(0); },
      [&] {
        // The chain is as long as before: every entry still walks it, and the answer is unchanged.
        EXPECT_TRUE(resolving_allocates(*modifier, 3));
        EXPECT_TRUE(resolving_allocates(*modifier, 0));
        EXPECT_FALSE(resolving_allocates(*modifier, 0));
        expect_single_and_buffer_agree(*modifier, chain_indices());
      });
  EXPECT_GT(allocations, 0u);
}

TEST(AllocationFailureTest, FailedBufferResolutionKeepsTheRest) {
  std::optional<Modifier> modifier;
  std::vector<index_type> buffer;
  sweep_allocation_failures(
      [&] {
        modifier.emplace();
        record_chain(*modifier);
        modifier->set_updated_vertex({50, {40}});
        buffer = {40, 0, 41};
      },
      [&] { modifier->updated_vertices(absl::MakeSpan(buffer)); },
      [&] {
        EXPECT_EQ(buffer, (std::vector<index_type>{50, 0, 41}));
        expect_single_and_buffer_agree(*modifier, chain_indices());
      });
}

TEST(AllocationFailureTest, FailedRecordKeepsTheIndicesBeforeIt) {
  std::optional<Modifier> modifier;
  const MultiMapping<index_type> merge{100,
                                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  sweep_allocation_failures(
      [&] { modifier.emplace(); }, [&] { modifier->set_updated_vertex(merge); },
      [&] {
        // A prefix of the list is recorded, the rest is not.
        bool recorded = true;
        for (index_type old_index : merge.old_indices) {
          const bool now = modifier->updated_vertex(old_index) == 100u;
          EXPECT_TRUE(recorded || !now) << old_index << " recorded after a gap";
          recorded = now;
        }
        Indices indices(merge.old_indices.begin(), merge.old_indices.end());
        indices.insert(indices.end(), {0, 17, 100});
        expect_single_and_buffer_agree(*modifier, indices);
      });
}

TEST(AllocationFailureTest, FailedReserveLeavesTheTableAsItWas) {
  for (index_type recorded : {0u, 5u, 14u, 30u}) {
    SCOPED_TRACE(recorded);
    std::optional<Modifier> modifier;
    VertexTableModel model;
    for (index_type v = 0; v < recorded; ++v) model.set_updated_vertex({v + 1, {v}});
    const std::size_t allocations = sweep_allocation_failures(
        [&] {
          modifier.emplace();
          for (index_type v = 0; v < recorded; ++v) modifier->set_updated_vertex({v + 1, {v}});
        },
        [&] { modifier->reserve_updated_vertices(1000); },
        [&] {
          for (index_type v = 0; v <= recorded + 1; ++v) {
            EXPECT_EQ(modifier->updated_vertex(v), model.updated_vertex(v)) << v;
          }
          Indices indices;
          for (index_type v = 0; v <= recorded + 1; ++v) indices.push_back(v);
          expect_single_and_buffer_agree(*modifier, indices);
          modifier->set_updated_vertex({9999, {5000}});  // the table still grows
          EXPECT_EQ(modifier->updated_vertex(5000), 9999u);
          indices.push_back(5000);
          expect_single_and_buffer_agree(*modifier, indices);
        });
    EXPECT_GT(allocations, 0u);
  }
}

// After the size hint, recording indices below it can't run out of memory.
TEST(AllocationFailureTest, RecordingBelowTheSizeHintAllocatesNothing) {
  Modifier modifier;
  modifier.reserve_updated_vertices(1000);
  const std::size_t before = allocation_count();
  for (index_type v = 0; v + 1 < 1000; v += 2) modifier.set_updated_vertex({v + 1, {v}});
  modifier.set_updated_vertex({NO_INDEX, {999, 997}});
  EXPECT_EQ(allocation_count(), before);
  EXPECT_EQ(modifier.updated_vertex(0), 1u);
  EXPECT_EQ(modifier.updated_vertex(996), std::nullopt);
}

// Recording one index into tables whose array over the dense indices takes its keys in from the
// hash table, doubles, grows past its double, or is passed by: a failure leaves the table as it
// was. Each table is also built with a far index recorded first, which stays in the hash table when
// the array grows, so that the growth's last allocation, the hash table of the keys left over, is
// failed too. Tables of every size up to a few dozen keys meet the growth wherever the array forms.
TEST(AllocationFailureTest, FailedVertexRecordLeavesTheTableAsItWas) {
  constexpr index_type kFar = 4'000'000'000u;
  struct Case {
    std::string name;
    index_type recorded;  // 0 -> 1 -> ... -> recorded
    index_type record;    // then recorded as merged into 9999
  };
  std::vector<Case> cases = {
      {"keys moved from the hash table into a new array", 7, 7},
      {"the array doubles", 256, 256},
      {"the array grows past its double", 256, 1200},
      {"a huge index beside the array", 256, 0xFFFFFF00u},
      {"an index inside the array", 256, 40},
  };
  for (index_type n = 1; n <= 40; ++n) {
    cases.push_back({"the next of " + std::to_string(n) + " dense indices", n, n});
  }
  for (const bool far : {false, true}) {
    SCOPED_TRACE(far ? "with a far index" : "dense indices only");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::optional<Modifier> modifier;
      VertexTableModel model;
      const auto record_history = [&](auto& table) {
        if (far) table.set_updated_vertex({9998, {kFar}});
        for (index_type v = 0; v < c.recorded; ++v) table.set_updated_vertex({v + 1, {v}});
      };
      record_history(model);
      Indices indices{c.record, kFar, 9998, 9999};
      for (index_type v = 0; v <= c.recorded + 1; ++v) indices.push_back(v);
      sweep_allocation_failures(
          [&] {
            modifier.emplace();
            record_history(*modifier);
          },
          [&] {
            modifier->set_updated_vertex({9999, {c.record}});
          },
          [&] {
            for (index_type v : indices) {
              EXPECT_EQ(modifier->updated_vertex(v), model.updated_vertex(v)) << v;
            }
            expect_single_and_buffer_agree(*modifier, indices);
          });
    }
  }
}

// Indices far beyond the size hint that come in numbers, such as scattered ones, get the room the
// hint announced in one growth of the hash table: a failure leaves the table as it was, and once
// it succeeds, the rest of them allocate nothing.
TEST(AllocationFailureTest, FailedRoomForScatteredIndicesLeavesTheTableAsItWas) {
  constexpr index_type kFar = 1'000'000'000u;
  constexpr index_type kHint = 64;
  std::optional<Modifier> modifier;
  VertexTableModel model;
  for (index_type i = 0; i < 2; ++i) model.set_updated_vertex({i, {kFar + 2 * i}});
  sweep_allocation_failures(
      [&] {
        modifier.emplace();
        modifier->reserve_updated_vertices(kHint);
        for (index_type i = 0; i < 2; ++i) modifier->set_updated_vertex({i, {kFar + 2 * i}});
      },
      [&] { modifier->set_updated_vertex({2, {kFar + 4}}); },
      [&] {
        for (index_type i = 0; i < 3; ++i) {
          EXPECT_EQ(modifier->updated_vertex(kFar + 2 * i), model.updated_vertex(kFar + 2 * i));
        }
        expect_single_and_buffer_agree(*modifier, {kFar, kFar + 1, kFar + 2, kFar + 4, 0, 1, 2});
      });
  const std::size_t before = allocation_count();
  for (index_type i = 3; i < kHint; ++i) modifier->set_updated_vertex({i, {kFar + 2 * i}});
  EXPECT_EQ(allocation_count(), before);
  for (index_type i : {index_type{0}, index_type{2}, kHint - 1}) {
    EXPECT_EQ(modifier->updated_vertex(kFar + 2 * i), i);
  }
}

// --- Edge table
// -----------------------------------------------------------------------------------

class EdgeTable : public EdgesModifier {
 public:
  Indices resolve(index_type edge) const {
    const SmallSet<index_type, 10>& set = updated_edge(edge);
    return {set.begin(), set.end()};
  }
};

using EdgeRecords = std::vector<std::pair<index_type, index_type>>;  // (old edge, new edge)

// Gives the table and the model the same history.
void record(EdgeTable& table, EdgeTableModel& model, const EdgeRecords& records) {
  for (const auto& [old_index, new_index] : records) {
    table.set_updated_edge(Mapping<index_type>{new_index, old_index});
    model.set_updated_edge(old_index, new_index);
  }
}

// Resolves `edges` in the table and in the model and expects the same answers.
void expect_same_answers(const EdgeTable& table, EdgeTableModel& model, const Indices& edges) {
  for (index_type edge : edges) EXPECT_EQ(table.resolve(edge), model.updated_edge(edge)) << edge;
}

TEST(AllocationFailureTest, FailedEdgeRecordLeavesTheTableAsItWas) {
  // Recording a new edge into tables of every size up to a few growths, and an eleventh
  // replacement into a set that holds ten inline.
  struct Case {
    std::string name;
    EdgeRecords history;
    std::pair<index_type, index_type> record;
  };
  std::vector<Case> cases;
  for (index_type size = 0; size < 40; ++size) {
    Case c{"table of " + std::to_string(size) + " entries", {}, {777, 5000}};
    for (index_type e = 0; e < size; ++e) c.history.emplace_back(e, 1000 + e);
    cases.push_back(c);
  }
  Case split{"eleventh replacement", {}, {7, 110}};
  for (index_type e = 100; e < 110; ++e) split.history.emplace_back(7, e);
  cases.push_back(split);
  // Storage of dense keys: an array over them that grows apart, and one-member entries that get a
  // set when a second member comes.
  const auto dense = [](index_type count) {
    EdgeRecords history;
    for (index_type e = 0; e < count; ++e) history.emplace_back(e, 1000 + e);
    return history;
  };
  cases.push_back({"keys moved from the hash table into a new array", dense(7), {7, 5000}});
  cases.push_back({"the array doubles", dense(64), {64, 5000}});
  cases.push_back({"the array grows past its double", dense(64), {300, 5000}});
  cases.push_back({"a huge key beside the array", dense(64), {0xFFFFFF00u, 5000}});
  cases.push_back({"a second member for an entry in the array", dense(16), {3, 5000}});
  cases.push_back({"a second member for a hashed entry", {{7, 100}}, {7, 101}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<EdgeTable> table;
    std::optional<EdgeTableModel> model;
    Indices asked{c.record.first, c.record.second};
    for (const auto& entry : c.history) asked.push_back(entry.first);
    sweep_allocation_failures(
        [&] {
          table.emplace();
          model.emplace();
          record(*table, *model, c.history);
        },
        [&] {
          table->set_updated_edge(Mapping<index_type>{c.record.second, c.record.first});
        },
        [&] { expect_same_answers(*table, *model, asked); });
  }
}

TEST(AllocationFailureTest, FailedEdgeMergeKeepsTheEdgesBeforeIt) {
  std::optional<EdgeTable> table;
  MultiMapping<index_type> merge{1000, {}};
  for (index_type e = 0; e < 40; ++e) merge.old_indices.push_back(e);
  const std::size_t allocations = sweep_allocation_failures(
      [&] { table.emplace(); }, [&] { table->set_updated_edge(merge); },
      [&] {
        bool recorded = true;
        for (index_type e : merge.old_indices) {
          const bool now = table->resolve(e) == Indices{1000};
          EXPECT_TRUE(recorded || now == recorded) << e << " recorded after a gap";
          recorded = now;
        }
      });
  EXPECT_GT(allocations, 0u);
}

TEST(AllocationFailureTest, FailedEdgeResolutionWritesNothingBack) {
  struct Case {
    std::string name;
    EdgeRecords history;
    index_type asked;
    bool allocates = true;  // whether every resolution of this history allocates
  };
  std::vector<Case> cases;
  Case chain{"long chain", {}, 0};
  for (index_type e = 0; e < 20; ++e) chain.history.emplace_back(e, e + 1);
  cases.push_back(chain);
  // Rows of diamonds: every edge of a row is replaced by two of the next, which share their
  // replacements, so that entries are reached many times and the walk's bookkeeping grows.
  Case lattice{"lattice", {}, 0};
  for (index_type row = 0; row < 8; ++row) {
    for (index_type i = 0; i <= row; ++i) {
      const index_type e = row * (row + 1) / 2 + i;
      const index_type below = (row + 1) * (row + 2) / 2 + i;
      lattice.history.emplace_back(e, below);
      lattice.history.emplace_back(e, below + 1);
    }
  }
  cases.push_back(lattice);
  Case wide{"answer of thirty edges", {}, 0};
  for (index_type e = 1; e <= 30; ++e) wide.history.emplace_back(0, e);
  for (index_type e = 1; e <= 30; ++e) wide.history.emplace_back(e, 100 + e);
  cases.push_back(wide);
  // The queried edge's run leads into a branching entry whose answer is too large to copy without
  // allocating, and whose members are chains that a write-back would shorten.
  Case wide_run{"run into a wide answer", {}, 500};
  for (index_type e = 500; e < 506; ++e) wide_run.history.emplace_back(e, e + 1);
  wide_run.history.emplace_back(506, 0);
  for (index_type e = 1; e <= 30; ++e) {
    wide_run.history.emplace_back(0, e);
    wide_run.history.emplace_back(e, 100 + e);
    wide_run.history.emplace_back(100 + e, 200 + e);
  }
  cases.push_back(wide_run);
  Case middle{"chain in the array asked from its middle", {}, 50};
  for (index_type e = 0; e < 100; ++e) middle.history.emplace_back(e, e + 1);
  cases.push_back(middle);
  Case run{"run into a lattice", lattice.history, 500};
  for (index_type e = 500; e < 506; ++e) run.history.emplace_back(e, e + 1);
  run.history.emplace_back(506, 0);
  cases.push_back(run);
  // An edge never recorded gets an entry: into tables of every size up to a few growths.
  for (index_type size = 0; size < 40; ++size) {
    Case fresh{"a new edge into a table of " + std::to_string(size), {}, 777, false};
    for (index_type e = 0; e < size; ++e) fresh.history.emplace_back(e, 1000 + e);
    cases.push_back(fresh);
  }
  Case inside{"a new edge inside the array", {}, 20, false};
  for (index_type e = 0; e < 16; ++e) inside.history.emplace_back(e, 1000 + e);
  cases.push_back(inside);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<EdgeTable> table;
    std::optional<EdgeTableModel> model;
    // After a failure, every entry gains one more replacement: an entry that had been rewritten to
    // its answer would no longer lead through the others, and its answer would show it.
    Indices asked{c.asked};
    EdgeRecords later;
    for (const auto& entry : c.history) {
      asked.push_back(entry.first);
      later.emplace_back(entry.first, 20000 + entry.first);
    }
    const std::size_t allocations = sweep_allocation_failures(
        [&] {
          table.emplace();
          model.emplace();
          record(*table, *model, c.history);
        },
        [&] { (void)table->updated_edge(c.asked); },
        [&] {
          record(*table, *model, later);
          expect_same_answers(*table, *model, asked);
        });
    if (c.allocates) EXPECT_GT(allocations, 0u);
  }
}

// --- Mapping utilities
// ----------------------------------------------------------------------------

using Merges = std::vector<std::pair<index_type, Indices>>;

Merges merges(const std::vector<MultiMapping<index_type>>& mappings) {
  Merges result;
  for (const MultiMapping<index_type>& m : mappings) {
    result.emplace_back(m.new_index, Indices(m.old_indices.begin(), m.old_indices.end()));
  }
  return result;
}

// Six gathered merges whose vertices all go into 900, listing 60 earlier vertices with repeats
// between them: the merged list outgrows the linear search, and the hash set that takes over grows.
// Every seventh entry names another vertex and stays out of the merge.
std::vector<MultiMapping<index_type>> gathered_merges(std::size_t capacity) {
  std::vector<MultiMapping<index_type>> mappings;
  for (index_type k = 0; k < 8; ++k) {
    MultiMapping<index_type> m{k == 6 ? 50u : k, {}};
    m.old_indices.reserve(capacity);
    for (index_type i = 0; i < 12; ++i) m.old_indices.push_back(100 + 10 * k + i);
    mappings.push_back(std::move(m));
  }
  return mappings;
}

const MultiMapping<index_type> kMergeInto900{900, {0, 1, 2, 3, 4, 5, 7}};

TEST(AllocationFailureTest, FailedFoldBeforeRewritingLeavesTheMergesUntouched) {
  // Every list has room for the merged list, so the rewrite allocates nothing and every
  // allocation the fold makes comes before it.
  std::vector<MultiMapping<index_type>> mappings;
  const Merges before = merges(gathered_merges(128));
  const std::size_t allocations =
      sweep_allocation_failures([&] { mappings = gathered_merges(128); },
                                [&] { update_vertex_mappings(mappings, kMergeInto900); },
                                [&] { EXPECT_EQ(merges(mappings), before); });
  EXPECT_GT(allocations, 3u);
  std::vector<MultiMapping<index_type>> expected = gathered_merges(128);
  testing::update_vertex_mappings_model(expected, kMergeInto900);
  EXPECT_EQ(merges(mappings), merges(expected));
}

TEST(AllocationFailureTest, FailedFoldRewritesAPrefixOfTheAffectedEntries) {
  std::vector<MultiMapping<index_type>> mappings;
  const Merges before = merges(gathered_merges(0));
  std::vector<MultiMapping<index_type>> folded = gathered_merges(0);
  testing::update_vertex_mappings_model(folded, kMergeInto900);
  const Merges after = merges(folded);
  sweep_allocation_failures([&] { mappings = gathered_merges(0); },
                            [&] { update_vertex_mappings(mappings, kMergeInto900); },
                            [&] {
                              // In position order: entries rewritten in full, then at most one that
                              // has its new index but still its old list, then untouched ones.
                              // Entries left out of the merge are untouched.
                              const Merges now = merges(mappings);
                              enum { kRewritten, kHalfway, kUntouched } stage = kRewritten;
                              for (std::size_t i = 0; i < now.size(); ++i) {
                                SCOPED_TRACE(i);
                                if (after[i] == before[i]) {
                                  EXPECT_EQ(now[i], before[i]);
                                } else if (now[i] == after[i]) {
                                  EXPECT_EQ(stage, kRewritten);
                                } else if (now[i] == std::pair(after[i].first, before[i].second)) {
                                  EXPECT_EQ(stage, kRewritten);
                                  stage = kHalfway;
                                } else {
                                  EXPECT_EQ(now[i], before[i]);
                                  stage = kUntouched;
                                }
                              }
                            });
}

// --- Constraint lists
// -----------------------------------------------------------------------------

// An empty table: through it, a query answers whether the canonical form of an entry is stored.
class Unchanged : public VerticesModifier {};

// Entry `i` of a list: `i`, `i + 1000`, ... as many indices as the list's entries have. Facets get
// five, more than they keep inline.
template <class List>
constexpr std::size_t kEntrySize = 5;
template <>
constexpr std::size_t kEntrySize<ImmuableVertices> = 1;
template <>
constexpr std::size_t kEntrySize<ImmuableEdges> = 2;
template <>
constexpr std::size_t kEntrySize<ForbiddenEdges> = 2;
template <>
constexpr std::size_t kEntrySize<ForbiddenTriangles> = 3;

template <class List>
Indices entry(index_type i) {
  Indices indices;
  for (index_type k = 0; k < kEntrySize<List>; ++k) indices.push_back(i + 1000 * k);
  return indices;
}

template <class List>
bool stores(const List& list, const Indices& e) {
  return query(list, e, Unchanged());
}

template <class List>
class ListAllocationFailureTest : public ::testing::Test {};
using AllLists = ::testing::Types<ImmuableVertices, ImmuableEdges, ForbiddenEdges,
                                  ForbiddenTriangles, ForbiddenFacets>;
TYPED_TEST_SUITE(ListAllocationFailureTest, AllLists);

TYPED_TEST(ListAllocationFailureTest, FailedAddLeavesTheListUnchanged) {
  // Lists of every size up to a few growths of their storage.
  for (index_type size = 0; size < 40; ++size) {
    SCOPED_TRACE(size);
    std::optional<TypeParam> list;
    sweep_allocation_failures(
        [&] {
          list.emplace();
          for (index_type i = 0; i < size; ++i) add_entry(*list, entry<TypeParam>(i));
        },
        [&] { add_entry(*list, entry<TypeParam>(500)); },
        [&] {
          EXPECT_EQ(list->empty(), size == 0);
          for (index_type i = 0; i < size; ++i) EXPECT_TRUE(stores(*list, entry<TypeParam>(i)));
          EXPECT_FALSE(stores(*list, entry<TypeParam>(500)));
        });
  }
}

TYPED_TEST(ListAllocationFailureTest, FailedUnionKeepsWhatItAppended) {
  std::optional<TypeParam> list;
  TypeParam other;
  for (index_type i = 0; i < 40; ++i) add_entry(other, entry<TypeParam>(i));
  const std::size_t allocations = sweep_allocation_failures(
      [&] {
        list.emplace();
        for (index_type i = 0; i < 40; i += 8) add_entry(*list, entry<TypeParam>(i));
      },
      [&] { list->add(other); },
      [&] {
        // What the list had stays; of the others, a prefix in `other`'s order was appended.
        bool appended = true;
        for (index_type i = 0; i < 40; ++i) {
          const bool now = stores(*list, entry<TypeParam>(i));
          if (i % 8 == 0) {
            EXPECT_TRUE(now) << i;
            continue;
          }
          EXPECT_TRUE(appended || !now) << i << " appended after a gap";
          appended = now;
        }
      });
  EXPECT_GT(allocations, 0u);
}

// A table in which every index of the first 40 entries is at the start of a chain of five
// replacements, so that looking it up walks far enough to allocate: index `v` becomes
// `v + 100000`, then `v + 200000`, and so on, and ends at `v + 500000`.
void record_long_chains(Modifier& modifier, std::size_t entry_size) {
  for (index_type i = 0; i < 40; ++i) {
    for (index_type k = 0; k < entry_size; ++k) {
      const index_type v = i + 1000 * k;
      for (index_type step = 0; step < 5; ++step) {
        modifier.set_updated_vertex({v + 100000 * (step + 1), {v + 100000 * step}});
      }
    }
  }
}

// Every index `record_long_chains` records, and the ends of the chains.
Indices long_chain_indices(std::size_t entry_size) {
  Indices indices;
  for (index_type i = 0; i < 40; ++i) {
    for (index_type k = 0; k < entry_size; ++k) {
      for (index_type step = 0; step <= 5; ++step) indices.push_back(i + 1000 * k + 100000 * step);
    }
  }
  return indices;
}

template <class List>
Indices now(const Indices& e) {
  Indices resolved = e;
  for (index_type& index : resolved) index += 500000;
  return resolved;
}

TYPED_TEST(ListAllocationFailureTest, FailedQueryChangesNothingButItsLookups) {
  std::optional<Modifier> modifier;
  TypeParam list;
  for (index_type i = 0; i < 40; ++i) add_entry(list, entry<TypeParam>(i));
  const std::size_t allocations = sweep_allocation_failures(
      [&] {
        modifier.emplace();
        record_long_chains(*modifier, kEntrySize<TypeParam>);
      },
      [&] { EXPECT_TRUE(query(list, now<TypeParam>(entry<TypeParam>(39)), *modifier)); },
      [&] {
        for (index_type i = 0; i < 40; ++i) EXPECT_TRUE(stores(list, entry<TypeParam>(i)));
        EXPECT_TRUE(query(list, now<TypeParam>(entry<TypeParam>(39)), *modifier));
        EXPECT_TRUE(query(list, entry<TypeParam>(39), *modifier));  // the numbering it was added in
        EXPECT_FALSE(query(list, entry<TypeParam>(500), *modifier));
        expect_single_and_buffer_agree(*modifier, long_chain_indices(kEntrySize<TypeParam>));
      });
  EXPECT_GT(allocations, 0u);
}

// The list is indexed over the table before the chains are recorded, so the failing query brings
// the index up to date from the table's record log: a failure there drops the index, and the next
// query rebuilds it.
TYPED_TEST(ListAllocationFailureTest, FailedIndexUpdateLeavesLaterAnswersExact) {
  std::optional<Modifier> modifier;
  TypeParam list;
  for (index_type i = 0; i < 40; ++i) add_entry(list, entry<TypeParam>(i));
  const std::size_t allocations = sweep_allocation_failures(
      [&] {
        modifier.emplace();
        EXPECT_TRUE(query(list, entry<TypeParam>(39), *modifier));
        record_long_chains(*modifier, kEntrySize<TypeParam>);
      },
      [&] { EXPECT_TRUE(query(list, now<TypeParam>(entry<TypeParam>(39)), *modifier)); },
      [&] {
        EXPECT_TRUE(query(list, now<TypeParam>(entry<TypeParam>(39)), *modifier));
        EXPECT_TRUE(query(list, now<TypeParam>(entry<TypeParam>(3)), *modifier));
        EXPECT_FALSE(query(list, entry<TypeParam>(500), *modifier));
        expect_single_and_buffer_agree(*modifier, long_chain_indices(kEntrySize<TypeParam>));
      });
  EXPECT_GT(allocations, 0u);
}

// Merges that rekey the classes of an index over and over, followed at one query: each rekeying
// files a class under its new key and erases the old one, which leaves tombstones in the classes
// table. At the loads where abseil would grow that table itself rather than clear them in place,
// a failure at any allocation must still leave the list and every later answer exact.
TEST(ListAllocationFailureTest, FailedFollowingOfRekeyingMergesLeavesLaterAnswersExact) {
  for (index_type size : {20u, 26u, 27u, 105u, 110u}) {
    SCOPED_TRACE(size);
    ForbiddenEdges list;
    for (index_type i = 0; i < size; ++i) add_entry(list, {i, 1000 + i});
    std::optional<Modifier> modifier;
    const std::size_t allocations = sweep_allocation_failures(
        [&] {
          modifier.emplace();
          EXPECT_TRUE(query(list, {0, 1000}, *modifier));  // builds the index
          // Vertex 1000 + i goes into 1000: the class of entry i is rekeyed to {i, 1000}.
          for (index_type i = 1; i < size; ++i) modifier->set_updated_vertex({1000, {1000 + i}});
        },
        [&] { EXPECT_TRUE(query(list, {size - 1, 1000}, *modifier)); },
        [&] {
          for (index_type i = 0; i < size; ++i) {
            EXPECT_TRUE(stores(list, {i, 1000 + i})) << i;
            EXPECT_TRUE(query(list, {i, 1000}, *modifier)) << i;
            EXPECT_TRUE(query(list, {1000 + i, i}, *modifier)) << i;
            EXPECT_FALSE(query(list, {i, size + i}, *modifier)) << i;
          }
          EXPECT_FALSE(query(list, {500, 1000}, *modifier));
        });
    EXPECT_GT(allocations, 0u);
  }
}

template <class List>
class PartnersAllocationFailureTest : public ::testing::Test {};
using PartnerLists = ::testing::Types<ForbiddenEdges, ForbiddenTriangles>;
TYPED_TEST_SUITE(PartnersAllocationFailureTest, PartnerLists);

// Returns the partners a visit of `vertex` gives, one after the other, each partner's indices
// ascending and the partners sorted.
template <class List>
Indices partners(const List& list, index_type vertex, const VerticesModifier& modifier) {
  std::vector<Indices> found;
  if constexpr (std::is_same_v<List, ForbiddenEdges>) {
    list.for_each_partner(vertex, modifier, [&](index_type p) {
      found.push_back({p});
      return true;
    });
  } else {
    list.for_each_partner_pair(vertex, modifier, [&](index_type b, index_type c) {
      found.push_back({b, c});
      return true;
    });
  }
  std::sort(found.begin(), found.end());
  Indices flat;
  for (const Indices& p : found) flat.insert(flat.end(), p.begin(), p.end());
  return flat;
}

// The partners of an entry's first vertex when it is the only entry with that vertex: its other
// vertices.
Indices others(Indices e) {
  e.erase(e.begin());
  return e;
}

// A visit builds or brings up to date the same index as a query: a failure anywhere leaves later
// visits and queries exact, and the list as it was. The list is indexed over the table before the
// chains are recorded (`follow`) or only at the visit (`build`).
TYPED_TEST(PartnersAllocationFailureTest, FailedVisitLeavesLaterAnswersExact) {
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "index followed the records" : "index built at the visit");
    std::optional<Modifier> modifier;
    TypeParam list;
    for (index_type i = 0; i < 40; ++i) add_entry(list, entry<TypeParam>(i));
    const index_type asked = now<TypeParam>(entry<TypeParam>(39))[0];
    const std::size_t allocations = sweep_allocation_failures(
        [&] {
          modifier.emplace();
          if (follow) EXPECT_EQ(partners(list, 39, *modifier), others(entry<TypeParam>(39)));
          record_long_chains(*modifier, kEntrySize<TypeParam>);
        },
        [&] {
          EXPECT_EQ(partners(list, asked, *modifier), others(now<TypeParam>(entry<TypeParam>(39))));
        },
        [&] {
          for (index_type i = 0; i < 40; ++i) EXPECT_TRUE(stores(list, entry<TypeParam>(i)));
          EXPECT_EQ(partners(list, asked, *modifier), others(now<TypeParam>(entry<TypeParam>(39))));
          EXPECT_EQ(partners(list, 500003, *modifier), others(now<TypeParam>(entry<TypeParam>(3))));
          EXPECT_EQ(partners(list, 500, *modifier), Indices{});
          EXPECT_TRUE(query(list, now<TypeParam>(entry<TypeParam>(7)), *modifier));
          expect_single_and_buffer_agree(*modifier, long_chain_indices(kEntrySize<TypeParam>));
        });
    EXPECT_GT(allocations, 0u);
  }
}

// Once the index is up to date, a visit allocates nothing, whatever it visits.
TYPED_TEST(PartnersAllocationFailureTest, VisitOfAnIndexUpToDateAllocatesNothing) {
  Modifier modifier;
  TypeParam list;
  for (index_type i = 0; i < 40; ++i) add_entry(list, entry<TypeParam>(i));
  modifier.set_updated_vertex({7, {1000 + 3}});  // entry 3 {3, 1003, ...} now has vertex 7 too
  EXPECT_TRUE(query(list, entry<TypeParam>(0), modifier));  // builds the index
  const std::pair<index_type, int> expected_calls[] = {{3, 1}, {7, 2}, {500, 0}};
  for (const auto& [vertex, expected] : expected_calls) {
    int calls = 0;
    const std::size_t before = allocation_count();
    if constexpr (std::is_same_v<TypeParam, ForbiddenEdges>) {
      list.for_each_partner(vertex, modifier, [&](index_type) { return ++calls > 0; });
    } else {
      list.for_each_partner_pair(vertex, modifier,
                                 [&](index_type, index_type) { return ++calls > 0; });
    }
    EXPECT_EQ(allocation_count(), before) << vertex;
    EXPECT_EQ(calls, expected) << vertex;
  }
}

template <class List>
class FilterAllocationFailureTest : public ::testing::Test {};
using FilteredLists = ::testing::Types<ForbiddenEdges, ForbiddenTriangles, ForbiddenFacets>;
TYPED_TEST_SUITE(FilterAllocationFailureTest, FilteredLists);

TYPED_TEST(FilterAllocationFailureTest, FailedFilterLeavesTheListUnchanged) {
  // The marks are allocated first, then the lookups of the first entries walk long chains. Had it
  // run through, the filter would remove entry 7 and the entries with a removed vertex.
  std::optional<Modifier> modifier;
  std::optional<TypeParam> list;
  const index_type doomed = entry<TypeParam>(7).back() + 500000;
  const std::size_t allocations = sweep_allocation_failures(
      [&] {
        modifier.emplace();
        record_long_chains(*modifier, kEntrySize<TypeParam>);
        for (index_type i = 30; i < 40; ++i) {
          modifier->set_updated_vertex({NO_INDEX, {now<TypeParam>(entry<TypeParam>(i))[0]}});
        }
        list.emplace();
        for (index_type i = 0; i < 40; ++i) add_entry(*list, entry<TypeParam>(i));
      },
      [&] { list->filter(doomed, *modifier); },
      [&] {
        for (index_type i = 0; i < 40; ++i) EXPECT_TRUE(stores(*list, entry<TypeParam>(i))) << i;
        expect_single_and_buffer_agree(*modifier, long_chain_indices(kEntrySize<TypeParam>));
      });
  EXPECT_GT(allocations, 1u);
  for (index_type i = 0; i < 40; ++i) {
    EXPECT_EQ(stores(*list, entry<TypeParam>(i)), i != 7 && i < 30) << i;
  }
}

// --- Constraint bundle
// ----------------------------------------------------------------------------

TEST(AllocationFailureTest, FailedBundleConstructionLeaksNothing) {
  using Bundle = ConstraintModifier::CommonConstraints;
  std::optional<Bundle> bundle;
  const std::size_t allocations = sweep_allocation_failures(
      [&] { bundle.reset(); },
      [&] { bundle.emplace(ConstraintModifier::BORDER_CONSTRAINT::KEEP_EDGES); },
      [&] { EXPECT_FALSE(bundle.has_value()); });
  EXPECT_EQ(allocations, 3u);
}

TEST(AllocationFailureTest, FailedBundleMergeKeepsTheUnionsBeforeIt) {
  using Bundle = ConstraintModifier::CommonConstraints;
  std::optional<Bundle> bundle;
  Bundle other(ConstraintModifier::BORDER_CONSTRAINT::NONE);
  for (index_type i = 0; i < 20; ++i) {
    other.immuable_vertices.add(i);
    other.immuable_edges.add({i, i + 1000});
    other.forbidden_edges.add({i, i + 2000});
  }
  // How far the union of one list went: 2 all of `other` is there, 1 some, 0 none.
  const auto progress = [](auto&& stored) {
    std::size_t count = 0;
    for (index_type i = 0; i < 20; ++i) count += stored(i) ? 1 : 0;
    return count == 20 ? 2 : count > 0 ? 1 : 0;
  };
  const std::size_t allocations = sweep_allocation_failures(
      [&] { bundle.emplace(ConstraintModifier::BORDER_CONSTRAINT::KEEP_VERTICES); },
      [&] { bundle->add_constraints(other); },
      [&] {
        const Unchanged unchanged;
        const int vertices = progress(
            [&](index_type i) { return bundle->immuable_vertices.is_immuable(i, unchanged); });
        const int immuable = progress([&](index_type i) {
          return bundle->immuable_edges.is_immuable({i, i + 1000}, unchanged);
        });
        const int forbidden = progress([&](index_type i) {
          return bundle->forbidden_edges.is_forbidden({i, i + 2000}, unchanged);
        });
        // The lists merge in order: one that failed stops the ones after it.
        EXPECT_LT(forbidden, 2);
        EXPECT_TRUE(vertices == 2 || (immuable == 0 && forbidden == 0));
        EXPECT_TRUE(immuable == 2 || forbidden == 0);
        EXPECT_EQ(bundle->border_constraint, ConstraintModifier::BORDER_CONSTRAINT::KEEP_VERTICES);
      });
  EXPECT_GT(allocations, 2u);
}

}  // namespace
}  // namespace vorel
