// Flat arrays for large counts. TfcxDoubleArray holds distinct floating-point values in ascending
// order (when built by AddUnique) with how often each occurred and where it was first seen.
// TfcxBitArray is a set of bits addressed by number, least significant bit first. Indexes are
// checked: an index outside the array raises rtl::EListError "List index out of bounds (%d)".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class TfcxDoubleArray {
 public:
  // Count = Capacity = ACount, every entry 0.
  explicit TfcxDoubleArray(int ACount = 0);

  int Count() const { return FCount; }
  // Grows Capacity to ACount when needed; entries that come into range are 0.
  void SetCount(int ACount);
  int Capacity() const { return static_cast<int>(FItems.size()); }
  // Trims Capacity to Count.
  void Recapacity();

  // Appends AValue with count 1 and first index AValueIndex; returns its position.
  int Add(int AValueIndex, double AValue);
  // On an equal value counts one more occurrence there; otherwise inserts AValue at its place in
  // the ascending order with count 1 and first index AValueIndex. Returns the position.
  int AddUnique(int AValueIndex, double AValue);
  // Over ascending items: true with the position of an equal item, or false with the position
  // where AValue would be inserted. NaN sorts after every number and equals NaN.
  bool BinarySearch(double AValue, int& AIndex) const;
  // Requires 0 <= AIndex <= Count.
  void Insert(int AIndex, int AValueIndex, double AValue);

  double Item(int AIndex) const;
  // Writing at or beyond Count extends Count to AIndex + 1.
  void SetItem(int AIndex, double AValue);
  int GetCountAtIndex(int AIndex) const;
  int GetFirstValueIndexAtIndex(int AIndex) const;

 private:
  void CheckIndex(int AIndex) const;
  void SetCapacity(int ACapacity);

  // Parallel arrays of Capacity entries; the first Count are in use.
  std::vector<double> FItems;
  std::vector<int> FCounts;
  std::vector<int> FFirstIndex;
  int FCount = 0;
};

class TfcxBitArray {
 public:
  // ACount bits, all 0.
  explicit TfcxBitArray(int ACount = 0);

  int Count() const { return FCount; }
  // Keeps the bits below both counts; new bits and those above ACount in the last byte are 0.
  void SetCount(int ACount);

  bool GetBit(int AIndex) const {
    CheckIndex(AIndex);
    return (FBytes[AIndex >> 3] >> (AIndex & 7)) & 1;
  }
  void SetBit(int AIndex, bool AValue) {
    CheckIndex(AIndex);
    const uint8_t LMask = static_cast<uint8_t>(1u << (AIndex & 7));
    if (AValue)
      FBytes[AIndex >> 3] |= LMask;
    else
      FBytes[AIndex >> 3] &= static_cast<uint8_t>(~LMask);
  }
  bool operator[](int AIndex) const { return GetBit(AIndex); }
  // All bits 0.
  void ResetBits();
  // All bits within Count 1; the bits above Count stay 0.
  void SetBits();

  // (Count + 7) / 8 bytes: bit i is byte i / 8 at mask 1 << (i % 8).
  std::span<const uint8_t> Bytes() const { return FBytes; }
  // For bulk work on the bytes; the writer keeps the bits above Count at 0.
  std::span<uint8_t> MutableBytes() { return FBytes; }

 private:
  void CheckIndex(int AIndex) const {
    if (static_cast<unsigned>(AIndex) >= static_cast<unsigned>(FCount)) IndexError(AIndex);
  }
  [[noreturn]] static void IndexError(int AIndex);
  void ClearTail();

  std::vector<uint8_t> FBytes;
  int FCount = 0;
};
