#include "cube_store/dictionary/fcxSplitManager.h"

TfcxSplitManager::TfcxSplitManager(TfcxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues) {}

void TfcxSplitManager::SetLoading(bool) {}
void TfcxSplitManager::EntryAddedLoading(int) {}
void TfcxSplitManager::SortedFirstStep() {}
void TfcxSplitManager::IndexSet() {}
void TfcxSplitManager::ValueInserted(int) {}
void TfcxSplitManager::Recapacity() {}
void TfcxSplitManager::ClearGroups() {}
int TfcxSplitManager::FindAttribute(const std::string&) const { return -1; }
int TfcxSplitManager::AttributeUVIndex(int, int) const { return -1; }
std::string TfcxSplitManager::AttributeCaption(int, int) const { return {}; }
