// What the constraint lists say of each vertex of a decimation, kept from one collapse to the next.
//
// The decimation module judges a candidate collapse by the facts of its two vertices: whether
// each is immutable or ends an immutable edge, the vertices it must not share an edge with (its
// partners) and the pairs it must not form a face with. They depend on the vertex table alone,
// not on the mesh, and the decimater asks about every collapse around a kept vertex again after
// each collapse, so `VertexFacts` keeps them per vertex, asks the lists for a vertex's facts the
// first time only, and brings them up to date after each merge without asking again. It knows
// nothing of the lists and the mesh: the module fills a vertex's facts, and looks them up.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/functional/function_ref.h"
#include "modifier_common/mapping.h"

namespace decimate {

// What the constraints say of one vertex, in current numbering. The partners and the pairs (each
// in ascending order) are sorted sets: a vertex may take in dozens of constraints as a decimation
// goes on, and its neighbours and faces are looked up in them.
struct Facts {
  bool immuable = false;
  bool ends_immuable_edge = false;
  absl::InlinedVector<vorel::index_type, 3> partners;              // no edge with them
  absl::InlinedVector<std::array<vorel::index_type, 2>, 2> pairs;  // no face with them

  // Returns whether `vertex` is a partner.
  bool is_partner(vorel::index_type vertex) const {
    return std::binary_search(partners.begin(), partners.end(), vertex);
  }
  // Returns whether `b`, `c` is a pair.
  // Requires: b <= c.
  bool is_pair(vorel::index_type b, vorel::index_type c) const {
    return std::binary_search(pairs.begin(), pairs.end(), std::array<vorel::index_type, 2>{b, c});
  }
};

class VertexFacts {
 public:
  using index_type = vorel::index_type;
  // Fills the facts of a vertex from the lists, partners and pairs in any order.
  using Ask = absl::FunctionRef<void(index_type vertex, Facts& facts)>;

  // Forgets everything, and makes room for the vertices numbered below `vertices`.
  void reset(std::size_t vertices) { entries_.assign(vertices, Entry{}); }

  // Returns whether there is room for no vertex.
  bool empty() const { return entries_.empty(); }

  // Returns the facts of `vertex`, filling them by `ask` if they are not known.
  const Facts& of(index_type vertex, Ask ask) {
    Entry& entry = entries_[vertex];
    if (!entry.known) fill(vertex, entry, ask);
    return entry.facts;
  }

  // Brings the facts up to date after `removed` merged into `kept`, with `ask` for those it can't
  // derive. Every stored index that resolved to `removed` resolves to `kept` now, nothing else
  // changed: `kept` has the facts of both, `removed` named `kept` instead; a vertex that named
  // `removed` as a partner, or in a pair, names `kept` instead. Partners name each other, so
  // those vertices are the ones that `removed` named. Without the facts of `removed`, `kept` is
  // asked again, and the vertices it names now, a superset, are renamed.
  void merge(index_type removed, index_type kept, Ask ask) {
    Entry& gone = entries_[removed];
    Entry& now = entries_[kept];
    if (!gone.known || !now.known) fill(kept, now, ask);
    const Facts& named = gone.known ? gone.facts : now.facts;
    for (index_type partner : named.partners) {
      if (partner != removed && partner != kept) rename_partner(entries_[partner], removed, kept);
    }
    for (const auto& pair : named.pairs) {
      for (index_type corner : pair) {
        if (corner != removed && corner != kept) rename_in_pairs(entries_[corner], removed, kept);
      }
    }
    if (gone.known) {
      Facts& facts = now.facts;
      facts.immuable = facts.immuable || gone.facts.immuable;
      facts.ends_immuable_edge = facts.ends_immuable_edge || gone.facts.ends_immuable_edge;
      facts.partners.insert(facts.partners.end(), gone.facts.partners.begin(),
                            gone.facts.partners.end());
      facts.pairs.insert(facts.pairs.end(), gone.facts.pairs.begin(), gone.facts.pairs.end());
      rename_all(facts, removed, kept);
    }
    gone = Entry{};
  }

 private:
  using Pair = std::array<index_type, 2>;
  struct Entry {
    bool known = false;
    Facts facts;
  };

  static Pair ordered(index_type a, index_type b) { return a <= b ? Pair{a, b} : Pair{b, a}; }

  static void fill(index_type vertex, Entry& entry, Ask ask) {
    entry.facts = Facts{};
    ask(vertex, entry.facts);
    sort_unique(entry.facts);
    entry.known = true;
  }

  static void sort_unique(Facts& facts) {
    auto& partners = facts.partners;
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    auto& pairs = facts.pairs;
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  }

  // Renames the partner `from` of known facts to `to`, keeping the partners a sorted set.
  static void rename_partner(Entry& entry, index_type from, index_type to) {
    if (!entry.known) return;
    auto& partners = entry.facts.partners;
    const auto old = std::lower_bound(partners.begin(), partners.end(), from);
    if (old == partners.end() || *old != from) return;
    partners.erase(old);
    const auto at = std::lower_bound(partners.begin(), partners.end(), to);
    if (at == partners.end() || *at != to) partners.insert(at, to);
  }

  // Renames `from` to `to` in the pairs of known facts, keeping them a sorted set: the few pairs
  // with `from` are taken out, renamed and put back.
  static void rename_in_pairs(Entry& entry, index_type from, index_type to) {
    if (!entry.known) return;
    auto& pairs = entry.facts.pairs;
    const auto has_from = [&](const Pair& pair) { return pair[0] == from || pair[1] == from; };
    absl::InlinedVector<Pair, 4> renamed;
    for (const Pair& pair : pairs) {
      if (has_from(pair)) renamed.push_back(renamed_pair(pair, from, to));
    }
    if (renamed.empty()) return;
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), has_from), pairs.end());
    for (const Pair& pair : renamed) {
      const auto at = std::lower_bound(pairs.begin(), pairs.end(), pair);
      if (at == pairs.end() || *at != pair) pairs.insert(at, pair);
    }
  }

  // Renames `from` to `to` everywhere in `facts`, which may hold both, and makes them sets again.
  static void rename_all(Facts& facts, index_type from, index_type to) {
    std::replace(facts.partners.begin(), facts.partners.end(), from, to);
    for (Pair& pair : facts.pairs) pair = renamed_pair(pair, from, to);
    sort_unique(facts);
  }

  static Pair renamed_pair(const Pair& pair, index_type from, index_type to) {
    return ordered(pair[0] == from ? to : pair[0], pair[1] == from ? to : pair[1]);
  }

  std::vector<Entry> entries_;  // by vertex
};

}  // namespace decimate
