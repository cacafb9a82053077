/*
 * Checks how date-times are written by format strings and read back from text. Most formatting
 * rows use one fixed afternoon, and each row names the settings it runs under through a function
 * pointer, called when the test runs. Every formatting row goes through both FormatDateTime and a
 * compiled format, which must agree. The last test joins the two directions by parsing what
 * DateTimeToStr wrote under three settings.
 */
#include "platform/base/rtlDateTimeFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"

namespace {

using rtl::TFormatSettings;

const TFormatSettings& Invariant() { return TFormatSettings::Invariant(); }
const TFormatSettings& US() { return TFormatSettings::EnglishUS(); }

// Builds the settings on first use and keeps them, so the returned reference stays valid. The
// unusual time separator makes substitution visible: "/" and ":" in a format stand for the
// separators of the settings, so "dd/mm hh:nn" prints "05.03 14-07".
const TFormatSettings& German() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    s.DateSeparator = ".";
    s.TimeSeparator = "-";
    s.DecimalSeparator = ",";
    s.ShortDateFormat = "dd/MM/yyyy";
    return s;
  }();
  return settings;
}

// Tuesday, 2024-03-05 14:07:09.045.
const rtl::TDateTime kAfternoon = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

struct TFormatCase {
  const char* Format;
  rtl::TDateTime Value;
  const TFormatSettings& (*Settings)();
  const char* Expected;
};

// The rows copy kAfternoon at start-up, so it has to be defined above this table: within one
// source file such objects are initialised in order of definition. In the row with -1.25 the whole
// part is one day before 1899-12-30 and the fraction .25 is 06:00. The format "c" leaves out the
// time when the value is exactly midnight, and an empty format gives date and time.
const TFormatCase kFormatCases[] = {
    {"yyyy-mm-dd", kAfternoon, Invariant, "2024-03-05"},
    {"d/m/yy", kAfternoon, Invariant, "5/3/24"},
    {"y", kAfternoon, Invariant, "24"},
    {"dd.mm.yyyy", kAfternoon, Invariant, "05.03.2024"},
    {"ddd dddd", kAfternoon, Invariant, "Tue Tuesday"},
    {"aaaa aaa", kAfternoon, Invariant, "Tuesday Tue"},
    {"AAA, d", kAfternoon, Invariant, "Tue, 5"},
    {"mmm mmmm", kAfternoon, Invariant, "Mar March"},
    {"MMMM", kAfternoon, Invariant, "March"},
    {"MM/dd/yyyy HH:mm", kAfternoon, Invariant, "03/05/2024 14:07"},
    {"ddddd", kAfternoon, Invariant, "03/05/2024"},
    {"dddddd", kAfternoon, Invariant, "Tuesday, 05 March 2024"},
    {"dddddd", kAfternoon, US, "Tuesday, March 5, 2024"},
    {"h:n:s", kAfternoon, Invariant, "14:7:9"},
    {"hh:nn:ss.zzz", kAfternoon, Invariant, "14:07:09.045"},
    {"z zz", kAfternoon, Invariant, "45 45"},
    // "m" after an hour means minutes, also past separators; after a day it is the month again.
    {"hh:mm", kAfternoon, Invariant, "14:07"},
    {"h mm", kAfternoon, Invariant, "14 07"},
    {"hh dd mm", kAfternoon, Invariant, "14 05 03"},
    {"mm", kAfternoon, Invariant, "03"},
    {"hh:mm am/pm", kAfternoon, Invariant, "02:07 pm"},
    {"h:nn AM/PM", kAfternoon, Invariant, "2:07 PM"},
    {"h:nn a/p", kAfternoon, Invariant, "2:07 p"},
    {"h:nn ampm", kAfternoon, US, "2:07 PM"},
    {"h:nn am/pm", rtl::EncodeDateTime(2024, 3, 5, 0, 30, 0, 0), Invariant, "12:30 am"},
    {"h AMPM", rtl::EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), US, "12 PM"},
    // The marker must follow the hour before the next hour to switch to the 12-hour clock.
    {"hh 'am/pm'", kAfternoon, Invariant, "14 am/pm"},
    {"a", kAfternoon, Invariant, "a"},
    {"aa", kAfternoon, Invariant, "aa"},
    {"t", kAfternoon, US, "2:07 PM"},
    {"tt", kAfternoon, US, "2:07:09 PM"},
    {"c", kAfternoon, US, "3/5/2024 2:07:09 PM"},
    {"c", rtl::EncodeDate(2024, 3, 5), US, "3/5/2024"},
    {"", kAfternoon, Invariant, "03/05/2024 14:07:09"},
    {"'Date:' yyyy", kAfternoon, Invariant, "Date: 2024"},
    {"\"at\" hh", kAfternoon, Invariant, "at 14"},
    {"yyyy-mm-dd'T'hh:nn:ss", kAfternoon, Invariant, "2024-03-05T14:07:09"},
    // Quoted text without its closing quote runs to the end.
    {"yyyy 'abc", kAfternoon, Invariant, "2024 abc"},
    {"\"ab'c", kAfternoon, Invariant, "ab'c"},
    {"dd/mm hh:nn", kAfternoon, German, "05.03 14-07"},
    {"ddddd", kAfternoon, German, "05.03.2024"},
    {"yyyy-mm-dd hh:nn", -1.25, Invariant, "1899-12-29 06:00"},
    {"yyyy", rtl::EncodeDate(987, 6, 1), Invariant, "0987"},
};

TEST(FormatDateTime, Tokens) {
  for (const TFormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.Format);
    EXPECT_EQ(rtl::FormatDateTime(c.Format, c.Value, c.Settings()), c.Expected);
    const rtl::TCompiledDateTimeFormat compiled(c.Format, c.Settings());
    // The leading "x" must survive, which shows that AppendTo adds to the string instead of
    // replacing it.
    std::string reused = "x";
    compiled.AppendTo(reused, c.Value);
    EXPECT_EQ(reused, std::string("x") + c.Expected);
  }
}

// Names and separators are changed after compiling, and the result still shows the old ones, so a
// compiled format does not depend on later changes to the caller's settings.
TEST(FormatDateTime, CompiledKeepsItsSettings) {
  TFormatSettings settings = US();
  const rtl::TCompiledDateTimeFormat compiled("dddd/mmmm", settings);
  settings.LongDayNames[2] = "changed";
  settings.DateSeparator = "-";
  EXPECT_EQ(compiled.Apply(kAfternoon), "Tuesday/March");
}

TEST(FormatDateTime, Errors) {
  // NaN stands for no moment at all and is refused with an exception, not turned into some text.
  EXPECT_THROW(rtl::FormatDateTime("yyyy", std::numeric_limits<double>::quiet_NaN()),
               rtl::EConvertError);
}

// "c" expands to the short date format, here "c" again, and "tt" to the long time format, here
// "tt" again. Expansion has to stop by itself; the resulting text is left open, only its arrival
// without an exception is checked.
TEST(FormatDateTime, SelfNamingFormatEnds) {
  TFormatSettings settings;
  settings.ShortDateFormat = "c";
  settings.LongTimeFormat = "tt";
  EXPECT_NO_THROW(rtl::FormatDateTime("c", kAfternoon, settings));
}

TEST(DateTimeToStr, Forms) {
  EXPECT_EQ(rtl::DateTimeToStr(kAfternoon, US()), "3/5/2024 2:07:09 PM");
  // A value at midnight is written without its time part.
  EXPECT_EQ(rtl::DateTimeToStr(rtl::EncodeDate(2024, 3, 5), US()), "3/5/2024");
  EXPECT_EQ(rtl::DateToStr(kAfternoon, US()), "3/5/2024");
  EXPECT_EQ(rtl::TimeToStr(kAfternoon, US()), "2:07:09 PM");
  EXPECT_EQ(rtl::TimeToStr(kAfternoon), "14:07:09");
}

// Supplies the expected year for the row "3/5", where the text leaves the year out.
int CurrentYear() {
  int year = 0, month = 0, day = 0;
  rtl::DecodeDate(rtl::Now(), year, month, day);
  return year;
}

// Expected is compared only where Ok is true.
struct TParseCase {
  const char* Text;
  const TFormatSettings& (*Settings)();
  bool Ok;
  rtl::TDateTime Expected;
};

// The order of fields in ShortDateFormat decides how the numbers are read: "05.03.2024" is 5 March
// here, as "3/5/2024" is under US. The decimal comma serves the milliseconds in "14:07:09,045".
const TFormatSettings& DayFirst() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    s.DateSeparator = ".";
    s.ShortDateFormat = "dd.MM.yyyy";
    s.DecimalSeparator = ",";
    return s;
  }();
  return settings;
}

const TFormatSettings& YearFirst() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    s.ShortDateFormat = "yyyy/MM/dd";
    return s;
  }();
  return settings;
}

// Texts in the form 2024-03-05 are read as year, month, day whatever order the settings name. A
// lone "5" is neither date nor time, but "5 PM" is a time because of its marker, which may also
// stand in front. With a marker the hour 13 is refused, and after "T" an hour without minutes is
// not enough.
TEST(TryStrToDateTime, Forms) {
  const TParseCase cases[] = {
      {"3/5/2024", US, true, rtl::EncodeDate(2024, 3, 5)},
      {"  3/5/2024  ", US, true, rtl::EncodeDate(2024, 3, 5)},
      {"05.03.2024", DayFirst, true, rtl::EncodeDate(2024, 3, 5)},
      {"2024/03/05", YearFirst, true, rtl::EncodeDate(2024, 3, 5)},
      {"3/5/2024 2:07 PM", US, true, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
      {"3/5/2024 2:07:09pm", US, true, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
      {"3/5/2024 14:07:09.045", US, true, kAfternoon},
      {"05.03.2024 14:07:09,045", DayFirst, true, kAfternoon},
      {"2024-03-05T14:07:09.045", US, true, kAfternoon},
      {"2024-03-05 14:07", DayFirst, true, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)},
      {"2024-03-05", DayFirst, true, rtl::EncodeDate(2024, 3, 5)},
      {"14:07", US, true, rtl::EncodeTime(14, 7, 0, 0)},
      {"12:30 AM", US, true, rtl::EncodeTime(0, 30, 0, 0)},
      {"PM 5:15", US, true, rtl::EncodeTime(17, 15, 0, 0)},
      {"5 PM", US, true, rtl::EncodeTime(17, 0, 0, 0)},
      {"12/29/1899 06:00", US, true, -1.25},
      {"3/5/24", US, true, rtl::EncodeDate(2024, 3, 5)},
      {"3/5", US, true, rtl::EncodeDate(CurrentYear(), 3, 5)},
      {"2/30/2024", US, false, 0},
      {"3/5/2024 25:00", US, false, 0},
      {"3/5/2024 13:00 PM", US, false, 0},
      {"3/5/2024 x", US, false, 0},
      {"2024-13-01", US, false, 0},
      {"2024-03-05T14", US, false, 0},
      {"5", US, false, 0},
      {"abc", US, false, 0},
      {"", US, false, 0},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.Text);
    rtl::TDateTime value = 99;
    // ASSERT ends the whole test at the first wrong flag, so later rows are then not tried.
    ASSERT_EQ(rtl::TryStrToDateTime(c.Text, value, c.Settings()), c.Ok);
    if (c.Ok) {
      // 1e-9 of a day is about 0.09 milliseconds, so a result one millisecond off still fails.
      EXPECT_NEAR(value, c.Expected, 1e-9);
    }
  }
}

TEST(TryStrToDateTime, ReadsWhatItFormats) {
  for (const TFormatSettings* settings : {&Invariant(), &US(), &DayFirst()}) {
    rtl::TDateTime value = 0;
    ASSERT_TRUE(rtl::TryStrToDateTime(rtl::DateTimeToStr(kAfternoon, *settings), value, *settings));
    // The written text carries no milliseconds, so the 45 of kAfternoon are expected to be gone.
    EXPECT_NEAR(value, rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), 1e-9);
  }
}

}  // namespace
