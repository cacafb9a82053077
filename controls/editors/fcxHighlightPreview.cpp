/*
 * Draws a rule's sample through TfcxQtCanvas, either once into an image or in a widget at each
 * paint.
 */
#include "controls/editors/fcxHighlightPreview.h"

#include <QPainter>

#include "controls/paint/fcxQtCanvas.h"
#include "slice_engine/highlight/fcxGraphicHighlight.h"

QImage fcxHighlightExampleImage(TfcxGraphicHighlight& ARule, QSize ASize) {
  QImage LImage(ASize, QImage::Format_ARGB32_Premultiplied);
  LImage.fill(fcxToQColor(clWindow));
  QPainter LPainter(&LImage);
  TfcxQtCanvas LCanvas(LPainter);
  ARule.DrawExample(LCanvas, {0, 0, ASize.width(), ASize.height()});
  return LImage;
}

TfcxHighlightPreview::TfcxHighlightPreview(QWidget* AParent) : QFrame(AParent) {
  setFrameShape(QFrame::StyledPanel);
  setMinimumSize(120, 32);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TfcxHighlightPreview::SetRule(TfcxGraphicHighlight* ARule) {
  FRule = ARule;
  update();
}

void TfcxHighlightPreview::paintEvent(QPaintEvent* AEvent) {
  QFrame::paintEvent(AEvent);
  if (FRule == nullptr) return;
  QPainter LPainter(this);
  TfcxQtCanvas LCanvas(LPainter);
  const QRect LRect = contentsRect().adjusted(2, 2, -2, -2);
  // QRect::right() and bottom() name the last pixel inside, while DrawExample is given the edge
  // after it, as in the image above. Contents 120 wide from 0 shrink to 2..117 and are passed as 2
  // and 118.
  FRule->DrawExample(LCanvas, {LRect.left(), LRect.top(), LRect.right() + 1, LRect.bottom() + 1});
}
