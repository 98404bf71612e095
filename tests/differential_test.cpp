// The library against brute-force models, on seeded random sequences of every operation: records,
// resolutions, constraint lists and bundles, moves, cleaning and the mapping functions. The
// sequences are decoded by the same code the fuzzer uses; a mismatch names the seed and the
// operations that led to it.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/mapping.h"
#include "support/models.h"
#include "support/operations.h"

namespace vorel {
namespace {

using testing::ConstraintListModel;
using testing::EdgeTableModel;
using testing::EntryKind;
using testing::RandomSource;
using testing::run_sequence;
using testing::SequenceOptions;
using testing::VertexTableModel;

// Runs seeded operation sequences through run_sequence, then pins the reference models to
// hand-written answers, since agreement with a wrong model would prove nothing. Each sweep row
// becomes a run of consecutive seeds; a seed and a byte count make a RandomSource, and a returned
// text means disagreement. The later tests drive the models without the library. Their steps
// depend on order, because an edge query can fix answers that later records no longer change.
struct SweepCase {
  const char* name;
  bool cycles;
  bool index_every_list;
  // Ranges must stay disjoint so that a reported seed points to one row: the first covers 0 to
  // 399, the second 100000 to 100059. Replaying a seed also needs that row's byte count and both
  // flags.
  std::uint32_t first_seed;
  std::uint32_t seeds;
  std::size_t bytes;  // about three bytes per operation
};

TEST(DifferentialTest, LibraryAgreesWithModels) {
  const SweepCase cases[] = {
      {"short sequences", false, false, 0, 400, 240},
      {"long sequences", false, false, 100000, 60, 4000},
      {"histories with cycles", true, false, 200000, 200, 600},
      {"short sequences, every list indexed", false, true, 300000, 400, 240},
      {"long sequences, every list indexed", false, true, 400000, 60, 4000},
      {"histories with cycles, every list indexed", true, true, 500000, 200, 600},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t seed = c.first_seed; seed < c.first_seed + c.seeds; ++seed) {
      RandomSource source(seed, c.bytes);
      SequenceOptions options;
      options.cycles = c.cycles;
      options.index_every_list = c.index_every_list;
      const std::optional<std::string> mismatch = run_sequence(source, options);
      // The first mismatch ends the whole test, later rows included. The optional is dereferenced
      // only when the assertion fails, so it holds a value there.
      ASSERT_FALSE(mismatch.has_value()) << "seed " << seed << ": " << *mismatch;
    }
  }
}

// The models are the reference: they must themselves give the documented answers.

using Indices = std::vector<index_type>;

TEST(DifferentialTest, VertexModelFollowsChainsAndDetectsCycles) {
  VertexTableModel model;
  model.set_updated_vertex({7, {3, 5}});
  model.set_updated_vertex({NO_INDEX, {7}});
  // 3 leads to 7 and 7 to NO_INDEX, so the chain ends in no vertex. Asking for NO_INDEX itself,
  // below, still returns it as a value.
  EXPECT_EQ(model.updated_vertex(3), std::nullopt);
  EXPECT_EQ(model.updated_vertex(4), 4u);
  EXPECT_EQ(model.updated_vertex(NO_INDEX), NO_INDEX);
  // NO_INDEX can be replaced like any other index, which extends finished chains: 5 now goes to 7,
  // NO_INDEX, then 2.
  model.set_updated_vertex({2, {NO_INDEX}});
  EXPECT_EQ(model.updated_vertex(5), 2u);
  model.set_updated_vertex({3, {2}});
  // 2 to 3 closes the loop 3, 7, NO_INDEX, 2. Vertex 5 is outside it but leads into it, so its
  // query throws too, while the unrelated 9 still resolves.
  EXPECT_THROW((void)model.updated_vertex(5), std::logic_error);
  EXPECT_EQ(model.updated_vertex(9), 9u);
}

TEST(DifferentialTest, EdgeModelGivesTheDocumentedAnswers) {
  struct Step {
    index_type old_index;  // NO_INDEX: a query of `new_index`
    index_type new_index;
    Indices expected;
  };
  auto query = [](index_type edge, Indices expected) { return Step{NO_INDEX, edge, expected}; };
  auto record = [](index_type old_index, index_type new_index) {
    return Step{old_index, new_index, {}};
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Queries store results. In the chain case, asking 7 also settles 8 at 10, so the later record 9
  // to 30 shows only from 9. In the last case the run from 1 stops at the branching 3: 1 keeps {4,
  // 5}, but 2 still leads to 3 and sees the added 6.
  const Case cases[] = {
      {"never recorded", {query(7, {7}), query(7, {7})}},
      {"chain, then a later record is hidden from its start",
       {record(7, 8), record(8, 9), record(9, 10), query(7, {10}), record(9, 30), query(8, {10}),
        query(9, {10, 30}), query(7, {10})}},
      {"split in recording order", {record(7, 9), record(7, 8), query(7, {9, 8})}},
      {"depth first",
       {record(1, 3), record(1, 2), record(3, 6), record(3, 5), query(1, {6, 5, 2})}},
      {"diamond", {record(1, 2), record(1, 3), record(2, 4), record(3, 4), query(1, {4})}},
      {"asked, then replaced", {query(7, {7}), record(7, 8), query(7, {8}), query(7, {8})}},
      {"branching inner entries keep their own answers",
       {record(1, 2), record(1, 3), record(2, 4), record(4, 5), record(4, 6), query(1, {5, 6, 3}),
        record(4, 7), query(2, {5, 6, 7}), query(1, {5, 6, 3})}},
      {"a run into a branching entry stores that entry",
       {record(1, 2), record(2, 3), record(3, 4), record(3, 5), query(1, {4, 5}), record(3, 6),
        query(2, {4, 5, 6}), query(1, {4, 5})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh model per case keeps stored answers from leaking between cases; within a case the
    // steps must share it.
    EdgeTableModel model;
    for (const Step& step : c.steps) {
      if (step.old_index != NO_INDEX) {
        model.set_updated_edge(step.old_index, step.new_index);
      } else {
        SCOPED_TRACE(step.new_index);
        EXPECT_EQ(model.updated_edge(step.new_index), step.expected);
      }
    }
  }
}

TEST(DifferentialTest, EdgeModelDetectsCycles) {
  EdgeTableModel model;
  model.set_updated_edge(7, 8);
  // An edge recorded onto itself does not count as a cycle. 8 to 7 does, because 7 already leads
  // to 8.
  EXPECT_FALSE(model.would_close_cycle(8, 8));
  EXPECT_TRUE(model.would_close_cycle(8, 7));
  // Recording does not refuse the cycle; the query that walks it throws.
  model.set_updated_edge(8, 7);
  EXPECT_THROW((void)model.updated_edge(7), std::logic_error);
}

TEST(DifferentialTest, ListModelCanonicalFormsAndScans) {
  struct Case {
    EntryKind kind;
    Indices entry;
    Indices canonical;
  };
  // Facets start at the first occurrence of the smallest index and run towards its smaller
  // neighbour: in {1, 3, 4, 1, 2} the leading 1 has neighbours 3 and 2, giving 1, 2, 1, 4, 3.
  // NO_INDEX sorts last.
  const Case cases[] = {
      {EntryKind::kEdge, {7, 3}, {3, 7}},
      {EntryKind::kTriangle, {3, 5, 3}, {3, 3, 5}},
      {EntryKind::kFacet, {2, 9, 1, 5}, {1, 5, 2, 9}},
      {EntryKind::kFacet, {5, 1, 9, 2}, {1, 5, 2, 9}},
      {EntryKind::kFacet, {1, 3, 4, 1, 2}, {1, 2, 1, 4, 3}},
      {EntryKind::kFacet, {NO_INDEX, 5, 2}, {2, 5, NO_INDEX}},
      {EntryKind::kFacet, {7}, {7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::canonical(c.kind, c.entry), c.canonical);
  }

  VertexTableModel vertices;
  ConstraintListModel edges(EntryKind::kEdge);
  edges.add({1, 2});
  edges.add({3, 8});
  vertices.set_updated_vertex({NO_INDEX, {8}});
  EXPECT_TRUE(edges.matches({2, 1}, vertices));
  // With no match at {1, 2}, the scan reaches {3, 8}, whose 8 now resolves to no value.
  EXPECT_THROW((void)edges.matches({1, 3}, vertices), std::bad_optional_access);
  edges.filter(9, vertices);
  EXPECT_TRUE(edges.stores({1, 2}));
  EXPECT_FALSE(edges.stores({3, 8}));
}

}  // namespace
}  // namespace vorel
