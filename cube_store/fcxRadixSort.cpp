#include "cube_store/fcxRadixSort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

constexpr int CDigits = 8;
constexpr size_t CBuckets = 256;
// Below this many items a comparison sort is quicker than eight histograms.
constexpr size_t CSmall = 256;

}  // namespace

void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch) {
  const size_t LCount = AItems.size();
  if (LCount < CSmall) {
    std::stable_sort(AItems.begin(), AItems.end(),
                     [](const TfcxKeyedItem& A, const TfcxKeyedItem& B) { return A.Key < B.Key; });
    return;
  }
  // All eight histograms in one pass.
  std::vector<std::array<size_t, CBuckets>> LCounts(CDigits);
  for (auto& LDigit : LCounts) LDigit.fill(0);
  for (const TfcxKeyedItem& LItem : AItems)
    for (int D = 0; D < CDigits; ++D) ++LCounts[D][(LItem.Key >> (8 * D)) & 0xFF];
  AScratch.resize(LCount);
  TfcxKeyedItem* LFrom = AItems.data();
  TfcxKeyedItem* LTo = AScratch.data();
  for (int D = 0; D < CDigits; ++D) {
    std::array<size_t, CBuckets>& LDigit = LCounts[D];
    // A byte every key shares leaves the order as it is.
    if (LDigit[(LFrom[0].Key >> (8 * D)) & 0xFF] == LCount) continue;
    size_t LOffset = 0;
    for (size_t& LBucket : LDigit) {
      const size_t LSize = LBucket;
      LBucket = LOffset;
      LOffset += LSize;
    }
    const int LShift = 8 * D;
    for (size_t I = 0; I < LCount; ++I) {
      const TfcxKeyedItem& LItem = LFrom[I];
      LTo[LDigit[(LItem.Key >> LShift) & 0xFF]++] = LItem;
    }
    std::swap(LFrom, LTo);
  }
  if (LFrom != AItems.data()) AItems.Swap(AScratch);
}
