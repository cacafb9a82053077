#include "slice_engine/measure/fcxDisplayAs.h"

#include <gtest/gtest.h>

#include <vector>

#include "slice_engine/kernel/fcxCellArena.h"
#include "slice_engine/kernel/fcxLevelPairs.h"
#include "slice_engine/measure/fcxPairCells.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

using rtl::Variant;

// Ranks of the deepest pair: base nodes 0 and 1; second level 1 holds nodes 0..3 under parent 0
// and 4..5 under parent 1.
TEST(fcxMeasureRanks, DenseDescendingRanksWithinSiblings) {
  const TfcxAxisShape LBase = TfcxAxisShape::FromParents({{0, 0}});
  const TfcxAxisShape LSecond = TfcxAxisShape::FromParents({{0, 0}, {0, 0, 0, 0, 1, 1}});
  const std::vector<int32_t> LBaseNodes = {0, 0, 0, 0, 0, 0, 1, 1};
  const std::vector<int32_t> LSecondNodes = {0, 1, 2, 3, 4, 5, 0, 3};
  const std::vector<int32_t> LValues = {5, 7, 7, 2, 4, 9, 6, 2};
  TfcxLevelPairs LShape;
  LShape.Build(LBase, LSecond, LBaseNodes, LSecondNodes);
  const int LPair = LShape.PairIndex(0, 1);
  TfcxCellArena LArena;
  const TfcxMeasureProcessorClass LSum = fcxMeasureProcessorClass(af_Sum, false);
  std::vector<TfcxPairCells> LCells(LShape.PairCount());
  LCells[LPair] = TfcxPairCells(LShape, LPair, TfcxPairCellsLayout::SlotCells, af_Sum, LSum,
                                LArena, nullptr);
  for (size_t R = 0; R < LValues.size(); ++R)
    LSum->AddValue(LCells[LPair].CellOfSlot(LShape.Slot(LPair, LBaseNodes[R], LSecondNodes[R])),
                   Variant(LValues[R]), nullptr, -1, 2);
  TfcxMeasureRanks LRanks;
  LRanks.Compute(LShape, LCells);
  std::vector<int> LAlongSecond;
  for (int S = 0; S < 6; ++S) LAlongSecond.push_back(LRanks.Rank(LShape, LPair, 0, S, false));
  // 5, 7, 7, 2 | 4, 9: the second parent group starts again at 1.
  EXPECT_EQ(LAlongSecond, (std::vector<int>{2, 1, 1, 3, 2, 1}));
  // Along the base axis: second node 0 holds 5 and 6, node 3 holds 2 twice, node 1 only 7.
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 0, 0, true), 2);
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 1, 0, true), 1);
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 0, 3, true), 1);
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 1, 3, true), 1);
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 0, 1, true), 1);
  // No cell, and outside.
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 1, 1, false), 0);
  EXPECT_EQ(LRanks.Rank(LShape, LPair, 5, 0, false), 0);
  EXPECT_EQ(LRanks.Rank(LShape, LShape.PairIndex(-1, -1), 0, 0, false), 0);
}

TEST(fcxDisplayAs, CellValuesAsRealsAndOrder) {
  EXPECT_EQ(fcxCellValueAsReal(Variant()), 0);
  EXPECT_EQ(fcxCellValueAsReal(Variant::Null()), 0);
  EXPECT_EQ(fcxCellValueAsReal(Variant("12")), 0);
  EXPECT_EQ(fcxCellValueAsReal(Variant(int32_t(3))), 3);
  EXPECT_EQ(fcxCompareCellValues(Variant(int32_t(2)), Variant(2.5)), -1);
  EXPECT_EQ(fcxCompareCellValues(Variant(3.0), Variant(int32_t(3))), 0);
  EXPECT_EQ(fcxCompareCellValues(Variant("b"), Variant("a")), 1);
  EXPECT_EQ(fcxCompareCellValues(Variant::Null(), Variant(int32_t(1))), -1);
}

// The 2 x 2 slice sums n: a/k1 42, b/k1 14, b/k2 0; a/k2 has no record. Totals: row k1 56,
// row k2 0, column a 42, column b 14, grand total 56.
class fcxDisplayAsSlice : public ::testing::Test {
 protected:
  void SetUp() override { rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS(); }
  void Show(TfcxDisplayAs AKind, bool AZero) {
    TfcxSlice& LSlice = F.Slice();
    LSlice.BeginUpdate();
    if (F.M().Count() == 0) {
      F.AddMeasure("n", af_Sum);
      F.X().InsertMeasuresField(1);
    }
    F.M().GetMeasure(0)->SetDisplayAs(AKind);
    F.M().GetMeasure(0)->SetChangeNullToZero(AZero);
    LSlice.EndUpdate();
  }
  TfcxMeasureCell Cell(int ACol, int ARow) { return F.Slice().GetMeasureCell(ACol, ARow); }
  std::string Caption(int ACol, int ARow) { return F.Slice().GetMeasureValueCaption(ACol, ARow); }

  TfcxValueTestSlice F;
};

// Columns: grand total, a, b; rows: grand total, k1, k2.
TEST_F(fcxDisplayAsSlice, SharesOfTheRowTotal) {
  Show(da_RowPercentTotal, false);
  EXPECT_EQ(Cell(1, 1).StrValue, "75.00%");
  EXPECT_DOUBLE_EQ(Cell(1, 1).Value.AsDouble(), 0.75);
  EXPECT_EQ(Caption(2, 1), "25.00%");
  EXPECT_EQ(Cell(0, 1).StrValue, "100.00%");
  // A zero row total shares 0: the grid formats it, the caption reader writes "0%".
  EXPECT_EQ(Cell(2, 2).StrValue, "0.00%");
  EXPECT_EQ(Cell(2, 2).Value, Variant(0.0));
  EXPECT_EQ(Caption(2, 2), "0%");
  // No cell at all.
  EXPECT_TRUE(Cell(1, 2).Value.IsNull());
  EXPECT_EQ(Caption(1, 2), "");
}

TEST_F(fcxDisplayAsSlice, OtherReferencesAndRanks) {
  Show(da_ColPercentTotal, false);
  EXPECT_EQ(Cell(2, 1).StrValue, "100.00%");  // b: 14 of 14
  EXPECT_EQ(Cell(0, 1).StrValue, "100.00%");  // 56 of 56
  Show(da_GrandTotalPercent, false);
  EXPECT_EQ(Cell(1, 1).StrValue, "75.00%");
  Show(da_RowPercentLevel, false);
  EXPECT_EQ(Cell(0, 1).StrValue, "100.00%");  // the grand-total column against itself
  EXPECT_EQ(Caption(1, 1), "75.00%");
  Show(da_RowRank, false);
  EXPECT_EQ(Cell(1, 1).StrValue, "1");
  EXPECT_EQ(Cell(2, 1).StrValue, "2");
  EXPECT_EQ(Cell(2, 1).Value, Variant(int32_t(14)));
  EXPECT_EQ(Caption(2, 2), "1");
  Show(da_ColRank, false);
  EXPECT_EQ(Cell(2, 1).StrValue, "1");
  EXPECT_EQ(Cell(2, 2).StrValue, "2");
}

TEST_F(fcxDisplayAsSlice, AMissingCellSharesNothingUnlessNullsAreZero) {
  Show(da_ColPercentTotal, false);
  EXPECT_TRUE(Cell(1, 2).Value.IsNull());
  EXPECT_EQ(Cell(1, 2).StrValue, "");
  EXPECT_EQ(Caption(1, 2), "");
  // With nulls as zero a/k2 reads 0 against its column's 42.
  Show(da_ColPercentTotal, true);
  EXPECT_EQ(Cell(1, 2).Value, Variant(0.0));
  EXPECT_EQ(Cell(1, 2).StrValue, "0.00%");
  EXPECT_EQ(Caption(1, 2), "0.00%");
  // Its row total is 0 (b/k2): the caption reader writes "0%".
  Show(da_RowPercentTotal, true);
  EXPECT_EQ(Caption(1, 2), "0%");
}

TEST_F(fcxDisplayAsSlice, AnAdditionalTotalShowsItsPlainValue) {
  Show(da_RowPercentTotal, false);
  F.X().SetAdditionalGrandTotalFunctions(TfcxSetAgrFunc{af_Max});
  // Row k1 at the X grand total: the share of itself, and the largest record (40) as it is.
  EXPECT_EQ(F.Slice().GetMeasureValueCaptionXY(-1, 0, -1, -1, 0, 0, 0), "100.00%");
  EXPECT_EQ(F.Slice().GetMeasureValueXY(-1, 0, 0, -1, 0, 0, 0), Variant(int32_t(40)));
  EXPECT_EQ(F.Slice().GetMeasureValueCaptionXY(-1, 0, 0, -1, 0, 0, 0), "40");
}

}  // namespace
