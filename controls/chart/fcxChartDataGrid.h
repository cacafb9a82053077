// The chart data grid: a table of the series against the categories that a chart shows, kept
// in step with the chart. It refers to its chart and empties when the chart is destroyed.
#pragma once

#include <QPointer>
#include <QTableView>

#include "controls/chart/fcxChartDataModel.h"

class TfcxChart;

class TfcxChartDataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TfcxChartDataGrid(QWidget* AParent = nullptr);

  TfcxChart* Chart() const { return FChart; }
  // Shows AValue's data now and after each of its redraws; nullptr empties the grid.
  void SetChart(TfcxChart* AValue);
  // The series and category colours beside their names.
  bool ShowColors() const { return FShowColors; }
  void SetShowColors(bool AValue);
  // The series names (the row headers).
  bool ShowLabels() const { return FShowLabels; }
  void SetShowLabels(bool AValue);

  const TfcxChartDataModel& Model() const { return FModel; }
  // Takes the chart's current data.
  void Refresh();

 private:
  TfcxChartDataModel FModel;
  QPointer<TfcxChart> FChart;
  QMetaObject::Connection FRedrawn;
  QMetaObject::Connection FDestroyed;
  bool FShowColors = true;
  bool FShowLabels = true;
};
