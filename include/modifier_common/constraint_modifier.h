// Shared pieces of the constraint modifiers that client modules build: the border constraint they
// carry, the bundle of constraint lists they own, and an edge given by its two vertices in a
// direction.
//
// The library stores, merges and moves these; it never interprets a border constraint and never
// decides what a bundle's lists mean to a modifier. The lists are those of `constraints.h`.
#pragma once

#include <cstdint>
#include <string>

#include "modifier_common/constraints.h"
#include "modifier_common/export.h"
#include "modifier_common/mapping.h"
#include "modifier_common/vertices_modifier.h"

namespace vorel {

// The scope under which the library declares what constraint modifiers share. It holds no data and
// has no virtual functions.
class MODIFIER_COMMON_EXPORT ConstraintModifier {
 public:
  // How a modifier treats the border of the mesh. The library stores and moves the value and never
  // looks at it; a client may give other values of the underlying type their own meaning.
  enum class BORDER_CONSTRAINT : std::int32_t {
    NONE = 0,           // the border may change like the rest of the mesh
    KEEP_VERTICES = 1,  // border vertices must not move or go
    KEEP_EDGES = 2,     // border edges must not change either
  };

  // The constraint lists a modifier carries, owned by value. The members are public: client modules
  // read and fill the lists through them. Movable, not copyable; after a move the source's lists
  // are moved-from, so the source may only be destroyed or be assigned to.
  struct MODIFIER_COMMON_EXPORT CommonConstraints {
    // Stores `border`, then creates the three lists empty, in declaration order.
    CommonConstraints(BORDER_CONSTRAINT border);
    // Copies `border_constraint`, then moves each list in declaration order.
    CommonConstraints(CommonConstraints&& other) noexcept;
    // Copies `border_constraint`, then move-assigns each list in declaration order; each assignment
    // destroys that list's previous contents.
    CommonConstraints& operator=(CommonConstraints&& other) noexcept;
    CommonConstraints(const CommonConstraints&) = delete;
    CommonConstraints& operator=(const CommonConstraints&) = delete;
    // Destroys the lists in reverse declaration order.
    ~CommonConstraints();

    // Merges `other` into this bundle: the union of `immuable_vertices`, then of `immuable_edges`,
    // then of `forbidden_edges`. `border_constraint` stays as it is. Merging a bundle into itself
    // changes nothing. If a union fails, the lists before it stay merged, the failing one keeps
    // what it appended, and the lists after it are untouched.
    void add_constraints(const CommonConstraints& other);

    BORDER_CONSTRAINT border_constraint;
    ImmuableVertices immuable_vertices;
    ImmuableEdges immuable_edges;
    ForbiddenEdges forbidden_edges;
  };

  // An edge from vertex `from` to vertex `to`; a plain value, and the two may be equal.
  struct MODIFIER_COMMON_EXPORT OrientedEdgeVertices {
    // Leaves both fields uninitialised (zero when value-initialised, as in
    // `OrientedEdgeVertices{}`).
    OrientedEdgeVertices() = default;
    // Creates the edge from `from_vertex` to `to_vertex`.
    constexpr OrientedEdgeVertices(index_type from_vertex, index_type to_vertex)
        : from(from_vertex), to(to_vertex) {}
    // Copying and moving copy both fields; a moved-from edge is unchanged.
    OrientedEdgeVertices(const OrientedEdgeVertices& other) = default;
    OrientedEdgeVertices& operator=(const OrientedEdgeVertices& other) = default;
    OrientedEdgeVertices(OrientedEdgeVertices&& other) = default;
    OrientedEdgeVertices& operator=(OrientedEdgeVertices&& other) = default;

    // Returns the same edge in the other direction.
    OrientedEdgeVertices opposite() const;
    // Returns the edge with both vertices as they are now in `modifier`, `from` looked up first;
    // the direction stays and both ends may become one vertex. Throws `std::bad_optional_access`
    // for a removed vertex (a removed `from` before `to` is looked up). Changes nothing in this
    // edge; the lookups may rewrite the modifier's table.
    OrientedEdgeVertices updated(const VerticesModifier& modifier) const;
    // Returns "from -> to" with both indices in unsigned decimal, as "3 -> 7".
    std::string string() const;

    index_type from;
    index_type to;
  };

  // A derived modifier stays default- and move-constructible although the move assignment below is
  // declared.
  ConstraintModifier() = default;
  ConstraintModifier(ConstraintModifier&& other) = default;
  // Does nothing: there is nothing to move. Returns `*this`.
  ConstraintModifier& operator=(ConstraintModifier&& other);
};

}  // namespace vorel
