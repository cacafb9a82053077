// The value accessors of the slice: cells by position, by level pair and node, relative to a cell,
// totals over named dimensions, dimension values of a cell, the aggregate of a selection and the
// records behind a cell.
#include <algorithm>
#include <exception>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/kernel/fcxCellArena.h"
#include "slice_engine/measure/fcxDisplayAs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// Reads the values and captions of slice cells and works out figures from them. A column and row
// are first turned into a data cell position, and a position given by X and Y is mapped to the
// base and second axes. The value paths then meet in GetMeasureValueBS, which asks the measures
// container. The relative and total accessors first move or climb the node indexes on the axis
// containers and then read the cell the same way. CalcFuncForSelectedArea feeds the cells of a
// grid rectangle to a measure processor, or to MedianOf for the median.
TfcxDataCellPos CellPos(int ABaseLevel, int ASecondLevel, int ASecondAdditionalTotalIndex,
                        int ABaseAdditionalTotalIndex, int AMeasureIndex, int AIndexInSecondLevel,
                        int AIndexInBaseLevel) {
  TfcxDataCellPos LPos;
  LPos.BaseLevel = ABaseLevel;
  LPos.BaseIndexInLevel = AIndexInBaseLevel;
  LPos.SecondLevel = ASecondLevel;
  LPos.SecondIndexInLevel = AIndexInSecondLevel;
  LPos.BaseAdditionalTotalIndex = ABaseAdditionalTotalIndex;
  LPos.SecondAdditionalTotalIndex = ASecondAdditionalTotalIndex;
  LPos.MeasureIndex = AMeasureIndex;
  return LPos;
}

// The index of the ancestor at ATargetLevel of node (ALevel, AIndex); -1 when the walk fails.
int Climb(const TfcxAxisContainer& AAxis, int ALevel, int AIndex, int ATargetLevel) {
  // Each round goes up one level. Above level 0 lies level -1, the grand total, whose single node
  // has index 0, so no parent is asked for there. From level 1 to target -1 the walk takes the
  // parent of the node and then 0. A negative index ends the walk and is returned as the failure.
  // A start at or above the target returns AIndex unchanged.
  while (ALevel > ATargetLevel && AIndex >= 0) {
    AIndex = ALevel == 0 ? 0 : AAxis.NodeParent(ALevel, AIndex);
    --ALevel;
  }
  return AIndex;
}

// The tree level of the deepest field of AAxis named in ANames; -1 when none is named.
int DeepestNamedLevel(const TfcxAxisContainer& AAxis, const std::vector<TfcxString>& ANames) {
  // The start value -1 is also the level of the grand total, so an axis with no named field is
  // later read as its total.
  int LDeepest = -1;
  const TfcxAxisFields& LFields = AAxis.Fields();
  for (int I = 0; I < LFields.Count(); ++I)
    for (const TfcxString& LName : ANames)
      if (fcxCompareText(LFields[I]->Name(), LName) == 0) {
        const int LLevel = AAxis.GetLevelOfRegionFieldAbs(I);
        if (LLevel > LDeepest) LDeepest = LLevel;
      }
  return LDeepest;
}

// Cuts a comma-separated list into trimmed names and drops the empty ones, so "Year, ,Month "
// gives "Year" and "Month". There is no quoting, so a name that contains a comma cannot be given.
std::vector<TfcxString> SplitNames(const TfcxString& ANames) {
  std::vector<TfcxString> LNames;
  size_t LStart = 0;
  // The test includes the end of the text so that the piece after the last comma is handled too.
  // The last round sets LStart to size + 1, which ends the loop, also for a list without any text.
  while (LStart <= ANames.size()) {
    size_t LEnd = ANames.find(',', LStart);
    if (LEnd == TfcxString::npos) LEnd = ANames.size();
    // Both ends move inwards over blanks and control characters and stop when they meet. The cast
    // to unsigned char keeps bytes from 0x80 up, as in UTF-8 letters, from counting as negative
    // and being trimmed away.
    size_t LFirst = LStart, LLast = LEnd;
    while (LFirst < LLast && static_cast<unsigned char>(ANames[LFirst]) <= ' ') ++LFirst;
    while (LLast > LFirst && static_cast<unsigned char>(ANames[LLast - 1]) <= ' ') --LLast;
    if (LLast > LFirst) LNames.push_back(ANames.substr(LFirst, LLast - LFirst));
    LStart = LEnd + 1;
  }
  return LNames;
}

}  // namespace

// ---- cells ----

rtl::Variant TfcxSlice::GetMeasureValue(int ACol, int ARow) const {
  // A column and row that give no data cell position yield an empty Variant, not an error.
  TfcxDataCellPos LPos;
  if (!ColRowToDataCellPos(ACol, ARow, LPos)) return {};
  // The second axis comes before the base axis in the total indexes and in the node indexes, but
  // after it in the levels. All of them are int, so the compiler does not notice a swapped pair.
  return GetMeasureValueBS(LPos.BaseLevel, LPos.SecondLevel, LPos.SecondAdditionalTotalIndex,
                           LPos.BaseAdditionalTotalIndex, LPos.MeasureIndex,
                           LPos.SecondIndexInLevel, LPos.BaseIndexInLevel);
}

rtl::Variant TfcxSlice::GetMeasureValueBS(int ABaseLevel, int ASecondLevel,
                                          int ASecondAdditionalTotalIndex,
                                          int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                          int AIndexInSecondLevel, int AIndexInBaseLevel) const {
  // An additional total index of 0 or more selects an additional total and -1 selects none. A cell
  // where both axes select one has no value here and stays empty.
  if (ASecondAdditionalTotalIndex >= 0 && ABaseAdditionalTotalIndex >= 0) return {};
  // The cells find a second node themselves, however the base node keeps its cells.
  return GetMeasureValueBSDirect(ABaseLevel, ASecondLevel, ASecondAdditionalTotalIndex,
                                 ABaseAdditionalTotalIndex, AMeasureIndex, AIndexInSecondLevel,
                                 AIndexInBaseLevel);
}

// Packs the arguments into a position and asks the measures container. It skips the test for two
// additional totals that GetMeasureValueBS makes, so a direct caller has to exclude that pair
// itself if it wants the same result.
rtl::Variant TfcxSlice::GetMeasureValueBSDirect(int ABaseLevel, int ASecondLevel,
                                                int ASecondAdditionalTotalIndex,
                                                int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                                int AIndexInSecondLevel,
                                                int AIndexInBaseLevel) const {
  return FMeasuresContainer->GetValue(CellPos(ABaseLevel, ASecondLevel,
                                              ASecondAdditionalTotalIndex,
                                              ABaseAdditionalTotalIndex, AMeasureIndex,
                                              AIndexInSecondLevel, AIndexInBaseLevel));
}

// Callers think in X and Y, while cells are addressed by base and second axis. With X as the base
// axis, X level 1 and Y level 0 become base level 1 and second level 0; with Y as the base axis
// they become base level 0 and second level 1. Levels, total indexes and node indexes have to be
// exchanged together, or the position would mix nodes of one axis with levels of the other.
rtl::Variant TfcxSlice::GetMeasureValueXY(int AXLevel, int AYLevel, int AXAdditionalTotalIndex,
                                          int AYAdditionalTotalIndex, int AMeasureIndex,
                                          int AXIndexInLevel, int AYIndexInLevel) const {
  if (FMeasuresContainer->BaseAxisIsX())
    return GetMeasureValueBS(AXLevel, AYLevel, AYAdditionalTotalIndex, AXAdditionalTotalIndex,
                             AMeasureIndex, AYIndexInLevel, AXIndexInLevel);
  return GetMeasureValueBS(AYLevel, AXLevel, AXAdditionalTotalIndex, AYAdditionalTotalIndex,
                           AMeasureIndex, AXIndexInLevel, AYIndexInLevel);
}

// Hands the position to the container as it is, without going through the BS accessors. An
// unusable column or row gives an empty caption.
TfcxString TfcxSlice::GetMeasureValueCaption(int ACol, int ARow) const {
  TfcxDataCellPos LPos;
  if (!ColRowToDataCellPos(ACol, ARow, LPos)) return {};
  return FMeasuresContainer->GetCaption(LPos);
}

// Only forwards. Unlike GetMeasureValueBS it makes no test for two additional totals, so such a
// pair reaches the container.
TfcxString TfcxSlice::GetMeasureValueCaptionBS(int ABaseLevel, int ASecondLevel,
                                               int ASecondAdditionalTotalIndex,
                                               int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                               int AIndexInSecondLevel,
                                               int AIndexInBaseLevel) const {
  return GetMeasureValueCaptionBSDirect(ABaseLevel, ASecondLevel, ASecondAdditionalTotalIndex,
                                        ABaseAdditionalTotalIndex, AMeasureIndex,
                                        AIndexInSecondLevel, AIndexInBaseLevel);
}

// The caption counterpart of GetMeasureValueBSDirect: the same position is built, but the
// container is asked for the text.
TfcxString TfcxSlice::GetMeasureValueCaptionBSDirect(int ABaseLevel, int ASecondLevel,
                                                     int ASecondAdditionalTotalIndex,
                                                     int ABaseAdditionalTotalIndex,
                                                     int AMeasureIndex, int AIndexInSecondLevel,
                                                     int AIndexInBaseLevel) const {
  return FMeasuresContainer->GetCaption(CellPos(ABaseLevel, ASecondLevel,
                                                ASecondAdditionalTotalIndex,
                                                ABaseAdditionalTotalIndex, AMeasureIndex,
                                                AIndexInSecondLevel, AIndexInBaseLevel));
}

// Exchanges the axes by the same rule as GetMeasureValueXY. The two must stay alike, or the
// caption and the value of one address would come from different cells.
TfcxString TfcxSlice::GetMeasureValueCaptionXY(int AXLevel, int AYLevel,
                                               int AXAdditionalTotalIndex,
                                               int AYAdditionalTotalIndex, int AMeasureIndex,
                                               int AXIndexInLevel, int AYIndexInLevel) const {
  if (FMeasuresContainer->BaseAxisIsX())
    return GetMeasureValueCaptionBS(AXLevel, AYLevel, AYAdditionalTotalIndex,
                                    AXAdditionalTotalIndex, AMeasureIndex, AYIndexInLevel,
                                    AXIndexInLevel);
  return GetMeasureValueCaptionBS(AYLevel, AXLevel, AXAdditionalTotalIndex, AYAdditionalTotalIndex,
                                  AMeasureIndex, AXIndexInLevel, AYIndexInLevel);
}

// ---- relative addressing ----

rtl::Variant TfcxSlice::GetMeasureValueBSWOffset(int ABaseLevel, int ASecondLevel,
                                                 int ASecondOffset, int ABaseOffset,
                                                 int ASecondOffsetLevel, int ABaseOffsetLevel,
                                                 int ASecondAdditionalTotalIndex,
                                                 int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                                 int AIndexInSecondLevel,
                                                 int AIndexInBaseLevel) const {
  // Which container is the base axis depends on the measures container, so it is settled on each
  // call before an index is moved.
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  // A zero offset leaves the index alone and spares the lookup on that axis. The two axes move
  // independently, and the offset level is handed to the axis together with the level of the node.
  if (ASecondOffset != 0)
    AIndexInSecondLevel = LSecond.CellIndexWithOffset(ASecondLevel, ASecondOffsetLevel,
                                                      AIndexInSecondLevel, ASecondOffset);
  if (ABaseOffset != 0)
    AIndexInBaseLevel =
        LBase.CellIndexWithOffset(ABaseLevel, ABaseOffsetLevel, AIndexInBaseLevel, ABaseOffset);
  // A negative index means that a move found no node, for example before the first one. The result
  // is then empty, and the cells are not asked with a bad index.
  if (AIndexInSecondLevel < 0 || AIndexInBaseLevel < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ASecondAdditionalTotalIndex,
                           ABaseAdditionalTotalIndex, AMeasureIndex, AIndexInSecondLevel,
                           AIndexInBaseLevel);
}

// Like GetMeasureValueBSWOffset, but the target on an axis is named by a dimension value instead
// of a distance. An empty Variant means that the axis stays where it is. Only IsEmpty is tested,
// so a null counts as a value to look for.
rtl::Variant TfcxSlice::GetMeasureValueBSWOffsetOnValue(
    int ABaseLevel, int ASecondLevel, const rtl::Variant& ASecondValue,
    const rtl::Variant& ABaseValue, int ASecondOffsetLevel, int ABaseOffsetLevel,
    int ASecondAdditionalTotalIndex, int ABaseAdditionalTotalIndex, int AMeasureIndex,
    int AIndexInSecondLevel, int AIndexInBaseLevel) const {
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  if (!ASecondValue.IsEmpty())
    AIndexInSecondLevel = LSecond.CellIndexWithOffsetOnValue(ASecondLevel, ASecondOffsetLevel,
                                                             AIndexInSecondLevel, ASecondValue);
  if (!ABaseValue.IsEmpty())
    AIndexInBaseLevel = LBase.CellIndexWithOffsetOnValue(ABaseLevel, ABaseOffsetLevel,
                                                         AIndexInBaseLevel, ABaseValue);
  // A value that is not found arrives here as a negative index and gives an empty result, as does
  // a negative index passed in for an axis that was not moved.
  if (AIndexInSecondLevel < 0 || AIndexInBaseLevel < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ASecondAdditionalTotalIndex,
                           ABaseAdditionalTotalIndex, AMeasureIndex, AIndexInSecondLevel,
                           AIndexInBaseLevel);
}

// The variant without offset levels: the axis gets only the level, the index and the distance, so
// no parent level is named within which the move would have to stay.
rtl::Variant TfcxSlice::GetMeasureValueBSWOffsetThrough(int ABaseLevel, int ASecondLevel,
                                                        int ASecondOffset, int ABaseOffset,
                                                        int ASecondAdditionalTotalIndex,
                                                        int ABaseAdditionalTotalIndex,
                                                        int AMeasureIndex,
                                                        int AIndexInSecondLevel,
                                                        int AIndexInBaseLevel) const {
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  // The levels are kept and only the node indexes change, so the cell that is read has the same
  // level pair as the starting cell.
  if (ASecondOffset != 0)
    AIndexInSecondLevel =
        LSecond.CellIndexWithOffsetThrough(ASecondLevel, AIndexInSecondLevel, ASecondOffset);
  if (ABaseOffset != 0)
    AIndexInBaseLevel = LBase.CellIndexWithOffsetThrough(ABaseLevel, AIndexInBaseLevel, ABaseOffset);
  if (AIndexInSecondLevel < 0 || AIndexInBaseLevel < 0) return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ASecondAdditionalTotalIndex,
                           ABaseAdditionalTotalIndex, AMeasureIndex, AIndexInSecondLevel,
                           AIndexInBaseLevel);
}

// Addresses a cell by the dimension values on the way to its node. Each axis has its own flag:
// with the flag set, the level and the index are both replaced, otherwise the position of the
// current cell is kept on that axis.
rtl::Variant TfcxSlice::GetMeasureValueBSOnWayValues(
    int ABaseLevel, int ASecondLevel, int ASecondWayLevel, const rtl::Variant& ASecondWayValues,
    int ABaseWayLevel, const rtl::Variant& ABaseWayValues, bool AUseSecondWay, bool AUseBaseWay,
    int ASecondAdditionalTotalIndex, int ABaseAdditionalTotalIndex, int AMeasureIndex,
    int AIndexInSecondLevel, int AIndexInBaseLevel) const {
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  if (AUseSecondWay) {
    // The level has to change along with the index, because an index has a meaning only within its
    // level.
    ASecondLevel = ASecondWayLevel;
    AIndexInSecondLevel = LSecond.CellIndexWithValues(ASecondWayValues);
  }
  if (AUseBaseWay) {
    ABaseLevel = ABaseWayLevel;
    AIndexInBaseLevel = LBase.CellIndexWithValues(ABaseWayValues);
  }
  // The way levels come from the caller and may be deeper than the axis is now, so they are
  // checked against LevelCount before the read. Level -1 passes this test, which leaves the grand
  // total reachable.
  if (AIndexInSecondLevel < 0 || AIndexInBaseLevel < 0 || ASecondLevel >= LSecond.LevelCount() ||
      ABaseLevel >= LBase.LevelCount())
    return {};
  return GetMeasureValueBS(ABaseLevel, ASecondLevel, ASecondAdditionalTotalIndex,
                           ABaseAdditionalTotalIndex, AMeasureIndex, AIndexInSecondLevel,
                           AIndexInBaseLevel);
}

// ---- totals over named dimensions ----

rtl::Variant TfcxSlice::GetMeasureTotalValueForDimsBS(int ABaseLevel, int ASecondLevel,
                                                      const TfcxString& ADimNames,
                                                      int ASecondAdditionalTotalIndex,
                                                      int ABaseAdditionalTotalIndex,
                                                      int AMeasureIndex, int AIndexInSecondLevel,
                                                      int AIndexInBaseLevel) const {
  // The plain total is the offset form with no distance on either axis. With both offsets 0 the
  // through flag and the offset levels have no effect.
  return GetMeasureTotalValueForDimsBSOffset(ABaseLevel, ASecondLevel, false, 0, 0, 0, 0,
                                             ADimNames, ASecondAdditionalTotalIndex,
                                             ABaseAdditionalTotalIndex, AMeasureIndex,
                                             AIndexInSecondLevel, AIndexInBaseLevel);
}

// Keeps the named dimensions of a cell and totals over the rest by reading the cell of an ancestor
// instead of adding values up. With a base node at level 2, a name at base level 0 and none on the
// second axis, the base climbs two levels, the second axis goes to level -1, and the cell of
// levels (0, -1) is read.
rtl::Variant TfcxSlice::GetMeasureTotalValueForDimsBSOffset(
    int ABaseLevel, int ASecondLevel, bool AThrough, int ASecondOffset, int ABaseOffset,
    int ASecondOffsetLevel, int ABaseOffsetLevel, const TfcxString& ADimNames,
    int ASecondAdditionalTotalIndex, int ABaseAdditionalTotalIndex, int AMeasureIndex,
    int AIndexInSecondLevel, int AIndexInBaseLevel) const {
  // The target cell is read with -1 for both additional totals, so a request that starts from an
  // additional total has no counterpart and returns empty.
  if (ASecondAdditionalTotalIndex >= 0 || ABaseAdditionalTotalIndex >= 0) return {};
  const bool LBaseIsX = FMeasuresContainer->BaseAxisIsX();
  const TfcxAxisContainer& LBase = LBaseIsX ? *FXAxisContainer : *FYAxisContainer;
  const TfcxAxisContainer& LSecond = LBaseIsX ? *FYAxisContainer : *FXAxisContainer;
  const std::vector<TfcxString> LNames = SplitNames(ADimNames);
  // The deepest named field sets the target, and the levels above it stay fixed too, named or not.
  // The cap at the level of the cell is needed because Climb only goes upwards: with names at
  // levels 0 and 2 and a cell at level 1, the target is 1.
  const int LBaseTarget = std::min(DeepestNamedLevel(LBase, LNames), ABaseLevel);
  const int LSecondTarget = std::min(DeepestNamedLevel(LSecond, LNames), ASecondLevel);
  // Moves one axis and reports whether a node was found. It changes the caller's index by
  // reference, while the through flag is captured from the method.
  auto LMove = [&](const TfcxAxisContainer& AAxis, int ALevel, int ATarget, int AOffset,
                   int AOffsetLevel, int& AIndex) {
    if (AOffset == 0) return true;
    // An axis that is rolled up to a higher level cannot also be moved, since the distance applies
    // to the level of the cell. The whole request then returns empty.
    if (ATarget != ALevel) return false;
    // Moving through parent borders is used only when the offset level is the level of the node
    // itself. With another offset level the ordinary move applies, even if AThrough is set.
    AIndex = AThrough && AOffsetLevel == ALevel
                 ? AAxis.CellIndexWithOffsetThrough(ALevel, AIndex, AOffset)
                 : AAxis.CellIndexWithOffset(ALevel, AOffsetLevel, AIndex, AOffset);
    return AIndex >= 0;
  };
  // The moves come before the climb, so that the ancestor belongs to the node that was reached. If
  // the second axis fails, the base axis is not tried.
  if (!LMove(LSecond, ASecondLevel, LSecondTarget, ASecondOffset, ASecondOffsetLevel,
             AIndexInSecondLevel) ||
      !LMove(LBase, ABaseLevel, LBaseTarget, ABaseOffset, ABaseOffsetLevel, AIndexInBaseLevel))
    return {};
  // For an axis that was moved, the target equals its level and Climb returns the index unchanged.
  // It does its work for the axes that are rolled up.
  const int LBaseIndex = Climb(LBase, ABaseLevel, AIndexInBaseLevel, LBaseTarget);
  const int LSecondIndex = Climb(LSecond, ASecondLevel, AIndexInSecondLevel, LSecondTarget);
  if (LBaseIndex < 0 || LSecondIndex < 0) return {};
  return GetMeasureValueBS(LBaseTarget, LSecondTarget, -1, -1, AMeasureIndex, LSecondIndex,
                           LBaseIndex);
}

// ---- dimension values of a cell ----

rtl::Variant TfcxSlice::GetXAxisDimValueLI(int ALevel, int AIndexInLevel,
                                           int ADimLevelIndex) const {
  // A node has values for its own level and the levels above it. A node at level 0 therefore has
  // none for level 1, and the result is empty. Without this test Climb would return the index
  // unchanged, and it would be taken for an index of the deeper level.
  if (ALevel < ADimLevelIndex) return {};
  return FXAxisContainer->GetNodeValue(
      ADimLevelIndex, Climb(*FXAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex));
}

// The same climb as for the X axis, on the Y container. At equal levels Climb makes no step and
// the node's own value is read.
rtl::Variant TfcxSlice::GetYAxisDimValueLI(int ALevel, int AIndexInLevel,
                                           int ADimLevelIndex) const {
  if (ALevel < ADimLevelIndex) return {};
  return FYAxisContainer->GetNodeValue(
      ADimLevelIndex, Climb(*FYAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex));
}

// Finds the node as GetXAxisDimValueLI does but asks for its caption, so both need the same level
// test.
TfcxString TfcxSlice::GetXAxisDimCaptionLI(int ALevel, int AIndexInLevel,
                                           int ADimLevelIndex) const {
  if (ALevel < ADimLevelIndex) return {};
  return FXAxisContainer->GetNodeCaption(
      ADimLevelIndex, Climb(*FXAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex));
}

// The Y form of the caption lookup. The index passed to GetNodeCaption has to belong to
// ADimLevelIndex, which is why it is climbed first.
TfcxString TfcxSlice::GetYAxisDimCaptionLI(int ALevel, int AIndexInLevel,
                                           int ADimLevelIndex) const {
  if (ALevel < ADimLevelIndex) return {};
  return FYAxisContainer->GetNodeCaption(
      ADimLevelIndex, Climb(*FYAxisContainer, ALevel, AIndexInLevel, ADimLevelIndex));
}

int TfcxSlice::GetColOfDimValueID(int ALevel, int ADimValueID, int& ALastCol) const {
  FXAxisContainer->GetVisibleIndicesAtDimValueID(ALevel, ADimValueID, ALastCol);
  return ALastCol + 1;
}

int TfcxSlice::GetRowOfDimValueID(int ALevel, int ADimValueID, int& ALastRow) const {
  FYAxisContainer->GetVisibleIndicesAtDimValueID(ALevel, ADimValueID, ALastRow);
  return ALastRow + 1;
}

// ---- selection aggregate ----

namespace {

// The median of the non-empty values: the middle one, or the mean of the two middle ones (the
// lower one when they have no mean). The median processor reads values through the unique indexes
// of a measure's field, which grid values have none of.
rtl::Variant MedianOf(std::vector<rtl::Variant>& AValues) {
  // The vector belongs to the caller and is changed here: empty and null values are removed, and
  // the selection below reorders the rest. Blank cells thus do not shift the middle.
  std::erase_if(AValues, [](const rtl::Variant& V) { return V.IsEmptyOrNull(); });
  if (AValues.empty()) return {};
  auto LLess = [](const rtl::Variant& L, const rtl::Variant& R) {
    return fcxCompareCellValues(L, R) < 0;
  };
  // Selection, not sorting: the upper middle value, then the largest of those below it.
  const auto LMiddle = AValues.begin() + static_cast<std::ptrdiff_t>(AValues.size() / 2);
  // After this call nothing before LMiddle is greater than the value at it, which is what the
  // search for the lower middle relies on. For 7, 1, 5, 3 the middle is position 2 and holds 5,
  // the largest value before it is 3, and the result is 4.
  std::nth_element(AValues.begin(), LMiddle, AValues.end(), LLess);
  if (AValues.size() % 2 != 0) return *LMiddle;
  const rtl::Variant LLower = *std::max_element(AValues.begin(), LMiddle, LLess);
  // Values can be ordered without having a sum or a quotient, as with texts. The exception from
  // the arithmetic then selects the lower middle value.
  try {
    return (LLower + *LMiddle) / rtl::Variant(int32_t(2));
  } catch (const std::exception&) {
    return LLower;
  }
}

}  // namespace

// Aggregates what the grid shows in the rectangle, cell by cell, not the records behind it. Totals
// inside the selection are therefore taken in as ordinary values.
rtl::Variant TfcxSlice::CalcFuncForSelectedArea(TfcxAgrFunc ASelAgrFunc,
                                                const TfcxGridSelection& ASelectedArea) const {
  const TfcxMeasureProcessorClass LProcessor = fcxMeasureProcessorClass(ASelAgrFunc, false);
  const TfcxDataRect& LRect = ASelectedArea.Rect;
  // The bounds are inclusive, so columns 2 to 4 and rows 1 to 1 give 3 * 1 = 3 cells. The sides
  // are computed in 64 bits to avoid overflow, and a reversed side counts as 0. The area only sets
  // the space to reserve.
  const int64_t LArea = std::max<int64_t>(0, int64_t(LRect.Right) - LRect.Left + 1) *
                        std::max<int64_t>(0, int64_t(LRect.Bottom) - LRect.Top + 1);
  if (ASelAgrFunc == af_Median) {
    std::vector<rtl::Variant> LValues;
    LValues.reserve(static_cast<size_t>(LArea));
    for (int C = LRect.Left; C <= LRect.Right; ++C)
      for (int Row = LRect.Top; Row <= LRect.Bottom; ++Row)
        LValues.push_back(GetMeasureValue(C, Row));
    return MedianOf(LValues);
  }
  // The processor keeps its running state in a cell, and the arena that the cell is created with
  // has to outlive it. The arena is therefore declared first and the cell is freed before the
  // method ends.
  TfcxCellArena LArena(4096);
  TfcxCell* LCell = LProcessor->CreateCell(LArena, nullptr);
  rtl::Variant LResult;
  const TfcxDataRect& R = LRect;
  try {
    if (fcxIsVarianceAgrFunc(ASelAgrFunc)) {
      // The deviations need the mean first: the values are read once and fed twice.
      std::vector<rtl::Variant> LValues;
      LValues.reserve(static_cast<size_t>(LArea));
      for (int C = R.Left; C <= R.Right; ++C)
        for (int Row = R.Top; Row <= R.Bottom; ++Row) LValues.push_back(GetMeasureValue(C, Row));
      for (const rtl::Variant& LValue : LValues) LProcessor->AddValue(LCell, LValue, nullptr, -1, 1);
      // The order is fixed: all values with pass 1, then FinishFirstPass, then the same values
      // with pass 2. Starting the second pass earlier would measure deviations from an unfinished
      // mean.
      LProcessor->FinishFirstPass(LCell);
      for (const rtl::Variant& LValue : LValues) LProcessor->AddValue(LCell, LValue, nullptr, -1, 2);
    } else {
      // Other functions need a single pass, which is fed as pass 2, so no values have to be kept.
      for (int C = R.Left; C <= R.Right; ++C)
        for (int Row = R.Top; Row <= R.Bottom; ++Row)
          LProcessor->AddValue(LCell, GetMeasureValue(C, Row), nullptr, -1, 2);
    }
    // The result is taken out before the cell is freed.
    LProcessor->GetValue(LCell, LResult);
  } catch (...) {
    // Reading a cell or adding a value can throw. The cell is released on this path as well, and
    // the exception goes on to the caller.
    LProcessor->FreeCell(LCell);
    throw;
  }
  LProcessor->FreeCell(LCell);
  return LResult;
}

// ---- records behind a cell ----

int TfcxSlice::GetDetailRecordsCount(int ACol, int ARow) const {
  TfcxDataCellPos LPos;
  // Only the levels and node indexes are needed, since the records behind a cell are counted
  // without regard to a measure. A position outside the data cells counts as having no records.
  if (!ColRowToDataCellLevels(ACol, ARow, LPos)) return 0;
  return FMeasuresContainer->GetDetailRecordsCount(LPos.BaseLevel, LPos.SecondLevel,
                                                   LPos.BaseIndexInLevel, LPos.SecondIndexInLevel);
}

int TfcxSlice::GetDetailRecords(int ACol, int ARow, int ARecIndex) const {
  TfcxDataCellPos LPos;
  // Failure is reported as -1 here, while the count reports 0.
  if (!ColRowToDataCellLevels(ACol, ARow, LPos)) return -1;
  return FMeasuresContainer->GetDetailRecords(LPos.BaseLevel, LPos.SecondLevel,
                                              LPos.BaseIndexInLevel, LPos.SecondIndexInLevel,
                                              ARecIndex);
}

// The argument order differs from that of GetMeasureValueBS: here the base index comes before the
// second index. Check the order when a call is copied from one to the other.
int TfcxSlice::GetCellRanks(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                            int AIndexInSecondLevel, int AMeasureIndex, bool AXAxis) const {
  return FMeasuresContainer->GetCellRanks(ABaseLevel, ASecondLevel, AIndexInBaseLevel,
                                          AIndexInSecondLevel, AMeasureIndex, AXAxis);
}
