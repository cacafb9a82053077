/*
 * Checks the conversions between text and integers, floats, currency and booleans, mostly against
 * tables of literal cases. The parser tests share one pattern: the returned flag is compared for
 * each row, the value only where success is expected, so the values in failing rows mean nothing.
 * Both directions are also run with ContinentalSettings(), which uses a decimal comma.
 * SCOPED_TRACE names the text of the row in a failure message.
 */
#include "platform/base/rtlConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include "tests/support/rtlTestSettings.h"

namespace {

using rtl::TFormatSettings;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each text goes through both widths with separate expectations, because it may fit 64 bits and
// not 32. A value counts only where its flag is true.
struct TIntCase {
  const char* Text;
  bool Ok64;
  int64_t Value64;
  bool Ok32;
  int32_t Value32;
};

// Decimal texts are checked against the signed range: "-9223372036854775808" passes although its
// magnitude alone would not fit int64_t. For hexadecimal, "$FFFFFFFF" is 4294967295 in 64 bits but
// sets all 32 bits in the narrow form, giving -1. "-$80000000" fails in 32 bits because the
// pattern is already INT32_MIN, whose negation does not fit.
TEST(Convert, TryStrToInt) {
  const TIntCase cases[] = {
      {"0", true, 0, true, 0},
      {"123", true, 123, true, 123},
      {"  -42  ", true, -42, true, -42},
      {"+7", true, 7, true, 7},
      {"2147483647", true, 2147483647, true, 2147483647},
      {"2147483648", true, 2147483648, false, 0},
      {"-2147483648", true, -2147483648LL, true, INT32_MIN},
      {"-2147483649", true, -2147483649LL, false, 0},
      {"9223372036854775807", true, INT64_MAX, false, 0},
      {"-9223372036854775808", true, INT64_MIN, false, 0},
      {"9223372036854775808", false, 0, false, 0},
      {"99999999999999999999999", false, 0, false, 0},
      {"$FF", true, 255, true, 255},
      {"0x1f", true, 31, true, 31},
      {"0X1F", true, 31, true, 31},
      {"-$10", true, -16, true, -16},
      // Hexadecimal texts are bit patterns of the width, as in Delphi.
      {"$FFFFFFFF", true, 4294967295LL, true, -1},
      {"$100000000", true, 4294967296LL, false, 0},
      {"-$80000000", true, -2147483648LL, false, 0},
      {"$FFFFFFFFFFFFFFFF", true, -1, false, 0},
      {"$10000000000000000", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"   ", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"0x", false, 0, false, 0},
      {"12a", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"1.0", false, 0, false, 0},
      {"1e3", false, 0, false, 0},
      {"--1", false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // No row expects 99, so a parser that reports success without writing its result is caught.
    int64_t v64 = 99;
    int32_t v32 = 99;
    EXPECT_EQ(rtl::TryStrToInt64(c.Text, v64), c.Ok64);
    if (c.Ok64) {
      EXPECT_EQ(v64, c.Value64);
    }
    EXPECT_EQ(rtl::TryStrToInt(c.Text, v32), c.Ok32);
    if (c.Ok32) {
      EXPECT_EQ(v32, c.Value32);
    }
  }
}

// A minus sign is read, not rejected outright: "-0" gives 0, while "-1" has no unsigned value and
// must fail rather than wrap to UINT64_MAX. "18446744073709551616" is one past the maximum.
TEST(Convert, TryStrToUInt64) {
  const struct {
    const char* Text;
    bool Ok;
    uint64_t Value;
  } cases[] = {
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {" 42 ", true, 42},
      {"$FFFFFFFFFFFFFFFF", true, UINT64_MAX},
      {"-1", false, 0},
      {"-0", true, 0},
      {"x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    uint64_t value = 99;
    EXPECT_EQ(rtl::TryStrToUInt64(c.Text, value), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(value, c.Value);
    }
  }
}

TEST(Convert, IntToStr) {
  EXPECT_EQ(rtl::IntToStr(0), "0");
  EXPECT_EQ(rtl::IntToStr(-5), "-5");
  EXPECT_EQ(rtl::IntToStr(INT64_MAX), "9223372036854775807");
  // INT64_MIN has no positive counterpart in int64_t, so its digits cannot be had by simply
  // negating the signed value.
  EXPECT_EQ(rtl::IntToStr(INT64_MIN), "-9223372036854775808");
}

// General is rounded to at most 15 significant digits, whereas RoundTrip has as many digits as it
// takes to read the same double back: 0.1 + 0.2 gives "0.3" and "0.30000000000000004".
struct TFloatTextCase {
  double Value;
  const char* General;    // FloatToStr, invariant
  const char* RoundTrip;  // FloatToStrRoundTrip
};

TEST(Convert, FloatToStr) {
  const TFloatTextCase cases[] = {
      {0, "0", "0"},
      {-0.0, "0", "-0"},
      {1, "1", "1"},
      {100, "100", "100"},
      {-1.5, "-1.5", "-1.5"},
      {0.1, "0.1", "0.1"},
      {0.1 + 0.2, "0.3", "0.30000000000000004"},
      {1.0 / 3, "0.333333333333333", "0.3333333333333333"},
      {2.0 / 3, "0.666666666666667", "0.6666666666666666"},
      {12345.678, "12345.678", "12345.678"},
      {999999999999999.0, "999999999999999", "999999999999999"},
      {123456789012345.6, "123456789012346", "123456789012345.6"},
      {1e15, "1E15", "1000000000000000"},
      {1e16, "1E16", "10000000000000000"},
      {1e17, "1E17", "1E17"},
      {1e20, "1E20", "1E20"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1E-5", "1E-5"},
      {-1.5e-7, "-1.5E-7", "-1.5E-7"},
      {1.7976931348623157e308, "1.79769313486232E308", "1.7976931348623157E308"},
      {5e-324, "4.94065645841247E-324", "5E-324"},
      {kNaN, "NAN", "NAN"},
      {kInf, "INF", "INF"},
      {-kInf, "-INF", "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.General);
    EXPECT_EQ(rtl::FloatToStr(c.Value), c.General);
    EXPECT_EQ(rtl::FloatToStrRoundTrip(c.Value), c.RoundTrip);
  }
  EXPECT_EQ(rtl::FloatToStr(1.5, ContinentalSettings()), "1,5");
  EXPECT_EQ(rtl::FloatToStr(-1.5e-7, ContinentalSettings()), "-1,5E-7");
}

// The list includes subnormal numbers, the largest double and negative zero. 9007199254740993 is
// 2^53 + 1, which no double can hold, so the literal is already 9007199254740992 when it is
// formatted.
TEST(Convert, FloatToStrRoundTripReadsBackExactly) {
  const double values[] = {
      0.1,     1.0 / 3, -2.0 / 7, 1e-310, 4.9e-324,          1.7976931348623157e308,
      123e250, 6.02e23, -0.0,     1e22,   9007199254740993.0};
  for (double value : values) {
    const std::string text = rtl::FloatToStrRoundTrip(value);
    SCOPED_TRACE(text);
    double back = 0;
    ASSERT_TRUE(rtl::TryStrToFloat(text, back));
    // Bytes are compared because == takes -0.0 and 0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
  }
}

TEST(Convert, SingleToStr) {
  // Digits must be chosen for float precision: widened to double, 0.1f is about 0.10000000149 and
  // would show digits the float does not warrant.
  EXPECT_EQ(rtl::SingleToStr(0.1f), "0.1");
  EXPECT_EQ(rtl::SingleToStr(16777216.0f), "16777216");
  EXPECT_EQ(rtl::SingleToStr(3.4028235e38f), "3.4028235E38");
  EXPECT_EQ(rtl::SingleToStr(1e-5f), "1E-5");
  EXPECT_EQ(rtl::SingleToStr(-1.5f, ContinentalSettings()), "-1,5");
  EXPECT_EQ(rtl::SingleToStr(std::numeric_limits<float>::infinity()), "INF");
}

struct TParseFloatCase {
  const char* Text;
  bool CommaSettings;
  bool Ok;
  double Value;
};

// Too small and too large are treated differently: "1e-400" succeeds as 0, "1e400" fails, although
// the word "inf" is accepted. Digits may be missing on one side of the decimal separator ("+.5",
// "5.") but not on both. Thousands separators are refused under either setting.
TEST(Convert, TryStrToFloat) {
  const TParseFloatCase cases[] = {
      {"1.5", false, true, 1.5},
      {" -2.5e3 ", false, true, -2500},
      {"+.5", false, true, 0.5},
      {"5.", false, true, 5},
      {"1E-5", false, true, 1e-5},
      {"0.1", false, true, 0.1},
      {"123456789012345678901234567890", false, true, 1.2345678901234568e29},
      {"1e-400", false, true, 0},
      {"1e400", false, false, 0},
      {"1e99999999999", false, false, 0},
      {"NAN", false, true, kNaN},
      {"inf", false, true, kInf},
      {"-INF", false, true, -kInf},
      {".", false, false, 0},
      {"1e", false, false, 0},
      {"1e+", false, false, 0},
      {"e5", false, false, 0},
      {"", false, false, 0},
      {"  ", false, false, 0},
      {"1.5x", false, false, 0},
      {"0x10", false, false, 0},
      {"$10", false, false, 0},
      {"1,5", false, false, 0},
      {"1,000.5", false, false, 0},
      {"1,5", true, true, 1.5},
      {"-1,5E2", true, true, -150},
      {"1.5", true, false, 0},
      {"1.000,5", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    double value = 99;
    const bool ok = c.CommaSettings ? rtl::TryStrToFloat(c.Text, value, ContinentalSettings())
                                    : rtl::TryStrToFloat(c.Text, value);
    EXPECT_EQ(ok, c.Ok);
    if (!c.Ok) continue;
    // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
    if (std::isnan(c.Value)) {
      EXPECT_TRUE(std::isnan(value));
    } else {
      EXPECT_EQ(value, c.Value);
    }
  }
  double negativeZero = 1;
  ASSERT_TRUE(rtl::TryStrToFloat("-1e-400", negativeZero));
  // Underflow keeps the sign of the text; == alone cannot tell -0.0 from 0.0, hence signbit.
  EXPECT_TRUE(negativeZero == 0 && std::signbit(negativeZero));
}

// Scaled counts ten-thousandths, so "1.2345" is 12345. "1.23455" lies halfway between 12345 and
// 12346 and goes to the even 12346; "1.234451" is past the half and goes up to 12345. The range is
// judged after rounding: "922337203685477.58074" rounds down to INT64_MAX and passes.
TEST(Convert, TryStrToCurr) {
  const struct {
    const char* Text;
    bool CommaSettings;
    bool Ok;
    int64_t Scaled;
  } cases[] = {
      {"1.2345", false, true, 12345},
      {"0", false, true, 0},
      {"-0.00004", false, true, 0},
      // Half to even at the 4th decimal, decided on the exact decimal digits.
      {"1.23455", false, true, 12346},
      {"1.23445", false, true, 12344},
      {"1.234451", false, true, 12345},
      {"-1.23455", false, true, -12346},
      {"0.00005", false, true, 0},
      {"0.00015", false, true, 2},
      {"1.5e-4", false, true, 2},
      {"2.5e-4", false, true, 2},
      {"1e3", false, true, 10000000},
      {"922337203685477.5807", false, true, INT64_MAX},
      {"922337203685477.58074", false, true, INT64_MAX},
      {"922337203685477.5808", false, false, 0},
      {"-922337203685477.5808", false, true, INT64_MIN},
      {"-922337203685477.5809", false, false, 0},
      {"1e30", false, false, 0},
      {"abc", false, false, 0},
      {"1,5", false, false, 0},
      {"1,5", true, true, 15000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    int64_t scaled = 99;
    const bool ok = c.CommaSettings ? rtl::TryStrToCurr(c.Text, scaled, ContinentalSettings())
                                    : rtl::TryStrToCurr(c.Text, scaled);
    EXPECT_EQ(ok, c.Ok);
    if (c.Ok) {
      EXPECT_EQ(scaled, c.Scaled);
    }
  }
}

// The four decimals lose their trailing zeros, and the separator too when nothing is left after
// it: 15000 gives "1.5" and 120000 gives "12". Small amounts are padded, so 1 gives "0.0001".
TEST(Convert, CurrToStr) {
  EXPECT_EQ(rtl::CurrToStr(0), "0");
  EXPECT_EQ(rtl::CurrToStr(1), "0.0001");
  EXPECT_EQ(rtl::CurrToStr(12345), "1.2345");
  EXPECT_EQ(rtl::CurrToStr(15000), "1.5");
  EXPECT_EQ(rtl::CurrToStr(-15000), "-1.5");
  EXPECT_EQ(rtl::CurrToStr(120000), "12");
  EXPECT_EQ(rtl::CurrToStr(INT64_MIN), "-922337203685477.5808");
  EXPECT_EQ(rtl::CurrToStr(15000, ContinentalSettings()), "1,5");
}

// Besides the two words in either case, numbers count as booleans, zero in any spelling shown
// being false and "-1" true. Blanks are not trimmed around the words: "True " fails.
TEST(Convert, Booleans) {
  const struct {
    const char* Text;
    bool Ok;
    bool Value;
  } cases[] = {
      {"True", true, true}, {"false", true, false},  {"TRUE", true, true}, {"0", true, false},
      {"1", true, true},    {"-1", true, true},      {"0.0", true, false}, {"yes", false, false},
      {"", false, false},   {"True ", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Starting from the opposite of the expected value exposes a success that left the result
    // unwritten.
    bool value = !c.Value;
    EXPECT_EQ(rtl::TryStrToBool(c.Text, value), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(value, c.Value);
    }
  }
  EXPECT_EQ(rtl::BoolToStr(true), "True");
  EXPECT_EQ(rtl::BoolToStr(false), "False");
}

}  // namespace
