#include "slice_engine/axis/fcxAxisTraversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

std::string Describe(const TfcxSliceDrawHeader& ACell) {
  const TfcxCellRect& R = ACell.TreeRect;
  return ACell.Text + "@" + std::to_string(R.Cell) + "+" + std::to_string(R.SizeCell) + "/" +
         std::to_string(R.Level) + "+" + std::to_string(R.SizeLevel);
}

std::string Join(const std::vector<TfcxSliceDrawHeader>& ACells) {
  std::string LText;
  for (const TfcxSliceDrawHeader& C : ACells) LText += (LText.empty() ? "" : "|") + Describe(C);
  return LText;
}

// Y holds region and product: east/pear, north/pear, north/plum, south/apple.
class fcxAxisTraversalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.BeginUpdate();
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("region")), 0);
    ASSERT_EQ(Y().AddDimension(FSlice.GetSliceFieldByName("product")), 1);
    FSlice.EndUpdate();
  }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }
  // The cells of a traversal from AStart; AStopAfter cells at most.
  std::vector<TfcxSliceDrawHeader> Traverse(int AStart, size_t AStopAfter = 1000) {
    std::vector<TfcxSliceDrawHeader> LCells;
    Y().TraverseAxis(0, Y().RealLevelCount() - 1, AStart,
                     [&](TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec) {
                       EXPECT_EQ(ASender, &Y());
                       LCells.push_back(ARec);
                       return LCells.size() >= AStopAfter;
                     });
    return LCells;
  }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};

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
  for (const TCase& C : LCases) {
    FSlice.BeginUpdate();
    Y().SetTotalPosition(C.Position);
    FSlice.SetHideTotalForSingleValue(C.HideSingle);
    Y().SetAxisType(C.Type);
    FSlice.EndUpdate();
    const std::vector<TfcxSliceDrawHeader> LFull = Traverse(0);
    EXPECT_EQ(Join(LFull), C.Cells) << C.Position << " " << C.HideSingle << " " << C.Type;
    // From any position, every cell that starts there or later is the full traversal's.
    for (int P = 0; P < Y().VisibleNodeCount(); ++P) {
      std::vector<TfcxSliceDrawHeader> LExpected, LActual;
      for (const TfcxSliceDrawHeader& H : LFull)
        if (H.TreeRect.Cell >= P) LExpected.push_back(H);
      for (const TfcxSliceDrawHeader& H : Traverse(P)) {
        if (H.TreeRect.Cell >= P) {
          LActual.push_back(H);
          continue;
        }
        // A cell that began before P keeps its place and span.
        bool LFound = false;
        for (const TfcxSliceDrawHeader& F : LFull)
          LFound = LFound || (F.TreeRect == H.TreeRect && F.Text == H.Text);
        EXPECT_TRUE(LFound) << Describe(H) << " from " << P;
      }
      ASSERT_EQ(LActual.size(), LExpected.size()) << P;
      for (size_t I = 0; I < LActual.size(); ++I) {
        EXPECT_EQ(Describe(LActual[I]), Describe(LExpected[I])) << P;
        EXPECT_EQ(LActual[I].ValueIndex, LExpected[I].ValueIndex) << P;
        EXPECT_EQ(LActual[I].CellProperties, LExpected[I].CellProperties) << P;
      }
    }
  }
}

TEST_F(fcxAxisTraversalTest, CellsCarryTheirKind) {
  FSlice.SetHideTotalForSingleValue(false);
  const std::vector<TfcxSliceDrawHeader> LCells = Traverse(0);
  ASSERT_EQ(LCells.size(), 11u);
  // Grand total, east's total line, east/pear, east.
  EXPECT_EQ(LCells[0].CellProperties,
            (TfcxPropertiesOfCellAxis{pca_GrandTotal, pca_LastLevel, pca_Expanded}));
  EXPECT_EQ(LCells[0].ValueIndex, -2);
  EXPECT_EQ(LCells[0].NodeLevel, -1);
  EXPECT_EQ(LCells[1].CellProperties, (TfcxPropertiesOfCellAxis{pca_LastLevel, pca_StartTotal}));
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
  auto LCount = [&](TfcxAxisContainer*, const TfcxSliceDrawHeader&) { return ++LCalls, false; };
  Y().TraverseAxis(0, 1, Y().VisibleNodeCount(), LCount);
  Y().TraverseAxis(1, 0, 0, LCount);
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
  Y().Fields()[0]->SetAdditionalTotalFunctions({af_Count});
  FSlice.EndUpdate();
  const char* LExpected =
      "Grand total|east|east Count|pear|north|north Count|pear|plum|south|south Count|apple";
  std::string LTexts;
  for (const TfcxSliceDrawHeader& C : Traverse(0)) LTexts += (LTexts.empty() ? "" : "|") + C.Text;
  EXPECT_EQ(LTexts, LExpected);
  std::string LCaptions;
  for (int V = 0; V < Y().VisibleNodeCount(); ++V) {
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
  EXPECT_EQ(LMeasureCells, Y().VisibleNodeCount());
  // In a tree each measure line is a cell, and the node's cell spans them.
  Y().SetAxisType(at_Tree);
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

}  // namespace
