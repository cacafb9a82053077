/*
 * Keeps an anchor cell and a current cell inside the grid's extent and derives the selected
 * rectangle from the two. Until SetExtent has given both axes a size, the selection is empty and
 * moves do nothing.
 */
#include "controls/grid/fcxSliceGridSelection.h"

#include <algorithm>

void TfcxSliceGridSelection::SetExtent(int AColCount, int ARowCount) {
  FColCount = std::max(AColCount, 0);
  FRowCount = std::max(ARowCount, 0);
  // An empty axis clamps to 0, not -1, so std::clamp gets a valid range.
  auto LClamp = [](int AValue, int ACount) { return std::clamp(AValue, 0, std::max(ACount - 1, 0)); };
  FCol = LClamp(FCol, FColCount);
  FRow = LClamp(FRow, FRowCount);
  FAnchorCol = LClamp(FAnchorCol, FColCount);
  FAnchorRow = LClamp(FAnchorRow, FRowCount);
}

TfcxDataRect TfcxSliceGridSelection::Rect() const {
  // Either corner may be the anchor: anchor (5, 2) with current cell (3, 4) gives columns 3..5,
  // rows 2..4.
  return {std::min(FCol, FAnchorCol), std::min(FRow, FAnchorRow), std::max(FCol, FAnchorCol),
          std::max(FRow, FAnchorRow)};
}

TfcxGridSelection TfcxSliceGridSelection::AsGridSelection() const {
  TfcxGridSelection R;
  R.Rect = Rect();
  R.Start = {FAnchorCol, FAnchorRow};
  R.Last = {FCol, FRow};
  return R;
}

bool TfcxSliceGridSelection::Contains(int ACol, int ARow) const {
  if (Empty()) return false;
  const TfcxDataRect R = Rect();
  return ACol >= R.Left && ACol <= R.Right && ARow >= R.Top && ARow <= R.Bottom;
}

void TfcxSliceGridSelection::MoveTo(int ACol, int ARow, bool AExtend) {
  if (Empty()) return;
  FCol = std::clamp(ACol, 0, FColCount - 1);
  FRow = std::clamp(ARow, 0, FRowCount - 1);
  if (AExtend) return;
  FAnchorCol = FCol;
  FAnchorRow = FRow;
}

void TfcxSliceGridSelection::MoveBy(int ADCol, int ADRow, bool AExtend) {
  MoveTo(FCol + ADCol, FRow + ADRow, AExtend);
}

void TfcxSliceGridSelection::SelectRange(int AFirstCol, int AFirstRow, int ALastCol, int ALastRow) {
  MoveTo(AFirstCol, AFirstRow, false);
  // Extends from the anchor that the first move has just set.
  MoveTo(ALastCol, ALastRow, true);
}
