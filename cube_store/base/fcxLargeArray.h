// A growable array of trivially copyable values in one block, for the arrays a cube load fills
// with millions of values (dictionary columns, hash slots, sort keys, record slots). A small block
// comes from malloc; a large one is mapped on its own (or taken from the cache of released
// mappings), aligned for transparent huge pages (on small pages, first touches dominate filling
// such arrays), and grows and shrinks by moving and cutting its pages, never by copying its
// values. New slots read as zero bytes (unless resized for overwriting). The array owns its block.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Blocks of ABytes bytes, the way TfcxLargeArray holds them: from fcxLargeBlockFrom bytes on
// mapped on their own in whole huge pages (so up to one huge page more than asked for is
// mapped), below from malloc. Released mappings are kept in a bounded process-wide cache (at
// most 1 GiB, an eighth of the memory on smaller machines) and cleared for the next large
// blocks, whose pages are then backed already. The size passed must be the size the block was made or last
// resized with. Raise std::bad_alloc when the system has no memory.
inline constexpr size_t fcxLargeBlockFrom = size_t{1} << 20;
void* fcxAllocateBlock(size_t ABytes);
// The first min(AOld, ANew) bytes are kept; with AZeroed false those from there up to ANew may
// hold anything (their user writes them first), which spares clearing a reused mapping.
void* fcxResizeBlock(void* ABlock, size_t AOld, size_t ANew, bool AZeroed = true);
void fcxFreeBlock(void* ABlock, size_t ABytes);
// Backs bytes AFrom .. ATo of a block of ABytes bytes with memory now, as writing them would,
// without changing them; nothing for a block from malloc. A hint: failing changes nothing.
void fcxPrefaultBlock(void* ABlock, size_t ABytes, size_t AFrom, size_t ATo);
// The bytes of the blocks mapped on their own now, by all arrays of the process (the heap
// counters of the allocator do not see them); the cache is not counted.
size_t fcxMappedBytes();
// The bytes of released mappings the cache holds, and giving them all back to the system.
size_t fcxCachedBytes();
void fcxReleaseCachedBlocks();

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
  ~TfcxLargeArray() { fcxFreeBlock(FData, FCapacity * sizeof(T)); }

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
  // Only slots that may have held values are cleared: fresh pages are zero already, and are left
  // untouched until they are written.
  void resize(size_t ASize) {
    if (ASize > FCapacity) Grow(ASize);
    if (ASize < FSize) Shrunk();
    const size_t LDirtyEnd = ASize < FClean ? ASize : FClean;
    if (LDirtyEnd > FSize)
      std::memset(static_cast<void*>(FData + FSize), 0, (LDirtyEnd - FSize) * sizeof(T));
    FSize = ASize;
  }
  // As resize, but the new values are left as they come (maybe not zero): for an array whose
  // user writes every value it adds before reading it, which then costs no clearing.
  void resize_for_overwrite(size_t ASize) {
    if (ASize > FCapacity) Grow(ASize, false);
    if (ASize < FSize) Shrunk();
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
  void clear() {
    Shrunk();
    FSize = 0;
  }
  // Backs the slots AFrom .. ATo - 1 (cut to the capacity) with memory now, so that writing them
  // later meets no first touch; their values stay as they are.
  void Prefault(size_t AFrom, size_t ATo) {
    if (ATo > FCapacity) ATo = FCapacity;
    if (AFrom < ATo)
      fcxPrefaultBlock(FData, FCapacity * sizeof(T), AFrom * sizeof(T), ATo * sizeof(T));
  }
  // The block shrinks to the values held (nothing is copied for a large block).
  void shrink_to_fit() {
    if (FCapacity > FSize) Reallocate(FSize);
  }
  // The array holds a copy of the ACount values at AData.
  void assign(const T* AData, size_t ACount) {
    clear();
    reserve(ACount);
    if (ACount > 0) std::memcpy(static_cast<void*>(FData), AData, ACount * sizeof(T));
    FSize = ACount;
  }
  // Inserts AValue before position AIndex (0 .. size()).
  void insert(size_t AIndex, const T& AValue) {
    const T LValue = AValue;
    if (FSize == FCapacity) Grow(FSize + 1);
    std::memmove(static_cast<void*>(FData + AIndex + 1), FData + AIndex,
                 (FSize - AIndex) * sizeof(T));
    FData[AIndex] = LValue;
    ++FSize;
  }
  // Removes the value at AIndex (0 .. size() - 1).
  void erase(size_t AIndex) {
    std::memmove(static_cast<void*>(FData + AIndex), FData + AIndex + 1,
                 (FSize - AIndex - 1) * sizeof(T));
    Shrunk();
    --FSize;
  }
  void Swap(TfcxLargeArray& AOther) noexcept {
    std::swap(FData, AOther.FData);
    std::swap(FSize, AOther.FSize);
    std::swap(FCapacity, AOther.FCapacity);
    std::swap(FClean, AOther.FClean);
  }

 private:
  // Half again as much, at least ANeeded: large blocks grow without copying, so a small factor
  // costs little time and keeps the unused tail small.
  void Grow(size_t ANeeded, bool AZeroed = true) {
    size_t LCapacity = FCapacity < 16 ? 16 : FCapacity + FCapacity / 2;
    if (LCapacity < ANeeded) LCapacity = ANeeded;
    Reallocate(LCapacity, AZeroed);
  }
  void Reallocate(size_t ACapacity, bool AZeroed = true) {
    if (ACapacity > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const bool LWasMapped = FCapacity * sizeof(T) >= fcxLargeBlockFrom;
    FData = static_cast<T*>(
        fcxResizeBlock(FData, FCapacity * sizeof(T), ACapacity * sizeof(T), AZeroed));
    // A mapped block keeps its pages (a shrunk one its last partial huge page too) and gets zero
    // ones unless asked not to; what malloc gives, or what was copied from a malloc block, is not
    // known to be zero.
    if (ACapacity * sizeof(T) < fcxLargeBlockFrom || !AZeroed)
      FClean = ACapacity;
    else if (!LWasMapped)
      FClean = FCapacity;
    else
      Shrunk();
    FCapacity = ACapacity;
  }
  // The values from FSize on may be let go of: they are not known to be zero.
  void Shrunk() {
    if (FClean < FSize) FClean = FSize;
  }

  T* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
  // The slots from max(FSize, FClean) on hold zero bytes.
  size_t FClean = 0;
};
