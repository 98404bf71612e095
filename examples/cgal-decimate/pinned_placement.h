// The placement of a constrained CGAL edge-collapse simplification: the placement of a base
// policy (Lindstrom-Turk, say), except that a kept vertex the constraints pin (immutable, the end of
// an immutable edge, on a feature line) stays where it is, so that the cost CGAL ranks is the cost
// of the placement it carries out.
#pragma once

#include <boost/optional.hpp>

#include "collapse_constraints.h"

namespace cgal_decimate {

// The placement of `Base`, except that a kept vertex v1 that must stay keeps its own point.
template <class Mesh, class Base>
struct PinnedPlacement {
  template <class Profile>
  boost::optional<typename Profile::Point> operator()(const Profile& profile) const {
    if (modifier->is_pinned(profile.v1())) return profile.p1();
    return base(profile);
  }

  CollapseConstraints<Mesh>* modifier;
  Base base;
};

}  // namespace cgal_decimate
