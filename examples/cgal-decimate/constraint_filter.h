// The filter of a constrained CGAL edge-collapse simplification. CGAL asks it right before each
// collapse, with the mesh as it is at that moment, so no waiting collapse can turn stale; it
// returns no placement, and so vetoes the collapse, when the modifier of
// `collapse_constraints.h` refuses it or an end of the edge is where fans of faces meet.
#pragma once

#include <boost/optional.hpp>

#include <cstddef>
#include <optional>

#include "collapse_constraints.h"

namespace cgal_decimate {

// The filter: no placement, so no collapse, when an end of the edge is where two fans meet, or
// when the constraints refuse v0 into v1.
template <class Mesh>
struct ConstraintFilter {
  template <class Profile>
  boost::optional<typename Profile::Point> operator()(
      const Profile& profile, const boost::optional<typename Profile::Point>& placement) const {
    if (!placement) return placement;
    if (modifier->fans_meet_at(profile.v0()) || modifier->fans_meet_at(profile.v1())) {
      if (non_manifold) ++*non_manifold;
      return boost::none;
    }
    std::optional<ConstraintKind> refusal;
    modifier->allowed(profile.v0(), profile.v1(), refusal);
    if (!refusal) return placement;
    modifier->count_veto(profile.surface_mesh().edge(profile.v0_v1()), *refusal);
    return boost::none;
  }

  CollapseConstraints<Mesh>* modifier;
  std::size_t* non_manifold = nullptr;  // when given, counts the refusals where fans meet
};

}  // namespace cgal_decimate
