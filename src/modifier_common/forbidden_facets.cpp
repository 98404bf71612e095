/*
 * Stores forbidden facets behind a pointer and forwards each operation to the ConstraintList
 * template instantiated with FacetTraits; queries and filtering receive the vertex modifier on
 * each call, and this class keeps no reference to it.
 */
#include "modifier_common/constraints.h"

#include <utility>

#include "modifier_common/constraint_list.h"

namespace vorel {

struct ForbiddenFacets::Impl : internal::ConstraintList<internal::FacetTraits> {};

ForbiddenFacets::ForbiddenFacets() : impl_(std::make_unique<Impl>()) {}
// The move hands over the Impl pointer and leaves the source without one, so afterwards the source
// may only be assigned to or destroyed.
ForbiddenFacets::ForbiddenFacets(ForbiddenFacets&& other) noexcept = default;
ForbiddenFacets& ForbiddenFacets::operator=(ForbiddenFacets&& other) noexcept = default;
ForbiddenFacets::~ForbiddenFacets() = default;

void ForbiddenFacets::add(absl::InlinedVector<index_type, 3> facet) {
  impl_->add(std::move(facet));
}
void ForbiddenFacets::add(const ForbiddenFacets& other) { impl_->add(*other.impl_); }
bool ForbiddenFacets::is_forbidden(absl::InlinedVector<index_type, 3> facet,
                                   const VerticesModifier& modifier) const {
  return impl_->matches(std::move(facet), modifier);
}
bool ForbiddenFacets::involves(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->involves(vertex, modifier);
}
void ForbiddenFacets::filter(index_type vertex, const VerticesModifier& modifier) {
  impl_->filter(vertex, modifier);
}
void ForbiddenFacets::clean() { impl_->clean(); }
bool ForbiddenFacets::empty() const { return impl_->empty(); }

}  // namespace vorel
