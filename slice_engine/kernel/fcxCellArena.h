// A bump allocator for measure cells and their side arrays: memory comes from big chunks and is
// given back only as a whole (Clear or destruction), so creating a cell costs no heap block.
// Chunks of a megabyte and more are the large blocks of TfcxLargeArray: zero bytes that a fresh
// mapping gives untouched, and that a released one of an earlier computation gives with its pages
// backed already. The
// arena runs no destructors: whoever places objects in it destroys them before the arena lets go
// (the processors' FreeCell). The measures container owns the arena of a computation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TfcxCellArena {
 public:
  // AChunkSize: bytes of an ordinary chunk; requests larger than a chunk get a chunk of their own.
  explicit TfcxCellArena(size_t AChunkSize = 256 * 1024);
  TfcxCellArena(const TfcxCellArena&) = delete;
  TfcxCellArena& operator=(const TfcxCellArena&) = delete;

  // ASize zero-filled bytes aligned to AAlign (a power of two up to 16). Raises std::bad_alloc
  // when memory runs out and std::invalid_argument for a bad alignment.
  void* Allocate(size_t ASize, size_t AAlign = alignof(std::max_align_t));
  // Gives back every chunk; all memory handed out becomes invalid.
  void Clear();
  // Bytes handed out since the last Clear (alignment padding included).
  size_t AllocatedBytes() const { return FAllocated; }

 private:
  // Gives a chunk back: a large block of ABytes bytes, or (ABytes 0) an array of the heap.
  struct TChunkFree {
    size_t Bytes = 0;
    void operator()(std::byte* AData) const noexcept;
  };
  struct TChunk {
    std::unique_ptr<std::byte[], TChunkFree> Data;
    size_t Size;
  };

  // ASize zero bytes.
  static TChunk NewChunk(size_t ASize);
  void* AllocateSlow(size_t ASize, size_t AAlign);

  size_t FChunkSize;
  std::vector<TChunk> FChunks;
  std::byte* FNext = nullptr;
  std::byte* FEnd = nullptr;
  size_t FAllocated = 0;
};

inline void* TfcxCellArena::Allocate(size_t ASize, size_t AAlign) {
  auto LAddress = reinterpret_cast<uintptr_t>(FNext);
  const uintptr_t LAligned = (LAddress + (AAlign - 1)) & ~static_cast<uintptr_t>(AAlign - 1);
  if (AAlign - 1 < 16 && (AAlign & (AAlign - 1)) == 0 && FNext != nullptr &&
      LAligned + ASize <= reinterpret_cast<uintptr_t>(FEnd)) {
    FAllocated += LAligned + ASize - LAddress;
    FNext = reinterpret_cast<std::byte*>(LAligned + ASize);
    return reinterpret_cast<void*>(LAligned);
  }
  return AllocateSlow(ASize, AAlign);
}
