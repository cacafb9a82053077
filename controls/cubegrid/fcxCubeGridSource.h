// A listener of the component a raw-data grid shows (a cube, a filter manager or a slice): it
// passes each change alert on as OnChange and the component's destruction as OnGone. It refers to
// the component and leaves its listeners when destroyed first.
#pragma once

#include <functional>

#include "platform/base/rtlComponent.h"

class TfcxComponent;

class TfcxCubeGridSource : public rtl::TComponent {
 public:
  TfcxCubeGridSource(TfcxComponent* AWatched, std::function<void()> AOnChange,
                     std::function<void()> AOnGone);
  ~TfcxCubeGridSource() override;

  // nullptr once the component is gone.
  TfcxComponent* Watched() const { return FWatched; }
  // Every alert of the watched component is a change.
  bool ExecuteAction(rtl::TBasicAction* AAction) override;

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  TfcxComponent* FWatched;
  std::function<void()> FOnChange;
  std::function<void()> FOnGone;
};
