/*
 * Tests an axis of a slice: the cells built from its fields, the visible lines derived from them,
 * and the captions, value IDs, sizes, navigation and XML form on top. Most tests use a fixture
 * that joins a four-record cube to a slice and places region and product on Y. They then change a
 * setting and compare the list of visible cells, which shows order, totals and hiding at once. Two
 * tests outside the fixture build large axes with one worker and with several and require
 * identical results.
 */
#include "slice_engine/axis/fcxAxisContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"
#include "tests/cube_store/support/fcxMemTestCube.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

// Lets every record through except one.
// Drops the records of whole nodes and single ones of the axis of ManyNodesCube.
class TDropManyFilter : public TfcxFilter {
 public:
  explicit TDropManyFilter(TfcxFilterManager* AManager)
      : TfcxFilter(AManager, ft_ByEvent, "many", "many") {}
  // In ManyNodesCube the value of a is R / 16000, b is R / 400 % 40 and c is R % 400. The test
  // drops all of a = 3, b = 7 under each a, and each fifth c. Record 2801, for example, has a = 0
  // and b = 7 and goes.
  bool RecordPasses(int R) override { return R / 16000 != 3 && R / 400 % 40 != 7 && R % 5 != 0; }
  void ResetFilter() override {}
  void SaveToXML(TrpXMLItem&) override {}
  void LoadFromXML(const TrpXMLItem&) override {}
};

class TDropRecordFilter : public TfcxFilter {
 public:
  TDropRecordFilter(TfcxFilterManager* AManager, int ADropped)
      : TfcxFilter(AManager, ft_ByEvent, "drop", "drop"), FDropped(ADropped) {}
  bool RecordPasses(int ARecIndex) override { return ARecIndex != FDropped; }
  void ResetFilter() override {}
  void SaveToXML(TrpXMLItem&) override {}
  void LoadFromXML(const TrpXMLItem&) override {}

 private:
  // Index of the record that RecordPasses refuses, counted as in the cube's data.
  int FDropped;
};

// The test cube's records: 0 north/pear, 1 south/apple, 2 east/pear, 3 north/plum. On the Y axis
// with region and product, the cells in pre-order are 0 grand total, 1 east, 2 east/pear,
// 3 north, 4 north/pear, 5 north/plum, 6 south, 7 south/apple.
class fcxAxisContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { FSlice.SetCube(&FCube.Cube()); }

  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  TfcxSliceField* Field(const char* AName) { return FSlice.GetSliceFieldByName(AName); }
  // Puts region at level 0 and product at level 1, inside one update bracket. Tests that need
  // filters or groups set them up before calling this.
  void PlaceRegionProduct() {
    FSlice.BeginUpdate();
    ASSERT_EQ(Y().AddDimension(Field("region")), 0);
    ASSERT_EQ(Y().AddDimension(Field("product")), 1);
    FSlice.EndUpdate();
  }
  // The cells of the visible positions, in order.
  std::vector<int> VisibleCells() {
    std::vector<int> LCells;
    for (int V = 0; V < Y().VisibleNodeCount(); ++V)
      LCells.push_back(Y().VisibleAxisNodes().GetIndex(V));
    return LCells;
  }
  // The captions of every visible position at header level ALevel, joined by '|'.
  std::string Captions(int ALevel) {
    std::string LText;
    for (int V = 0; V < Y().VisibleNodeCount(); ++V)
      LText += (V > 0 ? "|" : "") + Y().GetDimCaption(ALevel, V);
    return LText;
  }
  // Searches the visible lines from the top and gives the first position that shows the cell, or
  // -1 if it is not shown. The position changes with hiding and sorting, so tests look it up after
  // arranging the axis.
  int VisibleOfCell(int ACell) {
    for (int V = 0; V < Y().VisibleNodeCount(); ++V)
      if (Y().VisibleAxisNodes().GetIndex(V) == ACell) return V;
    return -1;
  }

  // Declared before the slice, so the cube is built first and destroyed last; the slice is
  // attached to it in SetUp.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

TEST_F(fcxAxisContainerTest, AnAxisWithoutFieldsIsItsGrandTotal) {
  TfcxAxisContainer& LX = *FSlice.XAxisContainer();
  EXPECT_TRUE(LX.NoFields());
  EXPECT_EQ(LX.LevelCount(), 0);
  EXPECT_EQ(LX.CellsCount(), 1);
  // Level -1 stands for the grand total throughout this class. It has a single node, which is cell
  // 0.
  EXPECT_EQ(LX.LevelNodeCount(-1), 1);
  EXPECT_EQ(LX.GetLevelOf(0), -1);
  EXPECT_EQ(LX.GetCellOfNode(-1, 0), 0);
  ASSERT_EQ(LX.VisibleNodeCount(), 1);
  EXPECT_EQ(LX.VisibleAxisNodes().GetIndex(0), 0);
  // Every passing record points at the grand total.
  ASSERT_NE(LX.Coordinate(), nullptr);
  for (int P = 0; P < LX.SourceTree().GoodRecordCount(); ++P) EXPECT_EQ(LX.Coordinate()[P], 0);
}

TEST_F(fcxAxisContainerTest, CellsArePreOrderedWithoutTheFilteredBranch) {
  // Record 1 (south/apple) is filtered out: the south branch disappears.
  FSlice.FilterManager()->AddFilter(std::make_unique<TDropRecordFilter>(FSlice.FilterManager(), 1));
  PlaceRegionProduct();
  ASSERT_EQ(Y().LevelCount(), 2);
  EXPECT_FALSE(Y().NoFields());
  EXPECT_EQ(Y().CellsCount(), 6);
  EXPECT_EQ(Y().LevelNodeCount(0), 2);
  EXPECT_EQ(Y().LevelNodeCount(1), 3);
  struct TCell {
    int Level, Index, Parent;
  };
  // A level and an index within it name a node, and the parent is an index in the level above.
  // Cell 5 is {1, 2, 1}: north/plum, the third product node, under region node 1, north. The grand
  // total has no parent and gives -1.
  const std::vector<TCell> LCells = {{-1, 0, -1}, {0, 0, 0}, {1, 0, 0},
                                     {0, 1, 0},   {1, 1, 1}, {1, 2, 1}};
  for (int C = 0; C < static_cast<int>(LCells.size()); ++C) {
    EXPECT_EQ(Y().GetLevelOf(C), LCells[C].Level) << C;
    EXPECT_EQ(Y().GetIndexInLevel(C), LCells[C].Index) << C;
    EXPECT_EQ(Y().NodeParent(LCells[C].Level, LCells[C].Index), LCells[C].Parent) << C;
    EXPECT_EQ(Y().GetCellOfNode(LCells[C].Level, LCells[C].Index), C) << C;
  }
  // There are six cells, so 6 is out of range. The answer is the same as for the grand total, so a
  // caller cannot detect a bad index from the level alone.
  EXPECT_EQ(Y().GetLevelOf(6), -1);
  // From north/plum, the total at level 0 is that of north, cell 3.
  EXPECT_EQ(Y().GetIndexOfTotalInLevel(5, 0), 3);
  // Tree order: east/pear (record 2), north/pear (record 0), north/plum (record 3).
  ASSERT_EQ(Y().SourceTree().GoodRecordCount(), 3);
  // The entries are indexes within the last level, not cell numbers; as cells these records would
  // be 2, 4 and 5.
  EXPECT_EQ(std::vector<int>(Y().Coordinate(), Y().Coordinate() + 3), (std::vector<int>{0, 1, 2}));
  // East has a single child, so its total is dropped.
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 2, 3, 4, 5}));
  // North's total is cell 3 but stands at position 2, because the line of cell 1 is missing.
  EXPECT_EQ(Y().VisibleAxisNodes().GetVisibleIndex(3, -1, -1), 2);
}

// The coordinates are written when first asked for: threads that ask at once all get the one
// array, written once.
TEST_F(fcxAxisContainerTest, CoordinatesAskedForFromSeveralThreadsAreWrittenOnce) {
  // With record 1 gone three records remain, which is why three coordinates are compared below.
  FSlice.FilterManager()->AddFilter(std::make_unique<TDropRecordFilter>(FSlice.FilterManager(), 1));
  PlaceRegionProduct();
  // Sized before the threads start. Each one writes its own element, so they need no lock between
  // them, and the values are read after the joins.
  std::vector<const int32_t*> LSeen(4, nullptr);
  std::vector<std::thread> LThreads;
  for (size_t T = 0; T < LSeen.size(); ++T)
    LThreads.emplace_back([&, T] { LSeen[T] = Y().Coordinate(); });
  for (std::thread& LThread : LThreads) LThread.join();
  for (const int32_t* LCoordinate : LSeen) {
    // Compares addresses: a second array with equal contents would not do.
    ASSERT_EQ(LCoordinate, Y().Coordinate());
    EXPECT_EQ(std::vector<int>(LCoordinate, LCoordinate + 3), (std::vector<int>{0, 1, 2}));
  }
}

TEST_F(fcxAxisContainerTest, TotalCaptionsFollowPositionAndStyle) {
  PlaceRegionProduct();
  struct TCase {
    TfcxShowTotalAs ShowAs;
    TfcxTotalPosition Position;
    bool Sum;
    const char* Level0;
    const char* Level1;
  };
  // With totals before, the lines are the grand total, east/pear, north's total, north/pear,
  // north/plum and south/apple. East and south have one child each, so they get no total line. The
  // style decides what north's total shows at level 1: "Total", "north" or "Total north".
  // fctp_Hide removes the grand total as well. With Sum there are 11 lines: 1 for the grand total,
  // 3 for east, 4 for north and 3 for south.
  const TCase LCases[] = {
      {sta_AsTotal, fctp_Before, false, "Grand total|east|north|north|north|south",
       "Grand total|pear|Total|pear|plum|apple"},
      {sta_AsParentValue, fctp_Before, false, "Grand total|east|north|north|north|south",
       "Grand total|pear|north|pear|plum|apple"},
      {sta_AsTotalWithParentValue, fctp_After, false, "east|north|north|north|south|Grand total",
       "pear|pear|plum|Total north|apple|Grand total"},
      {sta_AsTotal, fctp_Hide, false, "east|north|north|south", "pear|pear|plum|apple"},
      // Additional totals keep a single child's total and follow it with the function, at the
      // node's own level too.
      {sta_AsTotal, fctp_Before, true,
       "Grand total|east|east Sum|east|north|north Sum|north|north|south|south Sum|south",
       "Grand total|Total|Total Sum|pear|Total|Total Sum|pear|plum|Total|Total Sum|apple"},
  };
  for (const TCase& C : LCases) {
    // All three settings are written for each case, since the slice still holds those of the case
    // before. The bracket closes before the captions are read.
    FSlice.BeginUpdate();
    Y().SetShowTotalAs(C.ShowAs);
    Y().SetTotalPosition(C.Position);
    Y().Fields()[0]->SetAdditionalTotalFunctions(C.Sum ? TfcxSetAgrFunc{af_Sum} : TfcxSetAgrFunc{});
    FSlice.EndUpdate();
    EXPECT_EQ(Captions(0), C.Level0) << C.ShowAs << " " << C.Position;
    EXPECT_EQ(Captions(1), C.Level1) << C.ShowAs << " " << C.Position;
  }
  // The axis has levels 0 and 1. A level or a position beyond the end gives an empty caption and
  // does not raise.
  EXPECT_EQ(Y().GetDimCaption(2, 0), "");
  EXPECT_EQ(Y().GetDimCaption(0, 99), "");
}

// Region grouped N = {north} and S = {south}, east in no group, N open: the total lines of S and
// east belong to their empty sub-group nodes and name S and east. The sub-group level itself
// reads empty on their lines: no cell is drawn there, theirs spans it.
TEST_F(fcxAxisContainerTest, TotalsBesideAnOpenGroupNameTheirValueOrGroup) {
  // The groups are made on the cube's first field, region, before it is placed on the axis.
  FCube.Group(0, "N", {"north"});
  FCube.Group(0, "S", {"south"});
  PlaceRegionProduct();
  // S and east hold one product each. Their total lines would be dropped by default, and they are
  // what this test is about.
  FSlice.SetHideTotalForSingleValue(false);
  // Opens group N, which adds a level: groups at 0, regions at 1 and products at 2.
  Y().SetExpandedGroup(0, 0, -1, true);
  ASSERT_EQ(Y().LevelCount(), 3);
  // The nine lines are the grand total, N's total, north's total, pear, plum, S's total, apple,
  // east's total and pear. Four of them lie outside N, which gives the four empty captions at the
  // end of Level1.
  const struct {
    TfcxShowTotalAs ShowAs;
    const char* Level1;
    const char* Level2;
  } LCases[] = {
      {sta_AsTotal, "Grand total|Total|north|north|north||||",
       "Grand total|Total|Total|pear|plum|Total|apple|Total|pear"},
      {sta_AsParentValue, "Grand total|N|north|north|north||||",
       "Grand total|N|north|pear|plum|S|apple|east|pear"},
      {sta_AsTotalWithParentValue, "Grand total|Total N|north|north|north||||",
       "Grand total|Total N|Total north|pear|plum|Total S|apple|Total east|pear"},
  };
  for (const auto& C : LCases) {
    // Changed without an update bracket, so the new captions must be there as soon as the setter
    // returns.
    Y().SetShowTotalAs(C.ShowAs);
    EXPECT_EQ(Captions(1), C.Level1) << C.ShowAs;
    EXPECT_EQ(Captions(2), C.Level2) << C.ShowAs;
  }
}

TEST_F(fcxAxisContainerTest, ValueIdsOfNodesGroupsAndTotals) {
  PlaceRegionProduct();
  // The visible cells are 0, 2, 3, 4, 5 and 7, so north's total is at position 2, north/pear at 3
  // and north/plum at 4.
  const int LNorthTotal = VisibleOfCell(3);
  const int LNorthPear = VisibleOfCell(4);
  // A cell that is not shown gives -1, which would be meaningless as a position in the calls
  // below.
  ASSERT_GE(LNorthTotal, 0);
  ASSERT_GE(LNorthPear, 0);
  const int LNorth = 1;  // east, north, south
  EXPECT_EQ(Y().GetDimValueID(0, LNorthPear), LNorth);
  // A total line has no value at the levels below its node, so the ID there is -1 and the value is
  // empty.
  EXPECT_EQ(Y().GetDimValueID(1, LNorthTotal), -1);
  EXPECT_EQ(Y().GetDimValueID(0, 0), -1);
  EXPECT_TRUE(Y().GetDimValue(1, LNorthTotal).IsEmpty());
  EXPECT_EQ(Y().GetDimValue(0, LNorthPear).AsString(), "north");
  int LLast = 0;
  // Returns the first position of the value and puts the last into LLast: here 2 and 4, from
  // north's total to plum. When the ID is not found both are -1.
  EXPECT_EQ(Y().GetVisibleIndicesAtDimValueID(0, LNorth, LLast), LNorthTotal);
  EXPECT_EQ(LLast, VisibleOfCell(5));
  EXPECT_EQ(Y().GetVisibleIndicesAtDimValueID(0, 77, LLast), -1);
  EXPECT_EQ(LLast, -1);
  // Lines without a value at the level are left out: six lines give five IDs, as the grand total
  // has none. In the next call north's total is skipped in the same way, which leaves pear, ID 1.
  EXPECT_EQ(Y().GetDimValuesID(0, 0, Y().VisibleNodeCount() - 1),
            (std::vector<int>{0, 1, 1, 1, 2}));
  EXPECT_EQ(Y().GetDimValuesID(1, 2, 3), (std::vector<int>{1}));
  // A node the tree marks as group g reads -(g) - 2.
  TfcxSourceTreeLevel& LLevel = Y().SourceTree().Level(0);
  // The display node points to its node in the source tree. The type and index are overwritten
  // there by hand to reach group and other nodes without building any.
  const int LSource = Y().AxisTree().Node(0, 1)->SSelfNode;
  LLevel.NodeType[LSource] = fcATNT_GroupValue;
  LLevel.Index[LSource] = 0;
  // The value -1 already means no value, so groups start at -2: group 0 reads -2 and group 3 reads
  // -5.
  EXPECT_EQ(Y().GetDimValueID(0, LNorthPear), -2);
  LLevel.Index[LSource] = 3;
  EXPECT_EQ(Y().GetDimValueID(0, LNorthPear), -5);
  // A node of the other values has no ID of its own and reads -1, but it still has a caption.
  LLevel.NodeType[LSource] = fcATNT_OtherValue;
  EXPECT_EQ(Y().GetDimValueID(0, LNorthPear), -1);
  EXPECT_EQ(Y().GetDimCaption(0, LNorthPear), "Other");
}

TEST_F(fcxAxisContainerTest, ZeroLinesNeverHideAText) {
  PlaceRegionProduct();
  // Values by Y line: east/pear 0, north/pear "0" as text, north/plum null, south/apple 5.
  Y().SetCellReader([this](const TfcxDataCellPos& APos, rtl::Variant& AValue) {
    // A position names a base axis and a second one, and the measures container decides which of
    // the two is Y. Taking the wrong pair would look up cells of X.
    const bool LYIsBase = !FSlice.MeasuresContainer()->BaseAxisIsX();
    const int LLevel = LYIsBase ? APos.BaseLevel : APos.SecondLevel;
    const int LIndex = LYIsBase ? APos.BaseIndexInLevel : APos.SecondIndexInLevel;
    const int LCell = Y().GetCellOfNode(LLevel, LIndex);
    // North's total, cell 3, reads the text "0" too. When its line goes it is therefore because of
    // the single child and not because of a zero. Cell 1, the total of east, falls to the default
    // and stays empty.
    switch (LCell) {
      case 2: AValue = rtl::Variant(0); break;
      case 4: AValue = rtl::Variant(std::string("0")); break;
      case 5: AValue = rtl::Variant::Null(); break;
      case 3: AValue = rtl::Variant(std::string("0")); break;
      case 6:
      case 7:
      case 0: AValue = rtl::Variant(5); break;
      default: AValue = rtl::Variant(); break;
    }
    return true;
  });
  ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "qty", "Qty", af_Sum), 0);
  FSlice.SetHideRowZeros(true);
  // East (empty and 0) and north/plum (null) go; north/pear with its text stays, and north,
  // left with one child, drops its total.
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 4, 7}));
  FSlice.SetHideRowZeros(false);
  // Turning the option off brings the same lines back; hiding zeros leaves the cells themselves
  // alone.
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 2, 3, 4, 5, 7}));
}

TEST_F(fcxAxisContainerTest, HidingALineTwiceSendsNoChange) {
  PlaceRegionProduct();
  // Attached after the fields are placed, so it records just the changes made from here on.
  TfcxSliceRecorder LRecorder(FSlice);
  Y().SetHidden(0, 1, -1, true, -1);  // the total line of north
  ASSERT_EQ(LRecorder.Alerts.size(), 1u);
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_NeedFillVisibleY))
      << ChangeNames(LRecorder.Changes());
  EXPECT_EQ(Y().HiddenCount(), 1);
  // Hiding the total line takes cell 3 away but leaves the children of north in place.
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 2, 4, 5, 7}));
  LRecorder.Reset();
  Y().SetHidden(0, 1, -1, true, -1);
  // A call that changes nothing must not even open an update bracket, let alone send an alert.
  EXPECT_EQ(LRecorder.Brackets, 0);
  EXPECT_TRUE(LRecorder.Alerts.empty());
  EXPECT_EQ(Y().HiddenCount(), 1);
  // With false in place of true, the node's own line is hidden and not a total line.
  Y().SetHidden(1, 1, -1, false, -1);  // north/pear
  EXPECT_EQ(Y().HiddenCount(), 2);
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 2, 5, 7}));
  Y().ShowAllHidden();
  EXPECT_EQ(Y().HiddenCount(), 0);
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 2, 3, 4, 5, 7}));
}

TEST_F(fcxAxisContainerTest, NavigationCrossesParents) {
  PlaceRegionProduct();
  // Level 1 nodes: 0 east/pear, 1 north/pear, 2 north/plum, 3 south/apple.
  struct TThrough {
    int Index, Offset, Expected;
  };
  // Counts along the whole level across the borders between regions. From 0 an offset of 3 reaches
  // 3, while 4 runs past the last of the four nodes and gives -1; it does not wrap or stop at the
  // end.
  for (const TThrough& C : {TThrough{0, 1, 1}, TThrough{0, 3, 3}, TThrough{0, 4, -1},
                            TThrough{3, -3, 0}, TThrough{2, -3, -1}, TThrough{1, 0, 1}})
    EXPECT_EQ(Y().CellIndexWithOffsetThrough(1, C.Index, C.Offset), C.Expected)
        << C.Index << " " << C.Offset;
  // Moving the region and keeping the product: pear exists under east, apple only under south.
  EXPECT_EQ(Y().CellIndexWithOffset(1, 0, 1, -1), 0);
  // The arguments are the node's level, the level to move along, the node's index and the offset.
  // From north/pear one region on is south, which has no pear, so the result is -1. Two regions
  // back from north/plum leaves the axis altogether.
  EXPECT_EQ(Y().CellIndexWithOffset(1, 0, 1, 1), -1);
  EXPECT_EQ(Y().CellIndexWithOffset(1, 0, 2, -2), -1);
  EXPECT_EQ(Y().CellIndexWithOffset(0, 0, 0, 2), 2);
  // Level 2 does not exist on this axis, so it gives -1 as well.
  EXPECT_EQ(Y().CellIndexWithOffset(1, 2, 0, 1), -1);
  // Here the target region is named by its value and not by an offset: north/pear becomes
  // east/pear, index 0. An empty value leaves the node where it is.
  EXPECT_EQ(Y().CellIndexWithOffsetOnValue(1, 0, 1, rtl::Variant(std::string("east"))), 0);
  EXPECT_EQ(Y().CellIndexWithOffsetOnValue(1, 0, 2, rtl::Variant()), 2);
  using V = rtl::Variant;
  EXPECT_EQ(Y().CellIndexWithValues(V::ArrayOf({V(std::string("north")), V(std::string("plum"))})),
            2);
  // The result is an index in the level that the path ends on. South is node 2 of level 0, while
  // the 2 above is a node of level 1. An empty path is the grand total, and a path longer than the
  // axis is deep finds nothing.
  EXPECT_EQ(Y().CellIndexWithValues(V::ArrayOf({V(std::string("south"))})), 2);
  EXPECT_EQ(Y().CellIndexWithValues(V::ArrayOf({V(std::string("west"))})), -1);
  EXPECT_EQ(Y().CellIndexWithValues(V::ArrayOf({})), 0);
  EXPECT_EQ(Y().CellIndexWithValues(V::ArrayOf({V(1), V(2), V(3)})), -1);
}

TEST_F(fcxAxisContainerTest, XmlRoundTrip) {
  TfcxAxisContainer& LX = *FSlice.XAxisContainer();
  ASSERT_EQ(LX.AddDimension(Field("year")), 0);
  FSlice.BeginUpdate();
  LX.SetGrandTotalPosition(fctp_After);
  LX.SetUseGrandTotalPositionFromMeasure(true);
  LX.SetDefaultTypeSort(md_tsa_ByTotalValue);
  LX.SetAxisType(at_Tree);
  // Given as Max, Sum but saved below as Sum, Max: the functions form a set, so the order of the
  // call is not kept.
  LX.SetAdditionalGrandTotalFunctions({af_Max, af_Sum});
  LX.SetAdditionalGrandTotalScriptFunction("GrandF");
  FSlice.EndUpdate();
  TrpXMLDocument LSaved;
  TrpXMLItem& LItem = LSaved.Root();
  LX.SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "xaxis_fields");
  EXPECT_EQ(LItem.GetProp("GrandTotalPosition"), "fctp_After");
  EXPECT_EQ(LItem.GetProp("AxisType"), "at_Tree");
  const TrpXMLItem* LTotals = LItem.FindChild("AdditionalGrandTotals");
  ASSERT_NE(LTotals, nullptr);
  ASSERT_EQ(LTotals->Count(), 2);
  EXPECT_EQ(LTotals->Items(0).GetProp("AgrFunc"), "af_Sum");
  EXPECT_EQ(LTotals->Items(1).GetProp("AgrFunc"), "af_Max");

  TfcxSliceTestCube LCube;
  TfcxSlice LOther;
  LOther.SetCube(&LCube.Cube());
  TfcxAxisContainer& LY = *LOther.YAxisContainer();
  // Set in advance so that the load has something to replace. Count must be gone afterwards, not
  // merged with Sum and Max.
  LY.SetAdditionalGrandTotalFunctions({af_Count});
  LOther.BeginUpdate();
  // Loads what an X axis saved into the Y axis of another slice, so the stored settings are not
  // tied to one of the two axes.
  LY.LoadFromXML(LItem);
  LOther.EndUpdate();
  EXPECT_EQ(LY.Fields().Count(), 1);
  EXPECT_EQ(LY.GrandTotalPosition(), fctp_After);
  EXPECT_TRUE(LY.UseGrandTotalPositionFromMeasure());
  EXPECT_EQ(LY.DefaultTypeSort(), md_tsa_ByTotalValue);
  EXPECT_EQ(LY.AxisType(), at_Tree);
  EXPECT_EQ(LY.AdditionalGrandTotalFunctions(), (TfcxSetAgrFunc{af_Sum, af_Max}));
  EXPECT_EQ(LY.CountGrandAdditionalTotalFunctions(), 2);
  EXPECT_EQ(LY.GetAdditionalTotalFunctionInLevel(-1, 1), af_Max);
  // The axis has two functions, so index 2 is past the end and gives af_None.
  EXPECT_EQ(LY.GetAdditionalTotalFunctionInLevel(-1, 2), af_None);
  EXPECT_EQ(LY.AdditionalGrandTotalScriptFunction(), "GrandF");
  TrpXMLDocument LAgain;
  LY.SaveToXML(LAgain.Root());
  // Takes the element's name out of the comparison, because the second save comes from a Y axis.
  LAgain.Root().SetName(LItem.Name());
  EXPECT_EQ(LAgain.SaveToString(), LSaved.SaveToString());
}

TEST_F(fcxAxisContainerTest, AnAxisReadWithoutAdditionalGrandTotalsHasNone) {
  TfcxAxisContainer& LX = *FSlice.XAxisContainer();
  FSlice.BeginUpdate();
  LX.SetAdditionalGrandTotalFunctions({af_Max});
  LX.SetAdditionalGrandTotalScriptFunction("GrandF");
  FSlice.EndUpdate();
  TrpXMLDocument LDocument;
  // An element with a name and nothing else. What it does not mention must be reset, not left at
  // the values set above.
  LDocument.Root().SetName("xaxis_fields");
  FSlice.BeginUpdate();
  LX.LoadFromXML(LDocument.Root());
  FSlice.EndUpdate();
  EXPECT_TRUE(LX.AdditionalGrandTotalFunctions().Empty());
  EXPECT_EQ(LX.AdditionalGrandTotalScriptFunction(), "");
}

TEST_F(fcxAxisContainerTest, MeasureLinesFollowTheMeasuresLevel) {
  ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "qty", "Qty", af_Sum), 0);
  ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(Field("price"), "price", "Price", af_Sum), 1);
  PlaceRegionProduct();
  struct TCase {
    int Position;
    // (cell, measure) of every visible position.
    std::vector<std::pair<int, int>> Lines;
    const char* MeasureCaptions;
  };
  // At level 2 the measures are innermost, so each cell's line is split into Qty and Price. At
  // level 1 they stand between region and product: north first lists its total, pear and plum for
  // Qty, then the same three for Price. Both arrangements give 12 lines.
  const TCase LCases[] = {
      {2,
       {{0, 0},
        {0, 1},
        {2, 0},
        {2, 1},
        {3, 0},
        {3, 1},
        {4, 0},
        {4, 1},
        {5, 0},
        {5, 1},
        {7, 0},
        {7, 1}},
       "Qty|Price|Qty|Price|Qty|Price|Qty|Price|Qty|Price|Qty|Price"},
      {1,
       {{0, 0},
        {0, 1},
        {2, 0},
        {2, 1},
        {3, 0},
        {4, 0},
        {5, 0},
        {3, 1},
        {4, 1},
        {5, 1},
        {7, 0},
        {7, 1}},
       "Qty|Price|Qty|Price|Qty|Qty|Qty|Price|Price|Price|Qty|Price"},
  };
  for (const TCase& C : LCases) {
    // The second round calls this while the measures are already on the axis, so it moves them
    // from level 2 to level 1.
    ASSERT_EQ(Y().InsertMeasuresField(C.Position), C.Position);
    EXPECT_EQ(Y().MeasuresLevel(), C.Position);
    // Two fields and the measures level.
    EXPECT_EQ(Y().RealLevelCount(), 3);
    EXPECT_TRUE(Y().GetLevelInfo(C.Position).IsMeasure);
    // The level shown third is the measures level in the first case, marked by -2, and product,
    // field level 1, in the second. The next line asks the opposite question: product is shown at
    // level 1 or 2, depending on whether the measures come after it or before.
    EXPECT_EQ(Y().GetLevelInfo(2).Level, C.Position == 2 ? -2 : 1);
    EXPECT_EQ(Y().GetLevelOfRegionField(1), C.Position == 2 ? 1 : 2);
    std::vector<std::pair<int, int>> LLines;
    for (int V = 0; V < Y().VisibleNodeCount(); ++V)
      LLines.emplace_back(Y().VisibleAxisNodes().GetIndex(V),
                          Y().VisibleAxisNodes().GetMeasureIndex(V));
    EXPECT_EQ(LLines, C.Lines) << C.Position;
    EXPECT_EQ(Captions(C.Position), C.MeasureCaptions) << C.Position;
    // The Price line of north/pear. In the lists above, (4, 1) is at position 7 in the first and 8
    // in the second.
    EXPECT_EQ(Y().VisibleAxisNodes().GetVisibleIndex(4, 1, -1), C.Position == 2 ? 7 : 8);
  }
}

TEST_F(fcxAxisContainerTest, TotalPositionsFromTheMeasuresApplyAtOnce) {
  TfcxMeasuresContainer& LMeasures = *FSlice.MeasuresContainer();
  FSlice.BeginUpdate();
  ASSERT_EQ(LMeasures.AddMeasure(Field("qty"), "qty", "Qty", af_Sum), 0);
  ASSERT_EQ(LMeasures.AddMeasure(Field("price"), "price", "Price", af_Sum), 1);
  ASSERT_EQ(Y().AddDimension(Field("region")), 0);
  // With the measures outermost, each one repeats the whole axis under it and so has a grand total
  // line of its own, which can be placed separately.
  ASSERT_EQ(Y().InsertMeasuresField(0), 0);
  LMeasures.GetMeasure(0)->SetDefaultTotalPosition(fctp_After);
  LMeasures.GetMeasure(1)->SetDefaultTotalPosition(fctp_Before);
  FSlice.EndUpdate();
  // Cells: 0 grand total, 1 east, 2 north, 3 south; each line once per measure.
  const std::vector<int> LBefore{0, 1, 2, 3, 0, 1, 2, 3};
  EXPECT_EQ(VisibleCells(), LBefore);
  Y().SetUseGrandTotalPositionFromMeasure(true);
  // Qty asks for its total after and Price for its total before, so the two grand totals meet in
  // the middle.
  EXPECT_EQ(VisibleCells(), (std::vector<int>{1, 2, 3, 0, 0, 1, 2, 3}));
  Y().SetUseGrandTotalPositionFromMeasure(false);
  EXPECT_EQ(VisibleCells(), LBefore);
}

TEST_F(fcxAxisContainerTest, LineSizesKeepTheDefaultAsZero) {
  PlaceRegionProduct();
  FSlice.SetDefaultRowHeight(20);
  TfcxSliceRecorder LRecorder(FSlice);
  const int LNorthPear = VisibleOfCell(4);
  EXPECT_EQ(Y().GetCellSize(LNorthPear), 20);
  Y().SetCellSize(LNorthPear, 35);
  EXPECT_EQ(Y().GetCellSize(LNorthPear), 35);
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_RowHeight));
  EXPECT_EQ(Y().GetCellSize(VisibleOfCell(5)), 20);
  // A position outside the axis gets the default size.
  EXPECT_EQ(Y().GetCellSize(-1), 20);
  // Node 1 of level 1 is north/pear. The size is stored with the source node it points to.
  const TfcxAxisTreeNode* LNode = Y().AxisTree().Node(1, 1);
  EXPECT_EQ(Y().SourceTree().LineSize(false, 1, LNode->SSelfNode, 0, -1), 35);
  Y().SetCellSize(LNorthPear, 20);
  // Setting a line to the default size stores 0, meaning that it has no size of its own.
  EXPECT_EQ(Y().SourceTree().LineSize(false, 1, LNode->SSelfNode, 0, -1), 0);
  LRecorder.Reset();
  Y().SetCellSize(LNorthPear, 20);
  EXPECT_TRUE(LRecorder.Alerts.empty());
  FSlice.SetRowsHeight(12);
  EXPECT_EQ(Y().GetCellSize(0), 12);
  // Setting the height of all rows reaches this line as well as the grand total.
  EXPECT_EQ(Y().GetCellSize(LNorthPear), 12);
  // A size beyond the supported range raises instead of being cut down to fit.
  EXPECT_THROW(Y().SetCellSize(LNorthPear, 40000), std::out_of_range);
  // Level sizes are the fields' heights on X and widths on Y.
  FSlice.SetDefaultColWidth(90);
  EXPECT_EQ(Y().GetLevelSize(1), 90);
  Y().SetLevelSize(1, 70);
  EXPECT_EQ(Y().Fields()[1]->Width(), 70);
  EXPECT_EQ(Y().GetLevelSize(1), 70);
}

TEST_F(fcxAxisContainerTest, CollapsingAFieldShowsOneLinePerNode) {
  PlaceRegionProduct();
  TfcxSliceRecorder LRecorder(FSlice);
  Field("region")->SetCollapsed(true);
  // The changes include the expanding of Y nodes, so collapsing a whole field is reported like
  // collapsing its nodes.
  EXPECT_TRUE(LRecorder.Changes().Contains(chs_ExpandYNode)) << ChangeNames(LRecorder.Changes());
  // Every region is now a single line, east and south included. The rule that drops the total of a
  // single child does not hide a collapsed node.
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 1, 3, 6}));
  EXPECT_EQ(Y().VisibleLevelCount(), 1);
  Field("region")->SetCollapsed(false);
  EXPECT_EQ(VisibleCells(), (std::vector<int>{0, 2, 3, 4, 5, 7}));
  EXPECT_EQ(Y().VisibleLevelCount(), 2);
}

TEST_F(fcxAxisContainerTest, ACollapsedNodeShowsWhileAnyLineBelowItWould) {
  PlaceRegionProduct();
  Field("region")->SetCollapsed(true);
  struct THide {
    int Level, Index;
    bool Total;
  };
  struct TCase {
    std::vector<THide> Hidden;
    std::vector<int> Cells;
  };
  // North is display node 1 of level 0; its pear and plum are nodes 1 and 2 of level 1.
  const TCase LCases[] = {
      {{}, {0, 1, 3, 6}},
      {{{1, 1, false}, {1, 2, false}}, {0, 1, 3, 6}},  // its total line would still show
      {{{0, 1, true}, {1, 1, false}}, {0, 1, 3, 6}},   // plum would still show
      {{{0, 1, true}, {1, 1, false}, {1, 2, false}}, {0, 1, 6}},
  };
  for (const TCase& C : LCases) {
    // The cases share one axis, so the hiding done by the one before has to be undone first.
    Y().ShowAllHidden();
    for (const THide& H : C.Hidden) Y().SetHidden(H.Level, H.Index, -1, H.Total, -1);
    EXPECT_EQ(VisibleCells(), C.Cells) << C.Hidden.size();
  }
}

// A cube whose axis of a, b and c has 8 x 40 x 60 leaves: large enough for the visible-node pass
// to walk subtrees on several workers.
TfcxMemTestCube& LargeAxisCube() {
  // Built on the first call and shared by all slices made from it, since filling 19,200 records
  // for each case would be wasted work.
  static TfcxMemTestCube LCube([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("a", rtl::ftInteger);
    AData.AddFieldDef("b", rtl::ftInteger);
    AData.AddFieldDef("c", rtl::ftInteger);
    AData.AddFieldDef("v", rtl::ftFloat);
    AData.CreateDataSet();
    // Each record is one leaf, with c running fastest. Record 2461, for example, has a = 1, b = 41
    // % 40 = 1 and c = 1.
    for (int R = 0; R < 8 * 40 * 60; ++R)
      AData.AppendRecord({int32_t(R / 2400), int32_t(R / 60 % 40), int32_t(R % 60), R * 0.5});
  });
  return LCube;
}

// Everything the pass leaves: the positions, the first positions and the map of every cell and
// measure, the visible levels and the state bytes it marks.
std::vector<int> FilledAxis(TfcxAxisContainer& AAxis) {
  const TfcxVisibleAxisNodes& V = AAxis.VisibleAxisNodes();
  // The line count comes first, and the test reads it back as element 0. Everything is flattened
  // into one list of numbers, so two runs can be compared in a single step.
  std::vector<int> LSeen{V.Count(), AAxis.VisibleLevelCount()};
  for (int P = 0; P < V.Count(); ++P)
    LSeen.insert(LSeen.end(), {V.GetIndex(P), V.GetMeasureIndex(P), V.GetAdditionalTotalIndex(P),
                               V.IsNodeLine(P)});
  for (int C = 0; C < AAxis.CellsCount(); ++C)
    for (int M = 0; M < 2; ++M)
      LSeen.insert(LSeen.end(), {V.FirstPositionOf(C, M), V.MeasureFirstPositionOf(C, M),
                                 V.GetVisibleIndex(C, M, -1), V.GetVisibleIndex(C, M, 0)});
  const TfcxAxisSourceTree& LSource = AAxis.SourceTree();
  // Starts at -1 to take in the grand total. Both measure indexes are read even when the axis has
  // no measures.
  for (int L = -1; L < LSource.LevelCount(); ++L)
    for (int N = 0; N < LSource.NodeCount(L); ++N)
      for (int M = 0; M < 2; ++M)
        for (TfcxNodeLine LLine : {TfcxNodeLine::Self, TfcxNodeLine::Total, TfcxNodeLine::Measure})
          LSeen.push_back(LSource.NodeState(LLine, L, N, M));
  return LSeen;
}

// The pass walks subtrees side by side on a large axis: collapsed, hidden and single-valued
// nodes, totals after, additional totals and measures on the axis list the same lines, first
// positions and marks on one worker and on several.
TEST(fcxAxisContainerWorkers, ALargeAxisFillsAlikeOnOneAndOnSeveralWorkers) {
  struct TCase {
    const char* Name;
    std::function<void(TfcxSlice&)> Arrange;
  };
  // The steps 7, 9, 11, 13 and 17 spread the changed nodes unevenly over the subtrees, so the
  // workers' shares differ. The 320 nodes are those of b under all a, and the 19200 are the
  // leaves. In the single-value case each third b node keeps just its first leaf.
  const TCase LCases[] = {
      {"plain", [](TfcxSlice&) {}},
      {"collapsed, hidden, totals after",
       [](TfcxSlice& S) {
         TfcxAxisContainer& Y = *S.YAxisContainer();
         for (int N = 0; N < 320; N += 7) Y.SetExpanded(1, N, -1, false);
         for (int N = 3; N < 320; N += 11) Y.SetHidden(1, N, -1, false, -1);
         for (int N = 5; N < 19200; N += 13) Y.SetHidden(2, N, -1, false, -1);
         Y.SetHidden(0, 2, -1, true, -1);
         Y.SetExpanded(0, 4, -1, false);
         Y.Fields()[1]->SetTotalPosition(fctp_After);
         Y.Fields()[0]->SetSortDirection(fcsd_Desc);
       }},
      {"single values and additional totals",
       [](TfcxSlice& S) {
         TfcxAxisContainer& Y = *S.YAxisContainer();
         for (int N = 0; N < 19200; ++N)
           if (N % 60 != 0 && N / 60 % 3 == 0) Y.SetHidden(2, N, -1, false, -1);
         S.SetHideTotalForSingleValue(true);
         Y.Fields()[0]->SetAdditionalTotalFunctions({af_Max});
       }},
      {"measures on the axis",
       [](TfcxSlice& S) {
         TfcxMeasuresContainer& LMeasures = *S.MeasuresContainer();
         LMeasures.AddMeasure(S.GetSliceFieldByName("v"), "sum", "Sum", af_Sum);
         LMeasures.AddMeasure(S.GetSliceFieldByName("v"), "max", "Max", af_Max);
         TfcxAxisContainer& Y = *S.YAxisContainer();
         Y.InsertMeasuresField(2);
         for (int N = 0; N < 320; N += 9) Y.SetExpanded(1, N, 1, false);
         // Leaves are at level 3 here and not 2, because the measures were inserted at level 2 in
         // front of them.
         for (int N = 1; N < 19200; N += 17) Y.SetHidden(3, N, 0, false, -1);
       }},
  };
  // The worker count is shared by the whole process, so it is remembered here and put back after
  // the two runs of each case.
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  for (const TCase& C : LCases) {
    std::vector<int> LFilled[2];
    for (int W = 0; W < 2; ++W) {
      TfcxWorkerTeam::SetWorkerCount(W == 0 ? 1 : 4);
      // A new slice for each run, so nothing computed with the other worker count can be reused.
      TfcxSlice LSlice;
      LSlice.SetCube(&LargeAxisCube().Cube());
      TfcxAxisContainer& Y = *LSlice.YAxisContainer();
      LSlice.BeginUpdate();
      for (const char* LName : {"a", "b", "c"}) Y.AddDimension(LSlice.GetSliceFieldByName(LName));
      LSlice.EndUpdate();
      ASSERT_EQ(Y.CellsCount(), 1 + 8 + 320 + 19200);
      // A separate bracket after the fields are placed: the arrangements address nodes by index,
      // so the tree has to exist already.
      LSlice.BeginUpdate();
      C.Arrange(LSlice);
      LSlice.EndUpdate();
      LFilled[W] = FilledAxis(Y);
    }
    TfcxWorkerTeam::SetWorkerCount(LWorkers);
    // Guards the comparison below, which would also hold if both runs had listed next to nothing.
    EXPECT_GT(LFilled[0][0], 1000) << C.Name;
    EXPECT_TRUE(LFilled[0] == LFilled[1]) << C.Name;
  }
}

// The axis tree of 128,000 last-level nodes, made by node ranges on workers side by side, equals
// the one thread's: every level's nodes and parents, every cell's level, index and parent, and
// the records' order, with whole branches at every level and single records filtered out.
TEST(fcxAxisContainerLarge, TreeOfManyNodesIsTheSameOnWorkersSideBySide) {
  static TfcxMemTestCube LCube([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("a", rtl::ftInteger);
    AData.AddFieldDef("b", rtl::ftInteger);
    AData.AddFieldDef("c", rtl::ftInteger);
    AData.CreateDataSet();
    // Makes 128,000 records, one per leaf: a changes after 16,000 records, b after 400, and c with
    // each one. The filter's arithmetic depends on these numbers.
    for (int R = 0; R < 8 * 40 * 400; ++R)
      AData.AppendRecord({int32_t(R / 16000), int32_t(R / 400 % 40), int32_t(R % 400)});
  });
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  std::vector<int> LTree[2];
  for (int W = 0; W < 2; ++W) {
    TfcxWorkerTeam::SetWorkerCount(W == 0 ? 1 : 7);
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    // Of the 128,000 records 7 * 39 * 320 = 87,360 pass, and the gaps fall at all three levels.
    LSlice.FilterManager()->AddFilter(std::make_unique<TDropManyFilter>(LSlice.FilterManager()));
    TfcxAxisContainer& Y = *LSlice.YAxisContainer();
    LSlice.BeginUpdate();
    for (const char* LName : {"a", "b", "c"}) Y.AddDimension(LSlice.GetSliceFieldByName(LName));
    LSlice.EndUpdate();
    std::vector<int>& LSeen = LTree[W];
    // For each level the node count is stored first and then a parent and a cell number per node.
    // The checks on single elements at the end depend on this layout.
    for (int L = -1; L < Y.LevelCount(); ++L) {
      LSeen.push_back(Y.LevelNodeCount(L));
      for (int N = 0; N < Y.LevelNodeCount(L); ++N)
        LSeen.insert(LSeen.end(), {Y.NodeParent(L, N), Y.GetCellOfNode(L, N)});
    }
    for (int C = 0; C < Y.CellsCount(); ++C)
      LSeen.insert(LSeen.end(), {Y.GetLevelOf(C), Y.GetIndexInLevel(C), Y.AxisTree().IndexOfParent(C)});
    const int LGood = Y.SourceTree().GoodRecordCount();
    // Coordinates exist for the records that passed the filter, so the copy stops at that count
    // and not at the cube's record count.
    LSeen.insert(LSeen.end(), Y.Coordinate(), Y.Coordinate() + LGood);
  }
  TfcxWorkerTeam::SetWorkerCount(LWorkers);
  // 7 of 8 values of a, 39 of 40 of b under each, 4 of 5 records of each.
  EXPECT_EQ(LTree[0][0], 1);
  // Level -1 takes elements 0 to 2: its count of 1, then the parent and cell of its one node.
  // Element 3 is therefore the node count of level 0, which is 7 without a = 3.
  EXPECT_EQ(LTree[0][3], 7);
  EXPECT_TRUE(LTree[0] == LTree[1]);
}

}  // namespace
