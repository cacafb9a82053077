/*
 * Checks packed decimals of up to 64 digits: text, double and integer conversion, the byte layout,
 * comparison, normalisation and arithmetic. Most tests build values with StrToBcd and judge them
 * by BcdToStr, so the round trip in the first test supports the others. Printing drops trailing
 * zeros that the record itself keeps, which is why precision and places are checked apart from the
 * text.
 */
#include "platform/base/rtlBcd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/rtlExceptions.h"

using namespace rtl;

namespace {

// The longest number that fits, used to probe the limit from both sides: one more digit must be
// refused.
const std::string k64Digits = "1234567890123456789012345678901234567890123456789012345678901234";
// Dropping the first digit leaves 63 decimals, the largest count the six bits read by Places can
// hold.
const std::string k63Places = "0." + k64Digits.substr(1);

TFormatSettings CommaSettings() {
  TFormatSettings settings;
  settings.DecimalSeparator = ",";
  return settings;
}

// The number of decimals sits in the low six bits; the mask removes the sign bit above them, so
// 0x83 gives 3.
int Places(const TBcd& AValue) {
  return AValue.SignSpecialPlaces & 0x3F;
}

TEST(Bcd, TextRoundTrips) {
  struct TCase {
    std::string Text, Expected;
    int Precision, Places;
  };
  // Precision counts the stored digits including zeros right after the point: -0.001 is held as
  // 001, with precision 3 and places 3. Zeros before the number are dropped, so 007.25 has
  // precision 3, while a written trailing zero stays, so 1.50 has precision 3 and places 2.
  // Seventy decimals of zero are cut to 63.
  const TCase cases[] = {
      {"0", "0", 1, 0},
      {"-0", "0", 1, 0},
      {"-0.001", "-0.001", 3, 3},
      {"123456789012345678901234567890.5", "123456789012345678901234567890.5", 31, 1},
      {"1.50", "1.5", 3, 2},
      {"+42", "42", 2, 0},
      {"007.25", "7.25", 3, 2},
      {".5", "0.5", 1, 1},
      {"5.", "5", 1, 0},
      {k64Digits, k64Digits, 64, 0},
      {"-" + k63Places, "-" + k63Places, 63, 63},
      // Zeros that carry no value do not count against the 64 digits.
      {std::string(80, '0') + "1", "1", 1, 0},
      {"1." + std::string(70, '0'), "1", 64, 63},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TBcd value;
    ASSERT_TRUE(TryStrToBcd(c.Text, value));
    EXPECT_EQ(BcdToStr(value), c.Expected);
    EXPECT_EQ(value.Precision, c.Precision);
    EXPECT_EQ(Places(value), c.Places);
    // The printed text has lost trailing zeros, so parsing it again matches the normalised value
    // rather than the original: 1.50 prints as 1.5, which has precision 2 instead of 3.
    EXPECT_EQ(StrToBcd(BcdToStr(value)), NormalizeBcd(value));
  }
}

// Digits are packed two to a byte with the high nibble first. The five digits of 12345 fill 12, 34
// and 5, and the spare low nibble is zero. The sign is 0x80, which together with 3 decimals makes
// 0x83.
TEST(Bcd, PackedLayout) {
  const TBcd value = StrToBcd("-12.345");
  EXPECT_EQ(value.Precision, 5);
  EXPECT_EQ(value.SignSpecialPlaces, 0x83);
  EXPECT_EQ(value.Fraction[0], 0x12);
  EXPECT_EQ(value.Fraction[1], 0x34);
  EXPECT_EQ(value.Fraction[2], 0x50);
  for (int i = 3; i < 32; ++i)
    EXPECT_EQ(value.Fraction[i], 0);
}

TEST(Bcd, MalformedAndOversizedTexts) {
  // The last three texts are well formed but too large: 65 digits, 64 decimals, and 64 digits plus
  // one decimal. None ends in a zero that could be dropped to make room.
  for (const std::string& text :
       {std::string(), std::string("-"), std::string("."), std::string("+."), std::string("1.2.3"),
        std::string("1e5"), std::string(" 1"), std::string("1 "), std::string("abc"),
        std::string("--1"), std::string("1-"), std::string("1,5"), k64Digits + "5",
        "0." + k64Digits, k64Digits + ".1"}) {
    SCOPED_TRACE(text);
    // Starting from 7 shows that a failed parse leaves the caller's value untouched.
    TBcd value = IntegerToBcd(7);
    EXPECT_FALSE(TryStrToBcd(text, value));
    EXPECT_EQ(value, IntegerToBcd(7));
    EXPECT_THROW(StrToBcd(text), EConvertError);
  }
}

TEST(Bcd, RegionalSeparator) {
  const TFormatSettings comma = CommaSettings();
  EXPECT_EQ(BcdToStr(StrToBcd("-1,25", comma), comma), "-1,25");
  // With a comma as separator the point is still accepted on input, though output uses the comma.
  // The reverse does not hold: the default settings refuse "1,5" in the test above.
  EXPECT_EQ(BcdToStr(StrToBcd("1.25", comma), comma), "1,25");
  EXPECT_EQ(BcdToStr(StrToBcd("1,25", comma)), "1.25");
}

// Three ways for a record to be broken: 65 digits where 64 fit, 3 decimals in a 2-digit number,
// and a nibble of A, which is no decimal digit. Every operation called here must raise instead of
// calculating with it, in whichever operand it stands.
TEST(Bcd, InvalidRecordsAreRefused) {
  TBcd tooLong;
  tooLong.Precision = 65;
  TBcd placesBeyondPrecision;
  placesBeyondPrecision.Precision = 2;
  placesBeyondPrecision.SignSpecialPlaces = 3;
  TBcd badNibble;
  badNibble.Precision = 2;
  badNibble.Fraction[0] = 0x1A;
  for (const TBcd& bad : {tooLong, placesBeyondPrecision, badNibble}) {
    EXPECT_FALSE(IsValidBcd(bad));
    EXPECT_THROW(BcdToStr(bad), EConvertError);
    EXPECT_THROW(BcdToDouble(bad), EConvertError);
    EXPECT_THROW(BcdCompare(bad, IntegerToBcd(1)), EConvertError);
    EXPECT_THROW(NormalizeBcd(bad), EConvertError);
    EXPECT_THROW(BcdAdd(IntegerToBcd(1), bad), EConvertError);
    EXPECT_THROW(BcdMultiply(bad, IntegerToBcd(1)), EConvertError);
  }
  // The all-zero record is zero; nibbles past the precision are not digits.
  const TBcd zero;
  EXPECT_TRUE(IsValidBcd(zero));
  EXPECT_EQ(BcdToStr(zero), "0");
  TBcd tail;
  tail.Precision = 1;
  tail.Fraction[0] = 0x3F;
  tail.Fraction[31] = 0xFF;
  EXPECT_EQ(BcdToStr(tail), "3");
}

TEST(Bcd, DoubleRoundTrips) {
  struct TCase {
    double Value;
    const char* Text;
  };
  // The text is the shortest that reads back as the same double, hence 17 digits for 0.1 + 0.2.
  // The last literal is 2^53 + 1, which no double can hold, so it is already ...992 before the
  // conversion. Negative zero loses its sign, yet still compares equal as a double.
  for (const auto& c : {TCase{0.1, "0.1"}, TCase{-2.5, "-2.5"}, TCase{1e20, "100000000000000000000"},
                        TCase{123456.789, "123456.789"}, TCase{1e-7, "0.0000001"},
                        TCase{0.1 + 0.2, "0.30000000000000004"}, TCase{-0.0, "0"},
                        TCase{9007199254740993.0, "9007199254740992"}}) {
    SCOPED_TRACE(c.Text);
    const TBcd value = DoubleToBcd(c.Value);
    EXPECT_EQ(BcdToStr(value), c.Text);
    EXPECT_EQ(BcdToDouble(value), c.Value);
  }
  // More digits than a double can carry are rounded to the nearest one, not refused.
  EXPECT_EQ(BcdToDouble(StrToBcd(k64Digits)), 1.2345678901234568e63);
  EXPECT_EQ(BcdToDouble(StrToBcd("-" + k63Places)), -0.234567890123456789);
  // Out of range means raising, never rounding: 1e100 would need 101 digits and 1e-70 would need
  // 70 decimals, so the latter does not become zero.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 1e100, 1e-70,
                           std::numeric_limits<double>::max(), 5e-324})
    EXPECT_THROW(DoubleToBcd(bad), EConvertError) << bad;
}

TEST(Bcd, IntegerToBcd) {
  // The smallest int64_t has no positive counterpart in that type, so taking its digits by plain
  // negation would overflow.
  for (const int64_t value : {int64_t{0}, int64_t{42}, int64_t{-7}, std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()})
    EXPECT_EQ(BcdToStr(IntegerToBcd(value)), std::to_string(value));
  EXPECT_EQ(IntegerToBcd(0), StrToBcd("0"));
}

TEST(Bcd, Compare) {
  struct TCase {
    const char *A, *B;
    int Expected;
  };
  // Values are compared, not records: 1.50 equals 1.5 in spite of its extra digit, and -10 is
  // below -2 although its magnitude is larger.
  for (const auto& c : {TCase{"1.50", "1.5", 0}, TCase{"-0", "0.000", 0}, TCase{"0.001", "-0.001", 1},
                        TCase{"-2", "-10", 1}, TCase{"10", "9.99", 1}, TCase{"0.0999", "0.1", -1},
                        TCase{"123", "123.0001", -1}, TCase{"-123.0001", "-123", -1},
                        TCase{"0", "0.0000001", -1}}) {
    SCOPED_TRACE(testing::Message() << c.A << " vs " << c.B);
    EXPECT_EQ(BcdCompare(StrToBcd(c.A), StrToBcd(c.B)), c.Expected);
    // Swapping the operands must turn the result round, which also exercises the shorter operand
    // on either side.
    EXPECT_EQ(BcdCompare(StrToBcd(c.B), StrToBcd(c.A)), -c.Expected);
  }
  // An all-zero record has precision 0, unlike the converted integer, and still counts as equal.
  EXPECT_EQ(BcdCompare(TBcd{}, IntegerToBcd(0)), 0);
}

TEST(Bcd, NormalizeGivesEqualBytesForEqualValues) {
  struct TCase {
    const char *Text, *Same;
  };
  // Normalising removes the trailing zeros and the sign of zero, so 1.50 and 1.5 become the same
  // record.
  for (const auto& c : {TCase{"1.50", "1.5"}, TCase{"-0.00", "0"}, TCase{"000.0010", "0.001"},
                        TCase{"100", "100.000"}}) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(NormalizeBcd(StrToBcd(c.Text)), NormalizeBcd(StrToBcd(c.Same)));
  }
  EXPECT_EQ(NormalizeBcd(TBcd{}), IntegerToBcd(0));
  // The zeros before the first decimal stay, because places may not exceed precision: 0.001 keeps
  // three digits for three decimals.
  const TBcd small = NormalizeBcd(StrToBcd("000.0010"));
  EXPECT_EQ(small.Precision, 3);
  EXPECT_EQ(Places(small), 3);
}

TEST(Bcd, Arithmetic) {
  struct TCase {
    const char *A, *B, *Sum, *Difference, *Product;
  };
  const std::string nines(30, '9');
  // Products add the decimals of both operands: nine and nine give the eighteen of the last row.
  // The row of thirty nines makes the sum carry through all digits into a new one.
  const TCase cases[] = {
      {"1.5", "2.25", "3.75", "-0.75", "3.375"},
      {"-1", "1", "0", "-2", "-1"},
      {"0.1", "0.2", "0.3", "-0.1", "0.02"},
      {"-12.5", "-0.5", "-13", "-12", "6.25"},
      {"0", "-3.5", "-3.5", "3.5", "0"},
      {"999999999999999999999999999999", "1", "1000000000000000000000000000000",
       "999999999999999999999999999998", "999999999999999999999999999999"},
      {"123456789.123456789", "-987654321.987654321", "-864197532.864197532",
       "1111111111.11111111", "-121932631356500531.347203169112635269"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << " and " << c.B);
    const TBcd a = StrToBcd(c.A), b = StrToBcd(c.B);
    EXPECT_EQ(BcdToStr(BcdAdd(a, b)), c.Sum);
    EXPECT_EQ(BcdToStr(BcdSubtract(a, b)), c.Difference);
    EXPECT_EQ(BcdToStr(BcdMultiply(a, b)), c.Product);
  }
  // The scale of the operands is kept.
  EXPECT_EQ(Places(BcdAdd(StrToBcd("1.50"), StrToBcd("1.50"))), 2);
  // Two decimals and one give three, so the product is held as 3.000; it is not shortened while it
  // fits.
  EXPECT_EQ(Places(BcdMultiply(StrToBcd("1.50"), StrToBcd("2.0"))), 3);
  // Surplus trailing zeros make room; real digits beyond the capacity raise.
  const std::string half = "0.5" + std::string(39, '0');
  // Each factor has 40 decimals, so the plain product has 80, above the limit of 63. As 78 of them
  // are trailing zeros they can go, leaving 0.25.
  EXPECT_EQ(BcdToStr(BcdMultiply(StrToBcd(half), StrToBcd(half))), "0.25");
  const std::string sixtyFourNines(64, '9');
  // The carry would need a 65th digit. Adding -1 to the same number, in the last check, stays at
  // 64 digits and succeeds.
  EXPECT_THROW(BcdAdd(StrToBcd(sixtyFourNines), IntegerToBcd(1)), EConvertError);
  EXPECT_THROW(BcdSubtract(StrToBcd("-" + sixtyFourNines), IntegerToBcd(1)), EConvertError);
  // Forty digits times forty give eighty with no trailing zeros to drop, and the fractions after
  // it give eighty decimals ending in 9, so neither can be shortened without loss.
  EXPECT_THROW(BcdMultiply(StrToBcd(std::string(40, '7')), StrToBcd(std::string(40, '3'))),
               EConvertError);
  EXPECT_THROW(BcdMultiply(StrToBcd("0." + std::string(40, '3')), StrToBcd("0." + std::string(40, '3'))),
               EConvertError);
  EXPECT_EQ(BcdToStr(BcdAdd(StrToBcd(sixtyFourNines), IntegerToBcd(-1))),
            std::string(63, '9') + "8");
}

}  // namespace
