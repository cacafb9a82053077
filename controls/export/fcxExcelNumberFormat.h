// The Excel number format of a display format, so that a spreadsheet shows a number or a date as
// the grid does and still computes with it. Delphi-style format strings (the printf-like "%2.2n",
// pictures such as "#,##0.00", date-time pictures such as "dd/mm/yyyy hh:nn") are translated to
// Excel's format codes; the regional settings fill in separators and currency.
#pragma once

#include <string>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlFormatSettings.h"

// The Excel format code for fkNumeric and fkDateTime formats; "General" for a numeric format that
// has no Excel counterpart (%g, %x) and for the other kinds.
std::string fcxExcelNumberFormat(TfcxFormatKind AKind, const std::string& AFormatStr,
                                 const rtl::TFormatSettings& ASettings);
// The Excel date-time format of a Delphi date-time picture (an empty one: the short date and
// the long time, as Delphi's "c").
std::string fcxExcelDateTimeFormat(const std::string& APicture,
                                   const rtl::TFormatSettings& ASettings);
