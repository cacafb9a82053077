// The chart views of a slice and the "charts" element of the slice XML that keeps their settings.
// A chart view is a listener of the slice that answers IfcxSliceChart; the slice owns its charts
// manager, which owns no chart.
#pragma once

#include <functional>

class TfcxChartsManager;
class TfcxSlice;
class TrpXMLItem;

// What chart views answer among a slice's listeners: their settings written into an XML item of
// their own form, and read back from one.
class IfcxSliceChart {
 public:
  virtual ~IfcxSliceChart() = default;
  virtual void SaveToXML(TrpXMLItem& AItem) = 0;
  virtual void LoadFromXML(const TrpXMLItem& AItem) = 0;
};

// Asked for ACount chart views; the host answers by making chart views until that many listen.
using TfcxChartsManagerOnNeedChart = std::function<void(TfcxChartsManager* Sender, int ACount)>;

class TfcxChartsManager {
 public:
  explicit TfcxChartsManager(TfcxSlice* ASlice) : FSlice(ASlice) {}
  TfcxChartsManager(const TfcxChartsManager&) = delete;
  TfcxChartsManager& operator=(const TfcxChartsManager&) = delete;

  TfcxSlice* Slice() const { return FSlice; }
  TfcxChartsManagerOnNeedChart OnNeedChart;

  // The slice's listeners that answer IfcxSliceChart, in the order they joined.
  int Count() const;
  // nullptr when AIndex is not in 0 .. Count-1.
  IfcxSliceChart* GetChart(int AIndex) const;
  // Fires OnNeedChart when assigned.
  void NeedChart(int ACount);

  // Names AItem "charts" with "version" 2 and "timestamp", then one child per chart that the
  // chart fills.
  void SaveToXML(TrpXMLItem& AItem) const;
  // False unless AItem is named "charts". Version 2: asks for as many charts as there are
  // children when fewer exist, then the first min(children, Count) charts read their children
  // in order. Older versions: every child named "chart..." goes to the next chart, asking for
  // k + 1 charts before child k when there are not enough, and stopping when there is still no
  // chart k. True. Never changes AItem.
  bool LoadFromXML(const TrpXMLItem& AItem);

 private:
  TfcxSlice* FSlice;
};
