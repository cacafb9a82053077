/*
 * Checks the order in which the Y axis lists its regions when sorted by value, by total or by a
 * selected column. The tests share the fixture's small slice: they choose a measure and an X cell
 * with InternalSetSelected, set the sort type on Y, then read the shown order back through
 * Regions(). The selection is read from the X axis although the sort it drives belongs to Y.
 */
#include <gtest/gtest.h>

#include <string>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Records: north/pear 5 (2023), south/apple 3 (2024), east/pear 7 (2024), north/plum 1 (2023).
// Y holds the region; X the year (cells 0 grand total, 1 2023, 2 2024).
class fcxAxisSortingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    ASSERT_EQ(Y().AddDimension(Field("region")), 0);
    ASSERT_EQ(X().AddDimension(Field("year")), 0);
    // The returned indexes matter: the tests select measure 0 for the sum and measure 1 for the
    // count.
    ASSERT_EQ(Measures().AddMeasure(Field("qty"), "qty", "Qty", af_Sum), 0);
    ASSERT_EQ(Measures().AddMeasure(Field("qty"), "cnt", "Count", af_Count), 1);
    FSlice.EndUpdate();
  }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxMeasuresContainer& Measures() { return *FSlice.MeasuresContainer(); }
  TfcxSliceField* Field(const char* AName) { return FSlice.GetSliceFieldByName(AName); }
  // The Y captions at level 0 after the grand total, joined by '|'.
  std::string Regions() {
    std::string LText;
    for (int V = 1; V < Y().VisibleNodeCount(); ++V)
      LText += (V > 1 ? "|" : "") + Y().GetDimCaption(0, V);
    return LText;
  }

  // Declared before the slice, so it is destroyed after it; the slice is given a pointer to this
  // cube.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxAxisSortingTest, SortsByTotalOrSelectedLineInBothDirections) {
  struct TCase {
    TfcxTypeSortAxis Sort;
    int Measure;
    int SelectedCol;
    TfcxSortDirection Direction;
    const char* Order;
  };
  const TCase LCases[] = {
      {md_tsa_ByAxisValue, 0, 0, fcsd_Asc, "east|north|south"},
      {md_tsa_ByAxisValue, 0, 0, fcsd_Desc, "south|north|east"},
      // Sums 7, 6, 3.
      {md_tsa_ByTotalValue, 0, 0, fcsd_Asc, "south|north|east"},
      {md_tsa_ByTotalValue, 0, 0, fcsd_Desc, "east|north|south"},
      // Counts 1, 2, 1: the tie keeps the tree order.
      {md_tsa_ByTotalValue, 1, 0, fcsd_Asc, "east|south|north"},
      {md_tsa_ByTotalValue, 1, 0, fcsd_Desc, "north|south|east"},
      // Only north has records in 2023: the missing cells sort first, in tree order.
      {md_tsa_BySelected, 0, 1, fcsd_Asc, "east|south|north"},
      {md_tsa_BySelected, 0, 1, fcsd_Desc, "north|south|east"},
      // In 2024 east 7 and south 3; north has none.
      {md_tsa_BySelected, 0, 2, fcsd_Asc, "north|south|east"},
  };
  for (const TCase& C : LCases) {
    FSlice.BeginUpdate();
    // Drops the previous case's sort, so each case starts from the same sort type.
    Y().SetDefaultTypeSort(md_tsa_ByAxisValue);
    FSlice.InternalSetSelected(C.Measure, C.SelectedCol, 0, -1, -1);
    // Descending reverses the whole ascending order, ties included: counts east 1, north 2, south
    // 1 give east|south|north, then north|south|east.
    Y().Fields()[0]->SetSortDirection(C.Direction);
    Y().SetDefaultTypeSort(C.Sort);
    FSlice.EndUpdate();
    EXPECT_EQ(Regions(), C.Order) << C.Sort << " " << C.Measure << " " << C.SelectedCol << " "
                                  << C.Direction;
  }
}

TEST_F(fcxAxisSortingTest, KeepsTreeOrderWithoutUsableSelection) {
  FSlice.InternalSetSelected(5, 0, 0, -1, -1);  // no measure 5
  Y().SetDefaultTypeSort(md_tsa_ByTotalValue);
  EXPECT_EQ(Regions(), "east|north|south");
  FSlice.InternalSetSelected(0, 0, 0, -1, -1);
  // The sort type is unchanged here, yet setting it again must sort anew, now that measure 0
  // supplies the sums 3, 6 and 7.
  Y().SetDefaultTypeSort(md_tsa_ByTotalValue);
  EXPECT_EQ(Regions(), "south|north|east");
  EXPECT_FALSE(Y().SortTree().IsTreeOrder());
  Y().SetDefaultTypeSort(md_tsa_ByAxisValue);
  EXPECT_TRUE(Y().SortTree().IsTreeOrder());
  EXPECT_EQ(Regions(), "east|north|south");
}

TEST_F(fcxAxisSortingTest, SettingASortByMeasureAlwaysNotifies) {
  FSlice.InternalSetSelected(1, 1, 0, -1, -1);
  // Created after the selection is made, so only alerts from the sort calls are counted.
  TfcxSliceRecorder LRecorder(FSlice);
  Y().SetDefaultTypeSort(md_tsa_BySelected);
  Y().SetDefaultTypeSort(md_tsa_BySelected);
  EXPECT_EQ(LRecorder.Alerts.size(), 2u);
  // Column 1 is the first year after the grand total, hence level 0, index 0.
  EXPECT_EQ(X().SelectedLevelIndex(), 0);
  EXPECT_EQ(X().SelectedIndexInLevel(), 0);
  EXPECT_EQ(X().SelectedMeasureIndex(), 1);
  Y().SetDefaultTypeSort(md_tsa_ByAxisValue);
  Y().SetDefaultTypeSort(md_tsa_ByAxisValue);
  // Repeating the sort by axis value adds no alert: two from the selected sorts plus one for the
  // change back.
  EXPECT_EQ(LRecorder.Alerts.size(), 3u);
}

TEST_F(fcxAxisSortingTest, MovingAndDeletingTheMeasureUpdatesTheSelection) {
  FSlice.InternalSetSelected(1, 0, 0, -1, -1);
  Y().SetDefaultTypeSort(md_tsa_ByTotalValue);
  EXPECT_EQ(Regions(), "east|south|north");
  ASSERT_TRUE(Measures().MoveMeasure(1, 0));
  // The selection follows the count to its new place. Had it stayed at index 1 it would mean the
  // sum, and the order would be south|north|east.
  EXPECT_EQ(X().SelectedMeasureIndex(), 0);
  EXPECT_EQ(Regions(), "east|south|north");
  // Deleting another measure keeps the sort; deleting the selected one ends it.
  Measures().DeleteMeasure(1);
  EXPECT_EQ(Y().DefaultTypeSort(), md_tsa_ByTotalValue);
  EXPECT_EQ(X().SelectedMeasureIndex(), 0);
  // Leaves a measure in place after the next deletion, so the sort ends because its own measure
  // went, not because none remain.
  ASSERT_EQ(Measures().AddMeasure(Field("qty"), "qty", "Qty", af_Sum), 1);
  Measures().DeleteMeasure(0);
  EXPECT_EQ(Y().DefaultTypeSort(), md_tsa_ByAxisValue);
  EXPECT_EQ(Regions(), "east|north|south");
}

}  // namespace
