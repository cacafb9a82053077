// The engine's drawing surface on a QPainter: what highlight rules and cell styles draw through
// TfcxCanvas lands on the painter the view paints with. The canvas borrows the painter, which
// must outlive it; it leaves the painter's pen, brush and font as it found them.
//
// The gradient kinds, AFromColor sitting where the kind's name points:
//   tgdHorizontal        left edge -> right edge          tgdVertical        top -> bottom
//   tgdHorizontalCenter  vertical centre line -> left and right edges
//   tgdVerticalCenter    horizontal centre line -> top and bottom edges
//   tgdDiagonal1         top left -> bottom right          tgdDiagonal2       top right -> bottom left
//   tgdDiagonal1Center   the centre -> top left and bottom right corners (along that diagonal)
//   tgdDiagonal2Center   the centre -> top right and bottom left corners
//   tgdCorner1 .. 4      a circle from the top left, top right, bottom right, bottom left corner
//                        to the opposite corner
//   tgdCenter            a circle from the centre to the four corners
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <optional>

#include "slice_engine/highlight/fcxCanvas.h"
#include "slice_engine/highlight/fcxColor.h"
#include "slice_engine/highlight/fcxFont.h"

// The Qt colour of AColor: system colours through the application's palette (the engine's
// default table while no QGuiApplication exists), plain colours as they are; clNone and
// clDefault give an invalid QColor.
QColor fcxToQColor(TColor AColor);
// The Qt font AFont describes (name, pixel height, styles, pitch), at AScale percent. A
// negative height is the character height, a positive one the cell height with its leading.
QFont fcxToQFont(const TfcxFont& AFont, int AScale = 100);

class TfcxQtCanvas : public TfcxCanvas {
 public:
  explicit TfcxQtCanvas(QPainter& APainter);
  TfcxQtCanvas(const TfcxQtCanvas&) = delete;
  TfcxQtCanvas& operator=(const TfcxQtCanvas&) = delete;

  // Fills and frames with an unset colour (clNone, clDefault) paint nothing.
  void FillRect(const TfcxRect& ARect, TColor AColor) override;
  // A gradient with one colour unset is a plain fill in the other; one the rectangle is too
  // small to grade is a plain fill in AFromColor.
  void GradientFill(const TfcxRect& ARect, TColor AFromColor, TColor AToColor,
                    TfcxThemeGradientDirection ADirection) override;
  void FrameRect(const TfcxRect& ARect, TColor AColor) override;
  void Line(int AX1, int AY1, int AX2, int AY2, TColor AColor, TfcxPenStyle AStyle) override;
  void DrawText(const TfcxRect& ARect, const std::string& AText, const TfcxFont& AFont,
                TColor AColor, rtl::TAlignment AAlignment) override;
  int TextWidth(const TfcxFont& AFont, const std::string& AText) override;
  int TextHeight(const TfcxFont& AFont, const std::string& AText) override;
  // AList must be a TfcxQtIconList; another list draws nothing. The icon is rendered at the
  // painter's device pixel ratio, so it stays sharp on high-density screens.
  void DrawIcon(const TfcxIconList& AList, int AIndex, int AX, int AY, int AScale) override;

 private:
  // The Qt font of AFont; the last one asked for is kept, as cells mostly repeat their font.
  const QFont& FontOf(const TfcxFont& AFont);

  struct TFontKey {
    std::string Name;
    int Height;
    TFontStyles Style;
    TFontPitch Pitch;
  };

  QPainter& FPainter;
  std::optional<TFontKey> FFontKey;
  QFont FFont;
};
