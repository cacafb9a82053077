#include "controls/grid/fcxSliceGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "controls/popup/fcxFieldPopup.h"
#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/controls/grid/fcxGridTestSlice.h"

namespace {

class fcxSliceGridTest : public ::testing::Test {
 protected:
  TfcxGridTestSlice T;

  void Click(QPoint APoint, Qt::KeyboardModifiers AModifiers = {}) {
    QTest::mouseClick(T.View(), Qt::LeftButton, AModifiers, APoint);
  }
  void Drag(QPoint AFrom, QPoint ATo) {
    QTest::mousePress(T.View(), Qt::LeftButton, {}, AFrom);
    QTest::mouseMove(T.View(), AFrom + QPoint(8, 0));
    QTest::mouseMove(T.View(), ATo);
    QTest::mouseRelease(T.View(), Qt::LeftButton, {}, ATo);
  }
  QPoint CellCenter(int ACol, int ARow) { return T.Grid.Layout().CellRect(ACol, ARow).center(); }
  std::vector<std::string> FieldNames(TfcxFieldsContainer& AContainer) {
    std::vector<std::string> LNames;
    for (int I = 0; I < AContainer.Fields().Count(); ++I)
      LNames.push_back(AContainer.Fields()[I]->SliceField()->FieldName());
    return LNames;
  }
};

// Every header cell the grid shows carries the slice's caption of its place, on both axis types;
// the window's cells are exactly the traversal's.
TEST_F(fcxSliceGridTest, HeaderTextsAreTheSlicesCaptions) {
  for (const TfcxAxisType LType : {at_Standard, at_Tree}) {
    T.Y().SetAxisType(LType);
    SCOPED_TRACE(LType);
    std::vector<std::string> LRowTexts;
    for (const TfcxGridHeaderCell& C : T.Grid.HeaderCells().Cells(false)) {
      const TfcxSliceDrawHeader& R = C.Rec;
      if (LType == at_Standard)
        EXPECT_EQ(R.Text, T.Y().GetDimCaption(R.TreeRect.Level, R.TreeRect.Cell));
      else
        EXPECT_EQ(R.Text, T.Y().GetNodeCaption(R.NodeLevel, R.NodeIndex));
      LRowTexts.push_back(R.Text);
    }
    for (const TfcxGridHeaderCell& C : T.Grid.HeaderCells().Cells(true))
      EXPECT_EQ(C.Rec.Text, T.X().GetDimCaption(C.Rec.TreeRect.Level, C.Rec.TreeRect.Cell));
    const std::vector<std::string> LGrid = {"Grand total", "pear", "east", "Total", "pear",
                                            "plum", "north", "apple", "south"};
    const std::vector<std::string> LTree = {"Grand total", "east", "pear", "north", "pear",
                                            "plum", "south", "apple"};
    EXPECT_EQ(LRowTexts, LType == at_Standard ? LGrid : LTree);
  }
  std::vector<std::string> LColumns;
  for (const TfcxGridHeaderCell& C : T.Grid.HeaderCells().Cells(true)) LColumns.push_back(C.Rec.Text);
  EXPECT_EQ(LColumns, (std::vector<std::string>{"Qty", "Price", "Grand total", "Qty", "Price",
                                                "2023", "Qty", "Price", "2024"}));
}

// A click on the +/- of a header node collapses it to one line and a second click brings its
// children's lines back; a double click on a row field's button collapses its whole level.
TEST_F(fcxSliceGridTest, ExpandAndCollapseByClick) {
  for (const TfcxAxisType LType : {at_Standard, at_Tree}) {
    T.Y().SetAxisType(LType);
    SCOPED_TRACE(LType);
    const int LRows = T.Slice().RowCount();
    const TfcxGridHeaderCell* LNorth = T.Header(false, "north");
    ASSERT_NE(LNorth, nullptr);
    ASSERT_FALSE(LNorth->ExpandButton.isEmpty());
    Click(LNorth->ExpandButton.center());
    EXPECT_EQ(T.Slice().RowCount(), LRows - (LType == at_Standard ? 2 : 2));
    EXPECT_EQ(T.Grid.Layout().RowCount(), T.Slice().RowCount());
    EXPECT_EQ(T.Header(false, "plum"), nullptr);
    LNorth = T.Header(false, "north");
    ASSERT_NE(LNorth, nullptr);
    EXPECT_FALSE(LNorth->Expanded());
    Click(LNorth->ExpandButton.center());
    EXPECT_EQ(T.Slice().RowCount(), LRows);
    ASSERT_NE(T.Header(false, "plum"), nullptr);
  }
  T.Y().SetAxisType(at_Standard);
  const TfcxGridFieldButton* LRegion = T.Button("region");
  ASSERT_NE(LRegion, nullptr);
  QTest::mouseDClick(T.View(), Qt::LeftButton, {}, LRegion->Rect.center() - QPoint(8, 0));
  EXPECT_TRUE(T.Slice().GetSliceFieldByName("region")->Collapsed());
  EXPECT_EQ(T.Slice().RowCount(), 4);  // the grand total and the three regions
  ASSERT_TRUE(T.Button("region")->Collapsed);
}

// The group button of a group node opens the group into its values and closes it again.
TEST_F(fcxSliceGridTest, GroupButtonsOpenAndCloseGroups) {
  TfcxCommonField* LProduct = T.Slice().Cube()->Fields().GetItemAtName("product");
  LProduct->SetCanGroup(true);
  auto* LGroups = dynamic_cast<TfcxCommonGroupManager*>(LProduct->GroupManager());
  ASSERT_NE(LGroups, nullptr);
  const int LPome = LGroups->CreateGroup("pome").Index;
  ASSERT_TRUE(LGroups->AddUVValueInGroup(rtl::Variant("apple"), LPome));
  ASSERT_TRUE(LGroups->AddUVValueInGroup(rtl::Variant("pear"), LPome));
  T.Slice().RemoveSliceFieldFromContainers(T.Slice().GetSliceFieldByName("region"));
  T.Slice().SetHideTotalForSingleValue(false);
  const int LRows = T.Slice().RowCount();
  const TfcxGridHeaderCell* LCell = T.Header(false, "pome");
  ASSERT_NE(LCell, nullptr);
  ASSERT_FALSE(LCell->GroupButton.isEmpty());
  EXPECT_FALSE(LCell->GroupExpanded());
  Click(LCell->GroupButton.center());
  EXPECT_GT(T.Slice().RowCount(), LRows);
  ASSERT_NE(T.Header(false, "apple"), nullptr);
  LCell = T.Header(false, "pome");
  ASSERT_NE(LCell, nullptr);
  EXPECT_TRUE(LCell->GroupExpanded());
  Click(LCell->GroupButton.center());
  EXPECT_EQ(T.Slice().RowCount(), LRows);
  EXPECT_EQ(T.Header(false, "apple"), nullptr);
}

// Dragging a field button moves the field in the slice: rows to columns, and back to the page.
TEST_F(fcxSliceGridTest, DragOfAFieldButtonMovesTheField) {
  const TfcxGridFieldButton* LProduct = T.Button("product");
  ASSERT_NE(LProduct, nullptr);
  const QRect LColumns = T.Grid.Layout().ColumnAreaRect();
  Drag(LProduct->Rect.center() - QPoint(8, 0), QPoint(LColumns.right() - 10, LColumns.center().y()));
  EXPECT_EQ(FieldNames(T.Y()), std::vector<std::string>{"region"});
  EXPECT_EQ(FieldNames(T.X()), (std::vector<std::string>{"year", "product"}));
  // The grid shows the new layout: products head columns now.
  EXPECT_NE(T.Header(true, "plum"), nullptr);
  EXPECT_EQ(T.Header(false, "plum"), nullptr);
  // Before the year: the first place of the column area.
  const TfcxGridFieldButton* LMoved = T.Button("product");
  ASSERT_NE(LMoved, nullptr);
  // The row header is narrower now: the column area starts further left.
  const QRect LNewColumns = T.Grid.Layout().ColumnAreaRect();
  Drag(LMoved->Rect.center() - QPoint(8, 0), QPoint(LNewColumns.left() + 2, LNewColumns.center().y()));
  EXPECT_EQ(FieldNames(T.X()), (std::vector<std::string>{"product", "year"}));
  const QRect LPage = T.Grid.Layout().PageAreaRect();
  Drag(T.Button("region")->Rect.center() - QPoint(8, 0), LPage.center());
  EXPECT_EQ(FieldNames(*T.Slice().PageContainer()), std::vector<std::string>{"region"});
  EXPECT_TRUE(FieldNames(T.Y()).empty());
  // The measures follow their button as well.
  Drag(T.Button("Measures")->Rect.center(), T.Grid.Layout().RowAreaRect().center());
  EXPECT_EQ(T.M().Container(), T.Slice().YAxisContainer());
}

// A move the slice refuses with an error reaches the host as ActionFailed; nothing moved.
TEST_F(fcxSliceGridTest, AnErrorOfTheSliceBecomesActionFailed) {
  T.Slice().OnBeforeAddSliceFieldToRegion = [](const TfcxString&, TfcxRegionOfField, bool&) {
    throw EfcError(0, "no moves today");
  };
  QSignalSpy LSpy(&T.Grid, &TfcxSliceGrid::ActionFailed);
  const QRect LColumns = T.Grid.Layout().ColumnAreaRect();
  Drag(T.Button("product")->Rect.center() - QPoint(8, 0),
       QPoint(LColumns.right() - 10, LColumns.center().y()));
  ASSERT_EQ(LSpy.count(), 1);
  EXPECT_EQ(LSpy[0][0].toString(), QStringLiteral("no moves today"));
  EXPECT_EQ(FieldNames(T.Y()), (std::vector<std::string>{"region", "product"}));
  EXPECT_EQ(FieldNames(T.X()), std::vector<std::string>{"year"});
}

// Ctrl+C puts the selection with its headers on the clipboard as the slice writes it.
TEST_F(fcxSliceGridTest, CopyGivesThePlainTextOfTheSelection) {
  Click(CellCenter(1, 1));
  Click(CellCenter(3, 4), Qt::ShiftModifier);
  EXPECT_EQ(T.Grid.Selection().Rect().Left, 1);
  EXPECT_EQ(T.Grid.Selection().Rect().Bottom, 4);
  QApplication::clipboard()->clear();
  QTest::keyClick(&T.Grid, Qt::Key_C, Qt::ControlModifier);
  const std::string LExpected = T.Slice().GetAsPlainText(1, 1, 3, 4);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), LExpected);
  EXPECT_NE(LExpected.find("north"), std::string::npos);
}

// A drag over the cells selects the rectangle it spans; a click on a header cell selects its
// lines across the other axis.
TEST_F(fcxSliceGridTest, MouseSelectsCellsAndHeaderSpans) {
  QTest::mousePress(T.View(), Qt::LeftButton, {}, CellCenter(0, 1));
  QTest::mouseMove(T.View(), CellCenter(1, 2));
  QTest::mouseMove(T.View(), CellCenter(2, 3));
  QTest::mouseRelease(T.View(), Qt::LeftButton, {}, CellCenter(2, 3));
  const TfcxDataRect R = T.Grid.Selection().Rect();
  EXPECT_EQ((std::vector<int>{R.Left, R.Top, R.Right, R.Bottom}), (std::vector<int>{0, 1, 2, 3}));
  const TfcxGridHeaderCell* LNorth = T.Header(false, "north");
  ASSERT_NE(LNorth, nullptr);
  const TfcxCellRect LSpan = LNorth->Rec.TreeRect;
  EXPECT_EQ(LSpan.SizeCell, 3);
  Click(QPoint(LNorth->Rect.right() - 4, LNorth->Rect.center().y()));
  const TfcxDataRect N = T.Grid.Selection().Rect();
  EXPECT_EQ((std::vector<int>{N.Left, N.Top, N.Right, N.Bottom}),
            (std::vector<int>{0, LSpan.Cell, T.Slice().ColCount() - 1, LSpan.Cell + LSpan.SizeCell - 1}));
}

// The keys move the current cell within the grid; Shift keeps the anchor.
TEST_F(fcxSliceGridTest, KeyboardMovesTheSelection) {
  const int LLastCol = T.Slice().ColCount() - 1;
  const int LLastRow = T.Slice().RowCount() - 1;
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Col, Row;        // the current cell after the key
    int AnchorCol, AnchorRow;
  } LSteps[] = {
      {Qt::Key_Right, {}, 1, 0, 1, 0},
      {Qt::Key_Down, {}, 1, 1, 1, 1},
      {Qt::Key_Left, {}, 0, 1, 0, 1},
      {Qt::Key_Left, {}, 0, 1, 0, 1},  // stays at the edge
      {Qt::Key_End, {}, LLastCol, 1, LLastCol, 1},
      {Qt::Key_Home, {}, 0, 1, 0, 1},
      {Qt::Key_PageDown, {}, 0, LLastRow, 0, LLastRow},
      {Qt::Key_PageUp, {}, 0, 0, 0, 0},
      {Qt::Key_Right, Qt::ShiftModifier, 1, 0, 0, 0},
      {Qt::Key_Down, Qt::ShiftModifier, 1, 1, 0, 0},
      {Qt::Key_End, Qt::ControlModifier, LLastCol, LLastRow, LLastCol, LLastRow},
      {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 0, 0, LLastCol, LLastRow},
  };
  Click(CellCenter(0, 0));
  QSignalSpy LSpy(&T.Grid, &TfcxSliceGrid::SelectionChanged);
  for (const auto& S : LSteps) {
    QTest::keyClick(&T.Grid, S.Key, S.Modifiers);
    SCOPED_TRACE(QKeySequence(S.Key | S.Modifiers).toString().toStdString());
    EXPECT_EQ(T.Grid.Selection().CurrentCol(), S.Col);
    EXPECT_EQ(T.Grid.Selection().CurrentRow(), S.Row);
    EXPECT_EQ(T.Grid.Selection().AnchorCol(), S.AnchorCol);
    EXPECT_EQ(T.Grid.Selection().AnchorRow(), S.AnchorRow);
  }
  EXPECT_EQ(LSpy.count(), static_cast<int>(std::size(LSteps)));
}

// The selection's aggregate is the slice's, and its summary reads it.
TEST_F(fcxSliceGridTest, SelectionAggregateIsTheSlices) {
  // The qty cells of the grand-total column: rows 1..5 (east/pear .. south/apple) hold 7, 6, 5,
  // 1 and 3 (north's total counted with its lines).
  T.Grid.SelectCells(0, 1, 0, 5);
  TfcxGridSelection LSelection;
  LSelection.Rect = {0, 1, 0, 5};
  EXPECT_EQ(T.Grid.CalcSelection(af_Sum).AsDouble(),
            T.Slice().CalcFuncForSelectedArea(af_Sum, LSelection).AsDouble());
  EXPECT_EQ(T.Grid.CalcSelection(af_Sum).AsDouble(), 22.0);
  EXPECT_EQ(T.Grid.SelectionSummary(), QStringLiteral("Sum: 22   Count: 5   Average: 4.4"));
}

// Dragging the border of a column, a row or a header level sets its size in the slice.
TEST_F(fcxSliceGridTest, BordersResizeLinesAndLevels) {
  const TfcxSliceGridLayout& L = T.Grid.Layout();
  const int LWidth = T.Slice().GetColWidth(1);
  const QPoint LColBorder(L.ColRight(1), L.XHeaderRect().bottom() - 3);
  Drag(LColBorder, LColBorder + QPoint(30, 0));
  EXPECT_EQ(T.Slice().GetColWidth(1), LWidth + 30);
  EXPECT_EQ(L.ColRight(1) - L.ColLeft(1) + 1, LWidth + 30);
  const int LHeight = T.Slice().GetRowHeight(2);
  const QPoint LRowBorder(L.YHeaderRect().right() - 5, L.RowBottom(2));
  Drag(LRowBorder, LRowBorder + QPoint(0, 12));
  EXPECT_EQ(T.Slice().GetRowHeight(2), LHeight + 12);
  const int LLevel = T.Y().GetVisibleLevelSize(0);
  const QPoint LBandBorder(L.YHeaderRect().left() + L.YBands()[0].Size - 1, L.RowTop(3) + 4);
  Drag(LBandBorder, LBandBorder + QPoint(25, 0));
  EXPECT_EQ(T.Y().GetVisibleLevelSize(0), LLevel + 25);
  const int LXLevel = T.X().GetVisibleLevelSize(0);
  const QPoint LXBand(L.ColLeft(2) + 20, L.XHeaderRect().top() + L.XBands()[0].Offset +
                                             L.XBands()[0].Size - 1);
  Drag(LXBand, LXBand + QPoint(0, 10));
  EXPECT_EQ(T.X().GetVisibleLevelSize(0), LXLevel + 10);
}

// Ctrl+wheel and Ctrl+plus/minus zoom the cells and fonts; the Zoom property says by how much.
TEST_F(fcxSliceGridTest, CtrlWheelZooms) {
  const int LWidth = T.Grid.Layout().ColRight(0) - T.Grid.Layout().ColLeft(0) + 1;
  const QPoint P = CellCenter(0, 0);
  QWheelEvent LWheel(P, T.View()->mapToGlobal(P), QPoint(), QPoint(0, 240), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(T.View(), &LWheel);
  EXPECT_EQ(T.Grid.Zoom(), 120);
  EXPECT_EQ(T.Grid.Layout().ColRight(0) - T.Grid.Layout().ColLeft(0) + 1, LWidth * 120 / 100);
  QTest::keyClick(&T.Grid, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(T.Grid.Zoom(), 110);
  QTest::keyClick(&T.Grid, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(T.Grid.Zoom(), 120);
  T.Grid.SetZoom(1000);
  EXPECT_EQ(T.Grid.Zoom(), 400);
}

// The published properties reach the slice and the styles, each change once as a change event.
TEST_F(fcxSliceGridTest, PropertiesEmitOneChangeEach) {
  QSignalSpy LSpy(&T.Grid, &TfcxSliceGrid::Changed);
  T.Grid.SetDefaultColWidth(90);
  EXPECT_EQ(T.Slice().DefaultColWidth(), 90);
  T.Grid.SetDefaultColWidth(90);
  T.Grid.SetDefaultRowHeight(24);
  EXPECT_EQ(T.Slice().DefaultRowHeight(), 24);
  EXPECT_EQ(T.Grid.Layout().RowBottom(0) - T.Grid.Layout().RowTop(0) + 1, 24);
  T.Grid.SetPaintStyle(TfcxGridPaintStyle::Flat);
  T.Grid.Styles().HeaderArea().SetFillColor(fcxRGB(10, 20, 30));
  T.Grid.SetShowCaptionZone(true);
  EXPECT_FALSE(T.Grid.Layout().CaptionRect().isEmpty());
  T.Grid.SetCaption(QStringLiteral("Sales"));
  TfcxFont LFont;
  LFont.SetHeight(-15);
  T.Grid.SetFont(LFont);
  EXPECT_EQ(T.Grid.Styles().DataCells().Font().Height(), -15);
  EXPECT_EQ(LSpy.count(), 7);
  // A slice field moved elsewhere shows at once: the grid listens to its slice.
  T.Slice().RemoveSliceFieldFromContainers(T.Slice().GetSliceFieldByName("product"));
  EXPECT_EQ(T.Grid.Layout().RowCount(), 4);
  EXPECT_EQ(T.Button("product"), nullptr);
}

// A hidden line leaves the grid until every hidden line is shown again.
TEST_F(fcxSliceGridTest, HiddenLines) {
  T.Slice().SetHideTotalForSingleValue(false);
  const int LRows = T.Slice().RowCount();
  const TfcxGridHeaderCell* LPlum = T.Header(false, "plum");
  ASSERT_NE(LPlum, nullptr);
  T.Grid.HideLine(false, *LPlum);
  EXPECT_EQ(T.Grid.Layout().RowCount(), LRows - 1);
  EXPECT_EQ(T.Header(false, "plum"), nullptr);
  T.Grid.ShowAllHidden(false);
  EXPECT_EQ(T.Grid.Layout().RowCount(), LRows);
}

// The arrow of a field button opens the field's popup and tells the host which field it is.
TEST_F(fcxSliceGridTest, TheArrowOpensTheFieldPopup) {
  QSignalSpy LSpy(&T.Grid, &TfcxSliceGrid::FieldPopupRequested);
  const TfcxGridFieldButton* LYear = T.Button("year");
  ASSERT_NE(LYear, nullptr);
  Click(LYear->ArrowRect.center());
  ASSERT_EQ(LSpy.count(), 1);
  EXPECT_EQ(LSpy[0][0].value<TfcxAxisField*>(), T.X().Fields()[0]);
  auto* LPopup = T.Grid.findChild<TfcxFieldPopup*>();
  ASSERT_NE(LPopup, nullptr);
  EXPECT_TRUE(LPopup->isVisible());
  LPopup->Reject();
  // The host may take the popups over.
  T.Grid.SetOpenFieldPopups(false);
  QTest::qWait(0);
  Click(T.Button("year")->ArrowRect.center());
  EXPECT_EQ(LSpy.count(), 2);
}

// Scrolling moves the window; the scroll bars span the whole axes.
TEST_F(fcxSliceGridTest, ScrollingMovesTheWindow) {
  T.Grid.resize(330, 230);
  T.Grid.Relayout();
  const TfcxSliceGridLayout& L = T.Grid.Layout();
  EXPECT_GT(L.MaxFirstCol(), 0);
  EXPECT_EQ(T.Grid.horizontalScrollBar()->maximum(), L.MaxFirstCol());
  T.Grid.horizontalScrollBar()->setValue(L.MaxFirstCol());
  EXPECT_EQ(L.FirstCol(), L.MaxFirstCol());
  EXPECT_EQ(L.LastCol(), T.Slice().ColCount() - 1);
  // The header cells of the window start at its first column or span into it.
  for (const TfcxGridHeaderCell& C : T.Grid.HeaderCells().Cells(true))
    EXPECT_GE(C.Rec.TreeRect.Cell + C.Rec.TreeRect.SizeCell - 1, L.FirstCol());
  // The keys bring the current cell into view.
  Click(CellCenter(L.FirstCol(), L.FirstRow()));
  QTest::keyClick(&T.Grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(L.FirstCol(), 0);
  EXPECT_EQ(L.FirstRow(), 0);
}

TEST(fcxSliceGridBindingTest, ASliceDestroyedWhileBoundUnbindsTheGrid) {
  TfcxSliceGrid LGrid;
  LGrid.SetDefaultColWidth(77);
  {
    TfcxSliceTestCube LCube;
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    LGrid.SetSlice(&LSlice);
    EXPECT_EQ(LSlice.DefaultColWidth(), 77);
  }
  EXPECT_EQ(LGrid.Slice(), nullptr);
  EXPECT_TRUE(LGrid.HeaderCells().Cells(false).empty());
  LGrid.grab();
}

}  // namespace
