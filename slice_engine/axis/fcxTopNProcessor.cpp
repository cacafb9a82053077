/*
 * Holds one field's ranking rule and works out which nodes it keeps. Setting changes run inside a
 * slice change bracket, and SetActive also brings the slice's Top N list into line. For marking,
 * the list calls ResetMarks to size the bits, MarkAll to set them, Rank to rank the nodes, and
 * SetIsOther to clear the bits of records under ranked nodes. Rank works parent by parent, using
 * RankNumbers where all values are numbers and a sort otherwise.
 */
#include "slice_engine/axis/fcxTopNProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "cube_store/component/fcxComponent.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxTopNProcessor::TfcxTopNProcessor(TfcxAxisField* AAxisField) : FAxisField(AAxisField) {}

// Only detaches the rule from the list, which would otherwise keep a pointer to a destroyed
// object. No change bracket is opened here.
TfcxTopNProcessor::~TfcxTopNProcessor() {
  if (!FActive) return;
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr && LSlice->TopNs() != nullptr && LSlice->TopNs()->FilterTopN() == this)
    LSlice->TopNs()->SetFiltering(false, nullptr);
  FActive = false;
}

TfcxSlice* TfcxTopNProcessor::Slice() const {
  return FAxisField != nullptr && FAxisField->Owner() != nullptr ? FAxisField->Slice() : nullptr;
}

// Without a slice the change still runs, but with a null list, so every AChange has to cope with
// nullptr. With a slice, the guard applies the changes when the scope ends, after AChange has
// stored its values.
template <class F>
void TfcxTopNProcessor::InBracket(F&& AChange) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) {
    AChange(nullptr);
    return;
  }
  LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges({chs_TopNChanged}); });
  AChange(LSlice->TopNs());
}

void TfcxTopNProcessor::SetActive(bool AValue) {
  if (AValue == FActive || (AValue && FMeasure == nullptr)) return;
  InBracket([&](TfcxTopNs* ATopNs) {
    if (AValue && ATopNs != nullptr) {
      if (!FCreateOthers || ATopNs->AsFilter())
        ATopNs->ClearTopN();
      else
        ATopNs->ClearTopNInAxis(ATopNs->AxisOf(this));
    }
    // Set after the clears, because they store inactive in the rules they cover, this one
    // included.
    FActive = AValue;
    if (ATopNs == nullptr) return;
    // A rule that goes off no longer filters; one that comes on filters unless it gathers.
    if (AValue)
      ATopNs->SetFiltering(!FCreateOthers, FCreateOthers ? nullptr : this);
    else if (ATopNs->FilterTopN() == this)
      ATopNs->SetFiltering(false, nullptr);
  });
}

void TfcxTopNProcessor::SetCreateOthers(bool AValue) {
  if (AValue == FCreateOthers) return;
  InBracket([&](TfcxTopNs* ATopNs) {
    // This clears the rule itself as well, so a rule that was active is inactive afterwards and
    // has to be switched on again to filter.
    if (!AValue && ATopNs != nullptr) ATopNs->ClearTopN();
    FCreateOthers = AValue;
  });
}

void TfcxTopNProcessor::SetMeasure(TfcxMeasureField* AValue) {
  if (AValue == FMeasure) return;
  InBracket([&](TfcxTopNs*) { FMeasure = AValue; });
}

void TfcxTopNProcessor::SetTopCount(int AValue) {
  if (AValue == FTopCount) return;
  InBracket([&](TfcxTopNs*) { FTopCount = AValue; });
}

void TfcxTopNProcessor::SetTopType(TfcxTopType AValue) {
  if (AValue == FTopType) return;
  InBracket([&](TfcxTopNs*) { FTopType = AValue; });
}

void TfcxTopNProcessor::StoreRule(TfcxMeasureField* AMeasure, TfcxTopType ATopType, int ATopCount,
                                  bool ACreateOthers) {
  FMeasure = AMeasure;
  FTopType = ATopType;
  FTopCount = ATopCount;
  FCreateOthers = ACreateOthers;
}

bool TfcxTopNProcessor::GetIsOther(int AGoodIndex) const {
  if (FCount <= 0 || AGoodIndex < 0 || AGoodIndex >= FCount) return false;
  // Good index 10 is bit 2 of byte 1.
  return (FList[AGoodIndex >> 3] & (1u << (AGoodIndex & 7))) != 0;
}

void TfcxTopNProcessor::SetIsOther(int AGoodIndex, bool AValue) {
  // Leaving early when the bit already has the value keeps the list's count right: a record
  // cleared twice is counted once.
  if (AGoodIndex < 0 || AGoodIndex >= FCount || GetIsOther(AGoodIndex) == AValue) return;
  const uint8_t LBit = static_cast<uint8_t>(1u << (AGoodIndex & 7));
  if (AValue)
    FList[AGoodIndex >> 3] |= LBit;
  else
    FList[AGoodIndex >> 3] &= static_cast<uint8_t>(~LBit);
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr && LSlice->TopNs() != nullptr)
    LSlice->TopNs()->ChangeGoodRecCount(AValue ? -1 : 1);
}

void TfcxTopNProcessor::ResetMarks(int AGoodCount) {
  FCount = FActive ? std::max(AGoodCount, 0) : 0;
  // There is always at least one byte, and 8 records take 2, so the last byte can hold bits that
  // belong to no record.
  FList.assign(FCount / 8 + 1, 0);
  FRankList.clear();
}

// Also sets the spare bits past FCount. GetIsOther hides them by its range check, but a reader of
// Marks() must stop at MarkCount().
void TfcxTopNProcessor::MarkAll() { std::fill(FList.begin(), FList.end(), uint8_t{0xFF}); }

// Ranks are dense, so a parent can keep more nodes than TopCount. With ttMax and TopCount 2, the
// values 50, 40, 50, 30 under one parent get ranks 1, 2, 1, 0.
void TfcxTopNProcessor::Rank(const std::vector<rtl::Variant>& AValues,
                             const std::vector<uint8_t>& AHasValue,
                             const std::vector<int32_t>& AParents) {
  const int LCount = static_cast<int>(AValues.size());
  FRankList.assign(LCount, 0);
  // All ranks stay 0 then. RankNumbers also relies on this: with a count of 0 it would read the
  // first element of an empty set.
  if (FTopCount <= 0) return;
  // Best first; equal values keep the node order, which decides nothing since they share a rank.
  auto LBetter = [&](int32_t A, int32_t B) {
    const rtl::TVariantRelationship LRel = rtl::VarCompareValue(AValues[A], AValues[B]);
    if (LRel == rtl::vrGreaterThan) return FTopType == ttMax;
    if (LRel == rtl::vrLessThan) return FTopType == ttMin;
    return false;
  };
  std::vector<int32_t> LGroup;
  std::vector<double> LNumbers;
  for (int LFirst = 0; LFirst < LCount;) {
    int LEnd = LFirst;
    while (LEnd < LCount && AParents[LEnd] == AParents[LFirst]) ++LEnd;
    // A false result has written no ranks, so the sort below can take over the whole group.
    if (RankNumbers(AValues, AHasValue, LFirst, LEnd, LNumbers)) {
      LFirst = LEnd;
      continue;
    }
    LGroup.clear();
    for (int N = LFirst; N < LEnd; ++N)
      if (AHasValue[N]) LGroup.push_back(N);
    std::stable_sort(LGroup.begin(), LGroup.end(), LBetter);
    int LRank = 0;
    for (size_t I = 0; I < LGroup.size(); ++I) {
      // The rank rises only when the value differs from the one before it, which is what lets
      // equal values share it.
      if (I == 0 || rtl::VarCompareValue(AValues[LGroup[I]], AValues[LGroup[I - 1]]) != rtl::vrEqual)
        ++LRank;
      // Every later node ranks at least as low, and all of them keep the 0 from the assignment
      // above.
      if (LRank > FTopCount) break;
      FRankList[LGroup[I]] = LRank;
    }
    LFirst = LEnd;
  }
}

// Numbers need no sort of the whole group: the TopCount best distinct values are kept in a
// bounded set, and each node's rank is its value's place among them.
bool TfcxTopNProcessor::RankNumbers(const std::vector<rtl::Variant>& AValues,
                                    const std::vector<uint8_t>& AHasValue, int AFirst, int AEnd,
                                    std::vector<double>& ANumbers) {
  ANumbers.assign(AEnd - AFirst, 0.0);
  // The whole group is checked before anything is ranked, so a single non-numeric value or NaN
  // sends all of it to the sort. A NaN would break the ordering of the set. Nodes without a value
  // keep 0.0 here but are skipped in each loop.
  for (int N = AFirst; N < AEnd; ++N) {
    if (!AHasValue[N]) continue;
    if (!AValues[N].IsNumeric()) return false;
    const double LValue = AValues[N].AsDouble();
    if (std::isnan(LValue)) return false;
    // Largest first for ttMax, smallest first for ttMin: rank by -value for ttMin.
    ANumbers[N - AFirst] = FTopType == ttMax ? LValue : -LValue;
  }
  // Ascending, so begin() is the weakest value kept and the one to give way to a better value.
  std::set<double> LBest;
  for (int N = AFirst; N < AEnd; ++N) {
    if (!AHasValue[N]) continue;
    const double LValue = ANumbers[N - AFirst];
    if (static_cast<int>(LBest.size()) < FTopCount) {
      LBest.insert(LValue);
    } else if (LValue > *LBest.begin() && LBest.insert(LValue).second) {
      LBest.erase(LBest.begin());
    }
  }
  // Best first, so index + 1 is the rank. For ttMin with TopCount 2, the values 5, 3, 8 are held
  // as -5, -3, -8; the set ends as -3, -5 and the ranks are 2, 1, 0.
  const std::vector<double> LSorted(LBest.rbegin(), LBest.rend());
  for (int N = AFirst; N < AEnd; ++N) {
    if (!AHasValue[N] || LSorted.empty() || ANumbers[N - AFirst] < LSorted.back()) continue;
    const auto LAt = std::lower_bound(LSorted.begin(), LSorted.end(), ANumbers[N - AFirst],
                                      std::greater<double>());
    FRankList[N] = static_cast<int32_t>(LAt - LSorted.begin()) + 1;
  }
  return true;
}

TfcxString TfcxTopNProcessor::AsString() const {
  TrpStringResources& LResources = fcxGetResources();
  TfcxString LText = LResources.Get(FTopType == ttMax ? "sTopMax" : "sTopMin") + " " +
                     std::to_string(FTopCount) + " " +
                     (FMeasure != nullptr ? FMeasure->Caption() : TfcxString()) + " / " +
                     (FAxisField != nullptr ? FAxisField->Caption() : TfcxString());
  if (FCreateOthers) LText += " (" + LResources.Get("sCreateOthers") + ")";
  return LText;
}

// Field and measure are stored by name; TfcxTopNs::LoadFromXML finds the field again through
// "dimension".
void TfcxTopNProcessor::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetProp("dimension", FAxisField != nullptr ? FAxisField->Name() : TfcxString());
  AItem.SetProp("measure", FMeasure != nullptr ? FMeasure->Name() : TfcxString());
  AItem.SetPropAsInteger("topcount", FTopCount);
  AItem.SetPropAsBoolean("createother", FCreateOthers);
  AItem.SetProp("toptype", TfcxEnumNames<TfcxTopType>::Name(FTopType));
}

void TfcxTopNProcessor::LoadFromXML(const TrpXMLItem& AItem) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return;
  TfcxMeasuresContainer* LMeasures = LSlice->MeasuresContainer();
  const int LIndex = LMeasures->IndexOfMeasure(AItem.GetProp("measure"));
  if (LIndex < 0) return;
  TfcxTopType LType = FTopType;
  TfcxEnumNames<TfcxTopType>::TryParse(AItem.GetProp("toptype"), LType);
  // The values go in before the rule is switched on, since SetActive ignores a rule that has no
  // measure.
  StoreRule(LMeasures->GetMeasure(LIndex), LType, AItem.GetPropAsInteger("topcount", FTopCount),
            AItem.GetPropAsBoolean("createother", FCreateOthers));
  SetActive(true);
}
