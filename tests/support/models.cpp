/*
 * Simple models of a vertex table, an edge table, constraint lists and two mapping helpers, built
 * on maps and linear searches. Both tables record what replaced an index and answer by following
 * the records to their ends; `resolve` and `updated_edge` also rewrite the records they follow.
 * The constraint lists keep entries under the indices they were added with, in a canonical order.
 * Their queries take the vertex table as const and resolve copies, so asking a list changes
 * neither the list nor the table.
 */
#include "support/models.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vorel::testing {
namespace {

bool holds(const std::vector<index_type>& values, index_type value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void insert_unique(std::vector<index_type>& values, index_type value) {
  if (!holds(values, value)) values.push_back(value);
}

}  // namespace

// --- Vertex table
// ---------------------------------------------------------------------------------

index_type VertexTableModel::chain_end(index_type vertex) const {
  // An acyclic chain takes at most one step per recorded index.
  std::size_t steps = 0;
  for (auto it = replacements_.find(vertex); it != replacements_.end();
       it = replacements_.find(vertex)) {
    // With the two records 1 to 2 and 2 to 3, two steps from 1 end at 3; a third could only come
    // back to an index already passed.
    if (++steps > replacements_.size()) throw std::logic_error("model: vertex cycle");
    vertex = it->second;
  }
  return vertex;
}

// An index without a record answers itself. An empty result means that the recorded chain ends in
// `NO_INDEX`.
std::optional<index_type> VertexTableModel::updated_vertex(index_type vertex) const {
  if (!is_recorded(vertex)) return vertex;
  const index_type end = chain_end(vertex);
  if (end == NO_INDEX) return std::nullopt;
  return end;
}

// Shortens the chain it walks: with 1 to 2, 2 to 3 and 3 to 4, asking for 1 leaves 1, 2 and 3 all
// pointing at 4.
std::optional<index_type> VertexTableModel::resolve(index_type vertex) {
  const std::optional<index_type> answer = updated_vertex(vertex);  // throws before any rewrite
  const index_type end = answer.value_or(NO_INDEX);
  for (auto it = replacements_.find(vertex); it != replacements_.end() && vertex != end;
       it = replacements_.find(vertex)) {
    // The next index is read before the record is overwritten; otherwise the walk would jump to
    // the end and leave the records between as they were.
    vertex = it->second;
    it->second = end;
  }
  return answer;
}

// A later record for the same index replaces the earlier one, whereas the edge table collects
// them.
void VertexTableModel::set_updated_vertex(const MultiMapping<index_type>& mapping) {
  for (index_type old_index : mapping.old_indices) {
    replacements_[old_index] = mapping.new_index;
  }
}

bool VertexTableModel::is_recorded(index_type vertex) const {
  return replacements_.count(vertex) != 0;
}

void VertexTableModel::note_unseen_walks() {
  // A walk rewrites nothing while no entry's value is a key. Once one may have rewritten entries,
  // which ones depends on what the library walked (a list's scan or its index walk different
  // chains), so from then until a cleaning no index is recorded again.
  for (const auto& [key, value] : replacements_) {
    // With 1 to 2 and 2 to 3, the value 2 is a key. This has to run before `resolve` shortens that
    // chain: with 1 to 3 and 2 to 3, no value is a key and the flag would stay unset.
    if (is_recorded(value)) unseen_walks_ = true;
  }
}

bool VertexTableModel::may_record_again(index_type) const { return !unseen_walks_; }

void VertexTableModel::clean() {
  replacements_.clear();
  unseen_walks_ = false;
  ++clean_stamp_;
}

// --- Edge table
// -----------------------------------------------------------------------------------

void EdgeTableModel::set_updated_edge(index_type old_index, index_type new_index) {
  // Records add up: 5 to 6 and then 5 to 7 give {6, 7}. If a query has already stored {5} for edge
  // 5, recording 6 gives {5, 6}, and the next walk drops the 5.
  insert_unique(replacements_[old_index], new_index);
}

void EdgeTableModel::set_updated_edge(const MultiMapping<index_type>& mapping) {
  for (index_type old_index : mapping.old_indices) set_updated_edge(old_index, mapping.new_index);
}

bool EdgeTableModel::has_entry(index_type edge) const { return replacements_.count(edge) != 0; }

// An entry that holds just its own index marks an edge that nothing has replaced.
bool EdgeTableModel::is_current(index_type edge) const {
  const auto it = replacements_.find(edge);
  return it != replacements_.end() && it->second == std::vector<index_type>{edge};
}

// A member without an entry, or one that is current, is an end of the walk and belongs in the
// answer.
bool EdgeTableModel::walks_into(index_type member) const {
  return has_entry(member) && !is_current(member);
}

// `path` holds the edges of the present descent, so meeting one again is a cycle, while reaching
// an edge twice by separate branches is allowed. `reached` keeps every edge visited, for the
// write-back. With 1 to {2, 3}, 2 to {4} and 3 to {4, 5}, the result is {4, 5}.
void EdgeTableModel::walk(index_type edge, std::vector<index_type>& result,
                          std::vector<index_type>& path, std::vector<index_type>& reached) {
  if (holds(path, edge)) throw std::logic_error("model: edge cycle");
  path.push_back(edge);
  insert_unique(reached, edge);
  std::vector<index_type>& set = replacements_[edge];
  // Not a current edge (the caller checked), so an own index is stale: drop it.
  set.erase(std::remove(set.begin(), set.end(), edge), set.end());
  const std::vector<index_type> members = set;
  for (index_type member : members) {
    if (walks_into(member)) {
      walk(member, result, path, reached);
    } else {
      insert_unique(result, member);
    }
  }
  path.pop_back();
}

// Gives the same answer as `walk` without changing entries, but relies on `walk` having run first:
// it has no cycle check, and a stale own index, as in {5, 6} for edge 5, would make it recurse
// without end.
std::vector<index_type> EdgeTableModel::answer(index_type edge) const {
  std::vector<index_type> result;
  for (index_type member : replacements_.at(edge)) {
    if (walks_into(member)) {
      for (index_type reached : answer(member)) insert_unique(result, reached);
    } else {
      insert_unique(result, member);
    }
  }
  return result;
}

std::vector<index_type> EdgeTableModel::updated_edge(index_type edge) {
  if (!has_entry(edge)) {
    // Asking for an unknown edge stores it as current, so even this query changes the table.
    replacements_[edge] = {edge};
    return {edge};
  }
  if (is_current(edge)) return {edge};

  std::vector<index_type> result;
  std::vector<index_type> path;
  std::vector<index_type> reached;
  walk(edge, result, path, reached);

  // Write-back. The chain of one-member entries from the queried edge either ends at a current
  // edge (a plain chain: every entry reached stores the answer) or at the first branching entry.
  std::optional<index_type> branching;
  for (index_type x = edge;;) {
    const std::vector<index_type>& set = replacements_.at(x);
    if (set.size() >= 2) {
      branching = x;
      break;
    }
    // `set[0]` exists: `walk` removed just the own index, and an entry with nothing else would
    // have been current and not walked.
    if (!walks_into(set[0])) break;
    x = set[0];
  }
  // New sets are gathered here and written at the end, because `answer` and the search for a
  // branching entry must read the entries as they were after the walk.
  std::map<index_type, std::vector<index_type>> stored;
  for (index_type x : reached) {
    const std::vector<index_type>& set = replacements_.at(x);
    const std::vector<index_type> own = answer(x);
    if (!branching || x == edge) {
      stored[x] = result;
    } else if (x == *branching || own.size() == 1) {
      // With 1 to {2}, 2 to {3, 4} and 3 to {5}, asking for 1 finds the branching entry 2. Edges 1
      // and 2 store {5, 4}, and 3 stores {5}.
      stored[x] = own;
    } else if (set.size() == 1) {
      // A run of one-member entries that ends in a branching entry: store that entry.
      index_type target = set[0];
      while (replacements_.at(target).size() == 1) target = replacements_.at(target)[0];
      // With 1 to {2, 6}, 2 to {3}, 3 to {4} and 4 to {5, 7}, asking for 1 makes 2 and 3 store
      // {4}. The loop must meet a branching entry, since the answer has several members.
      stored[x] = {target};
    } else {
      // A branching entry further down keeps its direct members, not its resolved answer.
      stored[x] = set;
    }
  }
  for (auto& [x, set] : stored) replacements_[x] = std::move(set);
  return result;
}

bool EdgeTableModel::would_close_cycle(index_type old_index, index_type new_index) const {
  // An edge recorded as its own replacement is no cycle; it makes a current entry, or an own index
  // that a walk drops.
  if (old_index == new_index) return false;
  // After the record, a path from `new_index` to `old_index` closes a cycle. Entries lead to the
  // members that have entries, their own index aside.
  std::vector<index_type> pending{new_index};
  std::vector<index_type> seen;
  while (!pending.empty()) {
    const index_type x = pending.back();
    pending.pop_back();
    if (x == old_index) return true;
    if (holds(seen, x)) continue;
    seen.push_back(x);
    const auto it = replacements_.find(x);
    if (it == replacements_.end()) continue;
    for (index_type member : it->second) {
      // `old_index` counts even without an entry, because the record would give it one. With 2 to
      // {3}, recording 3 to 2 starts at 2, meets 3 and returns true.
      if (member != x && (has_entry(member) || member == old_index)) pending.push_back(member);
    }
  }
  return false;
}

void EdgeTableModel::clean() {
  replacements_.clear();
  ++clean_stamp_;
}

// --- Constraint lists
// -----------------------------------------------------------------------------

std::vector<index_type> canonical(EntryKind kind, std::vector<index_type> entry) {
  switch (kind) {
    case EntryKind::kVertex:
      return entry;
    case EntryKind::kEdge:
      if (entry[0] > entry[1]) std::swap(entry[0], entry[1]);
      return entry;
    case EntryKind::kTriangle:
      std::sort(entry.begin(), entry.end());
      return entry;
    // A facet keeps its cyclic order, so it is rotated to start at its smallest index and then
    // turned towards the smaller neighbour. Both 5, 9, 2, 7 and its reverse 7, 2, 9, 5 become 2,
    // 7, 5, 9; sorting would also merge facets that join the same vertices differently.
    case EntryKind::kFacet: {
      const std::size_t n = entry.size();
      if (n < 2) return entry;
      std::size_t smallest = 0;
      for (std::size_t i = 1; i < n; ++i) {
        if (entry[i] < entry[smallest]) smallest = i;
      }
      std::vector<index_type> rotated;
      for (std::size_t i = 0; i < n; ++i) rotated.push_back(entry[(smallest + i) % n]);
      if (rotated[n - 1] >= rotated[1]) return rotated;
      std::vector<index_type> reversed{rotated[0]};
      for (std::size_t i = n - 1; i >= 1; --i) reversed.push_back(rotated[i]);
      return reversed;
    }
  }
  return entry;
}

void ConstraintListModel::add(std::vector<index_type> entry) {
  entry = canonical(kind_, std::move(entry));
  if (!stores(entry)) entries_.push_back(std::move(entry));
}

// The entries of `other` are already canonical for its kind, so they are compared as they stand;
// both lists must be of the same kind.
void ConstraintListModel::add(const ConstraintListModel& other) {
  const std::vector<std::vector<index_type>> incoming = other.entries_;
  for (const std::vector<index_type>& entry : incoming) {
    if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) {
      entries_.push_back(entry);
    }
  }
}

bool ConstraintListModel::matches(std::vector<index_type> entry,
                                  const VertexTableModel& vertices) const {
  // Answering here keeps an empty list from resolving the query, where `value()` throws for a
  // removed vertex.
  if (entries_.empty()) return false;
  for (index_type& index : entry) index = vertices.updated_vertex(index).value();
  const std::vector<index_type> query = canonical(kind_, entry);
  for (std::vector<index_type> stored : entries_) {
    for (index_type& index : stored) index = vertices.updated_vertex(index).value();
    // Resolving can upset the order, so it is restored before comparing: the stored edge {1, 5}
    // with 1 replaced by 9 becomes {9, 5} and then {5, 9}.
    if (canonical(kind_, stored) == query) return true;
  }
  return false;
}

// Removed vertices do not throw here, unlike in `matches`: a removed `vertex` gives false, and an
// entry with a removed index is passed over.
bool ConstraintListModel::involves(index_type vertex, const VertexTableModel& vertices) const {
  if (entries_.empty()) return false;
  const std::optional<index_type> wanted = vertices.updated_vertex(vertex);
  if (!wanted) return false;
  for (const std::vector<index_type>& entry : entries_) {
    bool has = false;
    bool removed = false;
    for (index_type index : entry) {
      const std::optional<index_type> now = vertices.updated_vertex(index);
      if (!now) {
        removed = true;
        break;
      }
      has = has || *now == *wanted;
    }
    // `removed` must be tested too, since the wanted vertex may come before the removed one in the
    // entry.
    if (has && !removed) return true;
  }
  return false;
}

// Returns the other vertices of each entry that holds `vertex`, sorted and without duplicates. A
// removed vertex in any entry throws, even if that entry does not hold `vertex`.
std::vector<std::vector<index_type>> ConstraintListModel::partners(
    index_type vertex, const VertexTableModel& vertices) const {
  std::set<std::vector<index_type>> found;
  if (entries_.empty()) return {};
  const index_type wanted = vertices.updated_vertex(vertex).value();
  std::vector<std::vector<index_type>> resolved;
  for (std::vector<index_type> entry : entries_) {
    for (index_type& index : entry) index = vertices.updated_vertex(index).value();
    resolved.push_back(std::move(entry));
  }
  for (std::vector<index_type>& entry : resolved) {
    const auto at = std::find(entry.begin(), entry.end(), wanted);
    if (at == entry.end()) continue;
    // Just one occurrence goes: if both ends of an edge were merged into 3, the partner of 3 is
    // {3}.
    entry.erase(at);
    std::sort(entry.begin(), entry.end());
    found.insert(entry);
  }
  return {found.begin(), found.end()};
}

// `vertex` is compared as given, without resolving it, so it must be a current index: with 1
// replaced by 9, an entry holding 1 is dropped for 9, not for 1. Entries with a removed vertex are
// dropped whatever `vertex` is.
void ConstraintListModel::filter(index_type vertex, const VertexTableModel& vertices) {
  std::vector<std::vector<index_type>> kept;
  for (const std::vector<index_type>& entry : entries_) {
    bool touches = false;
    for (index_type index : entry) {
      const std::optional<index_type> now = vertices.updated_vertex(index);
      if (!now || *now == vertex) {
        touches = true;
        break;
      }
    }
    if (!touches) kept.push_back(entry);
  }
  entries_ = std::move(kept);
}

// Compares the indices as they were added, up to canonical order, whereas `matches` compares what
// they have become.
bool ConstraintListModel::stores(const std::vector<index_type>& entry) const {
  const std::vector<index_type> wanted = canonical(kind_, entry);
  return std::find(entries_.begin(), entries_.end(), wanted) != entries_.end();
}

// --- Mapping utilities
// ----------------------------------------------------------------------------

void update_vertex_mappings_model(std::vector<MultiMapping<index_type>>& mappings,
                                  MultiMapping<index_type> new_mapping) {
  // Picks the mappings whose result the new mapping consumes. With {1, 2} to 5 and {3} to 6, a new
  // mapping {5, 6} to 7 turns both into {1, 2, 3} to 7.
  std::vector<std::size_t> affected;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    if (holds({new_mapping.old_indices.begin(), new_mapping.old_indices.end()},
              mappings[i].new_index)) {
      affected.push_back(i);
    }
  }
  // Starting with `NO_INDEX` as seen keeps it out of the merged list; it is put back below only if
  // no other index remains.
  std::vector<index_type> seen{NO_INDEX};
  absl::InlinedVector<index_type, 4> merged;
  for (std::size_t position : affected) {
    for (index_type index : mappings[position].old_indices) {
      if (holds(seen, index)) continue;
      seen.push_back(index);
      merged.push_back(index);
    }
  }
  if (merged.empty()) merged.push_back(NO_INDEX);
  // Each affected mapping gets the full merged list, so equal mappings can stand side by side; the
  // number of mappings does not change.
  for (std::size_t position : affected) {
    mappings[position].new_index = new_mapping.new_index;
    mappings[position].old_indices = merged;
  }
}

// Gives one mapping per split, in the same order, so an edge split into two yields two mappings
// with the same old index.
std::vector<Mapping<index_type>> extract_mappings_model(const std::vector<SplitInfo>& split_info) {
  std::vector<Mapping<index_type>> mappings;
  for (const SplitInfo& split : split_info) {
    mappings.push_back(Mapping<index_type>{split.new_index, split.old_index});
  }
  return mappings;
}

}  // namespace vorel::testing
