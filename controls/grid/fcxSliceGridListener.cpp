/*
 * Ties one component to one slice's listener list and turns what arrives there into two callbacks.
 */
#include "controls/grid/fcxSliceGridListener.h"

#include "cube_store/component/fcxAlerts.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxSliceGridListener::~TfcxSliceGridListener() {
  // Leaves the slice's list while this object is still whole, so the list keeps no pointer to it.
  Listen(nullptr);
  Destroying();
}

void TfcxSliceGridListener::Listen(TfcxSlice* ASlice) {
  if (ASlice == FSlice) return;
  if (FSlice != nullptr) FSlice->ListnersManager().RemoveListner(this);
  FSlice = ASlice;
  if (FSlice != nullptr) FSlice->ListnersManager().AddListner(this);
}

bool TfcxSliceGridListener::ExecuteAction(rtl::TBasicAction* AAction) {
  auto* LAction = dynamic_cast<TfcxAction*>(AAction);
  const auto* LAlert = LAction != nullptr ? dynamic_cast<const TfcxSliceChangeAlert*>(LAction->ChangeAlert())
                                          : nullptr;
  if (LAlert == nullptr) return false;
  if (OnChanged) OnChanged(*LAlert);
  return true;
}

void TfcxSliceGridListener::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  rtl::TComponent::Notification(AComponent, AOperation);
  if (AOperation != rtl::TOperation::opRemove || AComponent != FSlice) return;
  // The pointer is cleared before the callback, so a Listen call made from there does not touch
  // the slice being removed.
  FSlice = nullptr;
  if (OnSliceGone) OnSliceGone();
}
