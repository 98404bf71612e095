/*
 * Turns a stream of bytes into a sequence of operations, runs each on the library's objects and on
 * their brute-force models, and reports the first answer or exception on which the two sides
 * differ. `run_sequence` hands the bytes to a `Run`, whose `go` draws one weighted operation at a
 * time until the source is exhausted or a mismatch is recorded. An operation draws its arguments,
 * often guided by what the model holds, logs itself, acts on `library_` and `model_`, and passes
 * both results to `compare`. A change has to reach both sides with the same arguments, or later
 * comparisons mean nothing. `capture` turns exceptions into values, so that failing calls are
 * compared like the others, and a last pass compares the whole state when no difference turned up
 * earlier.
 */
#include "support/operations.h"

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/types/span.h"
#include "modifier_common/constraint_list.h"
#include "modifier_common/constraint_modifier.h"
#include "modifier_common/constraints.h"
#include "modifier_common/edges_modifier.h"
#include "modifier_common/mapping.h"
#include "modifier_common/mapping_utilities.h"
#include "modifier_common/vertices_modifier.h"
#include "support/list_entries.h"
#include "support/models.h"

namespace vorel::testing {

// Takes bits 24 to 31 of the next generated number. Once the count is used up it gives zeros and
// leaves the generator alone, so an operation begun on the last bytes can still finish drawing its
// arguments.
std::uint8_t RandomSource::next() {
  if (remaining_ == 0) return 0;
  --remaining_;
  return static_cast<std::uint8_t>(generator_() >> 24);
}

namespace {

using Indices = std::vector<index_type>;
using BORDER = ConstraintModifier::BORDER_CONSTRAINT;

// Vertices 0 to 15 and edges 0 to 11 carry almost every operation; an index far above them
// (`kFar` and up) or `NO_INDEX` turns up now and then.
constexpr index_type kVertices = 16;
constexpr index_type kEdges = 12;
// `any_vertex` adds a byte of 248 to 255 to this, giving 65784 to 65791; `any_edge` adds 252 to
// 255. The bare value serves `record_vertices` as a new index when all sixteen vertices are
// recorded.
constexpr index_type kFar = 0x10000;

// --- Outcomes: a value or the exception that took its place
// ---------------------------------------

struct Done {
  // Two operations without a result are equal as soon as both returned, so comparing them comes
  // down to whether each one threw, and what.
  bool operator==(const Done&) const { return true; }
};

// What became of one call. `capture` fills exactly one of the two members: a value with an empty
// `error`, or no value and the kind of exception, so equality covers both results and failures.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;  // when there is no value: which exception
  bool operator==(const Outcome& other) const {
    return value == other.value && error == other.error;
  }
  bool operator!=(const Outcome& other) const { return !(*this == other); }
};

// Runs `operation` and returns its result or the kind of exception it threw. The result type must
// be one `std::optional` can hold, so a callable must return a copy and not a reference. Something
// thrown that does not derive from `std::exception` passes through.
template <class F>
auto capture(F&& operation) {
  using T = std::invoke_result_t<F>;
  using Value = std::conditional_t<std::is_void_v<T>, Done, T>;
  Outcome<Value> outcome;
  try {
    // `void` cannot be stored in an optional, so a call without a result leaves a `Done` in its
    // place.
    if constexpr (std::is_void_v<T>) {
      operation();
      outcome.value = Done{};
    } else {
      outcome.value = operation();
    }
  } catch (const std::bad_optional_access&) {
    outcome.error = "bad_optional_access";
  } catch (const std::logic_error&) {
    // Classes derived from `std::logic_error`, such as `std::out_of_range`, end here too: the two
    // sides need to agree on the family, not on the exact class or the message.
    outcome.error = "logic_error";
  } catch (const std::exception& e) {
    // For the remaining exceptions the message is part of the outcome, so two such failures with
    // different texts count as a mismatch.
    outcome.error = absl::StrCat("exception \"", e.what(), "\"");
  }
  return outcome;
}

std::string describe(index_type index) {
  return index == NO_INDEX ? std::string("NO_INDEX") : absl::StrCat(index);
}
std::string describe(const Done&) { return "done"; }
std::string describe(bool value) { return value ? "true" : "false"; }
std::string describe(const std::string& text) { return absl::StrCat("\"", text, "\""); }
std::string describe(const std::optional<index_type>& index) {
  return index ? describe(*index) : std::string("removed");
}
std::string describe(const Indices& indices) {
  return absl::StrCat(
      "[",
      absl::StrJoin(indices, ", ",
                    [](std::string* out, index_type index) { out->append(describe(index)); }),
      "]");
}
std::string describe(const std::vector<Indices>& partners) {
  return absl::StrCat(
      "{",
      absl::StrJoin(partners, " ",
                    [](std::string* out, const Indices& p) { out->append(describe(p)); }),
      "}");
}
std::string describe(const std::pair<index_type, index_type>& edge) {
  return absl::StrCat(describe(edge.first), " -> ", describe(edge.second));
}
// Mapping records, as comparable values: (new index, old indices) and (new index, old index).
using Merges = std::vector<std::pair<index_type, Indices>>;
using Replacements = std::vector<std::pair<index_type, index_type>>;

// Copies the records into pairs and vectors, which have `==` and a `describe` overload. The order
// of the records and of the old indices within each is kept, so a comparison covers order as well
// as content.
Merges merges(const std::vector<MultiMapping<index_type>>& mappings) {
  Merges result;
  for (const MultiMapping<index_type>& m : mappings) {
    result.emplace_back(m.new_index, Indices(m.old_indices.begin(), m.old_indices.end()));
  }
  return result;
}

std::string describe(const MultiMapping<index_type>& mapping) {
  return absl::StrCat("(", describe(mapping.new_index), ", ",
                      describe(Indices(mapping.old_indices.begin(), mapping.old_indices.end())),
                      ")");
}
std::string describe(const Merges& mappings) {
  return absl::StrCat("{",
                      absl::StrJoin(mappings, " ",
                                    [](std::string* out, const std::pair<index_type, Indices>& m) {
                                      absl::StrAppend(out, "(", describe(m.first), ", ",
                                                      describe(m.second), ")");
                                    }),
                      "}");
}
std::string describe(const Replacements& mappings) {
  return absl::StrCat(
      "{",
      absl::StrJoin(mappings, " ",
                    [](std::string* out, const std::pair<index_type, index_type>& m) {
                      absl::StrAppend(out, "(", describe(m.first), ", ", describe(m.second), ")");
                    }),
      "}");
}
// The inner call is resolved by argument-dependent lookup or among the overloads declared before
// this point. For integers and standard containers of them that lookup does not search this
// namespace, so an overload for a new result type of that sort has to stand above this template.
template <class T>
std::string describe(const Outcome<T>& outcome) {
  return outcome.value ? describe(*outcome.value) : outcome.error;
}

// --- The library's side
// ---------------------------------------------------------------------------

class Vertices final : public VerticesModifier {
 public:
  // Declaring the move operations removes the implicit default constructor, hence this line, and
  // deletes the copy operations: a table can change hands but cannot be duplicated by accident.
  Vertices() = default;
  Vertices(Vertices&&) = default;
  Vertices& operator=(Vertices&&) = default;
  using VerticesModifier::clean_vertices_modifier;
  using VerticesModifier::vertices_clean_stamp;
};

// Gives `Run` public access to the cleaning call and its stamp, and can be moved but not copied,
// like `Vertices`.
class Edges final : public EdgesModifier {
 public:
  Edges() = default;
  Edges(Edges&&) = default;
  Edges& operator=(Edges&&) = default;
  using EdgesModifier::clean_edges_modifier;
  using EdgesModifier::edges_clean_stamp;
};

// The lists are numbered: list `2 * kind + copy` is copy 0 or 1 of one kind.
enum ListClass {
  // The order matters: the first three classes live in a bundle, so their lists have the ids below
  // `2 * kTrianglesList`, 0 to 5, which is the range `swap_bundles` checks again.
  kImmuableVerticesList,
  kImmuableEdgesList,
  kForbiddenEdgesList,
  kTrianglesList,
  kFacetsList,
  kListClasses
};
// Ids run from 0 to 9. Id 7 is `2 * 3 + 1`, copy 1 of the triangle lists; `id / 2` and `id % 2`
// give the class and the copy back.
constexpr int kLists = 2 * kListClasses;

EntryKind kind_of(ListClass list_class) {
  switch (list_class) {
    case kImmuableVerticesList:
      return EntryKind::kVertex;
    case kImmuableEdgesList:
    case kForbiddenEdgesList:
      return EntryKind::kEdge;
    case kTrianglesList:
      return EntryKind::kTriangle;
    default:
      return EntryKind::kFacet;
  }
}
// These four predicates choose at run time which lists an operation may be drawn for.
// `has_filter`, `has_involves` and `has_clean` have to agree with the compile-time traits
// `Filters`, `Involves` and `Cleans`: where a trait says no, the library's side silently does
// nothing while the model still acts.
bool has_filter(ListClass c) { return c != kImmuableVerticesList && c != kImmuableEdgesList; }
bool has_clean(ListClass c) { return c != kTrianglesList; }
bool has_involves(ListClass c) { return c != kImmuableVerticesList; }
bool has_partners(ListClass c) { return c == kForbiddenEdgesList || c == kTrianglesList; }

struct Library {
  // The main table. Reserving, moving, filtering and resolving oriented edges go through this one
  // and not through the mirror.
  Vertices vertices;
  // A second table with the same records and the same direct resolutions: the lists are asked
  // through either, so each list is indexed in two tables that see different queries.
  Vertices mirror;
  Edges edges;
  // The two borders differ on purpose of the checks: a swap that lost the border, or a merge that
  // overwrote it, shows in `check_lists_at_a_glance`.
  ConstraintModifier::CommonConstraints bundles[2] = {
      ConstraintModifier::CommonConstraints(BORDER::NONE),
      ConstraintModifier::CommonConstraints(BORDER::KEEP_EDGES)};
  ForbiddenTriangles triangles[2];
  ForbiddenFacets facets[2];
  std::vector<MultiMapping<index_type>> gathered;

  // Calls `f` with list `id`, as its own class.
  template <class F>
  auto with_list(int id, F&& f) {
    const int copy = id % 2;
    // Each branch is compiled for any `f`, whatever `id` is at run time. So `f` must accept all
    // the list classes, return the same type for each, and hide behind `if constexpr` a call that
    // some class lacks.
    switch (static_cast<ListClass>(id / 2)) {
      case kImmuableVerticesList:
        return f(bundles[copy].immuable_vertices);
      case kImmuableEdgesList:
        return f(bundles[copy].immuable_edges);
      case kForbiddenEdgesList:
        return f(bundles[copy].forbidden_edges);
      case kTrianglesList:
        return f(triangles[copy]);
      default:
        return f(facets[copy]);
    }
  }
};

// Tells at compile time whether a list class has `filter`. The specialization below is chosen when
// the call is well formed; otherwise substitution fails quietly and this primary template answers
// false.
template <class L, class = void>
struct Filters : std::false_type {};
template <class L>
struct Filters<L, std::void_t<decltype(std::declval<L&>().filter(
                      index_type{}, std::declval<const VerticesModifier&>()))>> : std::true_type {};
// The same test for `involves`, asked of a const list because `Run::involves` receives its list as
// const.
template <class L, class = void>
struct Involves : std::false_type {};
template <class L>
struct Involves<L, std::void_t<decltype(std::declval<const L&>().involves(
                       index_type{}, std::declval<const VerticesModifier&>()))>> : std::true_type {};
// The same test for `clean`, which guards the call in `clean_list`.
template <class L, class = void>
struct Cleans : std::false_type {};
template <class L>
struct Cleans<L, std::void_t<decltype(std::declval<L&>().clean())>> : std::true_type {};

// An empty table: through it, a query answers whether the canonical form of the entry is stored.
class Unchanged final : public VerticesModifier {};

// --- The models' side
// -----------------------------------------------------------------------------

struct BundleModel {
  // Stands first because `Models` initialises each bundle as `{border}`: the aggregate takes that
  // value for its first member and leaves the lists to their own initialisers.
  BORDER border;
  ConstraintListModel immuable_vertices{EntryKind::kVertex};
  ConstraintListModel immuable_edges{EntryKind::kEdge};
  ConstraintListModel forbidden_edges{EntryKind::kEdge};
};

// Mirrors `Library` member for member, except that one vertex table stands for both `vertices` and
// `mirror`, whose answers must be the same.
struct Models {
  VertexTableModel vertices;
  EdgeTableModel edges;
  BundleModel bundles[2] = {{BORDER::NONE}, {BORDER::KEEP_EDGES}};
  ConstraintListModel triangles[2] = {ConstraintListModel(EntryKind::kTriangle),
                                      ConstraintListModel(EntryKind::kTriangle)};
  ConstraintListModel facets[2] = {ConstraintListModel(EntryKind::kFacet),
                                   ConstraintListModel(EntryKind::kFacet)};
  std::vector<MultiMapping<index_type>> gathered;

  // Uses the numbering of `Library::with_list`. It can return a plain reference, where the
  // library's side needs a callback, because all the model's lists are of one type.
  ConstraintListModel& list(int id) {
    const int copy = id % 2;
    switch (static_cast<ListClass>(id / 2)) {
      case kImmuableVerticesList:
        return bundles[copy].immuable_vertices;
      case kImmuableEdgesList:
        return bundles[copy].immuable_edges;
      case kForbiddenEdgesList:
        return bundles[copy].forbidden_edges;
      case kTrianglesList:
        return triangles[copy];
      default:
        return facets[copy];
    }
  }
};

// --- The run
// --------------------------------------------------------------------------------------

enum Operation {
  // The operations up to `kMoveVertices` act on the vertex tables alone, and `step` relies on that
  // order when it decides whether a list may have walked them. An operation that resolves vertices
  // through a list belongs after `kMoveVertices`.
  kRecordVertices,
  kRecordVertexAgain,
  kResolveVertex,
  kResolveBuffer,
  kReserveVertices,
  kCleanVertices,
  kMoveVertices,
  kRecordEdge,
  kRecordEdges,
  kRecordEdgeChain,
  kResolveEdge,
  kCleanEdges,
  kMoveEdges,
  kAdd,
  kUnion,
  kMergeBundles,
  kQuery,
  kInvolves,
  kPartners,
  kFilter,
  kCleanList,
  kSwapLists,
  kSwapBundles,
  kOrientedEdge,
  kGather,
  kFold,
  kExtract,
};

// How often each operation is drawn, out of the sum (at most 256, one byte).
constexpr std::pair<Operation, int> kWeights[] = {
    {kRecordVertices, 24}, {kRecordVertexAgain, 8},
    {kResolveVertex, 16},  {kResolveBuffer, 6},
    {kReserveVertices, 2}, {kCleanVertices, 3},
    {kMoveVertices, 2},    {kRecordEdge, 16},
    {kRecordEdges, 6},     {kRecordEdgeChain, 6},
    {kResolveEdge, 20},    {kCleanEdges, 2},
    {kMoveEdges, 2},       {kAdd, 30},
    {kUnion, 6},           {kMergeBundles, 4},
    {kQuery, 30},          {kInvolves, 8},
    {kPartners, 12},       {kFilter, 10},
    {kCleanList, 3},       {kSwapLists, 4},
    {kSwapBundles, 2},     {kOrientedEdge, 6},
    {kGather, 8},          {kFold, 8},
    {kExtract, 2},
};

// Owns the library's objects and the models and keeps them in step. Methods that draw an argument
// consult the model, not the library, so a wrong library answer cannot steer the sequence before
// it is reported.
class Run {
 public:
  Run(ByteSource& source, const SequenceOptions& options) : source_(source), options_(options) {
    // Lists small enough to be scanned are indexed too, when asked. A list's engine keeps its
    // limit through moves, so the lists keep it while the sequence swaps them.
    if (options.index_every_list) {
      for (int id = 0; id < kLists; ++id) {
        library_.with_list(id, [](auto& list) { internal::set_scan_limit(list, 0); });
      }
    }
  }

  // Returns the report of the first mismatch, or nothing when both sides agreed throughout. The
  // source is tested between operations, so one that has begun runs to its end.
  std::optional<std::string> go() {
    while (!source_.exhausted() && !mismatch_) {
      // Counted before the operation runs, so its log lines carry its own number. An operation
      // that gives up without noting anything still counts, which leaves gaps in the numbers.
      ++operations_;
      step();
      check_lists_at_a_glance();
    }
    // Skipped after a mismatch: the two sides may have gone separate ways by then, and further
    // differences would say nothing new.
    if (!mismatch_) check_everything();
    if (!mismatch_) return std::nullopt;
    std::string report = *mismatch_;
    absl::StrAppend(&report, "\nafter operation ", operations_, "; the last operations:");
    for (const std::string& line : log_) absl::StrAppend(&report, "\n  ", line);
    return report;
  }

 private:
  // --- Choices ---

  std::uint8_t byte() { return source_.next(); }
  // Maps one byte to 0 to `n - 1`. `n` must not be zero, so callers test a container for emptiness
  // first. As a byte has 256 values, a larger `n` leaves the positions from 256 on out of reach,
  // and an `n` that does not divide 256 favours the low results slightly.
  std::size_t below(std::size_t n) { return byte() % n; }
  // True for the bytes that are multiples of `n`, and so for a zero byte whatever `n` is. With `n`
  // 8 that is 32 bytes of 256.
  bool one_in(std::size_t n) { return below(n) == 0; }

  // The bytes 0 to 239 are fifteen full rounds of the sixteen vertices, so each is equally likely.
  // Eight bytes give `NO_INDEX`, and the last eight give a far index.
  index_type any_vertex() {
    const std::uint8_t b = byte();
    if (b < 240) return b % kVertices;
    if (b < 248) return NO_INDEX;
    return kFar + b;
  }

  // A vertex of the range that is not recorded (alive, unless its own record says otherwise).
  std::optional<index_type> unrecorded_vertex() {
    // Walks once round the range from a random start. With a start of 14 and vertices 14, 15 and 0
    // recorded, it returns 1; with all sixteen recorded it returns nothing, and callers must allow
    // for that.
    const index_type start = static_cast<index_type>(below(kVertices));
    for (index_type i = 0; i < kVertices; ++i) {
      const index_type v = (start + i) % kVertices;
      if (!model_.vertices.is_recorded(v)) return v;
    }
    return std::nullopt;
  }

  // The bytes 0 to 247 hold twenty rounds of twelve and eight more, so edges 0 to 7 come up a
  // little more often than 8 to 11. Four bytes give `NO_INDEX` and four a far index.
  index_type any_edge() {
    const std::uint8_t b = byte();
    if (b < 248) return b % kEdges;
    if (b < 252) return NO_INDEX;
    return kFar + b;
  }

  // Draws each index on its own, so an entry may repeat an index, or hold `NO_INDEX` or a far one.
  Indices any_entry(EntryKind kind) {
    std::size_t size = 1;
    if (kind == EntryKind::kEdge) size = 2;
    if (kind == EntryKind::kTriangle) size = 3;
    if (kind == EntryKind::kFacet) {
      const std::size_t b = below(16);
      // A draw of 0 to 9 gives 3, 4 or 5 indices, and 10 to 14 gives 0 to 4, which brings in empty
      // and degenerate facets. The 5 that a draw of 15 gives here is replaced on the next line by
      // 6 to 9.
      size = b < 10 ? 3 + b % 3 : b - 10;  // mostly 3 to 5, sometimes 0 to 5, rarely longer
      if (b == 15) size = 6 + below(4);
    }
    Indices entry;
    for (std::size_t i = 0; i < size; ++i) entry.push_back(any_vertex());
    return entry;
  }

  // The same cycle (facet) or set (edge, triangle) of indices in another order.
  Indices reordered(EntryKind kind, Indices entry) {
    // Besides having no other order, an empty entry would make `below` divide by zero.
    if (entry.size() < 2) return entry;
    if (kind == EntryKind::kFacet) {
      // Rotating and reversing keep the neighbours of each index, so the canonical form of the
      // facet stays the same and the list has to recognise it.
      std::rotate(entry.begin(), entry.begin() + below(entry.size()), entry.end());
      if (one_in(2)) std::reverse(entry.begin(), entry.end());
      // With four or more distinct indices this changes the cycle: 0 1 2 3 becomes 1 0 2 3, where
      // 0 is no longer next to 3. With three or fewer it is still the same cycle.
      if (one_in(8)) std::swap(entry[0], entry[1]);  // now and then another cycle
    } else {
      // A Fisher-Yates shuffle from the back: position `i` changes places with one of 0 to `i`.
      // Edges and triangles are stored sorted, so any order of theirs names the same entry.
      for (std::size_t i = entry.size() - 1; i > 0; --i) std::swap(entry[i], entry[below(i + 1)]);
    }
    return entry;
  }

  // A probe for list `id`: a random entry, or one stored or once added, as it was or as its
  // vertices are now, in any order.
  Indices probe(int id) {
    const ListClass list_class = static_cast<ListClass>(id / 2);
    const EntryKind kind = kind_of(list_class);
    const auto& stored = model_.list(id).entries();
    // Shared by both copies of a list class and not shortened by a filter or a cleaning, so it
    // also yields entries that list `id` dropped or that went to the other copy.
    const auto& pool = added_[list_class];
    Indices entry;
    // One draw in four makes a random entry, one takes an entry once added, and two take a stored
    // one. An empty source falls back to a random entry.
    switch (below(4)) {
      case 0:
        return any_entry(kind);
      case 1:
        if (pool.empty()) return any_entry(kind);
        entry = pool[below(pool.size())];
        break;
      default:
        if (stored.empty()) return any_entry(kind);
        entry = stored[below(stored.size())];
        break;
    }
    if (one_in(2)) {
      for (index_type& index : entry) {
        try {
          // Asks with `updated_vertex`, which rewrites nothing, since preparing a probe must not
          // change the model. An index that was removed or leads into a cycle stays as it is, so
          // the probe can still provoke the exceptions.
          if (const auto now = model_.vertices.updated_vertex(index)) index = *now;
        } catch (const std::logic_error&) {
        }
      }
    }
    return reordered(kind, std::move(entry));
  }

  // Collects the ids whose class passes `wanted`, then draws one. `has_partners`, for instance,
  // leaves 4 to 7. At least one class has to pass, or `below` would get zero.
  int list_of(bool (*wanted)(ListClass)) {
    std::vector<int> ids;
    for (int id = 0; id < kLists; ++id) {
      if (wanted(static_cast<ListClass>(id / 2))) ids.push_back(id);
    }
    return ids[below(ids.size())];
  }

  // --- Comparison ---

  void note(std::string line) {
    log_.push_back(absl::StrCat(operations_, ": ", line));
    if (log_.size() > 40) log_.pop_front();
  }

  template <class T>
  void compare(const std::string& what, const T& library, const T& model) {
    // Keeps the first difference and ignores later ones, and builds the descriptions only when the
    // values differ. The arguments, captured calls included, are evaluated in any case, so both
    // sides take the step even after a mismatch. They may be evaluated in either order, which is
    // harmless as the two sides share no state.
    if (mismatch_ || library == model) return;
    mismatch_ = absl::StrCat(what, ": library ", describe(library), ", model ", describe(model));
  }

  // --- Operations ---

  void step() {
    int total = 0;
    for (const auto& [operation, weight] : kWeights) total += weight;
    // The weights add up to 246, so the bytes 246 to 255 wrap round to 0 to 9 and all fall to
    // `kRecordVertices`. If the sum went over 256, the operations at the end of the table would
    // become rarer or never come up.
    int pick = static_cast<int>(below(static_cast<std::size_t>(total)));
    Operation chosen = kWeights[0].first;
    for (const auto& [operation, weight] : kWeights) {
      // Subtracts the weights it passes: a pick of 30 is not below 24, becomes 6, and is below 8,
      // which chooses `kRecordVertexAgain`.
      if (pick < weight) {
        chosen = operation;
        break;
      }
      pick -= weight;
    }
    // The test is coarse: it also covers operations that touch no list, such as recording an edge.
    // At worst that withholds a repeated record that would have been fine. It comes before the
    // operation, so the note is in place even when the operation throws or returns early.
    if (chosen > kMoveVertices) model_.vertices.note_unseen_walks();  // lists may resolve
    switch (chosen) {
      case kRecordVertices:
        return record_vertices();
      case kRecordVertexAgain:
        return record_vertex_again();
      case kResolveVertex:
        return resolve_vertex(any_vertex());
      case kResolveBuffer:
        return resolve_buffer();
      case kReserveVertices: {
        // Asks for 0 to 1020 entries. The model has no counterpart: reserving must change no
        // answer, and later comparisons would show it if it did.
        const std::size_t count = 4 * std::size_t{byte()};
        note(absl::StrCat("reserve_updated_vertices(", count, ")"));
        return library_.vertices.reserve_updated_vertices(count);
      }
      case kCleanVertices:
        note("clean_vertices_modifier()");
        // Both tables and the model are cleaned together, since the lists may be asked through
        // either table and are compared with the one model.
        library_.vertices.clean_vertices_modifier();
        library_.mirror.clean_vertices_modifier();
        model_.vertices.clean();
        return compare("vertices_clean_stamp", library_.vertices.vertices_clean_stamp(),
                       model_.vertices.clean_stamp());
      case kMoveVertices: {
        note("vertex table moved out and back");
        // Exercises move construction and then assignment to the moved-from table. The table ends
        // up in the same object, through which the lists go on being asked, and must answer as
        // before.
        Vertices moved(std::move(library_.vertices));
        library_.vertices = std::move(moved);
        return;
      }
      case kRecordEdge:
        return record_edges(false);
      case kRecordEdges:
        return record_edges(true);
      case kRecordEdgeChain:
        return record_edge_chain();
      case kResolveEdge:
        return resolve_edge(any_edge());
      case kCleanEdges:
        note("clean_edges_modifier()");
        library_.edges.clean_edges_modifier();
        model_.edges.clean();
        return compare("edges_clean_stamp", library_.edges.edges_clean_stamp(),
                       model_.edges.clean_stamp());
      case kMoveEdges: {
        note("edge table moved out and back");
        Edges moved(std::move(library_.edges));
        library_.edges = std::move(moved);
        return;
      }
      case kAdd:
        return add();
      case kUnion:
        return unite();
      case kMergeBundles:
        return merge_bundles();
      case kQuery: {
        // Drawn first because the probe depends on which list it is for.
        const int id = static_cast<int>(below(kLists));
        return query_list(id, probe(id));
      }
      case kInvolves:
        return involves(list_of(has_involves), any_vertex());
      case kPartners: {
        const int id = list_of(has_partners);
        return partners(id, vertex_of(id));
      }
      case kFilter:
        return filter();
      case kCleanList:
        return clean_list();
      case kSwapLists:
        return swap_lists();
      case kSwapBundles:
        return swap_bundles();
      case kOrientedEdge:
        return oriented_edge();
      case kGather:
        return gather();
      case kFold:
        return fold();
      case kExtract:
        return extract();
    }
  }

  // Records a merge or a removal of vertices not recorded so far. Old indices come from unrecorded
  // vertices, so the compression of earlier walks cannot make the table and the model differ.
  void record_vertices() {
    MultiMapping<index_type> mapping;
    // Three draws in four give one to four attempts, the others 0 to 7, so an empty mapping is
    // recorded now and then too.
    const std::size_t count = below(8) < 6 ? 1 + below(4) : below(8);
    for (std::size_t i = 0; i < count; ++i) {
      if (!mapping.old_indices.empty() && one_in(8)) {
        // Repeats an old index within one mapping, which must have the same effect as naming it
        // once.
        mapping.old_indices.push_back(mapping.old_indices[below(mapping.old_indices.size())]);
      } else if (one_in(32) && !model_.vertices.is_recorded(NO_INDEX)) {
        mapping.old_indices.push_back(NO_INDEX);
      } else if (const auto v = unrecorded_vertex()) {
        // Nothing is recorded until the mapping is complete, so the same vertex can be drawn
        // twice. It is then dropped, and the mapping comes out shorter than `count`.
        if (std::find(mapping.old_indices.begin(), mapping.old_indices.end(), *v) ==
            mapping.old_indices.end()) {
          mapping.old_indices.push_back(*v);
        }
      }
    }
    // Of eight draws, two remove the vertices, one merges them into an arbitrary index, and five
    // merge them into an unrecorded one, or into `kFar` if none is left.
    const std::size_t kind = below(8);
    if (kind < 2) {
      mapping.new_index = NO_INDEX;  // a removal
    } else if (kind == 2) {
      mapping.new_index = any_vertex();  // possibly a vertex merged away already, or far away
    } else {
      mapping.new_index = unrecorded_vertex().value_or(kFar);
    }
    const auto& old = mapping.old_indices;
    const auto closes_cycle = [&](index_type index) {
      return std::find(old.begin(), old.end(), index) != old.end();
    };
    // An index recorded as its own replacement is refused by the table: never asked for.
    if (closes_cycle(mapping.new_index)) return;
    bool cycle = false;
    try {
      // Testing the end of the chain is enough, because the old indices have no record yet: a
      // chain that reaches one stops there. With 3 recorded as 5, merging 5 into 3 is caught
      // because the chain from 3 ends at 5, an old index.
      cycle = closes_cycle(model_.vertices.chain_end(mapping.new_index));
    } catch (const std::logic_error&) {
      // The new index leads into a cycle already; the old indices are not on it.
    }
    // Without the `cycles` option a mapping that closes a cycle is given up; with it, one in four
    // is recorded, so that both sides must throw when they walk it.
    if (cycle && !(options_.cycles && one_in(4))) return;
    if (options_.cycles && one_in(24)) {
      // Close a cycle on purpose: a vertex merged into one that was merged into it.
      for (index_type v = 0; v < kVertices; ++v) {
        if (!model_.vertices.is_recorded(v)) continue;
        try {
          const index_type end = model_.vertices.chain_end(v);
          // Needs a chain that ends at a live, unrecorded index. That end differs from `v`, which
          // is recorded, so the new record is not a self-record. With 3 recorded as 5, 5 is now
          // recorded as 3. If no vertex qualifies, the mapping drawn above is recorded instead.
          if (end == NO_INDEX || model_.vertices.is_recorded(end)) continue;
          mapping = {v, {end}};
          break;
        } catch (const std::logic_error&) {
        }
      }
    }
    note(absl::StrCat("set_updated_vertex", describe(mapping)));
    library_.vertices.set_updated_vertex(mapping);
    library_.mirror.set_updated_vertex(mapping);
    model_.vertices.set_updated_vertex(mapping);
  }

  // Records again an index recorded already, when the model can follow (see
  // `VertexTableModel::may_record_again`): after a walk has rewritten the entries before it, they no
  // longer see the new record.
  void record_vertex_again() {
    const index_type start = static_cast<index_type>(below(kVertices));
    std::optional<index_type> again;
    for (index_type i = 0; i < kVertices && !again; ++i) {
      const index_type v = (start + i) % kVertices;
      if (model_.vertices.is_recorded(v) && model_.vertices.may_record_again(v)) again = v;
    }
    const index_type new_index = one_in(4) ? NO_INDEX : any_vertex();
    if (!again || new_index == *again) return;  // a self-record is refused by the table
    const MultiMapping<index_type> mapping{new_index, {*again}};
    // Tries the record on a copy, because it replaces one that exists and the present chains would
    // hide the cycle. With 3 recorded as 5 and 7 as 3, the chain from 7 ends at 5; once 3 is
    // recorded as 7, it goes 3, 7, 3 without end, and the copy throws.
    VertexTableModel after = model_.vertices;
    after.set_updated_vertex(mapping);
    try {
      (void)after.chain_end(*again);
    } catch (const std::logic_error&) {
      if (!(options_.cycles && one_in(4))) return;  // the record would lead into a cycle
    }
    note(absl::StrCat("set_updated_vertex", describe(mapping), " again"));
    library_.vertices.set_updated_vertex(mapping);
    library_.mirror.set_updated_vertex(mapping);
    model_.vertices.set_updated_vertex(mapping);
  }

  void resolve_vertex(index_type vertex) {
    const std::string what = absl::StrCat("updated_vertex(", describe(vertex), ")");
    note(what);
    // Uses `resolve` rather than `updated_vertex`, since the model has to shorten the chains its
    // queries walk just as the table does. Otherwise an index recorded again later would be seen
    // by different entries on the two sides.
    const auto expected = capture([&] { return model_.vertices.resolve(vertex); });
    compare(what, capture([&] { return library_.vertices.updated_vertex(vertex); }), expected);
    // The mirror gets each direct resolution as well, so that its entries are shortened like the
    // main table's; one expected outcome serves both.
    compare(what + " in the mirror", capture([&] { return library_.mirror.updated_vertex(vertex); }),
            expected);
  }

  void resolve_buffer() {
    Indices buffer(below(24));
    for (index_type& index : buffer) index = any_vertex();
    const std::string what = absl::StrCat("updated_vertices(", describe(buffer), ")");
    note(what);
    Indices library_buffer = buffer;
    const auto library_outcome =
        capture([&] { library_.vertices.updated_vertices(absl::MakeSpan(library_buffer)); });
    Indices mirror_buffer = buffer;
    const auto mirror_outcome =
        capture([&] { library_.mirror.updated_vertices(absl::MakeSpan(mirror_buffer)); });
    Indices model_buffer = buffer;
    // Resolves from first to last in place and writes `NO_INDEX` for a removed vertex. A cycle
    // stops it there, with the indices before it already replaced and the rest untouched.
    const auto model_outcome = capture([&] {
      for (index_type& index : model_buffer) {
        index = model_.vertices.resolve(index).value_or(NO_INDEX);
      }
    });
    compare(what, library_outcome, model_outcome);
    // Compared even when the call threw, so the contents left behind by a failure part of the way
    // through must match too.
    compare(what + ", the buffer", library_buffer, model_buffer);
    compare(what + " in the mirror", mirror_outcome, model_outcome);
    compare(what + " in the mirror, the buffer", mirror_buffer, model_buffer);
  }

  // Records one new edge for a single old edge, or for 0 to 4 of them when `several` is set. Old
  // edges may be recorded already: another record for the same edge adds a replacement, which is
  // how splits arise.
  void record_edges(bool several) {
    MultiMapping<index_type> mapping;
    mapping.new_index = one_in(8) ? NO_INDEX : any_edge();
    const std::size_t count = several ? below(5) : 1;
    bool cycle = false;
    for (std::size_t i = 0; i < count; ++i) {
      const index_type old_index = any_edge();
      // Each old edge is tested against the table as it is before the mapping. One that closes a
      // cycle decides for the whole mapping, which is then given up, or with the `cycles` option
      // kept one time in four.
      cycle = cycle || model_.edges.would_close_cycle(old_index, mapping.new_index);
      mapping.old_indices.push_back(old_index);
    }
    if (cycle && !(options_.cycles && one_in(4))) return;
    if (several) {
      note(absl::StrCat("set_updated_edge", describe(mapping)));
      library_.edges.set_updated_edge(mapping);
    } else {
      // `record_edges(false)` goes through the library's overload for a single mapping, and the
      // model takes the one-element list, for which both mean the same.
      const Mapping<index_type> single{mapping.new_index, mapping.old_indices[0]};
      note(absl::StrCat("set_updated_edge(", describe(single.new_index), " for ",
                        describe(single.old_index), ")"));
      library_.edges.set_updated_edge(single);
    }
    model_.edges.set_updated_edge(mapping);
  }

  // Records a run of single replacements, now and then ending in a split, so that walks meet long
  // chains before a resolution shortens them.
  void record_edge_chain() {
    index_type edge = any_edge();
    // Aims at 2 to 6 steps. A step that would repeat the edge or close a cycle is skipped without
    // moving on, whatever the `cycles` option says, so the chain can come out shorter.
    const std::size_t length = 2 + below(5);
    for (std::size_t i = 0; i < length; ++i) {
      const index_type next = any_edge();
      if (next == edge || model_.edges.would_close_cycle(edge, next)) continue;
      note(absl::StrCat("set_updated_edge(", describe(next), " for ", describe(edge), ")"));
      library_.edges.set_updated_edge(Mapping<index_type>{next, edge});
      // The arguments are the other way round here: the model takes the old edge first, while the
      // library's `Mapping` starts with the new one.
      model_.edges.set_updated_edge(edge, next);
      // Gives the last edge a second replacement half the time: after 4 becomes 6, recording 2 for
      // 4 as well makes 4 stand for both. It happens only if the last pass was not skipped above.
      if (i + 1 == length && one_in(2)) {
        const index_type other = any_edge();
        if (other == edge || model_.edges.would_close_cycle(edge, other)) continue;
        note(absl::StrCat("set_updated_edge(", describe(other), " for ", describe(edge), ")"));
        library_.edges.set_updated_edge(Mapping<index_type>{other, edge});
        model_.edges.set_updated_edge(edge, other);
      }
      edge = next;
    }
  }

  void resolve_edge(index_type edge) {
    const std::string what = absl::StrCat("updated_edge(", describe(edge), ")");
    note(what);
    compare(what, capture([&] {
              // The library returns a reference, so the set is copied inside the captured call.
              // The copy keeps the set's iteration order, and as vectors compare element by
              // element, the order of the edges must match the model's.
              const SmallSet<index_type, 10>& set = library_.edges.updated_edge(edge);
              return Indices(set.begin(), set.end());
            }),
            capture([&] { return model_.edges.updated_edge(edge); }));
  }

  void add() {
    const int id = static_cast<int>(below(kLists));
    const ListClass list_class = static_cast<ListClass>(id / 2);
    Indices entry;
    // One time in four, adds again something given to a list of this class before, in another
    // order, to see that it is recognised as stored.
    if (!added_[list_class].empty() && one_in(4)) {
      entry = reordered(kind_of(list_class), added_[list_class][below(added_[list_class].size())]);
    } else {
      entry = any_entry(kind_of(list_class));
    }
    note(absl::StrCat("list ", id, ": add", describe(entry)));
    library_.with_list(id, [&](auto& list) { add_entry(list, entry); });
    model_.list(id).add(entry);
    // Kept as given and for both copies of the class, even if the list already had it:
    // `check_list` asks for each of these, and `probe` draws from them.
    added_[list_class].push_back(entry);
    check_list(id);
  }

  void unite() {
    const ListClass list_class = static_cast<ListClass>(below(kListClasses));
    const int to = 2 * list_class + static_cast<int>(below(2));
    // May be the same list as `to`, which then has to survive being added to itself unchanged.
    const int from = 2 * list_class + static_cast<int>(below(2));
    note(absl::StrCat("list ", to, ": add(list ", from, ")"));
    library_.with_list(to, [&](auto& list) {
      library_.with_list(from, [&](auto& other) {
        // The nested calls are compiled for each pair of list classes, and this keeps the pairs
        // whose types differ from asking for an `add` that does not exist. At run time both ids
        // have the same class, so the call is made.
        if constexpr (std::is_same_v<decltype(list), decltype(other)>) list.add(other);
      });
    });
    model_.list(to).add(model_.list(from));
    check_list(to);
  }

  void merge_bundles() {
    const int to = static_cast<int>(below(2));
    const int from = static_cast<int>(below(2));
    note(absl::StrCat("bundle ", to, ": add_constraints(bundle ", from, ")"));
    // The model merges the three lists and leaves the border alone, so the target must keep its
    // own. A bundle may be merged into itself.
    library_.bundles[to].add_constraints(library_.bundles[from]);
    BundleModel& target = model_.bundles[to];
    const BundleModel& source = model_.bundles[from];
    target.immuable_vertices.add(source.immuable_vertices);
    target.immuable_edges.add(source.immuable_edges);
    target.forbidden_edges.add(source.forbidden_edges);
    for (ListClass c : {kImmuableVerticesList, kImmuableEdgesList, kForbiddenEdgesList}) {
      check_list(2 * c + to);
    }
  }

  void query_list(int id, const Indices& entry) {
    // The model has one table, so the answer must not depend on which of the library's tables the
    // list is asked through. Alternating between them makes a list deal with a change of table.
    const bool mirrored = one_in(2);
    const VerticesModifier& through = mirrored ? library_.mirror : library_.vertices;
    const std::string what =
        absl::StrCat("list ", id, ": query", describe(entry), mirrored ? " in the mirror" : "");
    note(what);
    compare(what, capture([&] {
              return library_.with_list(id,
                                        [&](const auto& list) { return query(list, entry, through); });
            }),
            capture([&] { return model_.list(id).matches(entry, model_.vertices); }));
  }

  void involves(int id, index_type vertex) {
    const bool mirrored = one_in(2);
    const VerticesModifier& through = mirrored ? library_.mirror : library_.vertices;
    const std::string what = absl::StrCat("list ", id, ": involves(", describe(vertex), ")",
                                          mirrored ? " in the mirror" : "");
    note(what);
    compare(what, capture([&] {
              return library_.with_list(id, [&](const auto& list) {
                if constexpr (Involves<std::decay_t<decltype(list)>>::value) {
                  return list.involves(vertex, through);
                } else {
                  return false;  // not drawn: a vertex list asks its query instead
                }
              });
            }),
            capture([&] { return model_.list(id).involves(vertex, model_.vertices); }));
  }

  // Returns a random vertex, or half the time one that some stored entry of list `id` now has.
  index_type vertex_of(int id) {
    // Drawn first and kept as the fallback when the list or the chosen entry is empty, or when the
    // entry's vertex was removed or leads into a cycle.
    index_type vertex = any_vertex();
    const auto& stored = model_.list(id).entries();
    if (one_in(2) && !stored.empty()) {
      const Indices& entry = stored[below(stored.size())];
      if (!entry.empty()) {
        try {
          vertex = model_.vertices.updated_vertex(entry[below(entry.size())]).value_or(vertex);
        } catch (const std::logic_error&) {
        }
      }
    }
    return vertex;
  }

  // Visits the partners of a vertex; the visit must see nothing before it throws.
  void partners(int id, index_type vertex) {
    const bool mirrored = one_in(2);
    const VerticesModifier& through = mirrored ? library_.mirror : library_.vertices;
    const std::string what = absl::StrCat("list ", id, ": partners(", describe(vertex), ")",
                                          mirrored ? " in the mirror" : "");
    note(what);
    std::vector<Indices> found;
    const auto outcome = capture([&] {
      // Edges have one partner and triangles two, visited by different methods. Both are stored as
      // vectors so that the rest can treat them alike. A callback returning true asks for the
      // visit to go on.
      if (id / 2 == kForbiddenEdgesList) {
        return library_.bundles[id % 2].forbidden_edges.for_each_partner(
            vertex, through, [&](index_type partner) {
              found.push_back({partner});
              return true;
            });
      }
      return library_.triangles[id % 2].for_each_partner_pair(
          vertex, through, [&](index_type first, index_type second) {
            found.push_back({first, second});
            return true;
          });
    });
    // Fails when the visitor was called and the visit then threw: the vertices must all be
    // resolved before the first call.
    compare(what + ": calls before throwing", !outcome.value && !found.empty(), false);
    // The callbacks do not stop the visit, so it must report that it finished. A visit that threw
    // counts as finished here; its exception is compared below.
    compare(what + ": finished", outcome.value.value_or(true), true);
    // The order of the visits is left open, while the model's list is ascending. Repeats are not
    // removed, so a partner visited twice shows as a mismatch, as does a pair given with its
    // larger index first.
    std::sort(found.begin(), found.end());
    Outcome<std::vector<Indices>> library_partners{std::nullopt, outcome.error};
    if (outcome.value) library_partners.value = found;
    compare(what, library_partners,
            capture([&] { return model_.list(id).partners(vertex, model_.vertices); }));
  }

  void filter() {
    const int id = list_of(has_filter);
    // Now and then a vertex some stored entry has, so that the filter removes something.
    const index_type vertex = vertex_of(id);
    const std::string what = absl::StrCat("list ", id, ": filter(", describe(vertex), ")");
    note(what);
    compare(what, capture([&] {
              library_.with_list(id, [&](auto& list) {
                // Needed for compilation, as `with_list` instantiates this for each list class;
                // `list_of(has_filter)` draws only classes that pass.
                if constexpr (Filters<std::decay_t<decltype(list)>>::value) {
                  list.filter(vertex, library_.vertices);
                }
              });
            }),
            capture([&] { model_.list(id).filter(vertex, model_.vertices); }));
    // Checked after a failure as well: when a cycle makes the filter throw, the list must still
    // hold what it held.
    check_list(id);
  }

  void clean_list() {
    const int id = list_of(has_clean);
    note(absl::StrCat("list ", id, ": clean()"));
    library_.with_list(id, [&](auto& list) {
      if constexpr (Cleans<std::decay_t<decltype(list)>>::value) list.clean();
    });
    model_.list(id).clean();
    check_list(id);
  }

  // Swaps the two lists of a kind through a temporary, or moves one onto itself.
  void swap_lists() {
    const ListClass list_class = static_cast<ListClass>(below(kListClasses));
    const int first = 2 * list_class;
    // A list moved onto itself has no step in the model, so it must come out with its entries
    // intact.
    if (one_in(4)) {
      note(absl::StrCat("list ", first, " moved onto itself"));
      library_.with_list(first, [&](auto& list) {
        auto& alias = list;
        list = std::move(alias);
      });
    } else {
      note(absl::StrCat("lists ", first, " and ", first + 1, " swapped by moves"));
      library_.with_list(first, [&](auto& list) {
        library_.with_list(first + 1, [&](auto& other) {
          if constexpr (std::is_same_v<decltype(list), decltype(other)>) {
            // One move construction and two move assignments, both into lists just moved from. The
            // type test is there because the nested calls are compiled for each pair of classes.
            std::decay_t<decltype(list)> moved(std::move(list));
            list = std::move(other);
            other = std::move(moved);
          }
        });
      });
      std::swap(model_.list(first), model_.list(first + 1));
    }
    check_list(first);
    check_list(first + 1);
  }

  void swap_bundles() {
    if (one_in(4)) {
      note("bundle 0 moved onto itself");
      auto& alias = library_.bundles[0];
      // As for a single list, the bundle must come through this unchanged.
      library_.bundles[0] = std::move(alias);
    } else {
      note("bundles swapped by moves");
      ConstraintModifier::CommonConstraints moved(std::move(library_.bundles[0]));
      library_.bundles[0] = std::move(library_.bundles[1]);
      library_.bundles[1] = std::move(moved);
      // Swaps the borders along with the lists, so the library's bundles must carry theirs in a
      // move.
      std::swap(model_.bundles[0], model_.bundles[1]);
    }
    for (int id = 0; id < 2 * kTrianglesList; ++id) check_list(id);
  }

  void oriented_edge() {
    // The initialisers in braces are evaluated from left to right, so the first byte decides
    // `from` and the second `to`.
    const ConstraintModifier::OrientedEdgeVertices edge{any_vertex(), any_vertex()};
    const std::string what =
        absl::StrCat("oriented edge ", describe(std::pair(edge.from, edge.to)));
    note(what);
    const ConstraintModifier::OrientedEdgeVertices opposite = edge.opposite();
    compare(what + ": opposite", std::pair(opposite.from, opposite.to),
            std::pair(edge.to, edge.from));
    compare(what + ": string", edge.string(), absl::StrCat(edge.from, " -> ", edge.to));
    compare(what + ": updated", capture([&] {
              const auto now = edge.updated(library_.vertices);
              return std::pair(now.from, now.to);
            }),
            capture([&] {
              // Resolves `from` in a statement of its own, which fixes the order: if `from` was
              // removed and `to` leads into a cycle, the expected outcome is
              // `bad_optional_access`. `value()` is what throws it.
              const index_type from = model_.vertices.updated_vertex(edge.from).value();
              return std::pair(from, model_.vertices.updated_vertex(edge.to).value());
            }));
  }

  // Appends a merge to the gathered vector; starts it again when it has grown long.
  void gather() {
    // Keeps the vector small enough for each fold to be compared in full. Both sides are cleared
    // together.
    if (library_.gathered.size() >= 16) {
      note("gathered merges cleared");
      library_.gathered.clear();
      model_.gathered.clear();
    }
    MultiMapping<index_type> mapping;
    mapping.new_index = one_in(16) ? NO_INDEX : static_cast<index_type>(below(2 * kVertices));
    // One merge in three has up to 15 old indices, the others up to 4. The indices, 0 to 31, are
    // drawn freely, so merges may overlap, repeat an index or be empty.
    const std::size_t count = one_in(3) ? below(16) : below(5);
    for (std::size_t i = 0; i < count; ++i) {
      mapping.old_indices.push_back(one_in(16) ? NO_INDEX
                                               : static_cast<index_type>(below(2 * kVertices)));
    }
    note(absl::StrCat("gathered ", describe(mapping)));
    library_.gathered.push_back(mapping);
    model_.gathered.push_back(mapping);
  }

  void fold() {
    auto& gathered = library_.gathered;
    if (!gathered.empty() && one_in(4)) {
      const std::size_t k = below(gathered.size());
      const std::string what = absl::StrCat("update_vertex_mappings(gathered, gathered[", k, "])");
      note(what);
      // Passes an element of the very vector being updated, so the library must not lose the
      // argument while it changes the vector. The model takes its argument by value and works on a
      // copy.
      update_vertex_mappings(gathered, gathered[k]);
      update_vertex_mappings_model(model_.gathered, model_.gathered[k]);
      return compare(what, merges(gathered), merges(model_.gathered));
    }
    MultiMapping<index_type> mapping;
    mapping.new_index = one_in(8) ? NO_INDEX : static_cast<index_type>(below(2 * kVertices));
    const std::size_t count = below(6);
    for (std::size_t i = 0; i < count; ++i) {
      if (!gathered.empty() && !one_in(4)) {
        // Three times in four an old index is the new index of a gathered merge, so the fold has
        // something to join up; the others are random and may match nothing.
        mapping.old_indices.push_back(gathered[below(gathered.size())].new_index);
      } else {
        mapping.old_indices.push_back(static_cast<index_type>(below(2 * kVertices)));
      }
    }
    const std::string what =
        absl::StrCat("update_vertex_mappings(gathered, ", describe(mapping), ")");
    note(what);
    update_vertex_mappings(gathered, mapping);
    update_vertex_mappings_model(model_.gathered, mapping);
    compare(what, merges(gathered), merges(model_.gathered));
  }

  void extract() {
    std::vector<SplitInfo> splits(below(41));
    for (SplitInfo& split : splits) {
      // Braces fix the order of the draws. The third member is random too, but the model's
      // mappings use the first two alone, so it must not affect the result.
      split = {any_vertex(), any_vertex(), byte()};
    }
    const std::string what =
        absl::StrCat("extract_mappings_from_split_info(", splits.size(), " records)");
    note(what);
    Replacements library_mappings;
    for (const Mapping<index_type>& m : extract_mappings_from_split_info(splits)) {
      library_mappings.emplace_back(m.new_index, m.old_index);
    }
    Replacements model_mappings;
    for (const Mapping<index_type>& m : extract_mappings_model(splits)) {
      model_mappings.emplace_back(m.new_index, m.old_index);
    }
    compare(what, library_mappings, model_mappings);
  }

  // --- Whole-state checks ---

  // Compares what list `id` stores: through a table that recorded nothing, a query answers
  // whether the entry's canonical form is stored. Every entry ever added to a list of its kind is
  // asked, so an entry kept or dropped wrongly shows.
  void check_list(int id) {
    const ListClass list_class = static_cast<ListClass>(id / 2);
    Indices entries_stored;
    for (const Indices& entry : added_[list_class]) {
      // Asking through `unchanged_` leaves `vertices` and `mirror` unwalked, so these checks
      // shorten no chain, and `step` need not note them for the operations that touch only vertex
      // tables.
      const bool library_stores =
          library_.with_list(id, [&](const auto& list) { return query(list, entry, unchanged_); });
      compare(absl::StrCat("list ", id, " stores ", describe(entry)), library_stores,
              model_.list(id).stores(entry));
    }
    compare(absl::StrCat("list ", id, " empty()"),
            library_.with_list(id, [](const auto& list) { return list.empty(); }),
            model_.list(id).empty());
  }

  // Cheap enough to run after each operation, this looks at all lists and both bundles, and so
  // catches an operation that emptied, filled or swapped something it had no business with.
  void check_lists_at_a_glance() {
    for (int id = 0; id < kLists; ++id) {
      compare(absl::StrCat("list ", id, " empty()"),
              library_.with_list(id, [](const auto& list) { return list.empty(); }),
              model_.list(id).empty());
    }
    for (int b = 0; b < 2; ++b) {
      // Converted to `index_type` because `describe` has an overload for that and none for the
      // border type.
      compare(absl::StrCat("bundle ", b, " border"),
              static_cast<index_type>(library_.bundles[b].border_constraint),
              static_cast<index_type>(model_.bundles[b].border));
    }
  }

  // Goes from stored contents to answers: first what each list holds, then its queries and
  // partners, then the gathered merges, the stamps and the tables themselves.
  void check_everything() {
    note("(final comparison of the whole state)");
    for (int id = 0; id < kLists; ++id) check_list(id);
    for (int id = 0; id < kLists && !mismatch_; ++id) {
      // Each stored entry, as it is now, is a query that walks the list up to itself.
      for (const Indices& entry : model_.list(id).entries()) query_list(id, entry);
      if (has_partners(static_cast<ListClass>(id / 2))) {
        for (index_type v = 0; v < kVertices; ++v) partners(id, v);
      }
    }
    compare("gathered merges", merges(library_.gathered), merges(model_.gathered));
    compare("vertices_clean_stamp", library_.vertices.vertices_clean_stamp(),
            model_.vertices.clean_stamp());
    compare("edges_clean_stamp", library_.edges.edges_clean_stamp(), model_.edges.clean_stamp());
    // Comes after the list queries, which can thus still meet chains that these resolutions would
    // have shortened.
    for (index_type v = 0; v < kVertices; ++v) resolve_vertex(v);
    resolve_vertex(NO_INDEX);
    for (index_type e = 0; e < kEdges; ++e) resolve_edge(e);
  }

  // Held by reference, so the source must outlive the run.
  ByteSource& source_;
  SequenceOptions options_;
  Library library_;
  Models model_;
  Unchanged unchanged_;
  // Every entry ever added, per list class, as it was given.
  std::vector<Indices> added_[kListClasses];
  std::size_t operations_ = 0;
  std::deque<std::string> log_;
  // Set once by `compare`; from then on later comparisons do nothing and `go` stops.
  std::optional<std::string> mismatch_;
};

}  // namespace

// Runs one sequence from fresh, empty objects. It returns nothing when library and models agreed,
// and otherwise the first difference followed by the latest log lines. The choices depend on
// `source` and `options` alone, so the same bytes can be used to replay a failure.
std::optional<std::string> run_sequence(ByteSource& source, const SequenceOptions& options) {
  return Run(source, options).go();
}

}  // namespace vorel::testing
