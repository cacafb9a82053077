// The engine's drawing surface on a QPainter: what highlight rules and cell styles draw through
// TfcxCanvas lands on the painter the view paints with. The canvas borrows the painter, which
// must outlive it; it leaves the painter's pen, brush and font as it found them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>

#include "slice_engine/highlight/fcxCanvas.h"
#include "slice_engine/highlight/fcxColor.h"
#include "slice_engine/highlight/fcxFont.h"

// The Qt colour of AColor: system colours through the application's palette, plain colours as
// they are; clNone and clDefault give an invalid QColor.
QColor fcxToQColor(TColor AColor);
// The Qt font AFont describes (name, pixel height, styles), at AScale percent.
QFont fcxToQFont(const TfcxFont& AFont, int AScale = 100);

class TfcxQtCanvas : public TfcxCanvas {
 public:
  explicit TfcxQtCanvas(QPainter& APainter);
  TfcxQtCanvas(const TfcxQtCanvas&) = delete;
  TfcxQtCanvas& operator=(const TfcxQtCanvas&) = delete;

  void FillRect(const TfcxRect& ARect, TColor AColor) override;
  void GradientFill(const TfcxRect& ARect, TColor AFromColor, TColor AToColor,
                    TfcxThemeGradientDirection ADirection) override;
  void FrameRect(const TfcxRect& ARect, TColor AColor) override;
  void Line(int AX1, int AY1, int AX2, int AY2, TColor AColor, TfcxPenStyle AStyle) override;
  void DrawText(const TfcxRect& ARect, const std::string& AText, const TfcxFont& AFont,
                TColor AColor, rtl::TAlignment AAlignment) override;
  int TextWidth(const TfcxFont& AFont, const std::string& AText) override;
  int TextHeight(const TfcxFont& AFont, const std::string& AText) override;
  // AList must be a TfcxQtIconList; another list draws nothing.
  void DrawIcon(const TfcxIconList& AList, int AIndex, int AX, int AY, int AScale) override;

 private:
  QPainter& FPainter;
};
