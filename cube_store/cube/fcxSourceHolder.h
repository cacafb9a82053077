// The record store of a cube: for every record, one slot per top-level field holding the entry of
// that field's dictionary that the record has. Slots are kept column by column in chunks of
// fcxRecordChunkSize records (no allocation per record); the last chunk of every column is
// allocated only as far as the records need and grows in place, so that a small cube stays small.
// A column's slots are 1, 2, 3 or 4 bytes wide, as narrow as the entries it has held allow; a
// column is widened, chunk by chunk, when an entry needs more.
// Beside the slots, a top-level double field of nearly one value per record may keep its values in
// record order (BuildValueColumns), so that passes over records need not read its dictionary at
// random; any change of the column's slots or of the record count drops that copy.
// A slot never filled reads as fcxNoUV, which the readers turn into the field's null entry. The
// cube owns the store; the store refers to the cube's fields for the readers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlVariant.h"

class TfcxBaseUniqueValues;
class TfcxCube;
class TfcxCommonField;
class TfcxSourceHolder;

inline constexpr int fcxRecordChunkShift = 22;
inline constexpr int fcxRecordChunkSize = 1 << fcxRecordChunkShift;
// The step by which the reported capacity grows.
inline constexpr int fcxRecordCapacityStep = 10000;

// A 3-byte slot (little-endian), read as the number it holds.
struct TfcxSlot24 {
  uint8_t Bytes[3];
  operator uint32_t() const {
    return uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8 | uint32_t{Bytes[2]} << 16;
  }
  // Keeps the low 24 bits of AValue.
  void Set(uint32_t AValue) {
    Bytes[0] = static_cast<uint8_t>(AValue);
    Bytes[1] = static_cast<uint8_t>(AValue >> 8);
    Bytes[2] = static_cast<uint8_t>(AValue >> 16);
  }
};
static_assert(sizeof(TfcxSlot24) == 3 && alignof(TfcxSlot24) == 1);

// The slots of one record, read and written by top-level field position.
class TfcxRecordSlots {
 public:
  TfcxRecordSlots(TfcxSourceHolder& AHolder, int ARow) : FHolder(&AHolder), FRow(ARow) {}
  int Row() const { return FRow; }
  int Count() const;
  // Requires 0 <= AField < Count(); fcxNoUV for a slot never filled.
  TfcxCommonUV Get(int AField) const;
  void Set(int AField, TfcxCommonUV AEntry) const;

 private:
  TfcxSourceHolder* FHolder;
  int FRow;
};

class TfcxSourceHolder {
 public:
  // BaseFieldsCount is the cube's top-level field count.
  explicit TfcxSourceHolder(TfcxCube* ACube);
  TfcxSourceHolder(const TfcxSourceHolder&) = delete;
  TfcxSourceHolder& operator=(const TfcxSourceHolder&) = delete;
  ~TfcxSourceHolder();

  TfcxCube* Cube() const { return FCube; }
  int BaseFieldsCount() const { return static_cast<int>(FColumns.size()); }
  int RecordsCount() const { return FRecordsCount; }
  // Grows by fcxRecordCapacityStep (AddRecord) or by max(count, step) (AddRecords) when full;
  // Recapacity trims it, and the slots allocated, to RecordsCount.
  int Capacity() const { return FCapacity; }

  // Appends a record with every slot empty; returns its row.
  int AddRecord();
  // Appends ACount empty records (nothing for ACount < 1).
  void AddRecords(int ACount);
  // Allocates the slots of ACount more records ahead of AddRecord (a hint for a load that knows
  // its rows); records and capacity stay as they are.
  void ReserveRecords(int64_t ACount);
  // Makes sure that the next ACount AddRecord calls allocate nothing (the slots grow as
  // AddRecord grows them), so that other threads may meanwhile write the slots of the records
  // there are.
  void ReserveAhead(int ACount);
  // Drops the records from ACount on and sets the capacity (undoing an append). Raises
  // rtl::EListError unless 0 <= ACount <= RecordsCount and ACount <= ACapacity.
  void Truncate(int ACount, int ACapacity);
  // Inserts an empty slot at AIndex into every record; rtl::EListError unless
  // 0 <= AIndex <= BaseFieldsCount.
  void AddField(int AIndex);
  // Appends ACount empty slots to every record (nothing for ACount < 1).
  void AddFields(int ACount);
  // Removes slot AIndex from every record; nothing when AIndex is not in 0 .. BaseFieldsCount-1.
  void DeleteField(int AIndex);
  void Recapacity();

  // Positions are not checked: 0 <= ARow < RecordsCount, 0 <= AField < BaseFieldsCount.
  TfcxRecordSlots GetRecord(int ARow) { return TfcxRecordSlots(*this, ARow); }
  TfcxCommonUV GetEntry(int ARow, int AField) const {
    const TColumn& C = FColumns[AField];
    const uint8_t* LChunk = C.Chunks[ARow >> fcxRecordChunkShift].data();
    const size_t LAt = ARow & (fcxRecordChunkSize - 1);
    switch (C.Width) {
      case 1: return TfcxCommonUV{LChunk[LAt]} - 1;
      case 2: return TfcxCommonUV{reinterpret_cast<const uint16_t*>(LChunk)[LAt]} - 1;
      case 3: return TfcxCommonUV{reinterpret_cast<const TfcxSlot24*>(LChunk)[LAt]} - 1;
      default: return reinterpret_cast<const uint32_t*>(LChunk)[LAt] - 1;
    }
  }
  // Widens the column first when AEntry needs it, so it may not run beside other writers of the
  // same column unless WidenFor has made room for the entry. Drops the column's record-order
  // values, so several writers of a column need one that has none (as during a load).
  void SetEntry(int ARow, int AField, TfcxCommonUV AEntry) {
    const uint32_t LSlot = AEntry + 1;
    TColumn& C = FColumns[AField];
    if (C.Values) DropValues(C);
    if (LSlot > SlotMax(C.Width)) Widen(AField, LSlot);
    uint8_t* LChunk = C.Chunks[ARow >> fcxRecordChunkShift].data();
    const size_t LAt = ARow & (fcxRecordChunkSize - 1);
    switch (C.Width) {
      case 1: LChunk[LAt] = static_cast<uint8_t>(LSlot); break;
      case 2: reinterpret_cast<uint16_t*>(LChunk)[LAt] = static_cast<uint16_t>(LSlot); break;
      case 3: reinterpret_cast<TfcxSlot24*>(LChunk)[LAt].Set(LSlot); break;
      default: reinterpret_cast<uint32_t*>(LChunk)[LAt] = LSlot;
    }
  }
  // Makes the slots of AField wide enough for the entries below AEntryCount, so that setting them
  // widens nothing (and several threads may set slots of the column at once).
  void WidenFor(int AField, TfcxCommonUV AEntryCount) {
    if (AEntryCount > SlotMax(FColumns[AField].Width)) Widen(AField, AEntryCount);
  }
  // Bytes per slot of AField: 1, 2, 3 or 4.
  int SlotBytes(int AField) const { return FColumns[AField].Width; }
  // AUse(ASlots, AFirst, ACount) for the raw slots (entry + 1, 0 for a slot never filled) of
  // AField in the ACount records from ARow on, a run within one chunk at a time: ASlots points at
  // the slot of record AFirst and is a const uint8_t*, uint16_t*, TfcxSlot24* or uint32_t* as the
  // column is wide (each converts to uint32_t). For passes that read a column in bulk; positions
  // are not checked.
  template <class F>
  void VisitSlots(int ARow, int AField, size_t ACount, F&& AUse) const {
    const TColumn& C = FColumns[AField];
    for (size_t LDone = 0; LDone < ACount;) {
      const size_t LRow = static_cast<size_t>(ARow) + LDone;
      const size_t LAt = LRow & (fcxRecordChunkSize - 1);
      const size_t LCount = std::min<size_t>(ACount - LDone, fcxRecordChunkSize - LAt);
      const uint8_t* LChunk = C.Chunks[LRow >> fcxRecordChunkShift].data();
      switch (C.Width) {
        case 1: AUse(LChunk + LAt, LRow, LCount); break;
        case 2: AUse(reinterpret_cast<const uint16_t*>(LChunk) + LAt, LRow, LCount); break;
        case 3: AUse(reinterpret_cast<const TfcxSlot24*>(LChunk) + LAt, LRow, LCount); break;
        default: AUse(reinterpret_cast<const uint32_t*>(LChunk) + LAt, LRow, LCount);
      }
      LDone += LCount;
    }
  }
  // The raw slots (as VisitSlots gives them) of AField in the ACount records from ARow on.
  void ReadSlots(int ARow, int AField, size_t ACount, uint32_t* AOut) const {
    VisitSlots(ARow, AField, ACount, [&](const auto* ASlots, size_t AFirst, size_t ARun) {
      uint32_t* LOut = AOut + (AFirst - static_cast<size_t>(ARow));
      for (size_t I = 0; I < ARun; ++I) LOut[I] = ASlots[I];
    });
  }
  // Starts fetching the slot of ARow and AField, for a SetEntry soon after.
  void PrefetchEntry(int ARow, int AField) const {
    const TColumn& C = FColumns[AField];
    fcxPrefetch(C.Chunks[ARow >> fcxRecordChunkShift].data() +
                static_cast<size_t>(ARow & (fcxRecordChunkSize - 1)) * C.Width);
  }
  // SetEntry of AEntries[I] for record AFirstRow + I; positions are not checked either.
  // SetEntries and ClearEntries drop the column's record-order values, as SetEntry does.
  void SetEntries(int AFirstRow, int AField, std::span<const TfcxCommonUV> AEntries);
  // Empties the slots of AField in ACount records from AFirstRow on; positions are not checked.
  // A load that fills them later does this as the rows pass, so that their memory is at hand.
  void ClearEntries(int AFirstRow, int AField, int ACount);
  // The entry of a top-level field in a record, or that field's null entry for a slot never
  // filled (fcxNoUV when the field has no dictionary, or no null entry).
  TfcxCommonUV GetFilledEntry(int ARow, const TfcxCommonField& AField) const;

  // The dictionary position (entry Index) that record ARow holds for AField, a top-level field or
  // one derived from it; -1 when the field has no value there (no dictionary, or an empty slot in
  // a field without a null entry). The field must belong to the cube; ARow is not checked.
  int GetUniqueValueIndex(int ARow, const TfcxCommonField& AField) const;
  rtl::Variant GetUniqueValueAsVariant(int ARow, const TfcxCommonField& AField) const;
  TfcxString GetUniqueValueCaption(int ARow, const TfcxCommonField& AField) const;
  int GetUniqueValueIndexAndAsVariant(int ARow, const TfcxCommonField& AField,
                                      rtl::Variant& AVariantValue) const;

  // Gives every top-level field that holds doubles (a fixed-size double dictionary) with at least
  // kNearlyUniqueFrom values and a value for every kRecordsPerValue records its record-order
  // values, unless it has them; on the engine's workers. For the end of a load or an append, once
  // slots and dictionaries are final; a later change of the dictionary's values needs a
  // DropValueColumns first.
  static constexpr size_t kNearlyUniqueFrom = size_t{1} << 16;
  static constexpr size_t kRecordsPerValue = 16;
  void BuildValueColumns();
  void DropValueColumns();
  // The record-order values of AField: the value of record R at [R] (0 where it has none), for
  // every record there is; nullptr when the field has none (readers then go to the dictionary).
  const double* RecordDoubles(int AField) const {
    const TColumn& C = FColumns[AField];
    return C.Values ? C.Values->Doubles.data() : nullptr;
  }
  // With RecordDoubles: bit R % 64 of word R / 64 is set for a record R without a value (an empty
  // slot or the null entry).
  const uint64_t* RecordNulls(int AField) const {
    const TColumn& C = FColumns[AField];
    return C.Values ? C.Values->Nulls.data() : nullptr;
  }

  // The values of top-level field AField for its records 0 .. ACount - 1, read through its
  // dictionary AValues (requires one of fixed-size doubles): record R's at ADoubles[R], or bit
  // R % 64 of ANulls[R / 64] set where it has none (ANulls zeroed before); on the engine's
  // workers. Positions are not checked.
  void ReadDoubles(int AField, const TfcxBaseUniqueValues& AValues, int ACount, double* ADoubles,
                   uint64_t* ANulls) const;

  // Bytes held by the slots and the record-order values.
  size_t AllocatedBytes() const;

 private:
  using TChunk = TfcxLargeArray<uint8_t>;
  struct TValues {
    TfcxLargeArray<double> Doubles;
    TfcxLargeArray<uint64_t> Nulls;
  };
  struct TColumn {
    std::vector<TChunk> Chunks;
    // Bytes per slot: 1, 2, 3 or 4.
    uint8_t Width = 1;
    std::unique_ptr<TValues> Values;
  };

  static uint32_t SlotMax(int AWidth) {
    return AWidth == 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * AWidth)) - 1;
  }
  static void DropValues(TColumn& AColumn) { AColumn.Values.reset(); }
  // The record-order values of field AField, or nullptr when it does not qualify.
  std::unique_ptr<TValues> MakeValues(int AField) const;
  // Rewrites AField's slots at the narrowest width that holds ASlot.
  void Widen(int AField, uint32_t ASlot);

  // Makes sure ACount records fit in allocated chunks of every column; the last chunk takes room
  // for just ACount records with AExact, else it grows by doubling.
  void Reserve(int64_t ACount, bool AExact = false);
  TColumn NewColumn() const;
  // A chunk of ASlots empty slots of AWidth bytes.
  static TChunk NewChunk(int ASlots, int AWidth);
  // Resizes every column's last chunk from FLastChunkSlots to ASlots slots, new ones empty.
  void ResizeLastChunks(int ASlots);
  // Frees every column's chunks from AChunks on.
  void DropChunksFrom(size_t AChunks);
  // Records the allocated chunks of a column hold.
  int64_t SlotsPerColumn() const;

  TfcxCube* FCube;
  std::vector<TColumn> FColumns;  // one per top-level field; a slot holds entry + 1, 0 = empty
  size_t FChunkCount = 0;         // chunks of every column
  int FLastChunkSlots = 0;
  int FRecordsCount = 0;
  int FCapacity = 0;
  // Some column may keep record-order values (none does while it is false).
  bool FAnyValues = false;
};

// One record as calculated fields read it. The caller sets RecNo before each use.
class TfcxSourceRecord {
 public:
  TfcxSourceRecord(TfcxCube* ACube, int AFieldCount);

  TfcxCube* Cube() const { return FCube; }
  int RecNo = 0;
  int FieldCount() const { return FFieldCount; }
  // The cube's FieldIndex of the name (-1 when absent).
  int GetIndexOf(const TfcxString& AFieldName) const;
  rtl::Variant GetValue(const TfcxString& AFieldName) const;
  // The value of top-level field AFieldIndex in record RecNo; Null for an index outside
  // 0 .. FieldCount-1, a field without values, or a slot not filled yet.
  rtl::Variant GetValueAt(int AFieldIndex) const;

 private:
  TfcxCube* FCube;
  int FFieldCount;
};
