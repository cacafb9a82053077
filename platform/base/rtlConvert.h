// Conversions between texts and numbers, Booleans and dates in the Delphi forms, with regional
// settings passed in. The Variant conversions and the formatting layer build on these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"

namespace rtl {

std::string IntToStr(int64_t AValue);
// Leading and trailing blanks allowed; an optional sign; decimal, or "$"/"0x" hexadecimal read as
// the bit pattern of the width (as Delphi: "$FFFFFFFF" is -1 for TryStrToInt); false on overflow.
bool TryStrToInt64(std::string_view AText, int64_t& AResult);
bool TryStrToInt(std::string_view AText, int32_t& AResult);
// As TryStrToInt64 for 0 .. 2^64-1; a minus sign only before zero.
bool TryStrToUInt64(std::string_view AText, uint64_t& AResult);

// Shortest general form with up to 15 significant digits ("1E20", "0.1", "-1.5E-7"), as Delphi's
// FloatToStr; "NAN", "INF", "-INF" for the special values.
std::string FloatToStr(double AValue, const TFormatSettings& ASettings = TFormatSettings::Invariant());
// The shortest text that reads back as exactly AValue (up to 17 digits), "." as separator; the
// layout of FloatToStr ("1E20", "-0", "0.1").
std::string FloatToStrRoundTrip(double AValue);
// The shortest text that reads back as exactly AValue as a Single, laid out as FloatToStr.
std::string SingleToStr(float AValue,
                        const TFormatSettings& ASettings = TFormatSettings::Invariant());
// Optional sign, digits with ASettings' decimal separator, optional exponent; blanks around are
// allowed; thousands separators are not. Also reads "NAN", "INF" and "-INF" (any case). False when
// the value is beyond the range of a double; one below its smallest magnitude reads as 0.
bool TryStrToFloat(std::string_view AText, double& AResult,
                   const TFormatSettings& ASettings = TFormatSettings::Invariant());
// The Currency value scaled by 10,000, rounded half to even at the 4th decimal; false on overflow.
bool TryStrToCurr(std::string_view AText, int64_t& AResult,
                  const TFormatSettings& ASettings = TFormatSettings::Invariant());
// Up to 4 decimals without trailing zeros, no thousands separators ("-1.5", "12").
std::string CurrToStr(int64_t AScaled, const TFormatSettings& ASettings = TFormatSettings::Invariant());

// "True"/"False" (any case), or a number (0 is False).
bool TryStrToBool(std::string_view AText, bool& AResult);
std::string BoolToStr(bool AValue);  // "True" / "False"

// FormatDateTime tokens: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : and quoted text; "m" right after an hour token means minutes. Raises
// EConvertError on a malformed format.
std::string FormatDateTime(std::string_view AFormat, TDateTime AValue,
                           const TFormatSettings& ASettings = TFormatSettings::Invariant());
// The short date, then a blank and the long time unless the time is 0 (Delphi DateTimeToStr).
std::string DateTimeToStr(TDateTime AValue,
                          const TFormatSettings& ASettings = TFormatSettings::Invariant());
std::string DateToStr(TDateTime AValue, const TFormatSettings& ASettings = TFormatSettings::Invariant());
std::string TimeToStr(TDateTime AValue, const TFormatSettings& ASettings = TFormatSettings::Invariant());
// Reads a date in the order of ASettings.ShortDateFormat with its separator, an optional time with
// ASettings.TimeSeparator, AM/PM markers, and the ISO form "yyyy-mm-dd[Thh:nn[:ss[.zzz]]]".
bool TryStrToDateTime(std::string_view AText, TDateTime& AResult,
                      const TFormatSettings& ASettings = TFormatSettings::Invariant());

}  // namespace rtl
