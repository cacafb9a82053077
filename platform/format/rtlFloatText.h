// Decimal digits of numbers and the Delphi FloatToText forms built on them (general, exponent,
// fixed, number, currency). Format, FloatToStrF and FormatFloat share this layer. All rounding is
// half away from zero on the decimal digits; nothing here allocates beyond the output string.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/rtlFormatSettings.h"
#include "platform/format/rtlFormat.h"

namespace rtl {

// A finite number as decimal digits: |value| = 0.Digits x 10^Exponent. Digits has no leading or
// trailing zeros; zero has Count 0, Exponent 0 and is never Negative.
struct TDecimal {
  bool Negative = false;
  int Count = 0;
  int Exponent = 0;
  char Digits[24];

  bool IsZero() const { return Count == 0; }
};

// AValue must be finite. The digits are AValue correctly rounded to ASignificant significant digits
// (clamped to 1..17, the most a double holds).
TDecimal DecimalOf(double AValue, int ASignificant);
// The exact digits of AValue / 10^AScale (integers with AScale 0, Currency with 4).
TDecimal DecimalOfScaled(int64_t AValue, int AScale);
TDecimal DecimalOfUnsigned(uint64_t AValue);

// Round half away from zero to keep ADecimals digits after the point (negative: to tens, ...).
void RoundToDecimals(TDecimal& ADecimal, int ADecimals);
// Requires ASignificant >= 1.
void RoundToSignificant(TDecimal& ADecimal, int ASignificant);

// Appends the integer digits of ADecimal ("0" when below 1), ASeparator between groups of three
// when it is not empty.
void AppendIntegerDigits(std::string& AOut, const TDecimal& ADecimal, const std::string& ASeparator);
// Appends exactly ACount digits after the point (zeros past the last digit).
void AppendFractionDigits(std::string& AOut, const TDecimal& ADecimal, int ACount);
// "E"/"e", the sign ("+" only with APlus), at least AMinDigits digits.
void AppendExponent(std::string& AOut, char ALetter, int AExponent, bool APlus, int AMinDigits);

// Delphi FloatToText on digits: APrecision significant digits (clamped to 1..18), ADigits decimals
// (clamped to 0..18) for the fixed forms or minimum exponent digits (0..4) for the others. Fixed
// forms whose integer part has more than APrecision digits fall back to the general form.
void AppendFloatText(std::string& AOut, TDecimal ADecimal, TFloatFormat AFormat, int APrecision,
                     int ADigits, const TFormatSettings& ASettings);
// The same for a double; "NAN", "INF" and "-INF" for the special values.
void AppendFloatText(std::string& AOut, double AValue, TFloatFormat AFormat, int APrecision,
                     int ADigits, const TFormatSettings& ASettings);

}  // namespace rtl
