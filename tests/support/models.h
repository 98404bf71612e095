// Brute-force models of the library's stateful classes and mapping functions, for the tests only.
//
// Each model keeps the plainest data (an ordered map, a vector of vectors) and does what the class
// documents, step by step, with no compression, no caching and no other shortcut, so that it is
// obviously right and slow. The differential test and the fuzzer run the same operations on the
// library and on these models and compare every answer and every exception. A model is only as
// general as its inputs need: the vertex table model compresses the chains its own queries walk,
// as the library does, and knows when a walk it did not see (a constraint list's) may have
// shortened a chain, so that it can tell which indices may be recorded again; the edge table model
// is meant for small tables (its walk takes time exponential in the number of diamonds).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "modifier_common/mapping.h"

namespace vorel::testing {

// The vertex update table. `updated_vertex` follows the recorded chain from its start; `resolve`
// does the same and then rewrites every entry it passed to the chain's end, as the library's
// queries do. Throws `std::logic_error` where the library does, on a chain that goes round a cycle.
//
// Without records of an index recorded already, compression changes no answer. With them, it does
// (3 to 5 and 5 to 7, 3 asked, then 5 to 11: 3 still gives 7), so the model also keeps the entries
// that a walk it did not see may have rewritten: such an entry holds, in the library, some index of
// its chain here. Recording an index again is exact when no such entry's chain passes through it.
class VertexTableModel {
 public:
  // Returns what `vertex` has become: itself when never recorded, an empty optional when the chain
  // ends at `NO_INDEX`. Rewrites nothing. Throws `std::logic_error` when the chain is a cycle.
  std::optional<index_type> updated_vertex(index_type vertex) const;
  // Returns what `updated_vertex` returns, and rewrites every entry the chain passed to its end.
  // Throws like `updated_vertex`, rewriting nothing.
  std::optional<index_type> resolve(index_type vertex);
  // Returns the end of the chain from `vertex`, `NO_INDEX` included. Throws like `updated_vertex`.
  index_type chain_end(index_type vertex) const;
  // Records that every old index has become the new index, in list order.
  void set_updated_vertex(const MultiMapping<index_type>& mapping);
  // Returns whether `vertex` is recorded as an old index (it was replaced or removed).
  bool is_recorded(index_type vertex) const;
  // Notes that walks the model did not see may have rewritten any entry to a later index of its
  // chain (a constraint list resolved its vertices through the library's table).
  void note_unseen_walks();
  // Returns whether recording `vertex` again gives the same answers here as in the library: no
  // unseen walk may have rewritten an entry since the last cleaning.
  bool may_record_again(index_type vertex) const;
  // Forgets every record and advances the stamp.
  void clean();
  unsigned int clean_stamp() const { return clean_stamp_; }

 private:
  std::map<index_type, index_type> replacements_;
  // Whether a walk the model did not see may have rewritten an entry since the last cleaning.
  bool unseen_walks_ = false;
  unsigned int clean_stamp_ = 0;
};

// The edge update table: the depth-first walk as its documentation reads, re-walking an entry each
// time it is reached, followed by the documented write-back, in which every entry's own answer is
// computed afresh by another plain walk. Meant for a dozen entries.
class EdgeTableModel {
 public:
  // Records that `old_index` was replaced by `new_index`.
  void set_updated_edge(index_type old_index, index_type new_index);
  // Records, for every old index in list order, that it was replaced by the new index.
  void set_updated_edge(const MultiMapping<index_type>& mapping);
  // Returns the current edges `edge` has become and memoizes as documented. Throws
  // `std::logic_error` when the walk comes back to an entry on its own path; the own indices
  // dropped before that stay dropped and nothing is written back.
  std::vector<index_type> updated_edge(index_type edge);
  // Returns whether recording `old_index` replaced by `new_index` would close a cycle: whether the
  // entry of `old_index` can be reached from `new_index` once the record is made. An edge recorded
  // as its own replacement closes none.
  bool would_close_cycle(index_type old_index, index_type new_index) const;
  // Forgets every record and advances the stamp.
  void clean();
  unsigned int clean_stamp() const { return clean_stamp_; }

 private:
  bool has_entry(index_type edge) const;
  bool is_current(index_type edge) const;
  // Whether the walk goes on into the entry of `member` rather than taking it as a current edge.
  bool walks_into(index_type member) const;
  void walk(index_type edge, std::vector<index_type>& result, std::vector<index_type>& path,
            std::vector<index_type>& reached);
  std::vector<index_type> answer(index_type edge) const;

  std::map<index_type, std::vector<index_type>> replacements_;
  unsigned int clean_stamp_ = 0;
};

// What a constraint list stores. Every entry of a model is a vector of indices, whatever its kind.
enum class EntryKind { kVertex, kEdge, kTriangle, kFacet };

// Returns `entry` in the canonical form of its kind: a vertex as it is; an edge with the smaller
// index first; a triangle sorted; a facet of two or more indices rotated to the first occurrence of
// its smallest index, then read backwards from there if its last index is smaller than its second.
std::vector<index_type> canonical(EntryKind kind, std::vector<index_type> entry);

// A constraint list: a vector scanned from first to last by every operation.
class ConstraintListModel {
 public:
  explicit ConstraintListModel(EntryKind kind) : kind_(kind) {}

  EntryKind kind() const { return kind_; }
  // Appends the canonical form of `entry` unless it is stored.
  void add(std::vector<index_type> entry);
  // Appends, in `other`'s order, each entry of `other` that is not stored.
  void add(const ConstraintListModel& other);
  // Returns whether `entry`, resolved through `vertices` and made canonical, equals a stored entry
  // resolved and made canonical; false on an empty list. Throws `std::bad_optional_access` at the
  // first removed vertex met, `std::logic_error` at the first cycle met.
  bool matches(std::vector<index_type> entry, const VertexTableModel& vertices) const;
  // Returns whether an entry without a removed vertex has `vertex`, resolved, among its resolved
  // indices; false for a removed `vertex` and on an empty list. Stops at the first such entry;
  // throws `std::logic_error` at the first cycle met before it.
  bool involves(index_type vertex, const VertexTableModel& vertices) const;
  // Returns the partners of `vertex`, resolved: for every stored entry that has it once resolved,
  // the entry's other resolved indices, one occurrence of `vertex` taken out, ascending; each
  // distinct one once, in ascending order. Empty on an empty list. Resolves `vertex`, then every
  // stored entry in order, and throws `std::bad_optional_access` at the first removed vertex,
  // `std::logic_error` at the first cycle.
  std::vector<std::vector<index_type>> partners(index_type vertex,
                                                const VertexTableModel& vertices) const;
  // Removes the entries with an index that resolves to `vertex` or to nothing. A cycle met throws
  // `std::logic_error` before anything is removed.
  void filter(index_type vertex, const VertexTableModel& vertices);
  void clean() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  // Returns whether the canonical form of `entry` is stored, resolving nothing.
  bool stores(const std::vector<index_type>& entry) const;
  const std::vector<std::vector<index_type>>& entries() const { return entries_; }

 private:
  EntryKind kind_;
  std::vector<std::vector<index_type>> entries_;
};

// Folds `new_mapping` into `mappings` as the mapping utilities document it, from a copy of
// `new_mapping` (which may therefore be an element of `mappings`).
void update_vertex_mappings_model(std::vector<MultiMapping<index_type>>& mappings,
                                  MultiMapping<index_type> new_mapping);

// Returns one mapping per split record: (first member, second member).
std::vector<Mapping<index_type>> extract_mappings_model(const std::vector<SplitInfo>& split_info);

}  // namespace vorel::testing
