/*
 * Gives formulas the measure values of a slice, at the current cell or at one found from it by
 * offset, dimension value, total or path of values. Each of these methods works out a level and
 * node index on X and Y and leaves the reading to ValueXY, which maps them to the container's base
 * and second axis and returns an empty value for a negative index. The position is shared state in
 * the owning TMeasures and must be set before a formula runs. TMeasures also creates the TMeasure
 * items on demand and reads the detail records behind the current cell.
 */
#include "slice_engine/script/fcxScriptMeasures.h"

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// Strips spaces and control characters. The cast to unsigned char keeps bytes above 127, which
// could otherwise compare as negative and be cut off.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The deepest tree level of AAxis among the fields named in ADimNames; -1 when none is there.
int TargetLevel(const TfcxAxisContainer& AAxis, const TfcxString& ADimNames) {
  int LLevel = -1;
  std::string_view LRest = ADimNames;
  while (true) {
    size_t LComma = LRest.find(',');
    // With no comma left, find gives npos and substr takes the whole rest, the last name.
    std::string_view LName = TrimView(LRest.substr(0, LComma));
    const TfcxAxisFields& LFields = AAxis.Fields();
    for (int i = 0; i < LFields.Count(); ++i)
      if (!LName.empty() && fcxCompareText(LFields.GetItem(i)->Name(), LName) == 0)
        LLevel = std::max(LLevel, AAxis.GetLevelOfRegionFieldAbs(i));
    if (LComma == std::string_view::npos) break;
    LRest.remove_prefix(LComma + 1);
  }
  return LLevel;
}

// (ALevel, AIndex) walked up through the parents to ATarget (not deeper than ALevel).
void WalkUp(const TfcxAxisContainer& AAxis, int& ALevel, int& AIndex, int ATarget) {
  while (ALevel > ATarget && AIndex >= 0) {
    // The parent of a level 0 node is the grand total, level -1 with the single index 0. From
    // level 2 to target -1 the loop takes three steps and ends at (-1, 0). A negative parent index
    // stops it early, and ValueXY then returns an empty value.
    AIndex = ALevel == 0 ? 0 : AAxis.NodeParent(ALevel, AIndex);
    --ALevel;
  }
}

}  // namespace

// ---- TMeasure ----

TMeasure::TMeasure(TfcxSlice* ASlice, const TfcxString& AName, TMeasures* AOwner)
    : TRegionFieldItem(ASlice, AName, AOwner) {}

// The cast holds because the constructor accepts only a TMeasures as owner.
const TMeasures& TMeasure::Items() const { return *static_cast<const TMeasures*>(Owner()); }

// Finds the measure again at each call, since measures can be moved or removed while formulas hold
// this item. FIndexHint remembers the last position and is trusted only if it is in range and the
// name there still matches; otherwise the search runs again. Returns null, with AIndex set to -1,
// when the measure is gone.
TfcxMeasureField* TMeasure::Field(int* AIndex) const {
  const TfcxMeasuresContainer& M = *Slice()->MeasuresContainer();
  if (FIndexHint < 0 || FIndexHint >= M.Count() || M.GetMeasure(FIndexHint)->Name() != GetFieldName())
    FIndexHint = M.IndexOfMeasure(GetFieldName());
  if (AIndex) *AIndex = FIndexHint;
  return FIndexHint < 0 ? nullptr : M.GetMeasure(FIndexHint);
}

TfcxString TMeasure::GetCaption() const {
  TfcxMeasureField* f = Field();
  return f ? f->Caption() : TfcxString();
}

// The one place where cells are read. An empty result stands for a missing measure, a negative
// index or a request for additional totals on both axes at once.
rtl::Variant TMeasure::ValueXY(int AXLevel, int AXIndex, int AYLevel, int AYIndex) const {
  int LMeasure;
  TfcxMeasureField* f = Field(&LMeasure);
  if (!f || AXIndex < 0 || AYIndex < 0) return {};
  const TScriptItems& s = Items();
  const TfcxMeasuresContainer& M = *Slice()->MeasuresContainer();
  if (s.BaseAdditionalTotalIndex >= 0 && s.SecondAdditionalTotalIndex >= 0) return {};
  // Callers think in X and Y while the container stores cells by base and second axis. With Y as
  // the base axis, AYLevel and AYIndex become the base pair.
  const bool LBaseIsX = M.BaseAxisIsX();
  const int LBaseLevel = LBaseIsX ? AXLevel : AYLevel;
  const int LSecondLevel = LBaseIsX ? AYLevel : AXLevel;
  const int LBaseIndex = LBaseIsX ? AXIndex : AYIndex;
  const int LSecondIndex = LBaseIsX ? AYIndex : AXIndex;
  const TfcxCell* LCell;
  TfcxMeasureProcessorClass LProcessor = nullptr;
  if (s.BaseAdditionalTotalIndex >= 0) {
    LCell = M.GetBaseAdditionalTotalCells(LBaseLevel, LSecondLevel, LBaseIndex, LSecondIndex,
                                          LMeasure, s.BaseAdditionalTotalIndex);
    const TfcxAxisContainer& LBase = LBaseIsX ? *Slice()->XAxisContainer() : *Slice()->YAxisContainer();
    // An additional total has its own function on its axis level, so the processor comes from
    // there and not from the measure's properties.
    LProcessor = fcxMeasureProcessorClass(
        LBase.GetAdditionalTotalFunctionInLevel(LBaseLevel, s.BaseAdditionalTotalIndex), false);
  } else if (s.SecondAdditionalTotalIndex >= 0) {
    LCell = M.GetSecondAdditionalTotalCells(LBaseLevel, LSecondLevel, LBaseIndex, LSecondIndex,
                                            LMeasure, s.SecondAdditionalTotalIndex);
    const TfcxAxisContainer& LSecond = LBaseIsX ? *Slice()->YAxisContainer() : *Slice()->XAxisContainer();
    LProcessor = fcxMeasureProcessorClass(
        LSecond.GetAdditionalTotalFunctionInLevel(LSecondLevel, s.SecondAdditionalTotalIndex), false);
  } else {
    LCell = M.GetCells(LBaseLevel, LSecondLevel, LBaseIndex, LSecondIndex, LMeasure);
    const TfcxMeasurePropInLevels* LProp = M.GetPropInLevels(LBaseLevel, LSecondLevel, LMeasure);
    if (LProp) LProcessor = LProp->MeasureProcessorClass;
  }
  // A missing cell is not an error: the measure's ChangeNullToZero decides between 0 and an empty
  // value.
  if (!LCell) return f->ChangeNullToZero() ? rtl::Variant(int32_t{0}) : rtl::Variant();
  // While the cells are computed they hold accumulators; their processor reads the value.
  if (M.Finalized() || !LProcessor) return LCell->Value;
  rtl::Variant LValue;
  LProcessor->GetValue(LCell, LValue);
  return LValue;
}

rtl::Variant TMeasure::GetCurrentValue() const {
  const TScriptItems& s = Items();
  return ValueXY(s.XLevel, s.IndexInXLevel, s.YLevel, s.IndexInYLevel);
}

TfcxString TMeasure::GetCurrentCaption() const {
  TfcxMeasureField* f = Field();
  rtl::Variant v = GetCurrentValue();
  // A zero from ChangeNullToZero is not empty, so it still goes through the display format.
  if (!f || v.IsEmptyOrNull()) return {};
  // A list of unique values is shown as plain text even when the measure has a display format.
  if (f->AgrFunc() == af_ListOfUnique || !f->DisplayFormat()) return v.AsString();
  return f->DisplayFormat()->FormatData(v);
}

rtl::Variant TMeasure::ColRowOffsetValue(int AColOffset, int ARowOffset) const {
  const TScriptItems& s = Items();
  int x = s.IndexInXLevel, y = s.IndexInYLevel;
  // The axis is asked only for a nonzero offset, so an offset of 0 keeps the current index. The
  // level stays that of the current cell.
  if (AColOffset) x = Slice()->XAxisContainer()->CellIndexWithOffsetThrough(s.XLevel, x, AColOffset);
  if (ARowOffset) y = Slice()->YAxisContainer()->CellIndexWithOffsetThrough(s.YLevel, y, ARowOffset);
  return ValueXY(s.XLevel, x, s.YLevel, y);
}

// AColLevel and ARowLevel only tell the axis how to apply the offset; the value is still read at
// the cell's own levels. With an offset of 0 the matching level has no effect.
rtl::Variant TMeasure::ColRowOffsetValueWLevel(int AColOffset, int ARowOffset, int AColLevel,
                                               int ARowLevel) const {
  const TScriptItems& s = Items();
  int x = s.IndexInXLevel, y = s.IndexInYLevel;
  if (AColOffset)
    x = Slice()->XAxisContainer()->CellIndexWithOffset(s.XLevel, AColLevel, x, AColOffset);
  if (ARowOffset)
    y = Slice()->YAxisContainer()->CellIndexWithOffset(s.YLevel, ARowLevel, y, ARowOffset);
  return ValueXY(s.XLevel, x, s.YLevel, y);
}

rtl::Variant TMeasure::ColOffsetValueWithDimValue(const rtl::Variant& AValue) const {
  const TScriptItems& s = Items();
  int x = s.IndexInXLevel;
  // An empty value means no move, so the current cell is read.
  if (!AValue.IsEmpty())
    x = Slice()->XAxisContainer()->CellIndexWithOffsetOnValue(s.XLevel, s.XLevel, x, AValue);
  return ValueXY(s.XLevel, x, s.YLevel, s.IndexInYLevel);
}

rtl::Variant TMeasure::RowOffsetValueWithDimValue(const rtl::Variant& AValue) const {
  const TScriptItems& s = Items();
  int y = s.IndexInYLevel;
  if (!AValue.IsEmpty())
    y = Slice()->YAxisContainer()->CellIndexWithOffsetOnValue(s.YLevel, s.YLevel, y, AValue);
  return ValueXY(s.XLevel, s.IndexInXLevel, s.YLevel, y);
}

// Reads the total of the current cell over the dimensions not named. For a cell at X level 2 and Y
// level 1, a name on X level 0 gives the targets 0 and -1: the walk ends at the ancestor on X
// level 0 and at the grand total on Y. Additional totals have no such ancestors here and give an
// empty value.
rtl::Variant TMeasure::TotalForDims(const TfcxString& ADimNames, int AXOffset, int AYOffset) const {
  const TScriptItems& s = Items();
  if (s.BaseAdditionalTotalIndex >= 0 || s.SecondAdditionalTotalIndex >= 0) return {};
  const TfcxAxisContainer& X = *Slice()->XAxisContainer();
  const TfcxAxisContainer& Y = *Slice()->YAxisContainer();
  // A total can only be reached upwards, so a field named below the cell's level is cut back to
  // that level. An axis with no named field gets -1, its grand total.
  int LXTarget = std::min(TargetLevel(X, ADimNames), s.XLevel);
  int LYTarget = std::min(TargetLevel(Y, ADimNames), s.YLevel);
  // An offset moves at the cell's own level only.
  if ((AXOffset && LXTarget != s.XLevel) || (AYOffset && LYTarget != s.YLevel)) return {};
  int xl = s.XLevel, xi = s.IndexInXLevel, yl = s.YLevel, yi = s.IndexInYLevel;
  // Where an offset applies, the target equals the cell's level, so WalkUp leaves that axis where
  // the offset put it.
  if (AXOffset) xi = X.CellIndexWithOffsetThrough(xl, xi, AXOffset);
  if (AYOffset) yi = Y.CellIndexWithOffsetThrough(yl, yi, AYOffset);
  WalkUp(X, xl, xi, LXTarget);
  WalkUp(Y, yl, yi, LYTarget);
  return ValueXY(xl, xi, yl, yi);
}

rtl::Variant TMeasure::TotalValueForDims(const TfcxString& ADimNames) const {
  return TotalForDims(ADimNames, 0, 0);
}

rtl::Variant TMeasure::ColOffsetTotalValueForDims(int AOffset, const TfcxString& ADimNames) const {
  return TotalForDims(ADimNames, AOffset, 0);
}

rtl::Variant TMeasure::RowOffsetTotalValueForDims(int AOffset, const TfcxString& ADimNames) const {
  return TotalForDims(ADimNames, 0, AOffset);
}

namespace {

// A single value counts as a path of length one. The last value lies on level length - 1, so an
// array of three values addresses level 2 and a scalar level 0.
int PathLength(const rtl::Variant& AValues) {
  return AValues.IsArray() ? static_cast<int>(AValues.ArrayCount()) : 1;
}

}  // namespace

rtl::Variant TMeasure::GetValueWithColDimValues(const rtl::Variant& ADimValues) const {
  const TScriptItems& s = Items();
  const TfcxAxisContainer& X = *Slice()->XAxisContainer();
  const int LLevel = PathLength(ADimValues) - 1;
  // A path longer than the axis is deep has no node, so the search is skipped.
  if (LLevel >= X.LevelCount()) return {};
  return ValueXY(LLevel, X.CellIndexWithValues(ADimValues), s.YLevel, s.IndexInYLevel);
}

rtl::Variant TMeasure::GetValueWithRowDimValues(const rtl::Variant& ADimValues) const {
  const TScriptItems& s = Items();
  const TfcxAxisContainer& Y = *Slice()->YAxisContainer();
  const int LLevel = PathLength(ADimValues) - 1;
  if (LLevel >= Y.LevelCount()) return {};
  return ValueXY(s.XLevel, s.IndexInXLevel, LLevel, Y.CellIndexWithValues(ADimValues));
}

// ---- TMeasures ----

int TMeasures::GetCount() const { return Slice()->MeasuresContainer()->Count(); }

TMeasure* TMeasures::Items(int AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) return nullptr;
  return ItemByName(Slice()->MeasuresContainer()->GetMeasure(AIndex)->Name());
}

// Creates the item at the first request and returns the same pointer afterwards. The cache is
// keyed by the name as asked for, while the item gets the measure's own spelling, which Field
// compares exactly. A cached item is returned even after its measure has gone; its reads then give
// nothing.
TMeasure* TMeasures::ItemByName(const TfcxString& AName) {
  int i = IndexOf(AName);
  if (i >= 0) return static_cast<TMeasure*>(CachedItem(i));
  const TfcxMeasuresContainer& M = *Slice()->MeasuresContainer();
  for (int k = 0; k < M.Count(); ++k)
    if (fcxCompareText(M.GetMeasure(k)->Name(), AName) == 0)
      return static_cast<TMeasure*>(
          Cache(AName, std::make_unique<TMeasure>(Slice(), M.GetMeasure(k)->Name(), this)));
  return nullptr;
}

TMeasure* TMeasures::ItemByCaption(const TfcxString& ACaption) {
  const TfcxMeasuresContainer& M = *Slice()->MeasuresContainer();
  for (int k = 0; k < M.Count(); ++k)
    if (fcxCompareText(M.GetMeasure(k)->Caption(), ACaption) == 0)
      return ItemByName(M.GetMeasure(k)->Name());
  return nullptr;
}

int TMeasures::RecordCount() const {
  return Slice()->MeasuresContainer()->GetDetailRecordsCount(BaseLevel, SecondLevel,
                                                             IndexInBaseLevel, IndexInSecondLevel);
}

rtl::Variant TMeasures::GetDetailValue(int ARecordIndex, const TfcxString& AFieldName) const {
  // ARecordIndex counts from 0 within the records of the current cell; GetDetailRecords below
  // turns it into a record number of the data.
  if (ARecordIndex < 0 || ARecordIndex >= RecordCount()) return {};
  TfcxSliceField* LField = Slice()->GetSliceFieldByName(AFieldName);
  if (!LField) return {};
  const int LRecord = Slice()->MeasuresContainer()->GetDetailRecords(
      BaseLevel, SecondLevel, IndexInBaseLevel, IndexInSecondLevel, ARecordIndex);
  if (LRecord < 0) return {};
  rtl::Variant LValue;
  LField->GetUVIndexAndVariantFromRec(LRecord, LValue);
  return LValue;
}

TfcxString TMeasures::CurrentMeasureName() const {
  const TfcxMeasuresContainer& M = *Slice()->MeasuresContainer();
  // The index is a public field that others set, so it is checked before use.
  if (CurrentMeasureIndex < 0 || CurrentMeasureIndex >= M.Count()) return {};
  return M.GetMeasure(CurrentMeasureIndex)->Name();
}

std::unique_ptr<TMeasures> fcxCreateMeasures(TfcxSlice* ASlice) {
  return std::make_unique<TMeasures>(ASlice);
}
