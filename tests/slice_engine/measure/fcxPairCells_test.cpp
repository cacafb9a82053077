/*
 * Checks that a pair's cells can be found in three ways that agree: by node numbers, by a record's
 * slot and by walking them. One parameterized test runs the same checks over each storage layout,
 * using a small hand-made shape whose reachable combinations are known. The other tests follow
 * averaged cells through a move and a restructuring, and pin the calls that must throw. The arena
 * is declared before the cells in each test, so it outlives them.
 */
#include "slice_engine/measure/fcxPairCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "slice_engine/kernel/fcxCellArena.h"

namespace {

using TNodes = std::pair<int, int>;

// Base level 0 has 2 nodes; second level 1 has 10. At the deepest pair base node 0 meets 5 of
// the 10 second nodes (dense), base node 1 meets 4 (sparse).
struct TShape {
  // The last two vectors are read side by side, one position per combination: position 2 gives (0,
  // 4) and position 5 gives (1, 1). Second node 9 appears in neither half, so no record reaches
  // it.
  TShape() {
    Pairs.Build(TfcxAxisShape::FromParents({{0, 0}}),
                TfcxAxisShape::FromParents({{0, 0}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}}),
                std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1},
                std::vector<int32_t>{0, 2, 4, 6, 8, 1, 3, 5, 7});
    Pair = Pairs.PairIndex(0, 1);
  }
  TfcxLevelPairs Pairs;
  int Pair = -1;
};

// Listed in slot order, base node first and then second node, because the walk's result is
// compared with this list including its order.
const std::vector<TNodes> kReached = {{0, 0}, {0, 2}, {0, 4}, {0, 6}, {0, 8},
                                      {1, 1}, {1, 3}, {1, 5}, {1, 7}};

// All 2 * 10 = 20 combinations, base by base, which is the order the AllCells walk must follow.
std::vector<TNodes> EveryCombination() {
  std::vector<TNodes> LAll;
  for (int B = 0; B < 2; ++B)
    for (int S = 0; S < 10; ++S) LAll.push_back({B, S});
  return LAll;
}

// A fold block's storage has no cells yet: its user makes them, as the typed fold does.
void MakeCells(TfcxCell* ABlock, int ACount) {
  // Placement new constructs each cell in storage that already exists; reading a cell before this
  // would touch an object whose lifetime has not begun.
  for (int S = 0; S < ACount; ++S) ::new (ABlock + S) TfcxCell();
}

struct TLayoutCase {
  const char* Name;
  TfcxPairCellsLayout Made;
  // Whether the test calls StartFold after construction. That call is what turns a Deferred object
  // into a FoldBlock one, so Made and Layout differ in that case alone.
  bool StartFold;
  TfcxPairCellsLayout Layout;
  // The cells the walk visits, in order; exactly these are found by Cell.
  std::vector<TNodes> Cells;
};

class fcxPairCellsLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(fcxPairCellsLayoutTest, LookupsAndTheWalkAgree) {
  const TLayoutCase& C = GetParam();
  TShape LShape;
  TfcxCellArena LArena;
  TfcxPairCells LCells(LShape.Pairs, LShape.Pair, C.Made, af_Sum,
                       fcxMeasureProcessorClass(af_Sum, false), LArena, nullptr);
  if (C.StartFold) {
    TfcxCell* LBlock = LCells.StartFold();
    ASSERT_NE(LBlock, nullptr);
    // The block holds one cell per slot of the pair, so the slot count, here 9, is the number to
    // construct.
    MakeCells(LBlock, LShape.Pairs.SlotCount(LShape.Pair));
  }
  EXPECT_EQ(LCells.Layout(), C.Layout);

  std::vector<TNodes> LVisited;
  std::vector<const TfcxCell*> LSeen;
  LCells.ForEachCell([&](int ABase, int ASecond, TfcxCell* ACell) {
    LVisited.push_back({ABase, ASecond});
    LSeen.push_back(ACell);
  });
  // For the Deferred case both sides are empty: no cells exist, so the walk must not call back at
  // all.
  EXPECT_EQ(LVisited, C.Cells);
  for (size_t K = 0; K < LVisited.size(); ++K)
    EXPECT_EQ(LCells.Cell(LVisited[K].first, LVisited[K].second), LSeen[K]);
  // Every other combination of the pair's nodes misses, and so do nodes outside the levels.
  for (const TNodes& LNodes : EveryCombination())
    if (std::find(C.Cells.begin(), C.Cells.end(), LNodes) == C.Cells.end()) {
      // How much this loop checks depends on the layout: 11 misses for slot storage, none for
      // AllCells and all 20 for Deferred.
      EXPECT_EQ(LCells.Cell(LNodes.first, LNodes.second), nullptr)
          << LNodes.first << "," << LNodes.second;
    }
  for (const TNodes& LOutside : std::vector<TNodes>{{-1, 0}, {2, 0}, {0, -1}, {0, 10}, {1, 10}})
    EXPECT_EQ(LCells.Cell(LOutside.first, LOutside.second), nullptr);
  // A record's slot leads to the cell of its nodes.
  for (const TNodes& LNodes : kReached)
    EXPECT_EQ(LCells.CellOfSlot(LShape.Pairs.Slot(LShape.Pair, LNodes.first, LNodes.second)),
              LCells.Cell(LNodes.first, LNodes.second));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, fcxPairCellsLayoutTest,
    ::testing::Values(
        TLayoutCase{"SlotCells", TfcxPairCellsLayout::SlotCells, false,
                    TfcxPairCellsLayout::SlotCells, kReached},
        TLayoutCase{"AllCells", TfcxPairCellsLayout::AllCells, false, TfcxPairCellsLayout::AllCells,
                    EveryCombination()},
        TLayoutCase{"FoldBlock", TfcxPairCellsLayout::Deferred, true,
                    TfcxPairCellsLayout::FoldBlock, kReached},
        TLayoutCase{
            "Deferred", TfcxPairCellsLayout::Deferred, false, TfcxPairCellsLayout::Deferred, {}}),
    [](const ::testing::TestParamInfo<TLayoutCase>& AInfo) { return AInfo.param.Name; });

TEST(fcxPairCells, ProcessorCellsBecomePlainValuesAndKeepTheirPlaceInTheWalk) {
  TShape LShape;
  TfcxCellArena LArena;
  TfcxPairCells LCells(LShape.Pairs, LShape.Pair, TfcxPairCellsLayout::AllCells, af_Avg,
                       fcxMeasureProcessorClass(af_Avg, false), LArena, nullptr);
  // Base node 1 meets no record at second node 2, so this cell exists only because AllCells stores
  // unreached combinations too.
  LCells.Processor()->AddValue(LCells.Cell(1, 2), rtl::Variant(int32_t{3}), nullptr, -1, 2);
  LCells.Processor()->AddValue(LCells.Cell(1, 2), rtl::Variant(int32_t{4}), nullptr, -1, 2);
  TfcxPairCells LMoved(std::move(LCells));
  // Until here the cell holds the averaging processor's own state. Afterwards Value itself carries
  // the result, (3 + 4) / 2 = 3.5, and the plain processor serves the cells.
  LMoved.Restructure(LArena);
  EXPECT_EQ(LMoved.Processor(), &TfcxMeasureProcessor::Instance());
  EXPECT_DOUBLE_EQ(LMoved.Cell(1, 2)->Value.AsDouble(), 3.5);
  EXPECT_EQ(LMoved.CellOfSlot(LShape.Pairs.Slot(LShape.Pair, 1, 3)), LMoved.Cell(1, 3));
  // The moved-from object must answer lookups with null and not with pointers into cells it has
  // handed over.
  EXPECT_EQ(LCells.Cell(1, 2), nullptr);
}

TEST(fcxPairCells, MisuseRaises) {
  TShape LShape;
  TfcxCellArena LArena;
  const TfcxMeasureProcessorClass LSum = fcxMeasureProcessorClass(af_Sum, false);
  // FoldBlock is reached only through StartFold on a Deferred object, so asking the constructor
  // for it is refused.
  EXPECT_THROW(TfcxPairCells(LShape.Pairs, LShape.Pair, TfcxPairCellsLayout::FoldBlock, af_Sum,
                             LSum, LArena, nullptr),
               std::invalid_argument);
  // PairCount is one past the last valid pair index, the smallest index that is too large.
  EXPECT_THROW(TfcxPairCells(LShape.Pairs, LShape.Pairs.PairCount(), TfcxPairCellsLayout::SlotCells,
                             af_Sum, LSum, LArena, nullptr),
               std::invalid_argument);
  TfcxPairCells LCells(LShape.Pairs, LShape.Pair, TfcxPairCellsLayout::Deferred, af_Sum, LSum,
                       LArena, nullptr);
  MakeCells(LCells.StartFold(), LShape.Pairs.SlotCount(LShape.Pair));
  // The first call already left the Deferred state, and a second block would orphan the cells just
  // made.
  EXPECT_THROW(LCells.StartFold(), std::logic_error);
  EXPECT_THROW(TfcxPairCells().StartFold(), std::logic_error);
}

}  // namespace
