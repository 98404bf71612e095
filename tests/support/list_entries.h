// The constraint lists' add and query, one overload per class, on entries given as index vectors,
// so that tests can treat the five lists alike.
#pragma once

#include <vector>

#include "absl/container/inlined_vector.h"
#include "modifier_common/constraints.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel::testing {

using Indices = std::vector<index_type>;

// The entry must hold at least as many indices as the class takes: one here, two for edges, three
// for triangles. `operator[]` does not check this, and further indices are ignored.
inline void add_entry(ImmuableVertices& list, const Indices& e) { list.add(e[0]); }
inline void add_entry(ImmuableEdges& list, const Indices& e) { list.add({e[0], e[1]}); }
inline void add_entry(ForbiddenEdges& list, const Indices& e) { list.add({e[0], e[1]}); }
inline void add_entry(ForbiddenTriangles& list, const Indices& e) { list.add({e[0], e[1], e[2]}); }
// Unlike the other overloads, this passes on the whole vector, so its length sets the size of the
// facet. More than three indices make the inlined vector allocate.
inline void add_entry(ForbiddenFacets& list, const Indices& e) {
  list.add(absl::InlinedVector<index_type, 3>(e.begin(), e.end()));
}

// Each overload returns the list's own answer unchanged, whether the class names it `is_immuable`
// or `is_forbidden`, so a test can compare it in one way.
inline bool query(const ImmuableVertices& list, const Indices& e, const VerticesModifier& m) {
  return list.is_immuable(e[0], m);
}
inline bool query(const ImmuableEdges& list, const Indices& e, const VerticesModifier& m) {
  return list.is_immuable({e[0], e[1]}, m);
}
inline bool query(const ForbiddenEdges& list, const Indices& e, const VerticesModifier& m) {
  return list.is_forbidden({e[0], e[1]}, m);
}
inline bool query(const ForbiddenTriangles& list, const Indices& e, const VerticesModifier& m) {
  return list.is_forbidden({e[0], e[1], e[2]}, m);
}
inline bool query(const ForbiddenFacets& list, const Indices& e, const VerticesModifier& m) {
  return list.is_forbidden(absl::InlinedVector<index_type, 3>(e.begin(), e.end()), m);
}

}  // namespace vorel::testing
