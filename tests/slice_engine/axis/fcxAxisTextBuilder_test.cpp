#include "slice_engine/axis/fcxAxisTextBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/rtlDelimitedText.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

using TLines = std::vector<TfcxString>;

// Rows kind (k1, k2) by flag under the value test slice; k1 holds both flags, k2 only False.
class fcxAxisTextBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Slice().BeginUpdate();
    F.Y().AddDimension(F.Slice().GetSliceFieldByName("flag"));
    F.M().AddMeasure(F.Slice().GetSliceFieldByName("n"), "m0", "m0", af_Sum);
    F.Slice().EndUpdate();
  }
  TLines Rows(int AStart, int AStop, bool AClone) {
    return TYAxisPlainTextBuilder(F.Y(), AStart, AStop, AClone).BuildText();
  }

  TfcxValueTestSlice F;
};

TEST_F(fcxAxisTextBuilderTest, RowHeadersWithAndWithoutClones) {
  ASSERT_EQ(F.Y().VisibleNodeCount(), 5);
  EXPECT_EQ(Rows(0, 4, false),
            (TLines{"Grand total\t", "k1\tTotal", "\tFalse", "\tTrue", "k2\tFalse"}));
  EXPECT_EQ(Rows(2, 3, true), (TLines{"k1\tFalse", "k1\tTrue"}));
  // A range reaching past the axis is clipped to it; one past its end gives nothing.
  EXPECT_EQ(Rows(4, 9, false), (TLines{"k2\tFalse"}));
  EXPECT_TRUE(Rows(5, 9, false).empty());
}

// With a second measure below region, positions 1..4 cut into the grand total and into b.
TEST_F(fcxAxisTextBuilderTest, ColumnHeadersSpanTheirPositionsInTheRange) {
  F.Slice().BeginUpdate();
  F.M().AddMeasure(nullptr, "cnt", "Cnt", af_Count);
  F.X().InsertMeasuresField(1);
  F.Slice().EndUpdate();
  ASSERT_EQ(F.X().VisibleNodeCount(), 6);
  EXPECT_EQ(TXAxisPlainTextBuilder(F.X(), 1, 4, false).BuildText(),
            (TLines{"Grand total\ta\t\tb", "Cnt\tm0\tCnt\tm0"}));
}

// The axis container hands the builders' lines over as delimited text, which splits back into
// the same lines: tabs, spaces and empty lines included.
TEST_F(fcxAxisTextBuilderTest, TheAxisTextIsTheBuildersLinesAsDelimitedText) {
  F.Slice().BeginUpdate();
  F.M().AddMeasure(nullptr, "cnt", "Cnt", af_Count);
  F.X().InsertMeasuresField(1);
  F.Slice().EndUpdate();
  const struct {
    bool X;
    int Start, Stop;
    bool Clone;
  } CCases[] = {{false, 0, 4, false}, {false, 2, 3, true}, {false, 5, 9, false},
                {true, 1, 4, false},  {true, 0, 5, true},  {true, 3, 3, false}};
  for (const auto& C : CCases) {
    SCOPED_TRACE(std::to_string(C.X) + " " + std::to_string(C.Start) + ".." + std::to_string(C.Stop));
    TfcxAxisContainer& LAxis = C.X ? F.X() : F.Y();
    const TLines LLines =
        C.X ? TXAxisPlainTextBuilder(LAxis, C.Start, C.Stop, C.Clone).BuildText()
            : TYAxisPlainTextBuilder(LAxis, C.Start, C.Stop, C.Clone).BuildText();
    const TfcxString LText = LAxis.GetAsPlainText(C.Start, C.Stop, C.Clone);
    EXPECT_EQ(LText, rtl::DelimitedText(LLines));
    EXPECT_EQ(rtl::SplitDelimitedText(LText), LLines);
  }
  EXPECT_EQ(F.Y().GetAsPlainText(0, 1, false), "\"Grand total\t\",\"k1\tTotal\"");
}

// Region grouped N = {north} and S = {south}, east in no group, with N open: the closed group S
// and the plain value east head the group and the sub-group level with one cell, so a cloned
// header repeats their caption on the sub-group line, and a tree names their lines.
TEST(fcxAxisTextBuilderGroups, AValueOutsideTheOpenGroupsHeadsBothGroupLevels) {
  TfcxSliceTestCube LCube;
  LCube.Group(0, "N", {"north"});
  LCube.Group(0, "S", {"south"});
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  LSlice.BeginUpdate();
  TfcxAxisContainer& X = *LSlice.XAxisContainer();
  ASSERT_EQ(X.AddDimension(LSlice.GetSliceFieldByName("region")), 0);
  LSlice.SetHideTotalForSingleValue(false);
  LSlice.EndUpdate();
  X.SetExpandedGroup(0, 0, -1, true);
  ASSERT_EQ(X.VisibleNodeCount(), 5);
  EXPECT_EQ(TXAxisPlainTextBuilder(X, 0, 4, true).BuildText(),
            (TLines{"Grand total\tN\t\tS\teast", "Grand total\tTotal\tnorth\tS\teast"}));
  EXPECT_EQ(TXAxisPlainTextBuilder(X, 0, 4, false).BuildText(),
            (TLines{"Grand total\tN\t\tS\teast", "\tTotal\tnorth\t\t"}));
  // The same on the row axis as a tree: one line each.
  TfcxAxisContainer& Y = *LSlice.YAxisContainer();
  LSlice.BeginUpdate();
  LSlice.RemoveSliceFieldFromContainers(LSlice.GetSliceFieldByName("region"));
  ASSERT_EQ(Y.AddDimension(LSlice.GetSliceFieldByName("region")), 0);
  Y.SetAxisType(at_Tree);
  LSlice.EndUpdate();
  Y.SetExpandedGroup(0, 0, -1, true);
  ASSERT_EQ(Y.VisibleNodeCount(), 5);
  EXPECT_EQ(TYAxisPlainTextBuilder(Y, 0, 4, false).BuildText(),
            (TLines{"Grand total", "N", "north", "S", "east"}));
}

}  // namespace
