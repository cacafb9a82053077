/*
 * Measures a slice table in a device's pixels, splits it into pages and paints them with repeated
 * headers. The constructor records which span covers each position; Layout then sets the sizes,
 * the table area and the page list that later work reads. Print calls Layout and paints the pages
 * in order, while PaintPage and CellRect rely on the last Layout and, before the first one, draw
 * nothing or return an empty rectangle. Both take their positions from ColumnXs and RowYs, so a
 * reported cell rectangle matches the painted grid.
 */
#include "controls/export/fcxSlicePrintLayout.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>

#include "cube_store/base/fcxError.h"

namespace {

const QColor CPrintHeaderFill(0xEE, 0xF1, 0xF5);
const QColor CPrintGridLine(0xB8, 0xBE, 0xC6);
const QColor CPrintText(0x1E, 0x22, 0x28);

Qt::Alignment PrintAlignment(rtl::TAlignment AAlignment) {
  switch (AAlignment) {
    case rtl::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case rtl::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// The bold font starts from FOptions.Font because AOptions has already been moved from; this needs
// FOptions to stay declared before FBoldFont.
TfcxSlicePrintLayout::TfcxSlicePrintLayout(const TfcxSliceTable& ATable,
                                           TfcxSlicePrintOptions AOptions)
    : FTable(ATable), FOptions(std::move(AOptions)), FBoldFont(FOptions.Font) {
  FBoldFont.setBold(true);
  // Each cell knows the first cell of its span: covered cells lie right of and below it.
  const int LRows = FTable.RowCount(), LCols = FTable.ColCount();
  // An origin is stored as one number, row * columns + column: with 10 columns, cell (2, 3) is 23,
  // and PaintPage gets 2 and 3 back by division and remainder. A position left at -1 is not
  // painted.
  FOrigins.assign(static_cast<size_t>(LRows) * LCols, -1);
  for (int R = 0; R < LRows; ++R)
    for (int C = 0; C < LCols; ++C) {
      const TfcxSliceTableCell& LCell = FTable.Cell(R, C);
      if (LCell.Covered()) continue;
      for (int Y = R; Y < R + LCell.RowSpan; ++Y)
        for (int X = C; X < C + LCell.ColSpan; ++X)
          FOrigins[static_cast<size_t>(Y) * LCols + X] = R * LCols + C;
    }
}

void TfcxSlicePrintLayout::Layout(QPaintDevice& ADevice, const QRectF& APageRect) {
  FPageRect = APageRect;
  const QFontMetricsF LPlain(FOptions.Font, &ADevice);
  const QFontMetricsF LBold(FBoldFont, &ADevice);
  FPadding = LPlain.averageCharWidth() * 0.8;
  // Rows share one height, taken from the bold font so that total lines fit too: a bold height of
  // 20 with a padding of 5 gives 20 + 2 * 5 * 0.6 = 26.
  const double LLine = LBold.height() + 2 * FPadding * 0.6;
  FTitleHeight = FOptions.Title.isEmpty() ? 0 : LBold.height() * 1.8;
  FFooterHeight = LPlain.height() * 1.8;
  // The area keeps the height of at least one row, even when title and footer use up the page.
  FTableRect = QRectF(APageRect.left(), APageRect.top() + FTitleHeight, APageRect.width(),
                      std::max(APageRect.height() - FTitleHeight - FFooterHeight, LLine));

  auto TextWidth = [&](const TfcxSliceTableCell& ACell) {
    const QFontMetricsF& M = ACell.IsTotal || ACell.IsGrandTotal ? LBold : LPlain;
    // A little slack: eliding compares in whole pixels.
    return std::ceil(M.horizontalAdvance(QString::fromStdString(ACell.Text))) + 2 * FPadding +
           ACell.Indent * 2 * LPlain.averageCharWidth() + 2;
  };
  const int LCols = FTable.ColCount();
  // Single columns first; a spanning text widens the last column it spans. No column is wider
  // than the table area: longer texts are cut with an ellipsis.
  FColWidths.assign(static_cast<size_t>(LCols), 4 * FPadding);
  // Covered cells have a ColSpan of 0, so neither this pass nor the next one measures them.
  for (int R = 0; R < FTable.RowCount(); ++R)
    for (int C = 0; C < LCols; ++C)
      if (const TfcxSliceTableCell& L = FTable.Cell(R, C); L.ColSpan == 1)
        FColWidths[C] = std::max(FColWidths[C], TextWidth(L));
  for (int R = 0; R < FTable.RowCount(); ++R)
    for (int C = 0; C < LCols; ++C)
      if (const TfcxSliceTableCell& L = FTable.Cell(R, C); L.ColSpan > 1) {
        // Spanned columns of 40 and 50 under a text that needs 120 lack 30, so the last one grows
        // to 80.
        double LAvailable = 0;
        for (int I = C; I < C + L.ColSpan; ++I) LAvailable += FColWidths[I];
        FColWidths[C + L.ColSpan - 1] += std::max(TextWidth(L) - LAvailable, 0.0);
      }
  // The cap is half the table area, so in an area 700 wide a column of 500 becomes 350. It runs
  // after the spans because they may have widened a column beyond it.
  for (double& W : FColWidths) W = std::min(W, FTableRect.width() / 2);
  FRowHeights.assign(static_cast<size_t>(FTable.RowCount()), LLine);
  // The sizes and the page list are replaced as a whole, so Layout may be called again for another
  // device or page size.
  FPages = fcxSplitSliceTable(FColWidths, FRowHeights, FTable.HeaderRowCount(),
                              FTable.HeaderColCount(), FTableRect.width(), FTableRect.height());
}

void TfcxSlicePrintLayout::Print(QPagedPaintDevice& ADevice) {
  const QPageLayout LPage = ADevice.pageLayout();
  const QRect LPaint = LPage.paintRectPixels(ADevice.logicalDpiX());
  // The painter starts at the printable area's corner.
  Layout(ADevice, QRectF(0, 0, LPaint.width(), LPaint.height()));
  QPainter LPainter;
  if (!LPainter.begin(&ADevice)) throw EfcError(0, "The pages cannot be painted");
  for (int P = 0; P < PageCount(); ++P) {
    // Painting begins on the device's first page, so three pages need only two calls, and no blank
    // page follows the last.
    if (P > 0 && !ADevice.newPage()) throw EfcError(0, "A new page cannot be started");
    PaintPage(LPainter, P);
  }
  LPainter.end();
}

// With a left edge of 0, one header column 60 wide and a page showing columns 5 and 6, 40 and 50
// wide, the entries are 0 for the header, 60 and 100 for the two columns, and 150 in the extra
// last entry, the right edge. As negative means not shown, the page rectangle must not start at
// negative coordinates.
std::vector<double> TfcxSlicePrintLayout::ColumnXs(const TfcxSlicePageRange& APage) const {
  std::vector<double> LXs(FColWidths.size() + 1, -1);
  double X = FTableRect.left();
  for (int C = 0; C < FTable.HeaderColCount(); ++C) {
    LXs[C] = X;
    X += FColWidths[C];
  }
  for (int C = APage.FirstCol; C <= APage.LastCol; ++C) {
    LXs[C] = X;
    X += FColWidths[C];
  }
  LXs.back() = X;
  return LXs;
}

std::vector<double> TfcxSlicePrintLayout::RowYs(const TfcxSlicePageRange& APage) const {
  std::vector<double> LYs(FRowHeights.size() + 1, -1);
  double Y = FTableRect.top();
  for (int R = 0; R < FTable.HeaderRowCount(); ++R) {
    LYs[R] = Y;
    Y += FRowHeights[R];
  }
  for (int R = APage.FirstRow; R <= APage.LastRow; ++R) {
    LYs[R] = Y;
    Y += FRowHeights[R];
  }
  LYs.back() = Y;
  return LYs;
}

// The rectangle is that of the single grid position; for the first cell of a span it does not grow
// over the covered cells.
QRectF TfcxSlicePrintLayout::CellRect(int APage, int ARow, int ACol) const {
  if (APage < 0 || APage >= PageCount() || ARow < 0 || ACol < 0 || ARow >= FTable.RowCount() ||
      ACol >= FTable.ColCount())
    return {};
  const std::vector<double> LXs = ColumnXs(FPages[APage]);
  const std::vector<double> LYs = RowYs(FPages[APage]);
  if (LXs[ACol] < 0 || LYs[ARow] < 0) return {};
  return QRectF(LXs[ACol], LYs[ARow], FColWidths[ACol], FRowHeights[ARow]);
}

void TfcxSlicePrintLayout::PaintCell(QPainter& APainter, const TfcxSliceTableCell& ACell,
                                     const QRectF& ARect) const {
  const bool LHeader = ACell.Kind == TfcxSliceTableCellKind::ColumnHeader ||
                       ACell.Kind == TfcxSliceTableCellKind::RowHeader;
  if (LHeader) APainter.fillRect(ARect, CPrintHeaderFill);
  // A pen of width 0 is cosmetic in Qt: the grid line stays one pixel wide under any scaling of
  // the painter.
  APainter.setPen(QPen(CPrintGridLine, 0));
  APainter.drawRect(ARect);
  if (ACell.Text.empty()) return;
  const QFont& LFont = ACell.IsTotal || ACell.IsGrandTotal ? FBoldFont : FOptions.Font;
  APainter.setFont(LFont);
  APainter.setPen(CPrintText);
  const QFontMetricsF M(LFont, APainter.device());
  const double LIndent = ACell.Indent * 2 * M.averageCharWidth();
  // The one-line box for a spanning row header can use FRowHeights[0] because Layout gives all
  // rows the same height.
  const QRectF LText = ARect.adjusted(FPadding + LIndent, 0, -FPadding, 0);
  // A spanning row header reads from its top, as the grid shows it.
  const QRectF LLine = ACell.RowSpan > 1 && ACell.Kind == TfcxSliceTableCellKind::RowHeader
                           ? QRectF(LText.left(), LText.top(), LText.width(), FRowHeights[0])
                           : LText;
  APainter.drawText(LLine, PrintAlignment(ACell.Alignment),
                    M.elidedText(QString::fromStdString(ACell.Text), Qt::ElideRight, LText.width()));
}

void TfcxSlicePrintLayout::PaintPage(QPainter& APainter, int APage) const {
  if (APage < 0 || APage >= PageCount()) return;
  const TfcxSlicePageRange& LPage = FPages[APage];
  const std::vector<double> LXs = ColumnXs(LPage);
  const std::vector<double> LYs = RowYs(LPage);
  APainter.save();
  if (!FOptions.Title.isEmpty()) {
    APainter.setFont(FBoldFont);
    APainter.setPen(CPrintText);
    APainter.drawText(QRectF(FPageRect.left(), FPageRect.top(), FPageRect.width(), FTitleHeight),
                      Qt::AlignLeft | Qt::AlignTop, FOptions.Title);
  }
  // The rows and columns the page shows, headers first.
  std::vector<int> LRows, LCols;
  for (int R = 0; R < FTable.HeaderRowCount(); ++R) LRows.push_back(R);
  for (int R = LPage.FirstRow; R <= LPage.LastRow; ++R) LRows.push_back(R);
  for (int C = 0; C < FTable.HeaderColCount(); ++C) LCols.push_back(C);
  for (int C = LPage.FirstCol; C <= LPage.LastCol; ++C) LCols.push_back(C);
  // A span cut by the page edge is drawn over the part the page shows, its text repeated.
  std::set<int> LDone;
  for (int R : LRows)
    for (int C : LCols) {
      const int LOrigin = OriginOf(R, C);
      // Rows and columns are visited in ascending order, so the first position met of a span is
      // the top left corner of its shown part; the later ones are skipped through LDone.
      if (LOrigin < 0 || !LDone.insert(LOrigin).second) continue;
      const int R0 = LOrigin / FTable.ColCount(), C0 = LOrigin % FTable.ColCount();
      const TfcxSliceTableCell& LCell = FTable.Cell(R0, C0);
      // The end grows until the span ends or the page stops showing it. A header over columns 4 to
      // 9 is drawn over 7 to 9 on a page showing 7 to 12, and over 4 to 6 on a page that ends at
      // 6.
      int R1 = R, C1 = C;
      while (R1 + 1 < R0 + LCell.RowSpan && LYs[R1 + 1] >= 0) ++R1;
      while (C1 + 1 < C0 + LCell.ColSpan && LXs[C1 + 1] >= 0) ++C1;
      const QRectF LRect(LXs[C], LYs[R], LXs[C1] + FColWidths[C1] - LXs[C],
                         LYs[R1] + FRowHeights[R1] - LYs[R]);
      PaintCell(APainter, LCell, LRect);
    }
  APainter.setFont(FOptions.Font);
  APainter.setPen(CPrintText);
  APainter.drawText(QRectF(FPageRect.left(), FPageRect.bottom() - FFooterHeight,
                           FPageRect.width(), FFooterHeight),
                    Qt::AlignHCenter | Qt::AlignBottom,
                    QStringLiteral("Page %1 of %2").arg(APage + 1).arg(PageCount()));
  APainter.restore();
}
