// The edits a chart tool bar makes to the chart data parameters: which part of the slice gives
// the series (an axis or the measures), which measure is shown, and the exchange of series and
// categories. Each answers the new parameters and leaves the field counts where they still mean
// something.
#pragma once

#include <cstdint>

#include "slice_engine/slice/fcxSliceValueTypes.h"

enum TfcxChartSeriesSource : uint8_t { fccs_Rows, fccs_Columns, fccs_Measures };

TfcxChartSeriesSource fcxChartSeriesSource(const TfcxChartParam& AParam);
// Measures as series: the categories are the axis that gave them, or the axis that gave the
// series when the measures were the categories. An axis as series: that axis's nodes against the
// other axis for one measure, or against the measures when all measures are shown.
TfcxChartParam fcxWithSeriesSource(const TfcxChartParam& AParam, TfcxChartSeriesSource ASource);

// The visible measure shown alone, or -1 when every measure is shown.
int fcxChartMeasure(const TfcxChartParam& AParam);
// AMeasure >= 0: that measure alone, an axis against the other axis; -1: every measure.
TfcxChartParam fcxWithChartMeasure(const TfcxChartParam& AParam, int AMeasure);

// Series become categories and categories series, with their field counts; twice is no change.
TfcxChartParam fcxSwappedChartAxes(const TfcxChartParam& AParam);
