#include "cube_store/filter/fcxFilterManager.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/component/fcxAlerts.h"
#include "cube_store/cube/fcxCube.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/xml/rpXML.h"

namespace {

constexpr int kFiltersVersion = 2;

}  // namespace

TfcxFilterManager::TfcxFilterManager() : FFilters(std::make_unique<TfcxFilters>(this)) {
  auto LUVFilter = std::make_unique<TfcxUVFilter>(this);
  FUVFilter = LUVFilter.get();
  FFilters->Add(std::move(LUVFilter));
}

TfcxFilterManager::~TfcxFilterManager() {
  // The notices make the cube drop the manager from its listeners and the slices let go of it;
  // no bracket is opened and nothing is sent from here on.
  Destroying();
  FUVFilter = nullptr;
  FFilters.reset();
  FreeArrays();
  FCube = nullptr;
}

// ---- binding ----

void TfcxFilterManager::SetCube(TfcxCube* AValue) {
  if (AValue == FCube) return;
  auto* LSlice = dynamic_cast<TfcxAbstractSlice*>(Owner());
  if (LSlice != nullptr && !LSlice->CubeIsEqual(AValue)) {
    if (FCube != nullptr) {
      FCube->ListnersManager().RemoveListner(this);
      // Still bound: the manager must hear of the cube's destruction even though it no longer
      // listens.
      FCube->FreeNotification(this);
    }
    return;
  }
  BindCube(AValue, true);
}

void TfcxFilterManager::BindCube(TfcxCube* AValue, bool ALeaveOld) {
  const bool LBracket = !IsDestroying();
  if (LBracket) StartChange();
  TfcxStopChangeGuard LGuard([this, LBracket] {
    if (LBracket) StopChange({chf_SetCube});
  });
  if (ALeaveOld && FCube != nullptr) {
    FCube->ListnersManager().RemoveListner(this);
    FCube->RemoveFreeNotification(this);
  }
  FCube = AValue;
  // A slice may leave the manager when it lets go of it, so the walk is over a snapshot.
  ListnersManager().Listners_Proc([AValue](rtl::TComponent* AListner) {
    auto* LSlice = dynamic_cast<TfcxAbstractSlice*>(AListner);
    if (LSlice != nullptr && !LSlice->CubeIsEqual(AValue)) LSlice->ClearFilterManager();
  });
  if (AValue != nullptr) AValue->ListnersManager().AddListner(this);
}

void TfcxFilterManager::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  TfcxComponent::Notification(AComponent, AOperation);
  if (AOperation != rtl::TOperation::opRemove || FCube == nullptr ||
      static_cast<rtl::TComponent*>(FCube) != AComponent)
    return;
  // The cube is in its destruction: only its address may be used, so it is not asked to let go.
  BindCube(nullptr, false);
}

TfcxScriptStringList* TfcxFilterManager::CommonScript() {
  return FCube != nullptr ? FCube->CommonScript() : nullptr;
}

uint32_t TfcxFilterManager::GetCommonScriptChangedTick() {
  return FCube != nullptr ? FCube->GetCommonScriptChangedTick() : 0;
}

uint64_t TfcxFilterManager::GetCommonScriptChangeGeneration() {
  return FCube != nullptr ? FCube->GetCommonScriptChangeGeneration() : 0;
}

void TfcxFilterManager::SetOnlyAvailableSupport(bool AValue) {
  if (AValue == FOnlyAvailableSupport) return;
  FOnlyAvailableSupport = AValue;
  FUVFilter->SetAvailabilityTracking(AValue);
  if (AValue) CalcFilter();
}

// ---- per-cube structures ----

void TfcxFilterManager::FreeArrays() {
  FRecBits = {};
  FGoodIndex = {};
  FAbsIndex = {};
  FAbsIndexSize = 0;
}

void TfcxFilterManager::CloseStructures() {
  if (!FOpened) return;
  for (TfcxFilter* LFilter : *FFilters) LFilter->CloseFilter();
  FreeArrays();
  FRecordCount = 0;
  FFieldCount = 0;
  FGoodRecCount = 0;
  FOpened = false;
}

void TfcxFilterManager::OpenStructures() {
  if (FOpened || FCube == nullptr || !FCube->Active()) return;
  FreeArrays();
  FRecordCount = FCube->RecordsCount();
  FFieldCount = FCube->Fields().Count();
  FGoodRecCount = FRecordCount;
  FFilterRecCount = 0;
  for (TfcxFilter* LFilter : *FFilters) LFilter->OpenFilter();
  FOpened = true;
}

void TfcxFilterManager::ReopenStructures() {
  CloseStructures();
  if (FCube != nullptr) OpenStructures();
}

// ---- filters ----

int TfcxFilterManager::GetFilterIndexByName(const TfcxString& AName) const {
  for (int I = 0; I < FFilters->Count(); ++I)
    if (fcxCompareText(FFilters->GetItem(I)->Name(), AName) == 0) return I;
  return -1;
}

TfcxFilter* TfcxFilterManager::GetFilterByName(const TfcxString& AName) const {
  const int LIndex = GetFilterIndexByName(AName);
  return LIndex < 0 ? nullptr : FFilters->GetItem(LIndex);
}

int TfcxFilterManager::AppendFilter(std::unique_ptr<TfcxFilter> AFilter) {
  if (GetFilterIndexByName(AFilter->Name()) >= 0) return -1;
  StartChange();
  TfcxStopChangeGuard LGuard([this] { StopChange({chf_ActivedFilterChanged}); });
  return FFilters->Add(std::move(AFilter));
}

int TfcxFilterManager::AddFilter(std::unique_ptr<TfcxFilter> AFilter) {
  if (AFilter == nullptr || AFilter->FilterManager() != this)
    throw std::invalid_argument("The filter does not belong to this filter manager");
  return AppendFilter(std::move(AFilter));
}

int TfcxFilterManager::CreateEventFilter(const TfcxString& AName, const TfcxString& ACaption) {
  return AppendFilter(std::make_unique<TfcxEventFilter>(this, ACaption, AName));
}

int TfcxFilterManager::CreateExpressionFilter(const TfcxString& AName, const TfcxString& ACaption,
                                              const TfcxString&) {
  return AppendFilter(std::make_unique<TfcxExpFilter>(this, ACaption, AName));
}

int TfcxFilterManager::CreateScriptFilter(const TfcxString& AName, const TfcxString& ACaption,
                                          const TfcxString&) {
  return AppendFilter(std::make_unique<TfcxScriptFilter>(this, ACaption, AName));
}

void TfcxFilterManager::DeleteFilter(const TfcxString& AName) {
  const int LIndex = GetFilterIndexByName(AName);
  if (LIndex <= 0) return;  // unknown, or the unique-value filter, which always stays
  const bool LActive = FFilters->GetItem(LIndex)->Active();
  StartChange();
  TfcxStopChangeGuard LGuard([this, LActive] {
    StopChange({LActive ? chf_ActivedFilterChanged : chf_NonActivedFilterChanged});
  });
  FFilters->Delete(LIndex);
}

void TfcxFilterManager::ResetAllFilters() {
  StartChange();
  TfcxStopChangeGuard LGuard([this] { StopChange({chf_ResetAllFilters}); });
  for (TfcxFilter* LFilter : *FFilters) LFilter->ResetFilter();
}

// ---- per-record answers ----

bool TfcxFilterManager::GetRecFilter(int ARecIndex) const {
  if (FRecBits.empty() || ARecIndex < 0 || ARecIndex >= FRecordCount) return false;
  return (FRecBits[ARecIndex >> 3] & (1u << (ARecIndex & 7))) != 0;
}

int TfcxFilterManager::GetGoodIndex(int ARecIndex) const {
  if (FGoodIndex.empty()) return ARecIndex;
  if (ARecIndex < 0 || ARecIndex >= FRecordCount) return -1;
  return FGoodIndex[ARecIndex];
}

int TfcxFilterManager::GetAbsIndex(int AGoodIndex) const {
  if (!FAbsIndex.empty())
    return AGoodIndex >= 0 && AGoodIndex < FGoodRecCount ? FAbsIndex[AGoodIndex] : -1;
  // Without the map either nothing is filtered (identity) or nothing passes.
  return FGoodRecCount > 0 ? AGoodIndex : -1;
}

// ---- computation ----

void TfcxFilterManager::CalcFilter() {
  bool LSomething = false;
  std::vector<TfcxFilter*> LOthers;
  for (int I = 0; I < FFilters->Count(); ++I) {
    TfcxFilter* LFilter = FFilters->GetItem(I);
    LFilter->FFilterRecCount = 0;
    // A filter without filtered values rejects nothing, so it is not asked per record.
    if (!LFilter->Active() || !LFilter->HasFilteredValues()) continue;
    LSomething = true;
    if (I > 0) LOthers.push_back(LFilter);
  }
  FFilterRecCount = 0;
  FUVFilter->PrepareCalc(!LSomething);
  if (LSomething) TestRecords(FUVFilter->Active() && FUVFilter->HasFilteredValues(), LOthers);
  FGoodRecCount = FRecordCount - FFilterRecCount;
  if (FFilterRecCount == 0) FreeArrays();
}

void TfcxFilterManager::TestRecords(bool ATestUV, std::span<TfcxFilter* const> AOthers) {
  const int LCount = FRecordCount;
  // The good index map is the pass's scratch: per record bit 0 rejected by the unique-value
  // filter, bit 1 by another filter; it then turns into the map in place. Arrays of the same
  // size are kept from the last computation, so a new pass touches no fresh memory.
  FGoodIndex.resize(static_cast<size_t>(LCount));
  int32_t* LState = FGoodIndex.data();
  const int LParts = fcxRangeParts(static_cast<size_t>(LCount));
  fcxForRanges(static_cast<size_t>(LCount), LParts, 1,
               [&](int, size_t AFrom, size_t ATo) { std::fill(LState + AFrom, LState + ATo, 0); });
  const auto TestOthers = [&](bool ASkipRejected) {
    if (AOthers.empty()) return;
    for (int I = 0; I < LCount; ++I) {
      if (ASkipRejected && LState[I] != 0) continue;
      for (TfcxFilter* LFilter : AOthers)
        if (!LFilter->RecordPasses(I)) {
          ++LFilter->FFilterRecCount;
          LState[I] |= 2;
          break;
        }
    }
  };
  // Availability needs to know, for every record, whether another filter rejected it; without
  // it the other filters test only the records the unique-value filter lets through.
  if (FOnlyAvailableSupport) {
    TestOthers(false);
    if (ATestUV) FUVFilter->FFilterRecCount += FUVFilter->TestRecords(LCount, LState, true);
  } else {
    if (ATestUV) FUVFilter->FFilterRecCount += FUVFilter->TestRecords(LCount, LState, false);
    TestOthers(true);
  }
  const size_t LBitsSize = static_cast<size_t>(((LCount - 1) >> 3) + 1);
  FRecBits.resize(LBitsSize);
  // The absolute map keeps room for every record, so that its size may change without a new
  // block; it reports the passing records only.
  FAbsIndex.resize(static_cast<size_t>(LCount));
  uint8_t* LBits = FRecBits.data();
  int32_t* LAbs = FAbsIndex.data();
  // Ranges of whole bytes of bits side by side: each counts its filtered records, then numbers
  // its passing ones after those of the ranges before it. One range needs no count.
  std::vector<int> LBadBefore(LParts + 1, 0);
  int LBad = 0;
  if (LParts > 1) {
    fcxForRanges(static_cast<size_t>(LCount), LParts, 8, [&](int APart, size_t AFrom, size_t ATo) {
      int LRangeBad = 0;
      for (size_t I = AFrom; I < ATo; ++I) LRangeBad += LState[I] != 0 ? 1 : 0;
      LBadBefore[APart + 1] = LRangeBad;
    });
    for (int P = 0; P < LParts; ++P) LBadBefore[P + 1] += LBadBefore[P];
  }
  fcxForRanges(static_cast<size_t>(LCount), LParts, 8, [&](int APart, size_t AFromAt,
                                                           size_t AToAt) {
    const int LFrom = static_cast<int>(AFromAt), LTo = static_cast<int>(AToAt);
    int LRangeBad = LBadBefore[APart];
    // A filtered record writes the absolute entry of the next passing one, which that record
    // overwrites (so no branch is needed); after the range's last passing record it writes a
    // spare, as the next entry is the next range's.
    const auto LFill = [&](auto AGuarded) {
      const int LEntries = LTo - LBadBefore[APart + 1];
      int32_t LSpare = 0;
      for (int I0 = LFrom; I0 < LTo; I0 += 8) {
        // A byte of bits at a time, without branches.
        uint32_t LByte = 0;
        const int LEnd = std::min(LTo, I0 + 8);
        for (int I = I0; I < LEnd; ++I) {
          const int LOut = LState[I] != 0 ? 1 : 0;
          LByte |= static_cast<uint32_t>(LOut) << (I - I0);
          if constexpr (AGuarded)
            *(I - LRangeBad < LEntries ? &LAbs[I - LRangeBad] : &LSpare) = I;
          else
            LAbs[I - LRangeBad] = I;
          LState[I] = LOut != 0 ? -1 : I - LRangeBad;
          LRangeBad += LOut;
        }
        LBits[I0 >> 3] = static_cast<uint8_t>(LByte);
      }
    };
    // The last range has no range after it to write into.
    if (APart + 1 < LParts)
      LFill(std::true_type{});
    else
      LFill(std::false_type{});
    if (APart + 1 == LParts) LBad = LRangeBad;
  });
  FFilterRecCount = LBad;
  FAbsIndexSize = static_cast<size_t>(LCount - LBad);
}

// ---- change bracket ----

void TfcxFilterManager::StopChange(TfcxChangesInFilters AChanges) { CloseBracket(AChanges, false); }

void TfcxFilterManager::CloseBracket(TfcxChangesInFilters AChanges, bool ATakenBack) {
  if (FChangeSemaphore > 0 || FChangeCount == 0) return;
  if (FUpdating && !ATakenBack) FKeptChanges |= AChanges;
  FPendingChanges |= AChanges;
  if (--FChangeCount > 0 || FPendingChanges.Empty()) return;
  // The set is taken before the work, so that a bracket opened by a listener while the alert is
  // sent starts from nothing.
  TfcxChangesInFilters LChanges = FPendingChanges;
  FPendingChanges = {};
  if (LChanges.Contains(chf_SetCube)) {
    ReopenStructures();
    LChanges.Include(chf_Changed);
  }
  if (LChanges == TfcxChangesInFilters{chf_ResetAllFilters}) {
    // Everything passes again: no record test is needed.
    for (TfcxFilter* LFilter : *FFilters) LFilter->FFilterRecCount = 0;
    FUVFilter->PrepareCalc(true);
    FFilterRecCount = 0;
    FGoodRecCount = FRecordCount;
    FreeArrays();
  } else if (!(LChanges - TfcxChangesInFilters{chf_NonActivedFilterChanged}).Empty()) {
    CalcFilter();
  }
  SendChangeAlert(
      std::make_unique<TfcxFiltersChangeAlert>(fcxFiltersChangeTypeOf(LChanges), LChanges));
  if (OnStopChange) OnStopChange(this);
}

// ---- transactions ----

void TfcxFilterManager::BeginUpdate() {
  if (FCube == nullptr) return;
  if (FUpdating) fcxRaiseError(15);
  OpenTransaction(nullptr);
  try {
    for (TfcxFilter* LFilter : *FFilters) LFilter->SaveState();
  } catch (...) {
    CommitTransaction();
    throw;
  }
}

void TfcxFilterManager::EndUpdate() {
  if (FCube == nullptr || !FUpdating) return;
  for (TfcxFilter* LFilter : *FFilters)
    if (!LFilter->CommitState()) {
      RollBack();
      return;
    }
  CommitTransaction();
}

void TfcxFilterManager::RollBack() {
  if (FCube == nullptr || !FUpdating) return;
  RollBackTransaction([this] {
    for (TfcxFilter* LFilter : *FFilters) LFilter->RestoreState();
  });
}

void TfcxFilterManager::OpenTransaction(TfcxCubeFieldFilter* AField) {
  StartChange();
  FUpdating = true;
  FUpdatingField = AField;
  // What an enclosing bracket has pending already is no part of the transaction.
  FKeptChanges = FPendingChanges;
}

void TfcxFilterManager::CommitTransaction() {
  FUpdating = false;
  FUpdatingField = nullptr;
  FKeptChanges = {};
  StopChange({});
}

void TfcxFilterManager::RollBackTransaction(const std::function<void()>& ARestore) {
  FUpdating = false;
  FUpdatingField = nullptr;
  // The restored filters are as they were when the transaction began, so their own changes need
  // no recomputation; anything else does. A reset kept alone would let every record through,
  // the restored values' records too, so it recomputes instead.
  FPendingChanges = FKeptChanges;
  FKeptChanges = {};
  if (FPendingChanges.Contains(chf_ResetAllFilters))
    FPendingChanges.Include(chf_ActivedFilterChanged);
  TfcxStopChangeGuard LGuard([this] { StopChange({}); });
  ARestore();
}

// ---- cube alerts ----

bool TfcxFilterManager::ExecuteAction(rtl::TBasicAction* AAction) {
  auto* LAction = dynamic_cast<TfcxAction*>(AAction);
  if (LAction == nullptr) return false;
  const auto* LAlert = dynamic_cast<const TfcxCubeChangeAlert*>(LAction->ChangeAlert());
  if (LAlert != nullptr && dynamic_cast<TfcxCube*>(LAction->Owner()) != nullptr)
    HandleCubeAlert(*LAction, *LAlert);
  return true;
}

void TfcxFilterManager::HandleCubeAlert(TfcxAction& AAction, const TfcxCubeChangeAlert& AAlert) {
  const TfcxChangesInCube LChanges = AAlert.ChangesInCube();
  if (const auto* LSplits = dynamic_cast<const TfcxCubeSplitsChangeAlert*>(&AAlert)) {
    if (LSplits->CubeChangeType() != ccht_OneSplit) return;
    if (LChanges.Contains(chc_AddedOneSplit))
      FUVFilter->AddSplitFilter(LSplits->MasterField(), LSplits->SplitFieldIndex());
    else if (LChanges.Contains(chc_DeletedOneSplit))
      FUVFilter->DeleteSplitFilter(LSplits->MasterField(), LSplits->SplitFieldIndex());
    ListnersManager().SendAction(&AAction);
    return;
  }
  switch (AAlert.CubeChangeType()) {
    case ccht_All:
    case ccht_ChangesInData: {
      StartChange();
      TfcxStopChangeGuard LGuard([this] { StopChange({chf_Changed}); });
      ReopenStructures();
      return;
    }
    case ccht_FieldList: {
      StartChange();
      TfcxStopChangeGuard LGuard([this] { StopChange({chf_Changed}); });
      if (!FOpened) return;
      if (LChanges.Contains(chc_AddedFields)) {
        FFieldCount = FCube->Fields().Count();
        FUVFilter->AddFieldFilters();
      } else if (LChanges.Contains(chc_DeletedField)) {
        --FFieldCount;
        FUVFilter->DeleteFieldFilter(AAlert.FieldIndex());
      } else if (LChanges.Contains(chc_ChangedSplits)) {
        FUVFilter->RebuildFieldFilter(AAlert.FieldIndex());
      }
      return;
    }
    default:
      ListnersManager().SendAction(&AAction);
      return;
  }
}

// ---- XML, stream and file forms ----

void TfcxFilterManager::SaveToXMLItem(TrpXMLItem& AItem) {
  AItem.SetName("filters");
  rpStampHead(AItem, rtl::UserFormatSettings());
  for (TfcxFilter* LFilter : *FFilters) LFilter->SaveToXML(AItem);
}

bool TfcxFilterManager::LoadFromXMLItem(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "filters") ||
      AItem.GetPropAsInteger("version", -1) != kFiltersVersion)
    return false;
  StartChange();
  // The reset and the filters' own changes are pending already.
  TfcxStopChangeGuard LGuard([this] { StopChange({}); });
  ResetAllFilters();
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (TfcxFilter* LFilter = GetFilterByName(LChild.GetProp("name"))) LFilter->LoadFromXML(LChild);
  }
  return true;
}

void TfcxFilterManager::SaveToXML(TrpXMLDocument& ADocument) { SaveToXMLItem(ADocument.Root()); }

bool TfcxFilterManager::LoadFromXML(const TrpXMLDocument& ADocument) {
  return LoadFromXMLItem(ADocument.Root());
}

void TfcxFilterManager::SaveToStream(rtl::TStream& AStream) {
  TrpXMLDocument LDocument;
  LDocument.SetAutoIndent(true);
  SaveToXML(LDocument);
  LDocument.SaveToStream(AStream);
}

bool TfcxFilterManager::LoadFromStream(rtl::TStream& AStream) {
  uint8_t LHead[2] = {0, 0};
  if (AStream.Read(LHead, 2) < 2 || LHead[0] != 0x3C || LHead[1] != 0x3F) return false;
  AStream.Seek(-2, rtl::TSeekOrigin::soCurrent);
  TrpXMLDocument LDocument;
  LDocument.LoadFromStream(AStream);
  return LoadFromXML(LDocument);
}

void TfcxFilterManager::SaveToFile(const TfcxString& AFileName) {
  // Built in memory first, so that a failure leaves no half-written file.
  rtl::TMemoryStream LStream;
  SaveToStream(LStream);
  LStream.SaveToFile(AFileName);
}

bool TfcxFilterManager::LoadFromFile(const TfcxString& AFileName) {
  rtl::TFileStream LStream(AFileName, rtl::TFileMode::fmOpenRead);
  return LoadFromStream(LStream);
}
