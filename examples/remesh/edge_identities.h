// The remesher's edge identities: numbers that each name one edge between two fixed vertices for as
// long as it lives, handed out once and never again.
//
// A mesh framework's edge handles are no such names: a flip turns an edge into another one under
// the same handle, and a split keeps one half under the old handle. The modifier's edge table must
// speak of identities instead, so that an answer means what it says. Every edge of the input is its
// own handle's index; an edge that an operation makes, or whose ends change, gets the next number
// (`renumber`); an identity whose edge is gone is retired. Edge handles are plain indices here: the
// class knows no framework.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

#include "modifier_common/mapping.h"

namespace remesh {

class EdgeIdentities {
 public:
  using index_type = vorel::index_type;

  // Gives each of the first `edges` edge handles its own index as identity.
  explicit EdgeIdentities(std::size_t edges) : identity_(edges), edge_of_identity_(edges) {
    for (std::size_t e = 0; e < edges; ++e) {
      identity_[e] = static_cast<index_type>(e);
      edge_of_identity_[e] = static_cast<int>(e);
    }
  }

  // Returns the identity of edge handle `edge` now.
  // Requires: `edge` is below the count given to the constructor or to `grow`.
  index_type of(int edge) const {
    assert(edge >= 0 && static_cast<std::size_t>(edge) < identity_.size());
    return identity_[edge];
  }

  // Returns the edge handle that holds `identity` now, or -1 when none does (retired, or never
  // handed out).
  int edge_of(index_type identity) const {
    return identity < edge_of_identity_.size() ? edge_of_identity_[identity] : -1;
  }

  // Makes room for edge handles up to `edges`, with no identity until they are renumbered.
  void grow(std::size_t edges) {
    if (identity_.size() < edges) identity_.resize(edges, vorel::NO_INDEX);
  }

  // Gives edge handle `edge` the next identity, and returns it. The identity it had, if any, is
  // left as it is: retire it when its edge is gone.
  index_type renumber(int edge) {
    const auto fresh = static_cast<index_type>(edge_of_identity_.size());
    identity_[edge] = fresh;
    edge_of_identity_.push_back(edge);
    return fresh;
  }

  // Records that no edge holds `identity` any more.
  void retire(index_type identity) { edge_of_identity_[identity] = -1; }

 private:
  std::vector<index_type> identity_;    // per edge handle, its identity now
  std::vector<int> edge_of_identity_;   // per identity, the edge handle holding it, or -1
};

}  // namespace remesh
