/*
 * Implements a growable array of doubles with occurrence data, and a packed bit array. The double
 * array keeps three parallel vectors whose common size is the capacity, with FCount marking the
 * part in use; AddUnique finds the place by BinarySearch and leaves the shifting to Insert. The
 * bit array keeps the unused bits of its last byte at 0, restoring that after each resize or fill.
 */
#include "cube_store/base/fcxArray.h"

#include <algorithm>
#include <cmath>

#include "cube_store/base/fcxList.h"

namespace {

// Growth step of a full double array of ACapacity entries.
int DoubleArrayGrowth(int ACapacity) {
  // A capacity of 8 grows to 16, 64 to 80, and 80 to 120.
  if (ACapacity > 64) return ACapacity / 2;
  if (ACapacity > 8) return 16;
  return 8;
}

// A total order on doubles for the sorted array: NaN after every number, NaN equal to NaN, so a
// NaN never matches or splits an ordinary value.
int CompareDouble(double A, double B) {
  // Plain comparisons with NaN are all false, which would make it equal to every number and break
  // the binary search.
  const bool LNanA = std::isnan(A), LNanB = std::isnan(B);
  if (LNanA || LNanB) return LNanA == LNanB ? 0 : (LNanA ? 1 : -1);
  return A < B ? -1 : (A > B ? 1 : 0);
}

void CheckCount(int ACount) {
  if (ACount < 0) fcxListError("List count out of bounds (%d)", ACount);
}

}  // namespace

TfcxDoubleArray::TfcxDoubleArray(int ACount) { SetCount(ACount); }

void TfcxDoubleArray::CheckIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= FCount) fcxListError("List index out of bounds (%d)", AIndex);
}

void TfcxDoubleArray::SetCapacity(int ACapacity) {
  FItems.resize(ACapacity);
  FCounts.resize(ACapacity);
  FFirstIndex.resize(ACapacity);
}

void TfcxDoubleArray::SetCount(int ACount) {
  CheckCount(ACount);
  if (ACount > Capacity()) SetCapacity(ACount);
  // Slots past the old count may hold values from before an earlier shrink, so they are zeroed
  // here.
  for (int I = FCount; I < ACount; ++I) {
    FItems[I] = 0;
    FCounts[I] = 0;
    FFirstIndex[I] = 0;
  }
  FCount = ACount;
}

void TfcxDoubleArray::Recapacity() {
  SetCapacity(FCount);
  FItems.shrink_to_fit();
  FCounts.shrink_to_fit();
  FFirstIndex.shrink_to_fit();
}

int TfcxDoubleArray::Add(int AValueIndex, double AValue) {
  Insert(FCount, AValueIndex, AValue);
  return FCount - 1;
}

// Adding 5, 3, 5 with value indexes 0, 1, 2 gives items 3, 5 with counts 1, 2 and first indexes 1,
// 0.
int TfcxDoubleArray::AddUnique(int AValueIndex, double AValue) {
  int LIndex;
  if (BinarySearch(AValue, LIndex))
    ++FCounts[LIndex];
  else
    Insert(LIndex, AValueIndex, AValue);
  return LIndex;
}

bool TfcxDoubleArray::BinarySearch(double AValue, int& AIndex) const {
  int LLo = 0, LHi = FCount - 1;
  while (LLo <= LHi) {
    const int LMid = LLo + (LHi - LLo) / 2;
    const int LCmp = CompareDouble(AValue, FItems[LMid]);
    if (LCmp == 0) {
      AIndex = LMid;
      return true;
    }
    if (LCmp > 0)
      LLo = LMid + 1;
    else
      LHi = LMid - 1;
  }
  // Everything below LLo is smaller and everything from it on is larger. Searching 5 in 1, 3, 7
  // ends with LLo = 2, the place to insert.
  AIndex = LLo;
  return false;
}

void TfcxDoubleArray::Insert(int AIndex, int AValueIndex, double AValue) {
  if (AIndex < 0 || AIndex > FCount) fcxListError("List index out of bounds (%d)", AIndex);
  // The shift below writes one slot past the items in use, so room is made first.
  if (FCount == Capacity()) SetCapacity(Capacity() + DoubleArrayGrowth(Capacity()));
  const auto LShift = [&](auto& AArray, auto AValueAt) {
    std::copy_backward(AArray.begin() + AIndex, AArray.begin() + FCount,
                       AArray.begin() + FCount + 1);
    AArray[AIndex] = AValueAt;
  };
  LShift(FItems, AValue);
  LShift(FCounts, 1);
  LShift(FFirstIndex, AValueIndex);
  ++FCount;
}

double TfcxDoubleArray::Item(int AIndex) const {
  CheckIndex(AIndex);
  return FItems[AIndex];
}

// Changes the value alone: the slot's count and first index stay, and the order BinarySearch needs
// is up to the caller.
void TfcxDoubleArray::SetItem(int AIndex, double AValue) {
  if (AIndex < 0) fcxListError("List index out of bounds (%d)", AIndex);
  if (AIndex >= FCount) SetCount(AIndex + 1);
  FItems[AIndex] = AValue;
}

int TfcxDoubleArray::GetCountAtIndex(int AIndex) const {
  CheckIndex(AIndex);
  return FCounts[AIndex];
}

int TfcxDoubleArray::GetFirstValueIndexAtIndex(int AIndex) const {
  CheckIndex(AIndex);
  return FFirstIndex[AIndex];
}

TfcxBitArray::TfcxBitArray(int ACount) { SetCount(ACount); }

void TfcxBitArray::IndexError(int AIndex) { fcxListError("List index out of bounds (%d)", AIndex); }

void TfcxBitArray::ClearTail() {
  // With 11 bits the last byte keeps its low 3, mask 7. A multiple of 8 has no tail, and the test
  // also avoids back() on an empty vector.
  if (FCount & 7) FBytes.back() &= static_cast<uint8_t>((1u << (FCount & 7)) - 1);
}

void TfcxBitArray::SetCount(int ACount) {
  CheckCount(ACount);
  FBytes.resize((static_cast<std::size_t>(ACount) + 7) / 8);
  FCount = ACount;
  ClearTail();
}

void TfcxBitArray::ResetBits() { std::fill(FBytes.begin(), FBytes.end(), uint8_t{0}); }

void TfcxBitArray::SetBits() {
  std::fill(FBytes.begin(), FBytes.end(), uint8_t{0xFF});
  ClearTail();
}
