/*
 * Saves cubes to streams, loads or appends them again, and compares the results through a text
 * dump of fields, dictionaries and records. Streams are turned into strings and back, so the tests
 * can cut, patch or build them byte by byte, in the current layout and in older ones. Two rules
 * run through the failure tests: a refused load leaves the cube closed and empty, and a refused
 * append leaves it open and as it was.
 */
#include "cube_store/cube/fcxCubeStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxCustomCaptionManager.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "cube_store/format/fcxFormats.h"
#include "platform/base/rtlBcd.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlSqlTimeStamp.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

using rtl::Variant;

// The length is passed explicitly, so zero bytes inside the stream are kept. The result is a copy
// that does not depend on the stream.
std::string Bytes(const rtl::TMemoryStream& AStream) {
  return {reinterpret_cast<const char*>(AStream.Memory()), static_cast<size_t>(AStream.Size())};
}

// Returns the stream it was given, so the call can stand inside the load expression. Writing
// leaves the position at the end, hence the move back to 0. Clear lets one stream serve several
// loads.
rtl::TMemoryStream& Load(rtl::TMemoryStream& AStream, const std::string& ABytes) {
  AStream.Clear();
  AStream.WriteBuffer(ABytes.data(), ABytes.size());
  AStream.SetPosition(0);
  return AStream;
}

std::string Saved(TfcxCube& ACube, rtl::TCompressionLevel ALevel,
                  TfcxFilterManager* AFilter = nullptr) {
  rtl::TMemoryStream LStream;
  ACube.SaveToStream(LStream, ALevel, AFilter);
  return Bytes(LStream);
}

// A saved stream without the time it was written, so that two saves compare however slowly they run.
std::string Untimed(std::string ABytes) {
  const std::string LKey = "timestamp=\"";
  const size_t LStart = ABytes.find(LKey);
  // Only the value between the quotes is cut; the attribute itself stays. This needs an
  // uncompressed stream, where the key can be found as text. Without the key the bytes come back
  // unchanged.
  if (LStart != std::string::npos) {
    const size_t LEnd = ABytes.find('"', LStart + LKey.size());
    ABytes.erase(LStart + LKey.size(), LEnd - LStart - LKey.size());
  }
  return ABytes;
}

// What a cube shows: its caption, each field's definition and dictionary, each record's captions.
std::vector<std::string> Dump(TfcxCube& ACube) {
  std::vector<std::string> LLines{ACube.Caption() + "|" + ACube.Description() + "|" +
                                  std::to_string(ACube.RecordsCount())};
  for (TfcxCommonField* LField : ACube.Fields()) {
    std::string LLine = LField->CubeFieldName() + "|" + LField->CubeFieldDisplayLabel() + "|" +
                        LField->NullStr() + "|" +
                        std::string(TfcxEnumNames<TfcxDataType>::Name(LField->DataType()));
    // A field without unique values ends its line after the data type. The cast means that each
    // field of the cube must be a TfcxCommonUVField.
    if (const TfcxBaseUniqueValues* LValues =
            static_cast<TfcxCommonUVField*>(LField)->UniqueValues()) {
      // For example "3+null||5|9" is three values, one of them null with an empty caption, then 5
      // and 9.
      LLine += "|" + std::to_string(LValues->Count()) + (LValues->HasNull() ? "+null" : "");
      for (int P = 0; P < LValues->Count(); ++P) LLine += "|" + LValues->GetCaption(P);
    }
    LLines.push_back(LLine);
  }
  for (int R = 0; R < ACube.RecordsCount(); ++R) {
    // Each cell is the position in the field's dictionary and the caption found there, so "#0|2:9"
    // says that record 0 refers to position 2, which shows 9. A shifted dictionary is noticed even
    // if the captions agree.
    std::string LLine = "#" + std::to_string(R);
    for (TfcxCommonField* LField : ACube.Fields())
      LLine += "|" + std::to_string(ACube.SourceHolder().GetUniqueValueIndex(R, *LField)) + ":" +
               ACube.SourceHolder().GetUniqueValueCaption(R, *LField);
    LLines.push_back(LLine);
  }
  return LLines;
}

// A column of every type a cube field can have, with a repeated value and a null.
void FillAllTypes(rtl::TMemDataSet& AData) {
  const rtl::TDateTime LMoment = rtl::EncodeDate(2024, 2, 29) + rtl::EncodeTime(13, 14, 15, 250);
  // Several values fit only their own type: 65000 is too large for a signed 16-bit integer, 250
  // for a signed 8-bit one and 5000000000 for 32 bits. Reading with the wrong width or sign would
  // change them.
  const struct {
    rtl::TFieldType Type;
    Variant First, Second;
  } CColumns[] = {
      {rtl::ftString, Variant("Grüße"), Variant("abc")},
      {rtl::ftWideString, Variant(u"Grüße"), Variant(u"x")},
      {rtl::ftSmallint, Variant(int16_t(-300)), Variant(int16_t(7))},
      {rtl::ftInteger, Variant(int32_t(-70000)), Variant(int32_t(12))},
      {rtl::ftWord, Variant(uint16_t(65000)), Variant(uint16_t(1))},
      {rtl::ftShortint, Variant(int8_t(-5)), Variant(int8_t(5))},
      {rtl::ftByte, Variant(uint8_t(250)), Variant(uint8_t(0))},
      {rtl::ftLargeint, Variant(int64_t(5000000000)), Variant(int64_t(-1))},
      {rtl::ftBoolean, Variant(true), Variant(false)},
      {rtl::ftFloat, Variant(0.1), Variant(-2.5e300)},
      {rtl::ftSingle, Variant(1.5f), Variant(-0.25f)},
      {rtl::ftCurrency, Variant::FromCurrency(123456), Variant::FromCurrency(-1)},
      {rtl::ftBCD, Variant(rtl::StrToBcd("1234.5")), Variant(rtl::StrToBcd("-0.25"))},
      {rtl::ftDate, Variant::FromDate(rtl::EncodeDate(2024, 2, 29)),
       Variant::FromDate(rtl::EncodeDate(1899, 12, 30))},
      {rtl::ftTime, Variant::FromDate(rtl::EncodeTime(13, 14, 15, 250)), Variant::FromDate(0.5)},
      {rtl::ftDateTime, Variant::FromDate(LMoment), Variant::FromDate(-700.25)},
      {rtl::ftTimeStamp, Variant(rtl::DateTimeToSQLTimeStamp(LMoment)),
       Variant(rtl::DateTimeToSQLTimeStamp(1.0))},
  };
  for (const auto& LColumn : CColumns)
    AData.AddFieldDef("c" + std::to_string(AData.FieldCount()), LColumn.Type, 20);
  AData.CreateDataSet();
  // The rows hold the first value, the second, null, and the first again. So row 3 must share its
  // dictionary entry with row 0.
  for (int LRow = 0; LRow < 4; ++LRow) {
    AData.Append();
    for (int I = 0; I < AData.FieldCount(); ++I)
      AData.SetValue(I, LRow == 2 ? Variant::Null()
                                  : (LRow == 1 ? CColumns[I].Second : CColumns[I].First));
    AData.Post();
  }
}

// The name is made from the value modulo 3, so 1 and 4 share "r1", while n keeps the number
// itself. This gives one field with repeated values beside one with mostly distinct ones.
void FillNumbers(rtl::TMemDataSet& AData, std::initializer_list<int> AValues) {
  AData.AddFieldDef("name", rtl::ftString, 10);
  AData.AddFieldDef("n", rtl::ftInteger);
  AData.CreateDataSet();
  for (const int V : AValues) AData.AppendRecord({"r" + std::to_string(V % 3), int32_t(V)});
}

class fcxCubeStreamLevel : public ::testing::TestWithParam<rtl::TCompressionLevel> {};

TEST_P(fcxCubeStreamLevel, EveryDataTypeRoundTrips) {
  TfcxMemTestCube LSource(FillAllTypes);
  TfcxCube& LCube = LSource.Cube();
  LCube.SetCaption("Täst");
  LCube.SetDescription("all types");
  const std::string LBytes = Saved(LCube, GetParam());
  // The four signature bytes stay uncompressed at every level. What follows is either the plain
  // body or zlib data, and the reader has to tell which.
  ASSERT_EQ(LBytes.substr(0, 4), "MDC2");
  if (GetParam() == rtl::TCompressionLevel::clNone)
    EXPECT_EQ(LBytes.substr(4, 12), "MDCUB2 01.04");
  else
    EXPECT_EQ(static_cast<uint8_t>(LBytes[4]), 0x78);  // a zlib header

  // This cube has no data source, so whatever the dump shows must have come from the stream.
  TfcxCube LRead;
  rtl::TMemoryStream LStream;
  ASSERT_TRUE(LRead.LoadFromStream(Load(LStream, LBytes)));
  EXPECT_EQ(Dump(LRead), Dump(LCube));
  // The current signature MDC2 goes with release 2, and the old MDC1 streams below with release 1.
  // Major and minor come from the text "01.04".
  EXPECT_EQ(LRead.FormatVersion().Release, 2);
  EXPECT_EQ(LRead.FormatVersion().Major, 1);
  EXPECT_EQ(LRead.FormatVersion().Minor, 4);
  // What was read writes the same stream again.
  EXPECT_EQ(Untimed(Saved(LRead, rtl::TCompressionLevel::clNone).substr(100)),
            Untimed(Saved(LCube, rtl::TCompressionLevel::clNone).substr(100)));
}

INSTANTIATE_TEST_SUITE_P(Levels, fcxCubeStreamLevel,
                         ::testing::Values(rtl::TCompressionLevel::clNone,
                                           rtl::TCompressionLevel::clFastest,
                                           rtl::TCompressionLevel::clDefault,
                                           rtl::TCompressionLevel::clMax));

// Copies the bytes in the order the machine keeps them, as the expected streams are compared and
// read byte by byte.
std::string Int32(int32_t AValue) { return {reinterpret_cast<const char*>(&AValue), 4}; }
std::string Word(uint16_t AValue) { return {reinterpret_cast<const char*>(&AValue), 2}; }
// The 16-bit length counts bytes, not characters, so an accented letter in UTF-8 adds 2.
std::string Text16(const std::string& AText) { return Word(AText.size()) + AText; }

TEST(fcxCubeStream, GoldenBytesOfAOneFieldCube) {
  // The timestamp attribute is written with the user's format settings. They are fixed here so
  // that "1/2/2024 3:04:05 AM" does not depend on the machine.
  rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS();
  TfcxMemTestCube LSource([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("n", rtl::ftInteger);
    AData.CreateDataSet();
    // The values are sorted with the null first: null is 0, -2 is 1 and 7 is 2. The records 7,
    // null, -2, 7 are therefore stored as the positions 2, 0, 1, 2.
    AData.AppendRecord({int32_t(7)});
    AData.AppendRecord({Variant::Null()});
    AData.AppendRecord({int32_t(-2)});
    AData.AppendRecord({int32_t(7)});
  });
  TfcxCube& LCube = LSource.Cube();
  LCube.SetCaption("C");
  rtl::TMemoryStream LStream;
  // Calls the stream class directly, because it accepts a clock function. A fixed time makes the
  // bytes repeatable without cutting out the timestamp.
  TfcxCubeStream::Save(LCube, LStream, rtl::TCompressionLevel::clNone, nullptr,
                       [] { return rtl::EncodeDate(2024, 1, 2) + rtl::EncodeTime(3, 4, 5, 0); });
  const std::string LFields =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
      "<CubeFields version=\"2\" timestamp=\"1/2/2024 3:04:05 AM\">\r\n"
      "  <Fields>\r\n"
      "    <Field CubeFieldName=\"n\" CubeFieldDisplayLabel=\"n\" NullStr=\"Null\" "
      "CaseSensitive=\"-1\" DataType=\"fcdt_Integer\" Saved=\"-1\" CaptionSourceAttribute=\"\" "
      "OrderSourceAttribute=\"\" CalculateAfterAll=\"0\"/>\r\n"
      "  </Fields>\r\n"
      "</CubeFields>\r\n";
  // Zero bytes are added as std::string(n, '\0'), since a literal would end at the first zero.
  // After the value count come the null flag, the position of the null and one integer per value,
  // where the null takes up a 0 of its own.
  const std::string LExpected = "MDC2" "MDCUB2 01.04" + std::string(1, '\0') + Text16("C") +
                                Text16("") + Int32(LFields.size()) + LFields +
                                // three values, the null first: null, -2, 7
                                Int32(3) + "\x01" + Int32(0) + Int32(0) + Int32(-2) + Int32(7) +
                                std::string(2, '\0') +
                                // four records of one field
                                Int32(4) + Int32(2) + Int32(0) + Int32(1) + Int32(2) +
                                // no groups, no slices
                                std::string(1, '\0') + Int32(0);
  EXPECT_EQ(Bytes(LStream), LExpected);
}

// A stream of one integer field "n" in the layout of version AVersion (its text as written).
std::string OldLayout(const std::string& AVersion, bool AFramework, bool ANullIndex, bool AGroups,
                      const std::string& AFieldAttributes = "DataType=\"fcdt_Integer\"") {
  // The attributes replace the default as a whole, so a caller that passes its own must include
  // the data type. Label and null text are left out, which tests their defaults.
  const std::string LFields = "<?xml version=\"1.0\"?><CubeFields><Fields><Field CubeFieldName=\"n\" " +
                              AFieldAttributes + "/></Fields></CubeFields>";
  std::string LBody = "MDC2MDCUB2 " + AVersion;
  // The three flags insert or drop a single part each, and the bytes after it shift. A reader that
  // misjudges the version would then misread all that follows.
  if (AFramework) LBody += std::string(1, '\0');
  LBody += Text16("cap") + Text16("") + Int32(LFields.size()) + LFields;
  // Values null, 5, 9: the null first, where a stream without null index keeps it.
  LBody += Int32(3) + "\x01" + (ANullIndex ? Int32(0) : "") + Int32(0) + Int32(5) + Int32(9) +
           std::string(2, '\0');
  // Three records at positions 2, 0 and 1, which are the values 9, null and 5.
  LBody += Int32(3) + Int32(2) + Int32(0) + Int32(1);
  if (AGroups) LBody += std::string(1, '\0');
  // The last integer is the count of stored slices, none here.
  return LBody + Int32(0);
}

TEST(fcxCubeStream, VersionHeaders) {
  // Going back from 01.04, 01.03 has no framework byte, 01.02 also no null position, and 01.01
  // also no groups flag. 00.09 and a version that is not a number still load, each with its own
  // parts. Versions above 01.04 are refused.
  const struct {
    const char* Version;
    bool Framework, NullIndex, Groups, Loads;
  } CCases[] = {
      {"01.04", true, true, true, true},   {"01.03", false, true, true, true},
      {"01.02", false, false, true, true}, {"01.01", false, false, false, true},
      {"00.09", true, false, true, true},  {"xy.zz", false, false, false, true},
      {"01.05", true, true, true, false},  {"02.00", true, true, true, false},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Version);
    TfcxCube LCube;
    rtl::TMemoryStream LStream;
    Load(LStream, OldLayout(LCase.Version, LCase.Framework, LCase.NullIndex, LCase.Groups));
    if (!LCase.Loads) {
      // Written as try and catch instead of EXPECT_THROW because the message is compared too.
      try {
        LCube.LoadFromStream(LStream);
        ADD_FAILURE() << "no error";
      } catch (const EfcError& E) {
        EXPECT_STREQ(E.what(), "ZazuRora error: Unknown cube format!");
      }
      EXPECT_FALSE(LCube.Active());
      continue;
    }
    ASSERT_TRUE(LCube.LoadFromStream(LStream));
    EXPECT_EQ(LCube.Caption(), "cap");
    // The definition has neither a label nor a null text, so both parts are empty in the field's
    // line, and so is the caption of the null in record 1.
    EXPECT_EQ(Dump(LCube),
              (std::vector<std::string>{"cap||3", "n|||fcdt_Integer|3+null||5|9", "#0|2:9",
                                        "#1|0:", "#2|1:5"}));
  }
}

TEST(fcxCubeStream, DefinitionAttributesAndTheirDefaults) {
  // In the last row the two attributes disagree and CaseSensitive decides. Saved is given in no
  // row and reads as true.
  const struct {
    const char* Attributes;
    bool CaseSensitive, Saved;
  } CCases[] = {
      {"DataType=\"fcdt_Integer\" CaseSensitive=\"0\"", false, true},
      {"DataType=\"fcdt_Integer\" SaseSensitive=\"-1\"", true, true},
      {"DataType=\"fcdt_Integer\" SaseSensitive=\"-1\" CaseSensitive=\"0\"", false, true},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Attributes);
    TfcxCube LCube;
    rtl::TMemoryStream LStream;
    ASSERT_TRUE(LCube.LoadFromStream(
        Load(LStream, OldLayout("01.04", true, true, true, LCase.Attributes))));
    EXPECT_EQ(LCube.Fields().GetItem(0)->CaseSensitive(), LCase.CaseSensitive);
    EXPECT_EQ(LCube.Fields().GetItem(0)->Saved(), LCase.Saved);
  }
  TfcxCube LCube;
  rtl::TMemoryStream LStream;
  // A data type name that is not known refuses the whole stream; the field is not given some other
  // type.
  EXPECT_THROW(LCube.LoadFromStream(Load(
                   LStream, OldLayout("01.04", true, true, true, "DataType=\"fcdt_Nothing\""))),
               EfcError);
  EXPECT_FALSE(LCube.Active());
}

TEST(fcxCubeStream, AFilteredSaveWritesOnlyTheRecordsThatPass) {
  TfcxMemTestCube LSource([](rtl::TMemDataSet& AData) { FillNumbers(AData, {1, 2, 3, 4, 5}); });
  TfcxCube& LCube = LSource.Cube();

  class TOddOnly : public TfcxEventFilter {
   public:
    using TfcxEventFilter::TfcxEventFilter;
    // Record indexes count from 0, so the records 1 and 3 that pass hold the values 2 and 4.
    bool RecordPasses(int ARecIndex) override { return ARecIndex == 1 || ARecIndex == 3; }
  };
  TfcxFilterManager LFilter;
  // The cube is set before the filter is added, so that the filter has records to judge; 2 of the
  // 5 pass.
  LFilter.SetCube(&LCube);
  ASSERT_GT(LFilter.AddFilter(std::make_unique<TOddOnly>(&LFilter, "odd", "odd")), 0);
  ASSERT_EQ(LFilter.GoodRecCount(), 2);

  TfcxCube LRead;
  rtl::TMemoryStream LStream;
  ASSERT_TRUE(LRead.LoadFromStream(Load(LStream, Saved(LCube, rtl::TCompressionLevel::clMax, &LFilter))));
  ASSERT_EQ(LRead.RecordsCount(), 2);
  // The records that passed are numbered anew from 0 in the stream. Item 1 is the field "n".
  EXPECT_EQ(LRead.SourceHolder().GetUniqueValueCaption(0, *LRead.Fields().GetItem(1)), "2");
  EXPECT_EQ(LRead.SourceHolder().GetUniqueValueCaption(1, *LRead.Fields().GetItem(1)), "4");
  // No lock may remain on the source cube, neither after this save nor after the refused one
  // below.
  EXPECT_FALSE(LCube.CubeLock());

  // This manager was never given LCube, so it cannot say which of its records pass, and the save
  // has to refuse it.
  TfcxFilterManager LOther;
  EXPECT_THROW(LCube.SaveToStream(LStream, rtl::TCompressionLevel::clNone, &LOther), EfcError);
  EXPECT_FALSE(LCube.CubeLock());
}

TEST(fcxCubeStream, ACubeWithoutFieldsReadsBackActive) {
  TfcxMemTestCube LSource([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("n", rtl::ftInteger);
    AData.CreateDataSet();
    AData.AppendRecord({int32_t(1)});
  });
  // Deleting the only field leaves an open cube without fields. It must read back as open too,
  // though with no records, since there is no field left to hold them.
  LSource.Cube().DeleteFieldAt(0);
  TfcxCube LRead;
  rtl::TMemoryStream LStream;
  ASSERT_TRUE(LRead.LoadFromStream(Load(LStream, Saved(LSource.Cube(), rtl::TCompressionLevel::clNone))));
  EXPECT_EQ(LRead.Fields().Count(), 0);
  EXPECT_EQ(LRead.RecordsCount(), 0);
}

// Every failure leaves the reading cube closed and empty, with its caption.
void ExpectRefused(const std::string& ABytes) {
  TfcxCube LCube;
  // Set in advance because most of the streams carry a caption of their own. If a load took it
  // over before failing, the last check here would show it.
  LCube.SetCaption("before");
  rtl::TMemoryStream LStream;
  EXPECT_THROW(LCube.LoadFromStream(Load(LStream, ABytes)), EfcError);
  EXPECT_FALSE(LCube.Active());
  EXPECT_EQ(LCube.CubeState(), fcst_NotActive);
  EXPECT_EQ(LCube.Fields().Count(), 0);
  EXPECT_EQ(LCube.RecordsCount(), 0);
  EXPECT_EQ(LCube.Caption(), "before");
}

TEST(fcxCubeStream, EveryTruncationRaisesAndLeavesTheCubeClosed) {
  TfcxMemTestCube LSource(FillAllTypes);
  for (const auto LLevel : {rtl::TCompressionLevel::clNone, rtl::TCompressionLevel::clMax}) {
    const std::string LBytes = Saved(LSource.Cube(), LLevel);
    // Tries every length from 0 to one byte short of the whole. For the compressed stream even the
    // loss of the last byte must be noticed.
    for (size_t LSize = 0; LSize < LBytes.size(); ++LSize) {
      // Without the last four bytes, the count of stored slices, the stream has no stored slices.
      if (LLevel == rtl::TCompressionLevel::clNone && LSize == LBytes.size() - 4) continue;
      SCOPED_TRACE(LSize);
      ExpectRefused(LBytes.substr(0, LSize));
      // Stops at the first length that fails, as the remaining ones could repeat the same failure
      // for each byte.
      if (HasFailure()) return;
    }
  }
}

TEST(fcxCubeStream, DamagedStreamsRaise) {
  TfcxMemTestCube LSource([](rtl::TMemDataSet& AData) { FillNumbers(AData, {1, 2, 3}); });
  const std::string LPlain = Saved(LSource.Cube(), rtl::TCompressionLevel::clNone);
  const std::string LPacked = Saved(LSource.Cube(), rtl::TCompressionLevel::clMax);
  // The closing tag and its line end are 15 bytes long, so this is where the value count of the
  // first field begins.
  const size_t LAfterFields = LPlain.find("</CubeFields>\r\n") + 15;
  // Counted from the end: 5 bytes for the groups flag and the slice count, 4 for the record count,
  // and three records of two 4-byte positions. That is 33 bytes back, and the assertion below
  // makes sure that a count of 3 stands there.
  const size_t LRecords = LPlain.size() - 5 - 4 - 3 * 8;
  ASSERT_EQ(LPlain.substr(LRecords, 4), Int32(3));

  // Takes the bytes by value, so the sound stream stays usable for the next case. It overwrites
  // without changing the length.
  auto Patched = [](std::string ABytes, size_t AAt, const std::string& AWith) {
    return ABytes.replace(AAt, AWith.size(), AWith);
  };
  // LRecords + 8 skips the record count and the first field's position, and so hits the second
  // field of the first record. That field has the values 1, 2 and 3 at positions 0 to 2, so
  // position 3 is just past the end. Size - 5 is the groups flag.
  const struct {
    const char* Name;
    std::string Bytes;
  } CCases[] = {
      {"other signature", "MDC3" + LPlain.substr(4)},
      {"signature only", "MDC2"},
      {"other body", Patched(LPlain, 4, "MDCUB3 ")},
      {"huge value count", Patched(LPlain, LAfterFields, Int32(-16))},
      {"huge record count", Patched(LPlain, LRecords, Int32(0x7fffffff))},
      {"record count beyond int", Patched(LPlain, LRecords, Int32(-1))},
      {"record beyond the values", Patched(LPlain, LRecords + 8, Int32(3))},
      {"negative record", Patched(LPlain, LRecords + 8, Int32(-2))},
      {"bad groups flag", Patched(LPlain, LPlain.size() - 5, "\x07")},
      {"field definitions not XML", Patched(LPlain, LPlain.find("<?xml"), "<!xml")},
      {"damaged zlib data", Patched(LPacked, LPacked.size() / 2, "\xff\xff\xff\xff")},
      {"zlib checksum", Patched(LPacked, LPacked.size() - 2, "\x55\xaa")},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    ExpectRefused(LCase.Bytes);
  }
}

// An "MDCube " stream of version AMajor.AMinor with integer fields of these names (date part
// ADatePart for names that start with "#"), each with the values null, 5 and 9.
std::string OldForm(int AMajor, int AMinor, const std::vector<std::string>& ANames,
                    uint8_t ADatePart = 0) {
  // True if the stream's version is at least AMa.AMi, comparing the major number first: 3.0 is
  // from 2.3 on although its minor number is smaller.
  const auto LFrom = [&](int AMa, int AMi) { return AMajor > AMa || (AMajor == AMa && AMinor >= AMi); };
  std::string LBytes = "MDC1MDCube " + std::to_string(AMajor) + "." + std::to_string(AMinor);
  if (LFrom(1, 4)) LBytes += Text16("old cube");
  if (LFrom(2, 3)) {
    // The text holds single-byte accented letters that are not valid UTF-8, so it reads correctly
    // only through the legacy code page.
    if (AMajor > 2 || AMinor >= 4) LBytes += Text16("d\xe9j\xe0");
    if (LFrom(3, 5)) LBytes += "x";
    if (LFrom(3, 6)) LBytes += "y";
    LBytes += Int32(0);
  }
  LBytes += Int32(ANames.size());
  for (const std::string& LName : ANames) {
    LBytes += Text16(LName) + Text16("label " + LName);
    // Up to version 1.4 this number is written as text, later as a 32-bit integer.
    LBytes += AMajor > 1 || AMinor > 4 ? Int32(10) : Text16("10");
    LBytes += "\x03";  // integer
    if (AMajor == 1 && AMinor <= 5) LBytes += "z";
    // Only names that start with "#" get the date part; others get 0, so one call can mix plain
    // and part fields.
    LBytes += std::string(1, static_cast<char>(LName[0] == '#' ? ADatePart : 0));
    if (LFrom(3, 3)) LBytes += std::string(1, '\0');
    // This text exists from 1.2 to 2.0 only, so later layouts are not simply longer than earlier
    // ones.
    if ((AMajor == 1 && AMinor > 1) || (AMajor == 2 && AMinor == 0)) LBytes += Text16("");
    if (LFrom(2, 2)) LBytes += Int32(4);
    if (LFrom(3, 4)) LBytes += Int32(0);
    if (LFrom(3, 1)) LBytes += Text16("#,##0");
    if (LFrom(3, 2)) LBytes += "\x01" + Text16(",");
  }
  // False for 1.1 alone, the one version tested here whose values have no captions.
  const bool LCaptions = !(AMajor < 2 && AMinor == 1);
  for (size_t F = 0; F < ANames.size(); ++F) {
    // The null has its flag and, where captions exist, an empty caption, but no value. The newer
    // layout differs here, as it writes a 0 for the null.
    LBytes += Int32(3) + "\x01" + (LCaptions ? Text16("") : "");
    LBytes += Int32(5) + (LCaptions ? Text16("") : "") + Int32(9) + (LCaptions ? Text16("nine") : "");
  }
  LBytes += Int32(3);
  // Each record gives one position per field, the same for all fields, so the records read 9,
  // null, 5 in each of them.
  for (const int LPosition : {2, 0, 1})
    for (size_t F = 0; F < ANames.size(); ++F) LBytes += Int32(LPosition);
  if (AMajor == 1 && AMinor > 2) LBytes += Int32(1) + Int32(2) + Int32(3);
  return LBytes;
}

TEST(fcxCubeStream, OldStreams) {
  const struct {
    int Major, Minor;
    const char* Caption;
  } CCases[] = {{1, 1, ""}, {1, 2, ""}, {1, 3, ""}, {1, 5, "old cube"}, {2, 0, "old cube"},
                {2, 4, "old cube"}, {3, 6, "old cube"}};
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(std::to_string(LCase.Major) + "." + std::to_string(LCase.Minor));
    TfcxCube LCube;
    rtl::TMemoryStream LStream;
    ASSERT_TRUE(LCube.LoadFromStream(Load(LStream, OldForm(LCase.Major, LCase.Minor, {"n"}))));
    EXPECT_EQ(LCube.FormatVersion().Release, 1);
    EXPECT_EQ(LCube.Caption(), LCase.Caption);
    const bool LCaptions = !(LCase.Major < 2 && LCase.Minor == 1);
    // The 5 is stored with an empty caption and shows as its value, while 9 shows its stored
    // caption "nine". Version 1.1 has no captions, so there 9 shows as "9". The null shows the
    // null text even though its stored caption is empty.
    EXPECT_EQ(Dump(LCube)[1], std::string("n|label n|Null|fcdt_Integer|3+null|Null|5|") +
                                  (LCaptions ? "nine" : "9"));
    EXPECT_EQ(LCube.RecordsCount(), 3);
    EXPECT_EQ(LCube.SourceHolder().GetUniqueValueIndex(0, *LCube.Fields().GetItem(0)), 2);
  }
  TfcxCube LCube;
  rtl::TMemoryStream LStream;
  ASSERT_TRUE(LCube.LoadFromStream(Load(LStream, OldForm(2, 4, {"n"}))));
  EXPECT_EQ(LCube.Description(), "d\u00e9j\u00e0");  // from the legacy code page
  // An old part field whose master is there needs date splitting; one without a master stays.
  EXPECT_THROW(LCube.LoadFromStream(Load(LStream, OldForm(3, 6, {"day", "#Y_day"}, 1))), EfcError);
  // LCube was open from the load above, so the refused load has closed it and did not bring the
  // earlier content back.
  EXPECT_FALSE(LCube.Active());
  ASSERT_TRUE(LCube.LoadFromStream(Load(LStream, OldForm(3, 6, {"day", "#Y_other"}, 1))));
  EXPECT_EQ(LCube.Fields().Count(), 2);
  // The 1 stored for the name with "#" is kept on the field as odt_Year, although no field
  // "Y_other" could be split from is there.
  EXPECT_EQ(LCube.Fields().GetItem(1)->OldStreamDatePart(), odt_Year);
  EXPECT_EQ(LCube.Fields().GetItem(0)->DisplayFormat().TypeFormat().FormatStr(), "#,##0");
  // Stored slices whose framing is damaged fail the open (found by fuzzing).
  ExpectRefused(OldForm(3, 6, {"n"}) + Int32(-5));
  // Announces one slice of 100 bytes with only two behind it; the case above announces a negative
  // count.
  ExpectRefused(OldForm(3, 6, {"n"}) + Int32(1) + Int32(100) + "ab");
  ExpectRefused(OldForm(2, 4, {"n"}) + Int32(1000));
}

// ---- appending ----

class fcxCubeStreamAppend : public ::testing::Test {
 protected:
  // FAll holds the values of FFirst followed by those of FSecond, which is what an append has to
  // produce. The 3 occurs in both and must share one dictionary entry. The 0 sorts before the
  // existing values, so positions already stored must move: the record with 1 goes from position 0
  // to 1.
  TfcxMemTestCube FFirst{[](rtl::TMemDataSet& AData) { FillNumbers(AData, {1, 2, 3}); }};
  TfcxMemTestCube FSecond{[](rtl::TMemDataSet& AData) { FillNumbers(AData, {3, 4, 0, 5}); }};
  TfcxMemTestCube FAll{[](rtl::TMemDataSet& AData) { FillNumbers(AData, {1, 2, 3, 3, 4, 0, 5}); }};
};

TEST_F(fcxCubeStreamAppend, AppendsTheRecordsOfAStream) {
  for (const auto LLevel : {rtl::TCompressionLevel::clNone, rtl::TCompressionLevel::clMax}) {
    TfcxCube LCube;
    rtl::TMemoryStream LStream;
    ASSERT_TRUE(LCube.LoadFromStream(Load(LStream, Saved(FFirst.Cube(), LLevel))));
    int LAlerts = 0;
    // Set after the load, so the alerts of opening are not counted. The cast relies on the cube
    // sending only cube alerts.
    LCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      const auto& LAlert = static_cast<const TfcxCubeChangeAlert&>(AAlert);
      LAlerts += LAlert.ChangesInCube().Contains(chc_AppendedData) ? 1 : 0;
    };
    ASSERT_TRUE(LCube.AppendFromStream(Load(LStream, Saved(FSecond.Cube(), LLevel))));
    EXPECT_EQ(LAlerts, 1);
    // Comparing with a cube built in one go covers the order of records, the merged dictionaries
    // and the moved positions together.
    EXPECT_EQ(Dump(LCube), Dump(FAll.Cube()));
  }
}

// A cube opened from a stream of before 01.04 reads the texts of such a stream appended to it in
// the legacy code page too.
TEST_F(fcxCubeStreamAppend, AnOldStreamsTextsAreLegacyBytesWhenAppendedToo) {
  TfcxMemTestCube LSource([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("name", rtl::ftString, 10);
    AData.CreateDataSet();
    AData.AppendRecord({"caf\u00e9"});
  });
  // The 01.04 layout less its framework byte is the 01.03 layout. Its text's bytes are read as
  // two legacy characters, though they would also be valid UTF-8.
  std::string LOld = Saved(LSource.Cube(), rtl::TCompressionLevel::clNone);
  // Thirteen bytes: twelve of text and the framework byte. The assertion makes sure that they
  // stand at offset 4 before they are replaced.
  const std::string LHead = std::string("MDCUB2 01.04") + '\0';
  ASSERT_EQ(LOld.compare(4, LHead.size(), LHead), 0);
  // Putting twelve bytes in place of thirteen drops the framework byte, so that the length fits
  // the older layout as well as the version text.
  LOld.replace(4, LHead.size(), "MDCUB2 01.03");
  TfcxCube LCube;
  rtl::TMemoryStream LStream;
  // Opening and appending the same stream gives two records but a single dictionary value, as both
  // texts are decoded in the same way.
  ASSERT_TRUE(LCube.LoadFromStream(Load(LStream, LOld)));
  ASSERT_TRUE(LCube.AppendFromStream(Load(LStream, LOld)));
  EXPECT_EQ(Dump(LCube),
            (std::vector<std::string>{"||2", "name|name|Null|fcdt_String|1|caf\u00c3\u00a9",
                                      "#0|0:caf\u00c3\u00a9", "#1|0:caf\u00c3\u00a9"}));
  // Reading texts as legacy bytes must end with the append, or texts that come later would be
  // decoded wrongly.
  EXPECT_FALSE(LCube.LegacyTextLoad());
}

// Each stream's texts are read as its own version wrote them, whatever stream the cube was opened
// from: a current stream's UTF-8 and a 01.03 stream's legacy bytes of the same text are two values.
TEST_F(fcxCubeStreamAppend, TextsFollowTheAppendedStreamsOwnVersion) {
  TfcxMemTestCube LSource([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("name", rtl::ftString, 10);
    AData.CreateDataSet();
    AData.AppendRecord({"caf\u00e9"});
  });
  const std::string LCurrent = Saved(LSource.Cube(), rtl::TCompressionLevel::clNone);
  std::string LOld = LCurrent;
  // Takes away the framework byte together with the old version text, as in the test above.
  LOld.replace(4, 13, "MDCUB2 01.03");
  // Both orders are tried. The legacy reading sorts before the correct text, so the dictionary is
  // the same each time and only the positions differ. When the current stream is opened first, its
  // record moves from 0 to 1 as the legacy value is put in front.
  const struct {
    const std::string* Opened;
    const std::string* Appended;
    std::vector<std::string> Records;
  } LCases[] = {
      {&LCurrent, &LOld, {"#0|1:caf\u00e9", "#1|0:caf\u00c3\u00a9"}},
      {&LOld, &LCurrent, {"#0|0:caf\u00c3\u00a9", "#1|1:caf\u00e9"}},
  };
  for (const auto& LCase : LCases) {
    TfcxCube LCube;
    rtl::TMemoryStream LStream;
    ASSERT_TRUE(LCube.LoadFromStream(Load(LStream, *LCase.Opened)));
    ASSERT_TRUE(LCube.AppendFromStream(Load(LStream, *LCase.Appended)));
    const std::vector<std::string> LDump = Dump(LCube);
    // One line for the cube, one for its field and one for each of two records. Asserted, because
    // the lines are accessed by index below.
    ASSERT_EQ(LDump.size(), 4u);
    EXPECT_EQ(LDump[1], "name|name|Null|fcdt_String|2|caf\u00c3\u00a9|caf\u00e9");
    EXPECT_EQ(std::vector<std::string>(LDump.begin() + 2, LDump.end()), LCase.Records);
    EXPECT_FALSE(LCube.LegacyTextLoad());
  }
}

TEST_F(fcxCubeStreamAppend, AFailedAppendLeavesTheCubeAsItWas) {
  TfcxMemTestCube LOther([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("name", rtl::ftString, 10);
    // The field names agree with FFirst and only the type of n differs, so the refusal must come
    // from comparing types.
    AData.AddFieldDef("n", rtl::ftFloat);
    AData.CreateDataSet();
    AData.AppendRecord({"z", 1.5});
  });
  const std::string LGood = Saved(FSecond.Cube(), rtl::TCompressionLevel::clNone);
  const std::vector<std::string> LBefore = Dump(FFirst.Cube());
  // Cutting 12 bytes takes the slice count, the groups flag and 7 of the last record's 8 bytes.
  // The cut in the values leaves 25 bytes after the field definitions.
  const struct {
    const char* Name;
    std::string Bytes;
  } CCases[] = {
      {"other field types", Saved(LOther.Cube(), rtl::TCompressionLevel::clNone)},
      {"truncated records", LGood.substr(0, LGood.size() - 12)},
      {"truncated values", LGood.substr(0, LGood.find("</CubeFields>") + 40)},
      {"unknown signature", "XXXX" + LGood.substr(4)},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    rtl::TMemoryStream LStream;
    // The cases share one cube, so whatever a failed append left behind would also show in the
    // cases that follow.
    EXPECT_THROW(FFirst.Cube().AppendFromStream(Load(LStream, LCase.Bytes)), EfcError);
    EXPECT_TRUE(FFirst.Cube().Active());
    EXPECT_EQ(Dump(FFirst.Cube()), LBefore);
  }
  // A later sound append still works.
  rtl::TMemoryStream LStream;
  ASSERT_TRUE(FFirst.Cube().AppendFromStream(Load(LStream, LGood)));
  EXPECT_EQ(Dump(FFirst.Cube()), Dump(FAll.Cube()));
}

// The custom captions and groups of a stream that fails after its first field's values were
// appended do not stay: a cube without them gets none, and those the stream would change come back.
TEST_F(fcxCubeStreamAppend, AFailedAppendLeavesTheCustomCaptionsAndGroupsAsTheyWere) {
  // Returns null if there is no field "name". Mark uses the result unchecked, so it may be called
  // only for cubes that have this field.
  auto NameValues = [](TfcxCube& ACube) -> TfcxBaseUniqueValues* {
    for (TfcxCommonField* LField : ACube.Fields())
      if (LField->CubeFieldName() == "name")
        return static_cast<TfcxCommonUVField*>(LField)->UniqueValues();
    return nullptr;
  };
  auto Mark = [&](TfcxCube& ACube, const std::string& AValue, const std::string& AText) {
    TfcxBaseUniqueValues& LValues = *NameValues(ACube);
    int LPosition = -1;
    for (int P = 0; P < LValues.Count(); ++P)
      if (LValues.GetCaption(P) == AValue) LPosition = P;
    // An ASSERT inside a lambda leaves only the lambda, so the test would go on without the mark.
    ASSERT_GE(LPosition, 0) << AValue;
    // Captions and groups are switched on before their managers are asked for in the lines that
    // follow.
    LValues.SetWithCustomCaption(true);
    LValues.CustomCaptionManager()->SetCaption(LPosition, AText);
    LValues.SetWithGroup(true);
    TfcxCommonGroupManager& LGroups = LValues.GroupManager();
    LGroups.AddUVInGroup(LPosition, LGroups.CreateGroup(AText + " group").Index);
  };
  // FSecond has "r1" from its value 4 and FFirst from its value 1. Both cubes thus mark the same
  // dictionary value, and the append would turn "one" into "uno" if it were not undone.
  Mark(FSecond.Cube(), "r1", "uno");
  const std::string LGood = Saved(FSecond.Cube(), rtl::TCompressionLevel::clNone);
  // The cut is near the end, so the append fails only after it has begun to change the
  // dictionaries, which is the case that needs undoing.
  const std::string LFailing = LGood.substr(0, LGood.size() - 12);
  for (const bool LMarkedBefore : {false, true}) {
    SCOPED_TRACE(LMarkedBefore ? "with captions and groups before" : "without them before");
    TfcxCube LCube;
    rtl::TMemoryStream LStream;
    ASSERT_TRUE(LCube.LoadFromStream(
        Load(LStream, Saved(FFirst.Cube(), rtl::TCompressionLevel::clNone))));
    if (LMarkedBefore) Mark(LCube, "r1", "one");
    // Dump lists no groups, so the whole saved stream is compared, without its time.
    const std::string LBefore = Untimed(Saved(LCube, rtl::TCompressionLevel::clNone));
    EXPECT_THROW(LCube.AppendFromStream(Load(LStream, LFailing)), EfcError);
    // The switches themselves must be back as well: a cube that had no captions or groups must not
    // be left with empty ones.
    EXPECT_EQ(NameValues(LCube)->WithCustomCaption(), LMarkedBefore);
    EXPECT_EQ(NameValues(LCube)->WithGroup(), LMarkedBefore);
    EXPECT_EQ(Untimed(Saved(LCube, rtl::TCompressionLevel::clNone)), LBefore);
  }
}

TEST_F(fcxCubeStreamAppend, ANewerVersionCanBeAppended) {
  std::string LNewer = Saved(FSecond.Cube(), rtl::TCompressionLevel::clNone);
  // Offset 11 is past the 4 signature bytes and the 7 of "MDCUB2 ", so just the five characters of
  // the version change. Opening a cube refuses 01.05, whereas an append accepts this 01.09.
  LNewer.replace(11, 5, "01.09");
  rtl::TMemoryStream LStream;
  ASSERT_TRUE(FFirst.Cube().AppendFromStream(Load(LStream, LNewer)));
  EXPECT_EQ(Dump(FFirst.Cube()), Dump(FAll.Cube()));
}

TEST(fcxCubeStreamFile, SaveToFileAndLoadFromFile) {
  TfcxMemTestCube LSource(FillAllTypes);
  const std::string LFile = ::testing::TempDir() + "fcxCubeStream_test.mdc";
  // Neither level nor filter is given, so the defaults apply, and the load has to find out from
  // the file how it was packed.
  LSource.Cube().SaveToFile(LFile);
  TfcxCube LRead;
  ASSERT_TRUE(LRead.LoadFromFile(LFile));
  EXPECT_EQ(Dump(LRead), Dump(LSource.Cube()));
  std::remove(LFile.c_str());
}

}  // namespace
