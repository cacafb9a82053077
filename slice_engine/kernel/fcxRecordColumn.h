// One slice field's values in the records a computation visits, read once in bulk: the unique
// index of every record and, for a cube field, each distinct value turned into a variant once
// (not once per record). A cube field that is not nearly unique keeps no index per record: its
// indexes are read from the record store's slots (one, two or three bytes a record) through a
// table per slot value, run by run as a pass asks for them (Indexes); over every record, it also
// keeps whether each slot value is null, and one of integers each slot value's number
// (SlotInts). The typed view tells whether the values are plain numbers that a fast fold may add
// up in machine arithmetic. A nearly unique column of plain numbers without nulls also keeps its
// values in record order, so that passes over records read them in sequence and not at random in
// the dictionary. Such a column of doubles is read from the cube's record-order values where the
// cube keeps them (all records: no copy at all, the column points at the cube's; a subset:
// gathered in order), else straight from the dictionary's value column, once, with a null mark per
// record; its unique indexes and view per unique index are only built when a fold asks for them
// (EnsureIndexed). A computation owns its columns and must not outlive a change of the cube; the
// records are read on the engine's workers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "platform/base/rtlVariant.h"

class TfcxBaseUniqueValues;
class TfcxCommonField;
class TfcxSliceField;

class TfcxRecordColumn {
 public:
  // The kinds of the non-null values: all Double, or all of one ordinal type of the Integer
  // family or Int64 (OrdinalType); anything else has no typed view.
  enum TNumeric { nkNone, nkDouble, nkOrdinal };

  // Reads AField in ACount records, record p being AAbsolute[p] (p itself when AAbsolute is
  // empty); AAbsolute must outlive the column.
  TfcxRecordColumn(const TfcxSliceField& AField, int ACount, std::span<const int32_t> AAbsolute);
  TfcxRecordColumn(const TfcxRecordColumn&) = delete;
  TfcxRecordColumn& operator=(const TfcxRecordColumn&) = delete;

  const TfcxSliceField* Field() const { return FField; }
  // The records the column reads.
  size_t Count() const { return static_cast<size_t>(FCount); }
  // The record's unique index; -1 for none. Requires Indexed().
  int32_t UniqueIndex(size_t APos) const { return FHolder == nullptr ? FIndex[APos] : SlotIndex(APos); }
  // The unique indexes of the ACount records from position AFirst: the column's own, or ABuffer
  // (room for ACount) filled from the record store. Requires Indexed(); may run side by side.
  const int32_t* Indexes(size_t AFirst, size_t ACount, int32_t* ABuffer) const;
  // Builds the unique indexes and the view per unique index (once; the calling thread):
  // UniqueIndex, IsNullIndex, Ascending, DoubleOf and IntOf need them. Every column has them
  // but one of doubles read straight in record order (Indexed).
  void EnsureIndexed();
  bool Indexed() const { return FIndexed; }
  // Turns the values of a by-index column into variants (once, with EnsureIndexed); Value and
  // ValueOfIndex need it.
  void EnsureValues();
  // The record's value (Null without one).
  const rtl::Variant& Value(size_t APos) const;

  // Values are read per unique index (a cube field), so IsNullIndex answers for every column.
  bool ByIndex() const { return FByIndex; }
  TNumeric Numeric() const { return FNumeric; }
  rtl::TVarType OrdinalType() const { return FOrdinalType; }
  // The values of the typed view grow strictly with their unique index, so the smallest index
  // holds the smallest value.
  bool Ascending() const { return FAscending; }
  // The ordinal values are all at least 0, or all at most 0 (nkOrdinal).
  bool OneSigned() const { return FOneSigned; }
  // Per unique index (by-index columns): the value is Empty or Null; its number (typed view).
  bool IsNullIndex(int32_t AIndex) const { return AIndex < 0 || FNull[AIndex] != 0; }
  double DoubleOf(int32_t AIndex) const { return FDoubles[AIndex]; }
  int64_t IntOf(int32_t AIndex) const { return FInts[AIndex]; }
  // Unique indexes with a place in the view per unique index.
  size_t IndexCount() const { return FNull.size(); }
  // The arrays IsNullIndex, DoubleOf, IntOf and RecordNull read (nullptr where there are none),
  // for loops that keep them in registers.
  const uint8_t* NullMarks() const { return FNull.data(); }
  const double* Doubles() const { return FDoubles.data(); }
  const int64_t* Ints() const { return FInts.data(); }
  const uint64_t* RecordNulls() const { return FRecordNullsAt; }
  // A column read through the record store's slots, every record in order: per raw slot value
  // (SlotValueCount of them) whether it has no value and, for an Integer-family column, its
  // number (IntOf; 0 for none), so that a pass takes a record's number from its slot, without its
  // unique index. Raw slot values stand for distinct unique indexes, so they also tell distinct
  // values apart.
  bool HasSlotValues() const { return !FSlotNulls.empty(); }
  size_t SlotValueCount() const { return FSlotNulls.size(); }
  const uint8_t* SlotNulls() const { return FSlotNulls.data(); }
  // Requires OrdinalType in the Integer family.
  const int64_t* SlotInts() const { return FSlotInts.data(); }
  // Requires HasSlotValues(). AVisit(ARaw, AFrom, ARun) for runs of the positions AFirst ..
  // AFirst + ACount - 1, ARaw[k] being the raw slot value of position AFrom + k (a const
  // uint8_t*, uint16_t*, TfcxSlot24* or uint32_t*, each converting to uint32_t).
  template <class TVisit>
  void VisitSlotRuns(size_t AFirst, size_t ACount, TVisit&& AVisit) const {
    FHolder->VisitSlots(static_cast<int>(AFirst), FHolderColumn, ACount, AVisit);
  }
  // The value of a unique index of a by-index column.
  const rtl::Variant& ValueOfIndex(int32_t AIndex) const;
  // The typed values per record position (nkDouble: RecordDoubles, nkOrdinal: RecordInts), or
  // nullptr; where they exist, RecordNull tells the records without a value.
  const double* RecordDoubles() const { return FRecordDoublesAt; }
  const int64_t* RecordInts() const { return FRecordInts.empty() ? nullptr : FRecordInts.data(); }
  bool RecordNull(size_t APos) const { return (FRecordNullsAt[APos >> 6] >> (APos & 63)) & 1; }

 private:
  void ReadCubeField(int ACount, std::span<const int32_t> AAbsolute);
  void ReadIndexes(int ACount, std::span<const int32_t> AAbsolute);
  // The unique index of the record at APos read from its slot (FHolder).
  int32_t SlotIndex(size_t APos) const;
  void ReadDirect(const TfcxBaseUniqueValues& AValues, int ACount,
                  std::span<const int32_t> AAbsolute);
  // ReadDirect from the cube's record-order values; false when the cube keeps none for the field.
  bool ReadRecordOrder(int ACount, std::span<const int32_t> AAbsolute);
  // The record-order arrays the column owns, for the records of the column.
  void OwnRecordOrder(size_t ACount);
  void MarkSeen();
  void MarkSeenSlots();
  void BuildNumeric();
  void BuildSlotValues();
  bool BuildDoubles(const TfcxCommonField& AField);
  void BuildRecordOrder();
  // The dictionary of a top-level double field that is nearly unique for ACount records;
  // nullptr otherwise.
  static const TfcxBaseUniqueValues* DirectDoubles(const TfcxCommonField& AField, int ACount,
                                                   std::span<const int32_t> AAbsolute);

  const TfcxSliceField* FField;
  // The unique index per record, or (FHolder set) per raw slot value of column FHolderColumn.
  TfcxLargeArray<int32_t> FIndex;
  const TfcxSourceHolder* FHolder = nullptr;
  int FHolderColumn = -1;
  std::vector<int32_t> FIndexOfSlot;
  std::vector<uint8_t> FSlotNulls;
  std::vector<int64_t> FSlotInts;
  // By index (cube fields): values per unique index; else per record.
  bool FByIndex = false;
  bool FIndexed = true;
  // The records' absolute numbers and their count.
  std::span<const int32_t> FAbsolute;
  int FCount = 0;
  std::vector<rtl::Variant> FValues;
  TfcxLargeArray<uint8_t> FSeen;
  // Read from every record of the store by index: each of this many values counts as met
  // (MarkSeenSlots says why); -1 otherwise.
  int FEveryValue = -1;
  std::vector<rtl::Variant> FRecordValues;
  TNumeric FNumeric = nkNone;
  rtl::TVarType FOrdinalType = rtl::varEmpty;
  bool FAscending = false;
  bool FOneSigned = false;
  TfcxLargeArray<uint8_t> FNull;
  TfcxLargeArray<double> FDoubles;
  TfcxLargeArray<int64_t> FInts;
  TfcxLargeArray<double> FRecordDoubles;
  TfcxLargeArray<int64_t> FRecordInts;
  // A bit per record position, set for a record without a value (with the record-order values).
  TfcxLargeArray<uint64_t> FRecordNulls;
  // The record-order doubles and null marks read: the arrays above, or the cube's own.
  const double* FRecordDoublesAt = nullptr;
  const uint64_t* FRecordNullsAt = nullptr;
};
