#include "cube_store/base/fcxLargeArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "cube_store/base/fcxWorkerTeam.h"

namespace {

// Sizes below, at and beyond the point where a block is mapped on its own, so that every way a
// block changes (malloc to malloc, malloc to mapping and back, mapping to mapping) is walked. A
// mapped block is cleared only where it held values, so this also checks that nothing stale shows.
TEST(fcxLargeArray, ValuesSurviveGrowingAndShrinkingAcrossTheMappedSize) {
  const size_t LMapped = fcxLargeBlockFrom / sizeof(uint32_t);
  // 2 * LMapped + 3 shrinks a mapping within its last huge page, whose old values must not show
  // when it grows again.
  const size_t LSizes[] = {10,          LMapped - 1, LMapped,     3 * LMapped + 17, 2 * LMapped + 3,
                           3 * LMapped, LMapped / 2, 2 * LMapped, 5};
  TfcxLargeArray<uint32_t> LArray;
  size_t LFilled = 0;
  for (const size_t LSize : LSizes) {
    LArray.resize(LSize);
    ASSERT_EQ(LArray.size(), LSize);
    // What was there stays; what is new reads as zero.
    for (size_t I = 0; I < LSize; ++I)
      ASSERT_EQ(LArray[I], I < LFilled ? static_cast<uint32_t>(I * 7) : 0u) << LSize << " " << I;
    for (size_t I = 0; I < LSize; ++I) LArray[I] = static_cast<uint32_t>(I * 7);
    LFilled = LSize;
    LArray.shrink_to_fit();
    EXPECT_EQ(LArray.capacity(), LSize);
  }
}

// A mapped block is counted while it lives, in whole huge pages.
TEST(fcxLargeArray, MappedBytesFollowTheBlocks) {
  const size_t LBefore = fcxMappedBytes();
  {
    TfcxLargeArray<uint64_t> LArray;
    LArray.resize(fcxLargeBlockFrom);  // eight times the threshold in bytes
    const size_t LMapped = fcxMappedBytes() - LBefore;
    EXPECT_GE(LMapped, fcxLargeBlockFrom * sizeof(uint64_t));
    EXPECT_LT(LMapped, fcxLargeBlockFrom * sizeof(uint64_t) + (size_t{2} << 20));
    LArray.resize(10);
    LArray.shrink_to_fit();
    EXPECT_EQ(fcxMappedBytes(), LBefore);
    LArray.resize(fcxLargeBlockFrom);
  }
  EXPECT_EQ(fcxMappedBytes(), LBefore);
}

// A released mapping stays cached for the next large block, which still reads as zero (cleared
// by several workers, in parts of huge pages); giving the cache back empties it.
TEST(fcxLargeArray, ReleasedBlocksAreReusedClearedAndCanBeGivenBack) {
  fcxReleaseCachedBlocks();
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  TfcxWorkerTeam::SetWorkerCount(7);
  const size_t LCount = 3 * fcxLargeBlockFrom + 1000;  // 24 MB and a little more
  const uint64_t* LFirst = nullptr;
  {
    TfcxLargeArray<uint64_t> LArray;
    LArray.resize(LCount);
    for (size_t I = 0; I < LCount; ++I) LArray[I] = I + 1;
    LFirst = LArray.data();
  }
  EXPECT_GE(fcxCachedBytes(), LCount * sizeof(uint64_t));
  {
    TfcxLargeArray<uint64_t> LArray;
    LArray.resize(LCount / 2);
    EXPECT_EQ(LArray.data(), LFirst);
    for (size_t I = 0; I < LArray.size(); ++I) ASSERT_EQ(LArray[I], 0u) << I;
    // The rest of the cut block serves the growth, cleared as well.
    LArray.resize(LCount);
    for (size_t I = 0; I < LArray.size(); ++I) ASSERT_EQ(LArray[I], 0u) << I;
  }
  fcxReleaseCachedBlocks();
  EXPECT_EQ(fcxCachedBytes(), 0u);
  TfcxWorkerTeam::SetWorkerCount(LWorkers);
}

// Resized for overwriting, an array takes a reused block as it is (its first value is the old
// one) and clears nothing; the values it later adds by resize are zero all the same, on a block
// grown for overwriting too, for a large block as for a small one.
TEST(fcxLargeArray, ResizedForOverwritingClearsNothingYetLaterValuesAreZero) {
  fcxReleaseCachedBlocks();
  for (const size_t LCount : {size_t{1000}, 3 * fcxLargeBlockFrom + 1000}) {
    SCOPED_TRACE(LCount);
    {
      TfcxLargeArray<uint64_t> LArray;
      LArray.resize(LCount);
      for (size_t I = 0; I < LCount; ++I) LArray[I] = I + 1;
    }
    TfcxLargeArray<uint64_t> LArray;
    LArray.resize_for_overwrite(LCount / 2);
    if (LCount >= fcxLargeBlockFrom) {
      EXPECT_EQ(LArray[0], 1u);
    }
    for (size_t I = 0; I < LArray.size(); ++I) LArray[I] = 7;
    // Past what was asked for, the reused block is clear.
    LArray.resize(LCount / 2 + 1000);
    for (size_t I = LCount / 2; I < LArray.size(); ++I) ASSERT_EQ(LArray[I], 0u) << I;
    LArray.resize_for_overwrite(LCount);
    for (size_t I = LCount / 2; I < LCount; ++I) LArray[I] = 8;
    LArray.clear();
    LArray.resize_for_overwrite(LCount / 4);
    LArray.resize(LCount * 2);
    for (size_t I = LCount / 4; I < LArray.size(); ++I) ASSERT_EQ(LArray[I], 0u) << I;
  }
  fcxReleaseCachedBlocks();
}

TEST(fcxLargeArray, PushInsertEraseAssignAndMove) {
  TfcxLargeArray<int64_t> LArray;
  for (int64_t I = 0; I < 1000; ++I) LArray.push_back(I);
  LArray.insert(0, -1);
  LArray.insert(LArray.size(), 1000);
  LArray.insert(500, LArray[10]);  // a value of the array itself
  LArray.erase(501);
  ASSERT_EQ(LArray.size(), 1002u);
  EXPECT_EQ(LArray[0], -1);
  EXPECT_EQ(LArray[500], 9);
  EXPECT_EQ(LArray[501], 500);
  EXPECT_EQ(LArray.back(), 1000);

  const int64_t LValues[] = {4, 5, 6};
  LArray.assign(LValues, 3);
  EXPECT_EQ(std::accumulate(LArray.begin(), LArray.end(), int64_t{0}), 15);
  TfcxLargeArray<int64_t> LMoved = std::move(LArray);
  EXPECT_EQ(LMoved.size(), 3u);
  EXPECT_TRUE(LArray.empty());
  LMoved.resize(5, 9);
  EXPECT_EQ(LMoved[4], 9);
  LMoved.clear();
  LMoved.shrink_to_fit();
  EXPECT_EQ(LMoved.capacity(), 0u);
}

}  // namespace
