// Regional settings passed to every conversion and formatting routine that depends on them.
// Nothing reads the process locale behind the caller's back: the workbench fills one object from the
// system locale, the engine and the tests use Invariant() or a fixed object of their own.
#pragma once

#include <array>
#include <string>

namespace rtl {

struct TFormatSettings {
  // CurrencyFormat: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; NegCurrFormat: the 16 Delphi forms 0..15.
  std::string CurrencyString = "\xC2\xA4";  // the generic currency sign
  unsigned char CurrencyFormat = 0;
  unsigned char NegCurrFormat = 0;
  unsigned char CurrencyDecimals = 2;
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ListSeparator = ",";
  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string LongDateFormat = "dddd, dd MMMMM yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "HH:mm";
  std::string LongTimeFormat = "HH:mm:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  // Index 0 is Sunday, as in Delphi.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  int TwoDigitYearCenturyWindow = 50;

  // The culture-independent settings of Delphi's invariant format settings.
  static const TFormatSettings& Invariant();
  // A fixed English (United States) settings object for tests: "M/d/yyyy", "h:mm AMPM", "$".
  static const TFormatSettings& EnglishUS();
};

// The user's regional settings: what the engine means by "the system's decimal separator" or "the
// user's short date format". Starts as EnglishUS(); the workbench sets it from the system locale at
// start-up, tests set what they need. Single-threaded, like the rest of the engine.
TFormatSettings& UserFormatSettings();

}  // namespace rtl
