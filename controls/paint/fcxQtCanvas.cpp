/*
 * Draws the engine's fills, gradients, frames, lines, texts and icons on a borrowed QPainter.
 * Engine colours go through fcxToQColor, where an unset colour becomes an invalid QColor; the
 * drawing methods test for that and skip the drawing, or fall back to a gradient's other colour.
 * Drawing and measuring text share one cached QFont through FontOf, so a measured width belongs to
 * the font that is drawn. Methods that change the painter's pen, font or antialiasing put the old
 * values back before they return.
 */
#include "controls/paint/fcxQtCanvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPalette>
#include <QRadialGradient>
#include <cmath>
#include <cstdlib>

#include "controls/paint/fcxQtIconList.h"

namespace {

QColor CanvasPlainColor(TColor AColor) {
  return QColor(fcxGetRValue(AColor), fcxGetGValue(AColor), fcxGetBValue(AColor));
}

// The palette colour that stands for system colour AIndex on this desktop; invalid for the
// colours the palette has no role for (the engine's table serves them).
QColor CanvasPaletteColor(unsigned AIndex) {
  // Read afresh on each call, so a changed desktop theme shows at the next paint.
  const QPalette LPalette = QGuiApplication::palette();
  switch (AIndex) {
    case 0:   // scroll bar
    case 15:  // button face
      return LPalette.color(QPalette::Button);
    case 1:   // desktop
    case 4:   // menu
    case 30:  // menu bar
      return LPalette.color(QPalette::Window);
    case 2:   // active caption
    case 13:  // highlight
    case 29:  // menu highlight
      // The colour group is named here and for the inactive captions, so that the two differ
      // whatever group is the palette's current one.
      return LPalette.color(QPalette::Active, QPalette::Highlight);
    case 3:  // inactive caption
      return LPalette.color(QPalette::Inactive, QPalette::Highlight);
    case 5:  // window
      return LPalette.color(QPalette::Base);
    case 6:   // window frame
    case 21:  // 3D dark shadow
      return LPalette.color(QPalette::Shadow);
    case 7:  // menu text
      return LPalette.color(QPalette::WindowText);
    case 8:  // window text
      return LPalette.color(QPalette::Text);
    case 9:   // caption text
    case 14:  // highlighted text
      return LPalette.color(QPalette::HighlightedText);
    case 10:  // active border
    case 16:  // button shadow
      return LPalette.color(QPalette::Mid);
    case 11:  // inactive border
    case 22:  // 3D light
      return LPalette.color(QPalette::Midlight);
    case 12:  // application workspace
      return LPalette.color(QPalette::Dark);
    case 17:  // grey text
      return LPalette.color(QPalette::Disabled, QPalette::Text);
    case 18:  // button text
      return LPalette.color(QPalette::ButtonText);
    case 19:  // inactive caption text
      return LPalette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20:  // button highlight
      return LPalette.color(QPalette::Light);
    case 23:  // info text
      return LPalette.color(QPalette::ToolTipText);
    case 24:  // info background
      return LPalette.color(QPalette::ToolTipBase);
    case 26:  // hot light
      return LPalette.color(QPalette::Link);
    default:
      // Indexes 25, 27, 28 and those above 30 end here; fcxToQColor sees the invalid colour and
      // turns to fcxColorToRGB.
      return {};
  }
}

QRect CanvasRect(const TfcxRect& ARect) {
  // Built from a position and a size because Right and Bottom lie one past the last pixel here,
  // while QRect's own right() and bottom() name the last pixel itself.
  return QRect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
}

// The brush of a gradient over ARect; the colour stops sit on the centres of the edge pixels,
// so that the first and last pixels show the colours themselves.
QBrush CanvasGradientBrush(const TfcxRect& ARect, const QColor& AFrom, const QColor& ATo,
                     TfcxThemeGradientDirection ADirection) {
  // With Left 10 and Right 20 the pixels are 10..19, so L is 10.5 and R is 19.5, the centres of
  // the first and last pixel. CX is 15, the middle of the whole width.
  const double L = ARect.Left + 0.5, T = ARect.Top + 0.5;
  const double R = ARect.Right - 0.5, B = ARect.Bottom - 0.5;
  const double CX = (ARect.Left + ARect.Right) / 2.0, CY = (ARect.Top + ARect.Bottom) / 2.0;
  auto LLinear = [&](double AX1, double AY1, double AX2, double AY2, bool AReflect) {
    QLinearGradient LGradient(AX1, AY1, AX2, AY2);
    LGradient.setColorAt(0, AFrom);
    LGradient.setColorAt(1, ATo);
    // The centre kinds define only the half from the centre to one edge or corner; the reflecting
    // spread mirrors it onto the other half. Without it that half would be filled with plain
    // AFrom.
    if (AReflect) LGradient.setSpread(QGradient::ReflectSpread);
    return QBrush(LGradient);
  };
  auto LRadial = [&](double AX, double AY, double AToX, double AToY) {
    // The radius is the distance to the target point, so ATo is reached exactly there; points
    // farther out would keep ATo.
    QRadialGradient LGradient(AX, AY, std::hypot(AToX - AX, AToY - AY));
    LGradient.setColorAt(0, AFrom);
    LGradient.setColorAt(1, ATo);
    return QBrush(LGradient);
  };
  switch (ADirection) {
    case tgdHorizontal:
      return LLinear(L, 0, R, 0, false);
    case tgdVertical:
      return LLinear(0, T, 0, B, false);
    case tgdHorizontalCenter:
      return LLinear(CX, 0, R, 0, true);
    case tgdVerticalCenter:
      return LLinear(0, CY, 0, B, true);
    case tgdDiagonal1:
      return LLinear(L, T, R, B, false);
    case tgdDiagonal2:
      return LLinear(R, T, L, B, false);
    case tgdDiagonal1Center:
      return LLinear(CX, CY, R, B, true);
    case tgdDiagonal2Center:
      return LLinear(CX, CY, L, B, true);
    case tgdCorner1:
      return LRadial(L, T, R, B);
    case tgdCorner2:
      return LRadial(R, T, L, B);
    case tgdCorner3:
      return LRadial(R, B, L, T);
    case tgdCorner4:
      return LRadial(L, B, R, T);
    case tgdCenter:
      // The four corners are equally far from the centre, so measuring to the top left one serves
      // them all.
      return LRadial(CX, CY, L, T);
    default:
      return QBrush(AFrom);
  }
}

// Whether the rectangle has room for the gradient kind to vary: a kind that grades across a
// one-pixel-wide (or high) rectangle would divide by zero.
bool CanvasCanGrade(const TfcxRect& ARect, TfcxThemeGradientDirection ADirection) {
  switch (ADirection) {
    case tgdNone:
      return false;
    case tgdHorizontal:
    case tgdHorizontalCenter:
      return ARect.Width() > 1;
    case tgdVertical:
    case tgdVerticalCenter:
      return ARect.Height() > 1;
    default:
      // Diagonals and circles need only one side longer than a pixel: in a 5 x 1 rectangle the
      // opposite corners are still 4 pixels apart, in a 1 x 1 one they coincide and the gradient
      // would have no length.
      return ARect.Width() > 1 || ARect.Height() > 1;
  }
}

}  // namespace

QColor fcxToQColor(TColor AColor) {
  // Tested first, because every path below ends in a valid colour and an unset one would then be
  // painted.
  if (AColor == clNone || AColor == clDefault) return {};
  const uint32_t LValue = static_cast<uint32_t>(AColor);
  // A top byte of 0xFF marks a system colour with its index in the low byte: 0xFF000005 is index
  // 5, the palette's Base. All other values hold their red, green and blue directly.
  if ((LValue & 0xFF000000u) != 0xFF000000u) return CanvasPlainColor(AColor);
  // The palette belongs to the GUI application; with no application object, or only a
  // QCoreApplication, the cast gives null and the engine's table is used.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    const QColor LColor = CanvasPaletteColor(LValue & 0xFFu);
    if (LColor.isValid()) return LColor;
  }
  return CanvasPlainColor(fcxColorToRGB(AColor));
}

QFont fcxToQFont(const TfcxFont& AFont, int AScale) {
  QFont LFont(QString::fromStdString(AFont.Name()));
  // A cell height holds the internal leading, about a fifth of it with the usual fonts.
  const int LHeight = AFont.Height() < 0 ? -AFont.Height() : (AFont.Height() * 4 + 2) / 5;
  // A positive height of 20 becomes (80 + 2) / 5 = 16 pixels, and at a scale of 150 it becomes 24.
  // The lower limit of 1 is needed because Qt refuses a pixel size of zero or less.
  LFont.setPixelSize(std::max(1, static_cast<int>(std::lround(LHeight * AScale / 100.0))));
  const TFontStyles LStyle = AFont.Style();
  LFont.setBold(LStyle.Contains(fsBold));
  LFont.setItalic(LStyle.Contains(fsItalic));
  LFont.setUnderline(LStyle.Contains(fsUnderline));
  LFont.setStrikeOut(LStyle.Contains(fsStrikeOut));
  if (AFont.Pitch() == fpFixed) {
    LFont.setFixedPitch(true);
    // The hint lets Qt choose another monospaced family when the named one is not installed.
    LFont.setStyleHint(QFont::Monospace);
  }
  return LFont;
}

TfcxQtCanvas::TfcxQtCanvas(QPainter& APainter) : FPainter(APainter) {}

void TfcxQtCanvas::FillRect(const TfcxRect& ARect, TColor AColor) {
  const QColor LColor = fcxToQColor(AColor);
  if (!LColor.isValid() || ARect.Width() <= 0 || ARect.Height() <= 0) return;
  FPainter.fillRect(CanvasRect(ARect), LColor);
}

void TfcxQtCanvas::GradientFill(const TfcxRect& ARect, TColor AFromColor, TColor AToColor,
                                TfcxThemeGradientDirection ADirection) {
  if (ARect.Width() <= 0 || ARect.Height() <= 0) return;
  const QColor LFrom = fcxToQColor(AFromColor), LTo = fcxToQColor(AToColor);
  if (!LFrom.isValid() || !LTo.isValid() || !CanvasCanGrade(ARect, ADirection)) {
    // With both colours unset FillRect gets an unset colour too and paints nothing. With both set,
    // the rectangle is too small or the direction is tgdNone, and AFromColor fills it.
    FillRect(ARect, LFrom.isValid() ? AFromColor : AToColor);
    return;
  }
  FPainter.fillRect(CanvasRect(ARect), CanvasGradientBrush(ARect, LFrom, LTo, ADirection));
}

void TfcxQtCanvas::FrameRect(const TfcxRect& ARect, TColor AColor) {
  const QColor LColor = fcxToQColor(AColor);
  if (!LColor.isValid() || ARect.Width() <= 0 || ARect.Height() <= 0) return;
  // Four fills, not a pen: exact pixels whatever the painter's transformation hints.
  const int W = ARect.Width(), H = ARect.Height();
  FPainter.fillRect(QRect(ARect.Left, ARect.Top, W, 1), LColor);
  // Bottom and Right are exclusive, so the last row and column of the frame lie one pixel before
  // them, inside the rectangle.
  FPainter.fillRect(QRect(ARect.Left, ARect.Bottom - 1, W, 1), LColor);
  FPainter.fillRect(QRect(ARect.Left, ARect.Top, 1, H), LColor);
  FPainter.fillRect(QRect(ARect.Right - 1, ARect.Top, 1, H), LColor);
}

void TfcxQtCanvas::Line(int AX1, int AY1, int AX2, int AY2, TColor AColor, TfcxPenStyle AStyle) {
  const QColor LColor = fcxToQColor(AColor);
  const int LDx = AX2 - AX1, LDy = AY2 - AY1;
  // The longer of the two distances is the number of pixels the line covers; a line of no length
  // draws nothing.
  const int LSteps = std::max(std::abs(LDx), std::abs(LDy));
  if (!LColor.isValid() || LSteps == 0) return;
  const QPen LOldPen = FPainter.pen();
  const bool LOldAntialias = FPainter.testRenderHint(QPainter::Antialiasing);
  // A pen of width 0 is cosmetic: it stays one pixel wide under any scaling of the painter. Every
  // style but psDash is drawn solid.
  QPen LPen(LColor, 0, AStyle == psDash ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap);
  if (AStyle == psDash) LPen.setDashPattern({3, 2});
  FPainter.setPen(LPen);
  // Antialiasing would spread a one-pixel line over two rows or columns of paler pixels.
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  // The end point is left out: the last pixel drawn is one step short of it.
  const int LLastX = AX1 + static_cast<int>(std::lround(LDx * (LSteps - 1.0) / LSteps));
  const int LLastY = AY1 + static_cast<int>(std::lround(LDy * (LSteps - 1.0) / LSteps));
  // From (0, 0) to (10, 0) there are 10 steps and the last pixel is (9, 0). A line of one step
  // shrinks to its start pixel and is drawn as a point.
  if (LLastX == AX1 && LLastY == AY1)
    FPainter.drawPoint(AX1, AY1);
  else
    FPainter.drawLine(AX1, AY1, LLastX, LLastY);
  FPainter.setRenderHint(QPainter::Antialiasing, LOldAntialias);
  FPainter.setPen(LOldPen);
}

// The reference is to the single cached font, so the next call with a different font overwrites
// what it refers to. Colour is not part of the key, since a QFont has none; a new property used by
// fcxToQFont must be added to TFontKey, or a stale font would be returned.
const QFont& TfcxQtCanvas::FontOf(const TfcxFont& AFont) {
  if (FFontKey && FFontKey->Height == AFont.Height() && FFontKey->Style == AFont.Style() &&
      FFontKey->Pitch == AFont.Pitch() && FFontKey->Name == AFont.Name())
    return FFont;
  FFont = fcxToQFont(AFont);
  FFontKey = TFontKey{AFont.Name(), AFont.Height(), AFont.Style(), AFont.Pitch()};
  return FFont;
}

void TfcxQtCanvas::DrawText(const TfcxRect& ARect, const std::string& AText,
                            const TfcxFont& AFont, TColor AColor, rtl::TAlignment AAlignment) {
  if (AText.empty() || ARect.Width() <= 0 || ARect.Height() <= 0) return;
  // Only clNone falls back to the font's colour; clDefault as AColor gives an invalid colour and
  // draws no text.
  const QColor LColor = fcxToQColor(AColor == clNone ? AFont.Color() : AColor);
  if (!LColor.isValid()) return;
  int LFlags = Qt::AlignVCenter | Qt::TextSingleLine;
  switch (AAlignment) {
    case rtl::taRightJustify:
      LFlags |= Qt::AlignRight;
      break;
    case rtl::taCenter:
      LFlags |= Qt::AlignHCenter;
      break;
    default:
      LFlags |= Qt::AlignLeft;
      break;
  }
  const QPen LOldPen = FPainter.pen();
  const QFont LOldFont = FPainter.font();
  FPainter.setPen(LColor);
  FPainter.setFont(FontOf(AFont));
  // drawText into a rectangle clips to it unless told otherwise.
  FPainter.drawText(CanvasRect(ARect), LFlags, QString::fromStdString(AText));
  FPainter.setFont(LOldFont);
  FPainter.setPen(LOldPen);
}

int TfcxQtCanvas::TextWidth(const TfcxFont& AFont, const std::string& AText) {
  // Measured for the painter's own device, so that the metrics match the resolution the text is
  // drawn at.
  return QFontMetrics(FontOf(AFont), FPainter.device())
      .horizontalAdvance(QString::fromStdString(AText));
}

int TfcxQtCanvas::TextHeight(const TfcxFont& AFont, const std::string&) {
  // The height is that of a line in this font, so the text itself plays no part.
  return QFontMetrics(FontOf(AFont), FPainter.device()).height();
}

void TfcxQtCanvas::DrawIcon(const TfcxIconList& AList, int AIndex, int AX, int AY, int AScale) {
  const auto* LList = dynamic_cast<const TfcxQtIconList*>(&AList);
  if (LList == nullptr || AIndex < 0 || AIndex >= LList->Count() || AScale <= 0) return;
  // Whole-number division: size 16 at scale 150 gives 24, while at scale 5 it gives 0 and nothing
  // is drawn.
  const int LWidth = LList->Width() * AScale / 100, LHeight = LList->Height() * AScale / 100;
  if (LWidth <= 0 || LHeight <= 0) return;
  const qreal LRatio = FPainter.device() != nullptr ? FPainter.device()->devicePixelRatioF() : 1;
  // A 24 x 24 icon on a screen of ratio 2 asks for a 48 pixel pixmap and is drawn into the 24 x 24
  // logical rectangle, one image pixel to each device pixel. The ceiling rounds up so that
  // fractional ratios never ask for too few pixels.
  const QPixmap LPixmap =
      LList->Pixmap(AIndex, static_cast<int>(std::ceil(std::max(LWidth, LHeight) * LRatio)));
  FPainter.drawPixmap(QRect(AX, AY, LWidth, LHeight), LPixmap);
}
