#pragma once

// Integer scaling as the platform's multiply-divide does it, used for column widths and font heights.

#include <cstdint>

// AValue x AM / AD over 64 bits, rounded half away from zero and clamped to the 32-bit range;
// 0 when AD is 0.
int32_t fcxMulDiv(int32_t AValue, int32_t AM, int32_t AD);
