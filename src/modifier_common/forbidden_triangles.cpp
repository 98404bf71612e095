/*
 * Stores forbidden triangles as fixed arrays of three indices and forwards adding, matching and
 * filtering to the ConstraintList template, which TriangleTraits adapts to this element type.
 */
#include "modifier_common/constraints.h"

#include "modifier_common/constraint_list.h"

namespace vorel {

// A derived struct and not an alias: the class declares Impl as a nested struct, and an alias
// could not complete that declaration.
struct ForbiddenTriangles::Impl : internal::ConstraintList<internal::TriangleTraits> {};

ForbiddenTriangles::ForbiddenTriangles() : impl_(std::make_unique<Impl>()) {}
ForbiddenTriangles::ForbiddenTriangles(ForbiddenTriangles&& other) noexcept = default;
ForbiddenTriangles& ForbiddenTriangles::operator=(ForbiddenTriangles&& other) noexcept = default;
ForbiddenTriangles::~ForbiddenTriangles() = default;

void ForbiddenTriangles::add(const std::array<index_type, 3>& triangle) { impl_->add(triangle); }
// Reads the other object's Impl directly, so `other` must not have been moved from.
void ForbiddenTriangles::add(const ForbiddenTriangles& other) { impl_->add(*other.impl_); }
bool ForbiddenTriangles::is_forbidden(const std::array<index_type, 3>& triangle,
                                      const VerticesModifier& modifier) const {
  return impl_->matches(triangle, modifier);
}
bool ForbiddenTriangles::involves(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->involves(vertex, modifier);
}
void ForbiddenTriangles::filter(index_type vertex, const VerticesModifier& modifier) {
  impl_->filter(vertex, modifier);
}
bool ForbiddenTriangles::empty() const { return impl_->empty(); }

}  // namespace vorel
