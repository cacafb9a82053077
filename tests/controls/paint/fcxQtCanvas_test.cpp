/*
 * Checks that drawing calls on the Qt canvas land on the right pixels with the right colours.
 * Tests paint into a small in-memory image filled with one odd colour, end the painter, then probe
 * single pixels or count those that changed. One test sends an engine rule's calls to a recording
 * canvas as well, so the request and the picture can be compared. The last two tests need no
 * image: they check how engine colours and fonts are turned into Qt ones.
 */
#include "controls/paint/fcxQtCanvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <cstdlib>
#include <functional>

#include "controls/paint/fcxQtIconList.h"
#include "slice_engine/highlight/fcxContinuousHighlight.h"
#include "tests/slice_engine/support/fcxRecordingCanvas.h"

namespace {

// No test draws in this colour, so a pixel equal to it counts as untouched. A drawing colour that
// matched it would be invisible to the probes and counts below.
const QColor CBackground(250, 0, 250);
constexpr TColor CRed = fcxRGB(255, 0, 0);
constexpr TColor CBlue = fcxRGB(0, 0, 255);

// Every call goes to the recording canvas and to the Qt canvas, so a test can check that what
// the engine asked for is what landed on the image.
class TTeeCanvas : public TfcxCanvas {
 public:
  // Keeps references only, so both canvases must outlive the tee.
  TTeeCanvas(TfcxCanvas& A, TfcxCanvas& B) : FA(A), FB(B) {}
  void FillRect(const TfcxRect& R, TColor C) override { FA.FillRect(R, C), FB.FillRect(R, C); }
  void GradientFill(const TfcxRect& R, TColor F, TColor T,
                    TfcxThemeGradientDirection D) override {
    FA.GradientFill(R, F, T, D), FB.GradientFill(R, F, T, D);
  }
  void FrameRect(const TfcxRect& R, TColor C) override { FA.FrameRect(R, C), FB.FrameRect(R, C); }
  void Line(int X1, int Y1, int X2, int Y2, TColor C, TfcxPenStyle S) override {
    FA.Line(X1, Y1, X2, Y2, C, S), FB.Line(X1, Y1, X2, Y2, C, S);
  }
  void DrawText(const TfcxRect& R, const std::string& T, const TfcxFont& F, TColor C,
                rtl::TAlignment A) override {
    FA.DrawText(R, T, F, C, A), FB.DrawText(R, T, F, C, A);
  }
  // Measuring has to give one answer, so it comes from the second canvas alone and the first never
  // sees the question. Pass the canvas with real fonts as B.
  int TextWidth(const TfcxFont& F, const std::string& T) override { return FB.TextWidth(F, T); }
  int TextHeight(const TfcxFont& F, const std::string& T) override { return FB.TextHeight(F, T); }
  void DrawIcon(const TfcxIconList& L, int I, int X, int Y, int S) override {
    FA.DrawIcon(L, I, X, Y, S), FB.DrawIcon(L, I, X, Y, S);
  }

 private:
  TfcxCanvas& FA;
  TfcxCanvas& FB;
};

class QtCanvasTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each one starts on a clean image.
  QtCanvasTest() : FImage(200, 120, QImage::Format_ARGB32) { FImage.fill(CBackground); }

  // Runs ADraw on a Qt canvas over the image (the painter ends before the probes).
  void Paint(const std::function<void(TfcxQtCanvas&)>& ADraw) {
    QPainter LPainter(&FImage);
    // Declared after the painter, so it is destroyed before the painter it draws on.
    TfcxQtCanvas LCanvas(LPainter);
    ADraw(LCanvas);
  }
  QColor At(int X, int Y) const { return FImage.pixelColor(X, Y); }
  bool IsBackground(int X, int Y) const { return At(X, Y) == CBackground; }
  // The painted pixels in ARect, or outside it.
  int Painted(const QRect& ARect, bool AInside) const {
    // Scans the whole image, not just ARect, so stray pixels far away are found too. QRect takes
    // width and height while the canvas rectangles take right and bottom: QRect(10, 10, 30, 20)
    // covers the same pixels as {10, 10, 40, 30}.
    int LCount = 0;
    for (int Y = 0; Y < FImage.height(); ++Y)
      for (int X = 0; X < FImage.width(); ++X)
        if (ARect.contains(X, Y) == AInside && !IsBackground(X, Y)) ++LCount;
    return LCount;
  }
  // For looking at by eye; the result of the save is dropped, so a temp directory that can't be
  // written fails no test.
  void Save(const char* AName) const { FImage.save(QDir::temp().filePath(AName)); }

  QImage FImage;
};

::testing::AssertionResult Near(const QColor& AActual, const QColor& AExpected, int ATolerance) {
  // Each channel is judged by itself and alpha is left out. With a tolerance of 8, a red of 247
  // still passes for 255.
  if (std::abs(AActual.red() - AExpected.red()) <= ATolerance &&
      std::abs(AActual.green() - AExpected.green()) <= ATolerance &&
      std::abs(AActual.blue() - AExpected.blue()) <= ATolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << AActual.name().toStdString() << " is not near "
                                       << AExpected.name().toStdString();
}

TEST_F(QtCanvasTest, FillsCoverTheRectangleWithoutItsRightAndBottomEdges) {
  Paint([](TfcxQtCanvas& C) {
    C.FillRect({10, 10, 40, 30}, CRed);
    C.FillRect({50, 10, 80, 30}, clNone);
    // Left equals right: a rectangle of no width.
    C.FillRect({90, 10, 90, 30}, CRed);
  });
  EXPECT_EQ(At(10, 10), QColor(255, 0, 0));
  EXPECT_EQ(At(39, 29), QColor(255, 0, 0));
  EXPECT_TRUE(IsBackground(40, 20));
  EXPECT_TRUE(IsBackground(20, 30));
  EXPECT_TRUE(IsBackground(9, 9));
  EXPECT_EQ(Painted(QRect(10, 10, 30, 20), false), 0) << "clNone and empty fills paint nothing";
}

// Where each gradient kind shows its two colours on a 100 x 60 rectangle at (10, 10).
struct TGradientCase {
  TfcxThemeGradientDirection Direction;
  const char* From;  // probes that show the from colour: l(eft)t(op), rt, lb, rb, c(entre)
  const char* To;
};

// The centre kinds run from the middle outwards, so their from colour is probed at "c" and their
// to colour at corners.
const TGradientCase CGradientCases[] = {
    {tgdHorizontal, "lt lb", "rt rb"},        {tgdVertical, "lt rt", "lb rb"},
    {tgdHorizontalCenter, "c", "lt rt lb rb"}, {tgdVerticalCenter, "c", "lt rt lb rb"},
    {tgdDiagonal1, "lt", "rb"},                {tgdDiagonal2, "rt", "lb"},
    {tgdDiagonal1Center, "c", "lt rb"},        {tgdDiagonal2Center, "c", "rt lb"},
    {tgdCorner1, "lt", "rb"},                  {tgdCorner2, "rt", "lb"},
    {tgdCorner3, "rb", "lt"},                  {tgdCorner4, "lb", "rt"},
    {tgdCenter, "c", "lt rt lb rb"},
};

// The right and bottom edges, 110 and 70, are exclusive, so the last painted pixels are 109 and
// 69. A name that is no corner gives the centre: the exact middle (60, 40) falls between pixels,
// and (59, 39) is one of the four around it.
QPoint GradientProbe(const std::string& AName) {
  if (AName == "lt") return {10, 10};
  if (AName == "rt") return {109, 10};
  if (AName == "lb") return {10, 69};
  if (AName == "rb") return {109, 69};
  return {59, 39};
}

TEST_F(QtCanvasTest, EachGradientKindPutsItsColoursWhereItsNameSays) {
  for (const TGradientCase& LCase : CGradientCases) {
    const char* LName = TfcxEnumNames<TfcxThemeGradientDirection>::Name(LCase.Direction).data();
    SCOPED_TRACE(LName);
    // The cases share one image; without this a kind that painted nothing would be judged by the
    // pixels of the case before it.
    FImage.fill(CBackground);
    Paint([&](TfcxQtCanvas& C) { C.GradientFill({10, 10, 110, 70}, CRed, CBlue, LCase.Direction); });
    if (LCase.Direction == tgdCenter) Save("paint-gradient-center.png");
    for (const auto& [LProbes, LColor] : {std::pair{LCase.From, QColor(255, 0, 0)},
                                          std::pair{LCase.To, QColor(0, 0, 255)}}) {
      std::string LList = LProbes;
      // Names are two letters and a space, hence steps of 3: "lt rt lb rb" is read at 0, 3, 6 and
      // 9. For "c" substr stops at the end of the string and gives "c".
      for (size_t LPos = 0; LPos < LList.size(); LPos += 3) {
        const QPoint P = GradientProbe(LList.substr(LPos, 2));
        // The outermost pixels need not be pure: a linear blend over 60 rows moves a channel by
        // about 4 per row.
        EXPECT_TRUE(Near(At(P.x(), P.y()), LColor, 8)) << LList.substr(LPos, 2);
      }
    }
    // The colours mix in between: a gradient, not two blocks.
    int LMixed = 0;
    for (int X = 10; X < 110; ++X)
      for (int Y = 10; Y < 70; ++Y)
        if (At(X, Y).red() > 60 && At(X, Y).blue() > 60) ++LMixed;
    // A tenth of the 100 x 60 = 6000 pixels. Pure red and pure blue each have a zero channel, so
    // two plain blocks would count none.
    EXPECT_GT(LMixed, 600);
    EXPECT_EQ(Painted(QRect(10, 10, 100, 60), false), 0);
  }
}

TEST_F(QtCanvasTest, GradientsWithoutRoomOrColourFillPlainly) {
  Paint([](TfcxQtCanvas& C) {
    // One pixel wide: no room for a blend, so the from colour fills it.
    C.GradientFill({10, 10, 11, 40}, CRed, CBlue, tgdHorizontal);
    // With one colour missing the other fills the whole rectangle, which is why both opposite
    // corners are probed below.
    C.GradientFill({20, 10, 60, 40}, clNone, CBlue, tgdVertical);
    C.GradientFill({70, 10, 110, 40}, CRed, CBlue, tgdNone);
    C.GradientFill({120, 10, 160, 40}, clNone, clNone, tgdCenter);
  });
  EXPECT_EQ(At(10, 39), QColor(255, 0, 0));
  EXPECT_EQ(At(20, 10), QColor(0, 0, 255));
  EXPECT_EQ(At(59, 39), QColor(0, 0, 255));
  EXPECT_EQ(At(109, 39), QColor(255, 0, 0));
  EXPECT_TRUE(IsBackground(140, 20));
}

TEST_F(QtCanvasTest, FramesAndLinesDrawSinglePixelsAndLeaveTheEndPointOut) {
  Paint([](TfcxQtCanvas& C) {
    C.FrameRect({20, 20, 60, 50}, CRed);
    C.Line(10, 5, 50, 5, CBlue, psSolid);
    C.Line(5, 10, 5, 60, CBlue, psSolid);
    C.Line(10, 100, 190, 100, CBlue, psDash);
  });
  for (const QPoint& P : {QPoint(20, 20), QPoint(59, 20), QPoint(20, 49), QPoint(59, 49),
                          QPoint(40, 20), QPoint(59, 35)})
    EXPECT_EQ(At(P.x(), P.y()), QColor(255, 0, 0)) << P.x() << "," << P.y();
  // Just inside the corner: the frame is one pixel thick and its inside is not filled.
  EXPECT_TRUE(IsBackground(21, 21));
  EXPECT_TRUE(IsBackground(60, 50));
  EXPECT_EQ(At(10, 5), QColor(0, 0, 255));
  EXPECT_EQ(At(49, 5), QColor(0, 0, 255));
  EXPECT_TRUE(IsBackground(50, 5));
  // The rows beside the line stay clean, so it is neither thicker than a pixel nor smeared by
  // antialiasing.
  EXPECT_TRUE(IsBackground(10, 4));
  EXPECT_TRUE(IsBackground(10, 6));
  EXPECT_EQ(At(5, 59), QColor(0, 0, 255));
  EXPECT_TRUE(IsBackground(5, 60));
  int LOn = 0, LOff = 0;
  // Counts drawn and blank pixels over the 180 of the dashed line; the bounds ask for plenty of
  // both without fixing the dash pattern.
  for (int X = 10; X < 190; ++X) (IsBackground(X, 100) ? LOff : LOn)++;
  EXPECT_GT(LOn, 40);
  EXPECT_GT(LOff, 40);
  EXPECT_TRUE(IsBackground(190, 100));
  EXPECT_EQ(Painted(QRect(0, 99, 200, 1), true) + Painted(QRect(0, 101, 200, 1), true), 0);
}

// The columns of the rectangle that text was painted in.
std::pair<int, int> TextColumns(const QImage& AImage, const QRect& ARect) {
  // Both stay -1 when the rectangle holds no ink. Columns are walked from left to right, so the
  // first hit is the leftmost one and the last hit the rightmost, inclusive.
  int LFirst = -1, LLast = -1;
  for (int X = ARect.left(); X <= ARect.right(); ++X)
    for (int Y = ARect.top(); Y <= ARect.bottom(); ++Y)
      if (AImage.pixelColor(X, Y) != CBackground) {
        if (LFirst < 0) LFirst = X;
        LLast = X;
      }
  return {LFirst, LLast};
}

TEST_F(QtCanvasTest, TextIsAlignedAndClippedToItsRectangle) {
  const TfcxFont LFont;
  struct {
    rtl::TAlignment Alignment;
    int Top;
  } const LRows[] = {{rtl::taLeftJustify, 10}, {rtl::taCenter, 35}, {rtl::taRightJustify, 60}};
  Paint([&](TfcxQtCanvas& C) {
    for (const auto& LRow : LRows)
      C.DrawText({20, LRow.Top, 180, LRow.Top + 20}, "Revenue", LFont, CBlue, LRow.Alignment);
    C.DrawText({20, 90, 60, 105}, "A text far too long for its cell", LFont, clNone,
               rtl::taLeftJustify);
  });
  Save("paint-text.png");
  const auto [LLeft1, LLeft2] = TextColumns(FImage, QRect(20, 10, 160, 20));
  const auto [LCentre1, LCentre2] = TextColumns(FImage, QRect(20, 35, 160, 20));
  const auto [LRight1, LRight2] = TextColumns(FImage, QRect(20, 60, 160, 20));
  // Without ink the first column is -1, which would pass the next check.
  ASSERT_GE(LLeft1, 0);
  EXPECT_LT(LLeft1, 24);
  // The rectangle runs from 20 to 180, so its middle is 100.
  EXPECT_NEAR((LCentre1 + LCentre2) / 2.0, 100, 3);
  EXPECT_GT(LRight2, 175);
  EXPECT_NEAR(LLeft2 - LLeft1, LRight2 - LRight1, 1);
  EXPECT_GT(Painted(QRect(20, 90, 40, 15), true), 20);
  // The first count is all ink outside the left-aligned row; taking off the ink inside the other
  // three rectangles leaves what lies in none of them.
  int LOutside = Painted(QRect(20, 10, 160, 20), false) - Painted(QRect(20, 35, 160, 20), true) -
                 Painted(QRect(20, 60, 160, 20), true) - Painted(QRect(20, 90, 40, 15), true);
  EXPECT_EQ(LOutside, 0) << "text stays inside its rectangles";
  // clNone takes the font's colour (window text: dark).
  bool LDark = false;
  // The background has a lightness of 125 and pure blue 127, so neither can pass for dark text.
  for (int X = 20; X < 60; ++X)
    for (int Y = 90; Y < 105; ++Y) LDark |= At(X, Y).lightness() < 80;
  EXPECT_TRUE(LDark);
}

TEST_F(QtCanvasTest, TextExtentsFollowTheFont) {
  TfcxFont LFont, LBig;
  // A negative height is the glyph size in pixels, here 22.
  LBig.SetHeight(-22);
  Paint([&](TfcxQtCanvas& C) {
    EXPECT_GT(C.TextWidth(LFont, "Revenue"), C.TextWidth(LFont, "Rev"));
    EXPECT_GT(C.TextWidth(LBig, "Revenue"), C.TextWidth(LFont, "Revenue") * 3 / 2);
    EXPECT_GE(C.TextHeight(LFont, "x"), 11);
    EXPECT_GT(C.TextHeight(LBig, "x"), C.TextHeight(LFont, "x") * 3 / 2);
    EXPECT_EQ(C.TextWidth(LFont, ""), 0);
  });
}

TEST_F(QtCanvasTest, IconsDrawAtTheirScaleAndOnlyFromTheQtList) {
  const TfcxQtIconList& LIcons = TfcxQtIconList::HighlightIcons();
  const TfcxTestIconList LForeign;
  Paint([&](TfcxQtCanvas& C) {
    // The last argument is a scale in percent: 100 gives a 16 pixel icon, 200 one of 32.
    C.DrawIcon(LIcons, 0, 10, 10, 100);
    C.DrawIcon(LIcons, 28, 40, 10, 200);
    C.DrawIcon(LIcons, 52, 100, 10, 100);
    C.DrawIcon(LIcons, -1, 100, 10, 100);
    C.DrawIcon(LForeign, 3, 100, 10, 100);
  });
  Save("paint-icons.png");
  EXPECT_GT(Painted(QRect(10, 10, 16, 16), true), 40);
  EXPECT_GT(Painted(QRect(40, 10, 32, 32), true), 160);
  // All ink outside the first icon must be the second icon's, so index 52, index -1 and the
  // foreign list have painted nothing.
  EXPECT_EQ(Painted(QRect(10, 10, 16, 16), false), Painted(QRect(40, 10, 32, 32), true));
}

TEST_F(QtCanvasTest, DrawingLeavesThePainterAsItWas) {
  QPainter LPainter(&FImage);
  // Pen, brush and font are set to unusual values, so a canvas that reset them to defaults instead
  // of restoring them would be caught.
  const QPen LPen(QColor(1, 2, 3), 3);
  const QBrush LBrush(QColor(4, 5, 6));
  const QFont LFont("DejaVu Serif", 17);
  LPainter.setPen(LPen);
  LPainter.setBrush(LBrush);
  LPainter.setFont(LFont);
  TfcxQtCanvas LCanvas(LPainter);
  LCanvas.FillRect({0, 0, 5, 5}, CRed);
  LCanvas.GradientFill({0, 0, 50, 50}, CRed, CBlue, tgdCenter);
  LCanvas.FrameRect({0, 0, 50, 50}, CRed);
  LCanvas.Line(0, 0, 40, 40, CRed, psDash);
  LCanvas.DrawText({0, 0, 50, 20}, "Text", TfcxFont(), CRed, rtl::taCenter);
  LCanvas.DrawIcon(TfcxQtIconList::HighlightIcons(), 3, 0, 0, 150);
  EXPECT_EQ(LPainter.pen(), LPen);
  EXPECT_EQ(LPainter.brush(), LBrush);
  EXPECT_EQ(LPainter.font(), LFont);
}

// The engine draws a data bar's sample through the canvas: every frame and gradient it asked for
// is on the image in the asked colours.
TEST_F(QtCanvasTest, ARulesSampleLandsWhereTheRecordedCallsSay) {
  TfcxContinuousHighlight LRule(nullptr);
  LRule.SetKind(chkBarChart);
  LRule.SetBarColor(fcxRGB(0, 128, 0));
  LRule.SetFrameColor(fcxRGB(0, 64, 0));
  TfcxRecordingCanvas LRecorder;
  Paint([&](TfcxQtCanvas& C) {
    // The rule draws once and both canvases get the same calls.
    TTeeCanvas LTee(LRecorder, C);
    LRule.DrawExample(LTee, {10, 10, 150, 40});
  });
  // Saved before the assertion below, which ends the test on failure, so the picture is there to
  // look at.
  Save("paint-bar-example.png");
  ASSERT_EQ(LRecorder.Calls,
            (std::vector<std::string>{"FrameRect(10,10,150,40,$808080)",
                                      "FrameRect(12,12,148,38,$004000)",
                                      "GradientFill(13,13,147,37,$008000,$FFFFFF,tgdHorizontal)"}));
  EXPECT_EQ(At(10, 10), QColor(128, 128, 128));
  EXPECT_EQ(At(149, 39), QColor(128, 128, 128));
  // The gap between the outer frame at 10 and the bar's frame at 12.
  EXPECT_TRUE(IsBackground(11, 11));
  EXPECT_EQ(At(12, 12), QColor(0, 64, 0));
  EXPECT_EQ(At(147, 37), QColor(0, 64, 0));
  // No tolerance here: the first column, 13, must be the pure bar colour and the last, 146, pure
  // white.
  EXPECT_EQ(At(13, 25), QColor(0, 128, 0));
  EXPECT_EQ(At(146, 25), QColor(255, 255, 255));
  EXPECT_EQ(Painted(QRect(10, 10, 140, 30), false), 0);
}

TEST(QtColorTest, PlainColoursAreTheirRgbAndSystemColoursComeFromThePalette) {
  EXPECT_FALSE(fcxToQColor(clNone).isValid());
  EXPECT_FALSE(fcxToQColor(clDefault).isValid());
  EXPECT_EQ(fcxToQColor(fcxRGB(1, 2, 3)), QColor(1, 2, 3));
  EXPECT_EQ(fcxToQColor(clRed), QColor(255, 0, 0));
  // Read from the running application, so the expected colours follow whatever theme is in use.
  const QPalette LPalette = QApplication::palette();
  EXPECT_EQ(fcxToQColor(clWindow), LPalette.color(QPalette::Base));
  EXPECT_EQ(fcxToQColor(clWindowText), LPalette.color(QPalette::Text));
  EXPECT_EQ(fcxToQColor(clBtnFace), LPalette.color(QPalette::Button));
  // A system colour without palette role comes from the engine's table; an unknown one is black.
  EXPECT_EQ(fcxToQColor(clSystemColor | 27), QColor(0xB9, 0xD1, 0xEA));
  EXPECT_EQ(fcxToQColor(clSystemColor | 99), QColor(0, 0, 0));
}

TEST(QtFontTest, TheFontKeepsNameHeightStylesAndScale) {
  TfcxFont LFont;
  LFont.SetName("DejaVu Serif");
  LFont.SetHeight(-14);
  LFont.SetStyle(TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut});
  const QFont LQt = fcxToQFont(LFont);
  EXPECT_EQ(LQt.family(), "DejaVu Serif");
  EXPECT_EQ(LQt.pixelSize(), 14);
  EXPECT_TRUE(LQt.bold());
  EXPECT_TRUE(LQt.italic());
  EXPECT_TRUE(LQt.underline());
  EXPECT_TRUE(LQt.strikeOut());
  // 14 pixels at 150 percent are 21.
  EXPECT_EQ(fcxToQFont(LFont, 150).pixelSize(), 21);
  LFont.SetHeight(15);
  EXPECT_EQ(fcxToQFont(LFont).pixelSize(), 12) << "a cell height holds its leading";
  LFont.SetPitch(fpFixed);
  EXPECT_TRUE(fcxToQFont(LFont).fixedPitch());
  EXPECT_FALSE(fcxToQFont(TfcxFont()).bold());
}

}  // namespace
