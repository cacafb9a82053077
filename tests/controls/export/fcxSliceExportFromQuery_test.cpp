// The raw-data grid and the exports over a cube loaded from a real query: an SQLite database the
// test makes through the database layer.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <set>
#include <string>

#include "controls/cubegrid/fcxCubeGrid.h"
#include "controls/cubegrid/fcxCubeGridModel.h"
#include "controls/export/fcxSlicePdfExport.h"
#include "controls/export/fcxSliceTextExport.h"
#include "controls/export/fcxSliceXlsxExport.h"
#include "platform/base/rtlDateTime.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/controls/export/fcxExportTestFolder.h"
#include "tests/controls/support/fcxTestSliceLayout.h"
#include "tests/cube_store/support/fcxQueryTestCube.h"
#include "tests/cube_store/support/fcxSqliteTestDatabase.h"

namespace {

// Lays out the query's cube with regions down, products across and two measures: the summed
// quantity and the latest day. The members depend on each other in the order they are declared:
// the cube needs the database's connection, and the slice is laid out over the cube and is
// destroyed before it.
class fcxSliceExportFromQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a loaded cube the layout would have no fields to work with. A failed assertion here
    // also keeps the test body from running.
    ASSERT_TRUE(FCube.Cube().Active());
    fcxLayOutTestSlice(FSlice, FCube.Cube(), {"region"}, {"product"},
                       {{"qty", "qty", "Qty", af_Sum}, {"day", "last", "Last day", af_Max}}, true);
  }

  TfcxExportTestFolder FFolder{"query"};
  // Five rows with one missing quantity, names outside ASCII and a day in the year before the
  // others, so null handling, UTF-8 and date order all take part.
  TfcxSqliteTestDatabase FDb{
      "fcxSliceExportFromQuery_test",
      {"create table sales(region text, product text, qty integer, price real, day date)",
       "insert into sales values"
       " ('Nord', 'Äpfel', 4, 1.25, '2024-01-15'),"
       " ('Nord', 'Birnen', 2, 2.5, '2024-02-01'),"
       " ('Süd', 'Äpfel', 7, 1.0, '2024-03-10'),"
       " ('Süd', 'Kirschen', 1, 6.75, '2023-12-24'),"
       " ('Ost', 'Birnen', null, 3.0, '2024-02-29')"}};
  // Ordering by day gives Süd/Kirschen, Nord/Äpfel, Nord/Birnen, Ost/Birnen, Süd/Äpfel. The row
  // numbers in the grid test rely on this order.
  TfcxQueryTestCube FCube{FDb.Connection(),
                          "select region, product, qty, price, day from sales order by day"};
  TfcxSlice FSlice;
};

TEST_F(fcxSliceExportFromQueryTest, TheGridShowsTheQuerysRowsSortedByItsColumns) {
  TfcxCubeGrid LGrid;
  LGrid.resize(560, 200);
  LGrid.ShowCube(&FCube.Cube());
  ASSERT_EQ(LGrid.Model().rowCount(), 5);
  ASSERT_EQ(LGrid.Model().columnCount(), 5);
  // In query order (by day): Süd/Kirschen first.
  EXPECT_EQ(LGrid.Model().index(0, 1).data().toString(), QString::fromUtf8("Kirschen"));
  // The missing quantity (Ost, 2024-02-29) shows the field's null text.
  const QString LNull = LGrid.Model().index(3, 2).data().toString();
  EXPECT_EQ(LGrid.Model().index(3, 0).data().toString(), "Ost");
  // False starts a new sort by region, and true adds the quantity as a further sort column. The
  // second call on the quantity turns its direction to descending.
  LGrid.SortByColumn(0, false);
  LGrid.SortByColumn(2, true);
  LGrid.SortByColumn(2, true);
  QStringList LRows;
  for (int R = 0; R < 5; ++R)
    LRows << LGrid.Model().index(R, 0).data().toString() + "/" +
                 LGrid.Model().index(R, 2).data().toString();
  // Regions ascending, quantities descending within them.
  EXPECT_EQ(LRows, QStringList({"Nord/4", "Nord/2", "Ost/" + LNull, QString::fromUtf8("Süd/7"),
                                QString::fromUtf8("Süd/1")}));
  LGrid.show();
  ASSERT_TRUE(LGrid.grab().save("/tmp/export-cubegrid-query.png"));
}

TEST_F(fcxSliceExportFromQueryTest, TheExportsHoldTheSlicesCells) {
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(FSlice);
  // The table is the slice's own text, line for line (the slice cuts empty last cells).
  const std::string LTab = fcxSliceTableToTabText(T);
  // The last column and row are inclusive, hence the counts less one.
  const std::string LPlain =
      FSlice.GetAsPlainText(0, 0, FSlice.ColCount() - 1, FSlice.RowCount() - 1);
  // Removes the tabs at the end of each line so that both texts can be compared although only one
  // of them keeps empty last cells. A line break at the very end still counts: "a\r\n" becomes two
  // lines, "a" only one.
  auto Trimmed = [](std::string A) {
    std::string R;
    size_t P = 0;
    while (P <= A.size()) {
      size_t E = A.find("\r\n", P);
      if (E == std::string::npos) E = A.size();
      std::string L = A.substr(P, E - P);
      // For an empty line or one of tabs alone the search returns npos, and adding 1 wraps it to
      // 0, so the whole line is erased.
      L.erase(L.find_last_not_of('\t') + 1);
      R += L + "\n";
      P = E + 2;
    }
    return R;
  };
  EXPECT_EQ(Trimmed(LTab), Trimmed(LPlain));
  EXPECT_NE(LTab.find("Süd"), std::string::npos);

  const std::string LXlsx = FFolder.File("sales.xlsx");
  fcxExportSliceTableToXlsx(T, LXlsx);
  // The unzip tool tests the archive and returns 0 when it is intact, so the tool has to be
  // installed where the test runs.
  EXPECT_EQ(std::system(("unzip -tqq '" + LXlsx + "'").c_str()), 0);
  const std::string LPdf = FFolder.File("sales.pdf");
  EXPECT_EQ(fcxExportSliceTableToPdf(T, LPdf), 1);
  // The grand total of the last day is 2024-03-10, a date value in the table.
  const TfcxSliceTableCell& LLast = T.Cell(T.HeaderRowCount(), T.HeaderColCount() + 1);
  EXPECT_EQ(LLast.Value.VarType(), rtl::varDate);
  EXPECT_EQ(LLast.Value.AsDouble(), rtl::EncodeDate(2024, 3, 10));
  // The quantities add up to 4 + 2 + 7 + 1 = 14. The missing one adds nothing.
  EXPECT_EQ(T.Cell(T.HeaderRowCount(), T.HeaderColCount()).Text, "14");
}

TEST_F(fcxSliceExportFromQueryTest, TheDetailRecordsOfEveryCellAreTheCellsRecords) {
  TfcxCubeGrid LGrid;
  for (int R = 0; R < FSlice.RowCount(); ++R)
    for (int C = 0; C < FSlice.ColCount(); ++C) {
      // One grid serves all the cells, so each call has to replace the records of the cell before.
      LGrid.ShowCellRecords(&FSlice, {C, R});
      // Multisets ignore the order in which the grid shows the records but still notice one that
      // is missing or shown twice.
      std::multiset<int> LExpected, LShown;
      for (int I = 0; I < FSlice.GetDetailRecordsCount(C, R); ++I)
        LExpected.insert(FSlice.GetDetailRecords(C, R, I));
      for (int I = 0; I < LGrid.Model().rowCount(); ++I)
        LShown.insert(LGrid.Model().index(I, 0).data(TfcxCubeGridModel::RecordRole).toInt());
      EXPECT_EQ(LShown, LExpected) << C << "," << R;
    }
}

}  // namespace
