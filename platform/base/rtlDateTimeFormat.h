// A FormatDateTime format compiled once and applied to many values (FormatDateTime in
// rtlConvert.h compiles and applies in one call). The nested formats that "c", "ddddd", "dddddd",
// "t" and "tt" name, and the "/" and ":" separators, are taken from the settings when compiling;
// the compiled form keeps its own copy of the settings for the names, so it stays valid on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"

namespace rtl {

class TCompiledDateTimeFormat {
 public:
  // An empty format means "c"; quoted text without its closing quote runs to the end.
  explicit TCompiledDateTimeFormat(std::string_view AFormat,
                                   const TFormatSettings& ASettings = TFormatSettings::Invariant());
  TCompiledDateTimeFormat(const TCompiledDateTimeFormat&);
  TCompiledDateTimeFormat(TCompiledDateTimeFormat&&) noexcept;
  TCompiledDateTimeFormat& operator=(const TCompiledDateTimeFormat&);
  TCompiledDateTimeFormat& operator=(TCompiledDateTimeFormat&&) noexcept;
  ~TCompiledDateTimeFormat();

  // Raises EConvertError for a value that is not a date (NaN, infinite, far out of range).
  std::string Apply(TDateTime AValue) const;
  // Appends the text to AOut: a caller that reuses one buffer formats without new allocations.
  void AppendTo(std::string& AOut, TDateTime AValue) const;

  struct TItem;

 private:
  std::vector<TItem> FItems;
  TFormatSettings FSettings;
};

}  // namespace rtl
