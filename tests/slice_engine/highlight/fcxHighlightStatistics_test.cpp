#include "slice_engine/highlight/fcxHighlightStatistics.h"

#include <gtest/gtest.h>

#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

// The sums of the amounts: a/k1 1234.5, b/k1 0.5, b/k2 -1234.5; a/k2 has no cell.
TEST(fcxHighlightStatistics, GroupsOfARealSliceInBothDirections) {
  TfcxValueTestSlice LFixture;
  const int LMeasure = LFixture.AddMeasure("amount", af_Sum);
  TfcxMeasuresContainer& M = LFixture.M();
  std::unique_ptr<TfcxHighlightStatistics> LStats = fcxCreateHighlightStatistics(M, LMeasure);
  ASSERT_NE(LStats, nullptr);
  // (region node, kind node) as base and second indexes, whichever axis is the base.
  const auto LAt = [&](int ARegion, int AKind) {
    TfcxHighlightCellAddress LCell{0, ARegion, 0, AKind};
    if (!M.BaseAxisIsX()) LCell = {0, AKind, 0, ARegion};
    return LCell;
  };
  // Along the kinds of region b (the X axis); along the regions of kind k1 (the Y axis).
  const bool LKindsAreSecond = M.BaseAxisIsX();
  const struct {
    TfcxHighlightCellAddress Cell;
    bool AlongKinds;
    double Count, Sum, Min, Max;
  } kCases[] = {
      {LAt(1, 0), true, 2, -1234, -1234.5, 0.5},
      {LAt(1, 1), true, 2, -1234, -1234.5, 0.5},
      {LAt(0, 0), true, 1, 1234.5, 1234.5, 1234.5},
      {LAt(0, 0), false, 2, 1235, 0.5, 1234.5},
      {LAt(1, 1), false, 1, -1234.5, -1234.5, -1234.5},
  };
  for (const auto& C : kCases) {
    const bool LBase = C.AlongKinds != LKindsAreSecond;
    EXPECT_DOUBLE_EQ(LStats->Aggregate(C.Cell, LBase, haCount), C.Count);
    EXPECT_DOUBLE_EQ(LStats->Aggregate(C.Cell, LBase, haSum), C.Sum);
    EXPECT_DOUBLE_EQ(LStats->Aggregate(C.Cell, LBase, haMin), C.Min);
    EXPECT_DOUBLE_EQ(LStats->Aggregate(C.Cell, LBase, haMax), C.Max);
    EXPECT_DOUBLE_EQ(LStats->Aggregate(C.Cell, LBase, haAvg), C.Sum / C.Count);
    EXPECT_DOUBLE_EQ(LStats->Percentile(C.Cell, LBase, 100), C.Max);
    EXPECT_FALSE(LStats->IsRepeatable(C.Cell, LBase));
  }
  // Totals form groups too: the two region totals along the regions.
  const TfcxHighlightCellAddress LTotal =
      M.BaseAxisIsX() ? TfcxHighlightCellAddress{0, 0, -1, 0} : TfcxHighlightCellAddress{-1, 0, 0, 0};
  EXPECT_DOUBLE_EQ(LStats->Aggregate(LTotal, M.BaseAxisIsX(), haCount), 2);
  EXPECT_DOUBLE_EQ(LStats->Aggregate(LTotal, M.BaseAxisIsX(), haSum), 0.5);
  // Nodes outside their level read as an empty group.
  EXPECT_DOUBLE_EQ(LStats->Aggregate(LAt(7, 0), true, haCount), 0);
  EXPECT_DOUBLE_EQ(LStats->Aggregate(LAt(7, 0), false, haCount), 0);
}

TEST(fcxHighlightStatistics, NoneWithoutCells) {
  TfcxValueTestSlice LFixture;
  EXPECT_EQ(fcxCreateHighlightStatistics(LFixture.M(), 0), nullptr);
  const int LMeasure = LFixture.AddMeasure("amount", af_Sum);
  EXPECT_EQ(fcxCreateHighlightStatistics(LFixture.M(), LMeasure + 1), nullptr);
  EXPECT_EQ(fcxCreateHighlightStatistics(LFixture.M(), -1), nullptr);
}

}  // namespace
