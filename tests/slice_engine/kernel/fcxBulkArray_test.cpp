#include "slice_engine/kernel/fcxBulkArray.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "cube_store/base/fcxLargeArray.h"

namespace {

// A large bulk block is a mapping: given back, it is cached, and the next bulk vector takes it as
// it is, its values unset; one cut from a larger cached block serves as well.
TEST(fcxBulkArray, LargeBlocksComeFromAndGoToTheMappingCache) {
  fcxReleaseCachedBlocks();
  const size_t LCount = size_t{3} << 20;  // 12 MB of values
  const int32_t* LFirst = nullptr;
  {
    TfcxBulkVector<int32_t> LValues(LCount);
    for (size_t I = 0; I < LCount; ++I) LValues[I] = static_cast<int32_t>(I) + 1;
    LFirst = LValues.data();
  }
  EXPECT_GE(fcxCachedBytes(), LCount * sizeof(int32_t));
  {
    TfcxBulkVector<int32_t> LValues(LCount / 2);
    EXPECT_EQ(LValues.data(), LFirst);
    EXPECT_EQ(LValues[0], 1);
    EXPECT_EQ(LValues[LCount / 2 - 1], static_cast<int32_t>(LCount / 2));
  }
  // Small blocks stay with the heap.
  const size_t LCached = fcxCachedBytes();
  { TfcxBulkVector<int32_t> LSmall(1000); }
  EXPECT_EQ(fcxCachedBytes(), LCached);
  fcxReleaseCachedBlocks();
}

}  // namespace
