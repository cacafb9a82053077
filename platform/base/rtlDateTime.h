// Dates and times in the Delphi encoding: TDateTime counts days since 1899-12-30 with the time of day
// as the fraction. For negative values the fraction is still the time of day, counted forward from
// the date of the integral part (-1.25 is 1899-12-29 06:00). Day numbers of TTimeStamp start with
// 1 = 0001-01-01. Every decoder first rounds to the nearest millisecond (half to even), so a value a
// hair below midnight is the next day at 00:00:00.000; NaN, infinities and values beyond
// +-2,000,000,000 days raise EConvertError.
#pragma once

#include <cstdint>

namespace rtl {

using TDateTime = double;

constexpr int DateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-31
constexpr double MinDateTime = -657434.0;                 // 0100-01-01
constexpr double MaxDateTime = 2958465.99999999;          // 9999-12-31 23:59:59.999
constexpr int32_t MSecsPerDay = 86400000;

struct TTimeStamp {
  int32_t Time;  // milliseconds since midnight
  int32_t Date;  // day number, 1 = 0001-01-01
};

bool IsLeapYear(int AYear);
// 28..31; raises EConvertError unless 1 <= AMonth <= 12.
int DaysInMonth(int AYear, int AMonth);

// Years 1..9999; false on any field out of range.
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult);
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AResult);
// The date, then the time added (subtracted for a date before 1899-12-30, by the negative-date rule).
bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec,
                       TDateTime& AResult);
// Raise EConvertError on a field out of range.
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec);

// A date before 0001-01-01 decodes as year, month and day 0 (as Delphi); years past 9999 decode
// proleptically.
void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec);
void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMin,
                    int& ASec, int& AMSec);

// The date (time 00:00) and the time of day (0 <= t < 1) that the decoders see, under the
// negative-date rule above: DateOf(-1.25) is -1, TimeOf(-1.25) is 0.25.
TDateTime DateOf(TDateTime AValue);
TDateTime TimeOf(TDateTime AValue);

// 1 = Sunday .. 7 = Saturday (Delphi DayOfWeek).
int DayOfWeek(TDateTime AValue);
// ISO weekday: 1 = Monday .. 7 = Sunday (Delphi DayOfTheWeek).
int DayOfTheWeek(TDateTime AValue);
// 1..366. Raises EConvertError outside 0001-01-01 .. 9999-12-31, as does WeekOfTheYear.
int DayOfTheYear(TDateTime AValue);
// ISO 8601 week number 1..53 (Delphi WeekOfTheYear); AYear receives the ISO year it belongs to.
int WeekOfTheYear(TDateTime AValue, int& AYear);
int WeekOfTheYear(TDateTime AValue);

TTimeStamp DateTimeToTimeStamp(TDateTime AValue);
// Raises EConvertError for a Date below 1 or a Time outside 0 .. MSecsPerDay - 1.
TDateTime TimeStampToDateTime(const TTimeStamp& AValue);

// The local wall-clock date and time.
TDateTime Now();

}  // namespace rtl
