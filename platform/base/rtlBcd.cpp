/*
 * Converts packed decimals from and to text, doubles and integers, and compares, adds, subtracts
 * and multiplies them. The operations unpack a TBcd into a TDecimal with one digit per byte, work
 * on its digits and pack the result again. Arithmetic is exact: the work array is wider than a
 * record, so a result is complete before its size is checked, and one that does not fit is
 * refused, not rounded. Unpack and Pack report bad records and overflow as EConvertError, while
 * the Try forms answer false.
 */
#include "platform/base/rtlBcd.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

constexpr int kMaxDigits = 64;
constexpr int kMaxPlaces = 63;  // six bits of SignSpecialPlaces
constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kPlacesMask = 0x3F;
// Room for any exact product or sum of two records before it is trimmed back.
constexpr int kWorkDigits = 2 * kMaxDigits + 2;

// An unpacked decimal: Digit[0] is the most significant, the last Places digits are the fraction.
struct TDecimal {
  std::array<uint8_t, kWorkDigits> Digit{};
  int Count = 0;
  int Places = 0;
  bool Negative = false;
};

// Two digits share a byte, the earlier one in the high half: a byte 0x12 at Fraction[0] holds
// digit 0 = 1 and digit 1 = 2.
int Nibble(const TBcd& AValue, int AIndex) {
  const uint8_t byte = AValue.Fraction[AIndex / 2];
  return AIndex % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// On false AResult may already hold some digits, so callers must not use it then.
bool TryUnpack(const TBcd& AValue, TDecimal& AResult) {
  const int places = AValue.SignSpecialPlaces & kPlacesMask;
  // Must come before the loop, which relies on Precision to stay inside Fraction and Digit. Places
  // above Precision would make the count of integer digits negative.
  if (AValue.Precision > kMaxDigits || places > AValue.Precision)
    return false;
  for (int i = 0; i < AValue.Precision; ++i) {
    const int digit = Nibble(AValue, i);
    if (digit > 9)
      return false;
    AResult.Digit[i] = static_cast<uint8_t>(digit);
  }
  AResult.Count = AValue.Precision;
  AResult.Places = places;
  AResult.Negative = (AValue.SignSpecialPlaces & kSignBit) != 0;
  return true;
}

TDecimal Unpack(const TBcd& AValue) {
  TDecimal result;
  if (!TryUnpack(AValue, result))
    throw EConvertError("Invalid BCD value (precision " + std::to_string(AValue.Precision) +
                        ", places " + std::to_string(AValue.SignSpecialPlaces & kPlacesMask) + ")");
  return result;
}

bool IsZero(const TDecimal& AValue) {
  for (int i = 0; i < AValue.Count; ++i)
    if (AValue.Digit[i] != 0)
      return false;
  return true;
}

// Drops leading integer zeros, and trailing fraction zeros only as far as needed to fit; the value
// stays exact or the pack fails. Zero is never negative.
bool TryPack(const TDecimal& AValue, TBcd& AResult) {
  // The digits 0 0 5 0 with two places (00.50) give first = 2 and are stored as 5 0 with two
  // places: the integer part may vanish, but the scale stays.
  int first = 0;
  while (first < AValue.Count - AValue.Places && AValue.Digit[first] == 0)
    ++first;
  int end = AValue.Count;
  int places = AValue.Places;
  // Only fraction zeros may go here. Dropping a zero of the integer part would divide the value by
  // ten.
  while ((end - first > kMaxDigits || places > kMaxPlaces) && places > 0 &&
         AValue.Digit[end - 1] == 0) {
    --end;
    --places;
  }
  if (end - first > kMaxDigits || places > kMaxPlaces)
    return false;
  TBcd result;
  // Happens only when no fraction is left and the integer digits were all zeros or absent, so
  // places is 0 here.
  if (end == first) {
    result.Precision = 1;  // the zero is one digit 0
  } else {
    result.Precision = static_cast<uint8_t>(end - first);
    for (int i = 0; i < result.Precision; ++i) {
      const uint8_t digit = AValue.Digit[first + i];
      // Digits are merged in with "or", which relies on Fraction starting out as zeros.
      result.Fraction[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : digit);
    }
  }
  result.SignSpecialPlaces = static_cast<uint8_t>(places);
  if (AValue.Negative && !IsZero(AValue))
    result.SignSpecialPlaces |= kSignBit;
  // Assigned only after the checks, so a failed pack leaves the caller's value as it was.
  AResult = result;
  return true;
}

TBcd Pack(const TDecimal& AValue) {
  TBcd result;
  if (!TryPack(AValue, result))
    throw EConvertError("BCD overflow: the value needs more than 64 digits or 63 decimal places");
  return result;
}

// Reads the digits of an optionally signed decimal text; AAltSeparator is accepted besides ".".
bool TryParse(std::string_view AText, std::string_view AAltSeparator, TDecimal& AResult) {
  // Takes a sign, integer digits, a separator and fraction digits, and nothing else: no blanks,
  // exponent or digit grouping. "-007.50" becomes the digits 7 5 0 with two places and the sign
  // set.
  size_t pos = 0;
  bool negative = false;
  if (pos < AText.size() && (AText[pos] == '-' || AText[pos] == '+')) {
    negative = AText[pos] == '-';
    ++pos;
  }
  auto isDigit = [&](size_t i) { return i < AText.size() && AText[i] >= '0' && AText[i] <= '9'; };
  const size_t intBegin = pos;
  while (isDigit(pos))
    ++pos;
  const size_t intEnd = pos;
  size_t fracBegin = pos;
  size_t fracEnd = pos;
  if (pos < AText.size()) {
    if (AText[pos] == '.')
      pos += 1;
    else if (!AAltSeparator.empty() && AText.substr(pos, AAltSeparator.size()) == AAltSeparator)
      pos += AAltSeparator.size();
    else
      return false;
    fracBegin = pos;
    while (isDigit(pos))
      ++pos;
    fracEnd = pos;
  }
  // The whole text must be used up, and one side of the separator must have a digit: "5." and ".5"
  // pass, "." and "-" do not.
  if (pos != AText.size() || (intEnd == intBegin && fracEnd == fracBegin))
    return false;

  // Leading integer zeros and surplus trailing fraction zeros do not count against the capacity.
  size_t intFirst = intBegin;
  while (intFirst < intEnd && AText[intFirst] == '0')
    ++intFirst;
  size_t fracLast = fracEnd;
  auto intCount = [&] { return static_cast<int>(intEnd - intFirst); };
  auto fracCount = [&] { return static_cast<int>(fracLast - fracBegin); };
  // Trims only while the number is too large, so "1.50" keeps both places.
  while ((intCount() + fracCount() > kMaxDigits || fracCount() > kMaxPlaces) &&
         fracLast > fracBegin && AText[fracLast - 1] == '0')
    --fracLast;
  if (intCount() + fracCount() > kMaxDigits || fracCount() > kMaxPlaces)
    return false;

  // A text such as "0" arrives here with no digits left and gives Count 0, which TryPack turns
  // into the single digit 0.
  TDecimal result;
  for (size_t i = intFirst; i < intEnd; ++i)
    result.Digit[result.Count++] = static_cast<uint8_t>(AText[i] - '0');
  for (size_t i = fracBegin; i < fracLast; ++i)
    result.Digit[result.Count++] = static_cast<uint8_t>(AText[i] - '0');
  result.Places = fracCount();
  result.Negative = negative;
  AResult = result;
  return true;
}

// Drops outer zeros without touching the value: the digits 0 0 5 0 with two places and a minus
// sign print as "-0.5". A zero prints as "0", without sign or separator.
std::string ToText(const TDecimal& AValue, std::string_view ASeparator) {
  const int intDigits = AValue.Count - AValue.Places;
  int first = 0;
  while (first < intDigits && AValue.Digit[first] == 0)
    ++first;
  int end = AValue.Count;
  while (end > intDigits && AValue.Digit[end - 1] == 0)
    --end;
  std::string text;
  if (AValue.Negative && !IsZero(AValue))
    text += '-';
  if (first == intDigits)
    text += '0';
  for (int i = first; i < intDigits; ++i)
    text += static_cast<char>('0' + AValue.Digit[i]);
  if (end > intDigits) {
    text += ASeparator;
    for (int i = intDigits; i < end; ++i)
      text += static_cast<char>('0' + AValue.Digit[i]);
  }
  return text;
}

// The digit at decimal position APower (0 = units, -1 = tenths), 0 outside the held digits.
int DigitAt(const TDecimal& AValue, int APower) {
  // For 12.34 (Count 4, Places 2) power 0 gives index 1, the digit 2, and power -1 gives index 2,
  // the digit 3. The zeros outside let callers line up numbers of different lengths and scales.
  const int index = AValue.Count - AValue.Places - 1 - APower;
  return index >= 0 && index < AValue.Count ? AValue.Digit[index] : 0;
}

// Compares position by position from the highest power of ten, ignoring signs, so 1.5 and 1.50 are
// equal and leading zeros do not matter.
int CompareMagnitude(const TDecimal& A, const TDecimal& B) {
  const int high = std::max(A.Count - A.Places, B.Count - B.Places) - 1;
  const int low = -std::max(A.Places, B.Places);
  for (int power = high; power >= low; --power) {
    const int a = DigitAt(A, power);
    const int b = DigitAt(B, power);
    if (a != b)
      return a < b ? -1 : 1;
  }
  return 0;
}

// |A| + |B| or |A| - |B| (the latter requires |A| >= |B|), with the sign given.
TDecimal AddMagnitudes(const TDecimal& A, const TDecimal& B, bool ASubtract, bool ANegative) {
  const int places = std::max(A.Places, B.Places);
  const int high = std::max(A.Count - A.Places, B.Count - B.Places);  // one more for the carry
  TDecimal result;
  // At most 64 integer digits, one carry and 63 places, 128 in all, which fits the work array.
  result.Count = high + 1 + places;
  result.Places = places;
  result.Negative = ANegative;
  int carry = 0;
  for (int power = -places, index = result.Count - 1; power <= high; ++power, --index) {
    // In 5.2 - 3.7 the tenths give 2 - 7 = -5, stored as 5 with a borrow of -1, and the units give
    // 5 - 3 - 1 = 1, so the result is 1.5. With the smaller magnitude first, the last borrow would
    // be lost.
    int digit = DigitAt(A, power) + (ASubtract ? -DigitAt(B, power) : DigitAt(B, power)) + carry;
    carry = 0;
    if (digit < 0) {
      digit += 10;
      carry = -1;
    } else if (digit > 9) {
      digit -= 10;
      carry = 1;
    }
    result.Digit[index] = static_cast<uint8_t>(digit);
  }
  return result;
}

// With unlike signs the smaller magnitude is taken from the larger, which lends its sign to the
// result. Equal magnitudes may leave a negative zero, whose sign TryPack clears.
TDecimal Sum(const TDecimal& A, const TDecimal& B) {
  if (A.Negative == B.Negative)
    return AddMagnitudes(A, B, false, A.Negative);
  if (CompareMagnitude(A, B) >= 0)
    return AddMagnitudes(A, B, true, A.Negative);
  return AddMagnitudes(B, A, true, B.Negative);
}

}  // namespace

bool IsValidBcd(const TBcd& AValue) {
  TDecimal probe;
  return TryUnpack(AValue, probe);
}

bool TryStrToBcd(const std::string& AText, TBcd& AResult, const TFormatSettings& ASettings) {
  TDecimal value;
  // AResult is written only when both steps succeed.
  return TryParse(AText, ASettings.DecimalSeparator, value) && TryPack(value, AResult);
}

TBcd StrToBcd(const std::string& AText, const TFormatSettings& ASettings) {
  TBcd result;
  if (!TryStrToBcd(AText, result, ASettings))
    throw EConvertError("'" + AText + "' is not a valid BCD value");
  return result;
}

std::string BcdToStr(const TBcd& AValue, const TFormatSettings& ASettings) {
  // An empty separator would run the integer and fraction digits together.
  const std::string& separator = ASettings.DecimalSeparator;
  return ToText(Unpack(AValue), separator.empty() ? std::string_view(".") : separator);
}

TBcd DoubleToBcd(double AValue) {
  if (!std::isfinite(AValue))
    throw EConvertError("Cannot convert a NaN or infinite float to BCD");
  // Fixed notation of the shortest round-trip digits; 330 characters hold the longest (denormals).
  char buffer[400];
  // The shortest digits give the decimal one expects: 0.1 becomes one digit with one place, not
  // the long binary expansion. Fixed notation is needed because TryParse knows no exponent.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue,
                                          std::chars_format::fixed);
  if (error != std::errc())
    throw EConvertError("Cannot convert the float to text");
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  TDecimal value;
  TBcd result;
  // Values out of reach are refused, not rounded: 1e-70 would need 70 places and raises instead of
  // becoming zero.
  if (!TryParse(text, {}, value) || !TryPack(value, result))
    throw EConvertError("BCD overflow: " + std::string(text) +
                        " needs more than 64 digits or 63 decimal places");
  return result;
}

double BcdToDouble(const TBcd& AValue) {
  const std::string text = ToText(Unpack(AValue), ".");
  double result = 0;
  // At most 65 significant digits: always within range, correctly rounded by from_chars.
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

TBcd IntegerToBcd(int64_t AValue) {
  // Negating in unsigned arithmetic keeps the lowest int64_t valid: it yields 9223372036854775808,
  // which a signed negation could not hold.
  uint64_t magnitude = AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
  TDecimal value;
  value.Negative = AValue < 0;
  // Digits come out lowest first, and 20 of them hold the largest uint64_t. The do loop makes zero
  // yield one digit.
  uint8_t reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0)
    value.Digit[value.Count++] = reversed[--count];
  return Pack(value);
}

int BcdCompare(const TBcd& A, const TBcd& B) {
  const TDecimal a = Unpack(A);
  const TDecimal b = Unpack(B);
  // Zero gets sign 0 whatever its sign bit says, so a record holding -0 equals 0.
  const int signA = IsZero(a) ? 0 : (a.Negative ? -1 : 1);
  const int signB = IsZero(b) ? 0 : (b.Negative ? -1 : 1);
  if (signA != signB)
    return signA < signB ? -1 : 1;
  if (signA == 0)
    return 0;
  const int magnitude = CompareMagnitude(a, b);
  // Among negatives the larger magnitude is the smaller number: for -2 and -3 the magnitudes
  // compare as -1, and the answer is 1.
  return signA < 0 ? -magnitude : magnitude;
}

TBcd NormalizeBcd(const TBcd& AValue) {
  TDecimal value = Unpack(AValue);
  // Stops at the decimal point: 1.500 becomes 1.5, while 100 keeps its zeros.
  while (value.Places > 0 && value.Digit[value.Count - 1] == 0) {
    --value.Count;
    --value.Places;
  }
  return Pack(value);
}

TBcd BcdAdd(const TBcd& A, const TBcd& B) {
  return Pack(Sum(Unpack(A), Unpack(B)));
}

TBcd BcdSubtract(const TBcd& A, const TBcd& B) {
  TDecimal negated = Unpack(B);
  // Subtracts by adding the negated operand, which leaves the choice between adding and taking
  // away to Sum.
  negated.Negative = !negated.Negative;
  return Pack(Sum(Unpack(A), negated));
}

TBcd BcdMultiply(const TBcd& A, const TBcd& B) {
  const TDecimal a = Unpack(A);
  const TDecimal b = Unpack(B);
  // Schoolbook product in base 10, least significant position last; at most 128 digits.
  std::array<int, kWorkDigits> sums{};
  // The product of numbers with m and n digits has at most m + n digits, so no carry is left after
  // the top position. For 0.5 times 0.5, held as one digit each, sums[1] is 25: digit 5, carry 2,
  // giving 2 5 with two places, 0.25.
  const int count = a.Count + b.Count;
  for (int i = a.Count - 1; i >= 0; --i)
    for (int j = b.Count - 1; j >= 0; --j)
      sums[i + j + 1] += a.Digit[i] * b.Digit[j];
  TDecimal result;
  result.Count = count;
  result.Places = a.Places + b.Places;
  result.Negative = a.Negative != b.Negative;
  int carry = 0;
  for (int k = count - 1; k >= 0; --k) {
    const int total = sums[k] + carry;
    result.Digit[k] = static_cast<uint8_t>(total % 10);
    carry = total / 10;
  }
  // The product may have up to 128 digits here; Pack raises when it still exceeds a record after
  // trimming zeros.
  return Pack(result);
}

}  // namespace rtl
