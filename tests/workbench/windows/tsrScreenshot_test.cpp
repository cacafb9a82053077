/*
 * Checks that SaveScreenshot writes no file for a blank window and returns false for a folder that
 * does not exist, and that ImageHasColours asks for at least the given number of colours.
 */
#include "workbench/windows/tsrScreenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

namespace {

TEST(tsrScreenshot, BlankWindowsAreNotSaved) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QWidget blank;
  blank.resize(200, 100);
  EXPECT_FALSE(SaveScreenshot(blank, dir.filePath("blank.png")));
  EXPECT_FALSE(QFile::exists(dir.filePath("blank.png")));

  QLabel text("Some text");
  text.resize(200, 100);
  ASSERT_TRUE(SaveScreenshot(text, dir.filePath("text.png")));
  const QImage back(dir.filePath("text.png"));
  EXPECT_EQ(back.size(), text.size() * text.devicePixelRatio());
  EXPECT_FALSE(SaveScreenshot(text, dir.filePath("missing/folder/x.png")));
}

TEST(tsrScreenshot, ColoursAreCounted) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  EXPECT_TRUE(ImageHasColours(image, 1));
  EXPECT_FALSE(ImageHasColours(image, 2));
  // One black pixel in the last of the 16 places must be enough to count as a second colour.
  image.setPixel(3, 3, qRgb(0, 0, 0));
  EXPECT_TRUE(ImageHasColours(image, 2));
}

}  // namespace
