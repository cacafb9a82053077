#include "slice_engine/kernel/fcxLevelPairs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <stdexcept>

#include "cube_store/base/fcxWorkerTeam.h"
#include "slice_engine/axis/fcxAxisTree.h"
#include "slice_engine/kernel/fcxSourceTreeGrouping.h"

namespace {

// Sets slot bits of the slots from AFirstSlot to ALastSlot for one range of base nodes while
// other ranges set theirs: only the words at the two ends can be shared with a neighbour, so
// only they are set atomically.
class TfcxRangeSlotBits {
 public:
  TfcxRangeSlotBits(uint64_t* ABits, int32_t AFirstSlot, int32_t ALastSlot)
      : FBits(ABits),
        FFirstWord(static_cast<size_t>(AFirstSlot) >> 6),
        FLastWord(static_cast<size_t>(ALastSlot) >> 6) {}
  void Set(int32_t ASlot) const {
    const size_t LWord = static_cast<size_t>(ASlot) >> 6;
    const uint64_t LBit = uint64_t{1} << (ASlot & 63);
    if (LWord == FFirstWord || LWord == FLastWord)
      std::atomic_ref<uint64_t>(FBits[LWord]).fetch_or(LBit, std::memory_order_relaxed);
    else
      FBits[LWord] |= LBit;
  }

 private:
  uint64_t* FBits;
  size_t FFirstWord;
  size_t FLastWord;
};

}  // namespace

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
  FRecordSlots = TfcxRecordSlotArray();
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
    for (const int32_t LSecond : AScratch.Found) SetBit(LFirst + LSecond);
    return;
  }
  std::sort(AScratch.Found.begin(), AScratch.Found.end());
  for (int K = 0; K < LFound; ++K) {
    const int32_t LSecond = AScratch.Found[K];
    APair.SlotSecond.push_back(LSecond);
    SetBit(LFirst + K);
  }
}

void TfcxLevelPairs::FinishPair(TPair& APair) const { APair.SlotSecond.shrink_to_fit(); }

void TfcxLevelPairs::LayOutSlots(TPair& APair, int ABaseNodes, int ASecondNodes) {
  APair.First.resize(static_cast<size_t>(ABaseNodes) + 1);
  int64_t LEnd = 0;
  for (int B = 0; B < ABaseNodes; ++B) {
    APair.First[B] = static_cast<int32_t>(LEnd);
    LEnd += APair.Dense[B] ? ASecondNodes : APair.Present[B];
    if (LEnd > INT32_MAX) throw std::length_error("a level pair holds too many cells");
  }
  APair.First[ABaseNodes] = static_cast<int32_t>(LEnd);
  APair.SlotSecond.resize(static_cast<size_t>(LEnd));
  APair.SlotBits.resize((static_cast<size_t>(LEnd) + 63) / 64);
}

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
  const size_t LBitWords = FDeepBits.size();
  // The bit set is filled by record ranges side by side. Each range sets bits in a set of its own
  // when all of them take no more words than there are records (then the sets are or-ed by word
  // ranges), else in the shared one: bits set twice are the same, but the cache lines written
  // from every core would bounce.
  const int LParts = LBitSet ? fcxRangeParts(FRecordCount) : 1;
  const bool LOwnSets = LParts > 1 && LBitWords * LParts <= static_cast<size_t>(FRecordCount);
  std::vector<std::vector<uint64_t>> LPartBits(LOwnSets ? LParts - 1 : 0);
  std::atomic<bool> LOutside{false};
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
    uint64_t* LBits = FDeepBits.data();
    if (LOwnSets && APart > 0) {
      LPartBits[APart - 1].assign(LBitWords, 0);
      LBits = LPartBits[APart - 1].data();
    }
    const bool LShared = LParts > 1 && !LOwnSets;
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
      if (!LBitSet) {
        for (int K = 0; K < LCount; ++K)
          LKeys.push_back(static_cast<uint64_t>(LB[K]) * LSecondNodes + LS[K]);
        continue;
      }
      for (int K = 0; K < LCount; ++K) {
        const size_t LAt =
            static_cast<size_t>(LB[K]) * LWords + (static_cast<uint32_t>(LS[K]) >> 6);
        const uint64_t LBit = uint64_t{1} << (LS[K] & 63);
        if (!LShared)
          LBits[LAt] |= LBit;
        else if (std::atomic_ref<uint64_t> LWord(LBits[LAt]);
                 (LWord.load(std::memory_order_relaxed) & LBit) == 0)
          LWord.fetch_or(LBit, std::memory_order_relaxed);
      }
    }
  });
  if (LOutside) throw std::invalid_argument("a record lies outside the axis nodes");
  if (LOwnSets)
    fcxForRanges(LBitWords, LParts, 8, [&](int, size_t AFrom, size_t ATo) {
      uint64_t* LBits = FDeepBits.data();
      for (const std::vector<uint64_t>& LPart : LPartBits)
        for (size_t W = AFrom; W < ATo; ++W) LBits[W] |= LPart[W];
    });
  LPartBits.clear();
  if (!LBitSet) {
    std::sort(LKeys.begin(), LKeys.end());
    LKeys.erase(std::unique(LKeys.begin(), LKeys.end()), LKeys.end());
    CloseDeepestFromKeys(LPair, LKeys);
  } else {
    CloseDeepestFromBits(LPair);
  }
  FinishPair(LPair);
}

void TfcxLevelPairs::CloseDeepestFromKeys(TPair& APair, const std::vector<uint64_t>& AKeys) const {
  const uint64_t LSecondNodes = static_cast<uint64_t>(APair.SecondNodes);
  TScratch LScratch;
  LScratch.Reset(APair.SecondNodes);
  size_t LKey = 0;
  for (int B = 0; B < APair.BaseNodes; ++B) {
    for (; LKey < AKeys.size() && AKeys[LKey] / LSecondNodes == static_cast<uint64_t>(B); ++LKey)
      LScratch.Found.push_back(static_cast<int32_t>(AKeys[LKey] % LSecondNodes));
    CloseNode(APair, B, LScratch);
    LScratch.Found.clear();
  }
}

// The nodes are closed by base-node ranges side by side: first each node's present count, form
// and word ranks, then (once the first slots are summed up in node order) its slots.
void TfcxLevelPairs::CloseDeepestFromBits(TPair& APair) {
  const int LBaseNodes = APair.BaseNodes;
  const int LSecondNodes = APair.SecondNodes;
  const size_t LWords = static_cast<size_t>(FDeepWords);
  const bool LGrand = APair.BaseLevel == -1 && APair.SecondLevel == -1;
  FDeepRank.resize(FDeepBits.size());
  const uint64_t* LBits = FDeepBits.data();
  int32_t* LRank = FDeepRank.data();
  // The work: a read of every word and a write of every present cell (at most a record each).
  const int LParts = fcxRangeParts(static_cast<size_t>(LBaseNodes) * LWords + FRecordCount);
  fcxForRanges(LBaseNodes, LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    for (size_t B = AFrom; B < ATo; ++B) {
      int32_t LFound = 0;
      for (size_t W = 0; W < LWords; ++W) {
        LRank[B * LWords + W] = LFound;
        LFound += std::popcount(LBits[B * LWords + W]);
      }
      APair.Present[B] = LFound;
      APair.Dense[B] = LGrand || LSecondNodes / 2 < LFound + 1 ? 1 : 0;
    }
  });
  LayOutSlots(APair, LBaseNodes, LSecondNodes);
  int32_t* LSlotSecond = APair.SlotSecond.data();
  fcxForRanges(LBaseNodes, LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    const TfcxRangeSlotBits LSlotBits(APair.SlotBits.data(), APair.First[AFrom],
                                      APair.First[ATo]);
    auto SetBit = [&](int32_t ASlot) { LSlotBits.Set(ASlot); };
    for (size_t B = AFrom; B < ATo; ++B) {
      const int32_t LFirst = APair.First[B];
      const bool LDense = APair.Dense[B] != 0;
      if (LDense)
        for (int32_t S = 0; S < LSecondNodes; ++S) LSlotSecond[LFirst + S] = S;
      int32_t K = 0;
      for (size_t W = 0; W < LWords; ++W)
        for (uint64_t LWordBits = LBits[B * LWords + W]; LWordBits != 0;
             LWordBits &= LWordBits - 1) {
          const int32_t LSecond = static_cast<int32_t>(W * 64 + std::countr_zero(LWordBits));
          if (LDense) {
            SetBit(LFirst + LSecond);
          } else {
            LSlotSecond[LFirst + K] = LSecond;
            SetBit(LFirst + K);
          }
          ++K;
        }
    }
  });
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

void TfcxLevelPairs::SourceNodes(int ABaseLevel, bool ABaseClimb, std::vector<int32_t>& AStart,
                                 std::vector<int32_t>& ANodes) const {
  const int LBaseNodes = FBase.NodeCount(ABaseLevel);
  AStart.assign(static_cast<size_t>(LBaseNodes) + 1, 0);
  if (!ABaseClimb) {
    ANodes.resize(LBaseNodes);
    for (int B = 0; B < LBaseNodes; ++B) {
      AStart[B + 1] = B + 1;
      ANodes[B] = B;
    }
    return;
  }
  const std::vector<int32_t>& LParents = FBase.Parents[ABaseLevel + 1];
  for (const int32_t LParent : LParents) ++AStart[LParent + 1];
  for (int B = 0; B < LBaseNodes; ++B) AStart[B + 1] += AStart[B];
  ANodes.resize(LParents.size());
  std::vector<int32_t> LNext(AStart.begin(), AStart.end() - 1);
  for (size_t C = 0; C < LParents.size(); ++C) ANodes[LNext[LParents[C]]++] = static_cast<int32_t>(C);
}

// The target's nodes are closed by base-node ranges of about equal source slots, side by side:
// first each node's present second nodes (kept for a sparse node), then, once the first slots
// are summed up in node order, its slots and the up slots of its sources.
void TfcxLevelPairs::DerivePair(int ABaseLevel, int ASecondLevel, bool ABaseClimb, int AParts) {
  if (ABaseClimb && AParts > 1 && FBase.NodeCount(ABaseLevel) < AParts * kFewNodesPerPart) {
    DeriveBySeconds(ABaseLevel, ASecondLevel, AParts);
    return;
  }
  TPair& LTarget = PairAt(ABaseLevel, ASecondLevel);
  InitPair(LTarget, ABaseLevel, ASecondLevel);
  TPair& LSource =
      ABaseClimb ? PairAt(ABaseLevel + 1, ASecondLevel) : PairAt(ABaseLevel, ASecondLevel + 1);
  TfcxSlotArray& LUp = ABaseClimb ? LSource.UpBase : LSource.UpSecond;
  // Written whole by the ranges (-1 for the absent slots of dense nodes), so that their fresh
  // pages are touched there.
  LUp.clear();
  LUp.resize(LSource.First.back());
  const int LBaseNodes = LTarget.BaseNodes;
  const int LSecondNodes = LTarget.SecondNodes;
  const bool LGrand = ABaseLevel == -1 && ASecondLevel == -1;
  const int32_t* LSecondParents = ABaseClimb ? nullptr : FSecond.Parents[ASecondLevel + 1].data();
  // The second node of the target that a present source slot lands on.
  auto TargetSecond = [&](int32_t ASlot) {
    const int32_t LSecond = LSource.SlotSecond[ASlot];
    return ABaseClimb ? LSecond : LSecondParents[LSecond];
  };
  auto ForPresent = [&](int ASourceNode, auto&& AVisit) {
    const bool LDense = LSource.Dense[ASourceNode] != 0;
    for (int32_t S = LSource.First[ASourceNode]; S < LSource.First[ASourceNode + 1]; ++S)
      if (!LDense || ((LSource.SlotBits[S >> 6] >> (S & 63)) & 1)) AVisit(S);
  };
  std::vector<int32_t> LChildStart, LChildren;
  SourceNodes(ABaseLevel, ABaseClimb, LChildStart, LChildren);
  // Range bounds: target nodes cut where their source slots (and one per source node) reach
  // each range's share.
  const int LParts = std::clamp(AParts, 1, std::max(LBaseNodes, 1));
  auto WorkOf = [&](int B) {
    int64_t LWork = 0;
    for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
      LWork += LSource.First[LChildren[K] + 1] - LSource.First[LChildren[K]] + 1;
    return LWork;
  };
  std::vector<int> LBound(LParts + 1, LBaseNodes);
  LBound[0] = 0;
  if (LParts > 1) {
    int64_t LWork = 0;
    for (int B = 0; B < LBaseNodes; ++B) LWork += WorkOf(B);
    int64_t LRunning = 0;
    int LPart = 1;
    for (int B = 0; B < LBaseNodes && LPart < LParts; ++B) {
      LRunning += WorkOf(B);
      while (LPart < LParts && LRunning * LParts >= LWork * LPart) LBound[LPart++] = B + 1;
    }
  }
  auto ForParts = [&](const std::function<void(int)>& AWork) {
    if (LParts == 1)
      AWork(0);
    else
      TfcxWorkerTeam::RunShared(LParts, AWork);
  };
  // Per range: the sorted present second nodes of its sparse nodes, node after node.
  std::vector<std::vector<int32_t>> LFound(LParts);
  ForParts([&](int APart) {
    TScratch LScratch;
    LScratch.Reset(LSecondNodes);
    for (int B = LBound[APart]; B < LBound[APart + 1]; ++B) {
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
        ForPresent(LChildren[K], [&](int32_t S) { LScratch.Mark(TargetSecond(S)); });
      const int LPresent = static_cast<int>(LScratch.Found.size());
      const bool LDense = LGrand || LSecondNodes / 2 < LPresent + 1;
      LTarget.Present[B] = LPresent;
      LTarget.Dense[B] = LDense ? 1 : 0;
      for (const int32_t LSecond : LScratch.Found) LScratch.Bits[LSecond >> 6] = 0;
      if (!LDense) {
        std::sort(LScratch.Found.begin(), LScratch.Found.end());
        LFound[APart].insert(LFound[APart].end(), LScratch.Found.begin(), LScratch.Found.end());
      }
      LScratch.Found.clear();
    }
  });
  LayOutSlots(LTarget, LBaseNodes, LSecondNodes);
  ForParts([&](int APart) {
    const int LFrom = LBound[APart], LTo = LBound[APart + 1];
    int32_t* LSlotSecond = LTarget.SlotSecond.data();
    const TfcxRangeSlotBits LSlotBits(LTarget.SlotBits.data(), LTarget.First[LFrom],
                                  LTarget.First[LTo]);
    auto SetBit = [&](int32_t ASlot) { LSlotBits.Set(ASlot); };
    std::vector<int32_t> LPosition(LSecondNodes);
    const int32_t* LNextFound = LFound[APart].data();
    for (int B = LFrom; B < LTo; ++B) {
      const int32_t LFirst = LTarget.First[B];
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
        if (const int32_t C = LChildren[K]; LSource.Dense[C])
          std::fill(LUp.data() + LSource.First[C], LUp.data() + LSource.First[C + 1], -1);
      if (LTarget.Dense[B]) {
        for (int32_t S = 0; S < LSecondNodes; ++S) LSlotSecond[LFirst + S] = S;
        for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
          ForPresent(LChildren[K], [&](int32_t S) {
            const int32_t LSlot = LFirst + TargetSecond(S);
            LUp[S] = LSlot;
            SetBit(LSlot);
          });
        continue;
      }
      for (int K = 0; K < LTarget.Present[B]; ++K) {
        LSlotSecond[LFirst + K] = LNextFound[K];
        LPosition[LNextFound[K]] = LFirst + K;
        SetBit(LFirst + K);
      }
      LNextFound += LTarget.Present[B];
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
        ForPresent(LChildren[K], [&](int32_t S) { LUp[S] = LPosition[TargetSecond(S)]; });
    }
  });
  FinishPair(LTarget);
}

// A base climb onto fewer nodes than its ranges could share: the ranges cut the second nodes
// instead (a target node's second nodes are those of its sources). Each range counts and keeps
// the present second nodes of every target node in its cut; once every node's form and first
// slot are known, a sparse node's cells of a range follow those of the ranges before it.
void TfcxLevelPairs::DeriveBySeconds(int ABaseLevel, int ASecondLevel, int AParts) {
  TPair& LTarget = PairAt(ABaseLevel, ASecondLevel);
  InitPair(LTarget, ABaseLevel, ASecondLevel);
  TPair& LSource = PairAt(ABaseLevel + 1, ASecondLevel);
  TfcxSlotArray& LUp = LSource.UpBase;
  // Written whole by the ranges (-1 for the absent slots of dense nodes), so that their fresh
  // pages are touched there.
  LUp.clear();
  LUp.resize(LSource.First.back());
  const int LBaseNodes = LTarget.BaseNodes;
  const int LSecondNodes = LTarget.SecondNodes;
  const bool LGrand = ABaseLevel == -1 && ASecondLevel == -1;
  std::vector<int32_t> LChildStart, LChildren;
  SourceNodes(ABaseLevel, true, LChildStart, LChildren);
  const int LParts = std::clamp(AParts, 1, std::max(LSecondNodes, 1));
  auto SecondBound = [&](int APart) {
    return static_cast<int32_t>(int64_t{LSecondNodes} * APart / LParts);
  };
  // The present slots of source node C with second nodes in [AFrom, ATo), in order.
  auto ForPresentIn = [&](int C, int32_t AFrom, int32_t ATo, auto&& AVisit) {
    const int32_t LFirst = LSource.First[C], LEnd = LSource.First[C + 1];
    if (LSource.Dense[C]) {
      for (int32_t S = LFirst + AFrom; S < LFirst + ATo; ++S)
        if ((LSource.SlotBits[S >> 6] >> (S & 63)) & 1) AVisit(S, S - LFirst);
      return;
    }
    const int32_t* LSeconds = LSource.SlotSecond.data();
    const int32_t LBegin =
        static_cast<int32_t>(std::lower_bound(LSeconds + LFirst, LSeconds + LEnd, AFrom) - LSeconds);
    for (int32_t S = LBegin; S < LEnd && LSeconds[S] < ATo; ++S) AVisit(S, LSeconds[S]);
  };
  // Per range and target node: present second nodes in the range; per range its found second
  // nodes, node after node (sorted once the node is known to be sparse).
  std::vector<int32_t> LCounts(static_cast<size_t>(LParts) * LBaseNodes, 0);
  std::vector<std::vector<int32_t>> LFound(LParts);
  TfcxWorkerTeam::RunShared(LParts, [&](int APart) {
    const int32_t LFrom = SecondBound(APart), LTo = SecondBound(APart + 1);
    std::vector<uint64_t> LBits((static_cast<size_t>(LTo - LFrom) + 63) / 64, 0);
    std::vector<int32_t>& LOut = LFound[APart];
    for (int B = 0; B < LBaseNodes; ++B) {
      const size_t LStart = LOut.size();
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K) {
        ForPresentIn(LChildren[K], LFrom, LTo, [&](int32_t, int32_t ASecond) {
          const int32_t LAt = ASecond - LFrom;
          uint64_t& LWord = LBits[LAt >> 6];
          const uint64_t LBit = uint64_t{1} << (LAt & 63);
          if (LWord & LBit) return;
          LWord |= LBit;
          LOut.push_back(ASecond);
        });
      }
      for (size_t K = LStart; K < LOut.size(); ++K) LBits[(LOut[K] - LFrom) >> 6] = 0;
      LCounts[static_cast<size_t>(APart) * LBaseNodes + B] =
          static_cast<int32_t>(LOut.size() - LStart);
    }
  });
  LTarget.First.resize(static_cast<size_t>(LBaseNodes) + 1);
  int64_t LEnd = 0;
  for (int B = 0; B < LBaseNodes; ++B) {
    int32_t LPresent = 0;
    for (int P = 0; P < LParts; ++P) LPresent += LCounts[static_cast<size_t>(P) * LBaseNodes + B];
    const bool LDense = LGrand || LSecondNodes / 2 < LPresent + 1;
    LTarget.Present[B] = LPresent;
    LTarget.Dense[B] = LDense ? 1 : 0;
    LTarget.First[B] = static_cast<int32_t>(LEnd);
    LEnd += LDense ? LSecondNodes : LPresent;
    if (LEnd > INT32_MAX) throw std::length_error("a level pair holds too many cells");
  }
  LTarget.First[LBaseNodes] = static_cast<int32_t>(LEnd);
  LTarget.SlotSecond.resize(static_cast<size_t>(LEnd));
  LTarget.SlotBits.resize((static_cast<size_t>(LEnd) + 63) / 64);
  TfcxWorkerTeam::RunShared(LParts, [&](int APart) {
    const int32_t LFrom = SecondBound(APart), LTo = SecondBound(APart + 1);
    int32_t* LSlotSecond = LTarget.SlotSecond.data();
    uint64_t* LSlotBits = LTarget.SlotBits.data();
    // Every range writes bits into the words of every node.
    auto SetBit = [&](int32_t ASlot) {
      std::atomic_ref<uint64_t>(LSlotBits[ASlot >> 6])
          .fetch_or(uint64_t{1} << (ASlot & 63), std::memory_order_relaxed);
    };
    std::vector<int32_t> LPosition(static_cast<size_t>(LTo - LFrom));
    int32_t* LNextFound = LFound[APart].data();
    for (int B = 0; B < LBaseNodes; ++B) {
      const int32_t LFirst = LTarget.First[B];
      const int32_t LCount = LCounts[static_cast<size_t>(APart) * LBaseNodes + B];
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
        if (const int32_t C = LChildren[K]; LSource.Dense[C])
          std::fill(LUp.data() + LSource.First[C] + LFrom, LUp.data() + LSource.First[C] + LTo, -1);
      if (LTarget.Dense[B]) {
        for (int32_t S = LFrom; S < LTo; ++S) LSlotSecond[LFirst + S] = S;
        for (int32_t K = 0; K < LCount; ++K) SetBit(LFirst + LNextFound[K]);
        for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
          ForPresentIn(LChildren[K], LFrom, LTo,
                       [&](int32_t S, int32_t ASecond) { LUp[S] = LFirst + ASecond; });
      } else {
        int32_t LOffset = LFirst;
        for (int P = 0; P < APart; ++P) LOffset += LCounts[static_cast<size_t>(P) * LBaseNodes + B];
        std::sort(LNextFound, LNextFound + LCount);
        for (int32_t K = 0; K < LCount; ++K) {
          LSlotSecond[LOffset + K] = LNextFound[K];
          LPosition[LNextFound[K] - LFrom] = LOffset + K;
          SetBit(LOffset + K);
        }
        for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
          ForPresentIn(LChildren[K], LFrom, LTo,
                       [&](int32_t S, int32_t ASecond) { LUp[S] = LPosition[ASecond - LFrom]; });
      }
      LNextFound += LCount;
    }
  });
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
  const bool LCounted = ReadsNodesOnce(FBase, FSecond, FRecordCount);
  if (LCounted)
    BuildDeepestCounted(ANodes);
  else
    BuildDeepest(ANodes);
  const int LColumns = FSecond.LevelCount + 1;
  ForPairWaves([&](int APair, int AParts) {
    DerivePair(APair / LColumns - 1, APair % LColumns - 1, FFromBase[APair] != 0, AParts);
  });
  if (!LCounted) CountDeepest(ANodes);
  CountDetails();
}

bool TfcxLevelPairs::ReadsNodesOnce(const TfcxAxisShape& ABase, const TfcxAxisShape& ASecond,
                                    int ARecordCount) {
  // The counts of the ranges take no more than a word per record.
  const int64_t LCombinations = int64_t{ABase.NodeCount(ABase.LevelCount - 1)} *
                                ASecond.NodeCount(ASecond.LevelCount - 1);
  const int64_t LParts = fcxRangeParts(static_cast<size_t>(std::max(ARecordCount, 0)));
  return LCombinations * LParts <= std::max<int64_t>(ARecordCount, kFewCombinations);
}

// Few combinations of last-level nodes: one pass over the records' nodes counts the records of
// every combination (each range in counts of its own) and keeps each record's combination
// number as its slot. The presence bits follow from the counts, and so do the deepest detail
// counts. A combination's number is its slot when every node is dense; otherwise the numbers
// are turned into slots afterwards.
void TfcxLevelPairs::BuildDeepestCounted(const TfcxRecordNodes& ANodes) {
  TPair& LPair = PairAt(FBase.LevelCount - 1, FSecond.LevelCount - 1);
  InitPair(LPair, FBase.LevelCount - 1, FSecond.LevelCount - 1);
  const int LBaseNodes = LPair.BaseNodes;
  const int LSecondNodes = LPair.SecondNodes;
  const size_t LCombinations = static_cast<size_t>(LBaseNodes) * LSecondNodes;
  const int LParts = fcxRangeParts(FRecordCount);
  // The ranges' counts a cache line apart at least, so that no two ranges count in one line.
  const size_t LStride = (LCombinations + 15) / 16 * 16 + 16;
  std::vector<int32_t> LCounts(LStride * LParts, 0);
  FRecordSlots.resize(FRecordCount);
  std::atomic<bool> LOutside{false};
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
    int32_t* LCount = LCounts.data() + LStride * APart;
    std::vector<int32_t> LBase(kBlockSize), LSecond(kBlockSize);
    for (int LFirst = static_cast<int>(AFrom); LFirst < static_cast<int>(ATo); LFirst += kBlockSize) {
      const int LSize = std::min(kBlockSize, static_cast<int>(ATo) - LFirst);
      ANodes(LFirst, LSize, LBase.data(), LSecond.data());
      const int32_t* LB = LBase.data();
      const int32_t* LS = LSecond.data();
      // Without branches, so that the check runs on whole vectors.
      const uint32_t LBaseEnd = static_cast<uint32_t>(LBaseNodes);
      const uint32_t LSecondEnd = static_cast<uint32_t>(LSecondNodes);
      uint32_t LBad = 0;
      for (int K = 0; K < LSize; ++K)
        LBad |= (static_cast<uint32_t>(LB[K]) >= LBaseEnd) |
                (static_cast<uint32_t>(LS[K]) >= LSecondEnd);
      if (LBad != 0) {
        LOutside = true;
        return;
      }
      int32_t* LSlots = FRecordSlots.data() + LFirst;
      for (int K = 0; K < LSize; ++K) {
        const int32_t LKey = LB[K] * LSecondNodes + LS[K];
        LSlots[K] = LKey;
        ++LCount[LKey];
      }
    }
  });
  if (LOutside) throw std::invalid_argument("a record lies outside the axis nodes");
  for (int P = 1; P < LParts; ++P)
    for (size_t C = 0; C < LCombinations; ++C) LCounts[C] += LCounts[LStride * P + C];
  const size_t LWords = (static_cast<size_t>(LSecondNodes) + 63) / 64;
  FDeepWords = static_cast<int>(LWords);
  FDeepBits.clear();
  FDeepBits.resize(static_cast<size_t>(LBaseNodes) * LWords);
  for (size_t C = 0; C < LCombinations; ++C)
    if (LCounts[C] != 0) {
      const size_t LSecond = C % LSecondNodes;
      FDeepBits[C / LSecondNodes * LWords + (LSecond >> 6)] |= uint64_t{1} << (LSecond & 63);
    }
  CloseDeepestFromBits(LPair);
  FinishPair(LPair);
  LPair.DetailCount.resize(LPair.First.back());
  bool LAllDense = true;
  for (int B = 0; B < LBaseNodes && LAllDense; ++B) LAllDense = LPair.Dense[B] != 0;
  std::vector<int32_t> LSlotOf(LAllDense ? 0 : LCombinations, -1);
  for (size_t C = 0; C < LCombinations; ++C) {
    if (LCounts[C] == 0) continue;
    const int32_t LSlot = LAllDense ? static_cast<int32_t>(C)
                                    : DeepestSlot(static_cast<int32_t>(C / LSecondNodes),
                                                  static_cast<int32_t>(C % LSecondNodes));
    LPair.DetailCount[LSlot] = LCounts[C];
    if (!LAllDense) LSlotOf[C] = LSlot;
  }
  if (LAllDense) return;
  fcxForRanges(FRecordCount, LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    int32_t* LSlots = FRecordSlots.data();
    for (size_t R = AFrom; R < ATo; ++R) LSlots[R] = LSlotOf[LSlots[R]];
  });
}

void TfcxLevelPairs::ForPairWaves(const std::function<void(int APair, int AParts)>& AWork) {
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
    std::vector<int> LSmall;
    for (const int LPair : FPairOrder) {
      if (LWave[LPair] != W) continue;
      const int LParts = fcxRangeParts(static_cast<size_t>(SlotCount(FSourcePair[LPair])));
      if (LParts > 1)
        AWork(LPair, LParts);
      else
        LSmall.push_back(LPair);
    }
    TfcxWorkerTeam::RunShared(static_cast<int>(LSmall.size()), [&](int K) { AWork(LSmall[K], 1); });
  }
}

std::vector<std::vector<std::pair<int32_t, int32_t>>> TfcxLevelPairs::SourceRanges(
    int APair, int AParts) const {
  const TPair& LTarget = FPairs[APair];
  const TPair& LSource = FPairs[FSourcePair[APair]];
  const bool LBaseClimb = FFromBase[APair] != 0;
  const int LBaseNodes = LTarget.BaseNodes;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> LRanges;
  if (LBaseClimb && LBaseNodes < AParts * kFewNodesPerPart) {
    // Onto few nodes: by second nodes, which a base climb keeps.
    const int LSecondNodes = LTarget.SecondNodes;
    const int LParts = std::clamp(AParts, 1, std::max(LSecondNodes, 1));
    LRanges.resize(LParts);
    const int32_t* LSeconds = LSource.SlotSecond.data();
    for (int P = 0; P < LParts; ++P) {
      const int32_t LFrom = static_cast<int32_t>(int64_t{LSecondNodes} * P / LParts);
      const int32_t LTo = static_cast<int32_t>(int64_t{LSecondNodes} * (P + 1) / LParts);
      for (int C = 0; C < LSource.BaseNodes; ++C) {
        const int32_t LFirst = LSource.First[C], LEnd = LSource.First[C + 1];
        if (LSource.Dense[C]) {
          LRanges[P].emplace_back(LFirst + LFrom, LFirst + LTo);
          continue;
        }
        LRanges[P].emplace_back(
            static_cast<int32_t>(std::lower_bound(LSeconds + LFirst, LSeconds + LEnd, LFrom) - LSeconds),
            static_cast<int32_t>(std::lower_bound(LSeconds + LFirst, LSeconds + LEnd, LTo) - LSeconds));
      }
    }
    return LRanges;
  }
  // By target base nodes of about equal source slots: each takes the slots of its source nodes.
  std::vector<int32_t> LChildStart, LChildren;
  SourceNodes(LTarget.BaseLevel, LBaseClimb, LChildStart, LChildren);
  const int64_t LTotal = LSource.First.back();
  const int LParts = std::clamp(AParts, 1, std::max(LBaseNodes, 1));
  LRanges.resize(LParts);
  int64_t LRunning = 0;
  int LPart = 0;
  for (int B = 0; B < LBaseNodes; ++B)
    for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K) {
      const int32_t C = LChildren[K];
      const int32_t LFirst = LSource.First[C], LEnd = LSource.First[C + 1];
      if (LRanges[LPart].empty() || LRanges[LPart].back().second != LFirst)
        LRanges[LPart].emplace_back(LFirst, LEnd);
      else
        LRanges[LPart].back().second = LEnd;
      LRunning += LEnd - LFirst;
      // A part ends only after a whole target node.
      if (K + 1 == LChildStart[B + 1] && LPart + 1 < LParts && LRunning * LParts >= LTotal * (LPart + 1))
        ++LPart;
    }
  return LRanges;
}

void TfcxLevelPairs::CountDeepest(const TfcxRecordNodes& ANodes) {
  TPair& LDeepest = PairAt(FBase.LevelCount - 1, FSecond.LevelCount - 1);
  const int32_t LSlots = LDeepest.First.back();
  LDeepest.DetailCount.resize(LSlots);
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
}

void TfcxLevelPairs::CountDetails() {
  const int LLastBase = FBase.LevelCount - 1;
  const int LLastSecond = FSecond.LevelCount - 1;
  TPair& LDeepest = PairAt(LLastBase, LLastSecond);
  const int32_t LSlots = LDeepest.First.back();
  LDeepest.DetailStart.resize(LSlots);
  // The deepest cells' offsets in their base node's list, and in their second node's list, by
  // base-node ranges side by side: each range runs its second nodes' offsets from 0, then adds
  // what the ranges before it hold of each second node.
  // Read only where a cell has records; DetailStart's -1 for the others is written by the ranges,
  // so that their fresh pages are touched there.
  TfcxSlotArray LSecondStart;
  LSecondStart.resize(LSlots);
  const int LSecondNodes = LDeepest.SecondNodes;
  int LStartParts = fcxRangeParts(static_cast<size_t>(LSlots));
  while (LStartParts > 1 && static_cast<size_t>(LStartParts) * LSecondNodes > static_cast<size_t>(LSlots))
    --LStartParts;
  std::vector<int> LNodeBound(LStartParts + 1);
  for (int P = 0; P <= LStartParts; ++P)
    LNodeBound[P] = static_cast<int>(
        std::lower_bound(LDeepest.First.begin(), LDeepest.First.end() - 1,
                         static_cast<int32_t>(int64_t{LSlots} * P / LStartParts)) -
        LDeepest.First.begin());
  LNodeBound[LStartParts] = LDeepest.BaseNodes;
  std::vector<int32_t> LHeld(static_cast<size_t>(LStartParts) * LSecondNodes, 0);
  auto ForStartParts = [&](const std::function<void(int)>& AWork) {
    if (LStartParts == 1)
      AWork(0);
    else
      TfcxWorkerTeam::RunShared(LStartParts, AWork);
  };
  ForStartParts([&](int APart) {
    int32_t* LRunningOf = LHeld.data() + static_cast<size_t>(APart) * LSecondNodes;
    for (int B = LNodeBound[APart]; B < LNodeBound[APart + 1]; ++B) {
      int32_t LRunning = 0;
      for (int32_t S = LDeepest.First[B]; S < LDeepest.First[B + 1]; ++S) {
        const int32_t LCount = LDeepest.DetailCount[S];
        if (LCount == 0) {
          LDeepest.DetailStart[S] = -1;
          continue;
        }
        LDeepest.DetailStart[S] = LRunning;
        LRunning += LCount;
        int32_t& LSecond = LRunningOf[LDeepest.SlotSecond[S]];
        LSecondStart[S] = LSecond;
        LSecond += LCount;
      }
    }
  });
  if (LStartParts > 1) {
    for (int S = 0; S < LSecondNodes; ++S) {
      int32_t LBefore = 0;
      for (int P = 0; P < LStartParts; ++P) {
        int32_t& LOf = LHeld[static_cast<size_t>(P) * LSecondNodes + S];
        const int32_t LOwn = LOf;
        LOf = LBefore;
        LBefore += LOwn;
      }
    }
    ForStartParts([&](int APart) {
      if (APart == 0) return;
      const int32_t* LBefore = LHeld.data() + static_cast<size_t>(APart) * LSecondNodes;
      for (int32_t S = LDeepest.First[LNodeBound[APart]]; S < LDeepest.First[LNodeBound[APart + 1]]; ++S)
        if (LDeepest.DetailCount[S] != 0) LSecondStart[S] += LBefore[LDeepest.SlotSecond[S]];
    });
  }
  // A target cell's records are those of the source cells below it, in any order: each range
  // of source slots (SourceRanges) folds into target cells no other range reaches.
  auto Fold = [&](int APair, int AParts) {
    TPair& LTarget = FPairs[APair];
    const TPair& LSource = FPairs[FSourcePair[APair]];
    const TfcxSlotArray& LUp = FFromBase[APair] ? LSource.UpBase : LSource.UpSecond;
    const TfcxSlotArray* LSourceStart = &LSource.DetailStart;
    if (FFromBase[APair])
      LSourceStart = LTarget.SecondLevel != LLastSecond ? nullptr
                     : LSource.BaseLevel == LLastBase   ? &LSecondStart
                                                        : &LSource.DetailStart;
    LTarget.DetailCount.resize(LTarget.First.back());
    LTarget.DetailStart.resize(LTarget.First.back(), -1);
    auto FoldSlots = [&](int32_t AFrom, int32_t ATo) {
      for (int32_t S = AFrom; S < ATo; ++S) {
        if (LUp[S] < 0 || LSource.DetailCount[S] == 0) continue;
        LTarget.DetailCount[LUp[S]] += LSource.DetailCount[S];
        if (LSourceStart != nullptr) {
          int32_t& LStart = LTarget.DetailStart[LUp[S]];
          const int32_t LFrom = (*LSourceStart)[S];
          if (LStart < 0 || LFrom < LStart) LStart = LFrom;
        }
      }
    };
    if (AParts <= 1) {
      FoldSlots(0, static_cast<int32_t>(LUp.size()));
      return;
    }
    const std::vector<std::vector<std::pair<int32_t, int32_t>>> LRanges = SourceRanges(APair, AParts);
    TfcxWorkerTeam::RunShared(static_cast<int>(LRanges.size()), [&](int APart) {
      for (const auto& [LFrom, LTo] : LRanges[APart]) FoldSlots(LFrom, LTo);
    });
  };
  ForPairWaves(Fold);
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
