// The views' image list of highlight icons: the numbered SVG icons of the icon sets, built into
// the program as Qt resources and rendered at any size. One shared list serves every view.
#pragma once

#include <QPixmap>

#include "slice_engine/highlight/fcxCanvas.h"

class TfcxQtIconList : public TfcxIconList {
 public:
  // The shared list of every highlight icon, 16 x 16 at scale 100.
  static const TfcxQtIconList& HighlightIcons();

  int Count() const override;
  int Width() const override;
  int Height() const override;
  // Icon AIndex rendered at ASize x ASize device pixels; a null pixmap when AIndex is outside
  // 0 .. Count-1.
  QPixmap Pixmap(int AIndex, int ASize) const;
};
