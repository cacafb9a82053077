#include "cube_store/format/fcxCompiledFormat.h"

#include <exception>

#include "cube_store/format/fcxFormats.h"

namespace {

// Whether the first conversion character after a "%" asks for an integer argument: d or u, while
// any of e f g m n p s x ends the search first.
bool WantsIntegerArgument(std::string_view AFormatStr) {
  const size_t LPercent = AFormatStr.find('%');
  if (LPercent == std::string_view::npos) return false;
  for (size_t I = LPercent + 1; I < AFormatStr.size(); ++I) {
    const char C = static_cast<char>(AFormatStr[I] | 0x20);  // ASCII lower case
    if (C == 'd' || C == 'u') return true;
    if (std::string_view("efgmnpsx").find(C) != std::string_view::npos) return false;
  }
  return false;
}

size_t Utf8CharCount(std::string_view AText) {
  size_t LCount = 0;
  for (char C : AText) LCount += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  return LCount;
}

// The argument of an integer specifier: ordinal values as they are (so unsigned and 64-bit values
// keep their digits), everything else converted as a Variant converts to an integer.
rtl::Variant IntegerArgument(const rtl::Variant& AValue) {
  if (AValue.IsOrdinal() && AValue.VarType() != rtl::varBoolean) return AValue;
  return rtl::Variant(AValue.AsInt64());
}

// The argument of a float specifier: a Double, but for the float kinds that Format reads exactly
// as they are. Integers go as floats too, so that an integer specifier such as %x refuses them
// and the plain text shows.
rtl::Variant FloatArgument(const rtl::Variant& AValue) {
  if (AValue.IsNumeric() && !AValue.IsOrdinal()) return AValue;
  return rtl::Variant(AValue.AsDouble());
}

bool SameNumberSettings(const rtl::TFormatSettings& A, const rtl::TFormatSettings& B) {
  return A.DecimalSeparator == B.DecimalSeparator && A.ThousandSeparator == B.ThousandSeparator;
}

bool SameCurrencySettings(const rtl::TFormatSettings& A, const rtl::TFormatSettings& B) {
  return SameNumberSettings(A, B) && A.CurrencyString == B.CurrencyString &&
         A.CurrencyFormat == B.CurrencyFormat && A.NegCurrFormat == B.NegCurrFormat &&
         A.CurrencyDecimals == B.CurrencyDecimals;
}

// The length of the longest run of AChar (either case) in AText.
size_t LongestRun(std::string_view AText, char AChar) {
  size_t LLongest = 0, LRun = 0;
  for (char C : AText) {
    LRun = static_cast<char>(C | 0x20) == AChar ? LRun + 1 : 0;
    if (LRun > LLongest) LLongest = LRun;
  }
  return LLongest;
}

}  // namespace

// A superset of what a FormatDateTime format reads from the settings, found without parsing it:
// the nested formats that "c", "ddddd", "dddddd", "t" and "tt" name (an empty format is "c"),
// the names behind "ddd", "aaa" and "mmm" runs, the AM/PM texts behind an "a". Comparing only these
// keeps the check per value cheap.
TfcxCompiledTypeFormat::TDateUse TfcxCompiledTypeFormat::DateUseOf(
    std::string_view AFormat, const rtl::TFormatSettings& ASettings) {
  TDateUse LUse;
  std::string LText(AFormat);
  LUse.Nested = AFormat.empty() || LongestRun(AFormat, 'c') > 0 || LongestRun(AFormat, 't') > 0 ||
                LongestRun(AFormat, 'd') >= 5;
  if (LUse.Nested)
    LText += ASettings.ShortDateFormat + ' ' + ASettings.LongDateFormat + ' ' +
             ASettings.ShortTimeFormat + ' ' + ASettings.LongTimeFormat;
  LUse.DayNames = LongestRun(LText, 'd') >= 3 || LongestRun(LText, 'a') >= 3;
  LUse.MonthNames = LongestRun(LText, 'm') >= 3;
  LUse.AmPm = LongestRun(LText, 'a') > 0;
  return LUse;
}

bool TfcxCompiledTypeFormat::SameDateSettings(const rtl::TFormatSettings& ASettings) const {
  const rtl::TFormatSettings& A = FSettings;
  const rtl::TFormatSettings& B = ASettings;
  if (A.DateSeparator != B.DateSeparator || A.TimeSeparator != B.TimeSeparator) return false;
  if (FDateUse.Nested &&
      (A.ShortDateFormat != B.ShortDateFormat || A.LongDateFormat != B.LongDateFormat ||
       A.ShortTimeFormat != B.ShortTimeFormat || A.LongTimeFormat != B.LongTimeFormat))
    return false;
  if (FDateUse.DayNames && (A.ShortDayNames != B.ShortDayNames || A.LongDayNames != B.LongDayNames))
    return false;
  if (FDateUse.MonthNames &&
      (A.ShortMonthNames != B.ShortMonthNames || A.LongMonthNames != B.LongMonthNames))
    return false;
  return !FDateUse.AmPm || (A.TimeAMString == B.TimeAMString && A.TimePMString == B.TimePMString);
}

TfcxCompiledTypeFormat::TfcxCompiledTypeFormat(TfcxFormatKind AKind, std::string_view AFormatStr,
                                               std::string_view ADecSeparator,
                                               const rtl::TFormatSettings& ASettings)
    : FFormatStr(AFormatStr), FDecSeparator(ADecSeparator), FSettings(ASettings) {
  try {
    switch (AKind) {
      case fkNumeric:
        if (!FFormatStr.empty() && FFormatStr[0] == '#') {
          FPicture.emplace(FFormatStr, FSettings);
          FMode = TMode::mPicture;
        } else {
          FPrintf.emplace(FFormatStr, FSettings);
          FMode = WantsIntegerArgument(FFormatStr) ? TMode::mPrintfInteger : TMode::mPrintfFloat;
        }
        FReplaceDecimal = Utf8CharCount(FDecSeparator) == 1 && !FSettings.DecimalSeparator.empty() &&
                          FDecSeparator != FSettings.DecimalSeparator;
        break;
      case fkDateTime:
        FDateTime.emplace(FFormatStr, FSettings);
        FDateUse = DateUseOf(FFormatStr, FSettings);
        FMode = TMode::mDateTime;
        break;
      case fkBoolean: {
        // Without a comma the false text is empty and the true text is the whole string.
        const size_t LComma = FFormatStr.find(',');
        if (LComma != std::string::npos) {
          FFalseText = FFormatStr.substr(0, LComma);
          FTrueText = FFormatStr.substr(LComma + 1);
        } else {
          FTrueText = FFormatStr;
        }
        FMode = TMode::mBoolean;
        break;
      }
      case fkCustom:
        FMode = TMode::mCustom;
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    FMode = TMode::mInvalid;
  }
}

bool TfcxCompiledTypeFormat::Matches(const rtl::TFormatSettings& ASettings) const {
  switch (FMode) {
    case TMode::mPicture:
      return SameNumberSettings(FSettings, ASettings);
    case TMode::mPrintfInteger:
    case TMode::mPrintfFloat:
      return SameCurrencySettings(FSettings, ASettings);
    case TMode::mDateTime:
      return SameDateSettings(ASettings);
    default:
      return true;
  }
}

bool TfcxCompiledTypeFormat::TryApply(const rtl::Variant& AValue, std::string& AResult) const {
  AResult.clear();
  try {
    switch (FMode) {
      case TMode::mPicture:
      case TMode::mPrintfInteger:
      case TMode::mPrintfFloat:
        return ApplyNumeric(AValue, AResult);
      case TMode::mDateTime:
        FDateTime->AppendTo(AResult, AValue.AsDate(FSettings));
        return true;
      case TMode::mBoolean:
        AResult = AValue == rtl::Variant(true) ? FTrueText : FFalseText;
        return true;
      case TMode::mCustom: {
        const TfcxCustomFormats& LRegistry = fcxGetCustomFormats();
        const int LIndex = LRegistry.FindFormat(FFormatStr);
        if (LIndex < 0) return false;
        AResult = LRegistry.Items(LIndex).Function(AValue, FDecSeparator);
        return true;
      }
      case TMode::mInvalid:
        return false;
    }
  } catch (const std::exception&) {
    AResult.clear();
  }
  return false;
}

bool TfcxCompiledTypeFormat::ApplyNumeric(const rtl::Variant& AValue,
                                          std::string& AResult) const {
  switch (FMode) {
    case TMode::mPicture:
      FPicture->AppendTo(AResult, AValue.AsDouble());  // texts never come here
      break;
    case TMode::mPrintfInteger:
      FPrintf->AppendTo(AResult, IntegerArgument(AValue));
      break;
    default:
      FPrintf->AppendTo(AResult, FloatArgument(AValue));
      break;
  }
  if (FReplaceDecimal) ReplaceDecimalSeparator(AResult);
  return true;
}

void TfcxCompiledTypeFormat::ReplaceDecimalSeparator(std::string& AResult) const {
  const std::string& LFrom = FSettings.DecimalSeparator;
  for (size_t LPos = AResult.find(LFrom); LPos != std::string::npos;
       LPos = AResult.find(LFrom, LPos + FDecSeparator.size())) {
    AResult.replace(LPos, LFrom.size(), FDecSeparator);
  }
}
