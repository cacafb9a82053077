/*
 * Holds the settings of one measure and turns each change into the narrowest notification that the
 * slice needs: a recalculation, a script change, or a bracket carrying display flags. Most setters
 * compare first, store, then notify, so a reaction reads the new value. XML loading goes largely
 * through the same setters and therefore notifies in the same way. The total-position lists are
 * built per axis during a computation and read back by level, with the measure's own default as
 * fallback. The list part derives visible counts and positions by walking the measures on each
 * call.
 */
#include "slice_engine/measure/fcxMeasureField.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>

#include "cube_store/component/fcxComponent.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/highlight/fcxCustomHighlight.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxFieldsContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// A free function because its result feeds the base class initializer, before any member of the
// measure exists. The given caption is returned as it is unless all three conditions hold: no
// slice field, af_Count and an empty caption. A count over a slice field with an empty caption
// therefore stays empty.
TfcxString ConstructionCaption(TfcxAgrFunc AAgrFunc, const TfcxSliceField* ASliceField,
                               const TfcxString& ACaption) {
  if (ASliceField != nullptr || AAgrFunc != af_Count || !ACaption.empty()) return ACaption;
  return fcxGetResources().Get("sCountPrefix") + fcxGetResources().Get("SCounter");
}

// AValue arrives as the current setting and is replaced only when the attribute exists. ASet runs
// in either case; for an absent attribute it gets the current value back, which the comparing
// setters passed in here ignore without notifying.
template <typename E>
void ReadEnum(const TrpXMLItem& AItem, std::string_view AName, E AValue,
              const std::function<void(E)>& ASet) {
  if (AItem.PropExists(AName)) TfcxEnumNames<E>::TryParse(AItem.GetProp(AName), AValue);
  ASet(AValue);
}

}  // namespace

// Leaves the in-class defaults in place, so the measure starts invisible and without a function
// until LoadFromXML fills it. The format and the highlights must still be created here, because
// other methods dereference both without a null check.
TfcxMeasureField::TfcxMeasureField(TfcxMeasureFields* AOwner) : TfcxCommonFieldOfRegion(AOwner) {
  FDisplayFormat = std::make_unique<TfcxFormat>();
  InitDisplayFormat();
  InitHighlights();
}

TfcxMeasureField::TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc,
                                   const TfcxString& AName, const TfcxString& ACaption)
    : TfcxMeasureField(AOwner, AAgrFunc, nullptr, AName, ACaption, false) {}

// The distinct and extra fields both start as the source field, and the longer constructors below
// delegate here before replacing them. The initializers override several in-class defaults:
// FVisible becomes true, FTotalPosition fctp_After and FScriptOrder -1.
TfcxMeasureField::TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc,
                                   TfcxSliceField* ASliceField, const TfcxString& AName,
                                   const TfcxString& ACaption, bool ADistinct)
    : TfcxCommonFieldOfRegion(AOwner, ConstructionCaption(AAgrFunc, ASliceField, ACaption),
                              AName),
      FSliceField(ASliceField),
      FSliceFieldDistinct(ASliceField),
      FSliceFieldExtra(ASliceField),
      FAgrFunc(AAgrFunc),
      FScriptOrder(-1),
      FTotalPosition(fctp_After),
      FAgrFuncForTotals(AAgrFunc),
      FUseXAxisTotalsAsBase(true),
      FVisible(true),
      FDistinct(ADistinct) {
  FDisplayFormat = std::make_unique<TfcxFormat>();
  if (ASliceField != nullptr) {
    // The slice field's width is already stored against the same slice default.
    FWidth = static_cast<int16_t>(ASliceField->Width());
    // Only a field that is a TfcxCommonSliceCubeField passes on its format; for another kind the
    // measure keeps the default one. The format is copied, so later changes to the measure's
    // format stay out of the slice field.
    if (dynamic_cast<TfcxCommonSliceCubeField*>(ASliceField) != nullptr &&
        ASliceField->DisplayFormat() != nullptr)
      FDisplayFormat->Assign(*ASliceField->DisplayFormat());
  }
  // Attached after the copy: constructing reports no change.
  InitDisplayFormat();
  InitHighlights();
  SetAlignment(rtl::taRightJustify);
}

TfcxMeasureField::TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc,
                                   TfcxSliceField* ASliceField,
                                   TfcxSliceField* ASliceFieldDistinct, const TfcxString& AName,
                                   const TfcxString& ACaption, bool ADistinct)
    : TfcxMeasureField(AOwner, AAgrFunc, ASliceField, AName, ACaption, ADistinct) {
  // The delegated constructor has already set the source field in this role, so nullptr means
  // "same as the source", not "none". SetSliceFieldDistinct differs: there nullptr is stored as
  // given.
  if (ASliceFieldDistinct != nullptr) FSliceFieldDistinct = ASliceFieldDistinct;
}

TfcxMeasureField::TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc,
                                   TfcxSliceField* ASliceField,
                                   TfcxSliceField* ASliceFieldDistinct,
                                   TfcxSliceField* ASliceFieldExtra, const TfcxString& AName,
                                   const TfcxString& ACaption, bool ADistinct)
    : TfcxMeasureField(AOwner, AAgrFunc, ASliceField, ASliceFieldDistinct, AName, ACaption,
                       ADistinct) {
  // Follows the same rule as the distinct field: nullptr keeps the source field set by the
  // delegated constructors.
  if (ASliceFieldExtra != nullptr) FSliceFieldExtra = ASliceFieldExtra;
}

// Defined here because the header only forward-declares TfcxCustomHighlights, and the unique_ptr
// that owns the rules needs the complete type to delete them.
TfcxMeasureField::~TfcxMeasureField() = default;

// FDisplayFormat must already exist. The handler captures this, so the measure has to stay at its
// address as long as the format can fire; the list keeps measures behind unique_ptr, which moves
// ownership but not the object.
void TfcxMeasureField::InitDisplayFormat() {
  FDisplayFormat->SetOnChange([this] { FormatChanged(); });
}

// The collection gets the measure as its owner, and its change event leads to HighlightsChanged,
// which decides how much the slice has to redo.
void TfcxMeasureField::InitHighlights() {
  FHighlights = std::make_unique<TfcxCustomHighlights>(this);
  FHighlights->OnChange = [this](TfcxCustomHighlights*) { HighlightsChanged(); };
}

// Separates a change of appearance from a change of formulas by comparing the rules' current
// expressions with those remembered from the last change. If a rule gets another colour but keeps
// its formula, the lists are equal and NotifyChanged is enough.
void TfcxMeasureField::HighlightsChanged() {
  TfcxExpressions LExpressions;
  FHighlights->GetExpressions(LExpressions);
  if (LExpressions == FHighlightExpressions) {
    NotifyChanged();
    return;
  }
  // The interpreter makes the rules' formulas when it compiles: mark the script, but the cells
  // stay as they are.
  FHighlightExpressions = std::move(LExpressions);
  FHighlights->FormulasChanged();
  TfcxChangesInSlice LChanges = ContentChangeOfRegion(Region());
  LChanges.Include(chs_Script);
  // The body is empty because the rules have already changed by the time the event arrives; the
  // bracket only delivers the flags.
  ChangeInBracket(LChanges, [] {});
}

void TfcxMeasureField::SetHighlights(const TfcxCustomHighlights& AValue) {
  FHighlights->Assign(AValue);
}

// dynamic_cast yields nullptr both for a missing container and for one of another type, so callers
// need a single check.
TfcxMeasuresContainer* TfcxMeasureField::MeasuresContainer() const {
  return dynamic_cast<TfcxMeasuresContainer*>(Container());
}

// Not the same as Region(), which is the region the measure belongs to. This goes one container
// further, to where the measures as a whole are placed, and that placement decides which axis
// flags a display change needs.
TfcxRegionOfField TfcxMeasureField::PlacementRegion() const {
  TfcxMeasuresContainer* LMeasures = MeasuresContainer();
  if (LMeasures == nullptr || LMeasures->Container() == nullptr) return rf_None;
  return LMeasures->Container()->Region();
}

// Common path of the setters whose change invalidates computed cells. The value is stored before
// NotifyRecalc, since a recalculation started by it would otherwise read the old setting. An equal
// value returns early and costs no recalculation.
template <typename T>
void TfcxMeasureField::SetAndRecalc(T& AField, const T& AValue) {
  if (AField == AValue) return;
  AField = AValue;
  NotifyRecalc();
}

// ---- slice fields ----

void TfcxMeasureField::SetSliceField(TfcxSliceField* AValue) {
  if (AValue == FSliceField) return;
  // This test must come before FSliceField is overwritten, as it needs the old source. With source
  // A and distinct A, setting B moves both to B; with source A and distinct C, the distinct field
  // stays C.
  if (FSliceFieldDistinct == FSliceField) FSliceFieldDistinct = AValue;
  FSliceField = AValue;
  NotifyRecalc();
}

void TfcxMeasureField::SetSliceFieldDistinct(TfcxSliceField* AValue) {
  SetAndRecalc(FSliceFieldDistinct, AValue);
}

void TfcxMeasureField::SetSliceFieldExtra(TfcxSliceField* AValue) {
  SetAndRecalc(FSliceFieldExtra, AValue);
}

// ---- functions and totals ----

void TfcxMeasureField::SetAgrFunc(TfcxAgrFunc AValue) { SetAndRecalc(FAgrFunc, AValue); }
void TfcxMeasureField::SetAgrFuncForTotals(TfcxAgrFunc AValue) {
  SetAndRecalc(FAgrFuncForTotals, AValue);
}
void TfcxMeasureField::SetUseDifferentAggForTotals(bool AValue) {
  SetAndRecalc(FUseDifferentAggForTotals, AValue);
}
void TfcxMeasureField::SetCalcAllCells(bool AValue) { SetAndRecalc(FCalcAllCells, AValue); }
void TfcxMeasureField::SetCalcAllCellsForTotals(bool AValue) {
  SetAndRecalc(FCalcAllCellsForTotals, AValue);
}
void TfcxMeasureField::SetCalcTotalsOnTotals(bool AValue) {
  SetAndRecalc(FCalcTotalsOnTotals, AValue);
}
void TfcxMeasureField::SetUseXAxisTotalsAsBase(bool AValue) {
  SetAndRecalc(FUseXAxisTotalsAsBase, AValue);
}
void TfcxMeasureField::SetConflictResolve(TfcxTotalsConflictResolve AValue) {
  SetAndRecalc(FConflictResolve, AValue);
}
void TfcxMeasureField::SetDistinct(bool AValue) { SetAndRecalc(FDistinct, AValue); }
void TfcxMeasureField::SetDistinctForTotals(bool AValue) {
  SetAndRecalc(FDistinctForTotals, AValue);
}
void TfcxMeasureField::SetChangeNullToZero(bool AValue) {
  SetAndRecalc(FChangeNullToZero, AValue);
}

bool TfcxMeasureField::Calculated() const {
  return FAgrFunc == af_Formula || FAgrFunc == af_FormulaDetail;
}

bool TfcxMeasureField::CalculatedTotals() const {
  return FAgrFuncForTotals == af_Formula || FAgrFuncForTotals == af_FormulaDetail;
}

// ---- formulas ----

void TfcxMeasureField::SetExpression(const TfcxString& AText) {
  if (AText == FExpression.Text) return;
  FExpression.Text = AText;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetFilterExpression(const TfcxString& AText) {
  if (AText == FFilterExpression.Text) return;
  FFilterExpression.Text = AText;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetTotalsExpression(const TfcxString& AText) {
  if (AText == FTotalsExpression.Text) return;
  FTotalsExpression.Text = AText;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetScriptFunction(const TfcxString& AValue) {
  FScriptFunction = AValue;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetFilterScriptFunction(const TfcxString& AValue) {
  FFilterScriptFunction = AValue;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetScriptFunctionForTotals(const TfcxString& AValue) {
  FScriptFunctionForTotals = AValue;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetScriptOrder(int AValue) {
  FScriptOrder = AValue;
  NotifyScriptChanged();
}

void TfcxMeasureField::SetScriptOrderForTotals(int AValue) {
  FScriptOrderForTotals = AValue;
  NotifyScriptChanged();
}

// Whole expressions are copied, not just their texts, so the filter expression keeps the flag that
// it alone is created with.
void TfcxMeasureField::GetExpressions(TfcxExpressions& AList) const {
  FHighlights->GetExpressions(AList);
  for (const TfcxExpression* LExpression : {&FExpression, &FTotalsExpression, &FFilterExpression})
    if (!LExpression->Text.empty()) AList.push_back(*LExpression);
}

// ---- display ----

void TfcxMeasureField::SetVisible(bool AValue) {
  if (AValue == FVisible) return;
  // chs_Fact is reported for every placement; measures standing on the page add nothing to it. The
  // axis flags below are added because hiding a measure there also changes which lines the axis
  // shows.
  TfcxChangesInSlice LChanges{chs_Fact};
  const TfcxRegionOfField LRegion = PlacementRegion();
  if (LRegion == rf_CapXAx) LChanges |= TfcxChangesInSlice{chs_NeedFillVisibleX, chs_XAxis};
  if (LRegion == rf_CapYAx) LChanges |= TfcxChangesInSlice{chs_NeedFillVisibleY, chs_YAxis};
  TfcxSlice* LSlice = Slice();
  // Whether a row or column counts as empty depends on the measures shown, so the opposite axis
  // may need refilling too. With measures on X and HideRowZeros on, the set ends up with chs_Fact,
  // chs_NeedFillVisibleX, chs_XAxis and chs_NeedFillVisibleY.
  if (LSlice != nullptr && (LRegion == rf_CapXAx || LRegion == rf_CapYAx)) {
    if (LSlice->HideColZeros()) LChanges.Include(chs_NeedFillVisibleX);
    if (LSlice->HideRowZeros()) LChanges.Include(chs_NeedFillVisibleY);
  }
  // The list counts its visible measures, so storing the flag is all the count needs.
  ChangeInBracket(LChanges, [&] { FVisible = AValue; });
}

void TfcxMeasureField::SetDisplayAs(TfcxDisplayAs AValue) {
  if (AValue == FDisplayAs) return;
  TfcxSlice* LSlice = Slice();
  // Without a slice there is no bracket to open and nobody to tell, so storing the value is
  // enough.
  if (LSlice == nullptr) {
    FDisplayAs = AValue;
    return;
  }
  // The bracket is opened by hand instead of through ChangeInBracket because the choice of flags
  // depends on the nesting depth, which is known only once it is open.
  LSlice->StartChange();
  // StartChange has already counted this bracket, so 1 means that no other one encloses it.
  const bool LOutermost = LSlice->ChangeCount() == 1;
  FDisplayAs = AValue;
  // chs_CapMeasures is needed only when a rank display is chosen and no ranks exist yet. Switching
  // from da_RowRank to da_ColRank with HasRanks set reports just chs_Fact. A measure still being
  // loaded is not in the list, so the Index() test also sends it to chs_Fact.
  const bool LRanksNow = LOutermost && (AValue == da_RowRank || AValue == da_ColRank) &&
                         Index() >= 0 && !FComputation.HasRanks;
  const TfcxChangesInSlice LChanges =
      LRanksNow ? TfcxChangesInSlice{chs_CapMeasures} : TfcxChangesInSlice{chs_Fact};
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges(LChanges); });
}

void TfcxMeasureField::SetDefaultTotalPosition(TfcxTotalPosition AValue) {
  if (AValue == FTotalPosition) return;
  // Stays empty when the measures stand on neither axis; the bracket is still opened so that the
  // value is stored in the same way. The lists already built in FComputation are not touched here,
  // and BuildTotalPositions is what carries the new default into them.
  TfcxChangesInSlice LChanges;
  const TfcxRegionOfField LRegion = PlacementRegion();
  if (LRegion == rf_CapXAx) LChanges.Include(chs_XTotalPosition);
  if (LRegion == rf_CapYAx) LChanges.Include(chs_YTotalPosition);
  ChangeInBracket(LChanges, [&] { FTotalPosition = AValue; });
}

TfcxTotalPosition TfcxMeasureField::TotalPositionByLevel(bool AXAxis, int ALevelIndex) const {
  TfcxMeasuresContainer* LMeasures = MeasuresContainer();
  if (LMeasures == nullptr || LMeasures->IsCleared()) return FTotalPosition;
  // The lists are kept by base and second axis, not by X and Y, so the request is translated
  // first. With AXAxis false and BaseAxisIsX false the two are equal, and Y is read from the base
  // list.
  const std::vector<TfcxTotalPosition>& LList = AXAxis == LMeasures->BaseAxisIsX()
                                                    ? FComputation.TotalPositionsBase
                                                    : FComputation.TotalPositionsSecond;
  // Levels start at -1 for the grand total, so level -1 is slot 0 and level 2 is slot 3. The
  // bounds check also covers a list that was never built, since its size is 0.
  const int LSlot = ALevelIndex + 1;
  if (LSlot < 0 || LSlot >= static_cast<int>(LList.size())) return FTotalPosition;
  return LList[static_cast<size_t>(LSlot)];
}

void TfcxMeasureField::BuildTotalPositions(bool ABaseAxis, bool AStandard,
                                           bool AUseGrandTotalPositionFromMeasure,
                                           TfcxTotalPosition AGrandTotalPosition,
                                           std::span<const TfcxAxisField* const> ALevelFields) {
  std::vector<TfcxTotalPosition>& LList =
      ABaseAxis ? FComputation.TotalPositionsBase : FComputation.TotalPositionsSecond;
  // One slot more than there are levels, for the grand total: two level fields give slots 0 to 2.
  // assign also discards the entries of an earlier build, so no position from a longer axis
  // survives.
  LList.assign(ALevelFields.size() + 1, fctp_Before);
  if (!AStandard) return;
  LList[0] = AUseGrandTotalPositionFromMeasure ? FTotalPosition : AGrandTotalPosition;
  for (size_t I = 0; I < ALevelFields.size(); ++I) {
    const TfcxAxisField* LField = ALevelFields[I];
    // A level without an axis field keeps the fctp_Before filled in above.
    if (LField == nullptr) continue;
    LList[I + 1] =
        LField->UseTotalPositionFromMeasure() ? FTotalPosition : LField->TotalPosition();
  }
}

void TfcxMeasureField::SetDisplayFormat(const TfcxFormat& AValue) {
  // Assign fires the format's change event, which reports the change.
  if (!FDisplayFormat->IsEqual(&AValue)) FDisplayFormat->Assign(AValue);
}

void TfcxMeasureField::SetCaptionWidth(int AValue) {
  TfcxSlice* LSlice = Slice();
  // The slice default is stored as 0, so such a caption follows a later change of the default.
  // With a default of 64, setting 64 gives 0 and setting 90 gives 90.
  const int LStored = LSlice != nullptr && AValue == LSlice->DefaultColWidth() ? 0 : AValue;
  // The comparison uses the converted value; otherwise setting the default width while 0 is stored
  // would look like a change and report one.
  if (LStored == StoredCaptionWidth()) return;
  // The base stores the value (its own bracket reports nothing for the measures region); this
  // bracket reports the caption width of the container the measures stand in.
  ChangeInBracket(CaptionWidthChangeOfRegion(PlacementRegion()),
                  [&] { TfcxCommonFieldOfRegion::SetCaptionWidth(AValue); });
}

// Shared by SetWidth and SetHeight; AField is the stored member and AChange the flag reported for
// it.
void TfcxMeasureField::SetSize(int16_t& AField, int AValue, int ADefault,
                               TfcxChangeInSlice AChange) {
  // Must precede the cast: 40000 would otherwise be narrowed to -25536 and stored without notice.
  // The check looks at the value as given, so even one equal to the default has to fit into 16
  // bits.
  if (AValue < INT16_MIN || AValue > INT16_MAX)
    throw std::out_of_range("A measure size must lie within -32768..32767");
  // With a default of 80, SetWidth(80) stores 0 and SetWidth(120) stores 120. The getters return
  // this raw value, so a reader has to turn 0 into the slice default itself.
  const auto LStored = static_cast<int16_t>(AValue == ADefault ? 0 : AValue);
  if (LStored == AField) return;
  ChangeInBracket({AChange}, [&] { AField = LStored; });
}

void TfcxMeasureField::SetWidth(int AValue) {
  TfcxSlice* LSlice = Slice();
  // Without a slice the default passed is 0, so every size in range is stored unchanged.
  SetSize(FWidth, AValue, LSlice != nullptr ? LSlice->DefaultColWidth() : 0, chs_YWidth);
}

void TfcxMeasureField::SetHeight(int AValue) {
  TfcxSlice* LSlice = Slice();
  SetSize(FHeight, AValue, LSlice != nullptr ? LSlice->DefaultRowHeight() : 0, chs_XHeight);
}

// ---- XML ----

void TfcxMeasureField::SaveToXML(TrpXMLItem& AItem) const {
  TfcxCommonFieldOfRegion::SaveToXML(AItem);
  // A missing field is written as an empty name, which LoadFromXML reads back as no field.
  auto LName = [](const TfcxSliceField* AField) {
    return AField != nullptr ? AField->FieldName() : TfcxString();
  };
  AItem.SetProp("field_name", LName(FSliceField));
  AItem.SetProp("field2_name", LName(FSliceFieldDistinct));
  AItem.SetProp("fieldadv_name", LName(FSliceFieldExtra));
  // Enumerations are written by name, through the same TfcxEnumNames tables that ReadEnum parses
  // with, so renaming an entry there affects documents already saved.
  AItem.SetProp("AgrFunc", TfcxEnumNames<TfcxAgrFunc>::Name(FAgrFunc));
  AItem.SetPropAsBoolean("Visible", FVisible);
  AItem.SetProp("DisplayAs", TfcxEnumNames<TfcxDisplayAs>::Name(FDisplayAs));
  AItem.SetProp("Expression", FExpression.Text);
  AItem.SetProp("ExpressionFilter", FFilterExpression.Text);
  AItem.SetProp("ExpressionTotals", FTotalsExpression.Text);
  AItem.SetProp("ScriptFunction", FScriptFunction);
  AItem.SetPropAsInteger("ScriptOrder", FScriptOrder);
  AItem.SetProp("FilterScriptFunction", FFilterScriptFunction);
  AItem.SetProp("ScriptFunctionForTotals", FScriptFunctionForTotals);
  AItem.SetPropAsInteger("ScriptOrderForTotals", FScriptOrderForTotals);
  AItem.SetPropAsBoolean("CalcAllCells", FCalcAllCells);
  AItem.SetPropAsBoolean("CalcAllCellsForTotals", FCalcAllCellsForTotals);
  AItem.SetPropAsBoolean("Distinct", FDistinct);
  AItem.SetPropAsBoolean("ChangeNullToZero", FChangeNullToZero);
  AItem.SetProp("DefaultTotalPosition", TfcxEnumNames<TfcxTotalPosition>::Name(FTotalPosition));
  AItem.SetPropAsBoolean("UseDifferentAggForTotals", FUseDifferentAggForTotals);
  AItem.SetProp("AgrFuncForTotals", TfcxEnumNames<TfcxAgrFunc>::Name(FAgrFuncForTotals));
  AItem.SetPropAsBoolean("CalcTotalsOnTotals", FCalcTotalsOnTotals);
  AItem.SetPropAsBoolean("UseXAxisTotalsAsBase", FUseXAxisTotalsAsBase);
  AItem.SetProp("ConflictResolve", TfcxEnumNames<TfcxTotalsConflictResolve>::Name(FConflictResolve));
  FHighlights->SaveToXML(AItem);
}

bool TfcxMeasureField::LoadFromXML(const TrpXMLItem& AItem) {
  // The region part is applied first, and a failure there leaves the measure's own settings
  // untouched.
  if (!TfcxCommonFieldOfRegion::LoadFromXML(AItem)) return false;
  TfcxSlice* LSlice = Slice();
  // An empty name and a measure without a slice both give nullptr; the caller tells them apart by
  // looking at the name.
  auto LFieldNamed = [&](const TfcxString& AName) -> TfcxSliceField* {
    return LSlice != nullptr && !AName.empty() ? LSlice->GetSliceFieldByName(AName) : nullptr;
  };
  const TfcxString LSourceName = AItem.GetProp("field_name");
  TfcxSliceField* LSource = LFieldNamed(LSourceName);
  // A name that cannot be resolved rejects the measure before any setter below runs, whereas an
  // empty name is valid and means no source field. The part read by the base class stays applied,
  // so the caller should drop a measure that answers false, as the list does.
  if (LSource == nullptr && !LSourceName.empty()) return false;
  // Has to run before the two calls below: it can move the distinct field along with the source
  // and would otherwise overwrite the one just read.
  SetSliceField(LSource);
  // The source field stands in only when the attribute is absent. One that is present but empty,
  // or names an unknown field, gives nullptr.
  SetSliceFieldDistinct(AItem.PropExists("field2_name") ? LFieldNamed(AItem.GetProp("field2_name"))
                                                        : LSource);
  SetSliceFieldExtra(AItem.PropExists("fieldadv_name")
                         ? LFieldNamed(AItem.GetProp("fieldadv_name"))
                         : LSource);

  // An absent attribute gives back the current text, while a present but empty one clears it.
  auto LText = [&](std::string_view AName, const TfcxString& ACurrent) {
    return AItem.PropExists(AName) ? AItem.GetProp(AName) : ACurrent;
  };
  ReadEnum<TfcxAgrFunc>(AItem, "AgrFunc", FAgrFunc, [this](TfcxAgrFunc V) { SetAgrFunc(V); });
  SetCalcAllCells(AItem.GetPropAsBoolean("CalcAllCells", FCalcAllCells));
  SetDistinct(AItem.GetPropAsBoolean("Distinct", FDistinct));
  SetVisible(AItem.GetPropAsBoolean("Visible", FVisible));
  SetChangeNullToZero(AItem.GetPropAsBoolean("ChangeNullToZero", false));
  ReadEnum<TfcxDisplayAs>(AItem, "DisplayAs", FDisplayAs,
                          [this](TfcxDisplayAs V) { SetDisplayAs(V); });
  // The three texts are stored directly, without a notification each. SetScriptFunction right
  // after them notifies even for an equal value, so the new formulas are still reported; a check
  // for equality added to that setter would break this.
  FExpression.Text = LText("Expression", FExpression.Text);
  FFilterExpression.Text = LText("ExpressionFilter", FFilterExpression.Text);
  FTotalsExpression.Text = LText("ExpressionTotals", FTotalsExpression.Text);
  SetScriptFunction(LText("ScriptFunction", FScriptFunction));
  SetScriptOrder(AItem.GetPropAsInteger("ScriptOrder", FScriptOrder));
  SetFilterScriptFunction(LText("FilterScriptFunction", FFilterScriptFunction));
  ReadEnum<TfcxTotalPosition>(AItem, "DefaultTotalPosition", FTotalPosition,
                              [this](TfcxTotalPosition V) { SetDefaultTotalPosition(V); });
  SetUseDifferentAggForTotals(
      AItem.GetPropAsBoolean("UseDifferentAggForTotals", FUseDifferentAggForTotals));
  ReadEnum<TfcxAgrFunc>(AItem, "AgrFuncForTotals", FAgrFuncForTotals,
                        [this](TfcxAgrFunc V) { SetAgrFuncForTotals(V); });
  SetCalcAllCellsForTotals(AItem.GetPropAsBoolean("CalcAllCellsForTotals", FCalcAllCellsForTotals));
  SetScriptFunctionForTotals(LText("ScriptFunctionForTotals", FScriptFunctionForTotals));
  SetScriptOrderForTotals(AItem.GetPropAsInteger("ScriptOrderForTotals", FScriptOrderForTotals));
  SetCalcTotalsOnTotals(AItem.GetPropAsBoolean("CalcTotalsOnTotals", FCalcTotalsOnTotals));
  SetUseXAxisTotalsAsBase(AItem.GetPropAsBoolean("UseXAxisTotalsAsBase", FUseXAxisTotalsAsBase));
  ReadEnum<TfcxTotalsConflictResolve>(
      AItem, "ConflictResolve", FConflictResolve,
      [this](TfcxTotalsConflictResolve V) { SetConflictResolve(V); });
  for (int I = 0; I < AItem.Count(); ++I)
    if (rpXMLSameName(AItem.Items(I).Name(), "HIGHLIGHTS")) FHighlights->LoadFromXML(AItem.Items(I));
  return true;
}

// ---- the list ----

int TfcxMeasureFields::VisibleCount() const {
  int LCount = 0;
  for (int I = 0; I < Count(); ++I)
    if (Measure(I)->Visible()) ++LCount;
  return LCount;
}

// AVisIndex counts down on visible measures only, because && skips the decrement for the others.
// With visible, hidden, visible and AVisIndex 1, the first measure lowers it to 0, the second is
// passed over and the third is returned.
TfcxMeasureField* TfcxMeasureFields::GetVisibleMeasure(int AVisIndex) const {
  if (AVisIndex < 0) return nullptr;
  for (int I = 0; I < Count(); ++I)
    if (Measure(I)->Visible() && AVisIndex-- == 0) return Measure(I);
  return nullptr;
}

// Reverses GetVisibleMeasure by counting the visible measures before AIndex. With visible, hidden,
// visible, index 2 gives 1 and index 1 gives -1.
int TfcxMeasureFields::GetVisibleIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count() || !Measure(AIndex)->Visible()) return -1;
  int LVisible = 0;
  for (int I = 0; I < AIndex; ++I)
    if (Measure(I)->Visible()) ++LVisible;
  return LVisible;
}

void TfcxMeasureFields::SaveToXML(TrpXMLItem& AItem) const {
  TrpXMLItem& LFields = AItem.Add("fields");
  for (int I = 0; I < Count(); ++I) Measure(I)->SaveToXML(LFields.Add());
}

void TfcxMeasureFields::LoadFromXML(const TrpXMLItem& AItem) {
  const TrpXMLItem* LFields = AItem.FindChild("fields");
  if (LFields == nullptr) return;
  for (int I = 0; I < LFields->Count(); ++I) {
    // Created with this list as its owner, so that it can look up its slice fields by name before
    // it is part of the list.
    auto LMeasure = std::make_unique<TfcxMeasureField>(this);
    // A rejected measure is freed at the end of the pass and leaves no gap: if the second of three
    // fails, the third takes the position after the first.
    if (LMeasure->LoadFromXML(LFields->Items(I))) Add(std::move(LMeasure));
  }
}
