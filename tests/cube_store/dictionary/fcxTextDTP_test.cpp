/*
 * Checks the processors for UTF-8, legacy and wide text: conversion, streaming, comparison,
 * hashing, sorting and the index used while loading. Each test sets up a field, builds a
 * dictionary on it and takes the processor from the dictionary. Raw values go in and entries come
 * out, and the entries are what the processor compares, sorts and saves. The rule behind most of
 * the checks is that hash, index and sort must agree with the collation, or equal texts would get
 * separate entries.
 */
#include "cube_store/dictionary/fcxTextDTP.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"
#include "tests/cube_store/support/fcxTestUVField.h"

namespace {

class TextDTP : public testing::Test {
 protected:
  // Runs before every test, so the expected order and equality do not depend on the locale of the
  // machine.
  void SetUp() override { rtl::SetCollationLocale("en_US"); }
};

template <size_t N>
std::vector<uint8_t> Bytes(const char (&AText)[N]) {
  // N counts the closing zero of the literal, which is dropped. Zeros inside the text are kept, as
  // the high byte of a count needs.
  return {AText, AText + N - 1};
}

// A raw value of the processor's text type.
TfcxRawValue Raw(const TfcxDataTypeProcessor& AProcessor, const std::string& AText) {
  // Test texts are written once in UTF-8 and turned into UTF-16 for the wide type, so the same
  // case can drive both types.
  return AProcessor.DataType() == fcdt_WideString ? TfcxRawValue::OfWideText(rtl::Utf8ToUtf16(AText))
                                                  : TfcxRawValue::OfText(AText);
}

struct TTextCase {
  const char* Name;
  TfcxDataType Type;
  bool Legacy;
  std::string Value;
  std::vector<uint8_t> Bytes;
  rtl::TVarType VarType;
};

// The leading two-byte count is in bytes for strings and in UTF-16 units for wide text: "Åbc" is 4
// bytes in UTF-8 but 3 units. The literals are split before "bc" because b and c are hex digits
// and would be read as part of the escape.
const TTextCase CCases[] = {
    {"Utf8", fcdt_String, false, "Åbc", Bytes("\x04\x00\xC3\x85" "bc"), rtl::varString},
    {"Legacy", fcdt_String, true, "Åbc", Bytes("\x04\x00\xC3\x85" "bc"), rtl::varString},
    {"Wide", fcdt_WideString, false, "Åbc", Bytes("\x03\x00\xC5\x00" "b\x00" "c\x00"),
     rtl::varOleStr},
};

class TextTypes : public TextDTP, public testing::WithParamInterface<TTextCase> {};

TEST_P(TextTypes, OneValueThroughEveryOperation) {
  const TTextCase& C = GetParam();
  TfcxTestUVField LField(C.Type);
  LField.Legacy = C.Legacy;
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  EXPECT_EQ(P.DataType(), C.Type);
  EXPECT_EQ(&P.ProcessorClass(),
            C.Legacy ? &TfcxStringDTP::Class()
                     : &fcxDataTypeProcessorClass(C.Type));
  EXPECT_EQ(P.UValueSize(), 8);
  EXPECT_EQ(P.HashBucketSize(), 65521);

  TfcxRawValue LRaw;
  ASSERT_TRUE(P.ToPointer(rtl::Variant(C.Value), LRaw));
  const TfcxCommonUV LEntry = P.NewUValue(LRaw);
  const rtl::Variant LBack = P.AsVariant(LEntry);
  EXPECT_EQ(LBack.VarType(), C.VarType);
  EXPECT_EQ(LBack.AsString(), C.Value);
  EXPECT_EQ(P.GetCaption(LEntry), C.Value);
  // The hash has to stay below the bucket count, so that it can pick a bucket directly.
  EXPECT_LT(P.Hash(LRaw), 65521);

  rtl::TMemoryStream LStream;
  P.SaveToStream(LEntry, LStream);
  // The legacy case expects the same bytes as the UTF-8 one, so the flag makes no difference to
  // what is written.
  EXPECT_EQ(LStream.Bytes(), C.Bytes);

  // The null text and the empty text are both the count 0, and read back as the empty text.
  const TfcxCommonUV LNone = P.NewUValue(TfcxRawValue());
  const TfcxCommonUV LEmpty = P.NewUValue(Raw(P, ""));
  rtl::TMemoryStream LZeros;
  P.SaveToStream(LNone, LZeros);
  P.SaveToStream(LEmpty, LZeros);
  // Two values of two bytes each: a zero count with no text after it.
  EXPECT_EQ(LZeros.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(P.Compare(LNone, LEmpty), 0);

  // Order: "abb" < "Åbc" < "abd" in the collation.
  const TfcxCommonUV LLow = P.NewUValue(Raw(P, "abb"));
  const TfcxCommonUV LHigh = P.NewUValue(Raw(P, "abd"));
  std::vector<TfcxCommonUV> LSorted{LHigh, LEntry, LEmpty, LLow};
  P.SortEntries(LSorted);
  EXPECT_EQ(LSorted, (std::vector<TfcxCommonUV>{LEmpty, LLow, LEntry, LHigh}));
  // The sign is that of the entry against the raw value: "Åbc" sorts before "abd", which gives -1.
  EXPECT_EQ(P.CompareForInsert(LEntry, Raw(P, "abd")), -1);

  // Changes the text behind an existing entry. It comes after the sort check, which still needs
  // LLow to be "abb".
  P.SetVariantValue(LLow, rtl::Variant::Null());
  EXPECT_EQ(P.Compare(LLow, LEmpty), 0);
  // An unassigned raw value gives a null variant, although an entry made from one compares equal
  // to the empty text.
  EXPECT_TRUE(P.PointerAsVariant(TfcxRawValue()).IsNull());
}

INSTANTIATE_TEST_SUITE_P(AllTexts, TextTypes, testing::ValuesIn(CCases),
                         [](const testing::TestParamInfo<TTextCase>& AInfo) {
                           // googletest accepts only letters, digits and underscores in these
                           // names, and each must be unique within the suite.
                           return std::string(AInfo.param.Name);
                         });

TEST_F(TextDTP, LegacyBytesAreDecodedAndUtf8IsRepaired) {
  rtl::TMemoryStream LStream;
  // A count of 2, then the bytes E9 and x. The length is passed because the zero in the count
  // would end a C string.
  LStream.WriteBuffer("\x02\x00\xE9x", 4);
  TfcxTestUVField LField(fcdt_String);
  LField.Legacy = true;
  TfcxBaseUniqueValues LLegacy(LField, nullptr, false);
  LStream.SetPosition(0);
  TfcxRawValue LRaw;
  LLegacy.DataTypeProcessor().LoadValueFromStream(LStream, LRaw);
  // The legacy reader takes E9 as the single character é, which is C3 A9 in UTF-8.
  EXPECT_EQ(LRaw.Text, "\xC3\xA9x");
  LField.Legacy = false;
  // A second dictionary is made after the flag is cleared, and it reads the same bytes from the
  // start of the stream.
  TfcxBaseUniqueValues LCurrent(LField, nullptr, false);
  LStream.SetPosition(0);
  LCurrent.DataTypeProcessor().LoadValueFromStream(LStream, LRaw);
  // In UTF-8, E9 opens a three-byte sequence that x cannot continue. The broken byte becomes
  // U+FFFD, written EF BF BD, and x is kept.
  EXPECT_EQ(LRaw.Text, "\xEF\xBF\xBDx");
}

TEST_F(TextDTP, TooLongTextIsRefusedWhenWritten) {
  TfcxTestUVField LField(fcdt_String);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  // One byte more than a two-byte count can express. Creating the entry succeeds; the limit is
  // applied on writing.
  const TfcxCommonUV LEntry = P.NewUValue(TfcxRawValue::OfText(std::string(65536, 'x')));
  rtl::TMemoryStream LStream;
  EXPECT_THROW(P.SaveToStream(LEntry, LStream), rtl::EStreamError);
  // The error comes before anything is written, so no count is left behind without its text.
  EXPECT_EQ(LStream.Size(), 0);
  const TfcxCommonUV LLongest = P.NewUValue(TfcxRawValue::OfText(std::string(65535, 'y')));
  P.SaveToStream(LLongest, LStream);
  // 65535 bytes of text and the two bytes of the count.
  EXPECT_EQ(LStream.Size(), 65537);
}

// Texts equal under the collation (case, ignorable characters, normalisation, expansions) share
// their bucket and their entry in the load-time index, in either order of arrival; texts that
// differ do not meet.
struct TEqualityCase {
  const char* Name;
  // Passed to the field. It turns "abc" and "ABC" into different texts, and likewise the fullwidth
  // f (EF BD 86) and the plain one, while ignorable characters and composed accents stay equal
  // under both settings.
  bool CaseSensitive;
  std::string A, B;
  bool Equal;
};

// Some pairs differ only in their encoding: é as one code point or as e with a combining accent
// (CC 81), and the Angstrom sign (E2 84 AB) or the letter Å. Accents and hyphens do count, so
// "cote" and "côte" differ even without case.
const TEqualityCase CEquality[] = {
    {"Case", false, "abc", "ABC", true},
    {"CaseWithCase", true, "abc", "ABC", false},
    {"Ignorable", false, "ab", std::string("a\x01" "b"), true},
    {"IgnorableWithCase", true, "ab", std::string("a\x01" "b"), true},
    {"Composed", false, "caf\xC3\xA9", "cafe\xCC\x81", true},
    {"Compatibility", false, "\xEF\xBD\x86oo", "FOO", true},
    {"CompatibilityWithCase", true, "\xEF\xBD\x86oo", "foo", false},
    {"ZeroWidth", true, "x\xE2\x80\x8By", "xy", true},
    {"Angstrom", true, "\xE2\x84\xAB", "\xC3\x85", true},
    {"Umlaut", false, "\xC3\x84rger", "\xC3\xA4RGER", true},
    {"Accent", false, "cote", "c\xC3\xB4te", false},
    {"Punctuation", false, "co-op", "coop", false},
};

class TextEquality : public TextDTP, public testing::WithParamInterface<TEqualityCase> {};

TEST_P(TextEquality, HashFollowsTheCollation) {
  const TEqualityCase& C = GetParam();
  for (const TfcxDataType LType : {fcdt_String, fcdt_WideString}) {
    TfcxTestUVField LField(LType, C.CaseSensitive);
    TfcxBaseUniqueValues LDict(LField, nullptr, false);
    TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
    const TfcxRawValue LA = Raw(P, C.A), LB = Raw(P, C.B);
    const TfcxCommonUV LEntryA = P.NewUValue(LA);
    // The comparison confirms the table first; the hash and the index below are then held to the
    // same answer.
    EXPECT_EQ(P.CompareForInsert(LEntryA, LB) == 0, C.Equal);
    // Checked in one direction only, since different texts may share a bucket.
    if (C.Equal) {
      EXPECT_EQ(P.Hash(LA), P.Hash(LB));
    }
    for (const bool LAFirst : {true, false}) {
      // A new index for each order, because the first text must be missing before it is added.
      std::unique_ptr<TfcxUVHash> LHash = P.CreateHash();
      const TfcxRawValue& LFirst = LAFirst ? LA : LB;
      const TfcxRawValue& LSecond = LAFirst ? LB : LA;
      ASSERT_EQ(LHash->Find(LFirst), fcxNoUV);
      const TfcxCommonUV LEntry = P.NewUValue(LFirst);
      LHash->Add(LEntry);
      EXPECT_EQ(LHash->Find(LFirst), LEntry);
      // Equal texts must yield the very entry that was added first, not just one that compares
      // equal.
      EXPECT_EQ(LHash->Find(LSecond), C.Equal ? LEntry : fcxNoUV);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, TextEquality, testing::ValuesIn(CEquality),
                         [](const testing::TestParamInfo<TEqualityCase>& AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// Many texts through the index: simple ones first, then others that equal some of them.
TEST_F(TextDTP, IndexSwitchesToCollationKeysWithoutLosingEntries) {
  TfcxTestUVField LField(fcdt_String, false);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  std::unique_ptr<TfcxUVHash> LHash = P.CreateHash();
  std::vector<TfcxCommonUV> LEntries;
  for (int I = 0; I < 500; ++I) {
    // Plain ASCII names, all different, so every Find before an Add has to miss.
    const TfcxRawValue LRaw = TfcxRawValue::OfText("name" + std::to_string(I));
    ASSERT_EQ(LHash->Find(LRaw), fcxNoUV);
    LEntries.push_back(P.NewUValue(LRaw));
    LHash->Add(LEntries.back());
  }
  // The first text beyond ASCII, "été", arrives when the index already holds 500 entries.
  const TfcxRawValue LOther = TfcxRawValue::OfText("\xC3\xA9t\xC3\xA9");
  ASSERT_EQ(LHash->Find(LOther), fcxNoUV);
  LHash->Add(P.NewUValue(LOther));
  for (int I = 0; I < 500; ++I) {
    // Entries added before "été" must still be found, now through texts that differ in case or
    // carry an ignorable control character: "NAME7" and "na\x02me7" both lead to entry 7.
    EXPECT_EQ(LHash->Find(TfcxRawValue::OfText("NAME" + std::to_string(I))), LEntries[I]);
    EXPECT_EQ(LHash->Find(TfcxRawValue::OfText("na\x02me" + std::to_string(I))), LEntries[I]);
  }
}

// Sorting gives the collation order, by either key path, with case deciding last for a
// case-sensitive owner.
TEST_F(TextDTP, SortAgreesWithTheCollation) {
  // The fixed seed produces the same texts on every run, so a failure can be repeated.
  std::mt19937 LRandom(7);
  const std::vector<std::string> LPieces = {"a", "B", "c", "-", "'", " ", "Z", "z", "0", "9",
                                            "\xC3\xA9", "e\xCC\x81", "\xC3\x9F", "A"};
  for (const bool LCaseSensitive : {false, true}) {
    for (const bool LSimpleOnly : {true, false}) {
      TfcxTestUVField LField(fcdt_String, LCaseSensitive);
      TfcxBaseUniqueValues LDict(LField, nullptr, false);
      TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
      std::unique_ptr<TfcxUVHash> LHash = P.CreateHash();
      std::vector<TfcxCommonUV> LEntries;
      // The order of LPieces matters: the first ten are plain ASCII, and the accented forms and ß
      // come after them. A new simple piece placed at the front would need this count raised.
      const size_t LPieceCount = LSimpleOnly ? 10 : LPieces.size();
      for (int I = 0; I < 3000; ++I) {
        std::string LText;
        // The remainder is 0 to 5 and the loop runs down to 0, so a text has one to six pieces and
        // is not empty.
        for (int L = LRandom() % 6; L >= 0; --L) LText += LPieces[LRandom() % LPieceCount];
        const TfcxRawValue LRaw = TfcxRawValue::OfText(LText);
        // Skips texts equal to an earlier one, such as "z" after "Z" when case is ignored. A pair
        // of equals would compare as 0 and fail the strict check below.
        if (LHash->Find(LRaw) != fcxNoUV) continue;
        LEntries.push_back(P.NewUValue(LRaw));
        LHash->Add(LEntries.back());
      }
      P.SortEntries(LEntries);
      // Starting at 1 compares each entry with the one before it and does nothing for an empty
      // list.
      for (size_t I = 1; I < LEntries.size(); ++I)
        ASSERT_LT(P.Compare(LEntries[I - 1], LEntries[I]), 0)
            << LCaseSensitive << LSimpleOnly << " at " << I;
    }
  }
}

}  // namespace
