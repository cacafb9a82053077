#include "slice_engine/kernel/fcxSlotBuckets.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/kernel/fcxFastFold.h"

namespace {

// The states of one bucket stay in the cache of the worker folding it (a core's own cache
// holds 512 KiB at least, beside the records streaming through).
constexpr size_t kBucketStateBytes = size_t{1} << 19;
// From this many bytes of states on (those of every range folded side by side), records folded
// straight away miss them in memory.
constexpr size_t kSortedStateBytes = size_t{16} << 20;
// Folds that would take every record on one worker: sorted from a few buckets' states on, every
// worker then folding buckets of its own.
constexpr size_t kAloneSortedStateBytes = kBucketStateBytes * 4;
// Sorting pays from this many records a slot on.
constexpr size_t kSortedRecordsPerSlot = 4;
// A record goes into one of this many buckets at most: more places to write at once would
// miss the caches themselves.
constexpr int kMaxBuckets = 8192;
// A wave takes this many records a slot: each bucket's states are read from memory once a wave.
constexpr size_t kWaveRecordsPerSlot = 16;
constexpr size_t kFewestWaveRecords = size_t{1} << 20;

size_t StateBytes(size_t AFolds) { return AFolds * sizeof(TfcxCell); }

// The bucket of a slot is its number shifted right by this; the slot within its bucket takes the
// low bits of a record's 16 bits of flags, the folds' null flags the bits above.
int ShiftOf(size_t AFolds) {
  const size_t LSlots = std::bit_floor(std::max<size_t>(kBucketStateBytes / StateBytes(AFolds), 1));
  return std::min(std::countr_zero(LSlots), 16 - static_cast<int>(AFolds));
}

// The bytes a record of AFolds takes in the buckets: its flags and the folds' numbers.
size_t BytesPerRecord(std::span<const TfcxFastFold* const> AFolds) {
  size_t LBytes = sizeof(uint16_t);
  for (const TfcxFastFold* LFold : AFolds) LBytes += LFold->InputBytes();
  return LBytes;
}

}  // namespace

bool TfcxSlotBuckets::Pays(std::span<const TfcxFastFold* const> AFolds, int ASlots, size_t ARecords,
                           int ARanges, bool AAlone) {
  if (AFolds.empty() || AFolds.size() > kMaxFolds || ASlots <= 0) return false;
  for (const TfcxFastFold* LFold : AFolds)
    if (!LFold->LanesPartials()) return false;
  const size_t LSlots = static_cast<size_t>(ASlots);
  const size_t LBuckets = ((LSlots - 1) >> ShiftOf(AFolds.size())) + 1;
  const bool LSeveral = AFolds.size() >= 2 && ARecords >= kSortedRecordsPerSlot * LSlots;
  const size_t LStates =
      LSlots * StateBytes(AFolds.size()) * static_cast<size_t>(std::max(ARanges, 1));
  return LStates >= (AAlone ? kAloneSortedStateBytes : kSortedStateBytes) &&
         LBuckets <= kMaxBuckets &&
         (AAlone || LSeveral);
}

size_t TfcxSlotBuckets::WaveRecords(std::span<const TfcxFastFold* const> AFolds, int ASlots,
                                    size_t ARecords, size_t ABytes) {
  const size_t LWanted =
      std::max(kWaveRecordsPerSlot * static_cast<size_t>(std::max(ASlots, 0)), kFewestWaveRecords);
  const size_t LAffordable = std::max<size_t>(ABytes / BytesPerRecord(AFolds), kChunk);
  return std::max<size_t>(std::min({LWanted, LAffordable, ARecords}), 1);
}

TfcxSlotBuckets::TfcxSlotBuckets(std::span<TfcxFastFold* const> AFolds, int ASlots, int ARanges,
                                 size_t ARangeRecords)
    : FFolds(AFolds.begin(), AFolds.end()),
      FShift(ShiftOf(AFolds.size())),
      FBucketCount(
          static_cast<int>(((static_cast<size_t>(std::max(ASlots, 1)) - 1) >> FShift) + 1)),
      FRanges(static_cast<size_t>(std::max(ARanges, 1))) {
  size_t LAt = kChunk * sizeof(uint16_t);
  for (const TfcxFastFold* LFold : FFolds) {
    FBytes.push_back(LFold->InputBytes());
    FOffsets.push_back(LAt);
    LAt += kChunk * FBytes.back();
  }
  FChunkBytes = LAt;
  // Each bucket leaves at most one chunk of a range part full.
  const size_t LChunks = (ARangeRecords + kChunk - 1) / kChunk + static_cast<size_t>(FBucketCount);
  for (TRange& LRange : FRanges) {
    LRange.Pool.resize(LChunks * FChunkBytes);
    LRange.Heads.resize(static_cast<size_t>(FBucketCount));
    LRange.Chunks.resize(static_cast<size_t>(FBucketCount));
  }
}

void TfcxSlotBuckets::Reserve(TRange& ARange, size_t ARecords) {
  // Every bucket may open a chunk, and a further one for each kChunk records.
  const size_t LNeeded =
      ARange.Used + (ARecords / kChunk + static_cast<size_t>(FBucketCount)) * FChunkBytes;
  if (LNeeded <= ARange.Pool.size()) return;
  ARange.Pool.resize(std::max(LNeeded, ARange.Pool.size() + ARange.Pool.size() / 2));
  for (THead& LHead : ARange.Heads)
    if (LHead.Chunk != nullptr)
      LHead.Chunk = ARange.Pool.data() + LHead.First / kChunk * FChunkBytes;
}

void TfcxSlotBuckets::NewChunk(TRange& ARange, int ABucket) {
  THead& LHead = ARange.Heads[static_cast<size_t>(ABucket)];
  LHead.Chunk = ARange.Pool.data() + ARange.Used;
  LHead.First = ARange.Used / FChunkBytes * kChunk;
  LHead.Fill = 0;
  ARange.Chunks[static_cast<size_t>(ABucket)].push_back(ARange.Used);
  ARange.Used += FChunkBytes;
}

template <size_t AFolds>
void TfcxSlotBuckets::Scatter(TRange& ARange, std::span<const int32_t> ASlots) {
  const size_t LCount = ASlots.size();
  const uint8_t* LNulls[AFolds];
  for (size_t F = 0; F < AFolds; ++F) LNulls[F] = ARange.Nulls.data() + F * LCount;
  // First each record's place and flags, then each fold's numbers in a loop of its own: a
  // loop per width keeps the copies free of tests.
  ARange.Places.resize(LCount);
  size_t* LPlaces = ARange.Places.data();
  const uint32_t LMask = (uint32_t{1} << FShift) - 1;
  const int LShift = FShift;
  THead* LHeads = ARange.Heads.data();
  for (size_t K = 0; K < LCount; ++K) {
    const uint32_t LSlot = static_cast<uint32_t>(ASlots[K]);
    const int LBucket = static_cast<int>(LSlot >> FShift);
    THead& LHead = LHeads[LBucket];
    if (LHead.Fill == kChunk) NewChunk(ARange, LBucket);
    const uint32_t LFill = LHead.Fill++;
    uint32_t LFlags = LSlot & LMask;
    for (size_t F = 0; F < AFolds; ++F) LFlags |= uint32_t{LNulls[F][K]} << (LShift + F);
    reinterpret_cast<uint16_t*>(LHead.Chunk)[LFill] = static_cast<uint16_t>(LFlags);
    LPlaces[K] = LHead.First + LFill;
  }
  for (size_t F = 0; F < AFolds; ++F) {
    const uint8_t* LFrom = reinterpret_cast<const uint8_t*>(ARange.Values.data() + F * LCount);
    auto Copy = [&](auto AWidth) {
      constexpr size_t CWidth = decltype(AWidth)::value;
      uint8_t* LTo = ARange.Pool.data() + FOffsets[F];
      for (size_t K = 0; K < LCount; ++K) {
        const size_t LPlace = LPlaces[K];
        std::memcpy(LTo + LPlace / kChunk * FChunkBytes + LPlace % kChunk * CWidth,
                    LFrom + K * CWidth, CWidth);
      }
    };
    if (FBytes[F] == sizeof(int64_t))
      Copy(std::integral_constant<size_t, sizeof(int64_t)>{});
    else if (FBytes[F] == sizeof(int32_t))
      Copy(std::integral_constant<size_t, sizeof(int32_t)>{});
    else if (FBytes[F] == sizeof(uint8_t))
      Copy(std::integral_constant<size_t, sizeof(uint8_t)>{});
  }
}

void TfcxSlotBuckets::Add(int ARange, std::span<const int32_t> ASlots, int AFirst) {
  TRange& LRange = FRanges[static_cast<size_t>(ARange)];
  const size_t LCount = ASlots.size();
  const size_t LFolds = FFolds.size();
  if (LRange.Nulls.size() < LFolds * LCount) {
    LRange.Nulls.resize(LFolds * LCount);
    LRange.Values.resize(LFolds * LCount);
  }
  Reserve(LRange, LCount);
  for (size_t F = 0; F < LFolds; ++F)
    FFolds[F]->ReadInputs(AFirst, LCount, LRange.Nulls.data() + F * LCount,
                          LRange.Values.data() + F * LCount);
  switch (LFolds) {
    case 1:
      Scatter<1>(LRange, ASlots);
      break;
    case 2:
      Scatter<2>(LRange, ASlots);
      break;
    case 3:
      Scatter<3>(LRange, ASlots);
      break;
    default:
      Scatter<4>(LRange, ASlots);
      break;
  }
}

void TfcxSlotBuckets::FoldBucket(int ABucket) {
  const size_t LBucket = static_cast<size_t>(ABucket);
  const int32_t LBase = static_cast<int32_t>(LBucket << FShift);
  const uint32_t LMask = (uint32_t{1} << FShift) - 1;
  int32_t LSlots[kChunk];
  for (const TRange& LRange : FRanges) {
    const std::vector<size_t>& LChunks = LRange.Chunks[LBucket];
    for (size_t C = 0; C < LChunks.size(); ++C) {
      const uint8_t* LChunk = LRange.Pool.data() + LChunks[C];
      const uint16_t* LFlags = reinterpret_cast<const uint16_t*>(LChunk);
      const size_t LCount = C + 1 == LChunks.size() ? LRange.Heads[LBucket].Fill : kChunk;
      for (size_t K = 0; K < LCount; ++K)
        LSlots[K] = LBase + static_cast<int32_t>(LFlags[K] & LMask);
      for (size_t F = 0; F < FFolds.size(); ++F)
        FFolds[F]->AddInputs(std::span<const int32_t>(LSlots, LCount), LFlags,
                             static_cast<uint16_t>(1u << (FShift + F)), LChunk + FOffsets[F]);
    }
  }
}

void TfcxSlotBuckets::Clear() {
  for (TRange& LRange : FRanges) {
    LRange.Used = 0;
    for (std::vector<size_t>& LChunks : LRange.Chunks) LChunks.clear();
    std::fill(LRange.Heads.begin(), LRange.Heads.end(), THead{});
  }
}
