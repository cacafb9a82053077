// The live sample of a highlight rule: the rule's own DrawExample on the Qt canvas, redrawn
// whenever the editor asks.
#pragma once

#include <QFrame>
#include <QImage>

class TfcxGraphicHighlight;

// The rule's sample on an image of ASize, over the window colour.
QImage fcxHighlightExampleImage(TfcxGraphicHighlight& ARule, QSize ASize);

class TfcxHighlightPreview : public QFrame {
 public:
  explicit TfcxHighlightPreview(QWidget* AParent = nullptr);
  // The rule to show (not owned); nullptr shows nothing.
  void SetRule(TfcxGraphicHighlight* ARule);

  QSize sizeHint() const override { return {220, 44}; }

 protected:
  void paintEvent(QPaintEvent* AEvent) override;

 private:
  TfcxGraphicHighlight* FRule = nullptr;
};
