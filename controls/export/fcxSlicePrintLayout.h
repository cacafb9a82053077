// The printed form of a slice table, shared by the PDF export and the print preview: the table
// measured in a paint device's pixels, split over pages (headers repeated on every page, see
// fcxSplitSliceTable), and each page painted with a title line above and "Page n of m" below.
// The layout refers to its table, which must outlive it.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

#include "controls/export/fcxSlicePagination.h"
#include "controls/export/fcxSliceTable.h"

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

struct TfcxSlicePrintOptions {
  // Printed at the top of every page; none when empty.
  QString Title;
  QFont Font = QFont(QStringLiteral("DejaVu Sans"), 8);
};

class TfcxSlicePrintLayout {
 public:
  TfcxSlicePrintLayout(const TfcxSliceTable& ATable, TfcxSlicePrintOptions AOptions);

  // Measures the table with the fonts as ADevice draws them and splits it for pages whose
  // printable area is APageRect (in ADevice's pixels).
  void Layout(QPaintDevice& ADevice, const QRectF& APageRect);
  // Lays out for ADevice's own page layout, then paints every page, a new page between two.
  // Raises EfcError when the device cannot be painted on.
  void Print(QPagedPaintDevice& ADevice);

  // 1 or more once laid out; 0 before.
  int PageCount() const { return static_cast<int>(FPages.size()); }
  const std::vector<TfcxSlicePageRange>& Pages() const { return FPages; }
  // Paints page APage (0-based) inside the page rect given to Layout; nothing outside the pages.
  void PaintPage(QPainter& APainter, int APage) const;
  // Where table cell (ARow, ACol) is drawn on page APage; empty when the page does not show it.
  QRectF CellRect(int APage, int ARow, int ACol) const;

 private:
  // The first cell of the span that covers (ARow, ACol).
  int OriginOf(int ARow, int ACol) const { return FOrigins[static_cast<size_t>(ARow) * FTable.ColCount() + ACol]; }
  // The x of every column (y of every row) of a page: headers, then the page's band; -1 for
  // columns (rows) the page does not show.
  std::vector<double> ColumnXs(const TfcxSlicePageRange& APage) const;
  std::vector<double> RowYs(const TfcxSlicePageRange& APage) const;
  void PaintCell(QPainter& APainter, const TfcxSliceTableCell& ACell, const QRectF& ARect) const;

  const TfcxSliceTable& FTable;
  TfcxSlicePrintOptions FOptions;
  QFont FBoldFont;
  QRectF FPageRect;
  QRectF FTableRect;
  double FTitleHeight = 0;
  double FFooterHeight = 0;
  double FPadding = 0;
  std::vector<double> FColWidths;
  std::vector<double> FRowHeights;
  std::vector<int> FOrigins;
  std::vector<TfcxSlicePageRange> FPages;
};
