/*
 * Checks a top-N rule by itself: how it ranks values within their parents, how it marks records
 * that fall to the rest, and how it words itself. The first two tests build a rule without any
 * slice, feed it through the Store calls and read back its rank list or marks. The third takes the
 * rule from a field on a real axis, because its text draws on a measure and a dimension.
 */
#include "slice_engine/axis/fcxTopNProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

struct TRankCase {
  const char* Name;
  TfcxTopType Type;
  int TopCount;
  std::vector<double> Values;
  std::vector<uint8_t> HasValue;
  // Values compete only with values that carry the same number here; the last case has two
  // parents, and the 2 and the 9 each come first in their own.
  std::vector<int32_t> Parents;
  // 0 means dropped; otherwise the place among the distinct values, counted from 1. {1, 9, 5, 9,
  // 3} with count 2 keeps 9 and 5, giving 0, 1, 2, 1, 0.
  std::vector<int32_t> Ranks;
};

TEST(fcxTopNProcessorTest, RanksDenselyPerParentKeepingTies) {
  const TRankCase LCases[] = {
      {"three equal values, count 1", ttMax, 1, {4, 4, 4}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
      {"count 0 keeps nothing", ttMax, 0, {4, 5, 6}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"largest two distinct", ttMax, 2, {1, 9, 5, 9, 3}, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0},
       {0, 1, 2, 1, 0}},
      {"smallest", ttMin, 1, {3, 1, 2}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}},
      {"a missing cell is never kept", ttMin, 3, {0, 7, 8}, {0, 1, 1}, {0, 0, 0}, {0, 1, 2}},
      {"each parent ranks anew", ttMax, 1, {1, 2, 9, 8}, {1, 1, 1, 1}, {0, 0, 1, 1},
       {0, 1, 1, 0}},
  };
  TfcxTopNProcessor LRule(nullptr);
  for (const TRankCase& C : LCases) {
    // One rule object runs the whole table, so Rank has to replace the list of the case before,
    // whatever its length.
    LRule.StoreRule(nullptr, C.Type, C.TopCount, true);
    std::vector<rtl::Variant> LValues;
    for (double V : C.Values) LValues.emplace_back(V);
    LRule.Rank(LValues, C.HasValue, C.Parents);
    EXPECT_EQ(LRule.RankList(), C.Ranks) << C.Name;
  }
  // Texts rank as variants.
  LRule.StoreRule(nullptr, ttMax, 1, true);
  using V = rtl::Variant;
  LRule.Rank({V(std::string("b")), V(std::string("a")), V(std::string("b"))}, {1, 1, 1}, {0, 0, 0});
  EXPECT_EQ(LRule.RankList(), (std::vector<int32_t>{1, 0, 1}));
}

TEST(fcxTopNProcessorTest, MarksHoldOneBitPerGoodRecord) {
  TfcxTopNProcessor LRule(nullptr);
  LRule.ResetMarks(20);
  EXPECT_EQ(LRule.MarkCount(), 0);  // an inactive rule keeps no marks
  LRule.StoreActive(true);
  LRule.ResetMarks(20);
  EXPECT_EQ(LRule.MarkCount(), 20);
  // Eight marks share an element, so 20 marks round up to 3.
  EXPECT_EQ(LRule.Marks().size(), 3u);
  LRule.MarkAll();
  EXPECT_TRUE(LRule.GetIsOther(19));
  LRule.SetIsOther(9, false);
  EXPECT_FALSE(LRule.GetIsOther(9));
  // Mark 8 lies in the same group of eight as mark 9 and must survive its clearing.
  EXPECT_TRUE(LRule.GetIsOther(8));
  LRule.SetIsOther(20, false);  // outside: ignored
  EXPECT_FALSE(LRule.GetIsOther(20));
  EXPECT_FALSE(LRule.GetIsOther(-1));
  LRule.StoreActive(false);
}

TEST(fcxTopNProcessorTest, AsStringNamesTypeCountMeasureAndField) {
  TfcxSliceTestCube LCube;
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  TfcxAxisContainer& LY = *LSlice.YAxisContainer();
  ASSERT_EQ(LY.AddDimension(LSlice.GetSliceFieldByName("region"), "region", "Region"), 0);
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  ASSERT_EQ(LMeasures.AddMeasure(LSlice.GetSliceFieldByName("qty"), "qty", "Qty", af_Sum), 0);
  TfcxTopNProcessor& LRule = *LY.Fields()[0]->TopNProcessor();
  LRule.SetActive(true);
  EXPECT_FALSE(LRule.Active());  // no measure yet
  LRule.SetMeasure(LMeasures.GetMeasure(0));
  LRule.SetTopCount(10);
  EXPECT_EQ(LRule.AsString(), "most 10 Qty / Region (Create <others>)");
  LRule.SetCreateOthers(false);
  LRule.SetTopType(ttMin);
  EXPECT_EQ(LRule.AsString(), "least 10 Qty / Region");
}

}  // namespace
