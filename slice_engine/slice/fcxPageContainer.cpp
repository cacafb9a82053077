/*
 * Puts filter fields into the page region by handing insertions and removals to the region code
 * shared by the fields containers. Both insert calls ask for the field to stand before the
 * measures, and after a success they look the field up again to report where it really landed.
 */
#include "slice_engine/slice/fcxPageContainer.h"

#include <algorithm>

#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxPageContainer::TfcxPageContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : TfcxFieldsContainer(ASlice, ARegion) {}

int TfcxPageContainer::AddFilterField(TfcxSliceField* ASliceField, const TfcxString& AName,
                                      const TfcxString& ACaption) {
  if (!AddSliceFieldToRegion(ASliceField, Fields().Count(), true, ACaption, AName)) return -1;
  // A field that stood here already moved to the last place rather than past it.
  return Fields().IndexOfSliceField(ASliceField);
}

int TfcxPageContainer::InsertFilterField(TfcxSliceField* ASliceField, int AIndex,
                                         const TfcxString& ACaption, const TfcxString& AName) {
  if (!AddSliceFieldToRegion(ASliceField, AIndex, true, ACaption, AName)) return -1;
  // AIndex, unless it lay beyond the last place.
  return Fields().IndexOfSliceField(ASliceField);
}

bool TfcxPageContainer::DeleteFilterField(int AIndex) { return RemoveField(AIndex); }

int TfcxPageContainer::GetMeasuresLevel() const {
  const TfcxMeasuresContainer* LMeasures =
      Slice() != nullptr ? Slice()->MeasuresContainer() : nullptr;
  if (LMeasures == nullptr || LMeasures->Container() != this) return -1;
  // With three filter fields a stored position of 5 gives 3, and a position of -1 gives 0, so -1
  // stays reserved for measures in another region.
  return std::clamp(LMeasures->Position(), 0, Fields().Count());
}

int TfcxPageContainer::GetMeasuresLevelVisibleIndex() const { return GetMeasuresLevel(); }
