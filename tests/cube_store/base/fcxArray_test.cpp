/*
 * Checks a growing list of doubles that keeps a count and a first source index beside each value,
 * and a bit array packed into bytes. AddUnique keeps the doubles sorted and merges equal ones, the
 * order BinarySearch works on, while Add, Insert and SetItem place values by position. The bit
 * tests compare raw bytes, so the bit order and the unused tail bits count as part of the
 * contract.
 */
#include "cube_store/base/fcxArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/base/rtlExceptions.h"

namespace {

TEST(fcxDoubleArray, AddUniqueCountsEqualValues) {
  TfcxDoubleArray LArray;
  // The result is the position in sorted order: 1.0 goes in before 2.0 and also returns 0, so the
  // second 2.0 is met at 1. That repeat raises the count to 2 but keeps source index 10, not 12.
  EXPECT_EQ(LArray.AddUnique(10, 2.0), 0);
  EXPECT_EQ(LArray.AddUnique(11, 1.0), 0);
  EXPECT_EQ(LArray.AddUnique(12, 2.0), 1);
  ASSERT_EQ(LArray.Count(), 2);
  EXPECT_EQ(LArray.Item(0), 1.0);
  EXPECT_EQ(LArray.Item(1), 2.0);
  EXPECT_EQ(LArray.GetCountAtIndex(0), 1);
  EXPECT_EQ(LArray.GetCountAtIndex(1), 2);
  EXPECT_EQ(LArray.GetFirstValueIndexAtIndex(0), 11);
  EXPECT_EQ(LArray.GetFirstValueIndexAtIndex(1), 10);
}

TEST(fcxDoubleArray, BinarySearch) {
  TfcxDoubleArray LArray;
  const double LNan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares unequal even to itself, yet here both NaNs must merge into one entry sorted after
  // every number. The -0.0 becomes the entry that a search for 0.0 finds.
  for (double LValue : {5.0, -1.0, 3.0, LNan, 3.0, LNan, -0.0}) LArray.AddUnique(0, LValue);
  // -1, 0, 3, 5, NaN
  ASSERT_EQ(LArray.Count(), 5);
  EXPECT_TRUE(std::isnan(LArray.Item(4)));
  EXPECT_EQ(LArray.GetCountAtIndex(4), 2);
  struct TCase {
    double Value;
    bool Found;
    int Index;
  };
  // On a miss the index is where the value would be inserted: 1 falls between 0 and 3, giving 2,
  // and 9 gives 4, still ahead of NaN.
  const TCase LCases[] = {{-1, true, 0}, {-5, false, 0}, {0.0, true, 1}, {1, false, 2},
                          {3, true, 2},  {5, true, 3},   {9, false, 4},  {LNan, true, 4}};
  for (const TCase& LCase : LCases) {
    int LIndex = -1;
    EXPECT_EQ(LArray.BinarySearch(LCase.Value, LIndex), LCase.Found) << LCase.Value;
    EXPECT_EQ(LIndex, LCase.Index) << LCase.Value;
  }
  TfcxDoubleArray LEmpty;
  int LIndex = -1;
  EXPECT_FALSE(LEmpty.BinarySearch(1, LIndex));
  EXPECT_EQ(LIndex, 0);
}

TEST(fcxDoubleArray, CountCapacityAndGrowth) {
  TfcxDoubleArray LSized(5);
  EXPECT_EQ(LSized.Count(), 5);
  EXPECT_EQ(LSized.Capacity(), 5);
  EXPECT_EQ(LSized.Item(4), 0.0);

  TfcxDoubleArray LArray;
  std::vector<int> LSteps;
  for (int I = 0; I < 130; ++I) {
    EXPECT_EQ(LArray.Add(I, I), I);
    if (LSteps.empty() || LSteps.back() != LArray.Capacity()) LSteps.push_back(LArray.Capacity());
  }
  // Capacity grows from 8 to 16, then by 16 up to 80, then by half: 80 + 40 = 120 and 120 + 60 =
  // 180, which holds the 130 items.
  EXPECT_EQ(LSteps, (std::vector<int>{8, 16, 32, 48, 64, 80, 120, 180}));
  LArray.Recapacity();
  EXPECT_EQ(LArray.Capacity(), 130);

  LArray.Insert(1, 99, 0.5);
  EXPECT_EQ(LArray.Item(1), 0.5);
  EXPECT_EQ(LArray.GetFirstValueIndexAtIndex(1), 99);
  EXPECT_EQ(LArray.Item(2), 1.0);
  EXPECT_EQ(LArray.Count(), 131);

  LArray.SetCount(2);
  LArray.SetItem(4, 7.5);  // beyond Count: extends it, the gap reads 0
  EXPECT_EQ(LArray.Count(), 5);
  // Position 2 held 1.0 before the count was cut to 2, so extending must clear old contents, not
  // just uncover them.
  EXPECT_EQ(LArray.Item(2), 0.0);
  EXPECT_EQ(LArray.GetCountAtIndex(3), 0);
  EXPECT_EQ(LArray.Item(4), 7.5);
  LArray.SetCount(300);
  // An explicit count beyond the capacity allocates exactly that many, without the growth steps
  // used by Add.
  EXPECT_EQ(LArray.Capacity(), 300);
}

TEST(fcxDoubleArray, IndexesOutsideRaise) {
  TfcxDoubleArray LArray(2);
  EXPECT_THROW(LArray.Item(2), rtl::EListError);
  EXPECT_THROW(LArray.Item(-1), rtl::EListError);
  EXPECT_THROW(LArray.GetCountAtIndex(2), rtl::EListError);
  EXPECT_THROW(LArray.GetFirstValueIndexAtIndex(-1), rtl::EListError);
  EXPECT_THROW(LArray.Insert(3, 0, 1), rtl::EListError);
  // Only a negative index raises here, since SetItem extends the list for one past the end.
  EXPECT_THROW(LArray.SetItem(-1, 1), rtl::EListError);
  EXPECT_THROW(LArray.SetCount(-1), rtl::EListError);
  EXPECT_EQ(LArray.Count(), 2);
}

std::vector<uint8_t> Bytes(const TfcxBitArray& ABits) {
  return {ABits.Bytes().begin(), ABits.Bytes().end()};
}

TEST(fcxBitArray, ByteLayout) {
  TfcxBitArray LBits(10);
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0, 0}));
  LBits.SetBits();
  // Bits fill each byte from the lowest up: ten bits take all of byte 0 and bits 0 and 1 of byte
  // 1, hence 0x03.
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0xFF, 0x03}));
  LBits.ResetBits();
  LBits.SetBit(0, true);
  LBits.SetBit(3, true);
  LBits.SetBit(9, true);
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0x09, 0x02}));
  LBits.SetBit(3, false);
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0x01, 0x02}));
  EXPECT_TRUE(LBits.GetBit(9));
  EXPECT_TRUE(LBits[0]);
  EXPECT_FALSE(LBits[1]);
  EXPECT_EQ(TfcxBitArray(0).Bytes().size(), 0u);
  EXPECT_EQ(TfcxBitArray(8).Bytes().size(), 1u);
  EXPECT_EQ(TfcxBitArray(9).Bytes().size(), 2u);
}

TEST(fcxBitArray, CountChangesKeepTheTailClear) {
  TfcxBitArray LBits(16);
  LBits.SetBits();
  LBits.SetCount(11);
  // Eleven bits leave three in byte 1, so 0x07. Bits 11 to 15 must be cleared on shrinking, or
  // growing to 20 would bring them back as set.
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0xFF, 0x07}));
  LBits.SetCount(20);
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0xFF, 0x07, 0x00}));
  EXPECT_TRUE(LBits.GetBit(10));
  EXPECT_FALSE(LBits.GetBit(11));
  LBits.SetCount(3);
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0x07}));
}

TEST(fcxBitArray, IndexesOutsideRaise) {
  TfcxBitArray LBits(10);
  EXPECT_THROW(LBits.GetBit(10), rtl::EListError);
  EXPECT_THROW(LBits.GetBit(-1), rtl::EListError);
  EXPECT_THROW(LBits.SetBit(10, true), rtl::EListError);
  EXPECT_THROW(LBits.SetCount(-1), rtl::EListError);
  EXPECT_EQ(Bytes(LBits), (std::vector<uint8_t>{0, 0}));
}

}  // namespace
