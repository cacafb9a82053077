/*
 * Checks the SQL time stamp record: its ordering, its exchange with a double that counts days, and
 * its text forms. Records and day counts outside the accepted range are refused with
 * EConvertError, while the text parser reports bad input by returning false. The text tests pass
 * their format settings explicitly, so each one names the regional form it expects.
 */
#include "platform/base/rtlSqlTimeStamp.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/base/rtlExceptions.h"

using namespace rtl;

namespace {

// The first field that differs decides, however large the later ones are: second 8.000 comes after
// 7.999, and 1 February after 31 January. The all-zero record sorts before the first day of year
// 1.
TEST(SqlTimeStamp, CompareFieldByField) {
  struct TCase {
    TSQLTimeStamp A, B;
    int Expected;
  };
  const TCase cases[] = {
      {{2021, 3, 4, 5, 6, 7, 8}, {2021, 3, 4, 5, 6, 7, 8}, 0},
      {{2021, 3, 4, 5, 6, 7, 8}, {2021, 3, 4, 5, 6, 7, 9}, -1},
      {{2021, 3, 4, 5, 6, 8, 0}, {2021, 3, 4, 5, 6, 7, 999}, 1},
      {{2020, 12, 31, 23, 59, 59, 999}, {2021, 1, 1, 0, 0, 0, 0}, -1},
      {{2021, 2, 1, 0, 0, 0, 0}, {2021, 1, 31, 0, 0, 0, 0}, 1},
      {{}, {1, 1, 1, 0, 0, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareSQLTimeStamp(c.A, c.B), c.Expected);
    // Swapping the operands must flip the sign and leave 0 as 0.
    EXPECT_EQ(CompareSQLTimeStamp(c.B, c.A), -c.Expected);
  }
}

TEST(SqlTimeStamp, DateTimeRoundTrips) {
  struct TCase {
    TSQLTimeStamp Stamp;
    double Value;
  };
  // The whole part counts days from 1899-12-30 and the fraction is the time of day, added forward
  // even for negative values. So -1.25 is one day back, 1899-12-29, at a quarter of a day, 06:00.
  const TCase cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{2000, 1, 1, 18, 0, 0, 0}, 36526.75},
      {{2021, 3, 4, 5, 6, 7, 890}, EncodeDateTime(2021, 3, 4, 5, 6, 7, 890)},
      {{1, 1, 1, 0, 0, 0, 1}, EncodeDateTime(1, 1, 1, 0, 0, 0, 1)},
      {{9999, 12, 31, 23, 59, 59, 999}, EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_DOUBLE_EQ(SQLTimeStampToDateTime(c.Stamp), c.Value);
    // Compared exactly: the milliseconds have to come back whole from a double that can only
    // approximate them.
    EXPECT_EQ(DateTimeToSQLTimeStamp(c.Value), c.Stamp);
  }
  // The all-zero record is the zero date.
  EXPECT_EQ(SQLTimeStampToDateTime(TSQLTimeStamp{}), 0.0);
}

TEST(SqlTimeStamp, InvalidRecordsAndDatesAreRefused) {
  // A zero date is accepted only when the whole record is zero; with hour 12 beside it, it is
  // refused like month 13 or 31 April.
  const TSQLTimeStamp bad[] = {
      {2021, 13, 1, 0, 0, 0, 0},  {2021, 4, 31, 0, 0, 0, 0},   {2021, 1, 1, 24, 0, 0, 0},
      {2021, 1, 1, 0, 60, 0, 0},  {2021, 1, 1, 0, 0, 60, 0},   {2021, 1, 1, 0, 0, 0, 1000},
      {2021, 1, 1, 0, 0, 0, 0xFFFFFFFFu},                      {0, 0, 0, 12, 0, 0, 0},
      {10000, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& stamp : bad)
    EXPECT_THROW(SQLTimeStampToDateTime(stamp), EConvertError) << stamp.Year << "-" << stamp.Month;
  // Outside the years 1..9999 there is no record that reads back as the same instant.
  for (const double value : {-693594.0, 2958466.0, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(DateTimeToSQLTimeStamp(value), EConvertError) << value;
}

TEST(SqlTimeStamp, ToTextWithTheShortDateAndLongTime) {
  // The 890 milliseconds are dropped and not rounded up, so both texts end in second 07.
  const TSQLTimeStamp stamp{2021, 3, 4, 17, 6, 7, 890};
  EXPECT_EQ(SQLTimeStampToStr(stamp, TFormatSettings::Invariant()), "03/04/2021 17:06:07");
  EXPECT_EQ(SQLTimeStampToStr(stamp, TFormatSettings::EnglishUS()), "3/4/2021 5:06:07 PM");
  EXPECT_THROW(SQLTimeStampToStr({2021, 2, 30, 0, 0, 0, 0}, TFormatSettings::Invariant()),
               EConvertError);
}

TEST(SqlTimeStamp, ParsesTheIsoForm) {
  struct TCase {
    const char* Text;
    TSQLTimeStamp Expected;
  };
  // Digits after the point are a decimal fraction of a second, not a count of milliseconds: .5 is
  // 500, .12 is 120 and .089 is 89. Blanks around the text are ignored, and a missing time or
  // missing seconds read as zero.
  const TCase cases[] = {
      {"2021-03-04", {2021, 3, 4, 0, 0, 0, 0}},
      {"2021-03-04 17:06", {2021, 3, 4, 17, 6, 0, 0}},
      {"2021-03-04 17:06:07", {2021, 3, 4, 17, 6, 7, 0}},
      {"2021-03-04 17:06:07.089", {2021, 3, 4, 17, 6, 7, 89}},
      {"2021-03-04 17:06:07.5", {2021, 3, 4, 17, 6, 7, 500}},
      {"  0001-01-01 00:00:00.12 ", {1, 1, 1, 0, 0, 0, 120}},
      {"2024-02-29 23:59:59.999", {2024, 2, 29, 23, 59, 59, 999}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TSQLTimeStamp result;
    ASSERT_TRUE(TryStrToSQLTimeStamp(c.Text, result, TFormatSettings::Invariant()));
    EXPECT_EQ(result, c.Expected);
  }
  for (const char* bad : {"", "garbage", "2021-02-30", "2023-02-29 10:00", "2021-13-01",
                          "2021-03-04 25:00", "2021-03-04 17:61"}) {
    TSQLTimeStamp result{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(TryStrToSQLTimeStamp(bad, result, TFormatSettings::Invariant())) << bad;
  }
}

// What SQLTimeStampToStr writes reads back, to the second that the long time form shows.
TEST(SqlTimeStamp, RegionalTextRoundTrips) {
  // Each text is read back with the settings that wrote it, since 3/4/2021 alone does not say
  // which number is the month.
  for (const TFormatSettings* settings : {&TFormatSettings::Invariant(), &TFormatSettings::EnglishUS()}) {
    for (const TSQLTimeStamp& stamp : {TSQLTimeStamp{2021, 3, 4, 17, 6, 7, 0},
                                       TSQLTimeStamp{1899, 12, 29, 6, 0, 0, 0},
                                       TSQLTimeStamp{2024, 12, 31, 0, 0, 0, 0}}) {
      const std::string text = SQLTimeStampToStr(stamp, *settings);
      TSQLTimeStamp result;
      ASSERT_TRUE(TryStrToSQLTimeStamp(text, result, *settings)) << text;
      EXPECT_EQ(result, stamp) << text;
    }
  }
}

}  // namespace
