#include "cube_store/fcxLargeArray.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t CHugePage = uintptr_t{2} << 20;
// Below this a block holds at most one whole huge page; advising it gains little.
constexpr size_t CAdviseFrom = 4u << 20;

}  // namespace

// The advice is a hint: where the system has no huge pages to give, the block keeps small ones.
void fcxAdviseHugePages(void* AData, size_t ABytes) {
  if (AData == nullptr || ABytes < CAdviseFrom) return;
  const uintptr_t LStart = (reinterpret_cast<uintptr_t>(AData) + CHugePage - 1) & ~(CHugePage - 1);
  const uintptr_t LEnd = (reinterpret_cast<uintptr_t>(AData) + ABytes) & ~(CHugePage - 1);
  if (LEnd > LStart) madvise(reinterpret_cast<void*>(LStart), LEnd - LStart, MADV_HUGEPAGE);
}
