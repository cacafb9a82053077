// The number and Boolean half of rtlConvert.h; the date forms live in rtlDateTimeFormat.cpp.
#include "platform/base/rtlConvert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rtl {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Narrows the view without copying, so the result is valid only as long as the caller's text.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only and does not depend on the process locale.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks, an optional sign, then decimal or "$"/"0x" hexadecimal digits whose value is at most
// AMaxMagnitude.
bool ParseMagnitude(std::string_view AText, uint64_t AMaxMagnitude, bool& ANegative, bool& AHex,
                    uint64_t& AValue) {
  // The sign comes before the hexadecimal prefix, so "-$10" is accepted and "$-10" is not. Blanks
  // are dropped at the ends only; one after the sign fails as a non-digit.
  std::string_view s = TrimBlanks(AText);
  ANegative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    ANegative = s.front() == '-';
    s.remove_prefix(1);
  }
  AHex = false;
  if (!s.empty() && s.front() == '$') {
    AHex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    AHex = true;
    s.remove_prefix(2);
  }
  // Refuses a blank text and a sign or prefix with no digits after it, such as "-", "$" or "0x".
  if (s.empty()) return false;
  const uint64_t base = AHex ? 16 : 10;
  uint64_t value = 0;
  for (char c : s) {
    const int digit = AHex ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    // Tests before multiplying, so value cannot wrap even at the 64-bit limit. With a maximum of
    // 4294967295 and value 429496729, digit 5 gives the bound 429496729 and passes, while digit 6
    // gives 429496728 and fails.
    if (value > (AMaxMagnitude - static_cast<uint64_t>(digit)) / base) return false;
    value = value * base + static_cast<uint64_t>(digit);
  }
  AValue = value;
  return true;
}

// An integer of ABits (32 or 64) bits. Hexadecimal texts may use the whole unsigned range and are
// taken as the two's complement pattern, as Delphi's Val does.
bool ParseInteger(std::string_view AText, int ABits, int64_t& AResult) {
  // 64 bits need their own case because shifting a 64-bit one by 64 is undefined.
  const uint64_t maxPattern = ABits == 64 ? UINT64_MAX : (uint64_t{1} << ABits) - 1;
  const uint64_t maxPositive = maxPattern >> 1;
  const int64_t minValue = -static_cast<int64_t>(maxPositive) - 1;
  bool negative, hex;
  uint64_t value;
  if (!ParseMagnitude(AText, maxPattern, negative, hex, value)) return false;
  int64_t result;
  if (hex) {
    // Maps the upper half of the patterns to negative numbers without an overflowing cast. For 32
    // bits "$FFFFFFFF" is 4294967295; less 2147483647 and 1 it is 2147483647, and adding minValue
    // gives -1.
    result = value > maxPositive ? static_cast<int64_t>(value - maxPositive - 1) + minValue
                                 : static_cast<int64_t>(value);
    if (negative) {
      // The lowest value has no positive counterpart, so "-$80000000" fails for 32 bits, whereas
      // "-$FFFFFFFF" gives 1.
      if (result == minValue) return false;
      result = -result;
    }
  } else if (negative) {
    if (value > maxPositive + 1) return false;
    // The magnitude of minValue is one more than the positive maximum; at 64 bits it cannot be
    // held as a positive int64_t and then negated, so it is chosen directly.
    result = value == maxPositive + 1 ? minValue : -static_cast<int64_t>(value);
  } else {
    if (value > maxPositive) return false;
    result = static_cast<int64_t>(value);
  }
  AResult = result;
  return true;
}

// Lays out significant digits (no trailing zeros, the first not 0) of the value
// 0.ADigits x 10^AExponent in Delphi's general format: fixed unless more than APrecision digits
// stand before the separator or the value is below 0.0001.
std::string LayoutGeneral(bool ANegative, std::string_view ADigits, int AExponent, int APrecision,
                          const std::string& ASeparator) {
  std::string out;
  if (ANegative) out += '-';
  // AExponent counts the digits before the separator. At precision 15, 1e14 has exponent 15 and
  // stays fixed, while 1e15 has 16 and becomes "1E15".
  if (AExponent > APrecision || AExponent < -3) {
    out += ADigits[0];
    if (ADigits.size() > 1) {
      out += ASeparator;
      out.append(ADigits.substr(1));
    }
    out += 'E';
    // One digit now stands before the separator instead of none, hence the exponent is one less:
    // digits "1234" with AExponent -4 give "1.234E-5".
    out += std::to_string(AExponent - 1);
  } else if (AExponent <= 0) {
    out += '0';
    out += ASeparator;
    // A negative exponent is the number of zeros after the separator: "1234" with -2 becomes
    // "0.001234".
    out.append(static_cast<size_t>(-AExponent), '0');
    out.append(ADigits);
  } else if (ADigits.size() <= static_cast<size_t>(AExponent)) {
    out.append(ADigits);
    // An integer whose trailing zeros were stripped gets them back: "12" with exponent 4 is
    // "1200".
    out.append(static_cast<size_t>(AExponent) - ADigits.size(), '0');
  } else {
    out.append(ADigits.substr(0, static_cast<size_t>(AExponent)));
    out += ASeparator;
    out.append(ADigits.substr(static_cast<size_t>(AExponent)));
  }
  return out;
}

// Reads the "d.ddde+xx" form of std::to_chars and lays it out as LayoutGeneral does.
std::string LayoutScientific(std::string_view AScientific, int APrecision,
                             const std::string& ASeparator) {
  bool negative = false;
  if (AScientific.front() == '-') {
    negative = true;
    AScientific.remove_prefix(1);
  }
  const size_t e = AScientific.find('e');
  std::string digits;
  // Drops the point so that only digits remain; the stripping of zeros that follows provides the
  // form LayoutGeneral requires. "1.2300e+02" becomes "123" with exponent 2.
  for (char c : AScientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view exp = AScientific.substr(e + 1);
  // std::from_chars accepts a minus sign but not a plus sign, and would leave exponent at 0.
  if (exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  // Moving the point in front of the first digit raises the exponent by one: 1.23 x 10^2 is 0.123
  // x 10^3.
  return LayoutGeneral(negative, digits, exponent + 1, APrecision, ASeparator);
}

// Returns true when it has produced the text. Callers try it first because NaN and infinities have
// no digits or exponent for LayoutScientific to read.
bool SpecialToStr(double AValue, std::string& AResult) {
  if (std::isnan(AValue)) {
    AResult = "NAN";
  } else if (std::isinf(AValue)) {
    AResult = AValue > 0 ? "INF" : "-INF";
  } else {
    return false;
  }
  return true;
}

// An empty separator would run integral and fractional digits together, so it counts as ".". The
// fallback is static because a reference is returned; otherwise the result lives as long as
// ASettings.
const std::string& SeparatorOf(const TFormatSettings& ASettings) {
  static const std::string dot = ".";
  return ASettings.DecimalSeparator.empty() ? dot : ASettings.DecimalSeparator;
}

// The parts of a decimal number text: sign, integral digits, fractional digits and exponent
// (clamped far beyond any double or Currency, so that huge exponents cannot overflow).
struct TNumberText {
  bool Negative = false;
  // Both digit views point into the parsed text, which must outlive this struct.
  std::string_view Integral;
  std::string_view Fraction;
  int Exponent = 0;
};

bool SplitNumber(std::string_view AText, const std::string& ASeparator, TNumberText& AParts) {
  std::string_view s = TrimBlanks(AText);
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    AParts.Negative = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t i = 0;
  while (i < s.size() && IsDigit(s[i])) ++i;
  AParts.Integral = s.substr(0, i);
  s.remove_prefix(i);
  // The whole separator string is compared, so it may be longer than one byte. Digit grouping is
  // not recognised: a grouping mark ends the digits and makes the text fail.
  if (s.substr(0, ASeparator.size()) == ASeparator) {
    s.remove_prefix(ASeparator.size());
    i = 0;
    while (i < s.size() && IsDigit(s[i])) ++i;
    AParts.Fraction = s.substr(0, i);
    s.remove_prefix(i);
  }
  // Digits on one side are enough: "5." and ".5" pass, a lone separator does not.
  if (AParts.Integral.empty() && AParts.Fraction.empty()) return false;
  if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
    s.remove_prefix(1);
    bool negativeExponent = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      negativeExponent = s.front() == '-';
      s.remove_prefix(1);
    }
    if (s.empty() || !IsDigit(s.front())) return false;
    int exponent = 0;
    while (!s.empty() && IsDigit(s.front())) {
      // Digits past the clamp are still consumed, so the syntax check goes on. The largest result
      // is 9999999, reached from 999999 and one more digit.
      if (exponent < 1000000) exponent = exponent * 10 + (s.front() - '0');
      s.remove_prefix(1);
    }
    AParts.Exponent = negativeExponent ? -exponent : exponent;
  }
  // Anything left over, such as a second separator or a unit, refuses the text.
  return s.empty();
}

}  // namespace

std::string IntToStr(int64_t AValue) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return std::string(buffer, result.ptr);
}

bool TryStrToInt64(std::string_view AText, int64_t& AResult) {
  return ParseInteger(AText, 64, AResult);
}

bool TryStrToInt(std::string_view AText, int32_t& AResult) {
  int64_t value;
  if (!ParseInteger(AText, 32, value)) return false;
  // The cast loses nothing, since ParseInteger has already held value to the 32-bit range. AResult
  // is untouched on failure.
  AResult = static_cast<int32_t>(value);
  return true;
}

bool TryStrToUInt64(std::string_view AText, uint64_t& AResult) {
  bool negative, hex;
  uint64_t value;
  // A minus sign is tolerated on zero only: "-0" gives 0, "-1" fails.
  if (!ParseMagnitude(AText, UINT64_MAX, negative, hex, value) || (negative && value != 0)) {
    return false;
  }
  AResult = value;
  return true;
}

std::string FloatToStr(double AValue, const TFormatSettings& ASettings) {
  std::string special;
  if (SpecialToStr(AValue, special)) return special;
  // Both zeros print as "0" here; FloatToStrRoundTrip keeps the sign of negative zero.
  if (AValue == 0) return "0";
  char buffer[64];
  // One digit before the point and 14 after make 15 significant digits. That hides binary noise,
  // 0.1 + 0.2 printing as "0.3", but the text may not read back to the same double.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific, 14);
  return LayoutScientific(std::string_view(buffer, result.ptr - buffer), 15,
                          SeparatorOf(ASettings));
}

std::string FloatToStrRoundTrip(double AValue) {
  std::string special;
  if (SpecialToStr(AValue, special)) return special;
  if (AValue == 0) return std::signbit(AValue) ? "-0" : "0";
  char buffer[64];
  // Without a precision std::to_chars writes the shortest digits that read back to the same value.
  // The 17 passed below only decides where exponent form starts: 1e16 is written out, 1e17 is
  // "1E17".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific);
  return LayoutScientific(std::string_view(buffer, result.ptr - buffer), 17, ".");
}

std::string SingleToStr(float AValue, const TFormatSettings& ASettings) {
  std::string special;
  if (SpecialToStr(AValue, special)) return special;
  if (AValue == 0) return "0";
  char buffer[64];
  // The float overload finds the shortest digits for a float, so 0.1f prints as "0.1"; widened to
  // double first, it would show 0.100000001490116 at 15 digits.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific);
  return LayoutScientific(std::string_view(buffer, result.ptr - buffer), 15,
                          SeparatorOf(ASettings));
}

bool TryStrToFloat(std::string_view AText, double& AResult, const TFormatSettings& ASettings) {
  const std::string_view trimmed = TrimBlanks(AText);
  if (EqualsNoCase(trimmed, "NAN")) {
    AResult = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (EqualsNoCase(trimmed, "INF") || EqualsNoCase(trimmed, "+INF") ||
      EqualsNoCase(trimmed, "-INF")) {
    AResult = trimmed.front() == '-' ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    return true;
  }
  TNumberText parts;
  if (!SplitNumber(trimmed, SeparatorOf(ASettings), parts)) return false;
  // std::from_chars rounds correctly and ignores the process locale; it gets a plain C form.
  std::string plain;
  // The 12 spare bytes cover the sign, a supplied "0", the point, the "e" and an exponent as long
  // as "-9999999".
  plain.reserve(parts.Integral.size() + parts.Fraction.size() + 12);
  if (parts.Negative) plain += '-';
  plain.append(parts.Integral.empty() ? "0" : parts.Integral);
  plain += '.';
  plain.append(parts.Fraction);
  plain += 'e';
  plain += std::to_string(parts.Exponent);
  double value = 0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // This error covers both ends of the range and leaves value unset, so the side is worked out
  // from the text.
  if (result.ec == std::errc::result_out_of_range) {
    // Below the smallest double the value is 0; beyond the largest the text is no double.
    size_t leading = parts.Integral.find_first_not_of('0');
    int magnitude;
    if (leading != std::string_view::npos) {
      // Magnitude is the power of ten with the point before the first non-zero digit: "1e400"
      // gives 1 + 400 = 401, too large.
      magnitude = static_cast<int>(parts.Integral.size() - leading) + parts.Exponent;
    } else {
      leading = parts.Fraction.find_first_not_of('0');
      // Zeros after the separator lower it: "0.001e-400" gives -400 - 2 = -402, which becomes
      // zero. A non-zero digit must exist here, because a text of zeros is never out of range.
      magnitude = parts.Exponent - static_cast<int>(leading);
    }
    if (magnitude > 0) return false;
    value = parts.Negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) {
    return false;
  }
  AResult = value;
  return true;
}

bool TryStrToCurr(std::string_view AText, int64_t& AResult, const TFormatSettings& ASettings) {
  TNumberText parts;
  if (!SplitNumber(AText, SeparatorOf(ASettings), parts)) return false;
  // value = digits x 10^exponent; the result is digits x 10^(exponent + 4), rounded half to even.
  std::string digits(parts.Integral);
  digits.append(parts.Fraction);
  const size_t first = digits.find_first_not_of('0');
  // Zero is settled before the exponent is looked at, so "0e999" is 0 rather than too large.
  if (first == std::string::npos) {
    AResult = 0;
    return true;
  }
  // Leading zeros must go, as the digit count below decides whether the number fits.
  digits.erase(0, first);
  // "12.34567" has digits "1234567" and scale 0 - 5 + 4 = -1, so 6 digits are kept: 123456, then
  // rounded up for the dropped 7 to 123457, meaning 12.3457.
  const int64_t scale =
      static_cast<int64_t>(parts.Exponent) - static_cast<int64_t>(parts.Fraction.size()) + 4;
  const int64_t kept = static_cast<int64_t>(digits.size()) + scale;
  // The largest int64_t has 19 digits. This also bounds the loop when the exponent is huge, and 19
  // digits fit easily in 128 bits.
  if (kept > 19) return false;
  unsigned __int128 value = 0;
  for (int64_t i = 0; i < kept; ++i) {
    // Positions past the last digit count as zeros: "12" keeps 6 digits and becomes 120000.
    const char digit =
        i < static_cast<int64_t>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
    value = value * 10 + static_cast<unsigned>(digit - '0');
  }
  // With a negative kept the value is below a tenth of the last unit, so it stays 0. With kept at
  // 0 every digit is dropped but may still round up to 1.
  if (kept >= 0 && kept < static_cast<int64_t>(digits.size())) {
    const std::string_view dropped = std::string_view(digits).substr(static_cast<size_t>(kept));
    const bool moreThanHalf =
        dropped[0] > '5' ||
        (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != dropped.npos);
    const bool exactHalf = dropped[0] == '5' && !moreThanHalf;
    // An exact half goes to the even neighbour: "0.00015" is 1.5 units and becomes 2, while
    // "0.00005" is half a unit and becomes 0.
    if (moreThanHalf || (exactHalf && (value & 1) != 0)) ++value;
  }
  // Checked after rounding, which may carry the value past the limit. The negative side reaches
  // one further, to 2^63.
  const uint64_t limit = parts.Negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
  if (value > limit) return false;
  // Negated in 128 bits because 2^63 does not fit a positive int64_t.
  AResult = parts.Negative ? static_cast<int64_t>(-static_cast<__int128>(value))
                           : static_cast<int64_t>(value);
  return true;
}

std::string CurrToStr(int64_t AScaled, const TFormatSettings& ASettings) {
  // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest int64_t,
  // whose signed negation would overflow.
  const uint64_t magnitude =
      AScaled < 0 ? uint64_t{0} - static_cast<uint64_t>(AScaled) : static_cast<uint64_t>(AScaled);
  std::string out = AScaled < 0 ? "-" : "";
  out += std::to_string(magnitude / 10000);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    // Adding 10000 and cutting the first character keeps leading zeros: 10050 has fraction 50,
    // which gives "10050", then "0050" and, stripped, "005", so the text is 1.005. The fraction is
    // not zero here, so the stripping stops at a digit.
    std::string decimals = std::to_string(10000 + fraction).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    out += SeparatorOf(ASettings);
    out += decimals;
  }
  return out;
}

bool TryStrToBool(std::string_view AText, bool& AResult) {
  if (EqualsNoCase(AText, "True")) {
    AResult = true;
    return true;
  }
  if (EqualsNoCase(AText, "False")) {
    AResult = false;
    return true;
  }
  double number;
  // Texts other than the two words are read as numbers with the default format settings, so "-1"
  // and "0.5" are true and "0" is false.
  if (!TryStrToFloat(AText, number)) return false;
  AResult = number != 0;
  return true;
}

std::string BoolToStr(bool AValue) { return AValue ? "True" : "False"; }

}  // namespace rtl
