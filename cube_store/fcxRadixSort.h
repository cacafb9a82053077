// Sorting by unsigned 64-bit keys in linear time: items that carry an order key (a number whose
// unsigned order is the order of the values, equal for equal values) are sorted digit by digit,
// least significant first; digits that every key shares cost nothing.
#pragma once

#include <cstdint>

#include "cube_store/fcxLargeArray.h"

// Packed: twelve bytes an item, so that a sort pass moves a quarter less memory.
struct __attribute__((packed)) TfcxKeyedItem {
  uint64_t Key;
  uint32_t Item;
};
static_assert(sizeof(TfcxKeyedItem) == 12);

// Sorts AItems ascending by Key, keeping the order of equal keys. AScratch is working space (its
// contents are lost); passing the same array again saves its allocation.
void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch);
