/*
 * Checks which calls GetChartData makes to its callback, and in which order, for the ways of
 * pairing axes and measures. The fixture adds one sum to a small 2 x 2 slice, Chart collects the
 * calls, and Call turns each into one line of text, so a whole chart compares as a list of
 * strings. Series number -1 appears where a call does not belong to one numbered series. Requests
 * that cannot be met must make no call at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

using rtl::Variant;

// One call to the chart, flattened: "AData1|AData2|values|series".
std::string Call(std::span<const TfcxString> A1, std::span<const TfcxString> A2,
                 std::span<const Variant> AValues, int ASeries) {
  std::string LText;
  auto LJoin = [&](auto ASpan, auto AText) {
    for (size_t I = 0; I < ASpan.size(); ++I) LText += (I > 0 ? "," : "") + AText(ASpan[I]);
    LText += "|";
  };
  LJoin(A1, [](const TfcxString& S) { return S; });
  LJoin(A2, [](const TfcxString& S) { return S; });
  // An empty value becomes "-", which keeps a combination without records apart from a real 0.
  LJoin(AValues, [](const Variant& V) { return V.IsEmpty() ? std::string("-") : V.AsString(); });
  return LText + std::to_string(ASeries);
}

// The 2 x 2 slice sums n ("m", caption "n"): a/k1 42, b/k1 14, b/k2 0, a/k2 without record.
class fcxSliceChartDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Slice().BeginUpdate();
    F.M().AddMeasure(F.Slice().GetSliceFieldByName("n"), "m", "n", af_Sum);
    F.Slice().EndUpdate();
  }
  // A null ASlice stands for the fixture's own slice. The spans become text inside the callback,
  // so none is kept beyond the call.
  std::vector<std::string> Chart(const TfcxChartParam& AParam, TfcxSlice* ASlice = nullptr) {
    std::vector<std::string> LCalls;
    (ASlice != nullptr ? *ASlice : F.Slice())
        .GetChartData(AParam, [&](TfcxSlice*, TfcxTypeChartData, std::span<const TfcxString> A1,
                                  std::span<const TfcxString> A2, std::span<const Variant> AValues,
                                  int32_t ASeries) { LCalls.push_back(Call(A1, A2, AValues, ASeries)); });
    return LCalls;
  }

  TfcxValueTestSlice F;
};

TEST_F(fcxSliceChartDataTest, AnAxisAgainstTheMeasures) {
  TfcxChartParam LParam;
  LParam.TypeChartData = tcd_ByAxisMeasures;
  LParam.CategoriesAxis = ar_ColAxis;
  LParam.CategoriesFieldCount = 1;
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"a|n|42|-1", "b|n|14|-1"}));
  LParam.CategoriesFieldCount = 0;
  // With no field asked for, the axis shrinks to its total: 42 + 14 + 0 = 56.
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"Total|n|56|-1"}));
  LParam.CategoriesFieldCount = 2;  // deeper than the axis
  EXPECT_TRUE(Chart(LParam).empty());
  // The categories still ask for two fields, which gave nothing above; with the measures as
  // categories that setting must play no part.
  LParam.TypeChartData = tcd_ByMeasuresAxis;
  LParam.SeriesAxis = ar_RowAxis;
  LParam.SeriesFieldCount = 1;
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"n|k1|56|-1", "n|k2|0|-1"}));
}

TEST_F(fcxSliceChartDataTest, ADescendingFieldComesInReverse) {
  F.Slice().BeginUpdate();
  F.X().Fields()[0]->SetSortDirection(fcsd_Desc);
  F.Slice().EndUpdate();
  TfcxChartParam LParam;
  LParam.TypeChartData = tcd_ByAxisMeasures;
  LParam.CategoriesAxis = ar_ColAxis;
  LParam.CategoriesFieldCount = 1;
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"b|n|14|-1", "a|n|42|-1"}));
}

// A Top 1 rule with others on: b goes into the "other" node, which charts under its caption.
TEST_F(fcxSliceChartDataTest, TheOthersNodeOfATopNRule) {
  F.Slice().TopNs()->SetTopN(F.X().Fields()[0], F.M().GetMeasure(0), ttMax, 1, true);
  TfcxChartParam LParam;
  LParam.TypeChartData = tcd_ByAxisMeasures;
  LParam.CategoriesAxis = ar_ColAxis;
  LParam.CategoriesFieldCount = 1;
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"a|n|42|-1", "Other|n|14|-1"}));
  LParam.TypeChartData = tcd_ByAxisAxis;
  LParam.SeriesAxis = ar_ColAxis;
  LParam.SeriesFieldCount = 1;
  LParam.CategoriesAxis = ar_RowAxis;
  LParam.CategoriesFieldCount = 1;
  // At k2, a has no record and gives "-", while Other takes over the 0 of b.
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"|a|42|-1", "|Other|14|-1", "k1|a|42|0",
                                                     "k1|Other|14|1", "k2|a|-|0",
                                                     "k2|Other|0|1"}));
}

TEST_F(fcxSliceChartDataTest, AnAxisAgainstTheOtherAxis) {
  TfcxChartParam LParam;
  LParam.TypeChartData = tcd_ByAxisAxis;
  LParam.SeriesAxis = ar_RowAxis;
  LParam.SeriesFieldCount = 1;
  LParam.CategoriesAxis = ar_ColAxis;
  LParam.CategoriesFieldCount = 1;
  // The series come first, each with an empty category, its total and -1. Then every category
  // gives one value per series, numbered from 0, so k1 is 0 and k2 is 1.
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"|k1|56|-1", "|k2|0|-1", "a|k1|42|0",
                                                     "a|k2|-|1", "b|k1|14|0", "b|k2|0|1"}));
  LParam.SeriesFieldCount = 0;
  LParam.CategoriesFieldCount = 0;
  EXPECT_EQ(Chart(LParam), (std::vector<std::string>{"|Total|56|-1", "Total|Total|56|0"}));
  LParam.MeasureFieldIndex = 1;  // no such visible measure
  EXPECT_TRUE(Chart(LParam).empty());
  // Set back to the existing measure, so that the empty result below comes from the axes alone.
  LParam.MeasureFieldIndex = 0;
  LParam.CategoriesAxis = ar_RowAxis;  // both on one axis
  EXPECT_TRUE(Chart(LParam).empty());
}

TEST_F(fcxSliceChartDataTest, NoCubeOrAClosedCubeCallsNothing) {
  TfcxChartParam LParam;
  TfcxSlice LUnbound;
  EXPECT_TRUE(Chart(LParam, &LUnbound).empty());
  // Closing the cube does not reach the other tests, as gtest builds a new fixture for each.
  F.Slice().Cube()->SetActive(false);
  EXPECT_TRUE(Chart(LParam).empty());
}

}  // namespace
