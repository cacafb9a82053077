// The 34-byte packed decimal record of database drivers (FMTBcd), stored byte for byte in cube
// streams: precision, sign bit with the count of decimal places, then 64 digit nibbles, most
// significant first. Conversions to and from text are exact. A record is valid when Precision <= 64,
// places <= Precision and each of its Precision nibbles is 0..9 (the all-zero record is zero; bit 6
// and the nibbles past Precision are ignored); every operation raises EConvertError on an invalid
// record instead of reading past the digits. Results are exact and never negative zero.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/rtlFormatSettings.h"

namespace rtl {

#pragma pack(push, 1)
struct TBcd {
  uint8_t Precision = 0;          // count of significant digits held in Fraction, 1..64
  uint8_t SignSpecialPlaces = 0;  // bit 7: negative; bits 0..5: decimal places
  uint8_t Fraction[32] = {};      // two digits a byte, high nibble first

  friend bool operator==(const TBcd&, const TBcd&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TBcd) == 34);

bool IsValidBcd(const TBcd& AValue);

// Exact parse of an optionally signed decimal text with ASettings' decimal separator ("." accepted
// too); false on anything else or more than 64 digits or 63 places (leading zeros, and trailing
// fraction zeros that do not fit, are not counted). The scale is kept: "1.50" holds two places.
bool TryStrToBcd(const std::string& AText, TBcd& AResult,
                 const TFormatSettings& ASettings = TFormatSettings::Invariant());
// Raises EConvertError on a malformed text.
TBcd StrToBcd(const std::string& AText,
              const TFormatSettings& ASettings = TFormatSettings::Invariant());
// Shortest exact text: no exponent, no trailing zeros after the separator, "0" for zero.
std::string BcdToStr(const TBcd& AValue,
                     const TFormatSettings& ASettings = TFormatSettings::Invariant());
// The decimal expansion of the shortest round-trip text of AValue; raises EConvertError for NaN or
// infinities, and for a value that needs more than 64 digits or 63 places (1e100, 1e-70).
TBcd DoubleToBcd(double AValue);
double BcdToDouble(const TBcd& AValue);
TBcd IntegerToBcd(int64_t AValue);
// -1, 0, 1 by numeric value (0 and -0 are equal; scale does not matter: 1.50 equals 1.5).
int BcdCompare(const TBcd& A, const TBcd& B);
// The value with no leading or trailing zero digits, so that equal values have equal bytes (0.001
// keeps the two zeros after the separator, as places may not exceed Precision; zero is "0").
TBcd NormalizeBcd(const TBcd& AValue);
// Exact sum (places: the larger of the two), difference and product (places: their sum); raise
// EConvertError when the result needs more than 64 digits or 63 places.
TBcd BcdAdd(const TBcd& A, const TBcd& B);
TBcd BcdSubtract(const TBcd& A, const TBcd& B);
TBcd BcdMultiply(const TBcd& A, const TBcd& B);

}  // namespace rtl
