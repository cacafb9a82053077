// Paints one frame of the pivot grid: the caption zone, the field areas with their buttons, the
// header cells of the window with their expand buttons, and the measure cells of the window with
// their display texts, their highlights (drawn by the rules through the engine's canvas) and the
// selection. It reads the models the widget keeps and owns nothing; a frame costs the cells of
// the window.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "controls/paint/fcxSliceGridStyles.h"
#include "slice_engine/highlight/fcxFont.h"

class TfcxQtCanvas;
class TfcxSliceGridFieldAreas;
class TfcxSliceGridHeaderCells;
class TfcxSliceGridLayout;
class TfcxSliceGridSelection;
struct TfcxGridFieldButton;
struct TfcxGridHeaderCell;
struct TfcxMeasureCell;

// How the grid paints its chrome: flat fills, or the styles' gradients.
enum class TfcxGridPaintStyle { Flat, Gradient };

struct TfcxSliceGridFrame {
  const TfcxSliceGridLayout* Layout = nullptr;
  const TfcxSliceGridHeaderCells* Headers = nullptr;
  const TfcxSliceGridFieldAreas* Areas = nullptr;
  const TfcxSliceGridSelection* Selection = nullptr;
  const TfcxSliceGridStyles* Styles = nullptr;
  TfcxGridPaintStyle PaintStyle = TfcxGridPaintStyle::Gradient;
  QString Caption;
  // Shown at the right of the caption zone.
  QString Summary;
  bool Focused = false;
  // A field button being dragged to APoint, and the mark of where it would land (empty: none).
  const TfcxGridFieldButton* Dragged = nullptr;
  QPoint DragPoint;
  QRect DropMark;
};

class TfcxSliceGridPainter {
 public:
  explicit TfcxSliceGridPainter(const TfcxSliceGridFrame& AFrame);
  ~TfcxSliceGridPainter();
  TfcxSliceGridPainter(const TfcxSliceGridPainter&) = delete;
  TfcxSliceGridPainter& operator=(const TfcxSliceGridPainter&) = delete;

  // Paints the whole viewport (ARect: the part to repaint).
  void Paint(QPainter& APainter, const QRect& ARect);

 private:
  void PaintCaption();
  void PaintAreas();
  void PaintButton(const TfcxGridFieldButton& AButton, bool AGhost);
  void PaintHeaders(bool AX);
  void PaintHeaderCell(bool AX, const TfcxGridHeaderCell& ACell);
  void PaintExpandButton(const QRect& ARect, bool AExpanded, bool AGroup);
  void PaintData();
  void PaintMeasureCell(const TfcxMeasureCell& ACell, const QRect& ARect, bool ASelected,
                        bool AActive);
  void PaintHint(const QRect& ARect, const QString& AText);
  // The style's background: its gradient with the Gradient paint style, else its fill.
  void Background(const TfcxCustomThemeStyle& AStyle, const QRect& ARect);
  // AColor clNone: the style's text colour.
  void Text(const QRect& ARect, const QString& AText, const TfcxCustomThemeStyle& AStyle,
            rtl::TAlignment AAlignment, TColor AColor = clNone);
  // The style's font at the zoom, kept per style for the frame.
  const TfcxFont& ZoomedFont(const TfcxCustomThemeStyle& AStyle);

  const TfcxSliceGridFrame& F;
  QPainter* FPainter = nullptr;
  std::unique_ptr<TfcxQtCanvas> FCanvas;
  std::vector<std::pair<const TfcxCustomThemeStyle*, std::unique_ptr<TfcxFont>>> FFonts;
};
