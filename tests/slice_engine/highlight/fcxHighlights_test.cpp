/*
 * Exercises the highlight rules without building a slice: a rule is added to a collection whose
 * statistics come from a plain list of numbers, and cells that hold nothing but a value are
 * offered to AcceptCell. Small builder functions configure one rule each, and the tables call them
 * through lambdas, so a case pairs a rule with the values it must take and refuse. Where no
 * statistics are needed, a rule is created with a null collection instead. The later tests cover
 * texts, XML in its current and older forms, assignment, change notification and the drawing calls
 * captured by a recording canvas.
 */
#include "slice_engine/highlight/fcxHighlights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxRecordingCanvas.h"

namespace {

// Rules judged against one group of cell values: the statistics are worked out from Group
// directly, as a small oracle.
class TGroupRules : public TfcxCustomHighlights {
 public:
  TGroupRules() : TfcxCustomHighlights(nullptr) {}

  // Read afresh on every request, so it can be replaced between cells; left empty, every aggregate
  // is 0.
  std::vector<double> Group;
  // One slot for the whole collection: every expression rule in it gets the same answer, whatever
  // its text. Unset, the answer is an empty variant.
  std::function<rtl::Variant(const rtl::Variant&)> Formula;
  // Holds the direction of the latest statistics request. RequestExpression has no direction and
  // leaves it alone.
  TfcxHighlightScanDirection LastDirection = hsdAuto;

  // Derives all statistics in one pass per call, which is cheap enough for groups of ten. For 2,
  // 2, 5 the sum is 9, the average 3 and the squared distances 1 + 1 + 4 = 6.
  double RequestAggregate(const TfcxMeasureCell&, TfcxHighlightAggregate AAggregate,
                          TfcxHighlightScanDirection ADirection) override {
    LastDirection = ADirection;
    const double N = static_cast<double>(Group.size());
    double LSum = 0;
    for (double V : Group) LSum += V;
    // The guard keeps 0 / 0 from turning the average of an empty group into NaN.
    const double LAverage = Group.empty() ? 0 : LSum / N;
    double LSquares = 0;
    for (double V : Group) LSquares += (V - LAverage) * (V - LAverage);
    switch (AAggregate) {
      case haCount: return N;
      case haCountDistinct: return static_cast<double>(std::set<double>(Group.begin(), Group.end()).size());
      case haSum: return LSum;
      // min_element returns the end iterator for an empty range, which must not be dereferenced;
      // haMax needs the same guard.
      case haMin: return Group.empty() ? 0 : *std::min_element(Group.begin(), Group.end());
      case haMax: return Group.empty() ? 0 : *std::max_element(Group.begin(), Group.end());
      case haAvg: return LAverage;
      // Sample deviation, divided by N - 1: for 2, 2, 5 it is sqrt(6 / 2) = 1.732. A single value
      // would divide by zero, so it counts as no deviation.
      case haStdDev: return Group.size() < 2 ? 0 : std::sqrt(LSquares / (N - 1));
    }
    return 0;
  }
  // Dense rank counted from the greatest value, starting at 1: the descending set drops repeats,
  // so 5, 5, 4, 1 ranks 5 as 1, 4 as 2 and 1 as 3. A value that is not in the group gets 0, which
  // is no valid rank.
  int RequestRank(const TfcxMeasureCell& ACell, TfcxHighlightScanDirection ADirection) override {
    LastDirection = ADirection;
    const std::set<double, std::greater<>> LDistinct(Group.begin(), Group.end());
    const double LValue = RequestValue(ACell);
    int LRank = 1;
    for (double V : LDistinct) {
      if (V == LValue) return LRank;
      ++LRank;
    }
    return 0;
  }
  // The cell's own value is expected to be in the group once, so only a second occurrence makes it
  // repeated. A value missing from the group counts 0 and is not repeated.
  bool RequestIsRepeatable(const TfcxMeasureCell& ACell,
                           TfcxHighlightScanDirection ADirection) override {
    LastDirection = ADirection;
    return std::count(Group.begin(), Group.end(), RequestValue(ACell)) > 1;
  }
  // Hands over the raw cell value, not a number, so the formula also sees texts and cells without
  // value.
  rtl::Variant RequestExpression(const TfcxMeasureCell& ACell, const TfcxExpression&) override {
    return Formula ? Formula(ACell.Value) : rtl::Variant();
  }
};

// Sets the value only; the measure and the cell indexes keep their defaults, which is enough
// because TGroupRules never looks at them.
TfcxMeasureCell CellOf(const rtl::Variant& AValue) {
  TfcxMeasureCell LCell;
  LCell.Value = AValue;
  return LCell;
}

std::vector<double> OneToTen() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }

// The rule lives in R, so the returned reference must not outlive that collection.
TfcxTopHighlight& Top(TGroupRules& R, TfcxTopType AType, int ACount, bool APercent) {
  auto& LRule = R.Add<TfcxTopHighlight>();
  LRule.SetTopType(AType);
  LRule.SetTopCount(ACount);
  LRule.SetTopPercent(APercent);
  return LRule;
}

TfcxAverageHighlight& Average(TGroupRules& R, TfcxAverageHighlightCondition ACondition,
                              double AStdDev) {
  auto& LRule = R.Add<TfcxAverageHighlight>();
  LRule.SetCondition(ACondition);
  LRule.SetStdDev(AStdDev);
  return LRule;
}

TfcxUniqueHighlight& Unique(TGroupRules& R, TfcxUniqueHighlightCondition ACondition) {
  auto& LRule = R.Add<TfcxUniqueHighlight>();
  LRule.SetCondition(ACondition);
  return LRule;
}

TfcxRangeHighlight& Range(TGroupRules& R, double ALow, double AHigh) {
  auto& LRule = R.Add<TfcxRangeHighlight>();
  LRule.Range().SetLowRange(ALow);
  LRule.Range().SetHighRange(AHigh);
  return LRule;
}

// Sets the rule's text and, separately, the answer for the whole collection: AText is never
// evaluated. A later call on the same R replaces the earlier answer.
TfcxExpressionHighlight& Formula(TGroupRules& R, const std::string& AText) {
  auto& LRule = R.Add<TfcxExpressionHighlight>();
  LRule.SetExpression(AText);
  R.Formula = [](const rtl::Variant& V) -> rtl::Variant {
    // Texts have to be caught before AsDouble below; the exception stands in for a formula that
    // fails while it runs.
    if (V.IsStr()) throw rtl::EVariantError("no number");
    if (V.IsEmptyOrNull()) return rtl::Variant(true);
    // Yields True or a text, never False, so that a rule has to treat a result that is not a
    // Boolean as a refusal: 4 gives True, 3 gives "no".
    return rtl::Variant(V.AsDouble() > 3 ? rtl::Variant(true) : rtl::Variant("no"));
  };
  return LRule;
}

}  // namespace

// Percentages are cut to a whole number of ranks: 25 % of ten distinct values is 2.5, so N = 2 and
// only 10 and 9 pass; 5 % is 0.5, so N = 0 and none pass. The least N are the last ranks: with ten
// distinct values and N = 3, those from 10 - 3 + 1 = 8 on.
TEST(fcxHighlights, AcceptanceOfEachRule) {
  // An infinite bound leaves that end of a range open, so -1e300 still falls inside.
  const double CInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* Name;
    std::function<TfcxCustomHighlight&(TGroupRules&)> Make;
    std::vector<double> Group;
    std::vector<double> Accepted;
    std::vector<double> Refused;
    // Only a formula may take a cell without value (here it says True for one).
    bool NullAccepted = false;
  } CCases[] = {
      {"top 25 % of ten distinct values: N = 2",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Top(R, ttMax, 25, true); }, OneToTen(),
       {10, 9}, {8, 1}},
      {"least 3 of ten: ranks 8, 9, 10",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Top(R, ttMin, 3, false); }, OneToTen(),
       {1, 2, 3}, {4, 10}},
      {"top 5 % of ten: N = 0, no cell",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Top(R, ttMax, 5, true); }, OneToTen(),
       {}, {10, 1}},
      {"most 2 with repeated values ranks densely",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Top(R, ttMax, 2, false); },
       {5, 5, 4, 1}, {5, 4}, {1}},
      {"above average by one deviation on 2, 2, 5",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcAbove, 1); }, {2, 2, 5},
       {5}, {2}},
      {"below average by one deviation on 2, 2, 5: 2 > 3 - 1.732",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcBelow, 1); }, {2, 2, 5},
       {}, {2, 5}},
      {"below average",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcBelow, 0); }, {2, 2, 5},
       {2}, {5}},
      {"above or equal average on 3, 3",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcAboveOrEqual, 0); },
       {3, 3}, {3}, {2}},
      {"strictly above an equal average",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcAbove, 0); }, {3, 3},
       {4}, {3}},
      {"below or equal average",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcBelowOrEqual, 0); },
       {3, 3}, {3, 1}, {4}},
      {"repeated values",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Unique(R, uhcRepeatable); }, {2, 2, 5},
       {2}, {5}},
      {"unique values",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Unique(R, uhcUnique); }, {2, 2, 5},
       {5}, {2}},
      {"range 0 .. 100",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Range(R, 0, 100); }, {}, {0, 50, 100},
       {-1, 150}},
      {"range open below",
       [CInf](TGroupRules& R) -> TfcxCustomHighlight& { return Range(R, -CInf, 100); }, {},
       {-1e300, 100}, {101}},
      {"formula: above 3 is True, else a text",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Formula(R, "Result := Value > 3"); },
       {}, {4, 10}, {3, 0}, true},
      {"empty formula text",
       [](TGroupRules& R) -> TfcxCustomHighlight& { return Formula(R, ""); }, {}, {}, {4}},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    // A new collection per case keeps the group and the formula of one case from reaching the
    // next.
    TGroupRules LRules;
    LRules.Group = LCase.Group;
    TfcxCustomHighlight& LRule = LCase.Make(LRules);
    for (double V : LCase.Accepted) EXPECT_TRUE(LRule.AcceptCell(CellOf(V))) << V;
    for (double V : LCase.Refused) EXPECT_FALSE(LRule.AcceptCell(CellOf(V))) << V;
    // Null and unassigned variants must behave alike. Reading them as 0 would show up in the case
    // 0 .. 100, which accepts 0 but must refuse these. With an empty formula text they are refused
    // although the installed formula would answer True, so the missing text alone decides.
    EXPECT_EQ(LRule.AcceptCell(CellOf(rtl::Variant::Null())), LCase.NullAccepted);
    EXPECT_EQ(LRule.AcceptCell(CellOf(rtl::Variant())), LCase.NullAccepted);
  }
}

// The counterpart of the range cases above: once the range compares with null, the cell without
// value is taken and an ordinary number is refused.
TEST(fcxHighlights, ARangeOfTheNullTestTakesCellsWithoutValue) {
  TGroupRules LRules;
  auto& LRule = LRules.Add<TfcxRangeHighlight>();
  LRule.Range().SetCompareObject(rcoNull);
  EXPECT_TRUE(LRule.AcceptCell(CellOf(rtl::Variant::Null())));
  EXPECT_FALSE(LRule.AcceptCell(CellOf(1)));
}

// The text value makes the installed formula throw EVariantError. AcceptCell has to turn that into
// a refusal; an exception that got out would fail this test.
TEST(fcxHighlights, AFailingFormulaAcceptsNothing) {
  TGroupRules LRules;
  auto& LRule = Formula(LRules, "x");
  EXPECT_FALSE(LRule.AcceptCell(CellOf("text")));
}

TEST(fcxHighlights, StatisticsFollowTheRuleScanDirection) {
  TGroupRules LRules;
  LRules.Group = {1, 2};
  auto& LRule = Average(LRules, ahcAbove, 0);
  // Differs from the initial hsdAuto of LastDirection, so the check below passes only if a request
  // really arrived with the rule's own direction.
  LRule.SetScanDirection(hsdColumns);
  LRule.AcceptCell(CellOf(2));
  EXPECT_EQ(LRules.LastDirection, hsdColumns);
}

// With a null collection there is nobody to ask for statistics or formula results, and the rules
// must refuse instead of following the null pointer. The range rule is left out because it judges
// the value alone.
TEST(fcxHighlights, RulesWithoutCollectionAcceptNoStatisticsCell) {
  TfcxTopHighlight LTop(nullptr);
  TfcxAverageHighlight LAverage(nullptr);
  TfcxUniqueHighlight LUnique(nullptr);
  TfcxExpressionHighlight LExpression(nullptr);
  // Without a text the expression rule would refuse for that reason, and the missing collection
  // would go untested.
  LExpression.SetExpression("True");
  // The list type is spelled out because the four addresses have different types, from which a
  // braced list cannot deduce a common one.
  for (TfcxCustomHighlight* LRule : std::initializer_list<TfcxCustomHighlight*>{
           &LTop, &LAverage, &LUnique, &LExpression})
    EXPECT_FALSE(LRule->AcceptCell(CellOf(5))) << LRule->ClassName();
}

// The deviation appears in the text only when it is not 0, and then with two decimals: 1.5 reads
// "1.50". The caption depends on the class alone, so both average rules share one.
TEST(fcxHighlights, TextsOfTheRules) {
  TGroupRules LRules;
  const struct {
    std::function<TfcxCustomHighlight&(TGroupRules&)> Make;
    std::string AsString;
    std::string Caption;
  } CCases[] = {
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcAbove, 0); },
       "Cell value is above average", "Highlight only cells that above or below the average"},
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Average(R, ahcBelowOrEqual, 1.5); },
       "Cell value is below or equal average by 1.50 standard deviation",
       "Highlight only cells that above or below the average"},
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Top(R, ttMax, 10, false); },
       "Most 10 cell values", "Highlight only cells with the most or least values"},
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Top(R, ttMin, 25, true); },
       "Least 25 % cell values", "Highlight only cells with the most or least values"},
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Unique(R, uhcRepeatable); },
       "Repeatable values", "Highlight only cells with unique or repeatable values"},
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Unique(R, uhcUnique); },
       "Unique values", "Highlight only cells with unique or repeatable values"},
      {[](TGroupRules& R) -> TfcxCustomHighlight& { return Formula(R, "Value > 1"); },
       "Value > 1", "Highlight only cells that matches the expression"},
  };
  for (const auto& LCase : CCases) {
    TfcxCustomHighlight& LRule = LCase.Make(LRules);
    EXPECT_EQ(LRule.AsString(), LCase.AsString);
    EXPECT_EQ(LRule.GetCaptionForEditor(), LCase.Caption);
  }
  // The range rule passes on the text of its range, so it is compared with that text and the
  // wording itself is not fixed here.
  auto& LRange = Range(LRules, 1, 2);
  EXPECT_EQ(LRange.AsString(), LRange.Range().AsString());
  EXPECT_EQ(LRange.GetCaptionForEditor(), "Highlight cells matched condition");
}

// A rule without text must add no entry at all, not an empty one, since each entry is an
// expression to be interpreted. The same list is passed twice; it is still empty before the second
// call.
TEST(fcxHighlights, OnlyAFormulaWithTextGivesTheInterpreterAnExpression) {
  TfcxExpressionHighlight LRule(nullptr);
  TfcxExpressions LList;
  LRule.GetExpressions(LList);
  EXPECT_TRUE(LList.empty());
  LRule.SetExpression("Value > 1");
  LRule.GetExpressions(LList);
  EXPECT_EQ(LList, (TfcxExpressions{{"Value > 1", false}}));
}

// Each rule gets settings that differ from the defaults, such as ttMin, uhcUnique and
// ahcAboveOrEqual, so a setting lost on the way cannot pass unnoticed as a default.
TEST(fcxHighlights, EachRuleClassRoundTripsThroughXML) {
  TfcxCustomHighlights LSource(nullptr);
  auto& LRange = LSource.Add<TfcxRangeHighlight>();
  LRange.Range().SetValueCondition(rvcGreater);
  LRange.Range().SetLowRange(0.1);
  LRange.Style().SetFillColor(clRed);
  auto& LAverage = LSource.Add<TfcxAverageHighlight>();
  LAverage.SetCondition(ahcAboveOrEqual);
  LAverage.SetStdDev(1.25);
  LAverage.SetScanDirection(hsdRows);
  auto& LTop = LSource.Add<TfcxTopHighlight>();
  LTop.SetTopType(ttMin);
  LTop.SetTopCount(7);
  LTop.SetTopPercent(true);
  LTop.SetApplyTo({hatCells, hatGrandTotal});
  auto& LUnique = LSource.Add<TfcxUniqueHighlight>();
  LUnique.SetCondition(uhcUnique);
  LUnique.Style().Font().SetStyle({fsBold});
  auto& LFormula = LSource.Add<TfcxExpressionHighlight>();
  // Quotes, the ampersand and the less-than sign all need escaping in XML text, which makes this
  // the value most easily damaged by the trip.
  LFormula.SetExpression("Value < \"a&b\"");
  LFormula.Style().SetGradientDirection(tgdCorner2);

  TrpXMLItem LParent("measure");
  // Saving takes the parent and adds a HIGHLIGHTS child to it, with one item per rule in the order
  // in which the rules were added.
  LSource.SaveToXML(LParent);
  const TrpXMLItem& LItem = *LParent.FindChild("HIGHLIGHTS");
  ASSERT_EQ(LItem.Count(), 5);
  // These spellings are the stored format, and they are not uniform: the average and unique
  // conditions drop their prefix while TopType keeps it, and attribute names differ in case.
  // Tidying them up would stop existing documents from loading.
  EXPECT_EQ(LItem.Items(1).GetProp("condition"), "AboveOrEqual");
  EXPECT_EQ(LItem.Items(1).GetProp("scanDirection"), "Rows");
  EXPECT_EQ(LItem.Items(2).GetProp("TopType"), "ttMin");
  // The set is stored as a bit mask: its two members give 1 + 4 = 5.
  EXPECT_EQ(LItem.Items(2).GetPropAsInteger("ApplyTo"), 5);
  EXPECT_EQ(LItem.Items(3).GetProp("Condition"), "Unique");
  EXPECT_EQ(LItem.Items(4).GetProp("Expression"), "Value < \"a&b\"");
  // The style comes first in every item, even for the average and top rules, whose style was never
  // touched.
  for (int I = 0; I < LItem.Count(); ++I) EXPECT_EQ(LItem.Items(I).Items(0).Name(), "STYLE");

  // Through the document text, so that escaping is part of the trip.
  TrpXMLDocument LDocument;
  LDocument.Root().SetName("measure");
  LSource.SaveToXML(LDocument.Root());
  TrpXMLDocument LRead;
  LRead.LoadFromString(LDocument.SaveToString());
  TfcxCustomHighlights LCopy(nullptr);
  // Loading takes the HIGHLIGHTS item itself, whereas saving takes its parent.
  LCopy.LoadFromXML(*LRead.Root().FindChild("HIGHLIGHTS"));
  ASSERT_EQ(LCopy.Count(), 5);
  TrpXMLItem LAgain("measure");
  LCopy.SaveToXML(LAgain);
  TrpXMLDocument LFirst, LSecond;
  // Both roots get the same name, so the two texts can differ only through the rules. Comparing
  // them also covers settings that are not read back one by one below, such as the range's low
  // bound and the gradient direction.
  LFirst.Root().SetName("x");
  LSource.SaveToXML(LFirst.Root());
  LSecond.Root().SetName("x");
  LCopy.SaveToXML(LSecond.Root());
  EXPECT_EQ(LSecond.SaveToString(), LFirst.SaveToString());

  // A cast to a reference throws when the type is wrong, so these lines also check that every item
  // came back as its own class.
  const auto& LReadAverage = dynamic_cast<const TfcxAverageHighlight&>(LCopy[1]);
  EXPECT_EQ(LReadAverage.Condition(), ahcAboveOrEqual);
  EXPECT_EQ(LReadAverage.StdDev(), 1.25);
  EXPECT_EQ(LReadAverage.ScanDirection(), hsdRows);
  const auto& LReadTop = dynamic_cast<const TfcxTopHighlight&>(LCopy[2]);
  EXPECT_EQ(LReadTop.ApplyTo(), (TfcxHighlightApplyTo{hatCells, hatGrandTotal}));
  EXPECT_TRUE(LReadTop.TopPercent());
  EXPECT_EQ(dynamic_cast<const TfcxRangeHighlight&>(LCopy[0]).Style().FillColor(), clRed);
  EXPECT_EQ(dynamic_cast<const TfcxRangeHighlight&>(LCopy[0]).Range().ValueCondition(),
            rvcGreater);
  EXPECT_TRUE(dynamic_cast<const TfcxUniqueHighlight&>(LCopy[3]).Style().Font().Style().Contains(
      fsBold));
}

// Loading changes only what it can read: the unknown "ttMiddle" leaves the type at ttMax, and the
// absent count leaves the 4 set beforehand instead of resetting it.
TEST(fcxHighlights, UnknownNamesAndMissingAttributesKeepTheValues) {
  TrpXMLItem LItem("TfcxTopHighlight");
  LItem.SetProp("TopType", "ttMiddle");
  TfcxTopHighlight LTop(nullptr);
  LTop.SetTopCount(4);
  LTop.LoadFromXML(LItem);
  EXPECT_EQ(LTop.TopType(), ttMax);
  EXPECT_EQ(LTop.TopCount(), 4);
  EXPECT_EQ(LTop.ApplyTo(), TfcxHighlightApplyTo{hatCells});

  TrpXMLItem LAverageItem("TfcxAverageHighlight");
  // The stored form has no prefix, so the full enumerator name counts as unknown and the condition
  // stays at its default.
  LAverageItem.SetProp("condition", "ahcBelow");
  TfcxAverageHighlight LAverage(nullptr);
  LAverage.LoadFromXML(LAverageItem);
  EXPECT_EQ(LAverage.Condition(), ahcAbove);
}

// An item without a STYLE child must leave the style as it was; here that is the default one, with
// no colours and a font height of -11.
TEST(fcxHighlights, ARuleWithoutStyleChildKeepsItsStyle) {
  TrpXMLItem LItem("TfcxUniqueHighlight");
  TfcxUniqueHighlight LRule(nullptr);
  LRule.LoadFromXML(LItem);
  EXPECT_EQ(LRule.Style().FillColor(), clNone);
  EXPECT_EQ(LRule.Style().TextColor(), clNone);
  EXPECT_EQ(LRule.Style().Font().Height(), -11);
}

// The same range is loaded once from the record and once from XML attributes, and both must give
// the same rule. In these forms a bound of 1.7e+308 or -1.7e+308 means an open end and has to
// become an infinity; ordinary bounds such as -5 stay as they are. The condition becomes
// rvcBetween and the two colours move into the style.
TEST(fcxHighlights, OldRangeForms) {
  const double CInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* Name;
    TfcxLoadedRange Range;
    double Low, High;
  } CCases[] = {
      {"open below", {-1.7e+308, 100, clBlue, clYellow}, -CInf, 100},
      {"open above", {-5, 1.7e+308, clBlue, clYellow}, -5, CInf},
      {"closed", {1, 2, clBlue, clYellow}, 1, 2},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    TfcxRangeHighlight LBinary(nullptr);
    LBinary.LoadRange(LCase.Range);
    TrpXMLItem LItem("range");
    LItem.SetPropAsFloat("low", LCase.Range.Low);
    LItem.SetPropAsFloat("high", LCase.Range.High);
    LItem.SetPropAsInteger("text_color", LCase.Range.TextColor);
    LItem.SetPropAsInteger("fill_color", LCase.Range.FillColor);
    TfcxRangeHighlight LXml(nullptr);
    LXml.LoadRangeXML(LItem);
    for (const TfcxRangeHighlight* LRule : {&LBinary, &LXml}) {
      EXPECT_EQ(LRule->Range().LowRange(), LCase.Low);
      EXPECT_EQ(LRule->Range().HighRange(), LCase.High);
      EXPECT_EQ(LRule->Range().ValueCondition(), rvcBetween);
      EXPECT_EQ(LRule->Style().TextColor(), clBlue);
      EXPECT_EQ(LRule->Style().FillColor(), clYellow);
    }
  }
  // Every value up to 100 matches a range open below.
  TGroupRules LRules;
  TrpXMLItem LRanges("ranges");
  LRanges.Add("range").SetPropAsFloat("low", -1.7e+308);
  LRanges.Items(0).SetPropAsFloat("high", 100);
  // Has neither an upper bound nor colours, and still has to become a rule.
  LRanges.Add("range").SetPropAsFloat("low", 5);
  LRules.LoadRangeXML(LRanges);
  ASSERT_EQ(LRules.Count(), 2);
  // Close to the lowest double, yet accepted, because the lower end is open.
  EXPECT_TRUE(LRules[0].AcceptCell(CellOf(-1e308)));
  EXPECT_TRUE(LRules[0].AcceptCell(CellOf(100)));
  EXPECT_FALSE(LRules[0].AcceptCell(CellOf(100.5)));
  EXPECT_EQ(LRules[1].ClassName(), "TfcxRangeHighlight");

  // Loading ranges adds to the rules already there: 2 + 1 = 3.
  LRules.LoadRange({{1, 2, clBlack, clWhite}});
  EXPECT_EQ(LRules.Count(), 3);
}

// Assign copies several settings and the style, each of which would report a change if set by
// hand, but listeners must hear of it once.
TEST(fcxHighlights, AssignCopiesTheSettingsOfTheSameClassInOneChange) {
  TfcxTopHighlight LSource(nullptr);
  LSource.SetTopCount(3);
  LSource.SetTopType(ttMin);
  LSource.SetScanDirection(hsdColumns);
  LSource.Style().SetFillColor(clGreen);
  TfcxTopHighlight LTarget(nullptr);
  int LChanges = 0;
  LTarget.OnChange = [&](TfcxCustomHighlight*) { ++LChanges; };
  LTarget.Assign(LSource);
  EXPECT_EQ(LChanges, 1);
  EXPECT_EQ(LTarget.TopCount(), 3);
  EXPECT_EQ(LTarget.TopType(), ttMin);
  EXPECT_EQ(LTarget.ScanDirection(), hsdColumns);
  EXPECT_EQ(LTarget.Style().FillColor(), clGreen);

  // Another class: only the style and the base settings.
  TfcxUniqueHighlight LOther(nullptr);
  // The two classes share only the base part, so the style and the scan direction arrive while the
  // condition keeps its default.
  LOther.Assign(LSource);
  EXPECT_EQ(LOther.Style().FillColor(), clGreen);
  EXPECT_EQ(LOther.Condition(), uhcRepeatable);
  EXPECT_EQ(LOther.ScanDirection(), hsdColumns);
}

// The style, the font inside it and the range are separate objects; each has to pass its change up
// to the rule, so three edits give three notifications.
TEST(fcxHighlights, StyleAndRangeChangesAreChangesOfTheRule) {
  TfcxRangeHighlight LRule(nullptr);
  int LChanges = 0;
  LRule.OnChange = [&](TfcxCustomHighlight*) { ++LChanges; };
  LRule.Style().SetFillColor(clRed);
  LRule.Style().Font().SetName("Arial");
  LRule.Range().SetLowRange(3);
  EXPECT_EQ(LChanges, 3);
}

// The order of the calls matters as well as their content: a background drawn after the text would
// cover it. The gradient colour is set in every case but used only when there is a direction.
// Colours print as blue, green, red, so clRed reads $0000FF and clMaroon $000080.
TEST(fcxHighlights, TheSampleIsDrawnInTheStyle) {
  const struct {
    const char* Name;
    TColor Fill;
    TfcxThemeGradientDirection Direction;
    std::string Background;
  } CCases[] = {
      {"no fill: the window colour", clNone, tgdNone, "FillRect(0,0,40,20,$FF000005)"},
      {"a fill", clRed, tgdNone, "FillRect(0,0,40,20,$0000FF)"},
      {"a gradient", clNone, tgdVertical, "GradientFill(0,0,40,20,$1FFFFFFF,$00FF00,tgdVertical)"},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    TfcxUniqueHighlight LRule(nullptr);
    LRule.Style().SetFillColor(LCase.Fill);
    LRule.Style().SetGradientColor(clLime);
    LRule.Style().SetGradientDirection(LCase.Direction);
    LRule.Style().SetTextColor(clMaroon);
    TfcxRecordingCanvas LCanvas;
    LRule.DrawExample(LCanvas, {0, 0, 40, 20});
    EXPECT_EQ(LCanvas.Calls, (std::vector<std::string>{
                                 LCase.Background,
                                 "DrawText(0,0,40,20,\"Example\",Tahoma,-11,$000080,taCenter)"}));
  }
}

TEST(fcxHighlights, AnAcceptedCellTakesTheRuleStyleAndTheBaseDrawsNothing) {
  TfcxAverageHighlight LRule(nullptr);
  // Compares addresses: the rule must hand out its own style, not a copy.
  EXPECT_EQ(&LRule.GetStyleFor(CellOf(1)), &LRule.Style());
  EXPECT_FALSE(LRule.CustomDrawn());
  EXPECT_FALSE(LRule.HideValue());
  TfcxRecordingCanvas LCanvas;
  // Both start as true so that a DrawValue that cleared either of them would be noticed.
  bool LText = true, LImage = true;
  TfcxRect LRect{0, 0, 10, 10};
  LRule.DrawValue(LCanvas, 100, LText, LImage, CellOf(1), LRect);
  EXPECT_TRUE(LCanvas.Calls.empty());
  EXPECT_TRUE(LText && LImage);
}
