// Constraint lists: vertices and edges that must not change; edges, triangles and polygonal facets
// that must not be created.
//
// A list stores every entry under the indices it had when it was added and never renumbers it.
// Its queries answer in the current numbering instead: they resolve the asked entry and each stored
// entry through the caller's `VerticesModifier`, so a constraint follows its vertices through every
// merge recorded since it was added. A list holds no modifier; every query and filter is given the
// one to consult, and its lookups may rewrite that modifier's table although the modifier is passed
// as const (so one modifier must not serve two threads, not even for queries).
//
// What the lists share:
// - Entries are kept in a canonical form (below, per list) and in the order of their first `add`.
//   Uniqueness is tested on the stored values when an entry is added, never after resolution: two
//   entries that later resolve to the same one both remain.
// - The union `add(const X& other)` appends, in `other`'s order, each entry of `other` that this
//   list lacks, as stored (it is canonical already); nothing is resolved. Adding a list to itself
//   changes nothing. If appending fails, the entries appended before the failure stay.
// - A query on an empty list returns false without consulting the modifier, even for a removed
//   vertex. Otherwise it resolves the asked entry, index by index in order, then each stored entry
//   in stored order, brings each resolved entry to canonical form again and stops at the first
//   match. A removed vertex met before a match, in the asked entry or a stored one, throws
//   `std::bad_optional_access`; entries after a match are not resolved.
// - `filter(vertex, modifier)` removes the entries that touch `vertex` or a removed vertex: each
//   stored index is resolved, `vertex` is not (it is an index of the current numbering). It throws
//   nothing on a removed vertex; the kept entries keep their order and their stored values. If its
//   marks can't be allocated, `std::bad_alloc` leaves the list unchanged.
// - A failed `add(entry)` (`std::bad_alloc`, `std::length_error`) leaves the list unchanged.
// - The lists give no access to their entries: no size, no iteration.
// - Queries cost constant time on average, whatever the number of entries: each list keeps an index
//   of its entries by their resolved form in the modifier it is asked through, brought up to date
//   from what the modifier recorded since (a list of a few entries is scanned instead). The index
//   lives in the modifier, so a list is never changed by a query and may be asked through several
//   modifiers from several threads; it costs the modifier memory in proportion to the list.
// - `ForbiddenEdges::for_each_partner` and `ForbiddenTriangles::for_each_partner_pair` give, for
//   one vertex, at once every answer its queries could match: the vertices it must not be joined
//   with, the pairs it must not form a triangle with. They cost what the constraints on that
//   vertex cost, typically nothing or a handful of calls, and allocate nothing once the index is
//   up to date, so a modifier judges a candidate collapse by the few partners of its two vertices
//   instead of asking about every edge and face the collapse would make:
//
//     // Merging `from` into `to` gives the kept vertex both rings and both vertices' constraints,
//     // so each side's partners are looked for around the other (`is_neighbour` and `has_face`
//     // are the mesh's tests; `has_face` leaves out the two faces the collapse removes).
//     const auto joins = [&](index_type kept, index_type merged) {
//       const bool edge = !edges.for_each_partner(kept, modifier, [&](index_type p) {
//         return !is_neighbour(merged, p) || is_neighbour(kept, p);  // false: stop, refused
//       });
//       return edge || !triangles.for_each_partner_pair(kept, modifier,
//                          [&](index_type b, index_type c) { return !has_face(merged, b, c); });
//     };
//     const bool refused = joins(to, from) || joins(from, to);
//
// - Every query (`is_immuable`, `is_forbidden`, `involves`, the partner visits) resolves through
//   the modifier and, beyond a few entries, builds that index or brings it up to date; both may
//   allocate, so any query may throw `std::bad_alloc`. The list is unchanged (no query changes
//   it), and the failure does not show in the answers of later queries. On a table whose recorded
//   chains form a cycle (a broken precondition of `set_updated_vertex`) the index can't be built
//   and a query scans instead: it throws what the scan's lookups throw, `std::logic_error` from
//   the walk where the scan meets the cycle.
//
// Every list owns its storage behind one pointer. Lists are movable, not copyable; a moved-from
// list may only be destroyed or be the target of a move assignment.
#pragma once

#include <array>
#include <memory>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "modifier_common/export.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {

namespace internal {
struct ConstraintListAccess;
}  // namespace internal

// Vertices that must not change. A vertex is its own canonical form.
class MODIFIER_COMMON_EXPORT ImmuableVertices {
 public:
  // Creates an empty list.
  ImmuableVertices();
  // Takes over `other`'s storage; `other` is left moved-from.
  ImmuableVertices(ImmuableVertices&& other) noexcept;
  // Takes over `other`'s storage, then destroys the storage held before. Self-move changes nothing.
  ImmuableVertices& operator=(ImmuableVertices&& other) noexcept;
  ImmuableVertices(const ImmuableVertices&) = delete;
  ImmuableVertices& operator=(const ImmuableVertices&) = delete;
  ~ImmuableVertices();

  // Appends `vertex` unless an equal value is stored.
  void add(index_type vertex);
  // Appends, in `other`'s order, each stored value of `other` that this list lacks.
  void add(const ImmuableVertices& other);
  // Returns whether `vertex`, resolved through `modifier`, equals some stored vertex resolved
  // through it. Throws `std::bad_optional_access` on a removed vertex met before a match, and
  // `std::bad_alloc` when the list's index can't be built or brought up to date.
  bool is_immuable(index_type vertex, const VerticesModifier& modifier) const;
  // Returns whether no vertex is stored.
  bool empty() const;
  // Removes every stored vertex.
  void clean();

 private:
  friend struct internal::ConstraintListAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Edges that must not change. An edge is an unordered pair; its canonical form puts the smaller
// index first. A pair of two equal indices is a valid edge.
class MODIFIER_COMMON_EXPORT ImmuableEdges {
 public:
  // Creates an empty list.
  ImmuableEdges();
  // Takes over `other`'s storage; `other` is left moved-from.
  ImmuableEdges(ImmuableEdges&& other) noexcept;
  // Takes over `other`'s storage, then destroys the storage held before. Self-move changes nothing.
  ImmuableEdges& operator=(ImmuableEdges&& other) noexcept;
  ImmuableEdges(const ImmuableEdges&) = delete;
  ImmuableEdges& operator=(const ImmuableEdges&) = delete;
  ~ImmuableEdges();

  // Stores the canonical form of `edge` unless an equal entry is stored.
  void add(const std::array<index_type, 2>& edge);
  // Appends, in `other`'s order, each entry of `other` that this list lacks.
  void add(const ImmuableEdges& other);
  // Returns whether `edge`, resolved through `modifier` (first index, then second) and made
  // canonical, equals some stored edge resolved and made canonical the same way. Throws
  // `std::bad_optional_access` on a removed vertex met before a match, and `std::bad_alloc` when
  // the list's index can't be built or brought up to date.
  bool is_immuable(const std::array<index_type, 2>& edge, const VerticesModifier& modifier) const;
  // Returns whether some stored edge without a removed vertex has `vertex` among its indices,
  // every index resolved through `modifier`; false for a removed vertex, which is in none. Throws
  // `std::bad_alloc` when the list's index can't be built or brought up to date. Lets a modifier
  // skip the pair queries of a vertex no edge touches.
  bool involves(index_type vertex, const VerticesModifier& modifier) const;
  // Returns whether no edge is stored.
  bool empty() const;
  // Removes every stored edge.
  void clean();

 private:
  friend struct internal::ConstraintListAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Edges that must not be created. Same entries and behaviour as `ImmuableEdges`, plus `filter`.
class MODIFIER_COMMON_EXPORT ForbiddenEdges {
 public:
  // Creates an empty list.
  ForbiddenEdges();
  // Takes over `other`'s storage; `other` is left moved-from.
  ForbiddenEdges(ForbiddenEdges&& other) noexcept;
  // Takes over `other`'s storage, then destroys the storage held before. Self-move changes nothing.
  ForbiddenEdges& operator=(ForbiddenEdges&& other) noexcept;
  ForbiddenEdges(const ForbiddenEdges&) = delete;
  ForbiddenEdges& operator=(const ForbiddenEdges&) = delete;
  ~ForbiddenEdges();

  // Stores the canonical form of `edge` unless an equal entry is stored.
  void add(const std::array<index_type, 2>& edge);
  // Appends, in `other`'s order, each entry of `other` that this list lacks.
  void add(const ForbiddenEdges& other);
  // Returns whether `edge`, resolved through `modifier` (first index, then second) and made
  // canonical, equals some stored edge resolved and made canonical the same way. Throws
  // `std::bad_optional_access` on a removed vertex met before a match, and `std::bad_alloc` when
  // the list's index can't be built or brought up to date.
  bool is_forbidden(const std::array<index_type, 2>& edge, const VerticesModifier& modifier) const;
  // Returns whether some stored edge without a removed vertex has `vertex` among its indices,
  // every index resolved through `modifier`; false for a removed vertex, which is in none. Throws
  // `std::bad_alloc` when the list's index can't be built or brought up to date. Lets a modifier
  // skip the pair queries of a vertex no edge touches.
  bool involves(index_type vertex, const VerticesModifier& modifier) const;
  // Calls `visit(partner)` once for every vertex `partner` for which `is_forbidden({vertex,
  // partner}, modifier)` would return true, in no particular order, until `visit` returns false;
  // `partner` is in current numbering (`vertex` itself for a stored edge whose two indices now
  // resolve to it). Returns false when `visit` stopped it, true otherwise. Resolves `vertex`, then
  // the stored edges as `is_forbidden` does, and throws before the first call: with
  // `std::bad_optional_access` when `vertex` or an index of some stored edge was removed, since
  // `is_forbidden` would then throw for some partner (`filter` drops such edges), and with
  // `std::bad_alloc` when the list's index can't be built or brought up to date. An empty list
  // calls nothing and consults nothing. Allocates nothing once the index is up to date. `visit`
  // must not record into `modifier` nor change the list.
  bool for_each_partner(index_type vertex, const VerticesModifier& modifier,
                        absl::FunctionRef<bool(index_type partner)> visit) const;
  // Removes the stored edges with an index that resolves to `vertex` or to nothing (removed).
  void filter(index_type vertex, const VerticesModifier& modifier);
  // Returns whether no edge is stored.
  bool empty() const;
  // Removes every stored edge.
  void clean();

 private:
  friend struct internal::ConstraintListAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Triangles that must not be created, regardless of orientation: the canonical form starts at the
// first occurrence of the smallest index, keeps the cyclic order and then takes the direction
// towards the smaller neighbour, which for three indices sorts them ascending ((3, 5, 3) gives (3,
// 3, 5)).
class MODIFIER_COMMON_EXPORT ForbiddenTriangles {
 public:
  // Creates an empty list.
  ForbiddenTriangles();
  // Takes over `other`'s storage; `other` is left moved-from.
  ForbiddenTriangles(ForbiddenTriangles&& other) noexcept;
  // Takes over `other`'s storage, then destroys the storage held before. Self-move changes nothing.
  ForbiddenTriangles& operator=(ForbiddenTriangles&& other) noexcept;
  ForbiddenTriangles(const ForbiddenTriangles&) = delete;
  ForbiddenTriangles& operator=(const ForbiddenTriangles&) = delete;
  ~ForbiddenTriangles();

  // Stores the canonical form of `triangle` unless an equal entry is stored.
  void add(const std::array<index_type, 3>& triangle);
  // Appends, in `other`'s order, each entry of `other` that this list lacks.
  void add(const ForbiddenTriangles& other);
  // Returns whether `triangle`, resolved through `modifier` index by index and made canonical,
  // equals some stored triangle resolved and made canonical the same way. Throws
  // `std::bad_optional_access` on a removed vertex met before a match, at once (later indices are
  // not looked up), and `std::bad_alloc` when the list's index can't be built or brought up to
  // date.
  bool is_forbidden(const std::array<index_type, 3>& triangle,
                    const VerticesModifier& modifier) const;
  // Returns whether some stored triangle without a removed vertex has `vertex` among its indices,
  // every index resolved through `modifier`; false for a removed vertex, which is in none. Throws
  // `std::bad_alloc` when the list's index can't be built or brought up to date. Lets a modifier
  // skip the pair queries of a vertex no triangle touches.
  bool involves(index_type vertex, const VerticesModifier& modifier) const;
  // Calls `visit(first, second)` once for every pair, `first <= second`, for which
  // `is_forbidden({vertex, first, second}, modifier)` would return true, in no particular order,
  // until `visit` returns false; both are in current numbering. Returns false when `visit` stopped
  // it, true otherwise. Resolves and throws as `ForbiddenEdges::for_each_partner` does, before the
  // first call. Allocates nothing once the index is up to date. `visit` must not record into
  // `modifier` nor change the list.
  bool for_each_partner_pair(
      index_type vertex, const VerticesModifier& modifier,
      absl::FunctionRef<bool(index_type first, index_type second)> visit) const;
  // Removes the stored triangles with an index that resolves to `vertex` or to nothing (removed).
  void filter(index_type vertex, const VerticesModifier& modifier);
  // Returns whether no triangle is stored.
  bool empty() const;

 private:
  friend struct internal::ConstraintListAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Polygonal facets that must not be created, each given by its vertices in cyclic order, of any
// length. The normal form of a facet of two or more indices rotates the first occurrence of its
// smallest index to the front, then reverses the rest if the last index is smaller than the second:
// for pairwise distinct indices it does not depend on the starting vertex nor on the direction
// ([2, 9, 1, 5] and [5, 1, 9, 2] both give [1, 5, 2, 9]). Facets of 0 or 1 index stay as they are.
// When an index repeats, no other rotation is tried. A facet of up to three indices needs no heap
// storage of its own.
class MODIFIER_COMMON_EXPORT ForbiddenFacets {
 public:
  // Creates an empty list.
  ForbiddenFacets();
  // Takes over `other`'s storage; `other` is left moved-from.
  ForbiddenFacets(ForbiddenFacets&& other) noexcept;
  // Takes over `other`'s storage, then destroys the storage held before with all its facets.
  // Self-move changes nothing.
  ForbiddenFacets& operator=(ForbiddenFacets&& other) noexcept;
  ForbiddenFacets(const ForbiddenFacets&) = delete;
  ForbiddenFacets& operator=(const ForbiddenFacets&) = delete;
  ~ForbiddenFacets();

  // Stores `facet` in normal form unless an equal facet (same length, same index at every position)
  // is stored.
  void add(absl::InlinedVector<index_type, 3> facet);
  // Appends, in `other`'s order, a copy of each facet of `other` that this list lacks.
  void add(const ForbiddenFacets& other);
  // Returns whether `facet`, resolved through `modifier` index by index and brought to normal form,
  // equals some stored facet resolved and normalised the same way. Throws
  // `std::bad_optional_access` on a removed vertex met before a match, and `std::bad_alloc` when
  // the list's index can't be built or brought up to date. The stored facets are not changed.
  bool is_forbidden(absl::InlinedVector<index_type, 3> facet,
                    const VerticesModifier& modifier) const;
  // Returns whether some stored facet without a removed vertex has `vertex` among its indices,
  // every index resolved through `modifier`; false for a removed vertex, which is in none. Throws
  // `std::bad_alloc` when the list's index can't be built or brought up to date. Lets a modifier
  // skip the pair queries of a vertex no facet touches.
  bool involves(index_type vertex, const VerticesModifier& modifier) const;
  // Removes the stored facets with an index that resolves to `vertex` or to nothing (removed). Kept
  // facets are moved, never copied; removed ones release their storage.
  void filter(index_type vertex, const VerticesModifier& modifier);
  // Removes every stored facet; the list's capacity stays.
  void clean();
  // Returns whether no facet is stored.
  bool empty() const;

 private:
  friend struct internal::ConstraintListAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorel
