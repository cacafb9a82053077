/*
 * Finds the slices attached to a cube by walking its listeners, and carries their layouts to a
 * stream and back. Nothing is cached: a slice's number is its place in the walk at that moment, so
 * counting and fetching must see the same listeners. Storing writes by that number and restoring
 * reads by it. A restore takes out the kept block, asks for slices through the event if there are
 * too few, and hands out layouts only when enough are attached.
 */
#include "cube_store/cube/fcxSlicesManager.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"

namespace {

// Calls AProc for every attached slice in order, until AProc returns false.
template <class TProc>
void ForEachSlice(TfcxCube* ACube, TProc&& AProc) {
  const TfcxListnersManager& LCubeListeners = ACube->ListnersManager();
  for (int I = 0; I < LCubeListeners.Count(); ++I) {
    auto* LManager = dynamic_cast<TfcxFilterManager*>(LCubeListeners.GetListner(I));
    if (LManager == nullptr) continue;
    const TfcxListnersManager& LListeners = LManager->ListnersManager();
    for (int J = 0; J < LListeners.GetListnerByClassCount<TfcxAbstractSlice>(); ++J)
      if (!AProc(LListeners.GetListnerByClass<TfcxAbstractSlice>(J))) return;
  }
}

}  // namespace

int TfcxSlicesManager::Count() const {
  int LCount = 0;
  ForEachSlice(FCube, [&](TfcxAbstractSlice*) {
    ++LCount;
    return true;
  });
  return LCount;
}

TfcxAbstractSlice* TfcxSlicesManager::GetSlice(int AIndex) const {
  TfcxAbstractSlice* LFound = nullptr;
  int LIndex = 0;
  ForEachSlice(FCube, [&](TfcxAbstractSlice* ASlice) {
    if (LIndex++ != AIndex) return true;
    LFound = ASlice;
    return false;
  });
  return LFound;
}

void TfcxSlicesManager::NeedSlice(int AIndex) {
  if (OnNeedSlice) OnNeedSlice(this, AIndex);
}

void TfcxSlicesManager::StoreSlices(rtl::TStream& AStream,
                                    TfcxItemsForStoreWithSlice AExtras) const {
  const int LCount = Count();
  fcxWriteInteger(AStream, LCount);
  for (int I = 0; I < LCount; ++I) {
    rtl::TMemoryStream LBlock;
    GetSlice(I)->SaveToStream(LBlock, AExtras);
    fcxWriteBlock(AStream, LBlock);
  }
}

void TfcxSlicesManager::SetStoredSlices(std::unique_ptr<rtl::TStream> AStream, int AMajor,
                                        int AMinor, bool AOldVersion) {
  FStored = std::move(AStream);
  FMajor = AMajor;
  FMinor = AMinor;
  FOldVersion = AOldVersion;
}

void TfcxSlicesManager::SetStoredSelection(int AMeasure, int ACol, int ARow) {
  FSelectedMeasure = AMeasure;
  FSelectedCol = ACol;
  FSelectedRow = ARow;
}

bool TfcxSlicesManager::EnoughSlices(int ACount) {
  // The handler may be unset or attach too few, so the slices are counted again afterwards. It
  // gets the total wanted, not the shortfall: with 1 attached and 3 stored it gets 3.
  if (Count() < ACount) NeedSlice(ACount);
  return Count() >= ACount;
}

void TfcxSlicesManager::RestoreSlices() {
  if (FStored == nullptr) return;
  // Moving the block to a local drops it on every way out, exceptions included; HasStoredSlices is
  // already false while the event handler runs.
  const std::unique_ptr<rtl::TStream> LStored = std::move(FStored);
  if (FOldVersion && FMajor < 2) {
    if (!EnoughSlices(1)) return;
    TfcxAbstractSlice* LSlice = GetSlice(0);
    LSlice->InternalSetSelected(FSelectedMeasure, FSelectedCol, FSelectedRow, -1, -1);
    LSlice->LoadFromStream(*LStored);
    return;
  }
  const int32_t LStoredCount = fcxReadInteger(*LStored);
  // With 10 bytes left, a count of 3 is refused for sized layouts (10 / 4 is 2) but passes for
  // unsized ones (10 / 2 is 5).
  const bool LSized = !FOldVersion || FMajor >= 3;
  // A sized layout takes at least its 4-byte size, an unsized one its 2-byte version.
  if (LStoredCount < 0 || LStoredCount > LStored->Remaining() / (LSized ? 4 : 2))
    fcxRaiseError(0, {"Bad count of stored slices"});
  if (!EnoughSlices(LStoredCount)) return;
  for (int I = 0; I < LStoredCount; ++I) {
    if (!LSized) {
      // Without sizes the layouts share one stream, so each slice has to stop reading exactly
      // where the next layout begins.
      GetSlice(I)->LoadFromStream(*LStored);
      continue;
    }
    rtl::TMemoryStream LBlock;
    fcxReadBlock(*LStored, LBlock);
    GetSlice(I)->LoadFromStream(LBlock);
  }
}
