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

void TfcxSlicesManager::SetStoredSlices(std::unique_ptr<rtl::TStream> AStream) {
  FStored = std::move(AStream);
}

void TfcxSlicesManager::RestoreSlices() {
  if (FStored == nullptr) return;
  const std::unique_ptr<rtl::TStream> LStored = std::move(FStored);
  const int32_t LStoredCount = fcxReadInteger(*LStored);
  // Each stored layout takes at least its 4-byte size.
  if (LStoredCount < 0 || LStoredCount > LStored->Remaining() / 4)
    fcxRaiseError(0, {"Bad count of stored slices"});
  if (Count() < LStoredCount) NeedSlice(LStoredCount);
  if (Count() < LStoredCount) return;
  for (int I = 0; I < LStoredCount; ++I) {
    rtl::TMemoryStream LBlock;
    fcxReadBlock(*LStored, LBlock);
    GetSlice(I)->LoadFromStream(LBlock);
  }
}
