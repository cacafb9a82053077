// The mouse and keyboard of the pivot grid: selecting cells, expanding and collapsing header
// nodes, resizing lines and header levels by their borders, dragging field buttons between the
// areas, zooming, scrolling and copying.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "controls/grid/fcxSliceGrid.h"
#include "cube_store/base/fcxMulDiv.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxSlice.h"

// Runs a change of the slice and turns an exception into the ActionFailed signal, since Qt does
// not support exceptions passing through its event handling. Ending the press keeps a failed
// resize from being tried again at each further mouse move.
void TfcxSliceGrid::UserAction(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const std::exception& E) {
    FPress = TPressState();
    emit ActionFailed(QString::fromUtf8(E.what()));
  }
}

void TfcxSliceGrid::mousePressEvent(QMouseEvent* AEvent) {
  setFocus(Qt::MouseFocusReason);
  // PressHeader and ToggleExpand use Slice() unchecked and rely on this test.
  if (AEvent->button() != Qt::LeftButton || Slice() == nullptr) return;
  const QPoint P = AEvent->position().toPoint();
  const bool LShift = AEvent->modifiers().testFlag(Qt::ShiftModifier);
  FPress = TPressState();
  FPress.Start = FPress.Last = P;
  if (const TfcxGridFieldButton* B = FAreas.ButtonAt(P)) {
    // The arrow lies inside the button, so it is tested first; the press kind stays None and no
    // drag can follow.
    if (B->ArrowRect.contains(P)) {
      OpenPopup(*B);
      return;
    }
    FPress.Kind = TPress::Button;
    // An index, not the pointer, because the list may be rebuilt before the release; Drop checks
    // it against the size.
    FPress.ButtonIndex = static_cast<int>(B - FAreas.Buttons().data());
    return;
  }
  const TfcxGridHit H = FLayout.HitTest(P);
  switch (H.Zone) {
    case TfcxGridZone::XHeader:
    case TfcxGridZone::YHeader:
      PressHeader(H.Zone == TfcxGridZone::XHeader, H, P);
      return;
    case TfcxGridZone::Data:
      FPress.Kind = TPress::Select;
      MoveCurrent(H.Col, H.Row, LShift);
      return;
    default: return;
  }
}

// Tests run from the narrowest target to the widest: line border, band border, expand and group
// buttons, then the cell itself. A resize stores the size at the press, and ResizeTo adds the
// whole distance from there, so rounding does not add up over the moves.
void TfcxSliceGrid::PressHeader(bool AX, const TfcxGridHit& AHit, QPoint APoint) {
  // Borders first: the line across the header, then the band along it.
  if ((AX ? AHit.ColBorder : AHit.RowBorder) && (AX ? AHit.Col : AHit.Row) >= 0) {
    FPress.Kind = AX ? TPress::ResizeCol : TPress::ResizeRow;
    FPress.X = AX;
    FPress.Index = AX ? AHit.Col : AHit.Row;
    FPress.StartSize = AX ? FLayout.ColRight(AHit.Col) - FLayout.ColLeft(AHit.Col) + 1
                          : FLayout.RowBottom(AHit.Row) - FLayout.RowTop(AHit.Row) + 1;
    return;
  }
  if (AHit.BandBorder && AHit.Band >= 0) {
    FPress.Kind = TPress::ResizeBand;
    FPress.X = AX;
    FPress.Index = AHit.Band;
    FPress.StartSize = (AX ? FLayout.XBands() : FLayout.YBands())[AHit.Band].Size;
    return;
  }
  const TfcxGridHeaderCell* C = FHeaders.CellAt(AX, APoint);
  if (C == nullptr) return;
  if (C->ExpandButton.contains(APoint)) {
    ToggleExpand(AX, *C, false);
    return;
  }
  if (C->GroupButton.contains(APoint)) {
    ToggleExpand(AX, *C, true);
    return;
  }
  // A header cell selects the lines it spans across the other axis.
  const int LFirst = C->Rec.TreeRect.Cell;
  const int LLast = LFirst + C->Rec.TreeRect.SizeCell - 1;
  if (AX)
    SelectCells(LFirst, 0, LLast, FLayout.RowCount() - 1);
  else
    SelectCells(0, LFirst, FLayout.ColCount() - 1, LLast);
}

// The new value is the opposite of what the cell shows. A cell with a negative node level, such as
// the grand total, passes index 0.
void TfcxSliceGrid::ToggleExpand(bool AX, const TfcxGridHeaderCell& ACell, bool AGroup) {
  TfcxAxisContainer& LAxis = AX ? *Slice()->XAxisContainer() : *Slice()->YAxisContainer();
  const TfcxSliceDrawHeader& R = ACell.Rec;
  const int LLevel = TfcxSliceGridHeaderCells::ExpandLevel(LAxis, R);
  // Copies: the change rebuilds the header cells that ACell lies in.
  const int LIndex = R.NodeLevel < 0 ? 0 : R.NodeIndex;
  const int LMeasure = R.MeasureIndex;
  const bool LValue = AGroup ? !ACell.GroupExpanded() : !ACell.Expanded();
  UserAction([&] {
    if (AGroup)
      LAxis.SetExpandedGroup(LLevel, LIndex, LMeasure, LValue);
    else
      LAxis.SetExpanded(LLevel, LIndex, LMeasure, LValue);
  });
}

void TfcxSliceGrid::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPoint P = AEvent->position().toPoint();
  if (FPress.Kind == TPress::None) {
    UpdateCursor(P);
    return;
  }
  FPress.Last = P;
  switch (FPress.Kind) {
    case TPress::Select: {
      const TfcxGridHit H = FLayout.HitTest(P);
      // Outside the data cells the selection stays as it was last extended.
      if (H.Zone == TfcxGridZone::Data) MoveCurrent(H.Col, H.Row, true);
      return;
    }
    case TPress::Button:
      // A shorter way stays a click. Once it is passed the kind changes, so moving back near the
      // start still drags.
      if ((P - FPress.Start).manhattanLength() < QApplication::startDragDistance()) return;
      FPress.Kind = TPress::DragButton;
      [[fallthrough]];
    case TPress::DragButton: DragTo(P); return;
    case TPress::ResizeCol:
    case TPress::ResizeRow:
    case TPress::ResizeBand: ResizeTo(P); return;
    case TPress::None: return;
  }
}

void TfcxSliceGrid::mouseReleaseEvent(QMouseEvent* AEvent) {
  const QPoint P = AEvent->position().toPoint();
  const TPress LKind = FPress.Kind;
  if (LKind == TPress::DragButton) {
    FPress.Last = P;
    Drop(P);
  }
  // Cleared after Drop, which still reads the button index from the press.
  FPress = TPressState();
  FDropMark = QRect();
  viewport()->update();
}

void TfcxSliceGrid::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  const QPoint P = AEvent->position().toPoint();
  const TfcxGridFieldButton* B = FAreas.ButtonAt(P);
  // A double click on an axis field's button collapses or expands its whole level.
  if (B == nullptr || B->Kind != TfcxGridButtonKind::Field || B->SliceField == nullptr ||
      B->Area == TfcxGridZone::PageArea || B->ArrowRect.contains(P)) {
    QAbstractScrollArea::mouseDoubleClickEvent(AEvent);
    return;
  }
  FPress = TPressState();
  const bool LX = B->Area == TfcxGridZone::ColumnArea;
  // Taken out of B before the action, which may rebuild the list B points into.
  const int LIndex = B->Index;
  const bool LExpand = B->Collapsed;
  UserAction([&] { SetLevelExpanded(LX, LIndex, LExpand); });
}

void TfcxSliceGrid::DragTo(QPoint APoint) {
  TfcxGridZone LArea = TfcxGridZone::None;
  int LPlace = 0;
  // An empty rectangle where nothing can be dropped takes away the mark of the move before.
  FDropMark = FAreas.DropPlace(APoint, LArea, LPlace) ? FAreas.DropMark(LArea, LPlace) : QRect();
  viewport()->update();
}

void TfcxSliceGrid::Drop(QPoint APoint) {
  // The place is worked out anew from the release point, not taken from the mark.
  TfcxGridZone LArea = TfcxGridZone::None;
  int LPlace = 0;
  if (FPress.ButtonIndex < 0 || FPress.ButtonIndex >= static_cast<int>(FAreas.Buttons().size()) ||
      !FAreas.DropPlace(APoint, LArea, LPlace))
    return;
  // The move rebuilds the buttons: it works on a copy of the one dragged.
  const TfcxGridFieldButton LButton = FAreas.Buttons()[FPress.ButtonIndex];
  UserAction([&] { FAreas.Move(LButton, LArea, LPlace); });
}

// Column widths and the row header's bands follow the horizontal distance, row heights and the
// column header's bands the vertical one. Each mouse move applies the new size at once.
void TfcxSliceGrid::ResizeTo(QPoint APoint) {
  const QPoint D = APoint - FPress.Start;
  const int LPixels = std::max(FPress.StartSize + (FPress.Kind == TPress::ResizeCol ||
                                                           (FPress.Kind == TPress::ResizeBand && !FPress.X)
                                                       ? D.x()
                                                       : D.y()),
                               FLayout.Scaled(8));
  // Line sizes go to the slice free of the zoom: at zoom 200 a column of 160 pixels dragged by 40
  // has 200 pixels and is passed on as 100.
  const int LSize = std::max(fcxMulDiv(LPixels, 100, FLayout.Zoom()), 8);
  const TPressState LPress = FPress;
  UserAction([&] {
    switch (LPress.Kind) {
      case TPress::ResizeCol: Slice()->SetColWidth(LPress.Index, LSize); return;
      case TPress::ResizeRow: Slice()->SetRowHeight(LPress.Index, LSize); return;
      case TPress::ResizeBand: {
        TfcxAxisContainer& LAxis = LPress.X ? *Slice()->XAxisContainer() : *Slice()->YAxisContainer();
        // A band without level is left alone. LevelSizeForBand takes the pixels, so LSize is not
        // used here.
        const int LLevel = FLayout.BandLevel(LPress.X, LPress.Index);
        if (LLevel >= 0)
          LAxis.SetLevelSize(LLevel, FLayout.LevelSizeForBand(LPress.X, LPress.Index, LPixels));
        return;
      }
      default: return;
    }
  });
}

// The line border wins over the band border, the same order as in PressHeader, so the cursor shows
// what a press would do. Other zones set the arrow again.
void TfcxSliceGrid::UpdateCursor(QPoint APoint) {
  const TfcxGridHit H = FLayout.HitTest(APoint);
  Qt::CursorShape LShape = Qt::ArrowCursor;
  if (H.Zone == TfcxGridZone::XHeader)
    LShape = H.ColBorder ? Qt::SplitHCursor : H.BandBorder ? Qt::SplitVCursor : Qt::ArrowCursor;
  else if (H.Zone == TfcxGridZone::YHeader)
    LShape = H.RowBorder ? Qt::SplitVCursor : H.BandBorder ? Qt::SplitHCursor : Qt::ArrowCursor;
  viewport()->setCursor(LShape);
}

// The keys pass positions beyond the edge, such as column -1 for Left in column 0, so scrolling
// uses the position read back from the selection, not the arguments.
void TfcxSliceGrid::MoveCurrent(int ACol, int ARow, bool AExtend) {
  FSelection.MoveTo(ACol, ARow, AExtend);
  EnsureVisible(FSelection.CurrentCol(), FSelection.CurrentRow());
  viewport()->update();
  NotifySelection();
}

void TfcxSliceGrid::wheelEvent(QWheelEvent* AEvent) {
  // A common wheel notch is 120 units, and turning away from the user is positive: 240 gives 2
  // steps, which is 6 rows up or 20 more zoom.
  const int LSteps = AEvent->angleDelta().y() / 120;
  if (AEvent->modifiers().testFlag(Qt::ControlModifier)) {
    SetZoom(Zoom() + 10 * LSteps);
    AEvent->accept();
    return;
  }
  if (AEvent->modifiers().testFlag(Qt::ShiftModifier))
    ScrollTo(FLayout.FirstCol() - 3 * LSteps, FLayout.FirstRow());
  else
    ScrollTo(FLayout.FirstCol(), FLayout.FirstRow() - 3 * LSteps);
  AEvent->accept();
}

void TfcxSliceGrid::keyPressEvent(QKeyEvent* AEvent) {
  // Without a current cell there is nothing to copy or move from, so the base class gets the key.
  if (Slice() == nullptr || FSelection.Empty()) {
    QAbstractScrollArea::keyPressEvent(AEvent);
    return;
  }
  if (AEvent->matches(QKeySequence::Copy)) {
    CopyToClipboard();
    return;
  }
  if (AEvent->matches(QKeySequence::ZoomIn) || AEvent->matches(QKeySequence::ZoomOut)) {
    SetZoom(Zoom() + (AEvent->matches(QKeySequence::ZoomIn) ? 10 : -10));
    return;
  }
  if (AEvent->matches(QKeySequence::SelectAll)) {
    SelectCells(0, 0, FLayout.ColCount() - 1, FLayout.RowCount() - 1);
    return;
  }
  const bool LShift = AEvent->modifiers().testFlag(Qt::ShiftModifier);
  const bool LCtrl = AEvent->modifiers().testFlag(Qt::ControlModifier);
  const int C = FSelection.CurrentCol();
  const int R = FSelection.CurrentRow();
  switch (AEvent->key()) {
    case Qt::Key_Left: MoveCurrent(C - 1, R, LShift); return;
    case Qt::Key_Right: MoveCurrent(C + 1, R, LShift); return;
    case Qt::Key_Up: MoveCurrent(C, R - 1, LShift); return;
    case Qt::Key_Down: MoveCurrent(C, R + 1, LShift); return;
    // Home and End stay in the row; with Ctrl they go to the first or last cell of the grid.
    case Qt::Key_Home: MoveCurrent(0, LCtrl ? 0 : R, LShift); return;
    case Qt::Key_End:
      MoveCurrent(FLayout.ColCount() - 1, LCtrl ? FLayout.RowCount() - 1 : R, LShift);
      return;
    case Qt::Key_PageUp: MoveCurrent(C, R - FLayout.PageRows(), LShift); return;
    case Qt::Key_PageDown: MoveCurrent(C, R + FLayout.PageRows(), LShift); return;
    default: QAbstractScrollArea::keyPressEvent(AEvent);
  }
}

void TfcxSliceGrid::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (Slice() == nullptr) return;
  const QPoint P = AEvent->pos();
  const TfcxGridHit H = FLayout.HitTest(P);
  const bool LX = H.Zone == TfcxGridZone::XHeader;
  if (!LX && H.Zone != TfcxGridZone::YHeader) return;
  const TfcxGridHeaderCell* C = FHeaders.CellAt(LX, P);
  auto* LMenu = new QMenu(this);
  // popup() returns at once, so the menu has to live on and delete itself when closed.
  LMenu->setAttribute(Qt::WA_DeleteOnClose);
  if (C != nullptr) {
    // Copied into the action: the header cells can be collected again while the menu is open. The
    // inner lambda may capture by reference because UserAction runs it before returning.
    const TfcxGridHeaderCell LCell = *C;
    LMenu->addAction(QStringLiteral("Hide line"), this,
                     [this, LX, LCell] { UserAction([&] { HideLine(LX, LCell); }); });
  }
  // Offered even where no header cell lies under the pointer.
  LMenu->addAction(QStringLiteral("Show all hidden lines"), this,
                   [this, LX] { UserAction([&] { ShowAllHidden(LX); }); });
  LMenu->popup(AEvent->globalPos());
}
