/*
 * Pins the byte layout of the stream helpers by comparing what they write with fixed bytes and
 * reading those bytes back. A table of cases drives the main test: each is written if it has a
 * writer, read with a spare byte behind it, then read again from every shorter cut, which must
 * raise. Further tests cover variants chosen by type code, the limits of the length counts, block
 * sizes that do not fit the stream, and copying in chunks. Streams are positioned at the start
 * before reading, as reads continue from the current position.
 */
#include "cube_store/base/fcxStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/rtlExceptions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Replaces the content and rewinds, so that the next read starts at the first byte. An empty
// vector skips the write, as its data pointer may be null.
void Fill(rtl::TMemoryStream& AStream, const Bytes& ABytes) {
  AStream.Clear();
  if (!ABytes.empty()) AStream.WriteBuffer(ABytes.data(), ABytes.size());
  AStream.SetPosition(0);
}

// Takes A by value and extends that copy, so the shared constants passed in stay unchanged.
Bytes Concat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// One form: how to write a value (absent for read-only forms), its bytes, and a reader that checks
// the value read back.
struct GoldenCase {
  const char* What;
  // Left empty where the bytes can only be read; the test then skips the writing half.
  std::function<void(rtl::TStream&)> Write;
  Bytes Golden;
  std::function<void(rtl::TStream&)> ReadAndCheck;
};

// The fields follow each other low byte first: 2024 is 0x07E8 and becomes E8 07. Six of them take
// two bytes each and the 250 takes the last four, 16 bytes in all.
const rtl::TSQLTimeStamp kStamp{2024, 2, 29, 13, 45, 30, 250};
const Bytes kStampBytes{0xE8, 0x07, 0x02, 0x00, 0x1D, 0x00, 0x0D, 0x00,
                        0x2D, 0x00, 0x1E, 0x00, 0xFA, 0x00, 0x00, 0x00};

rtl::TBcd MinusTwelveFive() {  // -12.5: 3 digits, negative, 1 decimal place
  rtl::TBcd bcd;
  bcd.Precision = 3;
  // The high bit marks the negative sign and the low bits hold the number of decimal places, here
  // 1. Digits are packed two to a byte from the high half on, so 1, 2, 5 become 12 50.
  bcd.SignSpecialPlaces = 0x81;
  bcd.Fraction[0] = 0x12;
  bcd.Fraction[1] = 0x50;
  return bcd;
}
// Two header bytes and 32 digit bytes, 34 in all; the unused digits are written too, as zeros.
const Bytes kBcdBytes = Concat({0x03, 0x81, 0x12, 0x50}, Bytes(30, 0));

std::vector<GoldenCase> GoldenCases() {
  // Numbers are stored low byte first. Texts carry a 16-bit count, in bytes for UTF-8 (é counts 2)
  // and in 16-bit units for UTF-16 (abc counts 3 for six bytes). The legacy form stores é as the
  // single byte E9 and still comes back as UTF-8, and a byte that is not valid UTF-8 reads as the
  // replacement character. Currency is held in ten-thousandths, so 1.2345 is 12345, or 0x3039.
  return {
      {"empty UTF-8 text", [](auto& s) { fcxWriteUTF8String(s, ""); }, {0x00, 0x00},
       [](auto& s) { EXPECT_EQ(fcxReadUTF8String(s), ""); }},
      {"empty UTF-16 text", [](auto& s) { fcxWriteWideString(s, u""); }, {0x00, 0x00},
       [](auto& s) { EXPECT_EQ(fcxReadWideString(s), u""); }},
      {"empty String value", [](auto& s) { fcxWriteStringValue(s, ""); }, {0x00, 0x00},
       [](auto& s) { EXPECT_EQ(fcxReadUTF8StringValue(s), ""); }},
      {"abc as UTF-8", [](auto& s) { fcxWriteUTF8String(s, "abc"); }, {0x03, 0x00, 0x61, 0x62, 0x63},
       [](auto& s) { EXPECT_EQ(fcxReadUTF8String(s), "abc"); }},
      {"abc as UTF-16", [](auto& s) { fcxWriteWideString(s, u"abc"); },
       {0x03, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00},
       [](auto& s) { EXPECT_EQ(fcxReadWideString(s), u"abc"); }},
      {"é as String value", [](auto& s) { fcxWriteStringValue(s, "\xC3\xA9"); },
       {0x02, 0x00, 0xC3, 0xA9}, [](auto& s) { EXPECT_EQ(fcxReadUTF8StringValue(s), "\xC3\xA9"); }},
      {"é as legacy text", nullptr, {0x01, 0x00, 0xE9},
       [](auto& s) { EXPECT_EQ(fcxReadAnsiString(s), "\xC3\xA9"); }},
      {"é as String value of an older stream", nullptr, {0x01, 0x00, 0xE9},
       [](auto& s) { EXPECT_EQ(fcxReadStringValue(s), "\xC3\xA9"); }},
      {"invalid UTF-8 is repaired", nullptr, {0x02, 0x00, 0x61, 0xFF},
       [](auto& s) { EXPECT_EQ(fcxReadUTF8String(s), "a\xEF\xBF\xBD"); }},
      {"byte", [](auto& s) { fcxWriteByte(s, 0xAB); }, {0xAB},
       [](auto& s) { EXPECT_EQ(fcxReadByte(s), 0xAB); }},
      {"True", [](auto& s) { fcxWriteBool(s, true); }, {0x01},
       [](auto& s) { EXPECT_TRUE(fcxReadBool(s)); }},
      {"False", [](auto& s) { fcxWriteBool(s, false); }, {0x00},
       [](auto& s) { EXPECT_FALSE(fcxReadBool(s)); }},
      {"any other byte reads True", nullptr, {0x7F}, [](auto& s) { EXPECT_TRUE(fcxReadBool(s)); }},
      {"word", [](auto& s) { fcxWriteWord(s, 0xBEEF); }, {0xEF, 0xBE},
       [](auto& s) { EXPECT_EQ(fcxReadWord(s), 0xBEEF); }},
      {"integer -2", [](auto& s) { fcxWriteInteger(s, -2); }, {0xFE, 0xFF, 0xFF, 0xFF},
       [](auto& s) { EXPECT_EQ(fcxReadInteger(s), -2); }},
      {"64-bit integer", [](auto& s) { fcxWriteInt64(s, 0x0102030405060708); },
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
       [](auto& s) { EXPECT_EQ(fcxReadInt64(s), 0x0102030405060708); }},
      {"Single 1.5", [](auto& s) { fcxWriteSingle(s, 1.5f); }, {0x00, 0x00, 0xC0, 0x3F},
       [](auto& s) { EXPECT_EQ(fcxReadSingle(s), 1.5f); }},
      {"Double -2.5", [](auto& s) { fcxWriteDouble(s, -2.5); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0},
       [](auto& s) { EXPECT_EQ(fcxReadDouble(s), -2.5); }},
      {"Currency 1.2345", [](auto& s) { fcxWriteCurrency(s, 12345); },
       {0x39, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       [](auto& s) { EXPECT_EQ(fcxReadCurrency(s), 12345); }},
      {"time stamp", [](auto& s) { fcxWriteTimeStamp(s, kStamp); }, kStampBytes,
       [](auto& s) { EXPECT_EQ(fcxReadTimeStamp(s), kStamp); }},
      {"BCD -12.5", [](auto& s) { fcxWriteBCD(s, MinusTwelveFive()); }, kBcdBytes,
       [](auto& s) { EXPECT_EQ(fcxReadBCD(s), MinusTwelveFive()); }},
      {"block",
       [](auto& s) {
         rtl::TMemoryStream block;
         Fill(block, {0xAA, 0xBB, 0xCC});
         block.SetPosition(2);  // the whole block is written wherever it stands
         fcxWriteBlock(s, block);
       },
       {0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC},
       [](auto& s) {
         rtl::TMemoryStream target;
         Fill(target, {0x11});
         // Reading starts to write at the target's position, so the byte before it stays, and the
         // target is rewound afterwards.
         target.SetPosition(1);
         fcxReadBlock(s, target);
         EXPECT_EQ(target.Bytes(), (Bytes{0x11, 0xAA, 0xBB, 0xCC}));
         EXPECT_EQ(target.Position(), 0);
       }},
      {"empty block", [](auto& s) { fcxWriteBlock(s, rtl::TMemoryStream()); },
       {0x00, 0x00, 0x00, 0x00},
       [](auto& s) {
         // A block of size 0 is valid: its four count bytes are consumed and the target stays
         // empty.
         rtl::TMemoryStream target;
         fcxReadBlock(s, target);
         EXPECT_EQ(target.Size(), 0);
       }},
  };
}

// A memory stream that records the count each Read returns.
class CountingStream : public rtl::TMemoryStream {
 public:
  // One entry per call, in order, so a test can see both the chunk size and how the end was found.
  std::vector<size_t> Reads;
  size_t Read(void* ABuffer, size_t ACount) override {
    // Records what was delivered, not what was asked for; the two differ at the end of the stream.
    Reads.push_back(rtl::TMemoryStream::Read(ABuffer, ACount));
    return Reads.back();
  }
};

}  // namespace

TEST(Streams, GoldenBytesAndTruncatedStreams) {
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.What);
    // An empty function tests as false, which marks a form that is only read.
    if (c.Write) {
      rtl::TMemoryStream written;
      c.Write(written);
      EXPECT_EQ(written.Bytes(), c.Golden);
    }
    rtl::TMemoryStream stream;
    Fill(stream, Concat(c.Golden, {0x99}));  // a trailing byte that must stay unread
    c.ReadAndCheck(stream);
    // The reader must stop right behind its value, or whatever follows in a stream would be read
    // from the wrong place.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(c.Golden.size()));
    // Tries every shorter length, from no bytes up to one missing. The abc text has 5 bytes, so
    // cuts of 0 to 4 fall within the count as well as within the characters.
    for (size_t cut = 0; cut < c.Golden.size(); ++cut) {
      Fill(stream, Bytes(c.Golden.begin(), c.Golden.begin() + static_cast<ptrdiff_t>(cut)));
      EXPECT_THROW(c.ReadAndCheck(stream), rtl::EStreamError) << "cut at " << cut;
    }
  }
}

TEST(Streams, ReadVariantByTypeCode) {
  struct Case {
    uint16_t Code;
    Bytes Data;
    std::function<void(const rtl::Variant&)> Check;
  };
  // Besides the value, the checks look at the type, which must be the code asked for. The last two
  // codes have no stored form here: they give Null and consume nothing.
  const Case cases[] = {
      {rtl::varEmpty, {}, [](const rtl::Variant& v) { EXPECT_TRUE(v.IsEmpty()); }},
      {rtl::varNull, {}, [](const rtl::Variant& v) { EXPECT_TRUE(v.IsNull()); }},
      {rtl::varSmallint, {0xFF, 0xFF},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varSmallint);
         EXPECT_EQ(v.AsInteger(), -1);
       }},
      {rtl::varInteger, {0x00, 0x00, 0x00, 0x80},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varInteger);
         EXPECT_EQ(v.AsInteger(), INT32_MIN);
       }},
      {rtl::varSingle, {0x00, 0x00, 0xC0, 0x3F},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varSingle);
         EXPECT_EQ(v.AsDouble(), 1.5);
       }},
      {rtl::varDouble, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varDouble);
         EXPECT_EQ(v.AsDouble(), -2.5);
       }},
      {rtl::varCurrency, {0x39, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varCurrency);
         EXPECT_EQ(v.AsCurrency(), 12345);
         // 1.2345 has no exact binary form, so this comparison allows for rounding, while 1.5 and
         // -2.5 above are exact and compared directly.
         EXPECT_DOUBLE_EQ(v.AsDouble(), 1.2345);
       }},
      {rtl::varDate, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varDate);
         EXPECT_EQ(v.AsDate(), 1.5);
       }},
      {rtl::varOleStr, {0x02, 0x00, 0x68, 0x00, 0xE9, 0x00},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varOleStr);
         EXPECT_EQ(v.AsOleString(), u"h\u00E9");
       }},
      {rtl::varBoolean, {0x02},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varBoolean);
         EXPECT_TRUE(v.AsBoolean());
       }},
      {rtl::varByte, {0xC8},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varByte);
         EXPECT_EQ(v.AsInteger(), 200);
       }},
      {rtl::varInt64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varInt64);
         EXPECT_EQ(v.AsInt64(), INT64_MAX);
       }},
      {rtl::varString, {0x02, 0x00, 0x68, 0xE9},
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varString);
         EXPECT_EQ(v.AsString(), "h\xC3\xA9");
       }},
      {rtl::varSQLTimeStamp, kStampBytes,
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varSQLTimeStamp);
         EXPECT_EQ(v.AsSQLTimeStamp(), kStamp);
       }},
      {rtl::varFMTBcd, kBcdBytes,
       [](const rtl::Variant& v) {
         EXPECT_EQ(v.VarType(), rtl::varFMTBcd);
         EXPECT_EQ(v.AsBcd(), MinusTwelveFive());
       }},
      {rtl::varShortInt, {}, [](const rtl::Variant& v) { EXPECT_TRUE(v.IsNull()); }},
      {0x7777, {}, [](const rtl::Variant& v) { EXPECT_TRUE(v.IsNull()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.Code));
    rtl::TMemoryStream stream;
    // The spare byte shows reading too far, above all for the codes that must read nothing.
    Fill(stream, Concat(c.Data, {0x99}));
    c.Check(fcxReadVariant(stream, c.Code));
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(c.Data.size()));  // nothing more read
    // Without data there is nothing to cut off, so a truncated stream cannot be made.
    if (c.Data.empty()) continue;
    // One missing byte is enough to make the value incomplete, and that must raise instead of
    // giving a partial value.
    Fill(stream, Bytes(c.Data.begin(), c.Data.end() - 1));
    EXPECT_THROW(fcxReadVariant(stream, c.Code), rtl::EStreamError);
  }
}

TEST(Streams, TextsLongerThanTheirCountAreRefused) {
  rtl::TMemoryStream stream;
  // 65535 is the largest value a 16-bit count can hold. Such a text must pass whole, with the two
  // count bytes in front.
  fcxWriteUTF8String(stream, std::string(65535, 'x'));
  EXPECT_EQ(stream.Size(), 2 + 65535);
  stream.SetPosition(0);
  EXPECT_EQ(fcxReadUTF8String(stream).size(), 65535u);

  stream.Clear();
  // One character more would wrap the count to 0, so the writers raise. The length has to be
  // checked before the count goes out, or the size checked below would not be 0.
  EXPECT_THROW(fcxWriteUTF8String(stream, std::string(65536, 'x')), rtl::EStreamError);
  EXPECT_THROW(fcxWriteStringValue(stream, std::string(65536, 'x')), rtl::EStreamError);
  EXPECT_THROW(fcxWriteWideString(stream, std::u16string(65536, u'x')), rtl::EStreamError);
  EXPECT_EQ(stream.Size(), 0);  // nothing written
  fcxWriteWideString(stream, std::u16string(65535, u'x'));
  // The limit applies to 16-bit units, not bytes, so the full text takes 131,070 bytes behind its
  // count.
  EXPECT_EQ(stream.Size(), 2 + 2 * 65535);
}

TEST(Streams, BadBlockSizesRaiseBeforeReadingAndLeaveTheTarget) {
  const Bytes sizes[] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 0xAA},  // -1
      {0x02, 0x00, 0x00, 0x00, 0xAA},  // 2, one byte there
      {0xFF, 0xFF, 0xFF, 0x7F, 0xAA},  // 2^31 - 1
  };
  // The size is checked against what the stream still holds before the target is touched. A
  // negative size and one far beyond the data must fail in the same way as one that is a single
  // byte short.
  for (const Bytes& data : sizes) {
    rtl::TMemoryStream stream, target;
    Fill(stream, data);
    Fill(target, {0x11, 0x22});
    // Moved off the start so that a rewind on failure would be noticed.
    target.SetPosition(1);
    EXPECT_THROW(fcxReadBlock(stream, target), rtl::EStreamError);
    EXPECT_EQ(target.Bytes(), (Bytes{0x11, 0x22}));
    EXPECT_EQ(target.Position(), 1);
  }
}

TEST(Streams, CopyRestInChunks) {
  struct Case {
    size_t Before, Rest;
    std::vector<size_t> Reads;
  };
  // Chunks are 8192 bytes, and a read that returns 0 ends the copy. So 16384 bytes need two full
  // reads and a third to find the end, 8200 bytes give 8192 and 8, and an empty rest takes a
  // single read.
  const Case cases[] = {
      {0, 16384, {8192, 8192, 0}},
      {10, 8200, {8192, 8, 0}},
      {5, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Before) + " + " + std::to_string(c.Rest));
    Bytes data(c.Before + c.Rest);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    CountingStream source;
    Fill(source, data);
    // Copying begins where the source stands, so the first Before bytes must be absent from the
    // target.
    source.SetPosition(static_cast<int64_t>(c.Before));
    rtl::TMemoryStream target;
    EXPECT_EQ(fcxCopyRest(source, target), static_cast<int64_t>(c.Rest));
    EXPECT_EQ(source.Reads, c.Reads);
    EXPECT_EQ(target.Bytes(), Bytes(data.begin() + static_cast<ptrdiff_t>(c.Before), data.end()));
    // The target is rewound and ready to be read, as after reading a block.
    EXPECT_EQ(target.Position(), 0);
  }
  rtl::TMemoryStream same;
  Fill(same, {1, 2, 3});
  // A stream cannot be copied into itself, since each chunk written would change what is still to
  // be read; the call raises.
  EXPECT_THROW(fcxCopyRest(same, same), rtl::EStreamError);
}
