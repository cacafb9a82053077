// FormatDateTime: a format is compiled into items (nested formats expanded, separators resolved),
// then applied to a value decoded once.
#include "platform/base/rtlDateTimeFormat.h"

#include <charconv>
#include <cstdint>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"

namespace rtl {

// One step of a compiled format. Compile appends the steps in output order and AppendItems runs
// them in turn; "hh:nn" becomes an hour with two digits, a literal holding the time separator and
// a minute with two digits.
struct TCompiledDateTimeFormat::TItem {
  enum TOp : uint8_t {
    opLiteral,
    opDay,
    opShortDayName,
    opLongDayName,
    opMonth,
    opShortMonthName,
    opLongMonthName,
    opYear,
    opHour,
    opMinute,
    opSecond,
    opMSec,
    opAmPm,          // Text before noon, Text2 from noon on
    opAmPmSettings,  // TimeAMString / TimePMString
    opSkipUnlessTime,
  };
  TOp Op = opLiteral;
  int Digits = 1;         // minimum digits of a number; opYear: 2 or 4
  bool Hour12 = false;    // opHour: a 12-hour clock (an am/pm marker follows)
  size_t Skip = 0;        // opSkipUnlessTime: items to skip when the time is midnight
  std::string Text;
  std::string Text2;
};

namespace {

using TItem = TCompiledDateTimeFormat::TItem;

// Nested formats ("c", "ddddd", ...) expand two levels deep; deeper ones show nothing, which also
// ends a format that names itself.
constexpr int kMaxNesting = 2;

// Changes ASCII letters only and ignores the locale, so format tokens mean the same everywhere.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// APrefix must be in upper case, since only the text is folded. APos must not exceed the text's
// length, or the unsigned subtraction would wrap.
bool StartsWithNoCase(std::string_view AText, size_t APos, std::string_view APrefix) {
  if (AText.size() - APos < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i)
    if (Upper(AText[APos + i]) != APrefix[i]) return false;
  return true;
}

// The length of an am/pm marker at APos ("AM/PM", "A/P", "AMPM", any case), or 0.
size_t AmPmMarkerAt(std::string_view AFormat, size_t APos) {
  // The length also tells Compile which form it met: 5 and 3 carry their own texts, while 4 takes
  // them from the settings.
  if (StartsWithNoCase(AFormat, APos, "AM/PM")) return 5;
  if (StartsWithNoCase(AFormat, APos, "A/P")) return 3;
  if (StartsWithNoCase(AFormat, APos, "AMPM")) return 4;
  return 0;
}

// An hour uses the 12-hour clock when the first "a" after it (outside quotes and before the next
// hour) starts an am/pm marker.
bool TwelveHourAfter(std::string_view AFormat, size_t APos) {
  // Only this format string is searched, so a marker inside a nested format does not affect an
  // hour outside it. In "h 'at' a/p" the quoted "a" is passed over and the marker is found.
  char quote = 0;
  for (size_t p = APos; p < AFormat.size(); ++p) {
    const char c = AFormat[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == 'a' || c == 'A') {
      return AmPmMarkerAt(AFormat, p) != 0;
    } else if (c == 'h' || c == 'H') {
      return false;
    }
  }
  return false;
}

void AddLiteral(std::vector<TItem>& AItems, std::string_view AText) {
  // Neighbouring literals share one item, which leaves fewer steps to run for each value.
  if (AItems.empty() || AItems.back().Op != TItem::opLiteral) AItems.emplace_back();
  AItems.back().Text.append(AText);
}

void AddOp(std::vector<TItem>& AItems, TItem::TOp AOp, int ADigits = 1) {
  TItem& item = AItems.emplace_back();
  item.Op = AOp;
  item.Digits = ADigits;
}

// Translates one format level from left to right. Separators are copied from ASettings here, while
// day names, month names and the am/pm strings of the settings are looked up later by AppendItems.
void Compile(std::vector<TItem>& AItems, std::string_view AFormat, const TFormatSettings& ASettings,
             int ALevel) {
  // Holds the last letter token of this level, so a nested format starts afresh. Separators and
  // quoted text leave it alone, which lets "hh:mm" still read as minutes.
  char lastToken = ' ';
  size_t i = 0;
  auto nested = [&](const std::string& AInner) {
    if (ALevel < kMaxNesting) Compile(AItems, AInner, ASettings, ALevel + 1);
  };
  while (i < AFormat.size()) {
    const char starter = AFormat[i];
    char token = Upper(starter);
    if (token >= 'A' && token <= 'Z') {
      // The token is stored as N, so only the first "m" after an hour means minutes: in "h:m m"
      // the second one is the month.
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    // Runs count characters equal to the first one, case included, as Delphi does.
    size_t count = 1;
    while (i + count < AFormat.size() && AFormat[i + count] == starter) ++count;
    switch (token) {
      case 'Y':
        // A single "y" also gives two digits, and three or more give four.
        AddOp(AItems, TItem::opYear, count <= 2 ? 2 : 4);
        break;
      case 'M':
        if (count <= 2)
          AddOp(AItems, TItem::opMonth, static_cast<int>(count));
        else
          AddOp(AItems, count == 3 ? TItem::opShortMonthName : TItem::opLongMonthName);
        break;
      case 'D':
        if (count <= 2)
          AddOp(AItems, TItem::opDay, static_cast<int>(count));
        else if (count == 3)
          AddOp(AItems, TItem::opShortDayName);
        else if (count == 4)
          AddOp(AItems, TItem::opLongDayName);
        else
          nested(count == 5 ? ASettings.ShortDateFormat : ASettings.LongDateFormat);
        break;
      case 'H': {
        TItem& item = AItems.emplace_back();
        item.Op = TItem::opHour;
        item.Digits = count >= 2 ? 2 : 1;
        // The search starts behind the whole run, because another "h" would end it at once.
        item.Hour12 = TwelveHourAfter(AFormat, i + count);
        break;
      }
      case 'N':
        AddOp(AItems, TItem::opMinute, count >= 2 ? 2 : 1);
        break;
      case 'S':
        AddOp(AItems, TItem::opSecond, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        // These are whole milliseconds, not a decimal fraction: 5 ms shows as "5" for "z" and as
        // "005" for "zzz".
        AddOp(AItems, TItem::opMSec, count >= 3 ? 3 : static_cast<int>(count));
        break;
      case 'T':
        nested(count == 1 ? ASettings.ShortTimeFormat : ASettings.LongTimeFormat);
        break;
      case 'C': {
        // Without this test a "c" at the deepest level would still add the guard and its blank
        // although both nested formats show nothing.
        if (ALevel >= kMaxNesting) break;
        nested(ASettings.ShortDateFormat);
        // The guard is remembered by index, since appending the time items may move the vector's
        // storage.
        const size_t guard = AItems.size();
        AddOp(AItems, TItem::opSkipUnlessTime);
        AddLiteral(AItems, " ");
        nested(ASettings.LongTimeFormat);
        // The count is known only once the time items exist. With a long time format of "hh:nn:ss"
        // the blank, three numbers and two separators make it 6.
        AItems[guard].Skip = AItems.size() - guard - 1;
        break;
      }
      case 'A': {
        // The run length is replaced, as a marker such as "AM/PM" is not a run of one character.
        count = AmPmMarkerAt(AFormat, i);
        if (count == 5 || count == 3) {
          TItem& item = AItems.emplace_back();
          item.Op = TItem::opAmPm;
          // The texts are cut from the format itself, so its letter case carries over: "am/pm"
          // prints "am" or "pm".
          item.Text = AFormat.substr(i, count == 5 ? 2 : 1);
          item.Text2 = AFormat.substr(i + (count == 5 ? 3 : 2), count == 5 ? 2 : 1);
        } else if (count == 4) {
          AddOp(AItems, TItem::opAmPmSettings);
        } else if (StartsWithNoCase(AFormat, i, "AAAA")) {
          count = 4;
          AddOp(AItems, TItem::opLongDayName);
        } else if (StartsWithNoCase(AFormat, i, "AAA")) {
          count = 3;
          AddOp(AItems, TItem::opShortDayName);
        } else {
          count = 1;
          AddLiteral(AItems, AFormat.substr(i, 1));
        }
        break;
      }
      case '/':
        // One character is taken at a time, so "//" gives the separator twice.
        count = 1;
        AddLiteral(AItems, ASettings.DateSeparator);
        break;
      case ':':
        count = 1;
        AddLiteral(AItems, ASettings.TimeSeparator);
        break;
      case '"':
      case '\'': {
        // Quoted text without its closing quote runs to the end of the format.
        const size_t close = AFormat.find(starter, i + 1);
        const size_t end = close == std::string_view::npos ? AFormat.size() : close;
        AddLiteral(AItems, AFormat.substr(i + 1, end - i - 1));
        count = (close == std::string_view::npos ? end : close + 1) - i;
        break;
      }
      default:
        // Any other character, a run of the same one included, stands for itself.
        AddLiteral(AItems, AFormat.substr(i, count));
        break;
    }
    i += count;
  }
}

std::vector<TItem> CompileFormat(std::string_view AFormat, const TFormatSettings& ASettings) {
  std::vector<TItem> items;
  // An empty format works like "c": the short date, then the time unless it is midnight.
  Compile(items, AFormat.empty() ? std::string_view("c") : AFormat, ASettings, 0);
  return items;
}

void AppendNumber(std::string& AOut, int AValue, int AMinDigits) {
  char digits[12];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, AValue);
  (void)ec;  // 12 characters hold every int
  const int length = static_cast<int>(end - digits);
  // The width is a minimum and nothing is cut off: year 7 with 4 digits is "0007", and year 12000
  // keeps all five.
  if (AMinDigits > length) AOut.append(static_cast<size_t>(AMinDigits - length), '0');
  AOut.append(digits, end);
}

void AppendItems(std::string& AOut, const std::vector<TItem>& AItems, TDateTime AValue,
                 const TFormatSettings& ASettings) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  // Decoding comes before any output, so a value that raises EConvertError leaves AOut as it was.
  DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
  int weekDay = 0;  // 1 = Sunday, decoded when a name asks for it
  auto dayName = [&](const std::array<std::string, 7>& ANames) -> const std::string& {
    // DayOfWeek rounds the value just as DecodeDateTime does, so the name fits the printed date
    // even a hair below midnight.
    if (weekDay == 0) weekDay = DayOfWeek(AValue);
    return ANames[static_cast<size_t>(weekDay - 1)];
  };
  // Month 0 is a date before 0001-01-01: it has no name.
  auto monthName = [&](const std::array<std::string, 12>& ANames) {
    if (month >= 1 && month <= 12) AOut += ANames[static_cast<size_t>(month - 1)];
  };
  for (size_t i = 0; i < AItems.size(); ++i) {
    const TItem& item = AItems[i];
    switch (item.Op) {
      case TItem::opLiteral:
        AOut += item.Text;
        break;
      case TItem::opDay:
        AppendNumber(AOut, day, item.Digits);
        break;
      case TItem::opShortDayName:
        AOut += dayName(ASettings.ShortDayNames);
        break;
      case TItem::opLongDayName:
        AOut += dayName(ASettings.LongDayNames);
        break;
      case TItem::opMonth:
        AppendNumber(AOut, month, item.Digits);
        break;
      case TItem::opShortMonthName:
        monthName(ASettings.ShortMonthNames);
        break;
      case TItem::opLongMonthName:
        monthName(ASettings.LongMonthNames);
        break;
      case TItem::opYear:
        // The remainder drops the century, and the padding keeps two digits: 2005 gives "05".
        AppendNumber(AOut, item.Digits == 2 ? year % 100 : year, item.Digits);
        break;
      case TItem::opHour:
        // Hours 0 and 12 both show as 12 on the 12-hour clock, and 13 shows as 1.
        AppendNumber(AOut, item.Hour12 ? (hour % 12 == 0 ? 12 : hour % 12) : hour, item.Digits);
        break;
      case TItem::opMinute:
        AppendNumber(AOut, minute, item.Digits);
        break;
      case TItem::opSecond:
        AppendNumber(AOut, second, item.Digits);
        break;
      case TItem::opMSec:
        AppendNumber(AOut, msec, item.Digits);
        break;
      case TItem::opAmPm:
        AOut += hour < 12 ? item.Text : item.Text2;
        break;
      case TItem::opAmPmSettings:
        AOut += hour < 12 ? ASettings.TimeAMString : ASettings.TimePMString;
        break;
      case TItem::opSkipUnlessTime:
        // The test sees the rounded time, so less than half a millisecond after midnight still
        // counts as midnight. The loop's own increment then steps past the last skipped item.
        if (hour == 0 && minute == 0 && second == 0 && msec == 0) i += item.Skip;
        break;
    }
  }
}

}  // namespace

// The settings are needed twice: compiling resolves separators and nested formats, and AppendTo
// reads the names and am/pm strings from FSettings.
TCompiledDateTimeFormat::TCompiledDateTimeFormat(std::string_view AFormat,
                                                 const TFormatSettings& ASettings)
    : FItems(CompileFormat(AFormat, ASettings)), FSettings(ASettings) {}
// The copy, move and destroy members are defaulted here because TItem is a complete type only from
// its definition above.
TCompiledDateTimeFormat::TCompiledDateTimeFormat(const TCompiledDateTimeFormat&) = default;
TCompiledDateTimeFormat::TCompiledDateTimeFormat(TCompiledDateTimeFormat&&) noexcept = default;
TCompiledDateTimeFormat& TCompiledDateTimeFormat::operator=(const TCompiledDateTimeFormat&) =
    default;
TCompiledDateTimeFormat& TCompiledDateTimeFormat::operator=(TCompiledDateTimeFormat&&) noexcept =
    default;
TCompiledDateTimeFormat::~TCompiledDateTimeFormat() = default;

std::string TCompiledDateTimeFormat::Apply(TDateTime AValue) const {
  std::string result;
  AppendTo(result, AValue);
  return result;
}

// Adds to the end of AOut without clearing it, so a caller can build a longer text in one buffer.
void TCompiledDateTimeFormat::AppendTo(std::string& AOut, TDateTime AValue) const {
  AppendItems(AOut, FItems, AValue, FSettings);
}

std::string FormatDateTime(std::string_view AFormat, TDateTime AValue,
                           const TFormatSettings& ASettings) {
  std::string result;
  // The format is compiled again on each call; for many values with one format, a
  // TCompiledDateTimeFormat does that work once.
  AppendItems(result, CompileFormat(AFormat, ASettings), AValue, ASettings);
  return result;
}

std::string DateTimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime("c", AValue, ASettings);
}

std::string DateToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  return FormatDateTime("ddddd", AValue, ASettings);
}

std::string TimeToStr(TDateTime AValue, const TFormatSettings& ASettings) {
  // Unlike "c", this shows the time at midnight too.
  return FormatDateTime("tt", AValue, ASettings);
}

}  // namespace rtl
