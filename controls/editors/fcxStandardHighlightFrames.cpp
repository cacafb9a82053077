/*
 * Builds the editing frames of the standard highlight rules: range, average, top, unique and
 * formula. Data moves both ways: each constructor connects its widgets to handlers that set the
 * current rule's properties inside Change, and LoadRule shows a rule's values in the same widgets.
 * Combo box indexes are cast straight to the engine's enumerations, so the items must keep the
 * order of the enumerators. Each frame casts the rule to its own class without a test, so it must
 * be given rules of that class only.
 */
#include "controls/editors/fcxStandardHighlightFrames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>

#include "slice_engine/highlight/fcxHighlights.h"

namespace {

// Day 0 of the engine's dates.
const QDate CRangeDateEpoch(1899, 12, 30);

// A bound as the user reads it: empty for an open (infinite) bound.
QString RangeBoundText(double AValue) {
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as 0.3.
  if (std::isinf(AValue)) return {};
  return QLocale().toString(AValue, 'g', 15);
}

// The bound the user wrote: empty is open (AOpen), else a number in the user's or the C locale;
// nullopt for anything else.
std::optional<double> RangeBoundValue(const QString& AText, double AOpen) {
  const QString LText = AText.trimmed();
  if (LText.isEmpty()) return AOpen;
  bool LOk = false;
  // The user's locale goes first: with German settings "1,5" is 1.5 and "1.234" is 1234. The C
  // locale is tried only for text the first cannot read.
  double LValue = QLocale().toDouble(LText, &LOk);
  if (!LOk) LValue = QLocale::c().toDouble(LText, &LOk);
  // Words such as "inf" can read as numbers; an open bound is written as empty text only.
  if (!LOk || !std::isfinite(LValue)) return std::nullopt;
  return LValue;
}

// The day shown for a stored value. Open bounds and values more than three million days from day 0
// show today, which also keeps the cast in range. floor drops the time of day downwards, before
// day 0 as well: 2.75 gives day 2, 1 January 1900, and -0.5 gives day -1, 29 December 1899.
QDate RangeDate(double AValue) {
  if (!std::isfinite(AValue) || std::abs(AValue) > 3e6) return QDate::currentDate();
  return CRangeDateEpoch.addDays(static_cast<qint64>(std::floor(AValue)));
}

// The inverse of RangeDate for whole days. A time of day is not restored: 2.75 shown as a date and
// read back gives 2.
double RangeDateValue(const QDate& ADate) {
  return static_cast<double>(CRangeDateEpoch.daysTo(ADate));
}

// For the other conditions the high edit is hidden, so their one number, also that of "less than",
// is entered as the low bound.
bool RangeHasTwoBounds(int ACondition) {
  return ACondition == rvcBetween || ACondition == rvcBeyond;
}

// Adding the widgets to the layout makes the new row their parent, whatever parent they were
// created with. Hiding the row therefore hides its label and edit together, which LoadRule uses
// for the high bound. The row itself belongs to AParent.
QWidget* HighlightFrameRow(QWidget* AParent, std::initializer_list<QWidget*> AWidgets, bool AStretch = true) {
  auto* LRow = new QWidget(AParent);
  auto* LLayout = new QHBoxLayout(LRow);
  LLayout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* LWidget : AWidgets) LLayout->addWidget(LWidget);
  if (AStretch) LLayout->addStretch();
  return LRow;
}

}  // namespace

// ---- range ----

TfcxRangeHighlightFrame::TfcxRangeHighlightFrame(QWidget* AParent)
    : TfcxHighlightEditorFrame(AParent) {
  // The index is cast to TfcxRangeCompareObject and also looks up the page in LoadRule, so a new
  // item needs an entry in CPageOf as well.
  FCompareObject = new QComboBox(this);
  FCompareObject->setObjectName("compareObject");
  FCompareObject->addItems({tr("Cell value"), tr("Cell text"), tr("Cell date"),
                            tr("Cell is empty"), tr("Cell is not empty")});
  Body().addWidget(HighlightFrameRow(this, {new QLabel(tr("Highlight when:"), this), FCompareObject}));

  FPages = new QStackedWidget(this);
  FPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // Shared by the value and the date page, which edit the same ValueCondition of the range.
  const QStringList LConditions = {tr("between"),      tr("not between"),
                                   tr("equal to"),     tr("not equal to"),
                                   tr("greater than"), tr("less than"),
                                   tr("greater than or equal to"), tr("less than or equal to")};
  // Values.
  auto* LValuePage = new QWidget(FPages);
  FValueCondition = new QComboBox(LValuePage);
  FValueCondition->setObjectName("valueCondition");
  FValueCondition->addItems(LConditions);
  FLow = new QLineEdit(LValuePage);
  FLow->setObjectName("low");
  FLow->setPlaceholderText(tr("no lower bound"));
  FHigh = new QLineEdit(LValuePage);
  FHigh->setObjectName("high");
  FHigh->setPlaceholderText(tr("no upper bound"));
  FHighPart = HighlightFrameRow(LValuePage, {new QLabel(tr("and"), LValuePage), FHigh}, false);
  auto* LValueLayout = new QHBoxLayout(LValuePage);
  LValueLayout->setContentsMargins(0, 0, 0, 0);
  LValueLayout->addWidget(FValueCondition);
  LValueLayout->addWidget(FLow);
  LValueLayout->addWidget(FHighPart);
  // Pages are numbered as they are added: values 0, texts 1, dates 2, the empty page 3. CPageOf
  // relies on these numbers.
  FPages->addWidget(LValuePage);
  // Texts.
  auto* LTextPage = new QWidget(FPages);
  FTextCondition = new QComboBox(LTextPage);
  FTextCondition->setObjectName("textCondition");
  FTextCondition->addItems({tr("contains"), tr("does not contain"), tr("starts with"),
                            tr("ends with")});
  FText = new QLineEdit(LTextPage);
  FText->setObjectName("text");
  FIgnoreCase = new QCheckBox(tr("Ignore case"), LTextPage);
  FIgnoreCase->setObjectName("ignoreCase");
  auto* LTextLayout = new QHBoxLayout(LTextPage);
  LTextLayout->setContentsMargins(0, 0, 0, 0);
  LTextLayout->addWidget(FTextCondition);
  LTextLayout->addWidget(FText, 1);
  LTextLayout->addWidget(FIgnoreCase);
  FPages->addWidget(LTextPage);
  // Dates.
  auto* LDatePage = new QWidget(FPages);
  FDateCondition = new QComboBox(LDatePage);
  FDateCondition->setObjectName("dateCondition");
  FDateCondition->addItems(LConditions);
  FLowDate = new QDateEdit(LDatePage);
  FLowDate->setObjectName("lowDate");
  FLowDate->setCalendarPopup(true);
  FHighDate = new QDateEdit(LDatePage);
  FHighDate->setObjectName("highDate");
  FHighDate->setCalendarPopup(true);
  FHighDatePart = HighlightFrameRow(LDatePage, {new QLabel(tr("and"), LDatePage), FHighDate}, false);
  auto* LDateLayout = new QHBoxLayout(LDatePage);
  LDateLayout->setContentsMargins(0, 0, 0, 0);
  LDateLayout->addWidget(FDateCondition);
  LDateLayout->addWidget(FLowDate);
  LDateLayout->addWidget(FHighDatePart);
  LDateLayout->addStretch();
  FPages->addWidget(LDatePage);
  // Null tests need nothing more.
  FPages->addWidget(new QWidget(FPages));
  Body().addWidget(FPages);

  // Asks for the rule at each call, so the handlers act on the rule the frame holds at that
  // moment, not on one from construction time.
  auto LRange = [this]() -> TfcxRange& {
    return static_cast<TfcxRangeHighlight*>(Rule())->Range();
  };
  connect(FCompareObject, &QComboBox::currentIndexChanged, this, [this, LRange](int AIndex) {
    Change([&] {
      TfcxRange& LTarget = LRange();
      LTarget.BeginUpdate();
      LTarget.SetCompareObject(static_cast<TfcxRangeCompareObject>(AIndex));
      // Dates need days: open bounds become the days the date edits show.
      if (AIndex == rcoDate) {
        // LoadRule shows an open bound as today, so choosing "Cell date" with both bounds open
        // sets both to today's day number. Finite bounds stay as they are.
        if (std::isinf(LTarget.LowRange())) LTarget.SetLowRange(RangeDateValue(FLowDate->date()));
        if (std::isinf(LTarget.HighRange()))
          LTarget.SetHighRange(RangeDateValue(FHighDate->date()));
      }
      LTarget.EndUpdate();
    });
  });
  auto LCondition = [this, LRange](int AIndex) {
    Change([&] { LRange().SetValueCondition(static_cast<TfcxRangeValueCondition>(AIndex)); });
  };
  connect(FValueCondition, &QComboBox::currentIndexChanged, this, LCondition);
  connect(FDateCondition, &QComboBox::currentIndexChanged, this, LCondition);
  // A bound that does not read as a number is marked and not taken.
  auto LBound = [this, LRange](QLineEdit* AEdit, bool ALow) {
    // textEdited comes only from the user's typing. The setText in LoadRule does not emit it, so
    // the rounded text shown there is not written back over the exact bound.
    connect(AEdit, &QLineEdit::textEdited, this, [this, LRange, AEdit, ALow](const QString& AText) {
      // Clearing an edit opens its own side: the low bound becomes minus infinity, the high bound
      // plus infinity.
      const double LOpen = ALow ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
      const std::optional<double> LValue = RangeBoundValue(AText, LOpen);
      AEdit->setStyleSheet(LValue ? QString() : QStringLiteral("color: #b00020"));
      // The rule keeps the last bound that could be read: after "12" and then "12x" it stays 12,
      // with the text in red.
      if (!LValue) return;
      Change([&] {
        if (ALow)
          LRange().SetLowRange(*LValue);
        else
          LRange().SetHighRange(*LValue);
      });
    });
  };
  LBound(FLow, true);
  LBound(FHigh, false);
  // Unlike textEdited above, dateChanged also fires when LoadRule sets a different date.
  connect(FLowDate, &QDateEdit::dateChanged, this, [this, LRange](const QDate& ADate) {
    Change([&] { LRange().SetLowRange(RangeDateValue(ADate)); });
  });
  connect(FHighDate, &QDateEdit::dateChanged, this, [this, LRange](const QDate& ADate) {
    Change([&] { LRange().SetHighRange(RangeDateValue(ADate)); });
  });
  connect(FTextCondition, &QComboBox::currentIndexChanged, this, [this, LRange](int AIndex) {
    Change([&] { LRange().SetTextCondition(static_cast<TfcxRangeTextCondition>(AIndex)); });
  });
  connect(FText, &QLineEdit::textEdited, this, [this, LRange](const QString& AText) {
    Change([&] { LRange().SetText(AText.toStdString()); });
  });
  connect(FIgnoreCase, &QCheckBox::toggled, this,
          [this, LRange](bool AOn) { Change([&] { LRange().SetIgnoreCase(AOn); }); });
}

// Fills the hidden pages too, so that a change of the compare object finds the widgets of the new
// page already set.
void TfcxRangeHighlightFrame::LoadRule(TfcxCustomHighlight& ARule) {
  const TfcxRange& LRange = static_cast<TfcxRangeHighlight&>(ARule).Range();
  FCompareObject->setCurrentIndex(LRange.CompareObject());
  // One entry for each compare object; both null tests share the empty page, so index 4 gives page
  // 3.
  static constexpr int CPageOf[] = {0, 1, 2, 3, 3};
  FPages->setCurrentIndex(CPageOf[LRange.CompareObject()]);
  FValueCondition->setCurrentIndex(LRange.ValueCondition());
  FDateCondition->setCurrentIndex(LRange.ValueCondition());
  const bool LTwo = RangeHasTwoBounds(LRange.ValueCondition());
  FHighPart->setVisible(LTwo);
  FHighDatePart->setVisible(LTwo);
  // The edit being typed in keeps its text ("1." reads as 1 but must stay as typed).
  if (!FLow->hasFocus()) FLow->setText(RangeBoundText(LRange.LowRange()));
  if (!FHigh->hasFocus()) FHigh->setText(RangeBoundText(LRange.HighRange()));
  FLowDate->setDate(RangeDate(LRange.LowRange()));
  FHighDate->setDate(RangeDate(LRange.HighRange()));
  FTextCondition->setCurrentIndex(LRange.TextCondition());
  // setText moves the cursor to the end, which would disturb typing in the middle of the text. It
  // is therefore called only when the texts differ, as they can when another rule is loaded.
  if (FText->text().toStdString() != LRange.Text())
    FText->setText(QString::fromStdString(LRange.Text()));
  FIgnoreCase->setChecked(LRange.IgnoreCase());
}

// ---- average ----

TfcxAverageHighlightFrame::TfcxAverageHighlightFrame(QWidget* AParent)
    : TfcxHighlightEditorFrame(AParent) {
  FCondition = new QComboBox(this);
  FCondition->setObjectName("condition");
  FCondition->addItems({tr("above"), tr("below"), tr("above or equal to"),
                        tr("below or equal to")});
  FStdDev = new QDoubleSpinBox(this);
  FStdDev->setObjectName("stdDev");
  // The limits and decimals also apply to what LoadRule sets: a rule's 1.234 shows as 1.23.
  FStdDev->setRange(0, 100);
  FStdDev->setDecimals(2);
  FStdDev->setSingleStep(0.5);
  Body().addWidget(HighlightFrameRow(this, {new QLabel(tr("Cell value is"), this), FCondition,
                                   new QLabel(tr("the average"), this)}));
  Body().addWidget(HighlightFrameRow(this, {new QLabel(tr("by"), this), FStdDev,
                                   new QLabel(tr("standard deviations (0: the average itself)"),
                                              this)}));
  auto LRule = [this] { return static_cast<TfcxAverageHighlight*>(Rule()); };
  connect(FCondition, &QComboBox::currentIndexChanged, this, [this, LRule](int AIndex) {
    Change([&] { LRule()->SetCondition(static_cast<TfcxAverageHighlightCondition>(AIndex)); });
  });
  connect(FStdDev, &QDoubleSpinBox::valueChanged, this,
          [this, LRule](double AValue) { Change([&] { LRule()->SetStdDev(AValue); }); });
}

void TfcxAverageHighlightFrame::LoadRule(TfcxCustomHighlight& ARule) {
  const auto& LRule = static_cast<TfcxAverageHighlight&>(ARule);
  FCondition->setCurrentIndex(LRule.Condition());
  FStdDev->setValue(LRule.StdDev());
}

// ---- top ----

TfcxTopHighlightFrame::TfcxTopHighlightFrame(QWidget* AParent)
    : TfcxHighlightEditorFrame(AParent) {
  FTopType = new QComboBox(this);
  FTopType->setObjectName("topType");
  FTopType->addItems({tr("Most"), tr("Least")});
  // One number box serves as count and as percentage; FTopPercent tells which is meant.
  FTopCount = new QSpinBox(this);
  FTopCount->setObjectName("topCount");
  FTopCount->setRange(0, 1000000);
  FTopPercent = new QCheckBox(tr("% of the distinct values"), this);
  FTopPercent->setObjectName("topPercent");
  Body().addWidget(HighlightFrameRow(this, {FTopType, FTopCount, FTopPercent,
                                   new QLabel(tr("cell values of each group"), this)}));
  auto LRule = [this] { return static_cast<TfcxTopHighlight*>(Rule()); };
  connect(FTopType, &QComboBox::currentIndexChanged, this, [this, LRule](int AIndex) {
    Change([&] { LRule()->SetTopType(static_cast<TfcxTopType>(AIndex)); });
  });
  connect(FTopCount, &QSpinBox::valueChanged, this,
          [this, LRule](int AValue) { Change([&] { LRule()->SetTopCount(AValue); }); });
  connect(FTopPercent, &QCheckBox::toggled, this,
          [this, LRule](bool AOn) { Change([&] { LRule()->SetTopPercent(AOn); }); });
}

void TfcxTopHighlightFrame::LoadRule(TfcxCustomHighlight& ARule) {
  const auto& LRule = static_cast<TfcxTopHighlight&>(ARule);
  FTopType->setCurrentIndex(LRule.TopType());
  FTopCount->setValue(LRule.TopCount());
  FTopPercent->setChecked(LRule.TopPercent());
  FTopCount->setMaximum(LRule.TopPercent() ? 100 : 1000000);
}

// ---- unique ----

TfcxUniqueHighlightFrame::TfcxUniqueHighlightFrame(QWidget* AParent)
    : TfcxHighlightEditorFrame(AParent) {
  FCondition = new QComboBox(this);
  FCondition->setObjectName("condition");
  // The index is stored as the condition itself: 0 for repeated values, 1 for unique ones.
  // Swapping the items would show each rule as its opposite.
  FCondition->addItems({tr("Repeated values"), tr("Unique values")});
  Body().addWidget(HighlightFrameRow(this, {new QLabel(tr("Highlight"), this), FCondition,
                                   new QLabel(tr("of each group"), this)}));
  connect(FCondition, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
    Change([&] {
      static_cast<TfcxUniqueHighlight*>(Rule())->SetCondition(
          static_cast<TfcxUniqueHighlightCondition>(AIndex));
    });
  });
}

void TfcxUniqueHighlightFrame::LoadRule(TfcxCustomHighlight& ARule) {
  FCondition->setCurrentIndex(static_cast<TfcxUniqueHighlight&>(ARule).Condition());
}

// ---- formula ----

TfcxExpressionHighlightFrame::TfcxExpressionHighlightFrame(QWidget* AParent)
    : TfcxHighlightEditorFrame(AParent) {
  auto* LHint = new QLabel(tr("A formula of the cell value (its one argument). The cell is "
                              "highlighted when the formula gives True."),
                           this);
  LHint->setWordWrap(true);
  Body().addWidget(LHint);
  FExpression = new QPlainTextEdit(this);
  FExpression->setObjectName("expression");
  FExpression->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FExpression->setMaximumHeight(90);
  Body().addWidget(FExpression);
  // textChanged comes at each change of the text, so the rule also receives half-written formulas
  // while the user types. It also comes when LoadRule replaces the text.
  connect(FExpression, &QPlainTextEdit::textChanged, this, [this] {
    Change([&] {
      static_cast<TfcxExpressionHighlight*>(Rule())->SetExpression(
          FExpression->toPlainText().toStdString());
    });
  });
}

void TfcxExpressionHighlightFrame::LoadRule(TfcxCustomHighlight& ARule) {
  const std::string& LText = static_cast<TfcxExpressionHighlight&>(ARule).Expression();
  // setPlainText would put the cursor back at the start and clear the undo history. When the rule
  // already holds what was typed, the text is left alone.
  if (FExpression->toPlainText().toStdString() != LText)
    FExpression->setPlainText(QString::fromStdString(LText));
}
