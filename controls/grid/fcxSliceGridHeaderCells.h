// The header cells of the grid's visible window: what a traversal of each axis from the window's
// first line to its last hands out, with the pixel rectangle of each cell and of its expand and
// group buttons. Collecting costs the lines of the window, not the extents of the axes.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

#include "slice_engine/axis/fcxAxisTraversal.h"

class TfcxAxisContainer;
class TfcxSliceGridLayout;

struct TfcxGridHeaderCell {
  TfcxSliceDrawHeader Rec;
  QRect Rect;
  // The +/- of a node that expands or collapses, and of a group that opens or closes; empty
  // when the cell has none.
  QRect ExpandButton;
  QRect GroupButton;
  // Pixels the caption starts after the cell's left edge (tree levels, buttons).
  int TextIndent = 0;

  bool Expanded() const { return Rec.CellProperties.Contains(pca_Expanded); }
  bool GroupExpanded() const { return Rec.CellProperties.Contains(pca_GExpanded); }
};

class TfcxSliceGridHeaderCells {
 public:
  // Traverses both axes of the layout's slice for its window; nothing without slice.
  void Collect(const TfcxSliceGridLayout& ALayout);
  void Clear();
  const std::vector<TfcxGridHeaderCell>& Cells(bool AX) const { return AX ? FX : FY; }
  // The cell of axis AX under APoint; nullptr when none.
  const TfcxGridHeaderCell* CellAt(bool AX, QPoint APoint) const;

  // The header level SetExpanded and SetExpandedGroup take for a cell's node (the measures level
  // counted; -1 for the grand total).
  static int ExpandLevel(const TfcxAxisContainer& AAxis, const TfcxSliceDrawHeader& ACell);

 private:
  void CollectAxis(const TfcxSliceGridLayout& ALayout, bool AX, std::vector<TfcxGridHeaderCell>& AList);
  static void PlaceButtons(const TfcxSliceGridLayout& ALayout, const TfcxAxisContainer& AAxis,
                           bool AX, TfcxGridHeaderCell& ACell);

  std::vector<TfcxGridHeaderCell> FX;
  std::vector<TfcxGridHeaderCell> FY;
};
