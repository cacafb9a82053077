// One computation of the measures container's cells: the level-pair property blocks of every
// measure, the pass numbering, the cell shape, the cells, the record pass (typed folds where they
// give the processors' results, processors otherwise), the totals passes for totals on totals,
// and the final restructuring. Runs inside TfcxMeasuresContainer::Calculate: it fills the cleared
// TfcxComputedCells the container hands it, reads the measures, the slice and the record filter
// through the container's public operations, and keeps nothing itself.
// Threads: the typed folds of the record pass run on the engine's workers (TfcxWorkerTeam), record
// ranges side by side merged in range order (or sorted by slot first, where the states lie beyond
// the caches: TfcxSlotBuckets), and so do the totals told from the cells below and
// the making of the final cells; everything that may call user code (the measure filter,
// processor cells, formulas) runs on the thread that called Run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "slice_engine/kernel/fcxFastFold.h"
#include "slice_engine/kernel/fcxRecordColumn.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/measure/fcxMeasuresFormulas.h"

class TfcxAxisContainer;

class TfcxMeasuresCalc {
 public:
  // AComputed: cleared (TfcxComputedCells::Clear), owned by AContainer.
  TfcxMeasuresCalc(TfcxMeasuresContainer& AContainer, TfcxComputedCells& AComputed)
      : FC(AContainer), FComputed(AComputed), FFormulas(AContainer, AComputed) {}
  TfcxMeasuresCalc(const TfcxMeasuresCalc&) = delete;
  TfcxMeasuresCalc& operator=(const TfcxMeasuresCalc&) = delete;

  // Sets the container's base axis (the axis with fewer cells) and computes every cell.
  void Run();

 private:
  // The values a measure folds, per record.
  struct TInputs {
    TfcxRecordColumn* Value = nullptr;
    TfcxRecordColumn* Unique = nullptr;
    TfcxRecordColumn* Weight = nullptr;
    bool WeightIsValue = false;
    // Per record: accepted by the measure's filter; empty when the measure has none.
    std::vector<uint8_t> Accepted;
  };

  // One fold target of the record pass: the cells of a measure (or an additional total of it)
  // at a pair, folded by a typed fold or by their processor.
  struct TTarget {
    int Measure;
    int Pair;
    TfcxPairCells* Cells;
    std::unique_ptr<TfcxFastFold> Fold;
  };

  // The record count, the records' nodes and the cell shape.
  void ReadRecords();
  void SaveAdditionalTotals();
  void BuildProps(int AMeasure);
  void NumberPasses();
  void FillComputedState(int AMeasure);
  void CreateCells(int AMeasure);
  void PrepareInputs();
  void RecordPass();
  // What a sweep over records does with each target.
  enum class TSweep { Typed, VarianceSums, Values };
  // Folds the records [AFrom, ATo) into ATargets in record order on this thread; typed folds go
  // into APartials[k] (per target) when given, else into their cells.
  void Sweep(std::span<const TTarget* const> ATargets, int AFrom, int ATo, TSweep AKind,
             std::span<TfcxFastFold::TPartial* const> APartials);
  // The typed-fold targets over every record on the engine's workers: targets of many slots each
  // in one pass of its own, the others in record ranges side by side (as far as the records and
  // the partials' memory allow), merged in range order.
  void FoldTyped(const std::vector<const TTarget*>& ATargets);
  // Folds the typed targets of ATargets whose records pay sorting by slot (TfcxSlotBuckets), those
  // of one pair in one pass, on the engine's workers; the other targets.
  std::vector<const TTarget*> FoldSorted(const std::vector<const TTarget*>& ATargets);
  // The typed targets of ATargets (their indexes) that share a pair of many slots, in groups of
  // two to TLanes::kMaxFolds whose states may lie side by side: in lanes of their cells for a
  // sweep of ARecords records into them, or (APartials) in laned partials of ranges of ARecords.
  std::vector<std::vector<size_t>> LaneGroups(std::span<const TTarget* const> ATargets,
                                              bool APartials, int ARecords) const;
  // Lanes for the cells of LaneGroups(ATargets, false, ARecords).
  std::vector<std::unique_ptr<TfcxFastFold::TLanes>> LanesOf(
      std::span<const TTarget* const> ATargets, int ARecords) const;
  // For a sweep of all records into the cells: each unfiltered grand total of doubles that another
  // of ATargets folds alongside (TfcxFastFold::FoldAlongside) is left out; the other targets.
  std::vector<const TTarget*> AlongsideTotals(const std::vector<const TTarget*>& ATargets) const;
  // The typed target would fold all records on one worker beside the ranges of the others.
  bool FoldsAlone(const TTarget& ATarget) const;
  // The ranges for ATargets with at most AWorkers workers.
  int RangeCount(std::span<const TTarget* const> ATargets, int AWorkers) const;
  // The targets whose state follows from a target below (the pair of the source), on the
  // engine's workers; one that cannot be told exactly is folded from the records.
  void DeriveTargets(const std::vector<std::pair<const TTarget*, const TTarget*>>& ADerived);
  // Finish of every typed fold, cut by slots, on the engine's workers.
  void FinishTyped(const std::vector<TTarget>& ATargets);
  void TotalsPass(int APass);
  // The records, in record order, into the formula detail cells of the pairs of pass 0.
  void DetailPass();
  // The script calls that follow the folds of APass.
  void ScriptsOfPass(int APass);
  void Restructure(int AMeasure);

  TfcxRecordColumn* Column(const TfcxSliceField* AField);
  // The record-fed target is folded by a typed fold.
  bool FastTarget(int AMeasure, int APair, TfcxAgrFunc AAgrFunc, bool ADistinct,
                  bool AAdditional) const;
  TfcxPairCells NewCells(int AMeasure, int APair, TfcxAgrFunc AAgrFunc, bool ADistinct,
                         bool AAllCells, bool ADeferred);
  // Folds the records AFirst.. (slots ASlots) into ATarget's processor cells with pass kind AKind.
  void FoldRecords(const TTarget& ATarget, std::span<const int32_t> ASlots, int AFirst, int AKind);
  // The target takes no records: formula cells, and every total of a formula measure.
  bool Skipped(int AMeasure, TfcxAgrFunc AAgrFunc, bool AAdditional) const;

  TfcxMeasuresContainer& FC;
  TfcxComputedCells& FComputed;
  TfcxAxisContainer* FBase = nullptr;
  TfcxAxisContainer* FSecond = nullptr;
  int FLastBase = -1;
  int FLastSecond = -1;
  int FPassCount = 1;
  int FRecordCount = 0;
  // Absolute record number of each record position; empty when nothing is filtered.
  std::span<const int32_t> FAbsolute;
  std::map<const TfcxSliceField*, std::unique_ptr<TfcxRecordColumn>> FColumns;
  std::vector<TInputs> FInputs;
  TfcxMeasuresFormulas FFormulas;
};
