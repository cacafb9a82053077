// Probes of images the tests render offscreen: how many pixels of a rectangle are of a kind.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// The pixels of ARect in AImage whose colour AIs holds for.
template <class TPredicate>
int fcxCountPixels(const QImage& AImage, const QRect& ARect, TPredicate AIs) {
  int LCount = 0;
  for (int Y = ARect.top(); Y <= ARect.bottom(); ++Y)
    for (int X = ARect.left(); X <= ARect.right(); ++X) LCount += AIs(AImage.pixelColor(X, Y));
  return LCount;
}

// The pixels of all of AImage whose colour AIs holds for.
template <class TPredicate>
int fcxCountPixels(const QImage& AImage, TPredicate AIs) {
  return fcxCountPixels(AImage, AImage.rect(), AIs);
}

// The pixels of ARect in AImage darker than grey AGrey (qGray below it): text and lines.
inline int fcxDarkPixels(const QImage& AImage, const QRect& ARect, int AGrey) {
  return fcxCountPixels(AImage, ARect, [AGrey](const QColor& C) { return qGray(C.rgb()) < AGrey; });
}
