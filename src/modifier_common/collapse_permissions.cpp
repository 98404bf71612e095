#include "modifier_common/collapse_permissions.h"

#include <cstdint>
#include <type_traits>

namespace vorel {
namespace {

// The one rule behind the four overloads, on the values as 32-bit ints; the first rule that applies
// decides. Within 0 to 3 it is the bitwise AND of the permission bits. Other values are a client's
// own, which the library can't read as bits: equal values stand and "both" passes the other value
// through, as for known values, and every other pairing gives "none", so a merge never yields a
// permission that neither side gave.
template <class Permission>
Permission combine(Permission a, Permission b) noexcept {
  static_assert(std::is_same_v<std::underlying_type_t<Permission>, std::int32_t>);
  constexpr std::int32_t kNone = 0;
  constexpr std::int32_t kBoth = 3;
  const auto x = static_cast<std::int32_t>(a);
  const auto y = static_cast<std::int32_t>(b);
  if (x == y) return a;
  if (x == kNone || y == kNone) return static_cast<Permission>(kNone);
  if (x == kBoth) return b;
  if (y == kBoth) return a;
  return static_cast<Permission>(kNone);
}

}  // namespace

ALLOWED_COLLAPSE_EDGE_EDGE combined_allowed(ALLOWED_COLLAPSE_EDGE_EDGE a,
                                            ALLOWED_COLLAPSE_EDGE_EDGE b) noexcept {
  return combine(a, b);
}
ALLOWED_COLLAPSE_EDGE_VERTEX combined_allowed(ALLOWED_COLLAPSE_EDGE_VERTEX a,
                                              ALLOWED_COLLAPSE_EDGE_VERTEX b) noexcept {
  return combine(a, b);
}
ALLOWED_COLLAPSE_FACET_VERTEX combined_allowed(ALLOWED_COLLAPSE_FACET_VERTEX a,
                                               ALLOWED_COLLAPSE_FACET_VERTEX b) noexcept {
  return combine(a, b);
}
ALLOWED_COLLAPSE_VERTEX_VERTEX combined_allowed(ALLOWED_COLLAPSE_VERTEX_VERTEX a,
                                                ALLOWED_COLLAPSE_VERTEX_VERTEX b) noexcept {
  return combine(a, b);
}

}  // namespace vorel
