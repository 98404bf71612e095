// Independent objects used from several threads at once share nothing: run under ThreadSanitizer.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "gtest/gtest.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/mapping_utilities.h"
#include "modifier_common/vertices_modifier.h"
#include "support/operations.h"

namespace vorel {
namespace {

// Derived because the base class's constructors are protected. It adds nothing of its own.
class Modifier : public VerticesModifier {};

class EdgeTable : public EdgesModifier {
 public:
  // Copies the resolved set into a vector, so the result outlives the reference from
  // `updated_edge` and compares directly with an expected vector. Expectations here hold one edge
  // each, so the set's order never matters.
  std::vector<index_type> resolve(index_type edge) const {
    const SmallSet<index_type, 10>& set = updated_edge(edge);
    return {set.begin(), set.end()};
  }
};

// Runs `work(thread_index)` on `threads` threads at once and waits for them.
template <class Work>
void run_concurrently(int threads, Work work) {
  // Each thread gets its own copy of `work`, but a lambda that captures by reference still reaches
  // the caller's objects. Joining all threads before returning keeps those captures valid.
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(work, t);
  for (std::thread& thread : running) thread.join();
}

TEST(ThreadTest, IndependentVertexTables) {
  run_concurrently(4, [](int t) {
    Modifier modifier;
    const auto base = static_cast<index_type>(t * 1000);
    // One chain of 500 merges: base becomes base + 1, and so on up to base + 500. Both buffer
    // entries, the start and the middle, must therefore end at base + 500.
    for (index_type v = 0; v < 500; ++v) modifier.set_updated_vertex({base + v + 1, {base + v}});
    std::vector<index_type> buffer{base, base + 250};
    modifier.updated_vertices(absl::MakeSpan(buffer));
    EXPECT_EQ(buffer, (std::vector<index_type>{base + 500, base + 500}));
    // base + 10 lies on the chain the buffer call has just walked from base, so this query runs
    // after that walk's compression.
    EXPECT_EQ(modifier.updated_vertex(base + 10), base + 500);
  });
}

TEST(ThreadTest, IndependentEdgeTables) {
  run_concurrently(4, [](int t) {
    EdgeTable table;
    const auto base = static_cast<index_type>(t * 1000);
    // A chain of 200 edges, then a split and a merge below it.
    for (index_type e = 0; e < 200; ++e) {
      table.set_updated_edge(Mapping<index_type>{base + e + 1, base + e});
    }
    table.set_updated_edge(Mapping<index_type>{base + 300, base + 200});
    table.set_updated_edge(Mapping<index_type>{base + 301, base + 200});
    // The two halves of the split meet again in base + 400. A walk from base reaches it along both
    // branches, yet the result must hold it once.
    table.set_updated_edge(MultiMapping<index_type>{base + 400, {base + 300, base + 301}});
    EXPECT_EQ(table.resolve(base), (std::vector<index_type>{base + 400}));
    EXPECT_EQ(table.resolve(base + 100), (std::vector<index_type>{base + 400}));
    // Never recorded, so it resolves to itself.
    EXPECT_EQ(table.resolve(base + 999), (std::vector<index_type>{base + 999}));
  });
}

TEST(ThreadTest, IndependentConstraintListsAndBundles) {
  using Bundle = ConstraintModifier::CommonConstraints;
  run_concurrently(4, [](int t) {
    Modifier modifier;
    Bundle bundle(ConstraintModifier::BORDER_CONSTRAINT::NONE);
    Bundle other(ConstraintModifier::BORDER_CONSTRAINT::KEEP_EDGES);
    ForbiddenTriangles triangles;
    ForbiddenFacets facets;
    const auto base = static_cast<index_type>(t * 1000);
    // The highest index stored is base + 52, so base + 500 can match an entry only through the
    // merge recorded below.
    for (index_type i = 0; i < 50; ++i) {
      other.immuable_vertices.add(base + i);
      other.immuable_edges.add({base + i, base + i + 1});
      // Stored in the opposite direction to the immuable edges: the query for {500, 11} below must
      // match the entry {11, 10} once 10 has become 500.
      other.forbidden_edges.add({base + i + 1, base + i});
      triangles.add({base + i, base + i + 2, base + i + 1});
      facets.add({base + i, base + i + 1, base + i + 2, base + i + 3});
    }
    bundle.add_constraints(other);
    // 10 goes into 500, 20 is removed.
    modifier.set_updated_vertex({base + 500, {base + 10}});
    modifier.set_updated_vertex({NO_INDEX, {base + 20}});
    EXPECT_TRUE(bundle.immuable_vertices.is_immuable(base + 500, modifier));
    EXPECT_TRUE(bundle.immuable_edges.is_immuable({base + 9, base + 500}, modifier));
    EXPECT_TRUE(bundle.forbidden_edges.is_forbidden({base + 500, base + 11}, modifier));
    // Matches the triangle added at i = 8, {8, 10, 9}, which now reads {8, 500, 9}. The query
    // lists its vertices in another order.
    EXPECT_TRUE(triangles.is_forbidden({base + 500, base + 8, base + 9}, modifier));
    EXPECT_TRUE(facets.is_forbidden({base + 13, base + 12, base + 11, base + 500}, modifier));
    bundle.forbidden_edges.filter(base + 500, modifier);
    EXPECT_FALSE(bundle.forbidden_edges.is_forbidden({base + 10, base + 11}, modifier));
    // The filters drop what touches 500 (stored as 10) and what holds the removed 20.
    triangles.filter(base + 500, modifier);
    facets.filter(base + 500, modifier);
    EXPECT_FALSE(triangles.is_forbidden({base + 8, base + 9, base + 10}, modifier));
    // Added at i = 30, it touches neither 10 nor 20, so the filter must keep it.
    EXPECT_TRUE(triangles.is_forbidden({base + 32, base + 31, base + 30}, modifier));
    EXPECT_FALSE(facets.is_forbidden({base + 8, base + 9, base + 10, base + 11}, modifier));
    EXPECT_TRUE(facets.is_forbidden({base + 33, base + 30, base + 31, base + 32}, modifier));
    EXPECT_EQ(ConstraintModifier::OrientedEdgeVertices(base + 10, base + 11).updated(modifier).from,
              base + 500);
  });
}

// A list is only read by its queries: threads may query one list at once, each through its own
// modifier.
TEST(ThreadTest, OneListQueriedThroughSeparateModifiers) {
  ForbiddenFacets facets;
  for (index_type i = 0; i < 100; ++i) facets.add({i, i + 1, i + 2, i + 3, i + 4});
  // The list is filled before any thread starts and is shared by reference; each thread writes
  // only to its own modifier.
  run_concurrently(4, [&facets](int t) {
    Modifier modifier;
    // Starts at 1000 rather than 0: a zero shift would record each vertex as its own replacement,
    // which `set_updated_vertex` refuses by throwing.
    const auto shift = static_cast<index_type>(1000 * (t + 1));
    // Covers vertices 0 to 103, the last being i + 4 for the facet at i = 99.
    for (index_type v = 0; v < 104; ++v) modifier.set_updated_vertex({v + shift, {v}});
    for (index_type i = 0; i < 100; i += 7) {
      EXPECT_TRUE(facets.is_forbidden(
          {i + shift + 4, i + shift + 3, i + shift + 2, i + shift + 1, i + shift}, modifier));
      // Both vertices belong to stored facets, but a subset of a facet must not count as that
      // facet.
      EXPECT_FALSE(facets.is_forbidden({i + shift, i + shift + 1}, modifier));
    }
  });
}

// Partner visits read a list the same way: each thread visits through its own modifier.
TEST(ThreadTest, OneListVisitedThroughSeparateModifiers) {
  ForbiddenEdges edges;
  ForbiddenTriangles triangles;
  for (index_type i = 0; i < 100; ++i) {
    edges.add({i, i + 1});
    triangles.add({i, i + 1, i + 2});
  }
  run_concurrently(4, [&](int t) {
    Modifier modifier;
    const auto shift = static_cast<index_type>(1000 * (t + 1));
    for (index_type v = 0; v < 102; ++v) modifier.set_updated_vertex({v + shift, {v}});
    // Starts at 1 because vertex 0 has a single partner, while vertices 1 to 99 each have two.
    for (index_type i = 1; i < 100; i += 7) {
      std::vector<index_type> partners;
      edges.for_each_partner(i + shift, modifier, [&](index_type p) {
        partners.push_back(p);
        return true;
      });
      // Sorted so that the check does not depend on the order of the visit.
      std::sort(partners.begin(), partners.end());
      EXPECT_EQ(partners, (std::vector<index_type>{i + shift - 1, i + shift + 1}));
      int pairs = 0;
      triangles.for_each_partner_pair(i + shift, modifier, [&](index_type, index_type) {
        ++pairs;
        return true;
      });
      // A vertex i lies in the triangles starting at i - 2, i - 1 and i. For i = 8 these are 6, 7
      // and 8; for i = 1 only 0 and 1 exist, hence two pairs.
      EXPECT_EQ(pairs, i == 1 ? 2 : 3);
    }
  });
}

// Every operation, on objects of its own in each thread: the differential sequences side by side.
TEST(ThreadTest, OperationSequencesSideBySide) {
  run_concurrently(4, [](int t) {
    for (std::uint32_t seed = 0; seed < 10; ++seed) {
      // Seeds are spaced 100 apart per thread and only 10 are used, so no two threads run the same
      // one: thread 0 takes 300000 to 300009, thread 1 takes 300100 to 300109.
      testing::RandomSource source(300000 + 100 * static_cast<std::uint32_t>(t) + seed, 900);
      testing::SequenceOptions options;
      options.cycles = seed % 2 == 1;
      const std::optional<std::string> mismatch = testing::run_sequence(source, options);
      // The streamed message is evaluated only when the expectation fails, so an empty `mismatch`
      // is never dereferenced.
      EXPECT_FALSE(mismatch.has_value()) << *mismatch;
    }
  });
}

}  // namespace
}  // namespace vorel
