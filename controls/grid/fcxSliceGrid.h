// The pivot grid over a slice: the caption zone, the page, column, row and measure field areas
// with their field buttons, the column and row headers (grid or tree axes, totals, spans, expand
// and collapse by their +/-) and the measure cells with their display texts and highlights. It
// paints only the visible window of the axes, so a repaint or a scroll costs the cells in view,
// and listens to its slice to repaint after every change. The user drags field buttons between
// the areas (the field moves in the slice), opens a field's popup from its arrow, resizes
// columns, rows and header levels by dragging their borders, selects cells with the mouse (Shift
// extends) and the keys, copies the selection as plain text with Ctrl+C and zooms with
// Ctrl+wheel or Ctrl+plus and Ctrl+minus. The grid refers to its slice, which must outlive the binding (a slice destroyed
// while bound unbinds the grid); it owns its styles and its models.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "controls/grid/fcxSliceGridFieldAreas.h"
#include "controls/grid/fcxSliceGridHeaderCells.h"
#include "controls/grid/fcxSliceGridLayout.h"
#include "controls/grid/fcxSliceGridPainter.h"
#include "controls/grid/fcxSliceGridSelection.h"
#include "controls/paint/fcxSliceGridStyles.h"
#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/highlight/fcxFont.h"

class TfcxAxisField;
class TfcxSlice;
class TfcxSliceField;
class TfcxSliceGridListener;
Q_DECLARE_OPAQUE_POINTER(TfcxAxisField*)
Q_DECLARE_METATYPE(TfcxAxisField*)

class TfcxSliceGrid : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
  Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
  Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
  Q_PROPERTY(bool ShowCaptionZone READ ShowCaptionZone WRITE SetShowCaptionZone)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  explicit TfcxSliceGrid(QWidget* AParent = nullptr);
  ~TfcxSliceGrid() override;

  // ---- binding ----
  TfcxSlice* Slice() const { return FLayout.Slice(); }
  // Listens to ASlice (nullptr: unbound) and shows it from its first cell; a default size set
  // while unbound is handed to the slice.
  void SetSlice(TfcxSlice* ASlice);

  // ---- published properties; each setter emits Changed when the value differs ----
  // The slice's default column width and row height (the values kept for the next slice while
  // unbound).
  int DefaultColWidth() const;
  void SetDefaultColWidth(int AValue);
  int DefaultRowHeight() const;
  void SetDefaultRowHeight(int AValue);
  // The grid's font; styles that follow the grid's font take its name and height.
  const TfcxFont& Font() const { return FFont; }
  void SetFont(const TfcxFont& AValue);
  TfcxGridPaintStyle PaintStyle() const { return FPaintStyle; }
  void SetPaintStyle(TfcxGridPaintStyle AValue);
  // The cell styles (HeaderArea, HeaderCells, ...); changes of them repaint the grid and emit
  // Changed. SetStyles takes over a copy's settings (the style editor works on a copy).
  TfcxSliceGridStyles& Styles() { return FStyles; }
  const TfcxSliceGridStyles& Styles() const { return FStyles; }
  void SetStyles(const TfcxSliceGridStyles& AValue);
  // The caption zone: a band above the field areas with Caption and the selection summary.
  bool ShowCaptionZone() const { return FLayout.ShowCaptionZone(); }
  void SetShowCaptionZone(bool AValue);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& AValue);
  // In percent, 25..400.
  int Zoom() const { return FLayout.Zoom(); }
  void SetZoom(int AValue);

  // ---- scrolling ----
  // Scrolls so that column ACol and row ARow are the first in view (as far as the axes allow).
  void ScrollTo(int ACol, int ARow);
  // Scrolls as little as needed to bring the cell into view.
  void EnsureVisible(int ACol, int ARow);

  // ---- selection ----
  const TfcxSliceGridSelection& Selection() const { return FSelection; }
  void SelectCells(int AFirstCol, int AFirstRow, int ALastCol, int ALastRow);
  // The slice's aggregate AFunc of the selected cells (CalcFuncForSelectedArea); Empty without
  // slice or cells.
  rtl::Variant CalcSelection(TfcxAgrFunc AFunc) const;
  // "Sum: s   Count: n   Average: a" of the selection, the values formatted as the engine
  // writes variants; empty without cells. Costs the selected cells: the caption zone shows it
  // for selections of up to 10^6 cells.
  QString SelectionSummary() const;
  // The selection with its headers as tab-separated text (the slice's GetAsPlainText).
  QString SelectionAsPlainText() const;
  // Puts SelectionAsPlainText on the clipboard.
  void CopyToClipboard() const;

  // ---- lines and levels ----
  // Collapses or expands the whole level of field AFieldIndex of the column (AX) or row axis.
  void SetLevelExpanded(bool AX, int AFieldIndex, bool AExpanded);
  // Hides the line of a header cell of the window (its total line for a total cell).
  void HideLine(bool AX, const TfcxGridHeaderCell& ACell);
  void ShowAllHidden(bool AX);

  // ---- what the grid shows, for hosts and tests ----
  const TfcxSliceGridLayout& Layout() const { return FLayout; }
  const TfcxSliceGridHeaderCells& HeaderCells() const { return FHeaders; }
  const TfcxSliceGridFieldAreas& FieldAreas() const { return FAreas; }
  // Lays the grid out again from its slice at once (a change of the slice does it by itself).
  void Relayout();

  // Whether the arrow of a field button opens the field popup (FieldPopupRequested is emitted
  // either way); on at first.
  bool OpenFieldPopups() const { return FOpenFieldPopups; }
  void SetOpenFieldPopups(bool AValue) { FOpenFieldPopups = AValue; }

 signals:
  // A published property or the styles changed.
  void Changed();
  void SelectionChanged();
  // What the user did through the grid (a move, an expand, a resize) was refused by the slice
  // with AMessage; the slice is as the engine left it. The host tells the user.
  void ActionFailed(const QString& AMessage);
  // The arrow of a field button was clicked: the host may show its own popup for the field.
  void FieldPopupRequested(TfcxAxisField* AField, const QRect& AGlobalButtonRect);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void scrollContentsBy(int ADx, int ADy) override;
  // Input (fcxSliceGridInput.cpp).
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;

 private:
  // What a press of the left button started.
  enum class TPress { None, Select, Button, DragButton, ResizeCol, ResizeRow, ResizeBand };
  struct TPressState {
    TPress Kind = TPress::None;
    QPoint Start;
    QPoint Last;
    // The button pressed (by its place in the field areas), the line or band resized and its
    // size in pixels when the drag began.
    int ButtonIndex = -1;
    bool X = false;
    int Index = -1;
    int StartSize = 0;
  };

  void SliceChanged();
  void SliceGone();
  void StylesChanged();
  void UpdateScrollBars();
  // Moves the window's first column and row and lays the grid out.
  void ScrollWindowTo(int ACol, int ARow);
  void NotifySelection();
  int FontHeight() const;
  void OpenPopup(const TfcxGridFieldButton& AButton);
  // Runs AAction, a change the user asked of the slice; an error it raises becomes ActionFailed
  // instead of leaving an event handler.
  void UserAction(const std::function<void()>& AAction);
  // Input helpers (fcxSliceGridInput.cpp).
  void PressHeader(bool AX, const TfcxGridHit& AHit, QPoint APoint);
  void ToggleExpand(bool AX, const TfcxGridHeaderCell& ACell, bool AGroup);
  void DragTo(QPoint APoint);
  void Drop(QPoint APoint);
  void ResizeTo(QPoint APoint);
  void UpdateCursor(QPoint APoint);
  void MoveCurrent(int ACol, int ARow, bool AExtend);

  TfcxSliceGridLayout FLayout;
  TfcxSliceGridHeaderCells FHeaders;
  TfcxSliceGridFieldAreas FAreas;
  TfcxSliceGridSelection FSelection;
  TfcxSliceGridStyles FStyles;
  TfcxFont FFont;
  TfcxGridPaintStyle FPaintStyle = TfcxGridPaintStyle::Gradient;
  QString FCaption;
  // The selection summary the caption zone shows, made when the selection or the slice changes.
  QString FSummary;
  std::unique_ptr<TfcxSliceGridListener> FListener;
  TPressState FPress;
  QRect FDropMark;
  int FPendingColWidth = 0;
  int FPendingRowHeight = 0;
  bool FInRelayout = false;
  bool FFontChanging = false;
  bool FOpenFieldPopups = true;
};
