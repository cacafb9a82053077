#include "slice_engine/kernel/fcxFastFold.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "cube_store/base/fcxWorkerTeam.h"
#include "platform/base/rtlExceptions.h"
#include "slice_engine/kernel/fcxRecordColumn.h"

namespace {

rtl::Variant MakeOrdinal(rtl::TVarType AType, int64_t AValue) {
  switch (AType) {
    case rtl::varShortInt:
      return rtl::Variant(static_cast<int8_t>(AValue));
    case rtl::varByte:
      return rtl::Variant(static_cast<uint8_t>(AValue));
    case rtl::varSmallint:
      return rtl::Variant(static_cast<int16_t>(AValue));
    case rtl::varWord:
      return rtl::Variant(static_cast<uint16_t>(AValue));
    case rtl::varInteger:
      return rtl::Variant(static_cast<int32_t>(AValue));
    default:
      return rtl::Variant(AValue);
  }
}

double AsDouble(int64_t ABits) {
  double LValue;
  std::memcpy(&LValue, &ABits, sizeof LValue);
  return LValue;
}

int64_t AsBits(double AValue) {
  int64_t LBits;
  std::memcpy(&LBits, &AValue, sizeof LBits);
  return LBits;
}

// Per-value and per-slot arrays of up to this many entries stay in the caches during a pass.
constexpr size_t kCachedEntries = size_t{1} << 14;
// Cells are fetched ahead from this many on: a pass streams its records' values through the
// caches, which pushes the cells it meets at random out of them.
constexpr size_t kCachedCells = size_t{1} << 11;
// Marks of up to this many words stay in the caches during a pass.
constexpr size_t kCachedMarkWords = size_t{1} << 17;
// Cells and values are fetched this many records ahead: a miss beyond the caches takes as long as
// folding dozens of records.
constexpr size_t kAhead = 64;

// The column's typed view in plain pointers. A fold's byte stores could change any member as far
// as the compiler knows, so a loop reading the column's members reads them again for every record.
struct TView {
  explicit TView(const TfcxRecordColumn* AColumn)
      : Null(AColumn != nullptr ? AColumn->NullMarks() : nullptr),
        Doubles(AColumn != nullptr ? AColumn->Doubles() : nullptr),
        Ints(AColumn != nullptr ? AColumn->Ints() : nullptr),
        RecordNulls(AColumn != nullptr ? AColumn->RecordNulls() : nullptr) {}
  bool IsNullIndex(int32_t AIndex) const { return AIndex < 0 || Null[AIndex] != 0; }
  bool RecordNull(size_t APos) const { return (RecordNulls[APos >> 6] >> (APos & 63)) & 1; }
  void Prefetch(int32_t AIndex) const {
    if (AIndex < 0) return;
    __builtin_prefetch(Null + AIndex);
    if (Doubles != nullptr) __builtin_prefetch(Doubles + AIndex);
    if (Ints != nullptr) __builtin_prefetch(Ints + AIndex);
  }
  const uint8_t* Null;
  const double* Doubles;
  const int64_t* Ints;
  const uint64_t* RecordNulls;
};

// Where a sum finds the number of record AFirst + k (k from 0 on): the column's record order, the
// records' unique indexes, or (a growing sum) the raw slots of the record store.
template <class TValue>
struct TInOrderReader {
  TView View;
  const TValue* Values;
  size_t First;
  void Prefetch(size_t) const {}
  bool Null(size_t K) const { return View.RecordNull(First + K); }
  TValue Value(size_t K) const { return Values[First + K]; }
};

template <class TValue>
struct TIndexReader {
  TView View;
  const int32_t* Indexes;
  // The view per unique index lies beyond the caches.
  bool Fetch;
  void Prefetch(size_t K) const {
    if (Fetch) View.Prefetch(Indexes[K]);
  }
  bool Null(size_t K) const { return View.IsNullIndex(Indexes[K]); }
  TValue Value(size_t K) const {
    if constexpr (std::is_same_v<TValue, double>)
      return View.Doubles[Indexes[K]];
    else
      return View.Ints[Indexes[K]];
  }
};

template <class TSlot>
struct TSlotReader {
  const TSlot* Raw;
  const uint8_t* Nulls;
  const int64_t* Ints;
  uint32_t Count;
  void Prefetch(size_t) const {}
  bool Null(size_t K) const {
    const uint32_t LSlot = Raw[K];
    return LSlot >= Count || Nulls[LSlot] != 0;
  }
  int64_t Value(size_t K) const { return Ints[static_cast<uint32_t>(Raw[K])]; }
};

// Kept inputs (TfcxFastFold::ReadInputs) in records Stride bytes apart, each starting with its
// flags: input k's null flag and its number at Offset.
struct TKeptRecords {
  const uint8_t* Records;
  size_t Stride;
  uint16_t NullFlag;
  size_t Offset;
  bool Null(size_t K) const {
    uint16_t LFlags;
    std::memcpy(&LFlags, Records + K * Stride, sizeof LFlags);
    return (LFlags & NullFlag) != 0;
  }
  template <class TStored>
  TStored Number(size_t K) const {
    TStored LNumber;
    std::memcpy(&LNumber, Records + K * Stride + Offset, sizeof LNumber);
    return LNumber;
  }
};

// The number of input k kept as TStored.
template <class TStored>
struct TKeptReader {
  TKeptRecords Kept;
  void Prefetch(size_t) const {}
  bool Null(size_t K) const { return Kept.Null(K); }
  auto Value(size_t K) const {
    if constexpr (std::is_same_v<TStored, double>)
      return Kept.Number<double>(K);
    else
      return static_cast<int64_t>(Kept.Number<TStored>(K));
  }
};

// The number of input k kept as the raw slot value of its record (a byte), read through the
// column's numbers per slot value.
struct TKeptCodeReader {
  TKeptRecords Kept;
  const int64_t* Ints;
  void Prefetch(size_t) const {}
  bool Null(size_t K) const { return Kept.Null(K); }
  int64_t Value(size_t K) const { return Ints[Kept.Number<uint8_t>(K)]; }
};

// A fold that reads no values ahead (a count).
struct TNoValues {
  void Prefetch(size_t) const {}
};

// The state of a range's sum in a partial: nothing, nulls only, values, an integer sum that left
// Int64 (the parts cannot tell the result then).
enum TPartialState : uint8_t { pEmpty, pNull, pValues, pOverflow };

// AFold(k) for the records 0 .. ACount - 1 of a run, those far enough from its end fetching the
// reader's value and (AFetchCells) the cell of the record kAhead further on.
template <bool AFetchCells, class TStates, class TReader, class TFold>
void ForRecordsAhead(const TStates& AStates, const int32_t* ASlots, size_t ACount,
                     const TReader& AReader, TFold&& AFold) {
  const size_t LAheadEnd = ACount > kAhead ? ACount - kAhead : 0;
  size_t K = 0;
  for (; K < LAheadEnd; ++K) {
    AReader.Prefetch(K + kAhead);
    if constexpr (AFetchCells) __builtin_prefetch(&AStates[ASlots[K + kAhead]]);
    AFold(K);
  }
  for (; K < ACount; ++K) AFold(K);
}

// A sum's records without a filter: a tight loop, templated on what it must do per record, so that
// its pointers stay in registers and no test runs that the fold does not need. A state below
// sSingle starts from the value itself: a growing integer sum adds it to 0, a sum of doubles
// (which stays in sSingle from its first value on) to -0.0, which gives back every value as it
// is (also -0.0). A sum of doubles may also fold every record into ATotal, a grand total's state,
// kept in registers for the run: its additions, in record order, run beside the cells'.
template <bool ACount, bool AFetchCells, class TStates, class TReader,
          class TTotal = std::nullptr_t>
void FoldSumsRun(const TStates& AStates, const int32_t* ASlots, size_t ACountOf,
                 const TReader& AReader, TTotal ATotal = nullptr) {
  constexpr uint8_t LEmpty = 0, LNull = 1, LSingle = 2;
  [[maybe_unused]] constexpr uint8_t LInteger = 3;
  constexpr bool LDoubles = std::is_same_v<decltype(AReader.Value(0)), double>;
  constexpr bool LWithTotal = !std::is_same_v<TTotal, std::nullptr_t>;
  static_assert(LDoubles || !LWithTotal);
  double LTotal = 0;
  int32_t LTotalCount = 0;
  uint8_t LTotalState = LEmpty;
  if constexpr (LWithTotal) {
    LTotal = ATotal->State < LSingle ? -0.0 : AsDouble(ATotal->Sum);
    LTotalCount = ATotal->Count;
    LTotalState = ATotal->State;
  }
  ForRecordsAhead<AFetchCells>(AStates, ASlots, ACountOf, AReader, [&](size_t K) {
    auto& LAcc = AStates[ASlots[K]];
    const uint8_t LState = LAcc.State;
    if (AReader.Null(K)) {
      if (!ACount && LState == LEmpty) LAcc.State = LNull;
      if (LWithTotal && !ACount && LTotalState == LEmpty) LTotalState = LNull;
      return;
    }
    if constexpr (ACount) {
      ++LAcc.Count;
      if constexpr (LWithTotal) ++LTotalCount;
    }
    if constexpr (LDoubles) {
      const double LValue = AReader.Value(K);
      const double LFrom = LState < LSingle ? -0.0 : AsDouble(LAcc.Sum);
      LAcc.Sum = AsBits(LFrom + LValue);
      LAcc.State = LSingle;
      if constexpr (LWithTotal) {
        LTotal += LValue;
        LTotalState = LSingle;
      }
    } else {
      LAcc.Sum = (LState < LSingle ? 0 : LAcc.Sum) + AReader.Value(K);
      LAcc.State = LState < LSingle ? LSingle : LInteger;
    }
  });
  if constexpr (LWithTotal) {
    if (LTotalState >= LSingle) ATotal->Sum = AsBits(LTotal);
    ATotal->Count = LTotalCount;
    ATotal->State = LTotalState;
  }
}

// ARun(bool_constant<AFlag>): the flag as a constant.
template <class TRun>
void WithFlag(bool AFlag, TRun&& ARun) {
  if (AFlag)
    ARun(std::true_type{});
  else
    ARun(std::false_type{});
}

template <class TRun>
void WithFlags(bool AFirst, bool ASecond, TRun&& ARun) {
  WithFlag(AFirst, [&](auto A) { WithFlag(ASecond, [&](auto B) { ARun(A, B); }); });
}

// Room in ABlock for the states (AStateBytes each) of AFolds folds over ASlots slots side by side,
// each slot's in one cache line: where the first fold's lane starts, and the stride of a slot.
std::pair<char*, size_t> LayLanes(TfcxLargeArray<uint8_t>& ABlock, size_t AFolds, size_t ASlots,
                                  size_t AStateBytes) {
  const size_t LWidth = std::bit_ceil(AFolds) * AStateBytes;
  constexpr size_t CLine = 64;
  ABlock.resize(ASlots * LWidth + CLine);
  char* LStart = reinterpret_cast<char*>(
      (reinterpret_cast<uintptr_t>(ABlock.data()) + CLine - 1) & ~uintptr_t{CLine - 1});
  return {LStart, LWidth};
}

}  // namespace

// Zero bytes are the empty state of every array.
class TfcxFastFold::TPartial {
 public:
  // An integer sum of a range, with its lowest and highest running sum: the merge tells from them
  // where the variant sum over all records would have widened.
  struct TSum {
    int64_t Sum;
    int64_t Low;
    int64_t High;
    int32_t Values;
    uint8_t State;
  };

  struct TDouble {
    double Sum;
    int32_t Values;
    uint8_t State;
  };

  // A sum over an Integer-family column of one sign needs no extremes (AddPartialGrowingSums).
  struct TGrowing {
    int64_t Sum;
    int32_t Values;
    uint8_t State;
  };

  TfcxLargeArray<TSum> Sums;
  TfcxLargeArray<TDouble> Doubles;
  TfcxLargeArray<TGrowing> Growing;
  // Count: the count + 1; minimum and maximum: the best unique index + 1; 0 while untouched.
  TfcxLargeArray<int32_t> Marks;
  TfcxLargeArray<int32_t> GatherSlots;
  TfcxLargeArray<int32_t> GatherIndexes;
  // Marking folds: a bit per unique index per slot.
  TfcxLargeArray<uint64_t> MarkBits;
  // A laned partial (NewLanedPartials): the states in the cells' form, in a block its range's
  // partials share; At is nullptr otherwise.
  TStateView Lane{nullptr, 0};
  std::shared_ptr<TfcxLargeArray<uint8_t>> LaneBlock;
};

bool TfcxFastFold::Supports(TfcxAgrFunc AAgrFunc, bool ADistinct, const TfcxRecordColumn* AColumn) {
  if (AAgrFunc == af_CountOfUnique || (ADistinct && AAgrFunc == af_Count))
    return AColumn != nullptr && AColumn->ByIndex();
  if (AAgrFunc == af_Median)
    return !ADistinct && AColumn != nullptr && AColumn->Numeric() != TfcxRecordColumn::nkNone &&
           AColumn->Ascending();
  if (ADistinct) return false;
  switch (AAgrFunc) {
    case af_Count:
      return AColumn == nullptr || AColumn->ByIndex();
    case af_Sum:
    case af_Avg:
      return AColumn != nullptr && AColumn->Numeric() != TfcxRecordColumn::nkNone;
    case af_Min:
    case af_Max:
      // The dictionary is ordered by value, so the best value has the best unique index; Ascending
      // also rules out NaN, which the variant comparison orders otherwise.
      return AColumn != nullptr && AColumn->Numeric() != TfcxRecordColumn::nkNone &&
             AColumn->Ascending();
    default:
      return false;
  }
}

TfcxFastFold::TfcxFastFold(TfcxAgrFunc AAgrFunc, bool ADistinct, const TfcxRecordColumn* AColumn,
                           TfcxCell* ABlock, int ASlots) noexcept
    : FAgrFunc(AAgrFunc),
      FDistinct(ADistinct),
      FColumn(AColumn),
      FBlock(ABlock),
      FSlots(ASlots),
      FStates(reinterpret_cast<char*>(ABlock)) {
  const bool LUnique = AAgrFunc == af_CountOfUnique || (ADistinct && AAgrFunc == af_Count);
  // Marks by raw slot value where the column has them, by unique index otherwise. The marks of
  // all slots take no more bytes than the records take unique indexes.
  FMarkSlots = LUnique && AColumn->HasSlotValues();
  const size_t LMarked =
      FMarkSlots ? AColumn->SlotValueCount() : LUnique ? AColumn->IndexCount() : 0;
  const size_t LWords = (LMarked + 63) / 64;
  FMark = LUnique && static_cast<size_t>(ASlots) * LWords <=
                         std::max(AColumn->Count() / 8, kFewMarkWords);
  FGather = !FMark && (AAgrFunc == af_Median || LUnique);
  // The first writes into a fresh block fault its pages in: those of many slots are made by
  // slot ranges side by side.
  auto ForSlots = [ASlots](const auto& AMake) {
    constexpr size_t CPartBytes = size_t{1} << 20;
    const int LParts = static_cast<int>(
        std::clamp<size_t>(static_cast<size_t>(ASlots) * sizeof(TfcxCell) / CPartBytes, 1,
                           static_cast<size_t>(TfcxWorkerTeam::WorkerCount())));
    fcxForRanges(static_cast<size_t>(ASlots), LParts, 64, [&](int, size_t AFrom, size_t ATo) {
      for (size_t S = AFrom; S < ATo; ++S) AMake(S);
    });
  };
  if (FGather || FMark) {
    // The gathered or marked values go into the cells at the end.
    ForSlots([this](size_t S) { ::new (Storage(S)) TfcxCell(); });
    // The marks are made with the first records or the first derivation (a constructor that
    // raises nothing allocates nothing).
    FMarkWords = LWords;
    return;
  }
  FInitialCount = AAgrFunc == af_Count || AAgrFunc == af_Min || AAgrFunc == af_Max ? -1 : 0;
  static_assert(sEmpty == 0);
  // Zero bytes are the other states before any record: their storage is left as it is.
  if (FInitialCount != 0)
    ForSlots([this](size_t S) { ::new (Storage(S)) TAccumulator{0, FInitialCount, sEmpty}; });
  else
    for (int S = 0; S < ASlots; ++S) ::new (Storage(S)) TAccumulator;
  FOverlaid = true;
}

TfcxFastFold::~TfcxFastFold() { RestoreCells(); }

void* TfcxFastFold::Storage(size_t ASlot) const {
  return reinterpret_cast<char*>(FBlock) + ASlot * sizeof(TfcxCell);
}

TfcxFastFold::TAccumulator& TfcxFastFold::Acc(size_t ASlot) const {
  return *std::launder(reinterpret_cast<TAccumulator*>(FStates + ASlot * FStateStride));
}

TfcxFastFold::TLanes::TLanes(std::span<TfcxFastFold* const> AFolds)
    : FFolds(AFolds.begin(), AFolds.end()) {
  if (FFolds.empty()) return;
  const size_t LSlots = static_cast<size_t>(FFolds.front()->FSlots);
  const auto [LStart, LWidth] = LayLanes(FBlock, FFolds.size(), LSlots, sizeof(TAccumulator));
  for (size_t F = 0; F < FFolds.size(); ++F) {
    TfcxFastFold& LFold = *FFolds[F];
    char* LLane = LStart + F * sizeof(TAccumulator);
    for (size_t S = 0; S < LSlots; ++S)
      ::new (LLane + S * LWidth) TAccumulator(LFold.Acc(S));
    LFold.FStates = LLane;
    LFold.FStateStride = LWidth;
  }
}

TfcxFastFold::TLanes::~TLanes() {
  for (TfcxFastFold* LFold : FFolds) {
    const char* LLane = LFold->FStates;
    const size_t LWidth = LFold->FStateStride;
    LFold->FStates = reinterpret_cast<char*>(LFold->FBlock);
    LFold->FStateStride = sizeof(TfcxCell);
    for (int S = 0; S < LFold->FSlots; ++S)
      LFold->Acc(S) = *std::launder(reinterpret_cast<const TAccumulator*>(LLane + S * LWidth));
  }
}

void TfcxFastFold::RestoreCells() {
  if (!FOverlaid) return;
  for (int S = 0; S < FSlots; ++S) ::new (Storage(S)) TfcxCell();
  FOverlaid = false;
}

// One step of the variant sum A + v per slot, in the states of TState: an Integer sum stays
// Integer while it fits 32 bits, becomes Int64 for good, then Double once Int64 overflows.
// Every record into the one slot (a grand total): the running sum and count stay in registers,
// so that each addition, which waits for the one before, does not also wait for a store to reach
// the next load. The additions are the same, in the same order.
template <bool AInOrder>
void TfcxFastFold::AddDoublesToOne(TAccumulator& LAcc, size_t ACount, int AFirst,
                                   const uint8_t* AAccepted, bool ACountValues,
                                   const int32_t* AIndexes) const {
  const TView LView(FColumn);
  uint8_t LState = LAcc.State;
  double LSum = AsDouble(LAcc.Sum);
  int32_t LValues = LAcc.Count;
  const double* LDoubles = AInOrder ? FColumn->RecordDoubles() + AFirst : nullptr;
  for (size_t K = 0; K < ACount; ++K) {
    if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
    const int32_t LIndex = AInOrder ? -1 : AIndexes[K];
    if (AInOrder ? LView.RecordNull(AFirst + K) : LView.IsNullIndex(LIndex)) {
      if (!ACountValues && LState == sEmpty) LState = sNull;
      continue;
    }
    if (ACountValues) ++LValues;
    const double LValue = AInOrder ? LDoubles[K] : LView.Doubles[LIndex];
    if (LState < sSingle) {
      LSum = LValue;
      LState = sSingle;
    } else {
      LSum += LValue;
    }
  }
  LAcc.Sum = AsBits(LSum);
  LAcc.State = LState;
  LAcc.Count = LValues;
}

template <bool ADouble, bool AInOrder>
void TfcxFastFold::AddSums(const TStateView& LStates, TAccumulator* ATotal,
                           std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted,
                           bool ACount, const int32_t* AIndexes) const {
  if constexpr (ADouble) {
    if (FSlots == 1) {
      AddDoublesToOne<AInOrder>(LStates[0], ASlots.size(), AFirst, AAccepted, ACount, AIndexes);
      return;
    }
  }
  const TView LView(FColumn);
  const double* LDoubles = AInOrder && ADouble ? FColumn->RecordDoubles() + AFirst : nullptr;
  const int64_t* LInts = AInOrder && !ADouble ? FColumn->RecordInts() + AFirst : nullptr;
  const bool LInt64 = FColumn->OrdinalType() == rtl::varInt64;
  // What stays in the caches is not fetched ahead.
  const bool LFetchValues = !AInOrder && FColumn->IndexCount() > kCachedEntries;
  const bool LFetchCells = static_cast<size_t>(FSlots) > kCachedCells;
  if constexpr (ADouble) {
    if (AAccepted == nullptr) {
      auto Fold = [&](const auto& AReader) {
        WithFlags(ACount, LFetchCells, [&](auto ACounts, auto AFetches) {
          if (ATotal != nullptr)
            FoldSumsRun<ACounts(), AFetches()>(LStates, ASlots.data(), ASlots.size(), AReader,
                                               ATotal);
          else
            FoldSumsRun<ACounts(), AFetches()>(LStates, ASlots.data(), ASlots.size(), AReader);
        });
      };
      if constexpr (AInOrder)
        Fold(TInOrderReader<double>{LView, FColumn->RecordDoubles(), static_cast<size_t>(AFirst)});
      else
        Fold(TIndexReader<double>{LView, AIndexes, LFetchValues});
      return;
    }
  }
  for (size_t K = 0; K < ASlots.size(); ++K) {
    if (K + kAhead < ASlots.size()) {
      if (LFetchValues) LView.Prefetch(AIndexes[K + kAhead]);
      if (LFetchCells) __builtin_prefetch(&LStates[ASlots[K + kAhead]]);
    }
    if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
    const int32_t LIndex = AInOrder ? -1 : AIndexes[K];
    TAccumulator& LAcc = LStates[ASlots[K]];
    uint8_t& LState = LAcc.State;
    int64_t& LSum = LAcc.Sum;
    if (AInOrder ? LView.RecordNull(AFirst + K) : LView.IsNullIndex(LIndex)) {
      // The sum takes the null it meets while empty; the average skips it.
      if (!ACount && LState == sEmpty) LState = sNull;
      continue;
    }
    if (ACount) ++LAcc.Count;
    if constexpr (ADouble) {
      const double LValue = AInOrder ? LDoubles[K] : LView.Doubles[LIndex];
      if (LState < sSingle) {
        LSum = AsBits(LValue);
        LState = sSingle;
      } else {
        LSum = AsBits(AsDouble(LSum) + LValue);
      }
    } else {
      const int64_t LValue = AInOrder ? LInts[K] : LView.Ints[LIndex];
      switch (LState) {
        case sEmpty:
        case sNull:
          LSum = LValue;
          LState = sSingle;
          break;
        case sSingle:
        case sInteger:
          if (!LInt64) {
            LSum += LValue;
            LState = LSum < INT32_MIN || LSum > INT32_MAX ? sInt64 : sInteger;
            break;
          }
          [[fallthrough]];
        case sInt64: {
          int64_t LNext;
          if (__builtin_add_overflow(LSum, LValue, &LNext)) {
            LSum = AsBits(static_cast<double>(static_cast<__int128>(LSum) + LValue));
            LState = sDouble;
          } else {
            LSum = LNext;
            LState = sInt64;
          }
          break;
        }
        default:
          LSum = AsBits(AsDouble(LSum) + static_cast<double>(LValue));
          break;
      }
    }
  }
}

template <class TFold>
void TfcxFastFold::WithGrowingReader(size_t ACount, int AFirst, const int32_t* AIndexes,
                                     TFold&& AFold) const {
  const TView LView(FColumn);
  if (const int64_t* LInts = FColumn->RecordInts()) {
    AFold(0, ACount, AFirst, TInOrderReader<int64_t>{LView, LInts, static_cast<size_t>(AFirst)});
    return;
  }
  if (AIndexes != nullptr) {
    AFold(0, ACount, AFirst,
          TIndexReader<int64_t>{LView, AIndexes, FColumn->IndexCount() > kCachedEntries});
    return;
  }
  const uint8_t* LNulls = FColumn->SlotNulls();
  const int64_t* LSlotInts = FColumn->SlotInts();
  const uint32_t LCount = static_cast<uint32_t>(FColumn->SlotValueCount());
  FColumn->VisitSlotRuns(static_cast<size_t>(AFirst), ACount,
                         [&](const auto* ARaw, size_t AFrom, size_t ARun) {
                           using TSlot = std::remove_cv_t<std::remove_pointer_t<decltype(ARaw)>>;
                           AFold(AFrom - static_cast<size_t>(AFirst), ARun, static_cast<int>(AFrom),
                                 TSlotReader<TSlot>{ARaw, LNulls, LSlotInts, LCount});
                         });
}

void TfcxFastFold::AddGrowingSums(const TStateView& AStates, std::span<const int32_t> ASlots,
                                  int AFirst, const uint8_t* AAccepted, bool ACount,
                                  const int32_t* AIndexes) const {
  WithGrowingReader(ASlots.size(), AFirst, AIndexes,
                    [&](size_t AAt, size_t ARun, int ARunFirst, const auto& AReader) {
                      FoldGrowing(AStates, ASlots.subspan(AAt, ARun), ARunFirst, AAccepted, ACount,
                                  AReader);
                    });
}

template <class TReader>
void TfcxFastFold::FoldGrowing(const TStateView& LStates, std::span<const int32_t> ASlots,
                               int AFirst, const uint8_t* AAccepted, bool ACount,
                               const TReader& AReader) const {
  static_assert(sEmpty == 0 && sNull == 1 && sSingle == 2 && sInteger == 3);
  const bool LFetchCells = static_cast<size_t>(FSlots) > kCachedCells;
  if (AAccepted == nullptr) {
    WithFlags(ACount, LFetchCells, [&](auto ACounts, auto AFetches) {
      FoldSumsRun<ACounts(), AFetches()>(LStates, ASlots.data(), ASlots.size(), AReader);
    });
    return;
  }
  for (size_t K = 0; K < ASlots.size(); ++K) {
    if (K + kAhead < ASlots.size()) {
      AReader.Prefetch(K + kAhead);
      if (LFetchCells) __builtin_prefetch(&LStates[ASlots[K + kAhead]]);
    }
    if (AAccepted[AFirst + K] == 0) continue;
    TAccumulator& LAcc = LStates[ASlots[K]];
    if (AReader.Null(K)) {
      if (!ACount && LAcc.State == sEmpty) LAcc.State = sNull;
      continue;
    }
    if (ACount) ++LAcc.Count;
    const int64_t LValue = AReader.Value(K);
    if (LAcc.State < sSingle) {
      LAcc.Sum = LValue;
      LAcc.State = sSingle;
    } else {
      LAcc.Sum += LValue;
      LAcc.State = sInteger;
    }
  }
}

const int32_t* TfcxFastFold::RunIndexes(int AFirst, size_t ACount, int32_t* ABuffer) const {
  if (FColumn == nullptr || !FColumn->Indexed() || (FMark && FMarkSlots)) return nullptr;
  // Sums over record-order values read no indexes.
  const bool LSums = !FMark && !FGather && FAgrFunc != af_Count && FAgrFunc != af_Min &&
                     FAgrFunc != af_Max;
  if (LSums && (FColumn->RecordDoubles() != nullptr || FColumn->RecordInts() != nullptr))
    return nullptr;
  // Growing sums read the numbers of the slots themselves where the column has them.
  if (LSums && GrowingSums() && FColumn->HasSlotValues()) return nullptr;
  return FColumn->Indexes(static_cast<size_t>(AFirst), ACount, ABuffer);
}

void TfcxFastFold::AddRecords(std::span<const int32_t> ASlots, int AFirst,
                              const uint8_t* AAccepted) {
  int32_t LBuffer[kRun];
  for (size_t LDone = 0; LDone < ASlots.size(); LDone += kRun) {
    const size_t LCount = std::min(kRun, ASlots.size() - LDone);
    const int LFirst = AFirst + static_cast<int>(LDone);
    AddRun(ASlots.subspan(LDone, LCount), LFirst, AAccepted, RunIndexes(LFirst, LCount, LBuffer));
  }
}

void TfcxFastFold::AddRecords(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                              const uint8_t* AAccepted) const {
  int32_t LBuffer[kRun];
  for (size_t LDone = 0; LDone < ASlots.size(); LDone += kRun) {
    const size_t LCount = std::min(kRun, ASlots.size() - LDone);
    const int LFirst = AFirst + static_cast<int>(LDone);
    AddRun(APartial, ASlots.subspan(LDone, LCount), LFirst, AAccepted,
           RunIndexes(LFirst, LCount, LBuffer));
  }
}

void TfcxFastFold::AddRun(std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted,
                          const int32_t* AIndexes) {
  if (FMark) {
    EnsureMarks();
    AddMarks(FMarks.data(), ASlots, AFirst, AAccepted, AIndexes);
    return;
  }
  if (FGather) {
    // Empty values take no part (nor their key).
    for (size_t K = 0; K < ASlots.size(); ++K) {
      if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
      if (FColumn->IsNullIndex(AIndexes[K])) continue;
      FGatherSlots.push_back(ASlots[K]);
      FGatherIndexes.push_back(AIndexes[K]);
    }
    return;
  }
  AddToStates(States(), FAlongside != nullptr ? &FAlongside->Acc(0) : nullptr, ASlots, AFirst,
              AAccepted, AIndexes);
}

void TfcxFastFold::AddToStates(const TStateView& LStates, TAccumulator* ATotal,
                               std::span<const int32_t> ASlots, int AFirst,
                               const uint8_t* AAccepted, const int32_t* AIndexes) const {
  const TView LView(FColumn);
  switch (FAgrFunc) {
    case af_Count: {
      if (AAccepted == nullptr) {
        const bool LFetchCells = static_cast<size_t>(FSlots) > kCachedCells;
        WithFlags(AIndexes != nullptr, LFetchCells, [&](auto AOfValues, auto AFetches) {
          ForRecordsAhead<AFetches()>(LStates, ASlots.data(), ASlots.size(), TNoValues{},
                                      [&](size_t K) {
                                        int32_t& LCount = LStates[ASlots[K]].Count;
                                        const bool LValue =
                                            !AOfValues() || !LView.IsNullIndex(AIndexes[K]);
                                        LCount = (LCount < 0 ? 0 : LCount) + LValue;
                                      });
        });
        return;
      }
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
        int32_t& LCount = LStates[ASlots[K]].Count;
        if (LCount < 0) LCount = 0;
        if (AIndexes == nullptr || !LView.IsNullIndex(AIndexes[K])) ++LCount;
      }
      return;
    }
    case af_Min:
    case af_Max: {
      const bool LMin = FAgrFunc == af_Min;
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
        const int32_t LIndex = AIndexes[K];
        if (LView.IsNullIndex(LIndex)) continue;
        int32_t& LBest = LStates[ASlots[K]].Count;
        if (LBest < 0 || (LMin ? LIndex < LBest : LIndex > LBest)) LBest = LIndex;
      }
      return;
    }
    default: {
      const bool LAvg = FAgrFunc == af_Avg;
      if (FColumn->Numeric() == TfcxRecordColumn::nkDouble) {
        if (FColumn->RecordDoubles() != nullptr)
          AddSums<true, true>(LStates, ATotal, ASlots, AFirst, AAccepted, LAvg, AIndexes);
        else
          AddSums<true, false>(LStates, ATotal, ASlots, AFirst, AAccepted, LAvg, AIndexes);
      } else if (GrowingSums()) {
        AddGrowingSums(LStates, ASlots, AFirst, AAccepted, LAvg, AIndexes);
      } else if (FColumn->RecordInts() != nullptr) {
        AddSums<false, true>(LStates, ATotal, ASlots, AFirst, AAccepted, LAvg, AIndexes);
      } else {
        AddSums<false, false>(LStates, ATotal, ASlots, AFirst, AAccepted, LAvg, AIndexes);
      }
      return;
    }
  }
}

// ---- kept inputs ----

bool TfcxFastFold::CodedInputs() const {
  return FAgrFunc != af_Count && FAgrFunc != af_Min && FAgrFunc != af_Max && GrowingSums() &&
         FColumn->RecordInts() == nullptr && FColumn->HasSlotValues() &&
         FColumn->SlotValueCount() <= size_t{UINT8_MAX} + 1;
}

size_t TfcxFastFold::InputBytes() const {
  if (FAgrFunc == af_Count) return 0;
  if (FAgrFunc == af_Min || FAgrFunc == af_Max) return sizeof(int32_t);
  if (CodedInputs()) return sizeof(uint8_t);
  return FColumn->Numeric() == TfcxRecordColumn::nkDouble ? sizeof(double) : sizeof(int32_t);
}

void TfcxFastFold::ReadInputs(int AFirst, size_t ACount, uint8_t* ANulls, void* AValues) const {
  const TView LView(FColumn);
  double* LDoubles = static_cast<double*>(AValues);
  int32_t* LInts = static_cast<int32_t*>(AValues);
  // Runs of the reader's records at AAt ..: each record's null flag, and its number unless null.
  auto Take = [&](size_t AAt, size_t ARun, const auto& AReader) {
    for (size_t K = 0; K < ARun; ++K) {
      const bool LNull = AReader.Null(K);
      ANulls[AAt + K] = LNull;
      if (LNull) continue;
      if constexpr (std::is_same_v<decltype(AReader.Value(K)), double>)
        LDoubles[AAt + K] = AReader.Value(K);
      else
        LInts[AAt + K] = static_cast<int32_t>(AReader.Value(K));
    }
  };
  if (CodedInputs()) {
    // A slot value outside the column's values, or one without a value, is null.
    const uint8_t* LSlotNulls = FColumn->SlotNulls();
    const uint32_t LValues = static_cast<uint32_t>(FColumn->SlotValueCount());
    uint8_t* LCodes = static_cast<uint8_t*>(AValues);
    FColumn->VisitSlotRuns(static_cast<size_t>(AFirst), ACount,
                           [&](const auto* ARaw, size_t AFrom, size_t ARun) {
                             const size_t LAt = AFrom - static_cast<size_t>(AFirst);
                             for (size_t K = 0; K < ARun; ++K) {
                               const uint32_t LSlot = ARaw[K];
                               const bool LNull = LSlot >= LValues || LSlotNulls[LSlot] != 0;
                               ANulls[LAt + K] = LNull;
                               LCodes[LAt + K] = static_cast<uint8_t>(LNull ? 0 : LSlot);
                             }
                           });
    return;
  }
  int32_t LBuffer[kRun];
  for (size_t LDone = 0; LDone < ACount; LDone += kRun) {
    const size_t LCount = std::min(kRun, ACount - LDone);
    const int LFirst = AFirst + static_cast<int>(LDone);
    const int32_t* LIndexes = RunIndexes(LFirst, LCount, LBuffer);
    if (FAgrFunc == af_Count) {
      for (size_t K = 0; K < LCount; ++K)
        ANulls[LDone + K] = LIndexes != nullptr && LView.IsNullIndex(LIndexes[K]);
    } else if (FAgrFunc == af_Min || FAgrFunc == af_Max) {
      for (size_t K = 0; K < LCount; ++K) {
        ANulls[LDone + K] = LView.IsNullIndex(LIndexes[K]);
        LInts[LDone + K] = LIndexes[K];
      }
    } else if (FColumn->Numeric() == TfcxRecordColumn::nkDouble) {
      if (FColumn->RecordDoubles() != nullptr)
        Take(LDone, LCount,
             TInOrderReader<double>{LView, FColumn->RecordDoubles(), static_cast<size_t>(LFirst)});
      else
        Take(LDone, LCount,
             TIndexReader<double>{LView, LIndexes, FColumn->IndexCount() > kCachedEntries});
    } else {
      WithGrowingReader(LCount, LFirst, LIndexes,
                        [&](size_t AAt, size_t ARun, int, const auto& AReader) {
                          Take(LDone + AAt, ARun, AReader);
                        });
    }
  }
}

void TfcxFastFold::AddInputs(std::span<const int32_t> ASlots, const uint8_t* ARecords,
                             size_t AStride, uint16_t ANullFlag, size_t AOffset) {
  const TStateView LStates = States();
  const TKeptRecords LKept{ARecords, AStride, ANullFlag, AOffset};
  switch (FAgrFunc) {
    case af_Count:
      for (size_t K = 0; K < ASlots.size(); ++K) {
        int32_t& LCount = LStates[ASlots[K]].Count;
        LCount = (LCount < 0 ? 0 : LCount) + (LKept.Null(K) ? 0 : 1);
      }
      return;
    case af_Min:
    case af_Max: {
      const bool LMin = FAgrFunc == af_Min;
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (LKept.Null(K)) continue;
        const int32_t LIndex = LKept.Number<int32_t>(K);
        int32_t& LBest = LStates[ASlots[K]].Count;
        if (LBest < 0 || (LMin ? LIndex < LBest : LIndex > LBest)) LBest = LIndex;
      }
      return;
    }
    default:
      WithFlag(FAgrFunc == af_Avg, [&](auto ACounts) {
        if (FColumn->Numeric() == TfcxRecordColumn::nkDouble)
          FoldSumsRun<ACounts(), false>(LStates, ASlots.data(), ASlots.size(),
                                        TKeptReader<double>{LKept});
        else if (CodedInputs())
          FoldSumsRun<ACounts(), false>(LStates, ASlots.data(), ASlots.size(),
                                        TKeptCodeReader{LKept, FColumn->SlotInts()});
        else
          FoldSumsRun<ACounts(), false>(LStates, ASlots.data(), ASlots.size(),
                                        TKeptReader<int32_t>{LKept});
      });
      return;
  }
}

rtl::Variant TfcxFastFold::SumOf(const TAccumulator& AAcc) const {
  const int64_t LSum = AAcc.Sum;
  switch (AAcc.State) {
    case sEmpty:
      return rtl::Variant();
    case sNull:
      return rtl::Variant::Null();
    case sSingle:
      return FColumn->Numeric() == TfcxRecordColumn::nkDouble
                 ? rtl::Variant(AsDouble(LSum))
                 : MakeOrdinal(FColumn->OrdinalType(), LSum);
    case sInteger:
      // A growing sum (AddGrowingSums) that left 32 bits.
      if (LSum < INT32_MIN || LSum > INT32_MAX) return rtl::Variant(LSum);
      return rtl::Variant(static_cast<int32_t>(LSum));
    case sInt64:
      return rtl::Variant(LSum);
    default:
      return rtl::Variant(AsDouble(LSum));
  }
}

rtl::Variant TfcxFastFold::ValueOf(int32_t AIndex) const {
  return FColumn->Numeric() == TfcxRecordColumn::nkDouble
             ? rtl::Variant(FColumn->DoubleOf(AIndex))
             : MakeOrdinal(FColumn->OrdinalType(), FColumn->IntOf(AIndex));
}

void TfcxFastFold::EnsureMarks() {
  if (FMarks.empty()) FMarks.resize(static_cast<size_t>(FSlots) * FMarkWords);
}

void TfcxFastFold::AddMarks(uint64_t* AMarks, std::span<const int32_t> ASlots, int AFirst,
                           const uint8_t* AAccepted, const int32_t* AIndexes) const {
  // Empty values take no part.
  if (FMarkSlots) {
    const uint8_t* LNulls = FColumn->SlotNulls();
    const uint32_t LValues = static_cast<uint32_t>(FColumn->SlotValueCount());
    const size_t LWords = FMarkWords;
    // Marks beyond the caches are fetched ahead: each record's mark is a miss there.
    const bool LFetch = static_cast<size_t>(FSlots) * LWords > kCachedMarkWords;
    FColumn->VisitSlotRuns(
        static_cast<size_t>(AFirst), ASlots.size(), [&](const auto* ARaw, size_t AFrom, size_t ARun) {
          const int32_t* LSlots = ASlots.data() + (AFrom - AFirst);
          WithFlag(LFetch, [&](auto AFetches) {
            for (size_t K = 0; K < ARun; ++K) {
              if (AFetches() && K + kAhead < ARun)
                __builtin_prefetch(
                    AMarks + static_cast<size_t>(LSlots[K + kAhead]) * LWords +
                    (std::min(static_cast<uint32_t>(ARaw[K + kAhead]), LValues - 1) >> 6));
              if (AAccepted != nullptr && AAccepted[AFrom + K] == 0) continue;
              const uint32_t LRaw = ARaw[K];
              if (LRaw >= LValues || LNulls[LRaw] != 0) continue;
              AMarks[static_cast<size_t>(LSlots[K]) * LWords + (LRaw >> 6)] |= uint64_t{1}
                                                                               << (LRaw & 63);
            }
          });
        });
    return;
  }
  for (size_t K = 0; K < ASlots.size(); ++K) {
    if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
    const int32_t LIndex = AIndexes[K];
    if (FColumn->IsNullIndex(LIndex)) continue;
    AMarks[static_cast<size_t>(ASlots[K]) * FMarkWords + (static_cast<uint32_t>(LIndex) >> 6)] |=
        uint64_t{1} << (LIndex & 63);
  }
}

// A counting sort by slot over groups of runs, the groups side by side: each group counts and
// places its own pairs, each slot's pairs group after group. Each run is a group of its own where
// the counts of all runs take no more room than the pairs; else all runs are one group.
void TfcxFastFold::GroupGathered() {
  if (!FGather || IsGrouped()) return;
  struct TRun {
    const int32_t* Slots;
    const int32_t* Indexes;
    size_t Count;
  };
  std::vector<TRun> LRuns{{FGatherSlots.data(), FGatherIndexes.data(), FGatherSlots.size()}};
  for (const TGatherRun& LRun : FLaterRuns)
    LRuns.push_back({LRun.Slots.data(), LRun.Indexes.data(), LRun.Slots.size()});
  size_t LPairs = 0;
  for (const TRun& LRun : LRuns) LPairs += LRun.Count;
  const size_t LSlots = static_cast<size_t>(FSlots);
  const bool LByRun = LRuns.size() > 1 && LRuns.size() * LSlots <= LPairs;
  const int LGroups = LByRun ? static_cast<int>(LRuns.size()) : 1;
  const auto RunsOf = [&](int G) {
    return LByRun ? std::span<const TRun>(&LRuns[G], 1) : std::span<const TRun>(LRuns);
  };
  TfcxLargeArray<int32_t> LStart;
  LStart.resize(LSlots + 1);
  TfcxLargeArray<int32_t> LGrouped;
  LGrouped.resize(LPairs);
  std::vector<TfcxLargeArray<int32_t>> LNext(LGroups);
  for (TfcxLargeArray<int32_t>& LOfGroup : LNext) LOfGroup.resize(LSlots);
  fcxForParts(LGroups, [&](int G) {
    int32_t* LCount = LNext[G].data();
    for (const TRun& LRun : RunsOf(G))
      for (size_t K = 0; K < LRun.Count; ++K) ++LCount[LRun.Slots[K]];
  });
  const int LParts = fcxRangeParts(LSlots);
  fcxForRanges(LSlots, LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    for (size_t S = AFrom; S < ATo; ++S) {
      int32_t LTotal = 0;
      for (const TfcxLargeArray<int32_t>& LOfGroup : LNext) LTotal += LOfGroup[S];
      LStart[S + 1] = LTotal;
    }
  });
  for (size_t S = 0; S < LSlots; ++S) LStart[S + 1] += LStart[S];
  fcxForRanges(LSlots, LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    for (size_t S = AFrom; S < ATo; ++S) {
      int32_t LAt = LStart[S];
      for (TfcxLargeArray<int32_t>& LOfGroup : LNext) {
        const int32_t LCount = LOfGroup[S];
        LOfGroup[S] = LAt;
        LAt += LCount;
      }
    }
  });
  fcxForParts(LGroups, [&](int G) {
    int32_t* LAt = LNext[G].data();
    for (const TRun& LRun : RunsOf(G))
      for (size_t K = 0; K < LRun.Count; ++K) LGrouped[LAt[LRun.Slots[K]]++] = LRun.Indexes[K];
  });
  FGroupStart = std::move(LStart);
  FGrouped = std::move(LGrouped);
  FGatherSlots = TfcxLargeArray<int32_t>();
  FGatherIndexes = TfcxLargeArray<int32_t>();
  FLaterRuns.clear();
  if (FAgrFunc == af_Median) FindMiddles();
}

namespace {

// A slot of this many values finds its median on the workers: a selection in one slot is work
// of one thread.
constexpr size_t kSharedMiddleFrom = size_t{1} << 20;

// The lower middle and middle values (of ranks (ACount - 1) / 2 and ACount / 2, from 0) among
// the ACount values at AValues, all below ABound: a count per bucket of values on every worker
// picks the buckets that hold the two ranks, and only those buckets' values are selected from
// (any bucket between them holds none).
std::pair<int32_t, int32_t> MiddleValues(const int32_t* AValues, size_t ACount, int32_t ABound) {
  const int LBits = std::bit_width(static_cast<uint32_t>(std::max(ABound, 1) - 1));
  const int LShift = std::max(LBits - 16, 0);
  const size_t LBuckets = (static_cast<size_t>(std::max(ABound, 1) - 1) >> LShift) + 1;
  const int LParts = fcxRangeParts(ACount);
  std::vector<std::vector<uint32_t>> LCounts(LParts, std::vector<uint32_t>(LBuckets, 0));
  fcxForRanges(ACount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
    uint32_t* LCount = LCounts[APart].data();
    for (size_t K = AFrom; K < ATo; ++K) ++LCount[static_cast<uint32_t>(AValues[K]) >> LShift];
  });
  const auto InBucket = [&](size_t ABucket) {
    size_t LIn = 0;
    for (const std::vector<uint32_t>& LCount : LCounts) LIn += LCount[ABucket];
    return LIn;
  };
  const size_t LLowerRank = (ACount - 1) / 2;
  const size_t LRank = ACount / 2;
  size_t LBefore = 0;
  size_t LFirst = 0;
  for (size_t LIn = InBucket(0); LBefore + LIn <= LLowerRank; LIn = InBucket(++LFirst))
    LBefore += LIn;
  size_t LLast = LFirst;
  for (size_t LUpTo = LBefore + InBucket(LLast); LUpTo <= LRank;) LUpTo += InBucket(++LLast);
  // The buckets' values, each part's at its place.
  std::vector<size_t> LAt(LParts + 1, 0);
  for (int P = 0; P < LParts; ++P) {
    LAt[P + 1] = LAt[P] + LCounts[P][LFirst];
    if (LLast != LFirst) LAt[P + 1] += LCounts[P][LLast];
  }
  std::vector<int32_t> LPicked(LAt.back());
  fcxForRanges(ACount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
    int32_t* LTo = LPicked.data() + LAt[APart];
    for (size_t K = AFrom; K < ATo; ++K) {
      const size_t LBucket = static_cast<uint32_t>(AValues[K]) >> LShift;
      if (LBucket == LFirst || LBucket == LLast) *LTo++ = AValues[K];
    }
  });
  const auto LLower = LPicked.begin() + static_cast<std::ptrdiff_t>(LLowerRank - LBefore);
  std::nth_element(LPicked.begin(), LLower, LPicked.end());
  const int32_t LMiddle =
      LRank == LLowerRank ? *LLower : *std::min_element(LLower + 1, LPicked.end());
  return {*LLower, LMiddle};
}

}  // namespace

void TfcxFastFold::FindMiddles() {
  FMiddles.clear();
  if (fcxRangeParts(kSharedMiddleFrom) <= 1) return;
  const int32_t LBound = static_cast<int32_t>(FColumn->IndexCount());
  for (int S = 0; S < FSlots; ++S) {
    const size_t LCount = static_cast<size_t>(FGroupStart[S + 1] - FGroupStart[S]);
    if (LCount < kSharedMiddleFrom) continue;
    const auto [LLower, LMiddle] = MiddleValues(FGrouped.data() + FGroupStart[S], LCount, LBound);
    FMiddles.push_back({S, LLower, LMiddle});
  }
}

void TfcxFastFold::FinishGathered(int AFromSlot, int AToSlot) {
  // Count of unique: a mark per unique index, set and cleared again cell by cell.
  TfcxLargeArray<uint8_t> LTaken;
  if (FAgrFunc != af_Median) {
    int32_t LHighest = -1;
    for (const int32_t LIndex : FGrouped) LHighest = std::max(LHighest, LIndex);
    LTaken.resize(static_cast<size_t>(LHighest + 1));
  }
  auto LFound = std::lower_bound(FMiddles.begin(), FMiddles.end(), AFromSlot,
                                 [](const TMiddle& A, int ASlot) { return A.Slot < ASlot; });
  for (int S = AFromSlot; S < AToSlot; ++S) {
    int32_t* LFrom = FGrouped.data() + FGroupStart[S];
    int32_t* LTo = FGrouped.data() + FGroupStart[S + 1];
    if (LFrom == LTo) continue;
    rtl::Variant& A = FBlock[S].Value;
    if (LFound != FMiddles.end() && LFound->Slot == S) {
      const TMiddle LMiddle = *LFound++;
      A = (LTo - LFrom) % 2 == 1 ? ValueOf(LMiddle.Middle)
                                 : (ValueOf(LMiddle.Lower) + ValueOf(LMiddle.Middle)) /
                                       rtl::Variant(int32_t{2});
      continue;
    }
    if (FAgrFunc != af_Median) {
      int32_t LCount = 0;
      for (const int32_t* P = LFrom; P < LTo; ++P)
        if (!LTaken[*P]) {
          LTaken[*P] = 1;
          ++LCount;
        }
      for (const int32_t* P = LFrom; P < LTo; ++P) LTaken[*P] = 0;
      A = rtl::Variant(LCount);
      continue;
    }
    // The dictionary is ordered by value: the middle indexes are the middle values.
    const size_t LCount = static_cast<size_t>(LTo - LFrom);
    int32_t* LMiddle = LFrom + LCount / 2;
    std::nth_element(LFrom, LMiddle, LTo);
    if (LCount % 2 == 1) {
      A = ValueOf(*LMiddle);
      continue;
    }
    // Numbers: the mean of the two middle values cannot fail.
    const int32_t LLower = *std::max_element(LFrom, LMiddle);
    A = (ValueOf(LLower) + ValueOf(*LMiddle)) / rtl::Variant(int32_t{2});
  }
}

void TfcxFastFold::FinishSlots(int AFromSlot, int AToSlot) {
  if (FMark) {
    // No marks: no record reached the cells.
    if (FMarks.empty()) return;
    for (int S = AFromSlot; S < AToSlot; ++S) {
      const uint64_t* LRow = FMarks.data() + static_cast<size_t>(S) * FMarkWords;
      int32_t LCount = 0;
      for (size_t W = 0; W < FMarkWords; ++W) LCount += std::popcount(LRow[W]);
      if (LCount > 0) FBlock[S].Value = rtl::Variant(LCount);
    }
    return;
  }
  if (FGather) {
    if (IsGrouped() && !FinishesWhole()) {
      FinishGathered(AFromSlot, AToSlot);
    } else if (AFromSlot == 0) {
      GroupGathered();
      FinishGathered(0, FSlots);
    }
    return;
  }
  if (!FOverlaid) return;
  // Each slot's cell is made again in place from its accumulator; a failure leaves the rest empty.
  // The common states are made here, in the loop; CellValue makes the others.
  int S = AFromSlot;
  const TStateView LStates = States();
  const auto Make = [&](auto&& AValueOf) {
    for (; S < AToSlot; ++S) {
      const TAccumulator L = LStates[S];
      ::new (Storage(S)) TfcxCell{AValueOf(L)};
    }
  };
  const bool LDoubles = FColumn != nullptr && FColumn->Numeric() == TfcxRecordColumn::nkDouble;
  try {
    switch (FAgrFunc) {
      case af_Count:
        Make([](const TAccumulator& L) {
          return L.Count >= 0 ? rtl::Variant(L.Count) : rtl::Variant();
        });
        break;
      case af_Sum:
        Make([&](const TAccumulator& L) {
          if (LDoubles && (L.State == sSingle || L.State == sDouble))
            return rtl::Variant(AsDouble(L.Sum));
          if (!LDoubles && L.State == sInteger && L.Sum >= INT32_MIN && L.Sum <= INT32_MAX)
            return rtl::Variant(static_cast<int32_t>(L.Sum));
          return CellValue(L);
        });
        break;
      case af_Avg:
        Make([&](const TAccumulator& L) {
          const double LCount = static_cast<double>(static_cast<uint32_t>(L.Count));
          if (L.Count >= 2 && LDoubles && L.State >= sSingle)
            return rtl::Variant(AsDouble(L.Sum) / LCount);
          if (L.Count >= 2 && (L.State == sInteger || L.State == sInt64))
            return rtl::Variant(static_cast<double>(L.Sum) / LCount);
          return CellValue(L);
        });
        break;
      default:
        Make([&](const TAccumulator& L) { return CellValue(L); });
        break;
    }
  } catch (...) {
    for (; S < AToSlot; ++S) ::new (Storage(S)) TfcxCell();
    throw;
  }
}

rtl::Variant TfcxFastFold::CellValue(const TAccumulator& L) const {
  switch (FAgrFunc) {
    case af_Count:
      return L.Count >= 0 ? rtl::Variant(L.Count) : rtl::Variant();
    case af_Min:
    case af_Max:
      return L.Count >= 0 ? ValueOf(L.Count) : rtl::Variant();
    case af_Sum:
      return L.State != sEmpty ? SumOf(L) : rtl::Variant();
    default:
      break;
  }
  if (L.Count == 0) return rtl::Variant();
  if (L.Count >= 2 && L.State >= sSingle) {
    // The variant division of the sum by the count, which takes both as doubles.
    const double LCount = static_cast<double>(static_cast<uint32_t>(L.Count));
    if (FColumn->Numeric() == TfcxRecordColumn::nkDouble || L.State == sDouble)
      return rtl::Variant(AsDouble(L.Sum) / LCount);
    if (L.State == sInteger || L.State == sInt64)
      return rtl::Variant(static_cast<double>(L.Sum) / LCount);
  }
  rtl::Variant A = SumOf(L);
  if (L.Count < 2) return A;
  try {
    return A / rtl::Variant(static_cast<uint32_t>(L.Count));
  } catch (const rtl::EVariantError&) {
    return rtl::Variant();
  }
}

void TfcxFastFold::EndFinish() { FOverlaid = false; }

// ---- ranges side by side ----

size_t TfcxFastFold::PartialBytesPerSlot() const {
  if (FGather) return 0;
  if (FMark) return FMarkWords * sizeof(uint64_t);
  if (FAgrFunc == af_Sum || FAgrFunc == af_Avg)
    return FColumn->Numeric() == TfcxRecordColumn::nkDouble ? sizeof(TPartial::TDouble)
           : GrowingSums()                                  ? sizeof(TPartial::TGrowing)
                                                            : sizeof(TPartial::TSum);
  return sizeof(int32_t);
}

void TfcxFastFold::TPartialDelete::operator()(TPartial* APartial) const {
  std::default_delete<TPartial>()(APartial);
}

TfcxFastFold::TPartialPtr TfcxFastFold::NewPartial() const {
  TPartialPtr LPartial(new TPartial());
  if (FGather) return LPartial;
  if (FMark) {
    LPartial->MarkBits.resize(static_cast<size_t>(FSlots) * FMarkWords);
    return LPartial;
  }
  if (FAgrFunc == af_Sum || FAgrFunc == af_Avg) {
    if (FColumn->Numeric() == TfcxRecordColumn::nkDouble)
      LPartial->Doubles.resize(static_cast<size_t>(FSlots));
    else if (GrowingSums())
      LPartial->Growing.resize(static_cast<size_t>(FSlots));
    else
      LPartial->Sums.resize(static_cast<size_t>(FSlots));
  } else {
    LPartial->Marks.resize(static_cast<size_t>(FSlots));
  }
  return LPartial;
}

bool TfcxFastFold::LanesPartials() const {
  const bool LSums = FAgrFunc == af_Sum || FAgrFunc == af_Avg;
  return Lanable() && FSlots > 1 &&
         (!LSums || FColumn->Numeric() == TfcxRecordColumn::nkDouble || GrowingSums());
}

std::vector<TfcxFastFold::TPartialPtr> TfcxFastFold::NewLanedPartials(
    std::span<const TfcxFastFold* const> AFolds) {
  std::vector<TPartialPtr> LPartials;
  if (AFolds.empty()) return LPartials;
  const size_t LSlots = static_cast<size_t>(AFolds.front()->FSlots);
  auto LBlock = std::make_shared<TfcxLargeArray<uint8_t>>();
  const auto [LStart, LWidth] = LayLanes(*LBlock, AFolds.size(), LSlots, sizeof(TAccumulator));
  for (size_t F = 0; F < AFolds.size(); ++F) {
    TPartialPtr LPartial(new TPartial());
    char* LLane = LStart + F * sizeof(TAccumulator);
    for (size_t S = 0; S < LSlots; ++S)
      ::new (LLane + S * LWidth) TAccumulator{0, AFolds[F]->FInitialCount, sEmpty};
    LPartial->Lane = {LLane, LWidth};
    LPartial->LaneBlock = LBlock;
    LPartials.push_back(std::move(LPartial));
  }
  return LPartials;
}

namespace {

// A record into a partial's double sum: a null while it is empty, or a value.
void AddNull(TfcxFastFold::TPartial::TDouble& APartial) {
  if (APartial.State == pEmpty) APartial.State = pNull;
}
void AddValue(TfcxFastFold::TPartial::TDouble& APartial, double AValue) {
  APartial.Sum = APartial.Values == 0 ? AValue : APartial.Sum + AValue;
  ++APartial.Values;
  APartial.State = pValues;
}

}  // namespace

// As AddDoublesToOne, into a partial.
template <bool AInOrder>
void TfcxFastFold::AddPartialDoublesToOne(TPartial& APartial, size_t ACount, int AFirst,
                                          const uint8_t* AAccepted,
                                          const int32_t* AIndexes) const {
  const TView LView(FColumn);
  TPartial::TDouble LOne = APartial.Doubles[0];
  const double* LDoubles = AInOrder ? FColumn->RecordDoubles() + AFirst : nullptr;
  for (size_t K = 0; K < ACount; ++K) {
    if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
    const int32_t LIndex = AInOrder ? -1 : AIndexes[K];
    if (AInOrder ? LView.RecordNull(AFirst + K) : LView.IsNullIndex(LIndex))
      AddNull(LOne);
    else
      AddValue(LOne, AInOrder ? LDoubles[K] : LView.Doubles[LIndex]);
  }
  APartial.Doubles[0] = LOne;
}

template <bool ADouble, bool AInOrder>
void TfcxFastFold::AddPartialSums(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                                  const uint8_t* AAccepted,
                                  const int32_t* AIndexes) const {
  if constexpr (ADouble) {
    if (FSlots == 1) {
      AddPartialDoublesToOne<AInOrder>(APartial, ASlots.size(), AFirst, AAccepted, AIndexes);
      return;
    }
  }
  const TView LView(FColumn);
  TPartial::TDouble* const LDoubleSums = APartial.Doubles.data();
  TPartial::TSum* const LSums = APartial.Sums.data();
  const double* LDoubles = AInOrder && ADouble ? FColumn->RecordDoubles() + AFirst : nullptr;
  const int64_t* LInts = AInOrder && !ADouble ? FColumn->RecordInts() + AFirst : nullptr;
  const bool LFetchValues = !AInOrder && FColumn->IndexCount() > kCachedEntries;
  const bool LFetchCells = static_cast<size_t>(FSlots) > kCachedCells;
  if constexpr (ADouble) {
    if (AAccepted == nullptr) {
      auto Fold = [&](const auto& AReader) {
        WithFlag(LFetchCells, [&](auto AFetches) {
          ForRecordsAhead<AFetches()>(LDoubleSums, ASlots.data(), ASlots.size(), AReader,
                                      [&](size_t K) {
                                        TPartial::TDouble& P = LDoubleSums[ASlots[K]];
                                        if (AReader.Null(K))
                                          AddNull(P);
                                        else
                                          AddValue(P, AReader.Value(K));
                                      });
        });
      };
      if constexpr (AInOrder)
        Fold(TInOrderReader<double>{LView, FColumn->RecordDoubles(), static_cast<size_t>(AFirst)});
      else
        Fold(TIndexReader<double>{LView, AIndexes, LFetchValues});
      return;
    }
  }
  for (size_t K = 0; K < ASlots.size(); ++K) {
    if (K + kAhead < ASlots.size()) {
      if (LFetchValues) LView.Prefetch(AIndexes[K + kAhead]);
      if (!LFetchCells) {
      } else if constexpr (ADouble) {
        __builtin_prefetch(LDoubleSums + ASlots[K + kAhead]);
      } else {
        __builtin_prefetch(LSums + ASlots[K + kAhead]);
      }
    }
    if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
    const int32_t LIndex = AInOrder ? -1 : AIndexes[K];
    if constexpr (ADouble) {
      TPartial::TDouble& P = LDoubleSums[ASlots[K]];
      if (AInOrder ? LView.RecordNull(AFirst + K) : LView.IsNullIndex(LIndex))
        AddNull(P);
      else
        AddValue(P, AInOrder ? LDoubles[K] : LView.Doubles[LIndex]);
    } else {
      TPartial::TSum& P = LSums[ASlots[K]];
      if (AInOrder ? LView.RecordNull(AFirst + K) : LView.IsNullIndex(LIndex)) {
        if (P.State == pEmpty) P.State = pNull;
        continue;
      }
      if (P.State == pOverflow) continue;
      const int64_t LValue = AInOrder ? LInts[K] : LView.Ints[LIndex];
      if (P.Values == 0) {
        P.Sum = P.Low = P.High = LValue;
      } else if (__builtin_add_overflow(P.Sum, LValue, &P.Sum)) {
        P.State = pOverflow;
        continue;
      } else {
        P.Low = std::min(P.Low, P.Sum);
        P.High = std::max(P.High, P.Sum);
      }
      ++P.Values;
      P.State = pValues;
    }
  }
}

void TfcxFastFold::AddPartialGrowingSums(TPartial& APartial, std::span<const int32_t> ASlots,
                                         int AFirst, const uint8_t* AAccepted,
                                         const int32_t* AIndexes) const {
  WithGrowingReader(ASlots.size(), AFirst, AIndexes,
                    [&](size_t AAt, size_t ARun, int ARunFirst, const auto& AReader) {
                      FoldPartialGrowing(APartial, ASlots.subspan(AAt, ARun), ARunFirst, AAccepted,
                                         AReader);
                    });
}

template <class TReader>
void TfcxFastFold::FoldPartialGrowing(TPartial& APartial, std::span<const int32_t> ASlots,
                                      int AFirst, const uint8_t* AAccepted,
                                      const TReader& AReader) const {
  TPartial::TGrowing* const LSums = APartial.Growing.data();
  const bool LFetchCells = static_cast<size_t>(FSlots) > kCachedCells;
  // The sum starts from zero bytes.
  auto Fold = [&](size_t K) {
    TPartial::TGrowing& P = LSums[ASlots[K]];
    if (AReader.Null(K)) {
      if (P.State == pEmpty) P.State = pNull;
      return;
    }
    P.Sum += AReader.Value(K);
    ++P.Values;
    P.State = pValues;
  };
  if (AAccepted == nullptr) {
    WithFlag(LFetchCells, [&](auto AFetches) {
      ForRecordsAhead<AFetches()>(LSums, ASlots.data(), ASlots.size(), AReader, Fold);
    });
    return;
  }
  for (size_t K = 0; K < ASlots.size(); ++K) {
    if (K + kAhead < ASlots.size()) {
      AReader.Prefetch(K + kAhead);
      if (LFetchCells) __builtin_prefetch(LSums + ASlots[K + kAhead]);
    }
    if (AAccepted[AFirst + K] != 0) Fold(K);
  }
}

bool TfcxFastFold::GrowingSums() const {
  return FColumn->Numeric() == TfcxRecordColumn::nkOrdinal && FColumn->OneSigned() &&
         FColumn->OrdinalType() != rtl::varInt64;
}

void TfcxFastFold::AddRun(TPartial& APartial, std::span<const int32_t> ASlots, int AFirst,
                          const uint8_t* AAccepted, const int32_t* AIndexes) const {
  if (APartial.Lane.At != nullptr) {
    AddToStates(APartial.Lane, nullptr, ASlots, AFirst, AAccepted, AIndexes);
    return;
  }
  if (FMark) {
    AddMarks(APartial.MarkBits.data(), ASlots, AFirst, AAccepted, AIndexes);
    return;
  }
  if (FGather) {
    for (size_t K = 0; K < ASlots.size(); ++K) {
      if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
      if (FColumn->IsNullIndex(AIndexes[K])) continue;
      APartial.GatherSlots.push_back(ASlots[K]);
      APartial.GatherIndexes.push_back(AIndexes[K]);
    }
    return;
  }
  const TView LView(FColumn);
  int32_t* const LMarks = APartial.Marks.data();
  switch (FAgrFunc) {
    case af_Count:
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
        int32_t& LMark = LMarks[ASlots[K]];
        if (LMark == 0) LMark = 1;
        if (AIndexes == nullptr || !LView.IsNullIndex(AIndexes[K])) ++LMark;
      }
      return;
    case af_Min:
    case af_Max: {
      const bool LMin = FAgrFunc == af_Min;
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
        const int32_t LIndex = AIndexes[K];
        if (LView.IsNullIndex(LIndex)) continue;
        int32_t& LMark = LMarks[ASlots[K]];
        if (LMark == 0 || (LMin ? LIndex + 1 < LMark : LIndex + 1 > LMark)) LMark = LIndex + 1;
      }
      return;
    }
    default:
      if (FColumn->Numeric() == TfcxRecordColumn::nkDouble) {
        if (FColumn->RecordDoubles() != nullptr)
          AddPartialSums<true, true>(APartial, ASlots, AFirst, AAccepted, AIndexes);
        else
          AddPartialSums<true, false>(APartial, ASlots, AFirst, AAccepted, AIndexes);
      } else if (GrowingSums()) {
        AddPartialGrowingSums(APartial, ASlots, AFirst, AAccepted, AIndexes);
      } else if (FColumn->RecordInts() != nullptr) {
        AddPartialSums<false, true>(APartial, ASlots, AFirst, AAccepted, AIndexes);
      } else {
        AddPartialSums<false, false>(APartial, ASlots, AFirst, AAccepted, AIndexes);
      }
      return;
  }
}

// One step of AddSums for all of a later range at once: the state the variant sum would reach.
bool TfcxFastFold::MergeSum(TAccumulator& AAcc, const TPartial& APartial, size_t ASlot) const {
  const bool LAvg = FAgrFunc == af_Avg;
  if (FColumn->Numeric() == TfcxRecordColumn::nkDouble) {
    const TPartial::TDouble& P = APartial.Doubles[ASlot];
    if (P.State == pEmpty) return true;
    if (P.State == pNull) {
      if (!LAvg && AAcc.State == sEmpty) AAcc.State = sNull;
      return true;
    }
    if (LAvg) AAcc.Count += P.Values;
    AAcc.Sum = AsBits(AAcc.State < sSingle ? P.Sum : AsDouble(AAcc.Sum) + P.Sum);
    AAcc.State = sSingle;
    return true;
  }
  // A growing partial keeps no running extremes: its running sums lie between 0 and its total,
  // and so do those of the sums before it, so 0 and the total decide as the extremes would.
  const bool LGrowing = GrowingSums();
  const TPartial::TSum P = [&] {
    if (!LGrowing) return APartial.Sums[ASlot];
    const TPartial::TGrowing& G = APartial.Growing[ASlot];
    return TPartial::TSum{G.Sum, std::min<int64_t>(G.Sum, 0), std::max<int64_t>(G.Sum, 0),
                          G.Values, G.State};
  }();
  if (P.State == pEmpty) return true;
  if (P.State == pNull) {
    if (!LAvg && AAcc.State == sEmpty) AAcc.State = sNull;
    return true;
  }
  if (P.State == pOverflow || AAcc.State == sDouble) return false;
  const bool LInt64 = FColumn->OrdinalType() == rtl::varInt64;
  const int64_t LPartLow = P.Low;
  const int64_t LPartHigh = P.High;
  if (LAvg) AAcc.Count += P.Values;
  if (AAcc.State < sSingle) {
    AAcc.Sum = P.Sum;
    AAcc.State = P.Values == 1 ? sSingle
                 : LInt64 || LPartLow < INT32_MIN || LPartHigh > INT32_MAX ? sInt64
                                                                          : sInteger;
    return true;
  }
  const __int128 LLow = static_cast<__int128>(AAcc.Sum) + LPartLow;
  const __int128 LHigh = static_cast<__int128>(AAcc.Sum) + LPartHigh;
  if (LLow < INT64_MIN || LHigh > INT64_MAX) return false;
  const bool LWide = LInt64 || AAcc.State == sInt64 || LLow < INT32_MIN || LHigh > INT32_MAX;
  AAcc.Sum += P.Sum;
  AAcc.State = LWide ? sInt64 : sInteger;
  return true;
}

void TfcxFastFold::MergeState(TAccumulator& AAcc, const TAccumulator& APart) const {
  switch (FAgrFunc) {
    case af_Count:
      if (APart.Count >= 0) AAcc.Count = std::max(AAcc.Count, 0) + APart.Count;
      return;
    case af_Min:
    case af_Max:
      if (APart.Count >= 0 &&
          (AAcc.Count < 0 ||
           (FAgrFunc == af_Min ? APart.Count < AAcc.Count : APart.Count > AAcc.Count)))
        AAcc.Count = APart.Count;
      return;
    default:
      break;
  }
  // A sum or an average; an average's nulls leave its state empty.
  if (APart.State == sEmpty) return;
  if (APart.State == sNull) {
    if (AAcc.State == sEmpty) AAcc.State = sNull;
    return;
  }
  AAcc.Count += APart.Count;
  const bool LFirst = AAcc.State < sSingle;
  if (FColumn->Numeric() == TfcxRecordColumn::nkDouble) {
    AAcc.Sum = LFirst ? APart.Sum : AsBits(AsDouble(AAcc.Sum) + AsDouble(APart.Sum));
    AAcc.State = sSingle;
    return;
  }
  // A growing sum: one value stays single; an Integer outside 32 bits reads as Int64 at the end.
  AAcc.Sum = LFirst ? APart.Sum : AAcc.Sum + APart.Sum;
  AAcc.State = LFirst ? APart.State : static_cast<uint8_t>(sInteger);
}

bool TfcxFastFold::MergeSlots(std::span<const TPartialPtr> APartials, int AFromSlot,
                              int AToSlot) {
  if (FMark) {
    // Range 0 folded records before, so the marks are there.
    const size_t LFrom = static_cast<size_t>(AFromSlot) * FMarkWords;
    const size_t LTo = static_cast<size_t>(AToSlot) * FMarkWords;
    for (const TPartialPtr& LPartial : APartials)
      for (size_t W = LFrom; W < LTo; ++W) FMarks[W] |= LPartial->MarkBits[W];
    return true;
  }
  if (FGather) {
    // The pairs are grouped later, from all ranges at once.
    if (AFromSlot != 0) return true;
    for (const TPartialPtr& LPartial : APartials)
      FLaterRuns.push_back({std::move(LPartial->GatherSlots), std::move(LPartial->GatherIndexes)});
    return true;
  }
  const bool LSum = FAgrFunc == af_Sum || FAgrFunc == af_Avg;
  const bool LMin = FAgrFunc == af_Min;
  for (const TPartialPtr& LPartial : APartials) {
    if (LPartial->Lane.At != nullptr) {
      for (int S = AFromSlot; S < AToSlot; ++S) MergeState(Acc(S), LPartial->Lane[S]);
      continue;
    }
    for (int S = AFromSlot; S < AToSlot; ++S) {
      TAccumulator& LAcc = Acc(S);
      if (LSum) {
        if (!MergeSum(LAcc, *LPartial, S)) return false;
        continue;
      }
      const int32_t LMark = LPartial->Marks[S];
      if (LMark == 0) continue;
      if (FAgrFunc == af_Count) {
        LAcc.Count = std::max(LAcc.Count, 0) + (LMark - 1);
      } else if (LAcc.Count < 0 || (LMin ? LMark - 1 < LAcc.Count : LMark - 1 > LAcc.Count)) {
        LAcc.Count = LMark - 1;
      }
    }
  }
  return true;
}

void TfcxFastFold::Reset() {
  if (FMark) {
    FMarks = TfcxLargeArray<uint64_t>();
    return;
  }
  if (FGather) {
    FGatherSlots = TfcxLargeArray<int32_t>();
    FGatherIndexes = TfcxLargeArray<int32_t>();
    FLaterRuns.clear();
    FGroupStart = TfcxLargeArray<int32_t>();
    FGrouped = TfcxLargeArray<int32_t>();
    FMiddles.clear();
    return;
  }
  if (!FOverlaid) return;
  for (int S = 0; S < FSlots; ++S) Acc(S) = TAccumulator{0, FInitialCount, sEmpty};
}

// ---- totals from the cells below ----

bool TfcxFastFold::CanFoldAlongside(const TfcxFastFold& ATotal) const {
  return &ATotal != this && ATotal.FSlots == 1 && FSlots > 1 && ATotal.FAgrFunc == FAgrFunc &&
         (FAgrFunc == af_Sum || FAgrFunc == af_Avg) && !FDistinct && !ATotal.FDistinct &&
         FColumn != nullptr && ATotal.FColumn == FColumn &&
         FColumn->Numeric() == TfcxRecordColumn::nkDouble && Lanable() && ATotal.Lanable();
}

bool TfcxFastFold::Derivable() const {
  if (FMark) return true;
  if (FGather || !FOverlaid) return false;
  switch (FAgrFunc) {
    case af_Count:
    case af_Min:
    case af_Max:
      return true;
    case af_Sum:
    case af_Avg:
      return FColumn->Numeric() == TfcxRecordColumn::nkOrdinal && FColumn->OneSigned();
    default:
      return false;
  }
}

bool TfcxFastFold::DeriveFrom(const TfcxFastFold& ASource, std::span<const int32_t> AUp) {
  const size_t LCount = std::min(AUp.size(), static_cast<size_t>(ASource.FSlots));
  if (FMark) {
    // The unique values of a cell are those of the cells below it.
    EnsureMarks();
    if (ASource.FMarks.empty()) return true;
    for (size_t S = 0; S < LCount; ++S) {
      if (AUp[S] < 0) continue;
      const uint64_t* LFrom = ASource.FMarks.data() + S * FMarkWords;
      uint64_t* LTo = FMarks.data() + static_cast<size_t>(AUp[S]) * FMarkWords;
      for (size_t W = 0; W < FMarkWords; ++W) LTo[W] |= LFrom[W];
    }
    return true;
  }
  const TStateView LSources = ASource.States();
  const TStateView LTargets = States();
  if (FAgrFunc == af_Count || FAgrFunc == af_Min || FAgrFunc == af_Max) {
    const bool LMin = FAgrFunc == af_Min;
    for (size_t S = 0; S < LCount; ++S) {
      const int32_t LTarget = AUp[S];
      if (LTarget < 0) continue;
      const int32_t LFrom = LSources[static_cast<int32_t>(S)].Count;
      if (LFrom < 0) continue;
      int32_t& LTo = LTargets[LTarget].Count;
      if (FAgrFunc == af_Count)
        LTo = std::max(LTo, 0) + LFrom;
      else if (LTo < 0 || (LMin ? LFrom < LTo : LFrom > LTo))
        LTo = LFrom;
    }
    return true;
  }
  // One-signed values: a running sum only moves away from 0, so it left 32 bits exactly when the
  // total lies outside them.
  const bool LAvg = FAgrFunc == af_Avg;
  const bool LInt64 = FColumn->OrdinalType() == rtl::varInt64;
  for (size_t S = 0; S < LCount; ++S) {
    const int32_t LTarget = AUp[S];
    if (LTarget < 0) continue;
    const TAccumulator& LFrom = LSources[static_cast<int32_t>(S)];
    if (LFrom.State == sEmpty) continue;
    TAccumulator& LTo = LTargets[LTarget];
    if (LFrom.State == sNull) {
      if (!LAvg && LTo.State == sEmpty) LTo.State = sNull;
      continue;
    }
    if (LFrom.State == sDouble) return false;
    if (LAvg) LTo.Count += LFrom.Count;
    if (LTo.State < sSingle) {
      LTo.Sum = LFrom.Sum;
      LTo.State = LFrom.State;
      continue;
    }
    int64_t LSum;
    if (__builtin_add_overflow(LTo.Sum, LFrom.Sum, &LSum)) return false;
    LTo.Sum = LSum;
    const bool LWide = LInt64 || LTo.State == sInt64 || LFrom.State == sInt64 ||
                       LSum < INT32_MIN || LSum > INT32_MAX;
    LTo.State = LWide ? sInt64 : sInteger;
  }
  return true;
}
