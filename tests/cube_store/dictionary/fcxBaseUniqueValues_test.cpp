/*
 * Exercises a dictionary of distinct values, from loading and sorting to saving blocks, reading
 * them back and appending them. Raw values go in and entries come out; an entry keeps naming its
 * value while sorting and insertion move that value's position, so the checks compare positions
 * and joined captions to see that the two stay in step. A load runs in a fixed order:
 * SetLoading(true), adding, Sort(true), SetIndex, SetLoading(false). The Load helper wraps that
 * order for tests that just need a filled dictionary. Stream tests take block bytes from Saved or
 * from literals and pass them through Fill into a memory stream.
 */
#include "cube_store/dictionary/fcxBaseUniqueValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxCustomCaptionManager.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlExceptions.h"
#include "tests/cube_store/support/fcxTestUVField.h"

namespace {

class UniqueValues : public testing::Test {
 protected:
  // Text order depends on the collation locale, so it is set before each test; expectations such
  // as "b" before "E" would otherwise vary with the machine.
  void SetUp() override { rtl::SetCollationLocale("en_US"); }
};

TfcxRawValue Text(const char* AText) { return TfcxRawValue::OfText(AText); }
TfcxRawValue Int(int64_t AValue) { return TfcxRawValue::OfInt(AValue); }
const TfcxRawValue CNull;

// The captions of every position, joined by "|".
std::string Captions(const TfcxBaseUniqueValues& ADict) {
  std::string LResult;
  // The separator goes in front of every position but the first, so an empty caption still shows
  // up as two bars in a row.
  for (int I = 0; I < ADict.Count(); ++I) LResult += (I ? "|" : "") + ADict.GetCaption(I);
  return LResult;
}

// Loads AValues (nullptr: null) the way the cube does after a data source load.
std::vector<TfcxCommonUV> Load(TfcxBaseUniqueValues& ADict, const std::vector<TfcxRawValue>& AValues) {
  // Collects one entry per input value, duplicates and nulls included, so a caller can relate
  // input order to the sorted positions. The entries are taken before the sort and stay usable
  // after it.
  std::vector<TfcxCommonUV> LRecords;
  ADict.SetLoading(true);
  for (const TfcxRawValue& LValue : AValues) {
    TfcxCommonUV LEntry;
    ADict.AddNewValue(LValue, LEntry);
    LRecords.push_back(LEntry);
  }
  // Sorting must happen while the loading state is still on: Sort(true) on a dictionary whose load
  // has ended raises error 10. SetIndex follows, so that entries report their sorted positions.
  ADict.Sort(true);
  ADict.SetIndex();
  ADict.SetLoading(false);
  ADict.ResetManagersAfterLoad();
  ADict.Recapacity();
  return LRecords;
}

std::string Saved(const TfcxBaseUniqueValues& ADict) {
  rtl::TMemoryStream LStream;
  ADict.SaveToStream(LStream);
  const std::vector<uint8_t> LBytes = LStream.Bytes();
  // Built from the byte range rather than from a C string, since blocks contain zero bytes that
  // would end the text early.
  return std::string(LBytes.begin(), LBytes.end());
}

// AStream holds ABytes alone, positioned at the start.
void Fill(rtl::TMemoryStream& AStream, const std::string& ABytes) {
  // Tests reuse one stream for several blocks; cutting it to zero first keeps the tail of a longer
  // block from following a shorter one.
  AStream.SetSize(0);
  AStream.SetPosition(0);
  AStream.WriteBuffer(ABytes.data(), ABytes.size());
  AStream.SetPosition(0);
}

// Values arrive as b, null, a, b. The second b returns false and the first b's entry, and the sort
// gives null position 0, a position 1 and b position 2.
TEST_F(UniqueValues, LoadingSortsNullFirstAndSharesEntries) {
  TfcxTestUVField LField(fcdt_String);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  LDict.SetLoading(true);
  TfcxCommonUV LB1, LNull, LA, LB2;
  EXPECT_TRUE(LDict.AddNewValue(Text("b"), LB1));
  EXPECT_TRUE(LDict.AddNewValue(CNull, LNull));
  EXPECT_TRUE(LDict.AddNewValue(Text("a"), LA));
  EXPECT_FALSE(LDict.AddNewValue(Text("b"), LB2));
  EXPECT_EQ(LB1, LB2);
  // While loading, room is reserved far beyond the three distinct values; Recapacity later trims
  // it to exactly 3.
  EXPECT_EQ(LDict.Capacity(), 10000);
  EXPECT_FALSE(LDict.Sort(true));
  LDict.SetIndex();
  LDict.SetLoading(false);
  LDict.Recapacity();
  EXPECT_EQ(LDict.Capacity(), 3);
  EXPECT_EQ(Captions(LDict), "Null|a|b");
  const TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  // These entries were handed out before the sort, so this shows that an entry is no position: b
  // was added first and now reports 2.
  EXPECT_EQ(P.GetIndex(LNull), 0);
  EXPECT_EQ(P.GetIndex(LA), 1);
  EXPECT_EQ(P.GetIndex(LB1), 2);
  EXPECT_TRUE(LDict.IsNull(0));
  EXPECT_EQ(LDict.NullValue(), LNull);
  EXPECT_EQ(LDict.UVIndex(rtl::Variant("b")), 2);
  // An unassigned variant looks up the null entry, while an absent value such as "c" gives -1.
  EXPECT_EQ(LDict.UVIndex(rtl::Variant()), 0);
  EXPECT_EQ(LDict.UVIndex(rtl::Variant("c")), -1);
  EXPECT_FALSE(LDict.Sort(false));
}

// A column of one kind as a typed dataset column holds it, with nulls.
struct TColumnCase {
  const char* Name;
  TfcxDataType Type;
  bool CaseSensitive;
  TfcxValueBatch::TKind Kind;
  std::vector<int64_t> Ints;
  std::vector<double> Floats;
  std::vector<std::string> Texts;
  std::vector<uint8_t> Nulls;  // per value; empty: none
  // Kind decides which of the three vectors carries the column, so the count comes from that one
  // and the other two stay empty.
  int Count() const {
    return static_cast<int>(Kind == TfcxValueBatch::vbInt     ? Ints.size()
                            : Kind == TfcxValueBatch::vbFloat ? Floats.size()
                                                              : Texts.size());
  }
};

std::vector<TColumnCase> ColumnCases() {
  std::vector<TColumnCase> LCases;
  // Slots 3 and 7 hold 0 but are flagged null, so 0 must not become a value. Five entries remain:
  // null, -3, 5, 7 and 100000.
  LCases.push_back({"integers", fcdt_Integer, true, TfcxValueBatch::vbInt,
                    {5, -3, 5, 0, 7, -3, 100000, 0}, {}, {}, {0, 0, 0, 1, 0, 0, 0, 1}});
  // 1 shifted left by 40 does not fit in 32 bits, so a path that narrowed the value would give a
  // different dictionary.
  LCases.push_back({"large integers", fcdt_LargeInteger, true, TfcxValueBatch::vbInt,
                    {int64_t{1} << 40, -1, int64_t{1} << 40, 7}, {}, {}, {}});
  LCases.push_back({"small integers", fcdt_SmallInteger, true, TfcxValueBatch::vbInt,
                    {-2, 300, -2, 1}, {}, {}, {}});
  // Both zeros compare equal but differ in their bits, and a NaN compares unequal even to itself.
  // Hashing or comparing them differently in the batch path would change the number of entries.
  LCases.push_back({"doubles", fcdt_Double, true, TfcxValueBatch::vbFloat, {},
                    {-0.0, 1.5, 0.0, NAN, -NAN, 1.5, -1e300, 2.25, 0.0}, {},
                    {0, 0, 0, 0, 0, 0, 0, 1, 0}});
  // The empty text is a value of its own, while "a" is flagged null. The two escaped texts are the
  // lower and upper case of one non-ASCII letter, which byte-wise case folding would miss.
  LCases.push_back({"texts ignoring case", fcdt_String, false, TfcxValueBatch::vbText, {}, {},
                    {"b", "B", "", "a", "\xC3\xA4", "\xC3\x84", "b", "long text beyond twelve"},
                    {0, 0, 0, 1, 0, 0, 0, 0}});
  LCases.push_back({"texts with case", fcdt_String, true, TfcxValueBatch::vbText, {}, {},
                    {"b", "B", "", "a", "b", "A"}, {}});
  // Enough values for the sample that sizes the index, and for several parts of a batch.
  TColumnCase LMany{"many values", fcdt_Integer, true, TfcxValueBatch::vbInt, {}, {}, {}, {}};
  // The multiplier shares no factor with 65000, so the first 65000 floats are all distinct and the
  // last 5000 repeat earlier ones. The integers take just 1000 different values, each 70 times.
  // Division by 8 is exact in binary.
  TColumnCase LManyFloats{
      "many floats", fcdt_Double, true, TfcxValueBatch::vbFloat, {}, {}, {}, {}};
  for (int I = 0; I < 70000; ++I) {
    LMany.Ints.push_back((I * 7919) % 1000);
    LManyFloats.Floats.push_back(static_cast<double>((I * 7919) % 65000) / 8);
  }
  LCases.push_back(LMany);
  LCases.push_back(LManyFloats);
  return LCases;
}

// AddNewValues in batches of several sizes gives the dictionary, and the entry of each value,
// that AddNewValue value by value gives.
TEST_F(UniqueValues, BatchesGiveWhatSingleValuesGive) {
  for (const TColumnCase& LCase : ColumnCases()) {
    const int LCount = LCase.Count();
    // The views point into the texts of the case and own nothing; they stay valid because the case
    // outlives both loads.
    std::vector<std::string_view> LTexts(LCase.Texts.begin(), LCase.Texts.end());
    // Builds a window on the column without copying: each pointer is moved to the first value of
    // the batch, so index 0 of the batch is value AFirst of the column.
    const auto LBatchOf = [&](int AFirst, int ACount) {
      TfcxValueBatch LBatch;
      LBatch.Kind = LCase.Kind;
      LBatch.Count = ACount;
      // A null pointer here means that no value of the batch is null.
      LBatch.Nulls = LCase.Nulls.empty() ? nullptr : LCase.Nulls.data() + AFirst;
      // A column the case leaves empty has no values to point at.
      LBatch.Ints = LCase.Ints.empty() ? nullptr : LCase.Ints.data() + AFirst;
      LBatch.Floats = LCase.Floats.empty() ? nullptr : LCase.Floats.data() + AFirst;
      LBatch.Texts = LTexts.empty() ? nullptr : LTexts.data() + AFirst;
      return LBatch;
    };
    TfcxTestUVField LField(LCase.Type, LCase.CaseSensitive);
    TfcxBaseUniqueValues LSingle(LField, nullptr, false);
    std::vector<TfcxRawValue> LRaws(static_cast<size_t>(LCount));
    // Each raw value is read through a batch of one, so both paths start from the same conversion
    // and any difference comes from the adding.
    for (int I = 0; I < LCount; ++I) LBatchOf(I, 1).GetRaw(0, LRaws[I]);
    const std::vector<TfcxCommonUV> LExpected = Load(LSingle, LRaws);
    // Size 1 gives batches of a single value and 200 takes a short case in one go. 3 and 64 leave
    // a shorter last batch for 70000 values: 64 fits 1093 times and leaves 48.
    for (const int LBatchSize : {1, 3, 64, 200}) {
      TfcxBaseUniqueValues LDict(LField, nullptr, false);
      LDict.SetLoading(true);
      // The expected count is announced before the first batch, while the dictionary is still
      // empty.
      LDict.ExpectValues(LCount);
      std::vector<TfcxCommonUV> LEntries(static_cast<size_t>(LCount), fcxNoUV);
      for (int I = 0; I < LCount; I += LBatchSize)
        LDict.AddNewValues(LBatchOf(I, std::min(LBatchSize, LCount - I)), LEntries.data() + I);
      LDict.Sort(true);
      LDict.SetIndex();
      LDict.SetLoading(false);
      LDict.Recapacity();
      ASSERT_EQ(LDict.Count(), LSingle.Count()) << LCase.Name << " " << LBatchSize;
      EXPECT_EQ(Captions(LDict), Captions(LSingle)) << LCase.Name << " " << LBatchSize;
      // Positions are compared, not the entries themselves, since the entries belong to two
      // different dictionaries.
      for (int I = 0; I < LCount; ++I)
        ASSERT_EQ(LDict.DataTypeProcessor().GetIndex(LEntries[I]),
                  LSingle.DataTypeProcessor().GetIndex(LExpected[I]))
            << LCase.Name << " " << LBatchSize << " value " << I;
    }
  }
}

TEST_F(UniqueValues, OnlyNullsGiveOneNullEntry) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {CNull, CNull, CNull});
  EXPECT_EQ(LDict.Count(), 1);
  EXPECT_TRUE(LDict.IsNull(0));
  EXPECT_TRUE(LDict.ValueAsVariantByIndex(0).IsNull());
}

// The sorted positions are 10, 20, 30. A text that reads as a number is converted and found, a
// text that does not gives -1 like any absent value, and positions outside 0 to 2 raise
// EListError.
TEST_F(UniqueValues, LookupsByVariant) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {Int(30), Int(10), Int(20)});
  EXPECT_EQ(LDict.UVIndex(rtl::Variant()), -1);  // no null entry
  EXPECT_EQ(LDict.UVIndex(rtl::Variant::Null()), -1);
  EXPECT_EQ(LDict.UVIndex(rtl::Variant("20")), 1);
  EXPECT_EQ(LDict.UVIndex(rtl::Variant("x")), -1);
  EXPECT_EQ(LDict.UVIndex(rtl::Variant(25)), -1);
  EXPECT_THROW(LDict.UValue(3), rtl::EListError);
  EXPECT_THROW(LDict.GetCaption(-1), rtl::EListError);
}

// The spelling that comes first supplies the caption: "ABC" joins the entry of "abc", which keeps
// showing "abc".
TEST_F(UniqueValues, CaseInsensitiveTextsShareOneEntry) {
  TfcxTestUVField LField(fcdt_String, false);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  const std::vector<TfcxCommonUV> LRecords = Load(LDict, {Text("abc"), Text("ABC"), Text("Abd")});
  EXPECT_EQ(LDict.Count(), 2);
  EXPECT_EQ(LRecords[0], LRecords[1]);
  EXPECT_EQ(Captions(LDict), "abc|Abd");
}

// A second load must find the values of the first one: 2 is recognised, 0 is new, and the repeated
// sort puts 0 ahead of the values already there.
TEST_F(UniqueValues, LoadingAgainKeepsValuesDistinct) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {Int(1), Int(2)});
  TfcxCommonUV LEntry;
  LDict.SetLoading(true);
  EXPECT_FALSE(LDict.AddNewValue(Int(2), LEntry));
  EXPECT_TRUE(LDict.AddNewValue(Int(0), LEntry));
  LDict.Sort(true);
  LDict.SetIndex();
  LDict.SetLoading(false);
  EXPECT_EQ(Captions(LDict), "0|1|2");
}

TEST_F(UniqueValues, InsertionAfterLoadingShiftsEveryPerValueArray) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, true);
  // A column registered while loading follows its values through the sort.
  TfcxPerValueVector<int> LColumn(-1);
  LDict.RegisterPerValueArray(LColumn);
  LDict.SetLoading(true);
  TfcxCommonUV LEntry;
  for (const int LValue : {30, 10, 20}) {
    LDict.AddNewValue(Int(LValue), LEntry);
    // While loading, a new value goes to the end, so its slot is Count() - 1. That holds here
    // because the three values are distinct; a duplicate would leave the count as it was.
    LColumn.Items()[LDict.Count() - 1] = LValue;
  }
  LDict.Sort(true);
  LDict.SetIndex();
  LDict.SetLoading(false);
  LDict.Recapacity();
  EXPECT_EQ(LColumn.Items(), (std::vector<int>{10, 20, 30}));
  // The caption is tied to position 2 now and must travel with the value 30 to positions 3 and 4
  // as values are inserted below it.
  LDict.SetCaption(2, "thirty");

  LField.Appending = true;
  // Outside a load the value goes straight to its sorted place: 15 lands at position 1 and moves
  // 20 and 30 up by one.
  EXPECT_TRUE(LDict.AddNewValue(Int(15), LEntry));
  EXPECT_TRUE(LDict.AddedUValues());
  EXPECT_EQ(LDict.Capacity(), 1003);  // old capacity + 1,000 while appending
  EXPECT_EQ(LDict.DataTypeProcessor().GetIndex(LEntry), 1);
  // The column can be longer than the number of values, since it grows with the capacity, so just
  // the first four slots are compared.
  ASSERT_GE(LColumn.Items().size(), 4u);
  EXPECT_EQ(std::vector<int>(LColumn.Items().begin(), LColumn.Items().begin() + 4),
            (std::vector<int>{10, -1, 20, 30}));
  EXPECT_EQ(Captions(LDict), "10|15|20|thirty");
  // After an insertion in the middle, every entry behind it needs a new index; this walks all
  // positions to catch one left behind.
  for (int I = 0; I < LDict.Count(); ++I)
    EXPECT_EQ(LDict.DataTypeProcessor().GetIndex(LDict.UValue(I)), I);

  // A null added late still goes to the front, so all positions shift. The column now starts -1,
  // 10, -1, 20, 30.
  EXPECT_TRUE(LDict.AddNewValue(CNull, LEntry));
  EXPECT_TRUE(LDict.IsNull(0));
  EXPECT_EQ(Captions(LDict), "Null|10|15|20|thirty");
  EXPECT_EQ(LColumn.Items()[0], -1);
  EXPECT_EQ(LColumn.Items()[1], 10);

  // Position 2 is the inserted 15; with it goes its -1 in the column, which brings 20 to slot 2.
  LDict.Delete(2);
  LDict.SetIndex();
  EXPECT_EQ(Captions(LDict), "Null|10|20|thirty");
  EXPECT_EQ(LColumn.Items()[2], 20);
  // The column is declared after the dictionary and is destroyed first, so it is unregistered
  // while both still exist.
  LDict.UnregisterPerValueArray(LColumn);
}

// With an index list in place a new value is put at the end instead of its sorted position: "c"
// gets 3 although it sorts before "d". Lookups must still report these real positions, and adding
// "c" again must find it.
TEST_F(UniqueValues, IndexListPositionsAreTranslated) {
  TfcxTestUVField LField(fcdt_String);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {Text("a"), Text("b"), Text("d")});
  LDict.BuildIndexList();
  TfcxCommonUV LEntry;
  EXPECT_TRUE(LDict.AddNewValue(Text("c"), LEntry));
  EXPECT_EQ(Captions(LDict), "a|b|d|c");
  EXPECT_EQ(LDict.UVIndex(rtl::Variant("c")), 3);
  EXPECT_EQ(LDict.UVIndex(rtl::Variant("d")), 2);
  EXPECT_FALSE(LDict.AddNewValue(Text("c"), LEntry));
  LDict.FreeLoadingLists();
  EXPECT_FALSE(LDict.HasIndexList());
}

// The error code tells the causes apart: 1 for a caption without custom captions, 2 for groups
// without a group manager and 10 for a loading sort after the load has ended.
TEST_F(UniqueValues, CaptionsAndTheErrorsOfMissingManagers) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LPlain(LField, nullptr, false);
  Load(LPlain, {Int(1)});
  try {
    LPlain.SetCaption(0, "one");
    FAIL();
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 1);
  }
  try {
    LPlain.GroupManager();
    FAIL();
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 2);
  }
  try {
    LPlain.Sort(true);
    FAIL();
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 10);
  }

  TfcxBaseUniqueValues LDict(LField, nullptr, true);
  Load(LDict, {Int(1), Int(2)});
  LDict.SetCaption(0, "1");  // the caption shown already: no custom caption
  EXPECT_EQ(LDict.CustomCaptionManager()->Caption(0), "");
  LDict.SetCaption(0, "one");
  EXPECT_EQ(Captions(LDict), "one|2");
  LDict.SetCaptionSourceAttribute("Unknown");
  EXPECT_EQ(LDict.CaptionSourceAttributeIndex(), -1);
  // Switching custom captions off brings back the text of the value itself, so "one" reads "1"
  // again.
  LDict.SetWithCustomCaption(false);
  EXPECT_EQ(Captions(LDict), "1|2");
}

// A small integer takes two bytes, and the null entry keeps a zero slot among the values. The
// length is 4 + 1 + 4 for the header, 6 for three values, 1 + 4 + 4 + 2 + 5 for the caption part
// and 1 for the group flag: 32 bytes.
TEST_F(UniqueValues, StreamBlockBytesAndRoundTrip) {
  TfcxTestUVField LField(fcdt_SmallInteger);
  TfcxBaseUniqueValues LDict(LField, nullptr, true);
  Load(LDict, {Int(7), CNull, Int(-2)});
  LDict.SetCaption(2, "seven");
  const std::string LBlock = Saved(LDict);
  EXPECT_EQ(LBlock, std::string("\x03\x00\x00\x00"  // count
                                "\x01"              // has null
                                "\x00\x00\x00\x00"  // null index
                                "\x00\x00" "\xFE\xFF" "\x07\x00"
                                "\x01"                                      // custom captions
                                "\x01\x00\x00\x00" "\x02\x00\x00\x00" "\x05\x00" "seven"
                                "\x00",                                     // no groups
                                32));

  // The copy is created without custom captions; the flag in the block turns them on. Saving it
  // must give the same bytes again.
  TfcxBaseUniqueValues LCopy(LField, nullptr, false);
  rtl::TMemoryStream LStream;
  Fill(LStream, LBlock);
  LCopy.LoadFromStream(LStream, 1, 4);
  EXPECT_EQ(LStream.Remaining(), 0);
  EXPECT_EQ(Captions(LCopy), "Null|-2|seven");
  EXPECT_TRUE(LCopy.IsNull(0));
  EXPECT_EQ(Saved(LCopy), LBlock);
}

TEST_F(UniqueValues, NullIndexRuleOfTheVersions) {
  TfcxTestUVField LField(fcdt_Integer);
  // Version 1.3 and later: the null entry sits where its index says.
  const std::string LCurrent("\x04\x00\x00\x00\x01\x03\x00\x00\x00"
                             "\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"
                             "\x00\x00", 27);
  TfcxBaseUniqueValues LNew(LField, nullptr, false);
  rtl::TMemoryStream LStream;
  Fill(LStream, LCurrent);
  LNew.LoadFromStream(LStream, 1, 3);
  EXPECT_TRUE(LNew.IsNull(3));
  EXPECT_EQ(LNew.DataTypeProcessor().GetIndex(LNew.NullValue()), 3);
  // Version 1.2: no null index; the null entry is position 0.
  const std::string LOld("\x03\x00\x00\x00\x01"
                         "\x00\x00\x00\x00\x05\x00\x00\x00\x06\x00\x00\x00"
                         "\x00\x00", 19);
  TfcxBaseUniqueValues LOlder(LField, nullptr, false);
  Fill(LStream, LOld);
  LOlder.LoadFromStream(LStream, 1, 2);
  EXPECT_EQ(LStream.Remaining(), 0);
  EXPECT_EQ(Captions(LOlder), "Null|5|6");
}

// The source holds null, 2 and 4. Of these 2 exists already, so null goes in at the front and 4 at
// the end, giving five values.
TEST_F(UniqueValues, AppendMapsTheAppendedValues) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LSource(LField, nullptr, true);
  Load(LSource, {CNull, Int(2), Int(4)});
  LSource.SetCaption(2, "four");
  const std::string LBlock = Saved(LSource);

  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {Int(1), Int(2), Int(3)});
  TfcxPerValueVector<int> LColumn(-1);
  LDict.RegisterPerValueArray(LColumn);
  for (int I = 0; I < 3; ++I) LColumn.Items()[I] = I + 1;
  // Taken before the append, when 2 is at position 1. It moves to position 2 afterwards, and the
  // entry must still be the same.
  const TfcxCommonUV LTwo = LDict.UValue(1);
  rtl::TMemoryStream LStream;
  Fill(LStream, LBlock);
  LDict.AppendFromStream(LStream, 1, 4);
  EXPECT_EQ(Captions(LDict), "Null|1|2|3|four");
  // The temporary list has one entry for each position of the appended block, in that block's
  // order, so records that refer to source positions can be translated.
  ASSERT_EQ(LDict.TempCount(), 3);
  EXPECT_EQ(LDict.TempList()[0], LDict.NullValue());
  EXPECT_EQ(LDict.TempList()[1], LTwo);
  EXPECT_EQ(LDict.TempList()[2], LDict.UValue(4));
  EXPECT_EQ(std::vector<int>(LColumn.Items().begin(), LColumn.Items().begin() + 5),
            (std::vector<int>{-1, 1, 2, 3, -1}));

  // Appending values that all exist adds nothing.
  LStream.SetPosition(0);
  // The list is filled anew even when nothing is added, so source position 2 still maps to the
  // entry of 4.
  LDict.AppendFromStream(LStream, 1, 4);
  EXPECT_EQ(LDict.Count(), 5);
  EXPECT_EQ(LDict.TempList()[2], LDict.UValue(4));
  LDict.UnregisterPerValueArray(LColumn);
}

// Values that are one value here although the other cube kept them apart map to one entry.
TEST_F(UniqueValues, AppendMergesValuesEqualHere) {
  TfcxTestUVField LSensitive(fcdt_String, true);
  TfcxBaseUniqueValues LSource(LSensitive, nullptr, false);
  // Case counts in this source, so "b" and "B" are two of its four values, at neighbouring
  // positions 1 and 2.
  Load(LSource, {Text("b"), Text("B"), Text("c"), Text("a")});
  const std::string LBlock = Saved(LSource);
  TfcxTestUVField LField(fcdt_String, false);
  TfcxBaseUniqueValues LDict(LField, nullptr, true);
  Load(LDict, {Text("a"), Text("d")});
  LDict.SetCaption(1, "dee");
  rtl::TMemoryStream LStream;
  Fill(LStream, LBlock);
  LDict.AppendFromStream(LStream, 1, 4);
  EXPECT_EQ(Captions(LDict), "a|b|c|dee");
  ASSERT_EQ(LDict.TempCount(), 4);
  EXPECT_EQ(LDict.TempList()[0], LDict.UValue(0));
  // The list keeps all four source positions although just two values were added; the two
  // spellings point to one entry. The caption "dee" moves from position 1 to 3 with its value.
  EXPECT_EQ(LDict.TempList()[1], LDict.TempList()[2]);
  EXPECT_EQ(LDict.TempList()[3], LDict.UValue(2));
  for (int I = 0; I < LDict.Count(); ++I)
    EXPECT_EQ(LDict.DataTypeProcessor().GetIndex(LDict.UValue(I)), I);
  EXPECT_TRUE(LDict.AddedUValues());
}

// In this layout each value is followed directly by its caption instead of a separate caption
// part. An empty caption means that none was set, so 9 shows its own text.
TEST_F(UniqueValues, OldLayout) {
  TfcxTestUVField LField(fcdt_Integer);
  rtl::TMemoryStream LStream;
  LStream.WriteValue<uint32_t>(3);
  fcxWriteBool(LStream, true);
  fcxWriteUTF8String(LStream, "");  // position 0: the null, only its caption
  fcxWriteInteger(LStream, 5);
  fcxWriteUTF8String(LStream, "five");
  fcxWriteInteger(LStream, 9);
  fcxWriteUTF8String(LStream, "");
  LStream.SetPosition(0);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  LDict.LoadFromOldStream(LStream, 1, 5);
  EXPECT_EQ(LStream.Remaining(), 0);
  EXPECT_TRUE(LDict.WithCustomCaption());
  EXPECT_EQ(Captions(LDict), "Null|five|9");

  // Version 1.1 has no captions.
  rtl::TMemoryStream LPlain;
  LPlain.WriteValue<uint32_t>(2);
  fcxWriteBool(LPlain, false);
  fcxWriteInteger(LPlain, 4);
  fcxWriteInteger(LPlain, 8);
  LPlain.SetPosition(0);
  TfcxBaseUniqueValues LOld(LField, nullptr, false);
  LOld.LoadFromOldStream(LPlain, 1, 1);
  EXPECT_FALSE(LOld.WithCustomCaption());
  EXPECT_EQ(Captions(LOld), "4|8");
}

// A corrupted block raises EfcError and leaves the dictionary empty and usable.
struct TCorruptCase {
  const char* Name;
  std::string Bytes;
  int Code;
};

// Two values, no null and a null index of -1: 9 header bytes, 8 value bytes and 2 flags. It has to
// stand before the table below, which cuts pieces from it while being initialised.
const std::string CGoodBlock("\x02\x00\x00\x00\x00\xFF\xFF\xFF\xFF"
                             "\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00", 19);

// Each row breaks one rule. Cutting the good block at 15 splits the second value, at 17 drops both
// flags, and at 18 keeps the caption flag so that the group part can be damaged. A count of 64
// would need 256 value bytes where 4 follow, and with two values the null index 2 is just past the
// end.
const TCorruptCase CCorrupt[] = {
    {"Empty", "", 0},
    {"CountBeyondData", std::string("\x40\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x01\x00\x00\x00", 13), 0},
    {"NegativeCount", std::string("\xFF\xFF\xFF\xFF\x00\xFF\xFF\xFF\xFF", 9), 0},
    {"NullIndexOutside",
     std::string("\x02\x00\x00\x00\x01\x02\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00", 19),
     0},
    {"NegativeNullIndex",
     std::string("\x02\x00\x00\x00\x01\xFF\xFF\xFF\xFF\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00", 19),
     0},
    {"TruncatedValues", CGoodBlock.substr(0, 15), 0},
    {"MissingFlags", CGoodBlock.substr(0, 17), 0},
    {"CaptionPositionOutside",
     CGoodBlock.substr(0, 17) + std::string("\x01\x01\x00\x00\x00\x05\x00\x00\x00\x01\x00x\x00", 13),
     0},
    {"CaptionCountBeyondData",
     CGoodBlock.substr(0, 17) + std::string("\x01\x09\x00\x00\x00\x00", 6), 0},
    {"TruncatedCaption",
     CGoodBlock.substr(0, 17) + std::string("\x01\x01\x00\x00\x00\x01\x00\x00\x00\x05\x00xy", 13),
     0},
    {"TruncatedGroups", CGoodBlock.substr(0, 18) + "\x01", 0},
};

class CorruptBlock : public UniqueValues, public testing::WithParamInterface<TCorruptCase> {};

TEST_P(CorruptBlock, RaisesAndLeavesTheDictionaryAsItWas) {
  const TCorruptCase& C = GetParam();
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  rtl::TMemoryStream LStream;
  Fill(LStream, C.Bytes);
  try {
    LDict.LoadFromStream(LStream, 1, 4);
    FAIL() << "no error";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), C.Code) << E.what();
  }
  EXPECT_EQ(LDict.Count(), 0);
  EXPECT_FALSE(LDict.HasNull());
  EXPECT_FALSE(LDict.WithCustomCaption());
  // The count alone would not show entries left over in the processor from values read before the
  // error.
  EXPECT_EQ(LDict.DataTypeProcessor().EntryCount(), 0);
  rtl::TMemoryStream LGood;
  Fill(LGood, CGoodBlock);
  // Loading a good block into the same object shows that the failed load left no state that blocks
  // a new one.
  LDict.LoadFromStream(LGood, 1, 4);
  EXPECT_EQ(Captions(LDict), "1|2");

  // Appended, the same block changes nothing.
  LStream.SetPosition(0);
  // Here the dictionary already holds two values, so the error must undo or precede every change
  // to them.
  EXPECT_THROW(LDict.AppendFromStream(LStream, 1, 4), EfcError);
  EXPECT_EQ(Captions(LDict), "1|2");
}

INSTANTIATE_TEST_SUITE_P(Blocks, CorruptBlock, testing::ValuesIn(CCorrupt),
                         [](const testing::TestParamInfo<TCorruptCase>& AInfo) {
                           // The test framework builds test names from this text and accepts just
                           // letters, digits and underscores, so case names have no spaces.
                           return std::string(AInfo.param.Name);
                         });

// Loading does not merge: a filled dictionary refuses the block and keeps its value. Merging is
// the job of AppendFromStream.
TEST_F(UniqueValues, LoadRequiresAnEmptyDictionary) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {Int(1)});
  rtl::TMemoryStream LStream;
  Fill(LStream, CGoodBlock);
  EXPECT_THROW(LDict.LoadFromStream(LStream, 1, 4), EfcError);
  EXPECT_EQ(Captions(LDict), "1");
}

TEST_F(UniqueValues, TextBlocksRoundTripWithTheirCollationOrder) {
  TfcxTestUVField LField(fcdt_String, false);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  Load(LDict, {Text("b"), Text(""), Text("\xC3\xA9t\xC3\xA9"), CNull, Text("E"), Text("a-b")});
  // The empty text follows the null as a separate value, hence the two bars. By plain bytes "E"
  // would come before "a-b", so this order needs the collation.
  EXPECT_EQ(Captions(LDict), "Null||a-b|b|E|\xC3\xA9t\xC3\xA9");
  TfcxBaseUniqueValues LCopy(LField, nullptr, false);
  const std::string LBlock = Saved(LDict);
  rtl::TMemoryStream LStream;
  Fill(LStream, LBlock);
  LCopy.LoadFromStream(LStream, 1, 4);
  EXPECT_EQ(Captions(LCopy), Captions(LDict));
  // The upper-case spelling is found at position 5 because case is ignored in the loaded copy too.
  EXPECT_EQ(LCopy.UVIndex(rtl::Variant("\xC3\x89T\xC3\x89")), 5);
}

// Clearing also resets the caption and group switches, not just the values, and the same object
// must then take a new load.
TEST_F(UniqueValues, ClearEmptiesEverything) {
  TfcxTestUVField LField(fcdt_Integer);
  TfcxBaseUniqueValues LDict(LField, nullptr, true);
  Load(LDict, {Int(1), CNull});
  LDict.SetWithGroup(true);
  LDict.Clear();
  EXPECT_EQ(LDict.Count(), 0);
  EXPECT_EQ(LDict.Capacity(), 0);
  EXPECT_FALSE(LDict.HasNull());
  EXPECT_FALSE(LDict.WithGroup());
  EXPECT_FALSE(LDict.WithCustomCaption());
  Load(LDict, {Int(4)});
  EXPECT_EQ(Captions(LDict), "4");
}

}  // namespace
