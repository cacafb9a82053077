/*
 * Keeps track of which container the measures stand in and at what position, and tells the slice
 * what to redraw when either changes. MoveToContainer and SetPosition work alike: they build the
 * set of changes, open a bracket on the slice, alter the field, then let the axes concerned
 * rebuild their levels. ResetPlacement skips the bracket. Calculate and ClearCells switch the
 * cleared state, and Calculate also picks the base axis.
 */
#include "slice_engine/fcxMeasuresContainer.h"

#include "cube_store/fcxComponent.h"
#include "slice_engine/fcxAxisContainer.h"
#include "slice_engine/fcxPageContainer.h"
#include "slice_engine/fcxSlice.h"

namespace {

// What a view must redraw when the measures enter or leave AContainer.
TfcxChangesInSlice PlacementChange(const TfcxFieldsContainer* AContainer) {
  // The empty set lets callers join the result with | without testing the container first.
  if (AContainer == nullptr) return {};
  switch (AContainer->Region()) {
    case rf_CapXAx:
      return {chs_NeedFillVisibleX, chs_XAxis};
    case rf_CapYAx:
      return {chs_NeedFillVisibleY, chs_YAxis};
    case rf_Page:
      return {chs_Page};
    default:
      return {};
  }
}

}  // namespace

// The page container is read here, so the slice must have it before it creates this object.
TfcxMeasuresContainer::TfcxMeasuresContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : TfcxSliceContainer(ASlice, ARegion),
      FContainer(ASlice != nullptr ? ASlice->PageContainer() : nullptr) {}

TfcxMeasuresContainer::~TfcxMeasuresContainer() = default;

void TfcxMeasuresContainer::MoveToContainer(TfcxFieldsContainer* AContainer) {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr || !LSlice->Active() || AContainer == nullptr || AContainer == FContainer)
    return;
  TfcxFieldsContainer* LOld = FContainer;
  // Both ends count: a move from X to the page joins chs_NeedFillVisibleX, chs_XAxis and chs_Page
  // to the two fixed flags.
  const TfcxChangesInSlice LChanges = TfcxChangesInSlice{chs_MeasuresFieldPosition, chs_Fact} |
                                      PlacementChange(LOld) | PlacementChange(AContainer);
  LSlice->StartChange();
  // The lambda captures by reference, so LSlice and LChanges must be declared before the guard to
  // outlive it.
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges(LChanges); });
  FContainer = AContainer;
  // FContainer is already the new one, so an axis asking Container() while it rebuilds sees the
  // final state.
  if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(LOld)) LAxis->UpdateMeasuresLevel();
  if (auto* LAxis = dynamic_cast<TfcxAxisContainer*>(AContainer)) LAxis->UpdateMeasuresLevel();
}

void TfcxMeasuresContainer::SetPosition(int APosition) {
  TfcxSlice* LSlice = Slice();
  auto* LAxis = dynamic_cast<TfcxAxisContainer*>(FContainer);
  // Cut before the comparison: with 3 fields and the measures at 3, a request for 7 becomes 3 and
  // returns without a bracket. -1 passes unchanged.
  if (LAxis != nullptr && APosition > LAxis->Fields().Count()) APosition = LAxis->Fields().Count();
  if (APosition == FPosition) return;
  if (LSlice == nullptr) {
    FPosition = APosition;
    return;
  }
  const TfcxChangesInSlice LChanges =
      TfcxChangesInSlice{chs_MeasuresFieldPosition, chs_Fact} | PlacementChange(FContainer);
  LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges(LChanges); });
  FPosition = APosition;
  if (LAxis != nullptr) LAxis->UpdateMeasuresLevel();
}

void TfcxMeasuresContainer::ResetPlacement() {
  FContainer = Slice() != nullptr ? Slice()->PageContainer() : nullptr;
  FPosition = 0;
}

void TfcxMeasuresContainer::ClearMeasures() {
  FMeasureFields.Clear();
  // The visible count is stored apart from the list, so both must be reset together.
  FVisibleCount = 0;
}

int TfcxMeasuresContainer::IndexOfMeasure(const TfcxString& AName) const {
  for (int I = 0; I < FMeasureFields.Count(); ++I)
    if (fcxCompareText(FMeasureFields.GetItem(I)->Name(), AName) == 0) return I;
  return -1;
}

TfcxString TfcxMeasuresContainer::Caption() const { return fcxGetResources().Get("sMeasures"); }

// The comparison is strict, so a tie picks Y: 10 X cells against 200 Y cells gives X, 50 against
// 50 gives Y. Without a slice the former choice stays.
void TfcxMeasuresContainer::Calculate() {
  ClearCells();
  FIsCleared = false;
  // The arrays run over the nodes of the base axis, the one with fewer cells.
  if (TfcxSlice* LSlice = Slice())
    FBaseAxisIsX = LSlice->XAxisContainer()->CellsCount() < LSlice->YAxisContainer()->CellsCount();
}

void TfcxMeasuresContainer::ClearCells() { FIsCleared = true; }

void TfcxMeasuresContainer::RefreshDerivedValues() {}

void TfcxMeasuresContainer::FillMeasureCell(const TfcxDataCellPos&, TfcxMeasureCell&) const {}
