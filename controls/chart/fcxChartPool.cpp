/*
 * Keeps a slice supplied with chart views: the constructor installs a handler that creates, binds
 * and records charts on demand, and the destructor removes it.
 */
#include "controls/chart/fcxChartPool.h"

#include "controls/chart/fcxChart.h"
#include "slice_engine/slice/fcxChartsManager.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxChartPool::TfcxChartPool(TfcxSlice& ASlice, QWidget* AParent)
    : FSlice(ASlice), FParent(AParent) {
  FSlice.ChartsManager()->OnNeedChart = [this](TfcxChartsManager* AManager, int ACount) {
    while (AManager->Count() < ACount) {
      auto* LChart = new TfcxChart(FParent);  // owned by the parent widget
      LChart->SetSlice(&FSlice);
      if (!FSlice.ListnersManager().Contains(LChart)) {
        // The slice refuses listeners: asking again would never end.
        LChart->deleteLater();
        return;
      }
      // Recorded before OnChartMade runs, so Charts() already includes the new chart there.
      FCharts.emplace_back(LChart);
      if (OnChartMade) OnChartMade(LChart);
    }
  };
}

// The handler captures this, so it must not stay with the manager once the pool is gone.
TfcxChartPool::~TfcxChartPool() { FSlice.ChartsManager()->OnNeedChart = nullptr; }

std::vector<TfcxChart*> TfcxChartPool::Charts() const {
  std::vector<TfcxChart*> LCharts;
  for (const QPointer<TfcxChart>& LChart : FCharts)
    if (LChart != nullptr) LCharts.push_back(LChart);
  return LCharts;
}
