// Edge update table: the set of current edges that every edge index of an earlier state has become.
//
// A mesh modifier derives from `EdgesModifier` and records each replacement of an edge as it
// happens: `set_updated_edge(Mapping)` for one edge replaced by one edge (a split records one
// mapping per half), `set_updated_edge(MultiMapping)` for several edges replaced by one (a merge).
// At any later time `updated_edge` answers what an earlier edge is now: the insertion-ordered set
// of the current edges it has become. Recording never resolves anything; resolving memoizes what it
// finds. `NO_INDEX` means nothing special to the table: recorded as a replacement, it becomes part
// of the answer, which callers read as removal.
//
// Nothing is locked, and `updated_edge` writes to the table although it is const: one object must
// not be used from two threads at once, not even for queries only. Distinct objects are
// independent.
#pragma once

#include <memory>

#include "modifier_common/export.h"
#include "modifier_common/mapping.h"

namespace vorel {

class MODIFIER_COMMON_EXPORT EdgesModifier {
 public:
  EdgesModifier(const EdgesModifier&) = delete;
  EdgesModifier& operator=(const EdgesModifier&) = delete;
  // Destroys the table, if this object still holds one.
  virtual ~EdgesModifier();

  // Records that the edge `mapping.old_index` was replaced by the edge `mapping.new_index`: the
  // entry of the old edge is created if needed and the new edge is appended to its set unless it is
  // there already. Nothing is resolved; recording the same replacement twice changes nothing. An
  // edge that was asked about (its set holds its own index) keeps that index until its next
  // resolution, which drops it. If an allocation fails, `std::bad_alloc` propagates and the table
  // is as it was.
  void set_updated_edge(const Mapping<index_type>& mapping);

  // Records, for every edge of `mapping.old_indices` in list order, that it was replaced by
  // `mapping.new_index`, as the overload above does. If an allocation fails, `std::bad_alloc`
  // propagates and the edges handled before it stay recorded.
  void set_updated_edge(const MultiMapping<index_type>& mapping);

  // Returns the set of current edges that `edge` has become, in the order in which a depth-first
  // walk of the recorded replacements first reaches them (each set in its recorded order), each
  // edge once. An edge never recorded resolves to `{edge}` and from then on is held in the table
  // as a current edge. On the way, every entry visited drops its own index if it was replaced
  // since it was asked about, and an entry reached a second time by the same walk is not walked
  // again, so a resolution costs time linear in the entries and set members it reaches.
  //
  // Memoization (write-back). The queried edge's stored set becomes the answer. Every other entry
  // the walk visited is rewritten only to what resolves as its own walk would, so that until
  // something new is recorded a later query of it gives its own answer in fewer steps:
  // - an entry whose own answer is a single edge (a chain of single replacements, also one that
  //   splits and merges again) stores that edge;
  // - the entry at which the queried edge's chain first branches (two or more members) stores the
  //   answer itself, which is also its own answer;
  // - an entry with one member whose answer has two or more edges (a run of single replacements
  //   that ends in a branching entry) stores that branching entry's index, so its next resolution
  //   takes one step to it;
  // - other branching entries keep their set, less their own index.
  // No entry is given an edge outside its own walk, and no entry is made to lead back to itself.
  // As in a plain chain, an entry rewritten to its answer no longer sees what is recorded later for
  // the entries it used to lead through: after 7 to 8 to 9 is resolved from 7, a later 8 to 30 is
  // not seen from 7, which still resolves to 9 (8 resolves to 9 and 30). The answer is no entry
  // passed, so what it becomes is seen: after a later 9 to 30, 7 resolves to 30.
  //
  // The reference designates the set stored for `edge`. It stays valid until the next call that
  // adds an entry (either `set_updated_edge`, or `updated_edge` of an edge without an entry), the
  // next `clean_edges_modifier`, or the move or destruction of this object; a later `updated_edge`
  // whose walk passes through `edge` may change the contents it designates.
  //
  // Throws `std::logic_error`, writing nothing back, when the walk comes back to an entry that is
  // still on its own path (a cycle, such as 7 replaced by 8 and 8 by 7; callers do not record
  // these). Throws `std::bad_alloc` if scratch storage cannot be had, likewise writing nothing
  // back. In both cases own indices dropped before the failure stay dropped.
  const SmallSet<index_type, 10>& updated_edge(index_type edge) const;

 protected:
  // Creates an empty table with clean stamp 0.
  EdgesModifier();
  // Takes over `other`'s table. A moved-from object may only be destroyed or be assigned to.
  EdgesModifier(EdgesModifier&& other) noexcept;
  // Takes over `other`'s table, then destroys the one this object held. Self-move changes nothing.
  EdgesModifier& operator=(EdgesModifier&& other) noexcept;

  // Forgets every record, so that every edge resolves as never recorded, and advances the clean
  // stamp by one (from 0xFFFFFFFF it wraps to 0), also when the table was empty.
  void clean_edges_modifier();

  // Returns the number of cleanings so far, modulo 2^32. Compare two readings to tell whether the
  // history was forgotten in between.
  unsigned int edges_clean_stamp() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorel
