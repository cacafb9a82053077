/*
 * Maps each data type to its processor class and variant type, and implements the part of a
 * processor that does not depend on the type: formats, the null entry and the making of entries.
 * An entry's id is its place in FIndex, and the value columns of the derived class run parallel to
 * it. Whatever adds or cuts entries here must therefore change both, the columns through the
 * virtual hooks. The owner is optional and supplies the field's format, the null entry and the
 * null caption.
 */
#include "cube_store/dictionary/fcxDataTypeProcessor.h"

#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxFixedSizeDTP.h"
#include "cube_store/dictionary/fcxTextDTP.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "cube_store/format/fcxFormats.h"

namespace {

constexpr uint16_t CVarError = 0x000A;

}  // namespace

const TfcxDataTypeProcessorClass& fcxDataTypeProcessorClass(TfcxDataType ADataType) {
  switch (ADataType) {
    case fcdt_Error:
    case fcdt_NotImplemented: return TfcxNotImplementedDTP::Class();
    case fcdt_Integer: return TfcxIntegerDTP::Class();
    case fcdt_Byte: return TfcxByteDTP::Class();
    case fcdt_Word: return TfcxWordDTP::Class();
    case fcdt_DateTime: return TfcxDateTimeDTP::Class();
    case fcdt_Date: return TfcxDateDTP::Class();
    case fcdt_Time: return TfcxTimeDTP::Class();
    case fcdt_SmallInteger: return TfcxSmallIntDTP::Class();
    case fcdt_LargeInteger: return TfcxLargeIntDTP::Class();
    case fcdt_Double: return TfcxDoubleDTP::Class();
    case fcdt_BCD: return TfcxBCDDTP::Class();
    case fcdt_String: return TfcxUTF8StringDTP::Class();
    case fcdt_WideString: return TfcxWideStringDTP::Class();
    case fcdt_Boolean: return TfcxBooleanDTP::Class();
    case fcdt_Currency: return TfcxCurrencyDTP::Class();
    case fcdt_TimeStamp: return TfcxTimeStampDTP::Class();
    case fcdt_Single: return TfcxSingleDTP::Class();
    case fcdt_ShortInteger: return TfcxShortIntegerDTP::Class();
  }
  // Reached only by a value that has no case above.
  return TfcxNotImplementedDTP::Class();
}

uint16_t fcxVarTypeOfDataType(TfcxDataType ADataType) {
  switch (ADataType) {
    case fcdt_Error:
    case fcdt_NotImplemented: return CVarError;
    case fcdt_Integer: return rtl::varInteger;
    case fcdt_Byte: return rtl::varByte;
    case fcdt_Word: return rtl::varWord;
    case fcdt_DateTime:
    case fcdt_Date:
    case fcdt_Time:
    case fcdt_TimeStamp: return rtl::varDate;
    case fcdt_SmallInteger: return rtl::varSmallint;
    case fcdt_LargeInteger: return rtl::varInt64;
    // BCD and currency report double because AsVariant hands them out as doubles; the code
    // describes the variant, not the stored form.
    case fcdt_Double:
    case fcdt_BCD:
    case fcdt_Currency: return rtl::varDouble;
    case fcdt_String: return rtl::varString;
    case fcdt_WideString: return rtl::varOleStr;
    case fcdt_Boolean: return rtl::varBoolean;
    case fcdt_Single: return rtl::varSingle;
    case fcdt_ShortInteger: return rtl::varShortInt;
  }
  return CVarError;
}

// ---- TfcxCommonDataTypeProcessor ----

TfcxCommonDataTypeProcessor::TfcxCommonDataTypeProcessor(uint16_t AHashBucketSize)
    : FHashBucketSize(AHashBucketSize) {}

// Defined here because the header only declares TfcxFormat, and destroying the unique_ptr needs
// the complete type.
TfcxCommonDataTypeProcessor::~TfcxCommonDataTypeProcessor() = default;

const TfcxFormat& TfcxCommonDataTypeProcessor::DisplayFormat() const {
  // Without an own format the default is looked up on each call, so a later change of the default
  // shows at once.
  return FDisplayFormat ? *FDisplayFormat : DefaultDisplayFormat();
}

void TfcxCommonDataTypeProcessor::SetDisplayFormat(const TfcxFormat& AValue) {
  if (DisplayFormat().IsEqual(&AValue)) return;
  // Dropping the own format, rather than copying the default into it, lets the processor follow
  // the default again. Without an own format the current one is the default, so an equal value has
  // already returned above.
  if (FDisplayFormat && DefaultDisplayFormat().IsEqual(&AValue)) {
    FDisplayFormat.reset();
    return;
  }
  if (!FDisplayFormat) FDisplayFormat = std::make_unique<TfcxFormat>();
  FDisplayFormat->Assign(AValue);
}

// ---- TfcxDataTypeProcessor ----

TfcxDataTypeProcessor::TfcxDataTypeProcessor(TfcxBaseUniqueValues* AOwner,
                                             uint16_t AHashBucketSize)
    : TfcxCommonDataTypeProcessor(AHashBucketSize), FOwner(AOwner) {}

const TfcxFormat& TfcxDataTypeProcessor::DefaultDisplayFormat() const {
  if (FOwner != nullptr)
    if (const TfcxFormat* LFormat = FOwner->fcField().DefaultFormat(DataType())) return *LFormat;
  return fcxGetDefaultSettings().Format().DefaultFormatByType(DataType());
}

TfcxString TfcxDataTypeProcessor::NullCaption() const {
  return FOwner != nullptr ? FOwner->NullCaption() : TfcxString();
}

bool TfcxDataTypeProcessor::IgnoreCase() const { return FOwner != nullptr && FOwner->IgnoreCase(); }

bool TfcxDataTypeProcessor::IsNull(TfcxCommonUV AEntry) const {
  // Compares entry ids, not values: an ordinary entry holding zero is not null, although the null
  // entry's column holds the zero value too.
  return FOwner != nullptr && FOwner->HasNull() && FOwner->NullValue() == AEntry;
}

std::string TfcxDataTypeProcessor::GetCaption(TfcxCommonUV AEntry) const {
  // The null entry arrives as a Null variant; passing this gives the format access to NullCaption
  // for it.
  return DisplayFormat().FormatData(AsVariant(AEntry), this);
}

rtl::Variant TfcxDataTypeProcessor::AsVariant(TfcxCommonUV AEntry) const {
  return IsNull(AEntry) ? rtl::Variant::Null() : ValueAsVariant(AEntry);
}

TfcxCommonUV TfcxDataTypeProcessor::LoadFromStream(rtl::TStream& AStream) {
  TfcxRawValue LRaw;
  // Reading comes before NewUValue, so a read that raises leaves no entry behind.
  LoadValueFromStream(AStream, LRaw);
  return NewUValue(LRaw);
}

TfcxCommonUV TfcxDataTypeProcessor::LoadFromOldStream(rtl::TStream&) {
  return NewUValue(TfcxRawValue());
}

TfcxCommonUV TfcxDataTypeProcessor::NewUValue(const TfcxRawValue& ARaw) {
  // fcxNoUV is kept out of the ids, so the last one that can be given is fcxNoUV - 1.
  if (FIndex.size() >= fcxNoUV) throw std::length_error("Too many unique values");
  // The value goes first: if AppendValue throws, FIndex and with it EntryCount stay as they were.
  AppendValue(ARaw);
  FIndex.push_back(0);
  return static_cast<TfcxCommonUV>(FIndex.size() - 1);
}

TfcxCommonUV TfcxDataTypeProcessor::NewUValues(size_t ACount) {
  const size_t LFirst = FIndex.size();
  // Written as a subtraction because LFirst + ACount could wrap: 5 plus the largest size_t gives 4
  // and would pass. LFirst stays within fcxNoUV, so the difference cannot wrap.
  if (ACount > fcxNoUV - LFirst) throw std::length_error("Too many unique values");
  FIndex.resize(LFirst + ACount);
  ResizeValues(LFirst + ACount);
  return static_cast<TfcxCommonUV>(LFirst);
}

void TfcxDataTypeProcessor::ShrinkToFit() {
  FIndex.shrink_to_fit();
  ShrinkValues();
}

void TfcxDataTypeProcessor::ReserveEntries(size_t ACount) {
  FIndex.reserve(ACount);
  // This hook does nothing by default, so a processor that does not override it gains room for its
  // Index column only.
  ReserveValues(ACount);
}

void TfcxDataTypeProcessor::PrefaultEntries(size_t AFrom, size_t ATo) {
  FIndex.Prefault(AFrom, ATo);
  PrefaultValues(AFrom, ATo);
}

void TfcxDataTypeProcessor::TruncateEntries(int ACount) {
  // A larger count would make resize add entries instead of cutting them, so it is ignored, as is
  // a negative one.
  if (ACount < 0 || ACount > EntryCount()) return;
  FIndex.resize(static_cast<size_t>(ACount));
  // Cut ids are given out again: after a cut to 10, entries 0 to 9 remain and the next new entry
  // is 10. No Index or dictionary position may still refer to a dropped id.
  ResizeValues(static_cast<size_t>(ACount));
}
