/*
 * Checks how a TfcxFormat turns values, nulls and date parts into text, how it is saved to XML,
 * and when it reports changes. The main test is a table: each row configures a fresh format, runs
 * a small function on it and compares the returned text. Helpers such as Data and BeforeAndAfter
 * build these functions, so a row can also change the format or the user settings between two
 * calls. The remaining tests cover the XML round trip, equality and change events, and the
 * registry of custom formats. User settings and the registry behind fcxGetCustomFormats are
 * process-wide; the fixture restores the first, but registered formats stay.
 */
#include "cube_store/format/fcxFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlExceptions.h"

namespace {

using rtl::Variant;

// Every test runs on the English (United States) settings: "." decimal, "," thousands, "$",
// "M/d/yyyy"; the settings a test changes are put back afterwards.
class Formats : public ::testing::Test {
 protected:
  // Setting the English values here as well means a test does not depend on what ran before it in
  // the same process.
  void SetUp() override { rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS(); }
  void TearDown() override { rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS(); }
};

using TRun = std::function<std::string(TfcxFormat&)>;

// One row of the table. Kind, FormatStr and DecSeparator are set on a new format before Run is
// called with it, and Expected is compared with the text Run returns.
struct TFormatCase {
  const char* Name;
  TfcxFormatKind Kind;
  const char* FormatStr;
  const char* DecSeparator;
  TRun Run;
  std::string Expected;
};

// Captures the value by copy, because the function runs long after the argument is gone. No
// null-caption processor is passed, so a null gives an empty text.
TRun Data(Variant AValue) {
  return [AValue](TfcxFormat& AFormat) { return AFormat.FormatData(AValue); };
}

// A caption of a date part, or "raises" when the value cannot be named.
TRun DatePath(int AValue, TfcxDateType AType, bool AISO,
              std::function<void(TfcxDatePathFormat&)> ASetup = nullptr) {
  // Captures by value, since the row calls this after DatePath has returned. ASetup is empty
  // unless a row passes one, and calling an empty std::function would throw, hence the test before
  // the call.
  return [=](TfcxFormat& AFormat) {
    if (ASetup) ASetup(AFormat.DatePathFormat());
    try {
      // The meaning of AValue depends on the part. Weekday 1 is Sunday, but Monday when AISO is
      // true. Week numbers carry the year in the hundreds: 53 gives "53 (Prev Year)", 105 gives
      // "5", and 200 and 201 both give "1 (Next Year)".
      return AFormat.FormatDatePath(AValue, AType, AISO);
    } catch (const rtl::EConvertError&) {
      // Only a conversion error, as for month 13 or ISO weekday 8, becomes a text; another
      // exception still fails the test. The explicit std::string keeps both returns of the same
      // type, which the deduced lambda result requires.
      return std::string("raises");
    }
  };
}

// Reads AXml into the format, then formats AValue.
TRun AfterXml(const char* AXml, Variant AValue) {
  // Only the pointer AXml is copied, so the text must outlive the table; the rows pass string
  // literals.
  return [=](TfcxFormat& AFormat) {
    TrpXMLDocument LDocument;
    LDocument.LoadFromString(AXml);
    AFormat.FromXML(LDocument.Root());
    return AFormat.FormatData(AValue);
  };
}

// Formats AValue, applies AChange, formats it again: both texts, joined by "|".
TRun BeforeAndAfter(Variant AValue, std::function<void(TfcxFormat&)> AChange) {
  // Both calls use the same format object, so a parsed form kept from the first call must not be
  // reused after AChange. A fresh format for the second call would hide that.
  return [=](TfcxFormat& AFormat) {
    std::string LBefore = AFormat.FormatData(AValue);
    AChange(AFormat);
    return LBefore + "|" + AFormat.FormatData(AValue);
  };
}

// Adds to the process-wide registry. Calling it again is possible, because adding a known name
// replaces that entry instead of adding a second one.
void RegisterTestFormats() {
  TfcxCustomFormats& LRegistry = fcxGetCustomFormats();
  // Echoes both arguments, so the result shows what the callback received: value 7 with the
  // format's separator ";" gives "<7 ;>", not the "." registered here.
  LRegistry.AddFormat("Tagged", "Tagged value", ".",
                      [](const Variant& AValue, const TfcxString& ADecSeparator) {
                        return "<" + AValue.AsString() + " " + ADecSeparator + ">";
                      });
  // The return type is spelled out because a lambda that only throws would otherwise return void
  // and not fit the callback.
  LRegistry.AddFormat("Failing", "Always raises", ".",
                      [](const Variant&, const TfcxString&) -> TfcxString {
                        throw std::runtime_error("no text");
                      });
}

// Returns a caption that no format would produce, so a result of "(none)" proves that the
// processor was asked.
class TNullCaption : public IfcxNullCaption {
 public:
  TfcxString NullCaption() const override { return "(none)"; }
};

// A double that stands for no date, used to reach the fallback of the date formats.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST_F(Formats, FormatsValuesByKind) {
  RegisterTestFormats();
  // A date is a count of days from 30 December 1899 with the time as its fraction. This one is
  // 45356, the number a later row passes as a plain double, and the value 2.0 used in other rows
  // is Monday, 1 January 1900.
  const rtl::TDateTime LMarch5 = rtl::EncodeDate(2024, 3, 5);
  const rtl::TDateTime LMarch5Evening = rtl::EncodeDateTime(2024, 3, 5, 18, 30, 0, 0);
  // Touches months and weekdays only; quarters and week numbers keep their defaults.
  const auto LShort = [](TfcxDatePathFormat& D) {
    D.SetMonthDisplayFormat(mdf_Short);
    D.SetWeekDayDisplayFormat(wddf_Short);
  };
  const auto LCustom = [](TfcxDatePathFormat& D) {
    D.SetMonthDisplayFormat(mdf_Custom);
    D.SetWeekDayDisplayFormat(wddf_Custom);
    D.SetQuarterDisplayFormat(qdf_Custom);
    D.SetWeekNumberDisplayFormat(wndf_Custom);
  };
  // Expected for a month, weekday, quarter or week set to its custom display: the caption is this
  // fixed text, not an exception.
  const std::string LNotAssigned = "Custom format not assigned";
  // Number rows first format with the user's separators and then swap the decimal one: 1234.5
  // becomes "1,234.50" and, with DecSeparator ",", "1,234,50". The swap needs exactly one
  // character, so "" and ",," leave the text alone, while a single character of two bytes works.
  // FromCurrency takes ten-thousandths, so 12345000 is 1234.5. A format that cannot be applied
  // gives the value's plain text, as "%2.2q" does with 1.5, but a string with neither a specifier
  // nor a leading '#' is returned as it is.
  const TFormatCase LCases[] = {
      // Numbers through Format: only the decimal separator is replaced.
      {"%2.2n, DecSeparator ','", fkNumeric, "%2.2n", ",", Data(1234.5), "1,234,50"},
      {"%2.2n, the user's separator", fkNumeric, "%2.2n", ".", Data(1234.5), "1,234.50"},
      {"%2.2n, no separator", fkNumeric, "%2.2n", "", Data(1234.5), "1,234.50"},
      {"%2.2n, two-character separator", fkNumeric, "%2.2n", ",,", Data(1234.5), "1,234.50"},
      {"%2.2n, one character of two bytes", fkNumeric, "%2.2n", "\xC2\xB7", Data(-0.5),
       "-0\xC2\xB7" "50"},
      {"%2.2n on a Currency", fkNumeric, "%2.2n", ".", Data(Variant::FromCurrency(12345000)),
       "1,234.50"},
      {"%2.2m", fkNumeric, "%2.2m", ".", Data(1234.5), "$1,234.50"},
      {"%g on an integer", fkNumeric, "%g", ".", Data(42), "42"},
      {"%g on a double", fkNumeric, "%g", ".", Data(42.0), "42"},
      {"%g on a Boolean", fkNumeric, "%g", ".", Data(true), "-1"},
      {"%d on a float rounds", fkNumeric, "%d", ".", Data(3.7), "4"},
      {"%d rounds half to even", fkNumeric, "%d", ".", Data(2.5), "2"},
      {"%d in text", fkNumeric, "Total: %d items", ".", Data(7.0), "Total: 7 items"},
      {"%U in upper case", fkNumeric, "%U", ".", Data(12.0), "12"},
      {"%d keeps 64-bit digits", fkNumeric, "%d", ".", Data(int64_t{9007199254740993}),
       "9007199254740993"},
      {"%d beyond 64 bits falls back", fkNumeric, "%d", ".", Data(1e30), "1E30"},
      {"f ends the search: float", fkNumeric, "%.1f (%d)", ".", Data(1.5), "1.5"},
      {"no specifier", fkNumeric, "n/a", ".", Data(1.5), "n/a"},
      {"malformed specifier falls back", fkNumeric, "%2.2q", ".", Data(1.5), "1.5"},
      {"lone percent falls back", fkNumeric, "%", ".", Data(1.5), "1.5"},
      {"%x on a float falls back", fkNumeric, "%x", ".", Data(1.5), "1.5"},
      // Numbers through pictures.
      {"picture", fkNumeric, "#,##0.00", ".", Data(1234.5), "1,234.50"},
      {"picture, DecSeparator ','", fkNumeric, "#,##0.00", ",", Data(1234.5), "1,234,50"},
      {"picture on an integer", fkNumeric, "#,##0", ".", Data(1234567), "1,234,567"},
      {"malformed picture falls back", fkNumeric, "#0.0\"open", ".", Data(1.5), "1.5"},
      {"picture needs '#' first", fkNumeric, "0.00", ".", Data(1.5), "0.00"},
      // Dates.
      {"date", fkDateTime, "yyyy-mm-dd", ".", Data(Variant::FromDate(LMarch5)), "2024-03-05"},
      {"empty date format is 'c'", fkDateTime, "", ".",
       Data(Variant::FromDate(LMarch5Evening)), "3/5/2024 6:30:00 PM"},
      {"date from a double", fkDateTime, "d mmm yyyy", ".", Data(45356.0), "5 Mar 2024"},
      {"not a date falls back", fkDateTime, "yyyy", ".", Data(kNaN), "NAN"},
      {"unterminated quote runs to the end", fkDateTime, "yyyy 'x", ".", Data(2.0), "1900 x"},
      {"day names of aaaa", fkDateTime, "aaaa", ".", Data(2.0), "Monday"},
      {"%x on an integer goes as a float", fkNumeric, "%x", ".", Data(255), "255"},
      // Booleans.
      {"No,Yes on True", fkBoolean, "No,Yes", ".", Data(true), "Yes"},
      {"No,Yes on False", fkBoolean, "No,Yes", ".", Data(false), "No"},
      {"no comma, True", fkBoolean, "Yes", ".", Data(true), "Yes"},
      {"no comma, False", fkBoolean, "Yes", ".", Data(false), ""},
      {"split at the first comma", fkBoolean, "a,b,c", ".", Data(true), "b,c"},
      // Texts, plain kinds and nulls.
      {"fkText", fkText, "%2.2n", ".", Data(1234.5), "1234.5"},
      {"fkText on a date", fkText, "", ".", Data(Variant::FromDate(LMarch5)), "3/5/2024"},
      {"a text value is never formatted", fkNumeric, "%2.2n", ",", Data("12.5"), "12.5"},
      {"a UTF-16 text value", fkNumeric, "%2.2n", ".", Data(u"x\u00e9"), "x\xC3\xA9"},
      {"null without a processor", fkNumeric, "%2.2n", ".", Data(Variant::Null()), ""},
      {"null with a processor", fkNumeric, "%2.2n", ".",
       [](TfcxFormat& AFormat) {
         // Passed for one call only; the format is given the address of a local object, so the
         // processor must live until FormatData returns.
         const TNullCaption LProcessor;
         return AFormat.FormatData(Variant::Null(), &LProcessor);
       },
       "(none)"},
      {"null with a processor of no field", fkBoolean, "No,Yes", ".",
       [](TfcxFormat& AFormat) {
         // Created without a field, so it has no caption to offer and the null becomes an empty
         // text. The brackets make that emptiness visible in the result.
         const auto LProcessor = fcxDataTypeProcessorClass(fcdt_Boolean).Create(nullptr);
         return "[" + AFormat.FormatData(Variant::Null(), LProcessor.get()) + "]";
       },
       "[]"},
      {"a processor is not asked for other values", fkNumeric, "%g", ".",
       [](TfcxFormat& AFormat) {
         // The value 0 is not null, so it must be formatted as a number; asking the processor
         // would give "(none)".
         const TNullCaption LProcessor;
         return AFormat.FormatData(0, &LProcessor);
       },
       "0"},
      // Custom formats.
      {"custom", fkCustom, "Tagged", ";", Data(7), "<7 ;>"},
      {"custom names match exactly", fkCustom, "tagged", ".", Data(7), "7"},
      {"custom that raises falls back", fkCustom, "Failing", ".", Data(7), "7"},
      // The parsed form follows the format and the user's settings.
      {"a new format string", fkNumeric, "%2.2n", ".",
       BeforeAndAfter(1234.5, [](TfcxFormat& F) { F.TypeFormat().SetFormatStr("%g"); }),
       "1,234.50|1234.5"},
      {"a new kind", fkNumeric, "%2.2n", ".",
       BeforeAndAfter(1234.5, [](TfcxFormat& F) { F.TypeFormat().SetKind(fkText); }),
       "1,234.50|1234.5"},
      {"a new decimal separator", fkNumeric, "%2.2n", ".",
       BeforeAndAfter(1234.5, [](TfcxFormat& F) { F.TypeFormat().SetDecSeparator(","); }),
       "1,234.50|1,234,50"},
      {"new user separators", fkNumeric, "%2.2n", ".",
       BeforeAndAfter(1234.5,
                      [](TfcxFormat&) {
                        // Both separators change, yet only the thousand separator shows: the new
                        // decimal "," is replaced by the format's own ".", which turns "1,234.50"
                        // into "1.234.50".
                        rtl::UserFormatSettings().DecimalSeparator = ",";
                        rtl::UserFormatSettings().ThousandSeparator = ".";
                      }),
       "1,234.50|1.234.50"},
      {"new user month names", fkDateTime, "mmmm", ".",
       BeforeAndAfter(Variant::FromDate(LMarch5),
                      [](TfcxFormat&) { rtl::UserFormatSettings().LongMonthNames[2] = "Mars"; }),
       "March|Mars"},
      {"a new user short date format", fkDateTime, "", ".",
       BeforeAndAfter(Variant::FromDate(LMarch5),
                      [](TfcxFormat&) { rtl::UserFormatSettings().ShortDateFormat = "yyyy"; }),
       "3/5/2024|2024"},
      {"a new user date separator", fkDateTime, "m/d", ".",
       BeforeAndAfter(Variant::FromDate(LMarch5),
                      [](TfcxFormat&) { rtl::UserFormatSettings().DateSeparator = "-"; }),
       "3/5|3-5"},
      {"a new user PM text", fkDateTime, "h:nn ampm", ".",
       BeforeAndAfter(Variant::FromDate(LMarch5Evening),
                      [](TfcxFormat&) { rtl::UserFormatSettings().TimePMString = "pm"; }),
       "6:30 PM|6:30 pm"},
      {"new user currency", fkNumeric, "%2.2m", ".",
       BeforeAndAfter(2.5, [](TfcxFormat&) { rtl::UserFormatSettings().CurrencyString = "EUR"; }),
       "$2.50|EUR2.50"},
      // XML of other versions is not read.
      {"Version 2 changes nothing", fkNumeric, "%2.2n", ".",
       AfterXml("<display_format Version=\"2\" kind=\"fkText\" format_str=\"%g\"/>", 1234.5),
       "1,234.50"},
      {"Version 1 is read", fkNumeric, "%2.2n", ".",
       AfterXml("<display_format Version=\"1\" kind=\"fkText\"/>", 1234.5), "1234.5"},
      // Date parts.
      {"month long", fkText, "", ".", DatePath(3, odt_Month, false), "March"},
      {"month short", fkText, "", ".", DatePath(3, odt_Month, false, LShort), "Mar"},
      {"month custom", fkText, "", ".", DatePath(3, odt_Month, false, LCustom), LNotAssigned},
      {"month 13", fkText, "", ".", DatePath(13, odt_Month, false), "raises"},
      {"month 0", fkText, "", ".", DatePath(0, odt_Month, false), "raises"},
      {"weekday 1, Sunday first", fkText, "", ".", DatePath(1, odt_DayOfWeek, false), "Sunday"},
      {"weekday 7, Sunday first", fkText, "", ".", DatePath(7, odt_DayOfWeek, false),
       "Saturday"},
      {"ISO weekday 7", fkText, "", ".", DatePath(7, odt_DayOfWeek, true), "Sunday"},
      {"ISO weekday 1", fkText, "", ".", DatePath(1, odt_DayOfWeek, true), "Monday"},
      {"ISO weekday 6 short", fkText, "", ".", DatePath(6, odt_DayOfWeek, true, LShort), "Sat"},
      {"ISO weekday 8", fkText, "", ".", DatePath(8, odt_DayOfWeek, true), "raises"},
      {"weekday custom", fkText, "", ".", DatePath(3, odt_DayOfWeek, true, LCustom),
       LNotAssigned},
      {"quarter", fkText, "", ".", DatePath(2, odt_Quarter, false), "Quarter 2"},
      {"quarter custom", fkText, "", ".", DatePath(2, odt_Quarter, false, LCustom), LNotAssigned},
      {"week 53", fkText, "", ".", DatePath(53, odt_WeekNumber, false), "53 (Prev Year)"},
      {"week 105", fkText, "", ".", DatePath(105, odt_WeekNumber, false), "5"},
      {"week 153", fkText, "", ".", DatePath(153, odt_WeekNumber, false), "53"},
      {"week 200", fkText, "", ".", DatePath(200, odt_WeekNumber, false), "1 (Next Year)"},
      {"week 201", fkText, "", ".", DatePath(201, odt_WeekNumber, false), "1 (Next Year)"},
      {"week custom", fkText, "", ".", DatePath(105, odt_WeekNumber, false, LCustom),
       LNotAssigned},
      {"year", fkText, "", ".", DatePath(2024, odt_Year, false), "2024"},
      {"day of year", fkText, "", ".", DatePath(366, odt_DayOfYear, false), "366"},
      {"minute", fkText, "", ".",
       [](TfcxFormat& AFormat) { return AFormat.FormatTimePath(59, ott_Minute); }, "59"},
  };
  for (const TFormatCase& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    // Rows with BeforeAndAfter may have changed the user settings. Resetting them for each row
    // keeps the rows independent of their order.
    rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS();
    // A new format per row keeps date path setups and XML read by one row away from the next.
    TfcxFormat LFormat;
    LFormat.TypeFormat().SetKind(LCase.Kind);
    LFormat.TypeFormat().SetFormatStr(LCase.FormatStr);
    LFormat.TypeFormat().SetDecSeparator(LCase.DecSeparator);
    EXPECT_EQ(LCase.Run(LFormat), LCase.Expected);
  }
}

TEST_F(Formats, XmlRoundTrip) {
  TfcxFormat LFormat;
  LFormat.TypeFormat().SetKind(fkNumeric);
  // Contains angle brackets, an ampersand and quotes, which must be escaped in an attribute and
  // restored on reading.
  LFormat.TypeFormat().SetFormatStr("<%2.2n> & \"q\"");
  LFormat.TypeFormat().SetDecSeparator(",");
  LFormat.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  LFormat.DatePathFormat().SetWeekDayDisplayFormat(wddf_Custom);
  LFormat.DatePathFormat().SetQuarterDisplayFormat(qdf_Custom);
  LFormat.DatePathFormat().SetWeekNumberDisplayFormat(wndf_Custom);

  TrpXMLDocument LDocument;
  // The root is named by the caller; ToXML is then expected to fill in its attributes.
  LDocument.Root().SetName("display_format");
  LFormat.ToXML(LDocument.Root());
  // The names are in the order ToXML writes them and are compared by index with LValues, so both
  // arrays must be changed together. No Version attribute is among them, and the reading below
  // still works, so XML without a version is accepted.
  const char* const LNames[] = {"decimal_separator",    "format_str",
                                "kind",                 "QuarterDisplayFormat",
                                "WeekDayDisplayFormat", "WeekNumberDisplayFormat",
                                "MonthDisplayFormat"};
  const char* const LValues[] = {",", "<%2.2n> & \"q\"", "fkNumeric", "qdf_Custom",
                                 "wddf_Custom", "wndf_Custom", "mdf_Short"};
  const auto LProps = LDocument.Root().Props();
  // Must be an ASSERT: the loop runs over LProps and indexes LNames and LValues, so a longer list
  // would read past their ends.
  ASSERT_EQ(LProps.size(), std::size(LNames));
  for (size_t I = 0; I < LProps.size(); ++I) {
    EXPECT_EQ(LProps[I].Name, LNames[I]);
    EXPECT_EQ(LProps[I].Value, LValues[I]);
  }

  // Saving to text and parsing it again includes escaping in the test, which handing over the
  // first document's root would skip.
  TrpXMLDocument LReread;
  LReread.LoadFromString(LDocument.SaveToString());
  TfcxFormat LCopy;
  // Makes sure the formats differ at first, or the equality after FromXML would prove nothing.
  EXPECT_FALSE(LCopy == LFormat);
  LCopy.FromXML(LReread.Root());
  EXPECT_TRUE(LCopy == LFormat);
  // The text around the specifier is kept, and 1234.5 shows the "," separator that was read back.
  EXPECT_EQ(LCopy.FormatData(1234.5), "<1,234,50> & \"q\"");

  // Missing attributes and unknown names keep what the format has.
  TrpXMLDocument LPartial;
  LPartial.LoadFromString(
      "<display_format kind=\"fkSomething\" MonthDisplayFormat=\"mdf_Long\" "
      "QuarterDisplayFormat=\"\"/>");
  // Reads into a format that already holds non-default values, so a kept value can be told from
  // one reset to its default. The unknown kind leaves fkNumeric and the empty quarter leaves
  // qdf_Custom, while the valid month name replaces mdf_Short.
  LCopy.FromXML(LPartial.Root());
  EXPECT_EQ(LCopy.TypeFormat().Kind(), fkNumeric);
  EXPECT_EQ(LCopy.TypeFormat().FormatStr(), "<%2.2n> & \"q\"");
  EXPECT_EQ(LCopy.TypeFormat().DecSeparator(), ",");
  EXPECT_EQ(LCopy.DatePathFormat().MonthDisplayFormat(), mdf_Long);
  EXPECT_EQ(LCopy.DatePathFormat().QuarterDisplayFormat(), qdf_Custom);
  EXPECT_EQ(LCopy.DatePathFormat().WeekDayDisplayFormat(), wddf_Custom);
}

TEST_F(Formats, EqualityAssignAndChangeEvents) {
  TfcxFormat LFormat;
  EXPECT_EQ(LFormat.TypeFormat().Kind(), fkText);
  EXPECT_EQ(LFormat.TypeFormat().FormatStr(), "");
  EXPECT_EQ(LFormat.TypeFormat().DecSeparator(), ".");
  EXPECT_EQ(LFormat.DatePathFormat().MonthDisplayFormat(), mdf_Long);
  EXPECT_EQ(LFormat.DatePathFormat().WeekDayDisplayFormat(), wddf_Long);
  EXPECT_EQ(LFormat.DatePathFormat().QuarterDisplayFormat(), qdf_System);
  EXPECT_EQ(LFormat.DatePathFormat().WeekNumberDisplayFormat(), wndf_System);
  // Comparing with a null pointer is allowed and gives false.
  EXPECT_FALSE(LFormat.IsEqual(nullptr));

  int LEvents = 0;
  // One handler on the format receives the changes of both its type format and its date path
  // format.
  LFormat.SetOnChange([&] { ++LEvents; });
  // The steps run in order on the same format and build on each other: "same format string" is
  // only the same because the step before set "%g". Setters report only a real change, whereas
  // Assign and FromXML on the type format report once even when nothing differs.
  const struct {
    const char* Name;
    std::function<void()> Action;
    int Events;
  } LSteps[] = {
      {"same kind", [&] { LFormat.TypeFormat().SetKind(fkText); }, 0},
      {"new kind", [&] { LFormat.TypeFormat().SetKind(fkNumeric); }, 1},
      {"new format string", [&] { LFormat.TypeFormat().SetFormatStr("%g"); }, 1},
      {"same format string", [&] { LFormat.TypeFormat().SetFormatStr("%g"); }, 0},
      {"new separator", [&] { LFormat.TypeFormat().SetDecSeparator(","); }, 1},
      {"new month format", [&] { LFormat.DatePathFormat().SetMonthDisplayFormat(mdf_Short); }, 1},
      {"same month format", [&] { LFormat.DatePathFormat().SetMonthDisplayFormat(mdf_Short); },
       0},
      {"date path defaults", [&] { LFormat.DatePathFormat().SetDefaults(); }, 1},
      {"type format assigned to itself", [&] { LFormat.TypeFormat().Assign(LFormat.TypeFormat()); },
       1},
      {"reading XML",
       [&] { LFormat.TypeFormat().FromXML(TrpXMLItem("display_format")); }, 1},
      {"reading XML of version 2",
       [&] {
         TrpXMLItem LItem("display_format");
         LItem.SetProp("Version", "2");
         // This month format would change the format if it were read, so the absence of an event
         // shows that the whole item was skipped because of its version.
         LItem.SetProp("MonthDisplayFormat", "mdf_Custom");
         LFormat.FromXML(LItem);
       },
       0},
  };
  for (const auto& LStep : LSteps) {
    SCOPED_TRACE(LStep.Name);
    // Cleared for each step, so Events is the count of that step alone.
    LEvents = 0;
    LStep.Action();
    EXPECT_EQ(LEvents, LStep.Events);
  }

  TfcxFormat LOther;
  // After the steps LFormat has kind fkNumeric, "%g" and ",", none of which a new format has, so
  // equality here depends on the copy.
  LOther.Assign(LFormat);
  EXPECT_TRUE(LOther == LFormat);
  EXPECT_TRUE(LOther.TypeFormat() == LFormat.TypeFormat());
  LOther.DatePathFormat().SetQuarterDisplayFormat(qdf_Custom);
  EXPECT_FALSE(LOther == LFormat);
  EXPECT_TRUE(LOther.TypeFormat() == LFormat.TypeFormat());
  // Undoes the quarter change, which leaves the separator set next as the only difference.
  LOther.Assign(LFormat);
  LOther.TypeFormat().SetDecSeparator(".");
  EXPECT_FALSE(LOther == LFormat);

  // A format sharing a date path format sees its changes but does not report them.
  TfcxDatePathFormat LShared;
  // LSharing refers to LShared instead of owning a date path format, so LShared must outlive it;
  // declaring it first ensures this.
  TfcxFormat LSharing(LShared);
  LEvents = 0;
  LSharing.SetOnChange([&] { ++LEvents; });
  LShared.SetWeekDayDisplayFormat(wddf_Short);
  EXPECT_EQ(&LSharing.DatePathFormat(), &LShared);
  EXPECT_EQ(LEvents, 0);
  // Assign writes through to the shared object, so its weekday format goes from short back to
  // long. That change belongs to the assignment and is therefore reported, once.
  LSharing.Assign(LFormat);
  EXPECT_EQ(LShared.MonthDisplayFormat(), mdf_Long);
  EXPECT_EQ(LShared.WeekDayDisplayFormat(), wddf_Long);
  EXPECT_EQ(LEvents, 1);
}

TEST_F(Formats, AssigningBothPartsReportsOnce) {
  TfcxFormat LTarget, LNew;
  // Both parts get a value that differs from LTarget, so an Assign that let each part report for
  // itself would count two events.
  LNew.TypeFormat().SetFormatStr("%2.2n");
  LNew.DatePathFormat().SetWeekDayDisplayFormat(wddf_Short);
  int LEvents = 0;
  LTarget.SetOnChange([&] { ++LEvents; });
  LTarget.Assign(LNew);
  EXPECT_EQ(LEvents, 1);
  EXPECT_TRUE(LTarget == LNew);
}

TEST_F(Formats, CustomFormatRegistry) {
  // A local registry starts empty, so the indexes and counts below do not depend on formats
  // registered elsewhere in the process.
  TfcxCustomFormats LRegistry;
  const auto LPlain = [](const Variant& AValue, const TfcxString&) { return AValue.AsString(); };
  // An unknown name gives -1, not an exception.
  EXPECT_EQ(LRegistry.FindFormat("A"), -1);
  EXPECT_EQ(LRegistry.AddFormat("A", "First", ".", LPlain), 0);
  EXPECT_EQ(LRegistry.AddFormat("B", "Second", ",", LPlain), 1);
  // A name already present is replaced in place: the call returns the old index 0, "B" stays at 1
  // and the count stays 2.
  EXPECT_EQ(LRegistry.AddFormat("A", "First again", ";", LPlain), 0);
  EXPECT_EQ(LRegistry.Count(), 2);
  EXPECT_EQ(LRegistry.Items(0).Caption, "First again");
  EXPECT_EQ(LRegistry.Items(0).DecSeparator, ";");
  EXPECT_EQ(LRegistry.FindFormat("B"), 1);
  // Names are compared with regard to case.
  EXPECT_EQ(LRegistry.FindFormat("b"), -1);
  // A format without a callback is refused before anything is stored, as the unchanged count
  // shows.
  EXPECT_THROW(LRegistry.AddFormat("C", "", ".", nullptr), std::invalid_argument);
  EXPECT_EQ(LRegistry.Count(), 2);
  // With two entries the valid indexes are 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(LRegistry.Items(2), rtl::EListError);
  EXPECT_EQ(&fcxGetCustomFormats(), &fcxGetCustomFormats());
}
