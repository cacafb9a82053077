/*
 * Supplies shared settings objects, each built on its first call and kept from then on. The user's
 * settings start as a copy, so changing them leaves EnglishUS() as it is.
 */
#include "platform/base/rtlFormatSettings.h"

namespace rtl {

const TFormatSettings& TFormatSettings::Invariant() {
  static const TFormatSettings settings;
  return settings;
}

const TFormatSettings& TFormatSettings::EnglishUS() {
  static const TFormatSettings settings = [] {
    // Fields not assigned below keep the member defaults, as in Invariant().
    TFormatSettings s;
    s.CurrencyString = "$";
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.ShortDateFormat = "M/d/yyyy";
    s.LongDateFormat = "dddd, MMMM d, yyyy";
    s.ShortTimeFormat = "h:mm AMPM";
    s.LongTimeFormat = "h:mm:ss AMPM";
    return s;
  }();
  return settings;
}

TFormatSettings& UserFormatSettings() {
  static TFormatSettings settings = TFormatSettings::EnglishUS();
  return settings;
}

}  // namespace rtl
