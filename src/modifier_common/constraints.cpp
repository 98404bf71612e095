/*
 * Forwards the calls on the five public constraint lists to the engine each list owns through
 * `impl_`. An added entry is stored in canonical form with the indices it was given; a query hands
 * its own indices and a `VerticesModifier` down, and the engine resolves both sides through that
 * table before comparing them. Stored entries therefore keep their meaning while vertices are
 * replaced, without being rewritten. One list reads another's entries only in the `add` that takes
 * a list of the same type.
 */
#include "modifier_common/constraints.h"

#include <utility>

#include "modifier_common/constraint_list.h"

namespace vorel {

// Each public list is a shell over one engine; the two edge lists are one engine under two names,
// of which only `ForbiddenEdges` exposes `filter`.
struct ImmuableVertices::Impl : internal::ConstraintList<internal::VertexTraits> {};
struct ImmuableEdges::Impl : internal::ConstraintList<internal::EdgeTraits> {};
struct ForbiddenEdges::Impl : internal::ConstraintList<internal::EdgeTraits> {};
struct ForbiddenTriangles::Impl : internal::ConstraintList<internal::TriangleTraits> {};
// Unlike the sorted forms above, this one keeps the cycle: {4, 1, 3, 2} is stored as {1, 3, 2, 4},
// which is not equal to {1, 2, 3, 4}. `visit_partners` asserts a sorted form at compile time, so
// it can't be used with this engine.
struct ForbiddenFacets::Impl : internal::ConstraintList<internal::FacetTraits> {};

namespace internal {

// The template must be instantiated where each `Impl` is complete, so callers elsewhere go through
// the plain overloads below.
struct ConstraintListAccess {
  template <class List>
  static void set_scan_limit(List& list, std::size_t limit) {
    list.impl_->set_scan_limit(limit);
  }
};

// An index is used only when the size exceeds `limit`: with 0, a list of one entry already has
// one, while an empty list still answers without it.
void set_scan_limit(ImmuableVertices& list, std::size_t limit) {
  ConstraintListAccess::set_scan_limit(list, limit);
}
void set_scan_limit(ImmuableEdges& list, std::size_t limit) {
  ConstraintListAccess::set_scan_limit(list, limit);
}
void set_scan_limit(ForbiddenEdges& list, std::size_t limit) {
  ConstraintListAccess::set_scan_limit(list, limit);
}
void set_scan_limit(ForbiddenTriangles& list, std::size_t limit) {
  ConstraintListAccess::set_scan_limit(list, limit);
}
void set_scan_limit(ForbiddenFacets& list, std::size_t limit) {
  ConstraintListAccess::set_scan_limit(list, limit);
}

}  // namespace internal

ImmuableVertices::ImmuableVertices() : impl_(std::make_unique<Impl>()) {}
// A move hands over the engine itself, so entries, identity and scan limit go along unchanged. The
// source is left without an engine: it may be assigned to or destroyed, but its other members
// would dereference null.
ImmuableVertices::ImmuableVertices(ImmuableVertices&& other) noexcept = default;
ImmuableVertices& ImmuableVertices::operator=(ImmuableVertices&& other) noexcept = default;
ImmuableVertices::~ImmuableVertices() = default;

void ImmuableVertices::add(index_type vertex) { impl_->add(vertex); }
void ImmuableVertices::add(const ImmuableVertices& other) { impl_->add(*other.impl_); }
bool ImmuableVertices::is_immuable(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->matches(vertex, modifier);
}
bool ImmuableVertices::empty() const { return impl_->empty(); }
void ImmuableVertices::clean() { impl_->clean(); }

ImmuableEdges::ImmuableEdges() : impl_(std::make_unique<Impl>()) {}
ImmuableEdges::ImmuableEdges(ImmuableEdges&& other) noexcept = default;
ImmuableEdges& ImmuableEdges::operator=(ImmuableEdges&& other) noexcept = default;
ImmuableEdges::~ImmuableEdges() = default;

void ImmuableEdges::add(const std::array<index_type, 2>& edge) { impl_->add(edge); }
void ImmuableEdges::add(const ImmuableEdges& other) { impl_->add(*other.impl_); }
bool ImmuableEdges::is_immuable(const std::array<index_type, 2>& edge,
                                const VerticesModifier& modifier) const {
  return impl_->matches(edge, modifier);
}
// An entry with a removed vertex is skipped here, whereas `is_immuable` throws if it meets one
// before a match.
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
bool ForbiddenEdges::for_each_partner(index_type vertex, const VerticesModifier& modifier,
                                      absl::FunctionRef<bool(index_type)> visit) const {
  // A resolved edge has two indices, so `others` holds exactly one: for the entry {3, 7} and
  // vertex 7 it is 3. An edge whose ends have both become 7 reports 7 as its own partner.
  return impl_->visit_partners(
      vertex, modifier, [&](absl::Span<const index_type> others) { return visit(others[0]); });
}
void ForbiddenEdges::filter(index_type vertex, const VerticesModifier& modifier) {
  // `vertex` is compared as given with the resolved indices. If 4 has become 9, passing 4 does not
  // remove an entry that stores 4; passing 9 does. Entries with a removed vertex go in either
  // case.
  impl_->filter(vertex, modifier);
}
bool ForbiddenEdges::empty() const { return impl_->empty(); }
void ForbiddenEdges::clean() { impl_->clean(); }

ForbiddenTriangles::ForbiddenTriangles() : impl_(std::make_unique<Impl>()) {}
ForbiddenTriangles::ForbiddenTriangles(ForbiddenTriangles&& other) noexcept = default;
ForbiddenTriangles& ForbiddenTriangles::operator=(ForbiddenTriangles&& other) noexcept = default;
ForbiddenTriangles::~ForbiddenTriangles() = default;

void ForbiddenTriangles::add(const std::array<index_type, 3>& triangle) { impl_->add(triangle); }
void ForbiddenTriangles::add(const ForbiddenTriangles& other) { impl_->add(*other.impl_); }
bool ForbiddenTriangles::is_forbidden(const std::array<index_type, 3>& triangle,
                                      const VerticesModifier& modifier) const {
  return impl_->matches(triangle, modifier);
}
bool ForbiddenTriangles::involves(index_type vertex, const VerticesModifier& modifier) const {
  return impl_->involves(vertex, modifier);
}
bool ForbiddenTriangles::for_each_partner_pair(
    index_type vertex, const VerticesModifier& modifier,
    absl::FunctionRef<bool(index_type, index_type)> visit) const {
  return impl_->visit_partners(vertex, modifier, [&](absl::Span<const index_type> others) {
    // Both partners come in ascending order: the entry {2, 5, 9} and vertex 5 give (2, 9).
    return visit(others[0], others[1]);
  });
}
void ForbiddenTriangles::filter(index_type vertex, const VerticesModifier& modifier) {
  impl_->filter(vertex, modifier);
}
bool ForbiddenTriangles::empty() const { return impl_->empty(); }

ForbiddenFacets::ForbiddenFacets() : impl_(std::make_unique<Impl>()) {}
ForbiddenFacets::ForbiddenFacets(ForbiddenFacets&& other) noexcept = default;
ForbiddenFacets& ForbiddenFacets::operator=(ForbiddenFacets&& other) noexcept = default;
ForbiddenFacets::~ForbiddenFacets() = default;

void ForbiddenFacets::add(absl::InlinedVector<index_type, 3> facet) {
  // The facet is taken by value and moved on, so one that has outgrown its three inline indices
  // passes its heap storage along instead of copying it.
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
