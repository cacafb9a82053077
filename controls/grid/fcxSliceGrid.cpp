/*
 * Shows a slice in a scrolling Qt widget and keeps layout, scroll bars, headers, field areas and
 * selection in step with it. Changes of the slice, font, styles, zoom, size or scroll position
 * lead to Relayout, which recomputes these models in a fixed order and schedules a repaint;
 * paintEvent only hands them to the painter. NotifySelection follows where the selected cells or
 * their values may have changed, and it must run after Relayout has set the selection's extent.
 * Two flags, FInRelayout and FFontChanging, stop the callbacks from re-entering this path.
 */
#include "controls/grid/fcxSliceGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>

#include "controls/grid/fcxSliceGridListener.h"
#include "controls/paint/fcxQtCanvas.h"
#include "controls/popup/fcxFieldPopup.h"
#include "cube_store/component/fcxAlerts.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxSlice.h"

// Font and styles are set up before their OnChange handlers are installed, so construction emits
// no Changed. Mouse tracking delivers moves without a pressed button. WA_OpaquePaintEvent means Qt
// does not erase the background, so the painter has to cover all of the area it is asked to paint.
TfcxSliceGrid::TfcxSliceGrid(QWidget* AParent)
    : QAbstractScrollArea(AParent), FListener(std::make_unique<TfcxSliceGridListener>()) {
  qRegisterMetaType<TfcxAxisField*>();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The scroll bars count columns and rows, not pixels, so a single step is one line.
  horizontalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setSingleStep(1);
  FFont.SetName(QApplication::font().family().toStdString());
  FStyles.SetControlFont(&FFont);
  FFont.OnChange = [this](TfcxFont*) {
    // The styles that follow the font change with it: one change of the grid.
    FFontChanging = true;
    FStyles.SetControlFont(&FFont);
    FFontChanging = false;
    Relayout();
    emit Changed();
  };
  FStyles.OnChange = [this](TfcxSliceGridStyles*) { StylesChanged(); };
  FListener->OnChanged = [this](const TfcxSliceChangeAlert&) { SliceChanged(); };
  FListener->OnSliceGone = [this] { SliceGone(); };
  Relayout();
}

// The callbacks capture this, and FStyles and FFont outlive the destructor's body. Unhooking them
// here keeps a late notification from reaching a half-destroyed grid.
TfcxSliceGrid::~TfcxSliceGrid() {
  FListener->Listen(nullptr);
  FStyles.OnChange = nullptr;
  FFont.OnChange = nullptr;
}

void TfcxSliceGrid::SetSlice(TfcxSlice* ASlice) {
  if (ASlice == Slice()) return;
  FListener->Listen(ASlice);
  FLayout.SetSlice(ASlice);
  // Scroll position, selection and a press in progress refer to the old slice's lines and buttons,
  // so none is carried over.
  FLayout.SetScroll(0, 0);
  FSelection = TfcxSliceGridSelection();
  FPress = TPressState();
  if (ASlice != nullptr) {
    // Sizes set while unbound are used once. After SetDefaultColWidth(120) the next slice bound
    // gets 120 and the pending value returns to 0, so a later slice keeps its own width.
    if (FPendingColWidth > 0) ASlice->SetDefaultColWidth(FPendingColWidth);
    if (FPendingRowHeight > 0) ASlice->SetDefaultRowHeight(FPendingRowHeight);
    FPendingColWidth = FPendingRowHeight = 0;
  }
  Relayout();
  NotifySelection();
}

void TfcxSliceGrid::SliceChanged() {
  // The slice may have fewer lines now. Relayout adjusts the selection's extent before the summary
  // and the current cell are read from it.
  Relayout();
  NotifySelection();
}

void TfcxSliceGrid::SliceGone() {
  // The slice is being destroyed: nothing of it may be read any more.
  FLayout.SetSlice(nullptr);
  // Relayout returns at once if one is already running, so the old header cells are dropped here
  // and not left to its Collect.
  FHeaders.Clear();
  FPress = TPressState();
  Relayout();
}

void TfcxSliceGrid::StylesChanged() {
  if (FFontChanging) return;
  Relayout();
  emit Changed();
}

// ---- properties ----

int TfcxSliceGrid::DefaultColWidth() const {
  return Slice() != nullptr ? Slice()->DefaultColWidth() : FPendingColWidth;
}

void TfcxSliceGrid::SetDefaultColWidth(int AValue) {
  // 0 stands for "no width set" while unbound, so values of 0 or less are ignored.
  if (AValue == DefaultColWidth() || AValue <= 0) return;
  if (Slice() != nullptr)
    Slice()->SetDefaultColWidth(AValue);
  else
    FPendingColWidth = AValue;
  emit Changed();
}

int TfcxSliceGrid::DefaultRowHeight() const {
  return Slice() != nullptr ? Slice()->DefaultRowHeight() : FPendingRowHeight;
}

void TfcxSliceGrid::SetDefaultRowHeight(int AValue) {
  if (AValue == DefaultRowHeight() || AValue <= 0) return;
  if (Slice() != nullptr)
    Slice()->SetDefaultRowHeight(AValue);
  else
    FPendingRowHeight = AValue;
  emit Changed();
}

// Layout and the Changed signal are left to FFont.OnChange.
void TfcxSliceGrid::SetFont(const TfcxFont& AValue) { FFont.Assign(AValue); }

void TfcxSliceGrid::SetPaintStyle(TfcxGridPaintStyle AValue) {
  if (AValue == FPaintStyle) return;
  FPaintStyle = AValue;
  viewport()->update();
  emit Changed();
}

void TfcxSliceGrid::SetStyles(const TfcxSliceGridStyles& AValue) { FStyles.Assign(AValue); }

void TfcxSliceGrid::SetShowCaptionZone(bool AValue) {
  if (AValue == ShowCaptionZone()) return;
  FLayout.SetShowCaptionZone(AValue);
  Relayout();
  // The summary is only computed while the zone is shown, so it has to be made anew when the zone
  // appears. SelectionChanged is emitted as well, although the selected cells are the same.
  NotifySelection();
  emit Changed();
}

void TfcxSliceGrid::SetCaption(const QString& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  viewport()->update();
  emit Changed();
}

void TfcxSliceGrid::SetZoom(int AValue) {
  const int LOld = FLayout.Zoom();
  FLayout.SetZoom(AValue);
  // The comparison uses the zoom the layout kept, not the one asked for, so a request that leaves
  // it unchanged emits nothing.
  if (FLayout.Zoom() == LOld) return;
  Relayout();
  emit Changed();
}

// ---- layout and scrolling ----

int TfcxSliceGrid::FontHeight() const {
  return QFontMetrics(fcxToQFont(FStyles.Items(gsFieldButtons).Font())).height();
}

// The order matters: font height, viewport and row area width are inputs of FLayout.Update, and
// the scroll bars, headers, field areas and selection extent are read from its result. The row
// area is measured with the zoomed button font.
void TfcxSliceGrid::Relayout() {
  if (FInRelayout) return;
  FInRelayout = true;
  FLayout.SetFontHeight(FontHeight());
  FLayout.SetViewport(viewport()->size());
  const QFontMetrics LMetrics(fcxToQFont(FStyles.Items(gsFieldButtons).Font(), FLayout.Zoom()));
  const auto LTextWidth = [&](const QString& AText) { return LMetrics.horizontalAdvance(AText); };
  FLayout.SetRowAreaWidth(TfcxSliceGridFieldAreas::RowAreaWidth(FLayout, LTextWidth));
  FLayout.Update();
  UpdateScrollBars();
  FHeaders.Collect(FLayout);
  FAreas.Build(FLayout, LTextWidth);
  FSelection.SetExtent(FLayout.ColCount(), FLayout.RowCount());
  FInRelayout = false;
  viewport()->update();
}

void TfcxSliceGrid::UpdateScrollBars() {
  QScrollBar* H = horizontalScrollBar();
  QScrollBar* V = verticalScrollBar();
  // With signals blocked, setValue does not come back through scrollContentsBy as if the user had
  // scrolled.
  const QSignalBlocker LBlockH(H);
  const QSignalBlocker LBlockV(V);
  H->setRange(0, FLayout.MaxFirstCol());
  H->setPageStep(FLayout.PageCols());
  H->setValue(FLayout.FirstCol());
  V->setRange(0, FLayout.MaxFirstRow());
  V->setPageStep(FLayout.PageRows());
  V->setValue(FLayout.FirstRow());
}

void TfcxSliceGrid::ScrollWindowTo(int ACol, int ARow) {
  FLayout.SetScroll(ACol, ARow);
  Relayout();
}

// The deltas are ignored because the bars' values already name the first column and row.
void TfcxSliceGrid::scrollContentsBy(int, int) {
  if (FInRelayout) return;
  ScrollWindowTo(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TfcxSliceGrid::ScrollTo(int ACol, int ARow) { ScrollWindowTo(ACol, ARow); }

// A cell past the window becomes its last line: with FirstCol 0, PageCols 5 and ACol 7, LCol is 7
// - 5 + 1 = 3, which shows columns 3 to 7. The extra step below moves an axis only while its first
// line lies before the target, so it cannot push the cell out at the left or top.
void TfcxSliceGrid::EnsureVisible(int ACol, int ARow) {
  int LCol = FLayout.FirstCol();
  int LRow = FLayout.FirstRow();
  if (ACol < LCol) LCol = ACol;
  if (ARow < LRow) LRow = ARow;
  if (ACol >= LCol + FLayout.PageCols()) LCol = ACol - FLayout.PageCols() + 1;
  if (ARow >= LRow + FLayout.PageRows()) LRow = ARow - FLayout.PageRows() + 1;
  if (LCol == FLayout.FirstCol() && LRow == FLayout.FirstRow()) return;
  ScrollWindowTo(LCol, LRow);
  // Lines of other sizes may leave the cell partly out: one more step brings it in.
  if (FLayout.CellRect(ACol, ARow).isEmpty() ||
      !FLayout.DataRect().contains(FLayout.CellRect(ACol, ARow)))
    ScrollWindowTo(FLayout.FirstCol() + (ACol > FLayout.FirstCol() ? 1 : 0),
                     FLayout.FirstRow() + (ARow > FLayout.FirstRow() ? 1 : 0));
}

void TfcxSliceGrid::resizeEvent(QResizeEvent* AEvent) {
  QAbstractScrollArea::resizeEvent(AEvent);
  Relayout();
}

void TfcxSliceGrid::paintEvent(QPaintEvent* AEvent) {
  QPainter LPainter(viewport());
  TfcxSliceGridFrame LFrame;
  LFrame.Layout = &FLayout;
  LFrame.Headers = &FHeaders;
  LFrame.Areas = &FAreas;
  LFrame.Selection = &FSelection;
  LFrame.Styles = &FStyles;
  LFrame.PaintStyle = FPaintStyle;
  LFrame.Caption = FCaption;
  LFrame.Focused = hasFocus();
  // Relayout can rebuild the buttons during a drag, so the stored index is checked against the
  // current list before it is used.
  if (FPress.Kind == TPress::DragButton && FPress.ButtonIndex >= 0 &&
      FPress.ButtonIndex < static_cast<int>(FAreas.Buttons().size())) {
    LFrame.Dragged = &FAreas.Buttons()[FPress.ButtonIndex];
    LFrame.DragPoint = FPress.Last;
    LFrame.DropMark = FDropMark;
  }
  if (ShowCaptionZone()) LFrame.Summary = FSummary;
  TfcxSliceGridPainter(LFrame).Paint(LPainter, AEvent->rect());
}

void TfcxSliceGrid::focusInEvent(QFocusEvent* AEvent) {
  QAbstractScrollArea::focusInEvent(AEvent);
  // The frame carries hasFocus(), so gaining or losing focus needs a repaint.
  viewport()->update();
}

void TfcxSliceGrid::focusOutEvent(QFocusEvent* AEvent) {
  QAbstractScrollArea::focusOutEvent(AEvent);
  viewport()->update();
}

// ---- selection ----

void TfcxSliceGrid::NotifySelection() {
  // The caption zone shows the summary of selections small enough to sum at every change.
  constexpr int64_t CSummaryCells = 1000000;
  const TfcxDataRect R = FSelection.Rect();
  // The widened first factor keeps the product from overflowing: 100,000 by 100,000 cells is
  // 10^10, beyond 32 bits. A selection of 1000 by 1000 is still summed, one of 1001 by 1000 is
  // not.
  const int64_t LCells = int64_t(R.Right - R.Left + 1) * (R.Bottom - R.Top + 1);
  FSummary = ShowCaptionZone() && LCells <= CSummaryCells ? SelectionSummary() : QString();
  // The slice keeps the current cell: sorting by the selected line and the popups read it.
  TfcxDataCellPos LPos;
  if (Slice() != nullptr && !FSelection.Empty() &&
      Slice()->ColRowToDataCellPos(FSelection.CurrentCol(), FSelection.CurrentRow(), LPos))
    Slice()->InternalSetSelectedVis(LPos.MeasureIndex, FSelection.CurrentCol(),
                                    FSelection.CurrentRow());
  // Emitted last, so slots see the new summary and the slice's new current cell.
  emit SelectionChanged();
}

void TfcxSliceGrid::SelectCells(int AFirstCol, int AFirstRow, int ALastCol, int ALastRow) {
  FSelection.SelectRange(AFirstCol, AFirstRow, ALastCol, ALastRow);
  // update() only schedules the painting, so the summary made next is already in it.
  viewport()->update();
  NotifySelection();
}

rtl::Variant TfcxSliceGrid::CalcSelection(TfcxAgrFunc AFunc) const {
  if (Slice() == nullptr || FSelection.Empty()) return {};
  return Slice()->CalcFuncForSelectedArea(AFunc, FSelection.AsGridSelection());
}

QString TfcxSliceGrid::SelectionSummary() const {
  if (Slice() == nullptr || FSelection.Empty()) return {};
  auto LText = [](const rtl::Variant& AValue) {
    return AValue.IsEmpty() || AValue.IsNull() ? QString() : QString::fromStdString(AValue.AsString());
  };
  // Each figure is a separate calculation over the selection, hence the cell limit in
  // NotifySelection. The three-argument arg() replaces all places in one pass, so a "%1" inside a
  // value stays as it is.
  return QStringLiteral("Sum: %1   Count: %2   Average: %3")
      .arg(LText(CalcSelection(af_Sum)), LText(CalcSelection(af_Count)),
           LText(CalcSelection(af_Avg)));
}

QString TfcxSliceGrid::SelectionAsPlainText() const {
  if (Slice() == nullptr || FSelection.Empty()) return {};
  const TfcxDataRect R = FSelection.Rect();
  return QString::fromStdString(Slice()->GetAsPlainText(R.Left, R.Top, R.Right, R.Bottom));
}

void TfcxSliceGrid::CopyToClipboard() const {
  QApplication::clipboard()->setText(SelectionAsPlainText());
}

// ---- lines and levels ----

void TfcxSliceGrid::SetLevelExpanded(bool AX, int AFieldIndex, bool AExpanded) {
  if (Slice() == nullptr) return;
  TfcxAxisContainer& LAxis = AX ? *Slice()->XAxisContainer() : *Slice()->YAxisContainer();
  if (AFieldIndex < 0 || AFieldIndex >= LAxis.Fields().Count()) return;
  // The axis translates the field index into its own level number; the two are not
  // interchangeable.
  LAxis.SetExpandedLevel(LAxis.GetLevelOfRegionField(AFieldIndex), AExpanded);
}

void TfcxSliceGrid::HideLine(bool AX, const TfcxGridHeaderCell& ACell) {
  if (Slice() == nullptr) return;
  TfcxAxisContainer& LAxis = AX ? *Slice()->XAxisContainer() : *Slice()->YAxisContainer();
  const TfcxSliceDrawHeader& R = ACell.Rec;
  // The fourth argument is true for a cell that starts a total or has a negative NodeLevel, and
  // then the total line is hidden.
  LAxis.SetHidden(TfcxSliceGridHeaderCells::ExpandLevel(LAxis, R), R.NodeIndex, R.MeasureIndex,
                  R.CellProperties.Contains(pca_StartTotal) || R.NodeLevel < 0, R.TotalIndex);
}

void TfcxSliceGrid::ShowAllHidden(bool AX) {
  if (Slice() == nullptr) return;
  (AX ? Slice()->XAxisContainer() : Slice()->YAxisContainer())->ShowAllHidden();
}

void TfcxSliceGrid::OpenPopup(const TfcxGridFieldButton& AButton) {
  const QRect LGlobal(viewport()->mapToGlobal(AButton.Rect.topLeft()), AButton.Rect.size());
  TfcxAxisField* LField = AButton.RegionField;
  // Emitted before the checks, so the host hears of the click even when the built-in popup is off
  // or the button has no field.
  emit FieldPopupRequested(LField, LGlobal);
  if (!FOpenFieldPopups || LField == nullptr || LField->SliceField() == nullptr || Slice() == nullptr)
    return;
  UserAction([&] {
    auto* LPopup = new TfcxFieldPopup(*Slice(), *LField, this);
    // The popup deletes itself when closed; until then it is a child of the grid.
    LPopup->setAttribute(Qt::WA_DeleteOnClose);
    LPopup->Popup(LGlobal.bottomLeft());
  });
}
