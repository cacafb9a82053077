// The page region of a slice: the filter fields. A fields container whose fields are filter
// fields; it may also hold the measures pseudo-field.
#pragma once

#include "slice_engine/slice/fcxFieldsContainer.h"

class TfcxPageContainer : public TfcxFieldsContainer {
 public:
  explicit TfcxPageContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion = rf_Page);

  // Places ASliceField at the end of the page region (moving it out of any other region); the
  // field's new position, or -1 when the insertion was refused.
  int AddFilterField(TfcxSliceField* ASliceField, const TfcxString& AName = {},
                     const TfcxString& ACaption = {});
  // The same at AIndex; returns the field's position (AIndex, or the last place when AIndex lay
  // beyond it), or -1 when refused.
  int InsertFilterField(TfcxSliceField* ASliceField, int AIndex, const TfcxString& ACaption = {},
                        const TfcxString& AName = {});
  // Removes the field at AIndex through the region API; false when that refuses.
  bool DeleteFilterField(int AIndex);

  // -1 unless the measures stand in the page region; then their position clamped to the page
  // field count, a position of -1 read as 0.
  int GetMeasuresLevel() const override;
  // The same as GetMeasuresLevel.
  int GetMeasuresLevelVisibleIndex() const override;
};
