#include "platform/base/rtlCollation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"

namespace rtl {

namespace {

// The two collators of one locale, plus tables for comparing pure ASCII texts without ICU.
//
// The ASCII shortcut is derived from the collator itself, not assumed, and is used only where it
// must give ICU's answer: every ASCII character on it maps to exactly one collation element with a
// non-zero primary weight (no expansion, no all-ASCII contraction or prefix rule), so the primary
// weights of an ASCII text are the weights of its characters in order. Characters of equal primary
// weight also share their secondary weight, so at secondary strength only the primary ranks
// decide; at tertiary strength the tertiary ranks within each group of equal primaries decide
// next. Texts holding anything else (non-ASCII, ignorable controls) go to ICU.
struct TCollators {
  std::string Locale;
  icu::LocalUCollatorPointer Text;  // secondary strength
  icu::LocalUCollatorPointer Str;   // tertiary strength
  bool Fast = false;
  // Indexed by byte or UTF-16 unit below 256, so that non-ASCII needs no test of its own.
  uint8_t Primary[256] = {};   // rank of the primary weight; 0: the character is not on the shortcut
  uint8_t Tertiary[256] = {};  // rank within the characters of equal primary weight
};

[[noreturn]] void Fail(const std::string& AMessage) { throw EConvertError(AMessage); }

void CheckLength(size_t ALength) {
  if (ALength > static_cast<size_t>(INT32_MAX)) Fail("Text too long to compare");
}

UCollator* Open(const std::string& ALocale, UColAttributeValue AStrength) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open(ALocale.c_str(), &status);
  if (U_FAILURE(status) || coll == nullptr) {
    if (coll) ucol_close(coll);
    Fail("Cannot open a collator for locale \"" + ALocale + "\"");
  }
  ucol_setStrength(coll, AStrength);
  // String sort: hyphen, apostrophe and the other punctuation are ordinary characters.
  ucol_setAttribute(coll, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  if (U_FAILURE(status)) {
    ucol_close(coll);
    Fail("Cannot open a collator for locale \"" + ALocale + "\"");
  }
  return coll;
}

int Compare1(const UCollator* AColl, char16_t A, char16_t B) {
  return ucol_strcoll(AColl, &A, 1, &B, 1);
}

// True when some contraction or prefix rule consists of ASCII characters only, so that it can
// match inside an ASCII text; rules that need a non-ASCII character never apply to one.
bool HasAsciiContraction(const USet* AContractions) {
  const int32_t items = uset_getItemCount(AContractions);
  std::vector<UChar> text(64);
  for (int32_t i = 0; i < items; ++i) {
    UChar32 first = 0, last = 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uset_getItem(AContractions, i, &first, &last, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      text.resize(static_cast<size_t>(n));
      status = U_ZERO_ERROR;
      n = uset_getItem(AContractions, i, &first, &last, text.data(), n, &status);
    }
    if (U_FAILURE(status)) return true;
    if (n == 0 ? first < 0x80 : std::all_of(text.begin(), text.begin() + n, [](UChar c) { return c < 0x80; })) {
      return true;
    }
  }
  return false;
}

void BuildShortcut(TCollators& C) {
  for (UCollator* coll : {C.Text.getAlias(), C.Str.getAlias()}) {
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(coll, UCOL_CASE_LEVEL, &status) != UCOL_OFF ||
        ucol_getAttribute(coll, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF || U_FAILURE(status)) {
      return;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUSetPointer contractions(uset_openEmpty());
  icu::LocalUSetPointer expansions(uset_openEmpty());
  ucol_getContractionsAndExpansions(C.Text.getAlias(), contractions.getAlias(), expansions.getAlias(), true,
                                    &status);
  if (U_FAILURE(status) || HasAsciiContraction(contractions.getAlias())) return;
  icu::LocalUCollatorPointer primary(ucol_clone(C.Text.getAlias(), &status));
  if (U_FAILURE(status)) return;
  ucol_setStrength(primary.getAlias(), UCOL_PRIMARY);

  std::vector<char16_t> chars;
  for (char16_t c = 0; c < 0x80; ++c) {
    if (uset_contains(expansions.getAlias(), c)) continue;
    if (ucol_strcoll(primary.getAlias(), &c, 1, nullptr, 0) == UCOL_EQUAL) continue;  // ignorable
    chars.push_back(c);
  }
  const UCollator* prim = primary.getAlias();
  std::stable_sort(chars.begin(), chars.end(), [prim](char16_t a, char16_t b) { return Compare1(prim, a, b) < 0; });

  // Group by primary weight; order each group by the tertiary collator.
  uint8_t rank = 0;
  for (size_t start = 0; start < chars.size();) {
    size_t end = start + 1;
    while (end < chars.size() && Compare1(prim, chars[start], chars[end]) == 0) ++end;
    ++rank;
    for (size_t i = start; i < end; ++i) {
      if (Compare1(C.Text.getAlias(), chars[start], chars[i]) != 0) return;  // secondaries differ
      C.Primary[chars[i]] = rank;
    }
    const UCollator* str = C.Str.getAlias();
    std::stable_sort(chars.begin() + static_cast<ptrdiff_t>(start), chars.begin() + static_cast<ptrdiff_t>(end),
                     [str](char16_t a, char16_t b) { return Compare1(str, a, b) < 0; });
    uint8_t tertiary = 1;
    for (size_t i = start; i < end; ++i) {
      if (i > start && Compare1(str, chars[i - 1], chars[i]) != 0) ++tertiary;
      C.Tertiary[chars[i]] = tertiary;
    }
    start = end;
  }
  C.Fast = true;
}

std::unique_ptr<TCollators> MakeCollators(const std::string& ALocale) {
  // ICU opens the root collator for any name at all; a locale whose language ICU does not know
  // is a mistake of the caller.
  if (ALocale != "root" && uloc_getISO3Language(ALocale.c_str())[0] == '\0') {
    Fail("Unknown collation locale \"" + ALocale + "\"");
  }
  auto c = std::make_unique<TCollators>();
  c->Locale = ALocale;
  c->Text.adoptInstead(Open(ALocale, UCOL_SECONDARY));
  c->Str.adoptInstead(Open(ALocale, UCOL_TERTIARY));
  BuildShortcut(*c);
  if (!c->Fast) std::fill(std::begin(c->Primary), std::end(c->Primary), 0);
  return c;
}

// The process locale as ICU sees it (LC_ALL, LC_MESSAGES, LANG). The C and POSIX locales map to
// en_US_POSIX, whose code-point order would make letters of different case unequal, so they and
// anything unusable fall back to en_US.
std::string ProcessLocale() {
  const char* name = uloc_getDefault();
  std::string locale = name ? name : "";
  if (locale.empty() || locale.rfind("en_US_POSIX", 0) == 0 || uloc_getISO3Language(locale.c_str())[0] == '\0') {
    return "en_US";
  }
  return locale;
}

// Collators are kept for the life of the process: the hot path reads the current set with one
// atomic load, and the locale name reference handed out stays valid.
struct TCollatorRegistry {
  std::mutex Lock;
  std::vector<std::unique_ptr<TCollators>> Sets;
  std::atomic<const TCollators*> Current{nullptr};

  TCollatorRegistry() {
    try {
      Select(ProcessLocale());
    } catch (const EConvertError&) {
      Select("en_US");
    }
  }

  void Select(const std::string& ALocale) {
    std::lock_guard guard(Lock);
    for (const auto& set : Sets) {
      if (set->Locale == ALocale) {
        Current.store(set.get(), std::memory_order_release);
        return;
      }
    }
    Sets.push_back(MakeCollators(ALocale));
    Current.store(Sets.back().get(), std::memory_order_release);
  }
};

TCollatorRegistry& Registry() {
  static TCollatorRegistry registry;
  return registry;
}

const TCollators& Active() { return *Registry().Current.load(std::memory_order_acquire); }

template <typename TChar>
uint8_t Rank(const uint8_t (&ATable)[256], TChar AChar) {
  const auto c = static_cast<std::make_unsigned_t<TChar>>(AChar);
  if constexpr (sizeof(TChar) == 1) {
    return ATable[c];
  } else {
    return c < 256 ? ATable[c] : 0;
  }
}

// The ICU answer for two texts wholly on the ASCII shortcut; false when either text is not.
template <typename TChar>
bool FastCompare(const TCollators& C, std::basic_string_view<TChar> A, std::basic_string_view<TChar> B,
                 bool ATertiary, int& AResult) {
  const size_t n = std::min(A.size(), B.size());
  int primary = 0;
  int tertiary = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    const uint8_t a = Rank(C.Primary, A[i]);
    const uint8_t b = Rank(C.Primary, B[i]);
    if (a == 0 || b == 0) return false;
    if (a != b) {
      primary = a < b ? -1 : 1;
      ++i;
      break;
    }
    if (ATertiary && tertiary == 0) {
      const uint8_t ta = Rank(C.Tertiary, A[i]);
      const uint8_t tb = Rank(C.Tertiary, B[i]);
      if (ta != tb) tertiary = ta < tb ? -1 : 1;
    }
  }
  // A primary difference decides only if the rest holds no ignorable that ICU would skip.
  for (size_t j = i; j < A.size(); ++j) {
    if (Rank(C.Primary, A[j]) == 0) return false;
  }
  for (size_t j = i; j < B.size(); ++j) {
    if (Rank(C.Primary, B[j]) == 0) return false;
  }
  if (primary != 0) {
    AResult = primary;
  } else if (A.size() != B.size()) {
    AResult = A.size() < B.size() ? -1 : 1;
  } else {
    AResult = tertiary;
  }
  return true;
}

int CompareUtf8(const TCollators& C, const UCollator* AColl, bool ATertiary, std::string_view A, std::string_view B) {
  int result;
  if (C.Fast && FastCompare(C, A, B, ATertiary, result)) return result;
  CheckLength(A.size());
  CheckLength(B.size());
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(AColl, A.data(), static_cast<int32_t>(A.size()), B.data(),
                                              static_cast<int32_t>(B.size()), &status);
  if (U_FAILURE(status)) Fail("Cannot compare texts");
  return static_cast<int>(r);
}

int CompareUtf16(const TCollators& C, const UCollator* AColl, bool ATertiary, std::u16string_view A,
                 std::u16string_view B) {
  int result;
  if (C.Fast && FastCompare(C, A, B, ATertiary, result)) return result;
  CheckLength(A.size());
  CheckLength(B.size());
  return static_cast<int>(ucol_strcoll(AColl, A.data(), static_cast<int32_t>(A.size()), B.data(),
                                       static_cast<int32_t>(B.size())));
}

std::string SortKey(const UCollator* AColl, std::u16string_view AText) {
  CheckLength(AText.size());
  uint8_t stack[512];
  const int32_t length = static_cast<int32_t>(AText.size());
  int32_t n = ucol_getSortKey(AColl, AText.data(), length, stack, sizeof stack);
  if (n <= 0) Fail("Cannot make a collation key");
  // The key ends with a zero byte that carries no information.
  if (n <= static_cast<int32_t>(sizeof stack)) return std::string(reinterpret_cast<char*>(stack), n - 1);
  std::string key(static_cast<size_t>(n), '\0');
  n = ucol_getSortKey(AColl, AText.data(), length, reinterpret_cast<uint8_t*>(key.data()), n);
  key.resize(static_cast<size_t>(n - 1));
  return key;
}

}  // namespace

void SetCollationLocale(const std::string& ALocale) {
  Registry().Select(ALocale.empty() ? ProcessLocale() : ALocale);
}

const std::string& CollationLocale() { return Active().Locale; }

int CompareText(std::string_view A, std::string_view B) {
  const TCollators& c = Active();
  return CompareUtf8(c, c.Text.getAlias(), false, A, B);
}

int CompareTextW(std::u16string_view A, std::u16string_view B) {
  const TCollators& c = Active();
  return CompareUtf16(c, c.Text.getAlias(), false, A, B);
}

int CompareStr(std::string_view A, std::string_view B) {
  const TCollators& c = Active();
  return CompareUtf8(c, c.Str.getAlias(), true, A, B);
}

int CompareStrW(std::u16string_view A, std::u16string_view B) {
  const TCollators& c = Active();
  return CompareUtf16(c, c.Str.getAlias(), true, A, B);
}

std::string CollationKey(std::string_view AText) {
  const UCollator* coll = Active().Text.getAlias();
  // Short ASCII texts are widened on the stack; anything else goes through the full conversion,
  // which treats ill-formed bytes as ICU's UTF-8 comparison does (U+FFFD per maximal subpart).
  char16_t wide[256];
  if (AText.size() <= std::size(wide) &&
      std::all_of(AText.begin(), AText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::copy(AText.begin(), AText.end(), wide);
    return SortKey(coll, std::u16string_view(wide, AText.size()));
  }
  return SortKey(coll, Utf8ToUtf16(AText));
}

std::string CollationKeyW(std::u16string_view AText) { return SortKey(Active().Text.getAlias(), AText); }

}  // namespace rtl
