// The slice chart: a Qt Charts view of one slice's chart data. It listens to the slice and
// answers IfcxSliceChart, so the slice's charts manager counts it and keeps its settings in the
// "charts" XML; a slice change is redrawn once, when control returns to the event loop, however
// many change brackets closed meanwhile. The chart refers to its slice (it leaves the slice's
// listeners when either goes) and owns its QChart.
#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "controls/chart/fcxChartData.h"
#include "controls/chart/fcxChartSettings.h"
#include "platform/base/rtlComponent.h"
#include "slice_engine/slice/fcxChartsManager.h"

class QChart;
class QChartView;
class TfcxSlice;

class TfcxChart : public QWidget, public rtl::TComponent, public IfcxSliceChart {
  Q_OBJECT

 public:
  explicit TfcxChart(QWidget* AParent = nullptr);
  ~TfcxChart() override;

  TfcxSlice* Slice() const { return FSlice; }
  // Leaves the listeners of the current slice, joins those of AValue (nullptr: none) and
  // redraws at once.
  void SetSlice(TfcxSlice* AValue);
  // An inactive chart reads nothing and shows no series; activating redraws at once.
  bool Active() const { return FActive; }
  void SetActive(bool AValue);

  const TfcxChartSettings& Settings() const { return FSettings; }
  // Redraws at once (re-reading the slice only when the data parameters differ) and emits
  // Changed, when ASettings differ from the current ones.
  void SetSettings(const TfcxChartSettings& ASettings);
  void SetSeriesType(TfcxChartSeriesType AValue);
  void SetChartParam(const TfcxChartParam& AValue);
  void SetTitle(const std::string& AValue);
  void SetLegendVisible(bool AValue);
  void SetLabelsVisible(bool AValue);

  // How many categories and series the chart takes from the slice; redraws at once.
  const TfcxChartLimits& Limits() const { return FLimits; }
  void SetLimits(const TfcxChartLimits& AValue);

  // What the chart shows now.
  const TfcxChartData& Data() const { return FData; }
  // Replaced by every redraw.
  QChart* Chart() const { return FChart; }
  QChartView* View() const { return FView; }
  // Reads the slice and draws now; a redraw still pending is dropped. A slice that fails to
  // give its data leaves the chart empty, with the error as its title.
  void Redraw();
  bool RedrawPending() const { return FRedrawTimer.isActive(); }

  // The chart as drawn at its current size.
  QImage Image() const;
  void CopyImageToClipboard() const;
  // Written whole or not at all; false with the reason in AError when the file cannot be made.
  bool SaveImage(const QString& AFileName, QString* AError = nullptr) const;

  // The settings in their XML item form.
  void SaveToXML(TrpXMLItem& AItem) override;
  // Raises (EfcError) on a bad item before anything changes.
  void LoadFromXML(const TrpXMLItem& AItem) override;
  // The chart bytes that saved charts and dashboard rows keep: the settings in their byte form.
  void SaveToStream(rtl::TStream& AStream) const;
  // From AStream's position to its end; malformed bytes raise before anything changes.
  void LoadFromStream(rtl::TStream& AStream);

  // A change alert of the slice schedules one redraw; true for it.
  bool ExecuteAction(rtl::TBasicAction* AAction) override;

 signals:
  // The settings changed.
  void Changed();
  // The chart was drawn anew (new data or new settings).
  void Redrawn();

 protected:
  // The slice being destroyed is let go; the chart empties.
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  void Rebuild();

  TfcxSlice* FSlice = nullptr;
  bool FActive = true;
  TfcxChartSettings FSettings;
  TfcxChartLimits FLimits;
  TfcxChartData FData;
  std::string FError;  // why the last reading of the slice failed
  QChart* FChart = nullptr;  // owned by FView, made anew by every Rebuild
  QChartView* FView;    // a child widget
  QTimer FRedrawTimer;  // single shot: the pending redraw of a slice change
};
