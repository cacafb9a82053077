#include "controls/export/fcxSlicePrintPreview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>

#include "tests/controls/export/fcxExportBigSlice.h"
#include "tests/controls/support/fcxImageProbe.h"
#include "tests/controls/support/fcxSalesTestSlice.h"

namespace {

TEST(fcxSlicePrintPreviewTest, ThePreviewShowsThePagesOfTheLayout) {
  TfcxExportBigSlice LBig;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LBig.Slice());
  TfcxSlicePrintPreviewDialog LDialog(T, {QStringLiteral("Amounts"), QFont("DejaVu Sans", 8)});
  LDialog.show();
  LDialog.Preview().updatePreview();
  EXPECT_GT(LDialog.PageCount(), 4);
  EXPECT_EQ(LDialog.PageCount(), LDialog.Layout().PageCount());
  // Portrait pages hold more rows and fewer columns: the layout follows the printer.
  const int LLandscape = LDialog.PageCount();
  LDialog.Preview().setPortraitOrientation();
  LDialog.Preview().updatePreview();
  EXPECT_EQ(LDialog.PageCount(), LDialog.Layout().PageCount());
  EXPECT_NE(LDialog.PageCount(), LLandscape);
  LDialog.Preview().setLandscapeOrientation();
  LDialog.Preview().fitInView();
  QTest::qWait(50);
  ASSERT_TRUE(LDialog.grab().save("/tmp/export-preview-dialog.png"));
}

// A page rendered as the printer gets it: known texts at the cells' places.
TEST(fcxSlicePrintPreviewTest, APageRendersItsCellsWhereTheLayoutPutsThem) {
  TfcxSalesTestSlice LFixture;
  const TfcxSliceTable T = TfcxSliceTable::FromSlice(LFixture.Slice());
  TfcxSlicePrintPreviewDialog LDialog(T, {QStringLiteral("Sales"), QFont("DejaVu Sans", 8)});
  LDialog.Preview().updatePreview();
  ASSERT_EQ(LDialog.PageCount(), 1);
  // The same layout on an image of a landscape page at 96 dpi.
  QImage LPage(1123, 794, QImage::Format_RGB32);
  LPage.setDotsPerMeterX(3780);
  LPage.setDotsPerMeterY(3780);
  LPage.fill(Qt::white);
  TfcxSlicePrintLayout LLayout(T, {QStringLiteral("Sales"), QFont("DejaVu Sans", 8)});
  LLayout.Layout(LPage, QRectF(40, 40, 1043, 714));
  {
    QPainter LPainter(&LPage);
    LLayout.PaintPage(LPainter, 0);
  }
  ASSERT_TRUE(LPage.save("/tmp/export-preview-page.png"));
  auto Dark = [&](const QRectF& ARect) {
    return fcxDarkPixels(LPage, ARect.toRect().adjusted(2, 2, -2, -2), 110);
  };
  auto Fill = [&](const QRectF& ARect) { return LPage.pixel(ARect.toRect().topLeft() + QPoint(3, 2)); };
  // The grand-total header (bold text on the header fill), a value, an empty cell, white body.
  const QRectF LGrand = LLayout.CellRect(0, 0, 2);
  EXPECT_GT(Dark(LGrand), 20);
  EXPECT_EQ(Fill(LGrand), QColor(0xEE, 0xF1, 0xF5).rgb());
  EXPECT_GT(Dark(LLayout.CellRect(0, 2, 2)), 5);   // 16
  EXPECT_EQ(Dark(LLayout.CellRect(0, 3, 4)), 0);   // east in 2023: nothing
  EXPECT_EQ(Fill(LLayout.CellRect(0, 3, 4)), QColor(Qt::white).rgb());
  EXPECT_TRUE(LLayout.CellRect(1, 0, 0).isEmpty());
}

}  // namespace
