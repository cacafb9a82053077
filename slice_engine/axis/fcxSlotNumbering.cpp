/*
 * Numbers the good records of an axis in tree order without walking the tree: each record's
 * last-level node is looked up from its slots, level by level. TfcxSlotNodes holds the lookup
 * tables, and TfcxSlotNumbering makes two passes over the same record ranges. Count tallies good
 * records per range and node and turns the tallies into start positions; Number then hands those
 * positions out. Number depends on the state Count left behind and drops it at the end, so every
 * numbering needs its own successful Count.
 */
#include "slice_engine/axis/fcxSlotNumbering.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxSourceHolder.h"

void TfcxSlotNodes::AddLevel(const TfcxSourceHolder* AHolder, int ASlot, uint32_t ASlotValues,
                             std::vector<int32_t> ANodeOf) {
  FLevels.push_back({AHolder, ASlot, ASlotValues, std::move(ANodeOf)});
}

// Out-of-range nodes, including -1, become large unsigned values and so map to -1. The last table
// then holds the mapped numbers, so a level added afterwards would take those as its parents.
void TfcxSlotNodes::MapLastLevel(std::span<const int32_t> ANodeOf) {
  if (FLevels.empty()) return;
  for (int32_t& LNode : FLevels.back().NodeOf)
    LNode = static_cast<uint32_t>(LNode) < ANodeOf.size() ? ANodeOf[LNode] : -1;
}

// ANodes is both result and working store: after level L it holds each record's node at that
// level, which is the parent for level L + 1. With 5 slot values per parent, parent 2 and slot 3
// read entry 2 * 5 + 3 = 13. A -1 stays -1 through the levels below.
void TfcxSlotNodes::Read(int AFirst, int ACount, int32_t* ANodes) const {
  for (size_t L = 0; L < FLevels.size(); ++L) {
    const TLevel& LLevel = FLevels[L];
    const int32_t* LNodeOf = LLevel.NodeOf.data();
    const uint32_t LValues = LLevel.SlotValues;
    LLevel.Holder->VisitSlots(
        AFirst, LLevel.Slot, static_cast<size_t>(ACount),
        [&](const auto* ASlots, size_t ARecord, size_t ARun) {
          int32_t* LOut = ANodes + (ARecord - static_cast<size_t>(AFirst));
          for (size_t I = 0; I < ARun; ++I) {
            const uint32_t LSlot = ASlots[I];
            // The first level must not read LOut, which holds nothing yet; its only parent is node
            // 0.
            const int32_t LParent = L == 0 ? 0 : LOut[I];
            LOut[I] = LParent >= 0 && LSlot < LValues
                          ? LNodeOf[static_cast<size_t>(LParent) * LValues + LSlot]
                          : -1;
          }
        });
  }
}

void TfcxSlotNodes::ReadRecords(const int32_t* ARecords, int ACount, int32_t* ANodes) const {
  for (size_t L = 0; L < FLevels.size(); ++L) {
    const TLevel& LLevel = FLevels[L];
    const int32_t* LNodeOf = LLevel.NodeOf.data();
    const uint32_t LValues = LLevel.SlotValues;
    for (int K = 0; K < ACount; ++K) {
      // The tables are indexed by raw slot value, which is the entry plus 1, so this reaches the
      // same table entry as Read does.
      const uint32_t LSlot = LLevel.Holder->GetEntry(ARecords[K], LLevel.Slot) + 1;
      const int32_t LParent = L == 0 ? 0 : ANodes[K];
      ANodes[K] = LParent >= 0 && LSlot < LValues
                      ? LNodeOf[static_cast<size_t>(LParent) * LValues + LSlot]
                      : -1;
    }
  }
}

namespace {

// The good records among the 64 from word AWord on (fewer in the last word): their filter bits
// clear.
uint64_t PassingWord(std::span<const uint8_t> AFilteredBits, size_t AWord, int ARecords) {
  uint64_t LFiltered = 0;
  const size_t LByte = AWord * 8;
  if (LByte + 8 <= AFilteredBits.size()) {
    std::memcpy(&LFiltered, AFilteredBits.data() + LByte, 8);
  } else {
    for (size_t B = LByte; B < AFilteredBits.size(); ++B)
      LFiltered |= uint64_t{AFilteredBits[B]} << ((B - LByte) * 8);
  }
  // Bits past the last record would look good once inverted, so the last word is masked. With 70
  // records, word 1 has LEnd = 6 and keeps only its low 6 bits.
  uint64_t LPassing = ~LFiltered;
  const size_t LEnd = static_cast<size_t>(ARecords) - AWord * 64;
  if (LEnd < 64) LPassing &= (uint64_t{1} << LEnd) - 1;
  return LPassing;
}

// AOnGood(node) for every good record of [AFrom, ATo) in record order, AFrom a multiple of 64;
// AOnWord(word index) first for every word of records the range covers.
template <class FWord, class FGood>
void ForGood(const TfcxSlotNodes& ANodes, const uint64_t* APassing, size_t AFrom, size_t ATo,
             FWord&& AOnWord, FGood&& AOnGood) {
  int32_t LNodes[TfcxSlotNodes::kRun];
  for (size_t R = AFrom; R < ATo; R += TfcxSlotNodes::kRun) {
    const size_t LCount = std::min<size_t>(TfcxSlotNodes::kRun, ATo - R);
    const size_t LWords = (LCount + 63) / 64;
    uint64_t LAny = 0;
    for (size_t W = 0; W < LWords; ++W) {
      AOnWord(R / 64 + W);
      LAny |= APassing[R / 64 + W];
    }
    // A run of up to 1024 records without a good one is skipped before any slot is read.
    if (LAny == 0) continue;
    ANodes.Read(static_cast<int>(R), static_cast<int>(LCount), LNodes);
    // Clearing the lowest set bit each time yields the records in ascending order: bits 1010 give
    // record 1, then record 3 of the word.
    for (size_t W = 0; W < LWords; ++W)
      for (uint64_t LBits = APassing[R / 64 + W]; LBits != 0; LBits &= LBits - 1)
        AOnGood(LNodes[W * 64 + static_cast<size_t>(__builtin_ctzll(LBits))]);
  }
}

}  // namespace

bool TfcxSlotNumbering::Count(TfcxSlotNodes ANodes, std::span<const uint8_t> AFilteredBits,
                              int ARecords, int ANodeCount, std::span<int32_t> AStarts) {
  Clear();
  if (ARecords <= 0 || ANodes.Empty() || AFilteredBits.size() * 8 < static_cast<size_t>(ARecords) ||
      AStarts.size() != static_cast<size_t>(ANodeCount) + 1)
    return false;
  const int LParts = fcxRangeParts(static_cast<size_t>(ARecords));
  // The count table needs one entry per range and node. 8 ranges with 10,000 nodes need 80,000
  // entries, which is refused for 70,000 records and accepted for 100,000; up to 65,536 entries
  // are accepted for any record count.
  if (static_cast<int64_t>(LParts) * ANodeCount > std::max(ARecords, 1 << 16)) return false;
  FNext.assign(static_cast<size_t>(LParts) * ANodeCount, 0);
  FGoodBefore.assign(LParts + 1, 0);
  FPassing.resize((static_cast<size_t>(ARecords) + 63) / 64);
  std::atomic<bool> LStray{false};
  const uint32_t LNodeCount = static_cast<uint32_t>(ANodeCount);
  // Ranges start at multiples of 64, so no two of them write the same word of FPassing, and each
  // counts into its own row of FNext.
  fcxForRanges(static_cast<size_t>(ARecords), LParts, 64, [&](int APart, size_t AFrom, size_t ATo) {
    int32_t* LCount = FNext.data() + static_cast<size_t>(APart) * LNodeCount;
    int32_t LGood = 0;
    bool LNoNode = false;
    ForGood(
        ANodes, FPassing.data(), AFrom, ATo,
        [&](size_t AWord) { FPassing[AWord] = PassingWord(AFilteredBits, AWord, ARecords); },
        [&](int32_t ANode) {
          ++LGood;
          if (static_cast<uint32_t>(ANode) < LNodeCount)
            ++LCount[ANode];
          else
            LNoNode = true;
        });
    // Stored one place further on, so that the running sum below leaves in entry P the good
    // records before range P.
    FGoodBefore[APart + 1] = LGood;
    if (LNoNode) LStray.store(true, std::memory_order_relaxed);
  });
  if (LStray.load(std::memory_order_relaxed)) {
    Clear();
    return false;
  }
  for (int P = 0; P < LParts; ++P) FGoodBefore[P + 1] += FGoodBefore[P];
  // A node's good records of range P follow those of the ranges before it.
  int32_t LRunning = 0;
  // Turns counts into positions, node by node and range by range within a node. If node 0 has 2
  // and 1 good records in two ranges and node 1 has 0 and 3, AStarts becomes 0, 3, 6, and the
  // second range starts at position 2 for node 0 and 3 for node 1.
  for (int N = 0; N < ANodeCount; ++N) {
    AStarts[N] = LRunning;
    for (int P = 0; P < LParts; ++P) {
      int32_t& LEntry = FNext[static_cast<size_t>(P) * LNodeCount + N];
      const int32_t LCount = LEntry;
      LEntry = LRunning;
      LRunning += LCount;
    }
  }
  AStarts[ANodeCount] = LRunning;
  // Kept only on success, since Ready() goes by FNodes being filled.
  FNodes = std::move(ANodes);
  FRecords = ARecords;
  FNodeCount = ANodeCount;
  FParts = LParts;
  return true;
}

void TfcxSlotNumbering::Number(int32_t* AOrder) {
  const uint32_t LNodeCount = static_cast<uint32_t>(FNodeCount);
  // Must split exactly as Count did, with the same record count, parts and step of 64, because
  // FNext and FGoodBefore are laid out per range.
  fcxForRanges(static_cast<size_t>(FRecords), FParts, 64, [&](int APart, size_t AFrom, size_t ATo) {
    int32_t* LNext = FNext.data() + static_cast<size_t>(APart) * LNodeCount;
    int32_t* LOut = AOrder + FGoodBefore[APart];
    // FPassing is already filled, so nothing is done per word. Every node is a valid index here,
    // as Count fails when a good record has none.
    ForGood(FNodes, FPassing.data(), AFrom, ATo, [](size_t) {},
            [&](int32_t ANode) { *LOut++ = LNext[ANode]++; });
  });
  // The positions in FNext have been moved on by now and cannot serve a second run.
  Clear();
}

void TfcxSlotNumbering::Clear() {
  FNodes = TfcxSlotNodes();
  FRecords = FNodeCount = FParts = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<int32_t>().swap(FNext);
  std::vector<int32_t>().swap(FGoodBefore);
  TfcxBulkVector<uint64_t>().swap(FPassing);
}
