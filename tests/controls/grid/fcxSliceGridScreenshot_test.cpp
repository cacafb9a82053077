#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include "controls/paint/fcxQtCanvas.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "tests/controls/grid/fcxGridTestSlice.h"

namespace {

// The pixels of ARect in AImage that stand out from the cell's own ground (its first pixel row,
// which no text reaches): their bounding box, empty when there are none. The right and bottom
// grid lines are left out.
QRect InkBox(const QImage& AImage, const QRect& ARect) {
  const QRect R = ARect.adjusted(1, 2, -2, -2);
  QRect LBox;
  for (int Y = R.top(); Y <= R.bottom(); ++Y) {
    for (int X = R.left(); X <= R.right(); ++X) {
      const QColor LGround = AImage.pixelColor(X, ARect.top() + 1);
      const QColor C = AImage.pixelColor(X, Y);
      const int D = std::abs(C.red() - LGround.red()) + std::abs(C.green() - LGround.green()) +
                    std::abs(C.blue() - LGround.blue());
      if (D > 120) LBox |= QRect(X, Y, 1, 1);
    }
  }
  return LBox;
}

// A rendered grid shows every text of its window in the cell the slice gives it: numbers right-
// aligned in their measure cell, header captions at the left of theirs, each as wide as the
// font draws it; empty cells stay blank.
TEST(fcxSliceGridScreenshotTest, TextsLandInTheirCells) {
  TfcxGridTestSlice T;
  T.Grid.SelectCells(T.Grid.Layout().ColCount() - 1, T.Grid.Layout().RowCount() - 1,
                     T.Grid.Layout().ColCount() - 1, T.Grid.Layout().RowCount() - 1);
  const QImage LImage = T.View()->grab().toImage();
  ASSERT_TRUE(LImage.save("/tmp/grid-screenshot.png"));
  const TfcxSliceGridLayout& L = T.Grid.Layout();
  const QFontMetrics LData(fcxToQFont(T.Grid.Styles().DataCells().Font()));
  int LTexts = 0;
  for (int Row = L.FirstRow(); Row <= L.LastRow(); ++Row) {
    for (int Col = L.FirstCol(); Col <= L.LastCol(); ++Col) {
      const QRect R = L.CellRect(Col, Row);
      if (!L.DataRect().contains(R) || (Col == L.ColCount() - 1 && Row == L.RowCount() - 1))
        continue;
      const TfcxMeasureCell LCell = T.Slice().GetMeasureCell(Col, Row);
      const QRect LInk = InkBox(LImage, R);
      SCOPED_TRACE(std::to_string(Col) + "," + std::to_string(Row) + " " + LCell.StrValue);
      if (LCell.StrValue.empty()) {
        EXPECT_TRUE(LInk.isEmpty());
        continue;
      }
      ++LTexts;
      ASSERT_FALSE(LInk.isEmpty());
      const QFontMetrics& M = LCell.IsTotal ? QFontMetrics(fcxToQFont(T.Grid.Styles().TotalCells().Font()))
                                            : LData;
      EXPECT_NEAR(LInk.width(), M.tightBoundingRect(QString::fromStdString(LCell.StrValue)).width(), 3);
      EXPECT_GE(LInk.right(), R.right() - 8);  // right-aligned
    }
  }
  EXPECT_GT(LTexts, 10);
  for (const bool LX : {true, false}) {
    for (const TfcxGridHeaderCell& C : T.Grid.HeaderCells().Cells(LX)) {
      const QRect LInk = InkBox(LImage, C.Rect.intersected(LX ? L.XHeaderRect() : L.YHeaderRect()));
      SCOPED_TRACE(C.Rec.Text);
      ASSERT_FALSE(LInk.isEmpty());
      EXPECT_LE(LInk.left(), C.Rect.left() + C.TextIndent + 20);
    }
  }
}

}  // namespace

namespace {

// A range rule of the qty measure fills its cells through the engine's canvas: every plain qty
// cell (the rule applies to cells, not totals) of 5 or more is red at its left edge, where no
// right-aligned number reaches; every other one is not.
TEST(fcxSliceGridScreenshotTest, HighlightsFillTheirCells) {
  TfcxGridTestSlice T;
  TfcxCustomHighlights& LRules = T.M().GetMeasure(0)->Highlights();
  LRules.Add<TfcxRangeHighlight>().LoadRange({5, 1e9, fcxRGB(255, 255, 255), fcxRGB(255, 0, 0)});
  T.Grid.SelectCells(1, 0, 1, 0);  // a price cell: the selection tints no qty cell
  T.Grid.Relayout();
  const QImage LImage = T.View()->grab().toImage();
  ASSERT_TRUE(LImage.save("/tmp/grid-highlight.png"));
  const TfcxSliceGridLayout& L = T.Grid.Layout();
  int LRed = 0;
  for (int Row = L.FirstRow(); Row <= L.LastRow(); ++Row) {
    for (int Col = L.FirstCol(); Col <= L.LastCol(); ++Col) {
      const TfcxMeasureCell LCell = T.Slice().GetMeasureCell(Col, Row);
      if (LCell.MeasureIndex != 0 || !L.DataRect().contains(L.CellRect(Col, Row))) continue;
      const QRect R = L.CellRect(Col, Row);
      const bool LExpected =
          !LCell.IsTotal && !LCell.Value.IsEmptyOrNull() && LCell.Value.AsDouble() >= 5;
      SCOPED_TRACE(std::to_string(Col) + "," + std::to_string(Row) + " " + LCell.StrValue);
      EXPECT_EQ(LImage.pixelColor(R.left() + 2, R.center().y()) == QColor(255, 0, 0), LExpected);
      LRed += LExpected;
    }
  }
  EXPECT_EQ(LRed, 2);
}

}  // namespace
