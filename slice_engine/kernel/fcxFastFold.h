// The typed fold of the common functions: sum, count, average, minimum and maximum of plain
// numbers (or counting records) in machine accumulators per slot, the count of unique values by
// a mark per unique index per slot where the marks take no more room than the records' indexes,
// and the median and the other counts of unique values by gathering each slot's unique indexes
// and sorting them once; no variant work and no virtual call per record. FinishSlots writes the
// block of plain value cells, one per slot, each holding exactly the value (and variant type)
// that the function's processor cell would give after the same values in the same order: the
// integer sum widens from Integer to Int64 to Double at the step where the variant sum would.
// Used by the computation for one fold target at a time.
// Records may be folded side by side: the first range into the cells (AddRecords), each later
// range into a partial of its own (one thread per partial), and the partials merged in range
// order. Counts, minimum, maximum, medians, unique counts and integer sums come out as one pass
// in record order would give them (a merge that cannot say so exactly asks for a refold); sums of
// floats may differ in their last digits, the same from run to run for the same ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxTypes.h"
#include "slice_engine/function/fcxMeasureProcessor.h"

class TfcxRecordColumn;

class TfcxFastFold {
 public:
  // The fold can stand in for the processor of AAgrFunc (ADistinct: the distinct row) over
  // AColumn (nullptr: a measure without source field, whose records count as the value 1), the
  // unique indexes coming from the same column.
  static bool Supports(TfcxAgrFunc AAgrFunc, bool ADistinct, const TfcxRecordColumn* AColumn);

  // Requires Supports(AAgrFunc, ADistinct, AColumn). ABlock: storage for ASlots cells, zero
  // bytes, in which no cell is made yet (a fold block's, TfcxPairCells::StartFold); the fold makes
  // every cell in it, at FinishSlots or when it goes. Raises nothing.
  TfcxFastFold(TfcxAgrFunc AAgrFunc, bool ADistinct, const TfcxRecordColumn* AColumn,
               TfcxCell* ABlock, int ASlots) noexcept;
  TfcxFastFold(const TfcxFastFold&) = delete;
  TfcxFastFold& operator=(const TfcxFastFold&) = delete;
  // Leaves empty cells where FinishSlots was not reached.
  ~TfcxFastFold();

  // Folds record AFirst + k into the cell of slot ASlots[k] for every k with AAccepted == nullptr
  // or AAccepted[AFirst + k] != 0.
  void AddRecords(std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted);
  // Turns the running state into the final values (the average's division), once, in parts:
  // FinishSlots for disjoint ranges of slots that cover them all (calls may run side by side; a
  // gathering fold finishes whole in the part from slot 0, but a median in its parts once
  // GroupGathered ran), then EndFinish, also after a part raised (each part leaves its cells empty
  // where it did not finish them).
  void FinishSlots(int AFromSlot, int AToSlot);
  void EndFinish();
  // A gathering fold's pairs grouped by slot on the engine's workers, after the last merge and
  // before FinishSlots; called from a thread that runs no task of the team. Nothing for the other
  // folds. Raises std::bad_alloc, the pairs left as they were.
  void GroupGathered();
  // The fold finishes whole, in the part from slot 0: a gathering count of unique.
  bool FinishesWhole() const { return FGather && FAgrFunc != af_Median; }

  // The state of the records of one range after those folded into the cells.
  class TPartial;
  struct TPartialDelete {
    void operator()(TPartial* APartial) const;
  };
  using TPartialPtr = std::unique_ptr<TPartial, TPartialDelete>;
  // The median and the unique count without marks gather (slot, index) pairs: their partials
  // grow with the records, and merging them appends.
  bool Gathers() const { return FGather; }
  // Bytes a partial of a running-state fold takes per slot.
  size_t PartialBytesPerSlot() const;
  // An empty partial; raises std::bad_alloc.
  TPartialPtr NewPartial() const;
  // The partial's running state can take the form of the cells' and lie in lanes
  // (NewLanedPartials): counts, minimum and maximum, and sums and averages of doubles or of an
  // Integer-family column of one sign, over more than one slot.
  bool LanesPartials() const;
  // Empty partials of AFolds for one range, one per fold in order, their states side by side as
  // TLanes keeps the cells' (each slot's states of all folds in one cache line): a record of the
  // range then meets one line of its slot, not one per fold. Requires LanesPartials() of every
  // fold, equal slot counts and at most TLanes::kMaxFolds folds; raises std::bad_alloc.
  static std::vector<TPartialPtr> NewLanedPartials(std::span<const TfcxFastFold* const> AFolds);
  // As AddRecords, into APartial; touches nothing else, so threads may fold partials side by side.
  void AddRecords(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                  const uint8_t* AAccepted) const;
  // Folds APartials (the ranges after the records folded so far, in order) into the running state
  // of the slots [AFromSlot, AToSlot); a gathering fold takes all the pairs of APartials when
  // AFromSlot is 0 (leaving them none) and does nothing otherwise. Calls for disjoint slots may
  // run side by side.
  // False when an integer sum cannot be told exactly from the parts (it left Int64 on the way):
  // then Reset and fold the records again in one pass.
  bool MergeSlots(std::span<const TPartialPtr> APartials, int AFromSlot, int AToSlot);
  // Back to the state before any record (running-state folds).
  void Reset();

  // Records folded out of record order, sorted by slot first (TfcxSlotBuckets): a running-state
  // fold with LanesPartials() reads what it takes of each record in record order, and folds the
  // kept inputs later. Each input is a null flag and a number of InputBytes() bytes: none for a
  // count, a unique index (int32_t) for the minimum and maximum, a double or an int32_t (the
  // values of an Integer-family column of one sign fit it) for sums and averages, or for those
  // over such a column of at most 256 raw slot values the record's slot value (a byte).
  size_t InputBytes() const;
  // The inputs of records AFirst .. AFirst + ACount - 1: at k whether the fold passes record
  // AFirst + k over as null (ANulls[k] != 0), and the number it takes of it otherwise (at
  // AValues + k * InputBytes()).
  void ReadInputs(int AFirst, size_t ACount, uint8_t* ANulls, void* AValues) const;
  // Folds kept inputs into the running states in order: input k into slot ASlots[k]. The inputs
  // lie in records AStride bytes apart from ARecords, each starting with a 16-bit word of flags:
  // input k is null where its word has ANullFlag, and its number lies at AOffset in its record.
  // The states end as folding the inputs' records in this order would leave them. Calls for
  // disjoint slots may run side by side.
  void AddInputs(std::span<const int32_t> ASlots, const uint8_t* ARecords, size_t AStride,
                 uint16_t ANullFlag, size_t AOffset);

  // The running states of several folds over the same slots, kept side by side while records are
  // folded into the cells (AddRecords): each slot's states of all folds in one cache line, so that
  // a block of records folded fold after fold meets its slots' lines in the cache from the second
  // fold on. Where each fold's cells lie far beyond the caches, every record would otherwise miss
  // them once per fold. The folds take their states back when the lanes go; in between only
  // AddRecords (into the cells), MergeSlots and Reset may be called on them.
  class TLanes {
   public:
    static constexpr size_t kMaxFolds = 4;
    // Requires Lanable() of every fold, equal slot counts and at most kMaxFolds folds; raises
    // std::bad_alloc (the folds are as they were then).
    explicit TLanes(std::span<TfcxFastFold* const> AFolds);
    TLanes(const TLanes&) = delete;
    TLanes& operator=(const TLanes&) = delete;
    ~TLanes();

   private:
    std::vector<TfcxFastFold*> FFolds;
    TfcxLargeArray<uint8_t> FBlock;
  };
  // The running state lies in the cells (no marks, no gathering), as lanes need it.
  bool Lanable() const { return FOverlaid && !FMark && !FGather; }

  // ATotal, a fold of the same function over the same column into one slot (a grand total), can
  // take its records in this fold's passes: a sum or an average of doubles read in record order.
  bool CanFoldAlongside(const TfcxFastFold& ATotal) const;
  // Requires CanFoldAlongside(ATotal). From now on AddRecords into the cells also folds the same
  // records into ATotal's slot, in record order, as ATotal's own AddRecords would; the one chain
  // of additions of the total then runs beside this fold's. ATotal must not fold records itself
  // meanwhile, and must outlive those passes.
  void FoldAlongside(TfcxFastFold& ATotal) { FAlongside = &ATotal; }

  TfcxAgrFunc AgrFunc() const { return FAgrFunc; }
  // The distinct row of the function.
  bool Distinct() const { return FDistinct; }
  // The running state can be told from that of a fold of the same function over the same column
  // at the level pair below (DeriveFrom), exactly: counts, minimum and maximum, unique counts by
  // marks, and integer sums and averages of a column whose values all have one sign (whose
  // running sums then only grow away from 0, so the totals tell where the variant sum widens).
  bool Derivable() const;
  // Requires Derivable(), ASource of the same function (and distinct row) and column, neither
  // finished. Folds the running state of ASource's slot s into slot AUp[s] (nowhere for -1), as
  // folding the records of those cells in record order would. False when an integer sum cannot
  // be told exactly (it leaves Int64): then Reset and fold the records.
  bool DeriveFrom(const TfcxFastFold& ASource, std::span<const int32_t> AUp);

 private:
  // The states of a sum: untouched, nulls only, one value (of the column's type), an Integer, an
  // Int64, a Double (its bits in the accumulator).
  enum TState : uint8_t { sEmpty, sNull, sSingle, sInteger, sInt64, sDouble };

  // The running state of a slot until FinishSlots, kept in the storage of the slot's cell (no
  // cell is made until then, and a fold's arrays beside the cells would be fresh memory to
  // touch); zero bytes are the state before any record but for FInitialCount.
  // Count: the count, -1 while untouched; Avg: the values; Min/Max: the best unique index. Sum
  // and Avg: the running sum (a double's bits in sDouble and for a Double column) and state.
  struct TAccumulator {
    int64_t Sum;
    int32_t Count;
    uint8_t State;
  };
  static_assert(sizeof(TAccumulator) <= sizeof(TfcxCell) && alignof(TAccumulator) <= alignof(TfcxCell));
  void* Storage(size_t ASlot) const;
  TAccumulator& Acc(size_t ASlot) const;
  // Acc in locals, for the loops over records: a state's byte store could change the fold's
  // members as far as the compiler knows, so Acc would read them again for every record.
  struct TStateView {
    char* At;
    size_t Stride;
    TAccumulator& operator[](int32_t ASlot) const {
      char* LState = At + static_cast<size_t>(ASlot) * Stride;
      return *std::launder(reinterpret_cast<TAccumulator*>(LState));
    }
  };
  TStateView States() const { return {FStates, FStateStride}; }
  // Empty cells again in the storage of the accumulators.
  void RestoreCells();

  // Records are folded in runs of at most this many, each with its records' unique indexes
  // (AIndexes: that of record AFirst + k at k; nullptr where the fold reads none).
  static constexpr size_t kRun = 4096;
  const int32_t* RunIndexes(int AFirst, size_t ACount, int32_t* ABuffer) const;
  void AddRun(std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted,
              const int32_t* AIndexes);
  void AddRun(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
              const uint8_t* AAccepted, const int32_t* AIndexes) const;
  // A run of a running-state fold into AStates (the cells' or a laned partial's), and into
  // ATotal, the state of a grand total folded alongside, where not nullptr.
  void AddToStates(const TStateView& AStates, TAccumulator* ATotal, std::span<const int32_t> ASlots,
                   int AFirst, const uint8_t* AAccepted, const int32_t* AIndexes) const;

  // AInOrder: the values come from the column's record order.
  template <bool ADouble, bool AInOrder>
  void AddSums(const TStateView& AStates, TAccumulator* ATotal, std::span<const int32_t> ASlots,
               int AFirst, const uint8_t* AAccepted, bool ACount, const int32_t* AIndexes) const;
  // AddSums of doubles where every record goes into the one slot; ACountValues as ACount.
  template <bool AInOrder>
  void AddDoublesToOne(TAccumulator& AAcc, size_t ACount, int AFirst, const uint8_t* AAccepted,
                       bool ACountValues, const int32_t* AIndexes) const;
  template <bool AInOrder>
  void AddPartialDoublesToOne(TPartial& APartial, size_t ACount, int AFirst,
                              const uint8_t* AAccepted, const int32_t* AIndexes) const;
  // AddSums over an Integer-family column of one sign: its running sums only grow away from 0, so
  // an Integer sum whose total leaves 32 bits is told at the end (an sInteger state outside 32
  // bits is an Int64 for SumOf and the merges), and Int64 cannot overflow. The numbers come from
  // the column's record order, its slot values (AIndexes nullptr) or the records' unique indexes.
  void AddGrowingSums(const TStateView& AStates, std::span<const int32_t> ASlots, int AFirst,
                      const uint8_t* AAccepted, bool ACount, const int32_t* AIndexes) const;
  // AddGrowingSums with the numbers read by AReader (see the source).
  template <class TReader>
  void FoldGrowing(const TStateView& AStates, std::span<const int32_t> ASlots, int AFirst,
                   const uint8_t* AAccepted, bool ACount, const TReader& AReader) const;
  rtl::Variant SumOf(const TAccumulator& AAcc) const;
  // The final value of a slot's running state.
  rtl::Variant CellValue(const TAccumulator& AAcc) const;
  rtl::Variant ValueOf(int32_t AIndex) const;
  // Median and count of unique: the cells of the slots [AFromSlot, AToSlot) from the grouped
  // pairs.
  void FinishGathered(int AFromSlot, int AToSlot);
  // The marks of every slot, unmarked, unless there are marks already.
  void EnsureMarks();
  // Marks the unique indexes of the records AFirst.. in the rows of their slots in AMarks.
  void AddMarks(uint64_t* AMarks, std::span<const int32_t> ASlots, int AFirst,
                const uint8_t* AAccepted, const int32_t* AIndexes) const;
  // Marks of at most this many words are kept, however few the records.
  static constexpr size_t kFewMarkWords = size_t{1} << 12;

  // An Integer-family column of one sign (AddGrowingSums).
  bool GrowingSums() const;
  // A sum or average whose kept inputs are the records' raw slot values (InputBytes).
  bool CodedInputs() const;
  // AddPartialSums over such a column: no running extremes, no overflow (MergeSum knows).
  void AddPartialGrowingSums(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                             const uint8_t* AAccepted, const int32_t* AIndexes) const;
  template <class TReader>
  void FoldPartialGrowing(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                          const uint8_t* AAccepted, const TReader& AReader) const;
  // Calls AFold(at, count, first, reader) for runs that cover the records AFirst .. AFirst +
  // ACount - 1 in order (record first + k at k), with the reader of the column's numbers, as
  // AddGrowingSums reads them; at: the run's offset from AFirst.
  template <class TFold>
  void WithGrowingReader(size_t ACount, int AFirst, const int32_t* AIndexes, TFold&& AFold) const;
  template <bool ADouble, bool AInOrder>
  void AddPartialSums(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                      const uint8_t* AAccepted, const int32_t* AIndexes) const;
  bool MergeSum(TAccumulator& AAcc, const TPartial& APartial, size_t ASlot) const;
  // The state of a later range in the cells' form (a laned partial's) after AAcc's; exact.
  void MergeState(TAccumulator& AAcc, const TAccumulator& APart) const;

  TfcxAgrFunc FAgrFunc;
  bool FDistinct;
  const TfcxRecordColumn* FColumn;
  int32_t FInitialCount = 0;
  TfcxCell* FBlock;
  int FSlots;
  // The grand total folded in this fold's passes (FoldAlongside), or nullptr.
  TfcxFastFold* FAlongside = nullptr;
  // Where Acc finds the running states: the cells, or a lane of TLanes.
  char* FStates;
  size_t FStateStride = sizeof(TfcxCell);
  // The cells hold accumulators (not gathering, EndFinish not reached).
  bool FOverlaid = false;
  // Median and count of unique: per non-empty record its slot and unique index, those of the
  // first range here, those of each later range in FLaterRuns, in range order.
  bool FGather = false;
  TfcxLargeArray<int32_t> FGatherSlots;
  TfcxLargeArray<int32_t> FGatherIndexes;
  struct TGatherRun {
    TfcxLargeArray<int32_t> Slots;
    TfcxLargeArray<int32_t> Indexes;
  };
  std::vector<TGatherRun> FLaterRuns;
  // Grouped (GroupGathered): slot s's unique indexes at FGrouped[FGroupStart[s] ..
  // FGroupStart[s + 1]), in record order; FGroupStart is empty until then.
  TfcxLargeArray<int32_t> FGroupStart;
  TfcxLargeArray<int32_t> FGrouped;
  bool IsGrouped() const { return !FGroupStart.empty(); }
  // The middle indexes of the medians' slots of very many values, found on the workers as they
  // were grouped (ascending slots); the lower middle equals the middle for an odd count.
  struct TMiddle {
    int32_t Slot;
    int32_t Lower;
    int32_t Middle;
  };
  std::vector<TMiddle> FMiddles;
  void FindMiddles();
  // Count of unique by marks: per slot a row of FMarkWords words, a bit per unique index, or per
  // raw slot value (FMarkSlots) where the column reads the record store's slots in order.
  bool FMark = false;
  bool FMarkSlots = false;
  size_t FMarkWords = 0;
  TfcxLargeArray<uint64_t> FMarks;
};
