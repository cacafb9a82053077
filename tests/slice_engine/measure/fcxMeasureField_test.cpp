/*
 * Exercises a single measure and a list of measures against a slice over the small test cube:
 * constructor defaults, the changes each setter reports, visibility, total positions per level,
 * highlight rules and XML. A setter works on the measure, the slice sends its alerts, and a
 * TfcxSliceRecorder attached to the slice collects them for comparison. Because the recorder also
 * hears setup steps, it is created or reset just before the call being examined. XML tests save a
 * measure, read the item into a bare one and save that again, so the two items can be compared.
 */
#include "slice_engine/measure/fcxMeasureField.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/format/fcxFormats.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// A slice over the test cube and a measures list of its measures container.
class fcxMeasureFieldTest : public ::testing::Test {
 protected:
  // The cube goes in before the lookups, since the slice fields are found by name among those it
  // brings. The tests use the pointers until the fixture ends.
  fcxMeasureFieldTest() {
    FSlice.SetCube(&FCube.Cube());
    FQty = FSlice.GetSliceFieldByName("qty");
    FPrice = FSlice.GetSliceFieldByName("price");
    FProduct = FSlice.GetSliceFieldByName("product");
  }

  // The list owns the new measure, and the reference is taken from its last place, so it ends with
  // FList.Clear() or with the removal of that measure. AField also becomes the distinct and the
  // extra field, as the constructor test shows.
  TfcxMeasureField& AddMeasure(TfcxAgrFunc AFunc, TfcxSliceField* AField,
                               const TfcxString& AName = "m") {
    FList.Add(std::make_unique<TfcxMeasureField>(&FList, AFunc, AField, AName, "", false));
    return *FList[FList.Count() - 1];
  }

  // Declaration order matters: members are destroyed in reverse, so the list goes before the slice
  // whose container it points to, and the slice before its cube.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  TfcxMeasureFields FList{FSlice.MeasuresContainer()};
  TfcxSliceField* FQty = nullptr;
  TfcxSliceField* FPrice = nullptr;
  TfcxSliceField* FProduct = nullptr;
};

// The measures here are locals that are never added to FList; they only get its address.
TEST_F(fcxMeasureFieldTest, ConstructorsSetTheDefaults) {
  ASSERT_NE(FQty, nullptr);
  ASSERT_NE(FProduct, nullptr);
  TfcxSliceRecorder LRecorder(FSlice);

  // A count needs no source field. With an empty caption it gets a built text, not its name.
  TfcxMeasureField LCount(&FList, af_Count, "cnt", "");
  EXPECT_EQ(LCount.Caption(), "Count of (counter)");
  EXPECT_EQ(LCount.Name(), "cnt");
  EXPECT_EQ(LCount.SliceField(), nullptr);
  EXPECT_EQ(LCount.AgrFuncForTotals(), af_Count);
  EXPECT_TRUE(LCount.Visible());
  EXPECT_FALSE(LCount.Distinct());
  EXPECT_EQ(LCount.DefaultTotalPosition(), fctp_After);
  EXPECT_EQ(LCount.Alignment(), rtl::taRightJustify);
  EXPECT_TRUE(LCount.UseXAxisTotalsAsBase());
  EXPECT_EQ(LCount.ConflictResolve(), tcrEmptyValue);
  EXPECT_EQ(LCount.DisplayAs(), da_Value);
  // The two script orders start apart: -1 for the formula, 0 for the totals.
  EXPECT_EQ(LCount.ScriptOrder(), -1);
  EXPECT_EQ(LCount.ScriptOrderForTotals(), 0);
  EXPECT_FALSE(LCount.Expression().UseFields);
  EXPECT_TRUE(LCount.FilterExpression().UseFields);
  EXPECT_FALSE(LCount.Calculated());
  EXPECT_NE(LCount.DisplayFormat(), nullptr);
  // A given caption wins. With an empty one the sum falls back to its name, unlike the count
  // above.
  EXPECT_EQ(TfcxMeasureField(&FList, af_Count, "cnt", "N").Caption(), "N");
  EXPECT_EQ(TfcxMeasureField(&FList, af_Sum, "sum", "").Caption(), "sum");

  FQty->SetWidth(77);
  // Drops whatever the width change sent, so the closing check on Alerts speaks for the
  // constructors of LSum, LThree, LNil and LRead.
  LRecorder.Reset();
  // With one field given, the distinct and extra fields take it too, and width (77) and display
  // format come from the field.
  TfcxMeasureField LSum(&FList, af_Sum, FQty, "s", "Sum", true);
  EXPECT_EQ(LSum.Caption(), "Sum");
  EXPECT_EQ(LSum.SliceFieldDistinct(), FQty);
  EXPECT_EQ(LSum.SliceFieldExtra(), FQty);
  EXPECT_TRUE(LSum.Distinct());
  EXPECT_EQ(LSum.Width(), 77);
  EXPECT_TRUE(LSum.DisplayFormat()->IsEqual(FQty->DisplayFormat()));

  TfcxMeasureField LThree(&FList, af_WeightedMean, FQty, FProduct, FPrice, "w", "", false);
  EXPECT_EQ(LThree.SliceFieldDistinct(), FProduct);
  EXPECT_EQ(LThree.SliceFieldExtra(), FPrice);
  // Null for the distinct or extra field means "as the source" in this constructor. Reading XML
  // differs: a distinct field name that is not found leaves null there.
  TfcxMeasureField LNil(&FList, af_Sum, FQty, nullptr, nullptr, "n", "", false);
  EXPECT_EQ(LNil.SliceFieldDistinct(), FQty);
  EXPECT_EQ(LNil.SliceFieldExtra(), FQty);

  // This is the form that LoadFromXML fills. It starts from other defaults than the rest: no
  // function, hidden, totals before.
  TfcxMeasureField LRead(&FList);
  EXPECT_EQ(LRead.AgrFunc(), af_None);
  EXPECT_FALSE(LRead.Visible());
  EXPECT_EQ(LRead.DefaultTotalPosition(), fctp_Before);
  EXPECT_TRUE(LRead.FilterExpression().UseFields);
  EXPECT_FALSE(LRead.TotalsExpression().UseFields);
  EXPECT_TRUE(LRecorder.Alerts.empty());
}

// SetSliceField moves the distinct field along only if it equals the old source. First both are
// qty, so both become price while the extra field stays qty. Then product differs from price, so
// the switch back to qty leaves it alone.
TEST_F(fcxMeasureFieldTest, DistinctFieldFollowsTheSourceOnlyWhenItWasTheSource) {
  TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
  LMeasure.SetSliceField(FPrice);
  EXPECT_EQ(LMeasure.SliceField(), FPrice);
  EXPECT_EQ(LMeasure.SliceFieldDistinct(), FPrice);
  EXPECT_EQ(LMeasure.SliceFieldExtra(), FQty);
  LMeasure.SetSliceFieldDistinct(FProduct);
  LMeasure.SetSliceField(FQty);
  EXPECT_EQ(LMeasure.SliceFieldDistinct(), FProduct);
}

// Every case runs on a newly added sum of qty, so "unchanged" means equal to the values that such
// a measure starts with.
TEST_F(fcxMeasureFieldTest, SettersReportTheirChanges) {
  using TSet = TfcxChangesInSlice;
  struct TCase {
    const char* Name;
    std::function<void(TfcxMeasureField&)> Change;
    TSet Expected;  // empty: no alert
  };
  TfcxFormat LFormat;
  LFormat.TypeFormat().SetFormatStr("0.00");
  // Differs from the default in the type part and in the date path part, yet the size check in the
  // loop lets it cause only one alert.
  TfcxFormat LBothParts;
  LBothParts.TypeFormat().SetFormatStr("%2.2n");
  LBothParts.DatePathFormat().SetMonthDisplayFormat(mdf_Short);
  // SetAgrFunc, SetExpression, SetDisplayFormat and SetWidth stay silent when the value is already
  // there, while the script function and its order report even then. A percent display needs only
  // chs_Fact, but a rank asks for chs_CapMeasures.
  const TCase LCases[] = {
      {"AgrFunc", [](auto& M) { M.SetAgrFunc(af_Max); }, {chs_CapMeasures}},
      {"AgrFunc unchanged", [](auto& M) { M.SetAgrFunc(af_Sum); }, {}},
      {"SliceField", [&](auto& M) { M.SetSliceField(FPrice); }, {chs_CapMeasures}},
      {"Distinct", [](auto& M) { M.SetDistinct(true); }, {chs_CapMeasures}},
      {"ConflictResolve", [](auto& M) { M.SetConflictResolve(tcrUseYAxis); }, {chs_CapMeasures}},
      {"ChangeNullToZero", [](auto& M) { M.SetChangeNullToZero(true); }, {chs_CapMeasures}},
      {"Expression", [](auto& M) { M.SetExpression("1"); }, {chs_CapMeasures, chs_Script}},
      {"Expression unchanged", [](auto& M) { M.SetExpression(""); }, {}},
      {"ScriptFunction always", [](auto& M) { M.SetScriptFunction(""); },
       {chs_CapMeasures, chs_Script}},
      {"ScriptOrder always", [](auto& M) { M.SetScriptOrder(-1); }, {chs_CapMeasures, chs_Script}},
      {"Caption", [](auto& M) { M.SetCaption("x"); }, {chs_Fact}},
      {"DisplayFormat", [&](auto& M) { M.SetDisplayFormat(LFormat); }, {chs_Fact}},
      {"DisplayFormat unchanged", [](auto& M) { M.SetDisplayFormat(*M.DisplayFormat()); }, {}},
      {"DisplayFormat of both parts", [&](auto& M) { M.SetDisplayFormat(LBothParts); }, {chs_Fact}},
      {"Width", [](auto& M) { M.SetWidth(50); }, {chs_YWidth}},
      {"Width default", [&](auto& M) { M.SetWidth(FSlice.DefaultColWidth()); }, {}},
      {"Height", [](auto& M) { M.SetHeight(20); }, {chs_XHeight}},
      {"CaptionWidth on the page", [](auto& M) { M.SetCaptionWidth(60); }, {chs_CapPageWidth}},
      {"Visible on the page", [](auto& M) { M.SetVisible(false); }, {chs_Fact}},
      {"DefaultTotalPosition on the page", [](auto& M) { M.SetDefaultTotalPosition(fctp_Hide); },
       {}},
      {"DisplayAs", [](auto& M) { M.SetDisplayAs(da_RowPercentTotal); }, {chs_Fact}},
      {"DisplayAs rank", [](auto& M) { M.SetDisplayAs(da_RowRank); }, {chs_CapMeasures}},
      {"a highlight rule added", [](auto& M) { M.Highlights().template Add<TfcxTopHighlight>(); },
       {chs_Fact}},
      {"Highlights assigned",
       [](auto& M) {
         // This collection belongs to no measure and ends with the lambda, so the measure must not
         // refer to it after SetHighlights returns.
         TfcxCustomHighlights LOther(nullptr);
         LOther.Add<TfcxUniqueHighlight>();
         M.SetHighlights(LOther);
       },
       {chs_Fact}},
  };
  TfcxSliceRecorder LRecorder(FSlice);
  for (const TCase& C : LCases) {
    SCOPED_TRACE(C.Name);
    FList.Clear();
    TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
    // Adding the measure happened while the recorder was listening; without the reset its changes
    // would mix with those of the case.
    LRecorder.Reset();
    C.Change(LMeasure);
    EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames(C.Expected));
    // Two expected changes, such as chs_CapMeasures with chs_Script for an expression, have to
    // arrive in one alert.
    EXPECT_LE(LRecorder.Alerts.size(), 1u);
  }
  TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
  // A width that is too large is refused with an exception, not cut down to fit.
  EXPECT_THROW(LMeasure.SetWidth(40000), std::out_of_range);
}

// The measures stand on the page in the table above, where hiding one gives chs_Fact alone. On the
// X axis the same setters also have to renew what that axis shows.
TEST_F(fcxMeasureFieldTest, ChangesFollowWhereTheMeasuresStand) {
  TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
  FSlice.MeasuresContainer()->MoveToContainer(FSlice.XAxisContainer());
  ASSERT_EQ(FSlice.MeasuresContainer()->Container(), FSlice.XAxisContainer());
  TfcxSliceRecorder LRecorder(FSlice);
  LMeasure.SetVisible(false);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()),
            ChangeNames({chs_Fact, chs_NeedFillVisibleX, chs_XAxis}));
  // With zero rows hidden, which rows are shown depends on the visible measures, so the next
  // visibility change adds chs_NeedFillVisibleY.
  FSlice.SetHideRowZeros(true);
  LRecorder.Reset();
  LMeasure.SetVisible(true);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()),
            ChangeNames({chs_Fact, chs_NeedFillVisibleX, chs_NeedFillVisibleY, chs_XAxis}));
  LRecorder.Reset();
  // On the page this setter reported nothing; on an axis the position of the totals is part of the
  // layout.
  LMeasure.SetDefaultTotalPosition(fctp_Before);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames({chs_XTotalPosition}));
  LRecorder.Reset();
  // The reported width change follows the place as well: chs_CapXWidth here, chs_CapPageWidth on
  // the page.
  LMeasure.SetCaptionWidth(90);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames({chs_CapXWidth}));
  EXPECT_EQ(LMeasure.CaptionWidth(), 90);
}

TEST_F(fcxMeasureFieldTest, VisibleCountFollowsTheMeasures) {
  AddMeasure(af_Sum, FQty, "a");
  TfcxMeasureField& LB = AddMeasure(af_Sum, FQty, "b");
  AddMeasure(af_Sum, FQty, "c");
  EXPECT_EQ(FList.VisibleCount(), 3);
  TfcxSliceRecorder LRecorder(FSlice);
  LB.SetVisible(false);
  EXPECT_EQ(FList.VisibleCount(), 2);
  LRecorder.Reset();
  // Hiding a hidden measure must return before it opens a change bracket, and must not lower the
  // count a second time.
  LB.SetVisible(false);
  EXPECT_EQ(LRecorder.Brackets, 0);
  EXPECT_TRUE(LRecorder.Alerts.empty());
  EXPECT_EQ(FList.VisibleCount(), 2);
  // GetVisibleIndex turns a list index into a place among the visible measures: a is 0, b is
  // hidden and gives -1, c is 1. GetVisibleMeasure goes the other way and gives null past the last
  // one.
  EXPECT_EQ(FList.GetVisibleIndex(1), -1);
  EXPECT_EQ(FList.GetVisibleIndex(2), 1);
  EXPECT_EQ(FList.GetVisibleMeasure(1)->Name(), "c");
  EXPECT_EQ(FList.GetVisibleMeasure(2), nullptr);
  // Takes out the visible "a". With "b" hidden, only "c" still counts.
  FList.Extract(0);
  EXPECT_EQ(FList.VisibleCount(), 1);
}

TEST_F(fcxMeasureFieldTest, DisplayAsRankInsideAnOuterBracketWaits) {
  TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
  FSlice.StartChange();
  LMeasure.SetDisplayAs(da_ColRank);
  // Outside a bracket a rank ends up as chs_CapMeasures. While the outer bracket is open only
  // chs_Fact is pending.
  EXPECT_EQ(ChangeNames(FSlice.PendingChanges()), ChangeNames({chs_Fact}));
  // Closes the bracket opened by StartChange and adds no change of its own; the rank has to
  // survive this.
  FSlice.ApplyChanges({});
  EXPECT_EQ(LMeasure.DisplayAs(), da_ColRank);
}

TEST_F(fcxMeasureFieldTest, TotalPositionsPerLevel) {
  TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
  TfcxAxisFields LFields(FSlice.XAxisContainer());
  LFields.Add(std::make_unique<TfcxAxisField>(&LFields, FProduct, "p", ""));
  LFields.Add(std::make_unique<TfcxAxisField>(&LFields, FPrice, "q", ""));
  LFields[0]->SetTotalPosition(fctp_Hide);
  LFields[1]->SetUseTotalPositionFromMeasure(true);
  // One level of each kind: a field with its own position (hide), no field at all, and a field
  // that leaves the choice to the measure.
  const TfcxAxisField* LLevels[] = {LFields[0], nullptr, LFields[1]};
  // Entry 0 is the grand total and entry L + 1 is level L, so three levels give four entries. The
  // measure's own fctp_After fills entries 0 and 3, the first field gives fctp_Hide, and the null
  // level falls to fctp_Before.
  LMeasure.BuildTotalPositions(true, true, true, fctp_Hide, LLevels);
  EXPECT_EQ(LMeasure.Computation().TotalPositionsBase,
            (std::vector<TfcxTotalPosition>{fctp_After, fctp_Hide, fctp_Before, fctp_After}));
  // A false first argument fills the list of the second axis. With the third one false, the grand
  // total takes the passed fctp_Hide instead of the measure's position.
  LMeasure.BuildTotalPositions(false, true, false, fctp_Hide, LLevels);
  EXPECT_EQ(LMeasure.Computation().TotalPositionsSecond[0], fctp_Hide);
  // A false second argument overrides everything else: all four entries become fctp_Before.
  LMeasure.BuildTotalPositions(false, false, true, fctp_Hide, LLevels);
  EXPECT_EQ(LMeasure.Computation().TotalPositionsSecond,
            std::vector<TfcxTotalPosition>(4, fctp_Before));
  // Without a computation the measure's own position answers.
  TfcxMeasureField LLoose(nullptr, af_Sum, "x", "");
  LLoose.BuildTotalPositions(true, true, false, fctp_Hide, LLevels);
  EXPECT_EQ(LLoose.TotalPositionByLevel(true, -1), fctp_After);
}

// Compares properties by index, so their order counts, then descends into the children. The size
// assertions guard the indexing below them; a failing one leaves only the current call, not the
// test that made it.
void ExpectSameItem(const TrpXMLItem& A, const TrpXMLItem& B) {
  ASSERT_EQ(A.Props().size(), B.Props().size());
  for (size_t I = 0; I < A.Props().size(); ++I) {
    EXPECT_EQ(A.Props()[I].Name, B.Props()[I].Name);
    EXPECT_EQ(A.Props()[I].Value, B.Props()[I].Value) << A.Props()[I].Name;
  }
  ASSERT_EQ(A.Count(), B.Count());
  for (int I = 0; I < A.Count(); ++I) ExpectSameItem(A.Items(I), B.Items(I));
}

// Most values are moved away from their defaults, so that one lost on the way shows up as a
// difference.
TEST_F(fcxMeasureFieldTest, XMLRoundTrip) {
  TfcxMeasureField& LMeasure = AddMeasure(af_WeightedMean, FQty, "wm");
  LMeasure.SetSliceFieldDistinct(FProduct);
  LMeasure.SetSliceFieldExtra(FPrice);
  LMeasure.SetCaption("Weighted");
  LMeasure.SetVisible(false);
  LMeasure.SetDisplayAs(da_ColPercentTotal);
  // Holds characters that XML text would have to escape. The item tree is handed over directly, so
  // the text must sit in it unchanged.
  LMeasure.SetExpression("a<b & \"c\"");
  LMeasure.SetFilterExpression("f");
  LMeasure.SetTotalsExpression("t");
  LMeasure.SetScriptFunction("F1");
  LMeasure.SetScriptOrder(3);
  LMeasure.SetFilterScriptFunction("F2");
  LMeasure.SetScriptFunctionForTotals("F3");
  LMeasure.SetScriptOrderForTotals(4);
  LMeasure.SetCalcAllCells(true);
  LMeasure.SetCalcAllCellsForTotals(true);
  LMeasure.SetDistinct(true);
  LMeasure.SetChangeNullToZero(true);
  LMeasure.SetDefaultTotalPosition(fctp_Hide);
  LMeasure.SetUseDifferentAggForTotals(true);
  LMeasure.SetAgrFuncForTotals(af_Max);
  LMeasure.SetCalcTotalsOnTotals(true);
  LMeasure.SetUseXAxisTotalsAsBase(false);
  LMeasure.SetConflictResolve(tcrUseXAxis);
  LMeasure.SetCaptionWidth(66);

  TrpXMLItem LSaved;
  LMeasure.SaveToXML(LSaved);
  EXPECT_EQ(LSaved.Name(), "field");
  // The distinct field travels as field2_name. Enumerations are written by name and booleans as
  // digits.
  EXPECT_EQ(LSaved.GetProp("field2_name"), "product");
  EXPECT_EQ(LSaved.GetProp("AgrFunc"), "af_WeightedMean");
  EXPECT_EQ(LSaved.GetProp("ConflictResolve"), "tcrUseXAxis");
  EXPECT_EQ(LSaved.GetProp("Visible"), "0");
  // The highlights child is written even when the measure has no rules.
  ASSERT_NE(LSaved.FindChild("HIGHLIGHTS"), nullptr);
  EXPECT_EQ(LSaved.FindChild("HIGHLIGHTS")->Count(), 0);
  ASSERT_NE(LSaved.FindChild("display_format"), nullptr);

  TfcxMeasureField LRead(&FList);
  ASSERT_TRUE(LRead.LoadFromXML(LSaved));
  EXPECT_EQ(LRead.SliceFieldExtra(), FPrice);
  EXPECT_EQ(LRead.Expression().Text, "a<b & \"c\"");
  // Saving the read measure again checks every property SaveToXML writes without listing them. A
  // value it leaves out would not be noticed this way.
  TrpXMLItem LAgain;
  LRead.SaveToXML(LAgain);
  ExpectSameItem(LSaved, LAgain);
}

TEST_F(fcxMeasureFieldTest, HighlightRulesAreOwnedWrittenAndRead) {
  TfcxMeasureField& LMeasure = AddMeasure(af_Sum, FQty);
  EXPECT_EQ(LMeasure.Highlights().Measure(), &LMeasure);
  EXPECT_EQ(LMeasure.Highlights().Slice(), &FSlice);
  auto& LTop = LMeasure.Highlights().Add<TfcxTopHighlight>();
  LMeasure.Highlights().Add<TfcxExpressionHighlight>().SetExpression("Value > 2");
  LMeasure.SetExpression("1 + 1");
  TfcxExpressions LList;
  LMeasure.GetExpressions(LList);
  // Expressions of highlight rules come before the measure's own, and the top rule adds none.
  EXPECT_EQ(LList, (TfcxExpressions{{"Value > 2", false}, {"1 + 1", false}}));

  TfcxSliceRecorder LRecorder(FSlice);
  // A rule reports its own changes through the measure to the slice, so editing it later through
  // the reference still causes an alert.
  LTop.SetTopCount(4);
  EXPECT_EQ(ChangeNames(LRecorder.Changes()), ChangeNames({chs_Fact}));

  TrpXMLItem LSaved;
  LMeasure.SaveToXML(LSaved);
  const TrpXMLItem* LHighlights = LSaved.FindChild("HIGHLIGHTS");
  ASSERT_NE(LHighlights, nullptr);
  ASSERT_EQ(LHighlights->Count(), 2);
  // Each rule is stored under its class name, which tells the reader what type to create.
  EXPECT_EQ(LHighlights->Items(0).Name(), "TfcxTopHighlight");
  TfcxMeasureField LRead(&FList);
  ASSERT_TRUE(LRead.LoadFromXML(LSaved));
  ASSERT_EQ(LRead.Highlights().Count(), 2);
  // The cast to a reference throws if another type was created, so this checks the type along with
  // the count.
  EXPECT_EQ(dynamic_cast<TfcxTopHighlight&>(LRead.Highlights()[0]).TopCount(), 4);
  TrpXMLItem LAgain;
  LRead.SaveToXML(LAgain);
  ExpectSameItem(LSaved, LAgain);
}

TEST_F(fcxMeasureFieldTest, ReadingRules) {
  TrpXMLItem LRegion("measure_fields");
  TrpXMLItem& LFields = LRegion.Add("fields");
  // Gives back the new item so that a case can add field2_name to it.
  auto LAdd = [&](const std::string& AName, const std::string& AField) -> TrpXMLItem& {
    TrpXMLItem& LItem = LFields.Add("field");
    LItem.SetProp("name", AName);
    LItem.SetProp("field_name", AField);
    LItem.SetProp("AgrFunc", "af_Sum");
    LItem.SetPropAsBoolean("Visible", true);
    return LItem;
  };
  // A source field that cannot be found drops the whole measure, whereas the empty name in the
  // next item is valid and means a measure without a field.
  LAdd("unknown", "nosuchfield");
  LAdd("counter", "");
  LAdd("plain", "qty");
  LAdd("other", "qty").SetProp("field2_name", "product");
  LAdd("gone", "qty").SetProp("field2_name", "nosuchfield");
  LFields.Add("notafield");
  // Two of the six items are passed over, the one with the unknown source and "notafield", so
  // counter, plain, other and gone get indexes 0 to 3.
  FList.LoadFromXML(LRegion);
  ASSERT_EQ(FList.Count(), 4);
  EXPECT_EQ(FList[0]->Name(), "counter");
  EXPECT_EQ(FList[0]->SliceField(), nullptr);
  EXPECT_EQ(FList[1]->SliceFieldDistinct(), FQty);
  EXPECT_EQ(FList[1]->SliceFieldExtra(), FQty);
  EXPECT_FALSE(FList[1]->ChangeNullToZero());
  EXPECT_EQ(FList[1]->AgrFunc(), af_Sum);
  EXPECT_EQ(FList[2]->SliceFieldDistinct(), FProduct);
  // A field2_name that is present but not found leaves null, while a missing one falls back to the
  // source, as in "plain".
  EXPECT_EQ(FList[3]->SliceFieldDistinct(), nullptr);
  EXPECT_EQ(FList.VisibleCount(), 4);

  TrpXMLItem LWritten("measure_fields");
  FList.SaveToXML(LWritten);
  ASSERT_NE(LWritten.FindChild("fields"), nullptr);
  EXPECT_EQ(LWritten.FindChild("fields")->Count(), 4);
}

}  // namespace
