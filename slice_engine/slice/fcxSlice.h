// The pivot-table component: bound to one cube and one filter manager (its own one when none is
// given), it holds one slice field per cube field, the page, X, Y and measures regions and the
// Top N list, and turns the records that pass the filters into a cross table. Every change of
// the slice engine runs in a change bracket on the slice; the outermost close decides what to
// recompute and sends one TfcxSliceChangeAlert. The slice owns its slice fields, containers, Top N
// list, settings, interpreter and, when it made it, its filter manager; it refers to its cube and
// to a filter manager given to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "cube_store/script/fcxInterpreter.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/slice/fcxSliceValueTypes.h"

class TfcxAxisContainer;
class TfcxChartsManager;
class TfcxCommonFieldsOfRegion;
class TDimensions;
class TMeasures;
class TfcxCube;
class TfcxCubeField;
class TfcxCustomObject;
class TfcxFieldsContainer;
class TfcxFilterManager;
class TfcxMeasuresContainer;
class TfcxPageContainer;
class TfcxSlice;
class TfcxSliceField;
class TfcxSliceFields;
class TfcxTopNs;
class TrpXMLDocument;

// Milliseconds of fcxGetTickCount. The slice sets DataBuildTime; X and Y build times stay 0.
struct TfcxSliceTimeStat {
  uint32_t XBuildTime = 0;
  uint32_t YBuildTime = 0;
  uint32_t DataBuildTime = 0;
  void Clear() { *this = TfcxSliceTimeStat(); }
};

// What a view reads for one grid cell. MeasureIndex -1: no measure cell.
struct TfcxMeasureCell {
  rtl::Variant Value;
  TfcxString StrValue;
  int BaseIndex = 0;
  int SecondIndex = 0;
  int16_t MeasureIndex = 0;
  rtl::TAlignment Alignment = rtl::taLeftJustify;
  bool IsTotal = false;
  bool IsGrandTotal = false;
  int Row = 0;
  int Col = 0;
};

// The address of a cell in the measures container: a level (-1 the grand total) and a node index
// on the base and on the second axis, the additional-total index on each (-1 none) and the
// measure index.
struct TfcxDataCellPos {
  int BaseLevel = 0;
  int BaseIndexInLevel = 0;
  int SecondLevel = 0;
  int SecondIndexInLevel = 0;
  int BaseAdditionalTotalIndex = -1;
  int SecondAdditionalTotalIndex = -1;
  int MeasureIndex = 0;
};

using TfcxOnConvertScript = std::function<TfcxString(
    TfcxSlice* Sender, const TfcxString& AFunctionName, const TfcxString& AScript)>;

class TfcxSlice : public TfcxAbstractSlice {
 public:
  // Own filter manager, no cube, empty regions, the measures pseudo-field in the page region,
  // the default settings applied.
  TfcxSlice();
  // Lets go of the cube and the filter manager (an own one is freed) without bracket or alert.
  ~TfcxSlice() override;

  // ---- lifecycle and settings ----
  // ApplyDefaultSettings, then hands the interpreter to OnInterpreterCreated when assigned.
  void Loaded() override;
  // Settings := the slice settings of the default settings store.
  void SetDefaults() override;
  const TfcxSliceDefaultSettings& Settings() const { return *FSettings; }
  // Takes over AValue and applies it (ApplyDefaultSettings).
  void SetSettings(const TfcxSliceDefaultSettings& AValue);
  // In one update: the grand-total position and total caption style of both axes, and the total
  // position and sort direction of every page, X and Y field, from Settings.
  void ApplyDefaultSettings();
  // The total position of both axes, in one update.
  void SetTotalPosition(TfcxTotalPosition AValue);

  // ---- binding ----
  TfcxCube* Cube() const { return FCube; }
  // Nothing for the current non-nil cube. An own filter manager follows the cube; a foreign one
  // bound to another cube is dropped for an own one; a foreign one without cube gets this one.
  // Recomputes from scratch ({chs_SetCube}).
  void SetCube(TfcxCube* AValue);
  // Never nullptr: the slice makes its own manager when none is given.
  TfcxFilterManager* FilterManager() const { return FFilterManager; }
  // Nothing for the current non-nil manager, and nothing (silently) for a manager bound to a
  // cube other than the slice's. nullptr gives the slice a fresh own manager on its cube (a
  // previous own one is freed). A slice without cube takes the manager's; a manager without cube
  // gets the slice's. Recomputes from scratch ({chs_SetFilterManager}).
  void SetFilterManager(TfcxFilterManager* AValue);
  // The filter manager was made by the slice (and is freed by it).
  bool OwnsFilterManager() const;
  // A cube is bound and active.
  bool Active() const;
  bool CubeIsEqual(TfcxCube* ACube) override { return ACube == FCube; }
  // A foreign filter manager is dropped for an own one. An own manager stays: it follows the
  // slice's cube anyway, and the manager asking may be that one, in the middle of its own work.
  void ClearFilterManager() override;

  // ---- change bracket ----
  void BeginUpdate() { StartChange(); }
  void EndUpdate() { ApplyChanges({}); }
  // Closes a bracket opened with StartChange. Ignored entirely while a recomputation runs, and
  // without an open bracket. Only the outermost close with pending changes recomputes what the
  // changes need and sends one alert (regions and change type from the changes), then fires
  // OnStopChange. An error during the recomputation reaches the caller with the bracket closed:
  // the pending changes stay for the next close.
  void ApplyChanges(TfcxChangesInSlice AChanges);
  // The changes collected in the open bracket.
  TfcxChangesInSlice PendingChanges() const { return FChanges; }

  // ---- properties ----
  bool Loading() const { return FLoading; }
  void SetLoading(bool AValue) { FLoading = AValue; }
  TfcxFieldsOrder FieldsOrder() const { return FFieldsOrder; }
  // Re-orders the slice field list when the value differs; no bracket.
  void SetFieldsOrder(TfcxFieldsOrder AValue);
  // The order of fcfloCustom; a new handler takes effect when the order is applied again.
  TfcxFieldsListSortCompare OnFieldsListSortCompare;
  int DefaultColWidth() const { return FDefaultColWidth; }
  // {chs_DefaultColWidth} when the value differs.
  void SetDefaultColWidth(int AValue);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  // {chs_DefaultRowHeight} when the value differs.
  void SetDefaultRowHeight(int AValue);
  // What new slice fields start with.
  int PopupWidthDefault() const { return FPopupWidthDefault; }
  bool PopupShowAvailableDefault() const { return FPopupShowAvailableDefault; }
  // Read by the filter popups of the views; no bracket.
  bool AutoUVFilter() const { return FAutoUVFilter; }
  void SetAutoUVFilter(bool AValue) { FAutoUVFilter = AValue; }
  // Y fields keep their caption width equal to their width; no bracket.
  bool SyncronizeYFieldsWidth() const { return FSyncronizeYFieldsWidth; }
  void SetSyncronizeYFieldsWidth(bool AValue) { FSyncronizeYFieldsWidth = AValue; }
  bool HideColZeros() const { return FHideColZeros; }
  // {chs_NeedFillVisibleX} when the value differs; switching off first clears the zero marks of
  // the X axis.
  void SetHideColZeros(bool AValue);
  bool HideRowZeros() const { return FHideRowZeros; }
  // {chs_NeedFillVisibleY}, as SetHideColZeros for Y.
  void SetHideRowZeros(bool AValue);
  bool HideTotalForSingleValue() const { return FHideTotalForSingle; }
  // {chs_NeedFillVisibleX, chs_NeedFillVisibleY} when the value differs.
  void SetHideTotalForSingleValue(bool AValue);
  bool ClearUnattachedFieldsFilter() const { return FClearUnattachedFieldsFilter; }
  // {chs_FiltersChanged} when the value differs.
  void SetClearUnattachedFieldsFilter(bool AValue);
  const TfcxSliceTimeStat& TimeStat() const { return FSliceTimeStat; }

  // ---- parts ----
  TfcxAxisContainer* XAxisContainer() const { return FXAxisContainer.get(); }
  TfcxAxisContainer* YAxisContainer() const { return FYAxisContainer.get(); }
  TfcxPageContainer* PageContainer() const { return FPageContainer.get(); }
  TfcxMeasuresContainer* MeasuresContainer() const { return FMeasuresContainer.get(); }
  TfcxTopNs* TopNs() const { return FTopNs.get(); }
  // The chart views among the slice's listeners and their "charts" XML.
  TfcxChartsManager* ChartsManager() const { return FChartsManager.get(); }
  TfcxSliceFields& SliceFields() const { return *FSliceFields; }
  int SliceFieldCount() const;
  // Requires 0 <= AIndex < SliceFieldCount(); raises rtl::EListError otherwise.
  TfcxSliceField* GetSliceField(int AIndex) const;
  // The first slice field of that field name (fcxCompareText); nullptr when none.
  TfcxSliceField* GetSliceFieldByName(const TfcxString& AName) const;

  // ---- regions ----
  // The field list of the page, X, Y or measures region; nullptr for rf_None.
  TfcxCommonFieldsOfRegion* GetFieldsOfRegion(TfcxRegionOfField ARegion) const;
  // The page, X or Y container; nullptr otherwise.
  TfcxFieldsContainer* GetContainerOfRegion(TfcxRegionOfField ARegion) const;
  // The field's index in the page region, else in X, else in Y, with that region; -1 and rf_None
  // when it stands in none.
  int FindSliceFieldInRegions(const TfcxSliceField* ASliceField, TfcxRegionOfField& ARegion) const;
  // Removes the field from the X, Y and page regions, in one bracket.
  void RemoveSliceFieldFromContainers(const TfcxSliceField* ASliceField);
  // A field of that name stands in the page, X or Y region (fcxCompareText).
  bool HasDimension(const std::string& AName) override;
  // A measure of that name exists (fcxCompareText).
  bool HasMeasure(const std::string& AName) override;
  // The slice field of ACubeField takes AValue as caption while it still shows the cube field's
  // label (a caption changed in the slice stays).
  void UpdateDisplayLabel(TfcxCubeField* ACubeField, const TfcxString& AValue) override;
  // Every cube slice field takes its cube field's label as caption, in one bracket.
  void ResetDisplayLabelOfFields() override;
  // Lets every value through for each field with filtered values that stands in none of the X,
  // Y and page regions; true when a field was reset.
  bool ResetUnattachedFieldsFilter();

  // ---- sizes ----
  // 0 or the default size means the default (stored as 0); the axis applies it to all its cells.
  void SetColsWidth(int AValue);
  void SetRowsHeight(int AValue);
  // The size of a visible column or row; the default size outside the visible positions.
  int GetColWidth(int AIndex) const;
  void SetColWidth(int AIndex, int AValue);
  int GetRowHeight(int AIndex) const;
  void SetRowHeight(int AIndex, int AValue);

  // ---- selection ----
  // Stores the selected measure, the axis node of the selected column and row, and their
  // additional-total indexes; no bracket.
  void InternalSetSelected(int ASelectedMeasure, int ASelectedCol, int ASelectedRow,
                           int ASelectedColAdditionalTotal,
                           int ASelectedRowAdditionalTotal) override;
  // The same from visible positions; an axis without visible positions gives -1.
  void InternalSetSelectedVis(int AMeasure, int AColVis, int ARowVis);
  int SelectedMeasure() const { return FSelectedMeasure; }
  int SelectedCol() const { return FSelectedCol; }
  int SelectedRow() const { return FSelectedRow; }
  int SelectedColAdditionalTotal() const { return FSelectedColAdditionalTotal; }
  int SelectedRowAdditionalTotal() const { return FSelectedRowAdditionalTotal; }
  // The visible position of the selected column (row): the measure counts only when the measures
  // stand on that axis.
  int SelectedColVisibleIndex() const;
  int SelectedRowVisibleIndex() const;
  // Set by a load that read the axes' sort selection; the next load clamp clears it.
  bool SortSelectionLoaded() const { return FSortSelectionLoaded; }
  void SetSortSelectionLoaded(bool AValue) { FSortSelectionLoaded = AValue; }

  // ---- the cell grid ----
  // Visible positions of the X (Y) axis.
  int ColCount() const;
  int RowCount() const;
  // The X or the Y axis has a field.
  bool HaveLayout() const;
  // The cell address of a visible column and row; false when no cell data exists, the measures
  // stand in the page region, or ACol or ARow is outside 0..ColCount-1 or 0..RowCount-1.
  bool ColRowToDataCellPos(int ACol, int ARow, TfcxDataCellPos& APos) const;
  // The levels and node indexes only (for detail records); the page-region test is skipped and
  // the measure and additional-total fields of APos stay as they are.
  bool ColRowToDataCellLevels(int ACol, int ARow, TfcxDataCellPos& APos) const;
  // Never raises: out-of-range positions give MeasureIndex -1, or 0 with StrValue "error" when
  // the position cannot be mapped.
  TfcxMeasureCell GetMeasureCell(int ACol, int ARow) const;

  // ---- value access (fcxSliceValues.cpp) ----
  // Cells are addressed by level (-1 the grand total) and node index on the base and the second
  // axis (BS forms, the base axis as the measures container says) or on X and Y (XY forms), the
  // additional-total index on each (-1 none) and the measure. A missing cell, level or index
  // gives Empty (values) or "" (texts); nothing here raises for one.
  // The cell of a visible position.
  rtl::Variant GetMeasureValue(int ACol, int ARow) const;
  // Empty when both additional-total indexes are set; else as the Direct form.
  rtl::Variant GetMeasureValueBS(int ABaseLevel, int ASecondLevel, int ASecondAdditionalTotalIndex,
                                 int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                 int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  // Read through the class of the cells, so also while the cells are computed (formulas); no
  // cell gives Empty, or 0 with the measure's ChangeNullToZero.
  rtl::Variant GetMeasureValueBSDirect(int ABaseLevel, int ASecondLevel,
                                       int ASecondAdditionalTotalIndex,
                                       int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                       int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  rtl::Variant GetMeasureValueXY(int AXLevel, int AYLevel, int AXAdditionalTotalIndex,
                                 int AYAdditionalTotalIndex, int AMeasureIndex, int AXIndexInLevel,
                                 int AYIndexInLevel) const;
  // The display text (TfcxMeasuresContainer::GetCaption) of the same cells.
  TfcxString GetMeasureValueCaption(int ACol, int ARow) const;
  TfcxString GetMeasureValueCaptionBS(int ABaseLevel, int ASecondLevel,
                                      int ASecondAdditionalTotalIndex,
                                      int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                      int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  TfcxString GetMeasureValueCaptionBSDirect(int ABaseLevel, int ASecondLevel,
                                            int ASecondAdditionalTotalIndex,
                                            int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                            int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  TfcxString GetMeasureValueCaptionXY(int AXLevel, int AYLevel, int AXAdditionalTotalIndex,
                                      int AYAdditionalTotalIndex, int AMeasureIndex,
                                      int AXIndexInLevel, int AYIndexInLevel) const;
  // Relative addressing: on each axis with a non-zero offset the node AOffset siblings away at
  // the offset level (the axis container's CellIndexWithOffset).
  rtl::Variant GetMeasureValueBSWOffset(int ABaseLevel, int ASecondLevel, int ASecondOffset,
                                        int ABaseOffset, int ASecondOffsetLevel,
                                        int ABaseOffsetLevel, int ASecondAdditionalTotalIndex,
                                        int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                        int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  // On each axis whose value is not Empty the sibling holding that value.
  rtl::Variant GetMeasureValueBSWOffsetOnValue(
      int ABaseLevel, int ASecondLevel, const rtl::Variant& ASecondValue,
      const rtl::Variant& ABaseValue, int ASecondOffsetLevel, int ABaseOffsetLevel,
      int ASecondAdditionalTotalIndex, int ABaseAdditionalTotalIndex, int AMeasureIndex,
      int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  // Offsets counted along the level across parents.
  rtl::Variant GetMeasureValueBSWOffsetThrough(int ABaseLevel, int ASecondLevel, int ASecondOffset,
                                               int ABaseOffset, int ASecondAdditionalTotalIndex,
                                               int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                               int AIndexInSecondLevel,
                                               int AIndexInBaseLevel) const;
  // On each axis whose flag is set, level AWayLevel and the node at the end of the path of
  // values AWayValues from the grand total; Empty for a path that ends nowhere or a level at or
  // beyond the axis's level count.
  rtl::Variant GetMeasureValueBSOnWayValues(
      int ABaseLevel, int ASecondLevel, int ASecondWayLevel, const rtl::Variant& ASecondWayValues,
      int ABaseWayLevel, const rtl::Variant& ABaseWayValues, bool AUseSecondWay, bool AUseBaseWay,
      int ASecondAdditionalTotalIndex, int ABaseAdditionalTotalIndex, int AMeasureIndex,
      int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  // The total of the cell over the fields below those named in ADimNames (comma-separated,
  // trimmed, fcxCompareText): on each axis the cell climbs to the level of the deepest named
  // field of that axis, the grand total when it names none, never below the cell's own level.
  // Empty when an additional-total index is set.
  rtl::Variant GetMeasureTotalValueForDimsBS(int ABaseLevel, int ASecondLevel,
                                             const TfcxString& ADimNames,
                                             int ASecondAdditionalTotalIndex,
                                             int ABaseAdditionalTotalIndex, int AMeasureIndex,
                                             int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  // As above, then moved by the offsets (AThrough: across parents when the offset level is the
  // cell's level); Empty for an offset on an axis whose total level is not the cell's level.
  rtl::Variant GetMeasureTotalValueForDimsBSOffset(
      int ABaseLevel, int ASecondLevel, bool AThrough, int ASecondOffset, int ABaseOffset,
      int ASecondOffsetLevel, int ABaseOffsetLevel, const TfcxString& ADimNames,
      int ASecondAdditionalTotalIndex, int ABaseAdditionalTotalIndex, int AMeasureIndex,
      int AIndexInSecondLevel, int AIndexInBaseLevel) const;
  // The value (caption) of the ancestor at tree level ADimLevelIndex of node (ALevel,
  // AIndexInLevel); Empty ("") when ADimLevelIndex lies below ALevel.
  rtl::Variant GetXAxisDimValueLI(int ALevel, int AIndexInLevel, int ADimLevelIndex) const;
  rtl::Variant GetYAxisDimValueLI(int ALevel, int AIndexInLevel, int ADimLevelIndex) const;
  TfcxString GetXAxisDimCaptionLI(int ALevel, int AIndexInLevel, int ADimLevelIndex) const;
  TfcxString GetYAxisDimCaptionLI(int ALevel, int AIndexInLevel, int ADimLevelIndex) const;
  // ALastCol (ALastRow) := the last visible position of the unbroken run of ADimValueID at
  // header level ALevel (-1 when none); the result is ALastCol + 1.
  int GetColOfDimValueID(int ALevel, int ADimValueID, int& ALastCol) const;
  int GetRowOfDimValueID(int ALevel, int ADimValueID, int& ALastRow) const;
  // The aggregate ASelAgrFunc (the plain, non-distinct processor) of GetMeasureValue over every
  // column and row of the rectangle, empty cells included as Empty values; the median of the
  // non-empty values for af_Median. Raises std::invalid_argument for a function outside the
  // enumeration.
  rtl::Variant CalcFuncForSelectedArea(TfcxAgrFunc ASelAgrFunc,
                                       const TfcxGridSelection& ASelectedArea) const;
  // Records behind the cell of a visible position: their count (0 when it does not map) and the
  // absolute record number of the ARecIndex-th (-1 when it does not map).
  int GetDetailRecordsCount(int ACol, int ARow) const;
  int GetDetailRecords(int ACol, int ARow, int ARecIndex) const;
  // The rank of a cell along X (AXAxis) or Y among its siblings; 0 without cell.
  int GetCellRanks(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                   int AIndexInSecondLevel, int AMeasureIndex, bool AXAxis) const;

  // ---- chart data and plain text ----
  // Hands the series of AChartParam to ADataProc (fcxSliceChartData.cpp); nothing unless a cube
  // is bound and active, the measures stand in a container and records pass the filters.
  void GetChartData(const TfcxChartParam& AChartParam, const TfcxChartDataProc& ADataProc);
  // The grid area as tab-separated text, lines joined by CR LF: the X header lines of the
  // columns (each behind one tab per visible Y level), then each row's Y headers and cell texts
  // (fcxSlicePlainText.cpp).
  TfcxString GetAsPlainText(int AStartCol, int AStartRow, int AStopCol, int AStopRow) const;

  // ---- scripts ----
  IfcInterpreter& Interpreter() const { return *FInterpreter; }
  TfcxScriptStringList* Script() override;
  void SetScript(const TfcxScriptStringList& AValue) override;
  std::string ScriptLanguage() const override;
  void SetScriptLanguage(const std::string& AValue) override;
  // Those of the filter manager.
  TfcxScriptStringList* CommonScript() override;
  std::string CommonScriptLanguage() const override;
  void SetCommonScriptLanguage(const std::string& AValue) override;
  uint32_t GetCommonScriptChangedTick() override;
  uint64_t GetCommonScriptChangeGeneration() override;
  // The script procedure of an old formula: OnConvertScript's text when assigned, else a
  // PascalScript procedure AFunctionName whose body is AFormula with "end." read as "end;".
  TfcxString BuildScriptFunction(const TfcxString& AFunctionName, const TfcxString& AFormula);
  // Declares the script objects (Dimensions, Measures, SliceFields, CustomObject) and adds the
  // formulas of the measures, of the page, X and Y fields and of both additional grand totals.
  void InitInterpreter() override;
  // The script objects formulas see; the cell computation positions them (fcxSliceScript.cpp).
  TMeasures& ScriptMeasures() const { return *FScriptMeasures; }
  TDimensions& ScriptDimensions() const { return *FScriptDimensions; }
  TfcxCustomObject& CustomObject() const { return *FCustomObject; }
  TfcxOnScriptError OnScriptError;
  TfcxOnConvertScript OnConvertScript;
  TfcxInterpreterCreated OnInterpreterCreated;

  // ---- region events (not asked or fired while Loading) ----
  TfcxSliceFieldRegionChange OnBeforeRemoveSliceFieldFromRegion;
  TfcxSliceFieldRegionChange OnBeforeAddSliceFieldToRegion;
  TfcxSliceFieldRegionChanged OnAfterAddSliceFieldToRegion;

  // ---- rebuilding ----
  // Drops the cell data and the axis levels (AKeepLevelArrays: the level arrays stay allocated);
  // unless AKeepFields also the source trees, every region's fields and the slice fields, and
  // puts the measures pseudo-field back into the page region.
  virtual void ClearData(bool AKeepFields, bool AKeepLevelArrays);
  // The whole layout is dropped and computed anew from the cube: one slice field per cube field
  // and sub-field, both axes and the cells; then a bracket closed with {chs_Created}.
  void Rebuild();
  // Empties every region, rebuilds, resets the script to the default of its language; closes
  // with {chs_CapXAxis, chs_CapYAxis, chs_CapPage}.
  void Clear();
  // The X and Y containers change places and the base axis flag turns; nothing is recomputed.
  // {chs_ChangeAxis}.
  void Transpose();

  // ---- the XML form ----
  // The "slice" document (version 2): script, slice fields, the four regions, the selection and
  // the axes' sort selection, options, and with AStoreItems the cube's groups of all fields
  // (fcxiss_Groups), the filter manager's filters (fcxiss_Filters) and the chart views' settings
  // (fcxiss_Charts).
  void SaveToXML(TrpXMLDocument& ADocument, TfcxItemsForStoreWithSlice AStoreItems);
  // False, changing nothing, unless the root is "slice". Otherwise the layout is cleared and
  // every known child applied in document order (unknown ones are skipped), in one bracket that
  // closes with {chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load}; true. Loading is on
  // meanwhile. A root without "version" or of version 1 is the older layout, converted (a
  // measure's "ranges" child becomes range highlights); its value filters cannot be read yet
  // and raise EfcError code 0 before anything changes.
  bool LoadFromXML(const TrpXMLDocument& ADocument);
  // The XML form, indented, written at the stream's position.
  void SaveToStream(rtl::TStream& ASliceStream, TfcxItemsForStoreWithSlice AStoreItems) override;
  // False, changing nothing, for a stream of fewer than two bytes; an XML document ("<?") then as
  // LoadFromXML (malformed XML raises EXMLError before anything changes); otherwise the two bytes
  // are the version of the older binary form, read by LoadFromBinaryStream. Loading is on
  // meanwhile.
  bool LoadFromStream(rtl::TStream& ASliceStream) override;
  // The older binary form of version AVersion (2 to 12) from AStream's position, which holds the
  // version word; reads exactly the layout's bytes. The layout is cleared and rebuilt through the
  // region and measure operations, the filters reset, in one bracket that closes with
  // {chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load}; true. Without a cube the layout is
  // still read through; a measure's stored ranges become its range highlights. Another version
  // or a cut or damaged layout raise EfcError before anything changes.
  bool LoadFromBinaryStream(int AVersion, rtl::TStream& AStream);
  // Writes the whole file or, on an error, leaves none behind.
  void SaveToFile(const TfcxString& AFileName, TfcxItemsForStoreWithSlice AStoreItems);
  bool LoadFromFile(const TfcxString& AFileName);

  // True for every TfcxAction (an alert of the bound cube or filter manager is handled), false for
  // other actions.
  bool ExecuteAction(rtl::TBasicAction* AAction) override;

 protected:
  // The bound cube or a foreign filter manager being destroyed is let go.
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

  // The steps of a recomputation, each handing the work to the part that does it; a subclass may
  // watch them. AOnlyFilters: only the filters changed, the structures may be kept.
  virtual void FillSourceTree(TfcxAxisContainer& AAxis);
  virtual void OrderSourceTree(TfcxAxisContainer& AAxis, bool AOnlyFilters);
  virtual void BuildLevels(TfcxAxisContainer& AAxis, bool AOnlyFilters);
  // Computes the measure cells and adds the time taken to TimeStat().DataBuildTime.
  virtual void ComputeCells();
  virtual void SortByMeasureValues(TfcxAxisContainer& AAxis);
  virtual void RefreshDerivedValues();
  virtual void FillVisibleNodes(TfcxAxisContainer& AAxis);
  // The first Top N pass (marks cleared) and the second (records outside the top marked).
  virtual void ResetTopN();
  virtual void ApplyTopN();
  virtual void NeedCompile();

 private:
  class TRecomputation;

  // The slice is being destroyed: setters skip their brackets and alerts.
  bool InDestruction() const;
  void TakeFilterManager(TfcxFilterManager* AValue);
  void MakeOwnFilterManager();
  void HandleCubeAlert(const TfcxCubeChangeAlert& AAlert);
  void HandleFiltersAlert(const TfcxFiltersChangeAlert& AAlert);
  // The bracket around a change: StartChange, AWork, ApplyChanges(AChanges) on every path.
  void InBracket(TfcxChangesInSlice AChanges, const std::function<void()>& AWork);
  // The axis sorted by the selected line of the other axis falls back to the axis values.
  void ResetSelectedSort(TfcxAxisContainer& AAxis);
  // Clamps the selection after a load and hands it to the axes sorted by measure values.
  void ApplyLoadedSelection();
  bool MeasuresIn(const TfcxFieldsContainer* AContainer) const;

  TfcxCube* FCube = nullptr;
  TfcxFilterManager* FFilterManager = nullptr;
  std::unique_ptr<TfcxSliceDefaultSettings> FSettings;
  std::unique_ptr<TfcxSliceFields> FSliceFields;
  bool FLoading = false;
  TfcxSliceTimeStat FSliceTimeStat;
  TfcxSliceTimeStat FSliceTimeStatStart;
  std::unique_ptr<TfcxMeasuresContainer> FMeasuresContainer;
  std::unique_ptr<TfcxAxisContainer> FXAxisContainer;
  std::unique_ptr<TfcxAxisContainer> FYAxisContainer;
  std::unique_ptr<TfcxPageContainer> FPageContainer;
  std::unique_ptr<TfcxTopNs> FTopNs;
  std::unique_ptr<TfcxChartsManager> FChartsManager;
  TfcxChangesInSlice FChanges;
  TfcxFieldsOrder FFieldsOrder = fcfloByFieldDisplayLabel;
  int FDefaultColWidth = 0;
  int FDefaultRowHeight = 0;
  int FPopupWidthDefault = 120;
  bool FPopupShowAvailableDefault = false;
  bool FAutoUVFilter = true;
  int FSelectedMeasure = 0;
  int FSelectedColAdditionalTotal = 0;
  int FSelectedRowAdditionalTotal = 0;
  int FSelectedCol = 0;
  int FSelectedRow = 0;
  bool FSortSelectionLoaded = false;
  bool FHideColZeros = false;
  bool FHideRowZeros = false;
  bool FHideTotalForSingle = true;
  bool FClearUnattachedFieldsFilter = false;
  bool FSyncronizeYFieldsWidth = false;
  // The bracket opened by the announcement of a split deletion, closed by its completion.
  bool FSplitDeletionOpen = false;
  bool FTearingDown = false;
  std::shared_ptr<IfcInterpreter> FInterpreter;
  std::unique_ptr<TMeasures> FScriptMeasures;
  std::unique_ptr<TDimensions> FScriptDimensions;
  std::unique_ptr<TfcxCustomObject> FCustomObject;
};
