/*
 * Shows a window, grabs it as an image and saves that image only if it holds at least three
 * colours.
 */
#include "workbench/windows/tsrScreenshot.h"

#include <QApplication>
#include <QSet>

QImage PaintWindow(QWidget& AWindow) {
  AWindow.show();
  // Handles the events that showing has queued, so that the window is laid out before it is
  // grabbed.
  QApplication::processEvents();
  return AWindow.grab().toImage();
}

bool ImageHasColours(const QImage& AImage, int AColours) {
  QSet<QRgb> seen;
  for (int y = 0; y < AImage.height(); ++y) {
    for (int x = 0; x < AImage.width(); ++x) {
      seen.insert(AImage.pixel(x, y));
      // Stops at the first pixel that completes the count; an image without pixels falls through
      // to false.
      if (seen.size() >= AColours) return true;
    }
  }
  return false;
}

bool SaveScreenshot(QWidget& AWindow, const QString& APath) {
  const QImage image = PaintWindow(AWindow);
  return ImageHasColours(image, 3) && image.save(APath, "PNG");
}
