/*
 * Finds the numbered SVG resources once, when the shared list is built, and turns them into
 * pixmaps on demand. Pixmap looks in its cache first, then parses the icon's file if no earlier
 * size needed it, renders it and stores the result. These caches are filled from const methods
 * without a lock.
 */
#include "controls/paint/fcxQtIconList.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include "slice_engine/highlight/fcxHighlightIconSets.h"

// The resources live in this static library: the linker keeps them only when they are named.
static void InitHighlightIconResources() { Q_INIT_RESOURCE(fcxHighlightIcons); }

namespace {

const QString CHighlightIconFolder = QStringLiteral(":/tessar/highlight-icons");

}  // namespace

TfcxQtIconList::TfcxQtIconList()
    : FFiles(fcxHighlightIconCount), FRenderers(fcxHighlightIconCount) {
  // Must come before the folder is listed, since an unregistered resource folder looks empty and
  // would leave every path blank.
  InitHighlightIconResources();
  // A file's number is the prefix of its name ("07-arrow-right-grey.svg" is icon 7).
  const QStringList LNames = QDir(CHighlightIconFolder).entryList({QStringLiteral("*.svg")}, QDir::Files);
  for (const QString& LName : LNames) {
    bool LOk = false;
    const int LIndex = LName.section(QLatin1Char('-'), 0, 0).toInt(&LOk);
    // Names without a leading number or with one out of range are passed over; a number with no
    // file keeps an empty path.
    if (LOk && LIndex >= 0 && LIndex < fcxHighlightIconCount)
      FFiles[LIndex] = CHighlightIconFolder + QLatin1Char('/') + LName;
  }
}

TfcxQtIconList::~TfcxQtIconList() = default;

const TfcxQtIconList& TfcxQtIconList::HighlightIcons() {
  static const TfcxQtIconList LList;
  return LList;
}

int TfcxQtIconList::Count() const { return static_cast<int>(FFiles.size()); }
int TfcxQtIconList::Width() const { return fcxHighlightIconSize; }
int TfcxQtIconList::Height() const { return fcxHighlightIconSize; }

QPixmap TfcxQtIconList::Pixmap(int AIndex, int ASize) const {
  if (AIndex < 0 || AIndex >= Count() || ASize <= 0) return {};
  // The index fills the upper 32 bits and the size the lower, so no two pairs share a key; the
  // check above has ruled out negative values.
  const quint64 LKey = (static_cast<quint64>(AIndex) << 32) | static_cast<quint32>(ASize);
  if (const auto LFound = FPixmaps.constFind(LKey); LFound != FPixmaps.constEnd())
    return *LFound;
  std::unique_ptr<QSvgRenderer>& LRenderer = FRenderers[AIndex];
  if (!LRenderer) LRenderer = std::make_unique<QSvgRenderer>(FFiles[AIndex]);
  QPixmap LPixmap(ASize, ASize);
  // A new pixmap has undefined contents. This also makes an icon that cannot be loaded a
  // transparent pixmap, which is cached like the others.
  LPixmap.fill(Qt::transparent);
  if (LRenderer->isValid()) {
    // The painter ends with this block, before the pixmap is copied into the cache.
    QPainter LPainter(&LPixmap);
    LPainter.setRenderHint(QPainter::Antialiasing);
    LRenderer->render(&LPainter, QRectF(0, 0, ASize, ASize));
  }
  FPixmaps.insert(LKey, LPixmap);
  return LPixmap;
}
