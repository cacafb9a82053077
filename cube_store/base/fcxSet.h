// A set of values of one engine enumeration, held as bits: bit i stands for ordinal i, so Bits()
// is the form a set takes in a binary stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>

#include "cube_store/base/fcxEnum.h"

template <class E, int N = TfcxEnumNames<E>::Count>
class TfcxSet {
  static_assert(N > 0 && N <= 64, "a set holds at most 64 values");

 public:
  static constexpr uint64_t Mask = N == 64 ? ~uint64_t{0} : (uint64_t{1} << N) - 1;

  constexpr TfcxSet() = default;
  constexpr TfcxSet(std::initializer_list<E> AValues) {
    for (E LValue : AValues) Include(LValue);
  }
  static constexpr TfcxSet All() { return TfcxSet(Mask); }
  // Raises std::out_of_range when ABits has a bit at or above N (an unknown value).
  static constexpr TfcxSet FromBits(uint64_t ABits) {
    if (ABits & ~Mask) throw std::out_of_range("set holds an unknown enumeration value");
    return TfcxSet(ABits);
  }
  constexpr uint64_t Bits() const { return FBits; }

  // Include, Exclude and Contains raise std::out_of_range for a value at or above N.
  constexpr TfcxSet& Include(E AValue) {
    FBits |= Bit(AValue);
    return *this;
  }
  constexpr TfcxSet& Exclude(E AValue) {
    FBits &= ~Bit(AValue);
    return *this;
  }
  constexpr bool Contains(E AValue) const { return (FBits & Bit(AValue)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }

  constexpr TfcxSet operator|(TfcxSet A) const { return TfcxSet(FBits | A.FBits); }
  constexpr TfcxSet operator&(TfcxSet A) const { return TfcxSet(FBits & A.FBits); }
  // Difference: the values of this set that are not in A.
  constexpr TfcxSet operator-(TfcxSet A) const { return TfcxSet(FBits & ~A.FBits); }
  constexpr TfcxSet& operator|=(TfcxSet A) { return *this = *this | A; }
  constexpr TfcxSet& operator&=(TfcxSet A) { return *this = *this & A; }
  constexpr TfcxSet& operator-=(TfcxSet A) { return *this = *this - A; }
  constexpr bool operator==(const TfcxSet&) const = default;

 private:
  explicit constexpr TfcxSet(uint64_t ABits) : FBits(ABits) {}
  static constexpr uint64_t Bit(E AValue) {
    const int LOrdinal = static_cast<int>(AValue);
    if (LOrdinal < 0 || LOrdinal >= N) throw std::out_of_range("value outside the set's range");
    return uint64_t{1} << LOrdinal;
  }

  uint64_t FBits = 0;
};
