/*
 * Checks the list of highlight icons by looking at the pixmaps it hands out. An index and a size
 * go into Pixmap(); the tests then judge the result by its share of opaque pixels, by its centre
 * pixel, by being null or by its cache key. The list comes from HighlightIcons() by const
 * reference, so a rendering kept in one call can be met again in the next.
 */
#include "controls/paint/fcxQtIconList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "slice_engine/highlight/fcxHighlightIconSets.h"
#include "tests/controls/support/fcxImageProbe.h"

namespace {

// The share of the pixmap's pixels that are not transparent.
double Coverage(const QPixmap& APixmap) {
  const QImage LImage = APixmap.toImage();
  // Alpha runs to 255; pixels at 32 or below, such as faint smoothed edges, do not count as drawn.
  const int LOpaque = fcxCountPixels(LImage, [](const QColor& C) { return C.alpha() > 32; });
  // An image without pixels would give 0.0 / 0 here, so the caller asserts the size first.
  return static_cast<double>(LOpaque) / (LImage.width() * LImage.height());
}

TEST(QtIconListTest, EveryIconRendersAtSixteenAndThirtyTwoPixels) {
  const TfcxQtIconList& LList = TfcxQtIconList::HighlightIcons();
  ASSERT_EQ(LList.Count(), fcxHighlightIconCount);
  EXPECT_EQ(LList.Width(), 16);
  EXPECT_EQ(LList.Height(), 16);
  for (int I = 0; I < LList.Count(); ++I)
    for (const int LSize : {16, 32}) {
      const QPixmap LPixmap = LList.Pixmap(I, LSize);
      ASSERT_EQ(LPixmap.size(), QSize(LSize, LSize)) << I;
      // More than 0.04 means at least 11 of 256 pixels at size 16, and 41 of 1024 at size 32.
      EXPECT_GT(Coverage(LPixmap), 0.04) << "icon " << I << " at " << LSize;
    }
}

// A sheet of every icon at 16 and 32 pixels, to look at.
TEST(QtIconListTest, SheetOfEveryIcon) {
  const TfcxQtIconList& LList = TfcxQtIconList::HighlightIcons();
  // 13 columns and 4 rows hold 52 icons; icon 14 lands in column 1, row 1, at (40, 60).
  QImage LSheet(13 * 40, 4 * 60, QImage::Format_ARGB32);
  // A new QImage has uninitialised pixels, so the background must be filled before painting.
  LSheet.fill(Qt::white);
  QPainter LPainter(&LSheet);
  for (int I = 0; I < LList.Count(); ++I) {
    const int X = (I % 13) * 40, Y = (I / 13) * 60;
    LPainter.drawPixmap(X + 4, Y + 4, LList.Pixmap(I, 16));
    LPainter.drawPixmap(X + 4, Y + 24, LList.Pixmap(I, 32));
  }
  LPainter.end();
  EXPECT_TRUE(LSheet.save(QDir::temp().filePath("paint-icons-sheet.png")));
}

TEST(QtIconListTest, IconsAreNumberedByTheirFileNames) {
  const TfcxQtIconList& LList = TfcxQtIconList::HighlightIcons();
  // 0 is a green arrow, 1 a red one, 13 a black circle.
  auto LCentre = [&](int AIndex) { return LList.Pixmap(AIndex, 32).toImage().pixelColor(16, 16); };
  EXPECT_GT(LCentre(0).green(), 2 * LCentre(0).red());
  EXPECT_GT(LCentre(1).red(), 2 * LCentre(1).green());
  EXPECT_LT(LCentre(13).lightness(), 60);
}

TEST(QtIconListTest, AnIconOutsideTheListOrWithoutSizeIsNull) {
  const TfcxQtIconList& LList = TfcxQtIconList::HighlightIcons();
  EXPECT_TRUE(LList.Pixmap(-1, 16).isNull());
  // The count itself is the first index past the end.
  EXPECT_TRUE(LList.Pixmap(fcxHighlightIconCount, 16).isNull());
  EXPECT_TRUE(LList.Pixmap(0, 0).isNull());
}

TEST(QtIconListTest, ASizeRenderedOnceIsKept) {
  const TfcxQtIconList& LList = TfcxQtIconList::HighlightIcons();
  // Equal cache keys mean that both calls returned the same pixmap content, not two renderings.
  EXPECT_EQ(LList.Pixmap(5, 24).cacheKey(), LList.Pixmap(5, 24).cacheKey());
  EXPECT_NE(LList.Pixmap(5, 24).cacheKey(), LList.Pixmap(5, 48).cacheKey());
}

}  // namespace
