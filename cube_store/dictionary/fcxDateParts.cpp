#include "cube_store/dictionary/fcxDateParts.h"

#include "platform/base/rtlDateTime.h"

namespace {

bool IsLeap(int AYear) { return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0; }

// A remainder in 0 .. 6 also for negative day numbers.
int Mod7(int64_t AValue) { return static_cast<int>(((AValue % 7) + 7) % 7); }

// The week of a day at position AH counted from the Monday that starts week 1.
int WeekOfPosition(int AH) { return AH / 7 + (AH % 7 != 0 ? 1 : 0); }

// The position of day ADayOfYear counted from the Monday that starts week 1, with AWeekDay the
// ISO weekday of January 1.
int PositionInWeeks(int ADayOfYear, int AWeekDay) {
  return AWeekDay <= 4 ? ADayOfYear + AWeekDay - 1 : ADayOfYear - (8 - AWeekDay);
}

// True when a week past 52 of a year whose January 1 falls on AWeekDay is week 1 of the next.
bool BelongsToNextYear(int AWeekDay, bool ALeap) {
  const int LWeekDay = ALeap ? (AWeekDay == 7 ? 1 : AWeekDay + 1) : AWeekDay;
  return LWeekDay < 4;
}

int EncodedWeek(int64_t AN, int AYear, int ADayOfYear, bool AISOWeek) {
  const int LWeekDay = Mod7(AN - ADayOfYear) + 1;
  const int LH = PositionInWeeks(ADayOfYear, LWeekDay);
  if (LH > 0) {
    const int LWeek = WeekOfPosition(LH);
    if (AISOWeek && LWeek > 52 && BelongsToNextYear(LWeekDay, IsLeap(AYear))) return 200;
    return 100 + LWeek;
  }
  if (!AISOWeek) return 101;
  const int LLength = IsLeap(AYear - 1) ? 366 : 365;
  const int LPrevWeekDay = Mod7(AN - ADayOfYear - LLength) + 1;
  const int LWeek = WeekOfPosition(PositionInWeeks(LLength, LPrevWeekDay));
  return LWeek >= 52 ? LWeek : 100 + LWeek;
}

}  // namespace

TfcxDateParts fcxDecodeDateParts(int64_t ADayNumber, bool AISODayOfWeek, bool AISOWeek,
                                 bool AWithWeek) {
  TfcxDateParts LParts;
  if (ADayNumber <= 0) return LParts;
  int64_t D = ADayNumber - 1;
  int64_t LYear = 1;
  // Whole 400-year cycles at once: day numbers may be far beyond the calendar's end.
  if (D > 146096) {
    const int64_t LCycles = D / 146097;
    D -= LCycles * 146097;
    LYear += 400 * LCycles;
  }
  int64_t C = D / 36524;
  D %= 36524;
  if (C == 4) {
    C = 3;
    D += 36524;
  }
  LYear += 100 * C;
  C = D / 1461;
  D %= 1461;
  LYear += 4 * C;
  C = D / 365;
  D %= 365;
  if (C == 4) {
    C = 3;
    D += 365;
  }
  LYear += C;
  const int LDay0 = static_cast<int>(D);
  const int LDayOfYear = LDay0 + 1;
  // Years far beyond the part's range keep their month and day from a year of the same cycle.
  const int LCalYear = static_cast<int>(LYear % 400 == 0 ? 400 : LYear % 400);
  static constexpr int CMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int LMonth = 1;
  int LRest = LDay0;
  for (; LMonth <= 12; ++LMonth) {
    const int LLength = CMonthDays[LMonth - 1] + (LMonth == 2 && IsLeap(LCalYear) ? 1 : 0);
    if (LRest < LLength) break;
    LRest -= LLength;
  }
  LParts.Values[odt_Year] = LYear <= fcxMaxPartYear ? static_cast<int>(LYear) : 0;
  LParts.Values[odt_Month] = LMonth;
  LParts.Values[odt_Day] = LRest + 1;
  LParts.Values[odt_DayOfYear] = LDayOfYear;
  LParts.Values[odt_Quarter] = (LMonth - 1) / 3 + 1;
  LParts.Values[odt_HalfYear] = (LMonth - 1) / 6 + 1;
  LParts.Values[odt_DayOfWeek] = AISODayOfWeek ? Mod7(ADayNumber - 1) + 1 : Mod7(ADayNumber) + 1;
  if (AWithWeek)
    LParts.Values[odt_WeekNumber] = EncodedWeek(ADayNumber, LCalYear, LDayOfYear, AISOWeek);
  return LParts;
}

TfcxTimeParts fcxDecodeTimeParts(int64_t AMilliseconds) {
  TfcxTimeParts LParts;
  if (AMilliseconds < 0 || AMilliseconds >= rtl::MSecsPerDay) return LParts;
  const int M = static_cast<int>(AMilliseconds);
  LParts.Values[ott_Hour] = M / 3600000;
  LParts.Values[ott_Minute] = (M / 60000) % 60;
  LParts.Values[ott_Second] = (M % 60000) / 1000;
  LParts.Values[ott_Millisecond] = M % 1000;
  return LParts;
}
