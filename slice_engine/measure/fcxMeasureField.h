// A measure of a slice: which slice field supplies the values, which aggregate function folds
// them, how totals are formed, the formulas that apply and how the result is shown. Measures live
// in the measures region's list (TfcxMeasureFields), which owns them; a measure owns its display
// format and the state the computation keeps in it (TfcxMeasureComputation), and refers to its
// slice fields.
//
// The measures container holds the list (`TfcxMeasureFields FMeasureFields{this};`), answers its
// counts from it (the list counts its visible measures itself, so no counter is kept beside it),
// writes and reads the list's "fields" child inside its "measure_fields" element, and fills each
// measure's Computation() while it computes.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/format/fcxFormats.h"
#include "cube_store/script/fcxInterpreter.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/highlight/fcxHighlightStatistics.h"
#include "slice_engine/measure/fcxDisplayAs.h"
#include "slice_engine/slice/fcxFieldsOfRegion.h"

class TfcxAxisField;
class TfcxCustomHighlights;
class TfcxMeasureFields;
class TfcxMeasuresContainer;
class TfcxSliceField;

// What a computation keeps in a measure; the measures container fills it and clears it with its
// cells. Level-pair blocks and cell arrays are the container's.
struct TfcxMeasureComputation {
  // Passes the measure needs (highest pass + 1).
  int PassCount = 0;
  // Per pass: a variance-family pair is computed in it.
  std::vector<bool> VarianceExistsArray;
  bool VarianceExists = false;
  // Some pair keeps per-unique-value lists, or an additional total is count of unique, list of
  // unique or median.
  bool FinalNeed = false;
  bool RestrucNeed = false;
  bool RestrucAdditionalNeed = false;
  // The number of unique values of the distinct field (set when FinalNeed; informative, since the
  // set below grows as needed).
  int UCArrayCount = 0;
  // The (cell, unique index) pairs the bit-mask cells have taken in. Cleared (with its cell ids)
  // only once no bit-mask cell of the computation receives values any more.
  TfcxCellUniqueSet UniqueCells;
  // Where the totals of each level -1..L-1 of the base and second axis appear, stored at level + 1;
  // empty while not built.
  std::vector<TfcxTotalPosition> TotalPositionsBase;
  std::vector<TfcxTotalPosition> TotalPositionsSecond;
  // The compiled measure filter and whether it failed in this computation.
  TfcxFunctionHandle CachedFilterFunction = nullptr;
  bool FilterScriptError = false;
  // Ranks exist for the measure (display as a rank).
  bool HasRanks = false;
  // The ranks of the cells while HasRanks.
  std::unique_ptr<TfcxMeasureRanks> Ranks;
  // The group statistics of the highlight rules, made on their first request.
  std::unique_ptr<TfcxHighlightStatistics> HighlightStatistics;

  // Back to the state of a measure without computation.
  void Clear() { *this = TfcxMeasureComputation(); }
};

class TfcxMeasureField : public TfcxCommonFieldOfRegion {
 public:
  // What the XML reader starts from: no slice fields, af_None, not visible, everything False,
  // empty or 0, expressions empty (UseFields only for the filter expression), a default display
  // format.
  explicit TfcxMeasureField(TfcxMeasureFields* AOwner);
  // No slice field, not distinct.
  TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc, const TfcxString& AName,
                   const TfcxString& ACaption);
  // A count measure without slice field and caption is captioned "Count of (counter)". The
  // distinct and extra fields are ASliceField; width and (for a cube field) display format are
  // copied from it. Visible, fctp_After, da_Value, taRightJustify, UseXAxisTotalsAsBase,
  // tcrEmptyValue, ScriptOrder -1; both functions AAgrFunc.
  TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc, TfcxSliceField* ASliceField,
                   const TfcxString& AName, const TfcxString& ACaption, bool ADistinct);
  // As above; a non-nil distinct (and extra) field replaces the source field in that role.
  TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc, TfcxSliceField* ASliceField,
                   TfcxSliceField* ASliceFieldDistinct, const TfcxString& AName,
                   const TfcxString& ACaption, bool ADistinct);
  TfcxMeasureField(TfcxMeasureFields* AOwner, TfcxAgrFunc AAgrFunc, TfcxSliceField* ASliceField,
                   TfcxSliceField* ASliceFieldDistinct, TfcxSliceField* ASliceFieldExtra,
                   const TfcxString& AName, const TfcxString& ACaption, bool ADistinct);
  ~TfcxMeasureField() override;

  // The owning region; nullptr without a list or outside a measures container.
  TfcxMeasuresContainer* MeasuresContainer() const;

  // ---- slice fields (a change: NotifyRecalc) ----
  TfcxSliceField* SliceField() const override { return FSliceField; }
  // The distinct field follows when it was the old source field; the extra field stays.
  void SetSliceField(TfcxSliceField* AValue);
  TfcxSliceField* SliceFieldDistinct() const { return FSliceFieldDistinct; }
  void SetSliceFieldDistinct(TfcxSliceField* AValue);
  TfcxSliceField* SliceFieldExtra() const { return FSliceFieldExtra; }
  void SetSliceFieldExtra(TfcxSliceField* AValue);

  // ---- functions and totals (a change: NotifyRecalc) ----
  TfcxAgrFunc AgrFunc() const { return FAgrFunc; }
  void SetAgrFunc(TfcxAgrFunc AValue);
  TfcxAgrFunc AgrFuncForTotals() const { return FAgrFuncForTotals; }
  void SetAgrFuncForTotals(TfcxAgrFunc AValue);
  bool UseDifferentAggForTotals() const { return FUseDifferentAggForTotals; }
  void SetUseDifferentAggForTotals(bool AValue);
  bool CalcAllCells() const { return FCalcAllCells; }
  void SetCalcAllCells(bool AValue);
  bool CalcAllCellsForTotals() const { return FCalcAllCellsForTotals; }
  void SetCalcAllCellsForTotals(bool AValue);
  bool CalcTotalsOnTotals() const { return FCalcTotalsOnTotals; }
  void SetCalcTotalsOnTotals(bool AValue);
  bool UseXAxisTotalsAsBase() const { return FUseXAxisTotalsAsBase; }
  void SetUseXAxisTotalsAsBase(bool AValue);
  // Kept, saved and read; the computation does not consult it.
  TfcxTotalsConflictResolve ConflictResolve() const { return FConflictResolve; }
  void SetConflictResolve(TfcxTotalsConflictResolve AValue);
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool AValue);
  bool DistinctForTotals() const { return FDistinctForTotals; }
  void SetDistinctForTotals(bool AValue);
  bool ChangeNullToZero() const { return FChangeNullToZero; }
  void SetChangeNullToZero(bool AValue);
  // AgrFunc (AgrFuncForTotals) is af_Formula or af_FormulaDetail.
  bool Calculated() const;
  bool CalculatedTotals() const;

  // ---- formulas (a change: NotifyScriptChanged) ----
  const TfcxExpression& Expression() const { return FExpression; }
  const TfcxExpression& FilterExpression() const { return FFilterExpression; }
  const TfcxExpression& TotalsExpression() const { return FTotalsExpression; }
  // Store the text when it differs.
  void SetExpression(const TfcxString& AText);
  void SetFilterExpression(const TfcxString& AText);
  void SetTotalsExpression(const TfcxString& AText);
  const TfcxString& ScriptFunction() const { return FScriptFunction; }
  const TfcxString& FilterScriptFunction() const { return FFilterScriptFunction; }
  const TfcxString& ScriptFunctionForTotals() const { return FScriptFunctionForTotals; }
  int ScriptOrder() const { return FScriptOrder; }
  int ScriptOrderForTotals() const { return FScriptOrderForTotals; }
  // These always store and notify, also for an equal value.
  void SetScriptFunction(const TfcxString& AValue);
  void SetFilterScriptFunction(const TfcxString& AValue);
  void SetScriptFunctionForTotals(const TfcxString& AValue);
  void SetScriptOrder(int AValue);
  void SetScriptOrderForTotals(int AValue);
  // The expressions of the highlight rules, then Expression, TotalsExpression and
  // FilterExpression, each when its text is not empty.
  void GetExpressions(TfcxExpressions& AList) const override;

  // ---- display ----
  bool Visible() const { return FVisible; }
  // When it differs, in a bracket closed with chs_Fact and, with the measures on an axis,
  // chs_NeedFillVisibleX + chs_XAxis (X) or chs_NeedFillVisibleY + chs_YAxis (Y), plus
  // chs_NeedFillVisibleX / chs_NeedFillVisibleY when the slice hides empty columns / rows.
  void SetVisible(bool AValue);
  TfcxDisplayAs DisplayAs() const { return FDisplayAs; }
  // When it differs, in a bracket: closed with chs_CapMeasures when it is the outermost one, the
  // value is da_RowRank or da_ColRank, the measure is in its list and has no ranks yet; else with
  // chs_Fact.
  void SetDisplayAs(TfcxDisplayAs AValue);
  TfcxTotalPosition DefaultTotalPosition() const { return FTotalPosition; }
  // When it differs: a bracket closed with chs_XTotalPosition (measures on X), chs_YTotalPosition
  // (on Y) or nothing (page).
  void SetDefaultTotalPosition(TfcxTotalPosition AValue);
  // DefaultTotalPosition while the container holds no computation or the list of that axis is not
  // built; else the entry of ALevelIndex (-1 = grand total) of the base axis's list when AXAxis
  // equals the container's BaseAxisIsX, else of the second axis's. An index outside the built
  // list also gives DefaultTotalPosition.
  TfcxTotalPosition TotalPositionByLevel(bool AXAxis, int ALevelIndex) const;
  // Rebuilds one total-position list of the computation (ABaseAxis: the base axis's) for an axis
  // whose levels 0..L-1 are described by ALevelFields (nullptr for a level without axis field).
  // A tree axis (AStandard false) keeps fctp_Before everywhere; a standard one takes, at -1, the
  // measure's DefaultTotalPosition when AUseGrandTotalPositionFromMeasure, else
  // AGrandTotalPosition, and at level i the measure's when the field's
  // UseTotalPositionFromMeasure is on, else the field's TotalPosition.
  void BuildTotalPositions(bool ABaseAxis, bool AStandard, bool AUseGrandTotalPositionFromMeasure,
                           TfcxTotalPosition AGrandTotalPosition,
                           std::span<const TfcxAxisField* const> ALevelFields);

  // The own display format (always present); a change of it calls NotifyChanged.
  const TfcxFormat* DisplayFormat() const override { return FDisplayFormat.get(); }
  // Assigns AValue when it differs.
  void SetDisplayFormat(const TfcxFormat& AValue) override;
  bool HasOwnDisplayFormat() const override { return true; }
  // A value equal to the slice's DefaultColWidth is stored as 0; when the stored value changes, a
  // bracket closed with chs_CapXWidth, chs_CapYWidth or chs_CapPageWidth by where the measures
  // stand.
  void SetCaptionWidth(int AValue) override;
  // Stored sizes, 0 = the slice default. A value equal to DefaultColWidth (DefaultRowHeight) is
  // stored as 0; when the stored value changes, a bracket closed with chs_YWidth (chs_XHeight).
  // Values outside -32768..32767 raise std::out_of_range.
  int Width() const override { return FWidth; }
  void SetWidth(int AValue) override;
  int Height() const override { return FHeight; }
  void SetHeight(int AValue) override;

  // ---- highlight rules (owned; a change inside the collection calls NotifyChanged, one that
  // changes the rules' formulas also marks the slice's script with chs_Script) ----
  TfcxCustomHighlights& Highlights() { return *FHighlights; }
  const TfcxCustomHighlights& Highlights() const { return *FHighlights; }
  // The collection takes over AValue's rules.
  void SetHighlights(const TfcxCustomHighlights& AValue);

  // ---- computation ----
  TfcxMeasureComputation& Computation() { return FComputation; }
  const TfcxMeasureComputation& Computation() const { return FComputation; }

  // The region-field part, then the measure's attributes ("field_name" ... "ConflictResolve")
  // and the "HIGHLIGHTS" child of the highlight rules.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // False when the region-field part fails or "field_name" names no slice field of the slice (an
  // empty name: no source field). "field2_name" / "fieldadv_name" when present name the distinct
  // / extra field (nil when no field has that name), else they are the source field. The other
  // attributes go through the setters; a missing one keeps the current value, except
  // ChangeNullToZero, which is then False. Every "HIGHLIGHTS" child is read by the highlight
  // rules. Never changes AItem.
  bool LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  // The region (rf_Page, rf_CapXAx, rf_CapYAx) of the container the measures stand in; rf_None.
  TfcxRegionOfField PlacementRegion() const;
  // A bracket closed with NotifyRecalc when AField differs from AValue, after storing it.
  template <typename T>
  void SetAndRecalc(T& AField, const T& AValue);
  void SetSize(int16_t& AField, int AValue, int ADefault, TfcxChangeInSlice AChange);
  void InitDisplayFormat();
  void InitHighlights();
  void HighlightsChanged();

  TfcxSliceField* FSliceField = nullptr;
  TfcxSliceField* FSliceFieldDistinct = nullptr;
  TfcxSliceField* FSliceFieldExtra = nullptr;
  TfcxMeasureComputation FComputation;
  TfcxAgrFunc FAgrFunc = af_None;
  bool FCalcAllCells = false;
  TfcxExpression FExpression;
  TfcxExpression FFilterExpression{{}, true};
  TfcxExpression FTotalsExpression;
  TfcxString FScriptFunction;
  int FScriptOrder = 0;
  TfcxString FFilterScriptFunction;
  TfcxTotalPosition FTotalPosition = fctp_Before;
  bool FUseDifferentAggForTotals = false;
  TfcxAgrFunc FAgrFuncForTotals = af_None;
  bool FCalcAllCellsForTotals = false;
  TfcxString FScriptFunctionForTotals;
  int FScriptOrderForTotals = 0;
  bool FCalcTotalsOnTotals = false;
  bool FUseXAxisTotalsAsBase = false;
  TfcxTotalsConflictResolve FConflictResolve = tcrEmptyValue;
  std::unique_ptr<TfcxFormat> FDisplayFormat;
  std::unique_ptr<TfcxCustomHighlights> FHighlights;
  // The rules' formulas at their last change.
  TfcxExpressions FHighlightExpressions;
  bool FVisible = false;
  TfcxDisplayAs FDisplayAs = da_Value;
  int16_t FHeight = 0;
  int16_t FWidth = 0;
  bool FDistinct = false;
  bool FDistinctForTotals = false;
  bool FChangeNullToZero = false;
};

// The measures region's list; it owns its measures.
class TfcxMeasureFields : public TfcxCommonFieldsOfRegion {
 public:
  using TfcxCommonFieldsOfRegion::TfcxCommonFieldsOfRegion;

  // Raises rtl::EListError outside 0..Count-1.
  TfcxMeasureField* Measure(int AIndex) const {
    return static_cast<TfcxMeasureField*>(GetItem(AIndex));
  }
  TfcxMeasureField* operator[](int AIndex) const { return Measure(AIndex); }
  // The number of visible measures.
  int VisibleCount() const;
  // The AVisIndex-th visible measure; nullptr when there is none.
  TfcxMeasureField* GetVisibleMeasure(int AVisIndex) const;
  // -1 for an invisible measure or an index outside 0..Count-1, else its position among the
  // visible ones.
  int GetVisibleIndex(int AIndex) const;
  // Returns the new measure's position.
  int Add(std::unique_ptr<TfcxMeasureField> AField) {
    return TfcxCommonFieldsOfRegion::Add(std::move(AField));
  }
  // Requires 0 <= AIndex <= Count.
  void Insert(int AIndex, std::unique_ptr<TfcxMeasureField> AField) {
    TfcxCommonFieldsOfRegion::Insert(AIndex, std::move(AField));
  }
  // Takes the measure out without freeing it.
  std::unique_ptr<TfcxMeasureField> Extract(int AIndex) {
    return std::unique_ptr<TfcxMeasureField>(
        static_cast<TfcxMeasureField*>(TfcxCommonFieldsOfRegion::Extract(AIndex).release()));
  }

  // Writes a child "fields" of AItem (the "measure_fields" element) with one child per measure in
  // list order, each written by the measure.
  void SaveToXML(TrpXMLItem& AItem) const;
  // From the first child "fields" of AItem: per child a measure (the XML reader's constructor)
  // that is appended when its LoadFromXML answers true and freed otherwise. The list is not
  // emptied first; no region events. Never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem);
};
