// The date and time parts of a value, as the part fields show them: parts of a day number in the
// proleptic Gregorian calendar (day 1 = 0001-01-01) and of a count of milliseconds since midnight,
// and the part value each part field stores. A date part that cannot be held is 0 (the null date
// part), a time part that cannot be held -1 (the null time part).
#pragma once

#include <cstdint>

#include "cube_store/base/fcxTypes.h"

// Part values, by TfcxDateType (entry 0 unused).
struct TfcxDateParts {
  int Values[9] = {};
  int Get(TfcxDateType APart) const { return Values[APart]; }
};

struct TfcxTimeParts {
  int Values[5] = {-1, -1, -1, -1, -1};
  int Get(TfcxTimeType APart) const { return Values[APart]; }
};

// The largest year a year part holds.
constexpr int fcxMaxPartYear = 4095;

// Every part 0 when ADayNumber <= 0. The year part is 0 above fcxMaxPartYear. Days of the week
// run Monday 1 to Sunday 7 with AISODayOfWeek, else Sunday 1 to Saturday 7. The week number is
// computed only with AWithWeek (else 0) and encoded: 100 + week within the year, the week itself
// (52 or 53) for a week of the previous year, 200 for week 1 of the next year. With AISOWeek the
// weeks are those of ISO 8601; without, the days before the first Monday-started week count as
// week 1 of the year.
TfcxDateParts fcxDecodeDateParts(int64_t ADayNumber, bool AISODayOfWeek, bool AISOWeek,
                                 bool AWithWeek);
// Every part -1 outside 0 .. one day's milliseconds - 1.
TfcxTimeParts fcxDecodeTimeParts(int64_t AMilliseconds);
