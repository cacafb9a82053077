// The Top N list of a slice: it coordinates the Top N rules of the axis fields of both axes
// through the two passes of a recomputation. The first pass computes without Top N; the Top N
// step ranks the values of every field with an active rule and marks the records outside the
// top; the second pass gathers the marked records into "other" nodes, or, when the active rule
// filters, counts only the records it keeps (through the good-index maps). At most one
// filtering rule is active, and then no other; with "others" at most one rule per axis. Owned by
// the slice; the rules belong to their fields.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cube_store/base/fcxTree.h"
#include "cube_store/base/fcxTypes.h"

class TfcxAxisContainer;
class TfcxAxisField;
class TfcxMeasureField;
class TfcxSlice;
class TfcxTopNProcessor;
class TrpXMLItem;

class TfcxTopNs {
 public:
  // No active rule, not filtering, step 0.
  explicit TfcxTopNs(TfcxSlice* ASlice);
  TfcxTopNs(const TfcxTopNs&) = delete;
  TfcxTopNs& operator=(const TfcxTopNs&) = delete;

  TfcxSlice* Slice() const { return FSlice; }
  // Active rules on the fields of both axes.
  int ActiveCount() const;
  // The active rule removes the records outside its top values instead of gathering them.
  bool AsFilter() const { return FAsFilter; }
  TfcxTopNProcessor* FilterTopN() const { return FFilterTopN; }
  // 0 = the marks are not applied (first pass), 1 = applied.
  int Step() const { return FStep; }
  // Records kept by the marks of the last Top N step.
  int GoodRecCount() const { return FGoodRecCount; }
  // Not filtering, a rule is active, and a field of that axis has an active rule.
  bool NeedSortXAxis() const;
  bool NeedSortYAxis() const;

  // In one bracket closed with {chs_TopNChanged}: clears every rule (a filtering rule asked for
  // or active) or those of ADimension's axis, then configures and switches on ADimension's rule.
  void SetTopN(TfcxAxisField* ADimension, TfcxMeasureField* AMeasure, TfcxTopType ATopType,
               int ATopCount, bool ACreateOthers);
  // Nothing without an active rule; otherwise every rule off, not filtering, step 0, maps freed,
  // {chs_TopNChanged}.
  void ClearTopN();
  // Nothing without an active rule; otherwise the rules of AAxis off, step 0,
  // {chs_TopNChanged}.
  void ClearTopNInAxis(TfcxAxisContainer* AAxis);
  // Top N good index -> filter good index while a filtering rule's marks apply; the index
  // itself otherwise. -1 outside the map.
  int GetGoodIndex(int AGoodTopNRec) const;
  // Filter good index -> Top N good index (-1: removed) under the same condition.
  int GetGoodTopNRec(int AGoodIndex) const;
  // The filtering rule's marks apply: the axes and measures number only the kept records.
  bool FiltersRecords() const { return FStep == 1 && FAsFilter && FFilterTopN != nullptr; }
  // The records the slice counts: the kept ones while the marks filter, else AFilterGoodCount.
  int SliceRecordCount(int AFilterGoodCount) const;
  // The absolute record of each record the slice counts, from the filter's map AFilterAbs
  // (empty: the identity); AFilterAbs itself unless the marks filter.
  std::span<const int32_t> SliceAbsIndexMap(std::span<const int32_t> AFilterAbs) const;
  // One node per axis field (X first) whose rule has a measure; its data is the rule.
  void BuildTree(TfcxTree<TfcxTopNProcessor*>& ATree) const;
  // AMeasure is being deleted: every rule ranking by it goes off and forgets it, in a bracket
  // closed with {chs_TopNChanged} when one of them was active.
  void MeasureRemoved(const TfcxMeasureField* AMeasure);
  // One "topnprocessor" child per active rule, X fields first.
  void SaveToXML(TrpXMLItem& AItem) const;
  // Each child's "dimension" among the X, then the Y fields; unknown ones are skipped.
  void LoadFromXML(const TrpXMLItem& AItem);

  // Start of a recomputation that rebuilds axes: fresh marks, step 0, maps freed.
  void Reset();
  // The Top N step after the first pass: ranks and marks; step 1. Nothing without an active
  // rule.
  void ApplyMarks();

  // For the rules: the filtering state and the count of kept records.
  void SetFiltering(bool AAsFilter, TfcxTopNProcessor* AFilterTopN);
  void ChangeGoodRecCount(int ADelta) { FGoodRecCount += ADelta; }
  // The axis whose field owns ARule; nullptr when none does.
  TfcxAxisContainer* AxisOf(const TfcxTopNProcessor* ARule) const;

 private:
  bool NeedSortAxis(const TfcxAxisContainer* AAxis) const;
  void FreeMaps();
  // Ranks the nodes of ARule's level and clears the marks of the records of the kept ones.
  void MarkRule(TfcxAxisContainer& AAxis, int AFieldIndex, TfcxTopNProcessor& ARule);
  void BuildMaps();

  TfcxSlice* FSlice;
  bool FAsFilter = false;
  TfcxTopNProcessor* FFilterTopN = nullptr;
  int FStep = 0;
  int FGoodRecCount = 0;
  std::vector<int32_t> FGoodRecIndex;
  std::vector<int32_t> FGoodRecIndexReverse;
  // Top N good index -> absolute record, built with the maps.
  std::vector<int32_t> FAbsIndex;
};
