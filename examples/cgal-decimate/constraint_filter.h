// The filter of a constrained CGAL edge-collapse simplification, and the veto it asks. CGAL asks
// the filter right before each collapse, with the mesh as it is at that moment, so no waiting
// collapse can turn stale; it returns no placement, and so vetoes the collapse, when
// `ConstraintVeto` does: the modifier of `collapse_constraints.h` refuses it or an end of the edge
// is where fans of faces meet. The same veto can sit in the placement instead
// (vetoing_placement.h).
#pragma once

#include <boost/optional.hpp>

#include <cstddef>
#include <optional>

#include "collapse_constraints.h"

namespace cgal_decimate {

// The veto: true, so no collapse, when an end of the profile's edge is where two fans meet, or
// when the constraints refuse v0 into v1; a refusal by the constraints is counted under its kind.
template <class Mesh>
struct ConstraintVeto {
  template <class Profile>
  bool operator()(const Profile& profile) const {
    if (modifier->fans_meet_at(profile.v0()) || modifier->fans_meet_at(profile.v1())) {
      if (non_manifold) ++*non_manifold;
      return true;
    }
    const std::optional<ConstraintKind> refusal = modifier->refusal(profile.v0(), profile.v1());
    if (!refusal) return false;
    modifier->count_veto(profile.surface_mesh().edge(profile.v0_v1()), *refusal);
    return true;
  }

  CollapseConstraints<Mesh>* modifier;
  std::size_t* non_manifold = nullptr;  // when given, counts the refusals where fans meet
};

// The filter: no placement, so no collapse, when `veto` says no.
template <class Mesh, class Veto = ConstraintVeto<Mesh>>
struct ConstraintFilter {
  template <class Profile>
  boost::optional<typename Profile::Point> operator()(
      const Profile& profile, const boost::optional<typename Profile::Point>& placement) const {
    if (!placement || veto(profile)) return boost::none;
    return placement;
  }

  Veto veto;
};

}  // namespace cgal_decimate
