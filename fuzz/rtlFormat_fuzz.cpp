// Formats numbers and dates with arbitrary format strings, as documents supply them: the first
// byte picks the formatter, the rest is the format. A malformed format may raise EConvertError;
// anything else (another exception, a crash, a compiled form that disagrees) is a finding.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"
#include "platform/format/rtlFormat.h"
#include "platform/format/rtlFormatCache.h"

namespace {

const double kValues[] = {0.0, -0.0, 1234.5, -1234.5678, 0.005, 1e-300, 1e300,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 45000.75, -1.25};

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

void FuzzPicture(std::string_view AFormat) {
  const rtl::TCompiledFloatFormat compiled(AFormat);
  for (double value : kValues) Check(compiled.Apply(value) == rtl::FormatFloat(AFormat, value));
}

void FuzzDateTime(std::string_view AFormat) {
  const rtl::TCompiledDateTimeFormat compiled(AFormat, rtl::TFormatSettings::EnglishUS());
  for (double value : {0.0, 45000.75, -1.25, 2958465.5}) {
    const std::string text = compiled.Apply(value);
    Check(text == rtl::FormatDateTime(AFormat, value, rtl::TFormatSettings::EnglishUS()));
    rtl::TDateTime back = 0;
    rtl::TryStrToDateTime(text, back, rtl::TFormatSettings::EnglishUS());
  }
}

void FuzzFormat(std::string_view AFormat) {
  const rtl::TCompiledFormat compiled(AFormat, rtl::TFormatSettings::EnglishUS());
  const rtl::Variant args[] = {rtl::Variant(1234.5), rtl::Variant(int32_t{-42}), rtl::Variant("text"),
                               rtl::Variant(int64_t{7}), rtl::Variant::FromCurrency(-123456)};
  try {
    compiled.Apply(args);
  } catch (const rtl::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  const std::string_view format(reinterpret_cast<const char*>(AData) + 1, ASize - 1);
  try {
    switch (AData[0] % 3) {
      case 0:
        FuzzPicture(format);
        break;
      case 1:
        FuzzDateTime(format);
        break;
      default:
        FuzzFormat(format);
        break;
    }
  } catch (const rtl::EConvertError&) {
  }
  return 0;
}
