// What the read side of a slice takes and hands out besides cell addresses: a rectangle of
// selected grid cells, what a chart asks for, and the callback that receives the chart's series.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"

class TfcxSlice;

struct TfcxDataPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Grid columns Left..Right and rows Top..Bottom, both ends included.
struct TfcxDataRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  TfcxDataPoint LeftTop() const { return {Left, Top}; }
  TfcxDataPoint BottomRight() const { return {Right, Bottom}; }
};

struct TfcxGridSelection {
  TfcxDataRect Rect;
  TfcxDataPoint Start;
  TfcxDataPoint Last;
  bool Fixed = false;
};

// The series and categories a chart shows. MeasureFieldIndex is a position among the visible
// measures.
struct TfcxChartParam {
  TfcxTypeChartData TypeChartData = tcd_ByAxisMeasures;
  TfcxAxisRegion SeriesAxis = ar_RowAxis;
  int32_t SeriesFieldCount = 0;
  TfcxAxisRegion CategoriesAxis = ar_ColAxis;
  int32_t CategoriesFieldCount = 0;
  int32_t MeasureFieldIndex = 0;
};

// One call per data point (or row of points): texts of the two dimensions, the values and the
// series index (-1 when the call names no series of a list).
using TfcxChartDataProc = std::function<void(
    TfcxSlice* Sender, TfcxTypeChartData ATypeChartData, std::span<const TfcxString> AData1,
    std::span<const TfcxString> AData2, std::span<const rtl::Variant> AValues,
    int32_t ASerIndex)>;
