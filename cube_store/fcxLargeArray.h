// A growable array of trivially copyable values in one malloc block, for the arrays a cube load
// fills with millions of values (dictionary columns, hash slots, sort keys). Unlike std::vector it
// grows with realloc, which moves the pages of a large block instead of copying them, it asks the
// system for transparent huge pages on large blocks (first touches of small pages dominate filling
// such arrays), and new slots read as zero bytes. The array owns its block.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Marks the whole huge pages inside [AData, AData + ABytes) for transparent huge pages when the
// block is large enough to hold some; nothing otherwise.
void fcxAdviseHugePages(void* AData, size_t ABytes);

template <class T>
class TfcxLargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TfcxLargeArray() = default;
  TfcxLargeArray(const TfcxLargeArray&) = delete;
  TfcxLargeArray& operator=(const TfcxLargeArray&) = delete;
  TfcxLargeArray(TfcxLargeArray&& AOther) noexcept { Swap(AOther); }
  TfcxLargeArray& operator=(TfcxLargeArray&& AOther) noexcept {
    TfcxLargeArray(std::move(AOther)).Swap(*this);
    return *this;
  }
  ~TfcxLargeArray() { std::free(FData); }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  size_t capacity() const { return FCapacity; }
  T* data() { return FData; }
  const T* data() const { return FData; }
  T& operator[](size_t AIndex) { return FData[AIndex]; }
  const T& operator[](size_t AIndex) const { return FData[AIndex]; }
  T* begin() { return FData; }
  T* end() { return FData + FSize; }
  const T* begin() const { return FData; }
  const T* end() const { return FData + FSize; }
  T& back() { return FData[FSize - 1]; }

  void push_back(const T& AValue) {
    if (FSize == FCapacity) Grow(FSize + 1);
    FData[FSize++] = AValue;
  }
  // New values are zero bytes (value-initialised for the arithmetic types and plain records
  // whose zero is all zero bytes).
  void resize(size_t ASize) {
    if (ASize > FCapacity) Grow(ASize);
    if (ASize > FSize) std::memset(static_cast<void*>(FData + FSize), 0, (ASize - FSize) * sizeof(T));
    FSize = ASize;
  }
  void resize(size_t ASize, const T& AValue) {
    const size_t LOld = FSize;
    resize(ASize);
    for (size_t I = LOld; I < ASize; ++I) FData[I] = AValue;
  }
  // Capacity for exactly ACapacity values when it has less.
  void reserve(size_t ACapacity) {
    if (ACapacity > FCapacity) Reallocate(ACapacity);
  }
  void clear() { FSize = 0; }
  // The block shrinks to the values held (nothing is copied for a large block).
  void shrink_to_fit() {
    if (FCapacity > FSize) Reallocate(FSize);
  }
  // Inserts AValue before position AIndex (0 .. size()).
  void insert(size_t AIndex, const T& AValue) {
    const T LValue = AValue;
    if (FSize == FCapacity) Grow(FSize + 1);
    std::memmove(static_cast<void*>(FData + AIndex + 1), FData + AIndex, (FSize - AIndex) * sizeof(T));
    FData[AIndex] = LValue;
    ++FSize;
  }
  // Removes the value at AIndex (0 .. size() - 1).
  void erase(size_t AIndex) {
    std::memmove(static_cast<void*>(FData + AIndex), FData + AIndex + 1, (FSize - AIndex - 1) * sizeof(T));
    --FSize;
  }
  void Swap(TfcxLargeArray& AOther) noexcept {
    std::swap(FData, AOther.FData);
    std::swap(FSize, AOther.FSize);
    std::swap(FCapacity, AOther.FCapacity);
  }

 private:
  // Half again as much, at least ANeeded: large blocks grow without copying, so a small factor
  // costs little time and keeps the unused tail small.
  void Grow(size_t ANeeded) {
    size_t LCapacity = FCapacity < 16 ? 16 : FCapacity + FCapacity / 2;
    if (LCapacity < ANeeded) LCapacity = ANeeded;
    Reallocate(LCapacity);
  }
  void Reallocate(size_t ACapacity) {
    if (ACapacity == 0) {
      std::free(FData);
      FData = nullptr;
      FCapacity = 0;
      return;
    }
    if (ACapacity > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* LData = std::realloc(FData, ACapacity * sizeof(T));
    if (LData == nullptr) throw std::bad_alloc();
    FData = static_cast<T*>(LData);
    FCapacity = ACapacity;
    fcxAdviseHugePages(FData, FCapacity * sizeof(T));
  }

  T* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};
