#include "cube_store/fcxRadixSort.h"

#include <algorithm>
#include <array>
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

void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  const size_t LCount = AItems.size();
  if (LCount < CSmall) {
    std::stable_sort(AItems.begin(), AItems.end(),
                     [](const TfcxKeyedItem& A, const TfcxKeyedItem& B) { return A.Key < B.Key; });
    return;
  }
  // All histograms in one pass.
  std::vector<std::array<size_t, CBuckets>> LCounts(CDigits);
  for (auto& LDigit : LCounts) LDigit.fill(0);
  for (const TfcxKeyedItem& LItem : AItems)
    for (int D = 0; D < CDigits; ++D) ++LCounts[D][(LItem.Key >> (CBits * D)) & CMask];
  AScratch.resize(LCount);
  TfcxKeyedItem* LFrom = AItems.data();
  TfcxKeyedItem* LTo = AScratch.data();
  for (int D = 0; D < CDigits; ++D) {
    std::array<size_t, CBuckets>& LDigit = LCounts[D];
    // A digit every key shares leaves the order as it is.
    if (LDigit[(LFrom[0].Key >> (CBits * D)) & CMask] == LCount) continue;
    size_t LOffset = 0;
    for (size_t& LBucket : LDigit) {
      const size_t LSize = LBucket;
      LBucket = LOffset;
      LOffset += LSize;
    }
    const int LShift = CBits * D;
    for (size_t I = 0; I < LCount; ++I) {
      const TfcxKeyedItem LItem = LFrom[I];
      LTo[LDigit[(LItem.Key >> LShift) & CMask]++] = LItem;
    }
    std::swap(LFrom, LTo);
  }
  if (LFrom != AItems.data()) AItems.Swap(AScratch);
}
