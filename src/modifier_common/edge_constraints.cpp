/*
 * Implements the two public edge lists by passing each call to the engine the list owns. Edges are
 * unordered: {7, 3} is stored as {3, 7}, and a query is put in the same order after its ends are
 * resolved. Queries leave the stored edges as they are; adding, filtering and cleaning change
 * them.
 */
#include "modifier_common/constraints.h"

#include "modifier_common/constraint_list.h"

namespace vorel {

// The two edge lists are one engine under two names; only `ForbiddenEdges` exposes `filter`.
struct ImmuableEdges::Impl : internal::ConstraintList<internal::EdgeTraits> {};
struct ForbiddenEdges::Impl : internal::ConstraintList<internal::EdgeTraits> {};

// Each list starts with an empty engine of its own, and `impl_` is null only after a move from it.
ImmuableEdges::ImmuableEdges() : impl_(std::make_unique<Impl>()) {}
ImmuableEdges::ImmuableEdges(ImmuableEdges&& other) noexcept = default;
ImmuableEdges& ImmuableEdges::operator=(ImmuableEdges&& other) noexcept = default;
ImmuableEdges::~ImmuableEdges() = default;

void ImmuableEdges::add(const std::array<index_type, 2>& edge) { impl_->add(edge); }
// Edges already present are skipped, and adding a list to itself changes nothing.
void ImmuableEdges::add(const ImmuableEdges& other) { impl_->add(*other.impl_); }
bool ImmuableEdges::is_immuable(const std::array<index_type, 2>& edge,
                                const VerticesModifier& modifier) const {
  return impl_->matches(edge, modifier);
}
bool ImmuableEdges::involves(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->involves(vertex, modifier);
}
bool ImmuableEdges::empty() const { return impl_->empty(); }
void ImmuableEdges::clean() { impl_->clean(); }

ForbiddenEdges::ForbiddenEdges() : impl_(std::make_unique<Impl>()) {}
ForbiddenEdges::ForbiddenEdges(ForbiddenEdges&& other) noexcept = default;
ForbiddenEdges& ForbiddenEdges::operator=(ForbiddenEdges&& other) noexcept = default;
ForbiddenEdges::~ForbiddenEdges() = default;

void ForbiddenEdges::add(const std::array<index_type, 2>& edge) { impl_->add(edge); }
void ForbiddenEdges::add(const ForbiddenEdges& other) { impl_->add(*other.impl_); }
bool ForbiddenEdges::is_forbidden(const std::array<index_type, 2>& edge,
                                  const VerticesModifier& modifier) const {
  return impl_->matches(edge, modifier);
}
bool ForbiddenEdges::involves(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->involves(vertex, modifier);
}
// Pass the current index of the vertex, since it is not resolved here, unlike the one given to
// `involves`.
void ForbiddenEdges::filter(index_type vertex, const VerticesModifier& modifier) {
  impl_->filter(vertex, modifier);
}
bool ForbiddenEdges::empty() const { return impl_->empty(); }
void ForbiddenEdges::clean() { impl_->clean(); }

}  // namespace vorel
