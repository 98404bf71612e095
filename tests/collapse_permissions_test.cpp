/*
 * Checks how combined_allowed merges two permissions, running each test once for every one of the
 * four enumeration types listed below. The fixture holds no state: it casts plain integers into
 * the type under test and the result back, so one set of numbers serves all four. Within 0 to 3
 * the expected merge equals the bitwise AND; beyond that range it can differ, and separate cases
 * pin it down.
 */
#include "modifier_common/collapse_permissions.h"

#include <cstdint>
#include <type_traits>

#include "gtest/gtest.h"

namespace vorel {
namespace {

template <class Permission>
class CombinedAllowedTest : public ::testing::Test {
 protected:
  // The 32-bit underlying type is fixed, so even values with no enumerator, such as 7 or
  // INT32_MIN, survive the cast unchanged.
  static Permission P(std::int32_t value) { return static_cast<Permission>(value); }
  static std::int32_t Combined(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(combined_allowed(P(a), P(b)));
  }
};

using Permissions = ::testing::Types<ALLOWED_COLLAPSE_EDGE_EDGE, ALLOWED_COLLAPSE_EDGE_VERTEX,
                                     ALLOWED_COLLAPSE_FACET_VERTEX, ALLOWED_COLLAPSE_VERTEX_VERTEX>;
TYPED_TEST_SUITE(CombinedAllowedTest, Permissions);

TYPED_TEST(CombinedAllowedTest, EnumerationIsScopedAndThirtyTwoBits) {
  // A mismatch here stops the build instead of failing at run time.
  static_assert(std::is_same_v<std::underlying_type_t<TypeParam>, std::int32_t>);
  static_assert(!std::is_convertible_v<TypeParam, int>, "scoped");
  static_assert(static_cast<int>(TypeParam::NONE) == 0 && static_cast<int>(TypeParam::FIRST) == 1 &&
                static_cast<int>(TypeParam::SECOND) == 2 && static_cast<int>(TypeParam::BOTH) == 3);
  static_assert(
      std::is_same_v<decltype(combined_allowed(TypeParam::NONE, TypeParam::NONE)), TypeParam>);
  static_assert(noexcept(combined_allowed(TypeParam::NONE, TypeParam::NONE)));
}

TYPED_TEST(CombinedAllowedTest, FullTableOverTheFourValues) {
  using P = TypeParam;
  const P n = P::NONE, f = P::FIRST, s = P::SECOND, b = P::BOTH;
  // Ordered by numeric value, so i and j are both the operands' numbers and their row and column
  // in the table.
  const P all[4] = {n, f, s, b};
  // Rows a, columns b.
  const P table[4][4] = {
      {n, n, n, n},
      {n, f, n, f},
      {n, n, s, s},
      {n, f, s, b},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(testing::Message() << i << " with " << j);
      EXPECT_EQ(combined_allowed(all[i], all[j]), table[i][j]);
    }
  }
}

TYPED_TEST(CombinedAllowedTest, FiveRulesDecideOutsideTheFourValues) {
  struct Case {
    std::int32_t a, b, expected;
  };
  // Having every bit set doesn't make -1 neutral: with 2 it gives 0, whereas 3 leaves the other
  // operand as it is.
  const Case cases[] = {
      {3, 7, 7},                 // BOTH on the left: the right
      {7, 3, 7},                 // BOTH on the right: the left
      {5, 5, 5},                 // equal
      {5, 1, 0},                 // neither 0 nor 3: NONE, not the bitwise AND (1)
      {1, 5, 0},   {4, 0, 0},    // NONE absorbs
      {0, 4, 0},   {-1, 3, -1},  // not the bitwise AND (3)
      {3, -1, -1}, {-1, -1, -1}, {-1, 2, 0}, {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, 3, INT32_MAX},
      {6, 2, 0},  // the bitwise AND would give 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " with " << c.b);
    // The fixture is a base that depends on the type parameter, so its members are found only
    // through this->.
    EXPECT_EQ(this->Combined(c.a, c.b), c.expected);
  }
}

TYPED_TEST(CombinedAllowedTest, MergeIsCommutativeAndAssociativeOverTheFourValues) {
  for (std::int32_t a = 0; a < 4; ++a) {
    for (std::int32_t b = 0; b < 4; ++b) {
      EXPECT_EQ(this->Combined(a, b), a & b);
      EXPECT_EQ(this->Combined(a, b), this->Combined(b, a));
      for (std::int32_t c = 0; c < 4; ++c) {
        // Grouping must not matter: for 1, 3, 2, the left side goes 1 then 0, the right side 2
        // then 0.
        EXPECT_EQ(this->Combined(this->Combined(a, b), c), this->Combined(a, this->Combined(b, c)));
      }
    }
  }
}

}  // namespace
}  // namespace vorel
