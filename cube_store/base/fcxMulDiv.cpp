/*
 * Moves the divisor's sign onto the product, so that one rounding step serves every mix of signs.
 */
#include "cube_store/base/fcxMulDiv.h"

#include <algorithm>
#include <limits>

int32_t fcxMulDiv(int32_t AValue, int32_t AM, int32_t AD) {
  if (AD == 0) return 0;
  int64_t LProduct = int64_t{AValue} * AM;
  int64_t LDivisor = AD;
  if (LDivisor < 0) {
    LProduct = -LProduct;
    LDivisor = -LDivisor;
  }
  const int64_t LHalf = LDivisor / 2;
  // Division truncates toward zero: -7 x 1 / 2 becomes (-7 - 1) / 2 = -4.
  const int64_t LResult = (LProduct >= 0 ? LProduct + LHalf : LProduct - LHalf) / LDivisor;
  return static_cast<int32_t>(std::clamp<int64_t>(LResult, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
