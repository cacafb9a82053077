/*
 * Checks how day numbers and milliseconds of a day are split into calendar and clock parts. Dates
 * go through DayNumber into the decoder, once with ISO rules and once without, and each part is
 * compared with a table. Input outside the valid range must give null parts, which are 0 for dates
 * and -1 for times.
 */
#include "cube_store/dictionary/fcxDateParts.h"

#include <gtest/gtest.h>

#include "platform/base/rtlDateTime.h"

namespace {

int64_t DayNumber(int AYear, int AMonth, int ADay) {
  // Adding DateDelta moves the origin to the start of year 1, so real dates give numbers above
  // zero and zero or less means no day.
  return static_cast<int64_t>(rtl::EncodeDate(AYear, AMonth, ADay)) + rtl::DateDelta;
}

struct TDateCase {
  int Year, Month, Day;
  bool ISO;
  // Year, month, day, day of week, quarter, week value, day of year, half year.
  int Parts[8];
};

// A week value is 100 plus the week number: 15 June 2023 is in week 24, giving 124. Under ISO
// rules 1 January 2021 lies in week 53 of the year before and gives a plain 53, while 30 December
// 2024 lies in the first week of the next year and gives 200. Days of the week count from Monday
// with ISO and from Sunday without, so a Sunday is 7 or 1.
const TDateCase CDates[] = {
    {2021, 1, 1, true, {2021, 1, 1, 5, 1, 53, 1, 1}},
    {2021, 1, 1, false, {2021, 1, 1, 6, 1, 101, 1, 1}},
    {2024, 12, 30, true, {2024, 12, 30, 1, 4, 200, 365, 2}},
    {2024, 12, 30, false, {2024, 12, 30, 2, 4, 153, 365, 2}},
    {2023, 6, 15, true, {2023, 6, 15, 4, 2, 124, 166, 1}},
    {2023, 6, 15, false, {2023, 6, 15, 5, 2, 124, 166, 1}},
    {2020, 12, 31, true, {2020, 12, 31, 4, 4, 153, 366, 2}},
    {2020, 12, 31, false, {2020, 12, 31, 5, 4, 153, 366, 2}},
    {2016, 1, 3, true, {2016, 1, 3, 7, 1, 53, 3, 1}},
    {2016, 1, 3, false, {2016, 1, 3, 1, 1, 101, 3, 1}},
    {1, 1, 1, true, {1, 1, 1, 1, 1, 101, 1, 1}},
    {1, 1, 1, false, {1, 1, 1, 2, 1, 101, 1, 1}},
    // The year part holds no year above 4095: null there, the other parts as they are.
    {9999, 12, 31, true, {0, 12, 31, 5, 4, 152, 365, 2}},
    {9999, 12, 31, false, {0, 12, 31, 6, 4, 152, 365, 2}},
};

TEST(fcxDatePartsTest, PartsOfDatesWithAndWithoutISOWeeks) {
  for (const TDateCase& C : CDates) {
    const TfcxDateParts LParts =
        fcxDecodeDateParts(DayNumber(C.Year, C.Month, C.Day), C.ISO, C.ISO, true);
    // The part constants start at 1 and the table at 0, hence P - 1 in the comparison.
    for (int P = odt_Year; P <= odt_HalfYear; ++P)
      EXPECT_EQ(LParts.Get(static_cast<TfcxDateType>(P)), C.Parts[P - 1])
          << C.Year << "-" << C.Month << "-" << C.Day << (C.ISO ? " ISO" : "") << " part " << P;
  }
}

TEST(fcxDatePartsTest, WeekOnlyWhenAskedAndNoDayGivesNullParts) {
  EXPECT_EQ(fcxDecodeDateParts(DayNumber(2021, 1, 1), true, true, false).Get(odt_WeekNumber), 0);
  for (const int64_t LDay : {int64_t{0}, int64_t{-5}}) {
    const TfcxDateParts LParts = fcxDecodeDateParts(LDay, true, true, true);
    for (int P = odt_Year; P <= odt_HalfYear; ++P) EXPECT_EQ(LParts.Values[P], 0) << LDay;
  }
}

TEST(fcxDatePartsTest, TimeParts) {
  // Null is -1 here because 0 is a valid hour or minute. 13:05:07.250 is 47107250 milliseconds,
  // and the last valid value is one below a full day.
  struct {
    int64_t Milliseconds;
    int Hour, Minute, Second, Millisecond;
  } const CTimes[] = {
      {0, 0, 0, 0, 0},
      {((13 * 60 + 5) * 60 + 7) * 1000 + 250, 13, 5, 7, 250},
      {rtl::MSecsPerDay - 1, 23, 59, 59, 999},
      // Outside one day: every part null.
      {-1, -1, -1, -1, -1},
      {rtl::MSecsPerDay, -1, -1, -1, -1},
  };
  for (const auto& C : CTimes) {
    const TfcxTimeParts LParts = fcxDecodeTimeParts(C.Milliseconds);
    EXPECT_EQ(LParts.Get(ott_Hour), C.Hour) << C.Milliseconds;
    EXPECT_EQ(LParts.Get(ott_Minute), C.Minute) << C.Milliseconds;
    EXPECT_EQ(LParts.Get(ott_Second), C.Second) << C.Milliseconds;
    EXPECT_EQ(LParts.Get(ott_Millisecond), C.Millisecond) << C.Milliseconds;
  }
}

}  // namespace
