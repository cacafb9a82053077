/*
 * Writes and reads single values, counted text, memory blocks and variants at a stream's current
 * position. Text is a 16-bit count followed by its raw units, a block a 32-bit byte count followed
 * by its bytes; other values go in bare. No type is recorded, so a reader has to make the matching
 * calls in the order of the writes, and fcxReadVariant needs the type code from its caller. The
 * functions share no state but the stream's position.
 */
#include "cube_store/base/fcxStreams.h"

#include <limits>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"

namespace {

constexpr size_t kCopyChunk = 8192;

void WriteCount(rtl::TStream& AStream, size_t ACount, const char* AUnit) {
  // Checked before anything is written, so a refused text leaves the stream as it was.
  if (ACount > fcxMaxStreamTextLength)
    throw rtl::EStreamError("Text of " + std::to_string(ACount) + " " + AUnit +
                            " is too long for a stream (at most 65535)");
  AStream.WriteValue<uint16_t>(static_cast<uint16_t>(ACount));
}

void WriteBytesText(rtl::TStream& AStream, std::string_view AText) {
  WriteCount(AStream, AText.size(), "bytes");
  AStream.WriteBuffer(AText.data(), AText.size());
}

std::string ReadBytesText(rtl::TStream& AStream) {
  // The count sizes the string first and the bytes are then read into it in place; a 16-bit count
  // bounds the allocation at 65535 bytes.
  std::string result(AStream.ReadValue<uint16_t>(), '\0');
  AStream.ReadBuffer(result.data(), result.size());
  return result;
}

}  // namespace

void fcxWriteUTF8String(rtl::TStream& AStream, std::string_view AText) {
  WriteBytesText(AStream, AText);
}

void fcxWriteStringValue(rtl::TStream& AStream, std::string_view AValue) {
  WriteBytesText(AStream, AValue);
}

void fcxWriteWideString(rtl::TStream& AStream, std::u16string_view AValue) {
  // The count is of UTF-16 code units, not bytes or characters: two letters store 2 and then 4
  // bytes, and one character outside the basic plane also counts as 2.
  WriteCount(AStream, AValue.size(), "code units");
  AStream.WriteBuffer(AValue.data(), AValue.size() * sizeof(char16_t));
}

// In these one-line writers the parameter's type selects what WriteValue stores, so changing a
// parameter type changes the stream format.
void fcxWriteByte(rtl::TStream& AStream, uint8_t AValue) { AStream.WriteValue(AValue); }
void fcxWriteBool(rtl::TStream& AStream, bool AValue) {
  AStream.WriteValue<uint8_t>(AValue ? 1 : 0);
}
void fcxWriteWord(rtl::TStream& AStream, uint16_t AValue) { AStream.WriteValue(AValue); }
void fcxWriteInteger(rtl::TStream& AStream, int32_t AValue) { AStream.WriteValue(AValue); }
void fcxWriteInt64(rtl::TStream& AStream, int64_t AValue) { AStream.WriteValue(AValue); }
void fcxWriteSingle(rtl::TStream& AStream, float AValue) { AStream.WriteValue(AValue); }
void fcxWriteDouble(rtl::TStream& AStream, double AValue) { AStream.WriteValue(AValue); }
// The scaled integer goes out unchanged, in the same form as fcxWriteInt64 gives it.
void fcxWriteCurrency(rtl::TStream& AStream, int64_t AScaled) { AStream.WriteValue(AScaled); }
void fcxWriteTimeStamp(rtl::TStream& AStream, const rtl::TSQLTimeStamp& AValue) {
  AStream.WriteValue(AValue);
}
void fcxWriteBCD(rtl::TStream& AStream, const rtl::TBcd& AValue) { AStream.WriteValue(AValue); }

void fcxWriteBlock(rtl::TStream& AStream, const rtl::TMemoryStream& ABlock) {
  // Written straight from the block's memory: its position does not matter and no copy is made.
  const int64_t size = ABlock.Size();
  // The count is stored signed, which sets this limit; an empty block passes and stores a count of
  // 0.
  if (size > std::numeric_limits<int32_t>::max())
    throw rtl::EStreamError("Block of " + std::to_string(size) + " bytes is too large for a stream");
  fcxWriteInteger(AStream, static_cast<int32_t>(size));
  AStream.WriteBuffer(ABlock.Memory(), static_cast<size_t>(size));
}

std::string fcxReadUTF8String(rtl::TStream& AStream) {
  std::string text = ReadBytesText(AStream);
  // Valid text is returned without conversion; only bytes that fail the check take the round trip
  // through UTF-16.
  if (rtl::IsValidUtf8(text)) return text;
  return rtl::Utf16ToUtf8(rtl::Utf8ToUtf16(text));
}

std::string fcxReadAnsiString(rtl::TStream& AStream) {
  // The stored count is of legacy bytes, so the UTF-8 result can be longer than it.
  return rtl::LegacyToUtf8(ReadBytesText(AStream));
}

std::string fcxReadStringValue(rtl::TStream& AStream) { return fcxReadAnsiString(AStream); }

std::string fcxReadUTF8StringValue(rtl::TStream& AStream) { return fcxReadUTF8String(AStream); }

std::u16string fcxReadWideString(rtl::TStream& AStream) {
  std::u16string result(AStream.ReadValue<uint16_t>(), u'\0');
  AStream.ReadBuffer(result.data(), result.size() * sizeof(char16_t));
  return result;
}

uint8_t fcxReadByte(rtl::TStream& AStream) { return AStream.ReadValue<uint8_t>(); }
// Any nonzero byte reads as true, though fcxWriteBool stores only 0 or 1.
bool fcxReadBool(rtl::TStream& AStream) { return AStream.ReadValue<uint8_t>() != 0; }
uint16_t fcxReadWord(rtl::TStream& AStream) { return AStream.ReadValue<uint16_t>(); }
int32_t fcxReadInteger(rtl::TStream& AStream) { return AStream.ReadValue<int32_t>(); }
int64_t fcxReadInt64(rtl::TStream& AStream) { return AStream.ReadValue<int64_t>(); }
float fcxReadSingle(rtl::TStream& AStream) { return AStream.ReadValue<float>(); }
double fcxReadDouble(rtl::TStream& AStream) { return AStream.ReadValue<double>(); }
int64_t fcxReadCurrency(rtl::TStream& AStream) { return AStream.ReadValue<int64_t>(); }
rtl::TSQLTimeStamp fcxReadTimeStamp(rtl::TStream& AStream) {
  return AStream.ReadValue<rtl::TSQLTimeStamp>();
}
rtl::TBcd fcxReadBCD(rtl::TStream& AStream) { return AStream.ReadValue<rtl::TBcd>(); }

void fcxReadBlock(rtl::TStream& AStream, rtl::TMemoryStream& ATarget) {
  // The size is checked against what is left before anything is allocated, so a corrupted count
  // cannot ask for gigabytes; the bytes go to ATarget only once all of them are read.
  const int32_t size = fcxReadInteger(AStream);
  // Negative sizes must be stopped here, as the cast below would turn -1 into the largest size_t.
  if (size < 0 || size > AStream.Remaining())
    throw rtl::EStreamError("Block size " + std::to_string(size) + " does not fit the stream");
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  AStream.ReadBuffer(buffer.data(), buffer.size());
  // The block is appended to what ATarget already holds; the position then goes to the start of
  // the whole content, not of the new block.
  ATarget.Seek(0, rtl::TSeekOrigin::soEnd);
  ATarget.WriteBuffer(buffer.data(), buffer.size());
  ATarget.SetPosition(0);
}

int64_t fcxCopyRest(rtl::TStream& AStream, rtl::TStream& ATarget) {
  // Only an empty read ends the copy: a stream may hand out fewer bytes than asked before its end.
  if (&AStream == &ATarget) throw rtl::EStreamError("Cannot copy the rest of a stream into itself");
  uint8_t buffer[kCopyChunk];
  int64_t total = 0;
  // Copying starts at AStream's current position. With full reads, 20000 bytes arrive as 8192,
  // 8192 and 3616, and the next read gives 0; a chunk enters the total only after it is written.
  for (size_t got; (got = AStream.Read(buffer, kCopyChunk)) != 0; total += static_cast<int64_t>(got))
    ATarget.WriteBuffer(buffer, got);
  ATarget.SetPosition(0);
  return total;
}

// Only the value is read here, its type code having been obtained by the caller. Empty, Null and
// codes not listed take no bytes, so the stream position stays put for them.
rtl::Variant fcxReadVariant(rtl::TStream& AStream, uint16_t AVarType) {
  switch (AVarType) {
    case rtl::varEmpty: return rtl::Variant();
    case rtl::varNull: return rtl::Variant::Null();
    // The word is read unsigned and the cast restores the sign: 0xFFFF gives -1.
    case rtl::varSmallint: return rtl::Variant(static_cast<int16_t>(fcxReadWord(AStream)));
    case rtl::varInteger: return rtl::Variant(fcxReadInteger(AStream));
    case rtl::varSingle: return rtl::Variant(fcxReadSingle(AStream));
    case rtl::varDouble: return rtl::Variant(fcxReadDouble(AStream));
    // Currency and date arrive as a plain int64_t and double; the named constructors keep their
    // variant type, which the ordinary ones could not tell from a number.
    case rtl::varCurrency: return rtl::Variant::FromCurrency(fcxReadCurrency(AStream));
    case rtl::varDate: return rtl::Variant::FromDate(fcxReadDouble(AStream));
    case rtl::varOleStr: return rtl::Variant(fcxReadWideString(AStream));
    case rtl::varBoolean: return rtl::Variant(fcxReadBool(AStream));
    case rtl::varByte: return rtl::Variant(fcxReadByte(AStream));
    case rtl::varInt64: return rtl::Variant(fcxReadInt64(AStream));
    case rtl::varString: return rtl::Variant(fcxReadAnsiString(AStream));
    case rtl::varSQLTimeStamp: return rtl::Variant(fcxReadTimeStamp(AStream));
    case rtl::varFMTBcd: return rtl::Variant(fcxReadBCD(AStream));
    default: return rtl::Variant::Null();
  }
}
