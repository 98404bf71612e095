// The visitor of a constrained CGAL edge-collapse simplification: it tells the modifier of
// `collapse_constraints.h` every collapse CGAL carries out, also the collapses of edges of zero
// length that CGAL makes while it collects the edges, which no filter is asked about.
#pragma once

#include <CGAL/Surface_mesh_simplification/Edge_collapse_visitor_base.h>

#include "collapse_constraints.h"

namespace cgal_decimate {

// The visitor: records every collapse, the ones CGAL makes while it collects the edges (of zero
// length, which no filter is asked about) included.
template <class Mesh>
struct RecordingVisitor : CGAL::Surface_mesh_simplification::Edge_collapse_visitor_base<Mesh> {
  template <class Profile>
  void OnCollapsed(const Profile& profile, const typename Mesh::Vertex_index& kept) {
    modifier->record_collapse(kept == profile.v1() ? profile.v0() : profile.v1(), kept);
  }

  CollapseConstraints<Mesh>* modifier;
};

}  // namespace cgal_decimate
