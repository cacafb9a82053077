// The geometry of the pivot grid, apart from the widget: the bands of the caption zone, the page,
// column, row and measure field areas, the two headers and the data area, and the pixel places of
// the visible window of columns and rows from the scroll position. Line and level sizes come from
// the slice, at the zoom. Scrolling is by whole lines, so a layout costs the lines of its window,
// whatever the extents of the axes. The layout refers to the slice, which must outlive it (or be
// unbound first).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

#include "slice_engine/axis/fcxAxisTraversal.h"

class TfcxAxisContainer;
class TfcxSlice;

enum class TfcxGridZone { None, Caption, PageArea, ColumnArea, RowArea, MeasureArea, XHeader, YHeader, Data };

// What lies under a point. Col and Row are visible positions of the data window (X and Y), Band a
// header band (a visible header level; on a tree axis the tree column and the measures column).
struct TfcxGridHit {
  TfcxGridZone Zone = TfcxGridZone::None;
  int Col = -1;
  int Row = -1;
  int Band = -1;
  // The point lies on the right (bottom) border of column Col (row Row) or of header band Band.
  bool ColBorder = false;
  bool RowBorder = false;
  bool BandBorder = false;
};

// A header band: its offset from the header's start and its size, in pixels.
struct TfcxGridBand {
  int Offset = 0;
  int Size = 0;
};

class TfcxSliceGridLayout {
 public:
  // Pixels of a size at 100 %: the indent of one tree level and the grip of a border.
  static constexpr int CTreeIndent = 14;
  static constexpr int CBorderGrip = 3;

  void SetSlice(TfcxSlice* ASlice) { FSlice = ASlice; }
  TfcxSlice* Slice() const { return FSlice; }
  // In percent, clamped to 25..400.
  int Zoom() const { return FZoom; }
  void SetZoom(int AValue);
  int Scaled(int ASize) const;
  // The line height of the grid's font at 100 %: field buttons and the caption zone are one such
  // line and some padding high.
  void SetFontHeight(int AValue) { FFontHeight = AValue; }
  bool ShowCaptionZone() const { return FShowCaptionZone; }
  void SetShowCaptionZone(bool AValue) { FShowCaptionZone = AValue; }
  void SetViewport(QSize ASize) { FViewport = ASize; }
  // The width the row field buttons need: the row header is at least that wide.
  void SetRowAreaWidth(int AValue) { FRowAreaWidth = AValue; }
  QSize Viewport() const { return FViewport; }
  // The first visible column and row, clamped to 0..MaxFirstCol()/MaxFirstRow() by Update.
  void SetScroll(int AFirstCol, int AFirstRow);

  // Recomputes the bands and the window from the slice; call after any change of the slice, the
  // viewport, the zoom or the scroll position.
  void Update();

  int ButtonHeight() const;
  QRect CaptionRect() const { return FCaption; }
  QRect PageAreaRect() const { return FPageArea; }
  QRect MeasureAreaRect() const { return FMeasureArea; }
  QRect ColumnAreaRect() const { return FColumnArea; }
  QRect RowAreaRect() const { return FRowArea; }
  QRect XHeaderRect() const { return FXHeader; }
  QRect YHeaderRect() const { return FYHeader; }
  QRect DataRect() const { return FData; }

  // Visible positions of the axes (0 without slice).
  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  int FirstCol() const { return FFirstCol; }
  int FirstRow() const { return FFirstRow; }
  // The last column (row) of the window, partly shown or not; FirstCol - 1 when none shows.
  int LastCol() const { return FFirstCol + static_cast<int>(FColX.size()) - 2; }
  int LastRow() const { return FFirstRow + static_cast<int>(FRowY.size()) - 2; }
  // Columns (rows) that show whole in the window, at least 1.
  int PageCols() const;
  int PageRows() const;
  // The largest first column (row) whose window still reaches the last column (row).
  int MaxFirstCol() const { return FMaxFirstCol; }
  int MaxFirstRow() const { return FMaxFirstRow; }

  // Pixel extent of a column (row) of the window; an empty rectangle outside it.
  QRect CellRect(int ACol, int ARow) const;
  int ColLeft(int ACol) const;
  int ColRight(int ACol) const;
  int RowTop(int ARow) const;
  int RowBottom(int ARow) const;

  // The header bands of X (rows of the column header) and Y (columns of the row header).
  const std::vector<TfcxGridBand>& XBands() const { return FXBands; }
  const std::vector<TfcxGridBand>& YBands() const { return FYBands; }
  // The header level (measures level counted) whose size a band shows; -1 for none. On a tree
  // axis the tree band shows the first field level.
  int BandLevel(bool AX, int ABand) const;
  // The band's size in the slice's units: the level size (with the tree's indents on a tree band).
  int BandSizeOf(bool AX, int ABand) const;
  // The size a band takes when its level gets ALevelSize.
  int LevelSizeForBand(bool AX, int ABand, int APixels) const;
  // The pixel rectangle of a header cell of the window (clipped to neither the window nor the
  // header); empty when the cell lies on no visible band.
  QRect HeaderCellRect(bool AX, const TfcxSliceDrawHeader& ACell) const;

  TfcxGridHit HitTest(QPoint APoint) const;

 private:
  TfcxAxisContainer* Axis(bool AX) const;
  void BuildBands(bool AX, std::vector<TfcxGridBand>& ABands) const;
  // The first band and the count of bands the cell covers; false when none.
  bool CellBands(bool AX, const TfcxSliceDrawHeader& ACell, int& AFirst, int& ACount) const;
  // Pixel offsets of the lines of the window from AFirst on, until AExtent is filled.
  void BuildLines(bool AX, int AFirst, int ACount, int AStart, int AExtent,
                  std::vector<int>& AOffsets) const;
  int LineSize(bool AX, int AIndex) const;
  // The largest first line whose window reaches the last line.
  int MaxFirst(bool AX, int ACount, int AExtent) const;
  static int BandAt(const std::vector<TfcxGridBand>& ABands, int AOffset, bool& ABorder);

  TfcxSlice* FSlice = nullptr;
  int FZoom = 100;
  int FFontHeight = 15;
  int FRowAreaWidth = 0;
  bool FShowCaptionZone = true;
  QSize FViewport;
  int FFirstCol = 0;
  int FFirstRow = 0;
  int FColCount = 0;
  int FRowCount = 0;
  int FMaxFirstCol = 0;
  int FMaxFirstRow = 0;
  QRect FCaption, FPageArea, FMeasureArea, FColumnArea, FRowArea, FXHeader, FYHeader, FData;
  std::vector<TfcxGridBand> FXBands, FYBands;
  // Left (top) pixel of each column (row) of the window, and one past the last.
  std::vector<int> FColX, FRowY;
};
