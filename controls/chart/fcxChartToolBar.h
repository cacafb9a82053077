// The commands of a slice chart on a tool bar: series type, the part of the slice that gives the
// series, the exchange of series and categories, the measure shown, the depth of series and
// categories, legend and labels, and the chart image copied or saved as PNG. It shows no dialog:
// the host answers for the file name and hears of failures through the two callbacks. It refers
// to its chart and lets go of it when the chart is destroyed.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <functional>

class QAction;
class QComboBox;
class QSpinBox;
class TfcxChart;

class TfcxChartToolBar : public QToolBar {
  Q_OBJECT

 public:
  explicit TfcxChartToolBar(QWidget* AParent = nullptr);

  TfcxChart* Chart() const { return FChart; }
  // The commands act on AValue; nullptr disables them.
  void SetChart(TfcxChart* AValue);

  // The PNG file to save the image in; an empty answer cancels.
  std::function<QString()> OnAskImageFileName;
  // A failure to tell the user.
  std::function<void(const QString&)> OnError;

  QComboBox* SeriesTypeBox() const { return FSeriesType; }
  // Rows, Columns, Measures.
  QComboBox* SeriesSourceBox() const { return FSeriesSource; }
  // "All measures", then the visible measures.
  QComboBox* MeasureBox() const { return FMeasure; }
  QSpinBox* SeriesLevelsBox() const { return FSeriesLevels; }
  QSpinBox* CategoryLevelsBox() const { return FCategoryLevels; }
  QAction* SwapAction() const { return FSwap; }
  QAction* LegendAction() const { return FLegend; }
  QAction* LabelsAction() const { return FLabels; }
  QAction* CopyImageAction() const { return FCopyImage; }
  QAction* SaveImageAction() const { return FSaveImage; }

  // Shows the chart's current settings and measures.
  void SyncFromChart();

 private:
  void SaveImage();
  void ApplySeriesLevels(int AValue);
  void ApplyCategoryLevels(int AValue);

  QPointer<TfcxChart> FChart;
  QMetaObject::Connection FChanged;
  QMetaObject::Connection FRedrawn;
  QMetaObject::Connection FDestroyed;
  QComboBox* FSeriesType;
  QComboBox* FSeriesSource;
  QComboBox* FMeasure;
  QSpinBox* FSeriesLevels;
  QSpinBox* FCategoryLevels;
  QAction* FSwap;
  QAction* FLegend;
  QAction* FLabels;
  QAction* FCopyImage;
  QAction* FSaveImage;
  bool FSyncing = false;
};
