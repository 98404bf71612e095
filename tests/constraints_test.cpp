#include "modifier_common/constraints.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <random>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "modifier_common/vertices_modifier.h"
#include "support/models.h"
#include "support/test_modifier.h"

// The mark-and-compact removal is private to the library; its template is tested directly.
#include "modifier_common/constraint_list.h"

namespace vorel {
namespace {

using Facet = absl::InlinedVector<index_type, 3>;

using Modifier = testing::TestModifier;

// Vertices the tests reserve: 90 is removed, 91 and 92 form a tripwire.
constexpr index_type kRemoved = 90;
constexpr index_type kTrip = 91;

Modifier Lens() {
  Modifier modifier;
  modifier.remove(kRemoved);
  modifier.tripwire(kTrip, 92);
  return modifier;
}

struct Record {
  index_type new_index;
  std::vector<index_type> old_indices;
};

// ---- One face for the five lists ------------------------------------------------------------

template <class List>
struct Kind;

template <>
struct Kind<ImmuableVertices> {
  using Entry = index_type;
  static constexpr std::size_t kArity = 1;
  static Entry Make(const std::vector<index_type>& v) { return v[0]; }
  static std::vector<index_type> Indices(Entry e) { return {e}; }
  static bool Query(const ImmuableVertices& list, Entry e, const VerticesModifier& m) {
    return list.is_immuable(e, m);
  }
};

template <class EdgeList, bool kImmuable>
struct EdgeKind {
  using Entry = std::array<index_type, 2>;
  static constexpr std::size_t kArity = 2;
  static Entry Make(const std::vector<index_type>& v) { return {v[0], v[1]}; }
  static std::vector<index_type> Indices(const Entry& e) { return {e.begin(), e.end()}; }
  static bool Query(const EdgeList& list, const Entry& e, const VerticesModifier& m) {
    if constexpr (kImmuable) {
      return list.is_immuable(e, m);
    } else {
      return list.is_forbidden(e, m);
    }
  }
};
template <>
struct Kind<ImmuableEdges> : EdgeKind<ImmuableEdges, true> {};
template <>
struct Kind<ForbiddenEdges> : EdgeKind<ForbiddenEdges, false> {};

template <>
struct Kind<ForbiddenTriangles> {
  using Entry = std::array<index_type, 3>;
  static constexpr std::size_t kArity = 3;
  static Entry Make(const std::vector<index_type>& v) { return {v[0], v[1], v[2]}; }
  static std::vector<index_type> Indices(const Entry& e) { return {e.begin(), e.end()}; }
  static bool Query(const ForbiddenTriangles& list, const Entry& e, const VerticesModifier& m) {
    return list.is_forbidden(e, m);
  }
};

// Generic facets have four indices: more than the inline places, so they own heap storage.
template <>
struct Kind<ForbiddenFacets> {
  using Entry = Facet;
  static constexpr std::size_t kArity = 4;
  static Entry Make(const std::vector<index_type>& v) { return {v.begin(), v.begin() + 4}; }
  static std::vector<index_type> Indices(const Entry& e) { return {e.begin(), e.end()}; }
  static bool Query(const ForbiddenFacets& list, const Entry& e, const VerticesModifier& m) {
    return list.is_forbidden(e, m);
  }
};

template <class List>
using EntryOf = typename Kind<List>::Entry;

// Checks through queries alone (the lists give no other access) that `list` stores each of
// `expected`, in this order, and none of `absent`, with their stored values. Order: for each
// neighbour pair, a vertex found only in the earlier entry is removed; asking for the later entry
// then throws only if the scan meets the earlier entry first. Requires: every entry of `expected`
// but the last has a vertex of its own among `expected`.
template <class List>
void ExpectStored(const List& list, const std::vector<EntryOf<List>>& expected,
                  const std::vector<EntryOf<List>>& absent = {}) {
  using K = Kind<List>;
  Modifier identity;
  EXPECT_EQ(list.empty(), expected.empty());
  for (const auto& entry : expected) EXPECT_TRUE(K::Query(list, entry, identity));
  for (const auto& entry : absent) EXPECT_FALSE(K::Query(list, entry, identity));
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    std::optional<index_type> own;
    for (index_type v : K::Indices(expected[i])) {
      bool shared = false;
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto indices = K::Indices(expected[k]);
        if (k != i && std::find(indices.begin(), indices.end(), v) != indices.end()) shared = true;
      }
      if (!shared) {
        own = v;
        break;
      }
    }
    ASSERT_TRUE(own.has_value()) << "test data: entry " << i << " needs a vertex of its own";
    Modifier probe;
    probe.remove(*own);
    EXPECT_THROW(K::Query(list, expected[i + 1], probe), std::bad_optional_access)
        << "entry " << i << " should come before entry " << i + 1;
  }
}

// ---- Interfaces: which list has what ----------------------------------------------------------

template <class L, class = void>
struct HasClean : std::false_type {};
template <class L>
struct HasClean<L, std::void_t<decltype(std::declval<L&>().clean())>> : std::true_type {};
template <class L>
using FilterCall =
    decltype(std::declval<L&>().filter(index_type{}, std::declval<const VerticesModifier&>()));
template <class L, class = void>
struct HasFilter : std::false_type {};
template <class L>
struct HasFilter<L, std::void_t<FilterCall<L>>> : std::true_type {};

static_assert(HasClean<ImmuableVertices>::value && HasClean<ImmuableEdges>::value &&
              HasClean<ForbiddenEdges>::value && HasClean<ForbiddenFacets>::value);
static_assert(!HasClean<ForbiddenTriangles>::value, "triangles have no clean");
static_assert(HasFilter<ForbiddenEdges>::value && HasFilter<ForbiddenTriangles>::value &&
              HasFilter<ForbiddenFacets>::value);
static_assert(!HasFilter<ImmuableVertices>::value && !HasFilter<ImmuableEdges>::value);
static_assert(!std::is_same_v<ImmuableEdges, ForbiddenEdges>);

// ---- Behaviour every list shares --------------------------------------------------------------

template <class List>
class ConstraintListTest : public ::testing::Test {
 protected:
  using K = Kind<List>;
  using Entry = EntryOf<List>;
  // Each entry's first index is its own; `kRemoved` and `kTrip` appear only where placed.
  static Entry E(std::initializer_list<index_type> v) {
    return K::Make(std::vector<index_type>(v));
  }
  const Entry a_ = E({1, 2, 3, 4});
  const Entry b_ = E({5, 6, 7, 8});
  const Entry c_ = E({9, 10, 11, 12});
  const Entry never_ = E({20, 21, 22, 23});
  const Entry removed_ = E({kRemoved, 31, 32, 33});
  const Entry trip_ = E({kTrip, 41, 42, 43});
};

using AllLists = ::testing::Types<ImmuableVertices, ImmuableEdges, ForbiddenEdges,
                                  ForbiddenTriangles, ForbiddenFacets>;
TYPED_TEST_SUITE(ConstraintListTest, AllLists);

TYPED_TEST(ConstraintListTest, TypeIsMovableNotCopyable) {
  static_assert(!std::is_copy_constructible_v<TypeParam> && !std::is_copy_assignable_v<TypeParam>);
  static_assert(std::is_nothrow_move_constructible_v<TypeParam> &&
                std::is_nothrow_move_assignable_v<TypeParam>);
  static_assert(sizeof(TypeParam) == sizeof(void*), "one owning pointer");
}

TYPED_TEST(ConstraintListTest, EmptyListAnswersFalseWithoutLookups) {
  using K = typename TestFixture::K;
  TypeParam list;
  const Modifier lens = Lens();
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(K::Query(list, this->a_, lens));
  EXPECT_FALSE(K::Query(list, this->removed_, lens));
  EXPECT_FALSE(K::Query(list, this->trip_, lens));
}

TYPED_TEST(ConstraintListTest, QueryAndStoredEntriesFollowMerges) {
  using K = typename TestFixture::K;
  TypeParam list;
  list.add(this->a_);
  Modifier modifier;
  modifier.merge(50, {1});  // the first vertex of a_
  EXPECT_TRUE(K::Query(list, this->E({50, 2, 3, 4}), modifier));
  EXPECT_TRUE(K::Query(list, this->a_, modifier));  // the earlier index answers the same
  EXPECT_FALSE(K::Query(list, this->b_, modifier));
  // Nothing was rewritten: without the merge, only the stored value matches.
  ExpectStored(list, {this->a_}, {this->E({50, 2, 3, 4})});
}

TYPED_TEST(ConstraintListTest, QueryResolvesTheAskedEntryFirst) {
  using K = typename TestFixture::K;
  TypeParam list;
  list.add(this->trip_);
  const Modifier lens = Lens();
  // The removed query vertex throws before the stored tripwire is looked up.
  EXPECT_THROW(K::Query(list, this->removed_, lens), std::bad_optional_access);
  EXPECT_THROW(K::Query(list, this->a_, lens), std::logic_error);
}

TYPED_TEST(ConstraintListTest, ScanStopsAtTheFirstMatchOrTheFirstRemovedVertex) {
  using K = typename TestFixture::K;
  TypeParam list;
  for (const auto& entry : {this->a_, this->removed_, this->b_, this->trip_, this->c_}) {
    list.add(entry);
  }
  const Modifier lens = Lens();
  EXPECT_TRUE(K::Query(list, this->a_, lens));  // before the removed entry: no throw
  EXPECT_THROW(K::Query(list, this->b_, lens), std::bad_optional_access);
  EXPECT_THROW(K::Query(list, this->never_, lens), std::bad_optional_access);  // not the tripwire
  EXPECT_THROW(K::Query(list, this->removed_, lens), std::bad_optional_access);
}

TYPED_TEST(ConstraintListTest, UniquenessIsTestedOnStoredValues) {
  TypeParam list;
  list.add(this->a_);
  list.add(this->a_);
  list.add(this->E({50, 2, 3, 4}));  // resolves like a_ once 1 became 50, and is stored
  ExpectStored(list, {this->a_, this->E({50, 2, 3, 4})});
}

TYPED_TEST(ConstraintListTest, UnionAppendsWhatIsMissingInTheOtherOrder) {
  TypeParam list;
  list.add(this->a_);
  list.add(this->b_);
  TypeParam other;
  other.add(this->c_);
  other.add(this->b_);
  other.add(this->removed_);
  other.add(this->a_);
  list.add(other);
  ExpectStored(list, {this->a_, this->b_, this->c_, this->removed_}, {this->never_});
  ExpectStored(other, {this->c_, this->b_, this->removed_, this->a_});  // unchanged

  list.add(list);  // adding a list to itself changes nothing
  ExpectStored(list, {this->a_, this->b_, this->c_, this->removed_}, {this->never_});

  TypeParam empty;
  list.add(empty);
  ExpectStored(list, {this->a_, this->b_, this->c_, this->removed_});
  empty.add(list);
  ExpectStored(empty, {this->a_, this->b_, this->c_, this->removed_});
}

TYPED_TEST(ConstraintListTest, MovesHandOverTheEntries) {
  TypeParam source;
  source.add(this->a_);
  source.add(this->b_);

  TypeParam moved(std::move(source));
  ExpectStored(moved, {this->a_, this->b_});

  source = TypeParam();  // a moved-from list may be assigned to, then used
  ExpectStored(source, {}, {this->a_});
  source.add(this->c_);
  ExpectStored(source, {this->c_});

  TypeParam target;
  target.add(this->c_);
  target = std::move(moved);  // the old contents go
  ExpectStored(target, {this->a_, this->b_}, {this->c_});

  TypeParam& alias = target;
  target = std::move(alias);
  ExpectStored(target, {this->a_, this->b_}, {this->c_});
}

// ---- Clean, where a list has it ---------------------------------------------------------------

template <class List>
class CleanListTest : public ConstraintListTest<List> {};
using CleanLists =
    ::testing::Types<ImmuableVertices, ImmuableEdges, ForbiddenEdges, ForbiddenFacets>;
TYPED_TEST_SUITE(CleanListTest, CleanLists);

TYPED_TEST(CleanListTest, CleanRemovesEverything) {
  using K = typename TestFixture::K;
  TypeParam list;
  list.add(this->a_);
  list.add(this->removed_);
  list.clean();
  const Modifier lens = Lens();
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(K::Query(list, this->a_, lens));
  EXPECT_FALSE(K::Query(list, this->removed_, lens));
  list.add(this->b_);
  list.add(this->a_);
  ExpectStored(list, {this->b_, this->a_});
}

// ---- Filter, where a list has it --------------------------------------------------------------

template <class List>
class FilterListTest : public ConstraintListTest<List> {};
using FilterLists = ::testing::Types<ForbiddenEdges, ForbiddenTriangles, ForbiddenFacets>;
TYPED_TEST_SUITE(FilterListTest, FilterLists);

TYPED_TEST(FilterListTest, FilterDropsEntriesTouchingTheVertexOrARemovedOne) {
  TypeParam list;
  const auto merged_elsewhere = this->E({13, 50, 14, 15});  // 50 became 70: stays
  const auto merged_into = this->E({16, 17, 18, 19});       // 17 became 60: goes
  const auto holds_vertex = this->E({24, 60, 25, 26});      // holds 60 itself: goes
  for (const auto& entry :
       {this->a_, merged_into, this->removed_, merged_elsewhere, holds_vertex, this->b_}) {
    list.add(entry);
  }
  Modifier modifier;
  modifier.merge(60, {17});
  modifier.merge(70, {50});
  modifier.remove(kRemoved);
  list.filter(60, modifier);
  ExpectStored(list, {this->a_, merged_elsewhere, this->b_},
               {merged_into, this->removed_, holds_vertex});
}

TYPED_TEST(FilterListTest, FilterComparesTheGivenVertexUnresolved) {
  TypeParam list;
  list.add(this->a_);
  list.add(this->b_);
  Modifier modifier;
  modifier.merge(70, {5});
  list.filter(5, modifier);  // 5 is 70 now: no stored index resolves to 5
  ExpectStored(list, {this->a_, this->b_});
  list.filter(70, modifier);
  ExpectStored(list, {this->a_}, {this->b_});
}

TYPED_TEST(FilterListTest, FilterStopsLookingAtAnEntryOnceMarked) {
  TypeParam list;
  list.add(this->E({kRemoved, kTrip, 3, 4}));
  list.add(this->a_);
  const Modifier lens = Lens();
  list.filter(77, lens);  // the tripwire after the removed vertex is never looked up
  ExpectStored(list, {this->a_});
}

TYPED_TEST(FilterListTest, FailedLookupLeavesTheListUnchanged) {
  TypeParam list;
  for (const auto& entry : {this->removed_, this->a_, this->trip_, this->b_}) list.add(entry);
  const Modifier lens = Lens();
  EXPECT_THROW(list.filter(1, lens), std::logic_error);
  ExpectStored(list, {this->removed_, this->a_, this->trip_, this->b_});
}

TYPED_TEST(FilterListTest, FilterOnAnEmptyListOrWithNothingMarkedChangesNothing) {
  TypeParam list;
  const Modifier lens = Lens();
  list.filter(kTrip, lens);
  EXPECT_TRUE(list.empty());
  list.add(this->a_);
  list.add(this->b_);
  list.filter(77, lens);
  ExpectStored(list, {this->a_, this->b_});
  list.filter(1, lens);
  list.filter(5, lens);
  ExpectStored(list, {}, {this->a_, this->b_});
  list.add(this->c_);  // usable after being filtered empty
  ExpectStored(list, {this->c_});
}

// ---- Tables per element kind ------------------------------------------------------------------

// A normal form, observed through add and the query with a modifier that recorded nothing: every
// entry of `same` matches the added entry, none of `different` does.
template <class List>
struct FormCase {
  const char* name;
  EntryOf<List> added;
  std::vector<EntryOf<List>> same;
  std::vector<EntryOf<List>> different;
};

template <class List>
void RunFormCases(const std::vector<FormCase<List>>& cases) {
  for (const FormCase<List>& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    list.add(c.added);
    Modifier nothing;
    for (const auto& entry : c.same) EXPECT_TRUE(Kind<List>::Query(list, entry, nothing));
    for (const auto& entry : c.different) EXPECT_FALSE(Kind<List>::Query(list, entry, nothing));
  }
}

enum class Answer { kFalse, kTrue, kThrows };

// A query through a modifier that recorded `records`. Afterwards the stored entries still match
// their own values through a modifier that recorded nothing: queries never rewrite them.
template <class List>
struct QueryCase {
  const char* name;
  std::vector<EntryOf<List>> stored;
  std::vector<Record> records;
  EntryOf<List> query;
  Answer expected;
};

template <class List>
void RunQueryCases(const std::vector<QueryCase<List>>& cases) {
  for (const QueryCase<List>& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    for (const auto& entry : c.stored) list.add(entry);
    Modifier modifier;
    for (const Record& r : c.records) modifier.merge(r.new_index, r.old_indices);
    switch (c.expected) {
      case Answer::kFalse:
        EXPECT_FALSE(Kind<List>::Query(list, c.query, modifier));
        break;
      case Answer::kTrue:
        EXPECT_TRUE(Kind<List>::Query(list, c.query, modifier));
        break;
      case Answer::kThrows:
        EXPECT_THROW(Kind<List>::Query(list, c.query, modifier), std::bad_optional_access);
        break;
    }
    Modifier nothing;
    for (const auto& entry : c.stored) EXPECT_TRUE(Kind<List>::Query(list, entry, nothing));
  }
}

// `filter(vertex)` through a modifier that recorded `records` keeps `kept`, in this order, with
// their stored values; the other stored entries are gone.
template <class List>
struct FilterCase {
  const char* name;
  std::vector<EntryOf<List>> stored;
  std::vector<Record> records;
  index_type vertex;
  std::vector<EntryOf<List>> kept;
};

template <class List>
void RunFilterCases(const std::vector<FilterCase<List>>& cases) {
  for (const FilterCase<List>& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    for (const auto& entry : c.stored) list.add(entry);
    Modifier modifier;
    for (const Record& r : c.records) modifier.merge(r.new_index, r.old_indices);
    list.filter(c.vertex, modifier);
    std::vector<EntryOf<List>> gone;
    for (const auto& entry : c.stored) {
      if (std::find(c.kept.begin(), c.kept.end(), entry) == c.kept.end()) gone.push_back(entry);
    }
    ExpectStored(list, c.kept, gone);
  }
}

TEST(ImmuableVerticesTest, Queries) {
  RunQueryCases<ImmuableVertices>({
      {"stored index", {5}, {}, 5, Answer::kTrue},
      {"never stored", {5}, {}, 7, Answer::kFalse},
      {"new index of a stored vertex", {5}, {{9, {5}}}, 9, Answer::kTrue},
      {"old index of a stored vertex", {5}, {{9, {5}}}, 5, Answer::kTrue},
      {"unrelated vertex", {5}, {{9, {5}}}, 7, Answer::kFalse},
      {"stored vertex merged into the asked one", {3, 4}, {{4, {3}}}, 4, Answer::kTrue},
      {"match before a removed vertex", {3, 8}, {{NO_INDEX, {8}}}, 3, Answer::kTrue},
      {"removed vertex before any match", {3, 8}, {{NO_INDEX, {8}}}, 4, Answer::kThrows},
      {"removed asked vertex", {3}, {{NO_INDEX, {4}}}, 4, Answer::kThrows},
      {"removed asked vertex that is stored", {4}, {{NO_INDEX, {4}}}, 4, Answer::kThrows},
      {"NO_INDEX never recorded is an index", {NO_INDEX}, {}, NO_INDEX, Answer::kTrue},
  });
}

template <class EdgeList>
class EdgeListTest : public ::testing::Test {};
using EdgeLists = ::testing::Types<ImmuableEdges, ForbiddenEdges>;
TYPED_TEST_SUITE(EdgeListTest, EdgeLists);

TYPED_TEST(EdgeListTest, NormalForm) {
  RunFormCases<TypeParam>({
      {"descending pair", {7, 3}, {{3, 7}, {7, 3}}, {{3, 3}, {7, 7}, {3, 8}}},
      {"ascending pair", {3, 7}, {{7, 3}}, {}},
      {"equal indices", {4, 4}, {{4, 4}}, {{4, 5}, {5, 4}}},
      {"NO_INDEX sorts last", {NO_INDEX, 0}, {{0, NO_INDEX}, {NO_INDEX, 0}}, {{0, 0}}},
  });
}

TYPED_TEST(EdgeListTest, Queries) {
  const std::vector<Record> two_is_seven = {{7, {2}}};
  const std::vector<Record> two_is_five = {{5, {2}}};
  const std::vector<Record> eight_removed = {{NO_INDEX, {8}}};
  RunQueryCases<TypeParam>({
      {"{5, 7} after 2 became 7", {{2, 5}}, two_is_seven, {5, 7}, Answer::kTrue},
      {"{7, 5} after 2 became 7", {{2, 5}}, two_is_seven, {7, 5}, Answer::kTrue},
      {"{2, 5} after 2 became 7", {{2, 5}}, two_is_seven, {2, 5}, Answer::kTrue},
      {"{5, 2} after 2 became 7", {{2, 5}}, two_is_seven, {5, 2}, Answer::kTrue},
      {"{2, 7} resolves to {7, 7}", {{2, 5}}, two_is_seven, {2, 7}, Answer::kFalse},
      {"stored edge collapses: {5, 5}", {{2, 5}}, two_is_five, {5, 5}, Answer::kTrue},
      {"stored edge collapses: {2, 2}", {{2, 5}}, two_is_five, {2, 2}, Answer::kTrue},
      {"stored edge collapses: {2, 5}", {{2, 5}}, two_is_five, {2, 5}, Answer::kTrue},
      {"resolved pair is made canonical again", {{3, 6}}, {{9, {3}}}, {6, 9}, Answer::kTrue},
      {"match before a removed vertex", {{1, 2}, {3, 8}}, eight_removed, {2, 1}, Answer::kTrue},
      {"removed vertex before any match", {{1, 2}, {3, 8}}, eight_removed, {1, 3}, Answer::kThrows},
      {"match after the removed entry", {{3, 8}, {1, 2}}, eight_removed, {1, 2}, Answer::kThrows},
      {"removed vertex in the asked edge", {{1, 2}}, eight_removed, {1, 8}, Answer::kThrows},
      {"edge between two merged vertices", {{1, 2}}, {{9, {1, 2}}}, {9, 9}, Answer::kTrue},
  });
}

TYPED_TEST(EdgeListTest, AskedEdgeResolvesFirstIndexFirst) {
  TypeParam list;
  list.add({1, 2});
  const Modifier lens = Lens();
  using K = Kind<TypeParam>;
  EXPECT_THROW(K::Query(list, {kRemoved, kTrip}, lens), std::bad_optional_access);
  EXPECT_THROW(K::Query(list, {kTrip, kRemoved}, lens), std::logic_error);
}

// The stored form decides the order of a stored entry's lookups: with a tripwire and a removed
// vertex in one entry, the exception tells which of them the canonical form puts first.
TEST(StoredFormTest, StoredEntriesAreResolvedInCanonicalOrder) {
  Modifier lens = Lens();
  lens.remove(100);
  {
    ForbiddenEdges before;  // {91, 90} is stored as {90, 91}
    before.add({kTrip, kRemoved});
    EXPECT_THROW(before.is_forbidden({1, 2}, lens), std::bad_optional_access);
    ImmuableEdges after;  // {100, 91} is stored as {91, 100}
    after.add({100, kTrip});
    EXPECT_THROW(after.is_immuable({1, 2}, lens), std::logic_error);
  }
  {
    ForbiddenTriangles before;  // stored as {90, 91, 100}
    before.add({kTrip, 100, kRemoved});
    EXPECT_THROW(before.is_forbidden({1, 2, 3}, lens), std::bad_optional_access);
    ForbiddenTriangles after;  // stored as {3, 91, 100}
    after.add({100, kTrip, 3});
    EXPECT_THROW(after.is_forbidden({1, 2, 3}, lens), std::logic_error);
  }
  {
    ForbiddenFacets before;  // stored as [3, 90, 5, 91]
    before.add({kTrip, 5, kRemoved, 3});
    EXPECT_THROW(before.is_forbidden({1, 2, 3}, lens), std::bad_optional_access);
    ForbiddenFacets after;  // stored as [3, 91, 5, 100]
    after.add({100, 5, kTrip, 3});
    EXPECT_THROW(after.is_forbidden({1, 2, 3}, lens), std::logic_error);
  }
}

TEST(ForbiddenEdgesTest, Filter) {
  const std::vector<Record> nothing;
  RunFilterCases<ForbiddenEdges>({
      {"edges touching 3", {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, nothing, 3, {{1, 2}, {4, 5}}},
      {"edge with a removed vertex",
       {{1, 2}, {6, 7}, {4, 5}},
       {{NO_INDEX, {6}}},
       9,
       {{1, 2}, {4, 5}}},
      {"given an old index", {{1, 2}, {4, 5}}, {{8, {4}}}, 4, {{1, 2}, {4, 5}}},
      {"vertex merged into the given one", {{1, 2}, {4, 5}}, {{8, {4}}}, 8, {{1, 2}}},
      {"first entry goes", {{3, 4}, {1, 2}, {5, 6}}, nothing, 3, {{1, 2}, {5, 6}}},
      {"last entry goes", {{1, 2}, {5, 6}, {3, 4}}, nothing, 3, {{1, 2}, {5, 6}}},
      {"all go", {{1, 3}, {3, 5}}, nothing, 3, {}},
      {"none goes", {{1, 2}, {5, 6}}, nothing, 3, {{1, 2}, {5, 6}}},
      {"empty list", {}, nothing, 3, {}},
  });
}

TEST(ForbiddenTrianglesTest, NormalForm) {
  RunFormCases<ForbiddenTriangles>({
      {"every ordering",
       {5, 2, 9},
       {{2, 5, 9}, {2, 9, 5}, {5, 2, 9}, {5, 9, 2}, {9, 2, 5}, {9, 5, 2}},
       {{2, 5, 8}, {2, 2, 9}, {5, 5, 9}}},
      {"repeated index", {3, 5, 3}, {{3, 3, 5}, {5, 3, 3}, {3, 5, 3}}, {{3, 5, 5}, {3, 3, 3}}},
      {"all equal", {4, 4, 4}, {{4, 4, 4}}, {{4, 4, 5}}},
      {"NO_INDEX sorts last", {NO_INDEX, 5, 2}, {{2, 5, NO_INDEX}, {5, NO_INDEX, 2}}, {{2, 5, 6}}},
  });
}

TEST(ForbiddenTrianglesTest, Queries) {
  const std::vector<Record> three_is_zero = {{0, {3}}};
  const std::vector<Record> six_removed = {{NO_INDEX, {6}}};
  RunQueryCases<ForbiddenTriangles>({
      {"{0, 1, 2} after 3 became 0", {{1, 2, 3}}, three_is_zero, {0, 1, 2}, Answer::kTrue},
      {"{1, 2, 3} after 3 became 0", {{1, 2, 3}}, three_is_zero, {1, 2, 3}, Answer::kTrue},
      {"{2, 1, 3} after 3 became 0", {{1, 2, 3}}, three_is_zero, {2, 1, 3}, Answer::kTrue},
      {"{1, 2, 4} after 3 became 0", {{1, 2, 3}}, three_is_zero, {1, 2, 4}, Answer::kFalse},
      {"match before a removed vertex",
       {{1, 2, 3}, {4, 5, 6}},
       six_removed,
       {3, 2, 1},
       Answer::kTrue},
      {"removed vertex before any match",
       {{1, 2, 3}, {4, 5, 6}},
       six_removed,
       {1, 2, 4},
       Answer::kThrows},
      {"stored triangle with a repeated vertex", {{3, 5, 3}}, {}, {5, 3, 3}, Answer::kTrue},
      {"two vertices merged", {{1, 2, 3}}, {{1, {3}}}, {1, 1, 2}, Answer::kTrue},
  });
}

TEST(ForbiddenTrianglesTest, AskedTriangleStopsAtTheFirstRemovedIndex) {
  ForbiddenTriangles list;
  list.add({1, 2, 3});
  const Modifier lens = Lens();
  EXPECT_THROW(list.is_forbidden({1, kRemoved, kTrip}, lens), std::bad_optional_access);
  EXPECT_THROW(list.is_forbidden({1, kTrip, kRemoved}, lens), std::logic_error);
}

TEST(ForbiddenTrianglesTest, Filter) {
  RunFilterCases<ForbiddenTriangles>({
      {"triangles touching 2", {{1, 2, 3}, {3, 4, 5}, {2, 5, 6}}, {}, 2, {{3, 4, 5}}},
      {"triangle with a removed vertex",
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
       {{NO_INDEX, {5}}},
       20,
       {{1, 2, 3}, {7, 8, 9}}},
      {"merged into the given vertex", {{1, 2, 3}, {4, 5, 6}}, {{9, {6}}}, 9, {{1, 2, 3}}},
  });
}

TEST(ForbiddenFacetsTest, NormalForm) {
  RunFormCases<ForbiddenFacets>({
      {"rotated and reversed",
       {4, 1, 3, 2},
       {{1, 3, 2, 4}, {2, 3, 1, 4}, {3, 2, 4, 1}, {4, 2, 3, 1}, {1, 4, 2, 3}},
       {{1, 2, 3, 4}, {1, 3, 4, 2}, {1, 3, 2}, {1, 3, 2, 4, 4}}},
      {"smallest then its smaller neighbour",
       {2, 9, 1, 5},
       {{5, 1, 9, 2}, {1, 5, 2, 9}},
       {{1, 2, 5, 9}}},
      {"pair", {7, 3}, {{3, 7}, {7, 3}}, {{3, 7, 3}}},
      {"triangle", {9, 6, 4}, {{4, 6, 9}, {6, 4, 9}}, {{4, 6}}},
      {"pair of equal indices", {3, 3}, {{3, 3}}, {{3}, {3, 3, 3}}},
      {"single index", {7}, {{7}}, {{7, 7}, {}}},
      {"empty facet", {}, {{}}, {{0}}},
      {"repeated index, no other rotation tried",
       {1, 2, 1, 3, 4},
       {{1, 2, 1, 3, 4}, {4, 1, 2, 1, 3}, {2, 1, 4, 3, 1}},
       {{1, 3, 4, 1, 2}, {1, 2, 1, 4, 3}, {4, 3, 1, 2, 1}, {2, 1, 3, 4, 1}}},
      {"NO_INDEX sorts last", {NO_INDEX, 5, 2}, {{2, 5, NO_INDEX}, {5, 2, NO_INDEX}}, {{2, 5}}},
      {"long facet",
       {8, 7, 6, 5, 4, 3, 2, 1},
       {{1, 2, 3, 4, 5, 6, 7, 8}, {5, 4, 3, 2, 1, 8, 7, 6}},
       {}},
  });
}

TEST(ForbiddenFacetsTest, Queries) {
  const std::vector<Record> ten_is_two = {{2, {10}}};
  const std::vector<Record> six_removed = {{NO_INDEX, {6}}};
  RunQueryCases<ForbiddenFacets>({
      {"stored facet seen through a merge",
       {{10, 11, 12, 13}},
       ten_is_two,
       {13, 12, 11, 2},
       Answer::kTrue},
      {"match before a removed vertex",
       {{1, 2, 3, 4}, {5, 6, 7, 8}},
       six_removed,
       {4, 3, 2, 1},
       Answer::kTrue},
      {"removed vertex before any match",
       {{1, 2, 3, 4}, {5, 6, 7, 8}},
       six_removed,
       {1, 2, 3, 9},
       Answer::kThrows},
      {"match after the removed facet",
       {{5, 6, 7, 8}, {1, 2, 3, 4}},
       six_removed,
       {1, 2, 3, 4},
       Answer::kThrows},
      {"repeated index: other rotation differs",
       {{1, 2, 1, 3, 4}},
       {},
       {1, 3, 4, 1, 2},
       Answer::kFalse},
      {"normal form remade after resolution",
       {{1, 5, 3, 4}},
       {{9, {1}}},
       {3, 4, 9, 5},
       Answer::kTrue},
      {"merged vertices repeat", {{1, 2, 3, 4}}, {{1, {3}}}, {1, 2, 1, 4}, Answer::kTrue},
      {"empty facet stored", {{}}, {}, {}, Answer::kTrue},
      {"empty facet never stored", {{1, 2, 3}}, {}, {}, Answer::kFalse},
      {"different lengths", {{1, 2, 3}}, {}, {1, 2, 3, 3}, Answer::kFalse},
  });
}

TEST(ForbiddenFacetsTest, Filter) {
  RunFilterCases<ForbiddenFacets>({
      {"removed vertex and merged into the vertex",
       {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11}, {12, 13, 14, 15, 16}, {17, 18}},
       {{NO_INDEX, {6}}, {30, {13}}},
       30,
       {{1, 2, 3, 4}, {9, 10, 11}, {17, 18}}},
      {"holds the vertex, which itself became another",
       {{1, 2, 3, 4}, {30, 31, 32, 33}},
       {{40, {30}}},
       30,
       {{1, 2, 3, 4}, {30, 31, 32, 33}}},
      {"nothing marked", {{1, 2, 3, 4}, {5, 6, 7, 8, 9}}, {}, 99, {{1, 2, 3, 4}, {5, 6, 7, 8, 9}}},
      {"long kept facets move over short removed ones",
       {{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14}},
       {},
       1,
       {{4, 5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14}}},
      {"short kept facets move over long removed ones",
       {{1, 2, 3, 4, 5, 6}, {7, 8}, {1, 9, 10, 11, 12}, {13, 14, 15}},
       {},
       1,
       {{7, 8}, {13, 14, 15}}},
  });
}

// For pairwise distinct indices the normal form is the smallest, in lexicographic order, of the
// facet's rotations and their reversals: the brute-force model here.
TEST(ForbiddenFacetsTest, NormalFormOfDistinctIndicesMatchesTheSmallestRotation) {
  std::mt19937 random(20260915);
  for (int round = 0; round < 200; ++round) {
    std::vector<index_type> pool(12);
    for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<index_type>(i * 3 + 1);
    std::shuffle(pool.begin(), pool.end(), random);
    const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 8)(random);
    const std::vector<index_type> facet(pool.begin(),
                                        pool.begin() + static_cast<std::ptrdiff_t>(n));

    std::vector<std::vector<index_type>> variants;
    for (std::size_t r = 0; r < n; ++r) {
      std::vector<index_type> rotated = facet;
      std::rotate(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(r), rotated.end());
      variants.push_back(rotated);
      std::reverse(rotated.begin(), rotated.end());
      variants.push_back(rotated);
    }
    const std::vector<index_type> smallest = *std::min_element(variants.begin(), variants.end());

    Facet normal(facet.begin(), facet.end());
    internal::FacetTraits::canonicalize(normal);
    EXPECT_EQ(std::vector<index_type>(normal.begin(), normal.end()), smallest);

    ForbiddenFacets list;
    list.add(Facet(facet.begin(), facet.end()));
    Modifier nothing;
    for (const auto& variant : variants) {
      EXPECT_TRUE(list.is_forbidden(Facet(variant.begin(), variant.end()), nothing));
      list.add(Facet(variant.begin(), variant.end()));
    }
    ExpectStored(list, {Facet(facet.begin(), facet.end())});
  }
}

// ---- Indexed lists over a history -----------------------------------------------------------
// Lists beyond a few entries answer through an index that follows the table's records; these cases
// record between queries, so that the index, not a fresh scan, gives the answers.

// Entry `i` of a list: the indices 10i to 10i + 3, as many as the list's entries have.
template <class List>
EntryOf<List> Numbered(index_type i) {
  return Kind<List>::Make({10 * i, 10 * i + 1, 10 * i + 2, 10 * i + 3});
}

// A modifier that can also forget its history.
class CleanableModifier : public Modifier {
 public:
  using VerticesModifier::clean_vertices_modifier;
};

template <class List>
class InvolvingListTest : public ::testing::Test {};
using InvolvingLists =
    ::testing::Types<ImmuableEdges, ForbiddenEdges, ForbiddenTriangles, ForbiddenFacets>;
TYPED_TEST_SUITE(InvolvingListTest, InvolvingLists);

// Entries 1 to 6, and one that shares vertex 11 with entry 1 and has vertex 70 of its own. A
// removal takes every entry with the removed vertex out of `involves`, also one whose vertex went
// into the removed one, while another live entry still involves the vertices it shares.
TYPED_TEST(InvolvingListTest, InvolvesForgetsEntriesWithARemovedVertex) {
  using K = Kind<TypeParam>;
  TypeParam list;
  for (index_type i = 1; i <= 6; ++i) list.add(Numbered<TypeParam>(i));
  list.add(K::Make({11, 70, 71, 72}));
  Modifier modifier;
  struct Step {
    std::optional<Record> record;
    std::vector<std::pair<index_type, bool>> involved;
  };
  const Step steps[] = {
      {std::nullopt, {{10, true}, {11, true}, {70, true}}},
      {Record{NO_INDEX, {10}}, {{10, false}, {11, true}, {12, false}}},
      {Record{NO_INDEX, {70}}, {{11, false}, {70, false}, {71, false}, {20, true}}},
      {Record{60, {21}}, {{60, true}, {20, true}}},
      {Record{NO_INDEX, {60}}, {{20, false}, {60, false}, {61, false}, {30, true}}},
      {Record{50, {40}}, {{41, true}, {50, true}}},
      {Record{NO_INDEX, {50}}, {{41, false}, {51, false}, {30, true}}},
  };
  for (const Step& step : steps) {
    if (step.record) modifier.merge(step.record->new_index, step.record->old_indices);
    for (const auto& [vertex, involved] : step.involved) {
      EXPECT_EQ(list.involves(vertex, modifier), involved) << vertex;
    }
  }
}

template <class List>
class IndexedListTest : public ::testing::Test {};
TYPED_TEST_SUITE(IndexedListTest, AllLists);

// After a cleaning every index resolves to itself again: an index built over the old history must
// not answer from it, and follows the records made after the cleaning, of the same indices too.
TYPED_TEST(IndexedListTest, QueriesAfterCleaningTheTableAnswerInTheNewHistory) {
  using K = Kind<TypeParam>;
  TypeParam list;
  for (index_type i = 1; i <= 6; ++i) list.add(Numbered<TypeParam>(i));
  const auto renamed = [](index_type i, index_type first) {
    return K::Make({first, 10 * i + 1, 10 * i + 2, 10 * i + 3});
  };
  CleanableModifier modifier;
  modifier.merge(100, {10});
  EXPECT_TRUE(K::Query(list, renamed(1, 100), modifier));
  EXPECT_FALSE(K::Query(list, renamed(1, 101), modifier));

  modifier.clean_vertices_modifier();
  EXPECT_TRUE(K::Query(list, Numbered<TypeParam>(1), modifier));
  EXPECT_FALSE(K::Query(list, renamed(1, 100), modifier));

  modifier.merge(200, {20});
  EXPECT_TRUE(K::Query(list, renamed(2, 200), modifier));
  EXPECT_TRUE(K::Query(list, Numbered<TypeParam>(1), modifier));
  EXPECT_FALSE(K::Query(list, renamed(1, 100), modifier));

  modifier.merge(300, {10});  // recorded before the cleaning, fresh after it
  EXPECT_TRUE(K::Query(list, renamed(1, 300), modifier));
  EXPECT_FALSE(K::Query(list, renamed(1, 100), modifier));
}

// The table's log of records is trimmed to what the indexes built over it still need. Here one
// list is asked after every few records and another, large enough that following the log stays
// cheaper than a rebuild, only once in more records than the log holds before a trim: the trim
// keeps the records since its last query, starting with one that moves its entries. Every answer
// is checked against the brute-force models.
TEST(IndexedListsTest, ALaggingIndexFollowsTheLogAcrossTrims) {
  using testing::ConstraintListModel;
  using testing::EntryKind;
  constexpr index_type kPairs = 1000;    // often: the pairs {i, i + 1} below kPairs
  constexpr index_type kLagging = 2500;  // seldom: the vertices from 10000 on
  constexpr index_type kFirstLagging = 10000;
  Modifier modifier;
  testing::VertexTableModel vertices;
  ForbiddenEdges often;
  ConstraintListModel often_model(EntryKind::kEdge);
  for (index_type i = 0; i < kPairs; ++i) {
    often.add({i, i + 1});
    often_model.add({i, i + 1});
  }
  ImmuableVertices seldom;
  ConstraintListModel seldom_model(EntryKind::kVertex);
  for (index_type v = kFirstLagging; v < kFirstLagging + kLagging; ++v) {
    seldom.add(v);
    seldom_model.add({v});
  }
  const auto expect_often = [&](std::array<index_type, 2> edge) {
    EXPECT_EQ(often.is_forbidden(edge, modifier), often_model.matches({edge[0], edge[1]}, vertices))
        << edge[0] << ", " << edge[1];
  };
  const auto expect_seldom = [&](index_type v) {
    EXPECT_EQ(seldom.is_immuable(v, modifier), seldom_model.matches({v}, vertices)) << v;
  };
  const auto record = [&](index_type into, index_type from) {
    modifier.merge(into, {from});
    vertices.set_updated_vertex({into, {from}});
  };

  expect_often({0, 1});  // the log starts with the first index
  index_type unrelated = 100000;
  for (int step = 0; step < 100; ++step, ++unrelated) record(unrelated + 500000, unrelated);
  index_type next_lagging = 0;  // the lagging list's vertices are each recorded once, in order
  index_type next_pair = 0;     // the odd vertices of the pairs, likewise
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    expect_seldom(kFirstLagging);  // the lagging index follows the log from here
    std::vector<index_type> moved;
    for (int step = 0; step < 4500; ++step) {
      if (step % 7 == 0) {
        // Every third one goes into the next lagging vertex (a class merge), the others into
        // vertices no entry has.
        const index_type v = kFirstLagging + next_lagging++;
        record(next_lagging % 3 == 0 ? v + 1 : v + 20000, v);
        moved.push_back(v);
      } else if (step % 25 == 0) {
        const index_type odd = 2 * next_pair++ + 1;
        record(odd - 1, odd);
        expect_often({odd - 1, odd - 1});
        expect_often({odd + 1, odd - 1});
        expect_often({odd, odd + 2});
        expect_often({odd - 1, odd + 3});
      } else {
        record(unrelated + 500000, unrelated);
        ++unrelated;
      }
    }
    for (std::size_t i = 0; i < moved.size(); ++i) {
      expect_seldom(moved[i]);
      expect_seldom(vertices.updated_vertex(moved[i]).value());
      if (i % 16 == 0) expect_seldom(moved[i] + 30000);  // no match: the model scans every entry
    }
  }
}

// ---- The engine, seen from inside ------------------------------------------------------------

TEST(EngineTest, CanonicalFormsSpelledOut) {
  struct Case {
    Facet given;
    Facet canonical;
  };
  const Case cycles[] = {
      {{}, {}},
      {{7}, {7}},
      {{7, 3}, {3, 7}},
      {{3, 3}, {3, 3}},
      {{9, 6, 4}, {4, 6, 9}},
      {{3, 5, 3}, {3, 3, 5}},
      {{4, 1, 3, 2}, {1, 3, 2, 4}},
      {{2, 3, 1, 4}, {1, 3, 2, 4}},
      {{2, 9, 1, 5}, {1, 5, 2, 9}},
      {{5, 1, 9, 2}, {1, 5, 2, 9}},
      {{1, 3, 4, 1, 2}, {1, 2, 1, 4, 3}},
      {{1, 2, 1, 3, 4}, {1, 2, 1, 3, 4}},
      {{1, 2, 3, 4, 2}, {1, 2, 3, 4, 2}},  // last equals second: no reversal
      {{NO_INDEX, 5, 2}, {2, 5, NO_INDEX}},
  };
  for (const Case& c : cycles) {
    Facet facet = c.given;
    internal::FacetTraits::canonicalize(facet);
    EXPECT_EQ(facet, c.canonical);
    if (c.given.size() == 3) {
      std::array<index_type, 3> triangle = {c.given[0], c.given[1], c.given[2]};
      internal::TriangleTraits::canonicalize(triangle);
      EXPECT_TRUE(std::equal(triangle.begin(), triangle.end(), c.canonical.begin()));
    }
    if (c.given.size() == 2) {
      std::array<index_type, 2> edge = {c.given[0], c.given[1]};
      internal::EdgeTraits::canonicalize(edge);
      EXPECT_TRUE(std::equal(edge.begin(), edge.end(), c.canonical.begin()));
    }
  }
}

TEST(EngineTest, AddAndUnionKeepStoredValuesUniqueAndInOrder) {
  using Edges = internal::ConstraintList<internal::EdgeTraits>;
  using E = std::array<index_type, 2>;
  Edges list;
  list.add({7, 3});
  list.add({3, 7});
  list.add({4, 4});
  list.add({7, 3});
  EXPECT_EQ(list.entries(), (std::vector<E>{{3, 7}, {4, 4}}));
  Edges other;
  other.add({5, 1});
  other.add({4, 4});
  other.add({2, 1});
  other.add({1, 5});
  list.add(other);
  EXPECT_EQ(list.entries(), (std::vector<E>{{3, 7}, {4, 4}, {1, 5}, {1, 2}}));
  list.add(list);
  EXPECT_EQ(list.entries(), (std::vector<E>{{3, 7}, {4, 4}, {1, 5}, {1, 2}}));

  internal::ConstraintList<internal::FacetTraits> facets;
  facets.add({4, 1, 3, 2});
  facets.add({2, 3, 1, 4});
  facets.add({1, 2, 3, 4});
  EXPECT_EQ(facets.entries(), (std::vector<Facet>{{1, 3, 2, 4}, {1, 2, 3, 4}}));
}

// ---- The mark-and-compact removal -------------------------------------------------------------

TEST(RemoveMarkedTest, MovingOverReleasesTheRemovedEntryAndEmptiesTheSource) {
  Facet to = {1, 2, 3, 4, 5};
  Facet from = {6, 7, 8, 9};
  const index_type* heap = from.data();
  internal::move_over(to, from);
  EXPECT_EQ(to, (Facet{6, 7, 8, 9}));
  EXPECT_EQ(to.data(), heap);
  EXPECT_TRUE(from.empty());
  EXPECT_EQ(from.capacity(), 3u);  // holds no storage of its own

  Facet small = {1, 2};
  internal::move_over(to, small);
  EXPECT_EQ(to, (Facet{1, 2}));
  EXPECT_EQ(to.capacity(), 3u);  // the long facet's storage went
  EXPECT_TRUE(small.empty());
}

TEST(RemoveMarkedTest, RemovesFlaggedEntriesKeepingOrder) {
  struct Case {
    const char* name;
    const char* marks;  // one '1' per flagged entry
    std::vector<int> kept;
  };
  const Case cases[] = {
      {"alternate", "01010", {10, 12, 14}},
      {"none", "00000", {10, 11, 12, 13, 14}},
      {"all", "11111", {}},
      {"first", "10000", {11, 12, 13, 14}},
      {"last", "00001", {10, 11, 12, 13}},
      {"run", "01110", {10, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks);
    std::vector<bool> marks;
    for (const char* m = c.marks; *m != '\0'; ++m) marks.push_back(*m == '1');
    std::vector<int> entries = {10, 11, 12, 13, 14};
    entries.reserve(16);
    const int* data = entries.data();
    const index_type removed = internal::remove_marked(entries, marks);
    EXPECT_EQ(entries, c.kept);
    EXPECT_EQ(removed, 5 - c.kept.size());
    EXPECT_EQ(entries.capacity(), 16u);
    EXPECT_EQ(entries.data(), data);
  }
  std::vector<int> empty;
  EXPECT_EQ(internal::remove_marked(empty, {}), 0u);
}

// An entry that owns storage and counts its copies.
struct Owned {
  static int copies;
  std::vector<int> values;
  Owned() = default;
  explicit Owned(std::vector<int> v) : values(std::move(v)) {}
  Owned(const Owned& other) : values(other.values) { ++copies; }
  Owned& operator=(const Owned& other) {
    values = other.values;
    ++copies;
    return *this;
  }
  void swap(Owned& other) noexcept { values.swap(other.values); }
};
int Owned::copies = 0;

TEST(RemoveMarkedTest, MovesEntriesThatOwnStorage) {
  std::vector<Owned> entries;
  for (int i = 0; i < 5; ++i) {
    entries.emplace_back(std::vector<int>(static_cast<std::size_t>(i + 1), i));
  }
  Owned::copies = 0;
  EXPECT_EQ(internal::remove_marked(entries, {false, true, true, false, true}), 3u);
  EXPECT_EQ(Owned::copies, 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].values, std::vector<int>(1, 0));
  EXPECT_EQ(entries[1].values, std::vector<int>(4, 3));

  // Facets: the kept ones take over their storage, and the emptied slots are destroyed.
  std::vector<Facet> facets = {{1, 2, 3, 4, 5}, {6}, {7, 8, 9, 10}, {11, 12}};
  const index_type* heap = facets[2].data();
  EXPECT_EQ(internal::remove_marked(facets, {false, true, false, true}), 2u);
  EXPECT_EQ(facets, (std::vector<Facet>{{1, 2, 3, 4, 5}, {7, 8, 9, 10}}));
  EXPECT_EQ(facets[1].data(), heap);
}

// ---- Partners: every match of one vertex at once -----------------------------------------------

// What a partner visit gives: the partners of one vertex, each as the indices that complete it
// (one for an edge, an ascending pair for a triangle), sorted. Each is also asked as a query,
// which must match.
std::vector<std::vector<index_type>> partners_of(const ForbiddenEdges& list, index_type vertex,
                                                 const VerticesModifier& modifier) {
  std::vector<std::vector<index_type>> found;
  EXPECT_TRUE(list.for_each_partner(vertex, modifier, [&](index_type partner) {
    found.push_back({partner});
    return true;
  }));
  for (const auto& p : found) EXPECT_TRUE(list.is_forbidden({vertex, p[0]}, modifier));
  std::sort(found.begin(), found.end());
  return found;
}
std::vector<std::vector<index_type>> partners_of(const ForbiddenTriangles& list, index_type vertex,
                                                 const VerticesModifier& modifier) {
  std::vector<std::vector<index_type>> found;
  EXPECT_TRUE(list.for_each_partner_pair(vertex, modifier, [&](index_type b, index_type c) {
    EXPECT_LE(b, c);
    found.push_back({b, c});
    return true;
  }));
  for (const auto& p : found) EXPECT_TRUE(list.is_forbidden({vertex, p[0], p[1]}, modifier));
  std::sort(found.begin(), found.end());
  return found;
}

template <class List>
class PartnersTest : public ::testing::Test {};
using PartnerLists = ::testing::Types<ForbiddenEdges, ForbiddenTriangles>;
TYPED_TEST_SUITE(PartnersTest, PartnerLists);

// Throws what a visit throws; fails if the visit calls anything before throwing.
template <class List>
void visit_expecting_nothing(const List& list, index_type vertex,
                             const VerticesModifier& modifier) {
  if constexpr (std::is_same_v<List, ForbiddenEdges>) {
    list.for_each_partner(vertex, modifier, [](index_type) {
      ADD_FAILURE() << "called before throwing";
      return true;
    });
  } else {
    list.for_each_partner_pair(vertex, modifier, [](index_type, index_type) {
      ADD_FAILURE() << "called before throwing";
      return true;
    });
  }
}

// Entries are written as triangles; an edge list stores their first two indices.
TYPED_TEST(PartnersTest, VisitGivesExactlyTheMatchesOfOneVertex) {
  using Indices = std::vector<index_type>;
  constexpr bool kEdges = std::is_same_v<TypeParam, ForbiddenEdges>;
  struct Case {
    const char* name;
    std::vector<Indices> stored;
    std::vector<Record> history;
    index_type vertex;
    std::vector<Indices> edge_partners;
    std::vector<Indices> triangle_partners;
    bool throws = false;  // std::bad_optional_access, before any call
  };
  const Case cases[] = {
      {"no entry touches the vertex", {{1, 2, 3}, {4, 5, 6}}, {}, 9, {}, {}},
      {"an empty list, asked about a removed vertex", {}, {{NO_INDEX, {9}}}, 9, {}, {}},
      {"first index", {{1, 2, 3}, {1, 5, 6}, {4, 5, 6}}, {}, 1, {{2}, {5}}, {{2, 3}, {5, 6}}},
      {"second index", {{1, 2, 3}, {4, 2, 6}}, {}, 2, {{1}, {4}}, {{1, 3}, {4, 6}}},
      {"asked by an index merged away", {{1, 2, 3}}, {{50, {1}}}, 1, {{2}}, {{2, 3}}},
      {"partners follow their merges", {{1, 2, 3}}, {{50, {2}}, {60, {3}}}, 1, {{50}}, {{50, 60}}},
      {"two vertices' entries gathered",
       {{1, 2, 3}, {4, 5, 6}},
       {{50, {1, 4}}},
       50,
       {{2}, {5}},
       {{2, 3}, {5, 6}}},
      {"entries that came to resolve alike come once",
       {{1, 2, 3}, {4, 5, 6}},
       {{1, {4}}, {2, {5}}, {3, {6}}},
       1,
       {{2}},
       {{2, 3}}},
      {"the vertex twice in one entry", {{1, 2, 3}}, {{1, {2}}}, 1, {{1}}, {{1, 3}}},
      {"a removed vertex elsewhere in the list",
       {{1, 2, 3}, {4, 5, 6}},
       {{NO_INDEX, {5}}},
       1,
       {},
       {},
       true},
      {"a removed vertex asked", {{1, 2, 3}}, {{NO_INDEX, {9}}}, 9, {}, {}, true},
  };
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "through the index" : "scanned");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TypeParam list;
      if (indexed) internal::set_scan_limit(list, 0);
      for (const Indices& e : c.stored) {
        if constexpr (kEdges) {
          list.add({e[0], e[1]});
        } else {
          list.add({e[0], e[1], e[2]});
        }
      }
      Modifier modifier;
      // Asked once before the history, so that the index follows the records rather than being
      // built after them.
      (void)partners_of(list, 100, modifier);
      for (const Record& r : c.history) modifier.merge(r.new_index, r.old_indices);
      if (c.throws) {
        EXPECT_THROW(visit_expecting_nothing(list, c.vertex, modifier), std::bad_optional_access);
        continue;
      }
      EXPECT_EQ(partners_of(list, c.vertex, modifier),
                kEdges ? c.edge_partners : c.triangle_partners);
    }
  }
}

// A visit that returns false ends the walk: the list answers false, and is asked no further.
TYPED_TEST(PartnersTest, VisitStopsWhenAsked) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "through the index" : "scanned");
    TypeParam list;
    if (indexed) internal::set_scan_limit(list, 0);
    for (index_type i = 2; i < 5; ++i) {
      if constexpr (std::is_same_v<TypeParam, ForbiddenEdges>) {
        list.add({1, i});
      } else {
        list.add({1, i, i + 10});
      }
    }
    const Modifier modifier;
    int calls = 0;
    bool finished;
    if constexpr (std::is_same_v<TypeParam, ForbiddenEdges>) {
      finished = list.for_each_partner(1, modifier, [&](index_type) { return ++calls < 2; });
    } else {
      finished = list.for_each_partner_pair(1, modifier,
                                            [&](index_type, index_type) { return ++calls < 2; });
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(calls, 2);
  }
}

}  // namespace
}  // namespace vorel
