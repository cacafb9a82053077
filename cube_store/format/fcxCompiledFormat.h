// The parsed form of one type format (kind, format string, decimal separator) under the regional
// settings it was built with, so that many values are formatted without reading the format string
// again. TfcxTypeFormat owns one, builds it on first use and rebuilds it when the format or the
// parts of the user's settings it depends on change.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlDateTimeFormat.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlVariant.h"
#include "platform/format/rtlFormatCache.h"

class TfcxCompiledTypeFormat {
 public:
  // Never raises: a format string that does not compile leaves a form whose TryApply always fails.
  TfcxCompiledTypeFormat(TfcxFormatKind AKind, std::string_view AFormatStr,
                         std::string_view ADecSeparator, const rtl::TFormatSettings& ASettings);

  // Whether the settings this form was built with agree with ASettings in every part it uses.
  bool Matches(const rtl::TFormatSettings& ASettings) const;
  // The text of a value that is neither null nor a text, by the kind's rules (fkText excluded).
  // False when the format cannot format the value (a malformed format, an argument of the wrong
  // kind, a value out of range, a failing custom function): the caller then shows the plain text.
  bool TryApply(const rtl::Variant& AValue, std::string& AResult) const;

 private:
  enum class TMode { mInvalid, mPicture, mPrintfInteger, mPrintfFloat, mDateTime, mBoolean,
                     mCustom };

  struct TDateUse {
    bool Nested = false;
    bool DayNames = false;
    bool MonthNames = false;
    bool AmPm = false;
  };
  static TDateUse DateUseOf(std::string_view AFormat, const rtl::TFormatSettings& ASettings);
  bool SameDateSettings(const rtl::TFormatSettings& ASettings) const;
  bool ApplyNumeric(const rtl::Variant& AValue, std::string& AResult) const;
  void ReplaceDecimalSeparator(std::string& AResult) const;

  TMode FMode = TMode::mInvalid;
  std::string FFormatStr;
  std::string FDecSeparator;
  rtl::TFormatSettings FSettings;
  bool FReplaceDecimal = false;
  TDateUse FDateUse;
  std::optional<rtl::TCompiledFloatFormat> FPicture;
  std::optional<rtl::TCompiledFormat> FPrintf;
  std::optional<rtl::TCompiledDateTimeFormat> FDateTime;
  std::string FFalseText;
  std::string FTrueText;
};
