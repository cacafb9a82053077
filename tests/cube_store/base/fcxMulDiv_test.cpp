/*
 * Checks scaling by a fraction: halves round away from zero (3 / 2 gives 2, -3 / 2 gives -2), a
 * zero divisor gives 0, and results beyond 32 bits are clamped.
 */
#include "cube_store/base/fcxMulDiv.h"

#include <gtest/gtest.h>

#include <limits>

TEST(fcxMulDiv, RoundsHalvesAwayFromZeroAndClamps) {
  const struct {
    int32_t Value, M, D, Result;
  } CCases[] = {
      {3, 1, 2, 2},
      {-3, 1, 2, -2},
      {3, 1, -2, -2},
      {5, 1, 4, 1},
      {1, 1, 0, 0},
      {2000000000, 3, 3, 2000000000},
      {2000000000, 2, 1, std::numeric_limits<int32_t>::max()},
      {-2000000000, 2, 1, std::numeric_limits<int32_t>::min()},
  };
  // In the case 2000000000 * 3 / 3 the product exceeds 32 bits while the result fits.
  for (const auto& C : CCases)
    EXPECT_EQ(fcxMulDiv(C.Value, C.M, C.D), C.Result) << C.Value << " " << C.M << " " << C.D;
}
