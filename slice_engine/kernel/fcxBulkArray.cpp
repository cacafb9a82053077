#include "slice_engine/kernel/fcxBulkArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr size_t CHugePage = size_t{2} << 20;
constexpr size_t CPage = 4096;
// Smaller blocks come from the heap's free lists and are left as they are.
constexpr size_t CBulkFrom = 2 * CHugePage;
// The kept blocks: at most this many bytes (as asked for), and a block taken for a request is
// at most a quarter larger.
constexpr size_t CKeptBytes = size_t{256} << 20;
constexpr size_t CKeptBlocks = 16;

struct TKeptBlock {
  void* Data;
  size_t Bytes;
};

struct TKeptBlocks {
  std::mutex Lock;
  std::vector<TKeptBlock> Blocks;
  size_t Bytes = 0;
};

// Never destroyed: arrays in static objects give their blocks back as the program ends.
TKeptBlocks& Kept() {
  static TKeptBlocks& LKept = *new TKeptBlocks;
  return LKept;
}

}  // namespace

void* fcxTakeBulkBlock(size_t ABytes) {
  if (ABytes >= CBulkFrom) {
    TKeptBlocks& K = Kept();
    const std::lock_guard LGuard(K.Lock);
    // The smallest kept block that fits.
    auto LBest = K.Blocks.end();
    for (auto I = K.Blocks.begin(); I != K.Blocks.end(); ++I)
      if (I->Bytes >= ABytes && I->Bytes - I->Bytes / 5 <= ABytes &&
          (LBest == K.Blocks.end() || I->Bytes < LBest->Bytes))
        LBest = I;
    if (LBest != K.Blocks.end()) {
      void* P = LBest->Data;
      K.Bytes -= LBest->Bytes;
      K.Blocks.erase(LBest);
      return P;
    }
  }
  void* P = ::operator new(ABytes);
  fcxAdviseHugePages(P, ABytes);
  return P;
}

void fcxGiveBulkBlock(void* ABlock, size_t ABytes) noexcept {
  if (ABlock == nullptr) return;
  if (ABytes >= CBulkFrom && ABytes <= CKeptBytes) {
    TKeptBlocks& K = Kept();
    const std::lock_guard LGuard(K.Lock);
    // The oldest blocks make room for the newest.
    while (!K.Blocks.empty() &&
           (K.Bytes + ABytes > CKeptBytes || K.Blocks.size() >= CKeptBlocks)) {
      ::operator delete(K.Blocks.front().Data);
      K.Bytes -= K.Blocks.front().Bytes;
      K.Blocks.erase(K.Blocks.begin());
    }
    try {
      K.Blocks.push_back({ABlock, ABytes});
      K.Bytes += ABytes;
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  ::operator delete(ABlock);
}

void fcxReleaseBulkBlocks() noexcept {
  TKeptBlocks& K = Kept();
  const std::lock_guard LGuard(K.Lock);
  for (const TKeptBlock& B : K.Blocks) ::operator delete(B.Data);
  K.Blocks.clear();
  K.Bytes = 0;
}

size_t fcxBulkBytes(size_t ABytes) {
  if (ABytes < CBulkFrom) return ABytes;
  // The mapping then is whole huge pages, which the system places on a huge page.
  return (ABytes + CPage + CHugePage - 1) / CHugePage * CHugePage - CPage;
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
