/*
 * Checks a record grid against small in-memory data: which records it shows, in what order, and
 * what its headers, column menu, clipboard and painted image give back. The usual path is to hand
 * a cube or slice to the grid with a Show call, sort, click or filter, and read the result through
 * the grid's model. Order is compared by record numbers, so a sort is proved without repeating
 * cell text. Sorting the same column again turns its direction, which is how the tests reach
 * descending order.
 */
#include "controls/cubegrid/fcxCubeGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "controls/cubegrid/fcxCubeGridModel.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/controls/support/fcxImageProbe.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

namespace {

// The test cube's records: 0 north/pear/5/1.5/2023, 1 south/apple/3/2.25/2024,
// 2 east/pear/7/0.5/2024, 3 north/plum/1/3.0/2023.
std::vector<int> Records(const TfcxCubeGrid& AGrid) {
  std::vector<int> L;
  for (int R = 0; R < AGrid.Model().rowCount(); ++R)
    L.push_back(AGrid.Model().index(R, 0).data(TfcxCubeGridModel::RecordRole).toInt());
  return L;
}

// ARow and ACol count what is shown, not records and fields: with region hidden and product
// ascending, (0, 1) is the qty of record 1, "3".
QString Text(const TfcxCubeGrid& AGrid, int ARow, int ACol) {
  return AGrid.Model().index(ARow, ACol).data().toString();
}

QString Header(const TfcxCubeGrid& AGrid, int ACol) {
  return AGrid.Model().headerData(ACol, Qt::Horizontal).toString();
}

// A click on the header of visible column ACol.
void ClickHeader(TfcxCubeGrid& AGrid, int ACol, Qt::KeyboardModifiers AModifiers = {}) {
  QHeaderView* H = AGrid.horizontalHeader();
  // The middle of the section keeps the click off its edges, where a header starts a resize. The
  // point is in viewport coordinates, so the event goes to the viewport.
  const QPoint LAt(H->sectionViewportPosition(ACol) + H->sectionSize(ACol) / 2, H->height() / 2);
  QTest::mouseClick(H->viewport(), Qt::LeftButton, AModifiers, LAt);
}

TEST(fcxCubeGridTest, ShowsTheRecordsWithTheCaptionsOfTheirFields) {
  TfcxSliceTestCube LCube;
  TfcxFormat LFormat;
  LFormat.TypeFormat().SetKind(fkNumeric);
  LFormat.TypeFormat().SetFormatStr("%2.3f");
  // Field 3 is price; the format turns its 2.25 into "2.250" in row 1, while qty keeps its plain
  // "3".
  LCube.Cube().Fields().GetItem(3)->SetDisplayFormat(LFormat);
  TfcxCubeGrid LGrid;
  LGrid.ShowCube(&LCube.Cube());
  ASSERT_EQ(LGrid.Model().rowCount(), 4);
  ASSERT_EQ(LGrid.Model().columnCount(), 5);
  const char* CHeaders[] = {"region", "product", "qty", "price", "year"};
  for (int C = 0; C < 5; ++C) EXPECT_EQ(Header(LGrid, C), CHeaders[C]);
  const char* CRow1[] = {"south", "apple", "3", "2.250", "2024"};
  for (int C = 0; C < 5; ++C) EXPECT_EQ(Text(LGrid, 1, C), CRow1[C]);
  EXPECT_EQ(Records(LGrid), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(LGrid.Model().index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            Qt::AlignRight);
}

TEST(fcxCubeGridTest, HeaderClicksSortByOneColumnOrAddKeys) {
  TfcxSliceTestCube LCube;
  TfcxCubeGrid LGrid;
  LGrid.resize(600, 300);
  LGrid.ShowCube(&LCube.Cube());
  LGrid.show();
  // The cases are steps of one sequence: each starts from the sort keys left by the one before. A
  // plain click makes its column the only key, or turns it if it already is; Shift adds a key or
  // turns an existing one in its place. The arrow carries a rank number once there is a second
  // key.
  const struct {
    int Column;
    Qt::KeyboardModifiers Modifiers;
    std::vector<int> Rows;
    const char* Header0;  // of the region column
  } CCases[] = {
      {2, {}, {3, 1, 0, 2}, "region"},                        // qty ascending
      {2, {}, {2, 0, 1, 3}, "region"},                        // again: descending
      {0, {}, {2, 0, 3, 1}, "region \u25B2"},                 // region alone, records in order
      {2, Qt::ShiftModifier, {2, 3, 0, 1}, "region \u25B21"},  // then qty: north 1 before 5
      {2, Qt::ShiftModifier, {2, 0, 3, 1}, "region \u25B21"},  // qty turns, region stays first
      {0, Qt::ShiftModifier, {1, 0, 3, 2}, "region \u25BC1"},  // region turns
  };
  for (const auto& C : CCases) {
    ClickHeader(LGrid, C.Column, C.Modifiers);
    EXPECT_EQ(Records(LGrid), C.Rows) << C.Column;
    EXPECT_EQ(Header(LGrid, 0), QString::fromUtf8(C.Header0));
  }
  EXPECT_EQ(Header(LGrid, 2), QString::fromUtf8("qty \u25BC2"));
  // Sorting is the provider's: its sort keys, not a proxy.
  ASSERT_EQ(LGrid.Provider()->SortKeys().Count(), 2);
  EXPECT_EQ(LGrid.Provider()->SortKeys().GetItem(1)->SortDirection, fcsd_Desc);
  EXPECT_EQ(LGrid.model(), &LGrid.Model());
}

TEST(fcxCubeGridTest, ColumnsHideAndTheSelectionCopies) {
  TfcxSliceTestCube LCube;
  TfcxCubeGrid LGrid;
  LGrid.ShowCube(&LCube.Cube());
  LGrid.SortByColumn(1, false);  // product: apple, pear, pear, plum
  // The menu has an action for each of the five fields, hidden or not, so its indices stay field
  // numbers while the grid's column numbers shift.
  std::unique_ptr<QMenu> LMenu = LGrid.CreateColumnsMenu();
  ASSERT_EQ(LMenu->actions().size(), 5);
  LMenu->actions()[0]->setChecked(false);  // region
  LMenu->actions()[3]->setChecked(false);  // price
  ASSERT_EQ(LGrid.Model().columnCount(), 3);
  EXPECT_EQ(Header(LGrid, 0), QString::fromUtf8("product \u25B2"));
  EXPECT_EQ(Text(LGrid, 0, 1), "3");
  LGrid.selectionModel()->select(LGrid.Model().index(0, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  LGrid.selectionModel()->select(LGrid.Model().index(3, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  LGrid.setFocus();
  QTest::keySequence(&LGrid, QKeySequence::Copy);
  // Captions come without the sort arrow the product header shows, and no line break follows the
  // last row.
  EXPECT_EQ(QApplication::clipboard()->text(),
            "product\tqty\tyear\r\napple\t3\t2024\r\nplum\t1\t2023");
  // The last visible columns cannot all go.
  LMenu = LGrid.CreateColumnsMenu();
  LMenu->actions()[1]->setChecked(false);
  LMenu->actions()[2]->setChecked(false);
  // Only year, action 4, is still visible here, so its action is disabled in a menu built in this
  // state.
  LMenu = LGrid.CreateColumnsMenu();
  EXPECT_FALSE(LMenu->actions()[4]->isEnabled());
  LMenu->actions()[0]->setChecked(true);
  EXPECT_EQ(LGrid.Model().columnCount(), 2);
}

TEST(fcxCubeGridTest, TheDetailRecordsOfACellAreThoseOfTheCell) {
  TfcxSalesTestSlice LFixture;
  TfcxSlice& S = LFixture.Slice();
  TfcxCubeGrid LGrid;
  int LCells = 0;
  for (int R = 0; R < S.RowCount(); ++R)
    for (int C = 0; C < S.ColCount(); ++C) {
      SCOPED_TRACE(std::to_string(C) + "," + std::to_string(R));
      LGrid.ShowCellRecords(&S, {C, R});
      // Multisets ignore the order but still notice a record that is listed twice or missing.
      std::multiset<int> LExpected;
      for (int I = 0; I < S.GetDetailRecordsCount(C, R); ++I)
        LExpected.insert(S.GetDetailRecords(C, R, I));
      const std::vector<int> LShown = Records(LGrid);
      EXPECT_EQ(std::multiset<int>(LShown.begin(), LShown.end()), LExpected);
      LCells += !LExpected.empty();
    }
  // Keeps the loop from passing on empty cells alone: LCells counts the cells with at least one
  // detail record.
  EXPECT_GT(LCells, 10);
  // North in 2023 (rows 0 and 3), sorted by product descending.
  LGrid.ShowCellRecords(&S, {2, 2});
  ASSERT_EQ(Text(LGrid, 0, 0), "north");
  // The first call sorts ascending (pear 0, plum 3), the second turns it, so record 3 comes first.
  LGrid.SortByColumn(1, false);
  LGrid.SortByColumn(1, false);
  EXPECT_EQ(Records(LGrid), (std::vector<int>{3, 0}));
  // The slice changes: the same position is read again.
  S.Transpose();
  std::multiset<int> LExpected;
  for (int I = 0; I < S.GetDetailRecordsCount(2, 2); ++I)
    LExpected.insert(S.GetDetailRecords(2, 2, I));
  const std::vector<int> LShown = Records(LGrid);
  EXPECT_EQ(std::multiset<int>(LShown.begin(), LShown.end()), LExpected);
}

TEST(fcxCubeGridTest, FilteredRecordsFollowTheFilters) {
  TfcxSalesTestSlice LFixture;
  TfcxSlice& S = LFixture.Slice();
  TfcxCubeGrid LGrid;
  LGrid.ShowFilteredRecords(S.FilterManager());
  EXPECT_EQ(Records(LGrid), (std::vector<int>{0, 1, 2, 3}));
  S.GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("north"), false);
  EXPECT_EQ(Records(LGrid), (std::vector<int>{1, 2}));
  LGrid.SortByColumn(2, false);
  // Quantities 3 and 7 already stand in ascending order, so only the next call, which turns the
  // key, moves the rows.
  EXPECT_EQ(Records(LGrid), (std::vector<int>{1, 2}));
  LGrid.SortByColumn(2, false);
  EXPECT_EQ(Records(LGrid), (std::vector<int>{2, 1}));
}

TEST(fcxCubeGridTest, FollowsTheCubeAndLetsGoOfIt) {
  TfcxCubeGrid LGrid;
  {
    // The inner scope destroys the cube before the grid; in the other tests the grid goes first.
    TfcxSliceTestCube LCube;
    LGrid.ShowCube(&LCube.Cube());
    LGrid.SortByColumn(2, false);
    LGrid.setColumnWidth(1, 77);
    LCube.Cube().SetActive(false);
    EXPECT_EQ(LGrid.Model().rowCount(), 0);
    LCube.Cube().SetActive(true);
    // Opened again: the columns are matched by name and keep their sort.
    EXPECT_EQ(Records(LGrid), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(LGrid.columnWidth(1), 77);
  }
  EXPECT_EQ(LGrid.Provider(), nullptr);
  EXPECT_EQ(LGrid.Model().rowCount(), 0);
  // Layout and painting run once more without a cube, which would reach any pointer the grid had
  // kept to it.
  LGrid.resize(300, 200);
  (void)LGrid.grab();
}

// Rows are asked for only as far as they are shown.
class TCountingProvider : public TfcxCubeOrderedRecordSetProvider {
 public:
  using TfcxCubeOrderedRecordSetProvider::TfcxCubeOrderedRecordSetProvider;
  TfcxString GetText(int ACol, int ARowIndex) const override {
    ++Calls;
    return TfcxCubeOrderedRecordSetProvider::GetText(ACol, ARowIndex);
  }
  mutable int Calls = 0;
};

TEST(fcxCubeGridTest, AMillionRecordsAreAnsweredOnDemand) {
  constexpr int CRecords = 1000000;
  TfcxMemTestCube LCube([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("id", rtl::ftInteger);
    AData.AddFieldDef("bucket", rtl::ftInteger);
    AData.CreateDataSet();
    for (int I = 0; I < CRecords; ++I) AData.AppendRecord({int32_t(I), int32_t(I % 1000)});
  });
  // The locals are destroyed in reverse order, view, model, provider, cube, so none outlives what
  // it reads from.
  TCountingProvider LProvider(&LCube.Cube());
  TfcxCubeGridModel LModel;
  LModel.SetProvider(&LProvider);
  QTableView LView;
  LView.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  LView.setModel(&LModel);
  LView.resize(400, 300);
  ASSERT_EQ(LModel.rowCount(), CRecords);
  (void)LView.grab();
  LView.scrollToBottom();
  (void)LView.grab();
  // Taken before the sorts, the count covers the paintings at the top and at the bottom: under
  // 2000 requests, though the two columns hold 2,000,000 cells.
  EXPECT_LT(LProvider.Calls, 2000);
  // The last row is there; sorted by bucket descending, then id descending.
  LModel.SortByColumn(1, false);
  LModel.SortByColumn(1, false);
  LModel.SortByColumn(0, true);
  LModel.SortByColumn(0, true);
  EXPECT_EQ(LModel.index(0, 0).data().toString(), "999999");
  EXPECT_EQ(LModel.index(CRecords - 1, 0).data().toString(), "0");
  // Each bucket holds 1000 records, so rows 0 to 999 are bucket 999 and row 1000 is the first of
  // bucket 998.
  EXPECT_EQ(LModel.index(1000, 1).data().toString(), "998");
}

TEST(fcxCubeGridTest, ScreenshotShowsHeadersAndCells) {
  TfcxSliceTestCube LCube;
  TfcxCubeGrid LGrid;
  LGrid.resize(520, 190);
  LGrid.ShowCube(&LCube.Cube());
  LGrid.SortByColumn(0, false);
  LGrid.SortByColumn(2, true);
  LGrid.show();
  const QImage LImage = LGrid.grab().toImage();
  ASSERT_TRUE(LImage.save("/tmp/export-cubegrid.png"));
  // Dark text inside the first cell, none in the empty area below the rows.
  auto Dark = [&](const QRect& ARect) {
    // visualRect answers in viewport coordinates, but the image covers the whole grid with its
    // headers, hence the shift.
    return fcxDarkPixels(LImage, ARect.translated(LGrid.viewport()->pos()), 100);
  };
  const QRect LCell = LGrid.visualRect(LGrid.Model().index(0, 0));
  // The inset of 2 pixels keeps the cell's edges, where grid lines run, out of the count.
  EXPECT_GT(Dark(LCell.adjusted(2, 2, -2, -2)), 10);
  const QRect LBelow = LGrid.visualRect(LGrid.Model().index(3, 0)).translated(0, 40);
  EXPECT_EQ(Dark(LBelow.adjusted(2, 2, -2, -2)), 0);
}

}  // namespace
