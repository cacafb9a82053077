// The 16-byte SQL time stamp record of database drivers, stored byte for byte in cube streams.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"

namespace rtl {

#pragma pack(push, 1)
struct TSQLTimeStamp {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0;  // milliseconds

  friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TSQLTimeStamp) == 16);

// -1, 0, 1 by the instant each denotes (field by field from the year down).
int CompareSQLTimeStamp(const TSQLTimeStamp& A, const TSQLTimeStamp& B);
// Raise EConvertError when a field is out of range (an all-zero record is the zero date 1899-12-30).
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& AValue);
// Raises EConvertError for a value the decoders refuse or a date outside the years 1..9999.
TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime AValue);
// The date and time in the short date and long time forms of ASettings.
std::string SQLTimeStampToStr(const TSQLTimeStamp& AValue, const TFormatSettings& ASettings);
// Parses the forms SQLTimeStampToStr writes and "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]" (zzz: 1 to 3
// digits of a second, blanks around allowed); false on failure.
bool TryStrToSQLTimeStamp(const std::string& AText, TSQLTimeStamp& AResult,
                          const TFormatSettings& ASettings);

}  // namespace rtl
