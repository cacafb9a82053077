// The grid over a cube loaded from a real query: an SQLite database made here, read through the
// database layer, grouped by the slice; what the grid shows is checked against SQL's own sums.
#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <string>

#include "controls/grid/fcxSliceGrid.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/controls/support/fcxTestSliceLayout.h"
#include "tests/cube_store/support/fcxQueryTestCube.h"
#include "tests/cube_store/support/fcxSqliteTestDatabase.h"

namespace {

class fcxSliceGridQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FCube.Cube().Active());
    fcxLayOutTestSlice(FSlice, FCube.Cube(), {"region"}, {"product"},
                       {{"qty", "qty", "Qty", af_Sum}}, true);
    FGrid.resize(700, 300);
    FGrid.SetSlice(&FSlice);
    FGrid.show();
    FGrid.Relayout();
  }
  void TearDown() override { FGrid.SetSlice(nullptr); }

  // SQL's sum of qty where AWhere holds, as text; "" when no row matches.
  std::string SqlSum(const std::string& AWhere) {
    const rtl::Variant LValue =
        FDb.Value("select sum(qty) from sales" + (AWhere.empty() ? "" : " where " + AWhere));
    return LValue.IsEmptyOrNull() ? "" : std::to_string(LValue.AsInt64());
  }

  TfcxSqliteTestDatabase FDb{
      "fcxSliceGridQuery_test",
      {"create table sales(region text, product text, qty integer)",
       "insert into sales values ('Nord', 'Äpfel', 3), ('Nord', 'Birnen', 4),"
       " ('Süd', 'Äpfel', 10), ('Süd', 'Äpfel', 2), ('West', 'Birnen', 7),"
       " ('West', 'Kirschen', 1), ('Nord', 'Kirschen', 5), ('Süd', 'Birnen', 6)"}};
  TfcxQueryTestCube FCube{FDb.Connection(), "select region, product, qty from sales"};
  TfcxSlice FSlice;
  TfcxSliceGrid FGrid;
};

TEST_F(fcxSliceGridQueryTest, HeadersAndCellsAreTheQuerysGroups) {
  // The row and column headers the grid shows: the grand total, then the values in the order of
  // the collation (Ä with A).
  std::map<int, std::string> LRows, LCols;
  for (const TfcxGridHeaderCell& C : FGrid.HeaderCells().Cells(false))
    LRows[C.Rec.TreeRect.Cell] = C.Rec.Text;
  for (const TfcxGridHeaderCell& C : FGrid.HeaderCells().Cells(true))
    if (C.Rec.TreeRect.Level == 0) LCols[C.Rec.TreeRect.Cell] = C.Rec.Text;
  EXPECT_EQ(LRows, (std::map<int, std::string>{{0, "Grand total"}, {1, "Nord"}, {2, "Süd"}, {3, "West"}}));
  EXPECT_EQ(LCols, (std::map<int, std::string>{
                       {0, "Grand total"}, {1, "Äpfel"}, {2, "Birnen"}, {3, "Kirschen"}}));
  // Every cell against SQL's sum over its row's and column's values.
  for (const auto& [LRow, LRegion] : LRows) {
    for (const auto& [LCol, LProduct] : LCols) {
      std::string LWhere;
      if (LRow > 0) LWhere = "region = '" + LRegion + "'";
      if (LCol > 0) LWhere += (LWhere.empty() ? "" : " and ") + ("product = '" + LProduct + "'");
      SCOPED_TRACE(LWhere);
      EXPECT_EQ(FSlice.GetMeasureCell(LCol, LRow).StrValue, SqlSum(LWhere));
      EXPECT_FALSE(FGrid.Layout().CellRect(LCol, LRow).isEmpty());
    }
  }
  // The selection's sum over the regions' Äpfel cells is SQL's.
  FGrid.SelectCells(1, 1, 1, 3);
  EXPECT_EQ(std::to_string(FGrid.CalcSelection(af_Sum).AsInt64()), SqlSum("product = 'Äpfel'"));
  ASSERT_TRUE(FGrid.viewport()->grab().toImage().save("/tmp/grid-query.png"));
}

}  // namespace
