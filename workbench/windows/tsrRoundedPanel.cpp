/*
 * Rounds a panel by masking the widget itself, so the cut corners neither show nor take mouse
 * clicks.
 */
#include "workbench/windows/tsrRoundedPanel.h"

#include <QPainterPath>
#include <QRegion>

void SetRoundedPanel(QWidget* APanel, int ACornerSize) {
  if (APanel == nullptr) return;
  QPainterPath path;
  // Qt's radii are half the corner's extent.
  path.addRoundedRect(QRectF(APanel->rect()), ACornerSize / 2.0, ACornerSize / 2.0);
  APanel->setMask(QRegion(path.toFillPolygon().toPolygon()));
  APanel->update();
}
