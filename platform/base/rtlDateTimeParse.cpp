// TryStrToDateTime: the ISO form first, then a date in the order of the short date format with an
// optional time, then a time alone.
#include <array>
#include <string_view>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlDateTime.h"

namespace rtl {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

class TScanner {
 public:
  explicit TScanner(std::string_view AText) : FText(AText) {}

  bool AtEnd() const { return FPos >= FText.size(); }
  size_t Pos() const { return FPos; }
  void SetPos(size_t APos) { FPos = APos; }

  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
  }

  // Up to AMaxDigits decimal digits; ADigits receives how many were read.
  bool Number(int& AValue, int& ADigits, int AMaxDigits = 9) {
    AValue = 0;
    ADigits = 0;
    while (FPos < FText.size() && ADigits < AMaxDigits && FText[FPos] >= '0' && FText[FPos] <= '9') {
      AValue = AValue * 10 + (FText[FPos++] - '0');
      ++ADigits;
    }
    return ADigits > 0;
  }

  bool Number(int& AValue) {
    int digits = 0;
    return Number(AValue, digits);
  }

  // Consumes AWord when it comes next, ignoring ASCII case; an empty word never matches.
  bool Word(std::string_view AWord) {
    if (AWord.empty() || FText.size() - FPos < AWord.size()) return false;
    for (size_t i = 0; i < AWord.size(); ++i)
      if (Upper(FText[FPos + i]) != Upper(AWord[i])) return false;
    FPos += AWord.size();
    return true;
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

enum TDatePart { dpMonth, dpDay, dpYear };

// The order of day, month and year in AFormat by their first letters outside quotes; parts the
// format does not name follow in the order month, day, year.
std::array<TDatePart, 3> DateOrder(std::string_view AFormat) {
  std::array<TDatePart, 3> order{};
  size_t count = 0;
  auto add = [&](TDatePart APart) {
    for (size_t i = 0; i < count; ++i)
      if (order[i] == APart) return;
    order[count++] = APart;
  };
  char quote = 0;
  for (char c : AFormat) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (Upper(c) == 'M') {
      add(dpMonth);
    } else if (Upper(c) == 'D') {
      add(dpDay);
    } else if (Upper(c) == 'Y') {
      add(dpYear);
    }
  }
  add(dpMonth);
  add(dpDay);
  add(dpYear);
  return order;
}

int CurrentYear() {
  int year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  return year;
}

// A year of one or two digits falls in the window of 100 years that ends AWindow years from now.
int WindowYear(int AYear, int AWindow) {
  const int centuryBase = CurrentYear() - AWindow;
  int year = AYear + centuryBase / 100 * 100;
  if (AWindow > 0 && year < centuryBase) year += 100;
  return year;
}

bool ScanDate(TScanner& AScanner, const TFormatSettings& ASettings, TDateTime& AResult) {
  int values[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int parts = 0;
  AScanner.SkipBlanks();
  if (!AScanner.Number(values[0], digits[0])) return false;
  for (parts = 1; parts < 3; ++parts) {
    const size_t before = AScanner.Pos();
    AScanner.SkipBlanks();
    if (!AScanner.Word(ASettings.DateSeparator)) {
      AScanner.SetPos(before);
      break;
    }
    AScanner.SkipBlanks();
    if (!AScanner.Number(values[parts], digits[parts])) return false;
  }
  if (parts < 2) return false;
  const std::array<TDatePart, 3> fullOrder = DateOrder(ASettings.ShortDateFormat);
  // Two numbers are month and day of the current year, in the format's order.
  std::array<TDatePart, 3> order = fullOrder;
  if (parts == 2) {
    size_t n = 0;
    for (TDatePart part : fullOrder)
      if (part != dpYear) order[n++] = part;
  }
  int year = 0, month = 0, day = 0;
  int yearDigits = 4;
  for (int i = 0; i < parts; ++i) {
    switch (order[static_cast<size_t>(i)]) {
      case dpMonth:
        month = values[i];
        break;
      case dpDay:
        day = values[i];
        break;
      case dpYear:
        year = values[i];
        yearDigits = digits[i];
        break;
    }
  }
  if (parts == 2)
    year = CurrentYear();
  else if (yearDigits <= 2)
    year = WindowYear(year, ASettings.TwoDigitYearCenturyWindow);
  return TryEncodeDate(year, month, day, AResult);
}

// -1 when no marker comes next, 0 for AM, 1 for PM.
int ScanAmPm(TScanner& AScanner, const TFormatSettings& ASettings) {
  if (AScanner.Word(ASettings.TimeAMString)) return 0;
  if (AScanner.Word(ASettings.TimePMString)) return 1;
  if (AScanner.Word("AM")) return 0;
  if (AScanner.Word("PM")) return 1;
  return -1;
}

// Up to three digits of a fraction of a second as milliseconds; further digits are cut off.
bool ScanMilliseconds(TScanner& AScanner, int& AMSec) {
  int value = 0, digits = 0;
  if (!AScanner.Number(value, digits)) return false;
  int scale = 1;
  for (int i = digits; i < 9; ++i) scale *= 10;
  AMSec = value * scale / 1000000;
  return true;
}

bool ScanTime(TScanner& AScanner, const TFormatSettings& ASettings, TDateTime& AResult) {
  AScanner.SkipBlanks();
  int ampm = ScanAmPm(AScanner, ASettings);
  if (ampm >= 0) AScanner.SkipBlanks();
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!AScanner.Number(hour)) return false;
  const bool haveMinutes = AScanner.Word(ASettings.TimeSeparator);
  if (haveMinutes) {
    if (!AScanner.Number(minute)) return false;
    if (AScanner.Word(ASettings.TimeSeparator)) {
      if (!AScanner.Number(second)) return false;
      if ((AScanner.Word(ASettings.DecimalSeparator) || AScanner.Word(".")) &&
          !ScanMilliseconds(AScanner, msec))
        return false;
    }
  }
  AScanner.SkipBlanks();
  if (ampm < 0) ampm = ScanAmPm(AScanner, ASettings);
  // An hour alone is a time only with a marker ("5 PM").
  if (!haveMinutes && ampm < 0) return false;
  if (ampm >= 0) {
    if (hour > 12) return false;
    if (ampm == 0 && hour == 12) hour = 0;
    if (ampm == 1 && hour < 12) hour += 12;
  }
  AScanner.SkipBlanks();
  return TryEncodeTime(hour, minute, second, msec, AResult);
}

// "yyyy-mm-dd", optionally followed by "T" or a blank and "hh:nn[:ss[.zzz]]".
bool ScanIso(std::string_view AText, TDateTime& AResult) {
  TScanner scanner(AText);
  int year = 0, month = 0, day = 0, digits = 0;
  if (!scanner.Number(year, digits, 4) || digits != 4 || !scanner.Word("-")) return false;
  if (!scanner.Number(month, digits, 2) || !scanner.Word("-")) return false;
  if (!scanner.Number(day, digits, 2)) return false;
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!scanner.AtEnd()) {
    if (!scanner.Word("T") && !scanner.Word(" ")) return false;
    if (!scanner.Number(hour, digits, 2) || !scanner.Word(":") ||
        !scanner.Number(minute, digits, 2))
      return false;
    if (scanner.Word(":")) {
      if (!scanner.Number(second, digits, 2)) return false;
      if (scanner.Word(".") && !ScanMilliseconds(scanner, msec)) return false;
    }
    if (!scanner.AtEnd()) return false;
  }
  return TryEncodeDateTime(year, month, day, hour, minute, second, msec, AResult);
}

// Adds a time of day to a date by the negative-date rule: the time counts forward from the date.
TDateTime Combine(TDateTime ADate, TDateTime ATime) { return ADate < 0 ? ADate - ATime : ADate + ATime; }

}  // namespace

bool TryStrToDateTime(std::string_view AText, TDateTime& AResult, const TFormatSettings& ASettings) {
  size_t first = AText.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::string_view text = AText.substr(first, AText.find_last_not_of(" \t") - first + 1);
  if (ScanIso(text, AResult)) return true;
  TScanner scanner(text);
  TDateTime date = 0;
  if (ScanDate(scanner, ASettings, date)) {
    scanner.SkipBlanks();
    if (scanner.AtEnd()) {
      AResult = date;
      return true;
    }
    TDateTime time = 0;
    if (ScanTime(scanner, ASettings, time) && scanner.AtEnd()) {
      AResult = Combine(date, time);
      return true;
    }
  }
  TScanner timeOnly(text);
  TDateTime time = 0;
  if (ScanTime(timeOnly, ASettings, time) && timeOnly.AtEnd()) {
    AResult = time;
    return true;
  }
  return false;
}

}  // namespace rtl
