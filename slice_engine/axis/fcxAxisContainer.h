// The column (X) or row (Y) axis of a slice: its dimensions (axis fields), the grouping of the
// cube's records by them (the source tree), the display tree built from that grouping with the
// pre-order numbering of its lines ("cells", cell 0 the grand total), the captions, values and
// ids of header cells, hidden and zero lines, line and level sizes, navigation between nodes
// and the list of visible header positions. The slice drives the computation through the steps
// below in the order its recomputation gives. The slice owns both axis containers; a container
// owns its fields, source tree, display tree and visible-position list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxExpression.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/axis/fcxAxisSortTree.h"
#include "slice_engine/axis/fcxAxisTraversal.h"
#include "slice_engine/axis/fcxAxisTree.h"
#include "slice_engine/slice/fcxFieldsContainer.h"

class TfcxAxisContainer;
class TfcxAxisSourceTree;
struct TfcxDataCellPos;
class TfcxNodeStateRef;
enum class TfcxNodeLine : uint8_t;

// The visible header positions of an axis in display order: the cell behind each, its measure
// and its additional-total index (-1: the node's own line), with the map back from a line of a
// cell to its position (built by MapPositions). Its arrays keep their blocks between fills.
class TfcxVisibleAxisNodes {
 public:
  explicit TfcxVisibleAxisNodes(TfcxAxisContainer* AAxisContainer = nullptr)
      : FAxisContainer(AAxisContainer) {}
  TfcxVisibleAxisNodes(const TfcxVisibleAxisNodes&) = delete;
  TfcxVisibleAxisNodes& operator=(const TfcxVisibleAxisNodes&) = delete;

  int Count() const { return static_cast<int>(FIndexes.size()); }
  // The cell of position AIndex; -1 outside 0..Count-1.
  int GetIndex(int AIndex) const;
  // -1 outside the list; 0 unless the measures stand on this axis.
  int GetMeasureIndex(int AIndex) const;
  // -1 outside the list and for a node's own line.
  int GetAdditionalTotalIndex(int AIndex) const;
  // The level of the cell of position AIndex; -1 outside the list.
  int GetLevelOf(int AIndex) const;
  // The position of a line of ACell (a negative cell counts as 0, measure -1 as 0); 0 when the
  // line is not in the list or the map is not built.
  int GetVisibleIndex(int ACell, int AMeasureIndex, int AAdditionalTotalIndex) const;

  // ANodeLine: the position is the node's own line (a last-level or collapsed node), not its
  // total line.
  void AddPosition(int ACell, int AMeasureIndex, int AAdditionalTotalIndex, bool ANodeLine = false);
  // The position is a node's own line; false outside the list.
  bool IsNodeLine(int AIndex) const;
  // The first position of the lines of ACell (of measure AMeasureIndex below the measures
  // level), as the last visible-node pass listed them; -1 when it listed none.
  int FirstPositionOf(int ACell, int AMeasureIndex) const;
  void SetFirstPosition(int ACell, int AMeasureIndex, int APosition);
  // The same for the lines of measure AMeasureIndex under a node of the level above the measures.
  int MeasureFirstPositionOf(int ACell, int AMeasureIndex) const;
  void SetMeasureFirstPosition(int ACell, int AMeasureIndex, int APosition);
  // Requires 0 <= AIndex < Count(); later positions move down by one (the recorded first
  // positions do not: a refill records them anew).
  void RemovePosition(int AIndex);
  // Takes back ACount positions from AIndex while the list is filled: they leave the list when
  // the map is built, and the first positions recorded after them move down.
  void DropPositions(int AIndex, int ACount);
  void ClearPositions();
  // Drops the positions taken back, then builds the map from (cell, measure, additional total)
  // to positions; after the list is full.
  void MapPositions();

 private:
  friend class TfcxVisibleNodesPass;

  // Slots of a cell of ALevel in the map: (A + 1) per measure, or one per measure on the last
  // level.
  int SlotsOfLevel(int ALevel, int ASlots) const;
  int MeasureSlots() const;
  // The map's slots of ACell: FVisIndexes[SlotStart(ACell) .. SlotStart(ACell + 1) - 1].
  size_t SlotStart(int ACell) const {
    return FUniformSlots > 0 ? static_cast<size_t>(ACell) * FUniformSlots
                             : static_cast<size_t>(FVisOffsets[ACell]);
  }
  void CompactDropped();
  static int FirstOf(const TfcxLargeArray<int32_t>& AFirst, size_t ASlot);
  void SetFirstIn(TfcxLargeArray<int32_t>& AFirst, int ACell, int AMeasureIndex, int APosition);
  // Every first position -1, in a table of ACells cells of ASlots measure slots.
  static void ResetFirsts(TfcxLargeArray<int32_t>& AFirst, int ACells, int ASlots);

  TfcxAxisContainer* FAxisContainer;
  TfcxLargeArray<int32_t> FIndexes;
  // Kept from the first measure index other than 0 (additional-total index other than -1) on:
  // an axis without measures or additional totals lists only its cells and line kinds.
  bool FWithMeasures = false;
  bool FWithAdditional = false;
  TfcxLargeArray<int16_t> FMeasureIndexes;
  TfcxLargeArray<int16_t> FAdditionalTotalsIndexes;
  // 1 a node's own line, 0 a total line, 2 taken back.
  TfcxLargeArray<uint8_t> FNodeLines;
  bool FDropped = false;
  // Per cell (and measure slot) the first position of its lines.
  TfcxLargeArray<int32_t> FFirstPositions;
  TfcxLargeArray<int32_t> FMeasureFirstPositions;
  // The cells the map covers (0: not built). Every cell has FUniformSlots slots when that is
  // not 0; else FVisOffsets holds per cell its first slot (one more entry than cells).
  int FMappedCells = 0;
  int FUniformSlots = 0;
  TfcxLargeArray<int32_t> FVisOffsets;
  TfcxLargeArray<int32_t> FVisIndexes;
};

// What a header level of an axis shows: a field level, its sub-group level or the measures.
struct TfcxAxisLevelInfo {
  bool IsVisible = false;
  bool IsMeasure = false;
  TfcxAxisField* RegionField = nullptr;
  TfcxAxisTreeLevelType LevelType = fcATLT_Simple;
  // The tree level; -2 on the measures level, -1 when there is none.
  int16_t Level = -1;
  // 1 on a sub-group level.
  int16_t SubLevel = 0;
};

// Reads the value of one measure cell for zero-line marking; false when the cell has no value.
using TfcxAxisCellReader = std::function<bool(const TfcxDataCellPos& APos, rtl::Variant& AValue)>;

class TfcxAxisContainer : public TfcxFieldsContainer {
 public:
  // Grand-total position and total caption style from the slice's default settings of its axis;
  // no fields, measures level -1, at_Standard, no additional grand totals.
  TfcxAxisContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion);
  ~TfcxAxisContainer() override;

  // ---- settings; each setter acts only on a change, in a slice bracket ----
  TfcxTotalPosition GrandTotalPosition() const { return FGrandTotalPosition; }
  // {chs_XTotalPosition} / {chs_YTotalPosition}.
  void SetGrandTotalPosition(TfcxTotalPosition AValue);
  bool UseGrandTotalPositionFromMeasure() const { return FUseGrandTotalPositionFromMeasure; }
  // {chs_XTotalPosition} / {chs_YTotalPosition}.
  void SetUseGrandTotalPositionFromMeasure(bool AValue);
  TfcxShowTotalAs ShowTotalAs() const { return FShowTotalAs; }
  // {chs_XAxis} / {chs_YAxis}.
  void SetShowTotalAs(TfcxShowTotalAs AValue);
  TfcxAxisType AxisType() const { return FAxisType; }
  // {chs_XAxisType} / {chs_YAxisType}.
  void SetAxisType(TfcxAxisType AValue);
  TfcxTypeSortAxis DefaultTypeSort() const { return FDefaultTypeSort; }
  // {chs_YAxis, chs_XTypeSort} for X, {chs_XAxis, chs_YTypeSort} for Y.
  void SetDefaultTypeSort(TfcxTypeSortAxis AValue);
  // The grand-total position and every field's total position, in one slice update.
  void SetTotalPosition(TfcxTotalPosition AValue);
  TfcxSetAgrFunc AdditionalGrandTotalFunctions() const { return FAdditionalGrandTotalFunctions; }
  // Recounts the members; {chs_CapMeasures, chs_CapXAxis / chs_CapYAxis}.
  void SetAdditionalGrandTotalFunctions(TfcxSetAgrFunc AValue);
  int CountGrandAdditionalTotalFunctions() const { return FCountAdditionalGrandTotalFunctions; }
  // The AIndex-th member in enumeration order; af_None beyond the set.
  TfcxAgrFunc GetAdditionalGrandTotalFunction(int AIndex) const;
  const TfcxString& AdditionalGrandTotalScriptFunction() const {
    return FAdditionalGrandTotalScriptFunction;
  }
  // {chs_CapMeasures, chs_CapXAxis / chs_CapYAxis}.
  void SetAdditionalGrandTotalScriptFunction(const TfcxString& AValue);
  const TfcxExpression& AdditionalGrandTotalExpression() const {
    return FAdditionalGrandTotalExpression;
  }
  // {chs_CapMeasures, chs_CapXAxis / chs_CapYAxis}.
  void SetAdditionalGrandTotalExpression(const TfcxExpression& AValue);

  // ---- dimensions ----
  // Appends (inserts at AIndex) an axis field for ASliceField; the new index, or -1 when the
  // field is nullptr or the region API refuses it.
  int AddDimension(TfcxSliceField* ASliceField, const TfcxString& AName = {},
                   const TfcxString& ACaption = {});
  int InsertDimension(TfcxSliceField* ASliceField, int AIndex, const TfcxString& AName = {},
                      const TfcxString& ACaption = {});
  bool DeleteDimension(int AIndex);

  // ---- the line of this axis that the other axis sorts by ----
  int SelectedLevelIndex() const { return FSelectedLevelIndex; }
  int SelectedIndexInLevel() const { return FSelectedIndexInLevel; }
  int SelectedMeasureIndex() const { return FSelectedMeasureIndex; }
  int SelectedAdditionalTotalIndex() const { return FSelectedAdditionalTotalIndex; }
  // Stored without notification.
  void SetSortSelection(int ALevelIndex, int AIndexInLevel, int AMeasureIndex,
                        int AAdditionalTotalIndex);

  // ---- computation steps ----
  // Groups every record of the cube by the axis fields.
  void FillSourceTree();
  // Counts the records that pass and their order; AStoreCollapsed writes the collapse state of
  // the sub-group levels back to their fields.
  void OrderSourceTree(bool AStoreCollapsed);
  void ClearSourceTree();
  // A level of the grouping depends on a Top N rule (it has "other" nodes).
  bool HasTopNLevel() const;
  // The display levels and cells from the grouping; AKeepLevels keeps the level arrays.
  void BuildLevels(bool AKeepLevels);
  // Drops the display levels (AKeepLevelArrays: the arrays stay allocated).
  void ClearLevels(bool AKeepLevelArrays);
  // Drops the map from records to last-level nodes (keeping its block for the next build).
  void FreeCoordinates();
  // Orders the children of every node by the measure values DefaultTypeSort asks for; the tree
  // order when the axis does not sort by measures, there is no computed measure or the selection
  // on the other axis is not usable.
  void SortByMeasureValues();
  const TfcxAxisSortTree& SortTree() const { return FSortTree; }
  // Rebuilds this axis's total positions of every measure from the current settings (after a
  // change of total positions or axis type alone, without a recomputation).
  void RebuildTotalPositions();
  // Marks the zero lines when the slice hides them, then refills the visible positions.
  void FillVisibleNodes();
  // Clears the hidden-as-zero mark of every node line.
  void ClearZeroMarks();
  // Expands or collapses every node of the level of field AFieldIndex, or with ASubGroup of the
  // sub-group level right after it when that level is open.
  void SetFieldLevelExpanded(int AFieldIndex, bool ASubGroup, bool AExpanded);
  // The measures entered, left or moved on this axis: the measures level of the grouping and of
  // the display levels follows, the node states kept.
  void UpdateMeasuresLevel();
  // A measure moved from AFrom to ATo: its node states and sizes follow it.
  void MoveMeasureStates(int AFrom, int ATo);
  // Expands or collapses the group of display node ANodeIndex of header level ARealLevel (the
  // measures level counted), judged by the state of measure AMeasureIndex; nothing unless it is a
  // group node in the other state. {chs_ExpandXGroup} / {chs_ExpandYGroup}.
  void SetExpandedGroup(int ARealLevel, int ANodeIndex, int AMeasureIndex, bool AValue);

  // ---- reading the display tree (valid between BuildLevels and ClearLevels) ----
  // Tree levels: -1 (grand total) .. LevelCount()-1 (LevelCount() itself is inherited).
  int GetLevelCount() const override;
  bool NoFields() const { return FNoFields; }
  // Header levels: LevelCount, +1 when the measures stand on this axis.
  int RealLevelCount() const { return FRealLevelCount; }
  int VisibleLevelCount() const { return FVisibleLevelCount; }
  const TfcxAxisTree& AxisTree() const { return FAxisTree; }
  // Nodes of ALevel (-1..LevelCount()-1; level -1 has 1 node); 0 outside.
  int LevelNodeCount(int ALevel) const;
  // Index in level ALevel-1 of the parent; -1 at level -1 and outside the level.
  int NodeParent(int ALevel, int AIndexInLevel) const;
  // Per record order position p (0..good count-1): the record's last-level node index.
  const int32_t* Coordinate() const;
  // 1 + the nodes of all levels.
  int CellsCount() const;
  // The level (-1 the grand total) and the node index in the level of ACell; -1 outside
  // 0..CellsCount-1.
  int GetLevelOf(int ACell) const;
  int GetIndexInLevel(int ACell) const;
  // The pre-order cell number of a node; -1 outside.
  int GetCellOfNode(int ALevel, int AIndexInLevel) const;
  // The cell of the total of ACell at ATargetLevel: parents are followed while the cell's level
  // is below ATargetLevel; -1 outside the cells.
  int GetIndexOfTotalInLevel(int ACell, int ATargetLevel) const;
  // Additional totals of a tree level: the grand-total set on -1, the level field's set else;
  // 0 (af_None) outside.
  int GetCountAdditionalTotalFunctionsInLevel(int ALevel) const;
  TfcxAgrFunc GetAdditionalTotalFunctionInLevel(int ALevel, int AIndex) const;
  TfcxAxisSourceTree& SourceTree() { return *FAxisSourceTree; }
  const TfcxAxisSourceTree& SourceTree() const { return *FAxisSourceTree; }

  // ---- levels of the header (the measures level counted) ----
  // Field levels at or below the measures level move down by one header level.
  TfcxAxisLevelInfo GetLevelInfo(int AAbsLevelIndex) const;
  // The tree level of a header level; -1 on the measures level and outside.
  int GetLevelInfoWOMeasures(int AAbsLevelIndex) const;
  // The visible header levels are the leading VisibleLevelCount ones.
  TfcxAxisLevelInfo GetVisibleLevelInfo(int AVisLevelIndex) const;
  // -1 for an invisible or unknown level.
  int GetIndexOfVisibleLevel(int AVisLevelIndex) const;
  int GetVisibleIndexOfLevel(int AAbsLevelIndex) const;
  // Header level of a field (+1 at or below the measures level); -1 when not on the axis.
  int GetLevelOfRegionField(int ARegionFieldIndex) const;
  // Tree level of a field; -1 when not on the axis.
  int GetLevelOfRegionFieldAbs(int ARegionFieldIndex) const;
  // The measures stand on this axis: their tree level, else -1.
  int GetMeasuresLevel() const override;
  int GetMeasuresLevelVisibleIndex() const override;

  // ---- visible positions ----
  TfcxVisibleAxisNodes& VisibleAxisNodes() { return FVisibleAxisNodes; }
  const TfcxVisibleAxisNodes& VisibleAxisNodes() const { return FVisibleAxisNodes; }
  int VisibleNodeCount() const { return FVisibleAxisNodes.Count(); }
  // False outside the visible list.
  bool VisIndexToTreeCellPos(int AVisIndex, int& ALevel, int& AIndexInLevel, int& AMeasureIndex,
                             int& AAdditionalTotalIndex) const;

  // ---- header cells (ALevel is a header level; out of range: "", Empty, -1) ----
  TfcxString GetDimCaption(int ALevel, int AVisIndex) const;
  // Unassigned (Empty) on a total line and an empty node.
  rtl::Variant GetDimValue(int ALevel, int AVisIndex) const;
  // The unique-value index; -(group index) - 2 for a group; -1 for the measures level, empty
  // and "other" nodes and total lines.
  int GetDimValueID(int ALevel, int AVisIndex) const;
  // Ids of visible positions AStart..AEnd: a group id gives its members' value indexes, -1 ids
  // give nothing.
  std::vector<int> GetDimValuesID(int ALevel, int AStartVisIndex, int AEndVisIndex) const;
  // The first visible position with that id, or -1.
  int GetVisibleIndexAtDimValueID(int ALevel, int ADimValueID) const;
  // As above; ALastIndex := last position of the unbroken run of that id (-1 with no hit).
  int GetVisibleIndicesAtDimValueID(int ALevel, int ADimValueID, int& ALastIndex) const;

  // ---- traversal of the header cells (after the visible-node pass) ----
  // Clears the result, then nothing when AStopLevel < AStartLevel; otherwise the grid or the tree
  // traversal by AxisType. AStartCell is the visible position to start at; AStopCell (-1: the
  // last position) the last one to visit, so that a view pays for its window only.
  TfcxSliceDrawHeaderResult TraverseAxis(int AStartLevel, int AStopLevel, int AStartCell,
                                         const TfcxSliceAxisDrawCellProc& ADrawProc,
                                         int AStopCell = -1);
  // Every header cell of header levels AStartLevel..AStopLevel that covers a position from
  // AStartCell to AStopCell, each once, a node's cell after the cells below it; cells that began
  // before AStartCell keep their first position, cells that go on after AStopCell end there.
  // Nothing unless AStartCell is a visible position and
  // 0 <= AStartLevel <= AStopLevel < RealLevelCount.
  TfcxSliceDrawHeaderResult TraverseAxis_Grid(int AStartLevel, int AStopLevel, int AStartCell,
                                              const TfcxSliceAxisDrawCellProc& ADrawProc,
                                              int AStopCell = -1);
  // One cell per line from AStartCell to AStopCell (with the measures here: one per measure
  // line, then the node's cell spanning them). Nothing unless AStartCell is a visible position.
  TfcxSliceDrawHeaderResult TraverseAxis_Tree(int AStartCell,
                                              const TfcxSliceAxisDrawCellProc& ADrawProc,
                                              int AStopCell = -1);
  // The header text of the visible positions AStartCell..AStopCell as the delimited text of its
  // tab-separated lines (fcxAxisTextBuilder.cpp): the X builder's on the X axis, the Y builder's
  // on the Y axis.
  TfcxString GetAsPlainText(int AStartCell, int AStopCell, bool ACloneHeaders);

  // ---- expand and collapse ----
  // Expands (AValue) or collapses one node line of header level ARealLevel (the measures level
  // counted); nothing when it is in that state already or cannot collapse (last levels), else
  // {chs_ExpandXNode} / {chs_ExpandYNode}.
  void SetExpanded(int ARealLevel, int ANodeIndex, int AMeasureIndex, bool AValue);
  // Every node of header level ARealLevel (-1: the grand total); {chs_ExpandXNode} /
  // {chs_ExpandYNode}.
  void SetExpandedLevel(int ARealLevel, bool AValue);
  // The level field's Collapsed (CollapsedSubGroup on a sub-group level), the measures
  // container's on the measures level; false outside.
  bool GetVisibleLevelCollapsed(int AVisLevelIndex) const;
  void SetVisibleLevelCollapsed(int AVisLevelIndex, bool AValue);

  // ---- nodes by tree level (-1 the grand total) and index, for the value accessors ----
  // The node's dimension value (Empty for the grand total, an empty node and outside); a group or
  // "other" node gives its caption.
  rtl::Variant GetNodeValue(int ALevel, int AIndexInLevel) const {
    return NodeValue(ALevel, AIndexInLevel);
  }
  // The node's caption: the grand-total text, a group's caption, "sOther", else the value's.
  TfcxString GetNodeCaption(int ALevel, int AIndexInLevel) const {
    return NodeCaption(ALevel, AIndexInLevel);
  }
  // The AOrder-th child of the node in the order of the sort tree; -1 outside.
  int GetSortedChild(int ALevel, int AIndexInLevel, int AOrder) const {
    return SortedChild(ALevel, AIndexInLevel, AOrder);
  }

  // ---- hidden lines ----
  // Sum of the hidden-by-user counts of the levels.
  int HiddenCount() const;
  // Hides a node line (its total line with ATotalCell; a measure line when ANodeLevel is the
  // measures header level). ANodeLevel is a header level. Nothing when already hidden;
  // otherwise {chs_NeedFillVisibleX} / {chs_NeedFillVisibleY}.
  void SetHidden(int ANodeLevel, int ANodeIndex, int AMeasureIndex, bool ATotalCell,
                 int AAdditionalTotalIndex);
  // Shows every hidden line; {chs_NeedFillVisibleX} / {chs_NeedFillVisibleY}.
  void ShowAllHidden();
  // The reader of measure values used by zero-line marking; by default the slice's measures
  // container. An empty function restores the default.
  void SetCellReader(TfcxAxisCellReader AReader) { FCellReader = std::move(AReader); }

  // ---- sizes ----
  // The size of visible position AVisIndex: its own, else the default (the measure's size, else
  // the slice's default of the axis); the slice's default outside the visible list.
  int GetCellSize(int AVisIndex) const;
  // A value equal to the default is stored as 0; {chs_ColWidth} / {chs_RowHeight}.
  void SetCellSize(int AVisIndex, int AValue);
  // The same by node line; ALevel is a tree level, AIndexInProp the source node's row.
  int GetCellSizeByNode(int ALevel, int AIndexInProp, int AMeasureIndex,
                        int AAdditionalTotalIndex) const;
  void SetCellSizeByNode(int ALevel, int AIndexInProp, int AMeasureIndex, int AAdditionalTotalIndex,
                         int AValue);
  // Every line of the axis gets AValue (0 = the default); {chs_ColWidth} / {chs_RowHeight}.
  void SetAllCellSizes(int AValue);
  // Header level height (X) or width (Y); AAbsLevelIndex counts the measures level.
  int GetLevelSize(int AAbsLevelIndex) const;
  void SetLevelSize(int AAbsLevelIndex, int AValue);
  int GetVisibleLevelSize(int AVisLevelIndex) const;
  void SetVisibleLevelSize(int AVisLevelIndex, int AValue);

  // ---- navigation (node indexes of the start level, -1 for none) ----
  // Requires 0 <= AOffsetLevel <= AStartLevel < LevelCount (else -1): the node AOffset siblings
  // away at AOffsetLevel, followed down by the start node's path.
  int CellIndexWithOffset(int AStartLevel, int AOffsetLevel, int AIndexInLevel, int AOffset) const;
  // AOffset nodes along ALevel, crossing parents; -1 past either end.
  int CellIndexWithOffsetThrough(int ALevel, int AIndexInLevel, int AOffset) const;
  // As CellIndexWithOffset, the sibling whose value equals AOffsetValue; Empty: AIndexInLevel.
  int CellIndexWithOffsetOnValue(int AStartLevel, int AOffsetLevel, int AIndexInLevel,
                                 const rtl::Variant& AOffsetValue) const;
  // Down from the grand total one level per element of AWayValues (an array or one value); an
  // empty array answers 0.
  int CellIndexWithValues(const rtl::Variant& AWayValues) const;

  // ---- XML ----
  // The fields list, then "GrandTotalPosition", "UseGrandTotalPositionFromMeasure",
  // "DefaultTypeSort", "AxisType" and a child "AdditionalGrandTotals"
  // ("AdditionalGrandTotalScriptFunction") with one "Total" ("AgrFunc") per function.
  void SaveToXML(TrpXMLItem& AItem) const override;
  // Through the setters; unknown names keep the current value; the additional grand totals are
  // cleared first. Never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem) override;

 private:
  friend class TfcxVisibleAxisNodes;
  friend class TfcxAxisWalk;
  // The visible-node pass (fcxAxisLines.cpp).
  friend class TfcxVisibleNodesPass;
  // A display node's level and row in the property arrays of the source tree; unknown (row -1)
  // outside the filled tree.
  struct TNodeRef {
    int Level = -1;
    int Prop = -1;
    bool Known() const { return Prop >= 0; }
  };

  bool IsX() const { return Region() == rf_CapXAx; }
  bool MeasuresHere() const;
  int MeasuresCountHere() const;
  // AMeasure is a measure of the slice and visible.
  bool MeasureVisible(int AMeasure) const;
  TfcxAxisField* FieldOfLevel(int ALevel) const;
  TNodeRef NodeOf(int ALevel, int AIndexInLevel) const;
  // A line's state byte in the source tree (0 for an unknown node), resolving it for repeated
  // use, and marking it.
  uint8_t StateOf(TfcxNodeLine ALine, const TNodeRef& ARef, int AMeasure) const;
  TfcxNodeStateRef StateRefOf(TfcxNodeLine ALine, const TNodeRef& ARef, int AMeasure);
  void MarkState(TfcxNodeLine ALine, const TNodeRef& ARef, int AMeasure, uint8_t ABits, bool AOn);
  // The total position of a tree level (-1 the grand total) for measure AMeasure (-1: none).
  TfcxTotalPosition TotalPositionOf(int ALevel, int AMeasure) const;
  // The node of ALevel on the path of ACell (ACell at or below ALevel); -1 otherwise.
  int AncestorAt(int ACell, int ALevel) const;
  // The header cell behind (header level, visible position): the tree level asked, the cell,
  // and whether the cell is a total line there; false for the measures level and outside.
  bool HeaderCell(int ALevel, int AVisIndex, int& ATreeLevel, int& ACell, bool& ATotal) const;
  TfcxString NodeCaption(int ALevel, int AIndexInLevel) const;
  rtl::Variant NodeValue(int ALevel, int AIndexInLevel) const;
  int NodeValueID(int ALevel, int AIndexInLevel) const;
  int DefaultCellSize() const;
  int DefaultLineSize(int AMeasureIndex) const;
  // The measure whose size arrays a line of AMeasureIndex uses: 0 unless the measures stand here.
  int LineMeasure(int AMeasureIndex) const;
  TfcxChangesInSlice SizeChange() const;
  TfcxChangesInSlice VisibleChange() const;
  // The children of a node in the order the views walk them (the sort tree's order); the
  // display-tree order while the axis does not sort by measure values.
  int SortedChild(int ALevel, int AIndexInLevel, int AOrder) const;
  int SortedPosition(int ALevel, int AIndexInLevel) const;
  bool ReadCell(const TfcxDataCellPos& APos, rtl::Variant& AValue) const;
  // The level field's Collapsed (CollapsedSubGroup) from the states of tree level ALevel.
  void StoreLevelCollapsed(int ALevel);
  // The other axis's selection is one this axis can sort by.
  bool SortSelectionUsable() const;
  TfcxAxisContainer& OtherAxis() const;
  void MarkZeroLines();

  std::unique_ptr<TfcxAxisSourceTree> FAxisSourceTree;
  TfcxAxisTree FAxisTree;
  TfcxAxisSortTree FSortTree;
  TfcxVisibleAxisNodes FVisibleAxisNodes;
  int FRealLevelCount = 0;
  int FVisibleLevelCount = 0;
  int FMeasuresLevelVisibleIndex = -1;
  bool FNoFields = true;
  TfcxTotalPosition FGrandTotalPosition = fctp_Before;
  bool FUseGrandTotalPositionFromMeasure = false;
  TfcxShowTotalAs FShowTotalAs = sta_AsTotal;
  TfcxTypeSortAxis FDefaultTypeSort = md_tsa_ByAxisValue;
  TfcxAxisType FAxisType = at_Standard;
  TfcxSetAgrFunc FAdditionalGrandTotalFunctions;
  int FCountAdditionalGrandTotalFunctions = 0;
  TfcxString FAdditionalGrandTotalScriptFunction;
  TfcxExpression FAdditionalGrandTotalExpression;
  int FSelectedLevelIndex = 0;
  int FSelectedIndexInLevel = 0;
  int FSelectedMeasureIndex = 0;
  int FSelectedAdditionalTotalIndex = -1;
  TfcxAxisCellReader FCellReader;
};

// ---- inline: the visible-node pass adds positions by the million ----

inline void TfcxVisibleAxisNodes::AddPosition(int ACell, int AMeasureIndex,
                                              int AAdditionalTotalIndex, bool ANodeLine) {
  const int16_t LMeasure = static_cast<int16_t>(AMeasureIndex < 0 ? 0 : AMeasureIndex);
  const int16_t LAdditional = static_cast<int16_t>(AAdditionalTotalIndex);
  if (LMeasure != 0 && !FWithMeasures) {
    FWithMeasures = true;
    FMeasureIndexes.resize(FIndexes.size());
  }
  if (LAdditional != -1 && !FWithAdditional) {
    FWithAdditional = true;
    FAdditionalTotalsIndexes.resize(FIndexes.size(), int16_t{-1});
  }
  FNodeLines.push_back(ANodeLine ? 1 : 0);
  FIndexes.push_back(ACell);
  if (FWithMeasures) FMeasureIndexes.push_back(LMeasure);
  if (FWithAdditional) FAdditionalTotalsIndexes.push_back(LAdditional);
}
