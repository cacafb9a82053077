#include "cube_store/fcxRadixSort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstddef>
#include <vector>

namespace {

// Eleven bits a digit: six passes over the items, with the counts of a digit still in the caches.
constexpr int CBits = 11;
constexpr int CDigits = (64 + CBits - 1) / CBits;
constexpr size_t CBuckets = size_t{1} << CBits;
constexpr uint64_t CMask = CBuckets - 1;
// Below this many items a comparison sort is quicker than the histograms.
constexpr size_t CSmall = 1024;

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

void CompareSort(TfcxKeyedItem* AItems, size_t ACount) {
  std::stable_sort(AItems, AItems + ACount,
                   [](const TfcxKeyedItem& A, const TfcxKeyedItem& B) { return A.Key < B.Key; });
}

}  // namespace

void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  const size_t LCount = AItems.size();
  if (LCount < CSmall) return CompareSort(AItems.data(), LCount);
  AScratch.resize(LCount);
  if (SortInto(AItems.data(), LCount, AScratch.data()) != AItems.data()) AItems.Swap(AScratch);
}

void fcxRadixSortRange(TfcxKeyedItem* AItems, size_t ACount,
                       TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  if (ACount < CSmall) return CompareSort(AItems, ACount);
  if (AScratch.size() < ACount) AScratch.resize(ACount);
  const TfcxKeyedItem* LSorted = SortInto(AItems, ACount, AScratch.data());
  if (LSorted != AItems) std::memcpy(AItems, LSorted, ACount * sizeof(TfcxKeyedItem));
}
