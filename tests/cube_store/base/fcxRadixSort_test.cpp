#include "cube_store/base/fcxRadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Keys drawn from a given range, many equal ones among them; the sort must agree with a stable
// comparison sort, items of equal keys keeping their order.
TEST(fcxRadixSort, AgreesWithAStableSort) {
  struct TCase {
    const char* Name;
    size_t Count;
    uint64_t Range;  // keys are Base + a draw below Range
    uint64_t Base;
  };
  const TCase LCases[] = {
      {"empty", 0, 1, 0},
      {"few, compared", 100, 10, 0},
      {"one key", 5000, 1, 42},
      {"small keys", 5000, 300, 0},
      {"high bits only", 5000, 1u << 20, 0xFFFF000000000000ULL},
      {"any keys", 50000, 0, 0},
      // Enough items for the passes to be cut into parts done side by side.
      {"small keys, in parts", 1100000, 5000, 0},
      {"high bits only, in parts", 1100000, 1u << 20, 0xFFFF000000000000ULL},
      {"any keys, in parts", 1100000, 0, 0},
  };
  for (const TCase& LCase : LCases) {
    std::mt19937_64 LRandom(7);
    TfcxLargeArray<TfcxKeyedItem> LItems, LScratch;
    std::vector<TfcxKeyedItem> LExpected;
    for (size_t I = 0; I < LCase.Count; ++I) {
      const uint64_t LDraw = LCase.Range == 0 ? LRandom() : LRandom() % LCase.Range;
      const uint64_t LKey = LCase.Base + (LCase.Name[0] == 'h' ? LDraw << 40 : LDraw);
      LItems.push_back({LKey, static_cast<uint32_t>(I)});
      LExpected.push_back({LKey, static_cast<uint32_t>(I)});
    }
    std::stable_sort(LExpected.begin(), LExpected.end(),
                     [](const TfcxKeyedItem& A, const TfcxKeyedItem& B) { return A.Key < B.Key; });
    // The range form sorts the same items where they stand, within a larger array.
    TfcxLargeArray<TfcxKeyedItem> LPadded, LRangeScratch;
    LPadded.push_back({7, 7});
    for (const TfcxKeyedItem& LItem : LItems) LPadded.push_back(LItem);
    LPadded.push_back({0, 9});
    fcxRadixSort(LItems, LScratch);
    fcxRadixSortRange(LPadded.data() + 1, LCase.Count, LRangeScratch);
    ASSERT_EQ(LItems.size(), LExpected.size()) << LCase.Name;
    for (size_t I = 0; I < LExpected.size(); ++I) {
      // The keys are compared as copies: the assertions take references, and a packed key may lie
      // unaligned.
      const uint64_t LKey = LExpected[I].Key;
      ASSERT_EQ(static_cast<uint64_t>(LItems[I].Key), LKey) << LCase.Name << " " << I;
      ASSERT_EQ(LItems[I].Item, LExpected[I].Item) << LCase.Name << " " << I;
      ASSERT_EQ(static_cast<uint64_t>(LPadded[I + 1].Key), LKey) << LCase.Name << " range " << I;
      ASSERT_EQ(LPadded[I + 1].Item, LExpected[I].Item) << LCase.Name << " range " << I;
    }
    EXPECT_EQ(LPadded[0].Item, 7u);
    EXPECT_EQ(LPadded[LCase.Count + 1].Item, 9u);
  }
}

}  // namespace
