/*
 * Checks the painted sample of the slice grid styles and the dialog that edits them. The sample is
 * drawn into an image, and its pixels and hit test are compared with the rectangles reported for
 * each style. The dialog tests change a copy of the styles through the style list, the editor's
 * controls, the reset button and the parent font box. They then check that the source styles
 * change once on accept and not at all on reject.
 */
#include "controls/editors/fcxSliceGridStylesDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "controls/editors/fcxColorButton.h"
#include "controls/editors/fcxSliceGridStylesSample.h"
#include "controls/editors/fcxThemeStyleEditor.h"
#include "controls/paint/fcxQtCanvas.h"
#include "tests/controls/support/fcxImageProbe.h"

namespace {

// Brings a style's colour into the type that QImage returns, so the two can be compared exactly.
QColor ColorOf(TColor AColor) { return fcxToQColor(AColor); }

// A pixel of the cell's background: its top left corner inside the grid lines, away from the
// text, which sits in the vertical middle.
QPoint BackgroundProbe(const TfcxRect& ARect) { return {ARect.Left + 2, ARect.Top + 2}; }

TEST(SliceGridStylesSampleTest, EachStyleFillsItsCellsAndTheTextsShow) {
  TfcxSliceGridStyles LStyles;
  // The probes below expect the plain fill colour, and a gradient would blend it with a second
  // colour. These two styles are therefore set to plain fills first.
  LStyles.HeaderCells().SetGradientDirection(tgdNone);
  LStyles.FieldButtons().SetGradientDirection(tgdNone);
  const TfcxRect LBounds{0, 0, 400, 176};
  QImage LImage(400, 176, QImage::Format_ARGB32);
  {
    // The painter has its own block so that it has finished with the image before the image is
    // saved and read.
    QPainter LPainter(&LImage);
    TfcxQtCanvas LCanvas(LPainter);
    fcxDrawSliceGridSample(LCanvas, LStyles, LBounds);
  }
  LImage.save(QDir::temp().filePath("paint-grid-sample.png"));
  // The kinds are made by casting 0 up to the count, so the enum must start at 0 and have no gaps.
  for (int I = 0; I < fcxSliceGridStyleCount; ++I) {
    const auto LKind = static_cast<TfcxSliceGridStyleKind>(I);
    SCOPED_TRACE(TfcxSliceGridStyles::Name(LKind).data());
    const TfcxRect LRect = fcxSliceGridSampleRect(LBounds, LKind);
    // Stops the test if a rectangle is too narrow for a probe a few pixels inside its edge to be
    // meaningful.
    ASSERT_GT(LRect.Width(), 10);
    // The header area shows around its buttons: probe its top right corner.
    const QPoint P = LKind == gsHeaderArea ? QPoint(LRect.Right - 3, LRect.Top + 1)
                                           : BackgroundProbe(LRect);
    EXPECT_EQ(LImage.pixelColor(P), ColorOf(LStyles.Items(LKind).FillColor()));
    // The pixel just read is mapped back to its style, so drawing and hit testing must agree on
    // where each style lies.
    EXPECT_EQ(fcxSliceGridSampleKindAt(LBounds, P.x(), P.y()), LKind);
  }
  // The caption's text is written in the caption's text colour, at its left.
  const TfcxRect LCaption = fcxSliceGridSampleRect(LBounds, gsCaptionArea);
  // Counts dark pixels in the left 120 pixels of the caption. This tells text from background only
  // while the caption's fill has a lightness of 120 or more.
  const int LText =
      fcxCountPixels(LImage, QRect(LCaption.Left, LCaption.Top, 120, LCaption.Bottom - LCaption.Top),
                     [](const QColor& C) { return C.lightness() < 120; });
  EXPECT_GT(LText, 40);
  // With x = 500 the point lies outside the 400 wide bounds, and the hit test gives an empty
  // result there.
  EXPECT_FALSE(fcxSliceGridSampleKindAt(LBounds, 500, 10));
}

class SliceGridStylesDialogTest : public ::testing::Test {
 protected:
  SliceGridStylesDialogTest() {
    FStyles.OnChange = [this](TfcxSliceGridStyles*) { ++FChanges; };
  }
  TfcxSliceGridStyles FStyles;
  // Default styles that no test changes: the reference for "nothing edited" and for what the reset
  // button brings back.
  const TfcxSliceGridStyles FOriginal;
  int FChanges = 0;
};

TEST_F(SliceGridStylesDialogTest, EditsStayInTheCopyUntilOk) {
  TfcxSliceGridStylesDialog LDialog(FStyles);
  // The row is the enum value of the kind, so the list must show the styles in the order of the
  // enum.
  LDialog.StyleList()->setCurrentRow(gsTotalCells);
  // Compares addresses: the editor works directly on the style inside the dialog's copy, not on a
  // further copy of its own.
  EXPECT_EQ(LDialog.Editor()->Style(), &LDialog.Styles().Items(gsTotalCells));
  LDialog.Editor()->FillButton()->ChooseColor(clYellow);
  LDialog.Editor()->GradientCombo()->setCurrentIndex(tgdCorner2);
  LDialog.Editor()->GradientButton()->ChooseColor(clRed);
  LDialog.Editor()->TextButton()->ChooseColor(clNavy);
  LDialog.Editor()->ItalicCheck()->click();
  LDialog.Editor()->FontSizeSpin()->setValue(12);
  EXPECT_TRUE(FStyles.IsEqual(FOriginal));
  EXPECT_EQ(FChanges, 0);
  LDialog.accept();
  EXPECT_EQ(LDialog.result(), QDialog::Accepted);
  const TfcxCustomThemeStyle& LTotals = FStyles.TotalCells();
  EXPECT_EQ(LTotals.FillColor(), clYellow);
  EXPECT_EQ(LTotals.GradientDirection(), tgdCorner2);
  EXPECT_EQ(LTotals.GradientColor(), clRed);
  EXPECT_EQ(LTotals.TextColor(), clNavy);
  EXPECT_TRUE(LTotals.Font().Style().Contains(fsItalic));
  // Nothing above touches bold. It comes from the default totals style and must survive the edits
  // of italic and size.
  EXPECT_TRUE(LTotals.Font().Style().Contains(fsBold));
  EXPECT_EQ(LTotals.Font().Size(), 12);
  EXPECT_FALSE(FStyles.ParentFont()) << "a font set by hand";
  EXPECT_EQ(FChanges, 1);
}

TEST_F(SliceGridStylesDialogTest, CancelLeavesTheStylesEqual) {
  FStyles.DataCells().SetFillColor(clSilver);
  // The line above already notified the handler, so the count starts again and covers the dialog
  // alone.
  FChanges = 0;
  TfcxSliceGridStylesDialog LDialog(FStyles);
  LDialog.StyleList()->setCurrentRow(gsDataCells);
  EXPECT_EQ(LDialog.Editor()->FillButton()->Color(), clSilver);
  LDialog.Editor()->FillButton()->ChooseColor(clLime);
  LDialog.ResetButton()->click();
  // Reset goes back to the default styles, not to the silver the dialog was opened with, and the
  // editor's button follows without a new choice in the list.
  EXPECT_EQ(LDialog.Styles().DataCells().FillColor(), FOriginal.Items(gsDataCells).FillColor());
  EXPECT_EQ(LDialog.Editor()->FillButton()->Color(), FOriginal.Items(gsDataCells).FillColor());
  LDialog.reject();
  EXPECT_EQ(LDialog.result(), QDialog::Rejected);
  EXPECT_EQ(FStyles.DataCells().FillColor(), clSilver);
  EXPECT_EQ(FChanges, 0);
}

TEST_F(SliceGridStylesDialogTest, ThePreviewShowsTheEditedStylesAndAClickChoosesOne) {
  TfcxSliceGridStylesDialog LDialog(FStyles);
  LDialog.show();
  LDialog.StyleList()->setCurrentRow(gsGrandTotalCells);
  LDialog.Editor()->FillButton()->ChooseColor(fcxRGB(255, 230, 153));
  QWidget* LPreview = LDialog.Preview();
  const QImage LImage = LPreview->grab().toImage();
  LDialog.grab().save(QDir::temp().filePath("paint-grid-styles-dialog.png"));
  const TfcxRect LBounds{0, 0, LPreview->width(), LPreview->height()};
  const TfcxRect LGrand = fcxSliceGridSampleRect(LBounds, gsGrandTotalCells);
  // A grabbed image can hold several device pixels per logical pixel. At a ratio of 2, for
  // example, a probe at (10, 20) must read the image at (20, 40).
  const qreal LRatio = LImage.devicePixelRatio();
  EXPECT_EQ(LImage.pixelColor(BackgroundProbe(LGrand) * LRatio), QColor(255, 230, 153));

  const TfcxRect LActive = fcxSliceGridSampleRect(LBounds, gsActiveCell);
  QTest::mouseClick(LPreview, Qt::LeftButton, {}, QPoint(LActive.Left + 5, LActive.Top + 5));
  EXPECT_EQ(LDialog.CurrentKind(), gsActiveCell);
  EXPECT_EQ(LDialog.Editor()->Style(), &LDialog.Styles().Items(gsActiveCell));
}

TEST_F(SliceGridStylesDialogTest, TheGridsFontFollowsTheParentFontChoice) {
  TfcxFont LGridFont;
  LGridFont.SetName("DejaVu Serif");
  LGridFont.SetHeight(-13);
  // The parent font is turned off before the control's font is given, so the source styles keep
  // their own font until the dialog is accepted.
  FStyles.SetParentFont(false);
  FStyles.SetControlFont(&LGridFont);
  FChanges = 0;
  TfcxSliceGridStylesDialog LDialog(FStyles);
  EXPECT_FALSE(LDialog.ParentFontCheck()->isChecked());
  LDialog.ParentFontCheck()->click();
  EXPECT_EQ(LDialog.Styles().DataCells().Font().Name(), "DejaVu Serif");
  EXPECT_NE(FStyles.DataCells().Font().Name(), "DejaVu Serif");
  LDialog.accept();
  EXPECT_TRUE(FStyles.ParentFont());
  // The name was checked on the data cells and the height is checked on the header cells, so the
  // font must reach more than one style.
  EXPECT_EQ(FStyles.HeaderCells().Font().Height(), -13);
  EXPECT_EQ(FChanges, 1);
}

}  // namespace
