// The order of an axis's lines by the measure values of the other axis's grand total or of its
// selected line.
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/measure/fcxPairCells.h"
#include "slice_engine/slice/fcxSlice.h"

// Needs a slice; SortSelectionUsable tests for one before it calls this.
TfcxAxisContainer& TfcxAxisContainer::OtherAxis() const {
  return IsX() ? *Slice()->YAxisContainer() : *Slice()->XAxisContainer();
}

// Tells whether the other axis's selection still points at an existing line, as its indexes are
// used unchecked afterwards. A negative selected measure passes and is read as measure 0 by
// SortByMeasureValues.
bool TfcxAxisContainer::SortSelectionUsable() const {
  const TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return false;
  const TfcxMeasuresContainer* LMeasures = LSlice->MeasuresContainer();
  if (LMeasures->Count() == 0 || LMeasures->IsCleared()) return false;
  const TfcxAxisContainer& LOther = OtherAxis();
  if (LOther.SelectedMeasureIndex() >= LMeasures->Count()) return false;
  if (FDefaultTypeSort == md_tsa_ByTotalValue) return true;
  if (FDefaultTypeSort != md_tsa_BySelected) return false;
  const int LLevel = LOther.SelectedLevelIndex();
  // Level -1 is allowed: it is the grand total line.
  return LLevel >= -1 && LLevel < LOther.LevelCount() &&
         LOther.SelectedAdditionalTotalIndex() <
             LOther.GetCountAdditionalTotalFunctionsInLevel(LLevel) &&
         LOther.SelectedIndexInLevel() >= 0 &&
         LOther.SelectedIndexInLevel() < LOther.LevelNodeCount(LLevel);
}

void TfcxAxisContainer::SortByMeasureValues() {
  // Resetting first means that an unusable selection leaves the axis in tree order, not in the
  // order of an earlier sort.
  FSortTree.ResetSortTree();
  if (!SortSelectionUsable()) return;
  const TfcxMeasuresContainer& LMeasures = *Slice()->MeasuresContainer();
  const TfcxAxisContainer& LOther = OtherAxis();
  // The cell lookups take the base axis first and the other axis second, so this flag decides on
  // which side the sorted node goes.
  const bool LThisIsBase = LMeasures.BaseAxisIsX() == IsX();
  const int LMeasure = std::max(LOther.SelectedMeasureIndex(), 0);
  const bool LBySelected = FDefaultTypeSort == md_tsa_BySelected;
  // Sorting by the total reads the other axis's root: level -1, index 0.
  const int LOtherLevel = LBySelected ? LOther.SelectedLevelIndex() : -1;
  const int LOtherIndex = LBySelected ? LOther.SelectedIndexInLevel() : 0;
  const int LAdditional = LBySelected ? LOther.SelectedAdditionalTotalIndex() : -1;
  // The cells of one level pair are looked up once for all nodes of the level.
  int LPairLevel = -2;
  const TfcxPairCells* LPair = nullptr;
  FSortTree.SortSortTree(FAxisTree, [&](int ALevel, int AIndex, rtl::Variant& AValue) {
    const TfcxCell* LCell = nullptr;
    if (LAdditional >= 0) {
      LCell = LThisIsBase ? LMeasures.GetSecondAdditionalTotalCells(ALevel, LOtherLevel, AIndex,
                                                                    LOtherIndex, LMeasure, LAdditional)
                          : LMeasures.GetBaseAdditionalTotalCells(LOtherLevel, ALevel, LOtherIndex,
                                                                  AIndex, LMeasure, LAdditional);
    } else {
      if (ALevel != LPairLevel) {
        LPairLevel = ALevel;
        LPair = LThisIsBase ? LMeasures.PairCells(ALevel, LOtherLevel, LMeasure)
                            : LMeasures.PairCells(LOtherLevel, ALevel, LMeasure);
      }
      if (LPair != nullptr)
        LCell = LThisIsBase ? LPair->Cell(AIndex, LOtherIndex) : LPair->Cell(LOtherIndex, AIndex);
    }
    // Returning false marks the node as having no cell, which places it before its siblings with
    // values.
    if (LCell == nullptr) return false;
    AValue = LCell->Value;
    return true;
  });
}
