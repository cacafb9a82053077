#include "slice_engine/kernel/fcxLevelPairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"

namespace {

// Base level 0 has nodes 0 and 1; second level 0 has 2 nodes, level 1 has 10 (0..4 under node
// 0, 5..9 under node 1).
struct TFixture {
  TfcxAxisShape Base = TfcxAxisShape::FromParents({{0, 0}});
  TfcxAxisShape Second = TfcxAxisShape::FromParents({{0, 0}, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}});
};

TEST(fcxLevelPairs, HalfTheSecondLevelPresentIsDense) {
  TFixture F;
  // Base node 0 meets 5 of the 10 second nodes, base node 1 meets 4 (one of them twice).
  const std::vector<int32_t> LBase = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  const std::vector<int32_t> LSecond = {0, 2, 4, 6, 8, 1, 3, 3, 5, 7};
  TfcxLevelPairs LPairs;
  LPairs.Build(F.Base, F.Second, LBase, LSecond);
  const int LDeepest = LPairs.PairIndex(0, 1);
  ASSERT_GE(LDeepest, 0);
  EXPECT_TRUE(LPairs.NodeIsDense(LDeepest, 0));
  EXPECT_EQ(LPairs.NodeCellCount(LDeepest, 0), 10);
  EXPECT_EQ(LPairs.NodePresentCount(LDeepest, 0), 5);
  EXPECT_FALSE(LPairs.NodeIsDense(LDeepest, 1));
  EXPECT_EQ(LPairs.NodeCellCount(LDeepest, 1), 4);
  EXPECT_EQ(std::vector<int32_t>(LPairs.IndexList(LDeepest, 1).begin(),
                                 LPairs.IndexList(LDeepest, 1).end()),
            (std::vector<int32_t>{1, 3, 5, 7}));
  // Dense slots exist for absent cells too; sparse ones only for present second nodes.
  EXPECT_EQ(LPairs.Slot(LDeepest, 0, 3), 3);
  EXPECT_FALSE(LPairs.SlotPresent(LDeepest, 3));
  EXPECT_EQ(LPairs.Slot(LDeepest, 1, 3), 11);
  EXPECT_EQ(LPairs.Slot(LDeepest, 1, 2), -1);
  EXPECT_EQ(LPairs.Slot(LDeepest, 2, 0), -1);
  EXPECT_EQ(LPairs.DetailCount(LDeepest, 11), 2);
  EXPECT_EQ(LPairs.BaseOfSlot(LDeepest, 11), 1);
  // The grand-total pair is dense, and so is every pair whose second level has one node.
  const int LGrand = LPairs.PairIndex(-1, -1);
  EXPECT_TRUE(LPairs.NodeIsDense(LGrand, 0));
  EXPECT_EQ(LPairs.DetailCount(LGrand, 0), 10);
  // Pair (0, 0): base node 1 meets second nodes 0 and 1 of 2: dense.
  const int LMiddle = LPairs.PairIndex(0, 0);
  EXPECT_TRUE(LPairs.NodeIsDense(LMiddle, 1));
  EXPECT_EQ(LPairs.DetailCount(LMiddle, LPairs.Slot(LMiddle, 1, 0)), 3);
  EXPECT_EQ(LPairs.DetailCount(LMiddle, LPairs.Slot(LMiddle, 1, 1)), 2);
  // Records start, within their base node's list, cell after cell.
  EXPECT_EQ(LPairs.DetailStart(LDeepest, LPairs.Slot(LDeepest, 1, 5)), 3);
  EXPECT_EQ(LPairs.DetailStart(LMiddle, LPairs.Slot(LMiddle, 1, 1)), 3);
}

TEST(fcxLevelPairs, EveryPairSeesEachRecordInTheCellOfItsAncestors) {
  TFixture F;
  const std::vector<int32_t> LBase = {1, 0, 1, 1, 0, 0};
  const std::vector<int32_t> LSecond = {9, 0, 4, 9, 5, 0};
  TfcxLevelPairs LPairs;
  LPairs.Build(F.Base, F.Second, LBase, LSecond);
  std::vector<std::vector<int32_t>> LSlots;
  LPairs.SlotsOfRecords(LBase.data(), LSecond.data(), static_cast<int>(LBase.size()), LSlots);
  ASSERT_EQ(LPairs.PairOrder().size(), 6u);
  EXPECT_EQ(LPairs.PairOrder().front(), LPairs.PairIndex(0, 1));
  for (const int APair : LPairs.PairOrder()) {
    const std::vector<int32_t>& ASlots = LSlots[APair];
    const int LBaseLevel = LPairs.BaseLevelOfPair(APair);
    const int LSecondLevel = LPairs.SecondLevelOfPair(APair);
    for (size_t P = 0; P < LBase.size(); ++P) {
      const int LBaseNode = LBaseLevel == 0 ? LBase[P] : 0;
      int LSecondNode = LSecond[P];
      for (int L = 1; L > LSecondLevel; --L) LSecondNode = F.Second.Parent(L, LSecondNode);
      ASSERT_EQ(ASlots[P], LPairs.Slot(APair, LBaseNode, LSecondNode))
          << "pair " << LBaseLevel << "," << LSecondLevel << " record " << P;
      EXPECT_TRUE(LPairs.SlotPresent(APair, ASlots[P]));
    }
  }
  EXPECT_EQ(LPairs.DeepestSlot(1, 8), -1);
}

// Two levels of ACount nodes at the last level under AParents nodes at the first.
TfcxAxisShape TwoLevels(int AParents, int ACount) {
  std::vector<int32_t> LLast(ACount);
  for (int N = 0; N < ACount; ++N) LLast[N] = N % AParents;
  return TfcxAxisShape::FromParents({std::vector<int32_t>(AParents, 0), LLast});
}

// Enough records for the build to take them in ranges side by side: the node combinations
// counted (few of them, some nodes sparse), the presence bits (more nodes, set per range; yet
// more, set by the owners of base-node ranges) or keys (many), the pairs derived by base-node
// ranges and, onto the three first-level nodes, by second-node ranges, the record counts and
// every record's slot come out as on one worker.
TEST(fcxLevelPairs, RecordRangesSideBySideBuildTheOneWorkerShape) {
  struct TCase {
    int BaseNodes;
    int SecondNodes;
  };
  constexpr int kRecords = 900000;
  const int LBefore = TfcxWorkerTeam::WorkerCount();
  for (const TCase& C :
       {TCase{30, 400}, TCase{4000, 4000}, TCase{60, 20000}, TCase{1000, 20000},
        TCase{2000, 40000}}) {
    std::mt19937 LRandom(11);
    std::vector<int32_t> LBase(kRecords), LSecond(kRecords);
    for (int R = 0; R < kRecords; ++R) {
      LBase[R] = static_cast<int32_t>(LRandom() % C.BaseNodes);
      // Skewed: some base nodes meet most second nodes, others few.
      LSecond[R] = static_cast<int32_t>(LRandom() % (LBase[R] % 3 == 0 ? C.SecondNodes : 7));
    }
    std::vector<std::vector<int32_t>> LShapes;
    for (const int LWorkers : {1, 3, 4, 7}) {
      TfcxWorkerTeam::SetWorkerCount(LWorkers);
      TfcxLevelPairs LPairs;
      LPairs.Build(TwoLevels(3, C.BaseNodes), TwoLevels(10, C.SecondNodes), LBase, LSecond);
      std::vector<int32_t> LShape(LPairs.RecordSlots(), LPairs.RecordSlots() + kRecords);
      const int LDeepest = LPairs.PairOrder().front();
      for (int R = 0; R < kRecords; ++R)
        ASSERT_EQ(LShape[R], LPairs.Slot(LDeepest, LBase[R], LSecond[R])) << "record " << R;
      for (int P = 0; P < LPairs.PairCount(); ++P)
        for (int S = 0; S < LPairs.SlotCount(P); ++S)
          LShape.insert(LShape.end(), {LPairs.SecondOfSlot(P, S), LPairs.SlotPresent(P, S),
                                       LPairs.DetailCount(P, S), LPairs.DetailStart(P, S)});
      LShapes.push_back(std::move(LShape));
    }
    for (size_t W = 1; W < LShapes.size(); ++W)
      EXPECT_EQ(LShapes[0], LShapes[W]) << C.BaseNodes << " x " << C.SecondNodes << ", run " << W;
  }
  TfcxWorkerTeam::SetWorkerCount(LBefore);
}

TEST(fcxLevelPairs, NodesOutsideTheirLevelAreRefused) {
  TFixture F;
  TfcxLevelPairs LPairs;
  EXPECT_THROW(LPairs.Build(F.Base, F.Second, std::vector<int32_t>{2}, std::vector<int32_t>{0}),
               std::invalid_argument);
  EXPECT_THROW(LPairs.Build(F.Base, F.Second, std::vector<int32_t>{0}, std::vector<int32_t>{}),
               std::invalid_argument);
}

// With one axis of no levels the records at the other's nodes may be given instead of counted:
// the shape is the counted one, on either axis and on several workers; counts that do not add up
// to the records are not taken.
TEST(fcxLevelPairs, GivenNodeCountsBuildTheCountedShape) {
  constexpr int kRecords = 300000;
  constexpr int kNodes = 5000;
  std::mt19937 LRandom(5);
  std::vector<int32_t> LNodes(kRecords), LZeros(kRecords, 0);
  std::vector<int32_t> LCounts(kNodes, 0);
  for (int32_t& LNode : LNodes) ++LCounts[LNode = static_cast<int32_t>(LRandom() % (kNodes - 1))];
  std::vector<int32_t> LShort = LCounts;
  --LShort[7];
  const TfcxAxisShape LLevels = TwoLevels(40, kNodes);
  const TfcxAxisShape LNone = TfcxAxisShape::FromParents({});
  auto ShapeOf = [&](bool ABaseHasLevels, std::span<const int32_t> AGiven) {
    TfcxLevelPairs LPairs;
    const std::vector<int32_t>& LBase = ABaseHasLevels ? LNodes : LZeros;
    const std::vector<int32_t>& LSecond = ABaseHasLevels ? LZeros : LNodes;
    LPairs.Build(ABaseHasLevels ? LLevels : LNone, ABaseHasLevels ? LNone : LLevels, kRecords,
                 [&](int AFirst, int ACount, int32_t* ABaseOut, int32_t* ASecondOut) {
                   // The axis of no levels may be left out.
                   if (ABaseOut != nullptr) std::copy_n(LBase.begin() + AFirst, ACount, ABaseOut);
                   if (ASecondOut != nullptr)
                     std::copy_n(LSecond.begin() + AFirst, ACount, ASecondOut);
                 },
                 AGiven);
    std::vector<int32_t> LShape(LPairs.RecordSlots(), LPairs.RecordSlots() + kRecords);
    for (int P = 0; P < LPairs.PairCount(); ++P)
      for (int S = 0; S < LPairs.SlotCount(P); ++S)
        LShape.insert(LShape.end(), {LPairs.SecondOfSlot(P, S), LPairs.SlotPresent(P, S),
                                     LPairs.DetailCount(P, S), LPairs.DetailStart(P, S)});
    return LShape;
  };
  const int LBefore = TfcxWorkerTeam::WorkerCount();
  for (const int LWorkers : {1, 4}) {
    TfcxWorkerTeam::SetWorkerCount(LWorkers);
    for (const bool LBaseHasLevels : {true, false}) {
      const std::vector<int32_t> LCounted = ShapeOf(LBaseHasLevels, {});
      EXPECT_EQ(ShapeOf(LBaseHasLevels, LCounts), LCounted) << LWorkers << " " << LBaseHasLevels;
      EXPECT_EQ(ShapeOf(LBaseHasLevels, LShort), LCounted) << LWorkers << " " << LBaseHasLevels;
    }
  }
  TfcxWorkerTeam::SetWorkerCount(LBefore);
}

TEST(fcxLevelPairs, NoRecordsLeaveOnlyTheGrandTotalSlot) {
  TfcxLevelPairs LPairs;
  LPairs.Build(TfcxAxisShape::FromParents({}), TfcxAxisShape::FromParents({}), {}, {});
  ASSERT_EQ(LPairs.PairCount(), 1);
  EXPECT_EQ(LPairs.SlotCount(0), 1);
  EXPECT_FALSE(LPairs.SlotPresent(0, 0));
  EXPECT_EQ(LPairs.DetailCount(0, 0), 0);
}

}  // namespace
