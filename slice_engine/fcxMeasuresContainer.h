// The measures region of a slice: where the measures pseudo-field stands (page, X or Y container,
// at a position among that container's fields), which axis is the base axis of the cell arrays,
// and the cells of every measure. The slice drives the computation through the operations below.
// Until measure fields and their computation are built the container holds no measure and no
// cell: it stays cleared. The slice owns it; it refers to the container the measures stand in.
#pragma once

#include "cube_store/fcxTypes.h"
#include "slice_engine/fcxFieldsOfRegion.h"
#include "slice_engine/fcxSliceContainer.h"

class TfcxFieldsContainer;
struct TfcxDataCellPos;
struct TfcxMeasureCell;

class TfcxMeasuresContainer : public TfcxSliceContainer {
 public:
  // Cleared, base axis X, the measures at position 0 of the slice's page container.
  explicit TfcxMeasuresContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion = rf_CapFacts);
  ~TfcxMeasuresContainer() override;

  // ---- where the measures stand ----
  // The page, X or Y container.
  TfcxFieldsContainer* Container() const { return FContainer; }
  // Among the container's fields; -1 = after the last field.
  int Position() const { return FPosition; }
  // Moves the measures to AContainer (with the cube active and AContainer another container):
  // the axes left and entered rebuild their levels, in a bracket closed with
  // {chs_MeasuresFieldPosition, chs_Fact} and the sets of both containers (X: chs_NeedFillVisibleX
  // and chs_XAxis, Y: chs_NeedFillVisibleY and chs_YAxis, page: chs_Page). Nothing otherwise.
  void MoveToContainer(TfcxFieldsContainer* AContainer);
  // When it differs, in a bracket: stores APosition (on an axis cut to its field count, and the
  // axis rebuilds its levels); closes with {chs_MeasuresFieldPosition, chs_Fact} and the
  // container's set.
  void SetPosition(int APosition);
  // Stores the position without a bracket, for the region API that moves fields around them.
  void StorePosition(int APosition) { FPosition = APosition; }
  // Puts the measures back at position 0 of the page region, without a bracket (a cleared slice).
  void ResetPlacement();
  // The base axis of the cell arrays is X.
  bool BaseAxisIsX() const { return FBaseAxisIsX; }
  void SetBaseAxisIsX(bool AValue) { FBaseAxisIsX = AValue; }

  // ---- measures ----
  TfcxCommonFieldsOfRegion* MeasureFields() { return &FMeasureFields; }
  int Count() const { return FMeasureFields.Count(); }
  int VisibleCount() const { return FVisibleCount; }
  // Frees every measure.
  void ClearMeasures();
  // The index of the measure named AName (fcxCompareText), -1 when none.
  int IndexOfMeasure(const TfcxString& AName) const;
  // The caption of the measures pseudo-field: the engine text "sMeasures" while none is set.
  TfcxString Caption() const;

  // ---- cells ----
  // No cell data exists.
  bool IsCleared() const { return FIsCleared; }
  // Computes the cells of every measure from the axes' current levels.
  void Calculate();
  // Frees every cell.
  void ClearCells();
  // Recomputes what the measures derive from their cells (display-as values, ranks).
  void RefreshDerivedValues();
  // The value, alignment and text of the cell at APos into ACell, whose MeasureIndex, BaseIndex,
  // SecondIndex, IsTotal and IsGrandTotal the slice has set. Requires a cell address mapped by
  // the slice.
  void FillMeasureCell(const TfcxDataCellPos& APos, TfcxMeasureCell& ACell) const;

 private:
  TfcxCommonFieldsOfRegion FMeasureFields{this};
  int FVisibleCount = 0;
  TfcxFieldsContainer* FContainer = nullptr;
  int FPosition = 0;
  bool FBaseAxisIsX = true;
  bool FIsCleared = true;
};
