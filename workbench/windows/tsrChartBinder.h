// Keeps a cube document's chart settings and a chart view in step. The view takes the settings
// when bound and whenever the document says they changed (SettingsToChart, after a saved chart
// was loaded); every change of the view's settings is written back and told through OnChanged,
// so the document counts it. The binder refers to both and owns neither; it stops when the
// chart is destroyed. The settings the document does not hold (series colours) stay the view's;
// the document's 3D flag is kept as it is, since the view draws in two dimensions only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class TfcxChart;
class TtsrChartSettings;

class TtsrChartBinder : public QObject {
 public:
  // Requires ASettings to outlive the binder. Runs SettingsToChart.
  TtsrChartBinder(TtsrChartSettings& ASettings, TfcxChart& AChart, QObject* AParent = nullptr);

  // The document's settings into the view (without OnChanged).
  void SettingsToChart();
  // The view's settings into the document's.
  void ChartToSettings();

  // A change of the view, written back.
  std::function<void()> OnChanged;

 private:
  TtsrChartSettings& FSettings;
  QPointer<TfcxChart> FChart;
  bool FPushing = false;
};
