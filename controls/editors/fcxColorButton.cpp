/*
 * Builds a tool button whose menu offers colours and whose icon shows the current one. The
 * swatches, the optional entry for no colour and the colour dialog all end in ChooseColor, which
 * stores the colour through SetColor and then signals it. Code that only loads a value calls
 * SetColor and causes no signal. One drawing function makes both the menu's swatches and the
 * button's icon.
 */
#include "controls/editors/fcxColorButton.h"

#include <QColorDialog>
#include <array>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include "controls/paint/fcxQtCanvas.h"

namespace {

// Five rows of eight: greys, then saturated, light, medium and dark tones of the common hues.
constexpr std::array<TColor, 40> CColorSwatches = {
    fcxRGB(0, 0, 0),       fcxRGB(64, 64, 64),    fcxRGB(128, 128, 128), fcxRGB(166, 166, 166),
    fcxRGB(191, 191, 191), fcxRGB(217, 217, 217), fcxRGB(242, 242, 242), fcxRGB(255, 255, 255),
    fcxRGB(192, 0, 0),     fcxRGB(255, 0, 0),     fcxRGB(255, 192, 0),   fcxRGB(255, 255, 0),
    fcxRGB(146, 208, 80),  fcxRGB(0, 176, 80),    fcxRGB(0, 112, 192),   fcxRGB(112, 48, 160),
    fcxRGB(252, 228, 214), fcxRGB(255, 242, 204), fcxRGB(255, 255, 204), fcxRGB(226, 239, 218),
    fcxRGB(221, 235, 247), fcxRGB(222, 235, 252), fcxRGB(237, 226, 246), fcxRGB(242, 220, 219),
    fcxRGB(244, 176, 132), fcxRGB(255, 217, 102), fcxRGB(255, 235, 132), fcxRGB(169, 208, 142),
    fcxRGB(155, 194, 230), fcxRGB(142, 169, 219), fcxRGB(180, 160, 210), fcxRGB(230, 150, 150),
    fcxRGB(198, 89, 17),   fcxRGB(191, 143, 0),   fcxRGB(128, 96, 0),    fcxRGB(84, 130, 53),
    fcxRGB(31, 78, 121),   fcxRGB(47, 84, 150),   fcxRGB(84, 46, 122),   fcxRGB(128, 0, 0)};

QPixmap EditorColorSwatch(TColor AColor, QSize ASize) {
  QPixmap LPixmap(ASize);
  LPixmap.fill(Qt::transparent);
  QPainter LPainter(&LPixmap);
  // One less each way because drawRect's outline reaches one pixel past the size: for 16 by 16 the
  // rectangle is 15 by 15 and its frame covers pixels 0 to 15.
  const QRect LRect(0, 0, ASize.width() - 1, ASize.height() - 1);
  const QColor LColor = fcxToQColor(AColor);
  if (LColor.isValid()) {
    LPainter.fillRect(LRect, LColor);
  } else {
    // No colour: a white box struck through in red.
    LPainter.fillRect(LRect, Qt::white);
    LPainter.setPen(QPen(QColor(200, 0, 0), 1.5));
    LPainter.setRenderHint(QPainter::Antialiasing);
    LPainter.drawLine(LRect.bottomLeft(), LRect.topRight());
    // Switched off again so that the frame stays a sharp one-pixel line.
    LPainter.setRenderHint(QPainter::Antialiasing, false);
  }
  LPainter.setPen(QColor(120, 120, 120));
  LPainter.drawRect(LRect);
  return LPixmap;
}

}  // namespace

TfcxColorButton::TfcxColorButton(QWidget* AParent, const QString& ANoneCaption)
    : QToolButton(AParent), FNoneCaption(ANoneCaption) {
  // A press opens the menu at once; the button has no action of its own.
  setPopupMode(QToolButton::InstantPopup);
  setIconSize(QSize(28, 14));
  auto* LMenu = new QMenu(this);
  // Without a caption the menu has no entry for clNone, but SetColor can still show it.
  if (!FNoneCaption.isEmpty()) {
    QAction* LNone = LMenu->addAction(EditorColorSwatch(clNone, QSize(16, 16)), FNoneCaption);
    connect(LNone, &QAction::triggered, this, [this] { ChooseColor(clNone); });
    LMenu->addSeparator();
  }
  auto* LGrid = new QWidget(LMenu);
  auto* LLayout = new QGridLayout(LGrid);
  LLayout->setSpacing(2);
  LLayout->setContentsMargins(6, 4, 6, 4);
  for (size_t I = 0; I < CColorSwatches.size(); ++I) {
    const TColor LColor = CColorSwatches[I];
    auto* LSwatch = new QToolButton(LGrid);
    LSwatch->setAutoRaise(true);
    LSwatch->setIconSize(QSize(16, 16));
    LSwatch->setIcon(EditorColorSwatch(LColor, QSize(16, 16)));
    LSwatch->setToolTip(fcxToQColor(LColor).name());
    connect(LSwatch, &QToolButton::clicked, this, [this, LMenu, LColor] {
      // A click on a widget inside a QWidgetAction doesn't close the menu as a plain entry does.
      // It closes first, so listeners of ColorChosen run with the menu gone.
      LMenu->close();
      ChooseColor(LColor);
    });
    // Eight to a row, matching the table: swatch 19 goes to row 2, column 3.
    LLayout->addWidget(LSwatch, static_cast<int>(I / 8), static_cast<int>(I % 8));
  }
  auto* LGridAction = new QWidgetAction(LMenu);
  LGridAction->setDefaultWidget(LGrid);
  LMenu->addAction(LGridAction);
  LMenu->addSeparator();
  QAction* LMore = LMenu->addAction(tr("More colours..."));
  connect(LMore, &QAction::triggered, this, [this] {
    const QColor LStart = fcxToQColor(FColor);
    // With no colour set the dialog starts at white.
    const QColor LColor = QColorDialog::getColor(LStart.isValid() ? LStart : Qt::white, this);
    // A cancelled dialog returns an invalid colour, and the current one stays.
    if (LColor.isValid()) ChooseColor(fcxRGB(LColor.red(), LColor.green(), LColor.blue()));
  });
  setMenu(LMenu);
  UpdateIcon();
}

void TfcxColorButton::SetColor(TColor AColor) {
  FColor = AColor;
  UpdateIcon();
}

void TfcxColorButton::ChooseColor(TColor AColor) {
  // Picking the colour already shown sends no signal, so listeners see real changes only. When the
  // signal goes out, Color() already gives the new value.
  if (AColor == FColor) return;
  SetColor(AColor);
  emit ColorChosen(AColor);
}

void TfcxColorButton::UpdateIcon() {
  setIcon(EditorColorSwatch(FColor, iconSize()));
  const QColor LColor = fcxToQColor(FColor);
  setToolTip(LColor.isValid() ? LColor.name() : FNoneCaption);
}
