// Data type processors: how the values of one TfcxDataType are held, made from variants and from
// stream bytes, hashed, ordered, shown and written. Each dictionary owns one processor, which also
// holds that dictionary's entries: per entry its Index (the dictionary position, kept by the
// dictionary) and its value, inline in one typed column per processor (texts in an arena).
// A processor class (TfcxDataTypeProcessorClass) gathers the operations that need no instance.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "cube_store/format/fcxNullCaption.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"

class TfcxBaseUniqueValues;
class TfcxDataTypeProcessor;
class TfcxFormat;
class TfcxUVHash;

// The class operations of one processor class, and its constructor.
struct TfcxDataTypeProcessorClass {
  TfcxDataType DataType;
  // ToPointer: true with ARaw holding the value of AValue, or false (ARaw without value) for an
  // empty or null variant and for one that does not convert. Date and Time raise the conversion
  // error instead, also for empty and null; TimeStamp raises on a variant that does not convert.
  bool (*ToPointer)(const rtl::Variant& AValue, TfcxRawValue& ARaw);
  // Null for a raw value without value.
  rtl::Variant (*PointerAsVariant)(const TfcxRawValue& ARaw);
  // Repairs a raw value delivered in a dataset's native form (DateTime only; others: nothing).
  void (*CorrectBuffer)(TfcxRawValue& ARaw);
  std::unique_ptr<TfcxDataTypeProcessor> (*Create)(TfcxBaseUniqueValues* AOwner);
};

// The processor class of a data type (fcdt_String: TfcxUTF8StringDTP).
const TfcxDataTypeProcessorClass& fcxDataTypeProcessorClass(TfcxDataType ADataType);
// The platform variant type code of a data type: varError for fcdt_Error and fcdt_NotImplemented,
// varDate for fcdt_TimeStamp, otherwise the type of the values AsVariant gives.
uint16_t fcxVarTypeOfDataType(TfcxDataType ADataType);

// The base of every processor, also of the date and time part processors.
class TfcxCommonDataTypeProcessor {
 public:
  TfcxCommonDataTypeProcessor(const TfcxCommonDataTypeProcessor&) = delete;
  TfcxCommonDataTypeProcessor& operator=(const TfcxCommonDataTypeProcessor&) = delete;
  virtual ~TfcxCommonDataTypeProcessor();

  // The bytes of one entry in the classic layout (a 32-bit Index and the value).
  virtual int UValueSize() const = 0;
  uint16_t HashBucketSize() const { return FHashBucketSize; }

  // The own format when there is one, else DefaultDisplayFormat.
  const TfcxFormat& DisplayFormat() const;
  // Nothing when AValue equals the current format; a value equal to the default drops the own
  // format; any other value becomes (a copy in) the own format.
  void SetDisplayFormat(const TfcxFormat& AValue);
  virtual const TfcxFormat& DefaultDisplayFormat() const = 0;
  bool HasDisplayFormat() const { return FDisplayFormat != nullptr; }

 protected:
  explicit TfcxCommonDataTypeProcessor(uint16_t AHashBucketSize);

 private:
  uint16_t FHashBucketSize;
  std::unique_ptr<TfcxFormat> FDisplayFormat;
};

// The base of the per-type processors. Entry arguments must be entries of this processor
// (below EntryCount); they are not checked.
class TfcxDataTypeProcessor : public TfcxCommonDataTypeProcessor, public IfcxNullCaption {
 public:
  // The owning dictionary, or nullptr (a processor on its own: case-sensitive, no null entry,
  // empty null caption).
  TfcxBaseUniqueValues* Owner() const { return FOwner; }
  virtual TfcxDataType DataType() const = 0;
  virtual const TfcxDataTypeProcessorClass& ProcessorClass() const = 0;
  // The owning field's default format for DataType, else the process-wide default settings'.
  const TfcxFormat& DefaultDisplayFormat() const override;
  // The owner's null caption (the field's NullStr).
  TfcxString NullCaption() const override;
  // True when the owner compares texts ignoring case.
  bool IgnoreCase() const;

  // Entries made so far (ids 0 .. EntryCount - 1).
  int EntryCount() const { return static_cast<int>(FIndex.size()); }
  int32_t GetIndex(TfcxCommonUV AEntry) const { return FIndex[AEntry]; }
  // GetIndex of every entry, for loops that read them in bulk (nullptr without entries).
  const int32_t* Indexes() const { return FIndex.empty() ? nullptr : FIndex.data(); }
  void SetIndex(TfcxCommonUV AEntry, int32_t AValue) { FIndex[AEntry] = AValue; }
  // AEntry is the owner's null entry.
  bool IsNull(TfcxCommonUV AEntry) const;
  // The value formatted with DisplayFormat; the null entry gives NullCaption.
  virtual std::string GetCaption(TfcxCommonUV AEntry) const;
  // Null for the null entry.
  rtl::Variant AsVariant(TfcxCommonUV AEntry) const;
  bool ToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) const {
    return ProcessorClass().ToPointer(AValue, ARaw);
  }
  rtl::Variant PointerAsVariant(const TfcxRawValue& ARaw) const {
    return ProcessorClass().PointerAsVariant(ARaw);
  }
  void CorrectBuffer(TfcxRawValue& ARaw) const { ProcessorClass().CorrectBuffer(ARaw); }

  // Writes the value bytes of AEntry (the zero value for the null entry).
  virtual void SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const = 0;
  // A new entry holding the value read. Raises what the stream raises, and rtl::EConvertError for
  // bytes that are no value of the type; nothing is made then.
  TfcxCommonUV LoadFromStream(rtl::TStream& AStream);
  // Reads the value bytes into ARaw (a text count of 0 gives the empty text); raises as above.
  virtual void LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const = 0;
  // A new entry with the zero value; reads nothing.
  TfcxCommonUV LoadFromOldStream(rtl::TStream& AStream);
  // Overwrites the value of AEntry; an empty, null or unconvertible variant gives the zero value.
  virtual void SetVariantValue(TfcxCommonUV AEntry, const rtl::Variant& AValue) = 0;
  // -1, 0 or 1: the first value against the second.
  virtual int Compare(TfcxCommonUV AEntry1, TfcxCommonUV AEntry2) const = 0;
  // -1, 0 or 1: the entry's value against ARaw's (the zero value when ARaw holds none).
  virtual int CompareForInsert(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) const = 0;
  // Releases what the value holds beyond its column; the entry keeps its id and the zero value.
  virtual void FreeUValue(TfcxCommonUV AEntry) = 0;
  // A new entry with Index 0 holding ARaw's value, or the zero value when ARaw holds none.
  TfcxCommonUV NewUValue(const TfcxRawValue& ARaw);
  // ACount new entries with Index 0, their values all zero bytes until SetRawValue sets them;
  // returns the first (the others follow it). Raises std::length_error, making none, when the
  // ids would run out.
  TfcxCommonUV NewUValues(size_t ACount);
  // Overwrites the value of AEntry with ARaw's (the zero value when ARaw holds none). Fixed-size
  // values of different entries may be set side by side.
  virtual void SetRawValue(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) = 0;
  // The bucket of ARaw's value, 0 .. HashBucketSize - 1; equal values share a bucket.
  virtual int Hash(const TfcxRawValue& ARaw) const = 0;

  // ARaw receives the value of AEntry (Assigned, also for the null entry's zero value).
  virtual void GetRawValue(TfcxCommonUV AEntry, TfcxRawValue& ARaw) const = 0;
  // The fewest stream bytes one value takes.
  virtual int MinStreamValueSize() const = 0;
  // Sorts AEntries ascending by Compare; equal values end up side by side.
  virtual void SortEntries(std::span<TfcxCommonUV> AEntries) const = 0;
  // A new, empty load-time index over the entries of this processor.
  virtual std::unique_ptr<TfcxUVHash> CreateHash() const = 0;
  // Drops the entries from ACount on (undoing a failed read); requires ACount <= EntryCount.
  void TruncateEntries(int ACount);
  // The columns keep room for the entries made so far only.
  void ShrinkToFit();
  // The columns make room for ACount entries in all (a hint for a load that knows about how many
  // come), and back the room of entries AFrom .. ATo - 1 with memory now (PrefaultEntries).
  void ReserveEntries(size_t ACount);
  void PrefaultEntries(size_t AFrom, size_t ATo);
  // Bytes held by the entries' columns (Index and values, texts included).
  size_t AllocatedBytes() const { return FIndex.capacity() * sizeof(int32_t) + ValuesBytes(); }

 protected:
  TfcxDataTypeProcessor(TfcxBaseUniqueValues* AOwner, uint16_t AHashBucketSize);

  // Appends the column value of a new entry (the zero value when ARaw holds none).
  virtual void AppendValue(const TfcxRawValue& ARaw) = 0;
  // Cuts the columns to ACount values, or grows them with values of zero bytes.
  virtual void ResizeValues(size_t ACount) = 0;
  // Frees the room of the columns beyond their values.
  virtual void ShrinkValues() = 0;
  // ReserveEntries and PrefaultEntries for the value columns; nothing by default.
  virtual void ReserveValues(size_t) {}
  virtual void PrefaultValues(size_t, size_t) {}
  // Bytes held by the value columns.
  virtual size_t ValuesBytes() const = 0;
  // The value of a non-null entry.
  virtual rtl::Variant ValueAsVariant(TfcxCommonUV AEntry) const = 0;

 private:
  TfcxBaseUniqueValues* FOwner;
  TfcxLargeArray<int32_t> FIndex;
};

// Helpers for the processor classes: ToPointer with the guards (empty, null and unconvertible
// variants give no value) around AConvert, which may raise.
template <void (*AConvert)(const rtl::Variant&, TfcxRawValue&)>
bool fcxGuardedToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = false;
  if (AValue.IsEmptyOrNull()) return false;
  try {
    AConvert(AValue, ARaw);
  } catch (const rtl::Exception&) {
    return false;
  }
  ARaw.Assigned = true;
  return true;
}

template <class T>
std::unique_ptr<TfcxDataTypeProcessor> fcxCreateProcessor(TfcxBaseUniqueValues* AOwner) {
  return std::make_unique<T>(AOwner);
}

// The bucket rules shared by several types: the value as unsigned modulo the bucket count; and
// the signed remainder (truncating), made positive.
inline int fcxUnsignedBucket(uint64_t AValue, uint16_t ABuckets) {
  return static_cast<int>(AValue % ABuckets);
}
inline int fcxSignedBucket(int64_t AValue, uint16_t ABuckets) {
  const int64_t LRem = AValue % static_cast<int64_t>(ABuckets);
  return static_cast<int>(LRem < 0 ? -LRem : LRem);
}
