/*
 * Checks text comparison and sort keys that follow a settable locale. CompareText ignores case but
 * not accents, CompareStr counts both, and each has a UTF-16 twin that must agree. Fixed tables
 * cover the rules, and random texts are compared with ICU collators opened in the test. The locale
 * is shared by the whole process, so the fixture sets it again before each test.
 */
#include "platform/base/rtlCollation.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <random>
#include <vector>

#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"

namespace rtl {
namespace {

// Brings the result of std::string::compare, of which only the sign is defined, to -1, 0 or 1.
int Sign(int AValue) { return (AValue > 0) - (AValue < 0); }

class rtlCollation : public ::testing::Test {
 protected:
  // Tests below leave other locales behind, so the fixed orders hold only after this reset.
  void SetUp() override { SetCollationLocale("en_US"); }
};

struct TOrderCase {
  std::string A, B;
  int Text;  // CompareText
  int Str;   // CompareStr
};

const TOrderCase kOrder[] = {
    {"abc", "ABC", 0, -1},
    {"a", "b", -1, -1},
    {"b", "a", 1, 1},
    {"a", "B", -1, -1},
    {"", "", 0, 0},
    {"", "a", -1, -1},
    {"ab", "abc", -1, -1},
    {"\xC3\xA9", "e", 1, 1},                         // accents count
    {"\xC3\x89", "\xC3\xA9", 0, 1},                  // case does not
    {"r\xC3\xA9sum\xC3\xA9", "Resume", 1, 1},
    {"co-op", "coop", -1, -1},                       // hyphen is an ordinary character...
    {"can't", "cant", -1, -1},                       // ...and so is the apostrophe
    {"a-b", "a b", 1, 1},
    {"-z", "a", -1, -1},
    {"item10", "item9", -1, -1},
    {"Zebra", "apple", 1, 1},
    {"stra\xC3\x9F" "e", "STRASSE", 1, 1},           // sharp s is ss with a secondary mark
    {"\xC3\x81" "bc", "abd", -1, -1},                 // non-ASCII goes through ICU
    {"a\x01", "a", 0, 0},                            // control characters are ignorable
};

TEST_F(rtlCollation, OrdersTextsInTheLocale) {
  for (const auto& c : kOrder) {
    SCOPED_TRACE(c.A + " | " + c.B);
    EXPECT_EQ(CompareText(c.A, c.B), c.Text);
    // The reversed call must give the opposite sign, which a sort relies on.
    EXPECT_EQ(CompareText(c.B, c.A), -c.Text);
    EXPECT_EQ(CompareStr(c.A, c.B), c.Str);
    EXPECT_EQ(CompareTextW(Utf8ToUtf16(c.A), Utf8ToUtf16(c.B)), c.Text);
    EXPECT_EQ(CompareStrW(Utf8ToUtf16(c.A), Utf8ToUtf16(c.B)), c.Str);
  }
}

TEST_F(rtlCollation, KeysAreEqualExactlyWhenTextsCompareEqual) {
  // Holds pairs that differ in bytes but may compare equal, such as the composed e-acute and e
  // with a combining accent. The lone byte FF is malformed UTF-8 and stands beside U+FFFD, the
  // usual replacement character.
  const std::vector<std::string> texts = {
      "", "abc", "ABC", "Abc", "abd", "e", "E", "\xC3\xA9", "\xC3\x89", "co-op", "coop", "co op", "Co-Op",
      "can't", "cant", "CAN'T", "stra\xC3\x9F" "e", "STRASSE", "strasse", "r\xC3\xA9sum\xC3\xA9", "RESUME",
      "R\xC3\xA9sum\xC3\xA9", "a", "a\x01", "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3",  // full-width ABC
      "\xE6\x97\xA5\xE6\x9C\xAC", "\xFF", "\xEF\xBF\xBD", "e\xCC\x81",             // e + combining acute
  };
  for (const auto& a : texts) {
    const std::string keyA = CollationKey(a);
    EXPECT_EQ(CollationKeyW(Utf8ToUtf16(a)), keyA);
    for (const auto& b : texts) {
      SCOPED_TRACE(a + " | " + b);
      const std::string keyB = CollationKey(b);
      const int order = CompareText(a, b);
      EXPECT_EQ(keyA == keyB, order == 0);
      // Keys must also sort like the texts under plain byte comparison, so they can replace
      // CompareText in sorting and not just in equality tests.
      EXPECT_EQ(Sign(keyA.compare(keyB)), order);
    }
  }
}

// The ASCII shortcut must give ICU's answer whatever the locale: compare against a collator
// opened here with the same settings, on random texts drawn from few characters so that ties,
// prefixes and case pairs are frequent.
TEST_F(rtlCollation, ShortcutAgreesWithIcu) {
  const std::string alphabet[] = {"a", "A", "b", "B", "c", "h", "l", "L", "o", "s", "z", "Z", "0", "9", "-", "'",
                                  " ", "\t", "_", ".", "\x01", "\x7F", "\xC3\xA9", "\xC2\xB7", "\xCC\x8A"};
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(20240613);
  std::uniform_int_distribution<size_t> common(0, 11);  // the plain ASCII letters and digits first
  std::uniform_int_distribution<size_t> any(0, std::size(alphabet) - 1);
  std::bernoulli_distribution rare(0.2);
  std::uniform_int_distribution<int> length(0, 6);
  auto make = [&] {
    std::string s;
    // About one character in five comes from the whole alphabet and the rest from its first twelve
    // entries. This mixes pure ASCII texts with ones holding punctuation, control characters or
    // accents.
    for (int n = length(random); n > 0; --n) s += alphabet[rare(random) ? any(random) : common(random)];
    return s;
  };
  // These include locales where letters combine or move, such as Czech with ch as a letter of its
  // own and Danish with aa, and options that put upper case first or compare digits as numbers.
  for (const char* locale : {"en_US", "da", "cs", "sv", "fr_CA", "de", "ja", "en_US@colCaseFirst=upper", "en_US@colNumeric=yes"}) {
    SCOPED_TRACE(locale);
    SetCollationLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUCollatorPointer text(ucol_open(locale, &status));
    icu::LocalUCollatorPointer str(ucol_open(locale, &status));
    // Secondary strength ignores case and keeps accents, matching CompareText; the other collator
    // keeps the locale's strength for CompareStr. Non-ignorable handling makes spaces and
    // punctuation count in both.
    ucol_setStrength(text.getAlias(), UCOL_SECONDARY);
    ucol_setAttribute(text.getAlias(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    ucol_setAttribute(str.getAlias(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    // One check is enough, because ICU functions do nothing once the status holds an error.
    ASSERT_TRUE(U_SUCCESS(status));
    for (int i = 0; i < 20000; ++i) {
      const std::string a = make(), b = make();
      SCOPED_TRACE(a + " | " + b);
      const int expectText = ucol_strcollUTF8(text.getAlias(), a.data(), a.size(), b.data(), b.size(), &status);
      const int expectStr = ucol_strcollUTF8(str.getAlias(), a.data(), a.size(), b.data(), b.size(), &status);
      // ICU's less, equal and greater are -1, 0 and 1, so the values compare directly. ASSERT
      // stops at the first mismatch instead of reporting thousands.
      ASSERT_EQ(CompareText(a, b), expectText);
      ASSERT_EQ(CompareStr(a, b), expectStr);
      ASSERT_EQ(CompareTextW(Utf8ToUtf16(a), Utf8ToUtf16(b)), expectText);
      ASSERT_EQ(CompareStrW(Utf8ToUtf16(a), Utf8ToUtf16(b)), expectStr);
    }
  }
}

TEST_F(rtlCollation, LocaleIsInjectable) {
  EXPECT_EQ(CollationLocale(), "en_US");
  // An unknown locale raises and leaves the former one in force.
  EXPECT_THROW(SetCollationLocale("xx_bogus"), EConvertError);
  EXPECT_EQ(CollationLocale(), "en_US");

  // Swedish sorts a-ring after z; English sorts it with a.
  const std::string aring = "\xC3\xA5";
  EXPECT_EQ(CompareText(aring, "z"), -1);
  SetCollationLocale("sv_SE");
  EXPECT_EQ(CollationLocale(), "sv_SE");
  EXPECT_EQ(CompareText(aring, "z"), 1);
}

TEST_F(rtlCollation, EmptyNameSelectsTheProcessLocale) {
  // Copied into a string because the default is changed below, and restored at the end for the
  // tests that follow.
  const std::string saved = uloc_getDefault();
  const struct {
    const char* IcuDefault;
    const char* Expected;
  } cases[] = {
      {"de_DE", "de_DE"},
      {"en_US_POSIX", "en_US"},  // the C locale would make case count
      {"", "en_US"},
  };
  for (const auto& c : cases) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(c.IcuDefault, &status);
    SetCollationLocale("");
    // EXPECT does not leave the function, so a failed case still reaches the restoring call.
    EXPECT_EQ(CollationLocale(), c.Expected) << c.IcuDefault;
  }
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
}

}  // namespace
}  // namespace rtl
