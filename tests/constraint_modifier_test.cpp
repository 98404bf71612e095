/*
 * Tests the bundle of constraint lists nested in ConstraintModifier, and its directed pair of
 * vertices. Filled builds a bundle from a border and entries added in the given order, a merge or
 * a move then changes it, and ExpectBundle compares the result. The lists are read through
 * queries, so content and order are inferred from which queries match and which throw once a
 * vertex is removed. The edge tests need no bundle: they compare the two ends, using a modifier
 * with merges, removals or a tripwire where vertices must be resolved.
 */
#include "modifier_common/constraint_modifier.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "support/test_modifier.h"

namespace vorel {
namespace {

using Bundle = ConstraintModifier::CommonConstraints;
using Border = ConstraintModifier::BORDER_CONSTRAINT;
using Edge = ConstraintModifier::OrientedEdgeVertices;

using Modifier = testing::TestModifier;

static_assert(std::is_same_v<std::underlying_type_t<Border>, std::int32_t>);
static_assert(std::is_same_v<decltype(Bundle::border_constraint), Border>);
static_assert(std::is_same_v<decltype(Bundle::immuable_vertices), ImmuableVertices>);
static_assert(std::is_same_v<decltype(Bundle::immuable_edges), ImmuableEdges>);
static_assert(std::is_same_v<decltype(Bundle::forbidden_edges), ForbiddenEdges>);
static_assert(!std::is_default_constructible_v<Bundle>);
static_assert(!std::is_copy_constructible_v<Bundle> && !std::is_copy_assignable_v<Bundle>);
static_assert(std::is_nothrow_move_constructible_v<Bundle> &&
              std::is_nothrow_move_assignable_v<Bundle>);
// Being trivially copyable makes a move of an edge a plain copy, which the copy and move test at
// the end relies on.
static_assert(std::is_trivially_copyable_v<Edge> && sizeof(Edge) == 2 * sizeof(index_type));
static_assert(std::is_empty_v<ConstraintModifier> && !std::is_polymorphic_v<ConstraintModifier>);

// Checks through queries that the bundle's lists hold these entries, in this order (each entry but
// the last has a vertex no later entry of its list holds: removing it makes the later queries
// throw).
void ExpectBundle(const Bundle& bundle, const std::vector<index_type>& vertices,
                  const std::vector<std::array<index_type, 2>>& immuable_edges,
                  const std::vector<std::array<index_type, 2>>& forbidden_edges) {
  // With no records every index resolves to itself, so these queries compare the stored values.
  Modifier nothing;
  // Emptiness is compared separately because the loops below run zero times for an empty
  // expectation and would accept leftover entries.
  EXPECT_EQ(bundle.immuable_vertices.empty(), vertices.empty());
  EXPECT_EQ(bundle.immuable_edges.empty(), immuable_edges.empty());
  EXPECT_EQ(bundle.forbidden_edges.empty(), forbidden_edges.empty());
  for (index_type v : vertices) EXPECT_TRUE(bundle.immuable_vertices.is_immuable(v, nothing));
  for (const auto& e : immuable_edges) EXPECT_TRUE(bundle.immuable_edges.is_immuable(e, nothing));
  for (const auto& e : forbidden_edges) {
    EXPECT_TRUE(bundle.forbidden_edges.is_forbidden(e, nothing));
  }
  // Written as i + 1 < size() because size() - 1 would wrap around for an empty vector. For {1,
  // 2}, removing 1 and asking for 2 throws only if the scan meets 1 first; stored the other way
  // round, 2 would match without a throw.
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
    // A new probe per pair keeps one vertex removed at a time, so an earlier removal cannot cause
    // the throw.
    Modifier probe;
    probe.remove(vertices[i]);
    EXPECT_THROW(bundle.immuable_vertices.is_immuable(vertices[i + 1], probe),
                 std::bad_optional_access);
  }
  for (std::size_t i = 0; i + 1 < immuable_edges.size(); ++i) {
    Modifier probe;
    // The removed end must not occur in the next entry, or resolving the asked edge would throw by
    // itself and say nothing about the order.
    probe.remove(immuable_edges[i][0]);
    EXPECT_THROW(bundle.immuable_edges.is_immuable(immuable_edges[i + 1], probe),
                 std::bad_optional_access);
  }
  for (std::size_t i = 0; i + 1 < forbidden_edges.size(); ++i) {
    Modifier probe;
    probe.remove(forbidden_edges[i][0]);
    EXPECT_THROW(bundle.forbidden_edges.is_forbidden(forbidden_edges[i + 1], probe),
                 std::bad_optional_access);
  }
}

Bundle Filled(Border border, std::vector<index_type> vertices,
              std::vector<std::array<index_type, 2>> immuable,
              std::vector<std::array<index_type, 2>> forbidden) {
  Bundle bundle(border);
  for (index_type v : vertices) bundle.immuable_vertices.add(v);
  for (const auto& e : immuable) bundle.immuable_edges.add(e);
  for (const auto& e : forbidden) bundle.forbidden_edges.add(e);
  // Bundle cannot be copied, so this return relies on its move constructor or on elision.
  return bundle;
}

TEST(CommonConstraintsTest, MembersAreDeclaredInTheFixedOrder) {
  Bundle bundle(Border::NONE);
  // Takes the member by reference: a by-value parameter would yield the address of a copy.
  const auto at = [](const auto& member) { return reinterpret_cast<const char*>(&member); };
  EXPECT_LT(at(bundle.border_constraint), at(bundle.immuable_vertices));
  EXPECT_LT(at(bundle.immuable_vertices), at(bundle.immuable_edges));
  EXPECT_LT(at(bundle.immuable_edges), at(bundle.forbidden_edges));
}

TEST(CommonConstraintsTest, NewBundleHoldsItsBorderAndEmptyLists) {
  for (Border border :
       {Border::NONE, Border::KEEP_VERTICES, Border::KEEP_EDGES, static_cast<Border>(-7)}) {
    Bundle bundle(border);
    EXPECT_EQ(bundle.border_constraint, border);
    ExpectBundle(bundle, {}, {}, {});
  }
}

// Vertices {1, 2} joined with {3, 2, 4} give {1, 2, 3, 4}: 2 is skipped, the rest are appended in
// the other list's order. Edges match in either direction, so {2, 1} and {8, 7} add nothing, while
// {5, 11} is new although 5 is already in use.
TEST(CommonConstraintsTest, AddConstraintsMergesEachListAndKeepsTheBorder) {
  Bundle bundle = Filled(Border::KEEP_EDGES, {1, 2}, {{1, 2}}, {{5, 6}, {7, 8}});
  const Bundle other =
      Filled(Border::NONE, {3, 2, 4}, {{4, 3}, {2, 1}}, {{9, 10}, {8, 7}, {5, 11}});
  bundle.add_constraints(other);
  EXPECT_EQ(bundle.border_constraint, Border::KEEP_EDGES);
  ExpectBundle(bundle, {1, 2, 3, 4}, {{1, 2}, {3, 4}}, {{5, 6}, {7, 8}, {9, 10}, {5, 11}});
  ExpectBundle(other, {3, 2, 4}, {{3, 4}, {1, 2}}, {{9, 10}, {7, 8}, {5, 11}});

  bundle.add_constraints(bundle);  // merging a bundle into itself changes nothing
  EXPECT_EQ(bundle.border_constraint, Border::KEEP_EDGES);
  ExpectBundle(bundle, {1, 2, 3, 4}, {{1, 2}, {3, 4}}, {{5, 6}, {7, 8}, {9, 10}, {5, 11}});
}

TEST(CommonConstraintsTest, AddConstraintsKeepsEachListApart) {
  Bundle bundle(Border::NONE);
  // The argument is a temporary that dies with this statement, so the check after it also shows
  // that the bundle keeps its own entries.
  bundle.add_constraints(Filled(Border::NONE, {}, {{1, 2}}, {}));
  ExpectBundle(bundle, {}, {{1, 2}}, {});
  bundle.add_constraints(Filled(Border::NONE, {}, {}, {{3, 4}}));
  ExpectBundle(bundle, {}, {{1, 2}}, {{3, 4}});
  // Both edge lists are non-empty by now, so emptiness no longer reveals an entry put in the wrong
  // one; asking each list for the other's edge does.
  Modifier nothing;
  EXPECT_FALSE(bundle.forbidden_edges.is_forbidden({1, 2}, nothing));
  EXPECT_FALSE(bundle.immuable_edges.is_immuable({3, 4}, nothing));
}

TEST(CommonConstraintsTest, MovesHandOverTheBorderAndTheLists) {
  Bundle source = Filled(Border::KEEP_VERTICES, {1}, {{2, 3}}, {{4, 5}});
  Bundle moved(std::move(source));
  EXPECT_EQ(moved.border_constraint, Border::KEEP_VERTICES);
  ExpectBundle(moved, {1}, {{2, 3}}, {{4, 5}});

  source = Filled(Border::KEEP_EDGES, {9}, {}, {});  // a moved-from bundle may be assigned to
  EXPECT_EQ(source.border_constraint, Border::KEEP_EDGES);
  ExpectBundle(source, {9}, {}, {});

  Bundle target = Filled(Border::NONE, {7}, {{7, 8}}, {{8, 9}});
  target = std::move(moved);  // the old lists go
  EXPECT_EQ(target.border_constraint, Border::KEEP_VERTICES);
  ExpectBundle(target, {1}, {{2, 3}}, {{4, 5}});
  // ExpectBundle confirms what is present, so the absence of the old vertex 7 needs its own query.
  Modifier nothing;
  EXPECT_FALSE(target.immuable_vertices.is_immuable(7, nothing));
  // `moved` is destroyed moved-from at the end of the scope.
}

TEST(ConstraintModifierTest, MoveAssignmentDoesNothingAndReturnsItself) {
  ConstraintModifier a;
  ConstraintModifier b;
  EXPECT_EQ(&(a = std::move(b)), &a);
  ConstraintModifier c(std::move(a));
  (void)c;
}

TEST(OrientedEdgeVerticesTest, OppositeSwapsTheEnds) {
  const Edge edge{3, 7};
  const Edge back = edge.opposite();
  EXPECT_EQ(back.from, 7u);
  EXPECT_EQ(back.to, 3u);
  EXPECT_EQ(back.opposite().from, 3u);
  EXPECT_EQ(back.opposite().to, 7u);
  const Edge loop = Edge{4, 4}.opposite();
  EXPECT_EQ(loop.from, 4u);
  EXPECT_EQ(loop.to, 4u);
}

TEST(OrientedEdgeVerticesTest, StringIsFromArrowTo) {
  struct Case {
    Edge edge;
    const char* text;
  };
  // NO_INDEX gets no special text: it prints as the plain unsigned number 4294967295.
  const Case cases[] = {
      {{3, 7}, "3 -> 7"},
      {{0, 0}, "0 -> 0"},
      {{NO_INDEX, 1}, "4294967295 -> 1"},
      {{10, NO_INDEX}, "10 -> 4294967295"},
      {{1000000, 42}, "1000000 -> 42"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.edge.string(), c.text);
}

TEST(OrientedEdgeVerticesTest, UpdatedResolvesBothEndsKeepingTheDirection) {
  struct Case {
    const char* name;
    // Each record is a surviving vertex and the vertices merged into it, applied in order.
    std::vector<std::pair<index_type, std::vector<index_type>>> records;
    Edge edge;
    Edge expected;
  };
  // In the chain case 3 becomes 4, then 4 becomes 5, and 9 becomes 2, giving {5, 2}. The ends are
  // not sorted, and two ends merged into one give {7, 7} rather than an error.
  const Case cases[] = {
      {"nothing recorded", {}, {3, 9}, {3, 9}},
      {"from merged", {{7, {3, 5}}}, {3, 9}, {7, 9}},
      {"to merged, direction stays", {{1, {9}}}, {3, 9}, {3, 1}},
      {"both ends merged into one", {{7, {3, 9}}}, {3, 9}, {7, 7}},
      {"chains", {{4, {3}}, {5, {4}}, {2, {9}}}, {3, 9}, {5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modifier modifier;
    for (const auto& [into, old] : c.records) modifier.merge(into, old);
    const Edge edge = c.edge;
    const Edge now = edge.updated(modifier);
    EXPECT_EQ(now.from, c.expected.from);
    EXPECT_EQ(now.to, c.expected.to);
    EXPECT_EQ(edge.from, c.edge.from);  // the edge itself is unchanged
    EXPECT_EQ(edge.to, c.edge.to);
  }
}

TEST(OrientedEdgeVerticesTest, UpdatedLooksUpFromFirstAndThrowsOnARemovedVertex) {
  Modifier modifier;
  modifier.remove(90);
  // Looking up the tripwire throws std::logic_error, which is unrelated to
  // std::bad_optional_access, so the exception type tells which end was resolved first.
  modifier.tripwire(91, 92);
  // A removed `from` throws before `to` (a tripwire) is looked up.
  EXPECT_THROW(Edge(90, 91).updated(modifier), std::bad_optional_access);
  // `from` (a tripwire) is looked up before the removed `to`.
  EXPECT_THROW(Edge(91, 90).updated(modifier), std::logic_error);
  EXPECT_THROW(Edge(3, 90).updated(modifier), std::bad_optional_access);
}

TEST(OrientedEdgeVerticesTest, CopiesAndMovesCopyBothFields) {
  Edge source{3, 7};
  Edge moved(std::move(source));
  EXPECT_EQ(moved.from, 3u);
  EXPECT_EQ(source.from, 3u);  // a moved-from edge is unchanged
  EXPECT_EQ(source.to, 7u);
  Edge target{0, 0};
  target = std::move(moved);
  EXPECT_EQ(target.to, 7u);
  EXPECT_EQ(moved.to, 7u);
  Edge copy{1, 1};
  copy = target;
  EXPECT_EQ(copy.from, 3u);
  EXPECT_EQ(copy.to, 7u);
  // Empty braces give vertex 0 at both ends, not NO_INDEX, so such an edge cannot be told from a
  // real {0, 0}.
  const Edge zero{};
  EXPECT_EQ(zero.from, 0u);
  EXPECT_EQ(zero.to, 0u);
}

}  // namespace
}  // namespace vorel
