/*
 * Drives the editor frames of highlight rules as a user would and checks what arrives in the rule.
 * A frame is created from the rule's class through a registry, which has to be filled first, or is
 * constructed directly. Edit ties it to a rule, and from then on changes in its controls are
 * written into that same rule object. The main test runs a table of cases through prepare, edit,
 * act and check, finding controls by object name, so renaming a control breaks its case. The
 * remaining tests cover loading without side effects, dates and unusable input.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "controls/editors/fcxColorButton.h"
#include "controls/editors/fcxContinuousHighlightFrame.h"
#include "controls/editors/fcxStandardHighlightFrames.h"
#include "controls/editors/fcxThemeStyleEditor.h"
#include "controls/paint/fcxQtCanvas.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "tests/controls/support/fcxImageProbe.h"

namespace {

// The pixels of AImage that are not the window colour.
int Marked(const QImage& AImage) {
  const QColor LWindow = fcxToQColor(clWindow);
  return fcxCountPixels(AImage, [&](const QColor& C) { return C != LWindow; });
}

// Searches nested children too, so a control may sit inside group boxes or layout widgets of the
// frame. EXPECT is used because ASSERT cannot stand in a function that returns a value; the
// message names the control that was not found.
template <class W>
W* Child(QWidget& AFrame, const char* AName) {
  W* LWidget = AFrame.findChild<W*>(AName);
  EXPECT_NE(LWidget, nullptr) << AName;
  return LWidget;
}

TEST(HighlightEditorFramesTest, EveryStandardRuleClassHasItsFrame) {
  fcxRegisterHighlightEditors();
  // The second call is deliberate: the count below must still be 6 after it.
  fcxRegisterHighlightEditors();
  const TfcxRegisteredHighlights& LRegistry = fcxRegisteredHighlights();
  ASSERT_EQ(LRegistry.Count(), 6) << "registering twice adds nothing";
  // Pairs each rule class with a test for its frame type. The dynamic_cast yields null for a frame
  // of another class, and also when no frame was created, so both fail the same expectation.
  struct {
    TfcxHighlightClass Class;
    std::function<bool(TfcxHighlightEditorFrame*)> IsItsFrame;
  } const LCases[] = {
      {fcxHighlightClass<TfcxContinuousHighlight>(),
       [](auto* F) { return dynamic_cast<TfcxContinuousHighlightFrame*>(F) != nullptr; }},
      {fcxHighlightClass<TfcxRangeHighlight>(),
       [](auto* F) { return dynamic_cast<TfcxRangeHighlightFrame*>(F) != nullptr; }},
      {fcxHighlightClass<TfcxTopHighlight>(),
       [](auto* F) { return dynamic_cast<TfcxTopHighlightFrame*>(F) != nullptr; }},
      {fcxHighlightClass<TfcxAverageHighlight>(),
       [](auto* F) { return dynamic_cast<TfcxAverageHighlightFrame*>(F) != nullptr; }},
      {fcxHighlightClass<TfcxUniqueHighlight>(),
       [](auto* F) { return dynamic_cast<TfcxUniqueHighlightFrame*>(F) != nullptr; }},
      {fcxHighlightClass<TfcxExpressionHighlight>(),
       [](auto* F) { return dynamic_cast<TfcxExpressionHighlightFrame*>(F) != nullptr; }},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(std::string(LCase.Class->Name));
    EXPECT_NE(LRegistry.FindEditorClass(LCase.Class), nullptr);
    const std::unique_ptr<TfcxHighlightEditorFrame> LFrame = fcxCreateHighlightEditor(LCase.Class);
    EXPECT_TRUE(LCase.IsItsFrame(LFrame.get()));
  }
}

// One edit per case: a rule of the class, the user's action on its frame, and what the rule
// must say after it.
struct TFrameCase {
  // Shown in the failure trace and used in the name of the saved picture, so it has to be unique
  // and fit for a file name.
  const char* Name;
  TfcxHighlightClass Class;
  // Runs before the frame gets the rule, so the frame loads the prepared state; Act comes after
  // loading.
  std::function<void(TfcxCustomHighlight&)> Prepare;
  std::function<void(QWidget&)> Act;
  std::function<void(const TfcxCustomHighlight&)> Check;
};

// Casting to a reference throws std::bad_cast on a wrong type instead of giving null, so the
// checks can use the result directly.
template <class T>
const T& As(const TfcxCustomHighlight& ARule) {
  return dynamic_cast<const T&>(ARule);
}

// Sets the kind on the rule itself, for cases that need the frame to open with it. The
// three-colour case instead switches the kind through the frame's own combo box.
void SetContinuousKind(TfcxCustomHighlight& ARule, TfcxContinuousHighlightKind AKind) {
  dynamic_cast<TfcxContinuousHighlight&>(ARule).SetKind(AKind);
}

const TFrameCase CFrameCases[] = {
    {"range", fcxHighlightClass<TfcxRangeHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       // Enum values serve as combo indices here and in the cases below, so the items of these
       // lists must stand in the order of their enums.
       Child<QComboBox>(F, "valueCondition")->setCurrentIndex(rvcGreater);
       QTest::keyClicks(Child<QLineEdit>(F, "low"), "100");
     },
     [](const TfcxCustomHighlight& R) {
       const TfcxRange& LRange = As<TfcxRangeHighlight>(R).Range();
       EXPECT_EQ(LRange.ValueCondition(), rvcGreater);
       EXPECT_EQ(LRange.LowRange(), 100);
     }},
    {"range-text", fcxHighlightClass<TfcxRangeHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       Child<QComboBox>(F, "compareObject")->setCurrentIndex(rcoText);
       Child<QComboBox>(F, "textCondition")->setCurrentIndex(rtcStartsWith);
       QTest::keyClicks(Child<QLineEdit>(F, "text"), "No");
       // The rule starts out ignoring case, so a single click turns that off.
       Child<QCheckBox>(F, "ignoreCase")->click();
     },
     [](const TfcxCustomHighlight& R) {
       const TfcxRange& LRange = As<TfcxRangeHighlight>(R).Range();
       EXPECT_EQ(LRange.CompareObject(), rcoText);
       EXPECT_EQ(LRange.TextCondition(), rtcStartsWith);
       EXPECT_EQ(LRange.Text(), "No");
       EXPECT_FALSE(LRange.IgnoreCase());
     }},
    {"average", fcxHighlightClass<TfcxAverageHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       Child<QComboBox>(F, "condition")->setCurrentIndex(ahcBelowOrEqual);
       Child<QDoubleSpinBox>(F, "stdDev")->setValue(1.5);
     },
     [](const TfcxCustomHighlight& R) {
       EXPECT_EQ(As<TfcxAverageHighlight>(R).Condition(), ahcBelowOrEqual);
       EXPECT_EQ(As<TfcxAverageHighlight>(R).StdDev(), 1.5);
     }},
    {"top", fcxHighlightClass<TfcxTopHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       Child<QComboBox>(F, "topType")->setCurrentIndex(ttMin);
       Child<QSpinBox>(F, "topCount")->setValue(5);
       Child<QCheckBox>(F, "topPercent")->click();
     },
     [](const TfcxCustomHighlight& R) {
       EXPECT_EQ(As<TfcxTopHighlight>(R).TopType(), ttMin);
       EXPECT_EQ(As<TfcxTopHighlight>(R).TopCount(), 5);
       EXPECT_TRUE(As<TfcxTopHighlight>(R).TopPercent());
     }},
    {"unique", fcxHighlightClass<TfcxUniqueHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) { Child<QComboBox>(F, "condition")->setCurrentIndex(uhcUnique); },
     [](const TfcxCustomHighlight& R) {
       EXPECT_EQ(As<TfcxUniqueHighlight>(R).Condition(), uhcUnique);
     }},
    {"formula", fcxHighlightClass<TfcxExpressionHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) { QTest::keyClicks(Child<QPlainTextEdit>(F, "expression"), "Value > 10"); },
     [](const TfcxCustomHighlight& R) {
       EXPECT_EQ(As<TfcxExpressionHighlight>(R).Expression(), "Value > 10");
     }},
    {"two-colour-scale", fcxHighlightClass<TfcxContinuousHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       Child<TfcxColorButton>(F, "minColor")->ChooseColor(clBlue);
       Child<QComboBox>(F, "maxType")->setCurrentIndex(2);
       // Typed keys are inserted into the text already there, so the old value is cleared first;
       // otherwise "90" would be joined to it.
       Child<QLineEdit>(F, "maxValue")->clear();
       QTest::keyClicks(Child<QLineEdit>(F, "maxValue"), "90");
     },
     [](const TfcxCustomHighlight& R) {
       const auto& LRule = As<TfcxContinuousHighlight>(R);
       EXPECT_EQ(LRule.MinValueColor(), clBlue);
       EXPECT_EQ(LRule.MaxValueType(), chvPercent);
       EXPECT_EQ(LRule.MaxValue(), 90);
     }},
    {"three-colour-scale", fcxHighlightClass<TfcxContinuousHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       Child<QComboBox>(F, "kind")->setCurrentIndex(chkThreeColorScale);
       Child<TfcxColorButton>(F, "midColor")->ChooseColor(clWhite);
       Child<QLineEdit>(F, "midValue")->clear();
       QTest::keyClicks(Child<QLineEdit>(F, "midValue"), "40");
     },
     [](const TfcxCustomHighlight& R) {
       const auto& LRule = As<TfcxContinuousHighlight>(R);
       EXPECT_EQ(LRule.Kind(), chkThreeColorScale);
       EXPECT_EQ(LRule.MidValueColor(), clWhite);
       EXPECT_EQ(LRule.MidValue(), 40);
     }},
    {"data-bar", fcxHighlightClass<TfcxContinuousHighlight>(),
     [](TfcxCustomHighlight& R) { SetContinuousKind(R, chkBarChart); },
     [](QWidget& F) {
       Child<TfcxColorButton>(F, "barColor")->ChooseColor(fcxRGB(99, 142, 198));
       Child<TfcxColorButton>(F, "frameColor")->ChooseColor(clNone);
       Child<QComboBox>(F, "axisPosition")->setCurrentIndex(chbMiddle);
       Child<QCheckBox>(F, "showValue")->click();
     },
     [](const TfcxCustomHighlight& R) {
       const auto& LRule = As<TfcxContinuousHighlight>(R);
       EXPECT_EQ(LRule.BarColor(), fcxRGB(99, 142, 198));
       EXPECT_EQ(LRule.FrameColor(), clNone);
       EXPECT_EQ(LRule.BarAxisPosition(), chbMiddle);
       EXPECT_FALSE(LRule.ShowCellValue());
     }},
    {"icon-set", fcxHighlightClass<TfcxContinuousHighlight>(),
     [](TfcxCustomHighlight& R) { SetContinuousKind(R, chkIconSet); },
     [](QWidget& F) {
       // The row in the list is the number of the icon set, as the check for 12 confirms.
       Child<QListWidget>(F, "iconSets")->setCurrentRow(12);
       Child<QComboBox>(F, "iconTest2")->setCurrentIndex(1);
       Child<QLineEdit>(F, "iconValue2")->clear();
       QTest::keyClicks(Child<QLineEdit>(F, "iconValue2"), "60");
       Child<QComboBox>(F, "iconType3")->setCurrentIndex(0);
       // Clicked last, so that the reversal meets thresholds that were already edited.
       Child<QPushButton>(F, "reverseIcons")->click();
     },
     [](const TfcxCustomHighlight& R) {
       const auto& LRule = As<TfcxContinuousHighlight>(R);
       EXPECT_EQ(LRule.IconSet(), 12);
       // Stops this check if the count is wrong, before slots 0 to 3 are read.
       ASSERT_EQ(LRule.ImageCount(), 4);
       // Set 12 is 13, 12, 11, 10; reversed, the thresholds stay in place.
       EXPECT_EQ(LRule.GetImageIndex(0), 10);
       EXPECT_EQ(LRule.GetImageIndex(3), 13);
       EXPECT_FALSE(LRule.GetImageValueGE(2));
       // The 60 was typed for slot 2 of 4. Had the reversal moved thresholds along with the icons,
       // it would now be found in slot 1.
       EXPECT_EQ(LRule.GetImageValue(2), 60);
       EXPECT_EQ(LRule.GetImageValueType(3), chvNumber);
     }},
    {"common", fcxHighlightClass<TfcxTopHighlight>(),
     [](TfcxCustomHighlight&) {},
     [](QWidget& F) {
       // The click adds totals to the cells that the rule already applies to; it does not replace
       // them.
       Child<QCheckBox>(F, "applyToTotals")->click();
       Child<QComboBox>(F, "scanDirection")->setCurrentIndex(hsdColumns);
       Child<TfcxColorButton>(F, "fillColor")->ChooseColor(clYellow);
       // Only a direction is chosen and no second colour, so the frame has to supply one itself.
       Child<QComboBox>(F, "gradientKind")->setCurrentIndex(tgdVertical);
       Child<QCheckBox>(F, "bold")->click();
     },
     [](const TfcxCustomHighlight& R) {
       EXPECT_EQ(R.ApplyTo(), (TfcxHighlightApplyTo{hatCells, hatTotals}));
       EXPECT_EQ(R.ScanDirection(), hsdColumns);
       // Scope and scan direction are read from the base rule, but the style needs the graphic
       // rule type; a top rule serves as the example because it is one.
       const TfcxCustomThemeStyle& LStyle = As<TfcxGraphicHighlight>(R).Style();
       EXPECT_EQ(LStyle.FillColor(), clYellow);
       EXPECT_EQ(LStyle.GradientDirection(), tgdVertical);
       EXPECT_NE(LStyle.GradientColor(), clNone) << "a gradient gets its second colour";
       EXPECT_TRUE(LStyle.Font().Style().Contains(fsBold));
     }},
};

TEST(HighlightEditorFramesTest, AFrameEditsItsRuleAndShowsItsSample) {
  fcxRegisterHighlightEditors();
  for (const TFrameCase& LCase : CFrameCases) {
    SCOPED_TRACE(LCase.Name);
    // Declared before the frame and therefore destroyed after it, as the frame works on this
    // object and not on a copy.
    const std::unique_ptr<TfcxCustomHighlight> LRule = LCase.Class->Create(nullptr);
    LCase.Prepare(*LRule);
    const std::unique_ptr<TfcxHighlightEditorFrame> LFrame =
        fcxCreateHighlightEditor(LCase.Class);
    // A missing frame ends the whole test, not just this case, since the lines below dereference
    // it.
    ASSERT_TRUE(LFrame);
    LFrame->Edit(*LRule);
    LFrame->resize(LFrame->sizeHint().expandedTo(QSize(560, 200)));
    LFrame->show();
    int LEdits = 0;
    // Connected after Edit, so signals sent while loading would not count; only the user's action
    // can raise LEdits.
    QObject::connect(LFrame.get(), &TfcxHighlightEditorFrame::RuleEdited, [&] { ++LEdits; });
    LCase.Act(*LFrame);
    LCase.Check(*LRule);
    // No exact number is expected, because one case may change several controls and type several
    // keys.
    EXPECT_GT(LEdits, 0);
    // The preview has 160 x 30 = 4800 pixels, of which more than 200 must differ from the window
    // colour.
    EXPECT_GT(Marked(LFrame->PreviewImage(QSize(160, 30))), 200) << "the preview is not blank";
    // Lets pending layout and paint events run before the frame is captured.
    QCoreApplication::processEvents();
    LFrame->grab().save(QDir::temp().filePath(QString("paint-frame-%1.png").arg(LCase.Name)));
  }
}

TEST(HighlightEditorFramesTest, LoadingARuleIntoTheFrameChangesNothing) {
  fcxRegisterHighlightEditors();
  TfcxContinuousHighlight LRule(nullptr);
  LRule.SetKind(chkThreeColorScale);
  LRule.SetMidValueType(chvBound);
  int LChanges = 0;
  // Attached after the setters above, so the counter sees only changes made by Edit.
  LRule.OnChange = [&](TfcxCustomHighlight*) { ++LChanges; };
  TfcxContinuousHighlightFrame LFrame;
  LFrame.Edit(LRule);
  EXPECT_EQ(LChanges, 0);
  // The middle row shows "Number" for this type, so the display differs from the rule. Loading
  // must not write the displayed type back.
  EXPECT_EQ(LRule.MidValueType(), chvBound);
  EXPECT_EQ(LFrame.MidRow().Type->currentText(), "Number");
  EXPECT_FALSE(LFrame.MinRow().Value->isEnabled()) << "the group's lowest value is not typed";
}

TEST(HighlightEditorFramesTest, ADateRangeStartsFromTheDatesShown) {
  TfcxRangeHighlight LRule(nullptr);
  TfcxRangeHighlightFrame LFrame;
  LFrame.Edit(LRule);
  // Only the kind of comparison is switched and no date is entered; both bounds must still take
  // over the date that the editors show, today.
  LFrame.CompareObjectCombo()->setCurrentIndex(rcoDate);
  EXPECT_EQ(LRule.Range().CompareObject(), rcoDate);
  // Dates are stored as day numbers counted from 30 December 1899, so 1 January 1900 is 2.
  const double LToday = QDate(1899, 12, 30).daysTo(QDate::currentDate());
  EXPECT_EQ(LRule.Range().LowRange(), LToday);
  EXPECT_EQ(LRule.Range().HighRange(), LToday);
  auto* LHigh = LFrame.findChild<QDateEdit*>("highDate");
  LHigh->setDate(QDate(2030, 1, 31));
  // The changed date arrives as day number 47514.
  EXPECT_EQ(LRule.Range().HighRange(), QDate(1899, 12, 30).daysTo(QDate(2030, 1, 31)));
}

TEST(HighlightEditorFramesTest, ABoundThatIsNoNumberIsNotTaken) {
  TfcxRangeHighlight LRule(nullptr);
  TfcxRangeHighlightFrame LFrame;
  LFrame.Edit(LRule);
  LFrame.show();
  LFrame.LowEdit()->setFocus();
  QTest::keyClicks(LFrame.LowEdit(), "12x");
  // After "1" and "12" the bound follows the text; the "x" makes it no number, and the last good
  // value stays.
  EXPECT_EQ(LRule.Range().LowRange(), 12);
  LFrame.LowEdit()->clear();
  // A typed space makes this an edit by the user that leaves the field blank, which has to count
  // as empty and not as 0.
  QTest::keyClicks(LFrame.LowEdit(), " ");
  // An open bound is stored as an infinity; the check accepts either sign.
  EXPECT_TRUE(std::isinf(LRule.Range().LowRange())) << "an empty bound is open";
}

}  // namespace
