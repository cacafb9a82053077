#include "slice_engine/kernel/fcxLevelPairs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <stdexcept>
#include <utility>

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
  // True when the bit was not set yet.
  bool Set(int32_t ASlot) const {
    const size_t LWord = static_cast<size_t>(ASlot) >> 6;
    const uint64_t LBit = uint64_t{1} << (ASlot & 63);
    uint64_t LOld;
    if (LWord == FFirstWord || LWord == FLastWord) {
      LOld = std::atomic_ref<uint64_t>(FBits[LWord]).fetch_or(LBit, std::memory_order_relaxed);
    } else {
      LOld = FBits[LWord];
      FBits[LWord] = LOld | LBit;
    }
    return (LOld & LBit) == 0;
  }

 private:
  uint64_t* FBits;
  size_t FFirstWord;
  size_t FLastWord;
};

// Turns the records of each part in each group (ACounts[part * AStride + group]) into the part's
// first place there: groups one after the other, within a group the parts in order. Returns where
// each group starts, and the total last.
std::vector<size_t> PlacesOfParts(std::vector<size_t>& ACounts, size_t AGroups, int AParts,
                                  size_t AStride) {
  std::vector<size_t> LStart(AGroups + 1, 0);
  size_t LRunning = 0;
  for (size_t G = 0; G < AGroups; ++G) {
    LStart[G] = LRunning;
    for (int P = 0; P < AParts; ++P)
      LRunning += std::exchange(ACounts[AStride * static_cast<size_t>(P) + G], LRunning);
  }
  LStart[AGroups] = LRunning;
  return LStart;
}

// The records of a source cell joining a target cell's: the counts add up, and the target's
// records start where the earliest of its sources' do (no starts: none are kept).
struct TDetailFold {
  const int32_t* SourceCount;
  const int32_t* SourceStart;
  int32_t* TargetCount;
  int32_t* TargetStart;
  void operator()(int32_t ASlot, int32_t ATarget) const {
    const int32_t LCount = SourceCount[ASlot];
    if (LCount == 0) return;
    TargetCount[ATarget] += LCount;
    if (SourceStart == nullptr) return;
    int32_t& LStart = TargetStart[ATarget];
    if (LStart < 0 || SourceStart[ASlot] < LStart) LStart = SourceStart[ASlot];
  }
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
    const TfcxAxisTreeNode* LNodes = ATree.Level(L)->Nodes.data();
    fcxForRanges(LParents.size(), fcxRangeParts(LParents.size()), 1,
                 [&](int, size_t AFrom, size_t ATo) {
                   for (size_t N = AFrom; N < ATo; ++N) LParents[N] = LNodes[N].IndParent;
                 });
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
  // Its users write every slot's second node.
  APair.SlotSecond.resize_for_overwrite(static_cast<size_t>(LEnd));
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
  // Up to two words a record: the keys would take one, but are sorted on one thread and each
  // record's slot is then a binary search.
  const bool LBitSet =
      int64_t{LBaseNodes} * LWords <= std::max<int64_t>(2 * int64_t{FRecordCount}, 1 << 20);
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
  // ranges). Else the ranges hand their records' bits to the owners of their base nodes (ranges
  // of base nodes, whose words no other owner writes), which set them: in one shared set the
  // cache lines written from every core would bounce.
  const int LParts = LBitSet ? fcxRangeParts(FRecordCount) : 1;
  const bool LOwnSets = LParts > 1 && LBitWords * LParts <= static_cast<size_t>(FRecordCount);
  const bool LOwners = LParts > 1 && !LOwnSets && LBitWords <= (size_t{1} << 26);
  std::vector<std::vector<uint64_t>> LPartBits(LOwnSets ? LParts - 1 : 0);
  std::vector<uint8_t> LOwnerOf(LOwners ? LBaseNodes : 0);
  for (int B = 0; B < static_cast<int>(LOwnerOf.size()); ++B)
    LOwnerOf[B] = static_cast<uint8_t>(int64_t{B} * LParts / LBaseNodes);
  // Per record its bit and its owner; per range and owner the records handed over.
  TfcxBulkVector<uint32_t> LBitOf(LOwners ? FRecordCount : 0);
  TfcxBulkVector<uint8_t> LOwnerOfRecord(LOwners ? FRecordCount : 0);
  std::vector<size_t> LHanded(LOwners ? static_cast<size_t>(LParts) * LParts : 0, 0);
  std::atomic<bool> LOutside{false};
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
    uint64_t* LBits = FDeepBits.data();
    if (LOwnSets && APart > 0) {
      LPartBits[APart - 1].assign(LBitWords, 0);
      LBits = LPartBits[APart - 1].data();
    }
    const bool LShared = LParts > 1 && !LOwnSets && !LOwners;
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
      if (LOwners) {
        size_t* LHandedTo = LHanded.data() + static_cast<size_t>(APart) * LParts;
        for (int K = 0; K < LCount; ++K) {
          const uint8_t LOwner = LOwnerOf[LB[K]];
          LBitOf[LFirst + K] =
              static_cast<uint32_t>(static_cast<size_t>(LB[K]) * LWords * 64 + LS[K]);
          LOwnerOfRecord[LFirst + K] = LOwner;
          ++LHandedTo[LOwner];
        }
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
  if (LOwners) {
    // The records each owner takes, owner after owner, and in each range by range in record
    // order.
    const std::vector<size_t> LOwnerStart =
        PlacesOfParts(LHanded, static_cast<size_t>(LParts), LParts, static_cast<size_t>(LParts));
    TfcxBulkVector<uint32_t> LByOwner(FRecordCount);
    fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
      std::vector<size_t> LNext(LHanded.begin() + static_cast<ptrdiff_t>(APart) * LParts,
                                LHanded.begin() + static_cast<ptrdiff_t>(APart + 1) * LParts);
      for (size_t R = AFrom; R < ATo; ++R) LByOwner[LNext[LOwnerOfRecord[R]]++] = LBitOf[R];
    });
    fcxForParts(LParts, [&](int AOwner) {
      uint64_t* LBits = FDeepBits.data();
      for (size_t K = LOwnerStart[AOwner]; K < LOwnerStart[AOwner + 1]; ++K)
        LBits[LByOwner[K] >> 6] |= uint64_t{1} << (LByOwner[K] & 63);
    });
  }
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
  FDeepRank.resize_for_overwrite(FDeepBits.size());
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
  // Where the bits lie far beyond the caches, each record's word and rank are a miss: they are
  // fetched some records ahead.
  constexpr int CAhead = 16;
  auto At = [&](int K) {
    return static_cast<size_t>(ABaseNodes[K]) * A.Words +
           (static_cast<uint32_t>(ASecondNodes[K]) >> 6);
  };
  for (int K = 0; K < ACount; ++K) {
    if (K + CAhead < ACount) {
      const size_t LAhead = At(K + CAhead);
      __builtin_prefetch(A.Bits + LAhead);
      __builtin_prefetch(A.Rank + LAhead);
    }
    const int32_t B = ABaseNodes[K], S = ASecondNodes[K];
    const size_t LAt = At(K);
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
                                    std::vector<std::vector<int32_t>>& AStore,
                                    std::vector<std::span<const int32_t>>& APairSlots) const {
  AStore.resize(FPairs.size());
  APairSlots.resize(FPairs.size());
  for (const int LPair : FPairOrder) {
    if (!ANeeded[LPair]) continue;
    const int LSource = FSourcePair[LPair];
    if (LSource < 0) {
      APairSlots[LPair] = {ADeepestSlots, static_cast<size_t>(ACount)};
      continue;
    }
    std::vector<int32_t>& LSlots = AStore[LPair];
    LSlots.resize(ACount);
    APairSlots[LPair] = LSlots;
    // Every record reached its deepest cell, so one slot holds them all.
    if (SlotCount(LPair) == 1) {
      std::fill(LSlots.begin(), LSlots.end(), 0);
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

namespace {

// Marks the target second nodes of a run of source slots in a bit set over the target's second
// nodes, appending each new one to ANew (room for one more than the second nodes): without
// branches on the data, whose outcome no predictor guesses.
struct TfcxSeenSeconds {
  uint64_t* Bits;
  int32_t* New;
  int32_t Count = 0;
  void Mark(int32_t ASecond, bool APresent) {
    uint64_t& LWord = Bits[static_cast<uint32_t>(ASecond) >> 6];
    const uint64_t LBit = (uint64_t{1} << (ASecond & 63)) & (uint64_t{0} - APresent);
    const uint64_t LOld = LWord;
    LWord = LOld | LBit;
    New[Count] = ASecond;
    Count += (~LOld & LBit) != 0;
  }
  // Clears the bits of the nodes marked and forgets them.
  void Clear() {
    for (int32_t K = 0; K < Count; ++K) Bits[static_cast<uint32_t>(New[K]) >> 6] = 0;
    Count = 0;
  }
};

}  // namespace

const int32_t* TfcxLevelPairs::SourceStarts(int APair, const int32_t* ADeepSecondStarts) const {
  const TPair& LTarget = FPairs[APair];
  const TPair& LSource = FPairs[FSourcePair[APair]];
  if (!FFromBase[APair]) return LSource.DetailStart.data();
  if (LTarget.SecondLevel != FSecond.LevelCount - 1) return nullptr;
  return LSource.BaseLevel == FBase.LevelCount - 1 ? ADeepSecondStarts : LSource.DetailStart.data();
}

// The target's nodes are closed by base-node ranges of about equal source slots, side by side:
// first each node's present second nodes (kept for a sparse node; for a dense one only until
// they reach half of the second level), then, once the first slots are summed up in node order,
// its slots, the up slots of its sources and the detail counts and starts of its cells.
void TfcxLevelPairs::DerivePair(int APair, int AParts, const int32_t* ADeepSecondStarts) {
  const bool LBaseClimb = FFromBase[APair] != 0;
  TPair& LTarget = FPairs[APair];
  TPair& LSource = FPairs[FSourcePair[APair]];
  const int LBaseLevel = LSource.BaseLevel - (LBaseClimb ? 1 : 0);
  const int LSecondLevel = LSource.SecondLevel - (LBaseClimb ? 0 : 1);
  if (LBaseClimb && AParts > 1 && FBase.NodeCount(LBaseLevel) < AParts * kFewNodesPerPart) {
    DeriveBySeconds(APair, AParts, ADeepSecondStarts);
    return;
  }
  InitPair(LTarget, LBaseLevel, LSecondLevel);
  TfcxSlotArray& LUp = LBaseClimb ? LSource.UpBase : LSource.UpSecond;
  // Written whole by the ranges (-1 for the absent slots of dense nodes), so that their fresh
  // pages are touched there and nothing is cleared first.
  LUp.clear();
  LUp.resize_for_overwrite(LSource.First.back());
  const int LBaseNodes = LTarget.BaseNodes;
  const int LSecondNodes = LTarget.SecondNodes;
  const bool LGrand = LBaseLevel == -1 && LSecondLevel == -1;
  // A node with this many present second nodes is dense.
  const int32_t LDenseFrom = LGrand ? 0 : LSecondNodes / 2;
  const int32_t* LSecondParents = LBaseClimb ? nullptr : FSecond.Parents[LSecondLevel + 1].data();
  const int32_t* LSourceFirst = LSource.First.data();
  const uint8_t* LSourceDense = LSource.Dense.data();
  const int32_t* LSourceSecond = LSource.SlotSecond.data();
  const uint64_t* LSourceBits = LSource.SlotBits.data();
  const int32_t* LSourceCount = LSource.DetailCount.data();
  const int32_t* LSourceStart = SourceStarts(APair, ADeepSecondStarts);
  int32_t* LUpSlots = LUp.data();
  // The second node of the target that a source slot lands on (its values copied, so that the
  // loops keep them in registers).
  auto TargetSecond = [LBaseClimb, LSourceSecond, LSecondParents](int32_t ASlot) {
    const int32_t LSecond = LSourceSecond[ASlot];
    return LBaseClimb ? LSecond : LSecondParents[LSecond];
  };
  auto Present = [LSourceBits](bool ADense, int32_t ASlot) {
    return !ADense || ((LSourceBits[ASlot >> 6] >> (ASlot & 63)) & 1) != 0;
  };
  std::vector<int32_t> LChildStart, LChildren;
  SourceNodes(LBaseLevel, LBaseClimb, LChildStart, LChildren);
  // Range bounds: target nodes cut where their source slots (and one per source node) reach
  // each range's share.
  const int LParts = std::clamp(AParts, 1, std::max(LBaseNodes, 1));
  auto WorkOf = [&](int B) {
    int64_t LWork = 0;
    for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
      LWork += LSourceFirst[LChildren[K] + 1] - LSourceFirst[LChildren[K]] + 1;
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
  // Per range: the sorted present second nodes of its sparse nodes, node after node; a sparse
  // node has no more of them than source slots.
  std::vector<std::vector<int32_t>> LFound(LParts);
  ForParts([&](int APart) {
    std::vector<uint64_t> LBits((static_cast<size_t>(LSecondNodes) + 63) / 64, 0);
    TfcxBulkVector<int32_t> LNew(static_cast<size_t>(LSecondNodes) + 1);
    TfcxSeenSeconds LSeen{LBits.data(), LNew.data()};
    int64_t LSourceSlots = 0;
    for (int32_t K = LChildStart[LBound[APart]]; K < LChildStart[LBound[APart + 1]]; ++K)
      LSourceSlots += LSourceFirst[LChildren[K] + 1] - LSourceFirst[LChildren[K]];
    LFound[APart].reserve(static_cast<size_t>(LSourceSlots));
    // Runs of source slots between two looks at the count: a dense node is known as soon as it
    // reaches the bound, and its count is taken when its slots are set.
    constexpr int32_t kRun = 256;
    for (int B = LBound[APart]; B < LBound[APart + 1]; ++B) {
      bool LDense = LSeen.Count >= LDenseFrom;
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1] && !LDense; ++K) {
        const int32_t C = LChildren[K];
        const bool LSourceIsDense = LSourceDense[C] != 0;
        for (int32_t LFrom = LSourceFirst[C]; LFrom < LSourceFirst[C + 1] && !LDense; LFrom += kRun) {
          const int32_t LTo = std::min(LSourceFirst[C + 1], LFrom + kRun);
          for (int32_t S = LFrom; S < LTo; ++S) LSeen.Mark(TargetSecond(S), Present(LSourceIsDense, S));
          LDense = LSeen.Count >= LDenseFrom;
        }
      }
      LTarget.Dense[B] = LDense ? 1 : 0;
      if (!LDense) {
        LTarget.Present[B] = LSeen.Count;
        std::sort(LNew.data(), LNew.data() + LSeen.Count);
        LFound[APart].insert(LFound[APart].end(), LNew.data(), LNew.data() + LSeen.Count);
      }
      LSeen.Clear();
    }
  });
  LayOutSlots(LTarget, LBaseNodes, LSecondNodes);
  // The ranges start their own cells' counts and starts.
  LTarget.DetailCount.resize_for_overwrite(LTarget.First.back());
  LTarget.DetailStart.resize_for_overwrite(LTarget.First.back());
  const TDetailFold Fold{LSourceCount, LSourceStart, LTarget.DetailCount.data(),
                         LTarget.DetailStart.data()};
  ForParts([&](int APart) {
    const int LFrom = LBound[APart], LTo = LBound[APart + 1];
    int32_t* LSlotSecond = LTarget.SlotSecond.data();
    const TfcxRangeSlotBits LSlotBits(LTarget.SlotBits.data(), LTarget.First[LFrom],
                                      LTarget.First[LTo]);
    std::fill(Fold.TargetCount + LTarget.First[LFrom], Fold.TargetCount + LTarget.First[LTo], 0);
    std::fill(Fold.TargetStart + LTarget.First[LFrom], Fold.TargetStart + LTarget.First[LTo], -1);
    std::vector<int32_t> LPosition(LSecondNodes);
    const int32_t* LNextFound = LFound[APart].data();
    for (int B = LFrom; B < LTo; ++B) {
      const int32_t LFirst = LTarget.First[B];
      if (LTarget.Dense[B]) {
        for (int32_t S = 0; S < LSecondNodes; ++S) LSlotSecond[LFirst + S] = S;
        int32_t LPresent = 0;
        for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K) {
          const int32_t C = LChildren[K];
          const bool LSourceIsDense = LSourceDense[C] != 0;
          for (int32_t S = LSourceFirst[C]; S < LSourceFirst[C + 1]; ++S) {
            if (!Present(LSourceIsDense, S)) {
              LUpSlots[S] = -1;
              continue;
            }
            const int32_t LSlot = LFirst + TargetSecond(S);
            LUpSlots[S] = LSlot;
            LPresent += LSlotBits.Set(LSlot) ? 1 : 0;
            Fold(S, LSlot);
          }
        }
        LTarget.Present[B] = LPresent;
        continue;
      }
      for (int K = 0; K < LTarget.Present[B]; ++K) {
        LSlotSecond[LFirst + K] = LNextFound[K];
        LPosition[LNextFound[K]] = LFirst + K;
        LSlotBits.Set(LFirst + K);
      }
      LNextFound += LTarget.Present[B];
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K) {
        const int32_t C = LChildren[K];
        const bool LSourceIsDense = LSourceDense[C] != 0;
        for (int32_t S = LSourceFirst[C]; S < LSourceFirst[C + 1]; ++S) {
          if (!Present(LSourceIsDense, S)) {
            LUpSlots[S] = -1;
            continue;
          }
          const int32_t LSlot = LPosition[TargetSecond(S)];
          LUpSlots[S] = LSlot;
          Fold(S, LSlot);
        }
      }
    }
  });
  FinishPair(LTarget);
}

// A base climb onto fewer nodes than its ranges could share: the ranges cut the second nodes
// instead (a target node's second nodes are those of its sources). Each range counts and keeps
// the present second nodes of every target node in its cut; once every node's form and first
// slot are known, a sparse node's cells of a range follow those of the ranges before it.
void TfcxLevelPairs::DeriveBySeconds(int APair, int AParts, const int32_t* ADeepSecondStarts) {
  TPair& LTarget = FPairs[APair];
  TPair& LSource = FPairs[FSourcePair[APair]];
  const int LBaseLevel = LSource.BaseLevel - 1;
  const int LSecondLevel = LSource.SecondLevel;
  InitPair(LTarget, LBaseLevel, LSecondLevel);
  TfcxSlotArray& LUp = LSource.UpBase;
  // Written whole by the ranges (-1 for the absent slots of dense nodes), so that their fresh
  // pages are touched there and nothing is cleared first.
  LUp.clear();
  LUp.resize_for_overwrite(LSource.First.back());
  const int LBaseNodes = LTarget.BaseNodes;
  const int LSecondNodes = LTarget.SecondNodes;
  const bool LGrand = LBaseLevel == -1 && LSecondLevel == -1;
  const int32_t* LSourceFirst = LSource.First.data();
  const uint8_t* LSourceDense = LSource.Dense.data();
  const int32_t* LSourceSecond = LSource.SlotSecond.data();
  const uint64_t* LSourceBits = LSource.SlotBits.data();
  const int32_t* LSourceCount = LSource.DetailCount.data();
  const int32_t* LSourceStart = SourceStarts(APair, ADeepSecondStarts);
  int32_t* LUpSlots = LUp.data();
  std::vector<int32_t> LChildStart, LChildren;
  SourceNodes(LBaseLevel, true, LChildStart, LChildren);
  const int LParts = std::clamp(AParts, 1, std::max(LSecondNodes, 1));
  auto SecondBound = [&](int APart) {
    return static_cast<int32_t>(int64_t{LSecondNodes} * APart / LParts);
  };
  // The source slots of node C with second nodes in [AFrom, ATo), in order, with their second
  // nodes; a dense node's absent ones included (AVisit tells them by APresent).
  auto ForSlotsIn = [&](int C, int32_t AFrom, int32_t ATo, auto&& AVisit) {
    const int32_t LFirst = LSourceFirst[C], LEnd = LSourceFirst[C + 1];
    if (LSourceDense[C]) {
      for (int32_t S = LFirst + AFrom; S < LFirst + ATo; ++S)
        AVisit(S, S - LFirst, ((LSourceBits[S >> 6] >> (S & 63)) & 1) != 0);
      return;
    }
    const int32_t LBegin = static_cast<int32_t>(
        std::lower_bound(LSourceSecond + LFirst, LSourceSecond + LEnd, AFrom) - LSourceSecond);
    for (int32_t S = LBegin; S < LEnd && LSourceSecond[S] < ATo; ++S)
      AVisit(S, LSourceSecond[S], true);
  };
  // Per range and target node: present second nodes in the range; per range its found second
  // nodes, node after node (sorted once the node is known to be sparse). A range finds no more
  // than its width for each node.
  std::vector<int32_t> LCounts(static_cast<size_t>(LParts) * LBaseNodes, 0);
  std::vector<TfcxBulkVector<int32_t>> LFound(LParts);
  TfcxWorkerTeam::RunShared(LParts, [&](int APart) {
    const int32_t LFrom = SecondBound(APart), LTo = SecondBound(APart + 1);
    std::vector<uint64_t> LBits((static_cast<size_t>(LTo - LFrom) + 63) / 64, 0);
    TfcxBulkVector<int32_t>& LOut = LFound[APart];
    LOut.resize(std::min(static_cast<size_t>(LBaseNodes) * (LTo - LFrom),
                         static_cast<size_t>(LSource.First.back())) + 1);
    TfcxSeenSeconds LSeen{LBits.data(), LOut.data()};
    for (int B = 0; B < LBaseNodes; ++B) {
      for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
        ForSlotsIn(LChildren[K], LFrom, LTo, [&](int32_t, int32_t ASecond, bool APresent) {
          LSeen.Mark(ASecond - LFrom, APresent);
        });
      const int32_t LCount = LSeen.Count;
      LCounts[static_cast<size_t>(APart) * LBaseNodes + B] = LCount;
      LSeen.Clear();
      LSeen.New += LCount;
    }
    for (int32_t* LAt = LOut.data(); LAt < LSeen.New; ++LAt) *LAt += LFrom;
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
  // The ranges write every slot's second node, and start their cells' counts and starts.
  LTarget.SlotSecond.resize_for_overwrite(static_cast<size_t>(LEnd));
  LTarget.SlotBits.resize((static_cast<size_t>(LEnd) + 63) / 64);
  LTarget.DetailCount.resize_for_overwrite(static_cast<size_t>(LEnd));
  LTarget.DetailStart.resize_for_overwrite(static_cast<size_t>(LEnd));
  const TDetailFold Fold{LSourceCount, LSourceStart, LTarget.DetailCount.data(),
                         LTarget.DetailStart.data()};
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
      if (LTarget.Dense[B]) {
        std::fill(Fold.TargetCount + LFirst + LFrom, Fold.TargetCount + LFirst + LTo, 0);
        std::fill(Fold.TargetStart + LFirst + LFrom, Fold.TargetStart + LFirst + LTo, -1);
        for (int32_t S = LFrom; S < LTo; ++S) LSlotSecond[LFirst + S] = S;
        for (int32_t K = 0; K < LCount; ++K) SetBit(LFirst + LNextFound[K]);
        for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
          ForSlotsIn(LChildren[K], LFrom, LTo, [&](int32_t S, int32_t ASecond, bool APresent) {
            LUpSlots[S] = APresent ? LFirst + ASecond : -1;
            if (APresent) Fold(S, LFirst + ASecond);
          });
      } else {
        int32_t LOffset = LFirst;
        for (int P = 0; P < APart; ++P) LOffset += LCounts[static_cast<size_t>(P) * LBaseNodes + B];
        std::fill(Fold.TargetCount + LOffset, Fold.TargetCount + LOffset + LCount, 0);
        std::fill(Fold.TargetStart + LOffset, Fold.TargetStart + LOffset + LCount, -1);
        std::sort(LNextFound, LNextFound + LCount);
        for (int32_t K = 0; K < LCount; ++K) {
          LSlotSecond[LOffset + K] = LNextFound[K];
          LPosition[LNextFound[K] - LFrom] = LOffset + K;
          SetBit(LOffset + K);
        }
        for (int32_t K = LChildStart[B]; K < LChildStart[B + 1]; ++K)
          ForSlotsIn(LChildren[K], LFrom, LTo, [&](int32_t S, int32_t ASecond, bool APresent) {
            LUpSlots[S] = APresent ? LPosition[ASecond - LFrom] : -1;
            if (APresent) Fold(S, LUpSlots[S]);
          });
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
          if (ABaseOut != nullptr) std::copy_n(ABaseNodes.begin() + AFirst, ACount, ABaseOut);
          if (ASecondOut != nullptr) std::copy_n(ASecondNodes.begin() + AFirst, ACount, ASecondOut);
        });
}

void TfcxLevelPairs::Build(TfcxAxisShape ABase, TfcxAxisShape ASecond, int ARecordCount,
                           const TfcxRecordNodes& ANodes, std::span<const int32_t> ANodeCounts) {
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
  // With one axis of no levels, the combinations of last-level nodes are the other's nodes.
  int64_t LGivenRecords = 0;
  for (const int32_t LCount : ANodeCounts) LGivenRecords += std::max(LCount, 0);
  const bool LGiven =
      (FBase.LevelCount == 0 || FSecond.LevelCount == 0) &&
      ANodeCounts.size() == static_cast<size_t>(FBase.NodeCount(LLastBase)) *
                                static_cast<size_t>(FSecond.NodeCount(LLastSecond)) &&
      LGivenRecords == FRecordCount;
  if (LGiven || ReadsNodesOnce(FBase, FSecond, FRecordCount)) {
    BuildDeepestCounted(ANodes, LGiven ? ANodeCounts : std::span<const int32_t>());
  } else {
    BuildDeepest(ANodes);
    CountDeepest(ANodes);
  }
  TfcxSlotArray LSecondStarts;
  StartDeepest(LSecondStarts);
  ForPairWaves([&](int APair, int AParts) { DerivePair(APair, AParts, LSecondStarts.data()); });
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
void TfcxLevelPairs::BuildDeepestCounted(const TfcxRecordNodes& ANodes,
                                         std::span<const int32_t> AGiven) {
  TPair& LPair = PairAt(FBase.LevelCount - 1, FSecond.LevelCount - 1);
  InitPair(LPair, FBase.LevelCount - 1, FSecond.LevelCount - 1);
  const int LBaseNodes = LPair.BaseNodes;
  const int LSecondNodes = LPair.SecondNodes;
  const size_t LCombinations = static_cast<size_t>(LBaseNodes) * LSecondNodes;
  const int LParts = fcxRangeParts(FRecordCount);
  const bool LCounting = AGiven.empty();
  // The ranges' counts a cache line apart at least, so that no two ranges count in one line.
  const size_t LStride = LCounting ? (LCombinations + 15) / 16 * 16 + 16 : 0;
  std::vector<int32_t> LCounts(LStride * LParts, 0);
  FRecordSlots.resize(FRecordCount);
  std::atomic<bool> LOutside{false};
  // Given counts: one axis has no levels, and a record's slot is its node on the other, read
  // straight into its place.
  const bool LOnBase = FSecond.LevelCount == 0;
  const uint32_t LNodesOfSlots = static_cast<uint32_t>(LOnBase ? LBaseNodes : LSecondNodes);
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
    int32_t* LCount = LCounts.data() + LStride * APart;
    std::vector<int32_t> LBase(LCounting ? kBlockSize : 0), LSecond(LCounting ? kBlockSize : 0);
    for (int LFirst = static_cast<int>(AFrom); LFirst < static_cast<int>(ATo); LFirst += kBlockSize) {
      const int LSize = std::min(kBlockSize, static_cast<int>(ATo) - LFirst);
      int32_t* LSlots = FRecordSlots.data() + LFirst;
      if (!LCounting) {
        ANodes(LFirst, LSize, LOnBase ? LSlots : nullptr, LOnBase ? nullptr : LSlots);
        uint32_t LBad = 0;
        for (int K = 0; K < LSize; ++K) LBad |= static_cast<uint32_t>(LSlots[K]) >= LNodesOfSlots;
        if (LBad != 0) {
          LOutside = true;
          return;
        }
        continue;
      }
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
      for (int K = 0; K < LSize; ++K) {
        const int32_t LKey = LB[K] * LSecondNodes + LS[K];
        LSlots[K] = LKey;
        ++LCount[LKey];
      }
    }
  });
  if (LOutside) throw std::invalid_argument("a record lies outside the axis nodes");
  if (LCounting) {
    for (int P = 1; P < LParts; ++P)
      for (size_t C = 0; C < LCombinations; ++C) LCounts[C] += LCounts[LStride * P + C];
  } else {
    LCounts.assign(AGiven.begin(), AGiven.end());
  }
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

void TfcxLevelPairs::CountDeepest(const TfcxRecordNodes& ANodes) {
  TPair& LDeepest = PairAt(FBase.LevelCount - 1, FSecond.LevelCount - 1);
  const int32_t LSlots = LDeepest.First.back();
  // Each slot range clears its own counts.
  LDeepest.DetailCount.resize_for_overwrite(LSlots);
  int32_t* LCounts = LDeepest.DetailCount.data();
  // The slots by record ranges side by side, each range counting its records in each range of
  // slots; then the records' slots grouped by slot range (each record range writing its own
  // places), and each slot range counted by one worker, its counts within the worker's cache.
  // Every worker reading all the slots instead would read them once a worker.
  const int LParts = fcxRangeParts(FRecordCount);
  int LShift = kSlotRangeShift;
  while (LShift > 6 && (int64_t{LSlots} >> LShift) < LParts) --LShift;
  const size_t LRanges =
      LParts > 1 ? ((static_cast<size_t>(std::max(LSlots, 1)) - 1) >> LShift) + 1 : 1;
  // Per record range its records in each slot range (a cache line apart from the next range's),
  // then where it writes them.
  const size_t LStride = (LRanges + 15) / 16 * 16 + 16;
  std::vector<size_t> LHeld(LStride * static_cast<size_t>(LParts), 0);
  FRecordSlots.resize(FRecordCount);
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
    std::vector<int32_t> LBase(kBlockSize), LSecond(kBlockSize);
    size_t* LHeldHere = LHeld.data() + LStride * static_cast<size_t>(APart);
    for (int LFirst = static_cast<int>(AFrom); LFirst < static_cast<int>(ATo);
         LFirst += kBlockSize) {
      const int LCount = std::min(kBlockSize, static_cast<int>(ATo) - LFirst);
      int32_t* LBlockSlots = FRecordSlots.data() + LFirst;
      ANodes(LFirst, LCount, LBase.data(), LSecond.data());
      DeepestSlots(LBase.data(), LSecond.data(), LCount, LBlockSlots);
      if (LRanges == 1) continue;
      for (int K = 0; K < LCount; ++K)
        if (LBlockSlots[K] >= 0) ++LHeldHere[static_cast<uint32_t>(LBlockSlots[K]) >> LShift];
    }
  });
  const int32_t* LRecordSlots = FRecordSlots.data();
  if (LRanges == 1) {
    std::fill(LCounts, LCounts + LSlots, 0);
    for (int R = 0; R < FRecordCount; ++R)
      if (LRecordSlots[R] >= 0) ++LCounts[LRecordSlots[R]];
    return;
  }
  const std::vector<size_t> LRangeStart = PlacesOfParts(LHeld, LRanges, LParts, LStride);
  TfcxBulkVector<int32_t> LGrouped(LRangeStart.back());
  fcxForRanges(FRecordCount, LParts, kBlockSize, [&](int APart, size_t AFrom, size_t ATo) {
    size_t* LNext = LHeld.data() + LStride * static_cast<size_t>(APart);
    int32_t* LTo = LGrouped.data();
    for (size_t R = AFrom; R < ATo; ++R)
      if (LRecordSlots[R] >= 0)
        LTo[LNext[static_cast<uint32_t>(LRecordSlots[R]) >> LShift]++] = LRecordSlots[R];
  });
  TfcxWorkerTeam::RunShared(static_cast<int>(LRanges), [&](int AGroup) {
    const size_t LFrom = static_cast<size_t>(AGroup) << LShift;
    const size_t LTo = std::min(LFrom + (size_t{1} << LShift), static_cast<size_t>(LSlots));
    std::fill(LCounts + LFrom, LCounts + LTo, 0);
    for (size_t K = LRangeStart[AGroup]; K < LRangeStart[AGroup + 1]; ++K) ++LCounts[LGrouped[K]];
  });
}

void TfcxLevelPairs::StartDeepest(TfcxSlotArray& ASecondStarts) {
  TPair& LDeepest = PairAt(FBase.LevelCount - 1, FSecond.LevelCount - 1);
  const int32_t LSlots = LDeepest.First.back();
  const int LBaseNodes = LDeepest.BaseNodes;
  const int LSecondNodes = LDeepest.SecondNodes;
  const int32_t* LFirst = LDeepest.First.data();
  const int32_t* LCounts = LDeepest.DetailCount.data();
  const int32_t* LSeconds = LDeepest.SlotSecond.data();
  // Both are written by the ranges (DetailStart whole, with -1 for the cells without records,
  // not cleared first), so that their fresh pages are touched there.
  LDeepest.DetailStart.resize_for_overwrite(LSlots);
  int32_t* LStarts = LDeepest.DetailStart.data();
  ASecondStarts.resize(LSlots);
  int32_t* LSecondStarts = ASecondStarts.data();
  const int LParts = fcxRangeParts(static_cast<size_t>(LSlots));
  // Base-node ranges of about equal slots.
  auto NodeBounds = [&](int AParts) {
    std::vector<int> LBound(AParts + 1);
    for (int P = 0; P < AParts; ++P)
      LBound[P] = static_cast<int>(
          std::lower_bound(LFirst, LFirst + LBaseNodes,
                           static_cast<int32_t>(int64_t{LSlots} * P / AParts)) - LFirst);
    LBound[AParts] = LBaseNodes;
    return LBound;
  };
  auto ForParts = [&](int AParts, const std::function<void(int)>& AWork) {
    if (AParts == 1)
      AWork(0);
    else
      TfcxWorkerTeam::RunShared(AParts, AWork);
  };
  // In the base node's list: the node's cells one after the other.
  const std::vector<int> LNodeBound = NodeBounds(LParts);
  ForParts(LParts, [&](int APart) {
    for (int B = LNodeBound[APart]; B < LNodeBound[APart + 1]; ++B) {
      int32_t LRunning = 0;
      for (int32_t S = LFirst[B]; S < LFirst[B + 1]; ++S) {
        LStarts[S] = LCounts[S] == 0 ? -1 : LRunning;
        LRunning += LCounts[S];
      }
    }
  });
  // In the second node's list, base node after base node. Beside many slots, few base nodes are
  // walked by every range of second nodes, each running the offsets of its own second nodes.
  if (LParts > 1 && int64_t{LBaseNodes} * LParts <= LSlots) {
    const int LSecondParts = std::clamp(LParts, 1, std::max(LSecondNodes, 1));
    TfcxWorkerTeam::RunShared(LSecondParts, [&](int APart) {
      const int32_t LFrom = static_cast<int32_t>(int64_t{LSecondNodes} * APart / LSecondParts);
      const int32_t LTo = static_cast<int32_t>(int64_t{LSecondNodes} * (APart + 1) / LSecondParts);
      std::vector<int32_t> LRunningOf(static_cast<size_t>(LTo - LFrom), 0);
      for (int B = 0; B < LBaseNodes; ++B) {
        int32_t LBegin = LFirst[B] + LFrom, LEnd = LFirst[B] + LTo;
        if (!LDeepest.Dense[B]) {
          LBegin = static_cast<int32_t>(
              std::lower_bound(LSeconds + LFirst[B], LSeconds + LFirst[B + 1], LFrom) - LSeconds);
          LEnd = static_cast<int32_t>(
              std::lower_bound(LSeconds + LBegin, LSeconds + LFirst[B + 1], LTo) - LSeconds);
        }
        for (int32_t S = LBegin; S < LEnd; ++S) {
          if (LCounts[S] == 0) continue;
          int32_t& LRunning = LRunningOf[LSeconds[S] - LFrom];
          LSecondStarts[S] = LRunning;
          LRunning += LCounts[S];
        }
      }
    });
    return;
  }
  // Else by base-node ranges: each range runs its second nodes' offsets from 0, then adds what
  // the ranges before it hold of each second node.
  int LStartParts = LParts;
  while (LStartParts > 1 && static_cast<size_t>(LStartParts) * LSecondNodes > static_cast<size_t>(LSlots))
    --LStartParts;
  const std::vector<int> LStartBound = NodeBounds(LStartParts);
  std::vector<int32_t> LHeld(static_cast<size_t>(LStartParts) * LSecondNodes, 0);
  ForParts(LStartParts, [&](int APart) {
    int32_t* LRunningOf = LHeld.data() + static_cast<size_t>(APart) * LSecondNodes;
    for (int32_t S = LFirst[LStartBound[APart]]; S < LFirst[LStartBound[APart + 1]]; ++S) {
      if (LCounts[S] == 0) continue;
      int32_t& LSecond = LRunningOf[LSeconds[S]];
      LSecondStarts[S] = LSecond;
      LSecond += LCounts[S];
    }
  });
  if (LStartParts == 1) return;
  for (int S = 0; S < LSecondNodes; ++S) {
    int32_t LBefore = 0;
    for (int P = 0; P < LStartParts; ++P) {
      int32_t& LOf = LHeld[static_cast<size_t>(P) * LSecondNodes + S];
      const int32_t LOwn = LOf;
      LOf = LBefore;
      LBefore += LOwn;
    }
  }
  ForParts(LStartParts, [&](int APart) {
    if (APart == 0) return;
    const int32_t* LBefore = LHeld.data() + static_cast<size_t>(APart) * LSecondNodes;
    for (int32_t S = LFirst[LStartBound[APart]]; S < LFirst[LStartBound[APart + 1]]; ++S)
      if (LCounts[S] != 0) LSecondStarts[S] += LBefore[LSeconds[S]];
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
