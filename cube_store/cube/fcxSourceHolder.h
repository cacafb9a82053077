// The record store of a cube: for every record, one slot per top-level field holding the entry of
// that field's dictionary that the record has. Slots are kept column by column in chunks of
// fcxRecordChunkSize records (no allocation per record); the last chunk of every column is
// allocated only as far as the records need and grows in place, so that a small cube stays small.
// A slot never filled reads as fcxNoUV, which the readers turn into the field's null entry. The
// cube owns the store; the store refers to the cube's fields for the readers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlVariant.h"

class TfcxCube;
class TfcxCommonField;
class TfcxSourceHolder;

inline constexpr int fcxRecordChunkShift = 22;
inline constexpr int fcxRecordChunkSize = 1 << fcxRecordChunkShift;
// The step by which the reported capacity grows.
inline constexpr int fcxRecordCapacityStep = 10000;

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
    return FColumns[AField][ARow >> fcxRecordChunkShift][ARow & (fcxRecordChunkSize - 1)] - 1;
  }
  void SetEntry(int ARow, int AField, TfcxCommonUV AEntry) {
    FColumns[AField][ARow >> fcxRecordChunkShift][ARow & (fcxRecordChunkSize - 1)] = AEntry + 1;
  }
  // The raw slots (entry + 1, 0 for a slot never filled) of AField from ARow on, contiguous up to
  // the end of ARow's chunk (the next multiple of fcxRecordChunkSize) or of the records; for
  // passes that read a column in bulk.
  const TfcxCommonUV* SlotRun(int ARow, int AField) const {
    return FColumns[AField][ARow >> fcxRecordChunkShift].data() + (ARow & (fcxRecordChunkSize - 1));
  }
  // Starts fetching the slot of ARow and AField, for a SetEntry soon after.
  void PrefetchEntry(int ARow, int AField) const {
    fcxPrefetch(&FColumns[AField][ARow >> fcxRecordChunkShift][ARow & (fcxRecordChunkSize - 1)]);
  }
  // SetEntry of AEntries[I] for record AFirstRow + I; positions are not checked either.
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

  // Bytes held by the slots.
  size_t AllocatedBytes() const;

 private:
  using TChunk = TfcxLargeArray<TfcxCommonUV>;
  using TColumn = std::vector<TChunk>;

  // Makes sure ACount records fit in allocated chunks of every column; the last chunk takes room
  // for just ACount records with AExact, else it grows by doubling.
  void Reserve(int64_t ACount, bool AExact = false);
  TColumn NewColumn() const;
  // A chunk of ASlots empty slots.
  static TChunk NewChunk(int ASlots);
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
