// The table a slice chart draws: series against categories, read from the slice's chart data.
// Plain data without Qt, shared by the chart and its data grid.
#pragma once

#include <string>
#include <vector>

#include "slice_engine/slice/fcxSliceValueTypes.h"

class TfcxSlice;

struct TfcxChartData {
  // A category or series that stands for a path of axis nodes is named by their captions joined
  // with " / ".
  std::vector<std::string> Series;
  std::vector<std::string> Categories;
  // Values[series][category]; NaN where the slice has no value.
  std::vector<std::vector<double>> Values;
  // The fields (or "Measures") behind the categories and the series, and the measure shown alone.
  std::string CategoriesTitle;
  std::string SeriesTitle;
  std::string ValueTitle;
  // Categories and series beyond the limits of the collection, left out.
  int OmittedCategories = 0;
  int OmittedSeries = 0;

  bool Empty() const { return Series.empty() || Categories.empty(); }
  // NaN outside the table.
  double Value(int ASeries, int ACategory) const;
  bool operator==(const TfcxChartData&) const;
};

// How much of an axis a chart takes: a chart over a long axis draws its first nodes rather than
// hold the user up with more bars than pixels.
struct TfcxChartLimits {
  int MaxCategories = 1000;
  int MaxSeries = 100;
};

// The data of AParam as GetChartData hands it over, the first categories and series within
// ALimits. A field count above the depth of its axis is read at that depth, so that a chart
// keeps showing its axis when a field leaves it. Empty when the slice gives nothing (no active
// cube, no records, no measure).
TfcxChartData fcxCollectChartData(TfcxSlice& ASlice, const TfcxChartParam& AParam,
                                  const TfcxChartLimits& ALimits = {});
