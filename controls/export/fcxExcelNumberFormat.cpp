/*
 * Translates Delphi-style display formats into Excel number format codes. A numeric format that
 * begins with '#' is copied as a picture, other numeric formats are searched for a printf-like
 * conversion, and date-time pictures are walked letter by letter, recursing into the regional date
 * and time formats. ExcelLiteral is the step they share: it quotes text so that Excel shows it
 * instead of reading it as codes. No state is kept between calls; separators, currency and
 * regional pictures come from ASettings.
 */
#include "controls/export/fcxExcelNumberFormat.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// A literal text in Excel's form: quoted, with quotes inside doubled away as Excel cannot escape
// them inside quotes.
std::string ExcelLiteral(const std::string& AText) {
  // Empty text gives nothing rather than a pair of quotes, so callers can append the result
  // without a check.
  if (AText.empty()) return {};
  std::string LResult = "\"";
  for (char C : AText) {
    if (C == '"') {
      // Closes the quoted run, adds a backslash-escaped quote and opens a new run: 5" becomes
      // "5"\""".
      LResult += "\"\\\"\"";
      continue;
    }
    LResult += C;
  }
  return LResult + "\"";
}

std::string ExcelDecimals(int ADecimals) {
  return ADecimals > 0 ? "." + std::string(static_cast<size_t>(ADecimals), '0') : std::string();
}

// One printf-like conversion of Delphi's Format ("%[index:][-][width][.prec]type"); false when
// the text holds none.
struct TExcelConversion {
  // Start is the position of the '%' and End is one past the type letter, so the text before Start
  // and from End on is the literal text around the number.
  size_t Start = 0;
  size_t End = 0;
  char Type = 0;
  // -1 means that no precision was given, which differs from 0: "%f" gives "0.00" while "%.0f"
  // gives "0".
  int Precision = -1;
};

bool FindExcelConversion(const std::string& AText, TExcelConversion& AConversion) {
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText[I] != '%') continue;
    // A "%%" is skipped as a pair, so "%%d" holds no conversion.
    if (I + 1 < AText.size() && AText[I + 1] == '%') {
      ++I;
      continue;
    }
    size_t J = I + 1;
    // Index, alignment and width are passed over and not kept, as they have no part in the
    // resulting code: "%-8.2f" gives the same as "%.2f".
    while (J < AText.size() && (std::isdigit(static_cast<unsigned char>(AText[J])) ||
                                AText[J] == ':' || AText[J] == '-' || AText[J] == '*'))
      ++J;
    int LPrecision = -1;
    if (J < AText.size() && AText[J] == '.') {
      LPrecision = 0;
      // The cap applies at each digit, so a long run of digits cannot overflow the int: "%.50f"
      // goes 5, then 50 cut to 30.
      for (++J; J < AText.size() && std::isdigit(static_cast<unsigned char>(AText[J])); ++J)
        LPrecision = std::min(LPrecision * 10 + (AText[J] - '0'), 30);
    }
    // The text ended before a type letter, so there is no conversion and the caller falls back to
    // "General".
    if (J >= AText.size()) return false;
    AConversion = {I, J + 1, static_cast<char>(std::tolower(static_cast<unsigned char>(AText[J]))),
                   LPrecision};
    return true;
  }
  return false;
}

// Literal text around a conversion, "%%" read as a percent sign.
std::string ExcelLiteralOfFormatText(const std::string& AText) {
  std::string LText;
  for (size_t I = 0; I < AText.size(); ++I) {
    LText += AText[I];
    // The first '%' has been added already; skipping the second turns "%%" into one sign.
    if (AText[I] == '%' && I + 1 < AText.size() && AText[I + 1] == '%') ++I;
  }
  return ExcelLiteral(LText);
}

std::string ExcelCurrency(const std::string& ANumber, const rtl::TFormatSettings& ASettings) {
  const std::string LSign = ExcelLiteral(ASettings.CurrencyString);
  // The placement follows Delphi's CurrencyFormat: with the string "kr" and format 3, "#,##0.00"
  // becomes #,##0.00 "kr".
  switch (ASettings.CurrencyFormat) {
    case 1: return ANumber + LSign;
    case 2: return LSign + " " + ANumber;
    case 3: return ANumber + " " + LSign;
    default: return LSign + ANumber;
  }
}

// A Delphi number picture: the same digits, separators and sections as Excel's; single-quoted
// literals become double-quoted ones.
std::string ExcelNumberPicture(const std::string& APicture) {
  std::string LResult;
  for (size_t I = 0; I < APicture.size(); ++I) {
    const char C = APicture[I];
    if (C == '\'' || C == '"') {
      const size_t LEnd = APicture.find(C, I + 1);
      // A quote that is never closed takes the rest of the picture as its literal.
      const size_t LStop = LEnd == std::string::npos ? APicture.size() : LEnd;
      LResult += ExcelLiteral(APicture.substr(I + 1, LStop - I - 1));
      // Stops on the closing quote; the loop's own increment steps over it.
      I = LStop;
      continue;
    }
    LResult += C;
  }
  return LResult;
}

std::string ExcelPrintfFormat(const std::string& AFormatStr, const rtl::TFormatSettings& ASettings) {
  TExcelConversion LConversion;
  // Example: "Total: %d%%" splits into "Total: ", the conversion and "%%", and gives "Total:
  // "0"%".
  if (!FindExcelConversion(AFormatStr, LConversion)) return "General";
  const int P = LConversion.Precision;
  std::string LNumber;
  switch (LConversion.Type) {
    case 'd':
    case 'u': LNumber = "0"; break;
    case 'f': LNumber = "0" + ExcelDecimals(P < 0 ? 2 : P); break;
    case 'n': LNumber = "#,##0" + ExcelDecimals(P < 0 ? 2 : P); break;
    case 'm':
      LNumber = ExcelCurrency("#,##0" + ExcelDecimals(P < 0 ? ASettings.CurrencyDecimals : P),
                              ASettings);
      break;
    // Delphi's precision for 'e' counts the digit before the point as well, so one is taken off:
    // "%.3e" gives "0.00E+00". The default of 15 digits leaves 14 decimals.
    case 'e': LNumber = "0" + ExcelDecimals(P < 0 ? 14 : std::max(P - 1, 0)) + "E+00"; break;
    default: return "General";
  }
  return ExcelLiteralOfFormatText(AFormatStr.substr(0, LConversion.Start)) + LNumber +
         ExcelLiteralOfFormatText(AFormatStr.substr(LConversion.End));
}

bool ExcelStartsWith(const std::string& AText, size_t APos, const char* APrefix) {
  // Only AText is lowered, so APrefix must be given in lower case.
  for (size_t I = 0; APrefix[I] != 0; ++I)
    if (APos + I >= AText.size() ||
        std::tolower(static_cast<unsigned char>(AText[APos + I])) != APrefix[I])
      return false;
  return true;
}

// The run of one letter (either case) at APos.
size_t ExcelRun(const std::string& AText, size_t APos) {
  // APos must lie inside the text. The result is then at least 1, which lets ExcelDateTime advance
  // by it.
  const int C = std::tolower(static_cast<unsigned char>(AText[APos]));
  size_t N = 0;
  while (APos + N < AText.size() &&
         std::tolower(static_cast<unsigned char>(AText[APos + N])) == C)
    ++N;
  return N;
}

// Excel's own separators stand unquoted, so that it still reads the minutes between them.
std::string ExcelSeparator(const std::string& ASeparator) {
  if (ASeparator.size() == 1 && std::string_view("/:-. ,").find(ASeparator[0]) != std::string_view::npos)
    return ASeparator;
  return ExcelLiteral(ASeparator);
}

std::string ExcelDateTime(const std::string& APicture, const rtl::TFormatSettings& ASettings,
                          int ADepth) {
  // The regional formats may themselves hold "c", "ddddd" or "t" and so refer back to themselves.
  // Depths 0 to 3 are translated and anything deeper adds nothing, which ends such a loop.
  if (ADepth > 3) return {};
  std::string R;
  for (size_t I = 0; I < APicture.size();) {
    const char C = APicture[I];
    const char L = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (C == '\'' || C == '"') {
      const size_t LEnd = APicture.find(C, I + 1);
      const size_t LStop = LEnd == std::string::npos ? APicture.size() : LEnd;
      R += ExcelLiteral(APicture.substr(I + 1, LStop - I - 1));
      I = LStop + 1;
    } else if (ExcelStartsWith(APicture, I, "am/pm") || ExcelStartsWith(APicture, I, "ampm")) {
      // Tested before the single letters; otherwise the 'm' of "am/pm" would be taken for a month
      // or minute code.
      R += "AM/PM";
      I += ExcelStartsWith(APicture, I, "ampm") ? 4 : 5;
    } else if (ExcelStartsWith(APicture, I, "a/p")) {
      R += "A/P";
      I += 3;
    } else if (L == 'd') {
      // One to four letters mean the same in Excel. Five stand for the regional short date, six or
      // more for the long one.
      const size_t N = ExcelRun(APicture, I);
      if (N == 5) R += ExcelDateTime(ASettings.ShortDateFormat, ASettings, ADepth + 1);
      else if (N >= 6) R += ExcelDateTime(ASettings.LongDateFormat, ASettings, ADepth + 1);
      else R += std::string(N, 'd');
      I += N;
    } else if (L == 'c' && ExcelRun(APicture, I) == 1) {
      R += ExcelDateTime(ASettings.ShortDateFormat, ASettings, ADepth + 1) + " " +
           ExcelDateTime(ASettings.LongTimeFormat, ASettings, ADepth + 1);
      ++I;
    } else if (L == 't') {
      const size_t N = ExcelRun(APicture, I);
      R += ExcelDateTime(N == 1 ? ASettings.ShortTimeFormat : ASettings.LongTimeFormat, ASettings,
                         ADepth + 1);
      I += N;
    } else if (L == 'y' || L == 'm' || L == 'h' || L == 's') {
      // Excel reads an m after an h, or before an s, as minutes, as Delphi does.
      const size_t N = ExcelRun(APicture, I);
      // Runs are cut to the longest form used here: "hhh" becomes "hh" and "yyyyy" becomes "yyyy".
      R += std::string(std::min<size_t>(N, L == 'y' || L == 'm' ? 4 : 2), L);
      I += N;
    } else if (L == 'n') {
      // Delphi has its own letter for minutes, Excel does not: "hh:nn" becomes "hh:mm".
      R += ExcelRun(APicture, I) >= 2 ? "mm" : "m";
      I += ExcelRun(APicture, I);
    } else if (L == 'z') {
      const size_t N = ExcelRun(APicture, I);
      // Milliseconds become digit places, so "ss.zzz" gives "ss.000".
      R += N >= 3 ? "000" : "0";
      I += N;
    } else if (C == '/' || C == ':') {
      // In a Delphi picture these two stand for the regional separators: with "." as date
      // separator, "dd/mm/yyyy" becomes "dd.mm.yyyy".
      R += ExcelSeparator(C == '/' ? ASettings.DateSeparator : ASettings.TimeSeparator);
      ++I;
    } else if (std::isalpha(static_cast<unsigned char>(C)) || C == '\\' || C == '%' || C == '#' ||
               C == '0' || C == '?' || C == '@' || C == '*' || C == '_') {
      // Anything else Excel might read as a code is kept as a literal.
      R += ExcelLiteral(std::string(1, C));
      ++I;
    } else {
      R += C;
      ++I;
    }
  }
  return R;
}

}  // namespace

std::string fcxExcelDateTimeFormat(const std::string& APicture,
                                   const rtl::TFormatSettings& ASettings) {
  return ExcelDateTime(APicture.empty() ? "c" : APicture, ASettings, 0);
}

std::string fcxExcelNumberFormat(TfcxFormatKind AKind, const std::string& AFormatStr,
                                 const rtl::TFormatSettings& ASettings) {
  switch (AKind) {
    case fkNumeric:
      // The first character decides the path. An empty format goes to the printf path, finds no
      // conversion there and gives "General".
      if (!AFormatStr.empty() && AFormatStr[0] == '#') return ExcelNumberPicture(AFormatStr);
      return ExcelPrintfFormat(AFormatStr, ASettings);
    case fkDateTime: return fcxExcelDateTimeFormat(AFormatStr, ASettings);
    default: return "General";
  }
}
