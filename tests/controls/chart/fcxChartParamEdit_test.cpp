/*
 * Runs tables of cases through the functions that edit a chart parameter: choosing what the series
 * come from, choosing a measure and swapping the axes. Each result is turned into a sentence by
 * Text and compared with the expected one, so a mismatch shows which part differs. The source and
 * the measure are also read back from the result, which ties each editing function to its reading
 * counterpart.
 */
#include "controls/chart/fcxChartParamEdit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// LTypes is indexed by the enum value, so its order must follow that of the enum. For example,
// kColsByRows reads "axis-axis series col:1 categories row:2 measure 1".
std::string Text(const TfcxChartParam& P) {
  const char* LTypes[] = {"axis-axis", "axis-measures", "measures-axis"};
  auto LAxis = [](TfcxAxisRegion A) { return A == ar_ColAxis ? "col" : "row"; };
  return std::string(LTypes[P.TypeChartData]) + " series " + LAxis(P.SeriesAxis) + ":" +
         std::to_string(P.SeriesFieldCount) + " categories " + LAxis(P.CategoriesAxis) + ":" +
         std::to_string(P.CategoriesFieldCount) + " measure " + std::to_string(P.MeasureFieldIndex);
}

const TfcxChartParam kMeasuresByRows = {tcd_ByAxisMeasures, ar_ColAxis, 0, ar_RowAxis, 2, 0};
const TfcxChartParam kRowsByMeasures = {tcd_ByMeasuresAxis, ar_RowAxis, 2, ar_ColAxis, 0, 0};
const TfcxChartParam kColsByRows = {tcd_ByAxisAxis, ar_ColAxis, 1, ar_RowAxis, 2, 1};

TEST(fcxChartParamEditTest, SeriesSource) {
  // An axis that had 0 levels gets one when the series move onto it: kMeasuresByRows goes from
  // col:0 to col:1. A count that is already there is kept: kRowsByMeasures takes its 2 levels
  // along from the rows to the columns.
  struct TCase {
    TfcxChartParam From;
    TfcxChartSeriesSource Source;
    std::string Expected;
  } LCases[] = {
      {kMeasuresByRows, fccs_Measures, "axis-measures series col:0 categories row:2 measure 0"},
      {kMeasuresByRows, fccs_Rows, "measures-axis series row:2 categories row:2 measure 0"},
      {kMeasuresByRows, fccs_Columns, "measures-axis series col:1 categories row:2 measure 0"},
      {kRowsByMeasures, fccs_Measures, "axis-measures series col:0 categories row:2 measure 0"},
      {kRowsByMeasures, fccs_Columns, "measures-axis series col:2 categories col:0 measure 0"},
      {kColsByRows, fccs_Rows, "axis-axis series row:2 categories col:1 measure 1"},
      {kColsByRows, fccs_Measures, "axis-measures series col:1 categories row:2 measure 1"},
  };
  for (const TCase& C : LCases) {
    const TfcxChartParam LParam = fcxWithSeriesSource(C.From, C.Source);
    EXPECT_EQ(Text(LParam), C.Expected) << Text(C.From);
    EXPECT_EQ(fcxChartSeriesSource(LParam), C.Source);
  }
}

// A measure of 0 or more draws that measure alone, axis against axis, and raises a count of 0 to
// 1. With -1 the measures become the series again, while the stored index stays: kColsByRows keeps
// measure 1, yet fcxChartMeasure reads -1.
TEST(fcxChartParamEditTest, Measure) {
  struct TCase {
    TfcxChartParam From;
    int Measure;
    std::string Expected;
  } LCases[] = {
      {kMeasuresByRows, 1, "axis-axis series col:1 categories row:2 measure 1"},
      {kRowsByMeasures, 0, "axis-axis series row:2 categories col:1 measure 0"},
      {kColsByRows, 0, "axis-axis series col:1 categories row:2 measure 0"},
      {kColsByRows, -1, "axis-measures series col:1 categories row:2 measure 1"},
      {kMeasuresByRows, -1, "axis-measures series col:0 categories row:2 measure 0"},
  };
  for (const TCase& C : LCases) {
    const TfcxChartParam LParam = fcxWithChartMeasure(C.From, C.Measure);
    EXPECT_EQ(Text(LParam), C.Expected) << Text(C.From);
    EXPECT_EQ(fcxChartMeasure(LParam), C.Measure);
  }
}

// Swapping twice is no change.
TEST(fcxChartParamEditTest, Swap) {
  // Swapping exchanges the axes together with their level counts and turns axis-measures into
  // measures-axis; an axis-axis chart keeps its type and its measure.
  EXPECT_EQ(Text(fcxSwappedChartAxes(kMeasuresByRows)), Text(kRowsByMeasures));
  EXPECT_EQ(Text(fcxSwappedChartAxes(kRowsByMeasures)), Text(kMeasuresByRows));
  EXPECT_EQ(Text(fcxSwappedChartAxes(kColsByRows)),
            "axis-axis series row:2 categories col:1 measure 1");
  for (const TfcxChartParam& P : {kMeasuresByRows, kRowsByMeasures, kColsByRows})
    EXPECT_EQ(Text(fcxSwappedChartAxes(fcxSwappedChartAxes(P))), Text(P));
}

}  // namespace
