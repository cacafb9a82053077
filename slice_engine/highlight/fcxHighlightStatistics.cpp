/*
 * Answers questions about the group a cell belongs to, such as its sum, a percentile or whether
 * its value occurs again, from tables filled only when asked. If the tables lack the answer, a
 * calculator fills them, pulling the cells of a level pair through a reader over the measures
 * container. For aggregates and percentiles the cell's address is then turned into that of its
 * parent on the scanned axis, where the group's record is kept. The container must outlive the
 * statistics object, since the reader refers to it.
 */
#include "slice_engine/highlight/fcxHighlightStatistics.h"

#include "slice_engine/highlight/fcxHighlightCalculators.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"

namespace {

// The statistics of one measure: the aggregates on first demand, each percentile on its first
// request, all kept until the measure's cells are computed again (the object goes with them).
class TfcxMeasureHighlightStatistics : public TfcxHighlightStatistics {
 public:
  TfcxMeasureHighlightStatistics(const TfcxMeasuresContainer& AContainer, int AMeasureIndex)
      : FTables(AContainer.LevelPairs()),
        FReader([&AContainer, AMeasureIndex](int APair, std::vector<TfcxHighlightCell>& ACells) {
          // Cleared before the early return below, so a pair without cells or processor yields an
          // empty list and not the cells of the pair read before.
          ACells.clear();
          const TfcxLevelPairs& LShape = AContainer.LevelPairs();
          const TfcxPairCells* LCells = AContainer.PairCells(
              LShape.BaseLevelOfPair(APair), LShape.SecondLevelOfPair(APair), AMeasureIndex);
          if (LCells == nullptr || LCells->Processor() == nullptr) return;
          const TfcxMeasureProcessorClass LProcessor = LCells->Processor();
          LCells->ForEachCell([&](int ABase, int ASecond, const TfcxCell* ACell) {
            TfcxHighlightCell& LCell = ACells.emplace_back();
            LCell.Base = ABase;
            LCell.Second = ASecond;
            LProcessor->GetValue(ACell, LCell.Value);
          });
        }) {}

  double Aggregate(const TfcxHighlightCellAddress& ACell, bool ABaseDirection,
                   TfcxHighlightAggregate AAggregate) override {
    EnsureAggregates();
    int LPair, LBase, LSecond;
    // GroupRecord leaves the three variables unset when it fails, so the method must return before
    // using them.
    if (!GroupRecord(ACell, ABaseDirection, LPair, LBase, LSecond)) return 0;
    const TfcxGroupStatistics& R = FTables.Record(LPair, LBase, LSecond);
    const int LCount = ABaseDirection ? R.CountBase : R.CountSecond;
    const double LSum = ABaseDirection ? R.SumBase : R.SumSecond;
    switch (AAggregate) {
      case haCount:
        return LCount;
      case haCountDistinct:
        return ABaseDirection ? R.DistinctBase : R.DistinctSecond;
      case haSum:
        return LSum;
      case haMin:
        return ABaseDirection ? R.MinBase : R.MinSecond;
      case haMax:
        return ABaseDirection ? R.MaxBase : R.MaxSecond;
      case haAvg:
        // An empty group averages 0; without the test, 0 / 0 would give NaN.
        return LCount == 0 ? 0 : LSum / LCount;
      case haStdDev:
        return ABaseDirection ? R.StdDevBase : R.StdDevSecond;
    }
    return 0;
  }

  double Percentile(const TfcxHighlightCellAddress& ACell, bool ABaseDirection,
                    double APercentile) override {
    int LIndex = FTables.IndexOfPercentile(APercentile);
    if (LIndex < 0) {
      TfcxPercentileCalculator(FTables, FReader).Calculate(APercentile);
      // The percentile just calculated is taken to be the last in the list; the next request for
      // the same value finds it and skips the calculation.
      LIndex = static_cast<int>(FTables.Percentiles().size()) - 1;
    }
    int LPair, LBase, LSecond;
    if (!GroupRecord(ACell, ABaseDirection, LPair, LBase, LSecond)) return 0;
    return FTables.PercentileValue(LIndex, LPair, LBase, LSecond, ABaseDirection);
  }

  bool IsRepeatable(const TfcxHighlightCellAddress& ACell, bool ABaseDirection) override {
    EnsureAggregates();
    const TfcxLevelPairs& LShape = FTables.Shape();
    // Repetition belongs to the cell itself, so its own pair and indexes are looked up, not the
    // parent's record that GroupRecord finds.
    return FTables.IsRepeatable(LShape.PairIndex(ACell.BaseLevel, ACell.SecondLevel),
                                ACell.BaseIndexInLevel, ACell.SecondIndexInLevel, ABaseDirection);
  }

 private:
  void EnsureAggregates() {
    if (!FTables.HasAggregates()) TfcxFieldAggregatesCalculator(FTables, FReader).Calculate();
  }

  // The parent cell that holds the record of the cell's group; false on the grand-total level of
  // the scanned axis or for a node outside its level.
  bool GroupRecord(const TfcxHighlightCellAddress& ACell, bool ABaseDirection, int& APair,
                   int& ABase, int& ASecond) const {
    const TfcxLevelPairs& LShape = FTables.Shape();
    if (!LShape.Built() || LShape.PairIndex(ACell.BaseLevel, ACell.SecondLevel) < 0) return false;
    const TfcxAxisShape& LAxis = ABaseDirection ? LShape.Base() : LShape.Second();
    const int LLevel = ABaseDirection ? ACell.BaseLevel : ACell.SecondLevel;
    const int LNode = ABaseDirection ? ACell.BaseIndexInLevel : ACell.SecondIndexInLevel;
    if (LLevel < 0 || LNode < 0 || LNode >= LAxis.NodeCount(LLevel)) return false;
    // Only the scanned axis moves up one level. Example: a cell at base level 1, node 5, under
    // parent 2, and at second level 0, node 3, has its base group at levels (0, 0), nodes (2, 3);
    // its second group lies at levels (1, -1), with base node 5 and the parent of second node 3.
    ABase = ABaseDirection ? LAxis.Parent(LLevel, LNode) : ACell.BaseIndexInLevel;
    ASecond = ABaseDirection ? ACell.SecondIndexInLevel : LAxis.Parent(LLevel, LNode);
    APair = ABaseDirection ? LShape.PairIndex(ACell.BaseLevel - 1, ACell.SecondLevel)
                           : LShape.PairIndex(ACell.BaseLevel, ACell.SecondLevel - 1);
    return true;
  }

  TfcxHighlightTables FTables;
  TfcxHighlightCellReader FReader;
};

}  // namespace

std::unique_ptr<TfcxHighlightStatistics> fcxCreateHighlightStatistics(
    const TfcxMeasuresContainer& AContainer, int AMeasureIndex) {
  if (AContainer.IsCleared() || !AContainer.LevelPairs().Built() || AMeasureIndex < 0 ||
      AMeasureIndex >= AContainer.Count())
    return nullptr;
  return std::make_unique<TfcxMeasureHighlightStatistics>(AContainer, AMeasureIndex);
}
