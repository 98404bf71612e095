#include "modifier_common/vertices_modifier.h"

#include <stdexcept>

#include "absl/container/inlined_vector.h"
#include "absl/types/span.h"
#include "modifier_common/vertex_table.h"

namespace vorel {

using internal::VertexTable;

VerticesModifier::VerticesModifier() : impl_(std::make_unique<Impl>()) {}
VerticesModifier::VerticesModifier(VerticesModifier&& other) noexcept = default;
VerticesModifier& VerticesModifier::operator=(VerticesModifier&& other) noexcept = default;
VerticesModifier::~VerticesModifier() = default;

// The walk only finds, never inserts, so pointers to the values stay valid until the rewrite. A
// valid walk visits each entry at most once; one that has visited them all and finds yet another
// key is going round a cycle.
index_type internal::resolve_chain(VertexTable& table, VertexTable::iterator first,
                                   VertexTable::iterator next) {
  absl::InlinedVector<index_type*, 3> visited;
  visited.push_back(first);
  index_type current = *first;
  const std::size_t entries = table.size();
  for (; next != table.end(); next = table.find(current)) {
    if (visited.size() == entries) {
      throw std::logic_error("vertex update table: replacement chain is a cycle");
    }
    visited.push_back(next);
    current = *next;
  }
  for (index_type* value : visited) *value = current;
  return current;
}

// Out of line, so that the array's answer stays a leaf wherever `updated_vertex` is inlined.
__attribute__((noinline)) std::optional<index_type> internal::updated_vertex_walk(
    const VerticesModifier& modifier, index_type vertex) {
  VertexTable& table = VerticesModifierAccess::table(modifier);
  const auto first = table.find(vertex);
  if (first == table.end()) return vertex;
  const index_type final_index = resolve(table, first);
  if (final_index == NO_INDEX) return std::nullopt;
  return final_index;
}

std::optional<index_type> VerticesModifier::updated_vertex(index_type vertex) const {
  return internal::updated_vertex(*this, vertex);
}

void VerticesModifier::updated_vertices(absl::Span<index_type> vertices) const {
  VertexTable& replacements = impl_->replacements;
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
      if (ahead != replacements.end()) replacements.prefetch(*ahead);
    }
    const auto first = replacements.find(vertices[i]);
    if (first != replacements.end()) vertices[i] = internal::resolve(replacements, first);
  }
}

void VerticesModifier::updated_vertices(std::vector<index_type>& vertices) const {
  updated_vertices(absl::MakeSpan(vertices));
}

void VerticesModifier::set_updated_vertex(const MultiMapping<index_type>& mapping) {
  VertexTable& replacements = impl_->replacements;
  for (index_type old_index : mapping.old_indices) {
    const bool fresh = replacements.insert_or_assign(old_index, mapping.new_index).second;
    impl_->log.record(old_index, fresh);
  }
}

void VerticesModifier::reserve_updated_vertices(std::size_t count) {
  impl_->replacements.reserve(count);
}

void VerticesModifier::clean_vertices_modifier() {
  impl_->replacements.clear();
  ++impl_->clean_stamp;
  impl_->log.new_epoch();
}

unsigned int VerticesModifier::vertices_clean_stamp() const { return impl_->clean_stamp; }

}  // namespace vorel
