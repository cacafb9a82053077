// The settings of a cube document's chart, kept without a widget: what the chart shows of the
// slice (the chart data parameters) and how. The chart view binds to them when it exists; saved
// charts keep them as bytes in their own stream form, which is their component text form.
#pragma once

#include <cstdint>
#include <string>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlComponent.h"
#include "platform/base/rtlStreams.h"
#include "slice_engine/slice/fcxSliceValueTypes.h"
#include "workbench/documents/tsrSliceGridSettings.h"

enum TtsrChartSeriesType : uint8_t { cstBar, cstHorizBar, cstLine, cstArea, cstPie, cstPoint };

class TtsrChartSettings : public rtl::TComponent {
 public:
  bool Active() const { return FActive; }
  void SetActive(bool AValue) { FActive = AValue; }
  TtsrChartSeriesType SeriesType() const { return FSeriesType; }
  void SetSeriesType(TtsrChartSeriesType AValue) { FSeriesType = AValue; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string AValue) { FTitle = std::move(AValue); }
  bool View3D() const { return FView3D; }
  void SetView3D(bool AValue) { FView3D = AValue; }
  bool Border() const { return FBorder; }
  void SetBorder(bool AValue) { FBorder = AValue; }
  int32_t Color() const { return FColor; }
  void SetColor(int32_t AValue) { FColor = AValue; }
  bool Legend() const { return FLegend; }
  void SetLegend(bool AValue) { FLegend = AValue; }
  // The values written on the series.
  bool Labels() const { return FLabels; }
  void SetLabels(bool AValue) { FLabels = AValue; }
  // What the chart reads of the slice.
  TfcxChartParam& ChartParam() { return FChartParam; }
  const TfcxChartParam& ChartParam() const { return FChartParam; }

  // The stream form at AStream's position.
  void SaveToStream(rtl::TStream& AStream);
  // Every setting from the stream form of the whole of AStream (read from its start); settings
  // the form leaves out take their defaults. Broken text raises rtl::EParserError and changes
  // nothing.
  void LoadFromStream(rtl::TStream& AStream);

 private:
  bool FActive = false;
  TtsrChartSeriesType FSeriesType = cstBar;
  std::string FTitle;
  bool FView3D = true;
  bool FBorder = true;
  int32_t FColor = tsrClWindow;
  bool FLegend = true;
  bool FLabels = false;
  TfcxChartParam FChartParam;
};

// Registers the class with the class registry; registering again replaces the entry.
void RegisterChartSettingsClass();
