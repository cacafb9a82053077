// Compiled forms of the formats that are applied to many values: a format is parsed once, kept by
// the caller (the display formats cache them) and applied many times with the same results as
// FormatFloat, Format and FormatDateTime. Each compiled form holds a copy of the regional settings
// it was compiled with, so it stays valid on its own and is safe to share between readers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlDateTimeFormat.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlVariant.h"

namespace rtl {

// A FormatFloat picture.
class TCompiledFloatFormat {
 public:
  // Raises EConvertError on a malformed picture (unterminated quoted text, a digit placeholder
  // after the exponent).
  explicit TCompiledFloatFormat(std::string_view APicture,
                                const TFormatSettings& ASettings = TFormatSettings::Invariant());
  TCompiledFloatFormat(const TCompiledFloatFormat&);
  TCompiledFloatFormat(TCompiledFloatFormat&&) noexcept;
  TCompiledFloatFormat& operator=(const TCompiledFloatFormat&);
  TCompiledFloatFormat& operator=(TCompiledFloatFormat&&) noexcept;
  ~TCompiledFloatFormat();

  std::string Apply(double AValue) const;
  // Appends the text to AOut: a caller that reuses one buffer formats without new allocations.
  void AppendTo(std::string& AOut, double AValue) const;

  struct TSection;

 private:
  std::vector<TSection> FSections;
  TFormatSettings FSettings;
};

// A Format string with its argument specifiers.
class TCompiledFormat {
 public:
  // Raises EConvertError on a malformed specifier; argument errors are raised when applied.
  explicit TCompiledFormat(std::string_view AFormat,
                           const TFormatSettings& ASettings = TFormatSettings::Invariant());
  TCompiledFormat(const TCompiledFormat&);
  TCompiledFormat(TCompiledFormat&&) noexcept;
  TCompiledFormat& operator=(const TCompiledFormat&);
  TCompiledFormat& operator=(TCompiledFormat&&) noexcept;
  ~TCompiledFormat();

  // Raise EConvertError on a missing argument or one of the wrong kind, as Format; AppendTo may
  // then have appended the text before the failing specifier.
  std::string Apply(std::span<const Variant> AArgs) const;
  void AppendTo(std::string& AOut, std::span<const Variant> AArgs) const;
  // The one-argument form the display formats use.
  void AppendTo(std::string& AOut, const Variant& AArg) const;

  struct TItem;

 private:
  std::string FFormat;
  std::vector<TItem> FItems;
  TFormatSettings FSettings;
};

}  // namespace rtl
