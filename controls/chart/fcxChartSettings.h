// What a slice chart shows and how: the chart data parameters, the series type, title, legend,
// labels and colours, with their XML item form and the chart's own byte form (an XML document of
// that item), which saved charts and dashboard rows keep. Qt Charts draws in two dimensions only,
// so there is no 3D setting to keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cube_store/base/fcxEnum.h"
#include "platform/base/rtlStreams.h"
#include "slice_engine/slice/fcxSliceValueTypes.h"

class TrpXMLItem;

// Ordinals 0..5 are the series types dashboards name: bar, line, point, area, pie, horizontal bar.
FCX_ENUM(TfcxChartSeriesType, fcst_Bar, fcst_Line, fcst_Point, fcst_Area, fcst_Pie,
         fcst_HorizBar);

// Colours are 0xRRGGBB.
struct TfcxChartSettings {
  // One category level of the axis against the measures at first, so that a new chart shows the
  // first field of its axis rather than a lone total.
  TfcxChartParam Param = {tcd_ByAxisMeasures, ar_RowAxis, 0, ar_ColAxis, 1, 0};
  TfcxChartSeriesType SeriesType = fcst_Bar;
  std::string Title;
  bool LegendVisible = true;
  bool LabelsVisible = false;
  bool Border = true;
  uint32_t BackgroundColor = 0xFFFFFF;
  // Series k takes entry k when there is one, else the default palette's colour k.
  std::vector<uint32_t> SeriesColors;

  bool operator==(const TfcxChartSettings& AOther) const;
};

bool fcxSameChartParam(const TfcxChartParam& A, const TfcxChartParam& B);

// The colour series k is drawn in.
uint32_t fcxChartSeriesColor(const TfcxChartSettings& ASettings, int ASeries);

// Names AItem "chart" and writes every setting as an attribute (enumerations by value name,
// colours as "#rrggbb").
void fcxSaveChartSettings(const TfcxChartSettings& ASettings, TrpXMLItem& AItem);
// The settings of AItem; an attribute it lacks keeps its default. An unknown value name, a
// negative count or index, or a colour that is not "#rrggbb" raises EfcError; nothing is
// returned then.
TfcxChartSettings fcxLoadChartSettings(const TrpXMLItem& AItem);

// The byte form at AStream's position.
void fcxSaveChartSettingsToStream(const TfcxChartSettings& ASettings, rtl::TStream& AStream);
// From AStream's position to its end. Malformed XML raises EXMLError, an item that is not a
// "chart" or has bad values EfcError.
TfcxChartSettings fcxLoadChartSettingsFromStream(rtl::TStream& AStream);
