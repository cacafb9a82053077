// The XLSX export of a slice table (libxlsxwriter): one worksheet "Slice" with the column and row
// headers (spans merged, kept in view while scrolling) and the measure cells. Measure cells are
// numbers carrying their measure's display format as an Excel number format, dates are dates,
// percent shares are percentages, other values their captions; totals and grand totals are bold.
#pragma once

#include <string>

#include "controls/export/fcxSliceTable.h"
#include "platform/base/rtlFormatSettings.h"

// Writes AFileName whole or not at all; raises EfcError (naming the file) when it cannot be
// written or the table does not fit a worksheet (1,048,576 rows, 16,384 columns).
void fcxExportSliceTableToXlsx(const TfcxSliceTable& ATable, const std::string& AFileName,
                               const rtl::TFormatSettings& ASettings = rtl::UserFormatSettings());
