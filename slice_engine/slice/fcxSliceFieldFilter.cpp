// The value filter calls of a cube slice field: each goes to the field's filter in the slice's
// filter manager. That filter is looked up at each call rather than kept, because the manager
// makes its field filters anew whenever the cube opens, closes or takes appended data.
#include "cube_store/filter/fcxCubeFieldFilter.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

// Follows the chain from slice to filter manager to UV filter to the filter of FCubeField and
// yields nullptr at the first missing link, so a field without a slice is as valid a caller as one
// whose filter does not exist. Each caller has to test the result and use it only within its own
// call.
TfcxCubeFieldFilter* TfcxCommonSliceCubeField::CubeFieldFilter() const {
  TfcxFilterManager* LManager = Slice() != nullptr ? Slice()->FilterManager() : nullptr;
  TfcxUVFilter* LFilter = LManager != nullptr ? LManager->UVFilter() : nullptr;
  return LFilter != nullptr ? LFilter->GetCubeFieldFilter(FCubeField) : nullptr;
}

// Derived from the count, not from the filter's presence: a filter with 0 filtered values reads as
// inactive, just like no filter, and 1 is enough to make it active.
bool TfcxCommonSliceCubeField::GetUVFilterActive() const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr && LFilter->FilteredValuesCount() > 0;
}

int TfcxCommonSliceCubeField::GetUVFilteredValuesCount() const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr ? LFilter->FilteredValuesCount() : 0;
}

// Without a filter the base class decides, so its default is kept in one place; the group state
// and the filter type fall back the same way.
bool TfcxCommonSliceCubeField::GetUVFilterOf(int AUVIndex) const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr ? LFilter->GetFilter(AUVIndex) : TfcxSliceField::GetUVFilterOf(AUVIndex);
}

// Without a filter the new state is dropped and not remembered, so a caller must set it again once
// the filter exists. The other setters here behave alike.
void TfcxCommonSliceCubeField::SetUVFilterOf(int AUVIndex, bool AValue) {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetFilter(AUVIndex, AValue);
}

bool TfcxCommonSliceCubeField::GetUVFilterOfValue(const rtl::Variant& AValue) const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr && LFilter->GetFilterByValue(rtl::Variant(AValue));
}

void TfcxCommonSliceCubeField::SetUVFilterOfValue(const rtl::Variant& AValue, bool AState) {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter())
    LFilter->SetFilterByValue(rtl::Variant(AValue), AState);
}

TfcxCheckState TfcxCommonSliceCubeField::GetUVFilterStateOfGroup(int AGroupIndex) const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr ? LFilter->GetStateOfGroup(AGroupIndex)
                            : TfcxSliceField::GetUVFilterStateOfGroup(AGroupIndex);
}

void TfcxCommonSliceCubeField::SetUVFilterType(TfcxUVFilterType AValue) {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetUVFilterType(AValue);
}

TfcxUVFilterType TfcxCommonSliceCubeField::GetUVFilterType() const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr ? LFilter->UVFilterType() : TfcxSliceField::GetUVFilterType();
}

// The index counts only in single mode. If the filter holds index 3 but its type is not
// uvft_Single, the result is -1, the same as without a filter.
int TfcxCommonSliceCubeField::GetUVSingleIndex() const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr && LFilter->UVFilterType() == uvft_Single ? LFilter->UVSingleIndex()
                                                                      : -1;
}

void TfcxCommonSliceCubeField::SetUVSingleIndex(int AValue) {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetUVSingleIndex(AValue);
}

void TfcxCommonSliceCubeField::SetUVGroupSingleIndex(int AValue) {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetGroupSingleIndex(AValue);
}

// No filter means nothing is restricted, so any index then reads as available, with no range
// check. GetUVAvailableCount keeps to this by falling back to the full GetUVCount.
bool TfcxCommonSliceCubeField::GetUVAvailable(int AUVIndex) const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter == nullptr || LFilter->GetAvailable(AUVIndex);
}

int TfcxCommonSliceCubeField::GetUVAvailableCount() const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr ? LFilter->UVAvailableCount() : GetUVCount();
}

void TfcxCommonSliceCubeField::SetAllFilter() {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetAllFilter();
}

void TfcxCommonSliceCubeField::InverseFilter() {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->InverseFilter();
}

void TfcxCommonSliceCubeField::SetNoneFilter() {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetNoneFilter();
}

// Begin and end each look the filter up again, so both must reach the same object: do not open,
// close or append to the cube between them, or the end call goes to a filter that had no begin.
void TfcxCommonSliceCubeField::BeginUpdateFieldFilter() {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->BeginUpdateField();
}

void TfcxCommonSliceCubeField::EndUpdateFieldFilter() {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->EndUpdateField();
}

void TfcxCommonSliceCubeField::RollBackFieldFilter() {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->RollBackField();
}

void TfcxCommonSliceCubeField::SetRangeFilter(const TfcxRanges& ARanges) {
  if (TfcxCubeFieldFilter* LFilter = CubeFieldFilter()) LFilter->SetRangeFilter(ARanges);
}

// nullptr means there is no filter, which differs from a filter whose ranges are empty. Read the
// ranges at once and do not keep the pointer, since the filter behind it can be replaced.
const TfcxRanges* TfcxCommonSliceCubeField::GetRangeFilter() const {
  const TfcxCubeFieldFilter* LFilter = CubeFieldFilter();
  return LFilter != nullptr ? &LFilter->GetRangeFilter() : nullptr;
}
