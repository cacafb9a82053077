/*
 * Collects a slice's chart data into a table of series against categories. fcxCollectChartData
 * fits the field counts to the axes and sets the titles, then passes a callback to the slice's
 * GetChartData, which builds the table piece by piece in one of three layouts. Values holds one
 * row per stored series and each row one cell per stored category, so names and numbers must be
 * appended in step. Names beyond the limits are counted but not stored.
 */
#include "controls/chart/fcxChartData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// NaN marks a cell without a value. It is unequal even to itself, so it has to be tested with
// std::isnan and not with ==.
constexpr double kNoChartValue = std::numeric_limits<double>::quiet_NaN();
const std::string kChartPathSeparator = " / ";

// The captions "North" and "2024" give "North / 2024"; an empty path gives an empty string.
std::string JoinChartPath(std::span<const TfcxString> APath) {
  std::string LText;
  for (size_t I = 0; I < APath.size(); ++I) LText += (I > 0 ? kChartPathSeparator : "") + APath[I];
  return LText;
}

// Texts and other values that are no number draw as no value.
double ChartNumber(const rtl::Variant& AValue) {
  // Strings are turned away before AsDouble is asked, so even the text "12" counts as no value. A
  // conversion that throws also ends as NaN, so that one odd cell does not cost the whole chart.
  if (AValue.IsEmptyOrNull() || AValue.IsStr()) return kNoChartValue;
  try {
    return AValue.AsDouble();
  } catch (const std::exception&) {
    return kNoChartValue;
  }
}

TfcxAxisContainer& ChartAxis(TfcxSlice& ASlice, TfcxAxisRegion ARegion) {
  return ARegion == ar_ColAxis ? *ASlice.XAxisContainer() : *ASlice.YAxisContainer();
}

// The captions of the fields of the first ADepth levels of AAxis.
std::string ChartAxisTitle(const TfcxAxisContainer& AAxis, int ADepth) {
  std::vector<TfcxString> LCaptions;
  // The outer loop runs over the levels, so the captions come out in level order whatever the
  // order of Fields(). A level for which no field is found adds nothing.
  for (int LLevel = 0; LLevel < ADepth; ++LLevel)
    for (int I = 0; I < AAxis.Fields().Count(); ++I)
      if (AAxis.GetLevelOfRegionFieldAbs(I) == LLevel) {
        LCaptions.push_back(AAxis.Fields()[I]->Caption());
        break;
      }
  return JoinChartPath(LCaptions);
}

}  // namespace

double TfcxChartData::Value(int ASeries, int ACategory) const {
  if (ASeries < 0 || ASeries >= static_cast<int>(Values.size())) return kNoChartValue;
  const std::vector<double>& LRow = Values[ASeries];
  if (ACategory < 0 || ACategory >= static_cast<int>(LRow.size())) return kNoChartValue;
  return LRow[ACategory];
}

bool TfcxChartData::operator==(const TfcxChartData& AOther) const {
  if (Series != AOther.Series || Categories != AOther.Categories ||
      CategoriesTitle != AOther.CategoriesTitle || SeriesTitle != AOther.SeriesTitle ||
      ValueTitle != AOther.ValueTitle || OmittedCategories != AOther.OmittedCategories ||
      OmittedSeries != AOther.OmittedSeries || Values.size() != AOther.Values.size())
    return false;
  for (size_t S = 0; S < Values.size(); ++S) {
    if (Values[S].size() != AOther.Values[S].size()) return false;
    for (size_t C = 0; C < Values[S].size(); ++C) {
      const double A = Values[S][C], B = AOther.Values[S][C];
      // Two NaNs count as equal here; otherwise a table with an empty cell would differ from its
      // own copy.
      if (!(A == B || (std::isnan(A) && std::isnan(B)))) return false;
    }
  }
  return true;
}

TfcxChartData fcxCollectChartData(TfcxSlice& ASlice, const TfcxChartParam& AParam,
                                  const TfcxChartLimits& ALimits) {
  TfcxChartData LData;
  if (!ASlice.Active()) return LData;
  TfcxChartParam LParam = AParam;
  TfcxAxisContainer& LSeriesAxis = ChartAxis(ASlice, LParam.SeriesAxis);
  TfcxAxisContainer& LCategoriesAxis = ChartAxis(ASlice, LParam.CategoriesAxis);
  // Only the local copy is clamped: a count of 3 on an axis with 2 levels reads 2, while the
  // caller's settings keep the 3 for when the field comes back. A negative count becomes 0.
  LParam.SeriesFieldCount = std::clamp(LParam.SeriesFieldCount, 0, LSeriesAxis.LevelCount());
  LParam.CategoriesFieldCount =
      std::clamp(LParam.CategoriesFieldCount, 0, LCategoriesAxis.LevelCount());
  const std::string kMeasuresTitle = "Measures";
  switch (LParam.TypeChartData) {
    case tcd_ByAxisAxis: {
      LData.SeriesTitle = ChartAxisTitle(LSeriesAxis, LParam.SeriesFieldCount);
      LData.CategoriesTitle = ChartAxisTitle(LCategoriesAxis, LParam.CategoriesFieldCount);
      const TfcxMeasuresContainer& LMeasures = *ASlice.MeasuresContainer();
      // An index outside the visible measures leaves ValueTitle empty instead of asking for a
      // measure that is not there.
      if (LParam.MeasureFieldIndex >= 0 && LParam.MeasureFieldIndex < LMeasures.VisibleCount())
        LData.ValueTitle = LMeasures.GetVisibleMeasures(LParam.MeasureFieldIndex)->Caption();
      break;
    }
    case tcd_ByAxisMeasures:
      LData.SeriesTitle = kMeasuresTitle;
      LData.CategoriesTitle = ChartAxisTitle(LCategoriesAxis, LParam.CategoriesFieldCount);
      break;
    case tcd_ByMeasuresAxis:
      LData.SeriesTitle = ChartAxisTitle(LSeriesAxis, LParam.SeriesFieldCount);
      LData.CategoriesTitle = kMeasuresTitle;
      break;
  }
  // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
  // size_t and lift the limit.
  const size_t LMaxCategories = static_cast<size_t>(std::max(0, ALimits.MaxCategories));
  const size_t LMaxSeries = static_cast<size_t>(std::max(0, ALimits.MaxSeries));
  bool LSkipCategory = false;  // the category of the current values is left out
  ASlice.GetChartData(LParam, [&](TfcxSlice*, TfcxTypeChartData AType,
                                  std::span<const TfcxString> AData1,
                                  std::span<const TfcxString> AData2,
                                  std::span<const rtl::Variant> AValues, int32_t ASerIndex) {
    switch (AType) {
      case tcd_ByAxisAxis:
        // The series pass names each series (no categories yet); the categories pass then sends
        // one value per series, series 0 first.
        if (ASerIndex < 0) {
          // An omitted series gets neither a name nor a row, so Series and Values keep the same
          // length.
          if (LData.Series.size() >= LMaxSeries) {
            ++LData.OmittedSeries;
            return;
          }
          LData.Series.push_back(JoinChartPath(AData2));
          LData.Values.emplace_back();
          return;
        }
        if (ASerIndex == 0) {
          // Decided once per category, at series 0, and remembered for the calls of the other
          // series. With a limit of 1000, the 1001st category sets the flag and adds 1 to
          // OmittedCategories, and its remaining values are dropped below.
          LSkipCategory = LData.Categories.size() >= LMaxCategories;
          if (LSkipCategory) {
            ++LData.OmittedCategories;
            return;
          }
          LData.Categories.push_back(JoinChartPath(AData1));
          // Every row gets a NaN cell first, so a series without a value stays aligned with the
          // others, and back() below is the cell of this category.
          for (std::vector<double>& LRow : LData.Values) LRow.push_back(kNoChartValue);
        }
        // Values of omitted series are still sent: with 100 stored series, the indexes from 100 up
        // have no row and are dropped. The check for empty Categories keeps back() from being
        // called on an empty row.
        if (LSkipCategory || LData.Categories.empty() || AValues.empty() ||
            ASerIndex >= static_cast<int32_t>(LData.Series.size()))
          return;
        LData.Values[ASerIndex].back() = ChartNumber(AValues[0]);
        return;
      case tcd_ByAxisMeasures:
        // The measure names are taken from the first call, and later calls find Series filled.
        // With 3 measures and a limit of 2, two names are stored and OmittedSeries becomes 1.
        if (LData.Series.empty()) {
          LData.Series.assign(AData2.begin(), AData2.begin() + std::min(AData2.size(), LMaxSeries));
          LData.OmittedSeries = static_cast<int>(AData2.size() - LData.Series.size());
          LData.Values.resize(LData.Series.size());
        }
        if (LData.Categories.size() >= LMaxCategories) {
          ++LData.OmittedCategories;
          return;
        }
        LData.Categories.push_back(JoinChartPath(AData1));
        // Runs over the stored rows and not over AValues, so measures cut by the limit are passed
        // over and a missing value becomes NaN.
        for (size_t M = 0; M < LData.Values.size(); ++M)
          LData.Values[M].push_back(M < AValues.size() ? ChartNumber(AValues[M]) : kNoChartValue);
        return;
      case tcd_ByMeasuresAxis: {
        // The mirror of the case above: the first call fixes the measures as categories, and each
        // call then adds one whole series as a row.
        if (LData.Categories.empty()) {
          LData.Categories.assign(AData1.begin(),
                                  AData1.begin() + std::min(AData1.size(), LMaxCategories));
          LData.OmittedCategories = static_cast<int>(AData1.size() - LData.Categories.size());
        }
        if (LData.Series.size() >= LMaxSeries) {
          ++LData.OmittedSeries;
          return;
        }
        LData.Series.push_back(JoinChartPath(AData2));
        std::vector<double>& LRow = LData.Values.emplace_back();
        for (size_t M = 0; M < LData.Categories.size(); ++M)
          LRow.push_back(M < AValues.size() ? ChartNumber(AValues[M]) : kNoChartValue);
        return;
      }
    }
  });
  return LData;
}
