/*
 * Checks the calendar arithmetic on TDateTime, a double counting days from 1899-12-30 with the
 * time of day in its fraction. Tables of known dates are encoded, decoded, turned into time stamps
 * and asked for weekdays and weeks, with dates on both sides of day zero because negative values
 * split differently. Refusals are tested as well: the Try functions return false where their
 * counterparts throw EConvertError. The last test holds Now against the C library's local time.
 */
#include "platform/base/rtlDateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

#include "platform/base/rtlExceptions.h"

using namespace rtl;

namespace {

struct TDateCase {
  int Year, Month, Day, Hour, Min, Sec, MSec;
  double Value;
  int32_t DayNumber;
};

const TDateCase kDates[] = {
    {1899, 12, 30, 0, 0, 0, 0, 0.0, 693594},
    {1899, 12, 30, 12, 0, 0, 0, 0.5, 693594},
    {1900, 3, 1, 0, 0, 0, 0, 61.0, 693655},
    {2000, 1, 1, 18, 0, 0, 0, 36526.75, 730120},
    {2024, 2, 29, 6, 0, 0, 0, 45351.25, 738945},
    {1600, 2, 29, 0, 0, 0, 0, -109512.0, 584082},
    // Before 1899-12-30 the fraction still counts the time of day, away from zero.
    {1899, 12, 29, 6, 0, 0, 0, -1.25, 693593},
    {1899, 12, 28, 18, 0, 0, 0, -2.75, 693592},
    {1752, 9, 14, 0, 0, 0, 0, -53797.0, 639797},
    {1, 1, 1, 0, 0, 0, 0, -693593.0, 1},
    {9999, 12, 31, 0, 0, 0, 0, 2958465.0, 3652059},
};

TEST(DateTime, EncodeDecodeRoundTrips) {
  for (const auto& c : kDates) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    const TDateTime value = EncodeDateTime(c.Year, c.Month, c.Day, c.Hour, c.Min, c.Sec, c.MSec);
    EXPECT_DOUBLE_EQ(value, c.Value);
    EXPECT_EQ(DateTimeToTimeStamp(value).Date, c.DayNumber);
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    EXPECT_EQ((std::array{y, m, d, h, n, s, z}),
              (std::array{c.Year, c.Month, c.Day, c.Hour, c.Min, c.Sec, c.MSec}));
  }
}

// The whole part is cut towards zero and the fraction taken without its sign: -1.25 splits into -1
// and 0.25. Rounding down would give -2 and 0.75, a wrong day and a wrong time.
TEST(DateTime, NegativeDatesKeepTheTimeOfDay) {
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  EXPECT_DOUBLE_EQ(DateOf(2.75), 2.0);
  EXPECT_DOUBLE_EQ(TimeOf(2.75), 0.75);
  // -0.5 lies on the zero date, like 0.5.
  EXPECT_DOUBLE_EQ(DateOf(-0.5), 0.0);
  EXPECT_DOUBLE_EQ(TimeOf(-0.5), 0.5);
}

TEST(DateTime, InvalidFieldsAreRefused) {
  struct TCase {
    int Year, Month, Day;
  };
  for (const auto& c : {TCase{1900, 2, 29}, TCase{2023, 2, 29}, TCase{2021, 4, 31}, TCase{2021, 1, 0},
                        TCase{2021, 0, 1}, TCase{2021, 13, 1}, TCase{0, 1, 1}, TCase{10000, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    TDateTime value = 42;
    EXPECT_FALSE(TryEncodeDate(c.Year, c.Month, c.Day, value));
    // A refused date leaves the caller's variable untouched.
    EXPECT_EQ(value, 42);
    EXPECT_THROW(EncodeDate(c.Year, c.Month, c.Day), EConvertError);
    EXPECT_THROW(EncodeDateTime(c.Year, c.Month, c.Day, 0, 0, 0, 0), EConvertError);
  }
  struct TTimeCase {
    int Hour, Min, Sec, MSec;
  };
  // Each row puts a single field just outside its range; 24:00 is not accepted as the end of a
  // day.
  for (const auto& c : {TTimeCase{24, 0, 0, 0}, TTimeCase{0, 60, 0, 0}, TTimeCase{0, 0, 60, 0},
                        TTimeCase{0, 0, 0, 1000}, TTimeCase{-1, 0, 0, 0}, TTimeCase{0, 0, 0, -1}}) {
    TDateTime value = 0;
    EXPECT_FALSE(TryEncodeTime(c.Hour, c.Min, c.Sec, c.MSec, value));
    EXPECT_THROW(EncodeTime(c.Hour, c.Min, c.Sec, c.MSec), EConvertError);
  }
  EXPECT_THROW(DaysInMonth(2021, 13), EConvertError);
}

// Years divisible by 100 are leap years only when 400 divides them too, hence 2000 but not 1900.
TEST(DateTime, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 12), 31);
}

// Every millisecond of the first and last seconds of a day, and a stride through the rest, on both
// sides of the zero date: decoding gives back exactly what was encoded.
TEST(DateTime, DecodingIsExactAtMillisecondBoundaries) {
  // Day 1 means 1900-01-01, value 2, and day 27 means 1899-12-27, value -3, so both signs are
  // covered.
  for (const int day : {1, 27}) {
    const int year = day == 1 ? 1900 : 1899, month = day == 1 ? 1 : 12;
    for (int ms = 0; ms < MSecsPerDay; ms += (ms < 1000 || ms >= MSecsPerDay - 1000) ? 1 : 7919) {
      // Splits the milliseconds of the day into fields: 3661001 becomes 1 hour, 1 minute, 1 second
      // and 1 millisecond.
      const std::array<int, 7> fields{year, month, day, ms / 3600000, ms / 60000 % 60,
                                      ms / 1000 % 60, ms % 1000};
      const TDateTime value = EncodeDateTime(year, month, day, fields[3], fields[4], fields[5],
                                             fields[6]);
      std::array<int, 7> decoded{};
      DecodeDateTime(value, decoded[0], decoded[1], decoded[2], decoded[3], decoded[4], decoded[5],
                     decoded[6]);
      // ASSERT stops at the first mismatch, which keeps a fault from printing a message for
      // thousands of times.
      ASSERT_EQ(decoded, fields) << ms;
    }
  }
  // A hair below midnight is the next midnight, never 23:59:59.1000 or 60 seconds.
  struct TCase {
    double Value;
    int Year, Month, Day;
  };
  // The expected dates are those of the number rounded to whole milliseconds: 1e-11 of a day is
  // under a thousandth of a millisecond, so 0.99999999999 counts as 1.0 and -1.99999999999 as
  // -2.0, which is 1899-12-28.
  for (const auto& c : {TCase{0.99999999999, 1899, 12, 31}, TCase{-1.99999999999, 1899, 12, 28},
                        TCase{36526.999999999, 2000, 1, 2}}) {
    int y, m, d, h, n, s, z;
    DecodeDateTime(c.Value, y, m, d, h, n, s, z);
    EXPECT_EQ((std::array{y, m, d, h, n, s, z}), (std::array{c.Year, c.Month, c.Day, 0, 0, 0, 0}));
  }
}

// DayOfWeek runs from Sunday 1 to Saturday 7, DayOfTheWeek from Monday 1 to Sunday 7, so a Sunday
// gives 1 and 7. The day of the year for 2024-03-01 is 31 + 29 + 1 = 61.
TEST(DateTime, DaysOfTheWeekAndYear) {
  struct TCase {
    int Year, Month, Day;
    int DayOfWeek, IsoDay, DayOfYear;
  };
  const TCase cases[] = {
      {2021, 1, 3, 1, 7, 3},     // Sunday
      {2023, 6, 15, 5, 4, 166},  // Thursday
      {1899, 12, 30, 7, 6, 364}, // Saturday
      {1899, 12, 29, 6, 5, 363}, // Friday, a negative date
      {1, 1, 1, 2, 1, 1},        // Monday
      {2020, 12, 31, 5, 4, 366},
      {2024, 3, 1, 6, 5, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    // At 18:00 the fraction is .75, so code that rounds to the nearest day lands on the wrong one,
    // also for negative values such as -1.75.
    const TDateTime value = EncodeDateTime(c.Year, c.Month, c.Day, 18, 0, 0, 0);
    EXPECT_EQ(DayOfWeek(value), c.DayOfWeek);
    EXPECT_EQ(DayOfTheWeek(value), c.IsoDay);
    EXPECT_EQ(DayOfTheYear(value), c.DayOfYear);
  }
}

// An ISO week belongs to the year that holds its Thursday. Monday 2024-12-30 has its Thursday on
// 2025-01-02 and so lies in week 1 of 2025, while Sunday 2021-01-03 still belongs to week 53 of
// 2020.
TEST(DateTime, IsoWeeks) {
  struct TCase {
    int Year, Month, Day;
    int Week, WeekYear;
  };
  const TCase cases[] = {
      {2020, 12, 31, 53, 2020}, {2021, 1, 3, 53, 2020},  {2021, 1, 4, 1, 2021},
      {2024, 12, 30, 1, 2025},  {2019, 12, 30, 1, 2020}, {2015, 12, 31, 53, 2015},
      {2023, 1, 1, 52, 2022},   {2026, 1, 1, 1, 2026},   {2005, 1, 1, 53, 2004},
      {2023, 6, 15, 24, 2023},  {1899, 12, 29, 52, 1899}, {1, 1, 1, 1, 1},
      {9999, 12, 31, 52, 9999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    int weekYear = 0;
    const TDateTime value = EncodeDateTime(c.Year, c.Month, c.Day, 6, 0, 0, 0);
    EXPECT_EQ(WeekOfTheYear(value, weekYear), c.Week);
    EXPECT_EQ(weekYear, c.WeekYear);
    EXPECT_EQ(WeekOfTheYear(value), c.Week);
  }
}

TEST(DateTime, ValuesOutsideTheRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 3e9 is finite, but as a count of days it exceeds what a 32-bit day number can hold.
  for (const double bad : {nan, inf, -inf, 3e9}) {
    EXPECT_THROW(DateTimeToTimeStamp(bad), EConvertError);
    EXPECT_THROW(DayOfWeek(bad), EConvertError);
  }
  // Before 0001-01-01 the date decodes as zeros; the year-relative parts refuse it.
  int y = 1, m = 1, d = 1;
  // This is the day before 0001-01-01. The variables start at 1, so the zeros must have been
  // written by the call.
  DecodeDate(-693594.0, y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{0, 0, 0}));
  EXPECT_THROW(DayOfTheYear(-693594.0), EConvertError);
  EXPECT_THROW(WeekOfTheYear(-693594.0), EConvertError);
  // One day past 9999-12-31, whose value is 2958465.
  EXPECT_THROW(DayOfTheYear(2958466.0), EConvertError);
}

// Time holds milliseconds since midnight and Date the day number starting from 1. For -1.25 that
// is 0.25 * 86400000 = 21600000 and 693594 - 1 = 693593.
TEST(DateTime, TimeStamps) {
  struct TCase {
    double Value;
    int32_t Time, Date;
  };
  for (const auto& c : {TCase{0.0, 0, 693594}, TCase{-1.25, 21600000, 693593},
                        TCase{2.75, 64800000, 693596}, TCase{-693593.0, 0, 1},
                        TCase{36526.5, 43200000, 730120}}) {
    const TTimeStamp stamp = DateTimeToTimeStamp(c.Value);
    EXPECT_EQ(stamp.Time, c.Time) << c.Value;
    EXPECT_EQ(stamp.Date, c.Date) << c.Value;
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(stamp), c.Value);
  }
  // Date must be at least 1 and Time must lie from 0 to MSecsPerDay - 1; each row breaks one of
  // these bounds.
  for (const auto& bad : {TTimeStamp{0, 0}, TTimeStamp{-1, 5}, TTimeStamp{MSecsPerDay, 5}})
    EXPECT_THROW(TimeStampToDateTime(bad), EConvertError);
}

TEST(DateTime, NowIsTheLocalWallClock) {
  const TDateTime now = Now();
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0. The seconds are capped because tm_sec can be 60 in
  // a leap second, which EncodeDateTime refuses.
  const TDateTime expected = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                            local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0);
  // The two clocks are read one after the other and std::time drops the fraction of a second, so a
  // difference of up to two seconds is allowed.
  EXPECT_NEAR(now, expected, 2.0 / 86400);
}

}  // namespace
