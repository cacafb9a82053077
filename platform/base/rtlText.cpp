/*
 * Converts text between UTF-8, UTF-16 and one process-wide legacy code page, and changes its case
 * by the collation locale. Most work first looks for plain ASCII, which is copied or mapped
 * directly, and leaves the rest to ICU. Selecting a code page publishes a pointer to an entry that
 * is kept from then on; each thread opens its own converter when it sees that pointer change. ICU
 * takes 32-bit lengths, so texts are measured before they reach it.
 */
#include "platform/base/rtlText.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/base/rtlCollation.h"
#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

// Length of the leading run of ASCII bytes, eight at a time.
template <typename TChar>
size_t AsciiPrefix(const TChar* AText, size_t ALength) {
  size_t i = 0;
  if constexpr (sizeof(TChar) == 1) {
    // The mask picks the top bit of all eight bytes at once. A hit only ends the fast loop; the
    // loop below then finds the exact byte, so "abcdefghé" gives 8.
    for (; i + 8 <= ALength; i += 8) {
      uint64_t word;
      std::memcpy(&word, AText + i, 8);
      if (word & 0x8080808080808080ull) break;
    }
  }
  while (i < ALength && static_cast<std::make_unsigned_t<TChar>>(AText[i]) < 0x80) ++i;
  return i;
}

template <typename TChar>
bool IsAscii(std::basic_string_view<TChar> AText) {
  return AsciiPrefix(AText.data(), AText.size()) == AText.size();
}

// ICU counts in int32_t; a longer text raises here instead of being cut by the casts that follow.
void CheckIcuLength(size_t ALength) {
  if (ALength > static_cast<size_t>(INT32_MAX)) throw EConvertError("Text too long to convert");
}

// Over-sized conversion buffers are trimmed so that long texts do not keep up to three times
// their memory.
template <typename TString>
void Trim(TString& AText, size_t ALength) {
  AText.resize(ALength);
  // A buffer of 1000 with 400 used is shrunk, as 1000 exceeds 864; with 500 used the limit is 1064
  // and it stays.
  if (AText.capacity() > 2 * ALength + 64) AText.shrink_to_fit();
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view AText) {
  const auto* s = reinterpret_cast<const uint8_t*>(AText.data());
  const size_t length = AText.size();
  const size_t ascii = AsciiPrefix(AText.data(), length);
  // Every UTF-16 unit comes from at least one byte, so the byte count bounds the result.
  std::u16string result(length, u'\0');
  for (size_t i = 0; i < ascii; ++i) result[i] = s[i];
  // Pure ASCII returns before the length check, so it is not bound by ICU's limit.
  if (ascii == length) return result;
  CheckIcuLength(length);
  char16_t* out = result.data();
  size_t n = ascii;
  int32_t i = static_cast<int32_t>(ascii);
  const int32_t end = static_cast<int32_t>(length);
  while (i < end) {
    if (s[i] < 0x80) {
      out[n++] = s[i++];
      continue;
    }
    UChar32 c;
    // Maximal ill-formed subparts become one U+FFFD each, as ICU and the Unicode standard do.
    U8_NEXT_OR_FFFD(s, i, end, c);
    U16_APPEND_UNSAFE(out, n, c);
  }
  Trim(result, n);
  return result;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  const char16_t* s = AText.data();
  const size_t length = AText.size();
  const size_t ascii = AsciiPrefix(s, length);
  if (ascii == length) return std::string(AText.begin(), AText.end());
  CheckIcuLength(length);
  // Three bytes per unit is enough: a single unit needs at most 3, a surrogate pair needs 4 for
  // its two units, and an unpaired surrogate becomes U+FFFD, which takes 3. The appends below do
  // not check for room and rely on this bound.
  std::string result(ascii + 3 * (length - ascii), '\0');
  auto* out = reinterpret_cast<uint8_t*>(result.data());
  for (size_t i = 0; i < ascii; ++i) out[i] = static_cast<uint8_t>(s[i]);
  size_t n = ascii;
  int32_t i = static_cast<int32_t>(ascii);
  const int32_t end = static_cast<int32_t>(length);
  while (i < end) {
    UChar32 c;
    U16_NEXT_OR_FFFD(s, i, end, c);
    U8_APPEND_UNSAFE(out, n, c);
  }
  Trim(result, n);
  return result;
}

bool IsValidUtf8(std::string_view AText) {
  const auto* s = reinterpret_cast<const uint8_t*>(AText.data());
  size_t i = AsciiPrefix(AText.data(), AText.size());
  if (i == AText.size()) return true;
  CheckIcuLength(AText.size());
  int32_t pos = static_cast<int32_t>(i);
  const int32_t end = static_cast<int32_t>(AText.size());
  while (pos < end) {
    UChar32 c;
    // Unlike the OR_FFFD form used for converting, this one gives a negative value for an
    // ill-formed sequence.
    U8_NEXT(s, pos, end, c);
    if (c < 0) return false;
  }
  return true;
}

// ---- legacy code page ----

namespace {

struct TCodePage {
  std::string Name;
  bool AsciiCompatible = false;  // bytes 0..127 are ASCII both ways, so ASCII text needs no converter
  std::string Question;          // '?' in this code page, used for unmappable characters
};

using TConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

TConverterPtr OpenConverter(const std::string& AName) {
  UErrorCode status = U_ZERO_ERROR;
  // The empty name is turned away without asking ICU, so it raises like an unknown one.
  TConverterPtr conv(AName.empty() ? nullptr : ucnv_open(AName.c_str(), &status), &ucnv_close);
  if (!conv || U_FAILURE(status)) throw EConvertError("Unknown code page \"" + AName + "\"");
  return conv;
}

// Finds out by trial whether the code page agrees with ASCII: all 128 characters are decoded and
// encoded, and both results must match in length and content. UTF-16, for example, fails because
// 128 bytes decode to fewer units.
std::unique_ptr<TCodePage> MakeCodePage(const std::string& AName) {
  TConverterPtr conv = OpenConverter(AName);
  auto page = std::make_unique<TCodePage>();
  page->Name = AName;

  char bytes[128];
  char16_t units[128];
  for (int c = 0; c < 128; ++c) {
    bytes[c] = static_cast<char>(c);
    units[c] = static_cast<char16_t>(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  char16_t decoded[256];
  const int32_t nDecoded = ucnv_toUChars(conv.get(), decoded, 256, bytes, 128, &status);
  bool compatible = U_SUCCESS(status) && nDecoded == 128 && std::memcmp(decoded, units, sizeof units) == 0;
  char encoded[1024];
  status = U_ZERO_ERROR;
  const int32_t nEncoded = ucnv_fromUChars(conv.get(), encoded, sizeof encoded, units, 128, &status);
  compatible = compatible && U_SUCCESS(status) && nEncoded == 128 && std::memcmp(encoded, bytes, 128) == 0;
  page->AsciiCompatible = compatible;

  char question[32];
  status = U_ZERO_ERROR;
  const char16_t mark = u'?';
  // Encoded with the page's own converter, since '?' need not be the byte 0x3F there. If that
  // fails, the plain ASCII character is used.
  const int32_t nQuestion = ucnv_fromUChars(conv.get(), question, sizeof question, &mark, 1, &status);
  page->Question = U_SUCCESS(status) && nQuestion > 0 ? std::string(question, nQuestion) : std::string("?");
  return page;
}

// Code pages are kept for the life of the process, so the name reference that LegacyCodePage()
// hands out and the pointer each thread's converter remembers stay valid.
struct TCodePageRegistry {
  std::mutex Lock;
  // Held through pointers, so that growing the vector moves the pointers and not the entries that
  // Current and the threads refer to.
  std::vector<std::unique_ptr<TCodePage>> Pages;
  std::atomic<const TCodePage*> Current{nullptr};

  TCodePageRegistry() { Select("windows-1252"); }

  // Names are compared exactly, so two aliases of one code page get separate entries. An unknown
  // name raises before Pages or Current changes, and the earlier selection stays in force.
  void Select(const std::string& AName) {
    std::lock_guard guard(Lock);
    for (const auto& page : Pages) {
      if (page->Name == AName) {
        Current.store(page.get(), std::memory_order_release);
        return;
      }
    }
    Pages.push_back(MakeCodePage(AName));
    // The release store pairs with the acquire load in CurrentCodePage, so a reader without the
    // lock sees a fully built entry.
    Current.store(Pages.back().get(), std::memory_order_release);
  }
};

TCodePageRegistry& CodePages() {
  static TCodePageRegistry registry;
  return registry;
}

const TCodePage& CurrentCodePage() { return *CodePages().Current.load(std::memory_order_acquire); }

// ICU converters hold conversion state, so each thread keeps its own for the current code page.
UConverter* ThreadConverter(const TCodePage& APage) {
  struct TSlot {
    const TCodePage* Page = nullptr;
    TConverterPtr Conv{nullptr, &ucnv_close};
  };
  thread_local TSlot slot;
  // Comparing addresses is enough because entries are not freed or reused. The new converter is
  // fully set up before the slot takes it, so a failed open leaves the old pair intact.
  if (slot.Page != &APage) {
    TConverterPtr conv = OpenConverter(APage.Name);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), APage.Question.data(), static_cast<int8_t>(APage.Question.size()),
                       &status);
    slot.Conv = std::move(conv);
    slot.Page = &APage;
  }
  // Drops state left by an earlier conversion, such as half a character or a shift mode.
  ucnv_reset(slot.Conv.get());
  return slot.Conv.get();
}

}  // namespace

void SetLegacyCodePage(const std::string& AName) { CodePages().Select(AName); }

const std::string& LegacyCodePage() { return CurrentCodePage().Name; }

std::string LegacyToUtf8(std::string_view ABytes) {
  // The page is read once, so a change made by another thread during the call cannot mix two code
  // pages.
  const TCodePage& page = CurrentCodePage();
  if (page.AsciiCompatible && IsAscii(ABytes)) return std::string(ABytes);
  CheckIcuLength(ABytes.size());
  UConverter* conv = ThreadConverter(page);
  // A byte yields at most one code point, i.e. two UTF-16 units.
  const size_t capacity = 2 * ABytes.size() + 2;
  CheckIcuLength(capacity);
  // Two units of slack mean that even a very short input gets a usable buffer.
  std::u16string units(capacity, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(capacity), ABytes.data(),
                                  static_cast<int32_t>(ABytes.size()), &status);
  if (U_FAILURE(status)) throw EConvertError("Cannot decode text from code page \"" + page.Name + "\"");
  return Utf16ToUtf8(std::u16string_view(units.data(), n));
}

std::string Utf8ToLegacy(std::string_view AText) {
  const TCodePage& page = CurrentCodePage();
  if (page.AsciiCompatible && IsAscii(AText)) return std::string(AText);
  // Ill-formed UTF-8 has become U+FFFD by now, and whatever the code page cannot express comes out
  // as its question mark. In windows-1252 "é" becomes the byte E9 and "日" becomes "?".
  const std::u16string units = Utf8ToUtf16(AText);
  UConverter* conv = ThreadConverter(page);
  const size_t capacity =
      static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(units.size(), ucnv_getMaxCharSize(conv)));
  CheckIcuLength(capacity);
  std::string bytes(capacity, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(conv, bytes.data(), static_cast<int32_t>(capacity), units.data(),
                                    static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) throw EConvertError("Cannot encode text in code page \"" + page.Name + "\"");
  Trim(bytes, n);
  return bytes;
}

// ---- case mapping ----

namespace {

// Turkish and Azeri map ASCII i and I outside ASCII; every other locale maps ASCII letters as ASCII.
bool IsTurkic(const std::string& ALocale) {
  // Only the language part counts: "tr_TR" gives "tr" and "AZ-Latn" gives "az". Without a
  // separator the whole name is compared.
  size_t n = ALocale.find_first_of("_-@.");
  std::string language = ALocale.substr(0, n);
  // Setting bit 0x20 lowers ASCII letters, which is all a language code contains.
  for (char& c : language) c = static_cast<char>(c | 0x20);
  return language == "tr" || language == "az" || language == "tur" || language == "aze";
}

enum class TCase { Upper, Lower };

std::string MapCase(std::string_view AText, TCase ACase) {
  const std::string& locale = CollationLocale();
  // In a Turkish locale "i" must become "İ", so even pure ASCII goes to ICU there.
  if (IsAscii(AText) && !IsTurkic(locale)) {
    std::string result(AText);
    for (char& c : result) {
      // Upper and lower ASCII letters differ only in bit 0x20: 'a' is 0x61 and 'A' is 0x41. The
      // range test keeps digits and signs from being flipped.
      if (ACase == TCase::Upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c ^= 0x20;
    }
    return result;
  }
  CheckIcuLength(AText.size());
  // ICU copies ill-formed bytes through unchanged; the result must be valid UTF-8.
  std::string repaired;
  if (!IsValidUtf8(AText)) {
    repaired = Utf16ToUtf8(Utf8ToUtf16(AText));
    // AText now views repaired, which is therefore declared outside this block and lives until ICU
    // has read it.
    AText = repaired;
  }
  std::string result;
  result.reserve(AText.size());
  // The sink appends to result, which can grow past the reserved size: "straße" becomes "STRASSE".
  icu::StringByteSink<std::string> sink(&result);
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece source(AText.data(), static_cast<int32_t>(AText.size()));
  if (ACase == TCase::Upper) {
    icu::CaseMap::utf8ToUpper(locale.c_str(), 0, source, sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToLower(locale.c_str(), 0, source, sink, nullptr, status);
  }
  if (U_FAILURE(status)) throw EConvertError("Cannot change the case of a text");
  return result;
}

}  // namespace

std::string UpperCase(std::string_view AText) { return MapCase(AText, TCase::Upper); }

std::string LowerCase(std::string_view AText) { return MapCase(AText, TCase::Lower); }

std::u16string UpperCaseW(std::u16string_view AText) {
  const std::string& locale = CollationLocale();
  if (IsAscii(AText) && !IsTurkic(locale)) {
    std::u16string result(AText);
    for (char16_t& c : result) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c ^ 0x20);
    }
    return result;
  }
  CheckIcuLength(AText.size());
  // Full upper-casing can lengthen a text (ß -> SS); retry once with the size ICU asks for.
  std::u16string result(AText.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    CheckIcuLength(result.size());
    const int32_t n = icu::CaseMap::toUpper(locale.c_str(), 0, AText.data(), static_cast<int32_t>(AText.size()),
                                            result.data(), static_cast<int32_t>(result.size()), nullptr, status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow n is the full length needed. Twenty "ß" need 40 units but get 36 at first; the
      // second pass has exactly 40, and the missing terminator is only a warning to ICU.
      result.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    result.resize(static_cast<size_t>(n));
    return result;
  }
  throw EConvertError("Cannot change the case of a text");
}

// The size of ACode alone picks 1 to 4 bytes, so a valid code point is expected. The lead byte
// takes the top bits and each following byte six more: U+20AC gives E2 82 AC, U+1F600 gives F0 9F
// 98 80.
void AppendUtf8(std::string& AOut, char32_t ACode) {
  if (ACode < 0x80) {
    AOut += static_cast<char>(ACode);
  } else if (ACode < 0x800) {
    AOut += static_cast<char>(0xC0 | (ACode >> 6));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else if (ACode < 0x10000) {
    AOut += static_cast<char>(0xE0 | (ACode >> 12));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  } else {
    AOut += static_cast<char>(0xF0 | (ACode >> 18));
    AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
    AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
    AOut += static_cast<char>(0x80 | (ACode & 0x3F));
  }
}

// Folds only a to z, whatever the locale, so the result is the same under Turkish rules. Other
// bytes must match exactly: "é" and "É" differ.
bool SameAsciiText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace rtl
