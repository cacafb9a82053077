/*
 * Keeps the cell position that formulas read and the cache of item objects handed to them. Init
 * translates a position given by base and second axis into X and Y, while IndexOf and Cache find
 * and store the items by name. The cache owns its items, so a pointer from it lives until
 * ClearItems or the end of the container.
 */
#include "slice_engine/script/fcxScriptItems.h"

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

int TCommonScriptItems::IndexOf(const TfcxString& AName) const {
  // Formulas repeat the name as stored; the exact match spares the locale comparison.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].first == AName) return static_cast<int>(i);
  // Reached only when no name matches exactly, so an exact match wins over an earlier entry that
  // differs in case.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (fcxCompareText(FItems[i].first, AName) == 0) return static_cast<int>(i);
  return -1;
}

// Does not look for a duplicate; the caller checks IndexOf first. The returned pointer survives
// growth of the vector, which moves the unique_ptr and not the item.
TScriptItem* TCommonScriptItems::Cache(const TfcxString& AName, std::unique_ptr<TScriptItem> AItem) {
  FItems.emplace_back(AName, std::move(AItem));
  return FItems.back().second.get();
}

// Note the parameter order: the index on the second axis comes before the one on the base axis.
// CurrentMeasureIndex and DetailValue are left unchanged.
void TCommonScriptItems::Init(const TfcxMeasuresContainer& AMeasures, int ABaseLevel,
                              int AIndexInSecondLevel, int AIndexInBaseLevel, int ASecondLevel) {
  const TfcxSlice* LSlice = AMeasures.Slice();
  const int LXCount = LSlice ? LSlice->XAxisContainer()->LevelCount() : 0;
  const int LYCount = LSlice ? LSlice->YAxisContainer()->LevelCount() : 0;
  const bool LBaseIsX = AMeasures.BaseAxisIsX();
  XLevel = LBaseIsX ? ABaseLevel : ASecondLevel;
  YLevel = LBaseIsX ? ASecondLevel : ABaseLevel;
  IndexInXLevel = LBaseIsX ? AIndexInBaseLevel : AIndexInSecondLevel;
  IndexInYLevel = LBaseIsX ? AIndexInSecondLevel : AIndexInBaseLevel;
  // Every level above the deepest is a total: with three levels, XLevel 2 is a detail cell, while
  // 1, 0 and -1 are totals.
  TotalOnX = XLevel < LXCount - 1;
  TotalOnY = YLevel < LYCount - 1;
  Row = 0;
  Col = 0;
  BaseLevel = ABaseLevel;
  SecondLevel = ASecondLevel;
  IndexInBaseLevel = AIndexInBaseLevel;
  IndexInSecondLevel = AIndexInSecondLevel;
  BaseAdditionalTotalIndex = -1;
  SecondAdditionalTotalIndex = -1;
}

std::unique_ptr<TfcxCustomObject> fcxCreateCustomObject() {
  return std::make_unique<TfcxCustomObject>();
}
