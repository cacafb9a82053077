/*
 * Turns numbers into text in two stages. The DecimalOf functions reduce a double, an integer or a
 * scaled integer to a TDecimal, and the Append functions lay those digits out as fixed, exponent,
 * general or currency text. Rounding between the stages works on the decimal digits and hands back
 * a normalized TDecimal, so zero has a single form and never carries a sign. AppendFloatText
 * drives the sequence: it rounds to the precision, picks a layout, rounds again to the decimals
 * for the fixed forms, and only then writes.
 */
#include "platform/format/rtlFloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

// Restores the TDecimal invariant after digits were produced or cut. The exponent counts from the
// first digit, so dropping zeros at the end leaves it alone: 1200 goes from Count 4 to Count 2
// with Exponent 4 kept. When nothing is left, sign and exponent are reset.
void StripTrailingZeros(TDecimal& ADecimal) {
  while (ADecimal.Count > 0 && ADecimal.Digits[ADecimal.Count - 1] == '0') --ADecimal.Count;
  if (ADecimal.Count == 0) {
    ADecimal.Exponent = 0;
    ADecimal.Negative = false;
  }
}

// Keeps the first AKeep digits, rounding half away from zero on the next one.
void RoundKeep(TDecimal& ADecimal, int AKeep) {
  if (AKeep >= ADecimal.Count) return;
  // The rounding place lies more than one position before the first digit, so the value is less
  // than a tenth of the last kept unit and becomes zero: 0.004 to one decimal has Exponent -2 and
  // AKeep -1.
  if (AKeep < 0) {
    ADecimal.Count = 0;
    StripTrailingZeros(ADecimal);
    return;
  }
  // AKeep may be 0 here. For 0.06 to one decimal the first digit itself decides, and the carry
  // below turns the result into 0.1.
  const bool up = ADecimal.Digits[AKeep] >= '5';
  ADecimal.Count = AKeep;
  if (up) {
    int i = AKeep - 1;
    while (i >= 0 && ADecimal.Digits[i] == '9') --i;
    // The carry ran through every kept digit, or none was kept. 9.99 kept to 2 digits becomes the
    // single digit 1 with Exponent 2, which is 10.
    if (i < 0) {
      ADecimal.Digits[0] = '1';
      ADecimal.Count = 1;
      ++ADecimal.Exponent;
    } else {
      ++ADecimal.Digits[i];
      // The nines after the raised digit turned into zeros, so they are cut: 12996 kept to 4
      // digits becomes 13 with the same exponent.
      ADecimal.Count = i + 1;
    }
  }
  StripTrailingZeros(ADecimal);
}

void AppendZeros(std::string& AOut, int ACount) {
  if (ACount > 0) AOut.append(static_cast<size_t>(ACount), '0');
}

// The shortest of fixed and scientific notation, trailing zeros dropped; scientific when the
// integer part has more than APrecision digits or the value is below 0.00001.
void AppendGeneral(std::string& AOut, const TDecimal& ADecimal, int APrecision, int AExpDigits,
                   const TFormatSettings& ASettings) {
  if (ADecimal.IsZero()) {
    AOut += '0';
    return;
  }
  if (ADecimal.Negative) AOut += '-';
  const int x = ADecimal.Exponent;
  // The exponent refers to 0.Digits, so 0.00001 has Exponent -4 and stays fixed, while 0.000001
  // has -5 and goes scientific.
  if (x > APrecision || x < -4) {
    AOut += ADecimal.Digits[0];
    if (ADecimal.Count > 1) {
      AOut += ASettings.DecimalSeparator;
      AOut.append(ADecimal.Digits + 1, static_cast<size_t>(ADecimal.Count - 1));
    }
    // One less than the stored exponent, because one digit now stands before the point: digits 123
    // with Exponent 6 give 1.23E5.
    AppendExponent(AOut, 'E', x - 1, false, AExpDigits);
    return;
  }
  AppendIntegerDigits(AOut, ADecimal, std::string());
  // With a negative x the count also covers the zeros after the point: 0.0012 has two digits and x
  // = -2, so four fraction digits are written.
  if (ADecimal.Count > x) {
    AOut += ASettings.DecimalSeparator;
    AppendFractionDigits(AOut, ADecimal, ADecimal.Count - x);
  }
}

void AppendExponentForm(std::string& AOut, const TDecimal& ADecimal, int APrecision,
                        int AExpDigits, const TFormatSettings& ASettings) {
  if (ADecimal.Negative) AOut += '-';
  // For zero the Digits array may never have been written, so it must not be read.
  AOut += ADecimal.IsZero() ? '0' : ADecimal.Digits[0];
  if (APrecision > 1) {
    AOut += ASettings.DecimalSeparator;
    const int have = std::max(ADecimal.Count - 1, 0);
    AOut.append(ADecimal.Digits + 1, static_cast<size_t>(std::min(have, APrecision - 1)));
    AppendZeros(AOut, APrecision - 1 - have);
  }
  // Zero is stored with Exponent 0, and the usual subtraction would show it as -1.
  AppendExponent(AOut, 'E', ADecimal.IsZero() ? 0 : ADecimal.Exponent - 1, true, AExpDigits);
}

// The 4 positive and 16 negative Windows currency layouts: '$' is the currency string, '1' the
// amount.
constexpr const char* kPositiveCurrency[] = {"$1", "1$", "$ 1", "1 $"};
constexpr const char* kNegativeCurrency[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)",  "-1$",
                                             "1-$",  "1$-",  "-1 $", "-$ 1", "1 $-",  "$ 1-",
                                             "$ -1", "1- $", "($ 1)", "(1 $)"};

// Only the layout is scanned, never the inserted text, so a "$" inside the currency string is
// copied as it is. The amount comes without a sign; the minus or the parentheses are part of the
// layout.
void AppendCurrencyLayout(std::string& AOut, const char* ALayout, const std::string& AAmount,
                          const TFormatSettings& ASettings) {
  for (const char* p = ALayout; *p; ++p) {
    if (*p == '$')
      AOut += ASettings.CurrencyString;
    else if (*p == '1')
      AOut += AAmount;
    else
      AOut += *p;
  }
}

}  // namespace

TDecimal DecimalOf(double AValue, int ASignificant) {
  TDecimal result;
  // This also catches negative zero, which compares equal to 0 and so loses its sign.
  if (AValue == 0) return result;
  result.Negative = std::signbit(AValue);
  const int significant = std::clamp(ASignificant, 1, 17);
  // "d.ddde+xx": at most 17 digits, a point, and an exponent of up to 4 characters.
  char buffer[40];
  // The magnitude is converted so that the buffer starts with a digit. With 3 significant digits
  // 1234.5 gives 1.23e+03, which is read back as digits 123 and Exponent 4.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(AValue),
                                       std::chars_format::scientific, significant - 1);
  if (ec != std::errc()) throw EConvertError("Number cannot be converted to text");
  const char* p = buffer;
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') result.Digits[result.Count++] = *p;
  int exponent = 0;
  // std::from_chars accepts a minus but no plus, so a plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  // Moves the point from after the first digit to before it.
  result.Exponent = exponent + 1;
  StripTrailingZeros(result);
  return result;
}

TDecimal DecimalOfUnsigned(uint64_t AValue) {
  TDecimal result;
  const auto [end, ec] = std::to_chars(result.Digits, result.Digits + sizeof result.Digits, AValue);
  (void)ec;  // 24 characters hold every 64-bit number
  result.Count = static_cast<int>(end - result.Digits);
  result.Exponent = result.Count;
  if (AValue == 0) result.Count = 0;
  StripTrailingZeros(result);
  return result;
}

// Dividing by a power of ten only shifts the exponent, so no digit is lost: 12345 with AScale 4
// has Exponent 5 - 4 = 1 and means 1.2345.
TDecimal DecimalOfScaled(int64_t AValue, int AScale) {
  // The magnitude through unsigned arithmetic, so that the most negative value has one too.
  const uint64_t magnitude =
      AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  TDecimal result = DecimalOfUnsigned(magnitude);
  // Zero must keep Exponent 0 and no sign, so neither is touched for it.
  if (!result.IsZero()) {
    result.Negative = AValue < 0;
    result.Exponent -= AScale;
  }
  return result;
}

void RoundToDecimals(TDecimal& ADecimal, int ADecimals) {
  // The exponent is the number of digits before the point, so the sum is the number of digits to
  // keep: 123.456 to 2 decimals keeps 3 + 2 = 5 digits.
  RoundKeep(ADecimal, ADecimal.Exponent + ADecimals);
}

void RoundToSignificant(TDecimal& ADecimal, int ASignificant) { RoundKeep(ADecimal, ASignificant); }

void AppendIntegerDigits(std::string& AOut, const TDecimal& ADecimal, const std::string& ASeparator) {
  const int count = std::max(ADecimal.Exponent, 0);
  if (count == 0 || ADecimal.IsZero()) {
    AOut += '0';
    return;
  }
  for (int pos = count - 1; pos >= 0; --pos) {
    // Here pos is the power of ten and i the index of the stored digit. Positions past the stored
    // digits are zeros dropped earlier: digits 12 with Exponent 7 print as 1,200,000 when the
    // separator is a comma.
    const int i = count - 1 - pos;
    AOut += i < ADecimal.Count ? ADecimal.Digits[i] : '0';
    if (pos > 0 && pos % 3 == 0) AOut += ASeparator;
  }
}

void AppendFractionDigits(std::string& AOut, const TDecimal& ADecimal, int ACount) {
  for (int j = 0; j < ACount; ++j) {
    // A negative index is a zero between the point and the first digit: 0.05 has Exponent -1, so j
    // = 0 gives 0 and j = 1 gives 5.
    const int i = ADecimal.Exponent + j;
    AOut += i >= 0 && i < ADecimal.Count ? ADecimal.Digits[i] : '0';
  }
}

void AppendExponent(std::string& AOut, char ALetter, int AExponent, bool APlus, int AMinDigits) {
  AOut += ALetter;
  if (AExponent < 0)
    AOut += '-';
  else if (APlus)
    AOut += '+';
  char digits[12];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::abs(AExponent));
  (void)ec;
  // A count of zero or less adds nothing, so a long exponent is never cut. Exponent 5 with
  // AMinDigits 3 shows as 005.
  AppendZeros(AOut, AMinDigits - static_cast<int>(end - digits));
  AOut.append(digits, end);
}

void AppendFloatText(std::string& AOut, TDecimal ADecimal, TFloatFormat AFormat, int APrecision,
                     int ADigits, const TFormatSettings& ASettings) {
  const int precision = std::clamp(APrecision, 1, 18);
  // Rounding comes before the size check below because it can add an integer digit: 999.6 at
  // precision 3 becomes 1000, whose Exponent 4 exceeds 3, and prints as 1E3.
  RoundToSignificant(ADecimal, precision);
  switch (AFormat) {
    case TFloatFormat::ffGeneral:
      AppendGeneral(AOut, ADecimal, precision, std::clamp(ADigits, 0, 4), ASettings);
      return;
    case TFloatFormat::ffExponent:
      AppendExponentForm(AOut, ADecimal, precision, std::clamp(ADigits, 0, 4), ASettings);
      return;
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
      break;
  }
  if (ADecimal.Exponent > precision) {
    AppendGeneral(AOut, ADecimal, precision, 0, ASettings);
    return;
  }
  const int digits = std::clamp(ADigits, 0, 18);
  // A value that rounds to zero loses its sign here, so the sign tests must follow: -0.004 with 2
  // decimals prints as 0.00.
  RoundToDecimals(ADecimal, digits);
  static const std::string kNoSeparator;
  const std::string& separator =
      AFormat == TFloatFormat::ffFixed ? kNoSeparator : ASettings.ThousandSeparator;
  if (AFormat != TFloatFormat::ffCurrency) {
    if (ADecimal.Negative) AOut += '-';
    AppendIntegerDigits(AOut, ADecimal, separator);
    if (digits > 0) {
      AOut += ASettings.DecimalSeparator;
      AppendFractionDigits(AOut, ADecimal, digits);
    }
    return;
  }
  // Built apart from AOut because a layout may put text on either side of the amount.
  std::string amount;
  AppendIntegerDigits(amount, ADecimal, separator);
  if (digits > 0) {
    amount += ASettings.DecimalSeparator;
    AppendFractionDigits(amount, ADecimal, digits);
  }
  if (ADecimal.Negative) {
    // The settings value is checked before it indexes the table, and AOut is still unchanged if
    // this raises.
    if (ASettings.NegCurrFormat >= std::size(kNegativeCurrency))
      throw EConvertError("Invalid negative currency format " +
                          std::to_string(ASettings.NegCurrFormat));
    AppendCurrencyLayout(AOut, kNegativeCurrency[ASettings.NegCurrFormat], amount, ASettings);
  } else {
    if (ASettings.CurrencyFormat >= std::size(kPositiveCurrency))
      throw EConvertError("Invalid currency format " + std::to_string(ASettings.CurrencyFormat));
    AppendCurrencyLayout(AOut, kPositiveCurrency[ASettings.CurrencyFormat], amount, ASettings);
  }
}

void AppendFloatText(std::string& AOut, double AValue, TFloatFormat AFormat, int APrecision,
                     int ADigits, const TFormatSettings& ASettings) {
  // The special values have no decimal digits and must be handled before DecimalOf, which requires
  // a finite value.
  if (std::isnan(AValue)) {
    AOut += "NAN";
    return;
  }
  if (std::isinf(AValue)) {
    AOut += AValue < 0 ? "-INF" : "INF";
    return;
  }
  // DecimalOf stops at 17 digits while the layout accepts a precision of 18; the last place is
  // then a zero.
  AppendFloatText(AOut, DecimalOf(AValue, APrecision), AFormat, APrecision, ADigits, ASettings);
}

std::string FloatToStrF(double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                        const TFormatSettings& ASettings) {
  std::string result;
  AppendFloatText(result, AValue, AFormat, APrecision, ADigits, ASettings);
  return result;
}

}  // namespace rtl
