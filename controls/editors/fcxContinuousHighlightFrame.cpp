/*
 * Builds the editors of a continuous highlight rule once and then shows the part that fits the
 * rule's kind: bounds with or without colours, bar settings, or icon sets with their thresholds.
 * Data runs two ways. A user's edit reaches the rule as a setter call on Continuous() wrapped in
 * Change, and LoadRule writes the rule's state back into the widgets. Some combo boxes use their
 * index as the enum value or image number, others keep the value in their item data, so the order
 * of entries matters in the former.
 */
#include "controls/editors/fcxContinuousHighlightFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "controls/editors/fcxColorButton.h"
#include "controls/paint/fcxQtCanvas.h"
#include "controls/paint/fcxQtIconList.h"
#include "slice_engine/highlight/fcxHighlightIconSets.h"

namespace {

// 103 by 20 pixels, before any device pixel ratio. The list's icon size, its fixed width (103 + 32
// = 135) and the painted previews all rest on it.
constexpr QSize CIconSetImageSize(5 * 19 + 8, 20);

// Fifteen significant digits hide binary rounding: 0.1 shows as 0.1 and not as a long tail of
// digits.
QString ContinuousNumberText(double AValue) { return QLocale().toString(AValue, 'g', 15); }

// The user's locale goes first, so "2,5" is 2.5 where the comma is the decimal sign; text it
// refuses gets a second try in C notation. Empty text fails both, and "inf" or "nan" are turned
// down by the finite test.
std::optional<double> ContinuousNumber(const QString& AText) {
  bool LOk = false;
  double LValue = QLocale().toDouble(AText.trimmed(), &LOk);
  if (!LOk) LValue = QLocale::c().toDouble(AText.trimmed(), &LOk);
  if (!LOk || !std::isfinite(LValue)) return std::nullopt;
  return LValue;
}

// The type is kept as item data because the indexes shift: Number is entry 1 after a bound entry
// and entry 0 without one. Handlers must read the data, not the index.
void AddContinuousValueTypes(QComboBox* ACombo, const QString& ABoundCaption) {
  if (!ABoundCaption.isEmpty()) ACombo->addItem(ABoundCaption, int{chvBound});
  ACombo->addItem(QObject::tr("Number"), int{chvNumber});
  ACombo->addItem(QObject::tr("Percent"), int{chvPercent});
  ACombo->addItem(QObject::tr("Percentile"), int{chvPercentile});
}

// The combo entry of AType; a type the combo does not offer shows as a number (the middle
// bound reads chvBound as its number).
void SelectContinuousValueType(QComboBox* ACombo, TfcxContinuousHighlightValue AType) {
  int LIndex = ACombo->findData(int{AType});
  if (LIndex < 0) LIndex = ACombo->findData(int{chvNumber});
  ACombo->setCurrentIndex(LIndex);
}

}  // namespace

TfcxContinuousHighlightFrame::TfcxContinuousHighlightFrame(QWidget* AParent)
    : TfcxHighlightEditorFrame(AParent) {
  FKind = new QComboBox(this);
  FKind->setObjectName("kind");
  // The order must follow TfcxContinuousHighlightKind: the index is cast to that enum, and
  // LoadRule sets the index from it.
  FKind->addItems({tr("Two colour scale"), tr("Three colour scale"), tr("Data bar"),
                   tr("Icon set")});
  auto* LKindRow = new QHBoxLayout;
  LKindRow->addWidget(new QLabel(tr("Format style:"), this));
  LKindRow->addWidget(FKind);
  LKindRow->addStretch();
  Body().addLayout(LKindRow);

  // Bounds.
  FBounds = new QWidget(this);
  auto* LBounds = new QGridLayout(FBounds);
  LBounds->setContentsMargins(0, 0, 0, 0);
  LBounds->addWidget(new QLabel(tr("Type"), FBounds), 0, 1);
  LBounds->addWidget(new QLabel(tr("Value"), FBounds), 0, 2);
  FColorHeader = new QLabel(tr("Colour"), FBounds);
  LBounds->addWidget(FColorHeader, 0, 3);
  FMin = MakeBoundRow(FBounds, false, tr("Lowest value"));
  // The middle row gets no bound caption, since a midpoint has no lowest or highest value to
  // follow.
  FMid = MakeBoundRow(FBounds, true, {});
  FMax = MakeBoundRow(FBounds, false, tr("Highest value"));
  FMin.Type->setObjectName("minType");
  FMin.Value->setObjectName("minValue");
  FMin.Color->setObjectName("minColor");
  FMid.Type->setObjectName("midType");
  FMid.Value->setObjectName("midValue");
  FMid.Color->setObjectName("midColor");
  FMax.Type->setObjectName("maxType");
  FMax.Value->setObjectName("maxValue");
  FMax.Color->setObjectName("maxColor");
  FMidLabel = new QLabel(tr("Midpoint:"), FBounds);
  LBounds->addWidget(new QLabel(tr("Minimum:"), FBounds), 1, 0);
  LBounds->addWidget(FMidLabel, 2, 0);
  LBounds->addWidget(new QLabel(tr("Maximum:"), FBounds), 3, 0);
  // Row 0 holds the headings, so the three bounds take rows 1 to 3, the same rows as the labels
  // placed above.
  int LRow = 1;
  for (const TBoundRow* LBound : {&FMin, &FMid, &FMax}) {
    LBounds->addWidget(LBound->Type, LRow, 1);
    LBounds->addWidget(LBound->Value, LRow, 2);
    LBounds->addWidget(LBound->Color, LRow, 3);
    ++LRow;
  }
  // The empty last column takes the spare width and keeps the editors together on the left.
  LBounds->setColumnStretch(4, 1);
  Body().addWidget(FBounds);
  // Connected only after the combo boxes are filled: the first entry added moves the index from -1
  // to 0, and that signal would otherwise reach the rule while the frame is still being built.
  ConnectBound(FMin, &TfcxContinuousHighlight::SetMinValueType,
               &TfcxContinuousHighlight::SetMinValue, &TfcxContinuousHighlight::SetMinValueColor);
  ConnectBound(FMid, &TfcxContinuousHighlight::SetMidValueType,
               &TfcxContinuousHighlight::SetMidValue, &TfcxContinuousHighlight::SetMidValueColor);
  ConnectBound(FMax, &TfcxContinuousHighlight::SetMaxValueType,
               &TfcxContinuousHighlight::SetMaxValue, &TfcxContinuousHighlight::SetMaxValueColor);

  // Bars.
  FBarPart = new QWidget(this);
  auto* LBar = new QGridLayout(FBarPart);
  LBar->setContentsMargins(0, 0, 0, 0);
  // The bar's own colour has no entry for clNone; the four other colours have one, each with its
  // own meaning in the caption.
  FBarColor = new TfcxColorButton(FBarPart);
  FBarColor->setObjectName("barColor");
  FNegativeBarColor = new TfcxColorButton(FBarPart, tr("Same as the bar"));
  FNegativeBarColor->setObjectName("negativeBarColor");
  FFrameColor = new TfcxColorButton(FBarPart, tr("No frame"));
  FFrameColor->setObjectName("frameColor");
  FNegativeFrameColor = new TfcxColorButton(FBarPart, tr("Same as the frame"));
  FNegativeFrameColor->setObjectName("negativeFrameColor");
  FAxisPosition = new QComboBox(FBarPart);
  FAxisPosition->setObjectName("axisPosition");
  // The order must follow TfcxContinuousHighlightBarAxisPosition, as the index is cast to it and
  // set from it.
  FAxisPosition->addItems({tr("Automatic"), tr("Cell middle"), tr("None")});
  FAxisColor = new TfcxColorButton(FBarPart, tr("No axis line"));
  FAxisColor->setObjectName("axisColor");
  FGradientDraw = new QCheckBox(tr("Gradient fill"), FBarPart);
  FGradientDraw->setObjectName("gradientDraw");
  LBar->addWidget(new QLabel(tr("Bar:"), FBarPart), 0, 0);
  LBar->addWidget(FBarColor, 0, 1);
  LBar->addWidget(new QLabel(tr("Negative bar:"), FBarPart), 0, 2);
  LBar->addWidget(FNegativeBarColor, 0, 3);
  LBar->addWidget(new QLabel(tr("Frame:"), FBarPart), 1, 0);
  LBar->addWidget(FFrameColor, 1, 1);
  LBar->addWidget(new QLabel(tr("Negative frame:"), FBarPart), 1, 2);
  LBar->addWidget(FNegativeFrameColor, 1, 3);
  LBar->addWidget(new QLabel(tr("Axis:"), FBarPart), 2, 0);
  LBar->addWidget(FAxisPosition, 2, 1);
  LBar->addWidget(new QLabel(tr("Axis line:"), FBarPart), 2, 2);
  LBar->addWidget(FAxisColor, 2, 3);
  LBar->addWidget(FGradientDraw, 3, 0, 1, 2);
  LBar->setColumnStretch(4, 1);
  Body().addWidget(FBarPart);
  // Ties a button to one setter of the rule. The function given to Change captures by reference,
  // here and in the other handlers, so it relies on being run before Change returns.
  auto LColor = [this](TfcxColorButton* AButton, void (TfcxContinuousHighlight::*ASet)(TColor)) {
    connect(AButton, &TfcxColorButton::ColorChosen, this,
            [this, ASet](TColor C) { Change([&] { (Continuous().*ASet)(C); }); });
  };
  LColor(FBarColor, &TfcxContinuousHighlight::SetBarColor);
  LColor(FNegativeBarColor, &TfcxContinuousHighlight::SetNegativeBarColor);
  LColor(FFrameColor, &TfcxContinuousHighlight::SetFrameColor);
  LColor(FNegativeFrameColor, &TfcxContinuousHighlight::SetNegativeFrameColor);
  LColor(FAxisColor, &TfcxContinuousHighlight::SetBarAxisColor);
  connect(FAxisPosition, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    Change([&] {
      Continuous().SetBarAxisPosition(static_cast<TfcxContinuousHighlightBarAxisPosition>(AIndex));
    });
  });
  connect(FGradientDraw, &QCheckBox::toggled, this,
          [this](bool AOn) { Change([&] { Continuous().SetGradientDraw(AOn); }); });

  // Icon sets.
  FIconPart = new QWidget(this);
  auto* LIcons = new QHBoxLayout(FIconPart);
  LIcons->setContentsMargins(0, 0, 0, 0);
  auto* LSetColumn = new QVBoxLayout;
  FIconSets = new QListWidget(FIconPart);
  FIconSets->setObjectName("iconSets");
  FIconSets->setIconSize(CIconSetImageSize);
  FIconSets->setFixedWidth(CIconSetImageSize.width() + 32);
  FIconSets->setMinimumHeight(150);
  FReverse = new QPushButton(tr("Reverse icon order"), FIconPart);
  FReverse->setObjectName("reverseIcons");
  LSetColumn->addWidget(FIconSets);
  LSetColumn->addWidget(FReverse);
  LIcons->addLayout(LSetColumn);
  auto* LRules = new QGridLayout;
  const TfcxQtIconList& LImages = TfcxQtIconList::HighlightIcons();
  // Rows for the largest set are made once; LoadRule hides those the current set doesn't need.
  for (int I = 0; I < CMaxIcons; ++I) {
    TIconRow& LIconRow = FIconRows[I];
    LIconRow.Image = new QComboBox(FIconPart);
    LIconRow.Image->setIconSize(QSize(16, 16));
    // Entries stand in the order of the image list, so the combo index is the image number that
    // SetImageIndex takes.
    for (int LImage = 0; LImage < LImages.Count(); ++LImage)
      LIconRow.Image->addItem(QIcon(LImages.Pixmap(LImage, 16 * devicePixelRatio())), QString());
    LIconRow.Info = new QLabel(FIconPart);
    LIconRow.Test = new QComboBox(FIconPart);
    // Entry 0 is ">=" and both directions count on it. With a threshold of 50, ">=" lets 50 itself
    // in and ">" does not.
    LIconRow.Test->addItems({QStringLiteral(">="), QStringLiteral(">")});
    LIconRow.Value = new QLineEdit(FIconPart);
    LIconRow.Value->setMaximumWidth(90);
    LIconRow.Type = new QComboBox(FIconPart);
    AddContinuousValueTypes(LIconRow.Type, {});
    // The names carry the icon's number, not its place on the screen, which runs the other way.
    const QString LSuffix = QString::number(I);
    LIconRow.Image->setObjectName("iconImage" + LSuffix);
    LIconRow.Test->setObjectName("iconTest" + LSuffix);
    LIconRow.Value->setObjectName("iconValue" + LSuffix);
    LIconRow.Type->setObjectName("iconType" + LSuffix);
    connect(LIconRow.Image, &QComboBox::currentIndexChanged, this, [this, I](int AIndex) {
      Change([&] { Continuous().SetImageIndex(I, AIndex); });
    });
    connect(LIconRow.Test, &QComboBox::currentIndexChanged, this, [this, I](int AIndex) {
      Change([&] { Continuous().SetImageValueGE(I, AIndex == 0); });
    });
    // textEdited comes from typing only, not from the setText calls in LoadRule. Text that is no
    // number turns red and leaves the rule at its last good value.
    connect(LIconRow.Value, &QLineEdit::textEdited, this, [this, I](const QString& AText) {
      const std::optional<double> LValue = ContinuousNumber(AText);
      FIconRows[I].Value->setStyleSheet(LValue ? QString() : QStringLiteral("color: #b00020"));
      if (LValue) Change([&] { Continuous().SetImageValue(I, *LValue); });
    });
    connect(LIconRow.Type, &QComboBox::currentIndexChanged, this, [this, I](int AIndex) {
      const auto LType =
          static_cast<TfcxContinuousHighlightValue>(FIconRows[I].Type->itemData(AIndex).toInt());
      Change([&] { Continuous().SetImageValueType(I, LType); });
    });
  }
  LRules->setColumnStretch(5, 1);
  // The empty row below the icons takes the spare height, so the rules stay at the top.
  LRules->setRowStretch(CMaxIcons, 1);
  LIcons->addLayout(LRules, 1);
  // The icon for the highest values goes on top.
  for (int R = 0; R < CMaxIcons; ++R) {
    // For a set of three, icons 2, 1 and 0 appear from top to bottom, and the rows above them are
    // hidden.
    const TIconRow& LIconRow = FIconRows[CMaxIcons - 1 - R];
    LRules->addWidget(LIconRow.Image, R, 0);
    LRules->addWidget(LIconRow.Info, R, 1);
    LRules->addWidget(LIconRow.Test, R, 2);
    LRules->addWidget(LIconRow.Value, R, 3);
    LRules->addWidget(LIconRow.Type, R, 4);
  }
  Body().addWidget(FIconPart);
  connect(FIconSets, &QListWidget::currentRowChanged, this, [this](int ARow) {
    // The row is -1 when the list is cleared or has no current entry, which is no choice of a set.
    if (ARow >= 0) Change([&] { Continuous().SetIconSet(ARow); });
  });
  connect(FReverse, &QPushButton::clicked, this,
          [this] { Change([&] { Continuous().ImageReverseOrder(); }); });

  FShowValue = new QCheckBox(tr("Show the cell value"), this);
  FShowValue->setObjectName("showValue");
  Body().addWidget(FShowValue);
  connect(FShowValue, &QCheckBox::toggled, this,
          [this](bool AOn) { Change([&] { Continuous().SetShowCellValue(AOn); }); });
  connect(FKind, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    Change([&] { Continuous().SetKind(static_cast<TfcxContinuousHighlightKind>(AIndex)); });
  });
}

// Needs a loaded rule that really is a TfcxContinuousHighlight; neither is checked here.
TfcxContinuousHighlight& TfcxContinuousHighlightFrame::Continuous() const {
  return static_cast<TfcxContinuousHighlight&>(*Rule());
}

// Only creates the three editors, which AParent owns; the caller places, names and connects them.
// With AMiddle the bound caption is ignored.
TfcxContinuousHighlightFrame::TBoundRow TfcxContinuousHighlightFrame::MakeBoundRow(
    QWidget* AParent, bool AMiddle, const QString& ABoundCaption) {
  TBoundRow LRow;
  LRow.Type = new QComboBox(AParent);
  AddContinuousValueTypes(LRow.Type, AMiddle ? QString() : ABoundCaption);
  LRow.Value = new QLineEdit(AParent);
  LRow.Value->setMaximumWidth(100);
  LRow.Color = new TfcxColorButton(AParent);
  return LRow;
}

// One function serves all three bounds by taking the rule's setters as member pointers.
void TfcxContinuousHighlightFrame::ConnectBound(
    const TBoundRow& ARow,
    void (TfcxContinuousHighlight::*ASetType)(TfcxContinuousHighlightValue),
    void (TfcxContinuousHighlight::*ASetValue)(double),
    void (TfcxContinuousHighlight::*ASetColor)(TColor)) {
  // The handlers outlive this call, so they capture the widget pointers by value and not the row
  // passed in.
  QComboBox* LType = ARow.Type;
  QLineEdit* LValue = ARow.Value;
  connect(LType, &QComboBox::currentIndexChanged, this, [this, LType, ASetType](int AIndex) {
    const auto LValueType =
        static_cast<TfcxContinuousHighlightValue>(LType->itemData(AIndex).toInt());
    Change([&] { (Continuous().*ASetType)(LValueType); });
  });
  connect(LValue, &QLineEdit::textEdited, this, [this, LValue, ASetValue](const QString& AText) {
    const std::optional<double> LNumber = ContinuousNumber(AText);
    // An empty style sheet takes the red away as soon as the text is a number again.
    LValue->setStyleSheet(LNumber ? QString() : QStringLiteral("color: #b00020"));
    if (LNumber) Change([&] { (Continuous().*ASetValue)(*LNumber); });
  });
  connect(ARow.Color, &TfcxColorButton::ColorChosen, this,
          [this, ASetColor](TColor C) { Change([&] { (Continuous().*ASetColor)(C); }); });
}

void TfcxContinuousHighlightFrame::LoadBound(const TBoundRow& ARow,
                                             TfcxContinuousHighlightValue AType, double AValue,
                                             TColor AColor) {
  // Comes first, because the type now selected decides below whether the value can be edited.
  SelectContinuousValueType(ARow.Type, AType);
  // The value of a bound found in the group is not the user's to write.
  const bool LOwnValue = ARow.Type->currentData().toInt() != chvBound;
  ARow.Value->setEnabled(LOwnValue);
  // A field being typed in is left alone: on the way to 2.05 the text "2.0" would otherwise be
  // rewritten as "2".
  if (!ARow.Value->hasFocus()) ARow.Value->setText(ContinuousNumberText(AValue));
  ARow.Color->SetColor(AColor);
}

// Runs from LoadRule and not from the constructor, because the previews are drawn by a rule. They
// are made once and kept while the number of sets stays the same.
void TfcxContinuousHighlightFrame::FillIconSets() {
  const TfcxContinuousHighlightIconSets& LSets = fcxContinuousHighlightIconSets();
  if (FIconSets->count() == LSets.Count()) return;
  FIconSets->clear();
  const qreal LRatio = devicePixelRatioF();
  for (int I = 0; I < LSets.Count(); ++I) {
    // Painted at device resolution: at a ratio of 2 the pixmap is 206 by 40 pixels, while drawing
    // still uses 103 by 20.
    QPixmap LPixmap(CIconSetImageSize * LRatio);
    LPixmap.setDevicePixelRatio(LRatio);
    LPixmap.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is turned into an icon.
      QPainter LPainter(&LPixmap);
      TfcxQtCanvas LCanvas(LPainter);
      Continuous().DrawIconSet(
          LCanvas, {0, 0, CIconSetImageSize.width(), CIconSetImageSize.height()}, I);
    }
    FIconSets->addItem(new QListWidgetItem(QIcon(LPixmap), QString()));
  }
}

// Fills the widgets of hidden parts too, so a change of kind finds them already showing the rule's
// values. ARule must be a TfcxContinuousHighlight.
void TfcxContinuousHighlightFrame::LoadRule(TfcxCustomHighlight& ARule) {
  auto& LRule = static_cast<TfcxContinuousHighlight&>(ARule);
  // The rule draws its icons from the views' list.
  if (LRule.ImageList() == nullptr) LRule.SetImageList(&TfcxQtIconList::HighlightIcons());
  const TfcxContinuousHighlightKind LKind = LRule.Kind();
  FKind->setCurrentIndex(LKind);
  // Colours per bound belong to the two colour scales. A data bar also shows the minimum and
  // maximum, but only their types and values.
  const bool LScale = LKind == chkTwoColorScale || LKind == chkThreeColorScale;
  FBounds->setVisible(LKind != chkIconSet);
  FMidLabel->setVisible(LKind == chkThreeColorScale);
  FMid.Type->setVisible(LKind == chkThreeColorScale);
  FMid.Value->setVisible(LKind == chkThreeColorScale);
  FMid.Color->setVisible(LKind == chkThreeColorScale);
  FColorHeader->setVisible(LScale);
  FMin.Color->setVisible(LScale);
  FMax.Color->setVisible(LScale);
  LoadBound(FMin, LRule.MinValueType(), LRule.MinValue(), LRule.MinValueColor());
  LoadBound(FMid, LRule.MidValueType(), LRule.MidValue(), LRule.MidValueColor());
  LoadBound(FMax, LRule.MaxValueType(), LRule.MaxValue(), LRule.MaxValueColor());

  FBarPart->setVisible(LKind == chkBarChart);
  FBarColor->SetColor(LRule.BarColor());
  // An unset negative colour is passed as clNone, so the button shows its caption about sharing
  // the bar's colour, not a colour the user never picked.
  FNegativeBarColor->SetColor(LRule.NegativeBarColorIsEmpty() ? clNone : LRule.NegativeBarColor());
  FFrameColor->SetColor(LRule.FrameColor());
  FNegativeFrameColor->SetColor(LRule.NegativeFrameColorIsEmpty() ? clNone
                                                                  : LRule.NegativeFrameColor());
  FAxisPosition->setCurrentIndex(LRule.BarAxisPosition());
  FAxisColor->SetColor(LRule.BarAxisColor());
  FGradientDraw->setChecked(LRule.GradientDraw());

  FIconPart->setVisible(LKind == chkIconSet);
  // Needs the image list set above to draw the previews, and must come before the current row is
  // set, which needs the entries to exist.
  FillIconSets();
  FIconSets->setCurrentRow(LRule.IconSet());
  for (int I = 0; I < CMaxIcons; ++I) {
    const TIconRow& LRow = FIconRows[I];
    // For a set of three, rows 0 to 2 show and only rows 1 and 2 have a threshold.
    const bool LShown = I < LRule.ImageCount();
    // The first icon has no threshold of its own: it takes the values below the second's.
    const bool LThreshold = LShown && I > 0;
    LRow.Image->setVisible(LShown);
    LRow.Info->setVisible(LShown);
    LRow.Test->setVisible(LThreshold);
    LRow.Value->setVisible(LThreshold);
    LRow.Type->setVisible(LThreshold);
    // Beyond ImageCount the rule has no icon to ask about, so the hidden rows keep their old
    // contents.
    if (!LShown) continue;
    LRow.Image->setCurrentIndex(LRule.GetImageIndex(I));
    LRow.Info->setText(QString::fromStdString(LRule.GetImageInfo(I)));
    // Keeps the text from being squeezed when the layout is short of width.
    LRow.Info->setMinimumWidth(LRow.Info->sizeHint().width());
    // The reverse of the handler's mapping: true is entry 0, ">=".
    LRow.Test->setCurrentIndex(LRule.GetImageValueGE(I) ? 0 : 1);
    if (!LRow.Value->hasFocus()) LRow.Value->setText(ContinuousNumberText(LRule.GetImageValue(I)));
    SelectContinuousValueType(LRow.Type, LRule.GetImageValueType(I));
  }
  FShowValue->setVisible(LKind == chkBarChart || LKind == chkIconSet);
  FShowValue->setChecked(LRule.ShowCellValue());
}
