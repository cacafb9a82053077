// The column (X) or row (Y) axis of a slice: its dimensions (axis fields), the grouping of the
// cube's records by them, the display levels and cells built from that grouping, the sort by
// measure values and the list of visible header positions. The slice drives the computation
// through the steps below in the order its recomputation gives. Until the axis computation is
// built the steps keep the axis at its grand total alone: one cell, no visible position. The
// slice owns both axis containers; a container owns its fields and visible-position list.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/fcxTypes.h"
#include "slice_engine/fcxFieldsContainer.h"

// The visible header positions of an axis in display order: the cell behind each, its measure
// and its additional-total index (-1: the node's own line).
class TfcxVisibleAxisNodes {
 public:
  TfcxVisibleAxisNodes() = default;
  TfcxVisibleAxisNodes(const TfcxVisibleAxisNodes&) = delete;
  TfcxVisibleAxisNodes& operator=(const TfcxVisibleAxisNodes&) = delete;

  int Count() const { return static_cast<int>(FIndexes.size()); }
  // The cell of position AIndex; -1 outside 0..Count-1.
  int GetIndex(int AIndex) const;
  // -1 outside the list; 0 unless the measures stand on this axis.
  int GetMeasureIndex(int AIndex) const;
  // -1 outside the list and for a node's own line.
  int GetAdditionalTotalIndex(int AIndex) const;
  // The position of a line of ACell (a negative cell counts as 0, measure -1 as 0); 0 when the
  // line is not in the list.
  int GetVisibleIndex(int ACell, int AMeasureIndex, int AAdditionalTotalIndex) const;

  void AddPosition(int ACell, int AMeasureIndex, int AAdditionalTotalIndex);
  void ClearPositions();

 private:
  std::vector<int32_t> FIndexes;
  std::vector<int16_t> FMeasureIndexes;
  std::vector<int16_t> FAdditionalTotalsIndexes;
};

class TfcxAxisContainer : public TfcxFieldsContainer {
 public:
  // Grand-total position and total caption style from the slice's default settings of its axis.
  TfcxAxisContainer(TfcxSlice* ASlice, TfcxRegionOfField ARegion);
  ~TfcxAxisContainer() override;

  // ---- settings; each setter acts only on a change, in a slice bracket ----
  TfcxTotalPosition GrandTotalPosition() const { return FGrandTotalPosition; }
  // {chs_XTotalPosition} / {chs_YTotalPosition}.
  void SetGrandTotalPosition(TfcxTotalPosition AValue);
  TfcxShowTotalAs ShowTotalAs() const { return FShowTotalAs; }
  // {chs_XAxis} / {chs_YAxis}.
  void SetShowTotalAs(TfcxShowTotalAs AValue);
  TfcxTypeSortAxis DefaultTypeSort() const { return FDefaultTypeSort; }
  // {chs_YAxis, chs_XTypeSort} for X, {chs_XAxis, chs_YTypeSort} for Y.
  void SetDefaultTypeSort(TfcxTypeSortAxis AValue);
  // The grand-total position and every field's total position, in one slice update.
  void SetTotalPosition(TfcxTotalPosition AValue);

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
  // Frees the map from records to last-level nodes.
  void FreeCoordinates();
  // Re-sorts the children of every node by measure values (when the axis sorts by them).
  void SortByMeasureValues();
  // Refills the visible positions.
  void FillVisibleNodes();
  // Clears the hidden-as-zero mark of every node line.
  void ClearZeroMarks();
  // Expands or collapses every node of the level of field AFieldIndex, or with ASubGroup of the
  // sub-group level right after it when that level is open.
  void SetFieldLevelExpanded(int AFieldIndex, bool ASubGroup, bool AExpanded);
  // The measures entered, left or moved on this axis: the measures level of the grouping and of
  // the display levels follows, the node states kept.
  void UpdateMeasuresLevel();

  // ---- reading ----
  // 1 + the nodes of all levels.
  int CellsCount() const;
  // The level (-1 the grand total) and the node index in the level of ACell; -1 outside
  // 0..CellsCount-1.
  int GetLevelOf(int ACell) const;
  int GetIndexInLevel(int ACell) const;
  TfcxVisibleAxisNodes& VisibleAxisNodes() { return FVisibleAxisNodes; }
  const TfcxVisibleAxisNodes& VisibleAxisNodes() const { return FVisibleAxisNodes; }
  int VisibleNodeCount() const { return FVisibleAxisNodes.Count(); }
  // The measures stand on this axis: their field position, else -1.
  int GetMeasuresLevel() const override;
  int GetMeasuresLevelVisibleIndex() const override;

  // ---- sizes ----
  // The size of visible position AVisIndex: its own, else the slice's default of the axis.
  int GetCellSize(int AVisIndex) const;
  // A value equal to the default is stored as 0; {chs_ColWidth} / {chs_RowHeight}.
  void SetCellSize(int AVisIndex, int AValue);
  // Every line of the axis gets AValue (0 = the default); {chs_ColWidth} / {chs_RowHeight}.
  void SetAllCellSizes(int AValue);

 private:
  bool IsX() const { return Region() == rf_CapXAx; }
  int DefaultCellSize() const;
  TfcxChangesInSlice SizeChange() const;

  TfcxVisibleAxisNodes FVisibleAxisNodes;
  TfcxTotalPosition FGrandTotalPosition = fctp_Before;
  TfcxShowTotalAs FShowTotalAs = sta_AsTotal;
  TfcxTypeSortAxis FDefaultTypeSort = md_tsa_ByAxisValue;
  int FSelectedLevelIndex = 0;
  int FSelectedIndexInLevel = 0;
  int FSelectedMeasureIndex = 0;
  int FSelectedAdditionalTotalIndex = -1;
  // Sizes of the cells by cell number; 0 = the default.
  std::vector<int> FCellSizes;
};
