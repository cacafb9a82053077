/*
 * Checks how numbers become text, by picture strings and by the fixed set of float formats. Rows
 * of a table are run in a loop, with a function that returns the settings stored in the row
 * instead of the settings themselves. A picture row goes through the one-call function and through
 * the compiled object, and both must give the same text. Separate tests cover pictures that must
 * be refused, the settings a compiled picture keeps, and the layouts of negative currency amounts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/base/rtlExceptions.h"
#include "platform/format/rtlFormat.h"
#include "platform/format/rtlFormatCache.h"
#include "tests/support/rtlTestSettings.h"

namespace {

using rtl::TFormatSettings;

const TFormatSettings& Invariant() { return TFormatSettings::Invariant(); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Settings is a function pointer called when the row is run, so building the table at program
// start does not touch a settings object that may not be constructed yet.
struct TPictureCase {
  const char* Picture;
  double Value;
  const TFormatSettings& (*Settings)();
  const char* Expected;
};

// Digits fill the placeholders from the right and literals stay where they stand: 1234 in "00-00"
// gives 12-34. Two integer places before an exponent give a two-digit mantissa, so 1234.5 in
// "00.0E+0" is 12.3E+2. Rounding can add a digit: 9.999 becomes 10.00, which is rewritten as
// 1.00E+01. A quoted semicolon is text and does not split the picture into sections.
const TPictureCase kPictureCases[] = {
    {"#,##0.00", 1234567.891, Invariant, "1,234,567.89"},
    {"#,##0.00", -1234.5, Invariant, "-1,234.50"},
    {"#,##0.00", 0, Invariant, "0.00"},
    {"#,##0.00", 1234.5, ContinentalSettings, "1.234,50"},
    {"#,##0", 1e15, Invariant, "1,000,000,000,000,000"},
    {"0,", 1234, Invariant, "1234"},
    {"0.###", 1.5, Invariant, "1.5"},
    {"0.###", 2, Invariant, "2"},
    {"0.###", 1.23456, Invariant, "1.235"},
    {"0.00", 1.5, ContinentalSettings, "1,50"},
    {"000", 7, Invariant, "007"},
    {"0", 123456, Invariant, "123456"},
    {"00-00", 1234, Invariant, "12-34"},
    {"#", 0, Invariant, ""},
    {"#.##", 0.5, Invariant, ".5"},
    {".00", 12.5, Invariant, "12.50"},
    {"0.0", 9.96, Invariant, "10.0"},
    {"0.0", 1e-10, Invariant, "0.0"},
    // Half away from zero on the 15 significant digits: 1.005 and 2.675 round up.
    {"0", 2.5, Invariant, "3"},
    {"0", -2.5, Invariant, "-3"},
    {"0.00", 1.005, Invariant, "1.01"},
    {"0.00", 2.675, Invariant, "2.68"},
    {"0.00", -0.005, Invariant, "-0.01"},
    // A negative value that rounds to zero is zero: no sign, and the zero section if there is one.
    {"0.00", -0.001, Invariant, "0.00"},
    {"0;(0);zero", 5, Invariant, "5"},
    {"0;(0);zero", -5, Invariant, "(5)"},
    {"0;(0);zero", 0, Invariant, "zero"},
    {"0;(0);zero", -0.4, Invariant, "zero"},
    {"0;(0);zero", 0.4, Invariant, "zero"},
    {"0;(0)", -0.4, Invariant, "0"},
    {"0;;zero", -5, Invariant, "-5"},
    {";(0)", 1.5, Invariant, "1.5"},
    {"0;(0);zero;ignored", -5, Invariant, "(5)"},
    {"0.00E+00", 1234.5, Invariant, "1.23E+03"},
    {"0.00E+00", 0.000123, Invariant, "1.23E-04"},
    {"0.00E+00", 9.999, Invariant, "1.00E+01"},
    {"0.00E+00", 0, Invariant, "0.00E+00"},
    {"0.00e-00", 1234.5, Invariant, "1.23e03"},
    {"0.00E-00", 0.0012, Invariant, "1.20E-03"},
    {"00.0E+0", 1234.5, Invariant, "12.3E+2"},
    {"0.0E+0", -0.5, Invariant, "-5.0E-1"},
    {"'$'#,##0", 1234, Invariant, "$1,234"},
    {"\"Total: \"0.0", 3.14159, Invariant, "Total: 3.1"},
    {"0 'units'", 12, Invariant, "12 units"},
    {"0 '0.#;'", 12, Invariant, "12 0.#;"},
    {"Exp 0", 3, Invariant, "Exp 3"},
    {"", 1.5, Invariant, "1.5"},
    {"", 1.5, ContinentalSettings, "1,5"},
    {"0", 1e20, Invariant, "1E20"},
    {"0.00", kNaN, Invariant, "NAN"},
    {"0.00", kInf, Invariant, "INF"},
    {"0.00", -kInf, Invariant, "-INF"},
};

TEST(FormatFloat, Pictures) {
  for (const TPictureCase& c : kPictureCases) {
    // std::to_string writes six decimals, so 1e-10 shows as 0.000000 in the trace; the picture
    // helps to tell such a row.
    SCOPED_TRACE(std::string(c.Picture) + " with " + std::to_string(c.Value));
    EXPECT_EQ(rtl::FormatFloat(c.Picture, c.Value, c.Settings()), c.Expected);
    const rtl::TCompiledFloatFormat compiled(c.Picture, c.Settings());
    // The text starts non-empty to prove that AppendTo adds at the end and does not replace what
    // is there.
    std::string reused = "x";
    compiled.AppendTo(reused, c.Value);
    EXPECT_EQ(reused, std::string("x") + c.Expected);
  }
}

// The separator is changed after compiling and before copying. A compiled picture that only
// referred to the caller's settings would give "1.234?50" here, so both it and its copy must hold
// the values from construction.
TEST(FormatFloat, CompiledKeepsItsSettings) {
  TFormatSettings settings = ContinentalSettings();
  const rtl::TCompiledFloatFormat compiled("#,##0.00", settings);
  settings.DecimalSeparator = "?";
  const rtl::TCompiledFloatFormat copy = compiled;
  EXPECT_EQ(copy.Apply(1234.5), "1.234,50");
}

// Three pictures have an unclosed quote and one has a digit place after the exponent. In "0;'x"
// the bad quote is in the negative section, which 1.5 would not use, so the whole picture must be
// checked whatever the value. The compiled form must throw from its constructor, before a value is
// given.
TEST(FormatFloat, MalformedPicturesRaise) {
  for (const char* picture : {"0.00 'abc", "\"abc", "0;'x", "0.00E+00 0"}) {
    SCOPED_TRACE(picture);
    EXPECT_THROW(rtl::FormatFloat(picture, 1.5), rtl::EConvertError);
    EXPECT_THROW(rtl::TCompiledFloatFormat{picture}, rtl::EConvertError);
  }
}

// Precision counts significant digits. Digits counts decimals for the fixed, number and currency
// forms, but exponent digits for ffExponent: 1234.5678 with 4 and 2 gives 1.235E+03.
struct TFloatCase {
  double Value;
  rtl::TFloatFormat Format;
  int Precision;
  int Digits;
  const TFormatSettings& (*Settings)();
  const char* Expected;
};

const TFormatSettings& US() { return TFormatSettings::EnglishUS(); }

// Built once on the first call and kept for the life of the program, so the returned reference
// stays valid. The two layout numbers put the currency text behind the amount after a space, with
// a leading minus for negative amounts.
const TFormatSettings& Euro() {
  static const TFormatSettings settings = [] {
    TFormatSettings s = ContinentalSettings();
    s.CurrencyString = "EUR";
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    return s;
  }();
  return settings;
}

TEST(FloatToStrF, Forms) {
  using rtl::TFloatFormat;
  // The general form turns to an exponent when the integer part needs more digits than Precision,
  // as 1234.5678 with 3 gives 1.23E3, and for small values between 0.00001 and 0.000001.
  const TFloatCase cases[] = {
      {1234.5678, TFloatFormat::ffFixed, 15, 2, Invariant, "1234.57"},
      {1234.5678, TFloatFormat::ffNumber, 15, 2, Invariant, "1,234.57"},
      {-1234567.5, TFloatFormat::ffNumber, 15, 0, ContinentalSettings, "-1.234.568"},
      {1234.5678, TFloatFormat::ffExponent, 4, 2, Invariant, "1.235E+03"},
      {0, TFloatFormat::ffExponent, 3, 2, Invariant, "0.00E+00"},
      {-0.00012, TFloatFormat::ffExponent, 2, 0, Invariant, "-1.2E-4"},
      {1234.5678, TFloatFormat::ffGeneral, 15, 0, Invariant, "1234.5678"},
      {1234.5678, TFloatFormat::ffGeneral, 3, 0, Invariant, "1.23E3"},
      {0.00001, TFloatFormat::ffGeneral, 15, 0, Invariant, "0.00001"},
      {0.000001, TFloatFormat::ffGeneral, 15, 0, Invariant, "1E-6"},
      {1e20, TFloatFormat::ffGeneral, 15, 0, Invariant, "1E20"},
      {-1.5e-7, TFloatFormat::ffGeneral, 15, 0, ContinentalSettings, "-1,5E-7"},
      {1.0 / 3, TFloatFormat::ffGeneral, 15, 0, Invariant, "0.333333333333333"},
      {1234.5, TFloatFormat::ffCurrency, 15, 2, US, "$1,234.50"},
      {-1234.5, TFloatFormat::ffCurrency, 15, 2, US, "($1,234.50)"},
      {1234.5, TFloatFormat::ffCurrency, 15, 2, Euro, "1.234,50 EUR"},
      {-1234.5, TFloatFormat::ffCurrency, 15, 2, Euro, "-1.234,50 EUR"},
      // The value is first taken to Precision digits: 15 digits of 1.005 end in 5, 18 do not.
      {1.005, TFloatFormat::ffFixed, 15, 2, Invariant, "1.01"},
      {1.005, TFloatFormat::ffFixed, 18, 2, Invariant, "1.00"},
      {0.5, TFloatFormat::ffFixed, 15, 0, Invariant, "1"},
      {-0.001, TFloatFormat::ffFixed, 15, 2, Invariant, "0.00"},
      {1e20, TFloatFormat::ffFixed, 15, 2, Invariant, "1E20"},
      {kNaN, TFloatFormat::ffFixed, 15, 2, Invariant, "NAN"},
      {-kInf, TFloatFormat::ffGeneral, 15, 0, Invariant, "-INF"},
  };
  for (const TFloatCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(rtl::FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, c.Settings()), c.Expected);
  }
}

TEST(FloatToStrF, NegativeCurrencyLayouts) {
  // The position in this array is the NegCurrFormat value, so the order must not change: entry 0
  // is ($1.50) and entry 8 is -1.50 $.
  const char* expected[] = {"($1.50)", "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)",  "-1.50$",
                            "1.50-$",  "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-",  "$ 1.50-",
                            "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
  // A copy, since the loop changes the layout and US() hands out a shared constant object.
  TFormatSettings settings = US();
  for (unsigned char layout = 0; layout < 16; ++layout) {
    settings.NegCurrFormat = layout;
    EXPECT_EQ(rtl::FloatToStrF(-1.5, rtl::TFloatFormat::ffCurrency, 15, 2, settings),
              expected[layout]);
  }
  // The valid layouts are 0 to 15, so 16 is the first value that must raise an error.
  settings.NegCurrFormat = 16;
  EXPECT_THROW(rtl::FloatToStrF(-1.5, rtl::TFloatFormat::ffCurrency, 15, 2, settings),
               rtl::EConvertError);
}

}  // namespace
