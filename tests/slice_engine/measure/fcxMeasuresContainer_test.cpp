/*
 * Computes measures over a four-record cube and compares cells, detail records and measure
 * management with results worked out by hand. A test puts fields on the axes, adds measures,
 * usually inside one update so that the cells match the finished setup, and then reads them.
 * Reading goes by values: Node walks an axis tree along a path of values, Cell turns two paths
 * into levels and nodes in the order GetCells wants, and Value takes the content. Level -1 with
 * node 0 stands for the total of an axis throughout.
 */
#include "slice_engine/measure/fcxMeasuresContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

using rtl::Variant;

// The test cube's records: 0 north/pear/5/2023, 1 south/apple/3/2024, 2 east/pear/7/2024,
// 3 north/plum/1/2023. Nodes lie in value order (east, north, south; 2023, 2024).
class fcxMeasuresContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { FSlice.SetCube(&FCube.Cube()); }

  // The order of the names is the order of the levels, so the first one becomes level 0. A refused
  // field would come back from AddDimension as a negative index.
  void Layout(const std::vector<std::string>& AX, const std::vector<std::string>& AY) {
    FSlice.BeginUpdate();
    for (const std::string& LName : AX) ASSERT_GE(X().AddDimension(Field(LName)), 0);
    for (const std::string& LName : AY) ASSERT_GE(Y().AddDimension(Field(LName)), 0);
    FSlice.EndUpdate();
  }
  TfcxSliceField* Field(const std::string& AName) { return FSlice.GetSliceFieldByName(AName); }
  TfcxAxisContainer& X() { return *FSlice.XAxisContainer(); }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxMeasuresContainer& M() { return *FSlice.MeasuresContainer(); }

  // The node of AAxis at the level of the path AValues (empty: the grand total); -1 when none.
  int Node(TfcxAxisContainer& AAxis, const std::vector<Variant>& AValues) {
    const TfcxAxisTree& LTree = AAxis.AxisTree();
    // Serves two ends: it is the answer for an empty path, and the parent index that nodes of
    // level 0 carry.
    int LNode = 0;
    for (int L = 0; L < static_cast<int>(AValues.size()); ++L) {
      int LFound = -1;
      for (int N = 0; N < LTree.NodeCount(L) && LFound < 0; ++N) {
        const TfcxAxisTreeNode* LAt = LTree.Node(L, N);
        // A node of the axis tree knows its place in the source tree, and that one yields the
        // index of the unique value needed by GetUVValue.
        const int LIndex = AAxis.SourceTree().NodeIndex(L, LAt->SSelfNode);
        // The value alone is not enough, since pear lies under both east and north. Without the
        // parent test, north/pear would find the pear of east, which comes first.
        if (LAt->IndParent == LNode && AAxis.Fields()[L]->SliceField()->GetUVValue(LIndex) == AValues[L])
          LFound = N;
      }
      if (LFound < 0) return -1;
      // The node found is the parent for the next value of the path.
      LNode = LFound;
    }
    return LNode;
  }
  // The cell of measure AMeasure at the X path and the Y path; nullptr when absent.
  const TfcxCell* Cell(int AMeasure, const std::vector<Variant>& AXPath,
                       const std::vector<Variant>& AYPath) {
    // An empty path gives -1, the level of the total, and a path of two values gives level 1.
    const int LXLevel = static_cast<int>(AXPath.size()) - 1;
    const int LYLevel = static_cast<int>(AYPath.size()) - 1;
    const int LXNode = Node(X(), AXPath), LYNode = Node(Y(), AYPath);
    // GetCells expects the base axis first, and the container decides which axis that is, so both
    // levels and nodes swap together.
    return M().BaseAxisIsX() ? M().GetCells(LXLevel, LYLevel, LXNode, LYNode, AMeasure)
                             : M().GetCells(LYLevel, LXLevel, LYNode, LXNode, AMeasure);
  }
  // An absent cell reads as Null, while a cell that exists without a result holds an empty value.
  // Tests that must tell these apart use Cell.
  Variant Value(int AMeasure, const std::vector<Variant>& AXPath,
                const std::vector<Variant>& AYPath) {
    const TfcxCell* LCell = Cell(AMeasure, AXPath, AYPath);
    return LCell != nullptr ? LCell->Value : Variant::Null();
  }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

// ---- totals ----

struct TTotalsCase {
  const char* Name;
  bool TotalsOnTotals;
  // Picks the axis whose totals feed the grand total, so it matters only when TotalsOnTotals is
  // set.
  bool UseXAxisTotalsAsBase;
  double GrandTotal;
};

class fcxMeasuresTotalsTest : public fcxMeasuresContainerTest,
                              public ::testing::WithParamInterface<TTotalsCase> {};

// Averages of qty by year (X) and region (Y): 2023/north 3; 2024/east 7, 2024/south 3. Per year:
// 2023 3, 2024 5; per region: east 7, north 3, south 3.
TEST_P(fcxMeasuresTotalsTest, GrandTotalOfAverages) {
  const TTotalsCase& C = GetParam();
  Layout({"year"}, {"region"});
  FSlice.BeginUpdate();
  ASSERT_EQ(M().AddMeasure(Field("qty"), "avg", "", af_Avg), 0);
  // By hand: the records give (5 + 3 + 7 + 1) / 4 = 4, the year totals (3 + 5) / 2 = 4, the region
  // totals (7 + 3 + 3) / 3 = 13/3.
  M().GetMeasure(0)->SetCalcTotalsOnTotals(C.TotalsOnTotals);
  M().GetMeasure(0)->SetUseXAxisTotalsAsBase(C.UseXAxisTotalsAsBase);
  FSlice.EndUpdate();
  ASSERT_TRUE(M().BaseAxisIsX());
  EXPECT_DOUBLE_EQ(Value(0, {}, {}).AsDouble(), C.GrandTotal) << C.Name;
  EXPECT_DOUBLE_EQ(Value(0, {Variant(int32_t(2024))}, {}).AsDouble(), 5.0);
  EXPECT_DOUBLE_EQ(Value(0, {}, {Variant("north")}).AsDouble(), 3.0);
  // The first two cases both end at 4.0, so only these properties prove which way was taken:
  // totals built on totals are computed in pass 2, the others in pass 0.
  const TfcxMeasurePropInLevels* LGrand = M().GetPropInLevels(-1, -1, 0);
  ASSERT_NE(LGrand, nullptr);
  EXPECT_EQ(LGrand->UseTotalToCalc, C.TotalsOnTotals);
  EXPECT_EQ(LGrand->Pass, C.TotalsOnTotals ? 2 : 0);
}

// The tests are numbered by index because the case names contain spaces, which GoogleTest does not
// accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, fcxMeasuresTotalsTest,
    ::testing::Values(TTotalsCase{"from the records", false, true, 4.0},
                      TTotalsCase{"from the year totals", true, true, 4.0},
                      TTotalsCase{"from the region totals", true, false, 13.0 / 3}),
    [](const auto& AInfo) { return std::to_string(AInfo.index); });

TEST_F(fcxMeasuresContainerTest, TotalsOnTotalsAverageTheLowerAverages) {
  Layout({}, {"region", "product"});
  FSlice.BeginUpdate();
  // Both measures share field and function, so any difference between them comes from
  // SetCalcTotalsOnTotals alone.
  M().AddMeasure(Field("qty"), "avg", "", af_Avg);
  M().AddMeasure(Field("qty"), "avgtt", "", af_Avg);
  M().GetMeasure(1)->SetCalcTotalsOnTotals(true);
  FSlice.EndUpdate();
  // north: pear 5, plum 1 -> 3 either way; the grand total: (7 + 3 + 3) / 3 against 16 / 4.
  EXPECT_DOUBLE_EQ(Value(0, {}, {}).AsDouble(), 4.0);
  EXPECT_DOUBLE_EQ(Value(1, {}, {}).AsDouble(), 13.0 / 3);
  EXPECT_DOUBLE_EQ(Value(1, {}, {Variant("north")}).AsDouble(), 3.0);
}

TEST_F(fcxMeasuresContainerTest, DifferentTotalsOnTotalsComputeEveryCell) {
  Layout({"year"}, {"region", "product"});
  FSlice.BeginUpdate();
  M().AddMeasure(Field("qty"), "max", "", af_Max);
  TfcxMeasureField& LMeasure = *M().GetMeasure(0);
  // Cells at the deepest levels use af_Max, and the totals switch to af_Sum over the cells below.
  LMeasure.SetUseDifferentAggForTotals(true);
  LMeasure.SetAgrFuncForTotals(af_Sum);
  LMeasure.SetCalcTotalsOnTotals(true);
  FSlice.EndUpdate();
  // Deepest cells keep the maximum; the totals sum the cells below them.
  EXPECT_EQ(Value(0, {Variant(int32_t(2023))}, {Variant("north"), Variant("pear")}), Variant(int32_t(5)));
  // Pear 5 plus plum 1. The maximum of the records would have given 5, so this proves that the
  // total used its own function.
  EXPECT_EQ(Value(0, {Variant(int32_t(2023))}, {Variant("north")}), Variant(int32_t(6)));
  EXPECT_EQ(Value(0, {}, {}), Variant(int32_t(16)));
  // A total cell that no record reached exists, empty.
  const TfcxCell* LAbsent = Cell(0, {Variant(int32_t(2023))}, {Variant("south")});
  // Value could not show this, as it hides whether the cell is there; hence the direct look at the
  // cell.
  ASSERT_NE(LAbsent, nullptr);
  EXPECT_TRUE(LAbsent->Value.IsEmpty());
  // The year is passed first here, so the call relies on X being the base axis.
  EXPECT_EQ(M().GetDetailRecordsCount(0, 0, Node(X(), {Variant(int32_t(2023))}), Node(Y(), {Variant("south")})), 0);
}

// Two levels on X and one on Y give every kind of level pair: deepest on either axis, and
// totals read through the cells below.
TEST_F(fcxMeasuresContainerTest, TheRecordListOfACellHoldsItsRecordsInOrder) {
  Layout({"region", "product"}, {"year"});
  M().AddMeasure(nullptr, "count", "", af_Count);
  // The loops run over base and second axis, whichever the container chose, so the test does not
  // depend on that choice.
  const bool LBaseX = M().BaseAxisIsX();
  TfcxAxisContainer& LBase = LBaseX ? X() : Y();
  TfcxAxisContainer& LSecond = LBaseX ? Y() : X();
  int LCells = 0;
  // Both level loops start at -1, where an axis has exactly one node, its total.
  for (int BL = -1; BL < LBase.AxisTree().LevelCount(); ++BL)
    for (int SL = -1; SL < LSecond.AxisTree().LevelCount(); ++SL)
      for (int B = 0; B < (BL < 0 ? 1 : LBase.AxisTree().NodeCount(BL)); ++B)
        for (int S = 0; S < (SL < 0 ? 1 : LSecond.AxisTree().NodeCount(SL)); ++S) {
          std::vector<int32_t> LOneByOne;
          for (int I = 0; I < M().GetDetailRecordsCount(BL, SL, B, S); ++I)
            LOneByOne.push_back(M().GetDetailRecords(BL, SL, B, S, I));
          // The marker in front proves that GetDetailRecordList appends: were the list emptied
          // first, the erase below would hit a real record and the comparison would fail.
          std::vector<int32_t> LList{-7};
          M().GetDetailRecordList(BL, SL, B, S, LList);
          LList.erase(LList.begin());
          EXPECT_EQ(LList, LOneByOne) << BL << " " << SL << " " << B << " " << S;
          LCells += !LList.empty();
        }
  // Guards against a test that compares only empty lists. The layout has 17 cells with records: 8
  // under the year total, 4 under 2023 and 5 under 2024.
  EXPECT_GT(LCells, 10);
  std::vector<int32_t> LNone;
  // A level that does not exist adds nothing to the list.
  M().GetDetailRecordList(5, 0, 0, 0, LNone);
  EXPECT_TRUE(LNone.empty());
}

// ---- filters ----

TEST_F(fcxMeasuresContainerTest, AMeasureFilterRejectsARecordForItsMeasureOnly) {
  Layout({}, {"region"});
  FSlice.BeginUpdate();
  M().AddMeasure(Field("qty"), "filtered", "", af_Sum);
  M().AddMeasure(Field("qty"), "plain", "", af_Sum);
  // Setting a filter function is what makes this measure ask at all. The handler below looks only
  // at the record, so "plain" keeps north just because it has no filter.
  M().GetMeasure(0)->SetFilterScriptFunction("OnlySouthAndEast");
  TfcxSliceField* LRegion = Field("region");
  M().OnMeasureFilter = [LRegion](const TfcxMeasureField&, int, int ARecNo) {
    return LRegion->GetUVValueFromRec(ARecNo) != Variant("north");
  };
  FSlice.EndUpdate();
  // South 3 and east 7 remain for the filtered measure, against 16 for all four records.
  EXPECT_EQ(Value(0, {}, {}), Variant(int32_t(10)));
  EXPECT_EQ(Value(1, {}, {}), Variant(int32_t(16)));
  // With all its records rejected, north still has a cell for this measure, only an empty one.
  const TfcxCell* LNorth = Cell(0, {}, {Variant("north")});
  ASSERT_NE(LNorth, nullptr);
  EXPECT_TRUE(LNorth->Value.IsEmpty());
  EXPECT_EQ(Value(1, {}, {Variant("north")}), Variant(int32_t(6)));
}

// ---- an axis without cells ----

TEST(fcxMeasuresContainerEmpty, NothingToComputeReadsNothing) {
  TfcxSlice LSlice;
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  LMeasures.AddMeasure(nullptr, "count", "", af_Count);
  // Called without a cube or any fields. Afterwards the reads have to answer null, 0 or -1 instead
  // of reaching into cells that were not built.
  LMeasures.Calculate();
  EXPECT_EQ(LMeasures.GetCells(-1, -1, 0, 0, 0), nullptr);
  EXPECT_EQ(LMeasures.GetBaseAdditionalTotalCells(-1, -1, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(LMeasures.GetDetailRecordsCount(-1, -1, 0, 0), 0);
  EXPECT_EQ(LMeasures.GetDetailRecords(-1, -1, 0, 0, 0), -1);
  LMeasures.ClearCells();
  EXPECT_TRUE(LMeasures.IsCleared());
  EXPECT_EQ(LMeasures.GetCells(-1, -1, 0, 0, 0), nullptr);
}

TEST_F(fcxMeasuresContainerTest, ReadsOutsideTheCellsAreNil) {
  Layout({"region"}, {});
  M().AddMeasure(nullptr, "count", "", af_Count);
  EXPECT_EQ(Value(0, {}, {}), Variant(int32_t(4)));
  // One argument at a time leaves its range: the second of one measure, a second node at the
  // total, a level below -1, and a level the axis does not have.
  EXPECT_EQ(M().GetCells(-1, -1, 0, 0, 1), nullptr);
  EXPECT_EQ(M().GetCells(-1, -1, 0, 1, 0), nullptr);
  EXPECT_EQ(M().GetCells(-2, -1, 0, 0, 0), nullptr);
  EXPECT_EQ(M().GetCells(-1, 5, 0, 0, 0), nullptr);
  // The grand total has records 0 to 3, so 4 is the first index past the end, answered with -1.
  EXPECT_EQ(M().GetDetailRecords(-1, -1, 0, 0, 4), -1);
}

// ---- managing the measures ----

TEST_F(fcxMeasuresContainerTest, MoveMeasureOutOfRangeOrInPlaceSendsNothing) {
  Layout({"region"}, {});
  M().AddMeasure(Field("qty"), "sum", "", af_Sum);
  M().AddMeasure(nullptr, "count", "", af_Count);
  TfcxSliceRecorder LRecorder(FSlice);
  struct {
    int From, To;
  } const LRefused[] = {{0, 0}, {-1, 0}, {0, 2}, {2, 1}};
  // In turn: the same place, a negative source, a target past the end and a source past the end.
  // Each must be turned down before a change bracket opens.
  for (const auto& C : LRefused) {
    EXPECT_FALSE(M().MoveMeasure(C.From, C.To)) << C.From << "->" << C.To;
    EXPECT_EQ(LRecorder.Brackets, 0);
    EXPECT_TRUE(LRecorder.Alerts.empty());
  }
  EXPECT_TRUE(M().MoveMeasure(1, 0));
  EXPECT_EQ(M().GetMeasure(0)->Name(), "count");
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_Fact));
  // The cells moved with their measure.
  EXPECT_EQ(Value(0, {}, {}), Variant(int32_t(4)));
  EXPECT_EQ(Value(1, {}, {}), Variant(int32_t(16)));
}

TEST_F(fcxMeasuresContainerTest, DeletingTheLastMeasureResetsASortByTotal) {
  Layout({"region"}, {"product"});
  M().AddMeasure(Field("qty"), "sum", "", af_Sum);
  // Sorting by a total needs a measure to sort by, which ties this setting to the measures list.
  X().SetDefaultTypeSort(md_tsa_ByTotalValue);
  Y().SetDefaultTypeSort(md_tsa_ByTotalValue);
  // An index outside the list is ignored and leaves the measure in place.
  M().DeleteMeasure(5);
  EXPECT_EQ(M().Count(), 1);
  // With no measure left there is no total to compare, so both axes return to sorting by their own
  // values.
  M().DeleteMeasure(0);
  EXPECT_EQ(M().Count(), 0);
  EXPECT_EQ(X().DefaultTypeSort(), md_tsa_ByAxisValue);
  EXPECT_EQ(Y().DefaultTypeSort(), md_tsa_ByAxisValue);
  EXPECT_EQ(M().GetCells(-1, -1, 0, 0, 0), nullptr);
}

TEST_F(fcxMeasuresContainerTest, InsertAndDeleteKeepTheCellsInStep) {
  Layout({"region"}, {});
  M().AddMeasure(Field("qty"), "sum", "", af_Sum);
  // Goes in front of the sum, whose cells must then answer under index 1: 4 records at index 0,
  // quantity 16 at index 1.
  ASSERT_EQ(M().InsertMeasure(nullptr, "count", "", af_Count, 0), 0);
  EXPECT_EQ(Value(0, {}, {}), Variant(int32_t(4)));
  EXPECT_EQ(Value(1, {}, {}), Variant(int32_t(16)));
  M().DeleteMeasures();
  EXPECT_EQ(M().Count(), 0);
  bool LAsked = false;
  FSlice.OnBeforeAddSliceFieldToRegion = [&](const TfcxString& AName, TfcxRegionOfField ARegion,
                                             bool& AAllow) {
    // Records that the event came with the right name and region, so the -1 below is known to come
    // from the refusal.
    LAsked = AName == "refused" && ARegion == rf_CapFacts;
    AAllow = false;
  };
  EXPECT_EQ(M().AddMeasure(Field("qty"), "refused", "", af_Sum), -1);
  EXPECT_TRUE(LAsked);
  EXPECT_EQ(M().Count(), 0);
}

TEST_F(fcxMeasuresContainerTest, BulkVisibility) {
  M().AddMeasure(Field("qty"), "a", "", af_Sum);
  M().AddMeasure(Field("qty"), "b", "", af_Max);
  M().GetMeasure(1)->SetVisible(false);
  EXPECT_EQ(M().VisibleCount(), 1);
  // One visible and one hidden measure trade places, so the count stays 1 and the next lines check
  // which of them is shown.
  M().InverseVisible();
  EXPECT_EQ(M().VisibleCount(), 1);
  EXPECT_EQ(M().GetVisibleMeasures(0)->Name(), "b");
  // Takes a list index, whereas GetVisibleMeasures takes a place among the visible ones.
  EXPECT_EQ(M().GetVisibleIndex(0), -1);
  M().SetAllVisible();
  EXPECT_EQ(M().VisibleCount(), 2);
  M().SetNoneVisible();
  EXPECT_EQ(M().VisibleCount(), 0);
  EXPECT_EQ(M().GetVisibleMeasures(0), nullptr);
}

TEST_F(fcxMeasuresContainerTest, CaptionAndSizesStoreTheDefaultsAsNothing) {
  EXPECT_EQ(M().Caption(), "Measures");
  M().SetCaption("Figures");
  EXPECT_EQ(M().Caption(), "Figures");
  M().SetCaption("Measures");
  EXPECT_EQ(M().Caption(), "Measures");
  TfcxSliceRecorder LRecorder(FSlice);
  // The default width is kept as 0, the same as before the call, so nothing has changed and no
  // alert goes out.
  M().SetWidth(FSlice.DefaultColWidth());
  EXPECT_EQ(M().Width(), 0);
  EXPECT_TRUE(LRecorder.Alerts.empty());
  M().SetWidth(77);
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_YWidth));
  M().SetHeight(33);
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_XHeight));
  // Unlike Width, CaptionWidth answers with the default width itself and not with 0.
  M().SetCaptionWidth(FSlice.DefaultColWidth());
  EXPECT_EQ(M().CaptionWidth(), FSlice.DefaultColWidth());
  M().SetCaptionWidth(90);
  EXPECT_EQ(M().CaptionWidth(), 90);
}

TEST_F(fcxMeasuresContainerTest, XmlRoundTrip) {
  Layout({"region"}, {});
  M().AddMeasure(Field("qty"), "sum", "Sum of qty", af_Sum);
  M().AddMeasure(nullptr, "count", "", af_Count);
  M().SetCaption("Figures");
  M().MoveToContainer(&X());
  // Position 1 puts the measures after region on the X axis.
  M().SetPosition(1);
  TrpXMLItem LItem;
  M().SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "measure_fields");
  EXPECT_EQ(LItem.GetProp("Region"), "X");
  EXPECT_EQ(LItem.GetProp("caption"), "Figures");

  TfcxSlice LOther;
  LOther.SetCube(&FCube.Cube());
  // The measures item does not bring the axis fields along, so region is added first; only then
  // does position 1 exist on X.
  LOther.XAxisContainer()->AddDimension(LOther.GetSliceFieldByName("region"));
  TfcxMeasuresContainer& LRead = *LOther.MeasuresContainer();
  // The other slice uses the same cube, so the stored field name finds its field again.
  LRead.LoadFromXML(LItem);
  ASSERT_EQ(LRead.Count(), 2);
  EXPECT_EQ(LRead.GetMeasure(0)->Caption(), "Sum of qty");
  EXPECT_EQ(LRead.GetMeasure(1)->AgrFunc(), af_Count);
  EXPECT_EQ(LRead.Container(), LOther.XAxisContainer());
  EXPECT_EQ(LRead.Position(), 1);
  EXPECT_EQ(LRead.Caption(), "Figures");
}

}  // namespace
