/*
 * Converts dates, times and byte strings between their SQL text and the program's own types.
 * Writing goes through two shared formatters for the date and the time part. Reading goes through
 * small parsers that each take a position and move it past what they accept, filling one
 * TSqlDateTimeParts that is then turned into a TDateTime or a timestamp. Malformed text is
 * reported by a false result rather than an exception, and the output may then be partly filled.
 */
#include "platform/db/rtlDBValueText.h"

#include <cstdio>

namespace rtl {

namespace {

std::string DateText(int AYear, int AMonth, int ADay) {
  char buffer[48];  // room for any int, so nothing is ever cut
  // Zero padding keeps the width fixed for years up to 9999: year 33 is written as "0033".
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", AYear, AMonth, ADay);
  return buffer;
}

std::string TimeText(int AHour, int AMin, int ASec, int AMSec) {
  char buffer[48];  // room for any int, so nothing is ever cut
  // Milliseconds appear only when present: 9:05:07 gives "09:05:07", and with 40 ms
  // "09:05:07.040".
  if (AMSec == 0) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", AHour, AMin, ASec);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", AHour, AMin, ASec, AMSec);
  }
  return buffer;
}

// Reads exactly ACount digits at APos.
bool Digits(std::string_view AText, size_t& APos, int ACount, int& AValue) {
  if (APos + ACount > AText.size()) return false;
  AValue = 0;
  for (int i = 0; i < ACount; ++i) {
    const char c = AText[APos + i];
    if (c < '0' || c > '9') return false;
    AValue = AValue * 10 + (c - '0');
  }
  // The position moves only when all the digits were read; after a failure AValue may hold part of
  // the number.
  APos += ACount;
  return true;
}

bool Expect(std::string_view AText, size_t& APos, char AChar) {
  if (APos >= AText.size() || AText[APos] != AChar) return false;
  ++APos;
  return true;
}

bool ParseTime(std::string_view AText, size_t& APos, TSqlDateTimeParts& AResult) {
  if (!Digits(AText, APos, 2, AResult.Hour) || !Expect(AText, APos, ':') ||
      !Digits(AText, APos, 2, AResult.Minute)) {
    return false;
  }
  // Seconds are optional, so "12:30" is a whole time, and a fraction is accepted only after
  // seconds.
  if (APos < AText.size() && AText[APos] == ':') {
    ++APos;
    if (!Digits(AText, APos, 2, AResult.Second)) return false;
    if (APos < AText.size() && AText[APos] == '.') {
      ++APos;
      int scale = 100, digits = 0;
      while (APos < AText.size() && AText[APos] >= '0' && AText[APos] <= '9') {
        // The scale falls 100, 10, 1, 0, so digits past the third are read but add nothing: ".5"
        // gives 500 and ".1239" gives 123.
        AResult.MSec += (AText[APos] - '0') * scale;
        scale /= 10;
        ++APos;
        ++digits;
      }
      // A point without digits, as in "12:30:05.", is refused.
      if (digits == 0) return false;
    }
  }
  // Two digits can give up to 99, so the ranges are checked here; "24:00" and a second of 60 are
  // refused.
  return AResult.Hour < 24 && AResult.Minute < 60 && AResult.Second < 60;
}

bool ParseZone(std::string_view AText, size_t& APos) {
  // Both callers end with this function, so it also refuses leftover text. An offset is checked
  // for form but not applied: the time stays as written.
  if (APos == AText.size()) return true;
  if (AText[APos] == 'Z' && APos + 1 == AText.size()) return true;
  if (AText[APos] != '+' && AText[APos] != '-') return false;
  ++APos;
  int part = 0;
  if (!Digits(AText, APos, 2, part)) return false;
  // Takes further digit pairs with or without a colon, so "+02", "+0230" and "+05:30:15" pass,
  // while "+02:" fails for want of digits.
  while (APos < AText.size()) {
    if (AText[APos] == ':') ++APos;
    if (!Digits(AText, APos, 2, part)) return false;
  }
  return true;
}

}  // namespace

std::string SqlDateText(TDateTime AValue) {
  int y, m, d;
  DecodeDate(AValue, y, m, d);
  return DateText(y, m, d);
}

std::string SqlTimeText(TDateTime AValue) {
  int h, n, s, ms;
  DecodeTime(AValue, h, n, s, ms);
  return TimeText(h, n, s, ms);
}

std::string SqlDateTimeText(TDateTime AValue) {
  int y, m, d, h, n, s, ms;
  DecodeDateTime(AValue, y, m, d, h, n, s, ms);
  return DateText(y, m, d) + " " + TimeText(h, n, s, ms);
}

std::string SqlTimeStampText(const TSQLTimeStamp& AValue) {
  // Fractions is taken as a count of milliseconds.
  return DateText(AValue.Year, AValue.Month, AValue.Day) + " " +
         TimeText(AValue.Hour, AValue.Minute, AValue.Second, static_cast<int>(AValue.Fractions));
}

bool TryParseSqlDateTime(std::string_view AText, TSqlDateTimeParts& AResult) {
  // The reset is needed because ParseTime adds the fraction digits onto MSec.
  AResult = TSqlDateTimeParts{};
  size_t pos = 0;
  // A colon in third place marks a time without a date, as in "12:30"; a date has a year digit
  // there. HasDate then stays false.
  if (AText.size() >= 5 && AText[2] == ':') {
    if (!ParseTime(AText, pos, AResult)) return false;
    return ParseZone(AText, pos);
  }
  if (!Digits(AText, pos, 4, AResult.Year) || !Expect(AText, pos, '-') ||
      !Digits(AText, pos, 2, AResult.Month) || !Expect(AText, pos, '-') ||
      !Digits(AText, pos, 2, AResult.Day)) {
    return false;
  }
  TDateTime check;
  // Only the verdict matters, and the encoded value is dropped: "2023-02-30" has the right form
  // but is refused here.
  if (!TryEncodeDate(AResult.Year, AResult.Month, AResult.Day, check)) return false;
  AResult.HasDate = true;
  // The time part is optional, but once a blank or "T" is there a valid time must follow.
  if (pos < AText.size() && (AText[pos] == ' ' || AText[pos] == 'T')) {
    ++pos;
    if (!ParseTime(AText, pos, AResult)) return false;
  }
  return ParseZone(AText, pos);
}

TDateTime SqlPartsToDateTime(const TSqlDateTimeParts& AParts) {
  const TDateTime time = EncodeTime(AParts.Hour, AParts.Minute, AParts.Second, AParts.MSec);
  if (!AParts.HasDate) return time;
  return EncodeDateTime(AParts.Year, AParts.Month, AParts.Day, AParts.Hour, AParts.Minute,
                        AParts.Second, AParts.MSec);
}

TSQLTimeStamp SqlPartsToTimeStamp(const TSqlDateTimeParts& AParts) {
  TSQLTimeStamp result;
  // A time without a date is placed on 1899-12-30, so "12:30" becomes 1899-12-30 12:30:00.
  result.Year = static_cast<uint16_t>(AParts.HasDate ? AParts.Year : 1899);
  result.Month = static_cast<uint16_t>(AParts.HasDate ? AParts.Month : 12);
  result.Day = static_cast<uint16_t>(AParts.HasDate ? AParts.Day : 30);
  result.Hour = static_cast<uint16_t>(AParts.Hour);
  result.Minute = static_cast<uint16_t>(AParts.Minute);
  result.Second = static_cast<uint16_t>(AParts.Second);
  result.Fractions = static_cast<uint32_t>(AParts.MSec);
  return result;
}

bool TryDecodeHexBytes(std::string_view AText, std::string& AResult) {
  // The text needs the "\x" prefix and an even length, as two digits make a byte; "\x" alone is
  // valid and gives an empty string.
  if (AText.size() < 2 || AText[0] != '\\' || AText[1] != 'x' || AText.size() % 2 != 0) {
    return false;
  }
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  AResult.clear();
  for (size_t i = 2; i < AText.size(); i += 2) {
    const int hi = nibble(AText[i]), lo = nibble(AText[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "\x4a6F" the pairs give 4*16+10 = 74 and 6*16+15 = 111, the bytes "Jo". A bad digit
    // further on leaves the bytes decoded so far in AResult.
    AResult += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

}  // namespace rtl
