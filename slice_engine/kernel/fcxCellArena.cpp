#include "slice_engine/kernel/fcxCellArena.h"

#include <algorithm>
#include <stdexcept>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxWorkerTeam.h"

namespace {

// Blocks are backed in parts of at least this many bytes (whole huge pages).
constexpr size_t kPrefaultPart = size_t{4} << 20;

}  // namespace

TfcxCellArena::TfcxCellArena(size_t AChunkSize) : FChunkSize(std::max<size_t>(AChunkSize, 64)) {}

void TfcxCellArena::TChunkFree::operator()(std::byte* AData) const noexcept {
  if (Bytes > 0)
    fcxFreeBlock(AData, Bytes);
  else
    delete[] AData;
}

TfcxCellArena::TChunk TfcxCellArena::NewChunk(size_t ASize) {
  if (ASize >= fcxLargeBlockFrom) {
    TChunk LChunk{std::unique_ptr<std::byte[], TChunkFree>(
                      static_cast<std::byte*>(fcxAllocateBlock(ASize)), TChunkFree{ASize}),
                  ASize};
    // The pages of a large block of cells are backed by the workers side by side: the fold that
    // fills it may run on one thread, which would meet each first touch in turn.
    const int LParts = static_cast<int>(std::min<size_t>(
        ASize / kPrefaultPart, static_cast<size_t>(TfcxWorkerTeam::WorkerCount())));
    if (LParts > 1)
      fcxForRanges(ASize, LParts, kPrefaultPart, [&](int, size_t AFrom, size_t ATo) {
        fcxPrefaultBlock(LChunk.Data.get(), ASize, AFrom, ATo);
      });
    return LChunk;
  }
  // Value-initialised: zero bytes.
  return {std::unique_ptr<std::byte[], TChunkFree>(new std::byte[ASize](), TChunkFree{0}), ASize};
}

void* TfcxCellArena::AllocateSlow(size_t ASize, size_t AAlign) {
  if (AAlign == 0 || AAlign > 16 || (AAlign & (AAlign - 1)) != 0)
    throw std::invalid_argument("A cell arena aligns to a power of two up to 16");
  // A request bigger than a quarter chunk gets a chunk of its own, so that the current chunk's
  // free tail is not thrown away for it.
  if (ASize + AAlign > FChunkSize / 4 && FNext != nullptr) {
    TChunk LChunk = NewChunk(ASize + AAlign);
    auto LAddress = reinterpret_cast<uintptr_t>(LChunk.Data.get());
    const uintptr_t LAligned = (LAddress + (AAlign - 1)) & ~static_cast<uintptr_t>(AAlign - 1);
    // Keep the current chunk last: it is the one being filled.
    FChunks.insert(FChunks.end() - 1, std::move(LChunk));
    FAllocated += ASize + (LAligned - LAddress);
    return reinterpret_cast<void*>(LAligned);
  }
  const size_t LSize = std::max(FChunkSize, ASize + AAlign);
  FChunks.push_back(NewChunk(LSize));
  FNext = FChunks.back().Data.get();
  FEnd = FNext + LSize;
  return Allocate(ASize, AAlign);
}

void TfcxCellArena::Clear() {
  FChunks.clear();
  FNext = nullptr;
  FEnd = nullptr;
  FAllocated = 0;
}
