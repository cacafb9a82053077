#include "cube_store/fcxLargeArray.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<size_t> GMappedBytes{0};

constexpr uintptr_t CHugePage = uintptr_t{2} << 20;

// A fault on a small page costs about as much as clearing a huge one, so a large block is mapped
// in whole huge pages.
size_t MappedSize(size_t ABytes) { return (ABytes + CHugePage - 1) & ~(CHugePage - 1); }

// A fresh mapping of ASize bytes (whole huge pages) that starts on a huge page, so that all of it
// can be backed by huge pages. The advice is a hint: where the system has no huge pages to give,
// small ones back the block.
void* MapAligned(size_t ASize) {
  void* LMapped =
      mmap(nullptr, ASize + CHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (LMapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t LFrom = reinterpret_cast<uintptr_t>(LMapped);
  const uintptr_t LStart = (LFrom + CHugePage - 1) & ~(CHugePage - 1);
  if (LStart > LFrom) munmap(LMapped, LStart - LFrom);
  const uintptr_t LEnd = LFrom + ASize + CHugePage;
  if (LEnd > LStart + ASize) munmap(reinterpret_cast<void*>(LStart + ASize), LEnd - LStart - ASize);
  madvise(reinterpret_cast<void*>(LStart), ASize, MADV_HUGEPAGE);
  GMappedBytes += ASize;
  return reinterpret_cast<void*>(LStart);
}

// The pages of ABlock move to the start of a new aligned mapping; nothing is copied.
void* GrowMapped(void* ABlock, size_t AOld, size_t ANew) {
  if (mremap(ABlock, AOld, ANew, 0) != MAP_FAILED) {
    GMappedBytes += ANew - AOld;
    return ABlock;
  }
  void* LTarget = MapAligned(ANew);
  if (mremap(ABlock, AOld, AOld, MREMAP_MAYMOVE | MREMAP_FIXED, LTarget) == MAP_FAILED) {
    munmap(LTarget, ANew);
    GMappedBytes -= ANew;
    throw std::bad_alloc();
  }
  // The old range is gone; the target's pages beyond AOld are fresh.
  GMappedBytes -= AOld;
  return LTarget;
}

}  // namespace

void* fcxAllocateBlock(size_t ABytes) { return fcxResizeBlock(nullptr, 0, ABytes); }

void* fcxResizeBlock(void* ABlock, size_t AOld, size_t ANew) {
  if (ABlock == nullptr) AOld = 0;
  const bool LWasMapped = AOld >= fcxLargeBlockFrom, LMapped = ANew >= fcxLargeBlockFrom;
  if (ANew == 0) {
    fcxFreeBlock(ABlock, AOld);
    return nullptr;
  }
  if (!LWasMapped && !LMapped) {
    void* LBlock = std::realloc(ABlock, ANew);
    if (LBlock == nullptr) throw std::bad_alloc();
    return LBlock;
  }
  if (LWasMapped && LMapped) {
    const size_t LOld = MappedSize(AOld), LNew = MappedSize(ANew);
    if (LNew > LOld) return GrowMapped(ABlock, LOld, LNew);
    if (LNew < LOld) {
      munmap(static_cast<char*>(ABlock) + LNew, LOld - LNew);
      GMappedBytes -= LOld - LNew;
    }
    return ABlock;
  }
  // Across the threshold the values are copied, once.
  void* LBlock = LMapped ? MapAligned(MappedSize(ANew)) : std::malloc(ANew);
  if (LBlock == nullptr) throw std::bad_alloc();
  if (ABlock != nullptr) std::memcpy(LBlock, ABlock, AOld < ANew ? AOld : ANew);
  fcxFreeBlock(ABlock, AOld);
  return LBlock;
}

void fcxFreeBlock(void* ABlock, size_t ABytes) {
  if (ABlock == nullptr) return;
  if (ABytes >= fcxLargeBlockFrom) {
    munmap(ABlock, MappedSize(ABytes));
    GMappedBytes -= MappedSize(ABytes);
  } else {
    std::free(ABlock);
  }
}

void fcxPrefaultBlock(void* ABlock, size_t ABytes, size_t AFrom, size_t ATo) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  if (ABlock == nullptr || ABytes < fcxLargeBlockFrom || AFrom >= ATo) return;
  constexpr uintptr_t CPage = 4096;
  const uintptr_t LBase = reinterpret_cast<uintptr_t>(ABlock);
  const uintptr_t LFrom = (LBase + AFrom) & ~(CPage - 1);
  const uintptr_t LTo = LBase + ATo;
  madvise(reinterpret_cast<void*>(LFrom), LTo - LFrom, MADV_POPULATE_WRITE);
}

size_t fcxMappedBytes() { return GMappedBytes.load(std::memory_order_relaxed); }
