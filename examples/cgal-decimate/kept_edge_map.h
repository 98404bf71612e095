// The constrained-edge map of a CGAL edge-collapse simplification. CGAL collapses the edges of zero
// length while it collects the edges, before any filter is asked, and never collapses an edge this
// map marks: `zero_length_edges_to_keep` marks the ones an unasked collapse would let break a
// constraint.
#pragma once

#include <boost/property_map/property_map.hpp>

#include <vector>

namespace cgal_decimate {

// The constrained-edge map: true for the edges marked in `kept`, indexed by edge.
template <class Mesh>
struct KeptEdgeMap {
  using key_type = typename Mesh::Edge_index;
  using value_type = bool;
  using reference = bool;
  using category = boost::readable_property_map_tag;

  friend bool get(const KeptEdgeMap& map, key_type edge) { return (*map.kept)[edge.idx()]; }

  const std::vector<bool>* kept;
};

// Returns, per edge of `mesh`, whether it has zero length and an end for which `constrained`
// holds (an end that a constraint names, or where fans meet): the edges CGAL must not collapse
// unasked. Edges that become that short during the simplification go through the filter.
template <class Mesh, class Constrained>
std::vector<bool> zero_length_edges_to_keep(const Mesh& mesh, const Constrained& constrained) {
  std::vector<bool> kept(mesh.num_edges(), false);
  for (auto edge : mesh.edges()) {
    const auto a = mesh.vertex(edge, 0), b = mesh.vertex(edge, 1);
    if (mesh.point(a) == mesh.point(b) && (constrained(a) || constrained(b))) {
      kept[edge.idx()] = true;
    }
  }
  return kept;
}


}  // namespace cgal_decimate
