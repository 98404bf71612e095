// CGAL's edge-collapse simplification under constraints, with every collapse recorded.
//
// A client includes this one header. `CollapseConstraints` (collapse_constraints.h) is the
// modifier: it owns the constraint lists and records every collapse in the library's vertex table.
// Four small policies, one file each, plug it into
// `CGAL::Surface_mesh_simplification::edge_collapse`:
//
// - `RecordingVisitor` (recording_visitor.h), the visitor: `OnCollapsed` records the merge.
// - `ConstraintFilter` (constraint_filter.h), the filter: CGAL asks it right before each collapse,
//   with the mesh as it is then, and it vetoes (returns no placement) when a constraint refuses.
// - `PinnedPlacement` (pinned_placement.h), around the placement policy: a kept vertex that a
//   constraint pins stays where it is, so the cost is the cost of that placement.
// - Or `VetoingPlacement` (vetoing_placement.h) around the placement, instead of the filter's
//   veto: the same `ConstraintVeto`, asked for every cost CGAL computes and once more right
//   before the collapse, so as strict, and asked many times more often.
// - `KeptEdgeMap` (kept_edge_map.h), the constrained-edge map: CGAL collapses the edges of zero
//   length while it collects the edges, before any filter is asked; the map keeps back the ones
//   that a constraint touches (`zero_length_edges_to_keep`), and CGAL never collapses an edge it
//   marks.
//
// Which vertex survives: CGAL collapses the edge of the profile's halfedge v0_v1 with
// `Euler::collapse_edge`, which keeps the index of that halfedge's target, v1, and removes v0 (it
// may hand v0's connectivity to v1's index first, but the index that stays is v1's). That holds
// only where both ends are manifold. At a vertex where two fans of faces meet (a file may have
// such a vertex; `Surface_mesh` accepts it), a collapse can remove a face and no vertex, leaving
// v0 in place although the visitor is told it went, or tangle the fans so that CGAL's later walks
// around the vertex never end. `ConstraintFilter` therefore also refuses every collapse with an
// end where fans meet (`CollapseConstraints::fans_meet_at`), and such an end keeps a zero-length
// edge back too.
#pragma once

#include "collapse_constraints.h"
#include "constraint_filter.h"
#include "kept_edge_map.h"
#include "pinned_placement.h"
#include "recording_visitor.h"
#include "vetoing_placement.h"
