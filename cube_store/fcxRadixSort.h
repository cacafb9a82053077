// Sorting by unsigned 64-bit keys in linear time: items that carry an order key (a number whose
// unsigned order is the order of the values, equal for equal values) are sorted byte by byte,
// least significant first; bytes that every key shares cost nothing.
#pragma once

#include <cstdint>

#include "cube_store/fcxLargeArray.h"

struct TfcxKeyedItem {
  uint64_t Key;
  uint32_t Item;
};

// Sorts AItems ascending by Key, keeping the order of equal keys. AScratch is working space (its
// contents are lost); passing the same array again saves its allocation.
void fcxRadixSort(TfcxLargeArray<TfcxKeyedItem>& AItems, TfcxLargeArray<TfcxKeyedItem>& AScratch);
