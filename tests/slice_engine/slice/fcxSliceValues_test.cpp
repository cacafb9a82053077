#include <gtest/gtest.h>

#include <string>

#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

using rtl::Variant;

// The 2 x 2 slice sums n: a/k1 42, b/k1 14, b/k2 0, a/k2 without record; Y (kind) is the base
// axis, X (region) the second. Columns: grand total, a, b; rows: grand total, k1, k2.
class fcxSliceValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Slice().BeginUpdate();
    F.AddMeasure("n", af_Sum);
    F.X().InsertMeasuresField(1);
    F.Slice().EndUpdate();
    ASSERT_FALSE(F.M().BaseAxisIsX());
  }
  TfcxSlice& S() { return F.Slice(); }

  TfcxValueTestSlice F;
};

TEST_F(fcxSliceValuesTest, TotalsForNamedDimensions) {
  const struct {
    int XLevel, XIndex, YLevel, YIndex;
    const char* Names;
    int Expected;
  } LCases[] = {
      {0, 0, 0, 0, "", 56},              // an empty list: the grand total
      {0, 0, 0, 0, " region ", 42},      // the column a over every kind
      {0, 0, 0, 0, "kind,unknown", 56},  // the row k1 over every region
      {0, 0, 0, 0, "REGION, kind", 42},  // the cell itself
      {-1, 0, 0, 0, "region,kind", 56},  // a field deeper than the cell: the cell
  };
  for (const auto& C : LCases) {
    EXPECT_EQ(S().GetMeasureTotalValueForDimsBS(C.YLevel, C.XLevel, C.Names, -1, -1, 0, C.XIndex,
                                                C.YIndex),
              Variant(int32_t(C.Expected)))
        << C.Names;
  }
  EXPECT_TRUE(S().GetMeasureTotalValueForDimsBS(0, 0, "", 0, -1, 0, 0, 0).IsEmpty());
  // An offset at the cell's level moves first: a -> b, then the column's total.
  EXPECT_EQ(S().GetMeasureTotalValueForDimsBSOffset(0, 0, false, 1, 0, 0, 0, "region", -1, -1, 0,
                                                    0, 0),
            Variant(int32_t(14)));
  // An offset on an axis whose total level is not the cell's own is refused.
  EXPECT_TRUE(
      S().GetMeasureTotalValueForDimsBSOffset(0, 0, false, 0, 1, 0, 0, "region", -1, -1, 0, 0, 0)
          .IsEmpty());
}

TEST_F(fcxSliceValuesTest, RelativeAddressing) {
  // From a/k1: one sibling on along X is b, along Y k2.
  EXPECT_EQ(S().GetMeasureValueBSWOffset(0, 0, 1, 0, 0, 0, -1, -1, 0, 0, 0), Variant(int32_t(14)));
  EXPECT_EQ(S().GetMeasureValueBSWOffset(0, 0, 1, 1, 0, 0, -1, -1, 0, 0, 0), Variant(int32_t(0)));
  EXPECT_TRUE(S().GetMeasureValueBSWOffset(0, 0, 2, 0, 0, 0, -1, -1, 0, 0, 0).IsEmpty());
  EXPECT_EQ(S().GetMeasureValueBSWOffsetThrough(0, 0, 1, 0, -1, -1, 0, 0, 0),
            Variant(int32_t(14)));
  EXPECT_EQ(S().GetMeasureValueBSWOffsetOnValue(0, 0, Variant("b"), Variant(), 0, 0, -1, -1, 0, 0,
                                                0),
            Variant(int32_t(14)));
  EXPECT_EQ(S().GetMeasureValueBSOnWayValues(-1, -1, 0, Variant("b"), 0, Variant("k2"), true,
                                             true, -1, -1, 0, 0, 0),
            Variant(int32_t(0)));
  EXPECT_TRUE(S().GetMeasureValueBSOnWayValues(-1, -1, 1, Variant("b"), 0, Variant("k2"), true,
                                               true, -1, -1, 0, 0, 0)
                  .IsEmpty());
}

TEST_F(fcxSliceValuesTest, DimensionValuesOfACell) {
  EXPECT_EQ(S().GetXAxisDimValueLI(0, 1, 0), Variant("b"));
  EXPECT_EQ(S().GetYAxisDimCaptionLI(0, 1, 0), "k2");
  EXPECT_TRUE(S().GetXAxisDimValueLI(0, 1, 1).IsEmpty());
  EXPECT_EQ(S().GetYAxisDimCaptionLI(-1, 0, 0), "");
  int LLast = 0;
  EXPECT_EQ(S().GetColOfDimValueID(0, 1, LLast), 3);  // b is unique value 1, at column 2
  EXPECT_EQ(LLast, 2);
  EXPECT_EQ(S().GetRowOfDimValueID(0, 7, LLast), 0);
  EXPECT_EQ(LLast, -1);
}

TEST_F(fcxSliceValuesTest, AggregateOfASelection) {
  TfcxGridSelection LArea;
  LArea.Rect = {1, 0, 2, 2};  // columns a, b by every row: 42, 42, Empty, 14, 14, 0
  const struct {
    TfcxAgrFunc Func;
    Variant Expected;
  } LCases[] = {
      {af_Count, Variant(int32_t(5))}, {af_Sum, Variant(int32_t(112))},
      {af_Min, Variant(int32_t(0))},   {af_Max, Variant(int32_t(42))},
      {af_Median, Variant(int32_t(14))},
  };
  for (const auto& C : LCases)
    EXPECT_EQ(S().CalcFuncForSelectedArea(C.Func, LArea), C.Expected) << C.Func;
  EXPECT_DOUBLE_EQ(S().CalcFuncForSelectedArea(af_Avg, LArea).AsDouble(), 22.4);
  EXPECT_NEAR(S().CalcFuncForSelectedArea(af_Variance, LArea).AsDouble(), 352.8, 1e-9);
  LArea.Rect = {1, 1, 2, 1};  // 42 and 14: the mean of the two middle values
  EXPECT_EQ(S().CalcFuncForSelectedArea(af_Median, LArea), Variant(int32_t(28)));
  EXPECT_THROW(S().CalcFuncForSelectedArea(static_cast<TfcxAgrFunc>(99), LArea),
               std::invalid_argument);
}

TEST_F(fcxSliceValuesTest, RecordsBehindACell) {
  EXPECT_EQ(S().GetDetailRecordsCount(1, 1), 2);
  EXPECT_EQ(S().GetDetailRecords(1, 1, 1), 1);
  EXPECT_EQ(S().GetDetailRecordsCount(1, 2), 0);
  EXPECT_EQ(S().GetDetailRecordsCount(9, 0), 0);
  EXPECT_EQ(S().GetDetailRecords(9, 0, 0), -1);
}

}  // namespace
