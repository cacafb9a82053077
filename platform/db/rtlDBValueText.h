// The text forms in which values travel between this layer and the databases: ISO dates and times
// (parameters are sent as such; SQLite and PostgreSQL return dates as such), and PostgreSQL's hex
// form of byte strings.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlSqlTimeStamp.h"

namespace rtl {

// "yyyy-mm-dd", "hh:nn:ss" and "yyyy-mm-dd hh:nn:ss", with ".zzz" when the milliseconds are not 0.
// Raise EConvertError for a value the date decoders refuse.
std::string SqlDateText(TDateTime AValue);
std::string SqlTimeText(TDateTime AValue);
std::string SqlDateTimeText(TDateTime AValue);
std::string SqlTimeStampText(const TSQLTimeStamp& AValue);

struct TSqlDateTimeParts {
  bool HasDate = false;
  int Year = 0, Month = 0, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn[:ss[.f...]]" (blank or "T" between), or
// "hh:nn[:ss[.f...]]", followed optionally by a zone ("Z", "+hh", "+hh:mm", "-hh...", which is
// ignored: the value keeps the wall-clock time it was written with). Fractions beyond milliseconds
// are cut off. False for anything else, and for fields out of range.
bool TryParseSqlDateTime(std::string_view AText, TSqlDateTimeParts& AResult);
// The date (day 0 when the text had none) with the time of day.
TDateTime SqlPartsToDateTime(const TSqlDateTimeParts& AParts);
// A text without a date gives 1899-12-30.
TSQLTimeStamp SqlPartsToTimeStamp(const TSqlDateTimeParts& AParts);

// Decodes "\x" followed by pairs of hex digits into AResult; false for anything else.
bool TryDecodeHexBytes(std::string_view AText, std::string& AResult);

}  // namespace rtl
