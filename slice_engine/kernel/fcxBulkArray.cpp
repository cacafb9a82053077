#include "slice_engine/kernel/fcxBulkArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "cube_store/base/fcxLargeArray.h"

namespace {

constexpr size_t CHugePage = size_t{2} << 20;
constexpr size_t CPage = 4096;
// Smaller blocks come from the heap's free lists and are left as they are.
constexpr size_t CBulkFrom = 2 * CHugePage;

}  // namespace

void* fcxTakeBulkBlock(size_t ABytes) {
  if (ABytes >= CBulkFrom) return fcxResizeBlock(nullptr, 0, ABytes, false);
  return ::operator new(ABytes);
}

void fcxGiveBulkBlock(void* ABlock, size_t ABytes) noexcept {
  if (ABlock == nullptr) return;
  if (ABytes >= CBulkFrom) {
    fcxFreeBlock(ABlock, ABytes);
    return;
  }
  ::operator delete(ABlock);
}

size_t fcxBulkBytes(size_t ABytes) {
  if (ABytes < CBulkFrom) return ABytes;
  return (ABytes + CHugePage - 1) / CHugePage * CHugePage;
}

void fcxAdviseHugePages(void* AData, size_t ABytes) {
#ifdef MADV_HUGEPAGE
  if (AData == nullptr || ABytes < CBulkFrom) return;
  const uintptr_t LStart = reinterpret_cast<uintptr_t>(AData);
  const uintptr_t LEnd = LStart + ABytes;
  const uintptr_t LDown = LStart & ~(CHugePage - 1);
  const uintptr_t LUp = (LEnd + CHugePage - 1) & ~(CHugePage - 1);
  // A huge page the block reaches into by less than a page stays with the block when that page
  // is the block's own.
  const uintptr_t LFrom = LStart - LDown < CPage ? LDown : LDown + CHugePage;
  const uintptr_t LTo = LUp - LEnd < CPage ? LUp : LUp - CHugePage;
  if (LTo > LFrom) madvise(reinterpret_cast<void*>(LFrom), LTo - LFrom, MADV_HUGEPAGE);
#else
  (void)AData;
  (void)ABytes;
#endif
}
