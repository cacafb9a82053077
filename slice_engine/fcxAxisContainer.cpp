/*
 * Holds the visible header lines of an axis in three parallel vectors and presents the axis itself
 * as one cell on level -1. Most setting changes pass through a slice bracket, which reports what
 * changed when it closes. Sizes are stored by cell number but addressed by visible position, so
 * GetCellSize and SetCellSize first ask the visible list for the cell. BuildLevels has to give the
 * size array its entries before a size can be stored.
 */
#include "slice_engine/fcxAxisContainer.h"

#include "cube_store/fcxComponent.h"
#include "slice_engine/fcxMeasuresContainer.h"
#include "slice_engine/fcxSlice.h"

// ---- TfcxVisibleAxisNodes ----

int TfcxVisibleAxisNodes::GetIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FIndexes[AIndex] : -1;
}

int TfcxVisibleAxisNodes::GetMeasureIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FMeasureIndexes[AIndex] : -1;
}

int TfcxVisibleAxisNodes::GetAdditionalTotalIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FAdditionalTotalsIndexes[AIndex] : -1;
}

// A linear search for an exact match of all three values, where the first match wins. A missing
// line gives 0, the same result as a match at the first position.
int TfcxVisibleAxisNodes::GetVisibleIndex(int ACell, int AMeasureIndex,
                                          int AAdditionalTotalIndex) const {
  if (ACell < 0) ACell = 0;
  if (AMeasureIndex < 0) AMeasureIndex = 0;
  for (int I = 0; I < Count(); ++I)
    if (FIndexes[I] == ACell && FMeasureIndexes[I] == AMeasureIndex &&
        FAdditionalTotalsIndexes[I] == AAdditionalTotalIndex)
      return I;
  return 0;
}

// One entry goes into each vector, which keeps them equally long; the readers check an index
// against the length of FIndexes alone. The measure and total indexes must fit in 16 bits.
void TfcxVisibleAxisNodes::AddPosition(int ACell, int AMeasureIndex, int AAdditionalTotalIndex) {
  FIndexes.push_back(ACell);
  FMeasureIndexes.push_back(static_cast<int16_t>(AMeasureIndex));
  FAdditionalTotalsIndexes.push_back(static_cast<int16_t>(AAdditionalTotalIndex));
}

void TfcxVisibleAxisNodes::ClearPositions() {
  FIndexes.clear();
  FMeasureIndexes.clear();
  FAdditionalTotalsIndexes.clear();
}

// ---- TfcxAxisContainer ----

TfcxAxisContainer::TfcxAxisContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion)
    : TfcxFieldsContainer(ASlice, ARegion) {
  // Without a slice, the grand total position and the caption style keep the values given in the
  // class declaration.
  if (ASlice == nullptr) return;
  const TfcxAxisDefaultSettings& LDefaults = ARegion == rf_CapXAx
                                                 ? ASlice->Settings().XAxisSettings()
                                                 : ASlice->Settings().YAxisSettings();
  FGrandTotalPosition = LDefaults.GrandTotalPosition();
  FShowTotalAs = LDefaults.ShowTotalAs();
}

TfcxAxisContainer::~TfcxAxisContainer() = default;

namespace {

// Stores AValue into AField in a bracket of ASlice closed with AChanges, when it differs.
template <class T>
void SetInBracket(TfcxSlice* ASlice, T& AField, T AValue, TfcxChangesInSlice AChanges) {
  if (AField == AValue) return;
  if (ASlice == nullptr) {
    AField = AValue;
    return;
  }
  ASlice->StartChange();
  // The guard is set up before the assignment but acts at the end of the scope, so the changes are
  // applied when AField already has its new value.
  TfcxStopChangeGuard LGuard([&] { ASlice->ApplyChanges(AChanges); });
  AField = AValue;
}

}  // namespace

void TfcxAxisContainer::SetGrandTotalPosition(TfcxTotalPosition AValue) {
  SetInBracket(Slice(), FGrandTotalPosition, AValue,
               {IsX() ? chs_XTotalPosition : chs_YTotalPosition});
}

void TfcxAxisContainer::SetShowTotalAs(TfcxShowTotalAs AValue) {
  SetInBracket(Slice(), FShowTotalAs, AValue, {IsX() ? chs_XAxis : chs_YAxis});
}

// The axis named in the changes is the opposite one, while the type sort flag is this axis's own.
void TfcxAxisContainer::SetDefaultTypeSort(TfcxTypeSortAxis AValue) {
  SetInBracket(Slice(), FDefaultTypeSort, AValue,
               IsX() ? TfcxChangesInSlice{chs_YAxis, chs_XTypeSort}
                     : TfcxChangesInSlice{chs_XAxis, chs_YTypeSort});
}

void TfcxAxisContainer::SetTotalPosition(TfcxTotalPosition AValue) {
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  // The outer bracket adds no change of its own: the setters below report theirs inside it, and it
  // joins them into one update.
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges({});
  });
  SetGrandTotalPosition(AValue);
  for (int I = 0; I < Fields().Count(); ++I) Fields()[I]->SetTotalPosition(AValue);
}

void TfcxAxisContainer::SetSortSelection(int ALevelIndex, int AIndexInLevel, int AMeasureIndex,
                                         int AAdditionalTotalIndex) {
  FSelectedLevelIndex = ALevelIndex;
  FSelectedIndexInLevel = AIndexInLevel;
  FSelectedMeasureIndex = AMeasureIndex;
  FSelectedAdditionalTotalIndex = AAdditionalTotalIndex;
}

// The grouping and the display levels are not built yet: the axis is its grand total alone.
void TfcxAxisContainer::FillSourceTree() {}
void TfcxAxisContainer::OrderSourceTree(bool) {}
void TfcxAxisContainer::ClearSourceTree() {}
bool TfcxAxisContainer::HasTopNLevel() const { return false; }
// Every size goes back to 0, the default, and the array gets one entry per cell, which the range
// checks of GetCellSize and SetCellSize rely on.
void TfcxAxisContainer::BuildLevels(bool) { FCellSizes.assign(CellsCount(), 0); }
void TfcxAxisContainer::ClearLevels(bool) { FVisibleAxisNodes.ClearPositions(); }
void TfcxAxisContainer::FreeCoordinates() {}
void TfcxAxisContainer::SortByMeasureValues() {}
void TfcxAxisContainer::FillVisibleNodes() { FVisibleAxisNodes.ClearPositions(); }
void TfcxAxisContainer::ClearZeroMarks() {}
void TfcxAxisContainer::SetFieldLevelExpanded(int, bool, bool) {}
void TfcxAxisContainer::UpdateMeasuresLevel() {}

int TfcxAxisContainer::CellsCount() const { return 1; }

// The one cell is the grand total, on level -1.
int TfcxAxisContainer::GetLevelOf(int) const { return -1; }

int TfcxAxisContainer::GetIndexInLevel(int ACell) const {
  return ACell >= 0 && ACell < CellsCount() ? 0 : -1;
}

int TfcxAxisContainer::GetMeasuresLevel() const {
  const TfcxMeasuresContainer* LMeasures =
      Slice() != nullptr ? Slice()->MeasuresContainer() : nullptr;
  if (LMeasures == nullptr || LMeasures->Container() != this) return -1;
  return GetMeasuresPosition();
}

int TfcxAxisContainer::GetMeasuresLevelVisibleIndex() const { return GetMeasuresLevel(); }

int TfcxAxisContainer::DefaultCellSize() const {
  const TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return 0;
  return IsX() ? LSlice->DefaultColWidth() : LSlice->DefaultRowHeight();
}

TfcxChangesInSlice TfcxAxisContainer::SizeChange() const {
  return {IsX() ? chs_ColWidth : chs_RowHeight};
}

int TfcxAxisContainer::GetCellSize(int AVisIndex) const {
  const int LCell = FVisibleAxisNodes.GetIndex(AVisIndex);
  // A position outside the visible list gives cell -1 and so the default size, as does a stored 0.
  if (LCell < 0 || LCell >= static_cast<int>(FCellSizes.size()) || FCellSizes[LCell] == 0)
    return DefaultCellSize();
  return FCellSizes[LCell];
}

void TfcxAxisContainer::SetCellSize(int AVisIndex, int AValue) {
  const int LCell = FVisibleAxisNodes.GetIndex(AVisIndex);
  if (LCell < 0 || LCell >= static_cast<int>(FCellSizes.size())) return;
  // Storing 0 lets the line follow later changes of the default: with a default of 20, setting 20
  // stores 0, and after the default becomes 25 the line reads 25.
  const int LStored = AValue == DefaultCellSize() ? 0 : AValue;
  SetInBracket(Slice(), FCellSizes[LCell], LStored, SizeChange());
}

void TfcxAxisContainer::SetAllCellSizes(int AValue) {
  const int LStored = AValue == DefaultCellSize() ? 0 : AValue;
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges(SizeChange());
  });
  // Keeps the number of entries, so an empty array stays empty. Unlike in SetCellSize there is no
  // comparison first, so the slice gets the size change even when the values stay the same.
  FCellSizes.assign(FCellSizes.size(), LStored);
}
