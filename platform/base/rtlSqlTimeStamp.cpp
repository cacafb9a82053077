/*
 * Converts TSQLTimeStamp records to and from TDateTime and text, and orders them. Text is tried in
 * a strict ISO form first, then through TryStrToDateTime and DateTimeToSQLTimeStamp. Writing text
 * goes through SQLTimeStampToDateTime, so a record that is no valid date raises there too.
 * Fractions counts milliseconds throughout.
 */
#include "platform/base/rtlSqlTimeStamp.h"

#include <cstddef>
#include <string_view>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

bool IsBlank(const TSQLTimeStamp& AValue) {
  return AValue == TSQLTimeStamp{};
}

// Prints the raw fields without padding, because the record it describes in the error message may
// not be a date that FormatDateTime could take.
std::string FieldsText(const TSQLTimeStamp& AValue) {
  return std::to_string(AValue.Year) + "-" + std::to_string(AValue.Month) + "-" +
         std::to_string(AValue.Day) + " " + std::to_string(AValue.Hour) + ":" +
         std::to_string(AValue.Minute) + ":" + std::to_string(AValue.Second) + "." +
         std::to_string(AValue.Fractions);
}

// Reads exactly ACount decimal digits at APos.
bool ReadDigits(std::string_view AText, size_t& APos, size_t ACount, int& AResult) {
  // APos must not lie past the end, or the unsigned subtraction would wrap; the callers step only
  // over a character they have seen. On failure APos and AResult stay unchanged.
  if (AText.size() - APos < ACount)
    return false;
  int value = 0;
  for (size_t i = 0; i < ACount; ++i) {
    const char c = AText[APos + i];
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  APos += ACount;
  AResult = value;
  return true;
}

// When the digits fail, APos has already moved past the separator, so a caller has to give up
// rather than try another form from there.
bool ReadSeparatedDigits(std::string_view AText, size_t& APos, char ASeparator, int& AResult) {
  if (APos >= AText.size() || AText[APos] != ASeparator)
    return false;
  ++APos;
  return ReadDigits(AText, APos, 2, AResult);
}

// "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]", where zzz is a fraction of a second of 1 to 3 digits.
bool TryParseIso(std::string_view AText, TSQLTimeStamp& AResult) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadDigits(AText, pos, 4, year) || !ReadSeparatedDigits(AText, pos, '-', month) ||
      !ReadSeparatedDigits(AText, pos, '-', day))
    return false;
  if (pos < AText.size()) {
    if (AText[pos] != ' ')
      return false;
    ++pos;
    if (!ReadDigits(AText, pos, 2, hour) || !ReadSeparatedDigits(AText, pos, ':', minute))
      return false;
    // Seconds may be missing only when the text ends after the minutes; anything other than a
    // colon there fails.
    if (pos < AText.size() && !ReadSeparatedDigits(AText, pos, ':', second))
      return false;
    if (pos < AText.size()) {
      if (AText[pos] != '.')
        return false;
      ++pos;
      // Counts all the remaining characters, so trailing text fails as too long or as a non-digit,
      // and no separate check for the end is needed.
      const size_t digits = AText.size() - pos;
      if (digits < 1 || digits > 3 || !ReadDigits(AText, pos, digits, msec))
        return false;
      // Scales a short fraction to milliseconds: ".5" reads 5 and becomes 500, ".25" becomes 250.
      for (size_t i = digits; i < 3; ++i)
        msec *= 10;
    }
  }
  // The encoded value is thrown away; the calls only check the ranges. AResult is written after
  // both succeed, so a failed parse leaves it as it was.
  TDateTime probe = 0;
  if (!TryEncodeDate(year, month, day, probe) || !TryEncodeTime(hour, minute, second, msec, probe))
    return false;
  AResult = {static_cast<uint16_t>(year),   static_cast<uint16_t>(month),
             static_cast<uint16_t>(day),    static_cast<uint16_t>(hour),
             static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
             static_cast<uint32_t>(msec)};
  return true;
}

// Strips spaces only. Text with tabs around it fails the strict form and is left to
// TryStrToDateTime, which strips them itself.
std::string_view TrimBlanks(std::string_view AText) {
  const size_t first = AText.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return {};
  return AText.substr(first, AText.find_last_not_of(' ') - first + 1);
}

template <typename T>
int Compare3(T A, T B) {
  return A < B ? -1 : (A > B ? 1 : 0);
}

}  // namespace

// Compares from the year down to the fraction, and the first field that differs decides. Nothing
// is converted, so records that are not valid dates can be ordered as well.
int CompareSQLTimeStamp(const TSQLTimeStamp& A, const TSQLTimeStamp& B) {
  if (int r = Compare3(A.Year, B.Year)) return r;
  if (int r = Compare3(A.Month, B.Month)) return r;
  if (int r = Compare3(A.Day, B.Day)) return r;
  if (int r = Compare3(A.Hour, B.Hour)) return r;
  if (int r = Compare3(A.Minute, B.Minute)) return r;
  if (int r = Compare3(A.Second, B.Second)) return r;
  return Compare3(A.Fractions, B.Fractions);
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& AValue) {
  // A blank record has no valid date to encode, so it is given the value 0 instead of raising. The
  // way back does not restore it, as DateTimeToSQLTimeStamp returns only years from 1 to 9999.
  if (IsBlank(AValue))
    return 0;
  TDateTime result = 0;
  // Fractions is checked before the narrowing to int, so that a huge count cannot wrap to a valid one.
  if (AValue.Fractions >= 1000 ||
      !TryEncodeDateTime(AValue.Year, AValue.Month, AValue.Day, AValue.Hour, AValue.Minute,
                         AValue.Second, static_cast<int>(AValue.Fractions), result))
    throw EConvertError("Invalid SQL time stamp " + FieldsText(AValue));
  return result;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime AValue) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
  // Outside the years 1..9999 the record would hold a truncated or all-zero date that reads back as
  // a different instant.
  if (year < 1 || year > 9999)
    throw EConvertError("Date outside the years 1 to 9999 cannot be an SQL time stamp");
  return {static_cast<uint16_t>(year),   static_cast<uint16_t>(month),
          static_cast<uint16_t>(day),    static_cast<uint16_t>(hour),
          static_cast<uint16_t>(minute), static_cast<uint16_t>(second),
          static_cast<uint32_t>(msec)};
}

std::string SQLTimeStampToStr(const TSQLTimeStamp& AValue, const TFormatSettings& ASettings) {
  return FormatDateTime(ASettings.ShortDateFormat + " " + ASettings.LongTimeFormat,
                        SQLTimeStampToDateTime(AValue), ASettings);
}

bool TryStrToSQLTimeStamp(const std::string& AText, TSQLTimeStamp& AResult,
                          const TFormatSettings& ASettings) {
  // The strict form fills the fields straight from the digits. A text such as "2024-1-2" fails its
  // two-digit rule but is still accepted by the ISO scan in TryStrToDateTime.
  if (TryParseIso(TrimBlanks(AText), AResult))
    return true;
  TDateTime value = 0;
  if (!TryStrToDateTime(AText, value, ASettings))
    return false;
  // A text can be a valid TDateTime and still have a year the record does not take; the exception
  // becomes false, as a Try function promises.
  try {
    AResult = DateTimeToSQLTimeStamp(value);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

}  // namespace rtl
