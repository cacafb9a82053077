/*
 * Checks what highlight rules inherit from their base and what the collection holding them does:
 * change reports, XML, copying and requests for group values. The plain tests use rules and
 * collections of no measure. The fixtures build a value slice in SetUp and work on its first
 * measure, where a request goes from the cell through its address on both axes to the statistics;
 * TFakeStatistics can take their place to record the questions. The statistics belong to the
 * measure's computation and last until the cells are computed again. The last fixture judges
 * formulas, which are compiled when a cell is next judged.
 */
#include "slice_engine/highlight/fcxCustomHighlight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "platform/base/rtlExceptions.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "tests/slice_engine/support/fcxValueTestSlice.h"

namespace {

// A rule of no registered class, for what the base does by itself.
class TPlainRule : public TfcxCustomHighlight {
 public:
  // An element saved by this rule gets this name; no registration goes with it, so AddByName
  // refuses it.
  static constexpr std::string_view CClassName = "TPlainRule";
  using TfcxCustomHighlight::TfcxCustomHighlight;
  TfcxHighlightClass ClassType() const override { return fcxHighlightClass<TPlainRule>(); }
};

TfcxMeasureCell CellOf(const rtl::Variant& AValue) {
  TfcxMeasureCell LCell;
  LCell.Value = AValue;
  return LCell;
}

// Statistics that answer fixed numbers and note what they were asked.
class TFakeStatistics : public TfcxHighlightStatistics {
 public:
  struct TAsk {
    TfcxHighlightCellAddress Cell;
    bool Base;
  };
  // Points to the fixture's vector and is not owned: the measure may destroy these statistics, and
  // the notes have to outlast them.
  std::vector<TAsk>* Asked;
  explicit TFakeStatistics(std::vector<TAsk>* AAsked) : Asked(AAsked) {}

  double Aggregate(const TfcxHighlightCellAddress& ACell, bool ABase,
                   TfcxHighlightAggregate AAggregate) override {
    Asked->push_back({ACell, ABase});
    // Minimum 10 and maximum 20 make a range for percents; 100 plus the ordinal of another
    // aggregate shows which one was asked for.
    return AAggregate == haMin ? 10 : AAggregate == haMax ? 20 : 100 + AAggregate;
  }
  double Percentile(const TfcxHighlightCellAddress& ACell, bool ABase, double APercentile) override {
    Asked->push_back({ACell, ABase});
    return 1000 + APercentile;
  }
  bool IsRepeatable(const TfcxHighlightCellAddress& ACell, bool ABase) override {
    Asked->push_back({ACell, ABase});
    return true;
  }
};

// The value slice summing n, Y (kind) the base axis: k1/a 42, k1/b 14, k2/b 0, k2/a no cell.
class fcxHighlightStatisticsRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Slice().BeginUpdate();
    F.AddMeasure("n", af_Sum);
    F.X().InsertMeasuresField(1);
    F.Slice().EndUpdate();
    // Cell below writes the kind into BaseIndex, which is right just while Y is the base axis.
    ASSERT_FALSE(F.M().BaseAxisIsX());
  }
  TfcxMeasureField& Measure() { return *F.M().GetMeasure(0); }
  TfcxCustomHighlights& Rules() { return Measure().Highlights(); }
  // The cell of kind node AKind (level ABaseLevel) and region node ARegion (level ASecondLevel).
  TfcxMeasureCell Cell(int ABaseLevel, int AKind, int ASecondLevel, int ARegion,
                       const rtl::Variant& AValue) {
    TfcxMeasureCell LCell = CellOf(AValue);
    LCell.BaseIndex = F.Y().GetCellOfNode(ABaseLevel, AKind);
    LCell.SecondIndex = F.X().GetCellOfNode(ASecondLevel, ARegion);
    return LCell;
  }
  void InstallFake() {
    // Replaces the measure's statistics. The measure's computation owns the fake from here on and
    // drops it when the cells are computed again.
    Measure().Computation().HighlightStatistics = std::make_unique<TFakeStatistics>(&FAsked);
  }

  TfcxValueTestSlice F;
  std::vector<TFakeStatistics::TAsk> FAsked;
};

}  // namespace

TEST(fcxCustomHighlight, ApplyToAndScanDirectionInXML) {
  TPlainRule LRule(nullptr);
  LRule.SetApplyTo({hatCells, hatGrandTotal});
  LRule.SetScanDirection(hsdColumns);
  TrpXMLItem LItem;
  LRule.SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "TPlainRule");
  // The set is saved as a sum of bits: cells 1, totals 2, grand total 4, so 1 + 4 = 5.
  EXPECT_EQ(LItem.GetProp("ApplyTo"), "5");
  EXPECT_EQ(LItem.GetProp("scanDirection"), "Columns");
  TPlainRule LRead(nullptr);
  LRead.LoadFromXML(LItem);
  EXPECT_EQ(LRead.ApplyTo(), (TfcxHighlightApplyTo{hatCells, hatGrandTotal}));

  const struct {
    const char* Text;
    TfcxHighlightScanDirection Direction;
  } CCases[] = {{"Rows", hsdRows},  {"Columns", hsdColumns}, {"Auto", hsdAuto},
                {"rows", hsdAuto},  {"", hsdAuto},           {"Diagonal", hsdAuto}};
  for (const auto& LCase : CCases) {
    TrpXMLItem LDirection("TPlainRule");
    LDirection.SetProp("scanDirection", LCase.Text);
    LDirection.SetPropAsInteger("ApplyTo", 0xFE);  // unknown bits are dropped
    TPlainRule LRule2(nullptr);
    // Starting from hsdColumns shows that a text not known exactly, even rows in small letters,
    // sets hsdAuto and does not leave the old direction.
    LRule2.SetScanDirection(hsdColumns);
    LRule2.LoadFromXML(LDirection);
    EXPECT_EQ(LRule2.ScanDirection(), LCase.Direction) << LCase.Text;
    EXPECT_EQ(LRule2.ApplyTo(), (TfcxHighlightApplyTo{hatTotals, hatGrandTotal}));
  }
  // A rule saved without "ApplyTo" keeps its own.
  TPlainRule LDefault(nullptr);
  LDefault.LoadFromXML(TrpXMLItem("TPlainRule"));
  EXPECT_EQ(LDefault.ApplyTo(), TfcxHighlightApplyTo{hatCells});
}

TEST(fcxCustomHighlight, TheBaseAcceptsNothing) {
  TPlainRule LRule(nullptr);
  EXPECT_EQ(LRule.GetCaptionForEditor(), "<none>");
  EXPECT_EQ(LRule.AsString(), "");
  EXPECT_FALSE(LRule.AcceptCell(CellOf(1)));
  EXPECT_FALSE(LRule.CustomDrawn());
  TfcxExpressions LList;
  LRule.GetExpressions(LList);
  EXPECT_TRUE(LList.empty());
}

TEST(fcxCustomHighlight, AnUpdateReportsOneChange) {
  TfcxCustomHighlights LRules(nullptr);
  int LCollectionChanges = 0;
  int LRuleChanges = 0;
  TPlainRule& LRule = LRules.Add<TPlainRule>();
  LRules.OnChange = [&](TfcxCustomHighlights*) { ++LCollectionChanges; };
  LRule.OnChange = [&](TfcxCustomHighlight*) { ++LRuleChanges; };
  // Until EndUpdate the rule collects its changes; both setters together give one report, which
  // the collection passes on as one of its own.
  LRule.BeginUpdate();
  LRule.SetApplyTo({hatTotals});
  LRule.SetScanDirection(hsdRows);
  EXPECT_EQ(LRuleChanges, 0);
  LRule.EndUpdate();
  EXPECT_EQ(LRuleChanges, 1);
  EXPECT_EQ(LCollectionChanges, 1);
  // Equal values change nothing.
  LRule.SetScanDirection(hsdRows);
  EXPECT_EQ(LRuleChanges, 1);
  // While the collection is in an update it stays quiet; its close reports once.
  LRules.BeginUpdate();
  // The rule itself is in no update and reports at once, so LRuleChanges becomes 2, while the
  // collection holds back the rule's change, the addition and the deletion and reports them as
  // one.
  LRule.SetScanDirection(hsdColumns);
  LRules.Add<TfcxUniqueHighlight>();
  LRules.Delete(1);
  EXPECT_EQ(LCollectionChanges, 1);
  LRules.EndUpdate();
  EXPECT_EQ(LCollectionChanges, 2);
  EXPECT_EQ(LRuleChanges, 2);
}

TEST(fcxCustomHighlight, CollectionEditing) {
  TfcxCustomHighlights LRules(nullptr);
  int LChanges = 0;
  LRules.OnChange = [&](TfcxCustomHighlights*) { ++LChanges; };
  TfcxCustomHighlight& LTop = LRules.AddByName("TfcxTopHighlight");
  EXPECT_EQ(LTop.ClassName(), "TfcxTopHighlight");
  EXPECT_EQ(LTop.Collection(), &LRules);
  EXPECT_EQ(LRules.IndexOf(&LTop), 0);
  EXPECT_EQ(LChanges, 1);
  // Class names are matched with their case, and an unregistered class is refused too. None of
  // these failing calls may alter the list or report a change, which the two counts below check.
  EXPECT_THROW(LRules.AddByName("tfcxtophighlight"), EfcError);
  EXPECT_THROW(LRules.AddByName("TPlainRule"), EfcError);
  EXPECT_THROW(LRules.Items(1), rtl::EListError);
  EXPECT_THROW(LRules.Delete(-1), rtl::EListError);
  EXPECT_EQ(LRules.Count(), 1);
  EXPECT_EQ(LChanges, 1);
  LRules.Clear();
  EXPECT_EQ(LRules.Count(), 0);
  EXPECT_EQ(LChanges, 2);
}

TEST(fcxCustomHighlight, AssignCopiesEveryRuleInOneChange) {
  TfcxCustomHighlights LSource(nullptr);
  LSource.Add<TfcxTopHighlight>().SetTopCount(3);
  LSource.Add<TfcxExpressionHighlight>().SetExpression("Value > 0");
  TfcxCustomHighlights LTarget(nullptr);
  LTarget.Add<TfcxUniqueHighlight>();
  int LChanges = 0;
  LTarget.OnChange = [&](TfcxCustomHighlights*) { ++LChanges; };
  // The rule already in LTarget is replaced, not kept, and the removal and two additions make one
  // report. The copies are objects of their own.
  LTarget.Assign(LSource);
  EXPECT_EQ(LChanges, 1);
  ASSERT_EQ(LTarget.Count(), 2);
  EXPECT_EQ(dynamic_cast<TfcxTopHighlight&>(LTarget[0]).TopCount(), 3);
  EXPECT_EQ(dynamic_cast<TfcxExpressionHighlight&>(LTarget[1]).Expression(), "Value > 0");
  EXPECT_NE(&LTarget[0], &LSource[0]);
}

TEST(fcxCustomHighlight, ExpressionsOfAllRulesInRuleOrder) {
  TfcxCustomHighlights LRules(nullptr);
  LRules.Add<TfcxExpressionHighlight>().SetExpression("A");
  LRules.Add<TfcxTopHighlight>();
  LRules.Add<TfcxExpressionHighlight>();
  LRules.Add<TfcxExpressionHighlight>().SetExpression("B");
  // GetExpressions replaces the content of the list, so the stale entry goes. The top rule and the
  // rule with no formula give nothing, which leaves A and B.
  TfcxExpressions LList{{"stale", true}};
  LRules.GetExpressions(LList);
  EXPECT_EQ(LList, (TfcxExpressions{{"A", false}, {"B", false}}));
}

TEST(fcxCustomHighlight, TheHighlightsElement) {
  // The element's name is matched without regard to case, the class names inside it with regard to
  // it. Of the four children TfcxSomethingNew and tfcxtophighlight are skipped, which leaves two
  // rules.
  const struct {
    const char* Name;
    int Rules;
  } CCases[] = {{"HIGHLIGHTS", 2}, {"highlights", 2}, {"HIGHLIGHT", 0}, {"ranges", 0}};
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    TrpXMLItem LItem(LCase.Name);
    LItem.Add("TfcxTopHighlight").SetPropAsInteger("TopCount", 4);
    LItem.Add("TfcxSomethingNew");
    LItem.Add("tfcxtophighlight");
    LItem.Add("TfcxUniqueHighlight");
    TfcxCustomHighlights LRules(nullptr);
    // A rule from before the load must go in every case, even when the element has another name
    // and nothing is read from it.
    LRules.Add<TfcxAverageHighlight>();
    LRules.LoadFromXML(LItem);
    ASSERT_EQ(LRules.Count(), LCase.Rules);
    if (LCase.Rules == 0) continue;
    EXPECT_EQ(dynamic_cast<TfcxTopHighlight&>(LRules[0]).TopCount(), 4);
    EXPECT_EQ(LRules[1].ClassName(), "TfcxUniqueHighlight");
  }
  TfcxCustomHighlights LEmpty(nullptr);
  TrpXMLItem LParent("measure");
  // Saving adds a child to the item it gets, and does so even with no rules.
  LEmpty.SaveToXML(LParent);
  ASSERT_EQ(LParent.Count(), 1);
  EXPECT_EQ(LParent.Items(0).Name(), "HIGHLIGHTS");
  EXPECT_EQ(LParent.Items(0).Count(), 0);
}

TEST(fcxCustomHighlight, CellValuesAsReals) {
  TfcxCustomHighlights LRules(nullptr);
  // Empty, null and text read as 0, with no attempt to convert "12". True is -1, as is usual for
  // variant booleans.
  const struct {
    rtl::Variant Value;
    double Real;
  } CCases[] = {{rtl::Variant(), 0},    {rtl::Variant::Null(), 0}, {rtl::Variant("12"), 0},
                {rtl::Variant(7), 7},   {rtl::Variant(-2.5), -2.5}, {rtl::Variant(true), -1}};
  for (const auto& LCase : CCases) EXPECT_EQ(LRules.RequestValue(CellOf(LCase.Value)), LCase.Real);
}

TEST(fcxCustomHighlight, ACollectionOfNoMeasureHasNoGroups) {
  TfcxCustomHighlights LRules(nullptr);
  const TfcxMeasureCell LCell = CellOf(8);
  EXPECT_EQ(LRules.Slice(), nullptr);
  // Without a measure the cell counts as a group of its own, so the sum is its value 8; rank,
  // repetition and formula answer 0, false and empty.
  EXPECT_EQ(LRules.RequestAggregate(LCell, haSum, hsdAuto), 8);
  EXPECT_EQ(LRules.RequestRank(LCell, hsdAuto), 0);
  EXPECT_FALSE(LRules.RequestIsRepeatable(LCell, hsdAuto));
  EXPECT_TRUE(LRules.RequestExpression(LCell, {"True", false}).IsEmpty());
}

TEST_F(fcxHighlightStatisticsRequests, TheScanDirectionResolvesAgainstTheBaseAxis) {
  // hsdRows scans Y and hsdColumns scans X whichever axis is the base, so their answers flip with
  // the base axis. hsdAuto is the second axis both times.
  const struct {
    bool BaseIsX;
    TfcxHighlightScanDirection Direction;
    bool Base;
  } CCases[] = {{false, hsdAuto, false}, {false, hsdRows, true},  {false, hsdColumns, false},
                {true, hsdAuto, false},  {true, hsdRows, false}, {true, hsdColumns, true}};
  for (const auto& LCase : CCases) {
    F.M().SetBaseAxisIsX(LCase.BaseIsX);
    EXPECT_EQ(Rules().ScansBaseAxis(LCase.Direction), LCase.Base)
        << LCase.BaseIsX << " " << int(LCase.Direction);
  }
  F.M().SetBaseAxisIsX(false);
}

TEST_F(fcxHighlightStatisticsRequests, CellAddresses) {
  TfcxHighlightCellAddress LAddress;
  // An address holds base level and node, then second level and node: kind k2 and region a give 0,
  // 1, 0, 0. Level -1 is a grand total.
  ASSERT_TRUE(Rules().CellAddress(Cell(0, 1, 0, 0, 0), LAddress));
  EXPECT_EQ(LAddress, (TfcxHighlightCellAddress{0, 1, 0, 0}));
  ASSERT_TRUE(Rules().CellAddress(Cell(-1, 0, 0, 1, 0), LAddress));
  EXPECT_EQ(LAddress, (TfcxHighlightCellAddress{-1, 0, 0, 1}));
  TfcxMeasureCell LOutside = Cell(0, 0, 0, 0, 0);
  LOutside.SecondIndex = 99;
  EXPECT_FALSE(Rules().CellAddress(LOutside, LAddress));
}

TEST_F(fcxHighlightStatisticsRequests, RequestsReachTheStatisticsWithTheCellAndDirection) {
  InstallFake();
  const TfcxMeasureCell LCell = Cell(0, 1, 0, 1, 0);
  EXPECT_EQ(Rules().RequestAggregate(LCell, haAvg, hsdAuto), 100 + haAvg);
  EXPECT_EQ(Rules().RequestPercentile(LCell, hsdRows, 30), 1030);
  EXPECT_TRUE(Rules().RequestIsRepeatable(LCell, hsdColumns));
  EXPECT_EQ(Rules().RequestPercent(LCell, hsdAuto, 25), 12.5);
  // Four requests make five questions, because RequestPercent asks for minimum and maximum: 10 +
  // (20 - 10) * 25 / 100 = 12.5. With Y as the base axis hsdRows is the one direction here that
  // scans it, hence the one true flag.
  ASSERT_EQ(FAsked.size(), 5u);
  const TfcxHighlightCellAddress LAddress{0, 1, 0, 1};
  const bool CBase[] = {false, true, false, false, false};
  for (size_t I = 0; I < FAsked.size(); ++I) {
    EXPECT_EQ(FAsked[I].Cell, LAddress);
    EXPECT_EQ(FAsked[I].Base, CBase[I]) << I;
  }
}

TEST_F(fcxHighlightStatisticsRequests, AGrandTotalOfTheScannedAxisIsItsOwnGroup) {
  InstallFake();
  // The total of k1 over the regions: the grand-total level of the second axis.
  const TfcxMeasureCell LCell = Cell(0, 0, -1, 0, 56);
  EXPECT_EQ(Rules().RequestAggregate(LCell, haCount, hsdAuto), 56);
  EXPECT_EQ(Rules().RequestAggregate(LCell, haStdDev, hsdColumns), 56);
  EXPECT_EQ(Rules().RequestPercentile(LCell, hsdAuto, 50), 56);
  EXPECT_EQ(Rules().RequestPercent(LCell, hsdAuto, 50), 56);
  EXPECT_EQ(Rules().RequestRank(LCell, hsdAuto), 0);
  EXPECT_FALSE(Rules().RequestIsRepeatable(LCell, hsdAuto));
  EXPECT_TRUE(FAsked.empty());
  // Along the base axis the same cell has a group.
  EXPECT_EQ(Rules().RequestAggregate(LCell, haSum, hsdRows), 100 + haSum);
  ASSERT_EQ(FAsked.size(), 1u);
  EXPECT_TRUE(FAsked[0].Base);
}

TEST_F(fcxHighlightStatisticsRequests, RanksAlongEitherAxis) {
  // Along the regions of k1: 42 then 14.
  EXPECT_EQ(Rules().RequestRank(Cell(0, 0, 0, 0, 42), hsdAuto), 1);
  EXPECT_EQ(Rules().RequestRank(Cell(0, 0, 0, 1, 14), hsdAuto), 2);
  // Along the kinds of b: k1 14, k2 0.
  EXPECT_EQ(Rules().RequestRank(Cell(0, 0, 0, 1, 14), hsdRows), 1);
  EXPECT_EQ(Rules().RequestRank(Cell(0, 1, 0, 1, 0), hsdRows), 2);
  // The missing cell a/k2 has no rank.
  EXPECT_EQ(Rules().RequestRank(Cell(0, 1, 0, 0, rtl::Variant::Null()), hsdRows), 0);
}

TEST_F(fcxHighlightStatisticsRequests, StatisticsLastUntilTheCellsAreComputedAgain) {
  // The measure's own statistics: along the regions of k1, 42 (a) and 14 (b).
  const TfcxMeasureCell LCell = Cell(0, 0, 0, 0, 42);
  EXPECT_EQ(Rules().RequestAggregate(LCell, haMax, hsdAuto), 42);
  EXPECT_EQ(Rules().RequestAggregate(LCell, haMin, hsdAuto), 14);
  EXPECT_FALSE(Rules().RequestIsRepeatable(LCell, hsdAuto));

  InstallFake();
  // Both requests reach the installed object, so an existing one is kept between requests and not
  // built anew; it goes when the derived values are refreshed or the cells recalculated.
  Rules().RequestAggregate(LCell, haMax, hsdAuto);
  Rules().RequestAggregate(LCell, haMin, hsdAuto);
  EXPECT_EQ(FAsked.size(), 2u);
  ASSERT_NE(Measure().Computation().HighlightStatistics, nullptr);
  F.M().RefreshDerivedValues();
  EXPECT_EQ(Measure().Computation().HighlightStatistics, nullptr);
  InstallFake();
  F.M().Recalculate();
  EXPECT_EQ(Measure().Computation().HighlightStatistics, nullptr);

  // Moving a measure drops them too: they know their measure by its index.
  F.AddMeasure("amount", af_Sum);
  // The reference is taken before the move, since index 0 belongs to the other measure afterwards.
  // The fake is installed after AddMeasure, so the move alone can have dropped it.
  TfcxMeasureField& LFirst = Measure();
  InstallFake();
  ASSERT_TRUE(F.M().MoveMeasure(0, 1));
  EXPECT_EQ(LFirst.Computation().HighlightStatistics, nullptr);
}

TEST_F(fcxHighlightStatisticsRequests, AFormulaWithoutCompiledFunctionGivesEmpty) {
  EXPECT_TRUE(Rules().RequestExpression(Cell(0, 0, 0, 0, 42), {"Value > 1", false}).IsEmpty());
}

namespace {

// The value slice with m0 summing n and m1 summing amount, Y (kind) the base axis. Cells of
// region/kind, t the total: m0 a/k1 42, b/k1 14, b/k2 0; m1 a/k1 1234.5, b/k1 0.5, b/k2 -1234.5;
// a/k2 has no record.
class fcxHighlightFormulas : public ::testing::Test {
 protected:
  void SetUp() override {
    F.Slice().BeginUpdate();
    F.AddMeasure("n", af_Sum);
    F.AddMeasure("amount", af_Sum);
    F.Slice().EndUpdate();
    ASSERT_FALSE(F.M().BaseAxisIsX());
  }
  TfcxExpressionHighlight& AddFormula(const std::string& AText) {
    auto& LRule = F.M().GetMeasure(0)->Highlights().Add<TfcxExpressionHighlight>();
    LRule.SetExpression(AText);
    return LRule;
  }
  // The cells of m0 the rule accepts, as "region/kind" with t for a total, in region then kind
  // order.
  std::vector<std::string> Accepted(TfcxCustomHighlight& ARule) {
    static const char* const CRegions[] = {"a", "b"};
    static const char* const CKinds[] = {"k1", "k2"};
    std::vector<std::string> LAccepted;
    // -1 stands for the total, which is level -1 with node 0; the other numbers are nodes of level
    // 0.
    for (int R = -1; R < 2; ++R) {
      for (int K = -1; K < 2; ++K) {
        TfcxDataCellPos LPos;
        LPos.BaseLevel = K < 0 ? -1 : 0;
        LPos.BaseIndexInLevel = K < 0 ? 0 : K;
        LPos.SecondLevel = R < 0 ? -1 : 0;
        LPos.SecondIndexInLevel = R < 0 ? 0 : R;
        TfcxMeasureCell LCell;
        LCell.BaseIndex = F.Y().GetCellOfNode(LPos.BaseLevel, LPos.BaseIndexInLevel);
        LCell.SecondIndex = F.X().GetCellOfNode(LPos.SecondLevel, LPos.SecondIndexInLevel);
        LCell.Value = F.M().GetValue(LPos);
        if (ARule.AcceptCell(LCell))
          LAccepted.push_back(std::string(R < 0 ? "t" : CRegions[R]) + "/" +
                              (K < 0 ? "t" : CKinds[K]));
      }
    }
    return LAccepted;
  }

  TfcxValueTestSlice F;
};

using TNames = std::vector<std::string>;

}  // namespace

TEST_F(fcxHighlightFormulas, TheFormulaReadsTheJudgedCell) {
  // A total has a value for a measure but no region or kind on the axis it sums over. So [m1] > 0
  // takes t/t with 1234.5 + 0.5 - 1234.5 = 0.5 and leaves out b/t with -1234, while [region] = 'b'
  // takes no total over the regions. [m0] = 14 also takes b/t, as 14 + 0 = 14.
  const struct {
    const char* Formula;
    TNames Cells;
  } CCases[] = {
      // Another measure of the same cell.
      {"[m1] > 0", {"t/t", "t/k1", "a/t", "a/k1", "b/k1"}},
      // The value of a dimension at the cell.
      {"[region] = 'b'", {"b/t", "b/k1", "b/k2"}},
      // The empty cell a/k2 has its place on the axes all the same.
      {"[kind] = 'k2'", {"t/k2", "a/k2", "b/k2"}},
      // The judged measure itself, and its cell value as Result.
      {"[m0] = 14", {"b/t", "b/k1"}},
      {"Result > 40", {"t/t", "t/k1", "a/t", "a/k1"}},
  };
  for (const auto& LCase : CCases) {
    F.M().GetMeasure(0)->Highlights().Clear();
    EXPECT_EQ(Accepted(AddFormula(LCase.Formula)), LCase.Cells) << LCase.Formula;
  }
}

TEST_F(fcxHighlightFormulas, AChangedFormulaIsCompiledBeforeItIsNextJudged) {
  // Added after the computation, changed afterwards: the cells are not computed again either time.
  TfcxExpressionHighlight& LRule = AddFormula("[m1] > 0");
  EXPECT_EQ(Accepted(LRule), (TNames{"t/t", "t/k1", "a/t", "a/k1", "b/k1"}));
  LRule.SetExpression("[m1] < 0");
  EXPECT_EQ(Accepted(LRule), (TNames{"t/k2", "b/t", "b/k2"}));
  // A change of anything but the formula keeps the compiled script.
  LRule.Style().SetFillColor(0x0000FF);
  EXPECT_TRUE(F.Slice().Interpreter().GetCompiled());
  EXPECT_EQ(Accepted(LRule), (TNames{"t/k2", "b/t", "b/k2"}));
  // A formula that does not compile marks nothing; mended, it is compiled again.
  LRule.SetExpression("[m1] <");
  // Judging triggers the compilation; its failure shows as no accepted cell and as GetCompiled
  // being false, and nothing is raised.
  EXPECT_EQ(Accepted(LRule), TNames{});
  EXPECT_FALSE(F.Slice().Interpreter().GetCompiled());
  LRule.SetExpression("[m1] > 1000");
  EXPECT_EQ(Accepted(LRule), (TNames{"t/k1", "a/t", "a/k1"}));
}
