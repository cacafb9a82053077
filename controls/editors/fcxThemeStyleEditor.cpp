/*
 * Binds a form of colour buttons, lists and check boxes to one cell style that the caller owns. A
 * user edit goes through Change, which applies it to the style, reloads the widgets from the style
 * and then emits StyleEdited. FLoading is the shared guard: while Load fills the widgets their
 * signals still fire, but Change ignores them. Edit must have been given a style before edits have
 * an effect, and that style must outlive its use here, since only the bare pointer is kept.
 */
#include "controls/editors/fcxThemeStyleEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpinBox>

#include "controls/editors/fcxColorButton.h"
#include "controls/paint/fcxQtCanvas.h"

TfcxThemeStyleEditor::TfcxThemeStyleEditor(QWidget* AParent) : QWidget(AParent) {
  auto* LForm = new QFormLayout(this);
  LForm->setContentsMargins(0, 0, 0, 0);

  FFill = new TfcxColorButton(this, tr("No fill"));
  FFill->setObjectName("fillColor");
  LForm->addRow(tr("Fill colour:"), FFill);

  auto* LGradientRow = new QHBoxLayout;
  FGradient = new QComboBox(this);
  FGradient->setObjectName("gradientKind");
  FGradient->setIconSize(QSize(32, 16));
  // The position in the list equals the enum value. Load and the index handler cast between the
  // two without a lookup, so entries must stay in enum order with nothing inserted between them.
  for (int I = 0; I < TfcxEnumNames<TfcxThemeGradientDirection>::Count; ++I)
    FGradient->addItem(GradientName(static_cast<TfcxThemeGradientDirection>(I)));
  FGradientColor = new TfcxColorButton(this);
  FGradientColor->setObjectName("gradientColor");
  LGradientRow->addWidget(FGradient, 1);
  LGradientRow->addWidget(FGradientColor);
  LForm->addRow(tr("Gradient:"), LGradientRow);

  FText = new TfcxColorButton(this, tr("Font colour"));
  FText->setObjectName("textColor");
  LForm->addRow(tr("Text colour:"), FText);

  auto* LFontRow = new QHBoxLayout;
  FFontName = new QFontComboBox(this);
  FFontName->setObjectName("fontName");
  FFontSize = new QSpinBox(this);
  FFontSize->setObjectName("fontSize");
  FFontSize->setRange(5, 72);
  FFontSize->setSuffix(tr(" pt"));
  LFontRow->addWidget(FFontName, 1);
  LFontRow->addWidget(FFontSize);
  LForm->addRow(tr("Font:"), LFontRow);

  auto* LStyleRow = new QHBoxLayout;
  FBold = new QCheckBox(tr("Bold"), this);
  FBold->setObjectName("bold");
  FItalic = new QCheckBox(tr("Italic"), this);
  FItalic->setObjectName("italic");
  FUnderline = new QCheckBox(tr("Underline"), this);
  FUnderline->setObjectName("underline");
  LStyleRow->addWidget(FBold);
  LStyleRow->addWidget(FItalic);
  LStyleRow->addWidget(FUnderline);
  LStyleRow->addStretch();
  LForm->addRow(QString(), LStyleRow);

  // The handlers read FStyle when a signal arrives, so these connections, made once, serve
  // whichever style Edit set last.
  connect(FFill, &TfcxColorButton::ColorChosen, this,
          [this](TColor C) { Change([&] { FStyle->SetFillColor(C); }); });
  connect(FGradientColor, &TfcxColorButton::ColorChosen, this,
          [this](TColor C) { Change([&] { FStyle->SetGradientColor(C); }); });
  connect(FText, &TfcxColorButton::ColorChosen, this,
          [this](TColor C) { Change([&] { FStyle->SetTextColor(C); }); });
  connect(FGradient, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    Change([&] {
      FStyle->SetGradientDirection(static_cast<TfcxThemeGradientDirection>(AIndex));
      // A gradient needs its second colour: start from a lighter shade of the fill.
      if (AIndex != tgdNone && FStyle->GradientColor() == clNone) {
        // lighter(140) multiplies the HSV value by 1.4, so a fill of RGB(100, 50, 50) starts the
        // gradient at about RGB(140, 70, 70). A fill that converts to no valid colour starts it at
        // white.
        const QColor LFill = fcxToQColor(FStyle->FillColor());
        const QColor LLight = LFill.isValid() ? LFill.lighter(140) : QColor(Qt::white);
        FStyle->SetGradientColor(fcxRGB(LLight.red(), LLight.green(), LLight.blue()));
      }
    });
  });
  // Only the family is taken from the chosen font; size and style flags belong to the other
  // widgets and stay as they are.
  connect(FFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& AFont) {
    Change([&] { FStyle->Font().SetName(AFont.family().toStdString()); });
  });
  connect(FFontSize, &QSpinBox::valueChanged, this,
          [this](int AValue) { Change([&] { FStyle->Font().SetSize(AValue); }); });
  auto LStyleFlag = [this](QCheckBox* ABox, TFontStyle AFlag) {
    connect(ABox, &QCheckBox::toggled, this, [this, AFlag](bool AOn) {
      Change([&] {
        // The whole set is read, one flag changed and the set written back, so ticking Italic on a
        // bold style gives bold italic.
        TFontStyles LStyle = FStyle->Font().Style();
        if (AOn)
          LStyle.Include(AFlag);
        else
          LStyle.Exclude(AFlag);
        FStyle->Font().SetStyle(LStyle);
      });
    });
  };
  LStyleFlag(FBold, fsBold);
  LStyleFlag(FItalic, fsItalic);
  LStyleFlag(FUnderline, fsUnderline);
  // Starts disabled and without a style, yet with the gradient icons already drawn.
  Edit(nullptr);
}

QString TfcxThemeStyleEditor::GradientName(TfcxThemeGradientDirection ADirection) {
  switch (ADirection) {
    case tgdNone: return tr("None");
    case tgdHorizontal: return tr("Horizontal");
    case tgdVertical: return tr("Vertical");
    case tgdHorizontalCenter: return tr("Horizontal, from the middle");
    case tgdVerticalCenter: return tr("Vertical, from the middle");
    case tgdDiagonal1: return tr("Diagonal down");
    case tgdDiagonal2: return tr("Diagonal up");
    case tgdDiagonal1Center: return tr("Diagonal down, from the middle");
    case tgdDiagonal2Center: return tr("Diagonal up, from the middle");
    case tgdCorner1: return tr("From the top left corner");
    case tgdCorner2: return tr("From the top right corner");
    case tgdCorner3: return tr("From the bottom right corner");
    case tgdCorner4: return tr("From the bottom left corner");
    case tgdCenter: return tr("From the centre");
  }
  // Reached only by a value that has no case above. A kind added to the enum without a case would
  // show as an entry with no text.
  return {};
}

// FStyle is set first because Load reads it. With nullptr the widgets keep the values of the
// previous style, greyed out, and only the gradient icons return to their neutral colours.
void TfcxThemeStyleEditor::Edit(TfcxCustomThemeStyle* AStyle) {
  FStyle = AStyle;
  setEnabled(FStyle != nullptr);
  Load();
}

template <class F>
void TfcxThemeStyleEditor::Change(F AChange) {
  if (FLoading || FStyle == nullptr) return;
  AChange();
  // One change can affect other widgets: a new fill recolours the gradient icons, and a new
  // gradient kind may set the second colour and enables or disables its button. The signal comes
  // last, so that listeners find style and widgets in step.
  Load();
  emit StyleEdited();
}

void TfcxThemeStyleEditor::Load() {
  // Without the guard, showing a style would edit it: selecting its gradient kind, for example,
  // would run the handler that fills in a missing second colour.
  FLoading = true;
  if (FStyle != nullptr) {
    FFill->SetColor(FStyle->FillColor());
    FGradient->setCurrentIndex(FStyle->GradientDirection());
    FGradientColor->SetColor(FStyle->GradientColor());
    FGradientColor->setEnabled(FStyle->GradientDirection() != tgdNone);
    FText->SetColor(FStyle->TextColor());
    FFontName->setCurrentFont(QFont(QString::fromStdString(FStyle->Font().Name())));
    // The spin box limits what it shows to 5..72. A style of size 80 shows 72 but keeps 80 until
    // the user changes the size, because the guard stops the limited value from being written
    // back.
    FFontSize->setValue(FStyle->Font().Size());
    const TFontStyles LStyle = FStyle->Font().Style();
    FBold->setChecked(LStyle.Contains(fsBold));
    FItalic->setChecked(LStyle.Contains(fsItalic));
    FUnderline->setChecked(LStyle.Contains(fsUnderline));
  }
  UpdateGradientIcons();
  FLoading = false;
}

void TfcxThemeStyleEditor::UpdateGradientIcons() {
  const TColor LFill = FStyle != nullptr ? FStyle->FillColor() : clNone;
  const TColor LGradient = FStyle != nullptr ? FStyle->GradientColor() : clNone;
  // Without colours of its own the list shows the kinds in a neutral blue.
  const TColor LFrom = LFill != clNone ? LFill : fcxRGB(68, 114, 196);
  // White stands in for a missing second colour in the preview only; the style itself is not
  // changed here.
  const TColor LTo = LGradient != clNone ? LGradient : clWhite;
  const QSize LSize = FGradient->iconSize();
  for (int I = 0; I < FGradient->count(); ++I) {
    QPixmap LPixmap(LSize);
    LPixmap.fill(Qt::transparent);
    {
      // The painter ends with this inner block, so that drawing is finished before the pixmap
      // becomes an icon.
      QPainter LPainter(&LPixmap);
      TfcxQtCanvas LCanvas(LPainter);
      const TfcxRect LRect{0, 0, LSize.width(), LSize.height()};
      if (I == tgdNone)
        LCanvas.FillRect(LRect, LFill != clNone ? LFill : clWindow);
      else
        LCanvas.GradientFill(LRect, LFrom, LTo, static_cast<TfcxThemeGradientDirection>(I));
      LCanvas.FrameRect(LRect, clGray);
    }
    FGradient->setItemIcon(I, LPixmap);
  }
}
