// The binary primitives from which every engine stream is built: little-endian numbers, texts with a
// 16-bit count in front (UTF-8 and legacy 8-bit texts count bytes, UTF-16 texts count code units; an
// empty text is the count 0 alone) and blocks with a 32-bit byte count in front.
// Every read is exact: short data raises rtl::EStreamError, and a read that fails leaves its target
// as it was (the source position is then unspecified). A text too long for its count is refused
// with rtl::EStreamError before anything is written.
// String-type unique values are UTF-8 std::string (an empty string stands for "no value").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlSqlTimeStamp.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"

// The longest text a 16-bit count can announce: bytes for UTF-8 and legacy texts, code units for
// UTF-16 texts.
inline constexpr size_t fcxMaxStreamTextLength = 65535;

void fcxWriteUTF8String(rtl::TStream& AStream, std::string_view AText);
// A String-type unique value (UTF-8) as UTF-8 text.
void fcxWriteStringValue(rtl::TStream& AStream, std::string_view AValue);
// An empty value writes the count 0.
void fcxWriteWideString(rtl::TStream& AStream, std::u16string_view AValue);
void fcxWriteByte(rtl::TStream& AStream, uint8_t AValue);
// True as 1, False as 0.
void fcxWriteBool(rtl::TStream& AStream, bool AValue);
void fcxWriteWord(rtl::TStream& AStream, uint16_t AValue);
void fcxWriteInteger(rtl::TStream& AStream, int32_t AValue);
void fcxWriteInt64(rtl::TStream& AStream, int64_t AValue);
void fcxWriteSingle(rtl::TStream& AStream, float AValue);
void fcxWriteDouble(rtl::TStream& AStream, double AValue);
// AScaled is the Currency value times 10,000.
void fcxWriteCurrency(rtl::TStream& AStream, int64_t AScaled);
void fcxWriteTimeStamp(rtl::TStream& AStream, const rtl::TSQLTimeStamp& AValue);
void fcxWriteBCD(rtl::TStream& AStream, const rtl::TBcd& AValue);
// ABlock's size as an integer, then all its bytes, whatever ABlock's position; raises when ABlock
// holds more than 2^31 - 1 bytes.
void fcxWriteBlock(rtl::TStream& AStream, const rtl::TMemoryStream& ABlock);

// Invalid UTF-8 in the stream becomes U+FFFD, so that engine texts stay valid UTF-8.
std::string fcxReadUTF8String(rtl::TStream& AStream);
// A legacy 8-bit text, decoded from the legacy code page (rtl::LegacyCodePage) to UTF-8.
std::string fcxReadAnsiString(rtl::TStream& AStream);
// A String-type unique value of an older stream: legacy 8-bit text, decoded to UTF-8.
std::string fcxReadStringValue(rtl::TStream& AStream);
// A String-type unique value stored as UTF-8 text (as fcxReadUTF8String).
std::string fcxReadUTF8StringValue(rtl::TStream& AStream);
std::u16string fcxReadWideString(rtl::TStream& AStream);
uint8_t fcxReadByte(rtl::TStream& AStream);
// Any byte but 0 is True.
bool fcxReadBool(rtl::TStream& AStream);
uint16_t fcxReadWord(rtl::TStream& AStream);
int32_t fcxReadInteger(rtl::TStream& AStream);
int64_t fcxReadInt64(rtl::TStream& AStream);
float fcxReadSingle(rtl::TStream& AStream);
double fcxReadDouble(rtl::TStream& AStream);
// The Currency value times 10,000.
int64_t fcxReadCurrency(rtl::TStream& AStream);
rtl::TSQLTimeStamp fcxReadTimeStamp(rtl::TStream& AStream);
rtl::TBcd fcxReadBCD(rtl::TStream& AStream);
// Reads a block and appends its bytes to ATarget, whose position is 0 afterwards. Raises on a
// negative size or one beyond the bytes left in AStream, before reading the bytes.
void fcxReadBlock(rtl::TStream& AStream, rtl::TMemoryStream& ATarget);
// Copies everything from AStream's position to its end into ATarget (at ATarget's position) in
// chunks of 8,192 bytes, then sets ATarget's position to 0; returns the count copied. Raises when
// both are the same stream.
int64_t fcxCopyRest(rtl::TStream& AStream, rtl::TStream& ATarget);

// Reads one value in the form its variant type code gives: nothing for varEmpty and varNull, a
// 16-bit integer (signed) for varSmallint, an integer for varInteger, Single, Double, Currency,
// Double for varDate, UTF-16 text for varOleStr, Boolean, byte for varByte, 64-bit integer for
// varInt64, legacy 8-bit text for varString, the 16-byte record for varSQLTimeStamp and the 34-byte
// record for varFMTBcd. Any other code reads nothing and gives Null.
rtl::Variant fcxReadVariant(rtl::TStream& AStream, uint16_t AVarType);
