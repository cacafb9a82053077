/*
 * Stores a cube's records by column: each top-level field has a column of chunks, and each slot
 * holds a dictionary entry plus one, with zero for empty. All columns share one chunk layout,
 * while the slot width is each column's own and grows when an entry no longer fits. Adding records
 * reserves slots first and then raises the count; setting entries writes into slots that exist
 * already. Nearly unique double fields can also get their values laid out by record, and these
 * copies are dropped when entries or the record count change. The lookups at the end turn a
 * record's entry into an index, value or caption.
 */
#include "cube_store/cube/fcxSourceHolder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxFixedSizeDTP.h"
#include "platform/base/rtlExceptions.h"

namespace {

// The first allocation of a column's last chunk.
constexpr int CFirstChunkSlots = 1 << 16;

// Rounds up: one row more than a whole chunk gives 2, and no rows give 0. The shift stands for a
// division by fcxRecordChunkSize.
int64_t ChunksFor(int64_t ARows) {
  return (ARows + fcxRecordChunkSize - 1) >> fcxRecordChunkShift;
}

// The capacity after growing ACapacity by AStep, kept within the 32-bit record count.
int GrownCapacity(int ACapacity, int64_t AStep) {
  return static_cast<int>(std::min<int64_t>(INT_MAX, ACapacity + AStep));
}

// A top-level field always holds its own dictionary (a source, stream or calculated field).
const TfcxBaseUniqueValues* TopValues(const TfcxCommonField& AField) {
  return static_cast<const TfcxCommonUVField&>(AField).UniqueValues();
}

}  // namespace

int TfcxRecordSlots::Count() const { return FHolder->BaseFieldsCount(); }
TfcxCommonUV TfcxRecordSlots::Get(int AField) const { return FHolder->GetEntry(FRow, AField); }
void TfcxRecordSlots::Set(int AField, TfcxCommonUV AEntry) const {
  FHolder->SetEntry(FRow, AField, AEntry);
}

TfcxSourceHolder::TfcxSourceHolder(TfcxCube* ACube) : FCube(ACube) {
  if (FCube != nullptr) FColumns.resize(FCube->Fields().Count());
}

TfcxSourceHolder::~TfcxSourceHolder() = default;

TfcxSourceHolder::TChunk TfcxSourceHolder::NewChunk(int ASlots, int AWidth) {
  TChunk LChunk;
  LChunk.reserve(static_cast<size_t>(ASlots) * AWidth);
  LChunk.resize(static_cast<size_t>(ASlots) * AWidth);
  return LChunk;
}

// A column added late gets the same chunk layout as the others, since row positions, resizing and
// the byte count rely on one layout for all.
TfcxSourceHolder::TColumn TfcxSourceHolder::NewColumn() const {
  TColumn LColumn;
  LColumn.Chunks.reserve(FChunkCount);
  for (size_t I = 0; I < FChunkCount; ++I)
    LColumn.Chunks.push_back(
        NewChunk(I + 1 < FChunkCount ? fcxRecordChunkSize : FLastChunkSlots, LColumn.Width));
  return LColumn;
}

namespace {

// AUse(ASlots) with the chunk's slots as the type a slot of AWidth bytes has.
template <class TChunkBytes, class F>
void WithSlots(int AWidth, TChunkBytes* AChunk, F&& AUse) {
  constexpr bool CConst = std::is_const_v<TChunkBytes>;
  // The null pointers passed below carry only a type and are never read through; the slots come
  // from AChunk, with its constness kept.
  const auto As = [&](auto* ATyped) {
    using T = std::remove_pointer_t<decltype(ATyped)>;
    AUse(reinterpret_cast<std::conditional_t<CConst, const T*, T*>>(AChunk));
  };
  switch (AWidth) {
    case 1: As(static_cast<uint8_t*>(nullptr)); break;
    case 2: As(static_cast<uint16_t*>(nullptr)); break;
    case 3: As(static_cast<TfcxSlot24*>(nullptr)); break;
    default: As(static_cast<uint32_t*>(nullptr));
  }
}

// Narrows without a check, so the column has to be wide enough for AValue before this is called.
template <class T>
void Put(T& ASlot, uint32_t AValue) {
  if constexpr (std::is_same_v<T, TfcxSlot24>)
    ASlot.Set(AValue);
  else
    ASlot = static_cast<T>(AValue);
}

}  // namespace

// One chunk at a time, so that widening needs room for one more chunk only.
void TfcxSourceHolder::Widen(int AField, uint32_t ASlot) {
  TColumn& LColumn = FColumns[AField];
  // Takes the narrowest width that holds ASlot: 70000 is above the 65535 of two bytes, so it needs
  // three.
  int LWidth = 1;
  while (ASlot > SlotMax(LWidth)) ++LWidth;
  if (LWidth <= LColumn.Width) return;
  for (size_t I = 0; I < LColumn.Chunks.size(); ++I) {
    TChunk& LOld = LColumn.Chunks[I];
    const size_t LSlots = LOld.size() / LColumn.Width;
    TChunk LNew = NewChunk(static_cast<int>(LSlots), LWidth);
    // The outer call fixes the old slot type and the inner one the new, so the copy loop runs on
    // plain typed arrays. Slot values are carried over as they are, so zero still means empty.
    WithSlots(LColumn.Width, std::as_const(LOld).data(), [&](const auto* AFrom) {
      WithSlots(LWidth, LNew.data(), [&](auto* ATo) {
        for (size_t K = 0; K < LSlots; ++K) Put(ATo[K], AFrom[K]);
      });
    });
    LOld = std::move(LNew);
  }
  // Set only after the last chunk, because the loop reads the old chunks and works out their slot
  // counts by the old width.
  LColumn.Width = static_cast<uint8_t>(LWidth);
}

// Every chunk but the last is whole, so three chunks hold two whole ones plus FLastChunkSlots.
int64_t TfcxSourceHolder::SlotsPerColumn() const {
  return FChunkCount == 0 ? 0
                          : int64_t{fcxRecordChunkSize} * static_cast<int64_t>(FChunkCount - 1) +
                                FLastChunkSlots;
}

// A large chunk grows and shrinks by its pages; its slots are not copied.
void TfcxSourceHolder::ResizeLastChunks(int ASlots) {
  if (ASlots == FLastChunkSlots) return;
  // Each column needs a chunk for back(). The callers see to that: they test FChunkCount, or have
  // found that at least one chunk is needed and present.
  for (TColumn& LColumn : FColumns) {
    TChunk& LChunk = LColumn.Chunks.back();
    LChunk.reserve(static_cast<size_t>(ASlots) * LColumn.Width);
    LChunk.resize(static_cast<size_t>(ASlots) * LColumn.Width);
    LChunk.shrink_to_fit();
  }
  FLastChunkSlots = ASlots;
}

// The last chunk grows by doubling, from CFirstChunkSlots up to a whole chunk.
void TfcxSourceHolder::Reserve(int64_t ACount, bool AExact) {
  if (ACount <= SlotsPerColumn()) return;
  const size_t LChunks = ChunksFor(ACount);
  // The slots wanted in the last chunk, from 1 to a whole chunk: a count 10 above one whole chunk
  // gives two chunks and 10 here.
  const int LLastNeeded =
      static_cast<int>(ACount - int64_t{fcxRecordChunkSize} * static_cast<int64_t>(LChunks - 1));
  // Unless AExact is set, rounds up to leave room: 150000 slots from a start of 0 go 65536,
  // 131072, 262144, and the result is cut to a whole chunk if it is above that.
  const auto LGrown = [AExact](int ANeeded, int AFrom) {
    if (AExact) return ANeeded;
    int LSlots = std::max(AFrom, CFirstChunkSlots);
    while (LSlots < ANeeded) LSlots *= 2;
    return std::min(LSlots, fcxRecordChunkSize);
  };
  if (LChunks == FChunkCount) {
    // Starting from twice the present size keeps record-by-record growth from resizing the chunk
    // at each record.
    ResizeLastChunks(LGrown(LLastNeeded, 2 * FLastChunkSlots));
    return;
  }
  // The chunk that was last becomes an inner one and has to be whole, since a row finds its chunk
  // by a plain shift and SlotsPerColumn counts inner chunks as full.
  if (FChunkCount > 0) ResizeLastChunks(fcxRecordChunkSize);
  const int LLast = LGrown(LLastNeeded, 0);
  for (TColumn& LColumn : FColumns)
    for (size_t I = FChunkCount; I < LChunks; ++I)
      LColumn.Chunks.push_back(NewChunk(I + 1 < LChunks ? fcxRecordChunkSize : LLast, LColumn.Width));
  FChunkCount = LChunks;
  FLastChunkSlots = LLast;
}

int TfcxSourceHolder::AddRecord() {
  if (FRecordsCount == INT_MAX) fcxRaiseError(0, {"The cube cannot hold more records"});
  // FCapacity is a count kept beside the slots: it moves in steps of its own, and no chunk is
  // sized by it.
  if (FRecordsCount == FCapacity) FCapacity = GrownCapacity(FCapacity, fcxRecordCapacityStep);
  if (FRecordsCount >= SlotsPerColumn()) Reserve(int64_t{FRecordsCount} + 1);
  DropValueColumns();
  // The new record's slots are not cleared here, so slots past the record count have to be zero
  // already. Truncate restores that when it cuts records off.
  return FRecordsCount++;
}

void TfcxSourceHolder::AddRecords(int ACount) {
  if (ACount < 1) return;
  // Added in 64 bits so that a sum above INT_MAX is caught by the next test instead of
  // overflowing.
  const int64_t LNewCount = int64_t{FRecordsCount} + ACount;
  if (LNewCount > INT_MAX) fcxRaiseError(0, {"The cube cannot hold more records"});
  if (LNewCount > FCapacity)
    FCapacity = GrownCapacity(FCapacity, std::max(ACount, fcxRecordCapacityStep));
  Reserve(LNewCount);
  DropValueColumns();
  FRecordsCount = static_cast<int>(LNewCount);
}

// Leaves room to spare by doubling, whereas ReserveRecords allocates just the slots asked for.
// Neither changes the record count or FCapacity, and both stop at INT_MAX records.
void TfcxSourceHolder::ReserveAhead(int ACount) {
  if (ACount > 0) Reserve(std::min<int64_t>(INT_MAX, int64_t{FRecordsCount} + ACount));
}

void TfcxSourceHolder::ReserveRecords(int64_t ACount) {
  if (ACount > 0) Reserve(std::min<int64_t>(INT_MAX, int64_t{FRecordsCount} + ACount), true);
}

void TfcxSourceHolder::DropChunksFrom(size_t AChunks) {
  if (AChunks >= FChunkCount) return;
  for (TColumn& LColumn : FColumns) LColumn.Chunks.resize(AChunks);
  FChunkCount = AChunks;
  // The chunk that is now last was an inner one, so it is whole.
  FLastChunkSlots = AChunks == 0 ? 0 : fcxRecordChunkSize;
}

void TfcxSourceHolder::Truncate(int ACount, int ACapacity) {
  // Tested before anything is touched, so a refused call leaves the records as they were.
  if (ACount < 0 || ACount > FRecordsCount || ACapacity < ACount)
    throw rtl::EListError("Record count out of range");
  DropChunksFrom(ChunksFor(ACount));
  // The dropped slots become empty again, so that records added later start empty.
  if (FChunkCount > 0) {
    // The first slot to clear in the last chunk. When ACount fills its chunks exactly, this is the
    // chunk's end and nothing is left to clear there.
    const int LFrom = static_cast<int>(
        ACount - int64_t{fcxRecordChunkSize} * static_cast<int64_t>(FChunkCount - 1));
    for (TColumn& LColumn : FColumns)
      std::memset(LColumn.Chunks.back().data() + static_cast<size_t>(LFrom) * LColumn.Width, 0,
                  static_cast<size_t>(FLastChunkSlots - LFrom) * LColumn.Width);
  }
  // With an unchanged count only slots beyond the records were cleared, so the value columns still
  // match.
  if (ACount != FRecordsCount) DropValueColumns();
  FRecordsCount = ACount;
  FCapacity = ACapacity;
}

// AIndex may equal the column count, which appends. Later columns move up by one, and entries are
// looked up by the field's Index, so the cube's fields have to shift in step.
void TfcxSourceHolder::AddField(int AIndex) {
  if (AIndex < 0 || AIndex > BaseFieldsCount()) throw rtl::EListError("Slot index out of range");
  TColumn LColumn = NewColumn();
  FColumns.insert(FColumns.begin() + AIndex, std::move(LColumn));
}

void TfcxSourceHolder::AddFields(int ACount) {
  for (int I = 0; I < ACount; ++I) FColumns.push_back(NewColumn());
}

void TfcxSourceHolder::DeleteField(int AIndex) {
  // An index out of range is ignored here, while AddField throws.
  if (AIndex < 0 || AIndex >= BaseFieldsCount()) return;
  FColumns.erase(FColumns.begin() + AIndex);
}

// Gives back all spare room. After a trim to 100 records, the last chunk has 100 slots, and the
// next AddRecord grows it to 65536.
void TfcxSourceHolder::Recapacity() {
  FCapacity = FRecordsCount;
  DropChunksFrom(ChunksFor(FRecordsCount));
  if (FChunkCount > 0)
    ResizeLastChunks(static_cast<int>(
        FRecordsCount - int64_t{fcxRecordChunkSize} * static_cast<int64_t>(FChunkCount - 1)));
}

void TfcxSourceHolder::SetEntries(int AFirstRow, int AField,
                                  std::span<const TfcxCommonUV> AEntries) {
  uint32_t LHighest = 0;
  // Entry 0 is stored as 1, which keeps 0 free for an empty slot. The width test must therefore
  // use the entry plus one: entry 255 needs slot value 256 and so two bytes.
  for (const TfcxCommonUV LEntry : AEntries) LHighest = std::max(LHighest, LEntry + 1);
  TColumn& LColumn = FColumns[AField];
  DropValues(LColumn);
  // Widening for the highest entry of the whole span up front keeps the slot type fixed through
  // the loop below.
  if (LHighest > SlotMax(LColumn.Width)) Widen(AField, LHighest);
  size_t LDone = 0;
  while (LDone < AEntries.size()) {
    const int LRow = AFirstRow + static_cast<int>(LDone);
    const size_t LAt = LRow & (fcxRecordChunkSize - 1);
    // Each pass stops at a chunk's end. Ten entries starting 3 rows before the end are written as
    // 3 there and 7 from slot 0 of the next chunk. The rows must already have chunks, as no check
    // is made.
    const size_t LCount = std::min(AEntries.size() - LDone, fcxRecordChunkSize - LAt);
    const TfcxCommonUV* LFrom = AEntries.data() + LDone;
    WithSlots(LColumn.Width, LColumn.Chunks[LRow >> fcxRecordChunkShift].data(), [&](auto* ASlots) {
      for (size_t I = 0; I < LCount; ++I) Put(ASlots[LAt + I], LFrom[I] + 1);
    });
    LDone += LCount;
  }
}

void TfcxSourceHolder::ClearEntries(int AFirstRow, int AField, int ACount) {
  TColumn& LColumn = FColumns[AField];
  // The values laid out for this field would no longer match its entries.
  DropValues(LColumn);
  for (int LDone = 0; LDone < ACount;) {
    const int LRow = AFirstRow + LDone;
    const int LAt = LRow & (fcxRecordChunkSize - 1);
    const int LCount = std::min(ACount - LDone, fcxRecordChunkSize - LAt);
    // An empty slot is zero in every width, so clearing bytes works without knowing the slot type.
    std::memset(LColumn.Chunks[LRow >> fcxRecordChunkShift].data() +
                    static_cast<size_t>(LAt) * LColumn.Width,
                0, static_cast<size_t>(LCount) * LColumn.Width);
    LDone += LCount;
  }
}

// Called for every record a load adds: the flag spares it a walk over the columns.
void TfcxSourceHolder::DropValueColumns() {
  if (!FAnyValues) return;
  for (TColumn& LColumn : FColumns) DropValues(LColumn);
  FAnyValues = false;
}

void TfcxSourceHolder::BuildValueColumns() {
  for (int F = 0; F < BaseFieldsCount(); ++F) {
    // Columns that still have their values are kept. A null result means the field does not
    // qualify, and it is tried again on the next call.
    if (!FColumns[F].Values) FColumns[F].Values = MakeValues(F);
    if (FColumns[F].Values) FAnyValues = true;
  }
}

std::unique_ptr<TfcxSourceHolder::TValues> TfcxSourceHolder::MakeValues(int AField) const {
  if (FCube == nullptr || FRecordsCount == 0 || AField >= FCube->Fields().Count()) return nullptr;
  const TfcxBaseUniqueValues* LValues = TopValues(*FCube->Fields().GetItem(AField));
  // ReadDoubles casts the processor without a check, so its exact type is tested here as well as
  // the data type.
  if (LValues == nullptr || LValues->DataTypeProcessor().DataType() != fcdt_Double ||
      dynamic_cast<const TfcxFixedDTP<TfcxDoubleOps>*>(&LValues->DataTypeProcessor()) == nullptr)
    return nullptr;
  const size_t LCount = static_cast<size_t>(std::max(LValues->Count(), 0));
  const size_t LRecords = static_cast<size_t>(FRecordsCount);
  // Worth the memory only if values hardly repeat: a dictionary of n values qualifies from
  // kNearlyUniqueFrom values on and up to n * kRecordsPerValue records.
  if (LCount < kNearlyUniqueFrom || LCount * kRecordsPerValue < LRecords) return nullptr;
  auto LResult = std::make_unique<TValues>();
  LResult->Doubles.reserve(LRecords);
  LResult->Doubles.resize(LRecords);
  LResult->Nulls.reserve((LRecords + 63) / 64);
  // One mark per record, rounded up to whole words: 65 records take 2. The words have to start at
  // zero, because ReadDoubles only ever sets bits.
  LResult->Nulls.resize((LRecords + 63) / 64);
  ReadDoubles(AField, *LValues, FRecordsCount, LResult->Doubles.data(), LResult->Nulls.data());
  return LResult;
}

// The dictionary of a nearly unique field is ordered by value, so the records' entries point at
// random into its value column: fetched some records ahead. Ranges of whole words of null marks
// go to the workers side by side.
void TfcxSourceHolder::ReadDoubles(int AField, const TfcxBaseUniqueValues& AValues, int ACount,
                                   double* ADoubles, uint64_t* ANulls) const {
  const auto& LColumn = static_cast<const TfcxFixedDTP<TfcxDoubleOps>&>(AValues.DataTypeProcessor());
  const TfcxCommonUV LNullEntry = AValues.NullValue();
  const size_t LCount = static_cast<size_t>(std::max(ACount, 0));
  fcxForRanges(LCount, fcxRangeParts(LCount), 64, [&](int, size_t AFrom, size_t ATo) {
    constexpr size_t CAhead = 16;
    VisitSlots(static_cast<int>(AFrom), AField, ATo - AFrom,
               [&](const auto* ASlots, size_t AFirst, size_t ARun) {
                 for (size_t I = 0; I < ARun; ++I) {
                   // Looks ahead only within the run at hand, and skips empty slots because they
                   // have no value to fetch.
                   if (I + CAhead < ARun && ASlots[I + CAhead] != 0)
                     fcxPrefetch(&LColumn.Value(TfcxCommonUV{ASlots[I + CAhead]} - 1));
                   const TfcxCommonUV LEntry = TfcxCommonUV{ASlots[I]} - 1;
                   const size_t R = AFirst + I;
                   // Record 70 is marked in bit 6 of word 1. The marks are set without locking,
                   // which works because no two ranges share a word. A marked record's double is
                   // not written, so readers have to test the mark first.
                   if (LEntry == fcxNoUV || LEntry == LNullEntry)
                     ANulls[R >> 6] |= uint64_t{1} << (R & 63);
                   else
                     ADoubles[R] = LColumn.Value(LEntry);
                 }
               });
  });
}

TfcxCommonUV TfcxSourceHolder::GetFilledEntry(int ARow, const TfcxCommonField& AField) const {
  const TfcxCommonUV LEntry = GetEntry(ARow, AField.Index());
  // An empty slot counts as the dictionary's null entry. The result can still be fcxNoUV, so
  // callers have to test for it.
  if (LEntry != fcxNoUV) return LEntry;
  const TfcxBaseUniqueValues* LValues = TopValues(AField);
  return LValues != nullptr ? LValues->NullValue() : fcxNoUV;
}

int TfcxSourceHolder::GetUniqueValueIndex(int ARow, const TfcxCommonField& AField) const {
  const int LLevel = AField.Level();
  // Only top-level fields have a column, so a deeper field starts from the entry of its topmost
  // master.
  const TfcxCommonField& LTop = LLevel == 0 ? AField : *AField.MasterFieldsMap()[0];
  const TfcxBaseUniqueValues* LValues = TopValues(LTop);
  if (LValues == nullptr) return -1;
  const TfcxCommonUV LEntry = GetFilledEntry(ARow, LTop);
  if (LEntry == fcxNoUV) return -1;
  int LIndex = LValues->DataTypeProcessor().GetIndex(LEntry);
  if (LLevel == 0) return LIndex;
  const auto& LMap = AField.MasterFieldsMap();
  // Goes down one level at a time. For a field at level 3 the top index passes through LMap[1] and
  // LMap[2], then through AField itself below; at level 1 the loop does not run. A negative index
  // ends the walk and gives -1.
  for (int K = 1; K < LLevel && LIndex >= 0; ++K) LIndex = LMap[K]->MapFromMasterIndex(LIndex);
  return LIndex >= 0 ? AField.MapFromMasterIndex(LIndex) : -1;
}

rtl::Variant TfcxSourceHolder::GetUniqueValueAsVariant(int ARow,
                                                       const TfcxCommonField& AField) const {
  const int LIndex = GetUniqueValueIndex(ARow, AField);
  return LIndex >= 0 ? AField.GetValueAsVariantAtIndex(LIndex) : rtl::Variant::Null();
}

TfcxString TfcxSourceHolder::GetUniqueValueCaption(int ARow, const TfcxCommonField& AField) const {
  const int LIndex = GetUniqueValueIndex(ARow, AField);
  // A record without a value shows the field's own null text, where the variant lookups return
  // Null.
  return LIndex >= 0 ? AField.GetCaptionValueAtIndex(LIndex) : AField.NullStr();
}

int TfcxSourceHolder::GetUniqueValueIndexAndAsVariant(int ARow, const TfcxCommonField& AField,
                                                      rtl::Variant& AVariantValue) const {
  // One walk through the levels serves both results, so the index and the value agree.
  const int LIndex = GetUniqueValueIndex(ARow, AField);
  AVariantValue = LIndex >= 0 ? AField.GetValueAsVariantAtIndex(LIndex) : rtl::Variant::Null();
  return LIndex;
}

size_t TfcxSourceHolder::AllocatedBytes() const {
  size_t LBytes = 0;
  for (const TColumn& LColumn : FColumns) {
    // Works from slots times width, as all columns have the same slots: 65536 slots of 3 bytes
    // make 196608.
    LBytes += static_cast<size_t>(SlotsPerColumn()) * LColumn.Width;
    if (LColumn.Values)
      LBytes += LColumn.Values->Doubles.capacity() * sizeof(double) +
                LColumn.Values->Nulls.capacity() * sizeof(uint64_t);
  }
  return LBytes;
}

// ---- TfcxSourceRecord ----

TfcxSourceRecord::TfcxSourceRecord(TfcxCube* ACube, int AFieldCount)
    : FCube(ACube), FFieldCount(AFieldCount) {}

int TfcxSourceRecord::GetIndexOf(const TfcxString& AFieldName) const {
  return FCube->FieldIndex(AFieldName);
}

rtl::Variant TfcxSourceRecord::GetValue(const TfcxString& AFieldName) const {
  return GetValueAt(GetIndexOf(AFieldName));
}

rtl::Variant TfcxSourceRecord::GetValueAt(int AFieldIndex) const {
  const TfcxSourceHolder& LHolder = FCube->SourceHolder();
  // Both the field count given at construction and the holder's present column count limit the
  // index, so neither a field beyond the first nor a deleted column is reached. A negative index
  // from the name lookup ends here too.
  if (AFieldIndex < 0 || AFieldIndex >= FFieldCount || AFieldIndex >= LHolder.BaseFieldsCount() ||
      RecNo < 0 || RecNo >= LHolder.RecordsCount())
    return rtl::Variant::Null();
  const TfcxBaseUniqueValues* LValues = TopValues(*FCube->Fields().GetItem(AFieldIndex));
  const TfcxCommonUV LEntry = LHolder.GetEntry(RecNo, AFieldIndex);
  // Reads the raw entry, so an empty slot gives Null directly instead of going through the
  // dictionary's null entry.
  if (LValues == nullptr || LEntry == fcxNoUV) return rtl::Variant::Null();
  return LValues->ValueAsVariant(LEntry);
}
