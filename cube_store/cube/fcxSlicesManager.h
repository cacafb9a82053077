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
  // Keeps AStream (positioned at its start) for RestoreSlices: a block written by StoreSlices, or
  // with AOldVersion the stored part of an old "MDCube " stream of version AMajor.AMinor. nullptr
  // drops what is kept.
  void SetStoredSlices(std::unique_ptr<rtl::TStream> AStream, int AMajor = 1, int AMinor = 4,
                       bool AOldVersion = false);
  // The selection an old stream of major version 1 stored for its one slice.
  void SetStoredSelection(int AMeasure, int ACol, int ARow);
  bool HasStoredSlices() const { return FStored != nullptr; }
  // Gives stored layout i to attached slice i when at least as many slices are attached as layouts
  // were stored (after asking for more through OnNeedSlice); then drops the stored block, also
  // when nothing was restored. Old forms: a major version below 2 holds one layout (its slice
  // takes the stored selection first), below 3 layouts follow each other without sizes, from 3
  // on they are sized blocks. A block whose count or sizes do not fit its bytes raises EfcError.
  void RestoreSlices();

 private:
  // Asks for ACount slices when fewer are attached; true when there are enough.
  bool EnoughSlices(int ACount);

  TfcxCube* FCube;
  std::unique_ptr<rtl::TStream> FStored;
  int FMajor = 1;
  int FMinor = 4;
  int FSelectedMeasure = 0;
  int FSelectedCol = 0;
  int FSelectedRow = 0;
  bool FOldVersion = false;
};
