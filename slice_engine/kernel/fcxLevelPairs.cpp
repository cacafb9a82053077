#include "slice_engine/kernel/fcxLevelPairs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <stdexcept>

#include "cube_store/base/fcxWorkerTeam.h"
#include "slice_engine/axis/fcxAxisTree.h"
#include "slice_engine/kernel/fcxSourceTreeGrouping.h"

TfcxAxisShape TfcxAxisShape::FromTree(const TfcxAxisTree& ATree, bool ANoFields) {
  TfcxAxisShape LShape;
  LShape.NodeCounts.push_back(1);
  if (ANoFields) return LShape;
  LShape.LevelCount = ATree.LevelCount();
  for (int L = 0; L < LShape.LevelCount; ++L) {
    const int LCount = ATree.NodeCount(L);
    LShape.NodeCounts.push_back(LCount);
    std::vector<int32_t> LParents(LCount);
    for (int N = 0; N < LCount; ++N) LParents[N] = ATree.Node(L, N)->IndParent;
    LShape.Parents.push_back(std::move(LParents));
  }
  return LShape;
}

TfcxAxisShape TfcxAxisShape::FromParents(const std::vector<std::vector<int32_t>>& ANodeParents) {
  TfcxAxisShape LShape;
  LShape.NodeCounts.push_back(1);
  LShape.LevelCount = static_cast<int>(ANodeParents.size());
  for (const std::vector<int32_t>& LLevel : ANodeParents) {
    LShape.NodeCounts.push_back(static_cast<int32_t>(LLevel.size()));
    LShape.Parents.push_back(LLevel);
  }
  return LShape;
}

// ---- scratch ----

void TfcxLevelPairs::TScratch::Reset(int ASecondNodes) {
  Bits.assign((static_cast<size_t>(ASecondNodes) + 63) / 64, 0);
  Position.assign(ASecondNodes, -1);
  Found.clear();
}

bool TfcxLevelPairs::TScratch::Mark(int32_t ASecond) {
  uint64_t& LWord = Bits[ASecond >> 6];
  const uint64_t LBit = uint64_t{1} << (ASecond & 63);
  if (LWord & LBit) return false;
  LWord |= LBit;
  Found.push_back(ASecond);
  return true;
}

// ---- building ----

void TfcxLevelPairs::Clear() {
  FPairs.clear();
  FPairOrder.clear();
  FSourcePair.clear();
  FFromBase.clear();
  FRecordCount = 0;
  FDeepWords = 0;
  FDeepBits = TfcxLargeArray<uint64_t>();
  FDeepRank = TfcxSlotArray();
  FRecordSlots = TfcxSlotArray();
  FBase = {};
  FSecond = {};
}

int TfcxLevelPairs::PairIndex(int ABaseLevel, int ASecondLevel) const {
  if (ABaseLevel < -1 || ABaseLevel >= FBase.LevelCount || ASecondLevel < -1 ||
      ASecondLevel >= FSecond.LevelCount)
    return -1;
  return (ABaseLevel + 1) * (FSecond.LevelCount + 1) + ASecondLevel + 1;
}

void TfcxLevelPairs::InitPair(TPair& APair, int ABaseLevel, int ASecondLevel) const {
  APair.BaseLevel = ABaseLevel;
  APair.SecondLevel = ASecondLevel;
  APair.BaseNodes = FBase.NodeCount(ABaseLevel);
  APair.SecondNodes = FSecond.NodeCount(ASecondLevel);
  APair.First.assign(1, 0);
  APair.First.reserve(APair.BaseNodes + 1);
  APair.Dense.assign(APair.BaseNodes, 0);
  APair.Present.assign(APair.BaseNodes, 0);
}

void TfcxLevelPairs::CloseNode(TPair& APair, int ABaseNode, TScratch& AScratch) const {
  const int LFound = static_cast<int>(AScratch.Found.size());
  const bool LDense = (APair.BaseLevel == -1 && APair.SecondLevel == -1) ||
                      APair.SecondNodes / 2 < LFound + 1;
  const int32_t LFirst = APair.First.back();
  const int64_t LEnd = int64_t{LFirst} + (LDense ? APair.SecondNodes : LFound);
  if (LEnd > INT32_MAX) throw std::length_error("a level pair holds too many cells");
  APair.First.push_back(static_cast<int32_t>(LEnd));
  APair.Dense[ABaseNode] = LDense ? 1 : 0;
  APair.Present[ABaseNode] = LFound;
  APair.SlotBits.resize((static_cast<size_t>(LEnd) + 63) / 64);
  auto SetBit = [&](int32_t ASlot) { APair.SlotBits[ASlot >> 6] |= uint64_t{1} << (ASlot & 63); };
  if (LDense) {
    for (int32_t S = 0; S < APair.SecondNodes; ++S) APair.SlotSecond.push_back(S);
    for (const int32_t LSecond : AScratch.Found) {
      AScratch.Position[LSecond] = LFirst + LSecond;
      SetBit(LFirst + LSecond);
    }
    return;
  }
  std::sort(AScratch.Found.begin(), AScratch.Found.end());
  for (int K = 0; K < LFound; ++K) {
    const int32_t LSecond = AScratch.Found[K];
    APair.SlotSecond.push_back(LSecond);
    AScratch.Position[LSecond] = LFirst + K;
    SetBit(LFirst + K);
  }
}

void TfcxLevelPairs::FinishPair(TPair& APair) const { APair.SlotSecond.shrink_to_fit(); }

// Presence at the deepest pair from the records: a bit set per base node when it stays small
// beside the records (then a rank per word makes a record's slot one lookup), else the sorted
// distinct (base node, second node) keys.
void TfcxLevelPairs::BuildDeepest(const TfcxRecordNodes& ANodes) {
  TPair& LPair = PairAt(FBase.LevelCount - 1, FSecond.LevelCount - 1);
  InitPair(LPair, FBase.LevelCount - 1, FSecond.LevelCount - 1);
  const int LBaseNodes = LPair.BaseNodes;
  const int LSecondNodes = LPair.SecondNodes;
  const int64_t LWords = (int64_t{LSecondNodes} + 63) / 64;
  const bool LBitSet = int64_t{LBaseNodes} * LWords <= std::max<int64_t>(FRecordCount, 1 << 20);
  std::vector<uint64_t> LKeys;
  if (LBitSet) {
    FDeepWords = static_cast<int>(LWords);
    FDeepBits.clear();
    FDeepBits.resize(static_cast<size_t>(LBaseNodes) * LWords);
  } else {
    LKeys.reserve(FRecordCount);
  }
  uint64_t* LBits = FDeepBits.data();
  // The bit set is filled by record ranges side by side (bits set twice are the same).
  const int LParts = LBitSet ? fcxRangeParts(FRecordCount) : 1;
  std::atomic<bool> LOutside{false};
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int, size_t AFrom, size_t ATo) {
    std::vector<int32_t> LBase(kBlockSize), LSecond(kBlockSize);
    for (int LFirst = static_cast<int>(AFrom); LFirst < static_cast<int>(ATo); LFirst += kBlockSize) {
      const int LCount = std::min(kBlockSize, static_cast<int>(ATo) - LFirst);
      ANodes(LFirst, LCount, LBase.data(), LSecond.data());
      const int32_t* LB = LBase.data();
      const int32_t* LS = LSecond.data();
      bool LBad = false;
      for (int K = 0; K < LCount; ++K)
        LBad = LBad || static_cast<uint32_t>(LB[K]) >= static_cast<uint32_t>(LBaseNodes) ||
               static_cast<uint32_t>(LS[K]) >= static_cast<uint32_t>(LSecondNodes);
      if (LBad) {
        LOutside = true;
        return;
      }
      for (int K = 0; K < LCount; ++K) {
        const size_t LAt =
            static_cast<size_t>(LB[K]) * LWords + (static_cast<uint32_t>(LS[K]) >> 6);
        const uint64_t LBit = uint64_t{1} << (LS[K] & 63);
        if (!LBitSet)
          LKeys.push_back(static_cast<uint64_t>(LB[K]) * LSecondNodes + LS[K]);
        else if (LParts == 1)
          LBits[LAt] |= LBit;
        else if (std::atomic_ref<uint64_t> LWord(LBits[LAt]);
                 (LWord.load(std::memory_order_relaxed) & LBit) == 0)
          LWord.fetch_or(LBit, std::memory_order_relaxed);
      }
    }
  });
  if (LOutside) throw std::invalid_argument("a record lies outside the axis nodes");
  if (!LBitSet) {
    std::sort(LKeys.begin(), LKeys.end());
    LKeys.erase(std::unique(LKeys.begin(), LKeys.end()), LKeys.end());
  }
  TScratch LScratch;
  LScratch.Reset(LSecondNodes);
  size_t LKey = 0;
  if (LBitSet) FDeepRank.resize(FDeepBits.size());
  for (int B = 0; B < LBaseNodes; ++B) {
    if (LBitSet) {
      int32_t LRank = 0;
      for (int64_t W = 0; W < LWords; ++W) {
        const size_t LAt = static_cast<size_t>(B) * LWords + W;
        FDeepRank[LAt] = LRank;
        for (uint64_t LBits = FDeepBits[LAt]; LBits != 0; LBits &= LBits - 1)
          LScratch.Found.push_back(static_cast<int32_t>(W * 64 + std::countr_zero(LBits)));
        LRank += std::popcount(FDeepBits[LAt]);
      }
    } else {
      for (; LKey < LKeys.size() && LKeys[LKey] / LSecondNodes == static_cast<uint64_t>(B); ++LKey)
        LScratch.Found.push_back(static_cast<int32_t>(LKeys[LKey] % LSecondNodes));
    }
    CloseNode(LPair, B, LScratch);
    LScratch.Found.clear();
  }
  FinishPair(LPair);
}

int TfcxLevelPairs::DeepestSlot(int32_t ABaseNode, int32_t ASecondNode) const {
  const int LDeepest = FPairOrder.front();
  if (FDeepBits.empty()) return Slot(LDeepest, ABaseNode, ASecondNode);
  const TPair& LPair = FPairs[LDeepest];
  const size_t LAt = static_cast<size_t>(ABaseNode) * FDeepWords + (ASecondNode >> 6);
  const uint64_t LWord = FDeepBits[LAt];
  const uint64_t LBit = uint64_t{1} << (ASecondNode & 63);
  if ((LWord & LBit) == 0) return -1;
  if (LPair.Dense[ABaseNode]) return LPair.First[ABaseNode] + ASecondNode;
  return LPair.First[ABaseNode] + FDeepRank[LAt] + std::popcount(LWord & (LBit - 1));
}

namespace {

// The deepest slots from the presence bits: one read of the node's word per record, and for a
// sparse node the rank of its bit.
struct TDeepBits {
  const uint64_t* Bits;
  const int32_t* Rank;
  const uint8_t* Dense;
  const int32_t* First;
  size_t Words;
};

[[gnu::always_inline]] inline void SlotsFromBits(const TDeepBits& A, const int32_t* ABaseNodes,
                                                 const int32_t* ASecondNodes, int ACount,
                                                 int32_t* ASlots) {
  for (int K = 0; K < ACount; ++K) {
    const int32_t B = ABaseNodes[K], S = ASecondNodes[K];
    const size_t LAt = static_cast<size_t>(B) * A.Words + (static_cast<uint32_t>(S) >> 6);
    const uint64_t LWord = A.Bits[LAt];
    const uint64_t LBit = uint64_t{1} << (S & 63);
    int32_t LSlot = A.First[B];
    if (A.Dense[B])
      LSlot += S;
    else
      LSlot += A.Rank[LAt] + std::popcount(LWord & (LBit - 1));
    ASlots[K] = (LWord & LBit) != 0 ? LSlot : -1;
  }
}

// The same with the processor's population count, where it has one (the portable build counts
// bits in a library call).
[[gnu::target("popcnt")]] void SlotsFromBitsPopcnt(const TDeepBits& A, const int32_t* ABaseNodes,
                                                    const int32_t* ASecondNodes, int ACount,
                                                    int32_t* ASlots) {
  SlotsFromBits(A, ABaseNodes, ASecondNodes, ACount, ASlots);
}

void SlotsFromBitsPortable(const TDeepBits& A, const int32_t* ABaseNodes,
                           const int32_t* ASecondNodes, int ACount, int32_t* ASlots) {
  SlotsFromBits(A, ABaseNodes, ASecondNodes, ACount, ASlots);
}

}  // namespace

void TfcxLevelPairs::DeepestSlots(const int32_t* ABaseNodes, const int32_t* ASecondNodes,
                                  int ACount, int32_t* ASlots) const {
  const int LDeepest = FPairOrder.front();
  if (FDeepBits.empty()) {
    for (int K = 0; K < ACount; ++K) ASlots[K] = Slot(LDeepest, ABaseNodes[K], ASecondNodes[K]);
    return;
  }
  const TPair& LPair = FPairs[LDeepest];
  const TDeepBits LBits{FDeepBits.data(), FDeepRank.data(), LPair.Dense.data(), LPair.First.data(),
                        static_cast<size_t>(FDeepWords)};
  static const bool LPopcnt = __builtin_cpu_supports("popcnt");
  if (LPopcnt)
    SlotsFromBitsPopcnt(LBits, ABaseNodes, ASecondNodes, ACount, ASlots);
  else
    SlotsFromBitsPortable(LBits, ABaseNodes, ASecondNodes, ACount, ASlots);
}

void TfcxLevelPairs::SlotsOfRecords(const int32_t* ABaseNodes, const int32_t* ASecondNodes,
                                    int ACount,
                                    std::vector<std::vector<int32_t>>& APairSlots) const {
  SlotsOfRecords(ABaseNodes, ASecondNodes, ACount, std::vector<uint8_t>(FPairs.size(), 1),
                 APairSlots);
}

std::vector<uint8_t> TfcxLevelPairs::PairsNeeded(std::span<const int> APairs) const {
  std::vector<uint8_t> LNeeded(FPairs.size(), 0);
  for (int LPair : APairs)
    for (; LPair >= 0 && !LNeeded[LPair]; LPair = FSourcePair[LPair]) LNeeded[LPair] = 1;
  return LNeeded;
}

void TfcxLevelPairs::SlotsOfRecords(const int32_t* ABaseNodes, const int32_t* ASecondNodes,
                                    int ACount, const std::vector<uint8_t>& ANeeded,
                                    std::vector<std::vector<int32_t>>& APairSlots) const {
  APairSlots.resize(FPairs.size());
  for (const int LPair : FPairOrder) {
    if (!ANeeded[LPair]) continue;
    std::vector<int32_t>& LSlots = APairSlots[LPair];
    LSlots.resize(ACount);
    const int LSource = FSourcePair[LPair];
    if (LSource < 0) {
      DeepestSlots(ABaseNodes, ASecondNodes, ACount, LSlots.data());
      continue;
    }
    const TfcxSlotArray& LUp = FFromBase[LPair] ? FPairs[LSource].UpBase : FPairs[LSource].UpSecond;
    const std::vector<int32_t>& LFrom = APairSlots[LSource];
    for (int K = 0; K < ACount; ++K) LSlots[K] = LUp[LFrom[K]];
  }
}

void TfcxLevelPairs::SlotsOfDeepest(const int32_t* ADeepestSlots, int ACount,
                                    const std::vector<uint8_t>& ANeeded,
                                    std::vector<std::vector<int32_t>>& APairSlots) const {
  APairSlots.resize(FPairs.size());
  for (const int LPair : FPairOrder) {
    if (!ANeeded[LPair]) continue;
    std::vector<int32_t>& LSlots = APairSlots[LPair];
    LSlots.resize(ACount);
    const int LSource = FSourcePair[LPair];
    if (LSource < 0) {
      std::copy_n(ADeepestSlots, ACount, LSlots.data());
      continue;
    }
    const TfcxSlotArray& LUp = FFromBase[LPair] ? FPairs[LSource].UpBase : FPairs[LSource].UpSecond;
    const int32_t* LFrom = APairSlots[LSource].data();
    int32_t* LTo = LSlots.data();
    for (int K = 0; K < ACount; ++K) LTo[K] = LUp[LFrom[K]];
  }
}

void TfcxLevelPairs::DerivePair(int ABaseLevel, int ASecondLevel, bool ABaseClimb) {
  TPair& LTarget = PairAt(ABaseLevel, ASecondLevel);
  InitPair(LTarget, ABaseLevel, ASecondLevel);
  TPair& LSource =
      ABaseClimb ? PairAt(ABaseLevel + 1, ASecondLevel) : PairAt(ABaseLevel, ASecondLevel + 1);
  TfcxSlotArray& LUp = ABaseClimb ? LSource.UpBase : LSource.UpSecond;
  LUp.clear();
  LUp.resize(LSource.First.back(), -1);
  TScratch LScratch;
  LScratch.Reset(LTarget.SecondNodes);
  // The second node of the target that a present source slot lands on.
  auto TargetSecond = [&](int32_t ASlot) {
    const int32_t LSecond = LSource.SlotSecond[ASlot];
    return ABaseClimb ? LSecond : FSecond.Parent(ASecondLevel + 1, LSecond);
  };
  auto ForPresent = [&](int ASourceNode, auto&& AVisit) {
    const bool LDense = LSource.Dense[ASourceNode] != 0;
    for (int32_t S = LSource.First[ASourceNode]; S < LSource.First[ASourceNode + 1]; ++S)
      if (!LDense || ((LSource.SlotBits[S >> 6] >> (S & 63)) & 1)) AVisit(S);
  };
  // The source nodes of every target node: its children on a base climb, itself otherwise.
  std::vector<int32_t> LChildStart(LTarget.BaseNodes + 1, 0);
  std::vector<int32_t> LChildren;
  if (ABaseClimb) {
    const std::vector<int32_t>& LParents = FBase.Parents[ABaseLevel + 1];
    for (const int32_t LParent : LParents) ++LChildStart[LParent + 1];
    for (int B = 0; B < LTarget.BaseNodes; ++B) LChildStart[B + 1] += LChildStart[B];
    LChildren.resize(LParents.size());
    std::vector<int32_t> LNext(LChildStart.begin(), LChildStart.end() - 1);
    for (size_t C = 0; C < LParents.size(); ++C)
      LChildren[LNext[LParents[C]]++] = static_cast<int32_t>(C);
  } else {
    for (int B = 0; B < LTarget.BaseNodes; ++B) {
      LChildStart[B + 1] = B + 1;
      LChildren.push_back(B);
    }
  }
  for (int B = 0; B < LTarget.BaseNodes; ++B) {
    for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
      ForPresent(LChildren[K], [&](int32_t S) { LScratch.Mark(TargetSecond(S)); });
    CloseNode(LTarget, B, LScratch);
    for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
      ForPresent(LChildren[K], [&](int32_t S) { LUp[S] = LScratch.Position[TargetSecond(S)]; });
    for (const int32_t LSecond : LScratch.Found) LScratch.Bits[LSecond >> 6] = 0;
    LScratch.Found.clear();
  }
  FinishPair(LTarget);
}

void TfcxLevelPairs::Build(TfcxAxisShape ABase, TfcxAxisShape ASecond,
                           std::span<const int32_t> ABaseNodes,
                           std::span<const int32_t> ASecondNodes) {
  if (ABaseNodes.size() != ASecondNodes.size())
    throw std::invalid_argument("the node lists of the two axes differ in length");
  Build(std::move(ABase), std::move(ASecond), static_cast<int>(ABaseNodes.size()),
        [&](int AFirst, int ACount, int32_t* ABaseOut, int32_t* ASecondOut) {
          std::copy_n(ABaseNodes.begin() + AFirst, ACount, ABaseOut);
          std::copy_n(ASecondNodes.begin() + AFirst, ACount, ASecondOut);
        });
}

void TfcxLevelPairs::Build(TfcxAxisShape ABase, TfcxAxisShape ASecond, int ARecordCount,
                           const TfcxRecordNodes& ANodes) {
  Clear();
  FBase = std::move(ABase);
  FSecond = std::move(ASecond);
  FRecordCount = ARecordCount;
  FPairs.resize(static_cast<size_t>(FBase.LevelCount + 1) * (FSecond.LevelCount + 1));
  FSourcePair.assign(FPairs.size(), -1);
  FFromBase.assign(FPairs.size(), 0);
  const int LLastBase = FBase.LevelCount - 1;
  const int LLastSecond = FSecond.LevelCount - 1;
  FPairOrder.push_back(PairIndex(LLastBase, LLastSecond));
  for (int J = LLastSecond; J >= -1; --J) {
    if (J < LLastSecond) {
      FPairOrder.push_back(PairIndex(LLastBase, J));
      FSourcePair[FPairOrder.back()] = PairIndex(LLastBase, J + 1);
    }
    for (int I = LLastBase - 1; I >= -1; --I) {
      FPairOrder.push_back(PairIndex(I, J));
      FSourcePair[FPairOrder.back()] = PairIndex(I + 1, J);
      FFromBase[FPairOrder.back()] = 1;
    }
  }
  BuildDeepest(ANodes);
  ForPairWaves([&](int APair) {
    const int LColumns = FSecond.LevelCount + 1;
    DerivePair(APair / LColumns - 1, APair % LColumns - 1, FFromBase[APair] != 0);
  });
  CountDetails(ANodes);
}

void TfcxLevelPairs::ForPairWaves(const std::function<void(int APair)>& AWork) {
  // A pair's wave follows its source's; sources come first in the pair order.
  std::vector<int> LWave(FPairs.size(), 0);
  int LWaves = 0;
  for (const int LPair : FPairOrder) {
    const int LSource = FSourcePair[LPair];
    if (LSource < 0) continue;
    LWave[LPair] = FSourcePair[LSource] < 0 ? 1 : LWave[LSource] + 1;
    LWaves = std::max(LWaves, LWave[LPair]);
  }
  for (int W = 1; W <= LWaves; ++W) {
    std::vector<int> LPairs;
    for (const int LPair : FPairOrder)
      if (LWave[LPair] == W) LPairs.push_back(LPair);
    TfcxWorkerTeam::RunShared(static_cast<int>(LPairs.size()),
                              [&](int K) { AWork(LPairs[K]); });
  }
}

void TfcxLevelPairs::CountDetails(const TfcxRecordNodes& ANodes) {
  const int LLastBase = FBase.LevelCount - 1;
  const int LLastSecond = FSecond.LevelCount - 1;
  TPair& LDeepest = PairAt(LLastBase, LLastSecond);
  const int32_t LSlots = LDeepest.First.back();
  LDeepest.DetailCount.resize(LSlots);
  LDeepest.DetailStart.resize(LSlots, -1);
  // The slots by record ranges side by side; then the counts by slot ranges side by side, each
  // part reading all the slots (in sequence) and counting its own.
  const int LParts = fcxRangeParts(FRecordCount);
  FRecordSlots.resize(FRecordCount);
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int, size_t AFrom, size_t ATo) {
    std::vector<int32_t> LBase(kBlockSize), LSecond(kBlockSize);
    for (int LFirst = static_cast<int>(AFrom); LFirst < static_cast<int>(ATo); LFirst += kBlockSize) {
      const int LCount = std::min(kBlockSize, static_cast<int>(ATo) - LFirst);
      ANodes(LFirst, LCount, LBase.data(), LSecond.data());
      DeepestSlots(LBase.data(), LSecond.data(), LCount, FRecordSlots.data() + LFirst);
    }
  });
  int32_t* LCounts = LDeepest.DetailCount.data();
  const int32_t* LRecordSlots = FRecordSlots.data();
  const int LRecords = FRecordCount;
  fcxForRanges(LSlots, std::min(LParts, std::max<int>(LSlots / 64, 1)), 64,
               [&](int, size_t AFrom, size_t ATo) {
                 const uint32_t LFrom = static_cast<uint32_t>(AFrom);
                 const uint32_t LWidth = static_cast<uint32_t>(ATo - AFrom);
                 for (int R = 0; R < LRecords; ++R) {
                   const uint32_t LAt = static_cast<uint32_t>(LRecordSlots[R]) - LFrom;
                   if (LAt < LWidth) ++LCounts[LFrom + LAt];
                 }
               });
  // The deepest cells' offsets in their base node's list, and in their second node's list.
  TfcxSlotArray LSecondStart;
  LSecondStart.resize(LSlots, -1);
  std::vector<int32_t> LSecondRunning(LDeepest.SecondNodes, 0);
  for (int B = 0; B < LDeepest.BaseNodes; ++B) {
    int32_t LRunning = 0;
    for (int32_t S = LDeepest.First[B]; S < LDeepest.First[B + 1]; ++S) {
      const int32_t LCount = LDeepest.DetailCount[S];
      if (LCount == 0) continue;
      LDeepest.DetailStart[S] = LRunning;
      LRunning += LCount;
      int32_t& LSecond = LSecondRunning[LDeepest.SlotSecond[S]];
      LSecondStart[S] = LSecond;
      LSecond += LCount;
    }
  }
  auto Fold = [](const TPair& ASource, const TfcxSlotArray& AUp, const TfcxSlotArray* ASourceStart,
                 TPair& ATarget) {
    ATarget.DetailCount.resize(ATarget.First.back());
    ATarget.DetailStart.resize(ATarget.First.back(), -1);
    for (size_t S = 0; S < AUp.size(); ++S) {
      if (AUp[S] < 0 || ASource.DetailCount[S] == 0) continue;
      ATarget.DetailCount[AUp[S]] += ASource.DetailCount[S];
      if (ASourceStart != nullptr) {
        int32_t& LStart = ATarget.DetailStart[AUp[S]];
        const int32_t LFrom = (*ASourceStart)[S];
        if (LStart < 0 || LFrom < LStart) LStart = LFrom;
      }
    }
  };
  ForPairWaves([&](int APair) {
    TPair& LTarget = FPairs[APair];
    const TPair& LSource = FPairs[FSourcePair[APair]];
    if (!FFromBase[APair]) {
      Fold(LSource, LSource.UpSecond, &LSource.DetailStart, LTarget);
      return;
    }
    const TfcxSlotArray* LStarts = nullptr;
    if (LTarget.SecondLevel == LLastSecond)
      LStarts = LSource.BaseLevel == LLastBase ? &LSecondStart : &LSource.DetailStart;
    Fold(LSource, LSource.UpBase, LStarts, LTarget);
  });
}

// ---- reading ----

int TfcxLevelPairs::NodeCellCount(int APair, int ABaseNode) const {
  const TPair& LPair = FPairs[APair];
  return LPair.First[ABaseNode + 1] - LPair.First[ABaseNode];
}

std::span<const int32_t> TfcxLevelPairs::IndexList(int APair, int ABaseNode) const {
  const TPair& LPair = FPairs[APair];
  if (LPair.Dense[ABaseNode]) return {};
  return std::span<const int32_t>(LPair.SlotSecond.data(), LPair.SlotSecond.size())
      .subspan(LPair.First[ABaseNode], LPair.First[ABaseNode + 1] - LPair.First[ABaseNode]);
}

int TfcxLevelPairs::Slot(int APair, int ABaseNode, int ASecondNode) const {
  if (APair < 0 || APair >= PairCount()) return -1;
  const TPair& LPair = FPairs[APair];
  if (ABaseNode < 0 || ABaseNode >= LPair.BaseNodes || ASecondNode < 0 ||
      ASecondNode >= LPair.SecondNodes)
    return -1;
  const int32_t LFirst = LPair.First[ABaseNode];
  if (LPair.Dense[ABaseNode]) return LFirst + ASecondNode;
  const auto LBegin = LPair.SlotSecond.begin() + LFirst;
  const auto LEnd = LPair.SlotSecond.begin() + LPair.First[ABaseNode + 1];
  const auto LAt = std::lower_bound(LBegin, LEnd, ASecondNode);
  if (LAt == LEnd || *LAt != ASecondNode) return -1;
  return static_cast<int>(LAt - LPair.SlotSecond.begin());
}

int TfcxLevelPairs::BaseOfSlot(int APair, int ASlot) const {
  const std::vector<int32_t>& LFirst = FPairs[APair].First;
  return static_cast<int>(std::upper_bound(LFirst.begin(), LFirst.end(), ASlot) - LFirst.begin()) -
         1;
}
