/*
 * Lets the user edit a private copy of the pivot grid's styles through a list of style kinds, an
 * editor for the chosen kind and a clickable sample. A chosen row or a clicked sample cell changes
 * the list's current row, whose handler points the editor at that style inside the copy. The
 * copy's OnChange refreshes editor, swatches, check box and sample together. Only accept writes to
 * the grid's styles. The row number is the style kind, so rows must keep the order of the
 * enumeration.
 */
#include "controls/editors/fcxSliceGridStylesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/editors/fcxSliceGridStylesSample.h"
#include "controls/editors/fcxThemeStyleEditor.h"
#include "controls/paint/fcxQtCanvas.h"

namespace {

// Painting and hit testing both take their rectangle from here, so a click is matched against the
// cells as they were drawn.
TfcxRect StylesSampleBounds(const QWidget& AWidget) {
  return {0, 0, AWidget.width(), AWidget.height()};
}

// The sample grid in the edited styles; a click chooses the style of the cell under the mouse.
class TStylesSampleWidget : public QWidget {
 public:
  TStylesSampleWidget(const TfcxSliceGridStyles& AStyles, std::function<void(int)> AOnPick,
                      QWidget* AParent)
      : QWidget(AParent), FStyles(AStyles), FOnPick(std::move(AOnPick)) {
    // At this size a row is 176 / 8 = 22 high, the row headers are 108 wide and each value column
    // 84.
    setMinimumSize(360, 176);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter LPainter(this);
    TfcxQtCanvas LCanvas(LPainter);
    fcxDrawSliceGridSample(LCanvas, FStyles, StylesSampleBounds(*this));
  }
  void mousePressEvent(QMouseEvent* AEvent) override {
    const QPoint P = AEvent->position().toPoint();
    if (const auto LKind = fcxSliceGridSampleKindAt(StylesSampleBounds(*this), P.x(), P.y()))
      FOnPick(*LKind);
  }

 private:
  // Refers to the dialog's copy, so a repaint is enough to show an edit; the copy must exist as
  // long as this widget paints.
  const TfcxSliceGridStyles& FStyles;
  std::function<void(int)> FOnPick;
};

// A swatch of a style for the list: its background with "Ab" in its font and text colour.
QPixmap GridStyleSwatch(const TfcxCustomThemeStyle& AStyle) {
  // The size equals the icon size the constructor gives the list; change both together. A new
  // pixmap has undefined content, hence the fill before the style paints.
  QPixmap LPixmap(30, 18);
  LPixmap.fill(fcxToQColor(clWindow));
  QPainter LPainter(&LPixmap);
  TfcxQtCanvas LCanvas(LPainter);
  const TfcxRect LRect{0, 0, 30, 18};
  AStyle.DrawBackground(LCanvas, LRect);
  LCanvas.FrameRect(LRect, fcxRGB(170, 176, 186));
  LCanvas.DrawText(LRect, "Ab", AStyle.Font(), AStyle.TextColor(), rtl::taCenter);
  return LPixmap;
}

}  // namespace

TfcxSliceGridStylesDialog::TfcxSliceGridStylesDialog(TfcxSliceGridStyles& AStyles,
                                                     QWidget* AParent)
    : QDialog(AParent), FStyles(AStyles) {
  setWindowTitle(tr("Grid styles"));
  FCopy.SetControlFont(FStyles.ControlFont());
  FCopy.Assign(FStyles);

  auto* LLayout = new QVBoxLayout(this);
  auto* LMain = new QHBoxLayout;
  LLayout->addLayout(LMain, 1);
  FList = new QListWidget(this);
  FList->setObjectName("styles");
  for (int I = 0; I < fcxSliceGridStyleCount; ++I)
    FList->addItem(KindCaption(static_cast<TfcxSliceGridStyleKind>(I)));
  FList->setFixedWidth(180);
  FList->setIconSize(QSize(30, 18));
  LMain->addWidget(FList);

  auto* LRight = new QVBoxLayout;
  FEditor = new TfcxThemeStyleEditor(this);
  FEditor->setObjectName("styleEditor");
  LRight->addWidget(FEditor);
  auto* LOptions = new QHBoxLayout;
  FParentFont = new QCheckBox(tr("All styles use the grid's font"), this);
  FParentFont->setObjectName("parentFont");
  FReset = new QPushButton(tr("Reset to defaults"), this);
  FReset->setObjectName("reset");
  LOptions->addWidget(FParentFont);
  LOptions->addStretch();
  LOptions->addWidget(FReset);
  LRight->addLayout(LOptions);
  LRight->addWidget(new QLabel(tr("Preview (click a cell to choose its style):"), this));
  FPreview = new TStylesSampleWidget(
      FCopy, [this](int AKind) { SetCurrentKind(static_cast<TfcxSliceGridStyleKind>(AKind)); },
      this);
  FPreview->setObjectName("preview");
  LRight->addWidget(FPreview, 1);
  LMain->addLayout(LRight, 1);

  auto* LBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(LBox, &QDialogButtonBox::accepted, this, &TfcxSliceGridStylesDialog::accept);
  connect(LBox, &QDialogButtonBox::rejected, this, &TfcxSliceGridStylesDialog::reject);
  LLayout->addWidget(LBox);

  // The row is -1 when the list has no current item. The editor gets a pointer into FCopy, so it
  // works on the copy and not on FStyles.
  connect(FList, &QListWidget::currentRowChanged, this, [this](int ARow) {
    if (ARow >= 0) FEditor->Edit(&FCopy.Items(static_cast<TfcxSliceGridStyleKind>(ARow)));
  });
  connect(FParentFont, &QCheckBox::toggled, this, [this](bool AOn) { FCopy.SetParentFont(AOn); });
  connect(FReset, &QPushButton::clicked, this, [this] { FCopy.ResetToDefaults(); });
  // Set after the widgets exist, because StylesChanged uses the list, the editor, the check box
  // and the sample.
  FCopy.OnChange = [this](TfcxSliceGridStyles*) { StylesChanged(); };
  // The row goes from -1 to the header cells, so the handler above loads the editor; StylesChanged
  // then draws the first swatches and sets the check box.
  SetCurrentKind(gsHeaderCells);
  StylesChanged();
  resize(720, 480);
}

TfcxSliceGridStylesDialog::~TfcxSliceGridStylesDialog() = default;

QString TfcxSliceGridStylesDialog::KindCaption(TfcxSliceGridStyleKind AKind) {
  switch (AKind) {
    case gsHeaderArea: return tr("Header area");
    case gsHeaderCells: return tr("Header cells");
    case gsFieldButtons: return tr("Field buttons");
    case gsCaptionArea: return tr("Caption");
    case gsDataCells: return tr("Data cells");
    case gsTotalCells: return tr("Totals");
    case gsGrandTotalCells: return tr("Grand totals");
    case gsActiveCell: return tr("Active cell");
    case gsSelectedCells: return tr("Selected cells");
  }
  return {};
}

TfcxSliceGridStyleKind TfcxSliceGridStylesDialog::CurrentKind() const {
  return static_cast<TfcxSliceGridStyleKind>(std::max(0, FList->currentRow()));
}

// Works through the list: a changed row emits currentRowChanged, which switches the editor.
// Choosing the current kind again does nothing.
void TfcxSliceGridStylesDialog::SetCurrentKind(TfcxSliceGridStyleKind AKind) {
  FList->setCurrentRow(AKind);
}

void TfcxSliceGridStylesDialog::StylesChanged() {
  // A reset or a font taken from the grid changes what the editor shows.
  FEditor->Edit(&FCopy.Items(CurrentKind()));
  // Each swatch is redrawn, since a reset or the shared font can change more than the current
  // style.
  for (int I = 0; I < fcxSliceGridStyleCount; ++I)
    FList->item(I)->setIcon(GridStyleSwatch(FCopy.Items(static_cast<TfcxSliceGridStyleKind>(I))));
  // Without the blocker setChecked could emit toggled and call SetParentFont on the copy from
  // within its own change notification.
  const QSignalBlocker LBlock(FParentFont);
  FParentFont->setChecked(FCopy.ParentFont());
  FPreview->update();
}

// Closing comes last, so code that waits for exec to return already finds the new styles in
// FStyles.
void TfcxSliceGridStylesDialog::accept() {
  FStyles.Assign(FCopy);
  QDialog::accept();
}
