// The typed fold of the common functions: sum, count, average, minimum and maximum of plain
// numbers (or counting records) in machine accumulators per slot, and the median and the count of
// unique values by gathering each slot's unique indexes and sorting them once; no variant work
// and no virtual call per record. Finish writes the block of plain value cells, one per slot,
// each holding exactly the value
// (and variant type) that the function's processor cell would give after the same values in the
// same order: the integer sum widens from Integer to Int64 to Double at the step where the
// variant sum would. Used by the computation for one fold target at a time.
#pragma once

#include <cstdint>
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

  // Requires Supports(AAgrFunc, ADistinct, AColumn). ABlock holds ASlots empty cells.
  TfcxFastFold(TfcxAgrFunc AAgrFunc, bool ADistinct, const TfcxRecordColumn* AColumn,
               TfcxCell* ABlock, int ASlots);
  TfcxFastFold(const TfcxFastFold&) = delete;
  TfcxFastFold& operator=(const TfcxFastFold&) = delete;
  // Leaves empty cells where Finish was not reached.
  ~TfcxFastFold();

  // Folds record AFirst + k into the cell of slot ASlots[k] for every k with AAccepted == nullptr
  // or AAccepted[AFirst + k] != 0.
  void AddRecords(std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted);
  // Turns the running state into the final values (the average's division); once.
  void Finish();

 private:
  // The states of a sum: untouched, nulls only, one value (of the column's type), an Integer, an
  // Int64, a Double (its bits in the accumulator).
  enum TState : uint8_t { sEmpty, sNull, sSingle, sInteger, sInt64, sDouble };

  // The running state of a slot until Finish, kept in the storage of the slot's cell (the cells
  // are empty until then, and a fold's arrays beside the cells would be fresh memory to touch).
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
  // Empty cells again in the storage of the accumulators.
  void RestoreCells();

  template <bool ADouble>
  void AddSums(std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted, bool ACount);
  rtl::Variant SumOf(const TAccumulator& AAcc) const;
  rtl::Variant ValueOf(int32_t AIndex) const;
  // Median and count of unique: the gathered (slot, unique index) pairs grouped by slot.
  void FinishGathered();

  TfcxAgrFunc FAgrFunc;
  const TfcxRecordColumn* FColumn;
  TfcxCell* FBlock;
  int FSlots;
  // The cells hold accumulators (not gathering, Finish not reached).
  bool FOverlaid = false;
  // Median and count of unique: per non-empty record its slot and unique index.
  bool FGather = false;
  TfcxLargeArray<int32_t> FGatherSlots;
  TfcxLargeArray<int32_t> FGatherIndexes;
};
