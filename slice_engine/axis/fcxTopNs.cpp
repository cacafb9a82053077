/*
 * Coordinates the Top N rules of both axes of a slice, which either gather the lesser records or,
 * for a single rule, filter them out. FAsFilter and FFilterTopN say which way applies, and FStep
 * tells whether marks have been applied (1) or not (0). Reset gives the rules fresh marks for the
 * current good records; ApplyMarks then needs cell values to rank nodes, clears the marks of kept
 * records and, for a filtering rule, builds the index maps. The lookup methods translate indexes
 * through those maps and otherwise return what they are given.
 */
#include "slice_engine/axis/fcxTopNs.h"

#include <algorithm>

#include "cube_store/component/fcxComponent.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/axis/fcxTopNProcessor.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// Fields without a rule and a missing axis count as nothing.
int ActiveRules(const TfcxAxisContainer* AAxis) {
  int LCount = 0;
  if (AAxis == nullptr) return LCount;
  for (int I = 0; I < AAxis->Fields().Count(); ++I) {
    const TfcxTopNProcessor* LRule = AAxis->Fields()[I]->TopNProcessor();
    if (LRule != nullptr && LRule->Active()) ++LCount;
  }
  return LCount;
}

// Calls AVisit(axis, field index, rule) for every rule, X fields first.
template <class F>
void ForEachRule(const TfcxSlice* ASlice, F&& AVisit) {
  for (TfcxAxisContainer* LAxis : {ASlice->XAxisContainer(), ASlice->YAxisContainer()}) {
    if (LAxis == nullptr) continue;
    for (int I = 0; I < LAxis->Fields().Count(); ++I)
      if (TfcxTopNProcessor* LRule = LAxis->Fields()[I]->TopNProcessor())
        AVisit(*LAxis, I, *LRule);
  }
}

// Calls ARecord(record number) for every record below source node ANode of ALevel.
template <class F>
void ForEachRecord(const TfcxAxisSourceTree& ATree, int ALevel, int ANode, F&& ARecord) {
  // Records are listed only at the last level; above it the recursion goes down through the
  // children, which lie next to each other from FirstChild on.
  if (ALevel == ATree.LevelCount() - 1) {
    for (const int32_t R : ATree.NodeRecords(ALevel, ANode)) ARecord(R);
    return;
  }
  const int LFirst = ATree.FirstChild(ALevel, ANode);
  for (int C = LFirst; C < LFirst + ATree.ChildCount(ALevel, ANode); ++C)
    ForEachRecord(ATree, ALevel + 1, C, ARecord);
}

}  // namespace

TfcxTopNs::TfcxTopNs(TfcxSlice* ASlice) : FSlice(ASlice) {}

int TfcxTopNs::ActiveCount() const {
  return ActiveRules(FSlice->XAxisContainer()) + ActiveRules(FSlice->YAxisContainer());
}

bool TfcxTopNs::NeedSortAxis(const TfcxAxisContainer* AAxis) const {
  // A filtering rule does not count here; only rules that gather records make the axis need
  // sorting.
  return !FAsFilter && ActiveRules(AAxis) > 0;
}

bool TfcxTopNs::NeedSortXAxis() const { return NeedSortAxis(FSlice->XAxisContainer()); }
bool TfcxTopNs::NeedSortYAxis() const { return NeedSortAxis(FSlice->YAxisContainer()); }

// Compares by address. The result is nullptr for a rule on neither axis, and ClearTopNInAxis then
// does nothing.
TfcxAxisContainer* TfcxTopNs::AxisOf(const TfcxTopNProcessor* ARule) const {
  TfcxAxisContainer* LFound = nullptr;
  ForEachRule(FSlice, [&](TfcxAxisContainer& AAxis, int, TfcxTopNProcessor& LRule) {
    if (&LRule == ARule) LFound = &AAxis;
  });
  return LFound;
}

// Stores the pair only: rules, marks and maps are left alone, so callers switch rules off
// themselves.
void TfcxTopNs::SetFiltering(bool AAsFilter, TfcxTopNProcessor* AFilterTopN) {
  FAsFilter = AAsFilter;
  FFilterTopN = AFilterTopN;
}

void TfcxTopNs::FreeMaps() {
  FGoodRecIndex = {};
  FGoodRecIndexReverse = {};
  FAbsIndex = {};
  FGoodRecCount = 0;
}

void TfcxTopNs::SetTopN(TfcxAxisField* ADimension, TfcxMeasureField* AMeasure,
                        TfcxTopType ATopType, int ATopCount, bool ACreateOthers) {
  TfcxTopNProcessor* LRule = ADimension != nullptr ? ADimension->TopNProcessor() : nullptr;
  if (LRule == nullptr || AMeasure == nullptr) return;
  FSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { FSlice->ApplyChanges({chs_TopNChanged}); });
  // Rules on the other axis survive only when the new rule gathers and no filtering rule is in
  // force. The clear has to come before the rule is stored as active, as it would switch it off
  // again.
  if (!ACreateOthers || FAsFilter)
    ClearTopN();
  else
    ClearTopNInAxis(AxisOf(LRule));
  LRule->StoreRule(AMeasure, ATopType, ATopCount, ACreateOthers);
  // StoreActive rather than SetActive, because the clearing and the bracket are already handled
  // here.
  LRule->StoreActive(true);
  SetFiltering(!ACreateOthers, ACreateOthers ? nullptr : LRule);
}

void TfcxTopNs::ClearTopN() {
  // With no active rule there is nothing to undo, and the slice is not told of a change.
  if (ActiveCount() == 0) return;
  FSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { FSlice->ApplyChanges({chs_TopNChanged}); });
  // At step 0 GetGoodIndex and GetGoodTopNRec hand back their argument, so they no longer consult
  // the maps.
  FStep = 0;
  ForEachRule(FSlice, [](TfcxAxisContainer&, int, TfcxTopNProcessor& ARule) {
    ARule.StoreActive(false);
  });
  SetFiltering(false, nullptr);
  FreeMaps();
}

void TfcxTopNs::ClearTopNInAxis(TfcxAxisContainer* AAxis) {
  if (ActiveCount() == 0 || AAxis == nullptr) return;
  FSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { FSlice->ApplyChanges({chs_TopNChanged}); });
  FStep = 0;
  ForEachRule(FSlice, [&](TfcxAxisContainer& LAxis, int, TfcxTopNProcessor& ARule) {
    if (&LAxis != AAxis) return;
    ARule.StoreActive(false);
    // A filtering rule switched off filters no more.
    if (&ARule == FFilterTopN) SetFiltering(false, nullptr);
  });
}

// From an index among the kept records to the filter manager's good index. If good records 1 and 3
// of 5 are "other", FGoodRecIndex is 0, 2, 4, so 1 gives 2 and 3 gives -1.
int TfcxTopNs::GetGoodIndex(int AGoodTopNRec) const {
  if (FStep != 1 || !FAsFilter || AGoodTopNRec < 0) return AGoodTopNRec;
  return AGoodTopNRec < static_cast<int>(FGoodRecIndex.size()) ? FGoodRecIndex[AGoodTopNRec] : -1;
}

// The opposite direction: in the same case FGoodRecIndexReverse is 0, -1, 1, -1, 2, so good index
// 2 gives 1 and the dropped good index 3 gives -1.
int TfcxTopNs::GetGoodTopNRec(int AGoodIndex) const {
  if (FStep != 1 || !FAsFilter || AGoodIndex < 0) return AGoodIndex;
  return AGoodIndex < static_cast<int>(FGoodRecIndexReverse.size())
             ? FGoodRecIndexReverse[AGoodIndex]
             : -1;
}

int TfcxTopNs::SliceRecordCount(int AFilterGoodCount) const {
  return FiltersRecords() ? static_cast<int>(FGoodRecIndex.size()) : AFilterGoodCount;
}

// The span may point into FAbsIndex, so it must not be held across BuildMaps or FreeMaps.
std::span<const int32_t> TfcxTopNs::SliceAbsIndexMap(std::span<const int32_t> AFilterAbs) const {
  return FiltersRecords() ? std::span<const int32_t>(FAbsIndex) : AFilterAbs;
}

// Lists configured rules whether active or not. The tree holds plain pointers to rules that belong
// to their axis fields.
void TfcxTopNs::BuildTree(TfcxTree<TfcxTopNProcessor*>& ATree) const {
  ATree.Clear();
  ForEachRule(FSlice, [&](TfcxAxisContainer&, int, TfcxTopNProcessor& ARule) {
    if (ARule.Measure() != nullptr) ATree.AddChild(nullptr)->Data = &ARule;
  });
}

void TfcxTopNs::MeasureRemoved(const TfcxMeasureField* AMeasure) {
  bool LWasActive = false;
  FSlice->StartChange();
  // LWasActive is captured by reference and read when the guard runs, after the loop below. Losing
  // a measure that only inactive rules used therefore applies an empty change set.
  TfcxStopChangeGuard LGuard([&] {
    FSlice->ApplyChanges(LWasActive ? TfcxChangesInSlice{chs_TopNChanged} : TfcxChangesInSlice{});
  });
  ForEachRule(FSlice, [&](TfcxAxisContainer&, int, TfcxTopNProcessor& ARule) {
    if (ARule.Measure() != AMeasure) return;
    if (&ARule == FFilterTopN) SetFiltering(false, nullptr);
    LWasActive = LWasActive || ARule.Active();
    ARule.StoreActive(false);
    // The other settings stay, so the rule needs only a new measure to be usable again.
    ARule.StoreRule(nullptr, ARule.TopType(), ARule.TopCount(), ARule.CreateOthers());
  });
}

void TfcxTopNs::SaveToXML(TrpXMLItem& AItem) const {
  ForEachRule(FSlice, [&](TfcxAxisContainer&, int, TfcxTopNProcessor& ARule) {
    // Only active rules are written, which fits loading, where a restored rule is switched on.
    if (ARule.Active()) ARule.SaveToXML(AItem.Add("topnprocessor"));
  });
}

void TfcxTopNs::LoadFromXML(const TrpXMLItem& AItem) {
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (LChild.Name() != "topnprocessor") continue;
    const TfcxString LName = LChild.GetProp("dimension");
    TfcxTopNProcessor* LRule = nullptr;
    for (TfcxAxisContainer* LAxis : {FSlice->XAxisContainer(), FSlice->YAxisContainer()})
      for (int F = 0; F < LAxis->Fields().Count() && LRule == nullptr; ++F)
        if (fcxCompareText(LAxis->Fields()[F]->Name(), LName) == 0)
          LRule = LAxis->Fields()[F]->TopNProcessor();
    // Rules are switched on one at a time in document order, with the usual clearing in SetActive,
    // so a filtering rule switched on later turns off those loaded before it.
    if (LRule != nullptr) LRule->LoadFromXML(LChild);
  }
}

// Has to run before ApplyMarks whenever the good records change: SetIsOther ignores indexes beyond
// the mark count set here. Inactive rules end up with no marks.
void TfcxTopNs::Reset() {
  const TfcxFilterManager* LManager = FSlice->FilterManager();
  const int LGood = LManager != nullptr ? LManager->GoodRecCount() : 0;
  ForEachRule(FSlice, [&](TfcxAxisContainer&, int, TfcxTopNProcessor& ARule) {
    ARule.ResetMarks(LGood);
  });
  FStep = 0;
  FreeMaps();
}

void TfcxTopNs::ApplyMarks() {
  if (ActiveCount() == 0) return;
  FStep = 1;
  // Starts from 0 because MarkAll leaves the count alone and each mark cleared afterwards adds 1.
  FGoodRecCount = 0;
  ForEachRule(FSlice, [&](TfcxAxisContainer& AAxis, int AField, TfcxTopNProcessor& ARule) {
    if (ARule.Active()) MarkRule(AAxis, AField, ARule);
  });
  // Gathering rules leave the record set as it is and need no maps.
  if (FAsFilter && FFilterTopN != nullptr) BuildMaps();
}

void TfcxTopNs::MarkRule(TfcxAxisContainer& AAxis, int AFieldIndex, TfcxTopNProcessor& ARule) {
  // Everything starts as "other" and only records under ranked nodes are cleared, so a return
  // before the last loop leaves every mark set.
  ARule.MarkAll();
  const int LLevel = AAxis.GetLevelOfRegionFieldAbs(AFieldIndex);
  const TfcxMeasuresContainer& LMeasures = *FSlice->MeasuresContainer();
  const int LMeasure = ARule.Measure() != nullptr ? ARule.Measure()->Index() : -1;
  if (LLevel < 0 || LMeasure < 0 || LMeasure >= LMeasures.Count()) return;
  // The value of a node is its cell at the other axis's grand total.
  const bool LBase = LMeasures.BaseAxisIsX() == (&AAxis == FSlice->XAxisContainer());
  const int LCount = AAxis.LevelNodeCount(LLevel);
  std::vector<rtl::Variant> LValues(LCount);
  std::vector<uint8_t> LHasValue(LCount, 0);
  std::vector<int32_t> LParents(LCount);
  for (int N = 0; N < LCount; ++N) {
    // Level -1, node 0 is the grand total of the other axis. A missing cell leaves the node
    // without a value, hence with rank 0.
    const TfcxCell* LCell = LBase ? LMeasures.GetCells(LLevel, -1, N, 0, LMeasure)
                                  : LMeasures.GetCells(-1, LLevel, 0, N, LMeasure);
    if (LCell != nullptr) {
      LValues[N] = LCell->Value;
      LHasValue[N] = 1;
    }
    LParents[N] = AAxis.NodeParent(LLevel, N);
  }
  ARule.Rank(LValues, LHasValue, LParents);
  const TfcxFilterManager* LManager = FSlice->FilterManager();
  if (LManager == nullptr) return;
  const TfcxAxisSourceTree& LTree = AAxis.SourceTree();
  for (int N = 0; N < LCount; ++N) {
    if (ARule.RankList()[N] == 0) continue;
    // Display nodes are numbered apart from source nodes, since the display tree holds only those
    // with passing records, so SSelfNode leads to the records.
    ForEachRecord(LTree, LLevel, AAxis.AxisTree().Node(LLevel, N)->SSelfNode, [&](int ARecord) {
      const int LGood = LManager->GetGoodIndex(ARecord);
      // A negative good index has no mark to clear.
      if (LGood >= 0) ARule.SetIsOther(LGood, false);
    });
  }
}

// Walks the good indexes in ascending order, so kept records stay in their order. With records 1
// and 3 of 5 marked and a filter map of 10, 11, 14, 20, 21, FAbsIndex becomes 10, 14, 21.
void TfcxTopNs::BuildMaps() {
  const int LCount = FFilterTopN->MarkCount();
  const TfcxFilterManager* LManager = FSlice->FilterManager();
  const std::span<const int32_t> LFilterAbs =
      LManager != nullptr ? LManager->AbsIndexMap() : std::span<const int32_t>();
  FGoodRecIndex.clear();
  FGoodRecIndex.reserve(std::max(FGoodRecCount, 0));
  // Records that are not kept stay at -1.
  FGoodRecIndexReverse.assign(LCount, -1);
  FAbsIndex.clear();
  FAbsIndex.reserve(std::max(FGoodRecCount, 0));
  for (int G = 0; G < LCount; ++G) {
    if (FFilterTopN->GetIsOther(G)) continue;
    // Taken before the push_back, while the size is still the new record's own index.
    FGoodRecIndexReverse[G] = static_cast<int32_t>(FGoodRecIndex.size());
    FGoodRecIndex.push_back(G);
    // An empty filter map: every record passes and its good index is the record.
    FAbsIndex.push_back(G < static_cast<int>(LFilterAbs.size()) ? LFilterAbs[G] : G);
  }
}
