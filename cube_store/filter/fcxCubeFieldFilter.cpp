/*
 * Keeps which values of one cube field and its sub-fields are let through, and tells whether a
 * record passes. A set bit stands for a value filtered out and an empty bit array for no value
 * filtered out; in single mode one index takes the place of the bits. The setters work inside a
 * bracket that notifies the filter manager when it closes. An array reports when it starts or
 * stops filtering, and that count climbs through the master filters to the TfcxUVFilter. Saved
 * states let a transaction undo changes, and the XML methods store and reload the filtered values.
 */
#include "cube_store/filter/fcxCubeFieldFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "cube_store/base/fcxEnum.h"
#include "cube_store/base/fcxError.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxStdPathDTP.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/base/rtlExceptions.h"
#include "platform/xml/rpXML.h"

namespace {

// Bytes for ACount bits, with at least one byte even for no values: 7 values take 1 byte, 8 take
// 2. The result is never 0, so bits that were created cannot be mistaken for the empty array that
// lets everything through.
size_t BitBytes(int ACount) { return static_cast<size_t>(std::max(ACount, 0) / 8 + 1); }

const TfcxBaseUniqueValues* ValuesOf(const TfcxCommonField* AField) {
  const auto* LField = dynamic_cast<const TfcxCommonUVField*>(AField);
  return LField != nullptr ? LField->UniqueValues() : nullptr;
}

// The part processor of a date or time part field, or nullptr.
const TfcxCommonStdPathDTP* PartOf(const TfcxCommonField* AField) {
  const auto* LField = dynamic_cast<const TfcxCommonStdPathField*>(AField);
  if (LField == nullptr) return nullptr;
  return dynamic_cast<const TfcxCommonStdPathDTP*>(&LField->StdPathUniqueValues().PathProcessor());
}

// The dictionary is tested first, then the date or time part. A field with neither gets the base
// array, whose UVCount of 0 makes SetFilter turn down any index.
std::unique_ptr<TfcxNewFilterArray> MakeArray(TfcxCubeFieldFilter* AOwner,
                                              const TfcxCommonField* AField) {
  if (ValuesOf(AField) != nullptr) return std::make_unique<TfcxNewUVFilterArray>(AOwner);
  if (PartOf(AField) != nullptr) return std::make_unique<TfcxNewStdSplitFilterArray>(AOwner);
  return std::make_unique<TfcxNewFilterArray>(AOwner);
}

}  // namespace

// ---- TfcxNewFilterArray ----

TfcxNewFilterArray::TfcxNewFilterArray(TfcxCubeFieldFilter* ACubeFieldFilter)
    : FCubeFieldFilter(ACubeFieldFilter) {}

TfcxNewFilterArray::~TfcxNewFilterArray() = default;

int TfcxNewFilterArray::UVCount() const { return 0; }
int TfcxNewFilterArray::IndexOfValue(const rtl::Variant&) const { return -1; }
rtl::Variant TfcxNewFilterArray::ValueAt(int) const { return {}; }
bool TfcxNewFilterArray::IsNullAt(int) const { return false; }

// In set mode an index without a bit passes, be it negative or past the end of the bits, so
// callers that need a real value must check the range themselves.
bool TfcxNewFilterArray::GetFilter(int AIndex) const {
  if (FUVFilterType == uvft_Single) return AIndex == FUVSingleIndex;
  if (FBits.empty() || AIndex < 0 || static_cast<size_t>(AIndex) >= FBits.size() * 8) return true;
  return !BitSet(AIndex);
}

// The record is turned into the index of its value in this field, and that index is tested. The
// lookup is left out when neither bits nor a single index could reject the record.
bool TfcxNewFilterArray::RecordPasses(int ARecIndex) {
  FOwnResult = true;
  if (!FBits.empty() || FUVFilterType == uvft_Single) {
    const TfcxCommonField& LField = *FCubeFieldFilter->Field();
    FOwnResult = GetFilter(LField.Cube()->SourceHolder().GetUniqueValueIndex(ARecIndex, LField));
  }
  return FOwnResult;
}

void TfcxNewFilterArray::FreeArrays() { FBits.clear(); }

// Reports to the owner only when the count leaves or reaches zero. Going 0 to 3 adds one filtered
// field, 3 to 5 reports nothing, and 5 to 0 takes the field off again. Writing FFilteredCount
// directly would leave the counts of the master filters wrong.
void TfcxNewFilterArray::SetFilteredCount(int AValue) {
  const bool LWas = FFilteredCount != 0;
  FFilteredCount = AValue;
  const bool LIs = FFilteredCount != 0;
  if (LWas != LIs) FCubeFieldFilter->ChangeFilteredFields(LIs ? 1 : -1);
}

void TfcxNewFilterArray::CreateBits(uint8_t AFill) { FBits.assign(BitBytes(UVCount()), AFill); }

// Tracking begins with every value available. Turning it off also gives the memory back, after
// which Available answers true for any index.
void TfcxNewFilterArray::SetTracking(bool AValue) {
  FTracking = AValue;
  FAvailablePending = false;
  if (AValue) {
    FAvailable.assign(BitBytes(UVCount()), 0xFF);
    FAvailableCount = UVCount();
  } else {
    FAvailable.clear();
    FAvailable.shrink_to_fit();
    FAvailableCount = 0;
  }
}

// Sets the starting point for a new round of marks: all values available, or none, with
// MarkAvailable then adding those that are met. A pending request is dropped because these marks
// replace it.
void TfcxNewFilterArray::ResetAvailability(bool AAll) {
  FOwnResult = true;
  FAvailablePending = false;
  if (!FTracking) return;
  FAvailable.assign(BitBytes(UVCount()), AAll ? 0xFF : 0x00);
  FAvailableCount = AAll ? UVCount() : 0;
}

void TfcxNewFilterArray::MarkAvailable(int AIndex) {
  if (!FTracking || AIndex < 0 || AIndex >= UVCount()) return;
  uint8_t& LByte = FAvailable[static_cast<size_t>(AIndex) >> 3];
  const uint8_t LBit = static_cast<uint8_t>(1u << (AIndex & 7));
  // A value met in many records is counted once, which keeps FAvailableCount equal to the number
  // of values marked.
  if (LByte & LBit) return;
  LByte |= LBit;
  ++FAvailableCount;
}

bool TfcxNewFilterArray::Available(int AIndex) const {
  if (!FTracking) return true;
  // Availability is worked out late, on the first question after it became pending, so this read
  // can set off the owner's whole computation.
  if (FAvailablePending) FCubeFieldFilter->UVFilter()->ResolveAvailability(*FCubeFieldFilter);
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FAvailable.size() * 8) return false;
  return (FAvailable[static_cast<size_t>(AIndex) >> 3] >> (AIndex & 7)) & 1;
}

void TfcxNewFilterArray::SaveState() {
  FHasSaved = true;
  FSavedBits.clear();
  // Bits are copied only for a set filter that holds something back. A single filter is fully
  // described by its index and type, and an unfiltered set by having no bits.
  if (FUVFilterType != uvft_Single && FFilteredCount > 0) FSavedBits = FBits;
  FSavedFilteredCount = FFilteredCount;
  FSavedSingleIndex = FUVSingleIndex;
  FSavedType = FUVFilterType;
}

void TfcxNewFilterArray::DropSavedState() {
  FRanges.Clear();
  FHasSaved = false;
  FSavedBits.clear();
  FSavedBits.shrink_to_fit();
}

bool TfcxNewFilterArray::CommitState() {
  DropSavedState();
  return true;
}

// Without a saved state nothing changes, so a second call does no harm. The count goes through
// SetFilteredCount, which corrects the master filters when the field becomes filtered or
// unfiltered by the restore. The saved bits are moved, not copied, since the state is dropped
// right after.
void TfcxNewFilterArray::RestoreState() {
  if (!FHasSaved) return;
  FBits = std::move(FSavedBits);
  FUVSingleIndex = FSavedSingleIndex;
  FUVFilterType = FSavedType;
  SetFilteredCount(FSavedFilteredCount);
  DropSavedState();
}

void TfcxNewFilterArray::ResetFilter() {
  // A reset lets every value through, a single filter's too: the manager counts every record as
  // passing afterwards without testing them.
  if (FUVFilterType == uvft_Single) {
    FUVFilterType = uvft_Set;
    FUVSingleIndex = -1;
  }
  FRanges.Clear();
  FreeArrays();
  SetFilteredCount(0);
}

// ---- TfcxNewUVFilterArray ----

namespace {
// May be called only for an array whose field has a dictionary, as the result of ValuesOf is
// dereferenced untested. MakeArray ensures this by choosing TfcxNewUVFilterArray for such fields
// alone.
const TfcxBaseUniqueValues& Dictionary(const TfcxNewFilterArray& AArray) {
  return *ValuesOf(AArray.CubeFieldFilter()->Field());
}
}  // namespace

int TfcxNewUVFilterArray::UVCount() const { return Dictionary(*this).Count(); }

int TfcxNewUVFilterArray::IndexOfValue(const rtl::Variant& AValue) const {
  return Dictionary(*this).UVIndex(AValue);
}

rtl::Variant TfcxNewUVFilterArray::ValueAt(int AIndex) const {
  return Dictionary(*this).ValueAsVariantByIndex(AIndex);
}

bool TfcxNewUVFilterArray::IsNullAt(int AIndex) const { return Dictionary(*this).IsNull(AIndex); }

// ---- TfcxNewStdSplitFilterArray ----

namespace {
// Needs a field with a part processor, the condition under which MakeArray chooses
// TfcxNewStdSplitFilterArray.
const TfcxCommonStdPathDTP& Part(const TfcxNewFilterArray& AArray) {
  return *PartOf(AArray.CubeFieldFilter()->Field());
}
}  // namespace

int TfcxNewStdSplitFilterArray::UVCount() const { return Part(*this).CountUV(); }

int TfcxNewStdSplitFilterArray::IndexOfValue(const rtl::Variant& AValue) const {
  // A value the part cannot look up counts as not found, so GetFilterByValue and SetFilterByValue
  // meet the same -1 as for a missing value instead of an exception.
  try {
    return Part(*this).GetUVIndex(AValue);
  } catch (const rtl::Exception&) {
    return -1;
  }
}

rtl::Variant TfcxNewStdSplitFilterArray::ValueAt(int AIndex) const {
  const TfcxCommonStdPathDTP& LPart = Part(*this);
  // Kept null so that the null tests of a range find the part's null value.
  if (LPart.GetIsNullAtIndex(AIndex)) return rtl::Variant::Null();
  return rtl::Variant(static_cast<int32_t>(LPart.GetValueAtIndex(AIndex)));
}

bool TfcxNewStdSplitFilterArray::IsNullAt(int AIndex) const {
  return Part(*this).GetIsNullAtIndex(AIndex);
}

// ---- TfcxCubeFieldFilter ----

// Opens a manager change bracket and closes it, as TfcxStopChangeGuard does, with the set of
// value changes or with the set given.
class TfcxCubeFieldFilter::TBracket {
 public:
  // Whether the change is reported for an active or a non-active filter is settled here, when the
  // bracket opens, not when it closes.
  explicit TBracket(const TfcxCubeFieldFilter& AOwner)
      : TBracket(AOwner, {AOwner.FUVFilter->Active() ? chf_ActivedFilterChanged
                                                     : chf_NonActivedFilterChanged}) {}
  TBracket(const TfcxCubeFieldFilter& AOwner, TfcxChangesInFilters AChanges)
      : FOwner(AOwner), FChanges(AChanges) {
    FOwner.Manager().StartChange();
  }
  TBracket(const TBracket&) = delete;
  TBracket& operator=(const TBracket&) = delete;

 private:
  // Both members are read by the guard's function while the bracket is being destroyed. They must
  // stay declared before the guard, because members are destroyed in reverse order.
  const TfcxCubeFieldFilter& FOwner;
  TfcxChangesInFilters FChanges;
  TfcxStopChangeGuard<std::function<void()>> FGuard{[this] { FOwner.CloseBracket(FChanges); }};
};

TfcxCubeFieldFilter::TfcxCubeFieldFilter(TfcxUVFilter* AUVFilter, TfcxCommonField* AField,
                                         TfcxCubeFieldFilter* AMasterCubeFieldFilter)
    : FUVFilter(AUVFilter),
      FMasterCubeFieldFilter(AMasterCubeFieldFilter),
      FField(AField),
      FCubeFieldFilters(std::make_unique<TfcxCubeFieldFilters>()) {
  // FField is already set at this point, and SetTracking needs it: it sizes the marks with
  // UVCount, which finds the values through the owner's field.
  FArray = MakeArray(this, AField);
  FArray->SetTracking(Manager().OnlyAvailableSupport());
  MakeSubFilters();
}

TfcxCubeFieldFilter::~TfcxCubeFieldFilter() = default;

TfcxFilterManager& TfcxCubeFieldFilter::Manager() const { return *FUVFilter->FilterManager(); }

// Adds one filter per sub-field at the sub-field's own index. The constructor called here does the
// same for the next level down, so the whole tree is built, each filter with this one as its
// master.
void TfcxCubeFieldFilter::MakeSubFilters() {
  TfcxAttributeFields* LSubFields = FField->Fields();
  if (LSubFields == nullptr) return;
  for (int I = 0; I < LSubFields->Count(); ++I)
    FCubeFieldFilters->Add(
        std::make_unique<TfcxCubeFieldFilter>(FUVFilter, LSubFields->GetItem(I), this));
}

// FFilteredFieldCount covers this field and everything below it. When a sub-field starts
// filtering, 1 is added to its own count, to that of each master above it and finally to the
// TfcxUVFilter.
void TfcxCubeFieldFilter::ChangeFilteredFields(int ADelta) {
  if (ADelta == 0) return;
  FFilteredFieldCount += ADelta;
  if (FMasterCubeFieldFilter != nullptr)
    FMasterCubeFieldFilter->ChangeFilteredFields(ADelta);
  else
    FUVFilter->ChangeFilteredFields(ADelta);
}

// A value the field does not have is reported as not passing, unlike an unknown index in
// GetFilter.
bool TfcxCubeFieldFilter::GetFilterByValue(const rtl::Variant& AUVVarValue) const {
  const int LIndex = FArray->IndexOfValue(AUVVarValue);
  return LIndex >= 0 && LIndex < UVCount() && GetFilter(LIndex);
}

// Lets one value through or filters it out. In set mode it flips a bit and keeps the count in
// step; in single mode it moves the single index. A call that changes nothing returns before a
// bracket is opened.
void TfcxCubeFieldFilter::SetFilter(int AUVIndex, bool AValue) {
  TfcxNewFilterArray& A = *FArray;
  // Indexes outside the field have no bit to change.
  if (AUVIndex < 0 || AUVIndex >= A.UVCount()) return;
  // Bits are made on the first value filtered out, all zero, so the other values still pass.
  if (A.FUVFilterType == uvft_Set && A.FBits.empty() && !AValue) A.CreateBits(0);
  // Values added since the bits were made start as let through.
  if (!A.FBits.empty() && static_cast<size_t>(AUVIndex) >= A.FBits.size() * 8)
    A.FBits.resize(BitBytes(AUVIndex + 1), 0);
  if (AValue == GetFilter(AUVIndex)) return;
  // The single value cannot be switched off, only replaced by letting another one through.
  if (A.FUVFilterType == uvft_Single && (AUVIndex == A.FUVSingleIndex || !AValue)) return;
  TBracket LBracket(*this);
  if (A.FUVFilterType == uvft_Single) {
    A.FUVSingleIndex = AUVIndex;
    return;
  }
  // Bits are sure to exist here: they were made above for a value to filter out, and a value to
  // let through was found filtered by its bit. Index 10 lies in byte 1 under the mask 4.
  uint8_t& LByte = A.FBits[static_cast<size_t>(AUVIndex) >> 3];
  const uint8_t LBit = static_cast<uint8_t>(1u << (AUVIndex & 7));
  if (AValue) {
    LByte &= static_cast<uint8_t>(~LBit);
    A.SetFilteredCount(A.FFilteredCount - 1);
    // With nothing filtered out the bits go, back to the form in which an empty array lets all
    // values through.
    if (A.FFilteredCount == 0) A.FreeArrays();
  } else {
    LByte |= LBit;
    A.SetFilteredCount(A.FFilteredCount + 1);
  }
}

void TfcxCubeFieldFilter::SetFilterByValue(const rtl::Variant& AUVVarValue, bool AValue) {
  const int LIndex = FArray->IndexOfValue(AUVVarValue);
  if (LIndex >= 0 && LIndex < UVCount()) SetFilter(LIndex, AValue);
}

void TfcxCubeFieldFilter::SetAllFilter() {
  TfcxNewFilterArray& A = *FArray;
  if (A.FUVFilterType == uvft_Single) return;
  A.FRanges.Clear();
  TBracket LBracket(*this);
  A.FreeArrays();
  A.SetFilteredCount(0);
}

void TfcxCubeFieldFilter::SetNoneFilter() {
  TfcxNewFilterArray& A = *FArray;
  if (A.FUVFilterType == uvft_Single) return;
  TBracket LBracket(*this);
  A.CreateBits(0xFF);
  A.SetFilteredCount(A.UVCount());
}

// Swaps the values let through with those filtered out; a single filter is left alone. With 10
// values of which 3 are filtered out, 7 are afterwards.
void TfcxCubeFieldFilter::InverseFilter() {
  TfcxNewFilterArray& A = *FArray;
  if (A.FUVFilterType == uvft_Single) return;
  TBracket LBracket(*this);
  const int LCount = A.UVCount();
  // Nothing passes, so the inverse is no filter at all and the bits can go.
  if (A.FFilteredCount >= LCount) {
    A.FreeArrays();
    A.SetFilteredCount(0);
    return;
  }
  // No bits means everything passes, so the inverse starts from all bits set.
  if (A.FBits.empty())
    A.CreateBits(0xFF);
  else
    for (uint8_t& LByte : A.FBits) LByte = static_cast<uint8_t>(~LByte);
  A.SetFilteredCount(LCount - A.FFilteredCount);
  if (A.FFilteredCount == 0) A.FreeArrays();
}

// Tests each value of the field against the ranges and sets its filter to the result, replacing
// what was set before. The outer bracket stays open around the ones SetFilter opens for each
// changed value.
void TfcxCubeFieldFilter::SetRangeFilter(const TfcxRanges& ARange) {
  TfcxNewFilterArray& A = *FArray;
  if (A.FUVFilterType == uvft_Single) return;
  A.FRanges.Assign(ARange);
  TBracket LBracket(*this);
  const int LCount = A.UVCount();
  for (int I = 0; I < LCount; ++I) SetFilter(I, ARange.Match(A.ValueAt(I)));
}

void TfcxCubeFieldFilter::SetUVFilterType(TfcxUVFilterType AValue) {
  TfcxNewFilterArray& A = *FArray;
  if (AValue == A.FUVFilterType || AValue == uvft_None) return;
  // The records that pass change too, so the slices recompute rather than only redraw.
  TBracket LBracket(*this, {chf_UVFilterTypeChanged, FUVFilter->Active()
                                                         ? chf_ActivedFilterChanged
                                                         : chf_NonActivedFilterChanged});
  if (AValue == uvft_Single) {
    // Single mode starts on the first value that passes: with values 0 and 1 filtered out it is 2.
    // The search reads the bits, so it has to come before FreeArrays.
    if (A.FFilteredCount > 0) {
      const int LCount = A.UVCount();
      for (int I = 0; I < LCount; ++I)
        if (A.GetFilter(I)) {
          A.FUVSingleIndex = I;
          break;
        }
    } else {
      A.FUVSingleIndex = 0;
    }
    A.FreeArrays();
    // In single mode the count is a mark, not a number of values. Being above zero it makes the
    // field count as filtered and makes RecordPasses test the array.
    A.SetFilteredCount(1);
    A.FUVFilterType = uvft_Single;
  } else {
    // The bits were freed on entering single mode, so the set starts with every value let through;
    // the earlier selection does not come back.
    A.FUVFilterType = uvft_Set;
    A.SetFilteredCount(0);
    A.FUVSingleIndex = -1;
  }
}

void TfcxCubeFieldFilter::SetUVSingleIndex(int AValue) {
  if (FArray->FUVFilterType == uvft_Single) {
    SetFilter(AValue, true);
    return;
  }
  // The outer bracket names no change of its own; SetNoneFilter and SetFilter report theirs.
  // Everything is filtered out first, because the other order would wipe the chosen value again.
  TBracket LBracket(*this, {});
  SetNoneFilter();
  SetFilter(AValue, true);
}

// Leaves just the members of one group let through. A member is known by its order in the group,
// which the field turns into the value index that SetFilter takes.
void TfcxCubeFieldFilter::SetGroupSingleIndex(int AGroupIndex) {
  if (FArray->FUVFilterType == uvft_Single) return;
  TBracket LBracket(*this);
  SetNoneFilter();
  for (int O = 0; O < FField->GetGroupUVCount(AGroupIndex); ++O)
    SetFilter(FField->GetGroupUVIndexByOrder(AGroupIndex, O), true);
}

TfcxCheckState TfcxCubeFieldFilter::GetStateOfGroup(int AGroupIndex) const {
  const int LCount = FField->GetGroupUVCount(AGroupIndex);
  int LPassing = 0;
  for (int O = 0; O < LCount; ++O)
    if (GetFilter(FField->GetGroupUVIndexByOrder(AGroupIndex, O))) ++LPassing;
  // Tested first so that a group without members is unchecked, though 0 also equals its count.
  // With 2 of 3 members passing the group is grayed.
  if (LPassing == 0) return csUnchecked;
  return LPassing == LCount ? csChecked : csGrayed;
}

void TfcxCubeFieldFilter::SetStateOfGroup(int AGroupIndex, TfcxCheckState AValue) {
  // Grayed only describes a mixed group; it does not say which members should pass, so it changes
  // nothing.
  if (AValue == csGrayed) return;
  TBracket LBracket(*this);
  for (int O = 0; O < FField->GetGroupUVCount(AGroupIndex); ++O)
    SetFilter(FField->GetGroupUVIndexByOrder(AGroupIndex, O), AValue == csChecked);
}

bool TfcxCubeFieldFilter::GetAvailable(int AUVIndex) const { return FArray->Available(AUVIndex); }

int TfcxCubeFieldFilter::UVAvailableCount() const {
  if (!Manager().OnlyAvailableSupport() || !FArray->FTracking) return UVCount();
  // The count is stale while a request is pending, so it is brought up to date before it is read.
  if (FArray->FAvailablePending) FUVFilter->ResolveAvailability(*this);
  return FArray->FAvailableCount;
}

// Fills the tree with groups, their members and then the ungrouped values, or with a flat list
// when the field has no groups. The meaning of Data follows the Tag: a group index under 512, an
// order within the group under 768, an order among the ungrouped values under 1024, and a value
// index under 256. AShowAvailable applies to the flat list.
void TfcxCubeFieldFilter::BuildUVTree(TfcxTree<int>& ATree, bool AShowAvailable) const {
  ATree.Clear();
  const int LGroups = FField->GroupCount();
  if (LGroups > 0) {
    for (int G = 0; G < LGroups; ++G) {
      auto* LGroup = ATree.AddChild(nullptr);
      LGroup->Data = G;
      LGroup->Tag = 512;
      for (int O = 0; O < FField->GetGroupUVCount(G); ++O) {
        auto* LMember = ATree.AddChild(LGroup);
        LMember->Data = O;
        LMember->Tag = 768;
      }
    }
    for (int O = 0; O < FField->NonGroupUVCount(); ++O) {
      auto* LNode = ATree.AddChild(nullptr);
      LNode->Data = O;
      LNode->Tag = 1024;
    }
    return;
  }
  const int LCount = UVCount();
  for (int I = 0; I < LCount; ++I) {
    if (AShowAvailable && !GetAvailable(I)) continue;
    auto* LNode = ATree.AddChild(nullptr);
    LNode->Data = I;
    LNode->Tag = 256;
  }
}

// Opens a transaction for this field alone. It raises an error if one is already open, before any
// state is saved. Only the field's own array is saved, not those of the sub-fields.
void TfcxCubeFieldFilter::BeginUpdateField() {
  TfcxFilterManager& LManager = Manager();
  if (LManager.FUpdating) fcxRaiseError(15);
  LManager.OpenTransaction(this);
  FArray->SaveState();
}

bool TfcxCubeFieldFilter::EndUpdateField() {
  TfcxFilterManager& LManager = Manager();
  // Another transaction's saved states are not this field's to settle.
  if (!LManager.FUpdating || LManager.FUpdatingField != this) return false;
  FArray->DropSavedState();
  LManager.CommitTransaction();
  return true;
}

void TfcxCubeFieldFilter::RollBackField() {
  TfcxFilterManager& LManager = Manager();
  if (!LManager.FUpdating || LManager.FUpdatingField != this) return;
  // The restore is handed to the manager, which runs it as part of ending the transaction. It
  // covers the same single array that BeginUpdateField saved.
  LManager.RollBackTransaction([this] { FArray->RestoreState(); });
}

void TfcxCubeFieldFilter::CloseBracket(TfcxChangesInFilters AChanges) const {
  // An array with a saved state is restored by the open transaction's rollback.
  Manager().CloseBracket(AChanges, FArray->FHasSaved);
}

// A record must pass the field's own array and all filtered sub-fields; the first refusal decides.
// Arrays and sub-filters that hold nothing back are skipped without looking up the record's value.
bool TfcxCubeFieldFilter::RecordPasses(int ARecIndex) {
  if (FArray->FFilteredCount > 0 && !FArray->RecordPasses(ARecIndex)) return false;
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters)
    if (LSub->HasFilteredValues() && !LSub->RecordPasses(ARecIndex)) return false;
  return true;
}

void TfcxCubeFieldFilter::SaveState() {
  FArray->SaveState();
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters) LSub->SaveState();
}

// Goes down the tree and stops at the first array that refuses, so the filters after it keep their
// saved state.
bool TfcxCubeFieldFilter::CommitState() {
  if (!FArray->CommitState()) return false;
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters)
    if (!LSub->CommitState()) return false;
  return true;
}

void TfcxCubeFieldFilter::RestoreState() {
  FArray->RestoreState();
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters) LSub->RestoreState();
}

void TfcxCubeFieldFilter::ResetFilter() {
  FArray->ResetFilter();
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters) LSub->ResetFilter();
}

// ---- structure ----

void TfcxCubeFieldFilter::RebuildSubFilters() {
  // The own array alone decides the count from here on.
  const int LOwn = FArray->FFilteredCount != 0 ? 1 : 0;
  // Takes the old sub-filters' share out of all counts above before they are destroyed, as their
  // destructor does not. With the field and two sub-fields filtered the count is 3 and the change
  // is -2. The new sub-filters start unfiltered and add nothing.
  ChangeFilteredFields(LOwn - FFilteredFieldCount);
  FCubeFieldFilters = std::make_unique<TfcxCubeFieldFilters>();
  MakeSubFilters();
}

// The sub-field must already be in the field's list, since the new filter is made from the one at
// ASplitIndex. Positions that do not exist yet are ignored.
void TfcxCubeFieldFilter::InsertSubFilter(int ASplitIndex) {
  TfcxAttributeFields* LSubFields = FField->Fields();
  if (LSubFields == nullptr || ASplitIndex < 0 || ASplitIndex >= LSubFields->Count() ||
      ASplitIndex > FCubeFieldFilters->Count())
    return;
  FCubeFieldFilters->Insert(ASplitIndex, std::make_unique<TfcxCubeFieldFilter>(
                                             FUVFilter, LSubFields->GetItem(ASplitIndex), this));
}

void TfcxCubeFieldFilter::DeleteSubFilter(int ASplitIndex) {
  if (ASplitIndex < 0 || ASplitIndex >= FCubeFieldFilters->Count()) return;
  // The count has to be read and withdrawn while the sub-filter still exists.
  ChangeFilteredFields(-FCubeFieldFilters->GetItem(ASplitIndex)->FFilteredFieldCount);
  FCubeFieldFilters->Delete(ASplitIndex);
}

// Searches this field first and then each sub-filter's tree in turn. Fields are compared by
// address, so an equally named field of another cube is not found.
TfcxCubeFieldFilter* TfcxCubeFieldFilter::Find(const TfcxCommonField* AField) {
  if (FField == AField) return this;
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters)
    if (TfcxCubeFieldFilter* LFound = LSub->Find(AField)) return LFound;
  return nullptr;
}

void TfcxCubeFieldFilter::SetTracking(bool AValue) {
  FArray->SetTracking(AValue);
  for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters) LSub->SetTracking(AValue);
}

// ---- XML ----

const char* TfcxCubeFieldFilter::XMLTypeOf(const TfcxCommonField& AField) {
  if (dynamic_cast<const TfcxCommonDatePathField*>(&AField) != nullptr) return "datepathfield";
  if (dynamic_cast<const TfcxCommonTimePathField*>(&AField) != nullptr) return "timepathfield";
  return "uvfield";
}

void TfcxCubeFieldFilter::SaveToXML(TrpXMLItem& AItem) const {
  const bool LStoreEnabled = Manager().StoreEnabledValues();
  TrpXMLItem& LField = AItem.Add("field");
  LField.SetProp("name", FField->CubeFieldName());
  LField.SetProp("type", XMLTypeOf(*FField));
  LField.SetProp("fcxVarType", TfcxEnumNames<TfcxVarType>::Name(FField->fcxVarType()));
  LField.SetPropAsBoolean("StoreEnabledValues", LStoreEnabled);
  const TfcxNewFilterArray& A = *FArray;
  if (A.FFilteredCount > 0) {
    TrpXMLItem& LValues = LField.Add("values");
    const TfcxVarType LType = FField->fcxVarType();
    const int LCount = A.UVCount();
    for (int I = 0; I < LCount; ++I) {
      // Writes the values that pass when enabled values are stored, otherwise those filtered out.
      // Of 5 values with 2 filtered out, that is 3 entries or 2.
      if (A.GetFilter(I) != LStoreEnabled) continue;
      TrpXMLItem& LValue = LValues.Add("value");
      if (A.IsNullAt(I)) {
        LValue.SetProp("nullvalue", "");
        continue;
      }
      const rtl::Variant LVariant = A.ValueAt(I);
      switch (LType) {
        case fcvtOrdinal:
          LValue.SetPropAsInt64("value", LVariant.AsInt64());
          break;
        case fcvtFloat: {
          const double LDouble = LVariant.AsDouble();
          LValue.SetPropAsFloat("value", LDouble);
          // The exact bits go in beside the readable number, so that loading finds the same value
          // even if the text form is rounded.
          LValue.SetPropAsInt64("double", std::bit_cast<int64_t>(LDouble));
          break;
        }
        case fcvtDate:
          LValue.SetPropAsDateTime("value", LVariant.AsDate());
          break;
        case fcvtString:
          LValue.SetProp("value", LVariant.AsString());
          break;
      }
    }
  }
  if (FCubeFieldFilters->Count() > 0) {
    TrpXMLItem& LAttributes = LField.Add("attributes");
    for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters) LSub->SaveToXML(LAttributes);
    // Sub-filters that had nothing to store removed their own items, so the element may be empty.
    // It was added last and is therefore the last child.
    if (LAttributes.Count() == 0) LField.Delete(LField.Count() - 1);
  }
  // A field with neither values nor attributes leaves no trace in the parent item.
  if (LField.Count() == 0) AItem.Delete(AItem.Count() - 1);
}

void TfcxCubeFieldFilter::LoadFromXML(const TrpXMLItem& AItem) {
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (rpXMLSameName(LChild.Name(), "values")) {
      ReadValues(LChild, AItem);
    } else if (rpXMLSameName(LChild.Name(), "attributes")) {
      for (int J = 0; J < LChild.Count(); ++J) {
        const TrpXMLItem& LField = LChild.Items(J);
        // A stored sub-field is matched by name and type together; one that matches no sub-filter
        // is passed over.
        for (TfcxCubeFieldFilter* LSub : *FCubeFieldFilters)
          if (LSub->FField->CubeFieldName() == LField.GetProp("name") &&
              LField.GetProp("type") == XMLTypeOf(*LSub->FField)) {
            LSub->LoadFromXML(LField);
            break;
          }
      }
    }
  }
}

void TfcxCubeFieldFilter::ReadValues(const TrpXMLItem& AValues, const TrpXMLItem& AField) {
  // Values are read as strings when the stored type is missing or unknown.
  TfcxVarType LType = fcvtString;
  TfcxEnumNames<TfcxVarType>::TryParse(AField.GetProp("fcxVarType"), LType);
  const bool LStoreEnabled = AField.GetPropAsBoolean("StoreEnabledValues", false);
  TBracket LBracket(*this);
  // On a field without a filter the inversion filters out all values, and the loop then lets the
  // listed ones through. Without it the listed values would already pass and the loop would change
  // nothing.
  if (LStoreEnabled) InverseFilter();
  for (int I = 0; I < AValues.Count(); ++I) {
    const TrpXMLItem& LItem = AValues.Items(I);
    rtl::Variant LValue = rtl::Variant::Null();
    if (!LItem.PropExists("nullvalue")) {
      switch (LType) {
        case fcvtOrdinal:
          LValue = rtl::Variant(LItem.GetPropAsInt64("value"));
          break;
        case fcvtFloat:
          // The exact bits win over the readable number when both are there.
          LValue = LItem.PropExists("double")
                       ? rtl::Variant(std::bit_cast<double>(LItem.GetPropAsInt64("double")))
                       : rtl::Variant(LItem.GetPropAsFloat("value"));
          break;
        case fcvtDate:
          LValue = rtl::Variant::FromDate(LItem.GetPropAsDateTime("value"));
          break;
        case fcvtString:
          LValue = rtl::Variant(LItem.GetProp("value"));
          break;
      }
    }
    // A stored value that the field no longer has is skipped by SetFilterByValue.
    SetFilterByValue(LValue, LStoreEnabled);
  }
}
