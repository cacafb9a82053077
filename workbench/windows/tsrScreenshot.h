// Paints a window into an image without a display (the offscreen platform serves), for the
// program's smoke mode and the GUI tests.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// Lays AWindow out at its size and paints it.
QImage PaintWindow(QWidget& AWindow);
// Whether AImage holds at least AColours different colours: a window that painted nothing, or text
// drawn without a font, shows fewer.
bool ImageHasColours(const QImage& AImage, int AColours);
// Paints AWindow into APath as PNG; false when it painted (almost) nothing or the file could not be
// written.
bool SaveScreenshot(QWidget& AWindow, const QString& APath);
