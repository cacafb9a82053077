/*
 * Checks the detail record provider against a slice on the small test cube: a cell position picks
 * a list of cube record numbers, and sort settings on the provider's columns reorder that list.
 * The fixture puts one dimension down and one count across, so column 0 is the sole measure column
 * and rows 0 to 3 stand for sets of records. Tests set a position, read the rows back through
 * GetRowIndex and compare them with the slice's own answer or a fixed order.
 */
#include "slice_engine/slice/fcxDetailOrderedRecordSetProvider.h"

#include <gtest/gtest.h>

#include <vector>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// The test cube's records: 0 north/pear/qty 5, 1 south/apple/3, 2 east/pear/7, 3 north/plum/1.
// Region down with a count beside it: rows grand total, east, north, south.
class fcxDetailOrderedRecordSetProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    // The layout steps share one update bracket, so the row count is checked only after EndUpdate
    // has closed it.
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("region"));
    FSlice.MeasuresContainer()->AddMeasure(nullptr, "n", "n", af_Count);
    FSlice.XAxisContainer()->InsertMeasuresField(0);
    FSlice.EndUpdate();
    ASSERT_EQ(FSlice.RowCount(), 4);
  }
  // Rows of the view as record numbers.
  static std::vector<int> Rows(const TfcxOrderedRecordSetProvider& AProvider) {
    std::vector<int> L;
    for (int R = 0; R < AProvider.RecordCount(); ++R) L.push_back(AProvider.GetRowIndex(R));
    return L;
  }
  // Sorts by the quantity column (cube field 2).
  static void SortByQty(TfcxDetailOrderedRecordSetProvider& AProvider, TfcxSortDirection ADirection) {
    // These are plain members, so writing them reorders nothing by itself; the Update call below
    // must follow.
    AProvider.Columns().GetAbsItem(2)->SortIndex = 0;
    AProvider.Columns().GetAbsItem(2)->SortDirection = ADirection;
    AProvider.Update();
  }

  // Declared before the slice so that it is destroyed after it; the slice holds a pointer to this
  // cube.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxDetailOrderedRecordSetProviderTest, TheRecordsOfTheCellAsTheSliceGivesThem) {
  TfcxDetailOrderedRecordSetProvider LProvider(&FSlice);
  EXPECT_EQ(LProvider.RecordCount(), 0);
  EXPECT_EQ(LProvider.Columns().Count(), 5);
  for (int R = 0; R < FSlice.RowCount(); ++R) {
    SCOPED_TRACE(R);
    LProvider.SetPosition({0, R});
    std::vector<int> LExpected;
    for (int I = 0; I < FSlice.GetDetailRecordsCount(0, R); ++I)
      LExpected.push_back(FSlice.GetDetailRecords(0, R, I));
    EXPECT_EQ(Rows(LProvider), LExpected);
  }
  LProvider.SetPosition({0, 2});  // north
  EXPECT_EQ(Rows(LProvider), (std::vector<int>{0, 3}));
  EXPECT_EQ(LProvider.GetText(1, LProvider.GetRowIndex(1)), "plum");
  // North has two records, so row 2 is one past the end and maps to -1.
  EXPECT_EQ(LProvider.MapRow(2), -1);
}

TEST_F(fcxDetailOrderedRecordSetProviderTest, SortedDescendingTheLargerValuesComeFirst) {
  TfcxDetailOrderedRecordSetProvider LProvider(&FSlice);
  LProvider.SetPosition({0, 0});  // the grand total: every record
  SortByQty(LProvider, fcsd_Desc);
  // The quantities of records 0 to 3 are 5, 3, 7 and 1, so descending order is 7, 5, 3, 1.
  EXPECT_EQ(Rows(LProvider), (std::vector<int>{2, 0, 1, 3}));
  SortByQty(LProvider, fcsd_Asc);
  EXPECT_EQ(Rows(LProvider), (std::vector<int>{3, 1, 0, 2}));
  EXPECT_EQ(LProvider.GetText(2, LProvider.GetRowIndex(0)), "1");
  // A new position keeps the sort.
  LProvider.SetPosition({0, 2});
  EXPECT_EQ(Rows(LProvider), (std::vector<int>{3, 0}));
}

TEST_F(fcxDetailOrderedRecordSetProviderTest, APositionOnNoMeasureCellShowsNothing) {
  TfcxDetailOrderedRecordSetProvider LProvider(&FSlice);
  const TfcxGridPoint CNone{};
  // The layout has one column and four rows, so these are a column too far, a row too far and a
  // negative column. Each falls back to the default point.
  for (const TfcxGridPoint LPoint : {TfcxGridPoint{1, 0}, TfcxGridPoint{0, 4}, TfcxGridPoint{-1, 0}}) {
    LProvider.SetPosition(LPoint);
    EXPECT_EQ(LProvider.Position(), CNone);
    EXPECT_EQ(LProvider.RecordCount(), 0);
  }
  // Measures moved to the page: no cell anywhere.
  LProvider.SetPosition({0, 2});
  ASSERT_EQ(LProvider.RecordCount(), 2);
  FSlice.PageContainer()->InsertMeasuresField(0);
  LProvider.SetPosition({0, 2});
  EXPECT_EQ(LProvider.Position(), CNone);
  EXPECT_EQ(LProvider.RecordCount(), 0);
  EXPECT_EQ(LProvider.GetText(0, 0), "");
}

TEST_F(fcxDetailOrderedRecordSetProviderTest, AnotherSliceOrNoneResets) {
  TfcxDetailOrderedRecordSetProvider LProvider(&FSlice);
  LProvider.SetPosition({0, 2});
  SortByQty(LProvider, fcsd_Desc);
  TfcxSlice LOther;
  LProvider.SetSlice(&LOther);
  EXPECT_EQ(LProvider.Position(), TfcxGridPoint{});
  EXPECT_EQ(LProvider.SortKeys().Count(), 0);
  EXPECT_EQ(LProvider.Columns().Count(), 0);
  // LOther is destroyed before LProvider, so the provider is detached from it here.
  LProvider.SetSlice(nullptr);
  EXPECT_EQ(LProvider.RecordCount(), 0);
  EXPECT_FALSE(LProvider.ValidProperties());
}

}  // namespace
