#include "slice_engine/kernel/fcxSlotBuckets.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/kernel/fcxFastFold.h"

namespace {

// The states of one bucket stay in the cache of the worker folding it (a core's own cache
// holds 512 KiB at least, beside the records streaming through).
constexpr size_t kBucketStateBytes = size_t{1} << 19;
// Smaller buckets, while each range still fills a chunk of each, until they outnumber the ranges
// (the workers) this many times: the workers then finish a wave's buckets close together.
constexpr size_t kBucketsPerRange = 4;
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

// Copies ABytes bytes (whole cache lines) from AFrom to ATo (both on lines), past the caches where
// the machine can; EndStreams then orders those writes before the thread's later ones.
void StreamLines(uint8_t* ATo, const uint8_t* AFrom, size_t ABytes) {
#if defined(__SSE2__)
  for (size_t K = 0; K < ABytes / sizeof(__m128i); ++K)
    _mm_stream_si128(reinterpret_cast<__m128i*>(ATo) + K,
                     _mm_load_si128(reinterpret_cast<const __m128i*>(AFrom) + K));
#else
  std::memcpy(ATo, AFrom, ABytes);
#endif
}

void EndStreams() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Copies ACount numbers of AWidth bytes (8, 4 or 1), side by side at AFrom, to AToStride bytes
// apart at ATo: a loop per width keeps the copies free of tests.
void CopyNumbers(uint8_t* ATo, size_t AToStride, const uint8_t* AFrom, size_t ACount,
                 size_t AWidth) {
  auto Copy = [&](auto AConstant) {
    constexpr size_t CWidth = decltype(AConstant)::value;
    for (size_t K = 0; K < ACount; ++K)
      std::memcpy(ATo + K * AToStride, AFrom + K * CWidth, CWidth);
  };
  if (AWidth == sizeof(int64_t))
    Copy(std::integral_constant<size_t, sizeof(int64_t)>{});
  else if (AWidth == sizeof(int32_t))
    Copy(std::integral_constant<size_t, sizeof(int32_t)>{});
  else if (AWidth == sizeof(uint8_t))
    Copy(std::integral_constant<size_t, sizeof(uint8_t)>{});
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

int TfcxSlotBuckets::BucketShift(size_t AFolds, int ASlots, int ARanges, size_t ARangeRecords) {
  const size_t LSlots = static_cast<size_t>(std::max(ASlots, 1));
  const size_t LWanted = kBucketsPerRange * static_cast<size_t>(std::max(ARanges, 1));
  int LShift = ShiftOf(AFolds);
  while (LShift > 0 && ((LSlots - 1) >> LShift) + 1 < LWanted &&
         ARangeRecords / (((LSlots - 1) >> (LShift - 1)) + 1) >= kChunk)
    --LShift;
  return LShift;
}

TfcxSlotBuckets::TfcxSlotBuckets(std::span<TfcxFastFold* const> AFolds, int ASlots, int ARanges,
                                 size_t ARangeRecords)
    : FFolds(AFolds.begin(), AFolds.end()),
      FShift(BucketShift(AFolds.size(), ASlots, ARanges, ARangeRecords)),
      FBucketCount(
          static_cast<int>(((static_cast<size_t>(std::max(ASlots, 1)) - 1) >> FShift) + 1)),
      FRanges(static_cast<size_t>(std::max(ARanges, 1))) {
  size_t LAt = sizeof(uint16_t);
  for (const TfcxFastFold* LFold : FFolds) {
    FBytes.push_back(LFold->InputBytes());
    FOffsets.push_back(LAt);
    LAt += FBytes.back();
  }
  FRecordBytes = LAt;
  FCopyBytes = (FRecordBytes + sizeof(uint64_t) - 1) / sizeof(uint64_t) * sizeof(uint64_t);
  FChunkBytes = (kChunk * FRecordBytes + FCopyBytes - FRecordBytes + kLine - 1) / kLine * kLine;
  // Each bucket leaves at most one chunk of a range part full.
  const size_t LChunks = (ARangeRecords + kChunk - 1) / kChunk + static_cast<size_t>(FBucketCount);
  // A pool's bytes are written before they are read: nothing is cleared.
  const size_t LRoom = LChunks * FChunkBytes;
  FShared.resize_for_overwrite(LRoom * FRanges.size());
  for (size_t R = 0; R < FRanges.size(); ++R) {
    TRange& LRange = FRanges[R];
    LRange.Pool = FShared.data() + R * LRoom;
    LRange.Room = LRoom;
    LRange.Heads.resize(static_cast<size_t>(FBucketCount));
    LRange.Stages.resize(static_cast<size_t>(FBucketCount));
    LRange.Chunks.resize(static_cast<size_t>(FBucketCount));
  }
}

void TfcxSlotBuckets::Reserve(TRange& ARange, size_t ARecords) {
  ARange.Added += ARecords;
  const size_t LNeeded =
      ((ARange.Added + kChunk - 1) / kChunk + static_cast<size_t>(FBucketCount)) * FChunkBytes;
  if (LNeeded <= ARange.Room) return;
  const uint8_t* LOld = ARange.Pool;
  const bool LShared = ARange.Pool != ARange.Own.data();
  ARange.Own.resize_for_overwrite(std::max(LNeeded, ARange.Room + ARange.Room / 2));
  if (LShared) std::memcpy(ARange.Own.data(), LOld, ARange.Used);
  ARange.Pool = ARange.Own.data();
  ARange.Room = ARange.Own.size();
  for (THead& LHead : ARange.Heads)
    if (LHead.Line != nullptr) LHead.Line = ARange.Pool + (LHead.Line - LOld);
}

void TfcxSlotBuckets::NewChunk(TRange& ARange, int ABucket) {
  THead& LHead = ARange.Heads[static_cast<size_t>(ABucket)];
  LHead.Line = ARange.Pool + ARange.Used;
  LHead.Fill = 0;
  LHead.Staged = 0;
  ARange.Chunks[static_cast<size_t>(ABucket)].push_back(ARange.Used);
  ARange.Used += FChunkBytes;
}

template <size_t AFolds>
void TfcxSlotBuckets::Pack(TRange& ARange, std::span<const int32_t> ASlots) {
  const size_t LCount = ASlots.size();
  const size_t LStride = FCopyBytes;
  ARange.Records.resize(LCount * LStride);
  uint8_t* LRecords = ARange.Records.data();
  const uint8_t* LNulls[AFolds];
  for (size_t F = 0; F < AFolds; ++F) LNulls[F] = ARange.Nulls.data() + F * LCount;
  const uint32_t LMask = (uint32_t{1} << FShift) - 1;
  const int LShift = FShift;
  for (size_t K = 0; K < LCount; ++K) {
    uint32_t LFlags = static_cast<uint32_t>(ASlots[K]) & LMask;
    for (size_t F = 0; F < AFolds; ++F) LFlags |= uint32_t{LNulls[F][K]} << (LShift + F);
    const uint16_t LWord = static_cast<uint16_t>(LFlags);
    std::memcpy(LRecords + K * LStride, &LWord, sizeof LWord);
  }
  // Each fold's numbers in a loop of its own.
  for (size_t F = 0; F < AFolds; ++F) {
    const uint8_t* LFrom = reinterpret_cast<const uint8_t*>(ARange.Values.data() + F * LCount);
    CopyNumbers(LRecords + FOffsets[F], LStride, LFrom, LCount, FBytes[F]);
  }
}

template <size_t ACopy>
void TfcxSlotBuckets::Scatter(TRange& ARange, std::span<const int32_t> ASlots) {
  const uint8_t* LRecords = ARange.Records.data();
  const uint32_t LBytes = static_cast<uint32_t>(FRecordBytes);
  const int LShift = FShift;
  THead* LHeads = ARange.Heads.data();
  TStage* LStages = ARange.Stages.data();
  for (size_t K = 0; K < ASlots.size(); ++K) {
    const int LBucket = static_cast<int>(static_cast<uint32_t>(ASlots[K]) >> LShift);
    THead& LHead = LHeads[LBucket];
    if (LHead.Fill == kChunk) NewChunk(ARange, LBucket);
    uint8_t* LStage = LStages[LBucket].Bytes;
    // The copy's overhang past the record is overwritten by the next one, or lies in the chunk's
    // end.
    std::memcpy(LStage + LHead.Staged, LRecords + K * ACopy, ACopy);
    LHead.Staged += LBytes;
    ++LHead.Fill;
    if (LHead.Fill == kChunk) {
      StreamLines(LHead.Line, LStage, (LHead.Staged + kLine - 1) / kLine * kLine);
      LHead.Staged = 0;
    } else if (LHead.Staged >= kStageLines * kLine) {
      StreamLines(LHead.Line, LStage, kStageLines * kLine);
      LHead.Line += kStageLines * kLine;
      LHead.Staged -= kStageLines * kLine;
      std::memcpy(LStage, LStage + kStageLines * kLine, kLine);
    }
  }
  EndStreams();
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
      Pack<1>(LRange, ASlots);
      break;
    case 2:
      Pack<2>(LRange, ASlots);
      break;
    case 3:
      Pack<3>(LRange, ASlots);
      break;
    default:
      Pack<4>(LRange, ASlots);
      break;
  }
  switch (FCopyBytes / sizeof(uint64_t)) {
    case 1:
      Scatter<8>(LRange, ASlots);
      break;
    case 2:
      Scatter<16>(LRange, ASlots);
      break;
    case 3:
      Scatter<24>(LRange, ASlots);
      break;
    case 4:
      Scatter<32>(LRange, ASlots);
      break;
    default:
      Scatter<40>(LRange, ASlots);
      break;
  }
}

void TfcxSlotBuckets::FoldBucket(int ABucket) {
  const size_t LBucket = static_cast<size_t>(ABucket);
  const int32_t LBase = static_cast<int32_t>(LBucket << FShift);
  const uint32_t LMask = (uint32_t{1} << FShift) - 1;
  const size_t LBytes = FRecordBytes;
  int32_t LSlots[kChunk];
  for (TRange& LRange : FRanges) {
    const std::vector<size_t>& LChunks = LRange.Chunks[LBucket];
    // The last chunk's records still in the stage.
    const THead& LHead = LRange.Heads[LBucket];
    if (LHead.Staged > 0) std::memcpy(LHead.Line, LRange.Stages[LBucket].Bytes, LHead.Staged);
    for (size_t C = 0; C < LChunks.size(); ++C) {
      const uint8_t* LChunk = LRange.Pool + LChunks[C];
      const size_t LCount = C + 1 == LChunks.size() ? LHead.Fill : kChunk;
      for (size_t K = 0; K < LCount; ++K) {
        uint16_t LFlags;
        std::memcpy(&LFlags, LChunk + K * LBytes, sizeof LFlags);
        LSlots[K] = LBase + static_cast<int32_t>(LFlags & LMask);
      }
      // The folds read their flags and numbers in the chunk, which the slots just brought into
      // the cache.
      for (size_t F = 0; F < FFolds.size(); ++F)
        FFolds[F]->AddInputs(std::span<const int32_t>(LSlots, LCount), LChunk, LBytes,
                             static_cast<uint16_t>(1u << (FShift + F)), FOffsets[F]);
    }
  }
}

void TfcxSlotBuckets::Clear() {
  for (TRange& LRange : FRanges) {
    LRange.Used = 0;
    LRange.Added = 0;
    for (std::vector<size_t>& LChunks : LRange.Chunks) LChunks.clear();
    std::fill(LRange.Heads.begin(), LRange.Heads.end(), THead{});
  }
}
