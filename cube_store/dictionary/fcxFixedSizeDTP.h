// The processors of the data types whose values have a fixed size: numbers, dates and times,
// Boolean, BCD and SQL time stamps, plus TfcxNotImplementedDTP for types without values. Values
// live in one column per processor (TfcxFixedDTP), indexed by entry id.
// Stream bytes of one value, little-endian: Integer, Date, Time, Single 4; Byte, ShortInteger,
// Boolean 1; Word, SmallInteger 2; DateTime, LargeInteger, Double, Currency 8 (Currency as a
// float); BCD 34; TimeStamp 16; NotImplemented nothing.
// Equality decides hashing: +0.0 and -0.0 are one value, every NaN is one value that sorts after
// all numbers, a Boolean is its truth (held as 0 or 1), BCDs are equal by numeric value.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/dictionary/fcxDataTypeProcessor.h"

// Value rules of one column type: conversion from and to raw values, order, a hash key that is
// equal for equal values, the bucket of the classic hash, and the stream bytes. BatchKind is the
// value batch kind the values come in (fcxNoBatch: none, FromBatch is then not defined); KeyIsTag
// says that Key is the value itself in 32 bits, so that equal keys mean equal values.
inline constexpr int fcxNoBatch = -1;
#define FCX_FIXED_OPS(AName, AType, AStreamSize, ABatchKind, AKeyIsTag)  \
  struct AName {                                                         \
    using TValue = AType;                                                \
    static constexpr int StreamSize = AStreamSize;                       \
    static constexpr int BatchKind = ABatchKind;                         \
    static constexpr bool KeyIsTag = AKeyIsTag;                          \
    static TValue Zero();                                                \
    static TValue FromRaw(const TfcxRawValue& ARaw);                     \
    static TValue FromBatch(const TfcxValueBatch& ABatch, int AIndex);   \
    static void ToRaw(const TValue& AValue, TfcxRawValue& ARaw);         \
    static int Compare(const TValue& A, const TValue& B);                \
    static uint64_t Key(const TValue& AValue);                           \
    static int Bucket(const TValue& AValue, uint16_t ABuckets);          \
    static void Write(rtl::TStream& AStream, const TValue& AValue);      \
    static TValue Read(rtl::TStream& AStream);                           \
  }

FCX_FIXED_OPS(TfcxInt32Ops, int32_t, 4, TfcxValueBatch::vbInt, true);
FCX_FIXED_OPS(TfcxUInt8Ops, uint8_t, 1, TfcxValueBatch::vbInt, true);
FCX_FIXED_OPS(TfcxUInt16Ops, uint16_t, 2, TfcxValueBatch::vbInt, true);
FCX_FIXED_OPS(TfcxInt8Ops, int8_t, 1, TfcxValueBatch::vbInt, true);
FCX_FIXED_OPS(TfcxInt16Ops, int16_t, 2, TfcxValueBatch::vbInt, true);
FCX_FIXED_OPS(TfcxInt64Ops, int64_t, 8, TfcxValueBatch::vbInt, false);
FCX_FIXED_OPS(TfcxBoolOps, uint8_t, 1, TfcxValueBatch::vbInt, true);
FCX_FIXED_OPS(TfcxDoubleOps, double, 8, TfcxValueBatch::vbFloat, false);
FCX_FIXED_OPS(TfcxSingleOps, float, 4, TfcxValueBatch::vbFloat, true);
FCX_FIXED_OPS(TfcxBcdOps, rtl::TBcd, 34, fcxNoBatch, false);
FCX_FIXED_OPS(TfcxTimeStampOps, rtl::TSQLTimeStamp, 16, fcxNoBatch, false);
#undef FCX_FIXED_OPS

// A processor whose values are held in one column of TOps::TValue.
template <class TOps>
class TfcxFixedDTP : public TfcxDataTypeProcessor {
 public:
  using TValue = typename TOps::TValue;

  // The column value of AEntry.
  const TValue& Value(TfcxCommonUV AEntry) const { return FValues[AEntry]; }

  void SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const override;
  void LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const override;
  void SetVariantValue(TfcxCommonUV AEntry, const rtl::Variant& AValue) override;
  int Compare(TfcxCommonUV AEntry1, TfcxCommonUV AEntry2) const override;
  int CompareForInsert(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) const override;
  void FreeUValue(TfcxCommonUV AEntry) override;
  void SetRawValue(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) override {
    FValues[AEntry] = ARaw.Assigned ? TOps::FromRaw(ARaw) : TOps::Zero();
  }
  int Hash(const TfcxRawValue& ARaw) const override;
  void GetRawValue(TfcxCommonUV AEntry, TfcxRawValue& ARaw) const override;
  int MinStreamValueSize() const override { return TOps::StreamSize; }
  void SortEntries(std::span<TfcxCommonUV> AEntries) const override;
  std::unique_ptr<TfcxUVHash> CreateHash() const override;

 protected:
  TfcxFixedDTP(TfcxBaseUniqueValues* AOwner, uint16_t AHashBucketSize)
      : TfcxDataTypeProcessor(AOwner, AHashBucketSize) {}

  // The conversion SetVariantValue uses: that of ToPointer, with its guards.
  virtual bool TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const {
    return ToPointer(AValue, ARaw);
  }
  void AppendValue(const TfcxRawValue& ARaw) override;
  void ResizeValues(size_t ACount) override { FValues.resize(ACount); }
  void ShrinkValues() override { FValues.shrink_to_fit(); }
  void ReserveValues(size_t ACount) override { FValues.reserve(ACount); }
  void PrefaultValues(size_t AFrom, size_t ATo) override { FValues.Prefault(AFrom, ATo); }
  size_t ValuesBytes() const override { return FValues.capacity() * sizeof(TValue); }
  rtl::Variant ValueAsVariant(TfcxCommonUV AEntry) const override;

 private:
  TfcxLargeArray<TValue> FValues;
};

extern template class TfcxFixedDTP<TfcxInt32Ops>;
extern template class TfcxFixedDTP<TfcxUInt8Ops>;
extern template class TfcxFixedDTP<TfcxUInt16Ops>;
extern template class TfcxFixedDTP<TfcxInt8Ops>;
extern template class TfcxFixedDTP<TfcxInt16Ops>;
extern template class TfcxFixedDTP<TfcxInt64Ops>;
extern template class TfcxFixedDTP<TfcxBoolOps>;
extern template class TfcxFixedDTP<TfcxDoubleOps>;
extern template class TfcxFixedDTP<TfcxSingleOps>;
extern template class TfcxFixedDTP<TfcxBcdOps>;
extern template class TfcxFixedDTP<TfcxTimeStampOps>;

// The members every concrete processor class declares.
#define FCX_PROCESSOR_CLASS(AClass)                                                         \
 public:                                                                                    \
  explicit AClass(TfcxBaseUniqueValues* AOwner);                                            \
  static const TfcxDataTypeProcessorClass& Class();                                         \
  const TfcxDataTypeProcessorClass& ProcessorClass() const override { return Class(); }     \
  TfcxDataType DataType() const override { return Class().DataType; }                       \
  int UValueSize() const override

// fcdt_Error and fcdt_NotImplemented (its DataType): no value (Variant Empty), every value equal (so at most one
// entry besides the null entry), hash 0, nothing in the stream, caption
// "NotImplementedUniqueValue".
class TfcxNotImplementedDTP : public TfcxDataTypeProcessor {
  FCX_PROCESSOR_CLASS(TfcxNotImplementedDTP);
  std::string GetCaption(TfcxCommonUV AEntry) const override;
  void SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const override;
  void LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const override;
  void SetVariantValue(TfcxCommonUV AEntry, const rtl::Variant& AValue) override;
  int Compare(TfcxCommonUV AEntry1, TfcxCommonUV AEntry2) const override;
  int CompareForInsert(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) const override;
  void FreeUValue(TfcxCommonUV AEntry) override;
  void SetRawValue(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) override;
  int Hash(const TfcxRawValue& ARaw) const override;
  void GetRawValue(TfcxCommonUV AEntry, TfcxRawValue& ARaw) const override;
  int MinStreamValueSize() const override { return 0; }
  void SortEntries(std::span<TfcxCommonUV> AEntries) const override;
  std::unique_ptr<TfcxUVHash> CreateHash() const override;

 protected:
  void AppendValue(const TfcxRawValue& ARaw) override;
  void ResizeValues(size_t ACount) override;
  void ShrinkValues() override {}
  size_t ValuesBytes() const override { return 0; }
  rtl::Variant ValueAsVariant(TfcxCommonUV AEntry) const override;
};

class TfcxIntegerDTP : public TfcxFixedDTP<TfcxInt32Ops> {
  FCX_PROCESSOR_CLASS(TfcxIntegerDTP);
};

// Day numbers (1 = 0001-01-01), shown as the date at time 0.
class TfcxDateDTP : public TfcxIntegerDTP {
  FCX_PROCESSOR_CLASS(TfcxDateDTP);

 protected:
  bool TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const override;
};

// Milliseconds since midnight, shown as the fraction of a day.
class TfcxTimeDTP : public TfcxIntegerDTP {
  FCX_PROCESSOR_CLASS(TfcxTimeDTP);

 protected:
  bool TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const override;
};

class TfcxByteDTP : public TfcxFixedDTP<TfcxUInt8Ops> {
  FCX_PROCESSOR_CLASS(TfcxByteDTP);
};

class TfcxWordDTP : public TfcxFixedDTP<TfcxUInt16Ops> {
  FCX_PROCESSOR_CLASS(TfcxWordDTP);
};

// Days since 1899-12-30 with the time as fraction.
class TfcxDateTimeDTP : public TfcxFixedDTP<TfcxDoubleOps> {
  FCX_PROCESSOR_CLASS(TfcxDateTimeDTP);
};

class TfcxShortIntegerDTP : public TfcxFixedDTP<TfcxInt8Ops> {
  FCX_PROCESSOR_CLASS(TfcxShortIntegerDTP);
};

class TfcxSmallIntDTP : public TfcxFixedDTP<TfcxInt16Ops> {
  FCX_PROCESSOR_CLASS(TfcxSmallIntDTP);
};

class TfcxLargeIntDTP : public TfcxFixedDTP<TfcxInt64Ops> {
  FCX_PROCESSOR_CLASS(TfcxLargeIntDTP);
};

class TfcxDoubleDTP : public TfcxFixedDTP<TfcxDoubleOps> {
  FCX_PROCESSOR_CLASS(TfcxDoubleDTP);
};

// Currency held as a 64-bit float, as Double.
class TfcxCurrencyDTP : public TfcxDoubleDTP {
  FCX_PROCESSOR_CLASS(TfcxCurrencyDTP);
};

// Shown as its float value. Stream bytes that are no valid BCD are refused.
class TfcxBCDDTP : public TfcxFixedDTP<TfcxBcdOps> {
  FCX_PROCESSOR_CLASS(TfcxBCDDTP);
};

class TfcxTimeStampDTP : public TfcxFixedDTP<TfcxTimeStampOps> {
  FCX_PROCESSOR_CLASS(TfcxTimeStampDTP);

 protected:
  bool TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const override;
};

class TfcxBooleanDTP : public TfcxFixedDTP<TfcxBoolOps> {
  FCX_PROCESSOR_CLASS(TfcxBooleanDTP);
};

class TfcxSingleDTP : public TfcxFixedDTP<TfcxSingleOps> {
  FCX_PROCESSOR_CLASS(TfcxSingleDTP);
};
