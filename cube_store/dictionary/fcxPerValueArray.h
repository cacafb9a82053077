// Per-value data of a dictionary (filter flags, group parents, attribute links, custom captions,
// part values): one slot per dictionary position, sized to the dictionary's capacity. A column
// registers with its dictionary (TfcxBaseUniqueValues::RegisterPerValueArray), which then keeps it
// in step when values are inserted, deleted or reordered; the column stays owned by whoever made it
// and unregisters before it or the dictionary goes away.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class IfcxPerValueArray {
 public:
  virtual ~IfcxPerValueArray() = default;

  // A value was inserted at APosition: the slots from APosition up move one slot up (the last slot
  // of the capacity falls off; it is beyond the count) and slot APosition is empty.
  virtual void InsertSlot(int APosition) = 0;
  // The value at APosition was deleted: the slots above it move one slot down; the last is empty.
  virtual void DeleteSlot(int APosition) = 0;
  // The capacity became ACapacity: slots are cut or added empty.
  virtual void SetCapacity(int ACapacity) = 0;
  // The values were reordered (or values were inserted): the value now at position i was at
  // position APermutation[i], or is new when APermutation[i] is -1 (its slot is empty).
  // Positions from APermutation.size() up to the capacity become empty.
  virtual void Permute(std::span<const int32_t> APermutation) = 0;
};

// A per-value column of T over a vector; the empty slot holds AEmpty.
template <class T>
class TfcxPerValueVector : public IfcxPerValueArray {
 public:
  explicit TfcxPerValueVector(T AEmpty = T()) : FEmpty(std::move(AEmpty)) {}

  const std::vector<T>& Items() const { return FItems; }
  std::vector<T>& Items() { return FItems; }
  const T& Empty() const { return FEmpty; }
  // Every slot empty.
  void Reset() { std::fill(FItems.begin(), FItems.end(), FEmpty); }

  void InsertSlot(int APosition) override {
    if (APosition < 0 || static_cast<size_t>(APosition) >= FItems.size()) return;
    std::move_backward(FItems.begin() + APosition, FItems.end() - 1, FItems.end());
    FItems[APosition] = FEmpty;
  }
  void DeleteSlot(int APosition) override {
    if (APosition < 0 || static_cast<size_t>(APosition) >= FItems.size()) return;
    std::move(FItems.begin() + APosition + 1, FItems.end(), FItems.begin() + APosition);
    FItems.back() = FEmpty;
  }
  void SetCapacity(int ACapacity) override { FItems.resize(static_cast<size_t>(ACapacity), FEmpty); }
  void Permute(std::span<const int32_t> APermutation) override {
    std::vector<T> LNew(FItems.size(), FEmpty);
    const size_t LCount = std::min(APermutation.size(), FItems.size());
    for (size_t I = 0; I < LCount; ++I) {
      const int32_t LOld = APermutation[I];
      if (LOld >= 0 && static_cast<size_t>(LOld) < FItems.size()) LNew[I] = std::move(FItems[LOld]);
    }
    FItems = std::move(LNew);
  }

 private:
  T FEmpty;
  std::vector<T> FItems;
};
