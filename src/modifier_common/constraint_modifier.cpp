#include "modifier_common/constraint_modifier.h"

#include "absl/strings/str_cat.h"

namespace vorel {

ConstraintModifier& ConstraintModifier::operator=(ConstraintModifier&&) { return *this; }

// The defaulted members do what the bundle promises: members are created, moved and assigned in
// declaration order and destroyed in reverse, and a member that fails to be created has those
// before it destroyed.
ConstraintModifier::CommonConstraints::CommonConstraints(BORDER_CONSTRAINT border)
    : border_constraint(border) {}
ConstraintModifier::CommonConstraints::CommonConstraints(CommonConstraints&& other) noexcept =
    default;
ConstraintModifier::CommonConstraints& ConstraintModifier::CommonConstraints::operator=(
    CommonConstraints&& other) noexcept = default;
ConstraintModifier::CommonConstraints::~CommonConstraints() = default;

void ConstraintModifier::CommonConstraints::add_constraints(const CommonConstraints& other) {
  immuable_vertices.add(other.immuable_vertices);
  immuable_edges.add(other.immuable_edges);
  forbidden_edges.add(other.forbidden_edges);
}

ConstraintModifier::OrientedEdgeVertices ConstraintModifier::OrientedEdgeVertices::opposite()
    const {
  return {to, from};
}

ConstraintModifier::OrientedEdgeVertices ConstraintModifier::OrientedEdgeVertices::updated(
    const VerticesModifier& modifier) const {
  const index_type new_from = modifier.updated_vertex(from).value();
  const index_type new_to = modifier.updated_vertex(to).value();
  return {new_from, new_to};
}

std::string ConstraintModifier::OrientedEdgeVertices::string() const {
  return absl::StrCat(from, " -> ", to);
}

}  // namespace vorel
