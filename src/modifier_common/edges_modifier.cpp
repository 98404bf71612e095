#include "modifier_common/edges_modifier.h"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "modifier_common/edge_storage.h"
#include "modifier_common/hash_table.h"

namespace vorel {

namespace {

using internal::EdgeEntry;
using internal::EdgeSet;
using Table = internal::EdgeStorage;

[[noreturn]] void throw_cycle() {
  throw std::logic_error("edge update table: replacements lead back to an edge on the walk's path");
}

// What a resolution from an entry yields, as far as the write-back needs it: nothing, exactly one
// edge (`edge`), or two or more.
struct Summary {
  enum Kind : std::uint8_t { kEmpty, kSingle, kMany };
  Kind kind = kEmpty;
  index_type edge = NO_INDEX;

  void add_edge(index_type e) {
    if (kind == kEmpty) {
      kind = kSingle;
      edge = e;
    } else if (kind == kSingle && edge != e) {
      kind = kMany;
    }
  }
  void add(const Summary& other) {
    if (other.kind == kSingle) {
      add_edge(other.edge);
    } else if (other.kind == kMany) {
      kind = kMany;
    }
  }
};

// An entry of a branching walk.
struct Node {
  EdgeEntry* set;
  index_type key;
  // Position in `set` of the next member to walk.
  std::uint32_t next = 0;
  bool on_path = true;
  Summary summary;
  // The branching entry (two or more members) that this entry's run of one-member entries leads
  // to, this entry's own key when it branches itself. Meaningful when the summary is `kMany`.
  index_type target;
};

// The depth-first walk from an entry with two or more members. Each entry is walked once: one
// reached again adds what it yields without being walked again, and one reached again while it is
// still on the path is a cycle. The bookkeeping allocates; a plain chain never gets here.
class BranchingWalk {
 public:
  explicit BranchingWalk(Table& table) : table_(table) {}

  // Walks from `start` (key `start_key`, own index already dropped), appending the edges reached
  // for the first time to `result`, and returns what `start` yields. Rewrites nothing but dropped
  // own indices.
  Summary walk(EdgeEntry& start, index_type start_key, EdgeSet& result) {
    nodes_.push_back(Node{&start, start_key, 0, true, {}, start_key});
    internal::prepare_insert(seen_, &start);
    seen_.emplace(&start, 0);
    path_.push_back(0);

    while (!path_.empty()) {
      Node& node = nodes_[path_.back()];
      if (node.next == table_.size(*node.set)) {
        node.on_path = false;
        path_.pop_back();
        if (!path_.empty()) add_child(nodes_[path_.back()], node);
        continue;
      }
      const index_type member = table_.member(*node.set, node.next++);
      EdgeEntry* const set = table_.find(member);
      if (set == nullptr || table_.is_current(*set, member)) {
        result.insert(member);
        node.summary.add_edge(member);
        continue;
      }
      internal::prepare_insert(seen_, set);  // a failed growth must leave `seen_` destructible
      const auto [it, fresh] = seen_.try_emplace(set, static_cast<std::uint32_t>(nodes_.size()));
      if (!fresh) {
        // Walked already: every edge it reaches is in `result`, and no own index is left to drop.
        const Node& child = nodes_[it->second];
        if (child.on_path) throw_cycle();
        add_child(node, child);
        continue;
      }
      table_.drop_own_index(*set, member);
      const std::uint32_t child = it->second;
      // `node` is not used past this point: the push may move the nodes.
      nodes_.push_back(Node{set, member, 0, true, {}, member});
      path_.push_back(child);
    }
    return nodes_[0].summary;
  }

  // Rewrites every entry walked below the start, as `updated_edge` documents. Never allocates.
  void write_back() {
    for (std::size_t i = 1; i < nodes_.size(); ++i) {
      Node& node = nodes_[i];
      if (node.summary.kind == Summary::kSingle) {
        table_.store_single(*node.set, node.summary.edge);
      } else if (node.summary.kind == Summary::kMany && table_.size(*node.set) == 1) {
        table_.store_single(*node.set, node.target);
      }
    }
  }

 private:
  void add_child(Node& parent, const Node& child) const {
    parent.summary.add(child.summary);
    if (table_.size(*parent.set) == 1) parent.target = child.target;
  }

  Table& table_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> path_;                          // positions in `nodes_`
  absl::flat_hash_map<const EdgeEntry*, std::uint32_t> seen_;  // entry to its position in `nodes_`
};

}  // namespace

struct EdgesModifier::Impl {
  // Key: an edge of an earlier state that was replaced, or a current edge that was asked about;
  // value: the edges that replaced it, in recording order (its own index, when it was asked about,
  // until its next resolution). A member may itself be a key.
  internal::EdgeStorage replacements;
  std::uint32_t clean_stamp = 0;
};

EdgesModifier::EdgesModifier() : impl_(std::make_unique<Impl>()) {}
EdgesModifier::EdgesModifier(EdgesModifier&& other) noexcept = default;
EdgesModifier& EdgesModifier::operator=(EdgesModifier&& other) noexcept = default;
EdgesModifier::~EdgesModifier() = default;

namespace {

// The entry of `old_index` gains `new_index`, created with it as its one member if needed. If an
// allocation fails, the table is as it was.
void record(Table& table, index_type old_index, index_type new_index) {
  table.add_member(old_index, new_index);
}

}  // namespace

void EdgesModifier::set_updated_edge(const Mapping<index_type>& mapping) {
  record(impl_->replacements, mapping.old_index, mapping.new_index);
}

void EdgesModifier::set_updated_edge(const MultiMapping<index_type>& mapping) {
  for (index_type old_index : mapping.old_indices) {
    record(impl_->replacements, old_index, mapping.new_index);
  }
}

const SmallSet<index_type, 10>& EdgesModifier::updated_edge(index_type edge) const {
  Table& table = impl_->replacements;
  EdgeEntry* first = table.find(edge);
  if (first == nullptr) {
    // Never recorded: from now on a current edge.
    return table.add_current(edge);
  }
  // The answer is returned as the set stored for `edge`, so the entry gets a set of its own before
  // anything else: if that fails, nothing has changed.
  EdgeSet& root = table.own_set(*first);
  if (table.is_current(*first, edge)) return root;

  // A chain of one-member entries, walked without any bookkeeping beyond the visited list: the walk
  // only finds, never inserts, so the pointers stay valid until the write-back. A chain that has
  // passed as many entries as the table holds and finds yet another is going round a cycle.
  absl::InlinedVector<EdgeEntry*, 3> visited;
  EdgeSet result;
  const std::size_t entries = table.size();
  EdgeEntry* set = first;
  index_type key = edge;
  visited.push_back(set);
  for (;;) {
    table.drop_own_index(*set, key);
    if (table.size(*set) != 1) break;
    const index_type member = table.member(*set, 0);
    EdgeEntry* const next = table.find(member);
    if (next == nullptr || table.is_current(*next, member)) {
      result.insert(member);
      break;
    }
    if (visited.size() == entries) throw_cycle();
    set = next;
    key = member;
    visited.push_back(set);
  }

  if (table.size(*set) < 2) {
    // A plain chain: `result` holds its one end (or nothing), and every entry passed stores it.
    for (std::size_t i = 1; i < visited.size(); ++i) table.store_at_most_one(*visited[i], result);
    root = std::move(result);
    return root;
  }

  // The chain branches at `set`. Every entry above it (the chain's entries) leads only to it, so a
  // walk from below that reaches one of them also comes back to `set`, which is on the path: the
  // cycle check needs only the entries from `set` down.
  BranchingWalk walk(table);
  const Summary summary = walk.walk(*set, key, result);
  // Everything that may allocate is done before the first entry is rewritten.
  EdgeSet answer;
  if (set != first) answer = result;  // the branching entry's own answer
  walk.write_back();
  if (set != first) {
    for (std::size_t i = 1; i + 1 < visited.size(); ++i) {
      table.store_single(*visited[i], summary.kind == Summary::kSingle ? summary.edge : key);
    }
    table.set_of(*set) = std::move(answer);  // two or more members: it has a set of its own
  }
  root = std::move(result);
  return root;
}

void EdgesModifier::clean_edges_modifier() {
  impl_->replacements.clear();
  ++impl_->clean_stamp;
}

unsigned int EdgesModifier::edges_clean_stamp() const { return impl_->clean_stamp; }

}  // namespace vorel
