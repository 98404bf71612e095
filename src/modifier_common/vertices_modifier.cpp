#include "modifier_common/vertices_modifier.h"

#include <stdexcept>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "absl/types/span.h"
#include "modifier_common/vertex_table.h"

namespace vorel {

using internal::VertexTable;

VerticesModifier::VerticesModifier() : impl_(std::make_unique<Impl>()) {}

// The array stays where it is when the table changes hands, so the lookup moves along with it.
VerticesModifier::VerticesModifier(VerticesModifier&& other) noexcept
    : impl_(std::move(other.impl_)), lookup_(std::exchange(other.lookup_, {})) {}

VerticesModifier& VerticesModifier::operator=(VerticesModifier&& other) noexcept {
  if (this != &other) {
    impl_ = std::move(other.impl_);
    lookup_ = std::exchange(other.lookup_, {});
  }
  return *this;
}

VerticesModifier::~VerticesModifier() = default;

void VerticesModifier::refresh_lookup() noexcept {
  const VertexTable& table = impl_->replacements;
  lookup_.slots = table.slots();
  lookup_.size = static_cast<std::uint32_t>(table.array_size());
  lookup_.complete = table.array_only();
}

namespace {

[[noreturn]] void throw_cycle() {
  throw std::logic_error("vertex update table: replacement chain is a cycle");
}

// `resolve_chain` while every key is in the array: two passes over the slots, the first to the end
// of the chain and the second rewriting it, so nothing is allocated.
index_type resolve_in_array(VertexTable& table, index_type* first) {
  index_type* const slots = table.slots();
  const std::size_t size = table.array_size();
  const std::size_t entries = table.size();
  index_type end = *first;
  for (std::size_t visited = 1; end < size && slots[end] != end; ++visited) {
    if (visited == entries) throw_cycle();
    end = slots[end];
  }
  for (index_type* entry = first; *entry != end;) {
    const index_type next = *entry;
    *entry = end;
    entry = slots + next;
  }
  return end;
}

// Resolves `vertices` in place through `storage`, which finds an index's entry (nullptr: no key),
// resolves from it, and fetches ahead the entry of an index (`prefetch`) and the entry of what an
// index maps to (`prefetch_next`). Two prefetch stages run ahead of the resolution: the entry of
// the index kAhead places on, and the entry of what the index kAhead / 2 places on currently maps
// to. They only read, so a walk that rewrites values in between costs a wasted prefetch, never a
// wrong answer.
template <class Storage>
void resolve_buffer(const Storage& storage, absl::Span<index_type> vertices) {
  constexpr std::size_t kAhead = 16;
  const std::size_t count = vertices.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i) storage.prefetch(vertices[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) storage.prefetch(vertices[i + kAhead]);
    if (i + kAhead / 2 < count) storage.prefetch_next(vertices[i + kAhead / 2]);
    if (index_type* first = storage.find(vertices[i])) vertices[i] = storage.resolve(first);
  }
}

// The table as `resolve_buffer` reads it while every key is in the array: straight from the slots.
struct ArrayStorage {
  VertexTable& table;
  index_type* slots;
  std::size_t size;

  index_type* find(index_type key) const {
    return key < size && slots[key] != key ? slots + key : nullptr;
  }
  void prefetch(index_type key) const {
    if (key < size) __builtin_prefetch(slots + key);
  }
  // A vacant slot holds its own index: no test, only a wasted prefetch.
  void prefetch_next(index_type key) const {
    if (key < size) prefetch(slots[key]);
  }
  index_type resolve(index_type* first) const {
    const index_type next = *first;
    return next >= size || slots[next] == next ? next : resolve_in_array(table, first);
  }
};

// The table as `resolve_buffer` reads it otherwise: through its lookups.
struct TableStorage {
  VertexTable& table;

  index_type* find(index_type key) const { return table.find(key); }
  void prefetch(index_type key) const { table.prefetch(key); }
  void prefetch_next(index_type key) const {
    if (const index_type* entry = table.find(key)) table.prefetch(*entry);
  }
  index_type resolve(index_type* first) const { return internal::resolve(table, first); }
};

}  // namespace

// The walk only finds, never inserts, so pointers to the values stay valid until the rewrite. A
// valid walk visits each entry at most once; one that has visited them all and finds yet another
// key is going round a cycle.
index_type internal::resolve_chain(VertexTable& table, VertexTable::iterator first,
                                   VertexTable::iterator next) {
  if (table.array_only()) return resolve_in_array(table, first);
  absl::InlinedVector<index_type*, 3> visited;
  visited.push_back(first);
  index_type current = *first;
  const std::size_t entries = table.size();
  for (; next != table.end(); next = table.find(current)) {
    if (visited.size() == entries) throw_cycle();
    visited.push_back(next);
    current = *next;
  }
  for (index_type* value : visited) *value = current;
  return current;
}

std::optional<index_type> VerticesModifier::walk_updated_vertex(index_type vertex) const {
  VertexTable& table = impl_->replacements;
  const auto first = table.find(vertex);
  if (first == table.end()) return vertex;
  const index_type final_index = internal::resolve(table, first);
  if (final_index == NO_INDEX) return std::nullopt;
  return final_index;
}

void VerticesModifier::updated_vertices(absl::Span<index_type> vertices) const {
  VertexTable& table = impl_->replacements;
  if (table.array_only()) {
    resolve_buffer(ArrayStorage{table, table.slots(), table.array_size()}, vertices);
  } else {
    resolve_buffer(TableStorage{table}, vertices);
  }
}

void VerticesModifier::updated_vertices(std::vector<index_type>& vertices) const {
  updated_vertices(absl::MakeSpan(vertices));
}

namespace {

// Records every index of `mapping` into `modifier`'s table.
__attribute__((noinline)) void record_each(VerticesModifier& modifier,
                                           const MultiMapping<index_type>& mapping) {
  using Access = internal::VerticesModifierAccess;
  VertexTable& replacements = Access::table(modifier);
  for (index_type old_index : mapping.old_indices) {
    // Refreshed at every index: an insertion that throws leaves the ones before it recorded.
    const bool fresh = replacements.insert_or_assign(old_index, mapping.new_index).second;
    Access::refresh_lookup(modifier);
    Access::log(modifier).record(old_index, fresh);
  }
}

}  // namespace

// One index recorded inside the array is the common case of a collapse: it changes one slot and
// leaves the lookup as it is, so it takes no frame and no call; the rest is out of line.
void VerticesModifier::set_updated_vertex(const MultiMapping<index_type>& mapping) {
  if (mapping.old_indices.size() == 1 && mapping.old_indices.front() < lookup_.size) {
    const index_type old_index = mapping.old_indices.front();
    if (bool fresh; impl_->replacements.assign_in_array(old_index, mapping.new_index, fresh)) {
      impl_->log.record(old_index, fresh);
      return;
    }
  }
  record_each(*this, mapping);
}

void VerticesModifier::reserve_updated_vertices(std::size_t count) {
  impl_->replacements.reserve(count);
  refresh_lookup();
}

void VerticesModifier::clean_vertices_modifier() {
  impl_->replacements.clear();
  refresh_lookup();
  ++impl_->clean_stamp;
  impl_->log.new_epoch();
}

unsigned int VerticesModifier::vertices_clean_stamp() const { return impl_->clean_stamp; }

}  // namespace vorel
