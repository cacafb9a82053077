#include "slice_engine/kernel/fcxRecordColumn.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxFixedSizeDTP.h"
#include "slice_engine/kernel/fcxSourceTreeGrouping.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// A dictionary of at least this many values, and one for every this many records, is read at
// random by a pass over records often enough to keep its values in record order (the cube's own
// test).
constexpr size_t kNearlyUniqueFrom = TfcxSourceHolder::kNearlyUniqueFrom;
constexpr size_t kRecordsPerValue = TfcxSourceHolder::kRecordsPerValue;

const rtl::Variant& NullVariant() {
  static const rtl::Variant LNull = rtl::Variant::Null();
  return LNull;
}

// The ordinal types a fast sum may follow exactly: the Integer family (which widens to Int64
// and then Double) and Int64 itself.
bool IsFoldableOrdinal(rtl::TVarType AType) {
  switch (AType) {
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varSmallint:
    case rtl::varWord:
    case rtl::varInteger:
    case rtl::varInt64:
      return true;
    default:
      return false;
  }
}

int64_t OrdinalOf(const rtl::Variant& AValue) {
  switch (AValue.VarType()) {
    case rtl::varByte:
    case rtl::varWord:
      return static_cast<int64_t>(AValue.RawUInt64());
    default:
      return AValue.RawInt64();
  }
}

}  // namespace

TfcxRecordColumn::TfcxRecordColumn(const TfcxSliceField& AField, int ACount,
                                   std::span<const int32_t> AAbsolute)
    : FField(&AField), FAbsolute(AAbsolute), FCount(ACount) {
  if (dynamic_cast<const TfcxCommonSliceCubeField*>(&AField) != nullptr) {
    ReadCubeField(ACount, AAbsolute);
    if (!FIndexed) return;
    MarkSeen();
    BuildNumeric();
    BuildSlotValues();
    BuildRecordOrder();
    return;
  }
  // A field outside the cube answers per record.
  FIndex.resize(ACount);
  FRecordValues.resize(ACount);
  for (int P = 0; P < ACount; ++P)
    FIndex[P] = AField.GetUVIndexAndVariantFromRec(AAbsolute.empty() ? P : AAbsolute[P],
                                                   FRecordValues[P]);
}

// The record store read column by column, as TfcxSourceHolder::GetUniqueValueIndex reads one
// slot; a sub-field's index is mapped once per index of its top-level field.
void TfcxRecordColumn::ReadCubeField(int ACount, std::span<const int32_t> AAbsolute) {
  FByIndex = true;
  const TfcxCommonField& LField = *static_cast<const TfcxCommonSliceCubeField*>(FField)->CubeField();
  if (const TfcxBaseUniqueValues* LValues = DirectDoubles(LField, ACount, AAbsolute)) {
    FIndexed = false;
    FNumeric = nkDouble;
    FOrdinalType = rtl::varDouble;
    if (!ReadRecordOrder(ACount, AAbsolute)) ReadDirect(*LValues, ACount, AAbsolute);
    return;
  }
  ReadIndexes(ACount, AAbsolute);
}

void TfcxRecordColumn::ReadIndexes(int ACount, std::span<const int32_t> AAbsolute) {
  const TfcxCommonField& LField = *static_cast<const TfcxCommonSliceCubeField*>(FField)->CubeField();
  const TfcxCommonField& LTop = LField.Level() == 0 ? LField : *LField.MasterFieldsMap()[0];
  const TfcxBaseUniqueValues* LValues = static_cast<const TfcxCommonUVField&>(LTop).UniqueValues();
  if (LValues == nullptr || LField.Cube() == nullptr) {
    FIndex.resize(ACount);
    std::fill(FIndex.begin(), FIndex.end(), -1);
    return;
  }
  const TfcxSourceHolder& LHolder = LField.Cube()->SourceHolder();
  const TfcxDataTypeProcessor& LProcessor = LValues->DataTypeProcessor();
  const TfcxCommonUV LNullEntry = LValues->NullValue();
  const int LColumn = LTop.Index();
  const int LRecordCount = LHolder.RecordsCount();
  const auto LIndexOf = [&](TfcxCommonUV AEntry) {
    if (AEntry == fcxNoUV) AEntry = LNullEntry;
    return AEntry != fcxNoUV ? LProcessor.GetIndex(AEntry) : -1;
  };
  const int LLevel = LField.Level();
  const auto& LMap = LField.MasterFieldsMap();
  // A sub-field's index from its top-level field's.
  const auto LMapped = [&](int32_t AIndex) {
    for (int K = 1; K < LLevel && AIndex >= 0; ++K) AIndex = LMap[K]->MapFromMasterIndex(AIndex);
    return AIndex >= 0 ? LField.MapFromMasterIndex(AIndex) : -1;
  };
  // A field that may be nearly unique gets an index per record, which the record-order values
  // are gathered by; any other is read through its slots, whose table is smaller than a sixteenth
  // of the indexes or than 2^16 entries.
  const size_t LEntries = static_cast<size_t>(LProcessor.EntryCount());
  const bool LNearlyUnique = LEntries >= kNearlyUniqueFrom &&
                             LEntries * kRecordsPerValue >= static_cast<size_t>(ACount);
  if (!LNearlyUnique && (!AAbsolute.empty() || ACount <= LRecordCount)) {
    FIndexOfSlot.resize(LEntries + 1);
    for (size_t E = 0; E <= LEntries; ++E) {
      const int32_t LIndex = LIndexOf(static_cast<TfcxCommonUV>(E) - 1);
      FIndexOfSlot[E] = LLevel == 0 || LIndex < 0 ? LIndex : LMapped(LIndex);
    }
    FHolder = &LHolder;
    FHolderColumn = LColumn;
    return;
  }
  // Every index is written below, so that the array's pages are touched once.
  FIndex.resize(ACount);
  // Every record in order: the column's slots are read in runs at their own width.
  if (AAbsolute.empty() && ACount <= LRecordCount) {
    if (ACount == LRecordCount && LLevel == 0) FEveryValue = std::max(LValues->Count(), 0);
    // A nearly unique field's entries point at random into the index column: fetched some
    // records ahead.
    const int32_t* LIndexes = LProcessor.Indexes();
    fcxForRanges(ACount, fcxRangeParts(ACount), 1, [&](int, size_t AFrom, size_t ATo) {
      LHolder.VisitSlots(static_cast<int>(AFrom), LColumn, ATo - AFrom,
                         [&](const auto* ASlots, size_t AFirst, size_t ARun) {
                           constexpr size_t CAhead = 16;
                           int32_t* LOut = FIndex.data() + AFirst;
                           for (size_t I = 0; I < ARun; ++I) {
                             if (I + CAhead < ARun && ASlots[I + CAhead] != 0)
                               fcxPrefetch(LIndexes + (ASlots[I + CAhead] - 1));
                             LOut[I] = LIndexOf(TfcxCommonUV{ASlots[I]} - 1);
                           }
                         });
    });
  } else {
    fcxForRanges(ACount, fcxRangeParts(ACount), 1, [&](int, size_t AFrom, size_t ATo) {
      for (size_t P = AFrom; P < ATo; ++P) {
        const int32_t LRecord = AAbsolute.empty() ? static_cast<int32_t>(P) : AAbsolute[P];
        FIndex[P] = LRecord >= 0 && LRecord < LRecordCount
                        ? LIndexOf(LHolder.GetEntry(LRecord, LColumn))
                        : -1;
      }
    });
  }
  if (LLevel == 0) return;
  std::vector<int32_t> LMappedOf;  // per top-level index; -2 not mapped yet
  for (int32_t& LIndex : FIndex) {
    if (LIndex < 0) continue;
    if (static_cast<size_t>(LIndex) >= LMappedOf.size()) LMappedOf.resize(LIndex + 1, -2);
    int32_t& LTarget = LMappedOf[LIndex];
    if (LTarget == -2) LTarget = LMapped(LIndex);
    LIndex = LTarget;
  }
}

int32_t TfcxRecordColumn::SlotIndex(size_t APos) const {
  const int32_t LRecord = FAbsolute.empty() ? static_cast<int32_t>(APos) : FAbsolute[APos];
  if (LRecord < 0 || LRecord >= FHolder->RecordsCount()) return -1;
  const uint32_t LSlot = FHolder->GetEntry(LRecord, FHolderColumn) + 1;
  return LSlot < FIndexOfSlot.size() ? FIndexOfSlot[LSlot] : -1;
}

const int32_t* TfcxRecordColumn::Indexes(size_t AFirst, size_t ACount, int32_t* ABuffer) const {
  if (FHolder == nullptr) return FIndex.data() + AFirst;
  if (!FAbsolute.empty()) {
    for (size_t K = 0; K < ACount; ++K) ABuffer[K] = SlotIndex(AFirst + K);
    return ABuffer;
  }
  const int32_t* LTable = FIndexOfSlot.data();
  const size_t LSize = FIndexOfSlot.size();
  FHolder->VisitSlots(static_cast<int>(AFirst), FHolderColumn, ACount,
                      [&](const auto* ASlots, size_t ARow, size_t ARun) {
                        int32_t* LOut = ABuffer + (ARow - AFirst);
                        for (size_t I = 0; I < ARun; ++I) {
                          const uint32_t LSlot = ASlots[I];
                          LOut[I] = LSlot < LSize ? LTable[LSlot] : -1;
                        }
                      });
  return ABuffer;
}

// The values straight from the dictionary's value column by entry, and a null mark per record;
// the indexes wait for EnsureIndexed. The dictionary is ordered by value, so a nearly unique
// field's entries come at random: each run fetches the values some records ahead.
void TfcxRecordColumn::ReadDirect(const TfcxBaseUniqueValues& AValues, int ACount,
                                  std::span<const int32_t> AAbsolute) {
  const TfcxCommonField& LField = *static_cast<const TfcxCommonSliceCubeField*>(FField)->CubeField();
  const TfcxSourceHolder& LHolder = LField.Cube()->SourceHolder();
  const int LTopColumn = LField.Index();
  OwnRecordOrder(static_cast<size_t>(ACount));
  if (AAbsolute.empty()) {
    LHolder.ReadDoubles(LTopColumn, AValues, ACount, FRecordDoubles.data(), FRecordNulls.data());
    return;
  }
  const auto& LColumn = static_cast<const TfcxFixedDTP<TfcxDoubleOps>&>(AValues.DataTypeProcessor());
  const TfcxCommonUV LNullEntry = AValues.NullValue();
  const int LRecordCount = LHolder.RecordsCount();
  fcxForRanges(ACount, fcxRangeParts(ACount), 64, [&](int, size_t AFrom, size_t ATo) {
    for (size_t P = AFrom; P < ATo; ++P) {
      const int32_t LRecord = AAbsolute[P];
      const TfcxCommonUV LEntry =
          LRecord >= 0 && LRecord < LRecordCount ? LHolder.GetEntry(LRecord, LTopColumn) : fcxNoUV;
      if (LEntry == fcxNoUV || LEntry == LNullEntry)
        FRecordNulls[P >> 6] |= uint64_t{1} << (P & 63);
      else
        FRecordDoubles[P] = LColumn.Value(LEntry);
    }
  });
}

// A subset's records ascend, so the gather reads the cube's values in order.
bool TfcxRecordColumn::ReadRecordOrder(int ACount, std::span<const int32_t> AAbsolute) {
  const TfcxCommonField& LField = *static_cast<const TfcxCommonSliceCubeField*>(FField)->CubeField();
  const TfcxSourceHolder& LHolder = LField.Cube()->SourceHolder();
  const double* LDoubles = LHolder.RecordDoubles(LField.Index());
  const uint64_t* LNulls = LHolder.RecordNulls(LField.Index());
  if (LDoubles == nullptr) return false;
  if (AAbsolute.empty()) {
    FRecordDoublesAt = LDoubles;
    FRecordNullsAt = LNulls;
    return true;
  }
  OwnRecordOrder(static_cast<size_t>(ACount));
  const int LRecordCount = LHolder.RecordsCount();
  fcxForRanges(ACount, fcxRangeParts(ACount), 64, [&](int, size_t AFrom, size_t ATo) {
    for (size_t P = AFrom; P < ATo; ++P) {
      const int32_t LRecord = AAbsolute[P];
      if (LRecord >= 0 && LRecord < LRecordCount && !((LNulls[LRecord >> 6] >> (LRecord & 63)) & 1))
        FRecordDoubles[P] = LDoubles[LRecord];
      else
        FRecordNulls[P >> 6] |= uint64_t{1} << (P & 63);
    }
  });
  return true;
}

void TfcxRecordColumn::OwnRecordOrder(size_t ACount) {
  FRecordDoubles.resize(ACount);
  FRecordNulls.resize((ACount + 63) / 64);
  FRecordDoublesAt = FRecordDoubles.data();
  FRecordNullsAt = FRecordNulls.data();
}

// By record ranges side by side; a mark is only written where it is not set yet, so that the
// marks of a field of few values are read, not fought over.
void TfcxRecordColumn::MarkSeen() {
  if (FHolder != nullptr) {
    MarkSeenSlots();
    return;
  }
  if (FEveryValue >= 0) {
    FSeen.resize(static_cast<size_t>(FEveryValue));
    std::memset(FSeen.data(), 1, FSeen.size());
    return;
  }
  const size_t LCount = FIndex.size();
  const int LParts = fcxRangeParts(LCount);
  std::vector<int32_t> LHighest(LParts, -1);
  fcxForRanges(LCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
    int32_t LPartHighest = -1;
    for (size_t P = AFrom; P < ATo; ++P) LPartHighest = std::max(LPartHighest, FIndex[P]);
    LHighest[APart] = LPartHighest;
  });
  FSeen.resize(static_cast<size_t>(*std::max_element(LHighest.begin(), LHighest.end()) + 1));
  uint8_t* LSeen = FSeen.data();
  fcxForRanges(LCount, LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    for (size_t P = AFrom; P < ATo; ++P) {
      const int32_t LIndex = FIndex[P];
      if (LIndex < 0) continue;
      std::atomic_ref<uint8_t> LMark(LSeen[LIndex]);
      if (LMark.load(std::memory_order_relaxed) == 0) LMark.store(1, std::memory_order_relaxed);
    }
  });
}

// The slot values met, marked as MarkSeen marks indexes, then turned into indexes. Over every
// record of the store each entry counts as met: an entry no record holds only takes part in the
// typed view, which it can make stricter but not different, and the pass over the records is
// saved.
void TfcxRecordColumn::MarkSeenSlots() {
  const size_t LCount = static_cast<size_t>(FCount);
  const size_t LSize = FIndexOfSlot.size();
  const bool LEveryRecord =
      FAbsolute.empty() && FCount == FHolder->RecordsCount() && LSize <= LCount;
  std::vector<uint8_t> LMet(LSize, LEveryRecord ? 1 : 0);
  const auto Mark = [&LMet, LSize](uint32_t ASlot) {
    if (ASlot >= LSize) return;
    std::atomic_ref<uint8_t> LMark(LMet[ASlot]);
    if (LMark.load(std::memory_order_relaxed) == 0) LMark.store(1, std::memory_order_relaxed);
  };
  if (!LEveryRecord)
    fcxForRanges(LCount, fcxRangeParts(LCount), 1, [&](int, size_t AFrom, size_t ATo) {
      if (!FAbsolute.empty()) {
        const int LRecords = FHolder->RecordsCount();
        for (size_t P = AFrom; P < ATo; ++P)
          if (FAbsolute[P] >= 0 && FAbsolute[P] < LRecords)
            Mark(FHolder->GetEntry(FAbsolute[P], FHolderColumn) + 1);
        return;
      }
      FHolder->VisitSlots(static_cast<int>(AFrom), FHolderColumn, ATo - AFrom,
                          [&](const auto* ASlots, size_t, size_t ARun) {
                            for (size_t I = 0; I < ARun; ++I) Mark(ASlots[I]);
                          });
    });
  int32_t LHighest = -1;
  for (size_t S = 0; S < LSize; ++S)
    if (LMet[S]) LHighest = std::max(LHighest, FIndexOfSlot[S]);
  FSeen.resize(static_cast<size_t>(LHighest + 1));
  for (size_t S = 0; S < LSize; ++S)
    if (LMet[S] && FIndexOfSlot[S] >= 0) FSeen[FIndexOfSlot[S]] = 1;
}

void TfcxRecordColumn::EnsureIndexed() {
  if (FIndexed) return;
  ReadIndexes(FCount, FAbsolute);
  MarkSeen();
  BuildNumeric();
  BuildSlotValues();
  FIndexed = true;
}

void TfcxRecordColumn::EnsureValues() {
  EnsureIndexed();
  if (!FByIndex || FValues.size() == FSeen.size()) return;
  const TfcxCommonField& LField = *static_cast<const TfcxCommonSliceCubeField*>(FField)->CubeField();
  FValues.resize(FSeen.size());
  for (size_t I = 0; I < FSeen.size(); ++I)
    if (FSeen[I]) FValues[I] = LField.GetValueAsVariantAtIndex(static_cast<int>(I));
}

// A field whose dictionary holds doubles: the typed view straight from the value column, as the
// values' variants (Double, or Null for the null entry) would give it.
bool TfcxRecordColumn::BuildDoubles(const TfcxCommonField& AField) {
  const auto* LField = dynamic_cast<const TfcxCommonUVField*>(&AField);
  const TfcxBaseUniqueValues* LValues = LField != nullptr ? LField->UniqueValues() : nullptr;
  if (LValues == nullptr || LValues->DataTypeProcessor().DataType() != fcdt_Double) return false;
  const auto* LColumn =
      dynamic_cast<const TfcxFixedDTP<TfcxDoubleOps>*>(&LValues->DataTypeProcessor());
  if (LColumn == nullptr) return false;
  const size_t LCount = FSeen.size();
  FNull.resize(LCount);
  FDoubles.resize(LCount);
  // By ranges of unique indexes side by side; the values ascend when they do in every range and
  // from each range's last value to the next range's first.
  struct TRange {
    bool Any = false;
    bool Ascending = true;
    double First = 0;
    double Last = 0;
  };
  const int LParts = fcxRangeParts(LCount);
  std::vector<TRange> LRanges(static_cast<size_t>(std::max(LParts, 1)));
  fcxForRanges(LCount, LParts, 64, [&](int APart, size_t AFrom, size_t ATo) {
    constexpr size_t CAhead = 16;
    TRange LRange;
    for (size_t I = AFrom; I < ATo; ++I) {
      // The value column is in entry order, the indexes in value order: fetched ahead.
      if (I + CAhead < ATo && FSeen[I + CAhead])
        fcxPrefetch(&LColumn->Value(LValues->UValue(static_cast<int>(I + CAhead))));
      FNull[I] = 1;
      if (!FSeen[I]) continue;
      const TfcxCommonUV LEntry = LValues->UValue(static_cast<int>(I));
      if (LColumn->IsNull(LEntry)) continue;
      FNull[I] = 0;
      const double LDouble = LColumn->Value(LEntry);
      if (!(LDouble == LDouble) || (LRange.Any && !(LRange.Last < LDouble)))
        LRange.Ascending = false;
      if (!LRange.Any) LRange.First = LDouble;
      FDoubles[I] = LRange.Last = LDouble;
      LRange.Any = true;
    }
    LRanges[APart] = LRange;
  });
  bool LAscending = true;
  const TRange* LBefore = nullptr;
  for (const TRange& LRange : LRanges) {
    if (!LRange.Any) continue;
    LAscending = LAscending && LRange.Ascending &&
                 (LBefore == nullptr || LBefore->Last < LRange.First);
    LBefore = &LRange;
  }
  FNumeric = nkDouble;
  FOrdinalType = LBefore != nullptr ? rtl::varDouble : rtl::varEmpty;
  FAscending = LAscending;
  return true;
}

void TfcxRecordColumn::BuildSlotValues() {
  if (FHolder == nullptr || !FAbsolute.empty()) return;
  const bool LInts = FNumeric == nkOrdinal;
  FSlotNulls.assign(FIndexOfSlot.size(), 1);
  if (LInts) FSlotInts.assign(FIndexOfSlot.size(), 0);
  for (size_t S = 0; S < FIndexOfSlot.size(); ++S) {
    const int32_t LIndex = FIndexOfSlot[S];
    // An entry no record holds may lie beyond the view.
    if (static_cast<size_t>(LIndex) >= FNull.size() || IsNullIndex(LIndex)) continue;
    FSlotNulls[S] = 0;
    if (LInts) FSlotInts[S] = FInts[LIndex];
  }
}

// The typed view from each seen value, read once (the variants are not kept).
void TfcxRecordColumn::BuildNumeric() {
  const TfcxCommonField& LField = *static_cast<const TfcxCommonSliceCubeField*>(FField)->CubeField();
  if (BuildDoubles(LField)) return;
  const size_t LCount = FSeen.size();
  FNull.resize(LCount, 1);
  // Texts have no typed view, and only the null entry has no value: no value need be made.
  const auto* LTexts = dynamic_cast<const TfcxCommonUVField*>(&LField);
  const TfcxBaseUniqueValues* LDictionary = LTexts != nullptr ? LTexts->UniqueValues() : nullptr;
  if (LDictionary != nullptr &&
      (LDictionary->DataTypeProcessor().DataType() == fcdt_String ||
       LDictionary->DataTypeProcessor().DataType() == fcdt_WideString)) {
    for (size_t I = 0; I < LCount; ++I)
      if (FSeen[I]) FNull[I] = LDictionary->IsNull(static_cast<int>(I)) ? 1 : 0;
    return;
  }
  TNumeric LKind = nkNone;
  rtl::TVarType LType = rtl::varEmpty;
  bool LAscending = true;
  bool LAny = false;
  bool LTyped = true;
  double LLastDouble = 0;
  int64_t LLastInt = 0;
  bool LNegative = false;
  bool LPositive = false;
  for (size_t I = 0; I < LCount; ++I) {
    if (!FSeen[I]) continue;
    const rtl::Variant LValue = LField.GetValueAsVariantAtIndex(static_cast<int>(I));
    // An Empty value (not Null) would fold differently from a null.
    if (LValue.IsEmpty()) LTyped = false;
    if (LValue.IsEmptyOrNull()) continue;
    FNull[I] = 0;
    if (!LTyped) continue;
    const rtl::TVarType LThis = LValue.VarType();
    if (!LAny) {
      LType = LThis;
      if (LThis == rtl::varDouble) {
        LKind = nkDouble;
        FDoubles.resize(LCount);
      } else if (IsFoldableOrdinal(LThis)) {
        LKind = nkOrdinal;
        FInts.resize(LCount);
      } else {
        LTyped = false;
        continue;
      }
    } else if (LThis != LType) {
      LTyped = false;
      continue;
    }
    if (LKind == nkDouble) {
      const double LDouble = LValue.RawDouble();
      // NaN or an equal neighbour breaks the order the smallest index stands for.
      if (!(LDouble == LDouble) || (LAny && !(LLastDouble < LDouble))) LAscending = false;
      FDoubles[I] = LLastDouble = LDouble;
    } else {
      const int64_t LInt = OrdinalOf(LValue);
      if (LAny && !(LLastInt < LInt)) LAscending = false;
      FInts[I] = LLastInt = LInt;
      LNegative = LNegative || LInt < 0;
      LPositive = LPositive || LInt > 0;
    }
    LAny = true;
  }
  if (!LTyped) return;
  // A column of nulls only can still be counted and summed (to Null) by the fast fold.
  FNumeric = LAny ? LKind : nkDouble;
  FOrdinalType = LType;
  FAscending = LAscending;
  FOneSigned = LKind == nkOrdinal && !(LNegative && LPositive);
}

const TfcxBaseUniqueValues* TfcxRecordColumn::DirectDoubles(const TfcxCommonField& AField,
                                                             int ACount,
                                                             std::span<const int32_t> AAbsolute) {
  if (AField.Level() != 0 || AField.Cube() == nullptr ||
      (AAbsolute.empty() && ACount > AField.Cube()->SourceHolder().RecordsCount()))
    return nullptr;
  const auto* LField = dynamic_cast<const TfcxCommonUVField*>(&AField);
  const TfcxBaseUniqueValues* LValues = LField != nullptr ? LField->UniqueValues() : nullptr;
  if (LValues == nullptr || LValues->DataTypeProcessor().DataType() != fcdt_Double ||
      dynamic_cast<const TfcxFixedDTP<TfcxDoubleOps>*>(&LValues->DataTypeProcessor()) == nullptr)
    return nullptr;
  const size_t LCount = static_cast<size_t>(std::max(LValues->Count(), 0));
  if (LCount < kNearlyUniqueFrom || LCount * kRecordsPerValue < static_cast<size_t>(ACount))
    return nullptr;
  return LValues;
}

void TfcxRecordColumn::BuildRecordOrder() {
  // A column read through its slots is not nearly unique.
  if (FNumeric == nkNone || FHolder != nullptr) return;
  size_t LValues = 0;
  int32_t LNullIndex = -1;
  for (size_t I = 0; I < FSeen.size(); ++I) {
    if (!FSeen[I]) continue;
    ++LValues;
    if (!FNull[I]) continue;
    // The null entry is told by its index; more null values would need a mark per record.
    if (LNullIndex >= 0) return;
    LNullIndex = static_cast<int32_t>(I);
  }
  if (LValues < kNearlyUniqueFrom || LValues * kRecordsPerValue < FIndex.size()) return;
  const size_t LCount = FIndex.size();
  auto Gather = [&](auto& ATarget, const auto& AValues) {
    ATarget.resize(LCount);
    fcxForRanges(LCount, fcxRangeParts(LCount), 1, [&](int, size_t AFrom, size_t ATo) {
      for (size_t P = AFrom; P < ATo; ++P)
        if (FIndex[P] >= 0) ATarget[P] = AValues[FIndex[P]];
    });
  };
  if (FNumeric == nkDouble && !FDoubles.empty()) {
    Gather(FRecordDoubles, FDoubles);
    FRecordDoublesAt = FRecordDoubles.data();
  } else if (FNumeric == nkOrdinal) {
    Gather(FRecordInts, FInts);
  } else {
    return;
  }
  FRecordNulls.resize((LCount + 63) / 64);
  FRecordNullsAt = FRecordNulls.data();
  fcxForRanges(LCount, fcxRangeParts(LCount), 64, [&](int, size_t AFrom, size_t ATo) {
    for (size_t P = AFrom; P < ATo; ++P)
      if (FIndex[P] < 0 || FIndex[P] == LNullIndex) FRecordNulls[P >> 6] |= uint64_t{1} << (P & 63);
  });
}

const rtl::Variant& TfcxRecordColumn::Value(size_t APos) const {
  if (!FByIndex) return FRecordValues[APos];
  return ValueOfIndex(UniqueIndex(APos));
}

const rtl::Variant& TfcxRecordColumn::ValueOfIndex(int32_t AIndex) const {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FValues.size()) return NullVariant();
  return FValues[AIndex];
}
