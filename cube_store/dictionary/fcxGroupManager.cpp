/*
 * Sorts value positions into named groups and a built-in "Other" group, holding membership twice:
 * as a parent pointer per position and as an ascending position list per group. MoveToGroup,
 * RemoveUVFromGroup and DeleteGroup change both sides together with the count of grouped values,
 * and the slot methods renumber both when positions shift. Stream blocks and XML are applied by
 * caption through CreateGroup, then MoveToGroup. The base class does this bookkeeping, while its
 * children say what a position means: count, caption, value and lookup. A child's constructor must
 * run InitOtherGroup before the manager is used.
 */
#include "cube_store/dictionary/fcxGroupManager.h"

#include <algorithm>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxStdPathDTP.h"
#include "cube_store/filter/fcxRange.h"
#include "platform/xml/rpXML.h"

namespace {

constexpr const char* CNoCaption = "No Caption";

// A field that is no TfcxCommonField gives null, and the manager then works without change
// notifications.
TfcxCube* CubeOf(TfcxBaseUniqueValues& AValues) {
  auto* LField = dynamic_cast<TfcxCommonField*>(&AValues.fcField());
  return LField != nullptr ? LField->Cube() : nullptr;
}

// Does not return, so the checks in ReadBlock and LoadBlock need no branch to leave after a bad
// value.
[[noreturn]] void RaiseCorrupt(const std::string& AWhat) {
  fcxRaiseError(0, {"Corrupted groups: " + AWhat});
}

}  // namespace

// The child has to call InitOtherGroup itself: GetUVCount is pure virtual here, and a call from
// this constructor could not reach the child's version.
TfcxCommonGroupManager::TfcxCommonGroupManager(TfcxBaseUniqueValues& AUniqueValues,
                                               int AFieldIndex)
    : FUniqueValues(AUniqueValues),
      FCube(CubeOf(AUniqueValues)),
      FFieldIndex(AFieldIndex),
      FGroupParentList(nullptr) {
  FOtherGV.IsOther = true;
}

TfcxCommonGroupManager::~TfcxCommonGroupManager() = default;

// Brackets nest: CreateGroupByRange holds one open while MoveToGroup opens and closes its own.
// Each StartChange therefore needs its StopChange on every way out, errors included, which is why
// the callers set up a guard right after it.
void TfcxCommonGroupManager::StartChange() {
  if (FCube != nullptr) FCube->StartChange();
}

void TfcxCommonGroupManager::StopChange(TfcxChangesInCube AChanges, int AFieldIndex) {
  if (FCube != nullptr) FCube->StopChange(AChanges, AFieldIndex);
}

void TfcxCommonGroupManager::BeginUpdate() { StartChange(); }
// Names no change and no field, because the edits made in between report themselves through their
// own brackets.
void TfcxCommonGroupManager::EndUpdate() { StopChange({}, -1); }

void TfcxCommonGroupManager::InitOtherGroup() {
  const int LCount = GetUVCount();
  // Keeps a list that is already larger than the value count: 100 slots for 40 values stay 100.
  FGroupParentList.SetCapacity(std::max(LCount, static_cast<int>(FGroupParentList.Items().size())));
  // Slots above the value count are cleared too, so that none goes on pointing to a named group;
  // ParentOf reads a null slot as "Other".
  std::fill(FGroupParentList.Items().begin(), FGroupParentList.Items().end(), nullptr);
  for (auto& LGroup : FNamed) LGroup->ListUV.clear();
  FCountInAllGroups = 0;
  FOtherGV.ListUV.resize(static_cast<size_t>(LCount));
  for (int I = 0; I < LCount; ++I) {
    // Filling in position order gives the ascending list that the binary searches in Detach and
    // InsertSorted rely on.
    FOtherGV.ListUV[I] = I;
    FGroupParentList.Items()[I] = &FOtherGV;
  }
}

void TfcxCommonGroupManager::ResetAfterLoad() { InitOtherGroup(); }

void TfcxCommonGroupManager::CheckGroup(int AGroupIndex) const {
  if (AGroupIndex < 0 || AGroupIndex >= GroupCount())
    fcxListError("List index out of bounds (%d)", AGroupIndex);
}

void TfcxCommonGroupManager::CheckValue(int APosition) const {
  if (APosition < 0 || APosition >= GetUVCount())
    fcxListError("List index out of bounds (%d)", APosition);
}

// Null only for a position outside the parent list. The cast lets the const queries and the
// editing methods share one lookup.
TfcxGroupValue* TfcxCommonGroupManager::ParentOf(int APosition) const {
  const auto& LItems = FGroupParentList.Items();
  if (APosition < 0 || static_cast<size_t>(APosition) >= LItems.size()) return nullptr;
  // A slot not yet filled (a value appended while loading) is in "Other".
  TfcxGroupValue* LParent = LItems[APosition];
  return LParent != nullptr ? LParent : const_cast<TfcxGroupValue*>(&FOtherGV);
}

const TfcxGroupValue& TfcxCommonGroupManager::Group(int AGroupIndex) const {
  CheckGroup(AGroupIndex);
  return *FListGV[AGroupIndex];
}

std::string TfcxCommonGroupManager::Caption(int AGroupIndex) const {
  const TfcxGroupValue& LGroup = Group(AGroupIndex);
  if (LGroup.IsOther) return FOtherCaption;
  return LGroup.HasCaption ? LGroup.Caption : CNoCaption;
}

void TfcxCommonGroupManager::SetCaption(int AGroupIndex, const std::string& AValue) {
  CheckGroup(AGroupIndex);
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_Caption}, -1); });
  TfcxGroupValue& LGroup = *FListGV[AGroupIndex];
  if (LGroup.IsOther) {
    SetOtherCaption(AValue);
  } else if (!LGroup.HasCaption || LGroup.Caption != AValue) {
    // The flag tells an empty caption from none: after setting "" the group shows "", not "No
    // Caption".
    LGroup.HasCaption = true;
    LGroup.Caption = AValue;
  }
}

// Sends no notification itself; SetCaption, ApplyAppended and LoadGroupsFromXML call it inside
// their own bracket.
void TfcxCommonGroupManager::SetOtherCaption(const std::string& AValue) {
  if (AValue != FOtherCaption) FOtherCaption = AValue;
}

int TfcxCommonGroupManager::CountInGroup(int AGroupIndex) const {
  return Group(AGroupIndex).CountUV();
}

int TfcxCommonGroupManager::UVIndexInGroup(int AGroupIndex, int AOrder) const {
  const TfcxGroupValue& LGroup = Group(AGroupIndex);
  if (AOrder < 0 || AOrder >= LGroup.CountUV()) fcxListError("List index out of bounds (%d)", AOrder);
  return LGroup.ListUV[AOrder];
}

std::string TfcxCommonGroupManager::CaptionInGroup(int AGroupIndex, int AOrder) const {
  return CaptionAt(UVIndexInGroup(AGroupIndex, AOrder));
}

int TfcxCommonGroupManager::CountInNonGroups() const {
  // With 10 values of which 4 are in named groups this gives 6 while "Other" is hidden.
  return FExistsOther ? 0 : GetUVCount() - FCountInAllGroups;
}

int TfcxCommonGroupManager::UVIndexInNonGroups(int AOrder) const {
  // An order outside the list gives -1 here, whereas UVIndexInGroup raises.
  if (FExistsOther || AOrder < 0 || AOrder >= FOtherGV.CountUV()) return -1;
  return FOtherGV.ListUV[AOrder];
}

std::string TfcxCommonGroupManager::CaptionInNonGroups(int AOrder) const {
  const int LPosition = UVIndexInNonGroups(AOrder);
  return LPosition < 0 ? std::string() : CaptionAt(LPosition);
}

// Compares with what Caption returns, so "No Caption" finds a named group that has none, and the
// shown "Other" group is found by its own caption.
int TfcxCommonGroupManager::GroupIndex(const std::string& ACaption) const {
  for (int I = 0; I < GroupCount(); ++I)
    if (Caption(I) == ACaption) return I;
  return -1;
}

// Index must equal the place in FListGV after each insertion or removal: AddGroup looks captions
// up by it, and GroupIndexOfUV and SaveToStream hand it out.
void TfcxCommonGroupManager::Renumber() {
  for (size_t I = 0; I < FListGV.size(); ++I) FListGV[I]->Index = static_cast<int>(I);
}

TfcxGroupValue& TfcxCommonGroupManager::AddGroup(const std::string& ACaption, bool AAsOther) {
  // Decided before the caption search, so a second request for "Other" returns it even if a named
  // group has the same caption.
  if (AAsOther && FExistsOther) return FOtherGV;
  for (TfcxGroupValue* LGroup : FListGV)
    if (Caption(LGroup->Index) == ACaption) return *LGroup;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  if (AAsOther) {
    // Only lists the group; its members have been kept up to date while it was hidden, so nothing
    // moves.
    FListGV.push_back(&FOtherGV);
    FExistsOther = true;
    Renumber();
    return FOtherGV;
  }
  auto LNew = std::make_unique<TfcxGroupValue>();
  LNew->HasCaption = true;
  LNew->Caption = ACaption;
  // Taken before the move, which leaves LNew empty. The group itself stays at its address when
  // FNamed grows, so the pointers in FListGV and in the parent list remain valid.
  TfcxGroupValue& LGroup = *LNew;
  FNamed.push_back(std::move(LNew));
  // Keeps a shown "Other" last: with A, B, Other a new C goes in before the end, giving A, B, C,
  // Other.
  FListGV.insert(FExistsOther ? FListGV.end() - 1 : FListGV.end(), &LGroup);
  Renumber();
  return LGroup;
}

TfcxGroupValue& TfcxCommonGroupManager::CreateGroup(const std::string& ACaption) {
  return AddGroup(ACaption, false);
}

TfcxGroupValue& TfcxCommonGroupManager::CreateOtherGroup() { return AddGroup(FOtherCaption, true); }

TfcxGroupValue& TfcxCommonGroupManager::CreateGroupByRange(const std::string& ACaption,
                                                           const TfcxRanges& ARanges) {
  // All matches are gathered before the first move, so that the check for "Other" below can see
  // every one of them. Moving between groups does not change positions, so the gathered ones stay
  // right.
  std::vector<int> LMatches;
  const int LCount = GetUVCount();
  for (int P = 0; P < LCount; ++P)
    if (ARanges.Match(ValueAt(P))) LMatches.push_back(P);
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  TfcxGroupValue& LGroup = CreateGroup(ACaption);
  if (LGroup.IsOther) {
    // Values already in "Other" stay; one of a named group cannot be moved there.
    for (const int P : LMatches)
      if (!ParentOf(P)->IsOther) fcxRaiseError(3);
    return LGroup;
  }
  for (const int P : LMatches) MoveToGroup(P, LGroup);
  return LGroup;
}

// Needs an ascending list and keeps it so; inserting 4 into 1, 3, 7 gives 1, 3, 4, 7.
void TfcxCommonGroupManager::InsertSorted(std::vector<int32_t>& AList, int32_t APosition) {
  AList.insert(std::lower_bound(AList.begin(), AList.end(), APosition), APosition);
}

// Finds the list through the parent slot, so it must run before that slot is overwritten or
// removed. A position missing from its parent's list changes neither the list nor the count.
void TfcxCommonGroupManager::Detach(int APosition) {
  TfcxGroupValue* LParent = ParentOf(APosition);
  if (LParent == nullptr) return;
  auto& LList = LParent->ListUV;
  const auto LAt = std::lower_bound(LList.begin(), LList.end(), APosition);
  if (LAt == LList.end() || *LAt != APosition) return;
  LList.erase(LAt);
  if (!LParent->IsOther) --FCountInAllGroups;
}

void TfcxCommonGroupManager::MoveToGroup(int APosition, TfcxGroupValue& AGroup) {
  // A value already in the group, "Other" included, is left alone without a notification or an
  // error.
  if (ParentOf(APosition) == &AGroup) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  if (AGroup.IsOther) fcxRaiseError(3);
  // Detach lowers the count only when the old parent is a named group, and the increment below
  // follows in either case. From "Other" the count thus rises by 1, and from one named group to
  // another it goes down and up again and ends unchanged.
  Detach(APosition);
  InsertSorted(AGroup.ListUV, APosition);
  ++FCountInAllGroups;
  FGroupParentList.Items()[APosition] = &AGroup;
}

void TfcxCommonGroupManager::AddUVInGroup(int APosition, int AGroupIndex) {
  CheckValue(APosition);
  CheckGroup(AGroupIndex);
  MoveToGroup(APosition, *FListGV[AGroupIndex]);
}

bool TfcxCommonGroupManager::AddUVValueInGroup(const rtl::Variant& AValue, int AGroupIndex) {
  const int LPosition = UVIndexOfVariant(AValue);
  if (LPosition < 0) return false;
  AddUVInGroup(LPosition, AGroupIndex);
  return true;
}

void TfcxCommonGroupManager::RemoveUVFromGroup(int APosition) {
  CheckValue(APosition);
  // Also covers a value that was never grouped, which makes a repeated call harmless.
  if (ParentOf(APosition)->IsOther) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  Detach(APosition);
  InsertSorted(FOtherGV.ListUV, APosition);
  FGroupParentList.Items()[APosition] = &FOtherGV;
}

void TfcxCommonGroupManager::DeleteGroup(int AGroupIndex) {
  CheckGroup(AGroupIndex);
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  TfcxGroupValue* LGroup = FListGV[AGroupIndex];
  // Leaves the list first; the group object lives on until its members have been handed back.
  FListGV.erase(FListGV.begin() + AGroupIndex);
  if (LGroup->IsOther) {
    // The member list and the parent slots of "Other" stay as they are, since they also serve the
    // values outside the groups while it is hidden.
    FExistsOther = false;
  } else {
    for (const int32_t LPosition : LGroup->ListUV) {
      InsertSorted(FOtherGV.ListUV, LPosition);
      // Each slot has to be redirected before the group is destroyed below, or it would point to
      // freed memory.
      FGroupParentList.Items()[LPosition] = &FOtherGV;
    }
    // Reads the size of the group's list, which the loop above left untouched, so it must come
    // before the group is destroyed.
    FCountInAllGroups -= LGroup->CountUV();
    std::erase_if(FNamed, [&](const auto& A) { return A.get() == LGroup; });
  }
  Renumber();
}

// A value in "Other" counts as grouped only while "Other" is shown; a position outside the parent
// list is in no group.
bool TfcxCommonGroupManager::UVInGroup(int APosition) const {
  const TfcxGroupValue* LParent = ParentOf(APosition);
  return LParent != nullptr && (!LParent->IsOther || FExistsOther);
}

int TfcxCommonGroupManager::GroupIndexOfUV(int APosition) const {
  return UVInGroup(APosition) ? ParentOf(APosition)->Index : -1;
}

// ---- per-value array ----

void TfcxCommonGroupManager::InsertSlot(int APosition) {
  // The values of a part grow one by one, with no capacity set ahead.
  if (static_cast<size_t>(GetUVCount()) > FGroupParentList.Items().size())
    FGroupParentList.SetCapacity(GetUVCount());
  // The parent list opens the slot first, then the member lists follow. With "Other" holding 0, 2,
  // 3 and an insertion at 2, the shift gives 0, 3, 4 and the new value makes it 0, 2, 3, 4.
  FGroupParentList.InsertSlot(APosition);
  auto& LItems = FGroupParentList.Items();
  if (APosition < 0 || static_cast<size_t>(APosition) >= LItems.size()) return;
  const auto LShift = [&](std::vector<int32_t>& AList) {
    for (int32_t& P : AList)
      if (P >= APosition) ++P;
  };
  LShift(FOtherGV.ListUV);
  for (auto& LGroup : FNamed) LShift(LGroup->ListUV);
  InsertSorted(FOtherGV.ListUV, APosition);
  LItems[APosition] = &FOtherGV;
}

void TfcxCommonGroupManager::DeleteSlot(int APosition) {
  if (APosition < 0 || static_cast<size_t>(APosition) >= FGroupParentList.Items().size()) return;
  // Comes before the parent slot is removed, as afterwards the slot would belong to the next
  // value. Deleting 1 from a list 0, 1, 3 gives 0, 3 here and 0, 2 after the shift.
  Detach(APosition);
  const auto LShift = [&](std::vector<int32_t>& AList) {
    for (int32_t& P : AList)
      if (P > APosition) --P;
  };
  LShift(FOtherGV.ListUV);
  for (auto& LGroup : FNamed) LShift(LGroup->ListUV);
  FGroupParentList.DeleteSlot(APosition);
}

// Growing cuts nothing. Shrinking drops the positions from ACapacity upwards from the lists, since
// they no longer have a parent slot.
void TfcxCommonGroupManager::SetCapacity(int ACapacity) {
  FGroupParentList.SetCapacity(ACapacity);
  const auto LCut = [&](std::vector<int32_t>& AList) {
    AList.erase(std::lower_bound(AList.begin(), AList.end(), ACapacity), AList.end());
  };
  for (auto& LGroup : FNamed) {
    const int LBefore = LGroup->CountUV();
    LCut(LGroup->ListUV);
    // Takes off just the members that were cut: a group going from 5 to 3 members lowers the count
    // by 2.
    FCountInAllGroups -= LBefore - LGroup->CountUV();
  }
  LCut(FOtherGV.ListUV);
}

// The member lists are made again from the parents, so they follow the new positions in order.
void TfcxCommonGroupManager::Permute(std::span<const int32_t> APermutation) {
  FGroupParentList.Permute(APermutation);
  auto& LItems = FGroupParentList.Items();
  FOtherGV.ListUV.clear();
  for (auto& LGroup : FNamed) LGroup->ListUV.clear();
  // Slots reserved beyond the value count hold no value and must not enter a member list.
  const int LCount = std::min(GetUVCount(), static_cast<int>(LItems.size()));
  FCountInAllGroups = 0;
  for (int P = 0; P < LCount; ++P) {
    // A slot never filled joins "Other" for good here, so that its position also appears in that
    // group's list.
    if (LItems[P] == nullptr) LItems[P] = &FOtherGV;
    LItems[P]->ListUV.push_back(P);
    if (!LItems[P]->IsOther) ++FCountInAllGroups;
  }
}

// ---- streams ----

void TfcxCommonGroupManager::SaveToStream(rtl::TStream& AStream) const {
  fcxWriteInteger(AStream, GroupCount());
  fcxWriteInteger(AStream, OtherGroupIndex());
  // A named group without caption is written as "No Caption" and comes back with that as its real
  // caption.
  for (int I = 0; I < GroupCount(); ++I) fcxWriteUTF8String(AStream, Caption(I));
  // The reader takes this many pairs, so the count must agree with the pairs the loop below
  // writes. Members of "Other" are left out, as they are simply the values not mentioned.
  fcxWriteInteger(AStream, FCountInAllGroups);
  const int LCount = GetUVCount();
  for (int P = 0; P < LCount; ++P) {
    const TfcxGroupValue* LParent = ParentOf(P);
    if (LParent == nullptr || LParent->IsOther) continue;
    fcxWriteInteger(AStream, P);
    fcxWriteInteger(AStream, LParent->Index);
  }
}

std::unique_ptr<TfcxGroupBlock> TfcxCommonGroupManager::ReadBlock(rtl::TStream& AStream) {
  auto LBlock = std::make_unique<TfcxGroupBlock>();
  // The count is checked against the bytes left before anything is reserved, so a damaged one
  // cannot ask for a huge allocation.
  const int32_t LCount = fcxReadInteger(AStream);
  // A caption takes at least its 2-byte count.
  if (LCount < 0 || LCount > AStream.Remaining() / 2)
    RaiseCorrupt("group count " + std::to_string(LCount));
  LBlock->OtherPosition = fcxReadInteger(AStream);
  // -1 means that "Other" was not shown; with no groups at all it is the only value accepted.
  if (LBlock->OtherPosition < -1 || LBlock->OtherPosition >= LCount)
    RaiseCorrupt("\"Other\" position " + std::to_string(LBlock->OtherPosition));
  LBlock->Captions.reserve(static_cast<size_t>(LCount));
  for (int32_t I = 0; I < LCount; ++I) LBlock->Captions.push_back(fcxReadUTF8String(AStream));
  // A member takes two 4-byte integers, so 20 remaining bytes allow at most 20 / 8 = 2 members.
  const int32_t LMembers = fcxReadInteger(AStream);
  if (LMembers < 0 || LMembers > AStream.Remaining() / 8)
    RaiseCorrupt("member count " + std::to_string(LMembers));
  LBlock->Members.reserve(static_cast<size_t>(LMembers));
  for (int32_t I = 0; I < LMembers; ++I) {
    const int32_t LPosition = fcxReadInteger(AStream);
    const int32_t LGroup = fcxReadInteger(AStream);
    if (LPosition < 0) RaiseCorrupt("member position " + std::to_string(LPosition));
    // A member assigned to "Other" is refused, because SaveToStream never writes one.
    if (LGroup < 0 || LGroup >= LCount || LGroup == LBlock->OtherPosition)
      RaiseCorrupt("group index " + std::to_string(LGroup));
    LBlock->Members.emplace_back(LPosition, LGroup);
  }
  return LBlock;
}

void TfcxCommonGroupManager::LoadBlock(const TfcxGroupBlock& ABlock) {
  const int LCount = GetUVCount();
  // All positions are checked before the first group is made, so a bad block leaves the manager
  // unchanged.
  for (const auto& [LPosition, LGroup] : ABlock.Members)
    if (LPosition >= LCount) RaiseCorrupt("member position " + std::to_string(LPosition));
  std::vector<int32_t> LMapped;
  LMapped.reserve(ABlock.Members.size());
  for (const auto& [LPosition, LGroup] : ABlock.Members) LMapped.push_back(LPosition);
  ApplyAppended(ABlock, LMapped);
}

void TfcxCommonGroupManager::AppendBlock(const TfcxGroupBlock& ABlock,
                                         std::span<const TfcxCommonUV> ATempList) {
  const TfcxDataTypeProcessor& LProcessor = FUniqueValues.DataTypeProcessor();
  // A block position indexes ATempList, which gives the entry here, and GetIndex turns that entry
  // into its dictionary position. Positions beyond the list or without an entry become -1 and are
  // skipped.
  AppendBlockMapped(ABlock, [&](int32_t APosition) {
    if (static_cast<size_t>(APosition) >= ATempList.size() || ATempList[APosition] == fcxNoUV)
      return -1;
    return static_cast<int>(LProcessor.GetIndex(ATempList[APosition]));
  });
}

// The groups of the block are found or made by caption and remembered by their block position,
// so that groups of equal caption merge.
void TfcxCommonGroupManager::ApplyAppended(const TfcxGroupBlock& ABlock,
                                           const std::vector<int32_t>& AMapped) {
  // A group of the block whose caption is that of the shown "Other" group would take values into
  // "Other": refused before anything changes.
  for (const auto& [LPosition, LGroup] : ABlock.Members) {
    const int LHere = GroupIndex(ABlock.Captions[LGroup]);
    if (LHere >= 0 && FListGV[LHere]->IsOther) fcxRaiseError(3);
  }
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  // Indexed by block position. The slot of "Other" stays null, because only its caption is taken
  // over and the group itself is not shown by this.
  std::vector<TfcxGroupValue*> LGroups(ABlock.Captions.size(), nullptr);
  for (size_t I = 0; I < ABlock.Captions.size(); ++I) {
    if (static_cast<int32_t>(I) == ABlock.OtherPosition)
      SetOtherCaption(ABlock.Captions[I]);
    else
      LGroups[I] = &CreateGroup(ABlock.Captions[I]);
  }
  const int LCount = GetUVCount();
  for (size_t I = 0; I < ABlock.Members.size(); ++I) {
    // AMapped runs parallel to ABlock.Members, one mapped position per member in the same order.
    const int32_t LPosition = AMapped[I];
    TfcxGroupValue* LGroup = LGroups[ABlock.Members[I].second];
    // "Other" can still turn up here: its caption may have been replaced in the loop above, so
    // that a later caption of the block matched it. Those members stay where they are.
    if (LPosition < 0 || LPosition >= LCount || LGroup == nullptr || LGroup->IsOther) continue;
    MoveToGroup(LPosition, *LGroup);
  }
}

// ---- XML ----

void TfcxCommonGroupManager::SaveGroupsToXML(TrpXMLItem& AItem) const {
  AItem.SetPropAsBoolean("ExistsOther", FExistsOther);
  AItem.SetProp("OtherCaption", FOtherCaption);
  AItem.SetProp("fcxVarType", TfcxEnumNames<TfcxVarType>::Name(XMLVarType()));
  TrpXMLItem& LGroups = AItem.Add("groups");
  for (int I = 0; I < GroupCount(); ++I) {
    TrpXMLItem& LGroup = LGroups.Add("group");
    LGroup.SetProp("name", Caption(I));
    // "Other" is written by name alone; on loading, its members are the values no named group
    // claims.
    if (FListGV[I]->IsOther) continue;
    for (const int32_t LPosition : FListGV[I]->ListUV) WriteMemberXML(LGroup.Add("member"), LPosition);
  }
}

void TfcxCommonGroupManager::LoadGroupsFromXML(const TrpXMLItem& AItem) {
  // Without a child there is no "groups" item to read, and the properties are then ignored as
  // well.
  if (AItem.Count() == 0) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_GroupsChanged}, FFieldIndex); });
  if (AItem.GetPropAsBoolean("ExistsOther", false)) CreateOtherGroup();
  // Has to precede the loop over the groups: the saved entry of a shown "Other" is recognised by
  // this caption, and under another one it would become a named group.
  if (AItem.PropExists("OtherCaption")) SetOtherCaption(AItem.GetProp("OtherCaption"));
  // The manager's own type stands in when the item does not name one.
  TfcxVarType LVarType = XMLVarType();
  if (AItem.PropExists("fcxVarType"))
    TfcxEnumNames<TfcxVarType>::TryParse(AItem.GetProp("fcxVarType"), LVarType);
  // The groups are taken from the last child, where SaveGroupsToXML adds them.
  const TrpXMLItem& LGroups = AItem.Items(AItem.Count() - 1);
  for (int G = 0; G < LGroups.Count(); ++G) {
    const TrpXMLItem& LItem = LGroups.Items(G);
    TfcxGroupValue& LGroup = CreateGroup(LItem.GetProp("name"));
    if (LGroup.IsOther) continue;
    for (int M = 0; M < LItem.Count(); ++M) {
      const int LPosition = ReadMemberXML(LItem.Items(M), LVarType);
      // A value listed under two groups ends up in the later one, since each move takes it out of
      // the group before.
      if (LPosition >= 0 && LPosition < GetUVCount()) MoveToGroup(LPosition, LGroup);
    }
  }
}

// ---- field groups ----

TfcxUVSGroupManager::TfcxUVSGroupManager(TfcxBaseUniqueValues& AUniqueValues)
    : TfcxCommonGroupManager(AUniqueValues, AUniqueValues.FieldIndex()) {
  // From here on the dictionary reports inserted, deleted and reordered values to this object. The
  // part manager does not register, because its positions are not dictionary positions.
  AUniqueValues.RegisterPerValueArray(*this);
  InitOtherGroup();
}

// Ends the dictionary's hold on this object. The dictionary must still exist at this point, so it
// has to outlive the manager.
TfcxUVSGroupManager::~TfcxUVSGroupManager() { UniqueValues().UnregisterPerValueArray(*this); }

int TfcxUVSGroupManager::GetUVCount() const { return UniqueValues().Count(); }

std::string TfcxUVSGroupManager::CaptionAt(int APosition) const {
  return UniqueValues().GetCaption(APosition);
}

rtl::Variant TfcxUVSGroupManager::ValueAt(int APosition) const {
  return UniqueValues().ValueAsVariantByIndex(APosition);
}

int TfcxUVSGroupManager::UVIndexOfVariant(const rtl::Variant& AValue) const {
  return UniqueValues().UVIndex(AValue);
}

TfcxVarType TfcxUVSGroupManager::XMLVarType() const {
  return fcxVarTypeOf(UniqueValues().DataType());
}

void TfcxUVSGroupManager::WriteMemberXML(TrpXMLItem& AItem, int APosition) const {
  const TfcxBaseUniqueValues& LValues = UniqueValues();
  // Null gets a property of its own, which keeps it apart from an empty string or a zero.
  if (LValues.IsNull(APosition)) {
    AItem.SetProp("nullvalue", "");
    return;
  }
  const rtl::Variant LValue = LValues.ValueAsVariantByIndex(APosition);
  switch (XMLVarType()) {
    case fcvtOrdinal: AItem.SetPropAsInt64("value", LValue.AsInt64()); break;
    case fcvtFloat: AItem.SetPropAsFloat("value", LValue.AsDouble()); break;
    case fcvtDate: AItem.SetPropAsDateTime("value", LValue.AsDouble()); break;
    case fcvtString: AItem.SetProp("value", LValue.AsString()); break;
  }
}

// Reads by the type named in the XML, not by the field's current one, since that type decided how
// the text was written. An item with neither property gives -1 and is skipped by the caller.
int TfcxUVSGroupManager::ReadMemberXML(const TrpXMLItem& AItem, TfcxVarType AVarType) const {
  const TfcxBaseUniqueValues& LValues = UniqueValues();
  if (AItem.PropExists("nullvalue")) return LValues.UVIndex(rtl::Variant::Null());
  if (!AItem.PropExists("value")) return -1;
  switch (AVarType) {
    case fcvtOrdinal: return LValues.UVIndex(rtl::Variant(AItem.GetPropAsInt64("value")));
    case fcvtFloat: return LValues.UVIndex(rtl::Variant(AItem.GetPropAsFloat("value")));
    case fcvtDate:
      return LValues.UVIndex(rtl::Variant::FromDate(AItem.GetPropAsDateTime("value")));
    case fcvtString: return LValues.UVIndex(rtl::Variant(AItem.GetProp("value")));
  }
  return -1;
}

// ---- part groups ----

TfcxStdPathGroupManager::TfcxStdPathGroupManager(TfcxBaseUniqueValues& AMaster,
                                                 TfcxCommonStdPathDTP& AProcessor)
    : TfcxCommonGroupManager(AMaster, AMaster.FieldIndex()), FProcessor(AProcessor) {
  // GetUVCount asks FProcessor, so this can run only once the reference is bound by the
  // initializer list above.
  InitOtherGroup();
}

int TfcxStdPathGroupManager::GetUVCount() const { return FProcessor.CountUV(); }

std::string TfcxStdPathGroupManager::CaptionAt(int APosition) const {
  return FProcessor.GetCaptionAtIndex(APosition);
}

rtl::Variant TfcxStdPathGroupManager::ValueAt(int APosition) const {
  // Null is reported as such, so that ranges do not test the integer standing for it.
  if (FProcessor.GetIsNullAtIndex(APosition)) return rtl::Variant::Null();
  return rtl::Variant(FProcessor.GetValueAtIndex(APosition));
}

int TfcxStdPathGroupManager::UVIndexOfVariant(const rtl::Variant& AValue) const {
  return FProcessor.GetUVIndex(AValue);
}

void TfcxStdPathGroupManager::WriteMemberXML(TrpXMLItem& AItem, int APosition) const {
  if (FProcessor.GetIsNullAtIndex(APosition))
    AItem.SetProp("nullvalue", "");
  else
    AItem.SetPropAsInteger("value", FProcessor.GetValueAtIndex(APosition));
}

// The type from the XML is ignored, as part values are integers whatever the field holds.
int TfcxStdPathGroupManager::ReadMemberXML(const TrpXMLItem& AItem, TfcxVarType) const {
  // Null is looked up like any other value, through the integer the processor uses for it.
  int LValue = FProcessor.NullPathValue();
  if (!AItem.PropExists("nullvalue")) {
    if (!AItem.PropExists("value")) return -1;
    LValue = AItem.GetPropAsInteger("value", FProcessor.NullPathValue());
  }
  int LPosition = 0;
  // LPosition counts only when the search succeeds; otherwise the part value does not occur here
  // and the member is skipped.
  return FProcessor.FindIndexAtValue(LValue, LPosition) ? LPosition : -1;
}
