// Sorting by unsigned 64-bit keys in linear time: items that carry an order key (a number whose
// unsigned order is the order of the values, equal for equal values) are sorted digit by digit,
// least significant first; digits that every key shares cost nothing.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "cube_store/base/fcxLargeArray.h"

// Packed: twelve bytes an item, so that a sort pass moves a quarter less memory.
struct __attribute__((packed)) TfcxKeyedItem {
  uint64_t Key;
  uint32_t Item;
};
static_assert(sizeof(TfcxKeyedItem) == 12);

// Sorts AItems ascending by Key, keeping the order of equal keys. AScratch is working space (its
// contents are lost); passing the same array again saves its allocation.
void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch);
// The same for the ACount items at AItems, which end up sorted where they are; AScratch is grown
// to ACount items when smaller.
void fcxRadixSortRange(TfcxKeyedItem* AItems, size_t ACount,
                       TfcxLargeArray<TfcxKeyedItem>& AScratch);

// The order keys of the numbers: integers with the sign bit flipped; floats by their bits
// (negative ones inverted), -0.0 as +0.0 and every NaN above all numbers.
inline uint64_t fcxIntOrderKey(int64_t AValue) {
  return static_cast<uint64_t>(AValue) ^ (uint64_t{1} << 63);
}
inline uint64_t fcxFloatOrderKey(double AValue) {
  if (std::isnan(AValue)) return ~uint64_t{0};
  const uint64_t LBits = std::bit_cast<uint64_t>(AValue == 0 ? 0.0 : AValue);
  return (LBits >> 63) != 0 ? ~LBits : LBits | (uint64_t{1} << 63);
}
// The numbers of the keys; a float key gives +0.0 for the zeros and a NaN for the NaNs.
inline int64_t fcxIntOfOrderKey(uint64_t AKey) {
  return static_cast<int64_t>(AKey ^ (uint64_t{1} << 63));
}
inline double fcxFloatOfOrderKey(uint64_t AKey) {
  return std::bit_cast<double>((AKey >> 63) != 0 ? AKey & ~(uint64_t{1} << 63) : ~AKey);
}
