// The views' image list of highlight icons: the numbered SVG icons of the icon sets, built into
// the program as Qt resources and rendered at any size. One shared list serves every view; it
// lives on the GUI thread, like the pixmaps it makes.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

#include "slice_engine/highlight/fcxCanvas.h"

class QSvgRenderer;

class TfcxQtIconList : public TfcxIconList {
 public:
  // The shared list of every highlight icon, 16 x 16 at scale 100.
  static const TfcxQtIconList& HighlightIcons();

  TfcxQtIconList(const TfcxQtIconList&) = delete;
  TfcxQtIconList& operator=(const TfcxQtIconList&) = delete;
  ~TfcxQtIconList() override;

  int Count() const override;
  int Width() const override;
  int Height() const override;
  // Icon AIndex rendered at ASize x ASize device pixels, kept for the next request of that size;
  // a null pixmap when AIndex is outside 0 .. Count-1 or ASize is not positive.
  QPixmap Pixmap(int AIndex, int ASize) const;

 private:
  TfcxQtIconList();

  // The resource path of each icon, at the index its file name's number gives.
  std::vector<QString> FFiles;
  mutable std::vector<std::unique_ptr<QSvgRenderer>> FRenderers;
  mutable QHash<quint64, QPixmap> FPixmaps;
};
