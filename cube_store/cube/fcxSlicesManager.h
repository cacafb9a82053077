// The slices attached to a cube and their stored layouts: a slice is attached through a filter
// manager that listens to the cube and lists the slice among its own listeners. The
// manager writes the attached slices' streams as one block, keeps such a block (from a cube stream,
// or across Refresh and AppendData) and gives the stored layouts back to the attached slices.
// Owned by the cube; it owns the stored block, not the slices.
#pragma once

#include <functional>
#include <memory>

#include "cube_store/component/fcxComponent.h"
#include "platform/base/rtlStreams.h"

class TfcxSlicesManager;

using TfcxSlicesManagerOnNeedSlice = std::function<void(TfcxSlicesManager* Sender, int AIndex)>;

class TfcxSlicesManager {
 public:
  explicit TfcxSlicesManager(TfcxCube* ACube) : FCube(ACube) {}
  TfcxSlicesManager(const TfcxSlicesManager&) = delete;
  TfcxSlicesManager& operator=(const TfcxSlicesManager&) = delete;

  // Asked for AIndex attached slices when a stored block holds more layouts than there are.
  TfcxSlicesManagerOnNeedSlice OnNeedSlice;

  int Count() const;
  // nullptr when AIndex is not in 0 .. Count-1.
  TfcxAbstractSlice* GetSlice(int AIndex) const;
  void NeedSlice(int AIndex);
  // The count of attached slices as a dword, then each slice's stream as a sized block.
  void StoreSlices(rtl::TStream& AStream, TfcxItemsForStoreWithSlice AExtras) const;
  // Keeps AStream (a block written by StoreSlices, positioned at its start) for RestoreSlices.
  void SetStoredSlices(std::unique_ptr<rtl::TStream> AStream);
  bool HasStoredSlices() const { return FStored != nullptr; }
  // Gives stored layout i to attached slice i when at least as many slices are attached as layouts
  // were stored (after asking for more through OnNeedSlice); then drops the stored block, also
  // when nothing was restored. A block whose count or sizes do not fit its bytes raises EfcError.
  void RestoreSlices();

 private:
  TfcxCube* FCube;
  std::unique_ptr<rtl::TStream> FStored;
};
