/*
 * Stores single vertex indices that are to be matched through a vertex modifier, with
 * ConstraintList and VertexTraits doing the work behind a pointer.
 */
#include "modifier_common/constraints.h"

#include "modifier_common/constraint_list.h"

namespace vorel {

struct ImmuableVertices::Impl : internal::ConstraintList<internal::VertexTraits> {};

ImmuableVertices::ImmuableVertices() : impl_(std::make_unique<Impl>()) {}
ImmuableVertices::ImmuableVertices(ImmuableVertices&& other) noexcept = default;
ImmuableVertices& ImmuableVertices::operator=(ImmuableVertices&& other) noexcept = default;
// Defaulted here, where Impl is a complete type: the owning pointer can't delete it where it is
// only declared.
ImmuableVertices::~ImmuableVertices() = default;

void ImmuableVertices::add(index_type vertex) { impl_->add(vertex); }
void ImmuableVertices::add(const ImmuableVertices& other) { impl_->add(*other.impl_); }
bool ImmuableVertices::is_immuable(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->matches(vertex, modifier);
}
bool ImmuableVertices::empty() const { return impl_->empty(); }
void ImmuableVertices::clean() { impl_->clean(); }

}  // namespace vorel
