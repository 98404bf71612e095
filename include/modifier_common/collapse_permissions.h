// Which collapses are allowed between two kinds of mesh element, and how two such permissions
// merge.
//
// Each enumeration holds two collapse options; what the first and the second stand for is the
// business of the modifiers that produce and read the values. The library only merges them:
// `combined_allowed` gives the permission that allows only what both allow.
#pragma once

#include <cstdint>

#include "modifier_common/export.h"

namespace vorel {

// The values of every permission: bit 0 allows the first option, bit 1 the second.
enum class ALLOWED_COLLAPSE_EDGE_EDGE : std::int32_t {
  NONE = 0,
  FIRST = 1,
  SECOND = 2,
  BOTH = 3,
};
enum class ALLOWED_COLLAPSE_EDGE_VERTEX : std::int32_t {
  NONE = 0,
  FIRST = 1,
  SECOND = 2,
  BOTH = 3,
};
enum class ALLOWED_COLLAPSE_FACET_VERTEX : std::int32_t {
  NONE = 0,
  FIRST = 1,
  SECOND = 2,
  BOTH = 3,
};
enum class ALLOWED_COLLAPSE_VERTEX_VERTEX : std::int32_t {
  NONE = 0,
  FIRST = 1,
  SECOND = 2,
  BOTH = 3,
};

// Returns the permission that allows only what both `a` and `b` allow, by the first rule that
// applies: equal values give `a`; a `NONE` on either side gives `NONE`; `BOTH` on one side gives
// the other side; anything else gives `NONE`. Over the four enumerators this is the bitwise AND,
// and the merge is commutative and associative. Values outside 0 to 3 follow the same rules (so 7
// and 3 give 7, 5 and 1 give 0). Pure; throws nothing.
MODIFIER_COMMON_EXPORT ALLOWED_COLLAPSE_EDGE_EDGE
combined_allowed(ALLOWED_COLLAPSE_EDGE_EDGE a, ALLOWED_COLLAPSE_EDGE_EDGE b) noexcept;
MODIFIER_COMMON_EXPORT ALLOWED_COLLAPSE_EDGE_VERTEX
combined_allowed(ALLOWED_COLLAPSE_EDGE_VERTEX a, ALLOWED_COLLAPSE_EDGE_VERTEX b) noexcept;
MODIFIER_COMMON_EXPORT ALLOWED_COLLAPSE_FACET_VERTEX
combined_allowed(ALLOWED_COLLAPSE_FACET_VERTEX a, ALLOWED_COLLAPSE_FACET_VERTEX b) noexcept;
MODIFIER_COMMON_EXPORT ALLOWED_COLLAPSE_VERTEX_VERTEX
combined_allowed(ALLOWED_COLLAPSE_VERTEX_VERTEX a, ALLOWED_COLLAPSE_VERTEX_VERTEX b) noexcept;

}  // namespace vorel
