/*
 * Runs top-N rules inside a real slice and reads the effect from axis lines, cell values and the
 * mapping of kept records. A gathering rule collects the lines it drops under "Other" and can
 * stand beside a rule of the other axis; a filtering rule takes their records out of the slice and
 * stands alone. The first fixture looks at these modes, at XML and at the loss of a measure. The
 * second compares the whole grid of cells with sums folded independently from the same records.
 */
#include "slice_engine/axis/fcxTopNs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxTopNProcessor.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/cube_store/support/fcxMemTestCube.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Records: 0 north/pear 5, 1 south/apple 3, 2 east/pear 7, 3 north/plum 1. Y holds the region
// (sums: east 7, north 6, south 3), X the product (pear 12, apple 3, plum 1).
class fcxTopNsTest : public ::testing::Test {
 protected:
  // Both axes and the measures are set up inside one BeginUpdate/EndUpdate pair. The order of the
  // AddMeasure calls matters: the tests address qty as measure 0 and cnt as measure 1.
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("region")), 0);
    ASSERT_EQ(X().AddDimension(FSlice.GetSliceFieldByName("product")), 0);
    ASSERT_EQ(Measures().AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty", "Qty", af_Sum), 0);
    ASSERT_EQ(Measures().AddMeasure(nullptr, "cnt", "Count", af_Count), 1);
    FSlice.EndUpdate();
  }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxMeasuresContainer& Measures() { return *FSlice.MeasuresContainer(); }
  TfcxTopNs& TopNs() { return *FSlice.TopNs(); }
  // Each axis of this fixture has one dimension, so its field 0 carries the only rule of that
  // axis.
  TfcxTopNProcessor& Rule(TfcxAxisContainer& AAxis) { return *AAxis.Fields()[0]->TopNProcessor(); }
  // The captions of the visible lines of AAxis, joined by '|'.
  std::string Lines(TfcxAxisContainer& AAxis) {
    std::string LText;
    for (int V = 0; V < AAxis.VisibleNodeCount(); ++V)
      LText += (V > 0 ? "|" : "") + AAxis.GetDimCaption(0, V);
    return LText;
  }
  // The value of measure AMeasure at Y line AVisIndex and X's grand total.
  std::string YTotal(int AVisIndex, int AMeasure) {
    // A visible position becomes a cell index first, then a level and an index within that level,
    // which is how GetCells addresses a line. Level -1 with index 0 is the grand total of X; its
    // place among the arguments depends on which axis is the base.
    const int LCell = Y().VisibleAxisNodes().GetIndex(AVisIndex);
    const int LLevel = Y().GetLevelOf(LCell), LIndex = Y().GetIndexInLevel(LCell);
    const TfcxCell* C = Measures().BaseAxisIsX()
                            ? Measures().GetCells(-1, LLevel, 0, LIndex, AMeasure)
                            : Measures().GetCells(LLevel, -1, LIndex, 0, AMeasure);
    // The word keeps an absent cell apart from a cell whose value has an empty text.
    return C != nullptr ? C->Value.AsString() : "none";
  }

  TfcxSliceTestCube FCube;
  // Declared after the cube, so it is destroyed before it; the slice has been handed a pointer to
  // that cube.
  TfcxSlice FSlice;
};

TEST_F(fcxTopNsTest, OthersGatherTheRestPerAxis) {
  TopNs().SetTopN(Y().Fields()[0], Measures().GetMeasure(0), ttMax, 1, true);
  EXPECT_EQ(TopNs().ActiveCount(), 1);
  EXPECT_FALSE(TopNs().AsFilter());
  EXPECT_TRUE(TopNs().NeedSortYAxis());
  EXPECT_FALSE(TopNs().NeedSortXAxis());
  EXPECT_EQ(TopNs().Step(), 1);
  EXPECT_EQ(Lines(Y()), "Grand total|east|Other");
  EXPECT_EQ(YTotal(2, 0), "9");  // north 6 and south 3
  // Records 0, 1 and 3 lie outside east, so the count of the gathered line is 3.
  EXPECT_EQ(YTotal(2, 1), "3");
  // The ranks follow the order of the lines east, north, south: only east, with 7, has a place.
  EXPECT_EQ(Rule(Y()).RankList(), (std::vector<int32_t>{1, 0, 0}));
  // A rule of the other axis keeps this one; smallest by count: apple and plum tie at 1.
  TopNs().SetTopN(X().Fields()[0], Measures().GetMeasure(1), ttMin, 1, true);
  EXPECT_EQ(TopNs().ActiveCount(), 2);
  // Pear has two records and goes to Other; apple and plum share rank 1, so a count of 1 still
  // keeps two lines.
  EXPECT_EQ(Lines(X()), "Grand total|apple|plum|Other");
  EXPECT_EQ(Lines(Y()), "Grand total|east|Other");
  // Others off: the rest is removed instead, and every other rule goes.
  Rule(Y()).SetActive(false);
  EXPECT_EQ(Lines(Y()), "Grand total|east|north|south");
  TopNs().ClearTopN();
  EXPECT_EQ(TopNs().ActiveCount(), 0);
  EXPECT_EQ(TopNs().Step(), 0);
  EXPECT_EQ(Lines(X()), "Grand total|apple|pear|plum");
}

TEST_F(fcxTopNsTest, AFilteringRuleMapsTheKeptRecords) {
  // Set first so that the filtering rule on Y has a gathering rule to end: the active count stays
  // at 1 and the X rule is found inactive.
  TopNs().SetTopN(X().Fields()[0], Measures().GetMeasure(0), ttMax, 1, true);
  TopNs().SetTopN(Y().Fields()[0], Measures().GetMeasure(0), ttMax, 2, false);
  EXPECT_EQ(TopNs().ActiveCount(), 1);
  EXPECT_FALSE(Rule(X()).Active());
  EXPECT_TRUE(TopNs().AsFilter());
  EXPECT_EQ(TopNs().FilterTopN(), &Rule(Y()));
  EXPECT_FALSE(TopNs().NeedSortYAxis());
  // East 7 and north 6 keep their records 2, 0 and 3: as many as their counts.
  ASSERT_EQ(TopNs().Step(), 1);
  EXPECT_EQ(TopNs().GoodRecCount(), 3);
  // Good positions run in record order: 0, 1, 2 stand for records 0, 2, 3, and a position past the
  // last gives -1. GetGoodTopNRec goes the opposite way: record 3 is at position 2, while record
  // 1, the only one of south, has no position.
  EXPECT_EQ(TopNs().GetGoodIndex(0), 0);
  EXPECT_EQ(TopNs().GetGoodIndex(1), 2);
  EXPECT_EQ(TopNs().GetGoodIndex(2), 3);
  EXPECT_EQ(TopNs().GetGoodIndex(3), -1);
  EXPECT_EQ(TopNs().GetGoodTopNRec(1), -1);
  EXPECT_EQ(TopNs().GetGoodTopNRec(3), 2);
  // Switching a gathering rule on ends the filtering rule.
  TopNs().SetTopN(X().Fields()[0], Measures().GetMeasure(0), ttMax, 1, true);
  EXPECT_FALSE(TopNs().AsFilter());
  EXPECT_EQ(TopNs().FilterTopN(), nullptr);
  EXPECT_FALSE(Rule(Y()).Active());
  // Without a filtering rule the mapping is the identity again; the same position gave record 2
  // above.
  EXPECT_EQ(TopNs().GetGoodIndex(1), 1);
}

TEST_F(fcxTopNsTest, ACountOfZeroMakesEverythingOther) {
  TopNs().SetTopN(Y().Fields()[0], Measures().GetMeasure(0), ttMax, 0, true);
  // The grand total of a single line gives way to it.
  EXPECT_EQ(Lines(Y()), "Other");
  EXPECT_EQ(TopNs().GoodRecCount(), 0);
}

TEST_F(fcxTopNsTest, XmlRoundTripSkipsUnknownNames) {
  TopNs().SetTopN(Y().Fields()[0], Measures().GetMeasure(1), ttMin, 2, true);
  TrpXMLDocument LDocument;
  TopNs().SaveToXML(LDocument.Root());
  // The rule on X was not switched on and writes no item.
  ASSERT_EQ(LDocument.Root().Count(), 1);
  const TrpXMLItem& LItem = LDocument.Root().Items(0);
  EXPECT_EQ(LItem.Name(), "topnprocessor");
  EXPECT_EQ(LItem.GetProp("dimension"), Y().Fields()[0]->Name());
  // The measure is stored under its name, not its caption "Count" or its index, so loading depends
  // on a measure of that name being in the slice.
  EXPECT_EQ(LItem.GetProp("measure"), "cnt");
  EXPECT_EQ(LItem.GetProp("toptype"), "ttMin");
  EXPECT_EQ(LItem.GetPropAsInteger("topcount"), 2);
  TopNs().ClearTopN();
  // ClearTopN has just ended the rule, so type, count, measure and the active state checked next
  // must come from the XML.
  TopNs().LoadFromXML(LDocument.Root());
  EXPECT_TRUE(Rule(Y()).Active());
  EXPECT_EQ(Rule(Y()).TopType(), ttMin);
  EXPECT_EQ(Rule(Y()).TopCount(), 2);
  EXPECT_EQ(Rule(Y()).Measure(), Measures().GetMeasure(1));
  // The slice keeps its rules with its layout.
  TrpXMLDocument LSlice;
  FSlice.SaveToXML(LSlice, {});
  TopNs().ClearTopN();
  ASSERT_TRUE(FSlice.LoadFromXML(LSlice));
  EXPECT_TRUE(Rule(Y()).Active());
  EXPECT_EQ(Rule(Y()).TopCount(), 2);
  TopNs().ClearTopN();
  // Two items fail for different reasons: the first names a known dimension with an unknown
  // measure, the second an unknown dimension. Loading has to pass over both and leave no rule
  // active.
  LDocument.Root().Items(0).SetProp("measure", "nothing");
  LDocument.Root().Add("topnprocessor").SetProp("dimension", "nowhere");
  TopNs().LoadFromXML(LDocument.Root());
  EXPECT_EQ(TopNs().ActiveCount(), 0);
}

TEST_F(fcxTopNsTest, DeletingTheMeasureEndsItsRules) {
  TopNs().SetTopN(Y().Fields()[0], Measures().GetMeasure(1), ttMax, 1, false);
  // The same tree is filled twice. The second BuildTree must empty it, or it would still hold the
  // rule that ended with its measure.
  TfcxTree<TfcxTopNProcessor*> LTree;
  TopNs().BuildTree(LTree);
  ASSERT_NE(LTree.First(), nullptr);
  EXPECT_EQ(LTree.First()->Data, &Rule(Y()));
  // The rule has to let go of the measure here, since it would otherwise keep pointing at one that
  // has been deleted. Its filter ends with it, which brings south and north back.
  Measures().DeleteMeasure(1);
  EXPECT_EQ(TopNs().ActiveCount(), 0);
  EXPECT_FALSE(TopNs().AsFilter());
  EXPECT_EQ(Rule(Y()).Measure(), nullptr);
  TopNs().BuildTree(LTree);
  EXPECT_EQ(LTree.First(), nullptr);
  EXPECT_EQ(Lines(Y()), "Grand total|east|north|south");
}

// Region sums a 9, b 6, c 6, d 2 (b and c tie), products spread over the regions.
struct TRecord {
  const char* Region;
  const char* Product;
  int32_t Qty;
};
// Each product occurs in two regions, so removing a region also changes the product totals:
// without d, p3 falls from 6 to 4.
const std::vector<TRecord> CRecords{{"a", "p1", 4}, {"b", "p1", 6}, {"c", "p2", 2}, {"a", "p2", 5},
                                    {"d", "p3", 2}, {"c", "p3", 4}};

using TCells = std::map<std::pair<std::string, std::string>, std::string>;

// The sums of the records of ARegions but record ADropped by (product, region), totals as
// "Grand total".
TCells FoldOf(const std::vector<std::string>& ARegions, int ADropped = -1) {
  std::map<std::pair<std::string, std::string>, int> LSums;
  for (int I = 0; I < static_cast<int>(CRecords.size()); ++I) {
    const TRecord& R = CRecords[I];
    // A region outside the list adds nothing, not even to the totals. An empty list therefore
    // gives an empty map, which is what a rule with count 0 has to match: no grand total either.
    if (I == ADropped ||
        std::find(ARegions.begin(), ARegions.end(), R.Region) == ARegions.end())
      continue;
    // A record counts in four cells. Record 0 adds its 4 to (p1, a), (p1, total), (total, a) and
    // (total, total). A pair without records gets no key.
    for (const std::string& LProduct : {std::string(R.Product), std::string("Grand total")})
      for (const std::string& LRegion : {std::string(R.Region), std::string("Grand total")})
        LSums[{LProduct, LRegion}] += R.Qty;
  }
  TCells LCells;
  // The sums become texts because Cells reads the values of the slice as texts.
  for (const auto& [LKey, LSum] : LSums) LCells[LKey] = std::to_string(LSum);
  return LCells;
}

// Filters record ADropped out.
class TDropRecordFilter : public TfcxFilter {
 public:
  TDropRecordFilter(TfcxFilterManager* AManager, int ADropped)
      : TfcxFilter(AManager, ft_ByEvent, "drop", "drop"), FDropped(ADropped) {}
  // Looks at the record index alone, so the choice does not depend on any rule or on the state of
  // the axes.
  bool RecordPasses(int ARecIndex) override { return ARecIndex != FDropped; }
  // The remaining overrides have nothing to do: the dropped record is fixed at construction, and
  // the tests using this filter neither save nor load it.
  void ResetFilter() override {}
  void SaveToXML(TrpXMLItem&) override {}
  void LoadFromXML(const TrpXMLItem&) override {}

 private:
  int FDropped;
};

class fcxTopNsFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    ASSERT_EQ(FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("region")), 0);
    ASSERT_EQ(FSlice.XAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("product")), 0);
    ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty",
                                                     "Qty", af_Sum),
              0);
    FSlice.EndUpdate();
  }
  // Every cell with a value, keyed by the captions of its X and Y lines.
  TCells Cells() {
    TCells LCells;
    TfcxAxisContainer& X = *FSlice.XAxisContainer();
    TfcxAxisContainer& Y = *FSlice.YAxisContainer();
    for (int C = 0; C < X.VisibleNodeCount(); ++C)
      for (int R = 0; R < Y.VisibleNodeCount(); ++R) {
        const int LX = X.VisibleAxisNodes().GetIndex(C), LY = Y.VisibleAxisNodes().GetIndex(R);
        const rtl::Variant LValue = FSlice.GetMeasureValueXY(
            X.GetLevelOf(LX), Y.GetLevelOf(LY), -1, -1, 0, X.GetIndexInLevel(LX),
            Y.GetIndexInLevel(LY));
        // Lines can cross where no record lies. Such cells are left out, as in FoldOf, so the two
        // maps can be compared directly.
        if (!LValue.IsEmpty())
          LCells[{X.GetDimCaption(0, C), Y.GetDimCaption(0, R)}] = LValue.AsString();
      }
    return LCells;
  }
  TfcxTopNProcessor& Rule() { return *FSlice.YAxisContainer()->Fields()[0]->TopNProcessor(); }

  // Builds the table from CRecords, the same list FoldOf sums, so a changed record moves the
  // expected and the actual cells together.
  TfcxMemTestCube FCube{[](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("region", rtl::ftString, 20);
    AData.AddFieldDef("product", rtl::ftString, 20);
    AData.AddFieldDef("qty", rtl::ftInteger);
    AData.CreateDataSet();
    for (const TRecord& R : CRecords) AData.AppendRecord({R.Region, R.Product, R.Qty});
  }};
  TfcxSlice FSlice;
};

TEST_F(fcxTopNsFilterTest, TheSliceCountsOnlyTheKeptRecords) {
  const std::vector<std::string> LAll{"a", "b", "c", "d"};
  // Confirms that slice and fold agree before any rule is set; a later difference then comes from
  // the rule.
  ASSERT_EQ(Cells(), FoldOf(LAll));
  struct TCase {
    TfcxTopType Type;
    int Count;
    std::vector<std::string> Kept;
  };
  // Equal sums share a rank; a count of 0 keeps nothing.
  const std::vector<TCase> LCases{{ttMax, 2, {"a", "b", "c"}},
                                  {ttMin, 2, {"b", "c", "d"}},
                                  {ttMax, 3, LAll},
                                  {ttMax, 0, {}}};
  // The rules follow one another without a ClearTopN, so each SetTopN also has to lift the filter
  // before it. The first case leaves out d, yet the second must rank it first among the smallest:
  // d 2 takes rank 1, b and c with 6 share rank 2, and a 9 falls out.
  for (const TCase& LCase : LCases) {
    SCOPED_TRACE(LCase.Count);
    FSlice.TopNs()->SetTopN(FSlice.YAxisContainer()->Fields()[0],
                            FSlice.MeasuresContainer()->GetMeasure(0), LCase.Type, LCase.Count,
                            false);
    ASSERT_TRUE(FSlice.TopNs()->AsFilter());
    EXPECT_EQ(Cells(), FoldOf(LCase.Kept));
    // Counts records, not regions: a, b and c hold 2 + 1 + 2 = 5.
    EXPECT_EQ(FSlice.TopNs()->GoodRecCount(),
              std::count_if(CRecords.begin(), CRecords.end(), [&](const TRecord& R) {
                return std::find(LCase.Kept.begin(), LCase.Kept.end(), R.Region) !=
                       LCase.Kept.end();
              }));
  }
  // Switched off, the rule gives every record back.
  Rule().SetActive(false);
  EXPECT_EQ(Cells(), FoldOf(LAll));
  // A fresh rule is needed here because the one before has been switched off; this time ClearTopN
  // has to give the records back.
  FSlice.TopNs()->SetTopN(FSlice.YAxisContainer()->Fields()[0],
                          FSlice.MeasuresContainer()->GetMeasure(0), ttMax, 2, false);
  FSlice.TopNs()->ClearTopN();
  EXPECT_EQ(Cells(), FoldOf(LAll));
}

TEST_F(fcxTopNsFilterTest, TheRuleRanksWhatTheFiltersLeave) {
  // Without record 1 (b 6) the sums are a 9, c 6, d 2.
  FSlice.FilterManager()->AddFilter(std::make_unique<TDropRecordFilter>(FSlice.FilterManager(), 1));
  ASSERT_EQ(Cells(), FoldOf({"a", "b", "c", "d"}, 1));
  FSlice.TopNs()->SetTopN(FSlice.YAxisContainer()->Fields()[0],
                          FSlice.MeasuresContainer()->GetMeasure(0), ttMax, 2, false);
  // The top two sums are now 9 and 6. Regions a and c have two records each, none of them record
  // 1, which makes four.
  EXPECT_EQ(FSlice.TopNs()->GoodRecCount(), 4);
  EXPECT_EQ(Cells(), FoldOf({"a", "c"}, 1));
}

TEST_F(fcxTopNsFilterTest, ALayoutRecomputationKeepsTheRule) {
  FSlice.TopNs()->SetTopN(FSlice.YAxisContainer()->Fields()[0],
                          FSlice.MeasuresContainer()->GetMeasure(0), ttMin, 2, false);
  ASSERT_EQ(Cells(), FoldOf({"b", "c", "d"}));
  // Ranked again over every record, not over the ones kept last time.
  FSlice.StartChange();
  // The rule is not set again after this step, so the unchanged cells show that it outlives the
  // recomputation.
  FSlice.ApplyChanges({chs_ExpandXGroup});
  EXPECT_EQ(Cells(), FoldOf({"b", "c", "d"}));
  // One record of b, two of c and one of d.
  EXPECT_EQ(FSlice.TopNs()->GoodRecCount(), 4);
}

}  // namespace
