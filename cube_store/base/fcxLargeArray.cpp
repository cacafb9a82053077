#include "cube_store/base/fcxLargeArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "cube_store/base/fcxWorkerTeam.h"

namespace {

std::atomic<size_t> GMappedBytes{0};

constexpr uintptr_t CHugePage = uintptr_t{2} << 20;

// A fault on a small page costs about as much as clearing a huge one, so a large block is mapped
// in whole huge pages.
size_t MappedSize(size_t ABytes) { return (ABytes + CHugePage - 1) & ~(CHugePage - 1); }

// Released mappings kept for the next blocks: the first touch of a fresh page costs far more
// than clearing one already backed, and a recomputation asks for the same sizes again. Bounded
// by CacheLimit; the oldest are given back first.
struct TCache {
  std::mutex Lock;
  // Whole huge pages, each starting on a huge page, oldest first.
  std::vector<std::pair<void*, size_t>> Blocks;
  size_t Bytes = 0;
};

TCache& Cache() {
  static TCache* LCache = new TCache;  // never destroyed: blocks may be freed during exit
  return *LCache;
}

size_t CacheLimit() {
  static const size_t LLimit = [] {
    const long LPages = sysconf(_SC_PHYS_PAGES), LPage = sysconf(_SC_PAGESIZE);
    const size_t LEighth =
        LPages > 0 && LPage > 0 ? static_cast<size_t>(LPages) / 8 * static_cast<size_t>(LPage) : 0;
    return std::min(size_t{1} << 30, LEighth);
  }();
  return LLimit;
}

// Gives a released mapping (whole huge pages, aligned) to the cache, or back to the system when
// it does not fit (or the cache has no room to note it). Raises nothing.
void Release(void* ABlock, size_t ASize) noexcept {
  GMappedBytes -= ASize;
  if (ASize <= CacheLimit()) {
    TCache& LCache = Cache();
    std::lock_guard<std::mutex> LGuard(LCache.Lock);
    try {
      LCache.Blocks.emplace_back(ABlock, ASize);
    } catch (const std::bad_alloc&) {
      munmap(ABlock, ASize);
      return;
    }
    LCache.Bytes += ASize;
    size_t LDrop = 0;
    for (; LCache.Bytes > CacheLimit(); ++LDrop) {
      LCache.Bytes -= LCache.Blocks[LDrop].second;
      munmap(LCache.Blocks[LDrop].first, LCache.Blocks[LDrop].second);
    }
    LCache.Blocks.erase(LCache.Blocks.begin(), LCache.Blocks.begin() + LDrop);
    return;
  }
  munmap(ABlock, ASize);
}

// Clears ABytes bytes of a backed block: one thread clears a few gigabytes a second, and a
// computation asks for blocks of tens of megabytes at once, so large ones are cleared by the
// workers side by side (in order on this thread while the team is busy).
void Clear(char* AFrom, size_t ABytes) {
  constexpr size_t CPart = size_t{4} << 20;
  const int LParts = static_cast<int>(std::clamp<size_t>(
      ABytes / CPart, 1, static_cast<size_t>(TfcxWorkerTeam::WorkerCount())));
  fcxForRanges(ABytes, LParts, CHugePage, [AFrom](int, size_t ABegin, size_t AEnd) {
    std::memset(AFrom + ABegin, 0, AEnd - ABegin);
  });
}

// A cached mapping of ASize bytes (whole huge pages), its bytes from AZeroFrom on cleared;
// nullptr when the cache has none large enough. A larger one is cut, its rest staying cached.
void* FromCache(size_t ASize, size_t AZeroFrom) {
  void* LBlock = nullptr;
  {
    TCache& LCache = Cache();
    std::lock_guard<std::mutex> LGuard(LCache.Lock);
    size_t LBest = LCache.Blocks.size();
    for (size_t K = 0; K < LCache.Blocks.size(); ++K)
      if (LCache.Blocks[K].second >= ASize &&
          (LBest == LCache.Blocks.size() || LCache.Blocks[K].second < LCache.Blocks[LBest].second))
        LBest = K;
    if (LBest == LCache.Blocks.size()) return nullptr;
    auto& [LFound, LSize] = LCache.Blocks[LBest];
    LBlock = LFound;
    if (LSize > ASize) {
      LFound = static_cast<char*>(LFound) + ASize;
      LSize -= ASize;
    } else {
      LCache.Blocks.erase(LCache.Blocks.begin() + static_cast<std::ptrdiff_t>(LBest));
    }
    LCache.Bytes -= ASize;
  }
  GMappedBytes += ASize;
  if (AZeroFrom < ASize) Clear(static_cast<char*>(LBlock) + AZeroFrom, ASize - AZeroFrom);
  return LBlock;
}

// A mapping of ASize bytes (whole huge pages) that starts on a huge page, so that all of it can
// be backed by huge pages, its bytes from AZeroFrom on zero; from the cache when it has one. The
// advice is a hint: where the system has no huge pages to give, small ones back the block.
void* MapAligned(size_t ASize, size_t AZeroFrom = 0) {
  if (void* LCached = FromCache(ASize, AZeroFrom)) return LCached;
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
void* GrowMapped(void* ABlock, size_t AOld, size_t ANew, size_t AZeroFrom) {
  if (mremap(ABlock, AOld, ANew, 0) != MAP_FAILED) {
    GMappedBytes += ANew - AOld;
    return ABlock;
  }
  // The first AOld bytes of the target are replaced by the moved pages.
  void* LTarget = MapAligned(ANew, AZeroFrom);
  if (mremap(ABlock, AOld, AOld, MREMAP_MAYMOVE | MREMAP_FIXED, LTarget) == MAP_FAILED) {
    Release(LTarget, ANew);
    throw std::bad_alloc();
  }
  // The old range is gone; the target's pages beyond AOld are fresh.
  GMappedBytes -= AOld;
  return LTarget;
}

}  // namespace

void* fcxAllocateBlock(size_t ABytes) { return fcxResizeBlock(nullptr, 0, ABytes); }

void* fcxResizeBlock(void* ABlock, size_t AOld, size_t ANew, bool AZeroed) {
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
    // Unasked for, the bytes after ANew are zero all the same: a later growth in place keeps them.
    if (LNew > LOld) return GrowMapped(ABlock, LOld, LNew, AZeroed ? LOld : ANew);
    if (LNew < LOld) Release(static_cast<char*>(ABlock) + LNew, LOld - LNew);
    return ABlock;
  }
  // Across the threshold the values are copied, once.
  void* LBlock = LMapped ? MapAligned(MappedSize(ANew), AZeroed ? 0 : ANew) : std::malloc(ANew);
  if (LBlock == nullptr) throw std::bad_alloc();
  if (ABlock != nullptr) std::memcpy(LBlock, ABlock, AOld < ANew ? AOld : ANew);
  fcxFreeBlock(ABlock, AOld);
  return LBlock;
}

void fcxFreeBlock(void* ABlock, size_t ABytes) {
  if (ABlock == nullptr) return;
  if (ABytes >= fcxLargeBlockFrom) {
    Release(ABlock, MappedSize(ABytes));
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

size_t fcxCachedBytes() {
  TCache& LCache = Cache();
  std::lock_guard<std::mutex> LGuard(LCache.Lock);
  return LCache.Bytes;
}

void fcxReleaseCachedBlocks() {
  std::vector<std::pair<void*, size_t>> LBlocks;
  {
    TCache& LCache = Cache();
    std::lock_guard<std::mutex> LGuard(LCache.Lock);
    LBlocks.swap(LCache.Blocks);
    LCache.Bytes = 0;
  }
  for (const auto& [LBlock, LSize] : LBlocks) munmap(LBlock, LSize);
}
