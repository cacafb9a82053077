// The selected rectangle of data cells of the grid: an anchor where the selection began and the
// current cell it extends to, clamped to the visible positions of the axes. Moves by the keys
// of the grid keep the anchor when extending, and move it along otherwise.
#pragma once

#include "slice_engine/slice/fcxSliceValueTypes.h"

class TfcxSliceGridSelection {
 public:
  // The grid's extent; the selection is clamped into it (an empty axis leaves no selection).
  void SetExtent(int AColCount, int ARowCount);
  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  bool Empty() const { return FColCount <= 0 || FRowCount <= 0; }

  int CurrentCol() const { return FCol; }
  int CurrentRow() const { return FRow; }
  int AnchorCol() const { return FAnchorCol; }
  int AnchorRow() const { return FAnchorRow; }
  // Columns Left..Right and rows Top..Bottom, both ends included.
  TfcxDataRect Rect() const;
  // The selection as the slice's aggregate of a selection takes it.
  TfcxGridSelection AsGridSelection() const;
  bool Contains(int ACol, int ARow) const;

  // The current cell becomes (ACol, ARow), clamped; AExtend keeps the anchor.
  void MoveTo(int ACol, int ARow, bool AExtend);
  void MoveBy(int ADCol, int ADRow, bool AExtend);
  // Columns AFirstCol..ALastCol and rows AFirstRow..ALastRow, the anchor at the first corner.
  void SelectRange(int AFirstCol, int AFirstRow, int ALastCol, int ALastRow);

 private:
  int FColCount = 0;
  int FRowCount = 0;
  int FCol = 0;
  int FRow = 0;
  int FAnchorCol = 0;
  int FAnchorRow = 0;
};
