// The region API of the fields containers: placing slice fields and the measures pseudo-field in
// the page, X and Y regions, moving them between and within regions, and removing them.
#include <algorithm>
#include <memory>

#include "cube_store/component/fcxComponent.h"
#include "platform/base/rtlExceptions.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxFieldsContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// The change a region reports when a field leaves it.
TfcxChangesInSlice LeaveChangeOfRegion(TfcxRegionOfField ARegion) {
  // Regions without a case give an empty set, so combining it with other changes adds nothing.
  switch (ARegion) {
    case rf_Page:
      return {chs_CapPage};
    case rf_CapXAx:
      return {chs_CapXAxis};
    case rf_CapYAx:
      return {chs_CapYAxis};
    default:
      return {};
  }
}

// The answer starts as true, so a handler that leaves the flag alone permits the change. While the
// slice is loading the handler is not asked and the change goes ahead.
bool AskBefore(TfcxSlice& ASlice, const TfcxSliceFieldRegionChange& AEvent, const TfcxString& AName,
               TfcxRegionOfField ARegion) {
  if (ASlice.Loading() || !AEvent) return true;
  bool LAllow = true;
  AEvent(AName, ARegion, LAllow);
  return LAllow;
}

void TellAfter(TfcxSlice& ASlice, int AIndex, TfcxRegionOfField ARegion) {
  if (!ASlice.Loading() && ASlice.OnAfterAddSliceFieldToRegion)
    ASlice.OnAfterAddSliceFieldToRegion(AIndex, ARegion);
}

}  // namespace

// Handles three cases in one bracket: the field already stands at AIndex, it moves within this
// region, or it comes from another region or is newly made. The before event is asked ahead of the
// bracket, so a refusal leaves nothing changed. ABeforeMeasures decides the outcome when the field
// lands on the position of the measures, which is the index of the field they stand in front of.
bool TfcxFieldsContainer::AddSliceFieldToRegion(TfcxSliceField* ASliceField, int AIndex,
                                                bool ABeforeMeasures, const TfcxString& ACaption,
                                                const TfcxString& AName) {
  if (ASliceField == nullptr || Slice() == nullptr) return false;
  // A negative index throws before the event is asked. An index that is too large is accepted and
  // cut to the last place further down.
  if (AIndex < 0)
    throw rtl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  TfcxSlice& LSlice = *Slice();
  if (!AskBefore(LSlice, LSlice.OnBeforeAddSliceFieldToRegion,
                 AName.empty() ? ASliceField->FieldName() : AName, Region()))
    return false;
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  const int LHere = FFields.IndexOfSliceField(ASliceField);
  TfcxChangesInSlice LChanges = RegionChangeOfRegion(Region());
  LSlice.StartChange();
  // LChanges is captured by reference, so the guard reports the value it has on leaving: the
  // branches below may still empty it or add a second region.
  TfcxStopChangeGuard LGuard([&] { LSlice.ApplyChanges(LChanges); });

  if (LHere >= 0 && LHere == AIndex) {
    // Only the measures may move: to the other side of the field.
    LChanges = {};
    // With the field at 1, measures at position 1 stand just before it and at position 2 just
    // behind it. Asking for the other side moves them from 1 to 2 or from 2 to 1.
    const int LPosition = LMeasures.Container() == this ? LMeasures.Position() : -1;
    if (LPosition >= 0 && LPosition == AIndex && ABeforeMeasures)
      InsertMeasuresField(LPosition + 1);
    else if (LPosition >= 0 && LPosition == AIndex + 1 && !ABeforeMeasures)
      InsertMeasuresField(LPosition - 1);
    return true;
  }

  if (LHere >= 0) {
    // The field is already counted in the list, so the last place it can move to is Count() - 1.
    const int LTo = std::min(AIndex, FFields.Count() - 1);
    FFields.Move(LHere, LTo);
    int LPosition = LMeasures.Container() == this ? LMeasures.Position() : -1;
    if (LPosition >= 0) {
      // Moving A from 0 to 2 in A B C with the measures at 1 gives B C A. The measures stood
      // before B and must still do so, hence position 0. Had they been at 2, ABeforeMeasures would
      // push them to 3, behind A.
      if (LTo >= LHere) {
        if (LPosition == LTo && ABeforeMeasures)
          ++LPosition;
        else if (LHere < LPosition && LPosition < LTo)
          --LPosition;
      } else if ((LPosition == LTo && ABeforeMeasures) || (LHere >= LPosition && LTo < LPosition)) {
        // Moving C from 2 to 0 in A B C with the measures at 1 gives C A B, and the measures go to
        // 2 to stay between A and B.
        ++LPosition;
      }
      LMeasures.StorePosition(LPosition);
    }
    TellAfter(LSlice, LTo, Region());
    return true;
  }

  // Taken out of the first other region that holds it.
  std::unique_ptr<TfcxAxisField> LField;
  for (TfcxRegionOfField LRegion : {rf_Page, rf_CapXAx, rf_CapYAx}) {
    if (LRegion == Region()) continue;
    TfcxFieldsContainer* LSource = LSlice.GetContainerOfRegion(LRegion);
    const int LIndex = LSource->Fields().IndexOfSliceField(ASliceField);
    if (LIndex < 0) continue;
    // Extract hands over the existing axis field, so what is set on it travels to the new region
    // instead of being built afresh.
    LField = LSource->Fields().Extract(LIndex);
    // Closes the gap left behind: with the measures at 2 and field 0 leaving, they go to 1.
    if (LMeasures.Container() == LSource && LMeasures.Position() > LIndex)
      LMeasures.StorePosition(LMeasures.Position() - 1);
    // Both regions changed, so the one the field left is reported together with the one it enters.
    LChanges |= LeaveChangeOfRegion(LRegion);
    if (Region() == rf_Page && LField->TopNProcessor() != nullptr)
      LField->TopNProcessor()->SetActive(false);
    break;
  }
  if (LField == nullptr) {
    // The field stood in no region. AName and ACaption take effect on the axis field only here;
    // empty ones fall back to the slice field's own name and caption.
    LField = std::make_unique<TfcxAxisField>(&FFields, ASliceField,
                                             AName.empty() ? ASliceField->FieldName() : AName,
                                             ACaption.empty() ? ASliceField->Caption() : ACaption);
  } else if (TfcxTopNProcessor* LRule = LField->TopNProcessor();
             LRule != nullptr && LRule->Active() && LSlice.TopNs()->ActiveCount() > 0) {
    // Two rules would now be active; the one that moved gives way.
    LRule->SetActive(false);
  }
  // The field is not in this list yet, so Count() itself is a valid place, unlike in the move
  // above.
  const int LTo = std::min(AIndex, FFields.Count());
  // Insert takes over ownership and leaves LField empty, so the raw pointer is kept for the width
  // step.
  TfcxAxisField* LPlaced = LField.get();
  FFields.Insert(LTo, std::move(LField));
  if (Region() == rf_CapYAx && LSlice.SyncronizeYFieldsWidth())
    LPlaced->SetCaptionWidth(LPlaced->Width());
  if (LMeasures.Container() == this && LMeasures.Position() >= 0) {
    const int LPosition = LMeasures.Position();
    // With the measures at 1 and a field inserted at 1, ABeforeMeasures moves them to 2. Without
    // it they stay at 1 and the new field stands behind them.
    if (LTo < LPosition || (LTo == LPosition && ABeforeMeasures))
      LMeasures.StorePosition(LPosition + 1);
  }
  TellAfter(LSlice, LTo, Region());
  return true;
}

// A level counts the measures as a place of their own, a field index does not. For A, measures, B,
// C the level 2 becomes index 1 behind the measures, while level 1 becomes index 1 before them.
bool TfcxFieldsContainer::InsertAtLevel(TfcxSliceField* ASliceField, int ALevel,
                                        const TfcxString& ACaption, const TfcxString& AName) {
  const TfcxMeasuresContainer* LMeasures =
      Slice() != nullptr ? Slice()->MeasuresContainer() : nullptr;
  int LIndex = ALevel;
  bool LBeforeMeasures = true;
  // GetMeasuresPosition reads "after the last field" as the field count.
  if (LMeasures != nullptr && LMeasures->Container() == this && GetMeasuresPosition() < ALevel) {
    LIndex = ALevel - 1;
    LBeforeMeasures = false;
  }
  const int LHere = FFields.IndexOfSliceField(ASliceField);
  // The level was counted with the field still in its old place. Once it is taken out the later
  // places move down by one, so a target of 2 for the field at 0 becomes 1.
  if (LHere >= 0 && LHere < LIndex) --LIndex;
  return AddSliceFieldToRegion(ASliceField, LIndex, LBeforeMeasures, ACaption, AName);
}

int TfcxFieldsContainer::InsertMeasuresField(int AIndex) {
  if (Slice() == nullptr) return -1;
  TfcxSlice& LSlice = *Slice();
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  if (!AskBefore(LSlice, LSlice.OnBeforeAddSliceFieldToRegion, LMeasures.Caption(), Region()))
    return -1;
  LSlice.StartChange();
  TfcxStopChangeGuard LGuard([&] { LSlice.ApplyChanges({}); });
  // Measures that already stand at AIndex count as a success, but the after event is not raised.
  if (LMeasures.Container() == this && LMeasures.Position() >= 0 && LMeasures.Position() == AIndex)
    return AIndex;
  if (LMeasures.Container() != this) LMeasures.MoveToContainer(this);
  // The move needs an active cube; measures that stayed where they were are not placed here.
  if (LMeasures.Container() != this) return -1;
  if (LMeasures.Position() != -1) LMeasures.SetPosition(AIndex);
  TellAfter(LSlice, AIndex, Region());
  // A position of -1 is reported as 0, because callers read a negative result as a refusal.
  return LMeasures.Position() == -1 ? 0 : LMeasures.Position();
}

int TfcxFieldsContainer::AddMeasuresField() { return InsertMeasuresField(FFields.Count()); }

int TfcxFieldsContainer::InsertMeasuresAtLevel(int ALevel) {
  const TfcxMeasuresContainer* LMeasures =
      Slice() != nullptr ? Slice()->MeasuresContainer() : nullptr;
  // Moving the measures frees their own level. With the measures at 1, level 3 therefore means
  // position 2.
  const bool LAfter =
      LMeasures != nullptr && LMeasures->Container() == this && GetMeasuresPosition() < ALevel;
  return InsertMeasuresField(LAfter ? ALevel - 1 : ALevel);
}

// The measures cannot leave the slice, so deleting them from an axis means moving them to the
// front of the page region. For the page region itself there is nowhere left to go.
bool TfcxFieldsContainer::DeleteMeasuresField() {
  if (Region() == rf_Page || Slice() == nullptr) return false;
  if (Slice()->MeasuresContainer()->Container() != this) return false;
  return Slice()->PageContainer()->InsertMeasuresField(0) >= 0;
}

bool TfcxFieldsContainer::RemoveSliceField(const TfcxSliceField* ASliceField) {
  const int LIndex = FFields.IndexOfSliceField(ASliceField);
  return LIndex >= 0 && RemoveField(LIndex);
}

bool TfcxFieldsContainer::RemoveField(int AIndex) {
  if (AIndex < 0 || AIndex >= FFields.Count() || Slice() == nullptr) return false;
  TfcxSlice& LSlice = *Slice();
  const TfcxSliceField* LSliceField = FFields[AIndex]->SliceField();
  if (!AskBefore(LSlice, LSlice.OnBeforeRemoveSliceFieldFromRegion,
                 LSliceField != nullptr ? LSliceField->FieldName() : FFields[AIndex]->Name(),
                 Region()))
    return false;
  const TfcxChangesInSlice LChanges =
      RegionChangeOfRegion(Region()) | LeaveChangeOfRegion(Region());
  LSlice.StartChange();
  TfcxStopChangeGuard LGuard([&] { LSlice.ApplyChanges(LChanges); });
  FFields.Delete(AIndex);
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  // Measures at the removed index stay put, since they stood before that field. With the measures
  // at 2, removing field 0 brings them to 1.
  if (LMeasures.Container() == this && LMeasures.Position() > AIndex)
    LMeasures.StorePosition(LMeasures.Position() - 1);
  return true;
}
