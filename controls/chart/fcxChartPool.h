// Answers a slice's request for chart views (the charts manager's OnNeedChart): it makes charts
// bound to the slice until as many listen as were asked for. The charts are Qt children of the
// parent widget given, which owns them; the pool only refers to them, and lets go of the request
// handler when it goes.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

class QWidget;
class TfcxChart;
class TfcxSlice;

class TfcxChartPool {
 public:
  // Requires ASlice to outlive the pool and AParent to be a widget (the owner of the charts).
  TfcxChartPool(TfcxSlice& ASlice, QWidget* AParent);
  ~TfcxChartPool();
  TfcxChartPool(const TfcxChartPool&) = delete;
  TfcxChartPool& operator=(const TfcxChartPool&) = delete;

  // Told of every chart made, so that the host can place it.
  std::function<void(TfcxChart*)> OnChartMade;
  // The charts made so far that still exist, in the order they were made.
  std::vector<TfcxChart*> Charts() const;

 private:
  TfcxSlice& FSlice;
  QPointer<QWidget> FParent;
  std::vector<QPointer<TfcxChart>> FCharts;
};
