// The grid's ear on its slice: a listener component that hands every change alert of the slice
// to OnChanged, and tells OnSliceGone when the slice is destroyed while listened to. The grid owns
// it; it registers with one slice at a time.
#pragma once

#include <functional>

#include "platform/base/rtlComponent.h"

class TfcxSlice;
class TfcxSliceChangeAlert;

class TfcxSliceGridListener : public rtl::TComponent {
 public:
  ~TfcxSliceGridListener() override;

  TfcxSlice* Slice() const { return FSlice; }
  // Leaves the previous slice's listeners and joins those of ASlice (nullptr: none).
  void Listen(TfcxSlice* ASlice);

  // True for an action that carries a slice alert (after OnChanged); false for others.
  bool ExecuteAction(rtl::TBasicAction* AAction) override;

  std::function<void(const TfcxSliceChangeAlert& AAlert)> OnChanged;
  std::function<void()> OnSliceGone;

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  TfcxSlice* FSlice = nullptr;
};
