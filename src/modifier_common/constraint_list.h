// The engine behind every constraint list: storage, canonical form, uniqueness, union, the
// resolve-then-compare query, the filter and the mark-and-compact removal.
//
// A query's answer is what a scan gives: resolve the entries in stored order and stop at the first
// match, throwing at a removed vertex met before it. That order is what makes the answer
// well-defined when entries resolve to removed vertices. Small lists do just that; larger ones get
// the same answer from an index kept in the vertex table they are asked through
// (constraint_index.h).
//
// The public lists differ only in their element (a vertex, a pair, a triple, a facet), its
// canonical form and which operations they expose; each is a thin shell over a
// `ConstraintList<Traits>`. A traits class gives:
//   using Entry = ...;                                   // the stored element
//   static absl::Span<index_type> indices(Entry&);       // its vertex indices, in order
//   static absl::Span<const index_type> indices(const Entry&);
//   static void canonicalize(Entry&);                    // brings it to canonical form in place
//   static constexpr bool kSortedIsCanonical;            // whether that form is the sorted one
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "absl/types/span.h"
#include "modifier_common/constraint_index.h"
#include "modifier_common/constraints.h"
#include "modifier_common/hash_table.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"
#include "modifier_common/vertices_modifier_impl.h"

namespace vorel {
namespace internal {

// Brings the cycle [first, last) to its normal form: for two or more indices, rotate the first
// occurrence of the smallest index to the front, then, if the last index is smaller than the
// second, reverse everything after the first. Fewer than two indices stay as they are.
inline void canonicalize_cycle(index_type* first, index_type* last) {
  if (last - first < 2) return;
  std::rotate(first, std::min_element(first, last), last);
  if (last[-1] < first[1]) std::reverse(first + 1, last);
}

// A vertex: its own canonical form.
struct VertexTraits {
  using Entry = index_type;
  static absl::Span<index_type> indices(Entry& vertex) { return {&vertex, 1}; }
  static absl::Span<const index_type> indices(const Entry& vertex) { return {&vertex, 1}; }
  static void canonicalize(Entry&) {}
  static constexpr bool kSortedIsCanonical = true;
};

// An unordered pair: the smaller index first. (The cycle rule for two indices, written out.)
struct EdgeTraits {
  using Entry = std::array<index_type, 2>;
  static absl::Span<index_type> indices(Entry& edge) { return absl::MakeSpan(edge); }
  static absl::Span<const index_type> indices(const Entry& edge) {
    return absl::MakeConstSpan(edge);
  }
  static void canonicalize(Entry& edge) {
    if (edge[0] > edge[1]) std::swap(edge[0], edge[1]);
  }
  static constexpr bool kSortedIsCanonical = true;
};

// A triangle: the cycle rule, which for three indices sorts them ascending.
struct TriangleTraits {
  using Entry = std::array<index_type, 3>;
  static absl::Span<index_type> indices(Entry& triangle) { return absl::MakeSpan(triangle); }
  static absl::Span<const index_type> indices(const Entry& triangle) {
    return absl::MakeConstSpan(triangle);
  }
  static void canonicalize(Entry& triangle) {
    canonicalize_cycle(triangle.data(), triangle.data() + triangle.size());
  }
  static constexpr bool kSortedIsCanonical = true;
};

// A polygonal facet of any length: the cycle rule.
struct FacetTraits {
  using Entry = absl::InlinedVector<index_type, 3>;
  static absl::Span<index_type> indices(Entry& facet) { return absl::MakeSpan(facet); }
  static absl::Span<const index_type> indices(const Entry& facet) {
    return absl::MakeConstSpan(facet);
  }
  static void canonicalize(Entry& facet) {
    canonicalize_cycle(facet.data(), facet.data() + facet.size());
  }
  static constexpr bool kSortedIsCanonical = false;
};

// Puts the kept entry `from` into the slot `to` of a removed one. Plain values are assigned. An
// entry that owns storage is moved, never copied: the removed entry's storage is released first,
// then `to` takes over `from`'s contents and `from` is left empty.
template <class Entry>
void move_over(Entry& to, Entry& from) {
  if constexpr (std::is_trivially_copyable_v<Entry>) {
    to = from;
  } else {
    Entry().swap(to);  // the temporary takes the removed entry and releases its storage
    to.swap(from);
  }
}

// Mark-and-compact removal: removes the entries whose flag is set, keeps the order of the others
// and returns how many it removed. Entries before the first flagged one are not touched; with no
// flag set nothing moves. The vector's capacity does not change.
// Requires: `marks.size() == entries.size()`, fewer than 2^32 entries.
template <class Entry>
index_type remove_marked(std::vector<Entry>& entries, const std::vector<bool>& marks) {
  assert(marks.size() == entries.size());
  assert(entries.size() <= std::numeric_limits<index_type>::max());
  const auto count = static_cast<index_type>(entries.size());
  index_type i = 0;
  while (i < count && !marks[i]) ++i;
  if (i == count) return 0;

  index_type removed = 0;
  for (; i < count; ++i) {
    if (marks[i]) {
      ++removed;
    } else {
      move_over(entries[i - removed], entries[i]);
    }
  }
  entries.erase(entries.end() - removed, entries.end());
  return removed;
}

// A list of unique canonical entries in the order of their first addition. Stored entries are never
// resolved or rewritten.
template <class Traits>
class ConstraintList {
 public:
  using Entry = typename Traits::Entry;

  // Stores `entry` in canonical form unless an equal entry is stored. On failure, nothing changed.
  void add(Entry entry) {
    Traits::canonicalize(entry);
    if (stored_.contains(entry)) return;
    identity_.keep_alive();
    prepare_insert_after_erasures(stored_, entry, erased_);
    entries_.push_back(entry);
    stored_.insert(std::move(entry));  // room was made: moving a key allocates nothing
  }

  // Appends, in `other`'s order, each entry of `other` this list lacks, as stored. Entries appended
  // before a failure stay.
  void add(const ConstraintList& other) {
    // A list added to itself holds every entry already.
    if (this == &other || other.entries_.empty()) return;
    identity_.keep_alive();
    for (const Entry& entry : other.entries_) {
      if (stored_.contains(entry)) continue;
      Entry copy = entry;
      prepare_insert_after_erasures(stored_, copy, erased_);
      entries_.push_back(entry);
      stored_.insert(std::move(copy));
    }
  }

  // Returns whether `query`, resolved and made canonical, equals some stored entry resolved and
  // made canonical; stops at the first match. Throws `std::bad_optional_access` on a removed vertex
  // met before it. An empty list answers false without a lookup.
  bool matches(Entry query, const VerticesModifier& modifier) const {
    if (entries_.empty()) return false;
    resolve(query, modifier);
    if (const ListIndex<Traits>* index = synced(modifier)) {
      switch (index->answer(query, entries_, modifier)) {
        case IndexAnswer::kMatch:
          return true;
        case IndexAnswer::kNoMatch:
          return false;
        case IndexAnswer::kRemovedFirst:
          throw std::bad_optional_access();
      }
    }
    return scan(query, modifier);
  }

  // Returns whether some stored entry without a removed vertex has `vertex` among its indices,
  // all resolved. A removed `vertex` is in none. Entries are resolved in stored order up to the
  // first that has it.
  bool involves(index_type vertex, const VerticesModifier& modifier) const {
    if (entries_.empty()) return false;
    const std::optional<index_type> now = modifier.updated_vertex(vertex);
    if (!now) return false;
    if (const ListIndex<Traits>* index = synced(modifier)) return index->involves(*now);
    Entry seen;
    for (const Entry& stored : entries_) {
      seen = stored;
      bool has = false;
      bool removed = false;
      for (index_type& index : Traits::indices(seen)) {
        const std::optional<index_type> resolved = modifier.updated_vertex(index);
        if (!resolved) {
          removed = true;
          break;
        }
        has = has || *resolved == *now;
      }
      if (has && !removed) return true;
    }
    return false;
  }

  // Calls `visit(others)` once for every distinct resolved entry that has `vertex`, resolved, among
  // its indices, until `visit` returns false: `others` holds the entry's other indices, one
  // occurrence of `vertex` taken out, ascending. The entries it reaches are those that a query
  // made of `vertex` and `others` would match, so a client learns in a few calls what it would
  // otherwise ask entry by entry. Returns false when `visit` stopped it. Resolves `vertex`, then
  // the stored entries as a scan would, and throws what that meets first, before any call:
  // `std::bad_optional_access` for a removed vertex (a query would throw for some `others`), or
  // `std::logic_error` for a cycle. An empty list calls nothing and resolves nothing.
  template <class Visit>
  bool visit_partners(index_type vertex, const VerticesModifier& modifier, Visit&& visit) const {
    static_assert(Traits::kSortedIsCanonical, "members of a class must answer alike");
    if (entries_.empty()) return true;
    const index_type now = modifier.updated_vertex(vertex).value();
    if (const ListIndex<Traits>* index = synced(modifier)) {
      if (index->has_removed()) throw std::bad_optional_access();
      return index->visit_partners(now, visit);
    }
    // The scan resolves every entry before the first call, so that it throws where a query would
    // before `visit` sees anything; the second pass finds the chains compressed.
    Entry seen;
    for (const Entry& stored : entries_) {
      seen = stored;
      resolve(seen, modifier);
    }
    Entry earlier;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      seen = entries_[i];
      resolve(seen, modifier);
      const auto k = Traits::indices(seen);
      const auto at = std::find(k.begin(), k.end(), now);
      if (at == k.end()) continue;
      // Entries that resolve alike are one partner: only the first of them is visited. Short
      // lists come here, and long ones only when a cycle broke their index.
      bool repeat = false;
      for (std::size_t j = 0; j < i && !repeat; ++j) {
        earlier = entries_[j];
        resolve(earlier, modifier);
        repeat = earlier == seen;
      }
      if (repeat) continue;
      std::rotate(at, at + 1, k.end());  // `vertex` to the back; the others stay ascending
      if (!visit(absl::Span<const index_type>(k.subspan(0, k.size() - 1)))) return false;
    }
    return true;
  }

  // Removes the entries with an index that resolves to `vertex` or to nothing; `vertex` itself is
  // not resolved. The marks are allocated before anything else, so a failure leaves the list as it
  // was.
  void filter(index_type vertex, const VerticesModifier& modifier) {
    std::vector<bool> marks(entries_.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      for (index_type index : Traits::indices(entries_[i])) {
        const std::optional<index_type> now = modifier.updated_vertex(index);
        if (!now || *now == vertex) {
          marks[i] = true;
          any = true;
          break;
        }
      }
    }
    if (!any) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (marks[i]) erased_ += stored_.erase(entries_[i]);
    }
    remove_marked(entries_, marks);
    ++identity_.generation;
  }

  bool empty() const { return entries_.empty(); }
  void clean() {
    entries_.clear();
    stored_.clear();
    erased_ = 0;
    ++identity_.generation;
  }
  // The stored entries, for the engine's own tests; the public lists do not expose them.
  const std::vector<Entry>& entries() const { return entries_; }

  // Makes lists of more than `limit` entries answer through an index, the others by a scan. The
  // tests lower it to 0 to run every query through the index.
  void set_scan_limit(std::size_t limit) { scan_limit_ = limit; }

 private:
  // Lists of at most this many entries are scanned: below it, a scan is as fast as the index and
  // costs no memory. Scanning costs about ten nanoseconds an entry, the index about twenty a query.
  static constexpr std::size_t kScanLimit = 4;

  // Returns this list's index in `modifier`, brought up to date, or nullptr when the list is
  // scanned: it is short, or a cycle in the table makes the index unavailable.
  const ListIndex<Traits>* synced(const VerticesModifier& modifier) const {
    if (entries_.size() <= scan_limit_) return nullptr;
    return synced_index<Traits>(identity_, entries_, modifier,
                                VerticesModifierAccess::indexes(modifier),
                                VerticesModifierAccess::log(modifier));
  }

  // Resolves the stored entries in order up to the first match.
  bool scan(const Entry& query, const VerticesModifier& modifier) const {
    // One scratch entry for the whole scan: a facet reuses its heap storage from entry to entry.
    Entry seen;
    for (const Entry& stored : entries_) {
      seen = stored;
      resolve(seen, modifier);
      if (seen == query) return true;
    }
    return false;
  }

  // Replaces each index of `entry`, in order, by what it has become, then makes it canonical again:
  // resolving need not keep the order. Throws `std::bad_optional_access` at the first removed
  // vertex. `VerticesModifier::updated_vertex` is inline, which matters here: it runs for every
  // stored index a query scans.
  static void resolve(Entry& entry, const VerticesModifier& modifier) {
    for (index_type& index : Traits::indices(entry)) {
      index = modifier.updated_vertex(index).value();
    }
    Traits::canonicalize(entry);
  }

  std::vector<Entry> entries_;
  // The same entries, for the uniqueness test.
  absl::flat_hash_set<Entry> stored_;
  // Entries erased from `stored_` since it was last copied apart (see
  // `prepare_insert_after_erasures`).
  std::size_t erased_ = 0;
  ListIdentity identity_;
  std::size_t scan_limit_ = kScanLimit;
};

// Sets the scan limit of a public list's engine (see `ConstraintList::set_scan_limit`). For the
// library's own tests, which link its objects.
void set_scan_limit(ImmuableVertices& list, std::size_t limit);
void set_scan_limit(ImmuableEdges& list, std::size_t limit);
void set_scan_limit(ForbiddenEdges& list, std::size_t limit);
void set_scan_limit(ForbiddenTriangles& list, std::size_t limit);
void set_scan_limit(ForbiddenFacets& list, std::size_t limit);

}  // namespace internal
}  // namespace vorel
