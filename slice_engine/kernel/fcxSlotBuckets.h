// The records of a pass sorted by slot before running-state folds take them, for folds whose
// states lie far beyond the caches. Folded straight away, every record meets a random line of the
// states in memory, and ranges folded side by side each need a partial of every slot. Sorted into
// buckets of slots, the records' inputs stream through memory in order, written once and read
// once, and each bucket's states fit the cache of the worker that folds it.
// Records come in waves: a stretch of records cut into ranges in order, each range added on a
// thread of its own (Add), then folded bucket by bucket (FoldBucket, buckets side by side), each
// bucket taking the ranges in order. So every slot takes its records in record order, and the
// states come out exactly as one pass over the records leaves them, sums of doubles too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"

class TfcxFastFold;

class TfcxSlotBuckets {
 public:
  static constexpr size_t kMaxFolds = 4;
  // Sorting pays for folds over ASlots slots taking ARecords records in ARanges ranges, each with
  // states of its own: the states of at most kMaxFolds folds with LanesPartials(), in all ranges,
  // lie beyond the caches (a core's own, for AAlone), in few enough buckets to write at once, and
  // either the folds would take all records on one worker (AAlone; sorted, every worker folds
  // buckets of their own) or several folds take records several a slot (where each slot takes
  // about one, a record folded straight away meets its state once either way, and a single fold
  // in ranges costs one random state a record, less than sorting it).
  static bool Pays(std::span<const TfcxFastFold* const> AFolds, int ASlots, size_t ARecords,
                   int ARanges, bool AAlone);
  // The records a wave of AFolds takes, out of ARecords, for ASlots slots and at most ABytes bytes.
  static size_t WaveRecords(std::span<const TfcxFastFold* const> AFolds, int ASlots,
                            size_t ARecords, size_t ABytes);

  // AFolds (Pays): over ASlots slots each, outliving the buckets. A wave is cut into ARanges
  // ranges, the room made for ARangeRecords records each (a range grows beyond). Raises
  // std::bad_alloc.
  TfcxSlotBuckets(std::span<TfcxFastFold* const> AFolds, int ASlots, int ARanges,
                  size_t ARangeRecords);
  TfcxSlotBuckets(const TfcxSlotBuckets&) = delete;
  TfcxSlotBuckets& operator=(const TfcxSlotBuckets&) = delete;

  // Adds records AFirst .. AFirst + ASlots.size() - 1 of range ARange of the wave (record AFirst
  // + k in slot ASlots[k]) after the range's records added before. Ranges side by side; raises
  // std::bad_alloc.
  void Add(int ARange, std::span<const int32_t> ASlots, int AFirst);
  int BucketCount() const { return FBucketCount; }
  // Folds the wave's records of slots in bucket ABucket into the folds' states, range by range.
  // Buckets side by side.
  void FoldBucket(int ABucket);
  // Empties the buckets for the next wave, keeping their memory.
  void Clear();

 private:
  // A chunk holds kChunk records one after the other, each its 16 bits of flags (the slot within
  // the bucket in the low FShift bits, a null flag per fold above) and then each fold's number
  // (TfcxFastFold::InputBytes each): a range writes one stream a bucket. Chunks start on cache
  // lines, and end in room for the overhang of copies in whole words.
  static constexpr uint32_t kChunk = 512;
  // A range gathers each bucket's records in a stage of its own, in the cache, and writes them to
  // the chunk a few whole lines at a time past the caches: the pool is far larger than they are,
  // and a line written record by record would first be read from memory.
  static constexpr size_t kLine = 64;
  static constexpr size_t kStageLines = 3;
  struct alignas(kLine) TStage {
    uint8_t Bytes[(kStageLines + 1) * kLine];
  };
  // Where a range writes its next records of a bucket: the chunk's next line to write, the
  // records in the chunk, and the bytes of those in the stage.
  struct THead {
    uint8_t* Line = nullptr;
    uint32_t Fill = kChunk;
    uint32_t Staged = 0;
  };
  // A range's chunks lie in its part of the buckets' shared block until they outgrow it, then in
  // a block of its own: one block for all ranges is large enough to be a reused mapping, where
  // blocks of a range each might be fresh heap memory.
  struct TRange {
    uint8_t* Pool = nullptr;
    size_t Room = 0;
    TfcxLargeArray<uint8_t> Own;
    size_t Used = 0;
    // Records added since the buckets were last emptied.
    size_t Added = 0;
    std::vector<THead> Heads;
    std::vector<TStage> Stages;
    // Per bucket the range's chunks in order (offsets into Pool).
    std::vector<std::vector<size_t>> Chunks;
    // Per fold the inputs of the records being added.
    std::vector<uint8_t> Nulls;
    std::vector<int64_t> Values;
    // The records being added as they go into the chunks, FCopyBytes apart.
    std::vector<uint8_t> Records;
  };
  // The bucket of a slot is its number shifted right by this: buckets whose states stay in a
  // core's cache, made smaller while too few for the ranges and still filling a chunk of each.
  static int BucketShift(size_t AFolds, int ASlots, int ARanges, size_t ARangeRecords);
  // Room in the range's pool for ARecords more records: a bucket's records take whole chunks, so
  // R records of a range take at most R / kChunk chunks and one a bucket more.
  void Reserve(TRange& ARange, size_t ARecords);
  void NewChunk(TRange& ARange, int ABucket);
  template <size_t AFolds>
  void Pack(TRange& ARange, std::span<const int32_t> ASlots);
  template <size_t ACopy>
  void Scatter(TRange& ARange, std::span<const int32_t> ASlots);

  std::vector<TfcxFastFold*> FFolds;
  int FShift;
  int FBucketCount;
  // Per fold its numbers' bytes and where they start in a record.
  std::vector<size_t> FBytes;
  std::vector<size_t> FOffsets;
  size_t FRecordBytes;
  // The whole words a record is copied in (8, 16, 24, 32 or 40 bytes).
  size_t FCopyBytes;
  size_t FChunkBytes;
  TfcxLargeArray<uint8_t> FShared;
  std::vector<TRange> FRanges;
};
