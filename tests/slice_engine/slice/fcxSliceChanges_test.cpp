// What filter changes make a slice recompute: its layout stays and its cells follow the records
// that pass, checked against the records summed directly.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cube_store/filter/fcxCubeFieldFilter.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

using rtl::Variant;

// Random records of d1 (four texts), d2 (three integers), f (five integers) and v (a float).
class TRandomCube : public TfcxMemTestCube {
 public:
  // The fixed seed gives the same records on each run, and a braced list is evaluated from left to
  // right, so the draws go to d1, d2, f and v in that order. The values of v are quarters from 0
  // to 24.75, which a double holds exactly, so the sums do not depend on the order of adding.
  explicit TRandomCube(int ARows)
      : TfcxMemTestCube([ARows](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("d1", rtl::ftString, 5);
          AData.AddFieldDef("d2", rtl::ftInteger);
          AData.AddFieldDef("f", rtl::ftInteger);
          AData.AddFieldDef("v", rtl::ftFloat);
          AData.CreateDataSet();
          std::mt19937 LRandom(7);
          const char* LTexts[] = {"n", "s", "e", "w"};
          for (int R = 0; R < ARows; ++R)
            AData.AppendRecord({LTexts[LRandom() % 4], int32_t(LRandom() % 3),
                                int32_t(LRandom() % 5), double(LRandom() % 100) / 4});
        }) {}
};

// Sum of v and record count per (d1 value index, d2 value index); -1 stands for a total.
using TCells = std::map<std::pair<int, int>, std::pair<double, int>>;

// Takes from the slice only the records' values, their value indexes and whether the filter
// rejects them. The result therefore checks the cells against the filter's state, not the filter
// itself; the test compares GoodRecCount for that.
TCells Oracle(TfcxSlice& ASlice) {
  TCells LCells;
  TfcxSliceField& LD1 = *ASlice.GetSliceFieldByName("d1");
  TfcxSliceField& LD2 = *ASlice.GetSliceFieldByName("d2");
  TfcxSliceField& LV = *ASlice.GetSliceFieldByName("v");
  const TfcxFilterManager& LFilter = *ASlice.FilterManager();
  for (int R = 0; R < LFilter.RecordCount(); ++R) {
    if (LFilter.GetRecFilter(R)) continue;
    const int Y = LD1.GetUVIndexFromRec(R), X = LD2.GetUVIndexFromRec(R);
    // Each passing record counts in four cells: with the value indexes 2 and 1 it adds to (2,1),
    // (2,-1), (-1,1) and (-1,-1). A new map entry starts at zero.
    for (const auto& LKey : {std::pair{Y, X}, std::pair{Y, -1}, std::pair{-1, X}, std::pair{-1, -1}}) {
      LCells[LKey].first += LV.GetUVValueFromRec(R).AsDouble();
      ++LCells[LKey].second;
    }
  }
  return LCells;
}

// The value index of every node of an axis with one field; -1 for the grand total.
std::vector<int> NodeValues(const TfcxAxisContainer& AAxis) {
  std::vector<int> LValues;
  for (int N = 0; N < AAxis.AxisTree().NodeCount(0); ++N)
    LValues.push_back(AAxis.SourceTree().NodeIndex(0, AAxis.AxisTree().Node(0, N)->SSelfNode));
  return LValues;
}

// Level -1 is the total of an axis with the single node 0, level 0 holds the nodes of its field. A
// grand total node at level 0 has the value -1 too, so its cell shares a key with the one of level
// -1 and, coming later, replaces it.
TCells SliceCells(TfcxSlice& ASlice) {
  TCells LCells;
  const TfcxMeasuresContainer& LMeasures = *ASlice.MeasuresContainer();
  const bool LBaseIsX = LMeasures.BaseAxisIsX();
  const std::vector<int> LY = NodeValues(*ASlice.YAxisContainer());
  const std::vector<int> LX = NodeValues(*ASlice.XAxisContainer());
  for (int YL = -1; YL < 1; ++YL)
    for (int XL = -1; XL < 1; ++XL)
      for (size_t YN = 0; YN < (YL < 0 ? 1 : LY.size()); ++YN)
        for (size_t XN = 0; XN < (XL < 0 ? 1 : LX.size()); ++XN) {
          // GetCells takes the base axis first, so rows and columns swap places when X is the
          // base. The map key stays (d1, d2) either way.
          const int LBaseLevel = LBaseIsX ? XL : YL, LSecondLevel = LBaseIsX ? YL : XL;
          const int LBaseNode = static_cast<int>(LBaseIsX ? XN : YN);
          const int LSecondNode = static_cast<int>(LBaseIsX ? YN : XN);
          const TfcxCell* LSum = LMeasures.GetCells(LBaseLevel, LSecondLevel, LBaseNode, LSecondNode, 0);
          const TfcxCell* LCount =
              LMeasures.GetCells(LBaseLevel, LSecondLevel, LBaseNode, LSecondNode, 1);
          // Combinations without records must stay out of the map, as Oracle has no entry for them
          // and the sizes are compared.
          if (LSum == nullptr || LCount == nullptr || LCount->Value.IsEmptyOrNull()) continue;
          LCells[{YL < 0 ? -1 : LY[YN], XL < 0 ? -1 : LX[XN]}] = {LSum->Value.AsDouble(),
                                                                   LCount->Value.AsInteger()};
        }
  return LCells;
}

class fcxSliceChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FCube.Cube().Active());
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("d1"));
    FSlice.XAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("d2"));
    // The order fixes the measure numbers SliceCells relies on: 0 is the sum, 1 the count.
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("v"), "sum", "", af_Sum);
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("v"), "count", "", af_Count);
    FSlice.EndUpdate();
  }
  // The cast is unchecked, so AName must name an existing slice field of that class.
  TfcxCubeFieldFilter& FieldFilter(const char* AName) {
    auto* LField =
        static_cast<TfcxCommonSliceCubeField*>(FSlice.GetSliceFieldByName(AName))->CubeField();
    return *FSlice.FilterManager()->UVFilter()->GetCubeFieldFilter(LField);
  }
  void ExpectLayoutAndCells(const char* AStep) {
    EXPECT_EQ(FSlice.YAxisContainer()->Fields().Count(), 1) << AStep;
    EXPECT_EQ(FSlice.XAxisContainer()->Fields().Count(), 1) << AStep;
    EXPECT_EQ(FSlice.MeasuresContainer()->Count(), 2) << AStep;
    const TCells LWant = Oracle(FSlice);
    // Two empty maps would compare as equal, so at least one record has to pass.
    EXPECT_FALSE(LWant.empty()) << AStep;
    const TCells LGot = SliceCells(FSlice);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
    ASSERT_EQ(LGot.size(), LWant.size()) << AStep;
    for (const auto& [LKey, LValue] : LWant) {
      const auto LAt = LGot.find(LKey);
      ASSERT_NE(LAt, LGot.end()) << AStep << " cell " << LKey.first << "," << LKey.second;
      EXPECT_DOUBLE_EQ(LAt->second.first, LValue.first) << AStep;
      EXPECT_EQ(LAt->second.second, LValue.second) << AStep;
    }
  }

  // Declared before the slice, the cube is destroyed after it.
  TRandomCube FCube{300};
  TfcxSlice FSlice;
};

TEST_F(fcxSliceChangesTest, FilterChangesKeepTheLayout) {
  // The steps build on each other: the values switched off here are still set when the filter is
  // turned off and on again, and stay in play until the reset.
  FieldFilter("f").SetFilter(1, false);
  FieldFilter("d1").SetFilter(0, false);
  ASSERT_LT(FSlice.FilterManager()->GoodRecCount(), 300);
  ExpectLayoutAndCells("filtered");
  FSlice.FilterManager()->SetActiveFilter(0, false);
  EXPECT_EQ(FSlice.FilterManager()->GoodRecCount(), 300);
  ExpectLayoutAndCells("filter off");
  FSlice.FilterManager()->SetActiveFilter(0, true);
  ExpectLayoutAndCells("filter on");
  FieldFilter("f").InverseFilter();
  ExpectLayoutAndCells("values changed");
  FieldFilter("d2").SetUVFilterType(uvft_Single);
  ExpectLayoutAndCells("single value");
  FSlice.FilterManager()->ResetAllFilters();
  EXPECT_EQ(FieldFilter("d2").UVFilterType(), uvft_Set);
  EXPECT_EQ(FSlice.FilterManager()->GoodRecCount(), 300);
  // Calculating once more must not bring back any of the conditions that were reset.
  FSlice.FilterManager()->CalcFilter();
  EXPECT_EQ(FSlice.FilterManager()->GoodRecCount(), 300);
  ExpectLayoutAndCells("reset");
}

}  // namespace
