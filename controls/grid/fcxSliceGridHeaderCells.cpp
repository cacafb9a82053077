/*
 * Turns what each axis hands out for the visible lines into cells with pixel rectangles, button
 * places and a caption indent, and finds the cell under a point. Collect empties both lists and
 * fills them again from the layout, so a pointer from CellAt is valid until the next Collect or
 * Clear. The layout's window and sizes have to be up to date before that call.
 */
#include "controls/grid/fcxSliceGridHeaderCells.h"

#include <algorithm>

#include "controls/grid/fcxSliceGridLayout.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxSlice.h"

void TfcxSliceGridHeaderCells::Clear() {
  FX.clear();
  FY.clear();
}

void TfcxSliceGridHeaderCells::Collect(const TfcxSliceGridLayout& ALayout) {
  Clear();
  if (ALayout.Slice() == nullptr) return;
  CollectAxis(ALayout, true, FX);
  CollectAxis(ALayout, false, FY);
}

// Node levels leave out the measures level, header levels count it. With the measures at level 1,
// node level 0 stays 0 and node level 1 becomes 2; a measure cell gives the measures level itself.
int TfcxSliceGridHeaderCells::ExpandLevel(const TfcxAxisContainer& AAxis,
                                          const TfcxSliceDrawHeader& ACell) {
  const int LMeasures = AAxis.GetMeasuresLevel();
  if (ACell.CellProperties.Contains(pca_MeasureCell)) return LMeasures;
  if (ACell.NodeLevel < 0) return -1;
  return ACell.NodeLevel + (LMeasures >= 0 && ACell.NodeLevel >= LMeasures ? 1 : 0);
}

void TfcxSliceGridHeaderCells::CollectAxis(const TfcxSliceGridLayout& ALayout, bool AX,
                                           std::vector<TfcxGridHeaderCell>& AList) {
  TfcxSlice* LSlice = ALayout.Slice();
  TfcxAxisContainer& LAxis = AX ? *LSlice->XAxisContainer() : *LSlice->YAxisContainer();
  const int LFirst = AX ? ALayout.FirstCol() : ALayout.FirstRow();
  const int LLast = AX ? ALayout.LastCol() : ALayout.LastRow();
  // Without levels the last level passed below would be -1.
  if (LLast < LFirst || LAxis.RealLevelCount() == 0) return;
  LAxis.TraverseAxis(
      0, LAxis.RealLevelCount() - 1, LFirst,
      [&](TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
        TfcxGridHeaderCell LCell;
        LCell.Rec = ARec;
        LCell.Rect = ALayout.HeaderCellRect(AX, ARec);
        // Drops just this cell; the traversal gets the same answer as for a kept one.
        if (LCell.Rect.isEmpty()) return false;
        PlaceButtons(ALayout, LAxis, AX, LCell);
        AList.push_back(std::move(LCell));
        return false;
      },
      LLast);
}

void TfcxSliceGridHeaderCells::PlaceButtons(const TfcxSliceGridLayout& ALayout,
                                            const TfcxAxisContainer& AAxis, bool AX,
                                            TfcxGridHeaderCell& ACell) {
  const TfcxPropertiesOfCellAxis& P = ACell.Rec.CellProperties;
  const bool LTree = AAxis.AxisType() == at_Tree;
  const int LPad = ALayout.Scaled(3);
  ACell.TextIndent = LPad;
  // The grand total has node level -1 and so gets no tree step, while level 0 gets one.
  if (LTree && !P.Contains(pca_TreeMeasureCell))
    ACell.TextIndent += ALayout.Scaled(TfcxSliceGridLayout::CTreeIndent) * (ACell.Rec.NodeLevel + 1);
  const bool LNode = ACell.Rec.NodeLevel >= 0 && !P.Contains(pca_TreeMeasureCell);
  // The grand total closes over its lines only where they follow it: on a tree axis.
  const bool LGrandTotal = ACell.Rec.NodeLevel < 0 && LTree && AAxis.LevelCount() > 0 &&
                           !P.Contains(pca_TreeMeasureCell);
  const bool LCanExpand = (LNode || LGrandTotal) && !P.Contains(pca_StartTotal) &&
                          (P.Contains(pca_Expanded) || P.Contains(pca_Collapsed));
  const bool LGroup = LNode && (P.Contains(pca_GExpanded) || P.Contains(pca_GCollapsed));
  if (!LCanExpand && !LGroup) return;
  const QRect R = ACell.Rect;
  // A shorter side of 10 gives 8; a side of 4 gives 5, since the lower bound wins.
  const int LSize = std::max(std::min(ALayout.Scaled(11), std::min(R.height(), R.width()) - 2), 5);
  // A cell that began before the window shows its buttons where it comes into view.
  const QRect LData = ALayout.DataRect();
  const int LStart = AX ? std::max(R.left(), LData.left()) : R.left();
  // On the row axis a cell over several rows keeps its buttons near its visible top: height 60,
  // row height 20 and size 11 give min(24, 4) = 4 pixels below it.
  const int LTop = AX ? R.top() + (R.height() - LSize) / 2
                      : std::max(R.top(), LData.top()) +
                            std::min((R.height() - LSize) / 2,
                                     (ALayout.Scaled(ALayout.Slice()->DefaultRowHeight()) - LSize) / 2);
  // With indent 3, pad 3 and size 11 the expand button is at 3, the group button at 17 and the
  // caption at 31.
  int LOffset = ACell.TextIndent;
  if (LCanExpand) {
    ACell.ExpandButton = QRect(LStart + LOffset, LTop, LSize, LSize);
    LOffset += LSize + LPad;
  }
  if (LGroup) {
    ACell.GroupButton = QRect(LStart + LOffset, LTop, LSize, LSize);
    LOffset += LSize + LPad;
  }
  ACell.TextIndent = LOffset;
}

const TfcxGridHeaderCell* TfcxSliceGridHeaderCells::CellAt(bool AX, QPoint APoint) const {
  const std::vector<TfcxGridHeaderCell>& LList = AX ? FX : FY;
  for (const TfcxGridHeaderCell& C : LList)
    if (C.Rect.contains(APoint)) return &C;
  return nullptr;
}
