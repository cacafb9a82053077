/*
 * Keeps the distinct values of one field as a list of entry handles; the type processor stores the
 * values behind them and gives each entry its Index, the list position. While loading, new values
 * go to the end in arrival order and a hash finds the known ones. EndLoad then sorts, numbers the
 * entries, leaves loading mode and builds the splits. After that, values are found by binary
 * search and inserted in place. Registered per-value arrays follow each growth, insertion,
 * deletion and reordering, so that slot P belongs to the value at position P. Stream blocks are
 * read completely before the list is changed, and a failed load puts the empty state back.
 */
#include "cube_store/dictionary/fcxBaseUniqueValues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxCustomCaptionManager.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/dictionary/fcxTextDTP.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlExceptions.h"
#include "platform/xml/rpXML.h"

namespace {

// Step by which AddUValue and AddDistinctValues raise the capacity, so the registered arrays are
// not resized for each value.
constexpr int CLoadingGrowth = 10000;
// The values ExpectValues looks at before it sizes the index.
constexpr int64_t CSampleValues = 65536;
// Extra room SetCount takes while the cube is appending, when values tend to come one at a time
// through InsertUValue.
constexpr int CAppendingGrowth = 1000;

// The null index entered the block with version 1.3.
bool HasNullIndex(int AMajor, int AMinor) { return AMajor > 1 || (AMajor == 1 && AMinor >= 3); }

}  // namespace

TfcxBaseUniqueValues::TfcxBaseUniqueValues(IfcxUVField& AField,
                                           const TfcxDataTypeProcessorClass* AProcessorClass,
                                           bool AWithCustomCaption)
    : FField(AField), FDataType(AField.DataType()), FVarType(fcxVarTypeOfDataType(FDataType)) {
  const TfcxDataTypeProcessorClass* LClass = AProcessorClass;
  // A class given by the caller wins. Otherwise the data type decides, except that strings of a
  // field with legacy text load use TfcxStringDTP.
  if (LClass == nullptr)
    LClass = FDataType == fcdt_String && FField.LegacyTextLoad()
                 ? &TfcxStringDTP::Class()
                 : &fcxDataTypeProcessorClass(FDataType);
  FTypeProcessor = LClass->Create(this);
  FSplitManager = std::make_unique<TfcxSplitManager>(*this);
  SetWithCustomCaption(AWithCustomCaption);
}

TfcxBaseUniqueValues::~TfcxBaseUniqueValues() = default;

void TfcxBaseUniqueValues::CheckPosition(int APosition) const {
  if (APosition < 0 || APosition >= FCount) fcxListError("List index out of bounds (%d)", APosition);
}

// ---- state ----

void TfcxBaseUniqueValues::SetLoading(bool AValue) {
  // A repeated call must do nothing: switching on twice would throw away the index built so far.
  if (AValue == FLoading) return;
  if (AValue) {
    // Dropped first so that the index is built afresh from the values the list holds now.
    FUVHash.reset();
    LoadingHash();
    FLoading = true;
    FSplitManager->SetLoading(true);
  } else {
    FLoading = false;
    FSplitManager->SetLoading(false);
    // Outside loading FindUValue searches the ordered list, so the hash would only hold memory.
    FUVHash.reset();
    FExpectedValues = 0;
  }
}

// Values already present are indexed, so that loading never duplicates one of them.
TfcxUVHash& TfcxBaseUniqueValues::MakeLoadingHash() {
  // The null entry stays out of the hash, because AddNewValue recognises a null through FHasNull
  // and FNullValue alone.
  FUVHash = FTypeProcessor->CreateHash();
  for (const TfcxCommonUV LEntry : FList)
    if (!(FHasNull && LEntry == FNullValue)) FUVHash->AddEntry(LEntry);
  return *FUVHash;
}

size_t TfcxBaseUniqueValues::AllocatedBytes() const {
  // Counts reserved capacity, not used size. The registered arrays, splits and groups are not part
  // of the sum.
  return (FList.capacity() + FIndexList.capacity() + FTempList.capacity()) * sizeof(TfcxCommonUV) +
         FTypeProcessor->AllocatedBytes() + (FUVHash ? FUVHash->AllocatedBytes() : 0) +
         (FCustomCaptionManager ? FCustomCaptionManager->AllocatedBytes() : 0);
}

void TfcxBaseUniqueValues::SetCount(int ACount) {
  if (ACount < 0) fcxListError("List count out of bounds (%d)", ACount);
  if (ACount > FCapacity) {
    // FCapacity is the size promised to the registered arrays, not the memory of FList. With
    // capacity 500 and a count of 501, an appending cube gets 1500, any other exactly 501.
    int LCapacity = ACount;
    if (FField.CubeAppending() && FCapacity + CAppendingGrowth > LCapacity)
      LCapacity = FCapacity + CAppendingGrowth;
    SetCapacity(LCapacity);
  }
  // New slots hold fcxNoUV until the caller fills them.
  FList.resize(static_cast<size_t>(ACount), fcxNoUV);
  FCount = ACount;
}

void TfcxBaseUniqueValues::SetCapacity(int ACapacity) {
  // Shrinking below the count would cut off array slots that belong to existing values.
  if (ACapacity < FCount) fcxListError("List capacity out of bounds (%d)", ACapacity);
  FCapacity = ACapacity;
  for (IfcxPerValueArray* LArray : FPerValueArrays) LArray->SetCapacity(ACapacity);
}

void TfcxBaseUniqueValues::SetWithGroup(bool AValue) {
  if (AValue == WithGroup()) return;
  if (AValue)
    FGroupManager = std::make_unique<TfcxUVSGroupManager>(*this);
  else
    FGroupManager.reset();
}

TfcxCommonGroupManager& TfcxBaseUniqueValues::GroupManager() const {
  // Callers must know that groups are on; without a manager this raises error 2 rather than giving
  // a null reference.
  if (!FGroupManager) fcxRaiseError(2);
  return *FGroupManager;
}

void TfcxBaseUniqueValues::ClearGroups() {
  SetWithGroup(false);
  FSplitManager->ClearGroups();
}

void TfcxBaseUniqueValues::SaveGroupsToXML(TrpXMLItem& AItem, bool AOnlyForNotSavedFields) const {
  // The item is added before it is known whether anything goes into it, and taken out again at the
  // end when it stayed empty.
  TrpXMLItem& LField = AItem.Add("Field");
  LField.SetProp("name", FField.CubeFieldName());
  FSplitManager->SaveGroupsToXML(LField, AOnlyForNotSavedFields);
  // The dictionary's own groups are written after those of the splits, because LoadGroupsFromXML
  // looks for them in the last child only.
  if (FGroupManager && FGroupManager->GroupCount() > 0 &&
      !(AOnlyForNotSavedFields && FSplitManager->FieldSaved()))
    FGroupManager->SaveGroupsToXML(LField);
  if (LField.Count() == 0) AItem.Delete(AItem.Count() - 1);
}

void TfcxBaseUniqueValues::LoadGroupsFromXML(const TrpXMLItem& AItem) {
  if (AItem.Count() == 0) return;
  // A first child named "groups" means there is nothing for the splits. Otherwise each child is
  // handed to the split manager.
  if (AItem.Items(0).Name() != "groups")
    for (int I = 0; I < AItem.Count(); ++I) FSplitManager->LoadGroupsFromXML(AItem.Items(I));
  if (AItem.Items(AItem.Count() - 1).Name() == "groups") {
    SetWithGroup(true);
    FGroupManager->LoadGroupsFromXML(AItem);
  }
}

void TfcxBaseUniqueValues::SetWithCustomCaption(bool AValue) {
  if (AValue == WithCustomCaption()) return;
  if (AValue)
    FCustomCaptionManager = std::make_unique<TfcxCustomCaptionManager>(*this);
  else
    FCustomCaptionManager.reset();
}

void TfcxBaseUniqueValues::SetCaptionSourceAttribute(const std::string& AValue) {
  if (AValue.empty()) {
    FCaptionSourceAttribute.clear();
    FCaptionSourceAttributeIndex = -1;
    return;
  }
  if (AValue == FCaptionSourceAttribute) return;
  const int LIndex = FSplitManager->FindAttribute(AValue);
  // An unknown name is ignored without an error and the previous caption source stays in force.
  // Name and index are set together.
  if (LIndex < 0) return;
  FCaptionSourceAttribute = AValue;
  FCaptionSourceAttributeIndex = LIndex;
}

void TfcxBaseUniqueValues::SetOrderSourceAttribute(const std::string& AValue) {
  if (AValue.empty()) {
    FOrderSourceAttribute.clear();
    FOrderSourceAttributeIndex = -1;
    return;
  }
  if (AValue == FOrderSourceAttribute) return;
  const int LIndex = FSplitManager->FindAttribute(AValue);
  // As with the caption source, an unknown name changes nothing. A new source does not move any
  // value by itself; the order changes at the next Sort(false).
  if (LIndex < 0) return;
  FOrderSourceAttribute = AValue;
  FOrderSourceAttributeIndex = LIndex;
}

// ---- by position ----

TfcxCommonUV TfcxBaseUniqueValues::UValue(int APosition) const {
  CheckPosition(APosition);
  return FList[APosition];
}

bool TfcxBaseUniqueValues::IsNull(int APosition) const {
  CheckPosition(APosition);
  // FNullValue means something only while FHasNull is set, so both are tested.
  return FHasNull && FList[APosition] == FNullValue;
}

rtl::Variant TfcxBaseUniqueValues::ValueAsVariantByIndex(int APosition) const {
  CheckPosition(APosition);
  return FTypeProcessor->AsVariant(FList[APosition]);
}

std::string TfcxBaseUniqueValues::GetCaption(int APosition) const {
  CheckPosition(APosition);
  // A custom caption comes first, then the caption of the source attribute, then the text of the
  // value itself. An empty custom caption counts as none.
  if (FCustomCaptionManager) {
    const std::string& LCaption = FCustomCaptionManager->Caption(APosition);
    if (!LCaption.empty()) return LCaption;
  }
  if (FCaptionSourceAttributeIndex >= 0)
    return FSplitManager->AttributeCaption(FCaptionSourceAttributeIndex, APosition);
  return FTypeProcessor->GetCaption(FList[APosition]);
}

void TfcxBaseUniqueValues::SetCaption(int APosition, const std::string& AText) {
  if (!FCustomCaptionManager) fcxRaiseError(1, {AText});
  // A text equal to the caption already shown is not stored, so a value does not get a custom
  // caption that only repeats its default.
  if (AText != GetCaption(APosition)) FCustomCaptionManager->SetCaption(APosition, AText);
}

bool TfcxBaseUniqueValues::UVInGroup(int APosition) const {
  CheckPosition(APosition);
  return FGroupManager && FGroupManager->UVInGroup(APosition);
}

int TfcxBaseUniqueValues::GroupIndexOfUV(int APosition) const {
  CheckPosition(APosition);
  return FGroupManager ? FGroupManager->GroupIndexOfUV(APosition) : -1;
}

// A value that does not convert is not in the dictionary (rather than standing for the null).
// Positions of the index list are given as list positions, through the entry's Index.
int TfcxBaseUniqueValues::UVIndex(const rtl::Variant& AValue) const {
  TfcxRawValue LRaw;
  // An empty or null variant leaves LRaw unassigned, which FindUValue takes as a search for the
  // null.
  if (!AValue.IsEmptyOrNull()) {
    try {
      if (!VarValueToPointer(AValue, LRaw)) return -1;
    } catch (const rtl::Exception&) {
      return -1;
    }
  }
  TfcxCommonUV LEntry;
  int LPosition;
  if (!FindUValue(LRaw, LEntry, LPosition)) return -1;
  return FHasIndexList ? FTypeProcessor->GetIndex(LEntry) : LPosition;
}

// ---- adding and finding ----

bool TfcxBaseUniqueValues::AddNewValue(const TfcxRawValue& ARaw, TfcxCommonUV& AEntry) {
  // Returns true only when a new entry was made; AEntry is set either way. While loading, the
  // value goes to the end of the list, so positions are provisional until EndLoad has sorted.
  if (FLoading) {
    if (!ARaw.Assigned) {
      if (FHasNull) {
        AEntry = FNullValue;
        return false;
      }
      AEntry = FTypeProcessor->NewUValue(ARaw);
      const int LPosition = AddUValue(AEntry);
      // Set before the split manager hears of the entry, so that it can already see the entry as
      // the null.
      FNullValue = AEntry;
      FHasNull = true;
      FSplitManager->EntryAddedLoading(LPosition);
      return true;
    }
    TfcxUVHash& LHash = LoadingHash();
    AEntry = LHash.Find(ARaw);
    if (AEntry != fcxNoUV) return false;
    AEntry = FTypeProcessor->NewUValue(ARaw);
    LHash.Add(AEntry);
    FSplitManager->EntryAddedLoading(AddUValue(AEntry));
    return true;
  }
  int LPosition;
  if (FindUValue(ARaw, AEntry, LPosition)) return false;
  // LPosition is where the failed search ended, so inserting there keeps the searched list in
  // value order for the next search.
  AEntry = InsertUValue(ARaw, LPosition);
  // Remembers that values came in outside loading; FreeLoadingLists resets it.
  FAddedUValues = true;
  return true;
}

// Makes the entries of the values the load-time index did not find, as AddNewValue does.
class TfcxBaseUniqueValues::TBatchMaker final : public IfcxEntryMaker {
 public:
  TBatchMaker(TfcxBaseUniqueValues& AValues, const TfcxValueBatch& ABatch)
      : FValues(AValues), FBatch(ABatch) {}
  // The entry is put in the list but not in the hash: that is left to FindOrAddBatch, which
  // receives it as the result.
  TfcxCommonUV MakeEntry(int AIndex) override {
    FBatch.GetRaw(AIndex, FRaw);
    const TfcxCommonUV LEntry = FValues.FTypeProcessor->NewUValue(FRaw);
    FValues.FSplitManager->EntryAddedLoading(FValues.AddUValue(LEntry));
    return LEntry;
  }

 private:
  TfcxBaseUniqueValues& FValues;
  const TfcxValueBatch& FBatch;
  TfcxRawValue FRaw;
};

// Until the null entry exists, a batch with nulls goes value by value, so that the entries are
// made in the order of the values.
void TfcxBaseUniqueValues::AddNewValues(const TfcxValueBatch& ABatch, TfcxCommonUV* AEntries) {
  bool LNulls = false;
  for (int I = 0; I < ABatch.Count && !LNulls; ++I) LNulls = ABatch.IsNull(I);
  // The batch path needs the load-time hash and, if the batch has nulls, an existing null entry to
  // give them.
  if (!FLoading || (LNulls && !FHasNull)) {
    TfcxRawValue LRaw;
    for (int I = 0; I < ABatch.Count; ++I) {
      ABatch.GetRaw(I, LRaw);
      AddNewValue(LRaw, AEntries[I]);
    }
    return;
  }
  TBatchMaker LMaker(*this, ABatch);
  // The growth of the entry count over the call is the number of new values, which Sample needs.
  const int LEntriesBefore = FTypeProcessor->EntryCount();
  LoadingHash().FindOrAddBatch(ABatch, AEntries, LMaker);
  if (FExpectedValues > 0) Sample(ABatch.Count, FTypeProcessor->EntryCount() - LEntriesBefore);
  // Whatever the hash left at the null places is overwritten. With null entry 0 and a new entry 5
  // for "b", the batch "b", null, "b" gives 5, 0, 5.
  if (LNulls)
    for (int I = 0; I < ABatch.Count; ++I)
      if (ABatch.IsNull(I)) AEntries[I] = FNullValue;
}

TfcxCommonUV TfcxBaseUniqueValues::AddDistinctValue(const TfcxRawValue& ARaw) {
  // The caller vouches that the value is not present and is not null: nothing is looked up and
  // FHasNull is not set. The hash would not know the new entry, so it is dropped and made again
  // when next needed.
  FUVHash.reset();
  const TfcxCommonUV LEntry = FTypeProcessor->NewUValue(ARaw);
  FSplitManager->EntryAddedLoading(AddUValue(LEntry));
  return LEntry;
}

TfcxCommonUV TfcxBaseUniqueValues::AddDistinctValues(size_t ACount) {
  FUVHash.reset();
  const TfcxCommonUV LFirst = FTypeProcessor->NewUValues(ACount);
  const int LFrom = FCount;
  // Summed in 64 bits, since the count plus ACount could overflow an int.
  const int64_t LCount = static_cast<int64_t>(FCount) + static_cast<int64_t>(ACount);
  if (LCount > FCapacity) {
    // Rounds the shortfall up to whole steps. With capacity 10,000 and 25,000 values needed,
    // (15,000 + 9,999) / 10,000 = 2 steps, which gives 30,000.
    const int64_t LSteps = (LCount - FCapacity + CLoadingGrowth - 1) / CLoadingGrowth;
    SetCapacity(static_cast<int>(FCapacity + LSteps * CLoadingGrowth));
  }
  FList.resize(static_cast<size_t>(LCount));
  for (size_t I = 0; I < ACount; ++I) FList[static_cast<size_t>(LFrom) + I] = LFirst + static_cast<TfcxCommonUV>(I);
  FCount = static_cast<int>(LCount);
  // Announced only after the list and FCount are complete, so that each position passes
  // CheckPosition.
  for (int P = LFrom; P < FCount; ++P) FSplitManager->EntryAddedLoading(P);
  return LFirst;
}

void TfcxBaseUniqueValues::ReserveValues(size_t ACount) {
  // Reserves memory only: FCount, FCapacity and the registered arrays stay as they are.
  FList.reserve(ACount);
  FTypeProcessor->ReserveEntries(ACount);
}

void TfcxBaseUniqueValues::PrefaultValues(size_t AFrom, size_t ATo) {
  FList.Prefault(AFrom, ATo);
  FTypeProcessor->PrefaultEntries(AFrom, ATo);
}

void TfcxBaseUniqueValues::ExpectValues(int64_t AValues) {
  // A value above 0 also serves as the flag that sampling is on. A load of 50,000 values ends
  // before a full sample, so it stays off.
  FExpectedValues = FLoading && AValues > CSampleValues ? AValues : 0;
  FSampledValues = 0;
  FSampleNew[0] = FSampleNew[1] = 0;
}

// Values drawn evenly from D distinct ones give, among the first n, D(1 - exp(-n/D)) distinct;
// the distinct values in the two halves of the sample tell D, and so the distinct values to
// expect. Where the second half brings about as many new values as the first, the share of new
// values is taken to last.
double TfcxBaseUniqueValues::ExpectedDistinct(int64_t AFirstHalf, int64_t AAll, int64_t ASampled,
                                              int64_t ATotal) {
  // Without a new value in the first half there is no ratio to form. The 0 returned makes Sample
  // reserve nothing.
  if (AFirstHalf <= 0 || ASampled <= 0) return 0;
  const double LFirst = static_cast<double>(AFirstHalf);
  const double LAll = static_cast<double>(AAll);
  const double LTotal = static_cast<double>(ATotal);
  // With q = exp(-h/D) for a half of h values, the first half has D(1 - q) distinct values and
  // both have D(1 - q²), so the ratio is 1 + q.
  const double LRatio = LAll / LFirst;
  double LExpected;
  // Near 2 the divisor below goes to zero and the estimate would explode. For 63,900 new values
  // among 65,536 sampled, a total of 1,000,000 gives about 975,000.
  if (LRatio >= 1.98) {
    LExpected = LTotal * LAll / static_cast<double>(ASampled);
  } else {
    // 2 - ratio equals 1 - q, which solves the first half for D. With 1,000 new values in the
    // first half and 1,500 in all, D = 1,000 / 0.5 = 2,000; a total of 10,000 values then gives
    // about 1,987.
    const double LDistinct = LFirst / (2 - LRatio);
    LExpected = LDistinct * (1 - std::exp(-LTotal / LDistinct));
  }
  // There cannot be more distinct values than values.
  return std::min(LExpected, LTotal);
}

void TfcxBaseUniqueValues::Sample(int AValues, int ANew) {
  // The half is chosen by the count before this batch, so a batch belongs wholly to one half.
  // Batches of 40,000 and 26,000 go to halves 0 and 1, and the second completes the sample.
  FSampleNew[FSampledValues < CSampleValues / 2 ? 0 : 1] += ANew;
  FSampledValues += AValues;
  if (FSampledValues < CSampleValues) return;
  const double LExpected = ExpectedDistinct(FSampleNew[0], FSampleNew[0] + FSampleNew[1],
                                            FSampledValues, FExpectedValues);
  // Ends the sampling, so the index is resized at most once for each ExpectValues.
  FExpectedValues = 0;
  // Resizing ahead is done only when more than a doubling is expected; a smaller growth is left to
  // the index itself.
  if (LExpected > 2.0 * FTypeProcessor->EntryCount())
    LoadingHash().Reserve(static_cast<size_t>(LExpected));
}

bool TfcxBaseUniqueValues::AddNewVarValue(const rtl::Variant& AValue, TfcxCommonUV& AEntry) {
  TfcxRawValue LRaw;
  VarValueToPointer(AValue, LRaw);
  return AddNewValue(LRaw, AEntry);
}

bool TfcxBaseUniqueValues::VarValueToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) const {
  return FTypeProcessor->ToPointer(AValue, ARaw);
}

bool TfcxBaseUniqueValues::FindUValue(const TfcxRawValue& ARaw, TfcxCommonUV& AEntry,
                                      int& APosition) const {
  const std::span<const TfcxCommonUV> LList = SearchList();
  const int LCount = static_cast<int>(LList.size());
  // The null entry has no value to compare, so it is handled apart and the binary search starts
  // behind it.
  const bool LNullFirst = LCount > 0 && FHasNull && LList[0] == FNullValue;
  AEntry = fcxNoUV;
  if (!ARaw.Assigned) {
    // The null belongs at the front, found or not, so 0 is also the place to insert it.
    APosition = 0;
    if (!LNullFirst) return false;
    AEntry = FNullValue;
    return true;
  }
  int LLo = LNullFirst ? 1 : 0, LHi = LCount - 1;
  // Needs the searched list in value order. For 25 in null, 10, 20, 30 the search starts at 1..3,
  // looks at 20, then at 30, and ends with LLo = 3, the place between them.
  while (LLo <= LHi) {
    const int LMid = LLo + (LHi - LLo) / 2;
    const int LCompare = FTypeProcessor->CompareForInsert(LList[LMid], ARaw);
    if (LCompare == 0) {
      AEntry = LList[LMid];
      APosition = LMid;
      return true;
    }
    if (LCompare < 0)
      LLo = LMid + 1;
    else
      LHi = LMid - 1;
  }
  APosition = LLo;
  return false;
}

int TfcxBaseUniqueValues::AddUValue(TfcxCommonUV AEntry) {
  // The entry gets no Index and no ordered place here; Sort and SetIndex do that at the end of
  // loading.
  if (FCount == FCapacity) SetCapacity(FCapacity + CLoadingGrowth);
  FList.push_back(AEntry);
  return FCount++;
}

TfcxCommonUV TfcxBaseUniqueValues::InsertUValue(const TfcxRawValue& ARaw, int APosition) {
  // With an index list, APosition is a place in that list and may equal its size; otherwise it is
  // a place in FList.
  const int LLimit = FHasIndexList ? static_cast<int>(FIndexList.size()) : FCount;
  if (APosition < 0 || APosition > LLimit) fcxListError("List index out of bounds (%d)", APosition);
  const TfcxCommonUV LEntry = FTypeProcessor->NewUValue(ARaw);
  const int LOldCount = FCount;
  // The count, and with it the capacity of the registered arrays, must grow before InsertSlot is
  // called on them.
  SetCount(FCount + 1);
  int LSlot;
  if (!FHasIndexList) {
    // Opens a gap: 1, 3, 4 plus the empty last slot becomes 1, 3, 3, 4 for position 1, and the new
    // entry then overwrites the first 3.
    std::move_backward(FList.begin() + APosition, FList.begin() + LOldCount, FList.end());
    FList[APosition] = LEntry;
    // The values behind the gap have moved up by one, so their Index is renewed from the insertion
    // point on.
    for (int I = APosition; I < FCount; ++I) FTypeProcessor->SetIndex(FList[I], I);
    LSlot = APosition;
  } else {
    // With an index list the value goes to the end of FList, so no other position changes; only
    // the index list keeps the value order.
    FList[LOldCount] = LEntry;
    FTypeProcessor->SetIndex(LEntry, LOldCount);
    FIndexList.insert(FIndexList.begin() + APosition, LEntry);
    LSlot = LOldCount;
  }
  // The managers below learn of a null entry as such.
  if (!ARaw.Assigned) {
    FHasNull = true;
    FNullValue = LEntry;
  }
  // The arrays get the slot first, so that per-value data the split manager computes for the new
  // value has its place.
  for (IfcxPerValueArray* LArray : FPerValueArrays) LArray->InsertSlot(LSlot);
  FSplitManager->ValueInserted(LSlot);
  return LEntry;
}

void TfcxBaseUniqueValues::Delete(int APosition) {
  CheckPosition(APosition);
  // The slots go while the position still stands for this value in the list.
  for (IfcxPerValueArray* LArray : FPerValueArrays) LArray->DeleteSlot(APosition);
  const TfcxCommonUV LEntry = FList[APosition];
  // The null is forgotten before its entry is freed, so FNullValue does not keep naming a freed
  // entry.
  if (FHasNull && LEntry == FNullValue) {
    FHasNull = false;
    FNullValue = fcxNoUV;
  }
  FTypeProcessor->FreeUValue(LEntry);
  FList.erase(static_cast<size_t>(APosition));
  --FCount;
  // Removed by entry and not by APosition, since the two lists are ordered differently.
  if (FHasIndexList) std::erase(FIndexList, LEntry);
}

// ---- order ----

void TfcxBaseUniqueValues::ApplyOrder(std::span<const int32_t> APermutation) {
  TfcxLargeArray<TfcxCommonUV> LList;
  LList.resize(APermutation.size());
  // APermutation[I] is the old position of the value that moves to I: entries 7, 9, 8 with 2, 0, 1
  // become 8, 7, 9. When each entry equals its position, the permutation is the new list already.
  if (ListIsEntries())
    std::copy(APermutation.begin(), APermutation.end(), LList.begin());
  else
    for (size_t I = 0; I < APermutation.size(); ++I) LList[I] = FList[APermutation[I]];
  FList = std::move(LList);
  // The arrays must take the same permutation, or their slots would describe other values.
  for (IfcxPerValueArray* LArray : FPerValueArrays) LArray->Permute(APermutation);
}

// After a first load the list holds the entries in the order they were made: the null entry is
// taken out, the rest sorted where it stands, and the null entry put first.
void TfcxBaseUniqueValues::SortListInPlace() {
  // Taken out because it has no value the type processor could order.
  if (FHasNull)
    FList.erase(static_cast<size_t>(std::find(FList.begin(), FList.end(), FNullValue) - FList.begin()));
  FTypeProcessor->SortEntries({FList.data(), FList.size()});
  if (FHasNull) FList.insert(0, FNullValue);
}

bool TfcxBaseUniqueValues::ListIsEntries() const {
  if (FList.size() != static_cast<size_t>(FTypeProcessor->EntryCount())) return false;
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I] != I) return false;
  return true;
}

// The first step orders by value and needs loading to be on; the second orders by the attribute
// set as order source. True is returned only when the second step moved values, telling the caller
// to renumber. After the first step the caller renumbers in any case.
bool TfcxBaseUniqueValues::Sort(bool AFirstStep) {
  if (FCount == 0) return false;
  const uint32_t LStart = fcxGetTickCount();
  bool LResult = false;
  TfcxLargeArray<int32_t> LOrder;
  // Puts the old position of the null at the front of the new order, so both ways of sorting leave
  // it first.
  const auto LNullFirst = [&] {
    LOrder.reserve(static_cast<size_t>(FCount));
    if (FHasNull)
      LOrder.push_back(static_cast<int32_t>(
          std::find(FList.begin(), FList.end(), FNullValue) - FList.begin()));
  };
  if (AFirstStep) {
    // The list itself is about to be in value order, so a separate index has no use.
    FIndexList.clear();
    FHasIndexList = false;
    if (!FLoading) fcxRaiseError(10);
    // The index is made again should values come after the sort; its memory serves the sort.
    FUVHash.reset();
    // Sorting in place loses the old positions. That is acceptable only when no registered array
    // needs them for its own permutation.
    if (ListIsEntries() && FPerValueArrays.empty()) {
      SortListInPlace();
    } else {
      LNullFirst();
      TfcxLargeArray<TfcxCommonUV> LEntries;
      LEntries.reserve(static_cast<size_t>(FCount));
      for (int I = 0; I < FCount; ++I)
        if (!(FHasNull && FList[I] == FNullValue)) LEntries.push_back(FList[I]);
      FTypeProcessor->SortEntries({LEntries.data(), LEntries.size()});
      // Turns the sorted entries back into old positions. For the list 2, 0, 1 sorted as 0, 1, 2,
      // the table is 1, 2, 0 and so is the order. It is sized by the entry count because an entry
      // number may exceed the list size.
      TfcxLargeArray<int32_t> LPositionOf;
      LPositionOf.resize(static_cast<size_t>(FTypeProcessor->EntryCount()), -1);
      for (int I = 0; I < FCount; ++I) LPositionOf[FList[I]] = I;
      for (const TfcxCommonUV LEntry : LEntries) LOrder.push_back(LPositionOf[LEntry]);
      // Gives the memory back before ApplyOrder allocates another list of the same size.
      LEntries = {};
      ApplyOrder({LOrder.data(), LOrder.size()});
    }
    FSplitManager->SortedFirstStep();
  } else if (FOrderSourceAttributeIndex >= 0) {
    LNullFirst();
    const size_t LFirst = LOrder.size();
    // The keys are the attribute's positions, read once before sorting, so the attribute
    // dictionary must be in its final order by now.
    std::vector<int> LKeys(static_cast<size_t>(FCount));
    for (int I = 0; I < FCount; ++I) {
      LKeys[I] = FSplitManager->AttributeUVIndex(FOrderSourceAttributeIndex, I);
      if (!(FHasNull && FList[I] == FNullValue)) LOrder.push_back(I);
    }
    // Stable, so values with the same attribute entry stay in their previous order. For keys 2, 0,
    // 2 at positions 1 to 3 the order becomes 2, 1, 3; a key of -1 comes before the other keys.
    std::stable_sort(LOrder.begin() + LFirst, LOrder.end(),
                     [&](int32_t A, int32_t B) { return LKeys[A] < LKeys[B]; });
    ApplyOrder({LOrder.data(), LOrder.size()});
    LResult = true;
  }
  FField.AddSortTime(fcxGetTickCount() - LStart);
  return LResult;
}

void TfcxBaseUniqueValues::SetIndex() {
  // The Index leads from an entry to its position, for example in UVIndex and SaveToStream, so
  // this must follow each reordering. LoadFromStream numbers without telling the split manager.
  for (int I = 0; I < FCount; ++I) FTypeProcessor->SetIndex(FList[I], I);
  if (!FLoadingFromStream) FSplitManager->IndexSet();
}

void TfcxBaseUniqueValues::Recapacity() {
  // Gives up the spare room from loading, in the list as well as in the registered arrays.
  SetCapacity(FCount);
  FList.shrink_to_fit();
  FTypeProcessor->ShrinkToFit();
  FSplitManager->Recapacity();
}

// Builds a second list in value order, null first, and leaves FList as it stands. FindUValue can
// then search by value although the list is ordered otherwise, and InsertUValue needs to move no
// position.
void TfcxBaseUniqueValues::BuildIndexList() {
  std::vector<TfcxCommonUV> LEntries;
  LEntries.reserve(static_cast<size_t>(FCount));
  for (const TfcxCommonUV LEntry : FList)
    if (!(FHasNull && LEntry == FNullValue)) LEntries.push_back(LEntry);
  FTypeProcessor->SortEntries(LEntries);
  FIndexList.clear();
  if (FHasNull) FIndexList.push_back(FNullValue);
  FIndexList.insert(FIndexList.end(), LEntries.begin(), LEntries.end());
  FHasIndexList = true;
}

void TfcxBaseUniqueValues::ResetManagersAfterLoad() {
  if (FCustomCaptionManager) FCustomCaptionManager->Clear();
  if (FGroupManager) FGroupManager->ResetAfterLoad();
}

// The steps depend on their order: Sort(true) raises an error once loading is off, and the splits
// are built on sorted, numbered values. Without new values the existing order and numbers are
// kept.
void TfcxBaseUniqueValues::EndLoad(bool AFirstLoad, bool ANewValues,
                                   const std::function<void()>& ABuildSplits) {
  if (ANewValues) {
    Sort(true);
    SetIndex();
  }
  SetLoading(false);
  if (AFirstLoad) ResetManagersAfterLoad();
  if (ABuildSplits) ABuildSplits();
  Recapacity();
  // The attribute's order needs the parts of the sorted values.
  if (Sort(false)) SetIndex();
}

void TfcxBaseUniqueValues::FreeLoadingLists() {
  // Assigning an empty list releases the memory, which clear() would not have to do. From here on
  // searches run on the list itself.
  FIndexList = {};
  FHasIndexList = false;
  FTempList = {};
  FAddedUValues = false;
}

void TfcxBaseUniqueValues::RemoveLinksToDataSource() {}

void TfcxBaseUniqueValues::Clear() {
  // Groups, captions and splits refer to this dictionary's values, so they go before the values
  // do.
  SetWithGroup(false);
  SetWithCustomCaption(false);
  FSplitManager.reset();
  FUVHash.reset();
  FLoading = false;
  FList = {};
  FCount = 0;
  FHasNull = false;
  FNullValue = fcxNoUV;
  FreeLoadingLists();
  FCaptionSourceAttribute.clear();
  FOrderSourceAttribute.clear();
  FCaptionSourceAttributeIndex = FOrderSourceAttributeIndex = -1;
  // The new processor is of the same class as the old one, so a class given to the constructor
  // survives.
  FTypeProcessor = FTypeProcessor->ProcessorClass().Create(this);
  FSplitManager = std::make_unique<TfcxSplitManager>(*this);
  // Last, since SetCapacity refuses less than the count. Arrays still registered are brought to
  // zero with it.
  SetCapacity(0);
}

// ---- streams ----

void TfcxBaseUniqueValues::SaveToStream(rtl::TStream& AStream) const {
  // The order written here is the block format that LoadFromStream and AppendFromStream read:
  // count, null flag and index, values, links, captions, groups.
  AStream.WriteValue<uint32_t>(static_cast<uint32_t>(FCount));
  fcxWriteBool(AStream, FHasNull);
  // Written from the entry's Index, so the entries must be numbered before saving.
  fcxWriteInteger(AStream, FHasNull ? FTypeProcessor->GetIndex(FNullValue) : -1);
  for (const TfcxCommonUV LEntry : FList) FTypeProcessor->SaveToStream(LEntry, AStream);
  SaveLinksToStream(AStream);
  fcxWriteBool(AStream, WithCustomCaption());
  if (FCustomCaptionManager) FCustomCaptionManager->SaveToStream(AStream);
  // A group manager without groups is written as no groups, so loading the block does not switch
  // them on.
  const bool LGroups = FGroupManager && FGroupManager->GroupCount() > 0;
  fcxWriteBool(AStream, LGroups);
  if (LGroups) FGroupManager->SaveToStream(AStream);
}

namespace {

[[noreturn]] void RaiseCorrupt(const IfcxUVField& AField, const std::string& AWhat) {
  fcxRaiseError(0, {"Corrupted values of field \"" + AField.CubeFieldName() + "\": " + AWhat});
}

}  // namespace

// A count is believed only when the bytes left can hold that many values. Values that take no
// bytes (every one equal to the others) are bounded by 65,536 or, beyond that, by the bytes left,
// so that a bad count cannot make the reader allocate without limit.
TfcxBaseUniqueValues::TBlockHead TfcxBaseUniqueValues::ReadBlockHead(rtl::TStream& AStream,
                                                                     int AMajor, int AMinor,
                                                                     bool AWithNullIndex) const {
  TBlockHead LHead{};
  const uint32_t LCount = AStream.ReadValue<uint32_t>();
  const int64_t LRemaining = AStream.Remaining();
  const int64_t LWidth = FTypeProcessor->MinStreamValueSize();
  // With 400 bytes left and at least 4 bytes for each value, a count of 101 is refused.
  const int64_t LLimit = LWidth > 0 ? LRemaining / LWidth : std::max<int64_t>(LRemaining, 65536);
  if (LCount > static_cast<uint32_t>(INT32_MAX) || static_cast<int64_t>(LCount) > LLimit)
    RaiseCorrupt(FField, "count " + std::to_string(LCount) + " exceeds the data");
  LHead.Count = static_cast<int32_t>(LCount);
  LHead.HasNull = fcxReadBool(AStream);
  // Without a stored index the null is taken to be the first value.
  LHead.NullIndex = AWithNullIndex && HasNullIndex(AMajor, AMinor) ? fcxReadInteger(AStream) : 0;
  // Without a null the index becomes -1, which matches no position in the loops of the readers. A
  // block that claims a null but has no values is refused.
  if (!LHead.HasNull) {
    LHead.NullIndex = -1;
  } else if (LHead.NullIndex < 0 || LHead.NullIndex >= LHead.Count) {
    RaiseCorrupt(FField, "null index " + std::to_string(LHead.NullIndex) + " outside 0.." +
                             std::to_string(LHead.Count - 1));
  }
  return LHead;
}

void TfcxBaseUniqueValues::CommitBlock(const std::vector<TfcxCommonUV>& AEntries,
                                       const TBlockHead& AHead) {
  // Sets count and capacity together; the entries then replace the placeholder slots in stream
  // order.
  SetCount(AHead.Count);
  FList.assign(AEntries.data(), AEntries.size());
  if (AHead.HasNull) {
    FHasNull = true;
    FNullValue = FList[AHead.NullIndex];
  }
}

void TfcxBaseUniqueValues::ResetToEmpty(int AEntryCount) {
  FList.clear();
  FCount = 0;
  FHasNull = false;
  FNullValue = fcxNoUV;
  // Entries made since the caller noted AEntryCount are dropped. Captions, groups and capacity are
  // for the caller to restore.
  FTypeProcessor->TruncateEntries(AEntryCount);
}

void TfcxBaseUniqueValues::LoadFromStream(rtl::TStream& AStream, int AMajor, int AMinor) {
  if (FCount != 0) RaiseCorrupt(FField, "the dictionary already holds values");
  // The state to return to on failure. The entry count is noted rather than taken as 0, since it
  // is the processor's own count and not that of the list.
  const int LEntryCount = FTypeProcessor->EntryCount();
  const int LCapacity = FCapacity;
  const bool LCaptionsBefore = WithCustomCaption(), LGroupsBefore = WithGroup();
  FLoadingFromStream = true;
  try {
    // Up to CommitBlock only the type processor gains entries; the list, captions and groups are
    // untouched until the whole block has been read.
    const TBlockHead LHead = ReadBlockHead(AStream, AMajor, AMinor, true);
    std::vector<TfcxCommonUV> LEntries;
    LEntries.reserve(static_cast<size_t>(LHead.Count));
    for (int32_t I = 0; I < LHead.Count; ++I)
      LEntries.push_back(FTypeProcessor->LoadFromStream(AStream));
    const std::vector<int32_t> LLinks = ReadLinksFromStream(AStream, LHead.Count);
    const bool LCaptions = fcxReadBool(AStream);
    TfcxCustomCaptionManager::TBlock LCaptionBlock;
    if (LCaptions) LCaptionBlock = TfcxCustomCaptionManager::ReadBlock(AStream, LHead.Count);
    std::unique_ptr<TfcxGroupBlock> LGroups;
    if (fcxReadBool(AStream)) LGroups = TfcxCommonGroupManager::ReadBlock(AStream);

    CommitBlock(std::move(LEntries), LHead);
    LoadLinks(LLinks);
    SetWithCustomCaption(LCaptions);
    for (auto& [LPosition, LText] : LCaptionBlock)
      FCustomCaptionManager->SetCaption(LPosition, std::move(LText));
    // The entries need their Index before the groups are put in.
    SetIndex();
    if (LGroups) {
      SetWithGroup(true);
      FGroupManager->LoadBlock(*LGroups);
    }
  } catch (...) {
    // Everything brought by the attempt is undone, and captions and groups are only switched back
    // on or off as they were.
    FLoadingFromStream = false;
    ResetToEmpty(LEntryCount);
    SetWithGroup(LGroupsBefore);
    SetWithCustomCaption(LCaptionsBefore);
    SetCapacity(LCapacity);
    // The rethrow sorts the exception by type: an EfcError goes on unchanged, another
    // rtl::Exception is reported as corrupt data with the field's name.
    try {
      throw;
    } catch (const EfcError&) {
      throw;
    } catch (const rtl::Exception& E) {
      RaiseCorrupt(FField, E.what());
    }
  }
  FLoadingFromStream = false;
}

const TfcxDataTypeProcessorClass& TfcxBaseUniqueValues::AppendReadClass() const {
  // For strings the reading class follows from the field, not from this dictionary's processor,
  // which may have been chosen by the constructor's caller.
  if (FDataType != fcdt_String) return FTypeProcessor->ProcessorClass();
  return FField.LegacyTextLoad() ? TfcxStringDTP::Class() : fcxDataTypeProcessorClass(FDataType);
}

TfcxBaseUniqueValues::TAppendSnapshot TfcxBaseUniqueValues::AppendSnapshot() const {
  TAppendSnapshot LSnapshot;
  LSnapshot.Captions = WithCustomCaption();
  // Only non-empty captions are kept, by position.
  if (LSnapshot.Captions)
    for (int P = 0; P < FCount; ++P)
      if (const std::string& LText = FCustomCaptionManager->Caption(P); !LText.empty())
        LSnapshot.CaptionTexts.emplace_back(P, LText);
  LSnapshot.Groups = WithGroup();
  if (LSnapshot.Groups) {
    // The groups are kept as the bytes their own stream format gives, so restoring can use the
    // normal block reader.
    rtl::TMemoryStream LStream;
    FGroupManager->SaveToStream(LStream);
    LSnapshot.GroupBytes.assign(reinterpret_cast<const char*>(LStream.Memory()),
                                static_cast<size_t>(LStream.Size()));
  }
  return LSnapshot;
}

void TfcxBaseUniqueValues::RestoreAppendSnapshot(const TAppendSnapshot& ASnapshot) {
  // Made anew, so that captions and groups the append brought go with it.
  SetWithCustomCaption(false);
  SetWithCustomCaption(ASnapshot.Captions);
  // The texts go back by position, so the list must have the same values in the same places as
  // when the snapshot was taken.
  for (const auto& [LPosition, LText] : ASnapshot.CaptionTexts)
    FCustomCaptionManager->SetCaption(LPosition, LText);
  SetWithGroup(false);
  if (!ASnapshot.Groups) return;
  SetWithGroup(true);
  rtl::TMemoryStream LStream;
  LStream.WriteBuffer(ASnapshot.GroupBytes.data(), ASnapshot.GroupBytes.size());
  // Writing left the stream at its end; reading must start at the front.
  LStream.SetPosition(0);
  FGroupManager->LoadBlock(*TfcxCommonGroupManager::ReadBlock(LStream));
}

void TfcxBaseUniqueValues::AppendFromStream(rtl::TStream& AStream, int AMajor, int AMinor) {
  std::unique_ptr<TfcxDataTypeProcessor> LRead;
  TBlockHead LHead{};
  std::vector<int32_t> LLinks;
  bool LCaptions = false;
  TfcxCustomCaptionManager::TBlock LCaptionBlock;
  std::unique_ptr<TfcxGroupBlock> LGroups;
  // The whole block is read and checked before anything is added.
  try {
    LHead = ReadBlockHead(AStream, AMajor, AMinor, true);
    LRead = AppendReadClass().Create(this);
    for (int32_t I = 0; I < LHead.Count; ++I) LRead->LoadFromStream(AStream);
    LLinks = ReadLinksFromStream(AStream, LHead.Count);
    LCaptions = fcxReadBool(AStream);
    if (LCaptions) LCaptionBlock = TfcxCustomCaptionManager::ReadBlock(AStream, LHead.Count);
    if (fcxReadBool(AStream)) LGroups = TfcxCommonGroupManager::ReadBlock(AStream);
  } catch (const EfcError&) {
    throw;
  } catch (const rtl::Exception& E) {
    RaiseCorrupt(FField, E.what());
  }

  // Maps each block position to the entry that stands for it here. Links, captions and groups are
  // carried over through it.
  FTempList.assign(static_cast<size_t>(LHead.Count), fcxNoUV);
  // Room for the case that no value is known yet, so the arrays are not resized in the middle of
  // the append.
  SetCapacity(FCapacity + LHead.Count);
  // In these cases the list is not in value order, or must not be searched as such, so each value
  // takes the normal way through AddNewValue.
  if (FLoading || FHasIndexList || FOrderSourceAttributeIndex >= 0) {
    TfcxRawValue LRaw;
    for (int32_t I = 0; I < LHead.Count; ++I) {
      if (I == LHead.NullIndex) {
        AddNewValue(TfcxRawValue(), FTempList[I]);
      } else {
        LRead->GetRawValue(static_cast<TfcxCommonUV>(I), LRaw);
        AddNewValue(LRaw, FTempList[I]);
      }
    }
  } else {
    MergeAppended(*LRead, LHead);
  }
  AppendLinks(LLinks);
  if (LCaptions) {
    SetWithCustomCaption(true);
    // A caption comes with its block position; FTempList gives the entry and its Index the present
    // position, which later insertions may have moved.
    for (auto& [LPosition, LText] : LCaptionBlock)
      FCustomCaptionManager->SetCaption(FTypeProcessor->GetIndex(FTempList[LPosition]),
                                        std::move(LText));
  }
  if (LGroups) {
    SetWithGroup(true);
    FGroupManager->AppendBlock(*LGroups, FTempList);
  }
}

// The result of inserting the appended values one by one, in one pass: the values not found are
// sorted, made once each and merged into the list, and the registered arrays are moved once.
// Requires the list in value order (no index list, no order-source attribute) and not loading.
void TfcxBaseUniqueValues::MergeAppended(const TfcxDataTypeProcessor& ARead, const TBlockHead& AHead) {
  std::vector<TfcxCommonUV> LMissing;  // block positions, which are the entries of ARead
  bool LNewNull = false;
  TfcxRawValue LRaw;
  for (int32_t I = 0; I < AHead.Count; ++I) {
    if (I == AHead.NullIndex) {
      // A null already here is reused; a new one is only noted, as it is placed ahead of the
      // merge.
      if (FHasNull)
        FTempList[I] = FNullValue;
      else
        LNewNull = true;
      continue;
    }
    ARead.GetRawValue(static_cast<TfcxCommonUV>(I), LRaw);
    int LPosition;
    // A value already present fills its FTempList place at once; a missing one leaves fcxNoUV
    // there until its entry is made.
    if (!FindUValue(LRaw, FTempList[I], LPosition)) LMissing.push_back(static_cast<TfcxCommonUV>(I));
  }
  // All values were known, so FTempList is complete and no position has to move.
  if (LMissing.empty() && !LNewNull) return;

  // Values that are equal here (e.g. differing only in case) share one new entry.
  ARead.SortEntries(LMissing);
  std::vector<TfcxCommonUV> LMade;
  for (size_t K = 0; K < LMissing.size(); ++K) {
    // Sorting made equal values neighbours. The previous place in FTempList is filled even if it
    // was a duplicate itself, so a run of any length shares one entry.
    if (K > 0 && ARead.Compare(LMissing[K - 1], LMissing[K]) == 0) {
      FTempList[LMissing[K]] = FTempList[LMissing[K - 1]];
      continue;
    }
    ARead.GetRawValue(LMissing[K], LRaw);
    LMade.push_back(FTypeProcessor->NewUValue(LRaw));
    FTempList[LMissing[K]] = LMade.back();
  }
  TfcxCommonUV LNullEntry = fcxNoUV;
  if (LNewNull) {
    LNullEntry = FTypeProcessor->NewUValue(TfcxRawValue());
    FTempList[AHead.NullIndex] = LNullEntry;
  }

  const size_t LTotal = FList.size() + LMade.size() + (LNewNull ? 1 : 0);
  TfcxLargeArray<TfcxCommonUV> LList;
  std::vector<int32_t> LOrder;  // old position of each new position, -1 for a new value
  LList.reserve(LTotal);
  LOrder.reserve(LTotal);
  int32_t I = 0;
  const int32_t LOld = FCount;
  // The null takes position 0: a new one pushes the old values back, an existing one is copied and
  // counted as handled.
  if (LNewNull) {
    LList.push_back(LNullEntry);
    LOrder.push_back(-1);
  } else if (FHasNull && LOld > 0 && FList[0] == FNullValue) {
    LList.push_back(FList[0]);
    LOrder.push_back(I++);
  }
  // Merges two sorted lists. Old values 10, 30 with new 20, 40 give the order 0, -1, 1, -1. An old
  // and a new value are not equal here, since FindUValue would have found the old one.
  for (size_t K = 0; I < LOld || K < LMade.size();) {
    if (K == LMade.size() || (I < LOld && FTypeProcessor->Compare(FList[I], LMade[K]) < 0)) {
      LList.push_back(FList[I]);
      LOrder.push_back(I++);
    } else {
      LList.push_back(LMade[K++]);
      LOrder.push_back(-1);
    }
  }
  // Raises the count and, if needed, the arrays' capacity before Permute uses the longer order;
  // the list it extends is then replaced.
  SetCount(static_cast<int>(LTotal));
  FList = std::move(LList);
  if (LNewNull) {
    FHasNull = true;
    FNullValue = LNullEntry;
  }
  for (int P = 0; P < FCount; ++P) FTypeProcessor->SetIndex(FList[P], P);
  // The -1 places in the order tell the arrays which slots belong to new values.
  for (IfcxPerValueArray* LArray : FPerValueArrays) LArray->Permute(LOrder);
  // Told only now, when all positions are final and numbered and the arrays have their slots.
  for (int P = 0; P < FCount; ++P)
    if (LOrder[P] < 0) FSplitManager->ValueInserted(P);
  FAddedUValues = true;
}

void TfcxBaseUniqueValues::LoadFromOldStream(rtl::TStream& AStream, int AMajor, int AMinor) {
  if (FCount != 0) RaiseCorrupt(FField, "the dictionary already holds values");
  const int LEntryCount = FTypeProcessor->EntryCount();
  const int LCapacity = FCapacity;
  const bool LCaptionsBefore = WithCustomCaption();
  // Blocks of version 1.1 carry no captions, while those of 1.2 or 2.1 do.
  const bool LCaptions = !(AMajor < 2 && AMinor == 1);
  try {
    const TBlockHead LHead = ReadBlockHead(AStream, AMajor, AMinor, false);
    std::vector<TfcxCommonUV> LEntries;
    LEntries.reserve(static_cast<size_t>(LHead.Count));
    TfcxCustomCaptionManager::TBlock LCaptionBlock;
    for (int32_t I = 0; I < LHead.Count; ++I) {
      // A record is the value, then its variant, then its caption text where the version has one.
      // Each part must be read, even an empty caption, or the next record starts at the wrong
      // byte.
      const TfcxCommonUV LEntry = FTypeProcessor->LoadFromOldStream(AStream);
      LEntries.push_back(LEntry);
      // The null, which can only be the first record here, has no variant stored.
      if (!(I == 0 && LHead.HasNull))
        FTypeProcessor->SetVariantValue(LEntry, fcxReadVariant(AStream, FVarType));
      if (LCaptions) {
        std::string LText = fcxReadAnsiString(AStream);
        if (!LText.empty()) LCaptionBlock.emplace_back(I, std::move(LText));
      }
    }
    CommitBlock(std::move(LEntries), LHead);
    SetWithCustomCaption(LCaptions);
    for (auto& [LPosition, LText] : LCaptionBlock)
      FCustomCaptionManager->SetCaption(LPosition, std::move(LText));
    // FLoadingFromStream is not set here, so unlike in LoadFromStream the split manager is told of
    // the numbering.
    SetIndex();
  } catch (...) {
    // An old block has no groups, so only values, captions and capacity have to be put back.
    ResetToEmpty(LEntryCount);
    SetWithCustomCaption(LCaptionsBefore);
    SetCapacity(LCapacity);
    try {
      throw;
    } catch (const EfcError&) {
      throw;
    } catch (const rtl::Exception& E) {
      RaiseCorrupt(FField, E.what());
    }
  }
}

// This class has no links, so it writes nothing between the values and the caption flag. A class
// that does write them must read back exactly as many bytes, since the flag follows directly.
void TfcxBaseUniqueValues::SaveLinksToStream(rtl::TStream&) const {}

std::vector<int32_t> TfcxBaseUniqueValues::ReadLinksFromStream(rtl::TStream&, int) { return {}; }

void TfcxBaseUniqueValues::LoadLinks(const std::vector<int32_t>&) {}

void TfcxBaseUniqueValues::AppendLinks(const std::vector<int32_t>&) {}

// ---- per-value arrays ----

void TfcxBaseUniqueValues::RegisterPerValueArray(IfcxPerValueArray& AArray) {
  // A second registration must not count, or each insertion and permutation would be applied to
  // the array twice.
  if (std::find(FPerValueArrays.begin(), FPerValueArrays.end(), &AArray) != FPerValueArrays.end())
    return;
  FPerValueArrays.push_back(&AArray);
  // The array is sized at once, so it has a slot for each value already present.
  AArray.SetCapacity(FCapacity);
}

void TfcxBaseUniqueValues::UnregisterPerValueArray(IfcxPerValueArray& AArray) {
  // Only a pointer is kept, so an array must be unregistered before it is destroyed. Removing one
  // that is not registered does nothing.
  std::erase(FPerValueArrays, &AArray);
}
