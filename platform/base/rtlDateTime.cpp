/*
 * Converts calendar fields to and from TDateTime values and time stamps, with the whole day number
 * as the common ground. Encoding checks the fields, turns the date into a day number and shifts it
 * by DateDelta. Decoding goes through DateTimeToTimeStamp, so date, time, weekday and week number
 * are all taken from the same rounded millisecond. The Try functions report bad fields with false,
 * and the plain Encode functions wrap them and raise EConvertError.
 */
#include "platform/base/rtlDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

constexpr int kMaxYear = 9999;
// Day number of 9999-12-31.
constexpr int64_t kMaxDayNumber = 3652059;
// Beyond this many days the day number no longer fits the 32-bit Date of a time stamp.
constexpr double kMaxAbsDays = 2.0e9;
// Days from 0001-01-01 back to 1970-01-01 plus one, turning the civil algorithms' Unix day count
// into day numbers with 1 = 0001-01-01.
constexpr int64_t kUnixToDayNumber = 719163;

struct TCivilDate {
  int64_t Year;
  int Month;
  int Day;
};

// Closed-form proleptic Gregorian conversions (H. Hinnant's algorithms): constant time, which matters
// when a cube splits millions of dates into parts.
int64_t DayNumberFromCivil(int64_t AYear, int AMonth, int ADay) {
  // The year is counted from March, so the leap day comes last and one formula covers the month
  // lengths. 1970-01-01 becomes month 10 of 1969: era 4, yoe 369, doy 306 and doe 135080 add up to
  // 719468, which the final constants turn into day number 719163.
  const int64_t y = AYear - (AMonth <= 2 ? 1 : 0);
  // Taking 399 off a negative year first makes the truncating division round down, which keeps yoe
  // in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (AMonth > 2 ? AMonth - 3 : AMonth + 9) + 2) / 5 + ADay - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kUnixToDayNumber;
}

// Inverts DayNumberFromCivil with the same March-based eras of 146097 days, so the two have to
// change together.
TCivilDate CivilFromDayNumber(int64_t ADayNumber) {
  const int64_t z = ADayNumber - kUnixToDayNumber + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Removes the leap days so that dividing by 365 yields the year of the era. For the last day,
  // 146096, the sum is 146096 - 100 + 4 - 1 = 145999 and the year 399; without the last term it
  // would come out as 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Values 10 and 11 of mp are January and February, which belong to the next civil year; hence
  // the 1 added to the year below.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The remainder in C++ takes the sign of the dividend, so a day number before year 1 needs the
// correction: -1 gives 6.
int FloorMod7(int64_t AValue) {
  const int64_t r = AValue % 7;
  return static_cast<int>(r < 0 ? r + 7 : r);
}

// The day number of a date-time, required to lie in 0001-01-01 .. 9999-12-31.
int64_t CheckedDayNumber(TDateTime AValue, const char* AWhat) {
  // The range is tested after rounding, so a value just below midnight at the end of 9999 is
  // already out of range.
  const int64_t day = DateTimeToTimeStamp(AValue).Date;
  if (day < 1 || day > kMaxDayNumber)
    throw EConvertError(std::string(AWhat) + ": " + std::to_string(AValue) +
                        " is outside the years 1 to 9999");
  return day;
}

std::string DateText(int AYear, int AMonth, int ADay) {
  return std::to_string(AYear) + "-" + std::to_string(AMonth) + "-" + std::to_string(ADay);
}

}  // namespace

bool IsLeapYear(int AYear) {
  return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

int DaysInMonth(int AYear, int AMonth) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMonth < 1 || AMonth > 12)
    throw EConvertError("Invalid month " + std::to_string(AMonth));
  return AMonth == 2 && IsLeapYear(AYear) ? 29 : kDays[AMonth - 1];
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult) {
  // The month is tested before DaysInMonth is called, because that function raises on a bad month
  // and this one must return false.
  if (AYear < 1 || AYear > kMaxYear || AMonth < 1 || AMonth > 12 || ADay < 1 ||
      ADay > DaysInMonth(AYear, AMonth))
    return false;
  AResult = static_cast<double>(DayNumberFromCivil(AYear, AMonth, ADay) - DateDelta);
  return true;
}

bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AResult) {
  if (AHour < 0 || AHour >= 24 || AMin < 0 || AMin >= 60 || ASec < 0 || ASec >= 60 || AMSec < 0 ||
      AMSec >= 1000)
    return false;
  // The sum is at most 86399999 and fits an int; the divisor is a double so that the fraction
  // survives.
  AResult = (AHour * 3600000 + AMin * 60000 + ASec * 1000 + AMSec) / static_cast<double>(MSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec,
                       TDateTime& AResult) {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, date) || !TryEncodeTime(AHour, AMin, ASec, AMSec, time))
    return false;
  // Before 1899-12-30 the time of day is carried by a fraction that counts away from zero.
  AResult = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime result = 0;
  if (!TryEncodeDate(AYear, AMonth, ADay, result))
    throw EConvertError("Invalid argument to date encode: " + DateText(AYear, AMonth, ADay));
  return result;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec) {
  TDateTime result = 0;
  if (!TryEncodeTime(AHour, AMin, ASec, AMSec, result))
    throw EConvertError("Invalid argument to time encode: " + std::to_string(AHour) + ":" +
                        std::to_string(AMin) + ":" + std::to_string(ASec) + "." +
                        std::to_string(AMSec));
  return result;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec) {
  // The date is encoded first, so when both parts are invalid the error names the date.
  const TDateTime date = EncodeDate(AYear, AMonth, ADay);
  const TDateTime time = EncodeTime(AHour, AMin, ASec, AMSec);
  return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime AValue, int& AYear, int& AMonth, int& ADay) {
  const int32_t day = DateTimeToTimeStamp(AValue).Date;
  if (day <= 0) {
    AYear = AMonth = ADay = 0;
    return;
  }
  const TCivilDate civil = CivilFromDayNumber(day);
  AYear = static_cast<int>(civil.Year);
  AMonth = civil.Month;
  ADay = civil.Day;
}

void DecodeTime(TDateTime AValue, int& AHour, int& AMin, int& ASec, int& AMSec) {
  // The time stamp holds 0..86399999 milliseconds even for a negative value, so no field can come
  // out negative.
  const int32_t ms = DateTimeToTimeStamp(AValue).Time;
  AHour = ms / 3600000;
  AMin = ms / 60000 % 60;
  ASec = ms / 1000 % 60;
  AMSec = ms % 1000;
}

void DecodeDateTime(TDateTime AValue, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMin,
                    int& ASec, int& AMSec) {
  DecodeDate(AValue, AYear, AMonth, ADay);
  DecodeTime(AValue, AHour, AMin, ASec, AMSec);
}

TDateTime DateOf(TDateTime AValue) {
  return static_cast<double>(static_cast<int64_t>(DateTimeToTimeStamp(AValue).Date) - DateDelta);
}

TDateTime TimeOf(TDateTime AValue) {
  return DateTimeToTimeStamp(AValue).Time / static_cast<double>(MSecsPerDay);
}

int DayOfWeek(TDateTime AValue) {
  // Day 1, 0001-01-01, is a Monday: 1 % 7 + 1 = 2, with Sunday as 1.
  return FloorMod7(DateTimeToTimeStamp(AValue).Date) + 1;
}

int DayOfTheWeek(TDateTime AValue) {
  return FloorMod7(static_cast<int64_t>(DateTimeToTimeStamp(AValue).Date) - 1) + 1;
}

int DayOfTheYear(TDateTime AValue) {
  const int64_t day = CheckedDayNumber(AValue, "DayOfTheYear");
  const TCivilDate civil = CivilFromDayNumber(day);
  return static_cast<int>(day - DayNumberFromCivil(civil.Year, 1, 1) + 1);
}

int WeekOfTheYear(TDateTime AValue, int& AYear) {
  const int64_t day = CheckedDayNumber(AValue, "WeekOfTheYear");
  // An ISO week belongs to the year of its Thursday.
  const int64_t thursday = day - (FloorMod7(day - 1) + 1) + 4;
  // For Friday 2021-01-01 the Thursday is 2020-12-31, so the ISO year is 2020 and the week is 365
  // / 7 + 1 = 53.
  const int64_t year = CivilFromDayNumber(thursday).Year;
  AYear = static_cast<int>(year);
  return static_cast<int>((thursday - DayNumberFromCivil(year, 1, 1)) / 7 + 1);
}

int WeekOfTheYear(TDateTime AValue) {
  int year = 0;
  return WeekOfTheYear(AValue, year);
}

TTimeStamp DateTimeToTimeStamp(TDateTime AValue) {
  // The bound also keeps the product below within 64 bits and the resulting day number within 32
  // bits.
  if (!std::isfinite(AValue) || std::fabs(AValue) > kMaxAbsDays)
    throw EConvertError(std::to_string(AValue) + " is not a valid date and time");
  // Rounding to the nearest millisecond first (half to even, as Delphi's Round) keeps every decoder
  // exact at millisecond boundaries: no 60 seconds, no 1000 milliseconds, and a value a hair below
  // midnight is the next day.
  const int64_t ms = std::llrint(AValue * MSecsPerDay);
  // For -1.25, ms is -108000000, which gives -1 day and a time of 21600000, or 06:00.
  const int64_t days = ms / MSecsPerDay;  // truncates: the fraction of a negative value is its time
  const int64_t time = (ms < 0 ? -ms : ms) % MSecsPerDay;
  return {static_cast<int32_t>(time), static_cast<int32_t>(DateDelta + days)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& AValue) {
  if (AValue.Time < 0 || AValue.Time >= MSecsPerDay || AValue.Date <= 0)
    throw EConvertError("'" + std::to_string(AValue.Date) + "." + std::to_string(AValue.Time) +
                        "' is not a valid timestamp");
  int64_t ms = (static_cast<int64_t>(AValue.Date) - DateDelta) * MSecsPerDay;
  // The time moves away from zero on both sides, mirroring DateTimeToTimeStamp: one day before the
  // base date at 06:00 is -86400000 - 21600000, which is -1.25 again.
  ms += ms >= 0 ? AValue.Time : -AValue.Time;
  return static_cast<double>(ms) / MSecsPerDay;
}

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const int64_t msSinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Rounds down before 1970 as well, so the milliseconds left over stay in 0..999: -1 ms is second
  // -1 plus 999 ms.
  const std::time_t seconds = static_cast<std::time_t>(
      msSinceEpoch >= 0 ? msSinceEpoch / 1000 : (msSinceEpoch - 999) / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // A leap second (tm_sec 60) has no place in the encoding; it reads as the second before.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                        static_cast<int>(msSinceEpoch - static_cast<int64_t>(seconds) * 1000));
}

}  // namespace rtl
