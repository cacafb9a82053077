/*
 * Translates between simple choices, where the series come from and which measure is shown, and
 * the fields of TfcxChartParam. The functions that alter parameters return a changed copy. Fields
 * that the new layout does not use mostly keep their values, so a later switch can take them up
 * again.
 */
#include "controls/chart/fcxChartParamEdit.h"

#include <algorithm>
#include <utility>

namespace {

TfcxAxisRegion OtherChartAxis(TfcxAxisRegion AAxis) {
  return AAxis == ar_ColAxis ? ar_RowAxis : ar_ColAxis;
}

TfcxAxisRegion ChartAxisOfSource(TfcxChartSeriesSource ASource) {
  return ASource == fccs_Columns ? ar_ColAxis : ar_RowAxis;
}

}  // namespace

TfcxChartSeriesSource fcxChartSeriesSource(const TfcxChartParam& AParam) {
  if (AParam.TypeChartData == tcd_ByAxisMeasures) return fccs_Measures;
  return AParam.SeriesAxis == ar_ColAxis ? fccs_Columns : fccs_Rows;
}

TfcxChartParam fcxWithSeriesSource(const TfcxChartParam& AParam, TfcxChartSeriesSource ASource) {
  TfcxChartParam LParam = AParam;
  if (ASource == fcxChartSeriesSource(AParam)) return LParam;
  if (ASource == fccs_Measures) {
    // The measures are the categories here, so a swap makes them the series and the former series
    // axis gives the categories.
    if (AParam.TypeChartData == tcd_ByMeasuresAxis) return fcxSwappedChartAxes(AParam);
    LParam.TypeChartData = tcd_ByAxisMeasures;
    return LParam;
  }
  const TfcxAxisRegion LAxis = ChartAxisOfSource(ASource);
  switch (AParam.TypeChartData) {
    case tcd_ByAxisAxis:
      // The series come from the axis that gave the categories.
      return fcxSwappedChartAxes(AParam);
    case tcd_ByAxisMeasures:
      LParam.TypeChartData = tcd_ByMeasuresAxis;
      LParam.SeriesAxis = LAxis;
      // If the chosen axis gave the categories, its depth moves along: 2 category fields become 2
      // series fields. Otherwise the stored series count is used, raised to at least 1.
      LParam.SeriesFieldCount = LAxis == AParam.CategoriesAxis
                                    ? AParam.CategoriesFieldCount
                                    : std::max<int32_t>(1, AParam.SeriesFieldCount);
      return LParam;
    case tcd_ByMeasuresAxis:
      LParam.SeriesAxis = LAxis;
      return LParam;
  }
  return LParam;
}

int fcxChartMeasure(const TfcxChartParam& AParam) {
  // A result of -1 stands for all measures, and fcxWithChartMeasure reads any negative index the
  // same way.
  return AParam.TypeChartData == tcd_ByAxisAxis ? AParam.MeasureFieldIndex : -1;
}

TfcxChartParam fcxWithChartMeasure(const TfcxChartParam& AParam, int AMeasure) {
  TfcxChartParam LParam = AParam;
  if (AMeasure < 0) {
    if (AParam.TypeChartData == tcd_ByAxisAxis) LParam.TypeChartData = tcd_ByAxisMeasures;
    return LParam;
  }
  LParam.MeasureFieldIndex = AMeasure;
  if (AParam.TypeChartData == tcd_ByAxisMeasures) {
    // A single measure frees the place the measures held, and the axis not yet in use fills it:
    // with categories on ar_RowAxis, the series come from ar_ColAxis.
    LParam.SeriesAxis = OtherChartAxis(AParam.CategoriesAxis);
    LParam.SeriesFieldCount = std::max<int32_t>(1, AParam.SeriesFieldCount);
  } else if (AParam.TypeChartData == tcd_ByMeasuresAxis) {
    LParam.CategoriesAxis = OtherChartAxis(AParam.SeriesAxis);
    LParam.CategoriesFieldCount = std::max<int32_t>(1, AParam.CategoriesFieldCount);
  }
  LParam.TypeChartData = tcd_ByAxisAxis;
  return LParam;
}

TfcxChartParam fcxSwappedChartAxes(const TfcxChartParam& AParam) {
  TfcxChartParam LParam = AParam;
  std::swap(LParam.SeriesAxis, LParam.CategoriesAxis);
  std::swap(LParam.SeriesFieldCount, LParam.CategoriesFieldCount);
  // Both tests read AParam and not LParam; otherwise the second would undo what the first has just
  // set.
  if (AParam.TypeChartData == tcd_ByAxisMeasures) LParam.TypeChartData = tcd_ByMeasuresAxis;
  if (AParam.TypeChartData == tcd_ByMeasuresAxis) LParam.TypeChartData = tcd_ByAxisMeasures;
  return LParam;
}
