/*
 * Draws one frame of the pivot grid from the state gathered in F: layout, styles, field buttons,
 * header cells and selection. Paint sets up the painter and canvas that the other drawing methods
 * share, so those work only while it runs. It paints from the ground up: header colour, caption,
 * field areas, data cells, headers, and last the button being dragged. Geometry comes ready from
 * the layout and the button and header cell records, so the layout must be updated before
 * painting.
 */
#include "controls/grid/fcxSliceGridPainter.h"

#include <algorithm>

#include "controls/grid/fcxSliceGridFieldAreas.h"
#include "controls/grid/fcxSliceGridHeaderCells.h"
#include "controls/grid/fcxSliceGridLayout.h"
#include "controls/grid/fcxSliceGridSelection.h"
#include "controls/paint/fcxQtCanvas.h"
#include "cube_store/base/fcxMulDiv.h"
#include "slice_engine/highlight/fcxGraphicHighlight.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// QRect's right and bottom are the last pixels inside, while TfcxRect ends one past them: a QRect
// at x = 10 with width 20 has right() 29 and gives Right = 30.
TfcxRect GridToRect(const QRect& R) { return {R.left(), R.top(), R.right() + 1, R.bottom() + 1}; }

const QColor CGridLineColor(214, 219, 226);

}  // namespace

TfcxSliceGridPainter::TfcxSliceGridPainter(const TfcxSliceGridFrame& AFrame) : F(AFrame) {}

TfcxSliceGridPainter::~TfcxSliceGridPainter() = default;

void TfcxSliceGridPainter::Paint(QPainter& APainter, const QRect& ARect) {
  FPainter = &APainter;
  FCanvas = std::make_unique<TfcxQtCanvas>(APainter);
  const TfcxSliceGridLayout& L = *F.Layout;
  const TColor LGround = F.Styles->Items(gsHeaderArea).FillColor();
  // The header area's colour is the ground of everything the cells do not cover.
  FCanvas->FillRect(GridToRect(ARect), LGround != clNone ? LGround : clBtnFace);
  if (L.ShowCaptionZone()) PaintCaption();
  PaintAreas();
  // Data and header painting read the slice through the layout, so they must not run without one.
  if (L.Slice() != nullptr) {
    PaintData();
    PaintHeaders(true);
    PaintHeaders(false);
  }
  // Drawn last, so that the dragged button and the drop mark lie over headers and data.
  if (F.Dragged != nullptr) {
    if (!F.DropMark.isEmpty()) APainter.fillRect(F.DropMark, QColor(37, 99, 235));
    PaintButton(*F.Dragged, true);
  }
  // The canvas draws on the caller's painter, so neither is kept after the call.
  FCanvas.reset();
  FPainter = nullptr;
}

// Builds each style's font once, keyed by the style's address. An entry keeps the zoom of its
// first use; a height of 12 at 150 % is stored as 18. The fonts are held by pointer, so a returned
// reference survives growth of the list.
const TfcxFont& TfcxSliceGridPainter::ZoomedFont(const TfcxCustomThemeStyle& AStyle) {
  for (const auto& [LStyle, LFont] : FFonts)
    if (LStyle == &AStyle) return *LFont;
  auto LFont = std::make_unique<TfcxFont>();
  LFont->Assign(AStyle.Font());
  LFont->SetHeight(fcxMulDiv(AStyle.Font().Height(), F.Layout->Zoom(), 100));
  FFonts.emplace_back(&AStyle, std::move(LFont));
  return *FFonts.back().second;
}

void TfcxSliceGridPainter::Background(const TfcxCustomThemeStyle& AStyle, const QRect& ARect) {
  if (F.PaintStyle == TfcxGridPaintStyle::Gradient)
    AStyle.DrawBackground(*FCanvas, GridToRect(ARect));
  else
    FCanvas->FillRect(GridToRect(ARect), AStyle.FillColor());
}

// AColor overrides the style's text colour; clNone keeps the style's own.
void TfcxSliceGridPainter::Text(const QRect& ARect, const QString& AText,
                                const TfcxCustomThemeStyle& AStyle, rtl::TAlignment AAlignment,
                                TColor AColor) {
  if (AText.isEmpty() || ARect.width() <= 0) return;
  FCanvas->DrawText(GridToRect(ARect), AText.toStdString(), ZoomedFont(AStyle),
                    AColor != clNone ? AColor : AStyle.TextColor(), AAlignment);
}

// Uses the painter directly for the italic font; save and restore keep that font and pen from
// reaching later drawing.
void TfcxSliceGridPainter::PaintHint(const QRect& ARect, const QString& AText) {
  FPainter->save();
  QFont LFont = fcxToQFont(F.Styles->Items(gsHeaderArea).Font(), F.Layout->Zoom());
  LFont.setItalic(true);
  FPainter->setFont(LFont);
  FPainter->setPen(QColor(148, 156, 168));
  FPainter->drawText(ARect.adjusted(F.Layout->Scaled(6), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     AText);
  FPainter->restore();
}

void TfcxSliceGridPainter::PaintCaption() {
  const QRect R = F.Layout->CaptionRect();
  const TfcxCustomThemeStyle& S = F.Styles->Items(gsCaptionArea);
  Background(S, R);
  const int LPad = F.Layout->Scaled(6);
  Text(R.adjusted(LPad, 0, -LPad, 0), F.Caption, S, rtl::taLeftJustify);
  Text(R.adjusted(LPad, 0, -LPad, 0), F.Summary, S, rtl::taRightJustify);
}

void TfcxSliceGridPainter::PaintAreas() {
  const TfcxSliceGridLayout& L = *F.Layout;
  FPainter->save();
  FPainter->setPen(CGridLineColor);
  for (const QRect& R : {L.PageAreaRect(), L.MeasureAreaRect(), L.ColumnAreaRect(), L.RowAreaRect()})
    FPainter->drawLine(R.bottomLeft(), R.bottomRight());
  FPainter->restore();
  struct THint {
    TfcxGridZone Area;
    QRect Rect;
    const char* Text;
  };
  const THint LHints[] = {{TfcxGridZone::PageArea, L.PageAreaRect(), "Drop filter fields here"},
                          {TfcxGridZone::ColumnArea, L.ColumnAreaRect(), "Drop column fields here"},
                          {TfcxGridZone::RowArea, L.RowAreaRect(), "Drop row fields here"},
                          {TfcxGridZone::MeasureArea, L.MeasureAreaRect(), "No measures"}};
  for (const THint& H : LHints) {
    // A button being dragged is still in the list, so its area shows no hint during the drag.
    const bool LAny = std::any_of(F.Areas->Buttons().begin(), F.Areas->Buttons().end(),
                                  [&](const TfcxGridFieldButton& B) { return B.Area == H.Area; });
    if (!LAny) PaintHint(H.Rect, QString::fromUtf8(H.Text));
  }
  // The dragged button is recognised by address, so F.Dragged must point into this list; a copy
  // would be drawn here as well as under the pointer.
  for (const TfcxGridFieldButton& B : F.Areas->Buttons())
    if (&B != F.Dragged) PaintButton(B, false);
}

void TfcxSliceGridPainter::PaintButton(const TfcxGridFieldButton& AButton, bool AGhost) {
  QRect R = AButton.Rect;
  // The ghost is centred on the drag point and not clipped, as it may travel over any zone.
  if (AGhost) R.moveCenter(F.DragPoint);
  FPainter->save();
  if (AGhost) {
    FPainter->setOpacity(0.7);
  } else {
    // A button that does not fit its area is cut at the area's end.
    const TfcxSliceGridLayout& L = *F.Layout;
    switch (AButton.Area) {
      case TfcxGridZone::PageArea: FPainter->setClipRect(L.PageAreaRect()); break;
      case TfcxGridZone::ColumnArea: FPainter->setClipRect(L.ColumnAreaRect()); break;
      case TfcxGridZone::RowArea: FPainter->setClipRect(L.RowAreaRect()); break;
      case TfcxGridZone::MeasureArea: FPainter->setClipRect(L.MeasureAreaRect()); break;
      default: break;
    }
  }
  const TfcxCustomThemeStyle& S = F.Styles->Items(gsFieldButtons);
  Background(S, R);
  FPainter->setPen(AButton.Kind == TfcxGridButtonKind::Measure ? QColor(147, 197, 253)
                                                                : QColor(176, 184, 196));
  FPainter->drawRoundedRect(R.adjusted(0, 0, -1, -1), 2, 2);
  const int LPad = F.Layout->Scaled(4);
  QRect LText = R.adjusted(LPad, 0, -LPad, 0);
  if (!AButton.ArrowRect.isEmpty()) {
    // The arrow's place is given for the button at rest, so it moves by the same distance: a
    // button moved from (10, 5) to (110, 45) shifts its arrow by (100, 40). For a button that is
    // not dragged the shift is zero.
    QRect A = AButton.ArrowRect.translated(R.topLeft() - AButton.Rect.topLeft());
    LText.setRight(A.left() - 1);
    // A filtered field shows its arrow in the accent colour.
    const QColor LColor = AButton.Filtered ? QColor(37, 99, 235) : QColor(100, 110, 125);
    // Half the triangle's width. An arrow area 12 wide gives 3, so the triangle spans 6 pixels and
    // runs from 1 above the centre to 2 below it.
    const int S2 = std::max(A.width() / 4, 2);
    const QPoint C = A.center();
    const QPoint LTriangle[3] = {{C.x() - S2, C.y() - S2 / 2}, {C.x() + S2, C.y() - S2 / 2},
                                 {C.x(), C.y() + S2 / 2 + 1}};
    FPainter->setPen(Qt::NoPen);
    FPainter->setBrush(LColor);
    FPainter->drawPolygon(LTriangle, 3);
  }
  const QString LCaption = AButton.Collapsed ? QStringLiteral("+ ") + AButton.Caption : AButton.Caption;
  Text(LText, LCaption, S, rtl::taLeftJustify);
  FPainter->restore();
}

void TfcxSliceGridPainter::PaintHeaders(bool AX) {
  const TfcxSliceGridLayout& L = *F.Layout;
  const QRect LHeader = AX ? L.XHeaderRect() : L.YHeaderRect();
  FPainter->save();
  // Cells that began before the window or end after it reach beyond the header, so they are cut
  // here.
  FPainter->setClipRect(LHeader);
  for (const TfcxGridHeaderCell& C : F.Headers->Cells(AX)) PaintHeaderCell(AX, C);
  FPainter->restore();
}

void TfcxSliceGridPainter::PaintHeaderCell(bool AX, const TfcxGridHeaderCell& ACell) {
  const TfcxPropertiesOfCellAxis& P = ACell.Rec.CellProperties;
  // The order of the tests matters: a grand total gets its own style even when it also counts as a
  // total.
  const TfcxSliceGridStyleKind LKind = P.Contains(pca_GrandTotal) ? gsGrandTotalCells
                                       : P.Contains(pca_StartTotal) || ACell.Rec.TotalIndex >= 0
                                           ? gsTotalCells
                                           : gsHeaderCells;
  const TfcxCustomThemeStyle& S = F.Styles->Items(LKind);
  Background(S, ACell.Rect);
  FPainter->setPen(CGridLineColor);
  FPainter->drawLine(ACell.Rect.topRight(), ACell.Rect.bottomRight());
  FPainter->drawLine(ACell.Rect.bottomLeft(), ACell.Rect.bottomRight());
  // The caption stays in view when the cell began before the window.
  const QRect LData = F.Layout->DataRect();
  QRect LText = ACell.Rect;
  if (AX) {
    // Only the text rectangle is limited to the data area's width; the background and borders keep
    // the full cell.
    LText.setLeft(std::max(LText.left(), LData.left()));
    LText.setRight(std::min(LText.right(), LData.right()));
  } else {
    LText.setTop(std::max(LText.top(), LData.top()));
    // A row header cell may span many rows, so its text is held to one default row height at the
    // first visible row. With the cell top at 60, the data top at 100 and a height of 20, the text
    // takes pixels 100 to 119.
    LText.setBottom(std::min(LText.bottom(), LText.top() + F.Layout->Scaled(F.Layout->Slice()->DefaultRowHeight()) - 1));
  }
  LText.adjust(ACell.TextIndent, 0, -F.Layout->Scaled(3), 0);
  // An indent beyond the plain padding forces left alignment, because the indent would not show
  // with text aligned to the right.
  const rtl::TAlignment LAlign = ACell.TextIndent > F.Layout->Scaled(3) ? rtl::taLeftJustify
                                                                         : ACell.Rec.Alignment;
  Text(LText, QString::fromStdString(ACell.Rec.Text), S, LAlign);
  if (!ACell.ExpandButton.isEmpty()) PaintExpandButton(ACell.ExpandButton, ACell.Expanded(), false);
  if (!ACell.GroupButton.isEmpty())
    PaintExpandButton(ACell.GroupButton, ACell.GroupExpanded(), true);
  if (P.Contains(pca_Sort)) {
    // The line the other axis sorts by carries a small mark in its corner.
    const QRect R = ACell.Rect;
    const int S2 = F.Layout->Scaled(4);
    const QPoint LMark[3] = {{R.right() - 2 * S2, R.top() + 2}, {R.right() - 2, R.top() + 2},
                             {R.right() - 2, R.top() + 2 * S2}};
    FPainter->setPen(Qt::NoPen);
    FPainter->setBrush(QColor(37, 99, 235));
    FPainter->drawPolygon(LMark, 3);
  }
}

// Draws a minus when expanded; the vertical stroke makes it a plus. A box 9 wide gives D = 2, so
// the strokes run 2 pixels to either side of the centre.
void TfcxSliceGridPainter::PaintExpandButton(const QRect& ARect, bool AExpanded, bool AGroup) {
  FPainter->save();
  FPainter->setPen(AGroup ? QColor(37, 99, 235) : QColor(120, 130, 145));
  FPainter->setBrush(Qt::white);
  // A one-pixel outline covers one pixel more than the rectangle's size, so it is shrunk by one to
  // stay inside.
  FPainter->drawRect(ARect.adjusted(0, 0, -1, -1));
  FPainter->setPen(QColor(55, 65, 81));
  const QPoint C = ARect.center();
  const int D = std::max(ARect.width() / 2 - 2, 1);
  FPainter->drawLine(C.x() - D, C.y(), C.x() + D, C.y());
  if (!AExpanded) FPainter->drawLine(C.x(), C.y() - D, C.x(), C.y() + D);
  FPainter->restore();
}

void TfcxSliceGridPainter::PaintData() {
  const TfcxSliceGridLayout& L = *F.Layout;
  const TfcxSlice& LSlice = *L.Slice();
  FPainter->save();
  FPainter->setClipRect(L.DataRect());
  const TfcxSliceGridSelection& LSel = *F.Selection;
  // Only the lines in view are asked for their cells. With nothing in view LastRow is FirstRow -
  // 1, so the loop does not start.
  for (int Row = L.FirstRow(); Row <= L.LastRow(); ++Row) {
    for (int Col = L.FirstCol(); Col <= L.LastCol(); ++Col) {
      const QRect R = L.CellRect(Col, Row);
      const bool LActive = Col == LSel.CurrentCol() && Row == LSel.CurrentRow();
      PaintMeasureCell(LSlice.GetMeasureCell(Col, Row), R, LSel.Contains(Col, Row), LActive);
    }
  }
  FPainter->restore();
}

// Builds the cell in layers: style background, highlight rules, selection tint, grid lines, focus
// frame, value. Moving a layer would let it cover the ones now above it.
void TfcxSliceGridPainter::PaintMeasureCell(const TfcxMeasureCell& ACell, const QRect& ARect,
                                            bool ASelected, bool AActive) {
  const TfcxSliceGridStyleKind LKind = ACell.IsGrandTotal ? gsGrandTotalCells
                                       : ACell.IsTotal    ? gsTotalCells
                                                          : gsDataCells;
  const TfcxCustomThemeStyle* LStyle = &F.Styles->Items(LKind);
  // A rule's text colour wins; its font does not, so that the grid's font and zoom hold.
  TColor LTextColor = clNone;
  // These flags and LRect are handed to the custom drawn rules, and their final values decide
  // whether and where the value is written.
  bool LCanDrawText = true;
  bool LCanDrawImage = true;
  TfcxRect LRect = GridToRect(ARect);
  Background(*LStyle, ARect);
  const TfcxMeasuresContainer& LMeasures = *F.Layout->Slice()->MeasuresContainer();
  // A cell whose index names no measure is drawn without highlight rules.
  if (ACell.MeasureIndex >= 0 && ACell.MeasureIndex < LMeasures.Count()) {
    TfcxCustomHighlights& LRules = LMeasures.GetMeasure(ACell.MeasureIndex)->Highlights();
    const TfcxHighlightApplyToEnum LApply = ACell.IsGrandTotal ? hatGrandTotal
                                            : ACell.IsTotal    ? hatTotals
                                                               : hatCells;
    // Rules run in list order, so a later background covers an earlier one and the last text
    // colour other than clNone wins. A rule that is not graphic is skipped whole, its HideValue
    // included.
    for (int I = 0; I < LRules.Count(); ++I) {
      TfcxCustomHighlight& LRule = LRules[I];
      if (!LRule.ApplyTo().Contains(LApply) || !LRule.AcceptCell(ACell)) continue;
      auto* LGraphic = dynamic_cast<TfcxGraphicHighlight*>(&LRule);
      if (LGraphic == nullptr) continue;
      if (LRule.CustomDrawn()) {
        LGraphic->DrawValue(*FCanvas, F.Layout->Zoom(), LCanDrawText, LCanDrawImage, ACell, LRect);
      } else {
        const TfcxCustomThemeStyle& LRuleStyle = LGraphic->GetStyleFor(ACell);
        LRuleStyle.DrawBackground(*FCanvas, LRect);
        if (LRuleStyle.TextColor() != clNone) LTextColor = LRuleStyle.TextColor();
      }
      if (LRule.HideValue()) LCanDrawText = false;
    }
  }
  // The selection tints the cell over its highlight; the current cell carries a frame.
  if (ASelected) {
    QColor LTint = fcxToQColor(F.Styles->Items(AActive ? gsActiveCell : gsSelectedCells).FillColor());
    if (LTint.isValid()) {
      // Both tints let the highlight show through, the current cell's less so. A current cell that
      // is not selected gets no tint.
      LTint.setAlpha(AActive ? 200 : 150);
      FPainter->fillRect(ARect, LTint);
    }
  }
  FPainter->setPen(CGridLineColor);
  FPainter->drawLine(ARect.topRight(), ARect.bottomRight());
  FPainter->drawLine(ARect.bottomLeft(), ARect.bottomRight());
  // The frame appears only while the grid has the focus.
  if (AActive && F.Focused) {
    FPainter->setPen(QPen(QColor(37, 99, 235), 1));
    FPainter->setBrush(Qt::NoBrush);
    FPainter->drawRect(ARect.adjusted(0, 0, -1, -1));
  }
  // Leaving only now means a cell with a hidden value still has its highlight, tint, grid lines
  // and frame.
  if (!LCanDrawText) return;
  const int LPad = F.Layout->Scaled(3);
  // Taken from LRect rather than ARect, so a change a rule makes to LRect also moves the text.
  // Right is one past the cell: 100 with a padding of 3 ends the text at pixel 96.
  const QRect LText(QPoint(LRect.Left + LPad, LRect.Top), QPoint(LRect.Right - 1 - LPad, LRect.Bottom - 1));
  Text(LText, QString::fromStdString(ACell.StrValue), *LStyle, ACell.Alignment, LTextColor);
}
