// Helpers shared by the two halves of the Variant implementation (rtlVariant.cpp and
// rtlVariantOps.cpp); not for use elsewhere.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/rtlVariant.h"

namespace rtl::variant_detail {

using Int128 = __int128;

[[noreturn]] void RaiseCast(TVarType AFrom, TVarType ATo);   // "Could not convert variant ..."
[[noreturn]] void RaiseRange(TVarType AFrom, TVarType ATo);  // "Range check error while ..."
[[noreturn]] void RaiseInvalidOp();                          // "Invalid variant operation"
[[noreturn]] void RaiseOverflow();                           // "Variant overflow"

// The UTF-8 text of a varString or varOleStr value.
std::string TextOf(const Variant& AValue);
// The value of an ordinal kind (True is -1) or of Empty (0).
Int128 OrdinalValue(const Variant& AValue) noexcept;
// Half to even; false for NaN and magnitudes from 2^126 on.
bool RoundToInt128(long double AValue, Int128& AResult) noexcept;
// The Currency of a double, half to even at the 4th decimal; false for NaN and out of range.
bool DoubleToCurrency(double AValue, int64_t& AResult) noexcept;
// A scaled Currency rounded half to even to a whole number.
Int128 RoundCurrency(int64_t AScaled) noexcept;
// The integer value of any kind that converts to one, rounded half to even, before the range check
// of ATarget (named in errors); texts are read in the width of ATarget first, so that hexadecimal
// patterns mean what they mean in Delphi.
Int128 ToInteger(const Variant& AValue, TVarType ATarget);

}  // namespace rtl::variant_detail
