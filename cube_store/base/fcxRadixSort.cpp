#include "cube_store/base/fcxRadixSort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstddef>
#include <functional>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"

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

using THistogram = std::array<size_t, CBuckets>;

// Runs AWork(0) .. AWork(AParts - 1): one part on the calling thread, more side by side.
void ForParts(int AParts, const std::function<void(int)>& AWork) {
  if (AParts == 1)
    AWork(0);
  else
    TfcxWorkerTeam::RunShared(AParts, AWork);
}

// Sorts the ACount items at AItems (at least CSmall of them) with the room for as many at
// AScratch, each pass cut into AParts ranges; returns where the sorted items are, AItems or
// AScratch. Each range counts its digits, then moves its items from its own first places in every
// bucket, after those of the ranges before it, so that the order is that of one pass.
TfcxKeyedItem* SortInto(TfcxKeyedItem* AItems, size_t ACount, TfcxKeyedItem* AScratch,
                        int AParts) {
  const auto LFrom = [&](int APart) { return ACount / AParts * APart; };
  const auto LTo = [&](int APart) { return APart + 1 == AParts ? ACount : LFrom(APart + 1); };
  // Every digit's counts per part, from the items as they come: they hold for the first pass
  // made, and with one part for every pass.
  std::vector<THistogram> LCounts(static_cast<size_t>(AParts) * CDigits);
  ForParts(AParts, [&](int P) {
    THistogram* LPart = LCounts.data() + static_cast<size_t>(P) * CDigits;
    for (int D = 0; D < CDigits; ++D) LPart[D].fill(0);
    for (size_t I = LFrom(P), LEnd = LTo(P); I < LEnd; ++I)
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
    for (int P = 0; P < AParts; ++P)
      LShared += LCounts[static_cast<size_t>(P) * CDigits + D][LFirstBucket];
    if (LShared == ACount) continue;
    if (LMoved && AParts > 1) {
      ForParts(AParts, [&](int P) {
        THistogram& LPart = LCounts[static_cast<size_t>(P) * CDigits + D];
        LPart.fill(0);
        for (size_t I = LFrom(P), LEnd = LTo(P); I < LEnd; ++I)
          ++LPart[(LSource[I].Key >> LShift) & CMask];
      });
    }
    size_t LOffset = 0;
    for (size_t B = 0; B < CBuckets; ++B)
      for (int P = 0; P < AParts; ++P) {
        LPlaces[P][B] = LOffset;
        LOffset += LCounts[static_cast<size_t>(P) * CDigits + D][B];
      }
    ForParts(AParts, [&](int P) {
      THistogram& LPlace = LPlaces[P];
      for (size_t I = LFrom(P), LEnd = LTo(P); I < LEnd; ++I) {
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
      std::clamp<size_t>(TfcxWorkerTeam::WorkerCount(), 1, CMaxParts));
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
  if (SortInto(AItems.data(), LCount, AScratch.data(), SortParts(LCount)) != AItems.data())
    AItems.Swap(AScratch);
}

void fcxRadixSortRange(TfcxKeyedItem* AItems, size_t ACount,
                       TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  if (ACount < CSmall) return CompareSort(AItems, ACount);
  if (AScratch.size() < ACount) AScratch.resize(ACount);
  const TfcxKeyedItem* LSorted = SortInto(AItems, ACount, AScratch.data(), SortParts(ACount));
  if (LSorted != AItems) std::memcpy(AItems, LSorted, ACount * sizeof(TfcxKeyedItem));
}
