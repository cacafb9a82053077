/*
 * Checks that the highlight rules dialog edits a copy of a rule collection and writes the copy
 * back only when it is accepted. The fixture fills a collection with two rules, keeps its XML as
 * the state to compare with and counts its change notifications. The tests open a dialog over that
 * collection, edit through the rule frame, the tool buttons, the add menu or the dialog's own
 * calls, and then look at both the copy and the collection. The last test runs the same path over
 * the rules of a measure in a slice.
 */
#include "controls/editors/fcxHighlightsEditorDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "controls/editors/fcxColorButton.h"
#include "controls/editors/fcxHighlightEditorFrame.h"
#include "controls/paint/fcxQtCanvas.h"
#include "cube_store/base/fcxError.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/highlight/fcxContinuousHighlight.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/controls/support/fcxImageProbe.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Turns a collection into text, so that two collections can be compared by what SaveToXML writes
// for them, settings included, without a comparison for each rule class.
std::string XmlOf(const TfcxCustomHighlights& ARules) {
  TrpXMLDocument LDocument;
  LDocument.Root().SetName("MEASURE");
  ARules.SaveToXML(LDocument.Root());
  return LDocument.SaveToString();
}

// Keeps the order of the rules, so one comparison covers moves, additions and deletions alike.
std::vector<std::string_view> ClassesOf(const TfcxCustomHighlights& ARules) {
  std::vector<std::string_view> LResult;
  for (int I = 0; I < ARules.Count(); ++I) LResult.push_back(ARules[I].ClassName());
  return LResult;
}

// A measure's rules: a red range over 100 and a data bar.
class HighlightsEditorDialogTest : public ::testing::Test {
 protected:
  // The change handler is attached only after both rules are added and set up, so building the
  // fixture is not counted and FChanges is still 0 when a test begins. The XML is taken last, when
  // the rules have their final settings.
  HighlightsEditorDialogTest() : FRules(nullptr) {
    auto& LRange = FRules.Add<TfcxRangeHighlight>();
    LRange.Range().SetValueCondition(rvcGreater);
    LRange.Range().SetLowRange(100);
    LRange.Style().SetFillColor(clRed);
    FRules.Add<TfcxContinuousHighlight>().SetKind(chkBarChart);
    FRules.OnChange = [this](TfcxCustomHighlights*) { ++FChanges; };
    FBefore = XmlOf(FRules);
  }

  TfcxCustomHighlights FRules;
  std::string FBefore;
  int FChanges = 0;
};

TEST_F(HighlightsEditorDialogTest, EditsStayInTheCopyUntilOk) {
  TfcxHighlightsEditorDialog LDialog(FRules);
  ASSERT_EQ(LDialog.RuleList()->count(), 2);
  // A frame exists without a call to SetCurrentRule: the dialog opens with the first rule chosen,
  // and the fill button below therefore edits rule 0.
  ASSERT_NE(LDialog.Frame(), nullptr);
  LDialog.Frame()->findChild<TfcxColorButton*>("fillColor")->ChooseColor(clLime);
  // The cast is unchecked. It holds because the fixture adds the range rule first, so index 0 must
  // stay a TfcxRangeHighlight.
  EXPECT_EQ(static_cast<const TfcxRangeHighlight&>(LDialog.Rules()[0]).Style().FillColor(),
            clLime);
  EXPECT_EQ(XmlOf(FRules), FBefore);
  EXPECT_EQ(FChanges, 0);
  LDialog.accept();
  EXPECT_EQ(LDialog.result(), QDialog::Accepted);
  EXPECT_EQ(static_cast<const TfcxRangeHighlight&>(FRules[0]).Style().FillColor(), clLime);
  EXPECT_EQ(XmlOf(FRules), XmlOf(LDialog.Rules()));
  EXPECT_EQ(FChanges, 1) << "the collection changes once";
}

TEST_F(HighlightsEditorDialogTest, CancelLeavesTheRulesAsTheyWere) {
  TfcxHighlightsEditorDialog LDialog(FRules);
  // The copy goes through an addition, a deletion and a move, so an edit that reached the
  // collection early would show in its XML or in the change count.
  LDialog.AddRule("TfcxTopHighlight");
  LDialog.SetCurrentRule(0);
  LDialog.DeleteRule();
  LDialog.MoveRule(1);
  LDialog.reject();
  EXPECT_EQ(LDialog.result(), QDialog::Rejected);
  EXPECT_EQ(XmlOf(FRules), FBefore);
  EXPECT_EQ(FChanges, 0);
}

TEST_F(HighlightsEditorDialogTest, TheAddMenuOffersTheRegisteredClassesByCaption) {
  TfcxHighlightsEditorDialog LDialog(FRules);
  const QList<QAction*> LActions = LDialog.AddButton()->menu()->actions();
  // The indexes used below depend on the order of the menu. Registering another class or changing
  // the order changes this count and which entry is number 3.
  ASSERT_EQ(LActions.size(), 6);
  EXPECT_EQ(LActions[0]->text(), "Highlight all cells dependent on value");
  EXPECT_EQ(LActions[5]->text(), "Highlight only cells that matches the expression");
  // Triggering the action takes the same path as a choice in the menu. The new rule goes behind
  // the two existing ones, to index 2, and becomes the current one.
  LActions[3]->trigger();
  ASSERT_EQ(LDialog.Rules().Count(), 3);
  EXPECT_EQ(LDialog.Rules()[2].ClassName(), "TfcxAverageHighlight");
  EXPECT_EQ(LDialog.CurrentRule(), 2);
  EXPECT_EQ(LDialog.RuleList()->item(2)->text(), "Cell value is above average");
  EXPECT_THROW(LDialog.AddRule("TNoSuchHighlight"), EfcError);
}

TEST_F(HighlightsEditorDialogTest, RulesMoveAndGoByTheButtons) {
  TfcxHighlightsEditorDialog LDialog(FRules);
  // The added rule is last and current, so it cannot go further down. Two clicks on the up button
  // take it from index 2 to 1 and then to 0, where that button is disabled too.
  LDialog.AddRule("TfcxUniqueHighlight");
  auto* LUp = LDialog.findChild<QToolButton*>("up");
  auto* LDown = LDialog.findChild<QToolButton*>("down");
  auto* LDelete = LDialog.findChild<QToolButton*>("delete");
  EXPECT_FALSE(LDown->isEnabled());
  QTest::mouseClick(LUp, Qt::LeftButton);
  QTest::mouseClick(LUp, Qt::LeftButton);
  EXPECT_EQ(ClassesOf(LDialog.Rules()),
            (std::vector<std::string_view>{"TfcxUniqueHighlight", "TfcxRangeHighlight",
                                           "TfcxContinuousHighlight"}));
  EXPECT_EQ(LDialog.CurrentRule(), 0);
  EXPECT_FALSE(LUp->isEnabled());
  // The moved rules keep their settings.
  EXPECT_EQ(static_cast<const TfcxRangeHighlight&>(LDialog.Rules()[1]).Range().LowRange(), 100);
  // Deleting the last of three rules leaves no rule at index 2, so the choice falls back to index
  // 1, the new last rule.
  LDialog.SetCurrentRule(2);
  QTest::mouseClick(LDelete, Qt::LeftButton);
  EXPECT_EQ(LDialog.Rules().Count(), 2);
  EXPECT_EQ(LDialog.CurrentRule(), 1);
  // An index of -1 means that no rule is chosen: there is no frame to edit with and nothing to
  // delete.
  LDialog.SetCurrentRule(-1);
  EXPECT_EQ(LDialog.Frame(), nullptr);
  EXPECT_FALSE(LDelete->isEnabled());
  LDialog.accept();
  EXPECT_EQ(ClassesOf(FRules), (std::vector<std::string_view>{"TfcxUniqueHighlight",
                                                              "TfcxRangeHighlight"}));
}

TEST_F(HighlightsEditorDialogTest, TheListShowsEachRulesSample) {
  TfcxHighlightsEditorDialog LDialog(FRules);
  LDialog.AddRule("TfcxContinuousHighlight");
  LDialog.show();
  // The enum value serves as the combo's index, so the entries of the combo must stand in the
  // order of the enum.
  LDialog.Frame()->findChild<QComboBox*>("kind")->setCurrentIndex(chkIconSet);
  QCoreApplication::processEvents();
  EXPECT_TRUE(LDialog.Frame()->isVisible()) << "a frame made while the dialog shows is shown";
  LDialog.grab().save(QDir::temp().filePath("paint-highlights-dialog.png"));
  // At one device pixel per unit the sample has 60 x 18 = 1080 pixels. More than 300 must have the
  // pure red of the range rule's fill, which leaves room for other things drawn in it.
  const QImage LSample = LDialog.RuleList()->item(0)->icon().pixmap(60, 18).toImage();
  EXPECT_GT(fcxCountPixels(LSample, [](const QColor& C) { return C == QColor(255, 0, 0); }), 300);
  EXPECT_GT(LDialog.Frame()->PreviewImage(QSize(120, 24)).pixelColor(10, 12).alpha(), 0);
}

// The dialog over the rules of a measure of a slice: OK gives the measure its new rules.
TEST(HighlightsEditorDialogOnASliceTest, OkGivesTheMeasureItsRules) {
  // Declared before the slice, and so destroyed after it, because the slice is given the cube's
  // address.
  TfcxSliceTestCube LCube;
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  ASSERT_EQ(LMeasures.AddMeasure(LSlice.GetSliceFieldByName("qty"), "qty_sum", "Quantity", af_Sum),
            0);
  TfcxMeasureField& LMeasure = *LMeasures.GetMeasure(0);
  TfcxHighlightsEditorDialog LDialog(LMeasure.Highlights());
  // The title takes the measure's caption, not its name "qty_sum".
  EXPECT_EQ(LDialog.windowTitle(), "Highlight rules of Quantity");
  LDialog.AddRule("TfcxExpressionHighlight");
  EXPECT_EQ(LMeasure.Highlights().Count(), 0);
  LDialog.accept();
  ASSERT_EQ(LMeasure.Highlights().Count(), 1);
  EXPECT_EQ(LMeasure.Highlights()[0].ClassName(), "TfcxExpressionHighlight");
  // The accepted rule must belong to the measure's collection. A link to the dialog's copy would
  // dangle once the dialog is gone.
  EXPECT_EQ(LMeasure.Highlights()[0].Collection(), &LMeasure.Highlights());
}

}  // namespace
