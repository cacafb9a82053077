// Regional settings shared by the tests: the continental form with "," as the decimal separator and
// "." between thousands.
#pragma once

#include "platform/base/rtlFormatSettings.h"

inline const rtl::TFormatSettings& ContinentalSettings() {
  static const rtl::TFormatSettings settings = [] {
    rtl::TFormatSettings s;
    s.DecimalSeparator = ",";
    s.ThousandSeparator = ".";
    return s;
  }();
  return settings;
}
