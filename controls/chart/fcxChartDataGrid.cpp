/*
 * Shows a chart's data as a table by copying it into FModel after each redraw of the chart.
 * SetChart moves the two signal connections from the old chart to the new one, and Refresh is the
 * one place that fills the model.
 */
#include "controls/chart/fcxChartDataGrid.h"

#include <QHeaderView>

#include "controls/chart/fcxChart.h"
#include "controls/chart/fcxChartSeriesBuilder.h"

TfcxChartDataGrid::TfcxChartDataGrid(QWidget* AParent) : QTableView(AParent) {
  setModel(&FModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void TfcxChartDataGrid::SetChart(TfcxChart* AValue) {
  if (AValue == FChart) return;
  // The old chart's connections go first, or its redraws would still refresh this grid. On the
  // first call both are empty and disconnecting them does nothing.
  disconnect(FRedrawn);
  disconnect(FDestroyed);
  FChart = AValue;
  if (FChart != nullptr) {
    FRedrawn = connect(FChart, &TfcxChart::Redrawn, this, &TfcxChartDataGrid::Refresh);
    // A widget tells of its end before its QPointers clear, with the chart half gone.
    FDestroyed = connect(FChart, &QObject::destroyed, this, [this] {
      FChart = nullptr;
      Refresh();
    });
  }
  Refresh();
}

void TfcxChartDataGrid::SetShowColors(bool AValue) {
  if (AValue == FShowColors) return;
  FShowColors = AValue;
  Refresh();
}

void TfcxChartDataGrid::SetShowLabels(bool AValue) {
  FShowLabels = AValue;
  verticalHeader()->setVisible(AValue);
}

void TfcxChartDataGrid::Refresh() {
  if (FChart == nullptr) {
    FModel.SetData({}, {}, false);
    return;
  }
  const TfcxChartData& LData = FChart->Data();
  const bool LByCategory = FChart->Settings().SeriesType == fcst_Pie;
  std::vector<QColor> LColors;
  if (FShowColors) {
    // The colour index counts categories for a pie and series otherwise: a pie with 1 series and 5
    // categories gets 5 colours. With colours switched off the list stays empty and the headers
    // show no swatches.
    const size_t LCount = LByCategory ? LData.Categories.size() : LData.Series.size();
    for (size_t I = 0; I < LCount; ++I)
      LColors.push_back(fcxChartColor(fcxChartSeriesColor(FChart->Settings(), static_cast<int>(I))));
  }
  FModel.SetData(LData, std::move(LColors), LByCategory);
}
