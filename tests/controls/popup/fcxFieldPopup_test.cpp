/*
 * Drives the field popup as a user would, with clicks and keys on its named child widgets, and
 * compares the slice before and after. Edits to checks, sorting and the top count are held in the
 * popup; OK, or Return in the search box, writes them to the slice and closes it, while Cancel,
 * Escape or a change of the slice elsewhere drops them. The fixture lays out a small slice anew
 * for each test, so the expected captions and counts can be worked out from its four records. A
 * separate test repeats the path with 100,000 values.
 */
#include "controls/popup/fcxFieldPopup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "controls/popup/fcxFieldValuesModel.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxTopNProcessor.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxMemTestCube.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Records: north/pear 5, south/apple 3, east/pear 7, north/plum 1. Y holds the region (east 7,
// north 6, south 3), X the product (apple 3, pear 12, plum 1), the measure sums qty.
class fcxFieldPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    // The axes and the measure are laid out as one batch; each call is expected to answer 0, as
    // the first entry of its container. A fatal failure here keeps the test body from running on a
    // half-built slice.
    FSlice.BeginUpdate();
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("region")), 0);
    ASSERT_EQ(X().AddDimension(FSlice.GetSliceFieldByName("product")), 0);
    ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty",
                                                     "Qty", af_Sum),
              0);
    FSlice.EndUpdate();
  }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  // The captions of the visible lines of AAxis, joined by '|'.
  static std::string Lines(TfcxAxisContainer& AAxis) {
    // The captions are read at level 0 in display order, so the text shows the sorting as well as
    // the filter. The untouched Y axis gives "Grand total|east|north|south".
    std::string LText;
    for (int V = 0; V < AAxis.VisibleNodeCount(); ++V)
      LText += (V > 0 ? "|" : "") + AAxis.GetDimCaption(0, V);
    return LText;
  }
  std::unique_ptr<TfcxFieldPopup> Open(TfcxAxisContainer& AAxis) {
    // Takes the first field of the axis, so the axis must not be empty. The popup works on FSlice
    // by reference and must be gone before the fixture is; the tests keep it in a local variable
    // for that.
    auto LPopup = std::make_unique<TfcxFieldPopup>(FSlice, *AAxis.Fields()[0]);
    LPopup->Popup(QPoint(10, 10));
    return LPopup;
  }
  template <class T>
  static T* Child(TfcxFieldPopup& APopup, const char* AName) {
    // A missing name and a widget of another type both give null. The failure is recorded but does
    // not stop the test, so a caller that uses the result at once relies on the widget being
    // there.
    T* LChild = APopup.findChild<T*>(QString::fromLatin1(AName));
    EXPECT_NE(LChild, nullptr) << AName;
    return LChild;
  }
  // Clicks the list row showing ACaption.
  static void ClickValue(TfcxFieldPopup& APopup, const QString& ACaption) {
    // Finds the row by its displayed text, so the value must be among the rows the current search
    // shows. The click flips the check of that row, whatever it was before.
    auto* LList = Child<QListView>(APopup, "values");
    const QAbstractItemModel& LModel = *LList->model();
    for (int R = 0; R < LModel.rowCount(); ++R) {
      const QModelIndex LIndex = LModel.index(R, 0);
      if (LModel.data(LIndex).toString() != ACaption) continue;
      // The click goes to a point in the viewport, so the row has to be scrolled into it before
      // its rectangle is taken.
      LList->scrollTo(LIndex);
      QTest::mouseClick(LList->viewport(), Qt::LeftButton, {}, LList->visualRect(LIndex).center());
      return;
    }
    ADD_FAILURE() << "no row " << ACaption.toStdString();
  }
  static void Click(TfcxFieldPopup& APopup, const char* AName) {
    // Asking for the common base class lets one helper press push buttons, tool buttons, radio
    // buttons and check boxes alike.
    auto* LButton = Child<QAbstractButton>(APopup, AName);
    if (LButton != nullptr) QTest::mouseClick(LButton, Qt::LeftButton);
  }
  bool Passes(const char* AField, const char* AValue) {
    // Asks the field itself, so it shows what has reached the slice and not what the popup has
    // checked.
    return FSlice.GetSliceFieldByName(AField)->GetUVFilterOfValue(rtl::Variant(AValue));
  }

  // Declared before FSlice so that it is destroyed after it: the slice works on this cube until
  // its own end.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxFieldPopupTest, CheckBoxesChangeTheFieldFilterOnOk) {
  auto LPopup = Open(Y());
  QSignalSpy LApplied(LPopup.get(), &TfcxFieldPopup::Applied);
  // All three values start out checked, so this click unchecks north.
  ClickValue(*LPopup, "north");
  EXPECT_EQ(Child<QLabel>(*LPopup, "count")->text(), "2 of 3 selected");
  // Nothing reaches the slice before OK.
  EXPECT_TRUE(Passes("region", "north"));
  EXPECT_EQ(Lines(Y()), "Grand total|east|north|south");
  // OK does three things at once: it writes the filter, signals Applied once and hides the popup.
  Click(*LPopup, "ok");
  EXPECT_FALSE(Passes("region", "north"));
  EXPECT_TRUE(Passes("region", "south"));
  EXPECT_EQ(Lines(Y()), "Grand total|east|south");
  EXPECT_EQ(LApplied.count(), 1);
  EXPECT_FALSE(LPopup->isVisible());
  // A second popup starts from the filter, and checking the value again lets it through.
  auto LAgain = Open(Y());
  EXPECT_EQ(Child<QLabel>(*LAgain, "count")->text(), "2 of 3 selected");
  ClickValue(*LAgain, "north");
  // Return in the search box works as OK does.
  QTest::keyClick(Child<QLineEdit>(*LAgain, "search"), Qt::Key_Return);
  EXPECT_EQ(Lines(Y()), "Grand total|east|north|south");
  // With every value checked again the field is back to filtering out nothing.
  EXPECT_EQ(FSlice.GetSliceFieldByName("region")->UVFilteredValuesCount(), 0);
}

// The search narrows the list as the user types; the commands act on the rows shown only.
TEST_F(fcxFieldPopupTest, SearchNarrowsTheListAndSelectAllActsOnTheRowsShown) {
  auto LPopup = Open(Y());
  auto* LList = Child<QListView>(*LPopup, "values");
  // The search ignores case and matches anywhere in the caption; east has no "o" and drops out of
  // the list.
  QTest::keyClicks(Child<QLineEdit>(*LPopup, "search"), "O");
  ASSERT_EQ(LList->model()->rowCount(), 2);  // nOrth, sOuth
  // Unchecks north and south; east is hidden by the search and stays checked, hence 1 of 3.
  Click(*LPopup, "selectNone");
  EXPECT_EQ(Child<QLabel>(*LPopup, "count")->text(), "1 of 3 selected");
  // Down goes from the search box into the list; Space flips the row there.
  QTest::keyClick(Child<QLineEdit>(*LPopup, "search"), Qt::Key_Down);
  QTest::keyClick(LList, Qt::Key_Space);
  EXPECT_EQ(Child<QLabel>(*LPopup, "count")->text(), "2 of 3 selected");
  // The second Space takes back the first, so the count is 1 again before both shown rows are
  // checked.
  QTest::keyClick(LList, Qt::Key_Space);
  Click(*LPopup, "selectAll");
  EXPECT_EQ(Child<QLabel>(*LPopup, "count")->text(), "3 of 3 selected");
  // Flips only the two rows shown, north and south, and leaves east as the one checked value.
  Click(*LPopup, "invert");
  QTest::keyClicks(Child<QLineEdit>(*LPopup, "search"), "u");  // "ou": south
  ASSERT_EQ(LList->model()->rowCount(), 1);
  // Only south is shown now, so it joins east, and north remains unchecked when OK is pressed.
  Click(*LPopup, "selectAll");
  Click(*LPopup, "ok");
  EXPECT_EQ(Lines(Y()), "Grand total|east|south");
}

// A condition checks exactly the values meeting it, whatever the search shows; OK applies them.
TEST_F(fcxFieldPopupTest, AConditionChecksTheValuesMeetingIt) {
  FSlice.BeginUpdate();
  // The qty field becomes the second one on Y, at index 1, with the values 1, 3, 5 and 7.
  Y().AddDimension(FSlice.GetSliceFieldByName("qty"));
  FSlice.EndUpdate();
  // "Between" gets its bounds in reverse, 6 and 2, and must still find 3 and 5. "Not between" 2
  // and 6 finds the other two, 1 and 7.
  const struct {
    int Field;  // on Y: 0 region, 1 qty
    const char* Condition;
    const char* Value;
    const char* Value2;
    const char* Count;
  } Cases[] = {
      {0, "Contains", "TH", "", "2 of 3 selected"},  // north, south
      {0, "Begins with", "e", "", "1 of 3 selected"},
      {1, "At least", "3", "", "3 of 4 selected"},  // qty 1, 3, 5, 7
      {1, "Between", "6", "2", "2 of 4 selected"},
      {1, "Not between", "2", "6", "2 of 4 selected"},
  };
  for (const auto& C : Cases) {
    // Each case opens its own popup and never presses OK, so no filter is carried into the next
    // case.
    TfcxFieldPopup LPopup(FSlice, *Y().Fields()[C.Field]);
    LPopup.Popup(QPoint(0, 0));
    // No value contains this text, so the list is empty while the condition still checks values by
    // the whole field.
    QTest::keyClicks(Child<QLineEdit>(LPopup, "search"), "zzz");
    auto* LCondition = Child<QComboBox>(LPopup, "condition");
    LCondition->setCurrentText(C.Condition);
    ASSERT_EQ(LCondition->currentText(), C.Condition);
    QTest::keyClicks(Child<QLineEdit>(LPopup, "conditionValue"), C.Value);
    // For conditions with one operand Value2 is an empty string and no key is sent.
    QTest::keyClicks(Child<QLineEdit>(LPopup, "conditionValue2"), C.Value2);
    Click(LPopup, "applyCondition");
    EXPECT_EQ(Child<QLabel>(LPopup, "count")->text(), C.Count) << C.Condition;
    // Applying a condition only sets the checks; the popup stays open until OK.
    EXPECT_TRUE(LPopup.isVisible());
  }
  // Return in the condition box checks; OK then filters.
  TfcxFieldPopup LPopup(FSlice, *Y().Fields()[1]);
  LPopup.Popup(QPoint(0, 0));
  Child<QComboBox>(LPopup, "condition")->setCurrentText("Greater than");
  auto* LValue = Child<QLineEdit>(LPopup, "conditionValue");
  // A letter is no value for a number field, so Return shows the error label instead of changing
  // the checks.
  QTest::keyClicks(LValue, "x");
  QTest::keyClick(LValue, Qt::Key_Return);
  EXPECT_FALSE(Child<QLabel>(LPopup, "error")->isHidden());
  // Greater than 4 leaves 5 and 7 checked, and the valid input hides the error again.
  LValue->setText("4");
  QTest::keyClick(LValue, Qt::Key_Return);
  EXPECT_TRUE(Child<QLabel>(LPopup, "error")->isHidden());
  EXPECT_EQ(Child<QLabel>(LPopup, "count")->text(), "2 of 4 selected");
  Click(LPopup, "ok");
  TfcxSliceField& LQty = *FSlice.GetSliceFieldByName("qty");
  EXPECT_FALSE(LQty.GetUVFilterOfValue(rtl::Variant(int32_t(3))));
  EXPECT_TRUE(LQty.GetUVFilterOfValue(rtl::Variant(int32_t(7))));
  // The two values filtered out are 1 and 3.
  EXPECT_EQ(LQty.UVFilteredValuesCount(), 2);
}

// A change made elsewhere while the popup is open, or the slice's end, closes it unapplied.
TEST_F(fcxFieldPopupTest, TheSliceChangingElsewhereClosesThePopup) {
  auto LPopup = Open(Y());
  ClickValue(*LPopup, "north");
  // The popup belongs to a field on Y, yet a change on the other axis of the slice closes it too.
  X().SetDefaultTypeSort(md_tsa_ByTotalValue);
  EXPECT_FALSE(LPopup->isVisible());
  EXPECT_TRUE(Passes("region", "north"));
  // Accepting a popup that has already closed must not write the pending uncheck of north.
  LPopup->Accept();
  EXPECT_TRUE(Passes("region", "north"));

  // A slice of its own, because it has to end in the middle of the test while the popup still
  // exists.
  auto LSlice = std::make_unique<TfcxSlice>();
  LSlice->SetCube(&FCube.Cube());
  LSlice->YAxisContainer()->AddDimension(LSlice->GetSliceFieldByName("region"));
  auto LOrphan = std::make_unique<TfcxFieldPopup>(*LSlice, *LSlice->YAxisContainer()->Fields()[0]);
  LOrphan->Popup(QPoint(0, 0));
  // A changed width is something a popup leaves with its field, so the slice ends while such a
  // change has been made.
  LOrphan->resize(LOrphan->width() + 50, LOrphan->height());
  // From here on the popup's slice and field are gone; it has to close by itself, and its own
  // destruction must not reach for them.
  LSlice.reset();
  EXPECT_FALSE(LOrphan->isVisible());
  LOrphan.reset();
}

// The field keeps a width the user gave its popup, and the availability choice.
TEST_F(fcxFieldPopupTest, TheFieldKeepsThePopupsWidthAndAvailabilityChoice) {
  TfcxSliceField& LRegion = *Y().Fields()[0]->SliceField();
  const int LDefault = LRegion.PopupWidth();
  {
    auto LPopup = Open(Y());
    // Closing without a resize leaves the field's width as it was.
    Click(*LPopup, "cancel");
  }
  EXPECT_EQ(LRegion.PopupWidth(), LDefault);
  int LWider = 0;
  {
    auto LPopup = Open(Y());
    // Taken from the width on screen and made 80 larger, so it differs from what the popup opened
    // with.
    LWider = LPopup->width() + 80;
    LPopup->resize(LWider, LPopup->height());
    Click(*LPopup, "onlyAvailable");
    // Cancel drops filter and sort edits, but the width and the availability choice are kept all
    // the same.
    Click(*LPopup, "cancel");
  }
  EXPECT_EQ(LRegion.PopupWidth(), LWider);
  EXPECT_TRUE(LRegion.PopupShowAvailable());
  auto LPopup = Open(Y());
  EXPECT_EQ(LPopup->width(), LWider);
  EXPECT_TRUE(Child<QCheckBox>(*LPopup, "onlyAvailable")->isChecked());
}

// A filter that lets nothing through is not offered: OK (and Return) do nothing then.
TEST_F(fcxFieldPopupTest, NothingCheckedCannotBeApplied) {
  auto LPopup = Open(Y());
  Click(*LPopup, "selectNone");
  EXPECT_EQ(Child<QLabel>(*LPopup, "count")->text(), "0 of 3 selected");
  EXPECT_FALSE(Child<QPushButton>(*LPopup, "ok")->isEnabled());
  // Return must respect the disabled OK button, or an empty filter would get in through the
  // keyboard.
  QTest::keyClick(Child<QLineEdit>(*LPopup, "search"), Qt::Key_Return);
  EXPECT_TRUE(LPopup->isVisible());
  EXPECT_EQ(FSlice.GetSliceFieldByName("region")->UVFilteredValuesCount(), 0);
  // A single checked value is enough to make OK available again.
  ClickValue(*LPopup, "east");
  EXPECT_TRUE(Child<QPushButton>(*LPopup, "ok")->isEnabled());
}

// The engine refuses a field transaction inside an open filter transaction: the popup says so,
// stays open, and the filter and the slice stay as they were.
TEST_F(fcxFieldPopupTest, AnEngineErrorIsShownAndChangesNothing) {
  auto LPopup = Open(Y());
  ClickValue(*LPopup, "north");
  // With the sorting edited as well as the filter, OK has more than one kind of change to write,
  // and none of it may remain after the error.
  Click(*LPopup, "sortDescending");
  // The transaction left open here is what makes the engine refuse the popup's changes.
  FSlice.FilterManager()->BeginUpdate();
  Click(*LPopup, "ok");
  // Ends the test's own transaction before the checks, so that they read the slice in its settled
  // state.
  FSlice.FilterManager()->RollBack();
  EXPECT_TRUE(LPopup->isVisible());
  auto* LError = Child<QLabel>(*LPopup, "error");
  EXPECT_FALSE(LError->isHidden());
  // The label carries the engine's own message, so the test looks for a part of its text.
  EXPECT_TRUE(LError->text().contains("Transaction is already started"))
      << LError->text().toStdString();
  EXPECT_TRUE(Passes("region", "north"));
  EXPECT_EQ(Lines(Y()), "Grand total|east|north|south");
}

TEST_F(fcxFieldPopupTest, CancelAndEscapeChangeNothing) {
  // South is filtered out beforehand, so the two clicks below leave one pending uncheck and one
  // pending check, and both directions are tested.
  FSlice.GetSliceFieldByName("region")->SetUVFilterOfValue(rtl::Variant("south"), false);
  const struct {
    const char* Name;
    // The lambdas capture nothing and therefore convert to plain function pointers.
    void (*Close)(TfcxFieldPopup&);
  } Cases[] = {
      {"cancel button", [](TfcxFieldPopup& P) { Click(P, "cancel"); }},
      {"escape", [](TfcxFieldPopup& P) { QTest::keyClick(&P, Qt::Key_Escape); }},
      {"escape in the search box",
       [](TfcxFieldPopup& P) { QTest::keyClick(Child<QLineEdit>(P, "search"), Qt::Key_Escape); }},
  };
  for (const auto& C : Cases) {
    auto LPopup = Open(Y());
    QSignalSpy LApplied(LPopup.get(), &TfcxFieldPopup::Applied);
    ClickValue(*LPopup, "north");
    ClickValue(*LPopup, "south");
    // Adds a pending sort change; the ascending order of the lines at the end shows that it was
    // dropped too.
    Child<QRadioButton>(*LPopup, "sortDescending")->setChecked(true);
    C.Close(*LPopup);
    EXPECT_FALSE(LPopup->isVisible()) << C.Name;
    EXPECT_EQ(LApplied.count(), 0) << C.Name;
    EXPECT_TRUE(Passes("region", "north")) << C.Name;
    EXPECT_FALSE(Passes("region", "south")) << C.Name;
    EXPECT_EQ(Lines(Y()), "Grand total|east|north") << C.Name;
  }
}

TEST_F(fcxFieldPopupTest, SortingByValueAndByAMeasure) {
  // The cases run in order on the same slice, each starting from the sorting the last one left.
  // The totals are apple 3, pear 12 and plum 1, so ascending by the measure gives plum, apple,
  // pear; the last case returns to the starting order.
  const struct {
    const char* Name;
    bool Descending;
    int SortBy;  // 0 field values, 1 the measure
    const char* Lines;
  } Cases[] = {
      {"descending by value", true, 0, "Grand total|plum|pear|apple"},
      {"ascending by the measure", false, 1, "Grand total|plum|apple|pear"},
      {"descending by the measure", true, 1, "Grand total|pear|apple|plum"},
      {"ascending by value again", false, 0, "Grand total|apple|pear|plum"},
  };
  for (const auto& C : Cases) {
    auto LPopup = Open(X());
    Click(*LPopup, C.Descending ? "sortDescending" : "sortAscending");
    Child<QComboBox>(*LPopup, "sortBy")->setCurrentIndex(C.SortBy);
    Click(*LPopup, "ok");
    EXPECT_EQ(Lines(X()), C.Lines) << C.Name;
    // The direction is kept by the field, while sorting by value or by total is a setting of the
    // whole axis.
    EXPECT_EQ(X().Fields()[0]->SortDirection(), C.Descending ? fcsd_Desc : fcsd_Asc) << C.Name;
    EXPECT_EQ(X().DefaultTypeSort(), C.SortBy == 0 ? md_tsa_ByAxisValue : md_tsa_ByTotalValue)
        << C.Name;
  }
}

// The selected line of the other axis: the product axis sorted by the "north" row (pear 5,
// plum 1, apple without a value first).
TEST_F(fcxFieldPopupTest, SortingByTheSelectedLineOfTheOtherAxis) {
  int LNorth = -1;
  // The caption is found by visible position, but the selection below takes the index of the node,
  // so GetIndex() translates one into the other.
  for (int V = 0; V < Y().VisibleNodeCount(); ++V)
    if (Y().GetDimCaption(0, V) == "north") LNorth = Y().VisibleAxisNodes().GetIndex(V);
  ASSERT_GE(LNorth, 0);
  FSlice.InternalSetSelected(0, 0, LNorth, -1, -1);
  auto LPopup = Open(X());
  auto* LLine = Child<QComboBox>(*LPopup, "sortLine");
  // The choice of a line has a meaning only when sorting by the measure, so it is disabled while
  // the popup sorts by field values.
  EXPECT_FALSE(LLine->isEnabled());
  Child<QComboBox>(*LPopup, "sortBy")->setCurrentIndex(1);
  EXPECT_TRUE(LLine->isEnabled());
  // The entry for the selected row comes second and names the row by its caption.
  EXPECT_EQ(LLine->itemText(1), "Selected row: north");
  LLine->setCurrentIndex(1);
  Click(*LPopup, "ok");
  EXPECT_EQ(X().DefaultTypeSort(), md_tsa_BySelected);
  // Ascending in the north row: apple has no record there and comes first, then plum with 1 and
  // pear with 5.
  EXPECT_EQ(Lines(X()), "Grand total|apple|plum|pear");
  // Reopened, the popup shows the sort it made.
  auto LAgain = Open(X());
  EXPECT_EQ(Child<QComboBox>(*LAgain, "sortBy")->currentIndex(), 1);
  EXPECT_EQ(Child<QComboBox>(*LAgain, "sortLine")->currentIndex(), 1);
}

TEST_F(fcxFieldPopupTest, TopNKeepsTheLargestAndGathersTheRest) {
  // Each case replaces the rule of the one before. The totals are apple 3, pear 12 and plum 1: the
  // top 2 are pear and apple with plum gathered in Other, and the bottom 1 is plum. The lines kept
  // stay in value order, with Other at the end.
  const struct {
    const char* Name;
    int Count;
    bool Bottom;
    bool Others;
    const char* Lines;
  } Cases[] = {
      {"top 2 with others", 2, false, true, "Grand total|apple|pear|Other"},
      {"bottom 1 with others", 1, true, true, "Grand total|plum|Other"},
      // One line left: the slice hides the total of a single value.
      {"top 1 removing the rest", 1, false, false, "pear"},
  };
  for (const auto& C : Cases) {
    auto LPopup = Open(X());
    auto* LTopN = Child<QGroupBox>(*LPopup, "topN");
    LTopN->setChecked(true);
    auto* LCount = Child<QSpinBox>(*LPopup, "topCount");
    // The old number is selected so that the typed digits replace it and are not added to it.
    LCount->selectAll();
    QTest::keyClicks(LCount, QString::number(C.Count));
    Child<QCheckBox>(*LPopup, "topBottom")->setChecked(C.Bottom);
    Child<QCheckBox>(*LPopup, "topOthers")->setChecked(C.Others);
    Click(*LPopup, "ok");
    EXPECT_EQ(Lines(X()), C.Lines) << C.Name;
    const TfcxTopNProcessor& LRule = *X().Fields()[0]->TopNProcessor();
    EXPECT_TRUE(LRule.Active()) << C.Name;
    EXPECT_EQ(LRule.TopCount(), C.Count) << C.Name;
  }
  // Switched off in the popup, the rule goes.
  auto LPopup = Open(X());
  // Unchecking the group box switches the rule off, and all three products come back.
  Child<QGroupBox>(*LPopup, "topN")->setChecked(false);
  Click(*LPopup, "ok");
  EXPECT_FALSE(X().Fields()[0]->TopNProcessor()->Active());
  EXPECT_EQ(Lines(X()), "Grand total|apple|pear|plum");
}

// A page field offers a single value; axis fields offer no single value, page fields no sorting.
TEST_F(fcxFieldPopupTest, APageFieldMayLetOneValueThrough) {
  FSlice.PageContainer()->AddFilterField(FSlice.GetSliceFieldByName("year"));
  TfcxAxisField& LYear = *FSlice.PageContainer()->Fields()[0];
  TfcxFieldPopup LPopup(FSlice, LYear);
  LPopup.Popup(QPoint(0, 0));
  // Uses findChild directly, because Child() would record a failure for a widget that is meant to
  // be absent.
  EXPECT_EQ(LPopup.findChild<QGroupBox*>("topN"), nullptr);
  EXPECT_EQ(LPopup.findChild<QRadioButton*>("sortDescending"), nullptr);
  // In this mode a click on a value picks it alone, so the count becomes 1 of 2.
  Child<QCheckBox>(LPopup, "singleValue")->setChecked(true);
  ClickValue(LPopup, "2024");
  EXPECT_EQ(Child<QLabel>(LPopup, "count")->text(), "1 of 2 selected");
  Click(LPopup, "ok");
  TfcxSliceField& LField = *LYear.SliceField();
  EXPECT_EQ(LField.UVFilterType(), uvft_Single);
  // The single value is kept as an index, which is turned into its caption to be compared.
  EXPECT_EQ(LField.GetUVCaption(LField.UVSingleIndex()), "2024");
  // North drops out of Y, so a filter on a page field narrows the axes although the field stands
  // on neither of them.
  EXPECT_EQ(Lines(Y()), "Grand total|east|south");
  auto LAxis = Open(Y());
  EXPECT_EQ(LAxis->findChild<QCheckBox*>("singleValue"), nullptr);
}

// A field of 100,000 distinct values opens, searches and filters through the same widgets; the
// list makes no widget per value.
TEST(fcxFieldPopupLargeTest, AFieldOfManyValuesOpensAndFilters) {
  constexpr int Count = 100000;
  TfcxMemTestCube LCube([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("code", rtl::ftString, 12);
    AData.AddFieldDef("qty", rtl::ftInteger);
    AData.CreateDataSet();
    // The codes run from c100000 to c199999: all distinct and of equal length, so their text order
    // is their number order.
    for (int I = 0; I < Count; ++I)
      AData.AppendRecord({"c" + std::to_string(100000 + I), int32_t(I % 7)});
  });
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  LSlice.BeginUpdate();
  LSlice.YAxisContainer()->AddDimension(LSlice.GetSliceFieldByName("code"));
  LSlice.MeasuresContainer()->AddMeasure(LSlice.GetSliceFieldByName("qty"), "qty", "", af_Sum);
  LSlice.EndUpdate();
  // Declared after LSlice, so the popup is destroyed before the slice it refers to.
  TfcxFieldPopup LPopup(LSlice, *LSlice.YAxisContainer()->Fields()[0]);
  LPopup.Popup(QPoint(0, 0));
  // The popup writes its counts in the format of the locale, so the expected text is built the
  // same way.
  const QString LAll = QLocale().toString(Count);
  EXPECT_EQ(LPopup.findChild<QLabel*>("count")->text(), LAll + " of " + LAll + " selected");
  // The limit is far below the number of values, so a list with a widget for each row would fail
  // here.
  EXPECT_LT(LPopup.findChildren<QWidget*>().size(), 60);
  auto* LSearch = LPopup.findChild<QLineEdit*>("search");
  QTest::keyClicks(LSearch, "c1999");  // c199900 .. c199999
  EXPECT_EQ(LPopup.ValuesModel().VisibleCount(), 100);
  // Unchecks the 100 rows shown; the other 99,900 stay checked.
  QTest::mouseClick(LPopup.findChild<QToolButton*>("invert"), Qt::LeftButton);
  // Clearing the search brings all rows back without touching their checks, so OK filters out
  // exactly those 100 values.
  LSearch->clear();
  EXPECT_EQ(LPopup.ValuesModel().VisibleCount(), Count);
  QTest::mouseClick(LPopup.findChild<QPushButton*>("ok"), Qt::LeftButton);
  TfcxSliceField& LCode = *LSlice.GetSliceFieldByName("code");
  EXPECT_EQ(LCode.UVFilteredValuesCount(), 100);
  EXPECT_FALSE(LCode.GetUVFilterOfValue(rtl::Variant("c199950")));
  // One line for the grand total and 99,900 for the codes left make 99,901.
  EXPECT_EQ(LSlice.YAxisContainer()->VisibleNodeCount(), 1 + Count - 100);
}

}  // namespace
