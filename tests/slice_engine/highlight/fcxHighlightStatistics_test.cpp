#include "slice_engine/highlight/fcxHighlightStatistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "slice_engine/highlight/fcxHighlights.h"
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

// Three items on X with the sums 2, 2 and 5 under the grand total; the rules of the measure judge
// them against each other.
TEST(fcxHighlightStatistics, RulesOfAMeasureJudgeTheirGroup) {
  TfcxMemTestCube LCube([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("item", rtl::ftString, 10);
    AData.AddFieldDef("v", rtl::ftInteger);
    AData.CreateDataSet();
    AData.AppendRecord({"p", int32_t(2)});
    AData.AppendRecord({"q", int32_t(2)});
    AData.AppendRecord({"r", int32_t(5)});
  });
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  LSlice.BeginUpdate();
  LSlice.XAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("item"));
  TfcxMeasuresContainer& M = *LSlice.MeasuresContainer();
  const int LMeasure = M.AddMeasure(LSlice.GetSliceFieldByName("v"), "v", "", af_Sum);
  LSlice.EndUpdate();
  TfcxCustomHighlights& LRules = M.GetMeasure(LMeasure)->Highlights();
  auto& LRepeated = LRules.Add<TfcxUniqueHighlight>();
  LRepeated.SetCondition(uhcRepeatable);
  auto& LAbove = LRules.Add<TfcxAverageHighlight>();
  LAbove.SetCondition(ahcAbove);
  LAbove.SetStdDev(1);
  auto& LTop = LRules.Add<TfcxTopHighlight>();
  LTop.SetTopType(ttMax);
  LTop.SetTopCount(1);
  const double kValues[] = {2, 2, 5};
  for (int K = 0; K < 3; ++K) {
    TfcxMeasureCell LCell;
    LCell.Value = rtl::Variant(int32_t(kValues[K]));
    LCell.MeasureIndex = static_cast<int16_t>(LMeasure);
    const int LX = LSlice.XAxisContainer()->GetCellOfNode(0, K);
    LCell.BaseIndex = M.BaseAxisIsX() ? LX : 0;
    LCell.SecondIndex = M.BaseAxisIsX() ? 0 : LX;
    // Along X whichever axis is the base.
    const TfcxHighlightScanDirection LAlongX = M.BaseAxisIsX() ? hsdColumns : hsdAuto;
    LRepeated.SetScanDirection(LAlongX);
    LAbove.SetScanDirection(LAlongX);
    LTop.SetScanDirection(LAlongX);
    EXPECT_DOUBLE_EQ(LRules.RequestAggregate(LCell, haStdDev, LAlongX), std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(LRules.RequestAggregate(LCell, haAvg, LAlongX), 3);
    EXPECT_DOUBLE_EQ(LRules.RequestPercentile(LCell, LAlongX, 50), 2);
    EXPECT_EQ(LRepeated.AcceptCell(LCell), K < 2) << K;
    EXPECT_EQ(LAbove.AcceptCell(LCell), K == 2) << K;
    EXPECT_EQ(LTop.AcceptCell(LCell), K == 2) << K;
  }
}

}  // namespace
