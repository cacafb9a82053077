/*
 * Checks how collapsing and expanding row-axis nodes changes which cells stay visible and which
 * collapsed flags are reported. The fixture builds a slice on a test cube inside one update
 * bracket, and the tests then collapse through the axis container and compare the cells that
 * remain. The same calls are tried on single nodes, whole levels, the grand total and the lines of
 * a measures level.
 */
#include <gtest/gtest.h>

#include <vector>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Y holds region and product; cells 0 grand total, 1 east, 2 east/pear, 3 north, 4 north/pear,
// 5 north/plum, 6 south, 7 south/apple. Totals are shown for single children too.
class fcxAxisExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    FSlice.SetHideTotalForSingleValue(false);
    // The tests address levels by number, so region has to land at level 0 and product at level 1.
    ASSERT_EQ(Y().AddDimension(Region()), 0);
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("product")), 1);
    FSlice.EndUpdate();
  }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxSliceField* Region() { return FSlice.GetSliceFieldByName("region"); }
  // Maps each visible position to its cell index on the full axis, so a collapse shows up as
  // missing numbers: with north collapsed, 4 and 5 drop out.
  std::vector<int> VisibleCells() {
    std::vector<int> LCells;
    for (int V = 0; V < Y().VisibleNodeCount(); ++V)
      LCells.push_back(Y().VisibleAxisNodes().GetIndex(V));
    return LCells;
  }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxAxisExpandTest, CollapsingNodesOneByOneCollapsesTheField) {
  TfcxSliceRecorder LRecorder(FSlice);
  // The second argument counts nodes within the level, not cells: 0 is east, 1 north, 2 south. The
  // third is -1 when no measure line is meant.
  Y().SetExpanded(0, 1, -1, false);  // north
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_ExpandYNode)) << ChangeNames(LRecorder.Changes());
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 1, 2, 3, 6, 7}));
  EXPECT_FALSE(Region()->Collapsed());
  Y().SetExpanded(0, 0, -1, false);
  Y().SetExpanded(0, 2, -1, false);
  EXPECT_TRUE(Region()->Collapsed());
  EXPECT_TRUE(Y().GetVisibleLevelCollapsed(0));
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 1, 3, 6}));
  // One expanded node is enough to clear the field's flag, while east and south stay collapsed and
  // keep cells 2 and 7 hidden.
  Y().SetExpanded(0, 1, -1, true);
  EXPECT_FALSE(Region()->Collapsed());
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 1, 3, 4, 5, 6}));
}

TEST_F(fcxAxisExpandTest, TheCurrentStateOrALastLevelChangesNothing) {
  TfcxSliceRecorder LRecorder(FSlice);
  Y().SetExpanded(0, 1, -1, true);
  Y().SetExpanded(1, 1, -1, false);
  // No region node has index 99, so the call is ignored like the two before it and opens no
  // bracket.
  Y().SetExpanded(0, 99, -1, false);
  EXPECT_EQ(LRecorder.Brackets, 0);
  EXPECT_TRUE(LRecorder.Alerts.empty());
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(fcxAxisExpandTest, LevelsAndTheGrandTotalCollapseAsAWhole) {
  struct TCase {
    int Level;
    bool Expanded;
    std::vector<int> Cells;
    bool FieldCollapsed;
  };
  const TCase LCases[] = {
      {0, false, {0, 1, 3, 6}, true},
      {0, true, {0, 1, 2, 3, 4, 5, 6, 7}, false},
      {-1, false, {0}, false},
      {-1, true, {0, 1, 2, 3, 4, 5, 6, 7}, false},
      {1, false, {0, 1, 2, 3, 4, 5, 6, 7}, false},  // a last level does not collapse
  };
  // The cases run in sequence on one slice, so each collapse is followed by the expand that
  // restores all eight cells. Level -1 is the grand total: collapsing it leaves only cell 0 yet
  // does not mark region as collapsed.
  for (const TCase& C : LCases) {
    Y().SetExpandedLevel(C.Level, C.Expanded);
    EXPECT_EQ(VisibleCells(), C.Cells) << C.Level << " " << C.Expanded;
    EXPECT_EQ(Region()->Collapsed(), C.FieldCollapsed) << C.Level << " " << C.Expanded;
  }
  Y().SetVisibleLevelCollapsed(0, true);
  EXPECT_TRUE(Y().GetVisibleLevelCollapsed(0));
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 1, 3, 6}));
  Y().SetVisibleLevelCollapsed(0, false);
  EXPECT_FALSE(Y().GetVisibleLevelCollapsed(0));
  // A level the axis does not have reads as not collapsed.
  EXPECT_FALSE(Y().GetVisibleLevelCollapsed(7));
}

TEST_F(fcxAxisExpandTest, MeasureLinesCollapseAlone) {
  TfcxMeasuresContainer& LMeasures = *FSlice.MeasuresContainer();
  FSlice.BeginUpdate();
  ASSERT_EQ(LMeasures.AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty", "Qty", af_Sum), 0);
  ASSERT_EQ(LMeasures.AddMeasure(FSlice.GetSliceFieldByName("price"), "price", "Price", af_Sum), 1);
  ASSERT_EQ(Y().InsertMeasuresField(1), 1);
  FSlice.EndUpdate();
  const int LFull = Y().VisibleNodeCount();
  // The Price line under north: north's price total and its two products become one line.
  Y().SetExpanded(1, 1, 1, false);
  EXPECT_EQ(Y().VisibleNodeCount(), LFull - 2);
  EXPECT_FALSE(Region()->Collapsed());
  // Collapsing the whole measures level sets the flag on the measures container, which collapsing
  // one line did not have to do for region.
  Y().SetExpandedLevel(1, false);
  EXPECT_TRUE(LMeasures.Collapsed());
  EXPECT_TRUE(Y().GetVisibleLevelCollapsed(1));
  Y().SetExpandedLevel(1, true);
  // Expanding the level also reopens the Price line that was collapsed on its own, so the full
  // count returns.
  EXPECT_EQ(Y().VisibleNodeCount(), LFull);
}

}  // namespace
