// The placement of a constrained CGAL edge-collapse simplification with the constraint veto
// inside it, as a CGAL client often writes it first: no placement vetoes the edge. CGAL asks the
// placement for every cost it computes (each edge when it collects them, the edges around every
// vertex next to a kept one after each collapse) and once more right before the collapse, with the
// mesh as it is then, so the veto holds as it does in the filter (constraint_filter.h) but is
// asked many times more often: the modifier's judgement has to be cheap where no constraint is
// near (`CollapseConstraints::refusal`). A vetoed edge has no cost and waits until a collapse
// nearby computes its cost again.
#pragma once

#include <boost/optional.hpp>

namespace cgal_decimate {

// The placement of `Base` (`PinnedPlacement`, say), or none when `veto` says no.
template <class Veto, class Base>
struct VetoingPlacement {
  template <class Profile>
  boost::optional<typename Profile::Point> operator()(const Profile& profile) const {
    if (veto(profile)) return boost::none;
    return base(profile);
  }

  Veto veto;
  Base base;
};

}  // namespace cgal_decimate
