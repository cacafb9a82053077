// The measures region of a slice: the measure fields, where the measures pseudo-field stands
// (page, X or Y container, at a position among that container's fields), and the computed cells
// of every measure for every pair of levels of the two axes (totals, grand totals and additional
// totals included), with the records behind each cell. Of the two axes the one with fewer cells
// is the base axis; a cell is addressed by a level and node index on each axis and the measure.
// The slice owns the container; the container owns its measures (through their list) and the
// computed cells (TfcxComputedCells: the cell shape, the cells, the detail records), and refers to
// the container the measures stand in.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/measure/fcxMeasureCells.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/slice/fcxSliceContainer.h"

class TfcxFieldsContainer;
class TfcxSliceField;
struct TfcxDataCellPos;
struct TfcxMeasureCell;

// Decides a measure's record filter for record ARecNo (absolute): true keeps the record. The
// slice's script binding provides it; without one every record is kept. Called only on the thread
// that runs Calculate, whatever the engine's worker count.
using TfcxMeasureFilterCall =
    std::function<bool(const TfcxMeasureField& AMeasure, int AMeasureIndex, int ARecNo)>;

class TfcxMeasuresContainer : public TfcxSliceContainer {
 public:
  // Cleared and not finalized, base axis X, the measures at position 0 of the slice's page
  // container.
  explicit TfcxMeasuresContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion = rf_CapFacts);
  ~TfcxMeasuresContainer() override;

  // ---- where the measures stand ----
  // The page, X or Y container.
  TfcxFieldsContainer* Container() const { return FContainer; }
  // Among the container's fields; -1 = after the last field.
  int Position() const { return FPosition; }
  // The measures stand on the X or Y axis.
  bool InAxis() const;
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
  TfcxMeasureFields* MeasureFields() { return &FMeasureFields; }
  const TfcxMeasureFields* MeasureFields() const { return &FMeasureFields; }
  int Count() const { return FMeasureFields.Count(); }
  int VisibleCount() const { return FMeasureFields.VisibleCount(); }
  // Raises rtl::EListError outside 0..Count-1.
  TfcxMeasureField* GetMeasure(int AIndex) const { return FMeasureFields.Measure(AIndex); }
  // The AVisIndex-th visible measure; nullptr when there is none.
  TfcxMeasureField* GetVisibleMeasures(int AVisIndex) const;
  // -1 for an invisible measure (or an index outside), else its position among the visible ones.
  int GetVisibleIndex(int AIndex) const;
  // A new measure (source field ASliceField, nullptr for none) at the end; its index, or -1
  // when OnBeforeAddSliceFieldToRegion refuses it (nothing changes then).
  int AddMeasure(TfcxSliceField* ASliceField, const TfcxString& AName, const TfcxString& ACaption,
                 TfcxAgrFunc AAgrFunc);
  int AddMeasure(TfcxSliceField* ASliceField, TfcxSliceField* ASliceFieldDistinct,
                 TfcxSliceField* ASliceFieldExtra, const TfcxString& AName,
                 const TfcxString& ACaption, TfcxAgrFunc AAgrFunc);
  // Adds a measure made for this container's list (AField->Owner() is MeasureFields()); raises
  // std::invalid_argument otherwise.
  int AddMeasure(std::unique_ptr<TfcxMeasureField> AField);
  // The same at AIndex (cut to 0..Count); the index, or -1 when refused.
  int InsertMeasure(std::unique_ptr<TfcxMeasureField> AField, int AIndex);
  int InsertMeasure(TfcxSliceField* ASliceField, const TfcxString& AName,
                    const TfcxString& ACaption, TfcxAgrFunc AAgrFunc, int AIndex);
  // ---- calculated measures (fcxCalcMeasures.cpp) ----
  // A measure without source field computed by the script function AScriptFunctionName, which
  // is written into the slice's script first (AddCalculationScript); a function other than
  // af_Formula and af_FormulaDetail becomes af_Formula. The index, or -1 when
  // OnBeforeAddSliceFieldToRegion refuses the measure (the function stays in the script).
  int AddCalcMeasure(const TfcxString& AName, const TfcxString& ACaption, TfcxAgrFunc AAgrFunc,
                     const TfcxString& AScriptFunctionName, const TfcxString& AScriptFunctionCode);
  int AddCalcMeasure(const TfcxString& AName, const TfcxString& ACaption, TfcxAgrFunc AAgrFunc,
                     const TfcxString& AScriptFunctionName,
                     const TfcxString& AScriptFunctionVarSection,
                     const TfcxString& AScriptFunctionCode);
  int InsertCalcMeasure(const TfcxString& AName, const TfcxString& ACaption, TfcxAgrFunc AAgrFunc,
                        const TfcxString& AScriptFunctionName,
                        const TfcxString& AScriptFunctionCode, int AIndex);
  int InsertCalcMeasure(const TfcxString& AName, const TfcxString& ACaption, TfcxAgrFunc AAgrFunc,
                        const TfcxString& AScriptFunctionName,
                        const TfcxString& AScriptFunctionVarSection,
                        const TfcxString& AScriptFunctionCode, int AIndex);
  // The measure named exactly AName gets the function (written as by AddCalculationScript, of
  // the detail kind for af_FormulaDetail); its index, or -1 (nothing changes) when none.
  int ChangeCalcMeasureScript(const TfcxString& AName, const TfcxString& AScriptFunctionName,
                              const TfcxString& AScriptFunctionCode);
  int ChangeCalcMeasureScript(const TfcxString& AName, const TfcxString& AScriptFunctionName,
                              const TfcxString& AScriptFunctionVarSection,
                              const TfcxString& AScriptFunctionCode);
  // Writes the function into the slice's script in its language from the template TfcxGetValue2
  // (cst_MeasureFormulaDetail) or TfcxGetValue: a new one before the main block, an existing one
  // replaced when ACode is not empty and kept as it is otherwise. The variable section and the
  // code are lines of that language. Raises rtl::Exception "Could not locate the main proc"
  // when the script has no main block.
  void AddCalculationScript(TfcxCalcScriptType ACalcScriptType, const TfcxString& AScriptFunctionName,
                            const TfcxString& AScriptFunctionVarSection,
                            const TfcxString& AScriptFunctionCode);

  // Nothing for an index outside 0..Count-1 or when OnBeforeRemoveSliceFieldFromRegion refuses;
  // otherwise the measure and its cells are freed and {chs_CapMeasures} is sent.
  void DeleteMeasure(int AMeasureIndex);
  // Every measure, last first, in one bracket; axes that sorted by total or by the selected line
  // sort by their values again.
  void DeleteMeasures();
  // False (no change sent) unless both indexes are in range and differ; else the measure and its
  // cells move, {chs_Fact} plus the holding axis's set.
  bool MoveMeasure(int AFromIndex, int AToIndex);
  // Bulk visibility, each in one bracket.
  void InverseVisible();
  void SetAllVisible();
  void SetNoneVisible();
  // A bracket closed with {chs_CapMeasures}: the cells are computed again.
  void Recalculate();
  // Frees every measure and its cells, without a bracket (a cleared slice).
  void ClearMeasures();
  // The index of the measure named AName (fcxCompareText), -1 when none.
  int IndexOfMeasure(const TfcxString& AName) const;

  // ---- the pseudo-field's caption and sizes ----
  // The stored caption, or the engine text "sMeasures" while none is set.
  TfcxString Caption() const;
  // A text equal to "sMeasures" is stored as empty; no notification.
  void SetCaption(const TfcxString& AValue);
  // The stored width, or the slice's DefaultColWidth when 0.
  int CaptionWidth() const;
  // The slice default is stored as 0. On a change, in one bracket closed with an empty set; on
  // the Y axis of a slice with SyncronizeYFieldsWidth the Width follows.
  void SetCaptionWidth(int AValue);
  // Stored values, 0 = the slice default. A value equal to DefaultColWidth (DefaultRowHeight) is
  // stored as 0; a change closes a bracket with {chs_YWidth} ({chs_XHeight}).
  int Width() const { return FWidth; }
  void SetWidth(int AValue);
  int Height() const { return FHeight; }
  void SetHeight(int AValue);
  bool Collapsed() const { return FCollapsed; }
  void SetCollapsed(bool AValue) { FCollapsed = AValue; }

  // ---- XML ("measure_fields") ----
  // The region part, "caption", "CaptionWidth", "Region" ("X", "Y" or empty), "Position" and
  // the "fields" child with one element per measure.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // Alignment, caption and caption width; the measures of the first "fields" child are appended;
  // "Region" X or Y moves the measures there; then the position. Never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem) override;

  // ---- computation ----
  // No cell data exists.
  bool IsCleared() const { return FComputed.IsCleared; }
  // The last computation finished.
  bool Finalized() const { return FComputed.Finalized; }
  // Computes the cells of every measure from the axes' current levels, the record pass on the
  // engine's workers; the cells do not depend on the worker count (but for the last digits of
  // float sums). An exception leaves the cells unfinished (not Finalized); the next call starts
  // afresh.
  void Calculate();
  // Frees every cell, the cell shape and the detail records.
  void ClearCells();
  // Recomputes what the measures derive from their cells (display-as values, ranks).
  void RefreshDerivedValues();
  // The record filter of the measures (see TfcxMeasureFilterCall).
  TfcxMeasureFilterCall OnMeasureFilter;
  // Records the last computation went through.
  int SaveGoodRecCount() const { return FComputed.SaveGoodRecCount; }
  // Cells (lines) of the base and the second axis at the last computation.
  int BaseCellsCount() const { return FComputed.Count; }
  int SecondCellsCount() const { return FComputed.SecondCount; }

  // ---- reading the cells (valid until the next clear) ----
  // The shared cell shape of the last computation (nothing built when cleared).
  const TfcxLevelPairs& LevelPairs() const { return FComputed.LevelPairs; }
  // The property block of a measure at a level pair; nullptr without computation or outside.
  const TfcxMeasurePropInLevels* GetPropInLevels(int ABaseLevel, int ASecondLevel,
                                                 int AMeasureIndex) const;
  // The cells of a measure at a level pair, to look up or walk; nullptr without computation or
  // outside.
  const TfcxPairCells* PairCells(int ABaseLevel, int ASecondLevel, int AMeasureIndex) const;
  // The cell of a measure, or nullptr (no such cell, no computation, any index outside).
  TfcxCell* GetCells(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                     int AIndexInSecondLevel, int AMeasureIndex) const;
  // The cell of additional total AAdditionalTotalIndex of the base (second) level, or nullptr
  // (also at the last level of that axis and beyond the level's additional totals).
  TfcxCell* GetBaseAdditionalTotalCells(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                                        int AIndexInSecondLevel, int AMeasureIndex,
                                        int AAdditionalTotalIndex) const;
  TfcxCell* GetSecondAdditionalTotalCells(int ABaseLevel, int ASecondLevel,
                                          int AIndexInBaseLevel, int AIndexInSecondLevel,
                                          int AMeasureIndex, int AAdditionalTotalIndex) const;
  // Records behind a cell (the same for every measure); 0 when the cell does not exist.
  int GetDetailRecordsCount(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                            int AIndexInSecondLevel) const;
  // The absolute record number of record ARecIndex of the cell; -1 when it does not exist.
  int GetDetailRecords(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                       int AIndexInSecondLevel, int ARecIndex) const;
  // Appends the absolute numbers of every record of the cell to ARecords in one pass, in the
  // order of GetDetailRecords; nothing when there is no such cell.
  void GetDetailRecordList(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                           int AIndexInSecondLevel, std::vector<int32_t>& ARecords) const;
  const TfcxDetailRecords& DetailRecords() const { return FComputed.DetailRecords; }
  // The value, alignment and text of the cell at APos into ACell, whose MeasureIndex, BaseIndex,
  // SecondIndex, IsTotal and IsGrandTotal the slice has set. No cell: Null and "", or 0 with the
  // measure's ChangeNullToZero; a percent kind on a plain cell gives the share as the value and
  // its text (a zero reference shares 0); otherwise the measure's display format. Requires a cell
  // address mapped by the slice.
  void FillMeasureCell(const TfcxDataCellPos& APos, TfcxMeasureCell& ACell) const;

  // ---- values and texts of cells (fcxMeasuresValues.cpp) ----
  // The value of the cell at APos, read through the class of its cells (so also while the
  // computation runs), and the function of the cell: the base additional-total cell when that
  // index is set, else the second one, else the plain cell. False when there is no such cell
  // (both additional-total indexes set included).
  bool ReadCell(const TfcxDataCellPos& APos, rtl::Variant& AValue, TfcxAgrFunc& AAgrFunc) const;
  // ReadCell's value; without cell Empty, or the Integer 0 with the measure's ChangeNullToZero.
  rtl::Variant GetValue(const TfcxDataCellPos& APos) const;
  // The display text of the cell; "" without a value, and with both additional-total indexes
  // set. A percent kind on a plain cell: the share as "%2.2n" and "%" ("0%" for a zero reference,
  // "" without reference cell unless ChangeNullToZero, the engine text "SError" when the division
  // fails); a rank kind: the rank; af_ListOfUnique: the value as text; else the display format.
  TfcxString GetCaption(const TfcxDataCellPos& APos) const;
  // The rank of the cell along X (AXAxis) or Y among its siblings; 0 without cell. Computes the
  // measure's ranks when it has none.
  int GetCellRanks(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                   int AIndexInSecondLevel, int AMeasureIndex, bool AXAxis) const;
  // Computes the ranks of the measure when it has none yet; nothing without cells.
  void ComputeRanks(int AMeasureIndex) const;
  // The rows AStartRow..AStopRow of the grid, one line each, the texts of the cells of columns
  // AStartCol..AStopCol (the slice's caption of a grid position) separated by tabs.
  std::vector<TfcxString> GetAsPlainText(int AStartRow, int AStopRow, int AStartCol,
                                         int AStopCol) const;

 private:
  // The region events asked and told around an insertion; false when refused.
  bool AskAdd(const TfcxString& AName) const;
  int DoInsert(std::unique_ptr<TfcxMeasureField> AField, int AIndex);
  void DoDelete(int AIndex);
  void RebuildMeasuresLevel();
  void SetVisibility(const std::function<bool(const TfcxMeasureField&)>& AVisible);
  TfcxChangesInSlice HoldingAxisChange() const;
  // The cells of a measure that has the pair APair; nullptr when cleared or outside.
  const TfcxMeasureCellsOf* MeasureCellsAt(int APair, int AMeasureIndex) const;

  TfcxMeasureFields FMeasureFields{this};
  TfcxFieldsContainer* FContainer = nullptr;
  int FPosition = 0;
  bool FBaseAxisIsX = true;
  TfcxString FCaption;
  int FCaptionWidth = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FCollapsed = false;

  // The last computation's cells; Calculate hands it to TfcxMeasuresCalc to fill.
  TfcxComputedCells FComputed;
};
