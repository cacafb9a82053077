#include "cube_store/fcxRadixSort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstddef>
#include <thread>
#include <vector>

#include "cube_store/fcxWorkerTeam.h"

namespace {

// Eleven bits a digit: six passes over the items, with the counts of a digit still in the caches.
constexpr int CBits = 11;
constexpr int CDigits = (64 + CBits - 1) / CBits;
constexpr size_t CBuckets = size_t{1} << CBits;
constexpr uint64_t CMask = CBuckets - 1;
// Below this many items a comparison sort is quicker than the histograms.
constexpr size_t CSmall = 1024;
// From this many items on, the passes are cut into parts done side by side.
constexpr size_t CParallelFrom = size_t{1} << 20;
constexpr size_t CMaxParts = 8;

}  // namespace

namespace {

// Sorts the ACount items at AItems (at least CSmall of them) with the room for as many at
// AScratch; returns where the sorted items are, AItems or AScratch.
TfcxKeyedItem* SortInto(TfcxKeyedItem* AItems, size_t ACount, TfcxKeyedItem* AScratch) {
  // All histograms in one pass.
  std::vector<std::array<size_t, CBuckets>> LCounts(CDigits);
  for (auto& LDigit : LCounts) LDigit.fill(0);
  for (size_t I = 0; I < ACount; ++I)
    for (int D = 0; D < CDigits; ++D) ++LCounts[D][(AItems[I].Key >> (CBits * D)) & CMask];
  TfcxKeyedItem* LFrom = AItems;
  TfcxKeyedItem* LTo = AScratch;
  for (int D = 0; D < CDigits; ++D) {
    std::array<size_t, CBuckets>& LDigit = LCounts[D];
    // A digit every key shares leaves the order as it is.
    if (LDigit[(LFrom[0].Key >> (CBits * D)) & CMask] == ACount) continue;
    size_t LOffset = 0;
    for (size_t& LBucket : LDigit) {
      const size_t LSize = LBucket;
      LBucket = LOffset;
      LOffset += LSize;
    }
    const int LShift = CBits * D;
    for (size_t I = 0; I < ACount; ++I) {
      const TfcxKeyedItem LItem = LFrom[I];
      LTo[LDigit[(LItem.Key >> LShift) & CMask]++] = LItem;
    }
    std::swap(LFrom, LTo);
  }
  return LFrom;
}

using THistogram = std::array<size_t, CBuckets>;

// SortInto with each pass cut into AParts ranges: each range counts its digits, then moves its
// items from its own first places in every bucket, after those of the ranges before it, so that
// the order is that of one pass.
TfcxKeyedItem* SortIntoInParts(TfcxKeyedItem* AItems, size_t ACount, TfcxKeyedItem* AScratch,
                               int AParts) {
  const auto LFrom = [&](int APart) { return ACount / AParts * APart; };
  const auto LTo = [&](int APart) { return APart + 1 == AParts ? ACount : LFrom(APart + 1); };
  // Every digit's counts per part, from the items as they come (so, for the first pass made).
  std::vector<THistogram> LCounts(static_cast<size_t>(AParts) * CDigits);
  TfcxWorkerTeam::RunShared(AParts, [&](int P) {
    THistogram* LPart = LCounts.data() + static_cast<size_t>(P) * CDigits;
    for (int D = 0; D < CDigits; ++D) LPart[D].fill(0);
    for (size_t I = LFrom(P); I < LTo(P); ++I)
      for (int D = 0; D < CDigits; ++D) ++LPart[D][(AItems[I].Key >> (CBits * D)) & CMask];
  });
  TfcxKeyedItem* LSource = AItems;
  TfcxKeyedItem* LTarget = AScratch;
  bool LMoved = false;
  std::vector<THistogram> LPlaces(static_cast<size_t>(AParts));
  for (int D = 0; D < CDigits; ++D) {
    const int LShift = CBits * D;
    // A digit every key shares leaves the order as it is.
    const size_t LFirstBucket = (LSource[0].Key >> LShift) & CMask;
    size_t LShared = 0;
    for (int P = 0; P < AParts; ++P) LShared += LCounts[static_cast<size_t>(P) * CDigits + D][LFirstBucket];
    if (LShared == ACount) continue;
    if (LMoved) {
      TfcxWorkerTeam::RunShared(AParts, [&](int P) {
        THistogram& LPart = LCounts[static_cast<size_t>(P) * CDigits + D];
        LPart.fill(0);
        for (size_t I = LFrom(P); I < LTo(P); ++I) ++LPart[(LSource[I].Key >> LShift) & CMask];
      });
    }
    size_t LOffset = 0;
    for (size_t B = 0; B < CBuckets; ++B)
      for (int P = 0; P < AParts; ++P) {
        LPlaces[P][B] = LOffset;
        LOffset += LCounts[static_cast<size_t>(P) * CDigits + D][B];
      }
    TfcxWorkerTeam::RunShared(AParts, [&](int P) {
      THistogram& LPlace = LPlaces[P];
      for (size_t I = LFrom(P); I < LTo(P); ++I) {
        const TfcxKeyedItem LItem = LSource[I];
        LTarget[LPlace[(LItem.Key >> LShift) & CMask]++] = LItem;
      }
    });
    std::swap(LSource, LTarget);
    LMoved = true;
  }
  return LSource;
}

// The parts a sort of ACount items is cut into (1: one pass at a time on this thread).
int SortParts(size_t ACount) {
  if (ACount < CParallelFrom) return 1;
  return static_cast<int>(
      std::clamp<size_t>(std::thread::hardware_concurrency(), 1, CMaxParts));
}

TfcxKeyedItem* Sort(TfcxKeyedItem* AItems, size_t ACount, TfcxKeyedItem* AScratch) {
  const int LParts = SortParts(ACount);
  return LParts > 1 ? SortIntoInParts(AItems, ACount, AScratch, LParts)
                    : SortInto(AItems, ACount, AScratch);
}

void CompareSort(TfcxKeyedItem* AItems, size_t ACount) {
  std::stable_sort(AItems, AItems + ACount,
                   [](const TfcxKeyedItem& A, const TfcxKeyedItem& B) { return A.Key < B.Key; });
}

}  // namespace

void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  const size_t LCount = AItems.size();
  if (LCount < CSmall) return CompareSort(AItems.data(), LCount);
  AScratch.resize(LCount);
  if (Sort(AItems.data(), LCount, AScratch.data()) != AItems.data()) AItems.Swap(AScratch);
}

void fcxRadixSortRange(TfcxKeyedItem* AItems, size_t ACount,
                       TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  if (ACount < CSmall) return CompareSort(AItems, ACount);
  if (AScratch.size() < ACount) AScratch.resize(ACount);
  const TfcxKeyedItem* LSorted = Sort(AItems, ACount, AScratch.data());
  if (LSorted != AItems) std::memcpy(AItems, LSorted, ACount * sizeof(TfcxKeyedItem));
}
