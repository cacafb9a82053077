/*
 * Checks the fixed-size value processors of a dictionary one data type at a time. Three case
 * tables hold values with their expected bytes, buckets and captions, pairs that must count as
 * equal, and variant conversions; parameterized tests run them. Each of those tests builds a field
 * and a dictionary for its type, takes the processor from the dictionary, and moves values between
 * variant, raw value, entry and stream. Separate tests cover NaN order, native date rounding,
 * damaged BCD, null entries and the display format. The dictionary must outlive the processor
 * reference and the entries taken from it.
 */
#include "cube_store/dictionary/fcxFixedSizeDTP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlExceptions.h"
#include "tests/cube_store/support/fcxTestUVField.h"

namespace {

rtl::TBcd Bcd(const char* AText) { return rtl::StrToBcd(AText); }

// Pads the leading bytes with zeros to the 34 bytes that a BCD takes in the stream. For 12.5 the
// head is 3 digits, 1 of them decimal, then the digits packed two to a byte as 12 50.
std::vector<uint8_t> BcdBytes(std::initializer_list<uint8_t> AHead) {
  std::vector<uint8_t> LBytes(AHead);
  LBytes.resize(34, 0);
  return LBytes;
}

// One row gives a type, a sample value and the results the processor must produce from it. Smaller
// has to order strictly before Value, since the test expects exactly -1 and 1 from the
// comparisons.
struct TFixedCase {
  const char* Name;
  TfcxDataType Type;
  // In this table the size is four more than the width of the value held: 8 for a 4-byte integer,
  // 38 for a 34-byte BCD. Boolean has 6 although its stream form is a single byte.
  int UValueSize;
  int Buckets;
  rtl::Variant Value;
  rtl::Variant Smaller;  // Empty: every value of the type is equal
  std::vector<uint8_t> Bytes;
  rtl::TVarType VarType;
  // The expected Hash of Value, which lies below Buckets. A Word of 65535 gives 65535 - 65521 =
  // 14.
  int Bucket;
  const char* Caption;  // nullptr: depends on the user's settings, not checked
};

// The two stamps differ by one millisecond, so their order comes out right only if the comparison
// reaches the last component.
const rtl::TSQLTimeStamp CStamp{2024, 2, 29, 13, 45, 30, 250};
const rtl::TSQLTimeStamp CStampBefore{2024, 2, 29, 13, 45, 30, 249};

// Bytes are little-endian. Buckets of the signed small, short and large integers come from the
// absolute value, so -5 goes to 5, while Integer takes its 32 bits as unsigned. Floating types
// take their bit pattern modulo the bucket count: 2.5f is 0x40200000, which leaves 49677 modulo
// 65521. A change to either the stored bytes or the hash therefore shows up here as a changed
// number.
const TFixedCase CCases[] = {
    {"NotImplemented", fcdt_NotImplemented, 5, 251, rtl::Variant(1), rtl::Variant(), {},
     rtl::varEmpty, 0, "NotImplementedUniqueValue"},
    {"Error", fcdt_Error, 5, 251, rtl::Variant(1), rtl::Variant(), {}, rtl::varEmpty, 0,
     "NotImplementedUniqueValue"},
    // 4294967295 modulo 65521.
    {"Integer", fcdt_Integer, 8, 65521, rtl::Variant(-1), rtl::Variant(-5), {0xFF, 0xFF, 0xFF, 0xFF},
     rtl::varInteger, 224, "-1"},
    {"Byte", fcdt_Byte, 5, 256, rtl::Variant(200), rtl::Variant(7), {0xC8}, rtl::varByte, 200,
     "200"},
    {"Word", fcdt_Word, 6, 65521, rtl::Variant(65535), rtl::Variant(3), {0xFF, 0xFF},
     rtl::varWord, 14, "65535"},
    {"DateTime", fcdt_DateTime, 12, 65521, rtl::Variant::FromDate(45351.5),
     rtl::Variant::FromDate(1.0), {0x00, 0x00, 0x00, 0x00, 0xF0, 0x24, 0xE6, 0x40}, rtl::varDate,
     17202, "2024-02-29 12:00"},
    // Day number 738945 is 2024-02-29.
    {"Date", fcdt_Date, 8, 65521, rtl::Variant::FromDate(45351.0), rtl::Variant::FromDate(2.0),
     {0x81, 0x46, 0x0B, 0x00}, rtl::varDate, 18214, "2024-02-29"},
    {"Time", fcdt_Time, 8, 65521, rtl::Variant::FromDate(49530250.0 / rtl::MSecsPerDay),
     rtl::Variant::FromDate(0.25), {0x8A, 0xC5, 0xF3, 0x02}, rtl::varDate, 61895, "13:45:30"},
    {"SmallInteger", fcdt_SmallInteger, 6, 65521, rtl::Variant(-1), rtl::Variant(-300),
     {0xFF, 0xFF}, rtl::varSmallint, 1, "-1"},
    {"LargeInteger", fcdt_LargeInteger, 12, 65521, rtl::Variant(int64_t{-5000000000}),
     rtl::Variant(int64_t{-5000000001}), {0x00, 0x0E, 0xFA, 0xD5, 0xFE, 0xFF, 0xFF, 0xFF},
     rtl::varInt64, 26969, "-5000000000"},
    {"Double", fcdt_Double, 12, 65521, rtl::Variant(2.5), rtl::Variant(-7.25),
     {0, 0, 0, 0, 0, 0, 0x04, 0x40}, rtl::varDouble, 9776, "2.50"},
    {"BCD", fcdt_BCD, 38, 65521, rtl::Variant(Bcd("12.5")), rtl::Variant(Bcd("-3")),
     BcdBytes({3, 1, 0x12, 0x50}), rtl::varDouble, 3609, "12.50"},
    {"Boolean", fcdt_Boolean, 6, 65521, rtl::Variant(true), rtl::Variant(false), {0x01},
     rtl::varBoolean, 1, "True"},
    {"Currency", fcdt_Currency, 12, 65521, rtl::Variant(2.5), rtl::Variant(1.0),
     {0, 0, 0, 0, 0, 0, 0x04, 0x40}, rtl::varDouble, 9776, "2.50"},
    {"TimeStamp", fcdt_TimeStamp, 20, 251, rtl::Variant(CStamp), rtl::Variant(CStampBefore),
     {0xE8, 0x07, 0x02, 0x00, 0x1D, 0x00, 0x0D, 0x00, 0x2D, 0x00, 0x1E, 0x00, 0xFA, 0x00, 0x00,
      0x00},
     rtl::varSQLTimeStamp, 19, nullptr},
    {"Single", fcdt_Single, 8, 65521, rtl::Variant(2.5f), rtl::Variant(-1.0f),
     {0x00, 0x00, 0x20, 0x40}, rtl::varSingle, 49677, "2.5"},
    {"ShortInteger", fcdt_ShortInteger, 5, 256, rtl::Variant(int8_t{-5}),
     rtl::Variant(int8_t{-100}), {0xFB}, rtl::varShortInt, 5, "-5"},
};

class FixedSizeDTP : public testing::TestWithParam<TFixedCase> {};

// The steps share one dictionary and build on LEntry, the entry made from Value. Later steps add
// further entries but leave LEntry unchanged, so it serves as the reference for the comparisons
// down to the caption check.
TEST_P(FixedSizeDTP, OneValueThroughEveryOperation) {
  const TFixedCase& C = GetParam();
  TfcxTestUVField LField(C.Type);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  // The error type has no processor of its own: it is served by the not-implemented one, which
  // reports its own type.
  const TfcxDataType LType = C.Type == fcdt_Error ? fcdt_NotImplemented : C.Type;
  EXPECT_EQ(P.DataType(), LType);
  EXPECT_EQ(P.ProcessorClass().DataType, LType);
  EXPECT_EQ(P.UValueSize(), C.UValueSize);
  EXPECT_EQ(P.HashBucketSize(), C.Buckets);

  TfcxRawValue LRaw;
  // An assertion rather than an expectation, because the hash and the entry below are made from
  // LRaw and mean nothing if the conversion gave no value.
  ASSERT_TRUE(P.ToPointer(C.Value, LRaw));
  EXPECT_EQ(P.Hash(LRaw), C.Bucket);
  EXPECT_EQ(P.PointerAsVariant(LRaw).VarType(), C.VarType);
  const TfcxCommonUV LEntry = P.NewUValue(LRaw);
  EXPECT_EQ(P.GetIndex(LEntry), 0);
  const rtl::Variant LBack = P.AsVariant(LEntry);
  EXPECT_EQ(LBack.VarType(), C.VarType);

  // Variant round trip: the variant of the entry makes an equal value again.
  TfcxRawValue LAgain;
  // The not-implemented rows give back an empty variant, for which ToPointer may return false.
  // LAgain is compared even then, as values of those types count as equal.
  ASSERT_TRUE(P.ToPointer(LBack, LAgain) || C.VarType == rtl::varEmpty);
  EXPECT_EQ(P.CompareForInsert(LEntry, LAgain), 0);

  // Stream bytes, and back.
  rtl::TMemoryStream LStream;
  // Saving leaves the position at the end, so the stream is rewound before loading. Remaining must
  // then be 0: a load that took fewer bytes than were saved would shift whatever follows in a real
  // stream.
  P.SaveToStream(LEntry, LStream);
  EXPECT_EQ(LStream.Bytes(), C.Bytes);
  LStream.SetPosition(0);
  const TfcxCommonUV LRead = P.LoadFromStream(LStream);
  EXPECT_EQ(P.Compare(LRead, LEntry), 0);
  EXPECT_EQ(LStream.Remaining(), 0);
  // Rows without bytes are left out because there is nothing to cut short, and size() - 1 would
  // wrap around for an empty vector.
  if (!C.Bytes.empty()) {
    rtl::TMemoryStream LShort;
    LShort.WriteBuffer(C.Bytes.data(), C.Bytes.size() - 1);
    LShort.SetPosition(0);
    // Counted before the failing load to show that a stream ending one byte early raises without
    // leaving a half-read entry in the dictionary.
    const int LEntries = P.EntryCount();
    EXPECT_THROW(P.LoadFromStream(LShort), rtl::EStreamError);
    EXPECT_EQ(P.EntryCount(), LEntries);
  }

  // Order.
  if (!C.Smaller.IsEmpty()) {
    TfcxRawValue LSmallRaw;
    ASSERT_TRUE(P.ToPointer(C.Smaller, LSmallRaw));
    const TfcxCommonUV LSmall = P.NewUValue(LSmallRaw);
    EXPECT_EQ(P.Compare(LSmall, LEntry), -1);
    EXPECT_EQ(P.Compare(LEntry, LSmall), 1);
    EXPECT_EQ(P.CompareForInsert(LEntry, LSmallRaw), 1);
    EXPECT_EQ(P.CompareForInsert(LSmall, LRaw), -1);
    // The entries start in descending order, so the sort has to move them to pass.
    std::vector<TfcxCommonUV> LSorted{LEntry, LSmall};
    P.SortEntries(LSorted);
    EXPECT_EQ(LSorted, (std::vector<TfcxCommonUV>{LSmall, LEntry}));
  } else {
    // With no smaller value to offer, a second entry made from the same raw value must compare
    // equal to the first.
    const TfcxCommonUV LOther = P.NewUValue(LRaw);
    EXPECT_EQ(P.Compare(LOther, LEntry), 0);
  }

  // No value: Null as a variant; the zero value in an entry, also after SetVariantValue(Null).
  EXPECT_TRUE(P.PointerAsVariant(TfcxRawValue()).IsNull());
  // An unassigned raw value still makes an entry here, holding zero. Writing Null over a filled
  // entry must reach the same state, and writing Value again must restore it fully.
  const TfcxCommonUV LZero = P.NewUValue(TfcxRawValue());
  const TfcxCommonUV LCleared = P.NewUValue(LRaw);
  P.SetVariantValue(LCleared, rtl::Variant::Null());
  EXPECT_EQ(P.Compare(LZero, LCleared), 0);
  P.SetVariantValue(LCleared, C.Value);
  EXPECT_EQ(P.Compare(LCleared, LEntry), 0);

  if (C.Caption != nullptr) {
    EXPECT_EQ(P.GetCaption(LEntry), C.Caption);
  }
}

// The generator turns the row name into the test name, so row names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, FixedSizeDTP, testing::ValuesIn(CCases),
                         [](const testing::TestParamInfo<TFixedCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// Values that compare equal must share their bucket and their entry in the load-time index.
struct TEqualCase {
  const char* Name;
  TfcxDataType Type;
  TfcxRawValue A, B;
};

const double CNaN = std::numeric_limits<double>::quiet_NaN();

// Most pairs differ in representation but not in value: -0.0 has the sign bit set, the two NaNs
// differ in sign, and 1.50 has one more decimal than 1.5. A hash over the unnormalized bits would
// put such pairs into different buckets.
const TEqualCase CEqualCases[] = {
    {"BooleanTruth", fcdt_Boolean, TfcxRawValue::OfInt(0xFFFF), TfcxRawValue::OfInt(1)},
    {"DoubleZeros", fcdt_Double, TfcxRawValue::OfFloat(0.0), TfcxRawValue::OfFloat(-0.0)},
    {"DoubleNaNs", fcdt_Double, TfcxRawValue::OfFloat(CNaN), TfcxRawValue::OfFloat(-CNaN)},
    {"SingleZeros", fcdt_Single, TfcxRawValue::OfFloat(0.0), TfcxRawValue::OfFloat(-0.0)},
    {"DateTimeZeros", fcdt_DateTime, TfcxRawValue::OfFloat(0.0), TfcxRawValue::OfFloat(-0.0)},
    {"BcdScale", fcdt_BCD, TfcxRawValue::OfBcd(Bcd("1.50")), TfcxRawValue::OfBcd(Bcd("1.5"))},
    {"SmallIntSign", fcdt_SmallInteger, TfcxRawValue::OfInt(7), TfcxRawValue::OfInt(7)},
};

class FixedSizeEqual : public testing::TestWithParam<TEqualCase> {};

TEST_P(FixedSizeEqual, EqualValuesShareBucketAndEntry) {
  const TEqualCase& C = GetParam();
  TfcxTestUVField LField(C.Type);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  EXPECT_EQ(P.Hash(C.A), P.Hash(C.B));
  const TfcxCommonUV LEntry = P.NewUValue(C.A);
  EXPECT_EQ(P.CompareForInsert(LEntry, C.B), 0);
  // The index is filled with the entry of one value and asked for the other. Finding it needs the
  // same bucket as well as a comparison result of 0, so a mismatch in either makes loading store a
  // duplicate.
  std::unique_ptr<TfcxUVHash> LHash = P.CreateHash();
  LHash->AddEntry(LEntry);
  EXPECT_EQ(LHash->Find(C.B), LEntry);
}

INSTANTIATE_TEST_SUITE_P(Types, FixedSizeEqual, testing::ValuesIn(CEqualCases),
                         [](const testing::TestParamInfo<TEqualCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// NaN is unordered under the plain operators, which would break sorting. The processor gives it a
// fixed place above positive infinity, so the order is total.
TEST(FixedSizeDTP, NaNSortsAfterEveryNumberAndSignedBucketsMeet) {
  TfcxTestUVField LField(fcdt_Double);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  const TfcxCommonUV LNaN = P.NewUValue(TfcxRawValue::OfFloat(CNaN));
  const TfcxCommonUV LInf = P.NewUValue(TfcxRawValue::OfFloat(INFINITY));
  const TfcxCommonUV LLow = P.NewUValue(TfcxRawValue::OfFloat(-INFINITY));
  std::vector<TfcxCommonUV> LEntries{LNaN, LInf, LLow};
  P.SortEntries(LEntries);
  EXPECT_EQ(LEntries, (std::vector<TfcxCommonUV>{LLow, LInf, LNaN}));
  EXPECT_EQ(P.Compare(LNaN, LInf), 1);

  TfcxTestUVField LShortField(fcdt_SmallInteger);
  TfcxBaseUniqueValues LShort(LShortField, nullptr, false);
  // Sharing a bucket does not make values equal: 5 and -5 meet because the sign is dropped, and
  // the comparison still tells them apart.
  EXPECT_EQ(LShort.DataTypeProcessor().Hash(TfcxRawValue::OfInt(5)),
            LShort.DataTypeProcessor().Hash(TfcxRawValue::OfInt(-5)));
}

TEST(FixedSizeDTP, BooleanStoredAsTruthReadsBackAsOne) {
  TfcxTestUVField LField(fcdt_Boolean);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  rtl::TMemoryStream LStream;
  // Truth is normalized in both directions: 0xFFFF is written as the byte 1, and below a byte of 2
  // is read as 1.
  P.SaveToStream(P.NewUValue(TfcxRawValue::OfInt(0xFFFF)), LStream);
  EXPECT_EQ(LStream.Bytes(), std::vector<uint8_t>{1});
  LStream.SetSize(0);
  fcxWriteByte(LStream, 2);
  LStream.SetPosition(0);
  TfcxRawValue LRaw;
  P.LoadValueFromStream(LStream, LRaw);
  EXPECT_EQ(LRaw.Int, 1);
}

struct TConversionCase {
  const char* Name;
  TfcxDataType Type;
  rtl::Variant Value;
  // None means ToPointer returns false and leaves the raw value unassigned, Raises that it throws,
  // Gives that it returns true with Int filled.
  enum { None, Raises, Gives } Outcome;
  int64_t Int;  // the value given, for Gives
};

// Types differ in how they refuse. Integer returns false for null and for bad text, Date raises
// for both, and TimeStamp returns false for null but raises for bad text. Values too wide are cut
// to the low bits: 300 - 256 = 44 for a byte, 200 - 256 = -56 for a signed one. For 2.75, Date
// gives 2 + 693594 = 693596 and Time gives 0.75 of a day, 64800000 ms.
const TConversionCase CConversions[] = {
    {"IntegerFromText", fcdt_Integer, rtl::Variant("12"), TConversionCase::Gives, 12},
    {"IntegerFromBadText", fcdt_Integer, rtl::Variant("abc"), TConversionCase::None, 0},
    {"IntegerFromNull", fcdt_Integer, rtl::Variant::Null(), TConversionCase::None, 0},
    {"IntegerFromEmpty", fcdt_Integer, rtl::Variant(), TConversionCase::None, 0},
    {"ByteCutToWidth", fcdt_Byte, rtl::Variant(300), TConversionCase::Gives, 44},
    {"ShortIntCutToWidth", fcdt_ShortInteger, rtl::Variant(200), TConversionCase::Gives, -56},
    {"DateFromNull", fcdt_Date, rtl::Variant::Null(), TConversionCase::Raises, 0},
    {"DateFromEmpty", fcdt_Date, rtl::Variant(), TConversionCase::Raises, 0},
    {"DateFromBadText", fcdt_Date, rtl::Variant("x"), TConversionCase::Raises, 0},
    {"DateFromFloat", fcdt_Date, rtl::Variant(2.75), TConversionCase::Gives, 693596},
    {"TimeFromNull", fcdt_Time, rtl::Variant::Null(), TConversionCase::Raises, 0},
    {"TimeFromFloat", fcdt_Time, rtl::Variant(2.75), TConversionCase::Gives, 64800000},
    {"TimeStampFromNull", fcdt_TimeStamp, rtl::Variant::Null(), TConversionCase::None, 0},
    {"TimeStampFromBadText", fcdt_TimeStamp, rtl::Variant("x"), TConversionCase::Raises, 0},
    {"BooleanFromNumber", fcdt_Boolean, rtl::Variant(-3), TConversionCase::Gives, 1},
};

class FixedSizeConversion : public testing::TestWithParam<TConversionCase> {};

TEST_P(FixedSizeConversion, ToPointerAndSetVariantValue) {
  const TConversionCase& C = GetParam();
  // The conversion is reached through the processor class, without a dictionary, so the raw
  // outcome is seen before SetVariantValue hides it.
  const TfcxDataTypeProcessorClass& LClass = fcxDataTypeProcessorClass(C.Type);
  TfcxRawValue LRaw;
  if (C.Outcome == TConversionCase::Raises) {
    EXPECT_THROW(LClass.ToPointer(C.Value, LRaw), rtl::Exception);
  } else {
    EXPECT_EQ(LClass.ToPointer(C.Value, LRaw), C.Outcome == TConversionCase::Gives);
    EXPECT_EQ(LRaw.Assigned, C.Outcome == TConversionCase::Gives);
    if (C.Outcome == TConversionCase::Gives) {
      EXPECT_EQ(LRaw.Int, C.Int);
    }
  }
  // Written into an entry, a failing conversion gives the zero value and never raises.
  TfcxTestUVField LField(C.Type);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  // Starting from 9 lets the integer-held types show that a failed conversion overwrites the old
  // value with 0 instead of leaving it.
  const TfcxCommonUV LEntry = P.NewUValue(TfcxRawValue::OfInt(9));
  EXPECT_NO_THROW(P.SetVariantValue(LEntry, C.Value));
  TfcxRawValue LStored;
  P.GetRawValue(LEntry, LStored);
  EXPECT_EQ(LStored.Int, C.Outcome == TConversionCase::Gives ? C.Int : 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, FixedSizeConversion, testing::ValuesIn(CConversions),
                         [](const testing::TestParamInfo<TConversionCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

TEST(FixedSizeDTP, CorrectBufferRoundsNativeMillisecondsHalfToEven) {
  const TfcxDataTypeProcessorClass& LClass = TfcxDateTimeDTP::Class();
  // Native values count milliseconds, with day 738945 matching date 45351. The sum is about
  // 6.4e13, small enough for a double to hold the added .5 exactly, so the ties below are real
  // ties.
  const double LNoon = (738945.0 * rtl::MSecsPerDay) + 43200000.0;  // 2024-02-29 12:00
  struct {
    double Native;
    double Expected;
  } LCases[] = {
      {LNoon + 0.5, 45351.5},  // to the even neighbour, down
      {LNoon + 1.5, 45351.5 + 2.0 / rtl::MSecsPerDay},
      {LNoon + 0.4, 45351.5},
  };
  for (const auto& C : LCases) {
    TfcxRawValue LRaw = TfcxRawValue::OfFloat(C.Native);
    LClass.CorrectBuffer(LRaw);
    EXPECT_DOUBLE_EQ(LRaw.Float, C.Expected);
  }
  // A negative native value is refused with an exception, while a type that needs no correction,
  // such as Integer, leaves its buffer as it was.
  TfcxRawValue LBad = TfcxRawValue::OfFloat(-5.0);
  EXPECT_THROW(LClass.CorrectBuffer(LBad), rtl::EConvertError);
  TfcxRawValue LInteger = TfcxRawValue::OfInt(5);
  TfcxIntegerDTP::Class().CorrectBuffer(LInteger);
  EXPECT_EQ(LInteger.Int, 5);
}

TEST(FixedSizeDTP, InvalidBcdFromStreamIsRefused) {
  TfcxTestUVField LField(fcdt_BCD);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  rtl::TMemoryStream LStream;
  // The nibbles A and B are not decimal digits. The block has its full 34 bytes, so the error
  // comes from the content and not from a short read.
  std::vector<uint8_t> LBytes = BcdBytes({2, 0, 0xAB});
  LStream.WriteBuffer(LBytes.data(), LBytes.size());
  LStream.SetPosition(0);
  EXPECT_THROW(LDict.DataTypeProcessor().LoadFromStream(LStream), rtl::EConvertError);
}

TEST(FixedSizeDTP, NullEntryShowsNullCaptionAndNullVariant) {
  TfcxTestUVField LField(fcdt_Integer);
  LField.Null = "(none)";
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxCommonUV LNull;
  // Loading must be switched on before values are added this way. Unlike NewUValue with an
  // unassigned value, which makes a zero entry, AddNewValue yields an entry that counts as null
  // and shows the field's own null text.
  LDict.SetLoading(true);
  ASSERT_TRUE(LDict.AddNewValue(TfcxRawValue(), LNull));
  EXPECT_TRUE(LDict.DataTypeProcessor().IsNull(LNull));
  EXPECT_TRUE(LDict.DataTypeProcessor().AsVariant(LNull).IsNull());
  EXPECT_EQ(LDict.DataTypeProcessor().GetCaption(LNull), "(none)");
}

TEST(FixedSizeDTP, DisplayFormatFollowsTheDefaultUntilSetAndBackAgain) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  const TfcxCommonUV LEntry = P.NewUValue(TfcxRawValue::OfInt(7));
  EXPECT_FALSE(P.HasDisplayFormat());
  // Addresses are compared: without a format of its own the processor hands out the default object
  // itself, not an equal copy.
  EXPECT_EQ(&P.DisplayFormat(), &P.DefaultDisplayFormat());
  TfcxFormat LFormat;
  LFormat.TypeFormat().SetKind(fkNumeric);
  LFormat.TypeFormat().SetFormatStr("%.1f");
  P.SetDisplayFormat(LFormat);
  EXPECT_TRUE(P.HasDisplayFormat());
  EXPECT_EQ(P.GetCaption(LEntry), "7.0");
  // Setting a format equal to the default drops the processor's own one. The repeated call further
  // down passes the default while it is already in use, which must change nothing.
  P.SetDisplayFormat(P.DefaultDisplayFormat());
  EXPECT_FALSE(P.HasDisplayFormat());
  EXPECT_EQ(P.GetCaption(LEntry), "7");
  P.SetDisplayFormat(P.DefaultDisplayFormat());
  EXPECT_FALSE(P.HasDisplayFormat());
}

}  // namespace
