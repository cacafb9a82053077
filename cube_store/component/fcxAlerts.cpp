/*
 * Reduces a set of changes to the single change type that an alert carries. Each of the three
 * public functions passes its set and its own mask table to ChangeTypeOf, which intersects the set
 * with the masks; the filters version first drops changes that a stronger one makes redundant. No
 * state is kept, and the tables are compile-time constants.
 */
#include "cube_store/component/fcxAlerts.h"

#include <array>

namespace {

// AMasks[t] is the mask of change type t; type 0 is the "all" type. Types with an empty mask are
// never chosen.
template <class TType, class TSet, size_t N>
TType ChangeTypeOf(TSet AChanges, const std::array<TSet, N>& AMasks) {
  if (!(AChanges & AMasks[0]).Empty()) return static_cast<TType>(0);
  size_t found = 0;
  for (size_t t = 1; t < N; ++t) {
    if ((AChanges & AMasks[t]).Empty()) continue;
    // A second type met: no single type covers the set. {chc_Caption, chc_GroupsChanged} meets
    // masks 2 and 3 and gives type 0, while {chc_Caption} alone gives 3.
    if (found != 0) return static_cast<TType>(0);
    found = t;
  }
  // Still 0 when no mask was met, so an empty set or a change listed in no mask gives the "all"
  // type.
  return static_cast<TType>(found);
}

// A type's ordinal is its index here, so the entries must keep the enum's order. A change listed
// under two types would meet both masks and turn every set containing it into ccht_All.
constexpr std::array<TfcxChangesInCube, 7> kCubeMasks = {
    TfcxChangesInCube{chc_AfterOpen, chc_AfterClose, chc_FieldsList},           // ccht_All
    TfcxChangesInCube{chc_AddedFields, chc_DeletedField, chc_ChangedSplits},    // ccht_FieldList
    TfcxChangesInCube{chc_GroupsChanged},                                       // ccht_Field
    TfcxChangesInCube{chc_Caption},                                             // ccht_NeedRedraw
    TfcxChangesInCube{chc_AddedOneSplit, chc_DeletingOneSplit, chc_DeletedOneSplit},  // ccht_OneSplit
    TfcxChangesInCube{chc_AppendedData},  // ccht_ChangesInData
    TfcxChangesInCube{},                  // ccht_Nothing
};
// Catches a type added to or removed from the enum without its mask, but not a changed order.
static_assert(TfcxEnumNames<TfcxCubeChangeType>::Count == 7);

constexpr std::array<TfcxChangesInFilters, 4> kFiltersMasks = {
    TfcxChangesInFilters{chf_SetCube, chf_Changed},                         // fcht_All
    TfcxChangesInFilters{chf_ActivedFilterChanged, chf_ResetAllFilters},    // fcht_EnabledItems
    TfcxChangesInFilters{chf_NonActivedFilterChanged},                      // fcht_DisabledItems
    TfcxChangesInFilters{chf_UVFilterTypeChanged, chf_Captions},            // fcht_NeedRedraw
};
static_assert(TfcxEnumNames<TfcxFiltersChangeType>::Count == 4);

// Several changes of one mask still give its type: {chs_ColWidth, chs_XSortDirection} is
// scht_Region, whereas {chs_ColWidth, chs_DefaultColWidth} meets two masks and gives scht_All.
constexpr std::array<TfcxChangesInSlice, 4> kSliceMasks = {
    TfcxChangesInSlice{chs_SetCube, chs_SetFilterManager, chs_CubeChanged, chs_FilterManagerChanged,
                       chs_Load, chs_Created},                        // scht_All
    TfcxChangesInSlice{chs_DefaultColWidth, chs_DefaultRowHeight},    // scht_Size
    TfcxChangesInSlice{chs_ChangeAxis, chs_CapXAxis, chs_CapYAxis, chs_CapPage, chs_CapMeasures,
                       chs_MeasuresFieldPosition, chs_NeedFillVisibleX, chs_NeedFillVisibleY,
                       chs_XAxis, chs_YAxis, chs_Page, chs_Fact, chs_ExpandXNode, chs_ExpandYNode,
                       chs_ColWidth, chs_RowHeight, chs_XHeight, chs_YWidth, chs_CapXWidth,
                       chs_CapYWidth, chs_CapPageWidth, chs_XSortDirection, chs_YSortDirection,
                       chs_XTotalPosition, chs_YTotalPosition, chs_XTypeSort, chs_YTypeSort,
                       chs_XAxisType, chs_YAxisType},                 // scht_Region
    TfcxChangesInSlice{},                                             // scht_Scroll
};
static_assert(TfcxEnumNames<TfcxSliceChangeType>::Count == 4);

}  // namespace

TfcxCubeChangeType fcxCubeChangeTypeOf(TfcxChangesInCube AChanges) {
  return ChangeTypeOf<TfcxCubeChangeType>(AChanges, kCubeMasks);
}

TfcxFiltersChangeType fcxFiltersChangeTypeOf(TfcxChangesInFilters AChanges) {
  const bool itemsChanged = !(AChanges & (kFiltersMasks[fcht_EnabledItems] |
                                          kFiltersMasks[fcht_DisabledItems])).Empty();
  // Without this, {chf_ActivedFilterChanged, chf_Captions} would meet two masks and give fcht_All
  // instead of fcht_EnabledItems. A set that meets both item masks still gives fcht_All.
  if (itemsChanged) AChanges -= kFiltersMasks[fcht_NeedRedraw];
  return ChangeTypeOf<TfcxFiltersChangeType>(AChanges, kFiltersMasks);
}

TfcxSliceChangeType fcxSliceChangeTypeOf(TfcxChangesInSlice AChanges) {
  return ChangeTypeOf<TfcxSliceChangeType>(AChanges, kSliceMasks);
}
