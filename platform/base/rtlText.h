// Text conversions. Engine texts are UTF-8; UTF-16 serves WideString values and OLE strings; legacy
// 8-bit bytes (old streams, XML without an encoding) are decoded from one configurable code page.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Invalid UTF-8 sequences become U+FFFD; unpaired surrogates likewise.
std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);
bool IsValidUtf8(std::string_view AText);
// Appends the UTF-8 form of one code point; requires ACode <= 0x10FFFF and no surrogate.
void AppendUtf8(std::string& AOut, char32_t ACode);

// The code page of legacy 8-bit text, by ICU converter name; default "windows-1252".
// Raises EConvertError for a name ICU does not know.
void SetLegacyCodePage(const std::string& AName);
const std::string& LegacyCodePage();
std::string LegacyToUtf8(std::string_view ABytes);
// Characters the code page cannot hold become '?'.
std::string Utf8ToLegacy(std::string_view AText);

// Full Unicode case mapping in the collation locale (ICU).
std::string UpperCase(std::string_view AText);
std::string LowerCase(std::string_view AText);
std::u16string UpperCaseW(std::u16string_view AText);
// Equal when only the case of ASCII letters differs (names of drivers, modes and parameters).
bool SameAsciiText(std::string_view A, std::string_view B);

}  // namespace rtl
