#include "modifier_common/vertices_modifier.h"

#include <cstdint>
#include <stdexcept>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/types/span.h"
#include "modifier_common/hash_table.h"

namespace vorel {

namespace {
using Table = absl::flat_hash_map<index_type, index_type>;
}  // namespace

struct VerticesModifier::Impl {
  // Key: an index of an earlier state that was replaced or removed; value: what it became, or
  // `NO_INDEX`. A value may itself be a key (chains); following values always ends at an index
  // that is not a key. An index that is not a key has not changed.
  Table replacements;
  std::uint32_t clean_stamp = 0;
};

VerticesModifier::VerticesModifier() : impl_(std::make_unique<Impl>()) {}
VerticesModifier::VerticesModifier(VerticesModifier&& other) noexcept = default;
VerticesModifier& VerticesModifier::operator=(VerticesModifier&& other) noexcept = default;
VerticesModifier::~VerticesModifier() = default;

namespace {

// Follows the chain that starts at the entry `first` to its end, rewrites every entry passed to
// that end and returns it. The walk only finds, never inserts, so pointers to the values stay valid
// until the rewrite. A valid walk visits each entry at most once; one that has visited them all
// and finds yet another key is going round a cycle.
index_type walk(Table& replacements, Table::iterator first) {
  absl::InlinedVector<index_type*, 3> visited;
  visited.push_back(&first->second);
  index_type current = first->second;
  const std::size_t entries = replacements.size();
  for (auto next = replacements.find(current); next != replacements.end();
       next = replacements.find(current)) {
    if (visited.size() == entries) {
      throw std::logic_error("vertex update table: replacement chain is a cycle");
    }
    visited.push_back(&next->second);
    current = next->second;
  }
  for (index_type* value : visited) *value = current;
  return current;
}

}  // namespace

std::optional<index_type> VerticesModifier::updated_vertex(index_type vertex) const {
  Table& replacements = impl_->replacements;
  const auto first = replacements.find(vertex);
  if (first == replacements.end()) return vertex;
  const index_type final_index = walk(replacements, first);
  if (final_index == NO_INDEX) return std::nullopt;
  return final_index;
}

void VerticesModifier::updated_vertices(absl::Span<index_type> vertices) const {
  Table& replacements = impl_->replacements;
  // Two prefetch stages run ahead of the resolution: the entry of the index kAhead places on, and
  // the entry of what the index kAhead / 2 places on currently maps to. They only read, so a walk
  // that rewrites values in between costs a wasted prefetch, never a wrong answer.
  constexpr std::size_t kAhead = 16;
  const std::size_t count = vertices.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i) replacements.prefetch(vertices[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) replacements.prefetch(vertices[i + kAhead]);
    if (i + kAhead / 2 < count) {
      const auto ahead = replacements.find(vertices[i + kAhead / 2]);
      if (ahead != replacements.end()) replacements.prefetch(ahead->second);
    }
    const auto first = replacements.find(vertices[i]);
    if (first != replacements.end()) vertices[i] = walk(replacements, first);
  }
}

void VerticesModifier::set_updated_vertex(const MultiMapping<index_type>& mapping) {
  Table& replacements = impl_->replacements;
  for (index_type old_index : mapping.old_indices) {
    internal::prepare_insert(replacements, old_index);
    replacements.insert_or_assign(old_index, mapping.new_index);
  }
}

void VerticesModifier::reserve_updated_vertices(std::size_t count) {
  internal::reserve_keys(impl_->replacements, count);
}

void VerticesModifier::clean_vertices_modifier() {
  impl_->replacements.clear();
  ++impl_->clean_stamp;
}

unsigned int VerticesModifier::vertices_clean_stamp() const { return impl_->clean_stamp; }

}  // namespace vorel
