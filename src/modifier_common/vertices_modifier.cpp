#include "modifier_common/vertices_modifier.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/base/internal/prefetch.h"
#include "absl/container/inlined_vector.h"
#include "absl/strings/str_cat.h"
#include "absl/types/span.h"
#include "modifier_common/vertex_table.h"
#include "modifier_common/vertices_modifier_impl.h"

namespace vorel {

using internal::ArrayView;
using internal::VertexTable;

namespace internal {
namespace {

[[noreturn]] void throw_cycle() {
  throw std::logic_error("vertex update table: replacement chain is a cycle");
}

}  // namespace

// Two passes over the slots, the first to the end of the chain and the second rewriting it. A
// valid chain passes each of the table's `entries` keys at most once.
index_type walk_array(ArrayView array, std::size_t entries, index_type* entry) {
  index_type end = *entry;
  std::size_t passed = 1;
  for (const index_type* next = array.find(end); next != nullptr; next = array.find(end)) {
    if (passed++ == entries) throw_cycle();
    end = *next;
  }
  for (index_type* rewritten = entry; *rewritten != end;) {
    const index_type next = *rewritten;
    *rewritten = end;
    rewritten = array.slots + next;
  }
  return end;
}

// The walk only finds, never inserts, so the pointers to the values it collects stay valid until
// it rewrites them.
index_type walk_hashed(VertexTable& table, index_type* entry) {
  absl::InlinedVector<index_type*, 3> passed;
  passed.push_back(entry);
  index_type end = *entry;
  const std::size_t entries = table.size();
  for (index_type* next = table.find(end); next != nullptr; next = table.find(end)) {
    if (passed.size() == entries) throw_cycle();
    passed.push_back(next);
    end = *next;
  }
  for (index_type* value : passed) *value = end;
  return end;
}

namespace {

// What `walk_each` reads while every key is in the array: the slots, through the view.
struct ArraySlots {
  ArrayView array;

  index_type* find(index_type key) const { return array.find(key); }
  void prefetch(index_type key) const {
    if (key < array.size) absl::base_internal::PrefetchT0(array.slots + key);
  }
  // A vacant slot holds its own index: no test, only a wasted prefetch.
  void prefetch_next(index_type key) const {
    if (key < array.size) prefetch(array.slots[key]);
  }
};

// What `walk_each` reads otherwise: the table's lookups.
struct TableLookups {
  VertexTable& table;

  index_type* find(index_type key) const { return table.find(key); }
  void prefetch(index_type key) const { table.prefetch(key); }
  void prefetch_next(index_type key) const {
    if (const index_type* entry = table.find(key)) table.prefetch(*entry);
  }
};

// `walk_each` through `storage`, which finds an index's entry (nullptr: no key) and fetches ahead
// the entry of an index (`prefetch`) and the entry of what an index leads to (`prefetch_next`).
// Two prefetch stages run ahead of the walks: the entry of the index kAhead places on, and the
// entry of what the index kAhead / 2 places on currently leads to. They only read, so a walk that
// rewrites values in between costs a wasted prefetch, never a wrong answer.
template <class Storage>
void walk_each_through(const Storage& storage, VertexTable& table, ArrayView array,
                       absl::Span<index_type> vertices) {
  constexpr std::size_t kAhead = 16;
  const std::size_t count = vertices.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i) storage.prefetch(vertices[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) storage.prefetch(vertices[i + kAhead]);
    if (i + kAhead / 2 < count) storage.prefetch_next(vertices[i + kAhead / 2]);
    if (index_type* entry = storage.find(vertices[i])) vertices[i] = walk(table, array, entry);
  }
}

}  // namespace

void walk_each(VertexTable& table, ArrayView array, absl::Span<index_type> vertices) {
  if (array.complete) {
    walk_each_through(ArraySlots{array}, table, array, vertices);
  } else {
    walk_each_through(TableLookups{table}, table, array, vertices);
  }
}

}  // namespace internal

VerticesModifier::VerticesModifier() : impl_(std::make_unique<Impl>()) {}

// The array stays where it is when the table changes hands, so the view moves along with it.
VerticesModifier::VerticesModifier(VerticesModifier&& other) noexcept
    : impl_(std::move(other.impl_)), array_(std::exchange(other.array_, {})) {}

VerticesModifier& VerticesModifier::operator=(VerticesModifier&& other) noexcept {
  if (this != &other) {
    impl_ = std::move(other.impl_);
    array_ = std::exchange(other.array_, {});
  }
  return *this;
}

VerticesModifier::~VerticesModifier() = default;

void VerticesModifier::refresh_array_view() noexcept {
  array_ = internal::array_view(impl_->replacements);
}

std::optional<index_type> VerticesModifier::walk_updated_vertex(index_type vertex) const {
  VertexTable& table = impl_->replacements;
  index_type* entry = array_.complete ? array_.find(vertex) : table.find(vertex);
  if (entry == nullptr) return vertex;
  const index_type answer = internal::walk(table, array_, entry);
  if (answer == NO_INDEX) return std::nullopt;
  return answer;
}

void VerticesModifier::updated_vertices(absl::Span<index_type> vertices) const {
  internal::walk_each(impl_->replacements, array_, vertices);
}

void VerticesModifier::updated_vertices(std::vector<index_type>& vertices) const {
  updated_vertices(absl::MakeSpan(vertices));
}

namespace {

[[noreturn]] void throw_self_record(index_type index) {
  throw std::invalid_argument(
      absl::StrCat("vertex update table: index ", index, " recorded as its own replacement"));
}

// Records every index of `mapping` into `modifier`'s table, after checking that none of them is
// its own replacement.
ABSL_ATTRIBUTE_NOINLINE void record_each(VerticesModifier& modifier,
                                         const MultiMapping<index_type>& mapping) {
  using Access = internal::VerticesModifierAccess;
  const auto& old_indices = mapping.old_indices;
  if (std::find(old_indices.begin(), old_indices.end(), mapping.new_index) != old_indices.end()) {
    throw_self_record(mapping.new_index);
  }
  VertexTable& table = Access::table(modifier);
  for (index_type old_index : old_indices) {
    // Refreshed at every index: an insertion that throws leaves the ones before it recorded.
    const bool fresh = table.insert_or_assign(old_index, mapping.new_index).second;
    Access::refresh_array_view(modifier);
    Access::log(modifier).record(old_index, fresh);
  }
}

}  // namespace

// One index recorded inside the array is the common case of a collapse: it changes one slot and
// leaves the view as it is, so it takes no frame and no call; the rest is out of line.
void VerticesModifier::set_updated_vertex(const MultiMapping<index_type>& mapping) {
  if (mapping.old_indices.size() == 1) {
    const index_type old_index = mapping.old_indices.front();
    if (bool fresh; old_index < array_.size && old_index != mapping.new_index &&
                    impl_->replacements.assign_in_array(old_index, mapping.new_index, fresh)) {
      impl_->log.record(old_index, fresh);
      return;
    }
  }
  record_each(*this, mapping);
}

void VerticesModifier::reserve_updated_vertices(std::size_t count) {
  impl_->replacements.reserve(count);
  refresh_array_view();
}

void VerticesModifier::clean_vertices_modifier() {
  impl_->replacements.clear();
  refresh_array_view();
  ++impl_->clean_stamp;
  impl_->log.new_epoch();
}

unsigned int VerticesModifier::vertices_clean_stamp() const { return impl_->clean_stamp; }

}  // namespace vorel
