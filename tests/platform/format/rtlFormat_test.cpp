/*
 * Checks the printf-like formatter with Variant arguments, both as a single call and as a compiled
 * format that is applied later. One table gives the expected text for valid formats. The other two
 * tests separate errors that depend on the arguments, which appear when the format is applied,
 * from malformed formats, which are refused as soon as they are compiled.
 */
#include "platform/format/rtlFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/format/rtlFormatCache.h"
#include "tests/support/rtlTestSettings.h"

namespace {

using rtl::TFormatSettings;
using rtl::Variant;

const TFormatSettings& Invariant() { return TFormatSettings::Invariant(); }
const TFormatSettings& US() { return TFormatSettings::EnglishUS(); }

// CurrencyDecimals is 3 so that it differs from the usual two: "%m" without a precision takes it
// and gives 1.234,500 EUR, while "%.1m" overrides it and gives -1.234,5 EUR.
const TFormatSettings& Euro() {
  static const TFormatSettings settings = [] {
    TFormatSettings s = ContinentalSettings();
    s.CurrencyString = "EUR";
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 3;
    return s;
  }();
  return settings;
}

struct TCase {
  const char* Format;
  std::vector<Variant> Args;
  const TFormatSettings& (*Settings)();
  const char* Expected;
};

// An explicit index also moves the position for what follows: "%1:s %s %0:s" on a, b, c takes b,
// then c, then a. Width and precision of texts count characters and not bytes, so "%.2s" keeps two
// umlauts of two bytes each. A negative width from "*" aligns left. For "%e" the precision counts
// significant digits, so "%.3e" of -1234.5 is -1.23E+003. "%x" of -1 depends on the integer type:
// eight digits for 32 bits, sixteen for 64.
std::vector<TCase> Cases() {
  return {
      {"%2.2n", {1234.5}, ContinentalSettings, "1.234,50"},
      {"%2.2n", {1234.5}, Invariant, "1,234.50"},
      {"%n", {-1234567.891}, Invariant, "-1,234,567.89"},
      {"%g", {42}, Invariant, "42"},
      {"%g", {42.0}, Invariant, "42"},
      {"%g", {0.1}, Invariant, "0.1"},
      {"%g", {1.0 / 3}, Invariant, "0.333333333333333"},
      {"%.3g", {1234.5}, Invariant, "1.23E3"},
      {"%g", {1e17}, Invariant, "1E17"},
      {"%g", {1e-6}, Invariant, "1E-6"},
      {"%g", {-1.5e-7}, ContinentalSettings, "-1,5E-7"},
      {"%5s", {"abc"}, Invariant, "  abc"},
      {"%-5s|", {"abc"}, Invariant, "abc  |"},
      {"%.3s", {"abcdef"}, Invariant, "abc"},
      {"%.2s|%3s", {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\xA4"}, Invariant,
       "\xC3\xA4\xC3\xB6|  \xC3\xA4"},
      {"%s", {std::u16string_view(u"wide")}, Invariant, "wide"},
      {"[%s]", {Variant()}, Invariant, "[]"},
      {"%s", {true}, Invariant, "True"},
      {"%x", {255}, Invariant, "FF"},
      {"%.4x", {255}, Invariant, "00FF"},
      {"%x", {-1}, Invariant, "FFFFFFFF"},
      {"%x", {int64_t{-1}}, Invariant, "FFFFFFFFFFFFFFFF"},
      {"%p", {255}, Invariant, "000000FF"},
      {"%m", {1234.5}, US, "$1,234.50"},
      {"%m", {-1234.5}, US, "($1,234.50)"},
      {"%m", {1234.5}, Euro, "1.234,500 EUR"},
      {"%.1m", {-1234.5}, Euro, "-1.234,5 EUR"},
      {"%m", {Variant::FromCurrency(123456)}, US, "$12.35"},
      {"%e", {1234.5}, Invariant, "1.23450000000000E+003"},
      {"%.3e", {-1234.5}, Invariant, "-1.23E+003"},
      {"%.2e", {0}, Invariant, "0.0E+000"},
      {"%1:s %0:s", {"a", "b"}, Invariant, "b a"},
      {"%1:s %s %0:s", {"a", "b", "c"}, Invariant, "b c a"},
      {"%%", {}, Invariant, "%"},
      {"100%% of %d", {7}, Invariant, "100% of 7"},
      {"%d", {42}, Invariant, "42"},
      {"%D", {42}, Invariant, "42"},
      {"%.5d", {-42}, Invariant, "-00042"},
      {"%5d|%-5d|", {42, 42}, Invariant, "   42|42   |"},
      {"%5.3d", {7}, Invariant, "  007"},
      {"%d", {std::numeric_limits<int64_t>::min()}, Invariant, "-9223372036854775808"},
      {"%d", {std::numeric_limits<uint64_t>::max()}, Invariant, "18446744073709551615"},
      {"%u", {-1}, Invariant, "4294967295"},
      {"%*d", {5, 42}, Invariant, "   42"},
      {"%-*.*f|", {8, 3, 3.14159}, Invariant, "3.142   |"},
      {"%*d|", {-4, 1}, Invariant, "1   |"},
      {"%f", {42}, Invariant, "42.00"},
      {"%.2f", {0.125}, Invariant, "0.13"},
      {"%.2f", {1.005}, Invariant, "1.00"},
      {"%.0f", {2.5}, Invariant, "3"},
      {"%.1f", {-0.04}, Invariant, "0.0"},
      {"%f", {1e20}, Invariant, "1E20"},
      {"%f", {std::numeric_limits<double>::quiet_NaN()}, Invariant, "NAN"},
      {"%6f", {-std::numeric_limits<double>::infinity()}, Invariant, "  -INF"},
      {"%f", {2.5f}, ContinentalSettings, "2,50"},
      {"Cell value between %f and %f", {1.5, 2}, Invariant, "Cell value between 1.50 and 2.00"},
      {"no specifiers", {1}, Invariant, "no specifiers"},
  };
}

TEST(Format, Specifiers) {
  // The vector returned by Cases() is a temporary that the range-for keeps alive until the loop
  // ends, so c stays valid in the body.
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(rtl::Format(c.Format, c.Args, c.Settings()), c.Expected);
    const rtl::TCompiledFormat compiled(c.Format, c.Settings());
    std::string reused = "x";
    compiled.AppendTo(reused, c.Args);
    EXPECT_EQ(reused, std::string("x") + c.Expected);
  }
}

// Covers the two short ways to pass arguments: a braced list without a named vector, and a single
// Variant given straight to AppendTo.
TEST(Format, InitializerListAndOneArgument) {
  EXPECT_EQ(rtl::Format("%s=%d", {"n", 3}), "n=3");
  const rtl::TCompiledFormat compiled("%2.2n", ContinentalSettings());
  std::string out;
  compiled.AppendTo(out, Variant(1234.5));
  EXPECT_EQ(out, "1.234,50");
}

TEST(Format, WrongArgumentsRaise) {
  struct TBad {
    const char* Format;
    std::vector<Variant> Args;
    const char* Message;
  };
  // Arguments are not converted between kinds: the text "5" is refused by %d and a Boolean by %f.
  // Null is refused by %s, although an empty Variant gives an empty text in the table above. The
  // "*" width must be an integer too, so 1.5 fails there. Indexes start at 0, so "%2:s" needs a
  // third argument.
  const TBad cases[] = {
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {"5"}, "Format '%d' invalid or incompatible with argument"},
      {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
      {"%x", {2.0}, "Format '%x' invalid or incompatible with argument"},
      {"%f", {"1.5"}, "Format '%f' invalid or incompatible with argument"},
      {"%f", {false}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {Variant::Null()}, "Format '%s' invalid or incompatible with argument"},
      {"%*d", {1.5, 2}, "Format '%*d' invalid or incompatible with argument"},
      {"%d", {}, "No argument for format '%d'"},
      {"%s %s", {"a"}, "No argument for format '%s %s'"},
      {"%2:s", {"a", "b"}, "No argument for format '%2:s'"},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.Format);
    try {
      rtl::Format(c.Format, c.Args);
      // Reached when nothing was thrown. It records the failure without leaving the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const rtl::EConvertError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    // Compiling must succeed here because the format itself is well formed; an exception from this
    // constructor would escape and fail the test. The error belongs to Apply, which sees the
    // arguments.
    const rtl::TCompiledFormat compiled(c.Format);
    EXPECT_THROW(compiled.Apply(c.Args), rtl::EConvertError);
  }
}

TEST(Format, MalformedFormatsRaise) {
  for (const char* format : {"%", "%5", "abc %", "%1:", "%.", "%-", "%k", "%5.2", "%2000000d"}) {
    SCOPED_TRACE(format);
    // Three integers are supplied so that a failure comes from the format and not from too few
    // arguments. "%2000000d" is well formed in its syntax and is refused for its width.
    const std::vector<Variant> args{1, 2, 3};
    EXPECT_THROW(rtl::Format(format, args), rtl::EConvertError);
    EXPECT_THROW(rtl::TCompiledFormat{format}, rtl::EConvertError);
  }
}

}  // namespace
