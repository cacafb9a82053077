/*
 * Checks the flat cell table built from a slice against the slice it came from. The broadest check
 * compares every cell text with the slice's own plain text, which is split back into rows and
 * cells, and repeats this after each change to the slice. The other tests look at what plain text
 * can't show: spans, covered cells, cell kinds, values, measure records and tree indents. A table
 * is built again after each change, because each one is compared with the slice as it stands at
 * that moment.
 */
#include "controls/export/fcxSliceTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slice_engine/axis/fcxAxisField.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

namespace {

// Cuts at CRLF first and at tabs within each line, keeping empty pieces: "a\t\r\nb" gives {"a",
// ""} and {"b"}. Empty text gives one row with one empty cell, not zero rows.
std::vector<std::vector<std::string>> SplitPlainText(const std::string& AText) {
  std::vector<std::vector<std::string>> LRows;
  size_t LStart = 0;
  while (true) {
    const size_t LEnd = AText.find("\r\n", LStart);
    // On the last line LEnd is npos, so the count is huge and substr stops at the end of the text.
    // The tab split below relies on the same clamping.
    const std::string LLine = AText.substr(LStart, LEnd - LStart);
    std::vector<std::string>& LRow = LRows.emplace_back();
    size_t P = 0;
    while (true) {
      const size_t T = LLine.find('\t', P);
      LRow.push_back(LLine.substr(P, T - P));
      if (T == std::string::npos) break;
      P = T + 1;
    }
    if (LEnd == std::string::npos) break;
    LStart = LEnd + 2;
  }
  return LRows;
}

void ExpectTableIsPlainText(const TfcxSlice& ASlice) {
  const TfcxSliceTable LTable = TfcxSliceTable::FromSlice(ASlice);
  const auto LText = SplitPlainText(
      ASlice.GetAsPlainText(0, 0, ASlice.ColCount() - 1, ASlice.RowCount() - 1));
  // Guards LText[R] below. A failed ASSERT leaves only this helper, so the calling test goes on to
  // its next step.
  ASSERT_EQ(static_cast<int>(LText.size()), LTable.RowCount());
  for (int R = 0; R < LTable.RowCount(); ++R) {
    // The slice's text cuts an empty last cell of a line.
    std::vector<std::string> LLine = LText[R];
    // Pads the cut line with empty strings, so LLine[C] exists for every table column and a
    // dropped cell compares as "".
    LLine.resize(static_cast<size_t>(LTable.ColCount()));
    for (int C = 0; C < LTable.ColCount(); ++C)
      EXPECT_EQ(LTable.Cell(R, C).Text, LLine[C]) << "row " << R << " col " << C;
  }
}

TEST(fcxSliceTableTest, TheTableIsTheSlicesOwnTextCellForCell) {
  TfcxSalesTestSlice LFixture;
  TfcxSlice& LSlice = LFixture.Slice();
  ExpectTableIsPlainText(LSlice);
  // Totals after their lines, a collapsed region, the measures across and rows swapped.
  LSlice.SetTotalPosition(fctp_After);
  ExpectTableIsPlainText(LSlice);
  LSlice.YAxisContainer()->SetExpanded(0, 0, 0, false);
  ExpectTableIsPlainText(LSlice);
  // The slice still has totals after their lines and the collapsed region here, so the swap is
  // checked in combination with both.
  LSlice.Transpose();
  ExpectTableIsPlainText(LSlice);
  // Additional totals and a share of the grand total.
  LSlice.Transpose();
  // Counted after the second Transpose, when the region field is back on the rows; the additional
  // totals must then add lines.
  const int LRows = LSlice.RowCount();
  LSlice.YAxisContainer()->Fields()[0]->SetAdditionalTotalFunctions({af_Count, af_Max});
  EXPECT_GT(LSlice.RowCount(), LRows);
  LSlice.MeasuresContainer()->GetMeasure(1)->SetDisplayAs(da_GrandTotalPercent);
  ExpectTableIsPlainText(LSlice);
}

TEST(fcxSliceTableTest, HeadersKeepTheirSpansAndKinds) {
  TfcxSalesTestSlice LFixture;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LFixture.Slice());
  // Years 2023, 2024 and the grand total, each over two measures; region, product down.
  ASSERT_EQ(T.HeaderRowCount(), 2);
  ASSERT_EQ(T.HeaderColCount(), 2);
  // Two header columns plus three column groups (grand total, 2023, 2024) of two measures each: 2
  // + 3 * 2 = 8.
  EXPECT_EQ(T.ColCount(), 2 + 6);
  EXPECT_EQ(T.Cell(0, 0).Kind, TfcxSliceTableCellKind::Corner);
  // The grand total comes first, then the years.
  const TfcxSliceTableCell& LGrand = T.Cell(0, 2);
  EXPECT_EQ(LGrand.Kind, TfcxSliceTableCellKind::ColumnHeader);
  EXPECT_TRUE(LGrand.IsGrandTotal);
  EXPECT_EQ(LGrand.ColSpan, 2);
  // Column 3 lies under the span that starts at column 2 and is two wide, so the next header with
  // its own text is at column 4.
  EXPECT_TRUE(T.Cell(0, 3).Covered());
  EXPECT_EQ(T.Cell(0, 4).Text, "2023");
  EXPECT_EQ(T.Cell(0, 4).Value.AsInt64(), 2023);
  EXPECT_EQ(T.Cell(1, 4).Text, "Qty");
  EXPECT_EQ(T.Cell(1, 4).MeasureIndex, 0);
  EXPECT_EQ(T.Cell(1, 5).Text, "Price");
  // Row headers: the grand total spans both header columns.
  const TfcxSliceTableCell& LRowGrand = T.Cell(2, 0);
  EXPECT_EQ(LRowGrand.Kind, TfcxSliceTableCellKind::RowHeader);
  EXPECT_TRUE(LRowGrand.IsGrandTotal);
  EXPECT_EQ(LRowGrand.ColSpan, 2);
  // The grand total of qty is 16, a number.
  const TfcxSliceTableCell& LCell = T.Cell(2, 2);
  EXPECT_EQ(LCell.Kind, TfcxSliceTableCellKind::Measure);
  EXPECT_TRUE(LCell.IsGrandTotal);
  EXPECT_DOUBLE_EQ(LCell.Value.AsDouble(), 16.0);
  ASSERT_NE(T.Measure(1), nullptr);
  EXPECT_EQ(T.Measure(1)->Caption, "Price");
  // Only indexes 0 and 1 have a measure here; the index just past the end gives nullptr.
  EXPECT_EQ(T.Measure(2), nullptr);
}

TEST(fcxSliceTableTest, ATreeAxisIsOneIndentedHeaderColumn) {
  TfcxSalesTestSlice LFixture;
  TfcxSlice& S = LFixture.Slice();
  S.YAxisContainer()->SetAxisType(at_Tree);
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(S);
  ASSERT_EQ(T.HeaderColCount(), 1);
  // Each slice row becomes one table line below the column headers, including the lines of the
  // parents in the tree.
  ASSERT_EQ(T.RowCount(), T.HeaderRowCount() + S.RowCount());
  std::vector<std::pair<std::string, int>> LLines;
  for (int R = T.HeaderRowCount(); R < T.RowCount(); ++R)
    LLines.emplace_back(T.Cell(R, 0).Text, T.Cell(R, 0).Indent);
  // Stops the test before the fixed indexes below could run past the end of the lines.
  ASSERT_GE(LLines.size(), 4u);
  EXPECT_EQ(LLines[0], (std::pair<std::string, int>{"Grand total", 0}));
  EXPECT_EQ(LLines[1].second, 0);  // east
  EXPECT_EQ(LLines[2].second, 1);  // its pear
  // Every line has its measure cells.
  for (int R = T.HeaderRowCount(); R < T.RowCount(); ++R)
    EXPECT_EQ(T.Cell(R, 1).Kind, TfcxSliceTableCellKind::Measure);
}

TEST(fcxSliceTableTest, AnInactiveSliceGivesAnEmptyTable) {
  TfcxSlice LSlice;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LSlice);
  EXPECT_EQ(T.RowCount(), 0);
  EXPECT_EQ(T.ColCount(), 0);
}

}  // namespace
