/*
 * Listens to one component from construction until either side goes, and turns its alerts into two
 * callbacks. Actions that are not a TfcxAction are refused.
 */
#include "controls/cubegrid/fcxCubeGridSource.h"

#include "cube_store/component/fcxAlerts.h"
#include "cube_store/component/fcxComponent.h"

TfcxCubeGridSource::TfcxCubeGridSource(TfcxComponent* AWatched, std::function<void()> AOnChange,
                                       std::function<void()> AOnGone)
    : FWatched(AWatched), FOnChange(std::move(AOnChange)), FOnGone(std::move(AOnGone)) {
  if (FWatched != nullptr) FWatched->ListnersManager().AddListner(this);
}

TfcxCubeGridSource::~TfcxCubeGridSource() {
  if (FWatched != nullptr) FWatched->ListnersManager().RemoveListner(this);
  Destroying();
}

bool TfcxCubeGridSource::ExecuteAction(rtl::TBasicAction* AAction) {
  if (dynamic_cast<TfcxAction*>(AAction) == nullptr) return false;
  if (FWatched != nullptr && FOnChange) FOnChange();
  return true;
}

void TfcxCubeGridSource::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  rtl::TComponent::Notification(AComponent, AOperation);
  if (AOperation != rtl::TOperation::opRemove || AComponent != FWatched) return;
  // Cleared before the callback, so that the destructor later doesn't try to leave the listeners
  // of a component that is gone.
  FWatched = nullptr;
  if (FOnGone) FOnGone();
}
