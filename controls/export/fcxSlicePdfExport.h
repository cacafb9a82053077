// The PDF export of a slice table (QPdfWriter): the printed form of TfcxSlicePrintLayout, paged
// with the headers repeated and page numbers.
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <string>

#include "controls/export/fcxSlicePrintLayout.h"

struct TfcxSlicePdfOptions {
  TfcxSlicePrintOptions Print;
  QPageSize PageSize = QPageSize(QPageSize::A4);
  QPageLayout::Orientation Orientation = QPageLayout::Landscape;
  // Millimetres on every side.
  double MarginMM = 12;
  int Resolution = 300;
};

// Writes AFileName whole or not at all; EfcError (naming the file) on failure. Returns the number
// of pages written.
int fcxExportSliceTableToPdf(const TfcxSliceTable& ATable, const std::string& AFileName,
                             const TfcxSlicePdfOptions& AOptions = {});
