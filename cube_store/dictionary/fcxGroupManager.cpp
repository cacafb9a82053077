#include "cube_store/dictionary/fcxGroupManager.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"

TfcxCommonGroupManager::TfcxCommonGroupManager(TfcxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues) {
  FUniqueValues.RegisterPerValueArray(*this);
}

TfcxCommonGroupManager::~TfcxCommonGroupManager() { FUniqueValues.UnregisterPerValueArray(*this); }

int TfcxCommonGroupManager::GroupCount() const { return 0; }
bool TfcxCommonGroupManager::UVInGroup(int) const { return false; }
int TfcxCommonGroupManager::GroupIndexOfUV(int) const { return -1; }
void TfcxCommonGroupManager::ResetAfterLoad() {}
void TfcxCommonGroupManager::SaveToStream(rtl::TStream&) const {}

std::unique_ptr<TfcxGroupBlock> TfcxCommonGroupManager::ReadBlock(rtl::TStream&) {
  fcxRaiseError(2);
}

void TfcxCommonGroupManager::LoadBlock(const TfcxGroupBlock&) {}
void TfcxCommonGroupManager::AppendBlock(const TfcxGroupBlock&, std::span<const TfcxCommonUV>) {}
void TfcxCommonGroupManager::InsertSlot(int) {}
void TfcxCommonGroupManager::DeleteSlot(int) {}
void TfcxCommonGroupManager::SetCapacity(int) {}
void TfcxCommonGroupManager::Permute(std::span<const int32_t>) {}
