#include "controls/grid/fcxSliceGridLayout.h"

#include <gtest/gtest.h>

#include "tests/controls/grid/fcxGridTestSlice.h"

namespace {

// What lies under points of the bands: cells, header lines and their borders, header bands.
TEST(fcxSliceGridLayoutTest, HitTest) {
  TfcxGridTestSlice T;
  const TfcxSliceGridLayout& L = T.Grid.Layout();
  const QRect LCell = L.CellRect(1, 2);
  const int LXBottom = L.XHeaderRect().bottom() - 6;
  const struct {
    QPoint Point;
    TfcxGridZone Zone;
    int Col, Row, Band;
    bool ColBorder, RowBorder, BandBorder;
  } LCases[] = {
      {LCell.center(), TfcxGridZone::Data, 1, 2, -1, false, false, false},
      {LCell.topLeft(), TfcxGridZone::Data, 1, 2, -1, false, false, false},
      {QPoint(LCell.center().x(), LXBottom), TfcxGridZone::XHeader, 1, -1, 1, false, false, false},
      {QPoint(LCell.right(), LXBottom), TfcxGridZone::XHeader, 1, -1, 1, true, false, false},
      // The near border of a column is the far border of the one before it.
      {QPoint(LCell.left() + 1, LXBottom), TfcxGridZone::XHeader, 0, -1, 1, true, false, false},
      {QPoint(LCell.center().x(), L.XHeaderRect().top() + L.XBands()[0].Size - 1 +
                                      L.XBands()[0].Offset),
       TfcxGridZone::XHeader, 1, -1, 0, false, false, true},
      {QPoint(5, LCell.center().y()), TfcxGridZone::YHeader, -1, 2, 0, false, false, false},
      {QPoint(5, LCell.bottom()), TfcxGridZone::YHeader, -1, 2, 0, false, true, false},
      {QPoint(L.YBands()[0].Size - 1, LCell.center().y()), TfcxGridZone::YHeader, -1, 2, 0, false,
       false, true},
      {L.PageAreaRect().center(), TfcxGridZone::PageArea, -1, -1, -1, false, false, false},
      {L.RowAreaRect().center(), TfcxGridZone::RowArea, -1, -1, -1, false, false, false},
      {L.MeasureAreaRect().center(), TfcxGridZone::MeasureArea, -1, -1, -1, false, false, false},
      {L.ColumnAreaRect().center(), TfcxGridZone::ColumnArea, -1, -1, -1, false, false, false},
      // Below the last row: no cell.
      {QPoint(LCell.center().x(), L.DataRect().bottom() - 1), TfcxGridZone::None, -1, -1, -1, false,
       false, false},
  };
  for (const auto& C : LCases) {
    SCOPED_TRACE(std::to_string(C.Point.x()) + "," + std::to_string(C.Point.y()));
    const TfcxGridHit H = L.HitTest(C.Point);
    EXPECT_EQ(H.Zone, C.Zone);
    if (H.Zone == TfcxGridZone::Data || H.Zone == TfcxGridZone::XHeader) {
      EXPECT_EQ(H.Col, C.Col);
    }
    if (H.Zone == TfcxGridZone::Data || H.Zone == TfcxGridZone::YHeader) {
      EXPECT_EQ(H.Row, C.Row);
    }
    if (H.Zone == TfcxGridZone::XHeader || H.Zone == TfcxGridZone::YHeader) {
      EXPECT_EQ(H.Band, C.Band);
    }
    EXPECT_EQ(H.ColBorder, C.ColBorder);
    EXPECT_EQ(H.RowBorder, C.RowBorder);
    EXPECT_EQ(H.BandBorder, C.BandBorder);
  }
}

// The window holds the lines from the scroll position that the view reaches; the scroll limit
// leaves the last line in view; sizes follow the slice and the zoom.
TEST(fcxSliceGridLayoutTest, WindowAndScrollLimits) {
  TfcxGridTestSlice T;
  TfcxSliceGridLayout L;
  L.SetSlice(&T.Slice());
  L.SetShowCaptionZone(false);
  L.SetViewport(QSize(450, 200));
  L.Update();
  const int LColWidth = T.Slice().DefaultColWidth();
  const int LDataWidth = L.DataRect().width();
  EXPECT_EQ(L.FirstCol(), 0);
  EXPECT_EQ(L.LastCol(), (LDataWidth - 1) / LColWidth);
  EXPECT_EQ(L.PageCols(), LDataWidth / LColWidth);
  EXPECT_EQ(L.MaxFirstCol(), T.Slice().ColCount() - LDataWidth / LColWidth);
  L.SetScroll(1000, 1000);
  L.Update();
  EXPECT_EQ(L.FirstCol(), L.MaxFirstCol());
  EXPECT_EQ(L.FirstRow(), L.MaxFirstRow());
  EXPECT_EQ(L.LastCol(), T.Slice().ColCount() - 1);
  EXPECT_LE(L.ColRight(L.LastCol()), L.DataRect().right());
  L.SetZoom(150);
  L.SetScroll(0, 0);
  L.Update();
  EXPECT_EQ(L.ColRight(0) - L.ColLeft(0) + 1, LColWidth * 3 / 2);
  EXPECT_EQ(L.YBands()[0].Size, T.Y().GetVisibleLevelSize(0) * 3 / 2);
  // A tree row axis has one column for all its levels, indented per level.
  T.Y().SetAxisType(at_Tree);
  L.SetZoom(100);
  L.Update();
  ASSERT_EQ(L.YBands().size(), 1u);
  EXPECT_EQ(L.YBands()[0].Size, T.Y().GetLevelSize(0) + TfcxSliceGridLayout::CTreeIndent);
  EXPECT_EQ(L.BandLevel(false, 0), 0);
}

}  // namespace
