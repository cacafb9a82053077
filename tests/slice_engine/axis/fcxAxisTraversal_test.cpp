/*
 * Draws the row headers of small slices through TraverseAxis and compares the cells handed to the
 * callback, in order, with expected strings. The helpers turn each cell into text, collect cells
 * from a chosen start and check that a start in the middle agrees with the full run. The fixture
 * puts two dimensions on the row axis, and each test then changes axis type, totals, measures or
 * groups before traversing. The last test builds its own cube and slice for each case, since it
 * needs grouped values.
 */
#include "slice_engine/axis/fcxAxisTraversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

std::string Describe(const TfcxSliceDrawHeader& ACell) {
  const TfcxCellRect& R = ACell.TreeRect;
  return ACell.Text + "@" + std::to_string(R.Cell) + "+" + std::to_string(R.SizeCell) + "/" +
         std::to_string(R.Level) + "+" + std::to_string(R.SizeLevel);
}

// An empty result marks the first cell and suppresses its separator. This works even for a cell
// without text, because Describe adds at least the "@" and the numbers. No cells give an empty
// string.
std::string Join(const std::vector<TfcxSliceDrawHeader>& ACells) {
  std::string LText;
  for (const TfcxSliceDrawHeader& C : ACells) LText += (LText.empty() ? "" : "|") + Describe(C);
  return LText;
}

// The cells of a traversal of AAxis from AStart; AStopAfter cells at most.
std::vector<TfcxSliceDrawHeader> Traverse(TfcxAxisContainer& AAxis, int AStart,
                                          size_t AStopAfter = 1000) {
  // The levels run from 0 to the last real one, so a measures level on the axis is included. Cells
  // arrive in drawing order: in a standard axis a node's children come before the node itself, as
  // its span is complete only after them.
  std::vector<TfcxSliceDrawHeader> LCells;
  AAxis.TraverseAxis(0, AAxis.RealLevelCount() - 1, AStart,
                     [&](TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec) {
                       EXPECT_EQ(ASender, &AAxis);
                       LCells.push_back(ARec);
                       // Returning true ends the traversal. The cell is stored before the count is
                       // tested, so a limit of 1 yields exactly one cell, and the cell that
                       // reaches the limit is kept.
                       return LCells.size() >= AStopAfter;
                     });
  return LCells;
}

// From any position, every cell that starts there or later is the full traversal's, and a cell
// that began before keeps its place and span.
void ExpectEveryStartAgrees(TfcxAxisContainer& AAxis, const std::vector<TfcxSliceDrawHeader>& AFull) {
  // With the full list "pear@3, plum@4, north@2+3, apple@5, south@5" and P = 3, north began
  // earlier and is looked up in the full list by rectangle and text. The other four must match one
  // by one, in the same order.
  for (int P = 0; P < AAxis.VisibleNodeCount(); ++P) {
    std::vector<TfcxSliceDrawHeader> LExpected, LActual;
    for (const TfcxSliceDrawHeader& H : AFull)
      if (H.TreeRect.Cell >= P) LExpected.push_back(H);
    for (const TfcxSliceDrawHeader& H : Traverse(AAxis, P)) {
      if (H.TreeRect.Cell >= P) {
        LActual.push_back(H);
        continue;
      }
      bool LFound = false;
      for (const TfcxSliceDrawHeader& F : AFull)
        LFound = LFound || (F.TreeRect == H.TreeRect && F.Text == H.Text);
      EXPECT_TRUE(LFound) << Describe(H) << " from " << P;
    }
    // Equal sizes are a precondition of the indexing below. A mismatch leaves this helper only,
    // and the calling test goes on, as a fatal assertion returns from the function it stands in.
    // That is also why the helper returns void.
    ASSERT_EQ(LActual.size(), LExpected.size()) << P;
    for (size_t I = 0; I < LActual.size(); ++I) {
      EXPECT_EQ(Describe(LActual[I]), Describe(LExpected[I])) << P;
      EXPECT_EQ(LActual[I].ValueIndex, LExpected[I].ValueIndex) << P;
      EXPECT_EQ(LActual[I].CellProperties, LExpected[I].CellProperties) << P;
    }
  }
}

// Y holds region and product: east/pear, north/pear, north/plum, south/apple.
class fcxAxisTraversalTest : public ::testing::Test {
 protected:
  // The expected cells depend on this order: region becomes level 0 and product level 1. Both are
  // added within one update, and the returned indexes confirm the places.
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("region")), 0);
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("product")), 1);
    FSlice.EndUpdate();
  }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  std::vector<TfcxSliceDrawHeader> Traverse(int AStart, size_t AStopAfter = 1000) {
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function and takes no axis.
    return ::Traverse(Y(), AStart, AStopAfter);
  }

  // The slice is given a pointer to this cube. Members are destroyed in reverse order, so the cube
  // must stay declared before the slice to outlive it.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

// Hiding the total of a single value removes a line, not just a caption: east holds only pear, so
// it takes one line when the total is hidden and two (Total, pear) when it is not. Over the whole
// axis that makes 6 lines against 8.
TEST_F(fcxAxisTraversalTest, CellsAndSpansFollowTotalsSingleValuesAndAxisType) {
  struct TCase {
    TfcxTotalPosition Position;
    bool HideSingle;
    TfcxAxisType Type;
    const char* Cells;
  };
  const TCase LCases[] = {
      {fctp_Before, true, at_Standard,
       "Grand total@0+1/0+2|pear@1+1/1+1|east@1+1/0+1|Total@2+1/1+1|pear@3+1/1+1|plum@4+1/1+1|"
       "north@2+3/0+1|apple@5+1/1+1|south@5+1/0+1"},
      {fctp_Before, false, at_Standard,
       "Grand total@0+1/0+2|Total@1+1/1+1|pear@2+1/1+1|east@1+2/0+1|Total@3+1/1+1|pear@4+1/1+1|"
       "plum@5+1/1+1|north@3+3/0+1|Total@6+1/1+1|apple@7+1/1+1|south@6+2/0+1"},
      {fctp_After, true, at_Standard,
       "pear@0+1/1+1|east@0+1/0+1|pear@1+1/1+1|plum@2+1/1+1|Total@3+1/1+1|north@1+3/0+1|"
       "apple@4+1/1+1|south@4+1/0+1|Grand total@5+1/0+2"},
      {fctp_Hide, true, at_Standard,
       "pear@0+1/1+1|east@0+1/0+1|pear@1+1/1+1|plum@2+1/1+1|north@1+2/0+1|apple@3+1/1+1|"
       "south@3+1/0+1"},
      // A tree shows every total before its children, one cell a line, indented by level.
      {fctp_After, true, at_Tree,
       "Grand total@0+1/-1+1|east@1+1/0+1|pear@2+1/1+1|north@3+1/0+1|pear@4+1/1+1|"
       "plum@5+1/1+1|south@6+1/0+1|apple@7+1/1+1"},
      {fctp_Hide, false, at_Tree,
       "Grand total@0+1/-1+1|east@1+1/0+1|pear@2+1/1+1|north@3+1/0+1|pear@4+1/1+1|"
       "plum@5+1/1+1|south@6+1/0+1|apple@7+1/1+1"},
  };
  // The cases share one slice, so each sets all three properties and none depends on what the case
  // before it left behind.
  for (const TCase& C : LCases) {
    FSlice.BeginUpdate();
    Y().SetTotalPosition(C.Position);
    FSlice.SetHideTotalForSingleValue(C.HideSingle);
    Y().SetAxisType(C.Type);
    FSlice.EndUpdate();
    const std::vector<TfcxSliceDrawHeader> LFull = Traverse(0);
    EXPECT_EQ(Join(LFull), C.Cells) << C.Position << " " << C.HideSingle << " " << C.Type;
    ExpectEveryStartAgrees(Y(), LFull);
  }
}

TEST_F(fcxAxisTraversalTest, CellsCarryTheirKind) {
  // This gives the 11 cells of the second case in the test above, which the fixed indexes below
  // rely on.
  FSlice.SetHideTotalForSingleValue(false);
  const std::vector<TfcxSliceDrawHeader> LCells = Traverse(0);
  ASSERT_EQ(LCells.size(), 11u);
  // Grand total, east's total line, east/pear, east.
  EXPECT_EQ(LCells[0].CellProperties,
            (TfcxPropertiesOfCellAxis{pca_GrandTotal, pca_LastLevel, pca_Expanded}));
  EXPECT_EQ(LCells[0].ValueIndex, -2);
  // The grand total belongs to level -1, above the first dimension, although a standard axis draws
  // it from level 0 on.
  EXPECT_EQ(LCells[0].NodeLevel, -1);
  EXPECT_EQ(LCells[1].CellProperties, (TfcxPropertiesOfCellAxis{pca_LastLevel, pca_StartTotal}));
  // A total line carries the level of the node it sums up, here east at level 0, while its cell is
  // drawn one level further in ("Total@1+1/1+1").
  EXPECT_EQ(LCells[1].NodeLevel, 0);
  EXPECT_EQ(LCells[2].CellProperties, (TfcxPropertiesOfCellAxis{pca_Simple, pca_LastLevel}));
  EXPECT_EQ(LCells[2].ValueIndex, 1);  // pear among apple, pear, plum
  EXPECT_EQ(LCells[2].NodeLevel, 1);
  EXPECT_EQ(LCells[3].CellProperties, (TfcxPropertiesOfCellAxis{pca_Expanded}));
  EXPECT_EQ(LCells[3].ValueIndex, 0);
  EXPECT_EQ(LCells[3].Cell, 1);
  EXPECT_EQ(LCells[3].MeasureIndex, -1);
  // Sorting X by Y's grand total marks the grand-total cell.
  FSlice.XAxisContainer()->SetDefaultTypeSort(md_tsa_ByTotalValue);
  // The total comes first on this axis, so the first cell is the grand total and one cell is
  // enough.
  EXPECT_TRUE(Traverse(0, 1)[0].CellProperties.Contains(pca_Sort));
}

TEST_F(fcxAxisTraversalTest, AStopAnswerEndsTheTraversalAtOnce) {
  for (const TfcxAxisType LType : {at_Standard, at_Tree}) {
    Y().SetAxisType(LType);
    EXPECT_EQ(Traverse(0, 1).size(), 1u);
    EXPECT_EQ(Traverse(2, 1).size(), 1u);
  }
  // A start outside the list or levels out of order draw nothing.
  int LCalls = 0;
  // The comma operator counts the call and still answers false, so the traversal is never stopped
  // from here and every cell drawn would be counted.
  auto LCount = [&](TfcxAxisContainer*, const TfcxSliceDrawHeader&) { return ++LCalls, false; };
  // Positions are zero-based, so the node count itself is the first start past the end.
  Y().TraverseAxis(0, 1, Y().VisibleNodeCount(), LCount);
  Y().TraverseAxis(1, 0, 0, LCount);
  // The loop above left the axis as a tree. With two dimensions the levels of a standard axis are
  // 0 and 1, so 5 lies beyond them.
  Y().SetAxisType(at_Standard);
  Y().TraverseAxis(0, 5, 0, LCount);
  EXPECT_EQ(LCalls, 0);
}

// A window of positions: the cells inside it as the full traversal gives them, those that go on
// past the stop cut at it.
TEST_F(fcxAxisTraversalTest, AStopCellEndsTheOpenCellsThere) {
  FSlice.SetHideTotalForSingleValue(false);
  struct TCase {
    TfcxAxisType Type;
    int Start, Stop;
    const char* Cells;
  };
  const TCase LCases[] = {
      // north spans 3..5: cut to 3..4.
      {at_Standard, 2, 4, "pear@2+1/1+1|east@1+2/0+1|Total@3+1/1+1|pear@4+1/1+1|north@3+2/0+1"},
      {at_Standard, 0, 0, "Grand total@0+1/0+2"},
      {at_Tree, 3, 4, "north@3+1/0+1|pear@4+1/1+1"},
  };
  for (const TCase& C : LCases) {
    Y().SetAxisType(C.Type);
    std::vector<TfcxSliceDrawHeader> LCells;
    Y().TraverseAxis(0, Y().RealLevelCount() - 1, C.Start,
                     [&](TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
                       LCells.push_back(ARec);
                       return false;
                     },
                     C.Stop);
    EXPECT_EQ(Join(LCells), C.Cells) << C.Start << ".." << C.Stop;
  }
}

TEST_F(fcxAxisTraversalTest, AdditionalTotalLinesNameTheirFunction) {
  FSlice.BeginUpdate();
  Y().SetAxisType(at_Tree);
  // The function is set on region only, so each region gets one more line after its own, while the
  // grand total and the products get none.
  Y().Fields()[0]->SetAdditionalTotalFunctions({af_Count});
  FSlice.EndUpdate();
  const char* LExpected =
      "Grand total|east|east Count|pear|north|north Count|pear|plum|south|south Count|apple";
  std::string LTexts;
  for (const TfcxSliceDrawHeader& C : Traverse(0)) LTexts += (LTexts.empty() ? "" : "|") + C.Text;
  EXPECT_EQ(LTexts, LExpected);
  std::string LCaptions;
  for (int V = 0; V < Y().VisibleNodeCount(); ++V) {
    // The grand total's level is -1, which is raised to 0 to ask for its caption. A tree without
    // measures has one cell a line, so captions taken by position must give the same list as the
    // traversal.
    const int LLevel = std::max(Y().VisibleAxisNodes().GetLevelOf(V), 0);
    LCaptions += (V > 0 ? "|" : "") + Y().GetDimCaption(LLevel, V);
  }
  EXPECT_EQ(LCaptions, LExpected);
}

TEST_F(fcxAxisTraversalTest, MeasuresOnTheAxisGetCellsOfTheirOwn) {
  TfcxMeasuresContainer& LMeasures = *FSlice.MeasuresContainer();
  FSlice.BeginUpdate();
  ASSERT_EQ(LMeasures.AddMeasure(FSlice.GetSliceFieldByName("qty"), "qty", "Qty", af_Sum), 0);
  ASSERT_EQ(LMeasures.AddMeasure(FSlice.GetSliceFieldByName("price"), "price", "Price", af_Sum), 1);
  ASSERT_EQ(Y().InsertMeasuresField(2), 2);
  FSlice.EndUpdate();
  // Every line repeats for each measure; the measures level is the last header level.
  const std::vector<TfcxSliceDrawHeader> LCells = Traverse(0);
  ASSERT_GE(LCells.size(), 3u);
  EXPECT_EQ(Describe(LCells[0]), "Qty@0+1/2+1");
  EXPECT_EQ(LCells[0].MeasureIndex, 0);
  EXPECT_TRUE(LCells[0].CellProperties.Contains(pca_MeasureCell));
  EXPECT_EQ(Describe(LCells[1]), "Price@1+1/2+1");
  EXPECT_EQ(Describe(LCells[2]), "Grand total@0+2/0+2");
  int LMeasureCells = 0;
  for (const TfcxSliceDrawHeader& C : LCells)
    if (C.CellProperties.Contains(pca_MeasureCell)) ++LMeasureCells;
  // Visible positions already include the repetition by measure, so there is exactly one measure
  // cell for each.
  EXPECT_EQ(LMeasureCells, Y().VisibleNodeCount());
  // In a tree each measure line is a cell, and the node's cell spans them.
  Y().SetAxisType(at_Tree);
  // Three cells are the two measure lines of the grand total and then the total itself. They share
  // its level -1, as a tree has no separate level for measures.
  const std::vector<TfcxSliceDrawHeader> LTree = Traverse(0, 3);
  ASSERT_EQ(LTree.size(), 3u);
  EXPECT_EQ(Describe(LTree[0]), "Qty@0+1/-1+1");
  EXPECT_TRUE(LTree[0].CellProperties.Contains(pca_TreeMeasureCell));
  EXPECT_EQ(Describe(LTree[2]), "Grand total@0+2/-1+1");
  EXPECT_FALSE(LTree[2].CellProperties.Contains(pca_TreeCellWithMeasure));
  // East's measure lines, then east spanning them: an expanded node is marked.
  const std::vector<TfcxSliceDrawHeader> LEast = Traverse(2, 3);
  ASSERT_EQ(LEast.size(), 3u);
  EXPECT_EQ(Describe(LEast[2]), "east@2+2/0+1");
  EXPECT_EQ(LEast[2].CellProperties,
            (TfcxPropertiesOfCellAxis{pca_Expanded, pca_TreeCellWithMeasure}));
}

// Region grouped N = {north} and S = {south}, east in no group; N is open, so the sub-group level
// is shown. S and east have no member lines: each has one empty sub-group node, which has no cell
// of its own, so their cells span the group and the sub-group level (to the last level when they
// are collapsed). Product may follow below, the measures (one) above or below.
TEST(fcxAxisTraversalGroups, APlainValueAndAClosedGroupSpanTheGroupAndSubGroupLevels) {
  struct TCase {
    bool Product;
    int MeasuresAt;  // -1: not on the axis
    TfcxAxisType Type;
    bool Collapse;  // S and east collapsed
    const char* Cells;
  };
  // The level span shows the rule. With product below, an open S is "S@5+2/0+2": two lines, and
  // levels 0 and 1, leaving level 2 to product. Collapsed it is "S@5+1/0+3", one line through the
  // last level. Measures at 0 shift all levels by one and add a Qty cell over all five lines,
  // delivered last.
  const TCase LCases[] = {
      {false, -1, at_Standard, false,
       "Grand total@0+1/0+2|Total@1+1/1+1|north@2+1/1+1|N@1+2/0+1|S@3+1/0+2|east@4+1/0+2"},
      {false, -1, at_Tree, false,
       "Grand total@0+1/-1+1|N@1+1/0+1|north@2+1/1+1|S@3+1/0+1|east@4+1/0+1"},
      {false, -1, at_Standard, true,
       "Grand total@0+1/0+2|Total@1+1/1+1|north@2+1/1+1|N@1+2/0+1|S@3+1/0+2|east@4+1/0+2"},
      {true, -1, at_Standard, false,
       "Grand total@0+1/0+3|Total@1+1/1+2|Total@2+1/2+1|pear@3+1/2+1|plum@4+1/2+1|"
       "north@2+3/1+1|N@1+4/0+1|Total@5+1/2+1|apple@6+1/2+1|S@5+2/0+2|Total@7+1/2+1|"
       "pear@8+1/2+1|east@7+2/0+2"},
      {true, -1, at_Tree, false,
       "Grand total@0+1/-1+1|N@1+1/0+1|north@2+1/1+1|pear@3+1/2+1|plum@4+1/2+1|S@5+1/0+1|"
       "apple@6+1/2+1|east@7+1/0+1|pear@8+1/2+1"},
      {true, -1, at_Standard, true,
       "Grand total@0+1/0+3|Total@1+1/1+2|Total@2+1/2+1|pear@3+1/2+1|plum@4+1/2+1|"
       "north@2+3/1+1|N@1+4/0+1|S@5+1/0+3|east@6+1/0+3"},
      {true, -1, at_Tree, true,
       "Grand total@0+1/-1+1|N@1+1/0+1|north@2+1/1+1|pear@3+1/2+1|plum@4+1/2+1|S@5+1/0+1|"
       "east@6+1/0+1"},
      {false, 0, at_Standard, false,
       "Grand total@0+1/1+2|Total@1+1/2+1|north@2+1/2+1|N@1+2/1+1|S@3+1/1+2|east@4+1/1+2|"
       "Qty@0+5/0+1"},
      {false, 0, at_Tree, false,
       "Qty@0+1/-1+1|Grand total@0+1/-1+1|Qty@1+1/0+1|N@1+1/0+1|Qty@2+1/1+1|north@2+1/1+1|"
       "Qty@3+1/0+1|S@3+1/0+1|Qty@4+1/0+1|east@4+1/0+1"},
      {false, 1, at_Standard, false,
       "Qty@0+1/2+1|Grand total@0+1/0+2|Qty@1+1/2+1|Total@1+1/1+1|Qty@2+1/2+1|north@2+1/1+1|"
       "N@1+2/0+1|Qty@3+1/2+1|S@3+1/0+2|Qty@4+1/2+1|east@4+1/0+2"},
  };
  for (const TCase& C : LCases) {
    SCOPED_TRACE(std::to_string(C.Product) + " " + std::to_string(C.MeasuresAt) + " " +
                 std::to_string(C.Type) + " " + std::to_string(C.Collapse));
    // A fresh cube and slice for each case keep groups and expanded states from carrying over. The
    // cube is declared first so that it outlives the slice pointing to it.
    TfcxSliceTestCube LCube;
    LCube.Group(0, "N", {"north"});
    LCube.Group(0, "S", {"south"});
    TfcxSlice LSlice;
    LSlice.SetCube(&LCube.Cube());
    TfcxAxisContainer& Y = *LSlice.YAxisContainer();
    LSlice.BeginUpdate();
    ASSERT_EQ(Y.AddDimension(LSlice.GetSliceFieldByName("region")), 0);
    if (C.Product) {
      ASSERT_EQ(Y.AddDimension(LSlice.GetSliceFieldByName("product")), 1);
    }
    if (C.MeasuresAt >= 0) {
      ASSERT_EQ(LSlice.MeasuresContainer()->AddMeasure(LSlice.GetSliceFieldByName("qty"), "qty",
                                                        "Qty", af_Sum),
                0);
      ASSERT_GE(Y.InsertMeasuresField(C.MeasuresAt), 0);
    }
    LSlice.SetHideTotalForSingleValue(false);
    Y.SetAxisType(C.Type);
    LSlice.EndUpdate();
    const int LLevel = Y.GetLevelOfRegionField(0);
    // Group 0 is N. Opening it is what brings the sub-group level into view.
    Y.SetExpandedGroup(LLevel, 0, -1, true);
    // The tree's level 1 is the sub-group level in every case, even with the measures on top,
    // where the cells of that level are drawn at level 2.
    ASSERT_TRUE(Y.AxisTree().Level(1)->LevelType == fcATLT_SubGroup);
    if (C.Collapse) {
      // The top nodes stand in the order N, S, east, so 1 and 2 are the closed group and the plain
      // value, and N stays open.
      for (const int LNode : {1, 2}) Y.SetExpanded(LLevel, LNode, -1, false);
    }
    const std::vector<TfcxSliceDrawHeader> LFull = Traverse(Y, 0);
    EXPECT_EQ(Join(LFull), C.Cells);
    ExpectEveryStartAgrees(Y, LFull);
    // The node cells of S and east: their kind, and no header cell without a caption.
    for (const TfcxSliceDrawHeader& H : LFull) {
      EXPECT_FALSE(H.Text.empty()) << Describe(H);
      // Leaves only the node cells of S and east. Measure cells have to be excluded by kind, since
      // in a tree they sit on the same line and level as their node.
      if (H.NodeLevel != 0 || H.CellProperties.Contains(pca_MeasureCell) ||
          H.CellProperties.Contains(pca_TreeMeasureCell) || H.TotalIndex >= 0 ||
          (H.Text != "S" && H.Text != "east"))
        continue;
      const bool LEast = H.Text == "east";
      EXPECT_EQ(H.ValueIndex, LEast ? 0 : 1) << Describe(H);  // east's value, S's group
      EXPECT_TRUE(H.CellProperties.Contains(LEast ? pca_GSingle : pca_GCollapsed)) << Describe(H);
      // Group state and node state are independent: S is a closed group in each case, yet its node
      // counts as expanded until it is collapsed. Without product both states give the same
      // rectangles, so these flags alone tell them apart.
      EXPECT_EQ(H.CellProperties.Contains(pca_Expanded), !C.Collapse) << Describe(H);
      EXPECT_EQ(H.CellProperties.Contains(pca_Collapsed), C.Collapse) << Describe(H);
      // Reaching the last level is not enough for this mark. In the first case S spans levels 0
      // and 1, the whole depth, but is not marked because its empty sub-group node lies below it.
      EXPECT_EQ(H.CellProperties.Contains(pca_LastLevel), C.Collapse) << Describe(H);
      EXPECT_FALSE(H.CellProperties.Contains(pca_GExpanded)) << Describe(H);
    }
  }
}

}  // namespace
