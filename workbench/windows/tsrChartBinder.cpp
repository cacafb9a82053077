/*
 * Translates chart settings between a document and a view: series types by their position in one
 * table, colours by swapping the red and blue bytes. The constructor subscribes to the view and
 * then pushes the document's settings once; later changes in the view are copied back and
 * announced. FPushing marks the document-to-view direction, so that the view's Changed signal does
 * not write back what is just being pushed.
 */
#include "workbench/windows/tsrChartBinder.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <array>

#include "controls/chart/fcxChart.h"
#include "workbench/documents/tsrChartSettings.h"

namespace {

// The document's series types in the view's order: bar, line, point, area, pie, horizontal bar.
constexpr std::array<TtsrChartSeriesType, 6> kChartDocumentSeriesTypes = {
    cstBar, cstLine, cstPoint, cstArea, cstPie, cstHorizBar};

// The index of the match is cast to the view's enumerator, so the table must keep that enum's
// order: cstArea at index 3 becomes value 3. A type that is not in the table is drawn as bars.
TfcxChartSeriesType ChartViewSeriesType(TtsrChartSeriesType AType) {
  for (size_t I = 0; I < kChartDocumentSeriesTypes.size(); ++I)
    if (kChartDocumentSeriesTypes[I] == AType) return static_cast<TfcxChartSeriesType>(I);
  return fcst_Bar;
}

// Document colours are platform colour values: 0x00BBGGRR, or a system colour (high byte 0xFF,
// its index below) that the palette answers; clNone leaves white.
uint32_t ChartViewColor(int32_t AColor) {
  const uint32_t LValue = static_cast<uint32_t>(AColor);
  if (AColor == tsrClNone) return 0xFFFFFF;
  // 0xFF000005 has the high byte set and index 5, so it takes the palette's Base colour; index 15
  // takes Button and other indexes take Window.
  if ((LValue & 0xFF000000u) == 0xFF000000u) {
    const int LIndex = static_cast<int>(LValue & 0xFF);
    const QPalette LPalette = QApplication::palette();
    constexpr int kClWindow = 5, kClBtnFace = 15;
    const QColor LColor = LIndex == kClWindow    ? LPalette.color(QPalette::Base)
                          : LIndex == kClBtnFace ? LPalette.color(QPalette::Button)
                                                 : LPalette.color(QPalette::Window);
    return LColor.rgb() & 0xFFFFFF;
  }
  // Red and blue change places: 0x00112233 becomes 0x332211.
  return ((LValue & 0xFF) << 16) | (LValue & 0xFF00) | ((LValue >> 16) & 0xFF);
}

// The same swap backwards. The high byte stays zero, so the result cannot be read as a system
// colour.
int32_t ChartDocumentColor(uint32_t ARgb) {
  return static_cast<int32_t>(((ARgb & 0xFF) << 16) | (ARgb & 0xFF00) | ((ARgb >> 16) & 0xFF));
}

}  // namespace

TtsrChartBinder::TtsrChartBinder(TtsrChartSettings& ASettings, TfcxChart& AChart,
                                 QObject* AParent)
    : QObject(AParent), FSettings(ASettings), FChart(&AChart) {
  connect(&AChart, &TfcxChart::Changed, this, [this] {
    if (FPushing) return;
    ChartToSettings();
    if (OnChanged) OnChanged();
  });
  // A widget tells of its end before its QPointers clear.
  connect(&AChart, &QObject::destroyed, this, [this] { FChart = nullptr; });
  SettingsToChart();
}

void TtsrChartBinder::SettingsToChart() {
  if (FChart == nullptr) return;
  // Starting from the view's current settings keeps the fields that are not assigned below.
  TfcxChartSettings LSettings = FChart->Settings();
  LSettings.Param = FSettings.ChartParam();
  LSettings.SeriesType = ChartViewSeriesType(FSettings.SeriesType());
  LSettings.Title = FSettings.Title();
  LSettings.LegendVisible = FSettings.Legend();
  LSettings.LabelsVisible = FSettings.Labels();
  LSettings.Border = FSettings.Border();
  LSettings.BackgroundColor = ChartViewColor(FSettings.Color());
  // If SetSettings emitted Changed without this flag, ChartToSettings would store the view's old
  // Active value before SetActive could push the document's.
  FPushing = true;
  FChart->SetSettings(LSettings);
  FChart->SetActive(FSettings.Active());
  FPushing = false;
}

void TtsrChartBinder::ChartToSettings() {
  if (FChart == nullptr) return;
  const TfcxChartSettings& LSettings = FChart->Settings();
  FSettings.ChartParam() = LSettings.Param;
  // The view's enumerator is used as a table index and must lie between 0 and 5.
  FSettings.SetSeriesType(kChartDocumentSeriesTypes[LSettings.SeriesType]);
  FSettings.SetTitle(LSettings.Title);
  FSettings.SetLegend(LSettings.LegendVisible);
  FSettings.SetLabels(LSettings.LabelsVisible);
  FSettings.SetBorder(LSettings.Border);
  // A system colour stays one while the view shows it.
  if (ChartViewColor(FSettings.Color()) != LSettings.BackgroundColor)
    FSettings.SetColor(ChartDocumentColor(LSettings.BackgroundColor));
  FSettings.SetActive(FChart->Active());
}
