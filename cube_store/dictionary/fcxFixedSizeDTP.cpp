/*
 * Stores the distinct values of fixed-size column types and converts them between variants, raw
 * values and streams. A set of column rules (TOps) says how one type is read, compared, keyed and
 * written; TfcxFixedDTP applies the rules to FValues, an array indexed by entry id. A variant
 * becomes a TfcxRawValue through its class's converter, then the hash looks for an equal entry or
 * AppendValue stores a new one; ToRaw and a variant maker lead back. The hash keeps tags and entry
 * ids but not values, so it depends on the processor's array. Macros near the end tie rules,
 * converters and bucket counts into concrete classes.
 */
#include "cube_store/dictionary/fcxFixedSizeDTP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "cube_store/base/fcxRadixSort.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlExceptions.h"

namespace {

// Bucket counts handed to the base constructors through the class macros. 65521 and 251 are the
// largest primes below 65536 and 256.
constexpr uint16_t CBuckets = 65521;
constexpr uint16_t CSmallBuckets = 251;
constexpr uint16_t CByteBuckets = 256;

// Needs only operator< and does not subtract, so int64_t extremes cannot overflow. Two values of
// which neither is less give 0, and that includes a NaN against any number, so floats must go
// through CompareFloat.
template <class T>
int Sign(const T& A, const T& B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// Hashes the object's own bytes, so T must have identical bytes for equal values; TfcxBcdOps
// normalises first for that reason. The standard does not fix the result of std::hash, so the key
// may serve in memory but must not be written to a stream.
template <class T>
uint64_t BytesKey(const T& AValue) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(&AValue), sizeof(T)));
}

// Floats: NaN after every number and equal to any NaN; -0.0 equals +0.0.
template <class T>
int CompareFloat(T A, T B) {
  const bool LNanA = std::isnan(A), LNanB = std::isnan(B);
  // Must come before Sign, where both tests with < are false for a NaN and 5 would compare equal
  // to it. Here (NaN, 5) gives 1, (5, NaN) gives -1 and (NaN, NaN) gives 0.
  if (LNanA || LNanB) return LNanA == LNanB ? 0 : (LNanA ? 1 : -1);
  return Sign(A, B);
}

// The bit pattern that stands for the whole class of equal values.
uint64_t CanonicalBits(double AValue) {
  // NaNs can differ in sign and payload bits; one fixed pattern makes them share a key, as Compare
  // already calls them equal.
  if (std::isnan(AValue)) return 0x7FF8000000000000ULL;
  // This is true for -0.0 as well, whose own bits are 0x8000000000000000. Without the line the two
  // zeros would get different keys and a lookup of one would miss the other.
  if (AValue == 0) return 0;
  return std::bit_cast<uint64_t>(AValue);
}

// The same folding in 32 bits, so a float's key still fits a 32-bit tag without hashing.
uint32_t CanonicalBits(float AValue) {
  if (std::isnan(AValue)) return 0x7FC00000U;
  if (AValue == 0) return 0;
  return std::bit_cast<uint32_t>(AValue);
}

// A key whose unsigned order is Compare's order and that is equal for equal values.
template <class T>
uint64_t OrderKey(T AValue) {
  // Widening a float to double is exact, so it changes neither order nor equality. Integer types,
  // signed or not, are widened to int64_t, so 65535 of a uint16_t stays above 0.
  if constexpr (std::is_floating_point_v<T>)
    return fcxFloatOrderKey(static_cast<double>(AValue));
  else
    return fcxIntOrderKey(static_cast<int64_t>(AValue));
}

}  // namespace

// ---- column rules ----

int32_t TfcxInt32Ops::Zero() { return 0; }
// Keeps the low 32 bits of the raw integer: 4294967295 becomes -1. The range is not checked, and
// ARaw.Assigned is not looked at, so the caller decides what a null means.
int32_t TfcxInt32Ops::FromRaw(const TfcxRawValue& ARaw) { return static_cast<int32_t>(ARaw.Int); }
// Reads Ints without looking at the batch's kind. FindOrAddBatch tests the kind first and also
// calls this for null rows, whose slot must therefore be readable.
int32_t TfcxInt32Ops::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return static_cast<int32_t>(ABatch.Ints[AIndex]);
}
// Marks the raw value as assigned, so whatever comes out of the value array counts as a real
// value; a null entry has to be recognised before this call.
void TfcxInt32Ops::ToRaw(const int32_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxInt32Ops::Compare(const int32_t& A, const int32_t& B) { return Sign(A, B); }
// The cast through uint32_t stops sign extension: -1 gives 0xFFFFFFFF, not 64 one bits. The key so
// fits 32 bits and different values keep different keys.
uint64_t TfcxInt32Ops::Key(const int32_t& AValue) { return static_cast<uint32_t>(AValue); }
// A negative value is passed as its unsigned pattern, -1 as 4294967295, whereas the 8-bit and
// 16-bit signed types pass their sign on to fcxSignedBucket.
int TfcxInt32Ops::Bucket(const int32_t& AValue, uint16_t ABuckets) {
  return fcxUnsignedBucket(static_cast<uint32_t>(AValue), ABuckets);
}
// Write and Read form the stored format together; a change of width in one without the other would
// shift everything read after it.
void TfcxInt32Ops::Write(rtl::TStream& AStream, const int32_t& AValue) {
  fcxWriteInteger(AStream, AValue);
}
int32_t TfcxInt32Ops::Read(rtl::TStream& AStream) { return fcxReadInteger(AStream); }

uint8_t TfcxUInt8Ops::Zero() { return 0; }
// Keeps the low byte, so 256 becomes 0 and -1 becomes 255.
uint8_t TfcxUInt8Ops::FromRaw(const TfcxRawValue& ARaw) { return static_cast<uint8_t>(ARaw.Int); }
uint8_t TfcxUInt8Ops::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return static_cast<uint8_t>(ABatch.Ints[AIndex]);
}
void TfcxUInt8Ops::ToRaw(const uint8_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxUInt8Ops::Compare(const uint8_t& A, const uint8_t& B) { return Sign(A, B); }
uint64_t TfcxUInt8Ops::Key(const uint8_t& AValue) { return AValue; }
int TfcxUInt8Ops::Bucket(const uint8_t& AValue, uint16_t ABuckets) {
  return fcxUnsignedBucket(AValue, ABuckets);
}
void TfcxUInt8Ops::Write(rtl::TStream& AStream, const uint8_t& AValue) {
  fcxWriteByte(AStream, AValue);
}
uint8_t TfcxUInt8Ops::Read(rtl::TStream& AStream) { return fcxReadByte(AStream); }

uint16_t TfcxUInt16Ops::Zero() { return 0; }
uint16_t TfcxUInt16Ops::FromRaw(const TfcxRawValue& ARaw) {
  return static_cast<uint16_t>(ARaw.Int);
}
uint16_t TfcxUInt16Ops::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return static_cast<uint16_t>(ABatch.Ints[AIndex]);
}
void TfcxUInt16Ops::ToRaw(const uint16_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxUInt16Ops::Compare(const uint16_t& A, const uint16_t& B) { return Sign(A, B); }
uint64_t TfcxUInt16Ops::Key(const uint16_t& AValue) { return AValue; }
int TfcxUInt16Ops::Bucket(const uint16_t& AValue, uint16_t ABuckets) {
  return fcxUnsignedBucket(AValue, ABuckets);
}
void TfcxUInt16Ops::Write(rtl::TStream& AStream, const uint16_t& AValue) {
  fcxWriteWord(AStream, AValue);
}
uint16_t TfcxUInt16Ops::Read(rtl::TStream& AStream) { return fcxReadWord(AStream); }

int8_t TfcxInt8Ops::Zero() { return 0; }
int8_t TfcxInt8Ops::FromRaw(const TfcxRawValue& ARaw) { return static_cast<int8_t>(ARaw.Int); }
int8_t TfcxInt8Ops::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return static_cast<int8_t>(ABatch.Ints[AIndex]);
}
void TfcxInt8Ops::ToRaw(const int8_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxInt8Ops::Compare(const int8_t& A, const int8_t& B) { return Sign(A, B); }
// Goes through uint8_t so that -1 is key 255 and not a sign-extended 64-bit number.
uint64_t TfcxInt8Ops::Key(const int8_t& AValue) { return static_cast<uint8_t>(AValue); }
int TfcxInt8Ops::Bucket(const int8_t& AValue, uint16_t ABuckets) {
  return fcxSignedBucket(AValue, ABuckets);
}
// The byte holds the two's complement pattern: -1 is written as 255, and the cast in Read turns
// 255 back into -1.
void TfcxInt8Ops::Write(rtl::TStream& AStream, const int8_t& AValue) {
  fcxWriteByte(AStream, static_cast<uint8_t>(AValue));
}
int8_t TfcxInt8Ops::Read(rtl::TStream& AStream) {
  return static_cast<int8_t>(fcxReadByte(AStream));
}

int16_t TfcxInt16Ops::Zero() { return 0; }
int16_t TfcxInt16Ops::FromRaw(const TfcxRawValue& ARaw) { return static_cast<int16_t>(ARaw.Int); }
int16_t TfcxInt16Ops::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return static_cast<int16_t>(ABatch.Ints[AIndex]);
}
void TfcxInt16Ops::ToRaw(const int16_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxInt16Ops::Compare(const int16_t& A, const int16_t& B) { return Sign(A, B); }
// As with the 8-bit type, the unsigned cast bounds the key: -1 gives 65535.
uint64_t TfcxInt16Ops::Key(const int16_t& AValue) { return static_cast<uint16_t>(AValue); }
int TfcxInt16Ops::Bucket(const int16_t& AValue, uint16_t ABuckets) {
  return fcxSignedBucket(AValue, ABuckets);
}
// Written as the unsigned pattern, -2 as 65534, which Read casts back to -2.
void TfcxInt16Ops::Write(rtl::TStream& AStream, const int16_t& AValue) {
  fcxWriteWord(AStream, static_cast<uint16_t>(AValue));
}
int16_t TfcxInt16Ops::Read(rtl::TStream& AStream) {
  return static_cast<int16_t>(fcxReadWord(AStream));
}

int64_t TfcxInt64Ops::Zero() { return 0; }
int64_t TfcxInt64Ops::FromRaw(const TfcxRawValue& ARaw) { return ARaw.Int; }
int64_t TfcxInt64Ops::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return ABatch.Ints[AIndex];
}
void TfcxInt64Ops::ToRaw(const int64_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxInt64Ops::Compare(const int64_t& A, const int64_t& B) { return Sign(A, B); }
// This key needs all 64 bits, so these rules must not declare KeyIsTag: the cast in Tag would give
// 1 and 4294967297 the same tag, and Equal would then accept them as one value.
uint64_t TfcxInt64Ops::Key(const int64_t& AValue) { return static_cast<uint64_t>(AValue); }
int TfcxInt64Ops::Bucket(const int64_t& AValue, uint16_t ABuckets) {
  return fcxSignedBucket(AValue, ABuckets);
}
void TfcxInt64Ops::Write(rtl::TStream& AStream, const int64_t& AValue) {
  fcxWriteInt64(AStream, AValue);
}
int64_t TfcxInt64Ops::Read(rtl::TStream& AStream) { return fcxReadInt64(AStream); }

// A Boolean is held as its truth, so that every True is the same value.
uint8_t TfcxBoolOps::Zero() { return 0; }
// A raw 1 and a raw -1 both give 1. Key and Compare work on the number, so without this step they
// would become two entries for True.
uint8_t TfcxBoolOps::FromRaw(const TfcxRawValue& ARaw) { return ARaw.Int != 0 ? 1 : 0; }
uint8_t TfcxBoolOps::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return ABatch.Ints[AIndex] != 0 ? 1 : 0;
}
void TfcxBoolOps::ToRaw(const uint8_t& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Int = AValue;
}
int TfcxBoolOps::Compare(const uint8_t& A, const uint8_t& B) { return Sign(A, B); }
uint64_t TfcxBoolOps::Key(const uint8_t& AValue) { return AValue; }
int TfcxBoolOps::Bucket(const uint8_t& AValue, uint16_t ABuckets) {
  return fcxUnsignedBucket(AValue, ABuckets);
}
void TfcxBoolOps::Write(rtl::TStream& AStream, const uint8_t& AValue) {
  fcxWriteByte(AStream, AValue);
}
// Any non-zero byte in the stream is True: 255 is loaded as 1 and so meets the entry that FromRaw
// would find.
uint8_t TfcxBoolOps::Read(rtl::TStream& AStream) { return fcxReadByte(AStream) != 0 ? 1 : 0; }

double TfcxDoubleOps::Zero() { return 0; }
double TfcxDoubleOps::FromRaw(const TfcxRawValue& ARaw) { return ARaw.Float; }
double TfcxDoubleOps::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return ABatch.Floats[AIndex];
}
void TfcxDoubleOps::ToRaw(const double& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Float = AValue;
}
int TfcxDoubleOps::Compare(const double& A, const double& B) { return CompareFloat(A, B); }
// Uses the canonical bits and not the plain ones because values that Compare calls equal must have
// equal keys; otherwise the hash would keep duplicates.
uint64_t TfcxDoubleOps::Key(const double& AValue) { return CanonicalBits(AValue); }
// Built on the same canonical bits as Key, so both zeros fall into one bucket and so do all NaNs.
int TfcxDoubleOps::Bucket(const double& AValue, uint16_t ABuckets) {
  return fcxSignedBucket(static_cast<int64_t>(CanonicalBits(AValue)), ABuckets);
}
// The value is written as it is held, not in its canonical form, so the sign of a zero is passed
// on to the stream.
void TfcxDoubleOps::Write(rtl::TStream& AStream, const double& AValue) {
  fcxWriteDouble(AStream, AValue);
}
double TfcxDoubleOps::Read(rtl::TStream& AStream) { return fcxReadDouble(AStream); }

float TfcxSingleOps::Zero() { return 0; }
// Narrowing comes before any keying or comparing, so two doubles that round to the same float end
// up as one value.
float TfcxSingleOps::FromRaw(const TfcxRawValue& ARaw) { return static_cast<float>(ARaw.Float); }
float TfcxSingleOps::FromBatch(const TfcxValueBatch& ABatch, int AIndex) {
  return static_cast<float>(ABatch.Floats[AIndex]);
}
void TfcxSingleOps::ToRaw(const float& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Float = AValue;
}
int TfcxSingleOps::Compare(const float& A, const float& B) { return CompareFloat(A, B); }
uint64_t TfcxSingleOps::Key(const float& AValue) { return CanonicalBits(AValue); }
// The 32 bits are taken as a signed number before widening: -1.0 has the pattern 0xBF800000 and is
// passed as -1082130432.
int TfcxSingleOps::Bucket(const float& AValue, uint16_t ABuckets) {
  return fcxSignedBucket(static_cast<int32_t>(CanonicalBits(AValue)), ABuckets);
}
void TfcxSingleOps::Write(rtl::TStream& AStream, const float& AValue) {
  fcxWriteSingle(AStream, AValue);
}
float TfcxSingleOps::Read(rtl::TStream& AStream) { return fcxReadSingle(AStream); }

rtl::TBcd TfcxBcdOps::Zero() { return rtl::IntegerToBcd(0); }
rtl::TBcd TfcxBcdOps::FromRaw(const TfcxRawValue& ARaw) { return ARaw.Bcd; }
void TfcxBcdOps::ToRaw(const rtl::TBcd& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.Bcd = AValue;
}
int TfcxBcdOps::Compare(const rtl::TBcd& A, const rtl::TBcd& B) { return rtl::BcdCompare(A, B); }
// Equal values have equal normalised bytes (1.50 and 1.5 alike).
uint64_t TfcxBcdOps::Key(const rtl::TBcd& AValue) { return BytesKey(rtl::NormalizeBcd(AValue)); }
// Normalising first makes 1.50 and 1.5 the same double and so the same bucket. Values that differ
// only beyond a double's precision may share a bucket, which is harmless because a bucket does not
// prove equality.
int TfcxBcdOps::Bucket(const rtl::TBcd& AValue, uint16_t ABuckets) {
  return TfcxDoubleOps::Bucket(rtl::BcdToDouble(rtl::NormalizeBcd(AValue)), ABuckets);
}
void TfcxBcdOps::Write(rtl::TStream& AStream, const rtl::TBcd& AValue) {
  fcxWriteBCD(AStream, AValue);
}
// An invalid record would make every later comparison fail, so it is refused here.
rtl::TBcd TfcxBcdOps::Read(rtl::TStream& AStream) {
  const rtl::TBcd LValue = fcxReadBCD(AStream);
  if (!rtl::IsValidBcd(LValue)) throw rtl::EConvertError("Invalid BCD value in stream");
  return LValue;
}

rtl::TSQLTimeStamp TfcxTimeStampOps::Zero() { return {}; }
rtl::TSQLTimeStamp TfcxTimeStampOps::FromRaw(const TfcxRawValue& ARaw) { return ARaw.TimeStamp; }
void TfcxTimeStampOps::ToRaw(const rtl::TSQLTimeStamp& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = true;
  ARaw.TimeStamp = AValue;
}
// Fields are compared from the largest unit down and the first difference decides, so a later
// field counts only when those before it are equal.
int TfcxTimeStampOps::Compare(const rtl::TSQLTimeStamp& A, const rtl::TSQLTimeStamp& B) {
  if (A.Year != B.Year) return Sign(A.Year, B.Year);
  if (A.Month != B.Month) return Sign(A.Month, B.Month);
  if (A.Day != B.Day) return Sign(A.Day, B.Day);
  if (A.Hour != B.Hour) return Sign(A.Hour, B.Hour);
  if (A.Minute != B.Minute) return Sign(A.Minute, B.Minute);
  if (A.Second != B.Second) return Sign(A.Second, B.Second);
  return Sign(A.Fractions, B.Fractions);
}
// Covers the whole record, time of day included, so two moments of one day have different bytes to
// hash, although Bucket puts them together.
uint64_t TfcxTimeStampOps::Key(const rtl::TSQLTimeStamp& AValue) { return BytesKey(AValue); }
int TfcxTimeStampOps::Bucket(const rtl::TSQLTimeStamp& AValue, uint16_t ABuckets) {
  // With months 1 to 12 and days 1 to 31 each date has its own sum. For 2024-03-15 it is 752928 +
  // 93 + 15 = 753036, which is bucket 36 of 251. The sum is unsigned, so the remainder cannot be
  // negative.
  const uint32_t LSum = 372u * AValue.Year + 31u * AValue.Month + AValue.Day;
  return static_cast<int>(LSum % ABuckets);
}
void TfcxTimeStampOps::Write(rtl::TStream& AStream, const rtl::TSQLTimeStamp& AValue) {
  fcxWriteTimeStamp(AStream, AValue);
}
rtl::TSQLTimeStamp TfcxTimeStampOps::Read(rtl::TStream& AStream) {
  return fcxReadTimeStamp(AStream);
}

// ---- the column processor ----

namespace {

// Maps values to entry ids by a 32-bit tag. When a tag alone does not prove equality, the stored
// value is read back from the processor, so an entry's value must be in place before a later
// search can meet that entry.
template <class TOps>
class TfcxFixedUVHash final : public TfcxUVHash {
 public:
  using TValue = typename TOps::TValue;
  explicit TfcxFixedUVHash(const TfcxFixedDTP<TOps>& AProcessor) : FProcessor(AProcessor) {}

  // Does not test ARaw.Assigned, so a null must be handled before the call. The tag is kept in
  // FLastTag to spare Add a second computation.
  TfcxCommonUV Find(const TfcxRawValue& ARaw) override {
    const TValue LValue = TOps::FromRaw(ARaw);
    FLastTag = Tag(LValue);
    return FindTagged(FLastTag, LValue);
  }
  // Must follow the Find of the same value. A Find of another value in between would file the
  // entry under the wrong tag, where later searches would not reach it.
  void Add(TfcxCommonUV AEntry) override { FSlots.Add(FLastTag, AEntry); }
  // Takes the tag from the stored value, so it needs no earlier Find and leaves FLastTag alone,
  // but the value must already be in the processor. It makes no search for an equal entry first.
  void AddEntry(TfcxCommonUV AEntry) override {
    FSlots.Add(Tag(FProcessor.Value(AEntry)), AEntry);
  }
  void Reserve(size_t ACount) override { FSlots.Reserve(ACount); }
  size_t AllocatedBytes() const override { return FSlots.AllocatedBytes(); }
  // The tags of a part of the batch are made first and, in a table larger than the caches, every
  // slot is fetched; then the values are found in order.
  void FindOrAddBatch(const TfcxValueBatch& ABatch, TfcxCommonUV* AEntries,
                      IfcxEntryMaker& AMaker) override {
    // The test is at compile time because the BCD and time stamp rules define no FromBatch; the
    // other branch would not compile for them.
    if constexpr (TOps::BatchKind == fcxNoBatch) {
      TfcxUVHash::FindOrAddBatch(ABatch, AEntries, AMaker);
    } else {
      // A batch of another kind carries its values in a different array from the one FromBatch
      // reads, so it takes the general path.
      if (ABatch.Kind != TOps::BatchKind)
        return TfcxUVHash::FindOrAddBatch(ABatch, AEntries, AMaker);
      TValue LValues[fcxHashBatchSize];
      uint32_t LTags[fcxHashBatchSize], LSpreads[fcxHashBatchSize];
      // Decided once for the call; a table that grows while the batch is added keeps the first
      // answer until the next batch.
      const bool LPrefetch = FSlots.Large();
      for (int LFirst = 0; LFirst < ABatch.Count; LFirst += fcxHashBatchSize) {
        // The last part may be shorter. The minimum also keeps the index within the local arrays,
        // which hold fcxHashBatchSize rows; a batch with a count of zero does not enter the loop.
        const int LCount = std::min(fcxHashBatchSize, ABatch.Count - LFirst);
        // Null rows are decoded and tagged too; their values are dropped in the last loop.
        for (int I = 0; I < LCount; ++I) {
          LValues[I] = TOps::FromBatch(ABatch, LFirst + I);
          LTags[I] = Tag(LValues[I]);
          LSpreads[I] = TfcxHashSlots::Spread(LTags[I]);
        }
        if (LPrefetch)
          for (int I = 0; I < LCount; ++I) FSlots.Prefetch(LSpreads[I]);
        for (int I = 0; I < LCount; ++I) {
          // The caller's slot for a null row is left untouched, so the caller must fill in the
          // null entry itself.
          if (ABatch.IsNull(LFirst + I)) continue;
          // Rows are settled one by one and in order, so a value repeated within a part can meet
          // the entry made for its first row. MakeEntry gets the row's index in the whole batch,
          // and it must store the value before returning, since Equal may read it for the next
          // row.
          AEntries[LFirst + I] = FSlots.FindOrAdd(
              LSpreads[I], LTags[I], [&](TfcxCommonUV AEntry) { return Equal(AEntry, LValues[I]); },
              [&] { return AMaker.MakeEntry(LFirst + I); });
        }
      }
    }
  }

 private:
  // A key that is the value itself is its own tag; a wider key is hashed into one.
  static uint32_t Tag(const TValue& AValue) {
    // The plain cast is lossless only for keys of up to 32 bits; KeyIsTag is the promise that this
    // holds for the type.
    if constexpr (TOps::KeyIsTag)
      return static_cast<uint32_t>(TOps::Key(AValue));
    else
      return fcxMixHash(TOps::Key(AValue));
  }
  // For an entry whose tag is that of AValue.
  bool Equal(TfcxCommonUV AEntry, const TValue& AValue) const {
    // With KeyIsTag equal tags already mean equal values, so the processor's memory is not read.
    // Otherwise two values can share a mixed tag and only Compare can tell them apart.
    if constexpr (TOps::KeyIsTag)
      return true;
    else
      return TOps::Compare(FProcessor.Value(AEntry), AValue) == 0;
  }
  TfcxCommonUV FindTagged(uint32_t ATag, const TValue& AValue) const {
    return FSlots.Find(ATag, [&](TfcxCommonUV AEntry) { return Equal(AEntry, AValue); });
  }

  // Held by reference, so the processor must outlive the hash and must not be moved while the hash
  // is in use.
  const TfcxFixedDTP<TOps>& FProcessor;
  TfcxHashSlots FSlots;
  // Carries the tag from Find to Add. The batch path and AddEntry work out their own tags and do
  // not change it.
  uint32_t FLastTag = 0;
};

}  // namespace

template <class TOps>
void TfcxFixedDTP<TOps>::SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const {
  TOps::Write(AStream, FValues[AEntry]);
}

// Only fills ARaw and leaves FValues alone, so the caller can look for an equal entry before it
// appends one.
template <class TOps>
void TfcxFixedDTP<TOps>::LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const {
  const TValue LValue = TOps::Read(AStream);
  TOps::ToRaw(LValue, ARaw);
}

// A variant that cannot be converted stores Zero. The slot is overwritten in place and no hash is
// told, so a hash that already holds this entry still files it under the old value.
template <class TOps>
void TfcxFixedDTP<TOps>::SetVariantValue(TfcxCommonUV AEntry, const rtl::Variant& AValue) {
  TfcxRawValue LRaw;
  FValues[AEntry] = TryConvertVariant(AValue, LRaw) ? TOps::FromRaw(LRaw) : TOps::Zero();
}

template <class TOps>
int TfcxFixedDTP<TOps>::Compare(TfcxCommonUV AEntry1, TfcxCommonUV AEntry2) const {
  return TOps::Compare(FValues[AEntry1], FValues[AEntry2]);
}

// Negative when the stored value is the smaller one. An unassigned raw value counts as Zero, just
// as AppendValue would store it.
template <class TOps>
int TfcxFixedDTP<TOps>::CompareForInsert(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) const {
  return TOps::Compare(FValues[AEntry], ARaw.Assigned ? TOps::FromRaw(ARaw) : TOps::Zero());
}

// Resets the slot but does not remove it, since erasing would shift the ids of all later entries.
template <class TOps>
void TfcxFixedDTP<TOps>::FreeUValue(TfcxCommonUV AEntry) {
  FValues[AEntry] = TOps::Zero();
}

// An unassigned value lands in the bucket of Zero, in line with what AppendValue and
// CompareForInsert make of it.
template <class TOps>
int TfcxFixedDTP<TOps>::Hash(const TfcxRawValue& ARaw) const {
  return TOps::Bucket(ARaw.Assigned ? TOps::FromRaw(ARaw) : TOps::Zero(), HashBucketSize());
}

template <class TOps>
void TfcxFixedDTP<TOps>::GetRawValue(TfcxCommonUV AEntry, TfcxRawValue& ARaw) const {
  TOps::ToRaw(FValues[AEntry], ARaw);
}

// Numbers are sorted by their order key in linear time; the other values beside their ids, so that
// the comparisons read contiguous memory.
template <class TOps>
void TfcxFixedDTP<TOps>::SortEntries(std::span<TfcxCommonUV> AEntries) const {
  if constexpr (TOps::BatchKind != fcxNoBatch) {
    // Entries made in value order (a column built from its sorted values) need no sort.
    bool LSorted = true;
    // Equal neighbours pass because of <=, and the first fall ends the loop. An empty span or a
    // single entry never enters it and returns as sorted.
    for (size_t I = 1; LSorted && I < AEntries.size(); ++I)
      LSorted = OrderKey(FValues[AEntries[I - 1]]) <= OrderKey(FValues[AEntries[I]]);
    if (LSorted) return;
    // Each key is computed once and kept beside its entry id; the sort moves the pairs, and only
    // the ids are copied back.
    TfcxLargeArray<TfcxKeyedItem> LItems;
    LItems.resize(AEntries.size());
    for (size_t I = 0; I < AEntries.size(); ++I)
      LItems[I] = {OrderKey(FValues[AEntries[I]]), AEntries[I]};
    TfcxLargeArray<TfcxKeyedItem> LScratch;
    fcxRadixSort(LItems, LScratch);
    for (size_t I = 0; I < LItems.size(); ++I) AEntries[I] = LItems[I].Item;
  } else {
    std::vector<std::pair<TValue, TfcxCommonUV>> LPairs;
    LPairs.reserve(AEntries.size());
    for (const TfcxCommonUV LEntry : AEntries) LPairs.emplace_back(FValues[LEntry], LEntry);
    // The strict < 0 is what std::sort requires; <= would break its ordering rules. The sort is
    // not stable, so the order of entries with equal values is not defined.
    std::sort(LPairs.begin(), LPairs.end(),
              [](const auto& A, const auto& B) { return TOps::Compare(A.first, B.first) < 0; });
    for (size_t I = 0; I < LPairs.size(); ++I) AEntries[I] = LPairs[I].second;
  }
}

// The new hash is empty, also when FValues already holds values; those entries have to be added
// with AddEntry. It keeps a reference to this processor.
template <class TOps>
std::unique_ptr<TfcxUVHash> TfcxFixedDTP<TOps>::CreateHash() const {
  return std::make_unique<TfcxFixedUVHash<TOps>>(*this);
}

// The new value's id is its position: with three values stored it becomes entry 3. An unassigned
// value takes a slot as well, which keeps ids and positions in step.
template <class TOps>
void TfcxFixedDTP<TOps>::AppendValue(const TfcxRawValue& ARaw) {
  FValues.push_back(ARaw.Assigned ? TOps::FromRaw(ARaw) : TOps::Zero());
}

template <class TOps>
rtl::Variant TfcxFixedDTP<TOps>::ValueAsVariant(TfcxCommonUV AEntry) const {
  TfcxRawValue LRaw;
  TOps::ToRaw(FValues[AEntry], LRaw);
  return PointerAsVariant(LRaw);
}

// The member templates are defined in this source file, so other units can link only against the
// types instantiated here. A new set of column rules needs its own line.
template class TfcxFixedDTP<TfcxInt32Ops>;
template class TfcxFixedDTP<TfcxUInt8Ops>;
template class TfcxFixedDTP<TfcxUInt16Ops>;
template class TfcxFixedDTP<TfcxInt8Ops>;
template class TfcxFixedDTP<TfcxInt16Ops>;
template class TfcxFixedDTP<TfcxInt64Ops>;
template class TfcxFixedDTP<TfcxBoolOps>;
template class TfcxFixedDTP<TfcxDoubleOps>;
template class TfcxFixedDTP<TfcxSingleOps>;
template class TfcxFixedDTP<TfcxBcdOps>;
template class TfcxFixedDTP<TfcxTimeStampOps>;

// ---- the class operations ----

namespace {

// Stands in the class record for types whose dataset values need no adjustment.
void NoCorrection(TfcxRawValue&) {}

// The converters set only the value; the function that wraps them takes care of Assigned and of
// empty or null variants.
void ConvertInteger(const rtl::Variant& AValue, TfcxRawValue& ARaw) { ARaw.Int = AValue.AsInteger(); }
// Wraps to the low byte instead of refusing larger numbers: 300 becomes 44.
void ConvertByte(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Int = static_cast<uint8_t>(AValue.AsInteger());
}
void ConvertWord(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Int = static_cast<uint16_t>(AValue.AsInteger());
}
// Wraps into the signed range, so 200 becomes -56.
void ConvertShortInt(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Int = static_cast<int8_t>(AValue.AsInteger());
}
// Wraps likewise in 16 bits: 40000 becomes -25536.
void ConvertSmallInt(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Int = static_cast<int16_t>(AValue.AsInteger());
}
void ConvertLargeInt(const rtl::Variant& AValue, TfcxRawValue& ARaw) { ARaw.Int = AValue.AsInt64(); }
void ConvertFloat(const rtl::Variant& AValue, TfcxRawValue& ARaw) { ARaw.Float = AValue.AsDouble(); }
// Rounds to float at once, so the raw value is already the number that the column will hold, even
// though ARaw.Float is a double.
void ConvertSingle(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Float = static_cast<float>(AValue.AsDouble());
}
void ConvertDateTime(const rtl::Variant& AValue, TfcxRawValue& ARaw) { ARaw.Float = AValue.AsDate(); }
void ConvertBoolean(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Int = AValue.AsBoolean() ? 1 : 0;
}
void ConvertBcd(const rtl::Variant& AValue, TfcxRawValue& ARaw) { ARaw.Bcd = AValue.AsBcd(); }
void ConvertTimeStamp(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.TimeStamp = AValue.AsSQLTimeStamp();
}
// Date and Time go through a float, as the variant conversions give it, and its time stamp.
void ConvertDate(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  // Keeps the day number and drops the time of day, so two moments of one day give the same value.
  ARaw.Int = rtl::DateTimeToTimeStamp(AValue.AsDouble()).Date;
}
void ConvertTime(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  // Keeps the milliseconds within the day and drops the date: 0.5, which is noon, gives 43200000.
  ARaw.Int = rtl::DateTimeToTimeStamp(AValue.AsDouble()).Time;
}

// Date and Time convert without guards: an empty variant raises like a null one.
template <void (*AConvert)(const rtl::Variant&, TfcxRawValue&)>
bool UnguardedToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  // Cleared before anything can throw, so that after an exception ARaw still reads as unassigned.
  ARaw.Assigned = false;
  if (AValue.IsEmpty())
    throw rtl::EVariantError(std::string("Could not convert variant of type (") +
                             rtl::VarTypeName(rtl::varEmpty) + ") into type (Double)");
  AConvert(AValue, ARaw);
  ARaw.Assigned = true;
  return true;
}

// An empty or null variant gives false without an exception, but a failing conversion passes its
// exception to the caller with Assigned still false.
bool TimeStampToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = false;
  if (AValue.IsEmptyOrNull()) return false;
  ConvertTimeStamp(AValue, ARaw);
  ARaw.Assigned = true;
  return true;
}

// A dataset's native date-time counts milliseconds since 0001-01-01 as a float.
void CorrectDateTime(TfcxRawValue& ARaw) {
  if (!ARaw.Assigned) return;
  const double LMSecs = std::nearbyint(ARaw.Float);  // half to even in the default rounding mode
  // The negated form also catches NaN, for which every comparison is false. Below 9.0e15 a double
  // holds whole numbers exactly, and the day count stays near 104 million at most, which fits the
  // int32_t casts below.
  if (!(std::fabs(LMSecs) < 9.0e15)) throw rtl::EConvertError("Invalid date-time value");
  const int64_t LWhole = static_cast<int64_t>(LMSecs);
  rtl::TTimeStamp LStamp;
  // Quotient and remainder split the count into days and the rest of a day: 172801500 gives day 2
  // and 1500 milliseconds.
  LStamp.Date = static_cast<int32_t>(LWhole / rtl::MSecsPerDay);
  LStamp.Time = static_cast<int32_t>(LWhole % rtl::MSecsPerDay);
  // The result replaces the millisecond count in the same field, so the correction must run only
  // once on a raw value.
  ARaw.Float = rtl::TimeStampToDateTime(LStamp);
}

// Makes the null test in one place; the variant makers below are reached only with an assigned
// value and do not test it again.
template <rtl::Variant (*AMake)(const TfcxRawValue&)>
rtl::Variant NullOr(const TfcxRawValue& ARaw) {
  return ARaw.Assigned ? AMake(ARaw) : rtl::Variant::Null();
}

// The cast picks the type of the variant, not only its value: without it the variant would be
// built from the wider raw integer.
rtl::Variant IntegerVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(static_cast<int32_t>(ARaw.Int));
}
rtl::Variant ByteVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(static_cast<uint8_t>(ARaw.Int));
}
rtl::Variant WordVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(static_cast<uint16_t>(ARaw.Int));
}
rtl::Variant ShortIntVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(static_cast<int8_t>(ARaw.Int));
}
rtl::Variant SmallIntVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(static_cast<int16_t>(ARaw.Int));
}
rtl::Variant LargeIntVariant(const TfcxRawValue& ARaw) { return rtl::Variant(ARaw.Int); }
rtl::Variant DoubleVariant(const TfcxRawValue& ARaw) { return rtl::Variant(ARaw.Float); }
rtl::Variant SingleVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(static_cast<float>(ARaw.Float));
}
rtl::Variant DateTimeVariant(const TfcxRawValue& ARaw) { return rtl::Variant::FromDate(ARaw.Float); }
// Day numbers and milliseconds become date-times by arithmetic, so that no stored value raises.
rtl::Variant DateVariant(const TfcxRawValue& ARaw) {
  // Undoes ConvertDate: a day number of DateDelta + 2 gives the date-time 2.0.
  return rtl::Variant::FromDate(static_cast<double>(ARaw.Int) - rtl::DateDelta);
}
rtl::Variant TimeVariant(const TfcxRawValue& ARaw) {
  // The cast makes this a floating-point division; 21600000 milliseconds give 0.25, six in the
  // morning, where an integer division would give 0.
  return rtl::Variant::FromDate(static_cast<double>(ARaw.Int) / rtl::MSecsPerDay);
}
rtl::Variant BooleanVariant(const TfcxRawValue& ARaw) { return rtl::Variant(ARaw.Int != 0); }
// The variant is a double, so digits beyond its precision remain only in the stored BCD value.
rtl::Variant BcdVariant(const TfcxRawValue& ARaw) {
  return rtl::Variant(rtl::BcdToDouble(ARaw.Bcd));
}
rtl::Variant TimeStampVariant(const TfcxRawValue& ARaw) { return rtl::Variant(ARaw.TimeStamp); }

// Every value is the same value; only the null entry differs.
class TfcxSingleEntryHash final : public TfcxUVHash {
 public:
  // Returns the one entry whatever the value is, or fcxNoUV as long as none has been added.
  TfcxCommonUV Find(const TfcxRawValue&) override { return FEntry; }
  void Add(TfcxCommonUV AEntry) override { AddEntry(AEntry); }
  void AddEntry(TfcxCommonUV AEntry) override {
    // The first entry stays; later ones are ignored, so lookups keep giving the same id.
    if (FEntry == fcxNoUV) FEntry = AEntry;
  }

 private:
  TfcxCommonUV FEntry = fcxNoUV;
};

// The value itself is dropped and only the difference between null and not null is kept.
bool NotImplementedToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.Assigned = !AValue.IsEmptyOrNull();
  return ARaw.Assigned;
}
rtl::Variant NotImplementedVariant(const TfcxRawValue& ARaw) {
  return ARaw.Assigned ? rtl::Variant() : rtl::Variant::Null();
}

}  // namespace

// ABase may be given as plain TfcxFixedDTP because within a derived class that name means its own
// base specialisation. The class record is a local static: it is built on the first call, safely
// under threads, and later calls return the same object.
#define FCX_DEFINE_CLASS(AClass, ABase, ABuckets, ASize, ADataType, AToPointer, AAsVariant, \
                         ACorrect)                                                         \
  AClass::AClass(TfcxBaseUniqueValues* AOwner) : ABase(AOwner, ABuckets) {}                \
  int AClass::UValueSize() const { return ASize; }                                          \
  const TfcxDataTypeProcessorClass& AClass::Class() {                                       \
    static const TfcxDataTypeProcessorClass LClass{ADataType, AToPointer, AAsVariant,       \
                                                   ACorrect, fcxCreateProcessor<AClass>};   \
    return LClass;                                                                          \
  }

// The number after the bucket count is what UValueSize returns; it is written by hand and does not
// follow sizeof of the stored type. This first class derives straight from TfcxDataTypeProcessor
// and so has no value array.
FCX_DEFINE_CLASS(TfcxNotImplementedDTP, TfcxDataTypeProcessor, CSmallBuckets, 5,
                 fcdt_NotImplemented, NotImplementedToPointer, NotImplementedVariant, NoCorrection)
FCX_DEFINE_CLASS(TfcxIntegerDTP, TfcxFixedDTP, CBuckets, 8, fcdt_Integer,
                 fcxGuardedToPointer<ConvertInteger>, NullOr<IntegerVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxByteDTP, TfcxFixedDTP, CByteBuckets, 5, fcdt_Byte,
                 fcxGuardedToPointer<ConvertByte>, NullOr<ByteVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxWordDTP, TfcxFixedDTP, CBuckets, 6, fcdt_Word,
                 fcxGuardedToPointer<ConvertWord>, NullOr<WordVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxDateTimeDTP, TfcxFixedDTP, CBuckets, 12, fcdt_DateTime,
                 fcxGuardedToPointer<ConvertDateTime>, NullOr<DateTimeVariant>, CorrectDateTime)
FCX_DEFINE_CLASS(TfcxShortIntegerDTP, TfcxFixedDTP, CByteBuckets, 5, fcdt_ShortInteger,
                 fcxGuardedToPointer<ConvertShortInt>, NullOr<ShortIntVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxSmallIntDTP, TfcxFixedDTP, CBuckets, 6, fcdt_SmallInteger,
                 fcxGuardedToPointer<ConvertSmallInt>, NullOr<SmallIntVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxLargeIntDTP, TfcxFixedDTP, CBuckets, 12, fcdt_LargeInteger,
                 fcxGuardedToPointer<ConvertLargeInt>, NullOr<LargeIntVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxDoubleDTP, TfcxFixedDTP, CBuckets, 12, fcdt_Double,
                 fcxGuardedToPointer<ConvertFloat>, NullOr<DoubleVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxBCDDTP, TfcxFixedDTP, CBuckets, 38, fcdt_BCD, fcxGuardedToPointer<ConvertBcd>,
                 NullOr<BcdVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxTimeStampDTP, TfcxFixedDTP, CSmallBuckets, 20, fcdt_TimeStamp,
                 TimeStampToPointer, NullOr<TimeStampVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxBooleanDTP, TfcxFixedDTP, CBuckets, 6, fcdt_Boolean,
                 fcxGuardedToPointer<ConvertBoolean>, NullOr<BooleanVariant>, NoCorrection)
FCX_DEFINE_CLASS(TfcxSingleDTP, TfcxFixedDTP, CBuckets, 8, fcdt_Single,
                 fcxGuardedToPointer<ConvertSingle>, NullOr<SingleVariant>, NoCorrection)

// The children keep the storage, hash and order of their parent.
#define FCX_DEFINE_CHILD_CLASS(AClass, ABase, ASize, ADataType, AToPointer, AAsVariant) \
  AClass::AClass(TfcxBaseUniqueValues* AOwner) : ABase(AOwner) {}                    \
  int AClass::UValueSize() const { return ASize; }                                    \
  const TfcxDataTypeProcessorClass& AClass::Class() {                                 \
    static const TfcxDataTypeProcessorClass LClass{ADataType, AToPointer, AAsVariant, \
                                                   NoCorrection,                      \
                                                   fcxCreateProcessor<AClass>};       \
    return LClass;                                                                    \
  }

FCX_DEFINE_CHILD_CLASS(TfcxDateDTP, TfcxIntegerDTP, 8, fcdt_Date, UnguardedToPointer<ConvertDate>,
                       NullOr<DateVariant>)
FCX_DEFINE_CHILD_CLASS(TfcxTimeDTP, TfcxIntegerDTP, 8, fcdt_Time, UnguardedToPointer<ConvertTime>,
                       NullOr<TimeVariant>)
FCX_DEFINE_CHILD_CLASS(TfcxCurrencyDTP, TfcxDoubleDTP, 12, fcdt_Currency,
                       fcxGuardedToPointer<ConvertFloat>, NullOr<DoubleVariant>)

#undef FCX_DEFINE_CLASS
#undef FCX_DEFINE_CHILD_CLASS

bool TfcxDateDTP::TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const {
  // The class record keeps the unguarded conversion; this override serves conversions made through
  // the processor. In SetVariantValue a false result stores Zero.
  return fcxGuardedToPointer<ConvertDate>(AValue, ARaw);
}

bool TfcxTimeDTP::TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const {
  return fcxGuardedToPointer<ConvertTime>(AValue, ARaw);
}

// Replaces TimeStampToPointer for conversions through the processor, with the same converter
// behind the shared guard.
bool TfcxTimeStampDTP::TryConvertVariant(const rtl::Variant& AValue, TfcxRawValue& ARaw) const {
  return fcxGuardedToPointer<ConvertTimeStamp>(AValue, ARaw);
}

// ---- TfcxNotImplementedDTP ----

std::string TfcxNotImplementedDTP::GetCaption(TfcxCommonUV AEntry) const {
  return IsNull(AEntry) ? NullCaption() : "NotImplementedUniqueValue";
}
// Writes nothing, and LoadValueFromStream reads nothing, so the two leave the stream position in
// agreement.
void TfcxNotImplementedDTP::SaveToStream(TfcxCommonUV, rtl::TStream&) const {}
void TfcxNotImplementedDTP::LoadValueFromStream(rtl::TStream&, TfcxRawValue& ARaw) const {
  ARaw.Assigned = true;
}
void TfcxNotImplementedDTP::SetVariantValue(TfcxCommonUV, const rtl::Variant&) {}
// All values count as equal, which fits the single bucket of Hash and the single entry of
// TfcxSingleEntryHash; these must change together.
int TfcxNotImplementedDTP::Compare(TfcxCommonUV, TfcxCommonUV) const { return 0; }
int TfcxNotImplementedDTP::CompareForInsert(TfcxCommonUV, const TfcxRawValue&) const { return 0; }
void TfcxNotImplementedDTP::FreeUValue(TfcxCommonUV) {}
int TfcxNotImplementedDTP::Hash(const TfcxRawValue&) const { return 0; }
// There is no stored value to copy, so only the assigned flag is set and the value fields of ARaw
// stay as they were.
void TfcxNotImplementedDTP::GetRawValue(TfcxCommonUV, TfcxRawValue& ARaw) const {
  ARaw.Assigned = true;
}
// With all values equal any order is sorted, so the entries keep the order they came in.
void TfcxNotImplementedDTP::SortEntries(std::span<TfcxCommonUV>) const {}
std::unique_ptr<TfcxUVHash> TfcxNotImplementedDTP::CreateHash() const {
  return std::make_unique<TfcxSingleEntryHash>();
}
// Nothing is stored, so entry ids here have no slot behind them and the methods of this class must
// not index by them.
void TfcxNotImplementedDTP::AppendValue(const TfcxRawValue&) {}
void TfcxNotImplementedDTP::ResizeValues(size_t) {}
void TfcxNotImplementedDTP::SetRawValue(TfcxCommonUV, const TfcxRawValue&) {}
rtl::Variant TfcxNotImplementedDTP::ValueAsVariant(TfcxCommonUV) const { return rtl::Variant(); }
