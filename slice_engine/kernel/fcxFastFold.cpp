#include "slice_engine/kernel/fcxFastFold.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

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

}  // namespace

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
                           TfcxCell* ABlock, int ASlots)
    : FAgrFunc(AAgrFunc), FColumn(AColumn), FBlock(ABlock), FSlots(ASlots) {
  FGather = AAgrFunc == af_Median || AAgrFunc == af_CountOfUnique || (ADistinct && AAgrFunc == af_Count);
  if (FGather) return;
  const int32_t LCount = AAgrFunc == af_Count || AAgrFunc == af_Min || AAgrFunc == af_Max ? -1 : 0;
  for (int S = 0; S < ASlots; ++S) {
    std::destroy_at(&FBlock[S]);
    ::new (Storage(S)) TAccumulator{0, LCount, sEmpty};
  }
  FOverlaid = true;
}

TfcxFastFold::~TfcxFastFold() { RestoreCells(); }

void* TfcxFastFold::Storage(size_t ASlot) const {
  return reinterpret_cast<char*>(FBlock) + ASlot * sizeof(TfcxCell);
}

TfcxFastFold::TAccumulator& TfcxFastFold::Acc(size_t ASlot) const {
  return *std::launder(static_cast<TAccumulator*>(Storage(ASlot)));
}

void TfcxFastFold::RestoreCells() {
  if (!FOverlaid) return;
  for (int S = 0; S < FSlots; ++S) ::new (Storage(S)) TfcxCell();
  FOverlaid = false;
}

// One step of the variant sum A + v per slot, in the states of TState: an Integer sum stays
// Integer while it fits 32 bits, becomes Int64 for good, then Double once Int64 overflows.
template <bool ADouble>
void TfcxFastFold::AddSums(std::span<const int32_t> ASlots, int AFirst, const uint8_t* AAccepted,
                           bool ACount) {
  const int32_t* LIndexes = FColumn->UniqueIndexes().data() + AFirst;
  const bool LInt64 = FColumn->OrdinalType() == rtl::varInt64;
  constexpr size_t CAhead = 16;
  for (size_t K = 0; K < ASlots.size(); ++K) {
    if (K + CAhead < ASlots.size()) {
      FColumn->PrefetchIndex(LIndexes[K + CAhead]);
      __builtin_prefetch(&Acc(ASlots[K + CAhead]));
    }
    if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
    const int32_t LIndex = LIndexes[K];
    TAccumulator& LAcc = Acc(ASlots[K]);
    uint8_t& LState = LAcc.State;
    int64_t& LSum = LAcc.Sum;
    if (FColumn->IsNullIndex(LIndex)) {
      // The sum takes the null it meets while empty; the average skips it.
      if (!ACount && LState == sEmpty) LState = sNull;
      continue;
    }
    if (ACount) ++LAcc.Count;
    if constexpr (ADouble) {
      const double LValue = FColumn->DoubleOf(LIndex);
      if (LState < sSingle) {
        LSum = AsBits(LValue);
        LState = sSingle;
      } else {
        LSum = AsBits(AsDouble(LSum) + LValue);
      }
    } else {
      const int64_t LValue = FColumn->IntOf(LIndex);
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

void TfcxFastFold::AddRecords(std::span<const int32_t> ASlots, int AFirst,
                              const uint8_t* AAccepted) {
  if (FGather) {
    // Empty values take no part (nor their key).
    const int32_t* LIndexes = FColumn->UniqueIndexes().data() + AFirst;
    for (size_t K = 0; K < ASlots.size(); ++K) {
      if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
      if (FColumn->IsNullIndex(LIndexes[K])) continue;
      FGatherSlots.push_back(ASlots[K]);
      FGatherIndexes.push_back(LIndexes[K]);
    }
    return;
  }
  switch (FAgrFunc) {
    case af_Count: {
      const int32_t* LIndexes = FColumn != nullptr ? FColumn->UniqueIndexes().data() + AFirst : nullptr;
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
        int32_t& LCount = Acc(ASlots[K]).Count;
        if (LCount < 0) LCount = 0;
        if (LIndexes == nullptr || !FColumn->IsNullIndex(LIndexes[K])) ++LCount;
      }
      return;
    }
    case af_Min:
    case af_Max: {
      const bool LMin = FAgrFunc == af_Min;
      const int32_t* LIndexes = FColumn->UniqueIndexes().data() + AFirst;
      for (size_t K = 0; K < ASlots.size(); ++K) {
        if (AAccepted != nullptr && AAccepted[AFirst + K] == 0) continue;
        const int32_t LIndex = LIndexes[K];
        if (FColumn->IsNullIndex(LIndex)) continue;
        int32_t& LBest = Acc(ASlots[K]).Count;
        if (LBest < 0 || (LMin ? LIndex < LBest : LIndex > LBest)) LBest = LIndex;
      }
      return;
    }
    default:
      if (FColumn->Numeric() == TfcxRecordColumn::nkDouble)
        AddSums<true>(ASlots, AFirst, AAccepted, FAgrFunc == af_Avg);
      else
        AddSums<false>(ASlots, AFirst, AAccepted, FAgrFunc == af_Avg);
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

void TfcxFastFold::FinishGathered() {
  // Counting sort by slot; each slot's indexes are then read in linear time.
  TfcxLargeArray<int32_t> LStart;
  LStart.resize(static_cast<size_t>(FSlots) + 1);
  for (const int32_t LSlot : FGatherSlots) ++LStart[LSlot + 1];
  for (int S = 0; S < FSlots; ++S) LStart[S + 1] += LStart[S];
  TfcxLargeArray<int32_t> LSorted;
  LSorted.resize(FGatherIndexes.size());
  {
    TfcxLargeArray<int32_t> LNext;
    LNext.assign(LStart.data(), FSlots);
    for (size_t K = 0; K < FGatherSlots.size(); ++K) LSorted[LNext[FGatherSlots[K]]++] = FGatherIndexes[K];
  }
  FGatherSlots = TfcxLargeArray<int32_t>();
  FGatherIndexes = TfcxLargeArray<int32_t>();
  // Count of unique: a mark per unique index, set and cleared again cell by cell.
  TfcxLargeArray<uint8_t> LTaken;
  if (FAgrFunc != af_Median) {
    int32_t LHighest = -1;
    for (const int32_t LIndex : LSorted) LHighest = std::max(LHighest, LIndex);
    LTaken.resize(static_cast<size_t>(LHighest + 1));
  }
  for (int S = 0; S < FSlots; ++S) {
    int32_t* LFrom = LSorted.data() + LStart[S];
    int32_t* LTo = LSorted.data() + LStart[S + 1];
    if (LFrom == LTo) continue;
    rtl::Variant& A = FBlock[S].Value;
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

void TfcxFastFold::Finish() {
  if (FGather) {
    FinishGathered();
    return;
  }
  if (!FOverlaid) return;
  // Each slot's cell is made again in place from its accumulator; a failure leaves the rest empty.
  int S = 0;
  try {
    for (; S < FSlots; ++S) {
      const TAccumulator L = Acc(S);
      rtl::Variant& A = (::new (Storage(S)) TfcxCell())->Value;
      switch (FAgrFunc) {
        case af_Count:
          if (L.Count >= 0) A = rtl::Variant(L.Count);
          break;
        case af_Min:
        case af_Max:
          if (L.Count >= 0) A = ValueOf(L.Count);
          break;
        case af_Sum:
          if (L.State != sEmpty) A = SumOf(L);
          break;
        default:
          if (L.Count == 0) break;
          A = SumOf(L);
          if (L.Count < 2) break;
          try {
            A = A / rtl::Variant(static_cast<uint32_t>(L.Count));
          } catch (const rtl::EVariantError&) {
            A = rtl::Variant();
          }
          break;
      }
    }
  } catch (...) {
    for (++S; S < FSlots; ++S) ::new (Storage(S)) TfcxCell();
    FOverlaid = false;
    throw;
  }
  FOverlaid = false;
}
