#include "cube_store/cube/fcxSourceHolder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/base/rtlExceptions.h"

namespace {

// The first allocation of a column's last chunk.
constexpr int CFirstChunkSlots = 1 << 16;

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

TfcxSourceHolder::TChunk TfcxSourceHolder::NewChunk(int ASlots, int AShift) {
  TChunk LChunk;
  LChunk.reserve(static_cast<size_t>(ASlots) << AShift);
  LChunk.resize(static_cast<size_t>(ASlots) << AShift);
  return LChunk;
}

TfcxSourceHolder::TColumn TfcxSourceHolder::NewColumn() const {
  TColumn LColumn;
  LColumn.Chunks.reserve(FChunkCount);
  for (size_t I = 0; I < FChunkCount; ++I)
    LColumn.Chunks.push_back(
        NewChunk(I + 1 < FChunkCount ? fcxRecordChunkSize : FLastChunkSlots, LColumn.Shift));
  return LColumn;
}

namespace {

template <class TFrom, class TTo>
void CopySlots(const uint8_t* AFrom, uint8_t* ATo, size_t ACount) {
  const TFrom* LFrom = reinterpret_cast<const TFrom*>(AFrom);
  TTo* LTo = reinterpret_cast<TTo*>(ATo);
  for (size_t I = 0; I < ACount; ++I) LTo[I] = LFrom[I];
}

}  // namespace

// One chunk at a time, so that widening needs room for one more chunk only.
void TfcxSourceHolder::Widen(int AField, uint32_t ASlot) {
  TColumn& LColumn = FColumns[AField];
  const int LShift = ASlot <= 0xFFu ? 0 : ASlot <= 0xFFFFu ? 1 : 2;
  if (LShift <= LColumn.Shift) return;
  for (size_t I = 0; I < LColumn.Chunks.size(); ++I) {
    TChunk& LOld = LColumn.Chunks[I];
    const size_t LSlots = LOld.size() >> LColumn.Shift;
    TChunk LNew = NewChunk(static_cast<int>(LSlots), LShift);
    if (LColumn.Shift == 0 && LShift == 1)
      CopySlots<uint8_t, uint16_t>(LOld.data(), LNew.data(), LSlots);
    else if (LColumn.Shift == 0)
      CopySlots<uint8_t, uint32_t>(LOld.data(), LNew.data(), LSlots);
    else
      CopySlots<uint16_t, uint32_t>(LOld.data(), LNew.data(), LSlots);
    LOld = std::move(LNew);
  }
  LColumn.Shift = static_cast<uint8_t>(LShift);
}

int64_t TfcxSourceHolder::SlotsPerColumn() const {
  return FChunkCount == 0 ? 0
                          : int64_t{fcxRecordChunkSize} * static_cast<int64_t>(FChunkCount - 1) +
                                FLastChunkSlots;
}

// A large chunk grows and shrinks by its pages; its slots are not copied.
void TfcxSourceHolder::ResizeLastChunks(int ASlots) {
  if (ASlots == FLastChunkSlots) return;
  for (TColumn& LColumn : FColumns) {
    TChunk& LChunk = LColumn.Chunks.back();
    LChunk.reserve(static_cast<size_t>(ASlots) << LColumn.Shift);
    LChunk.resize(static_cast<size_t>(ASlots) << LColumn.Shift);
    LChunk.shrink_to_fit();
  }
  FLastChunkSlots = ASlots;
}

// The last chunk grows by doubling, from CFirstChunkSlots up to a whole chunk.
void TfcxSourceHolder::Reserve(int64_t ACount, bool AExact) {
  if (ACount <= SlotsPerColumn()) return;
  const size_t LChunks = ChunksFor(ACount);
  const int LLastNeeded =
      static_cast<int>(ACount - int64_t{fcxRecordChunkSize} * static_cast<int64_t>(LChunks - 1));
  const auto LGrown = [AExact](int ANeeded, int AFrom) {
    if (AExact) return ANeeded;
    int LSlots = std::max(AFrom, CFirstChunkSlots);
    while (LSlots < ANeeded) LSlots *= 2;
    return std::min(LSlots, fcxRecordChunkSize);
  };
  if (LChunks == FChunkCount) {
    ResizeLastChunks(LGrown(LLastNeeded, 2 * FLastChunkSlots));
    return;
  }
  if (FChunkCount > 0) ResizeLastChunks(fcxRecordChunkSize);
  const int LLast = LGrown(LLastNeeded, 0);
  for (TColumn& LColumn : FColumns)
    for (size_t I = FChunkCount; I < LChunks; ++I)
      LColumn.Chunks.push_back(NewChunk(I + 1 < LChunks ? fcxRecordChunkSize : LLast, LColumn.Shift));
  FChunkCount = LChunks;
  FLastChunkSlots = LLast;
}

int TfcxSourceHolder::AddRecord() {
  if (FRecordsCount == INT_MAX) fcxRaiseError(0, {"The cube cannot hold more records"});
  if (FRecordsCount == FCapacity) FCapacity = GrownCapacity(FCapacity, fcxRecordCapacityStep);
  if (FRecordsCount >= SlotsPerColumn()) Reserve(int64_t{FRecordsCount} + 1);
  return FRecordsCount++;
}

void TfcxSourceHolder::AddRecords(int ACount) {
  if (ACount < 1) return;
  const int64_t LNewCount = int64_t{FRecordsCount} + ACount;
  if (LNewCount > INT_MAX) fcxRaiseError(0, {"The cube cannot hold more records"});
  if (LNewCount > FCapacity)
    FCapacity = GrownCapacity(FCapacity, std::max(ACount, fcxRecordCapacityStep));
  Reserve(LNewCount);
  FRecordsCount = static_cast<int>(LNewCount);
}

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
  FLastChunkSlots = AChunks == 0 ? 0 : fcxRecordChunkSize;
}

void TfcxSourceHolder::Truncate(int ACount, int ACapacity) {
  if (ACount < 0 || ACount > FRecordsCount || ACapacity < ACount)
    throw rtl::EListError("Record count out of range");
  DropChunksFrom(ChunksFor(ACount));
  // The dropped slots become empty again, so that records added later start empty.
  if (FChunkCount > 0) {
    const int LFrom = static_cast<int>(
        ACount - int64_t{fcxRecordChunkSize} * static_cast<int64_t>(FChunkCount - 1));
    for (TColumn& LColumn : FColumns)
      std::memset(LColumn.Chunks.back().data() + (static_cast<size_t>(LFrom) << LColumn.Shift), 0,
                  static_cast<size_t>(FLastChunkSlots - LFrom) << LColumn.Shift);
  }
  FRecordsCount = ACount;
  FCapacity = ACapacity;
}

void TfcxSourceHolder::AddField(int AIndex) {
  if (AIndex < 0 || AIndex > BaseFieldsCount()) throw rtl::EListError("Slot index out of range");
  TColumn LColumn = NewColumn();
  FColumns.insert(FColumns.begin() + AIndex, std::move(LColumn));
}

void TfcxSourceHolder::AddFields(int ACount) {
  for (int I = 0; I < ACount; ++I) FColumns.push_back(NewColumn());
}

void TfcxSourceHolder::DeleteField(int AIndex) {
  if (AIndex < 0 || AIndex >= BaseFieldsCount()) return;
  FColumns.erase(FColumns.begin() + AIndex);
}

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
  for (const TfcxCommonUV LEntry : AEntries) LHighest = std::max(LHighest, LEntry + 1);
  if (LHighest > SlotMax(FColumns[AField].Shift)) Widen(AField, LHighest);
  TColumn& LColumn = FColumns[AField];
  size_t LDone = 0;
  while (LDone < AEntries.size()) {
    const int LRow = AFirstRow + static_cast<int>(LDone);
    const size_t LAt = LRow & (fcxRecordChunkSize - 1);
    const size_t LCount = std::min(AEntries.size() - LDone, fcxRecordChunkSize - LAt);
    uint8_t* LChunk = LColumn.Chunks[LRow >> fcxRecordChunkShift].data();
    const TfcxCommonUV* LFrom = AEntries.data() + LDone;
    switch (LColumn.Shift) {
      case 0:
        for (size_t I = 0; I < LCount; ++I) LChunk[LAt + I] = static_cast<uint8_t>(LFrom[I] + 1);
        break;
      case 1: {
        uint16_t* LSlots = reinterpret_cast<uint16_t*>(LChunk) + LAt;
        for (size_t I = 0; I < LCount; ++I) LSlots[I] = static_cast<uint16_t>(LFrom[I] + 1);
        break;
      }
      default: {
        uint32_t* LSlots = reinterpret_cast<uint32_t*>(LChunk) + LAt;
        for (size_t I = 0; I < LCount; ++I) LSlots[I] = LFrom[I] + 1;
      }
    }
    LDone += LCount;
  }
}

void TfcxSourceHolder::ClearEntries(int AFirstRow, int AField, int ACount) {
  TColumn& LColumn = FColumns[AField];
  for (int LDone = 0; LDone < ACount;) {
    const int LRow = AFirstRow + LDone;
    const int LAt = LRow & (fcxRecordChunkSize - 1);
    const int LCount = std::min(ACount - LDone, fcxRecordChunkSize - LAt);
    std::memset(LColumn.Chunks[LRow >> fcxRecordChunkShift].data() +
                    (static_cast<size_t>(LAt) << LColumn.Shift),
                0, static_cast<size_t>(LCount) << LColumn.Shift);
    LDone += LCount;
  }
}

TfcxCommonUV TfcxSourceHolder::GetFilledEntry(int ARow, const TfcxCommonField& AField) const {
  const TfcxCommonUV LEntry = GetEntry(ARow, AField.Index());
  if (LEntry != fcxNoUV) return LEntry;
  const TfcxBaseUniqueValues* LValues = TopValues(AField);
  return LValues != nullptr ? LValues->NullValue() : fcxNoUV;
}

int TfcxSourceHolder::GetUniqueValueIndex(int ARow, const TfcxCommonField& AField) const {
  const int LLevel = AField.Level();
  const TfcxCommonField& LTop = LLevel == 0 ? AField : *AField.MasterFieldsMap()[0];
  const TfcxBaseUniqueValues* LValues = TopValues(LTop);
  if (LValues == nullptr) return -1;
  const TfcxCommonUV LEntry = GetFilledEntry(ARow, LTop);
  if (LEntry == fcxNoUV) return -1;
  int LIndex = LValues->DataTypeProcessor().GetIndex(LEntry);
  if (LLevel == 0) return LIndex;
  const auto& LMap = AField.MasterFieldsMap();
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
  return LIndex >= 0 ? AField.GetCaptionValueAtIndex(LIndex) : AField.NullStr();
}

int TfcxSourceHolder::GetUniqueValueIndexAndAsVariant(int ARow, const TfcxCommonField& AField,
                                                      rtl::Variant& AVariantValue) const {
  const int LIndex = GetUniqueValueIndex(ARow, AField);
  AVariantValue = LIndex >= 0 ? AField.GetValueAsVariantAtIndex(LIndex) : rtl::Variant::Null();
  return LIndex;
}

size_t TfcxSourceHolder::AllocatedBytes() const {
  size_t LBytes = 0;
  for (const TColumn& LColumn : FColumns)
    LBytes += static_cast<size_t>(SlotsPerColumn()) << LColumn.Shift;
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
  if (AFieldIndex < 0 || AFieldIndex >= FFieldCount || AFieldIndex >= LHolder.BaseFieldsCount() ||
      RecNo < 0 || RecNo >= LHolder.RecordsCount())
    return rtl::Variant::Null();
  const TfcxBaseUniqueValues* LValues = TopValues(*FCube->Fields().GetItem(AFieldIndex));
  const TfcxCommonUV LEntry = LHolder.GetEntry(RecNo, AFieldIndex);
  if (LValues == nullptr || LEntry == fcxNoUV) return rtl::Variant::Null();
  return LValues->ValueAsVariant(LEntry);
}
