/*
 * Holds one part value per master position, the ascending list of distinct values, and a table
 * from value to position in that list. A bulk build calls AddPathValue for the master positions,
 * which marks values in a bit set, and then CreatePathUVsArray, which turns the bits into the
 * list. Later single values go through InsertPathValue, while a stream goes through ReadBlock,
 * which checks, and LoadBlock, which stores. Null is 0 for date parts and -1 for time parts, so it
 * sorts first in both.
 */
#include "cube_store/dictionary/fcxStdPathDTP.h"

#include <algorithm>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxList.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxUVField.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "cube_store/format/fcxFormats.h"

namespace {

// Bytes of the bit set of each part's values, by TfcxDateType and TfcxTimeType.
constexpr uint16_t CDateBuckets[9] = {1, 512, 2, 4, 1, 1, 26, 46, 1};
// One bit stands for one value, so 8 bytes cover 0 to 63 and 125 bytes cover 0 to 999.
constexpr uint16_t CTimeBuckets[5] = {1, 4, 8, 8, 125};

[[noreturn]] void RaiseCorruptParts(const std::string& AWhat) {
  fcxRaiseError(0, {"Corrupted part values: " + AWhat});
}

}  // namespace

// Time parts need -1 as null because 0 is a real hour or minute. Registering with the master lets
// this array follow when master entries move; the destructor unregisters, so the master must still
// be alive then.
TfcxCommonStdPathDTP::TfcxCommonStdPathDTP(TfcxBaseUniqueValues& AMaster, uint16_t AHashBucketSize,
                                           int ASize, bool ATime)
    : TfcxCommonDataTypeProcessor(AHashBucketSize),
      FMaster(AMaster),
      FSize(ASize),
      FTime(ATime),
      FPathValues(static_cast<int16_t>(ATime ? -1 : 0)),
      FHashTable(AHashBucketSize, 0) {
  RebuildIndexTable();
  FMaster.RegisterPerValueArray(*this);
}

TfcxCommonStdPathDTP::~TfcxCommonStdPathDTP() { FMaster.UnregisterPerValueArray(*this); }

const TfcxFormat& TfcxCommonStdPathDTP::DefaultDisplayFormat() const {
  // Until a part field is bound, the master field supplies the format, as it does for the null
  // caption.
  const IfcxUVField& LField = FField != nullptr ? *FField : FMaster.fcField();
  if (const TfcxFormat* LFormat = LField.DefaultFormat(fcdt_Word)) return *LFormat;
  return fcxGetDefaultSettings().Format().DefaultFormatByType(fcdt_Word);
}

std::string TfcxCommonStdPathDTP::NullCaption() const {
  return FField != nullptr ? FField->NullStr() : FMaster.NullCaption();
}

void TfcxCommonStdPathDTP::RebuildIndexTable() {
  // Slots are offset by the null value: for time, -1 uses slot 0 and 0 uses slot 1. The table must
  // be rebuilt after a change to FUValues, or lookups return stale positions.
  FIndexOfValue.assign(static_cast<size_t>(MaxPathValue() - NullPathValue() + 1), -1);
  for (size_t I = 0; I < FUValues.size(); ++I)
    FIndexOfValue[FUValues[I] - NullPathValue()] = static_cast<int32_t>(I);
}

int TfcxCommonStdPathDTP::GetValueAtIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= CountUV()) fcxListError("List index out of bounds (%d)", AIndex);
  return FUValues[AIndex];
}

int TfcxCommonStdPathDTP::GetValueAtBaseUVIndex(int ABaseIndex) const {
  const auto& LItems = FPathValues.Items();
  // A position outside the array reads as null instead of raising an error, unlike
  // GetValueAtIndex.
  if (ABaseIndex < 0 || static_cast<size_t>(ABaseIndex) >= LItems.size()) return NullPathValue();
  return LItems[ABaseIndex];
}

int TfcxCommonStdPathDTP::GetIndexAtBaseUVIndex(int ABaseIndex) const {
  const int LValue = GetValueAtBaseUVIndex(ABaseIndex);
  return Holds(LValue) ? FIndexOfValue[LValue - NullPathValue()] : -1;
}

bool TfcxCommonStdPathDTP::FindIndexAtValue(int AValue, int& APosition) const {
  if (Holds(AValue) && FIndexOfValue[AValue - NullPathValue()] >= 0) {
    APosition = FIndexOfValue[AValue - NullPathValue()];
    return true;
  }
  // For a missing value the position is where it would be inserted, which InsertPathValue uses.
  // This needs FUValues in ascending order.
  APosition = static_cast<int>(std::lower_bound(FUValues.begin(), FUValues.end(), AValue) -
                               FUValues.begin());
  return false;
}

// Absence is not reported: in {3, 7, 9}, asking for 5 gives 1, the place of 7, and asking for 10
// gives 3, one past the end. Use FindIndexAtValue or GetUVIndex where absence matters.
int TfcxCommonStdPathDTP::GetIndexAtValue(int AValue) const {
  int LPosition = 0;
  FindIndexAtValue(AValue, LPosition);
  return LPosition;
}

bool TfcxCommonStdPathDTP::GetIsNullAtIndex(int AIndex) const {
  return GetValueAtIndex(AIndex) == NullPathValue();
}

std::string TfcxCommonStdPathDTP::GetCaption(int AValue) const {
  if (AValue == NullPathValue()) return NullCaption();
  return FormatValue(AValue);
}

int TfcxCommonStdPathDTP::GetUVIndex(const rtl::Variant& AValue) const {
  // An empty variant looks up the null value, so for a date part it finds the same entry as the
  // integer 0.
  const int LValue = AValue.IsEmptyOrNull() ? NullPathValue() : AValue.AsInteger();
  int LPosition = 0;
  return FindIndexAtValue(LValue, LPosition) ? LPosition : -1;
}

rtl::Variant TfcxCommonStdPathDTP::AsVariant(int AValue) const {
  if (AValue == NullPathValue()) return rtl::Variant();
  return rtl::Variant(static_cast<int32_t>(AValue));
}

// A value the part cannot hold is taken as the null value.
void TfcxCommonStdPathDTP::AddPathValue(int AValue, int ABaseIndex) {
  if (!Holds(AValue)) AValue = NullPathValue();
  auto& LItems = FPathValues.Items();
  if (ABaseIndex < 0 || static_cast<size_t>(ABaseIndex) >= LItems.size())
    fcxListError("List index out of bounds (%d)", ABaseIndex);
  LItems[ABaseIndex] = static_cast<int16_t>(AValue);
  // The null of a time part has no bit in the set; the flag alone carries it to
  // CreatePathUVsArray.
  if (AValue < 0) {
    FHasNull = true;
    return;
  }
  // Value 13 sets bit 5 of byte 1, and CreatePathUVsArray recovers it as 1 * 8 + 5. Repeated
  // values set the same bit, which removes duplicates.
  FHashTable[AValue >> 3] |= static_cast<uint8_t>(1u << (AValue & 7));
  // The null of a date part does have a bit, so it enters the list with the others.
  if (AValue == 0 && !FTime) FHasNull = true;
}

// Call it after the last AddPathValue of a build; until then the list and index table are still
// the former ones. Walking bytes and bits upwards, with -1 put first, gives the ascending order
// that the searches need without sorting.
void TfcxCommonStdPathDTP::CreatePathUVsArray() {
  FUValues.clear();
  if (FTime && FHasNull) FUValues.push_back(-1);
  for (size_t B = 0; B < FHashTable.size(); ++B) {
    if (FHashTable[B] == 0) continue;
    for (int K = 0; K < 8; ++K)
      if (FHashTable[B] & (1u << K)) FUValues.push_back(static_cast<int32_t>(B * 8 + K));
  }
  // Emptied so that the next build does not bring back values from this one.
  std::fill(FHashTable.begin(), FHashTable.end(), 0);
  RebuildIndexTable();
}

// The master must already have made room at ABaseIndex, since this overwrites that slot. Returns
// the list position of a new distinct value, or -1 if the value was already listed. Inserting 5
// into {3, 7, 9} returns 1 and moves 7 to position 2.
int TfcxCommonStdPathDTP::InsertPathValue(int AValue, int ABaseIndex) {
  if (!Holds(AValue)) AValue = NullPathValue();
  auto& LItems = FPathValues.Items();
  if (ABaseIndex < 0 || static_cast<size_t>(ABaseIndex) >= LItems.size())
    fcxListError("List index out of bounds (%d)", ABaseIndex);
  LItems[ABaseIndex] = static_cast<int16_t>(AValue);
  int LPosition = 0;
  if (FindIndexAtValue(AValue, LPosition)) return -1;
  FUValues.insert(FUValues.begin() + LPosition, AValue);
  if (AValue == NullPathValue()) FHasNull = true;
  RebuildIndexTable();
  // Called once the list and table are consistent, so the listener can query the new positions.
  if (OnInsertedValue) OnInsertedValue(LPosition);
  return LPosition;
}

void TfcxCommonStdPathDTP::ClearValues() {
  FPathValues.Reset();
  FUValues.clear();
  FHasNull = false;
  std::fill(FHashTable.begin(), FHashTable.end(), 0);
  RebuildIndexTable();
}

void TfcxCommonStdPathDTP::WriteValue(rtl::TStream& AStream, int AValue) const {
  if (FSize == 1)
    AStream.WriteValue<uint8_t>(static_cast<uint8_t>(AValue));
  else
    AStream.WriteValue<uint16_t>(static_cast<uint16_t>(AValue));
}

int TfcxCommonStdPathDTP::ReadValue(rtl::TStream& AStream) const {
  if (FSize == 1) {
    const uint8_t LByte = AStream.ReadValue<uint8_t>();
    // The null of a time part is written as byte 255 and needs sign extension to come back as -1;
    // date bytes stay unsigned, so 200 remains 200.
    return FTime ? static_cast<int8_t>(LByte) : LByte;
  }
  const uint16_t LWord = AStream.ReadValue<uint16_t>();
  return FTime ? static_cast<int16_t>(LWord) : LWord;
}

void TfcxCommonStdPathDTP::SaveToStream(rtl::TStream& AStream) const {
  AStream.WriteValue<int32_t>(CountUV());
  // An empty part is just its count. Otherwise the distinct values and one value per master entry
  // follow: 12 one-byte values over 365 entries take 4 + 12 + 365 = 381 bytes.
  if (FUValues.empty()) return;
  for (const int32_t LValue : FUValues) WriteValue(AStream, LValue);
  const int LMasterCount = FMaster.Count();
  for (int P = 0; P < LMasterCount; ++P) WriteValue(AStream, GetValueAtBaseUVIndex(P));
}

// Changes nothing in the processor, so a caller can drop a bad block. AMasterCount must equal the
// master count at the time of saving, because the stream does not store it here.
TfcxPathBlock TfcxCommonStdPathDTP::ReadBlock(rtl::TStream& AStream, int AMasterCount) const {
  TfcxPathBlock LBlock;
  const int32_t LCount = AStream.ReadValue<int32_t>();
  if (LCount <= 0) return LBlock;
  // Checked before reserving, so a corrupt count cannot cause a huge allocation.
  if (LCount > MaxPathValue() - NullPathValue() + 1 || LCount > AStream.Remaining() / FSize)
    RaiseCorruptParts("count " + std::to_string(LCount));
  LBlock.Values.reserve(static_cast<size_t>(LCount));
  for (int32_t I = 0; I < LCount; ++I) {
    const int LValue = ReadValue(AStream);
    // Strictly ascending order is required by the binary searches and by LoadBlock, which looks
    // for null only at the front.
    if (!Holds(LValue) || (I > 0 && LValue <= LBlock.Values.back()))
      RaiseCorruptParts("value " + std::to_string(LValue));
    LBlock.Values.push_back(LValue);
  }
  if (AMasterCount <= 0) return LBlock;
  if (AMasterCount > AStream.Remaining() / FSize)
    RaiseCorruptParts("values for " + std::to_string(AMasterCount) + " master values");
  LBlock.PathValues.reserve(static_cast<size_t>(AMasterCount));
  for (int P = 0; P < AMasterCount; ++P) {
    const int LValue = ReadValue(AStream);
    // A value missing from the distinct list would have no position, and GetIndexAtBaseUVIndex
    // would return -1 for it.
    if (!std::binary_search(LBlock.Values.begin(), LBlock.Values.end(), LValue))
      RaiseCorruptParts("value " + std::to_string(LValue) + " of master position " + std::to_string(P));
    LBlock.PathValues.push_back(LValue);
  }
  return LBlock;
}

// Expects a block that ReadBlock has checked, since values index the table directly without a
// range test. OnInsertedValue is not called, so the owner has to renew its groups itself.
void TfcxCommonStdPathDTP::LoadBlock(const TfcxPathBlock& ABlock) {
  ClearValues();
  FUValues = ABlock.Values;
  FHasNull = !FUValues.empty() && FUValues.front() == NullPathValue();
  auto& LItems = FPathValues.Items();
  if (LItems.size() < ABlock.PathValues.size()) FPathValues.SetCapacity(static_cast<int>(ABlock.PathValues.size()));
  for (size_t P = 0; P < ABlock.PathValues.size(); ++P)
    FPathValues.Items()[P] = static_cast<int16_t>(ABlock.PathValues[P]);
  RebuildIndexTable();
}

// ---- date and time parts ----

TfcxCommonDatePathDTP::TfcxCommonDatePathDTP(TfcxBaseUniqueValues& AMaster, TfcxDateType ADateType,
                                             int ASize, std::function<bool()> AISODayOfWeek)
    : TfcxCommonStdPathDTP(AMaster, CDateBuckets[ADateType], ASize, false),
      FDateType(ADateType),
      FISODayOfWeek(std::move(AISODayOfWeek)) {}

std::string TfcxCommonDatePathDTP::FormatValue(int AValue) const {
  // The weekday setting is asked for at each call, so a change shows in the next caption; without
  // a function, ISO numbering applies.
  return DisplayFormat().FormatDatePath(AValue, FDateType, FISODayOfWeek ? FISODayOfWeek() : true);
}

TfcxCommonTimePathDTP::TfcxCommonTimePathDTP(TfcxBaseUniqueValues& AMaster, TfcxTimeType ATimeType,
                                             int ASize)
    : TfcxCommonStdPathDTP(AMaster, CTimeBuckets[ATimeType], ASize, true), FTimeType(ATimeType) {}

std::string TfcxCommonTimePathDTP::FormatValue(int AValue) const {
  return DisplayFormat().FormatTimePath(AValue, FTimeType);
}

std::unique_ptr<TfcxCommonDatePathDTP> fcxCreateDatePathDTP(TfcxBaseUniqueValues& AMaster,
                                                            TfcxDateType ADateType,
                                                            std::function<bool()> AISODayOfWeek) {
  // Years and days of the year, up to 366, do not fit in a byte.
  if (ADateType == odt_Year || ADateType == odt_DayOfYear)
    return std::make_unique<TfcxDatePathWordDTP>(AMaster, ADateType, std::move(AISODayOfWeek));
  return std::make_unique<TfcxDatePathByteDTP>(AMaster, ADateType, std::move(AISODayOfWeek));
}

std::unique_ptr<TfcxCommonTimePathDTP> fcxCreateTimePathDTP(TfcxBaseUniqueValues& AMaster,
                                                            TfcxTimeType ATimeType) {
  // Milliseconds reach 999, beyond the 127 of the signed byte that time parts need for their -1.
  if (ATimeType == ott_Millisecond)
    return std::make_unique<TfcxTimePathSmallintDTP>(AMaster, ATimeType);
  return std::make_unique<TfcxTimePathShortintDTP>(AMaster, ATimeType);
}
