// Draws a chart data table on a QChart: the Qt Charts series, axes, legend and title of the six
// series types. The chart's series and axes are replaced as a whole.
#pragma once

#include <QColor>

#include "controls/chart/fcxChartData.h"
#include "controls/chart/fcxChartSettings.h"

class QChart;

QColor fcxChartColor(uint32_t ARgb);

// Bars, lines, points and areas draw one series per row of AData over the categories (a
// missing value draws no point, and a zero bar); pies draw one pie per series, a slice per
// category with a positive value, coloured by category.
void fcxBuildChartSeries(QChart& AChart, const TfcxChartData& AData,
                         const TfcxChartSettings& ASettings);
