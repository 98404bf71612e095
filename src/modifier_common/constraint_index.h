// The index that answers a constraint list's queries in constant time: the list's entries filed
// under what their vertices are now, kept up to date from the vertex table's record log.
//
// A query of a list scans the stored entries in order, resolving each, and stops at the first one
// that matches; it throws when an entry with a removed vertex comes first. Its answer is therefore
// decided by two positions: the first entry that matches and the first entry with a removed
// vertex. The index keeps both at hand. Entries live in classes, one per distinct multiset of
// resolved vertices, each with its first position; the removed entries are gone from the classes,
// and only the first position among them is kept.
//
// Vertices are not named by their index but by a group: every vertex that some entry resolves to
// has a group, and a class is keyed by the sorted groups of its entries. When the log says that a
// vertex went into another one, its group is renamed to the other vertex, which costs nothing; only
// when both have groups are they merged, the smaller into the larger, and only the classes of the
// smaller are keyed anew, so a class is rekeyed at most logarithmically often over a run. A removed
// vertex removes the classes of its group. Classes never split: entries that resolve alike now
// resolve alike after any further merge. Each group lists its classes and knows its vertex, so the
// classes under one vertex's group name its partners, the vertices it shares an entry with: a
// partner visit reads them without looking any pair up.
//
// Two entries that share a multiset of resolved vertices match the same queries when their
// canonical form is the sorted one (vertices, edges, triangles). A facet's canonical form also
// keeps its cyclic order, so a facet class keeps its members and a query checks them one by one.
//
// Nothing here is thread-safe: an index belongs to one vertex table, which is used from one
// thread. Any exception leaves an index half updated; its owner drops it (see `synced_index`).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/hash/hash.h"
#include "absl/types/span.h"
#include "modifier_common/hash_table.h"
#include "modifier_common/index_table.h"
#include "modifier_common/mapping.h"
#include "modifier_common/record_log.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel::internal {

// Who a list is to the indexes built over it: a serial number no other list ever has, a generation
// that changes whenever entries are removed (appending is followed without it), and a token that
// expires with the list. The token is made with the first entry (an empty list is never indexed),
// so that creating a list allocates nothing more than its storage.
struct ListIdentity {
  ListIdentity();
  // Makes the token if there is none. Throws `std::bad_alloc`, changing nothing.
  void keep_alive() {
    if (!alive) alive = std::make_shared<const int>(0);
  }
  std::uint64_t serial;
  std::uint64_t generation = 0;
  std::shared_ptr<const int> alive;
};

// What a vertex table knows of one list's index: the list it serves (expired once the list is
// destroyed), and how far it has followed the table's log.
class ListIndexBase {
 public:
  virtual ~ListIndexBase() = default;
  // Returns how many entries the index holds: a lagging index whose log backlog exceeds this
  // is cheaper to rebuild than to bring up to date.
  virtual std::size_t entries() const = 0;

  std::weak_ptr<const void> owner;
  std::uint64_t serial = 0;
  std::uint64_t epoch = 0;
  std::uint64_t position = 0;
};

// The registry of the indexes of the lists asked through one vertex table, by list serial number.
// It lives in the table beside the log they follow.
struct ConstraintIndexes {
  absl::flat_hash_map<std::uint64_t, std::unique_ptr<ListIndexBase>> by_list;
  // Keys erased from `by_list` since it was last copied apart (see
  // `prepare_insert_after_erasures`).
  std::size_t erased_lists = 0;
  // The indexes used last, by serial modulo their number: a modifier asks a few lists in turn.
  // Cleared whenever an index is dropped.
  std::array<ListIndexBase*, 4> recent{};
  // The map is swept of destroyed lists' indexes when it reaches this size.
  std::size_t sweep_at = 8;
  // The log is trimmed to what the indexes still need when it reaches this size.
  std::size_t trim_at = 4096;
};

// What the index says of a query.
enum class IndexAnswer { kMatch, kNoMatch, kRemovedFirst };

template <class Traits>
class ListIndex final : public ListIndexBase {
 public:
  using Entry = typename Traits::Entry;

  std::size_t entries() const override { return taken_; }

  // Brings the index up to `entries` and the table: follows the log since the last call, or
  // rebuilds when the list lost entries or the log can't tell, then files the appended entries.
  void sync(absl::Span<const Entry> entries, const ListIdentity& list,
            const VerticesModifier& modifier, const RecordLog& log) {
    if (epoch != log.epoch() || position < log.begin() || generation_ != list.generation ||
        taken_ > entries.size()) {
      clear(list, log);
    } else {
      for (index_type key : log.since(position)) follow(key, modifier);
      position = log.end();
    }
    for (; taken_ < entries.size(); ++taken_) {
      take(static_cast<index_type>(taken_), entries[taken_], modifier);
    }
  }

  // Returns whether a live entry has the resolved vertex `vertex`.
  bool involves(index_type vertex) const {
    const index_type* group = group_of_.find(vertex);
    if (group == nullptr) return false;
    for (index_type id : groups_[*group].classes) {
      if (classes_[id].alive) return true;
    }
    return false;
  }

  // Returns whether some entry has a removed vertex: a query that matches no earlier entry throws.
  bool has_removed() const { return first_removed_ != NO_INDEX; }

  // Calls `visit(others)` for every live class with the resolved vertex `vertex` among its
  // vertices, until `visit` returns false; `others` holds the class's other vertices as they are
  // now, one occurrence of `vertex` taken out, in ascending order. Each class comes once, in no
  // particular order. Returns false when `visit` stopped it. Allocates nothing.
  // Requires: no entry has a removed vertex (the caller throws first, as the query would).
  template <class Visit>
  bool visit_partners(index_type vertex, Visit&& visit) const {
    static_assert(Traits::kSortedIsCanonical, "a class's members answer alike");
    static_assert(sizeof(Entry) <= 3 * sizeof(index_type), "at most two partners to order");
    assert(first_removed_ == NO_INDEX);
    const index_type* found = group_of_.find(vertex);
    if (found == nullptr) return true;
    const index_type group = *found;
    for (index_type id : groups_[group].classes) {
      const Class& candidate = classes_[id];
      if (!candidate.alive) continue;
      Entry others = candidate.key;
      const auto k = Traits::indices(others);
      // The key is sorted: the first occurrence of `group` is taken out by shifting the rest down.
      std::size_t out = 0;
      bool taken = false;
      for (index_type other : k) {
        if (!taken && other == group) {
          taken = true;
        } else {
          k[out++] = vertex_of_group_[other];
        }
      }
      // At most two partners (a triangle's): one compare-and-swap orders them.
      if (out == 2 && k[1] < k[0]) std::swap(k[0], k[1]);
      if (!visit(absl::Span<const index_type>(k.subspan(0, out)))) return false;
    }
    return true;
  }

  // Returns what a scan of `entries` would answer for `query`, which is resolved and canonical.
  IndexAnswer answer(const Entry& query, absl::Span<const Entry> entries,
                     const VerticesModifier& modifier) const {
    const index_type match = first_match(query, entries, modifier);
    if (match < first_removed_) return IndexAnswer::kMatch;  // NO_INDEX: none
    return first_removed_ == NO_INDEX ? IndexAnswer::kNoMatch : IndexAnswer::kRemovedFirst;
  }

 private:
  struct Group {
    // The classes whose key holds this group, each once; may also hold dead classes. Four fit in
    // the space the vector's heap pointer and capacity take anyway: a vertex of a dense list,
    // with three partners and more after a few merges, stays off the heap.
    absl::InlinedVector<index_type, 4> classes;
  };
  // What a partner visit reads of a class, and only that: an edge's class is 16 bytes. The
  // members that facets need are kept apart (`members_`).
  struct Class {
    Class(const Entry& groups, index_type position) : key(groups), first(position) {}
    Entry key;  // the sorted groups of its entries' resolved vertices
    index_type first;
    bool alive = true;
  };
  // Every member's position of a class; kept only where members of one class can answer
  // differently (facets), by class.
  using Members = absl::InlinedVector<index_type, 1>;
  // The slot of a resolved vertex that has no group.
  struct GroupSlotTraits {
    static index_type vacant(index_type) { return NO_INDEX; }
    static bool is_vacant(index_type group, index_type) { return group == NO_INDEX; }
  };

  void clear(const ListIdentity& list, const RecordLog& log) {
    group_of_.clear();
    groups_.clear();
    vertex_of_group_.clear();
    class_of_.clear();
    erased_classes_ = 0;
    classes_.clear();
    members_.clear();
    first_removed_ = NO_INDEX;
    taken_ = 0;
    generation_ = list.generation;
    epoch = log.epoch();
    position = log.end();
  }

  // Files the entry at `position_in_list`, resolved now.
  void take(index_type position_in_list, const Entry& stored, const VerticesModifier& modifier) {
    Entry key = stored;
    for (index_type& index : Traits::indices(key)) {
      const std::optional<index_type> now = modifier.updated_vertex(index);
      if (!now) {
        first_removed_ = std::min(first_removed_, position_in_list);
        return;
      }
      index = group_for(*now);
    }
    sort(key);
    const auto found = class_of_.find(key);
    if (found != class_of_.end()) {
      Class& existing = classes_[found->second];
      existing.first = std::min(existing.first, position_in_list);
      add_member(found->second, position_in_list);
      return;
    }
    const auto id = static_cast<index_type>(classes_.size());
    if constexpr (!Traits::kSortedIsCanonical) members_.emplace_back();
    classes_.emplace_back(key, position_in_list);
    add_member(id, position_in_list);
    // The key is sorted: a group it holds twice files the class once.
    index_type previous = NO_INDEX;
    for (index_type group : Traits::indices(key)) {
      if (group != previous) groups_[group].classes.push_back(id);
      previous = group;
    }
    prepare_insert_after_erasures(class_of_, key, erased_classes_);
    class_of_.emplace(std::move(key), id);
  }

  // Returns the group of the resolved vertex `vertex`, creating it.
  index_type group_for(index_type vertex) {
    if (const index_type* found = group_of_.find(vertex)) return *found;
    const auto id = static_cast<index_type>(groups_.size());
    groups_.emplace_back();
    vertex_of_group_.push_back(vertex);
    group_of_.insert_or_assign(vertex, id);
    return id;
  }

  // Follows the record of `key`, which was not a key before: whatever resolved to `key` now
  // resolves to where `key` leads.
  void follow(index_type key, const VerticesModifier& modifier) {
    const index_type* found = group_of_.find(key);
    if (found == nullptr) return;
    const index_type moving = *found;
    const std::optional<index_type> now = modifier.updated_vertex(key);
    if (!now) return remove_group(moving, key);
    const index_type* target = group_of_.find(*now);
    if (target == nullptr) {
      // Nothing resolved to the new vertex: the group is renamed, no key changes.
      group_of_.insert_or_assign(*now, moving);
      group_of_.erase(key);
      vertex_of_group_[moving] = *now;
      return;
    }
    merge_groups(moving, *target, key, *now);
  }

  // Removes every class of `group`, whose vertex `vertex` was removed.
  void remove_group(index_type group, index_type vertex) {
    for (index_type id : groups_[group].classes) {
      Class& dead = classes_[id];
      if (!dead.alive) continue;
      first_removed_ = std::min(first_removed_, dead.first);
      erased_classes_ += class_of_.erase(dead.key);
      release(id);
    }
    release_group(group);
    group_of_.erase(vertex);
  }

  // Merges the group of `from` (a key now) into the group of `to`, where it went: the group with
  // fewer classes is dissolved into the other, whose classes keep their keys.
  void merge_groups(index_type from_group, index_type to_group, index_type from, index_type to) {
    index_type dissolved = from_group;
    index_type kept = to_group;
    if (groups_[from_group].classes.size() > groups_[to_group].classes.size()) {
      std::swap(dissolved, kept);
    }
    auto& kept_classes = groups_[kept].classes;
    for (index_type id : groups_[dissolved].classes) {
      if (!classes_[id].alive) continue;
      // A class that held both groups is filed under the kept one already.
      const bool filed = contains(classes_[id].key, kept);
      if (rekey(id, dissolved, kept) && !filed) kept_classes.push_back(id);
    }
    release_group(dissolved);
    vertex_of_group_[kept] = to;
    group_of_.erase(from);
    *group_of_.find(to) = kept;  // present: the slot of `to` only changes its value
  }

  static bool contains(const Entry& key, index_type group) {
    const auto k = Traits::indices(key);
    return std::find(k.begin(), k.end(), group) != k.end();
  }

  // Replaces `from` by `to` in the key of class `id`, merging it with the class already under the
  // new key. Returns whether `id` itself stays alive under the new key; false also when its key
  // holds no `from`, which leaves it as it is.
  bool rekey(index_type id, index_type from, index_type to) {
    Class& moving = classes_[id];
    if (!contains(moving.key, from)) return false;
    Entry key = moving.key;
    for (index_type& group : Traits::indices(key)) {
      if (group == from) group = to;
    }
    sort(key);
    // One probe files the class under its new key or finds the class already there, one more
    // drops the old key.
    prepare_insert_after_erasures(class_of_, key, erased_classes_);
    const auto [found, fresh] = class_of_.try_emplace(key, id);
    erased_classes_ += class_of_.erase(moving.key);
    if (fresh) {
      moving.key = std::move(key);
      return true;
    }
    // The other class is filed under every group of the shared key already.
    Class& other = classes_[found->second];
    other.first = std::min(other.first, moving.first);
    if constexpr (!Traits::kSortedIsCanonical) {
      Members& into = members_[found->second];
      Members& from_members = members_[id];
      if (into.size() < from_members.size()) into.swap(from_members);
      into.insert(into.end(), from_members.begin(), from_members.end());
    }
    release(id);
    return false;
  }

  // Returns the first position among the entries that match `query`, or `NO_INDEX`.
  index_type first_match(const Entry& query, absl::Span<const Entry> entries,
                         const VerticesModifier& modifier) const {
    Entry key = query;
    for (index_type& index : Traits::indices(key)) {
      const index_type* group = group_of_.find(index);
      if (group == nullptr) return NO_INDEX;  // no entry resolves to this vertex
      index = *group;
    }
    sort(key);
    const auto found = class_of_.find(key);
    if (found == class_of_.end()) return NO_INDEX;
    if constexpr (Traits::kSortedIsCanonical) {
      return classes_[found->second].first;
    } else {
      index_type first = NO_INDEX;
      Entry seen;
      for (index_type member : members_[found->second]) {
        if (member > first) continue;
        seen = entries[member];
        for (index_type& index : Traits::indices(seen)) index = *modifier.updated_vertex(index);
        Traits::canonicalize(seen);
        if (seen == query) first = member;
      }
      return first;
    }
  }

  void add_member(index_type id, index_type member) {
    if constexpr (!Traits::kSortedIsCanonical) members_[id].push_back(member);
  }

  void release(index_type id) {
    classes_[id].alive = false;
    if constexpr (!Traits::kSortedIsCanonical) Members().swap(members_[id]);
  }

  void release_group(index_type group) {
    decltype(Group::classes)().swap(groups_[group].classes);
  }

  // Keys of up to three groups (vertices, edges, triangles) are sorted by a network of
  // compare-and-swaps, which every query runs inline; longer ones by `std::sort`.
  static void sort(Entry& key) {
    const auto k = Traits::indices(key);
    if (k.size() > 3) return std::sort(k.begin(), k.end());
    const auto order = [&](std::size_t i, std::size_t j) {
      if (k[j] < k[i]) std::swap(k[i], k[j]);
    };
    if (k.size() >= 2) order(0, 1);
    if (k.size() == 3) {
      order(1, 2);
      order(0, 1);
    }
  }

  // Resolved vertex -> its group: an array over a mesh's dense indices, so that a partner visit
  // and the following of a record find a group in one load rather than a hash probe. The array
  // takes a range only once a quarter of it are keys, where it is no larger than the hash table
  // it replaces: at the default share, the 100,000 vertices of 50,000 forbidden edges on a grid
  // of a million made a 4 MB array, and the candidate checks of that benchmark 17% slower.
  IndexTable<index_type, GroupSlotTraits, 4> group_of_;
  std::vector<Group> groups_;
  // Group -> the resolved vertex it stands for (`group_of_` read backwards). Apart from `groups_`,
  // so that a partner visit reads four dense bytes a partner.
  std::vector<index_type> vertex_of_group_;
  // Compares keys index by index: short keys, compared inline rather than through `memcmp`.
  struct KeyEqual {
    bool operator()(const Entry& a, const Entry& b) const {
      const auto x = Traits::indices(a);
      const auto y = Traits::indices(b);
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] != y[i]) return false;
      }
      return true;
    }
  };
  // Sorted groups -> the live class under them.
  absl::flat_hash_map<Entry, index_type, absl::Hash<Entry>, KeyEqual> class_of_;
  // Keys erased from `class_of_` (rekeyed or dead classes) since it was last copied apart: a
  // merge that rekeys classes leaves tombstones, which must never make abseil grow it.
  std::size_t erased_classes_ = 0;
  std::vector<Class> classes_;
  std::vector<Members> members_;  // by class; empty where the sorted form is canonical
  // The first position among the entries with a removed vertex, or `NO_INDEX`.
  index_type first_removed_ = NO_INDEX;
  // How many of the list's entries are filed (or known removed).
  std::size_t taken_ = 0;
  std::uint64_t generation_ = 0;
};

// Drops the indexes of destroyed lists when the table holds many, and the logged keys that every
// index in use has followed; an index that lags far behind its own size is left to rebuild.
void tidy_indexes(ConstraintIndexes& indexes, RecordLog& log);

// Returns the index of list `list` over `modifier`, whose registry and log are `indexes` and `log`,
// built or brought up to date, or nullptr when a cycle met while resolving (`std::logic_error`)
// makes it unavailable: the caller then scans, which meets the cycle where the scan would. On any
// other exception the index is dropped, so that a later query rebuilds it.
template <class Traits>
ListIndex<Traits>* synced_index(const ListIdentity& list,
                                absl::Span<const typename Traits::Entry> entries,
                                const VerticesModifier& modifier, ConstraintIndexes& indexes,
                                RecordLog& log) {
  ListIndexBase*& recent = indexes.recent[list.serial % indexes.recent.size()];
  if (recent == nullptr || recent->serial != list.serial) {
    auto found = indexes.by_list.find(list.serial);
    if (found == indexes.by_list.end()) {
      tidy_indexes(indexes, log);
      auto index = std::make_unique<ListIndex<Traits>>();
      index->owner = list.alive;
      index->serial = list.serial;
      index->epoch = log.epoch() - 1;  // built at the first sync
      prepare_insert_after_erasures(indexes.by_list, list.serial, indexes.erased_lists);
      found = indexes.by_list.emplace(list.serial, std::move(index)).first;
      log.start();
    }
    recent = found->second.get();
  }
  auto& index = static_cast<ListIndex<Traits>&>(*recent);
  try {
    index.sync(entries, list, modifier, log);
  } catch (const std::logic_error&) {
    indexes.recent.fill(nullptr);
    indexes.erased_lists += indexes.by_list.erase(list.serial);
    return nullptr;
  } catch (...) {
    indexes.recent.fill(nullptr);
    indexes.erased_lists += indexes.by_list.erase(list.serial);
    throw;
  }
  if (log.size() >= indexes.trim_at) tidy_indexes(indexes, log);
  return &index;
}

}  // namespace vorel::internal
