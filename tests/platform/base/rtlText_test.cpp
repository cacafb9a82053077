/*
 * Checks text conversion between UTF-8, UTF-16 and a legacy single-byte code page, and Unicode
 * case mapping. Ill-formed input does not raise: it turns into U+FFFD, or into a question mark in
 * the legacy code page. The code page is shared state that outlives a test, so the test that
 * switches it sets it back to windows-1252, which the default test expects.
 */
#include "platform/base/rtlText.h"

#include <gtest/gtest.h>

#include "platform/base/rtlCollation.h"
#include "platform/base/rtlExceptions.h"

namespace rtl {
namespace {

struct TUtfCase {
  const char* Name;
  std::string Utf8;
  std::u16string Utf16;
};

// The text with an embedded NUL is built with an explicit length, because a plain literal would
// end at the NUL.
const TUtfCase kWellFormed[] = {
    {"empty", "", u""},
    {"ascii", "Hello, world", u"Hello, world"},
    {"latin", "\xC3\xA9", u"\u00E9"},
    {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
    {"surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    {"ascii run then non-ascii", "abcdefghijklmnop\xC3\xA9z", u"abcdefghijklmnop\u00E9z"},
    {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

TEST(rtlText, WellFormedTextConvertsBothWays) {
  for (const auto& c : kWellFormed) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf8ToUtf16(c.Utf8), c.Utf16);
    EXPECT_EQ(Utf16ToUtf8(c.Utf16), c.Utf8);
    EXPECT_TRUE(IsValidUtf8(c.Utf8));
  }
}

struct TInvalidUtf8 {
  const char* Name;
  std::string Bytes;
  std::u16string Expected;  // one U+FFFD per maximal ill-formed subpart
};

// One U+FFFD covers the longest prefix that could still have become a valid character: E2 82 gives
// one. C0 can start nothing, and A0 may not follow ED, so in those rows each byte gives its own.
// Literals are split before a letter such as b, which the hex escape would otherwise take as a
// digit.
const TInvalidUtf8 kInvalidUtf8[] = {
    {"stray byte", "\xFF", u"\uFFFD"},
    {"lone continuation", "a\x80" "b", u"a\uFFFDb"},
    {"truncated two-byte", "\xC3", u"\uFFFD"},
    {"truncated three-byte", "\xE2\x82" "x", u"\uFFFDx"},
    {"truncated four-byte", "\xF0\x9F\x98", u"\uFFFD"},
    {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"after a long ascii run", "abcdefghij\xFE", u"abcdefghij\uFFFD"},
};

TEST(rtlText, IllFormedUtf8BecomesReplacementCharacters) {
  for (const auto& c : kInvalidUtf8) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(IsValidUtf8(c.Bytes));
    EXPECT_EQ(Utf8ToUtf16(c.Bytes), c.Expected);
  }
}

TEST(rtlText, UnpairedSurrogatesBecomeReplacementCharacters) {
  // Only the lone surrogate is replaced; the ordinary character after it is kept.
  const struct {
    std::u16string Text;
    std::string Expected;
  } cases[] = {
      {u"\xD800", "\xEF\xBF\xBD"},
      {u"a\xDC00" u"b", "a\xEF\xBF\xBD" "b"},
      {u"\xD83D" u"x", "\xEF\xBF\xBDx"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.Text), c.Expected);
}

TEST(rtlText, LegacyCodePageDefaultsToWindows1252) {
  ASSERT_EQ(LegacyCodePage(), "windows-1252");
  const struct {
    std::string Legacy;
    std::string Utf8;
  } decode[] = {
      {"plain", "plain"},
      {"\x80", "\xE2\x82\xAC"},      // euro sign
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x81", "\xC2\x81"},          // unassigned in 1252, kept as the C1 control as Windows does
  };
  for (const auto& c : decode) EXPECT_EQ(LegacyToUtf8(c.Legacy), c.Utf8);

  const struct {
    std::string Utf8;
    std::string Legacy;
  } encode[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\x80"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE6\x97\xA5", "?"},         // CJK is not in the code page
      {"a\xF0\x9F\x98\x80" "b", "a?b"},  // one '?' for a whole surrogate pair
      {"\xFF", "?"},                 // ill-formed input
  };
  for (const auto& c : encode) EXPECT_EQ(Utf8ToLegacy(c.Utf8), c.Legacy);
}

TEST(rtlText, LegacyCodePageIsSelectedByName) {
  EXPECT_THROW(SetLegacyCodePage("no-such-code-page"), EConvertError);
  EXPECT_THROW(SetLegacyCodePage(""), EConvertError);
  // A refused name leaves the former code page in force.
  EXPECT_EQ(LegacyCodePage(), "windows-1252");

  SetLegacyCodePage("windows-1251");
  EXPECT_EQ(LegacyToUtf8("\xC0"), "\xD0\x90");  // Cyrillic A
  EXPECT_EQ(Utf8ToLegacy("\xD0\x90\xC3\xA9"), "\xC0?");
  SetLegacyCodePage("windows-1252");
  EXPECT_EQ(LegacyToUtf8("\xC0"), "\xC3\x80");
}

TEST(rtlText, CaseMappingIsFullUnicode) {
  // Full case mapping can depend on the language, as with the Turkish i, so the locale is fixed
  // first.
  SetCollationLocale("en_US");
  // Mapping may change the length and need not be reversible: sharp s becomes SS. A capital sigma
  // at the end of a word becomes the final form, CF 82, not the ordinary small sigma.
  const struct {
    std::string Text, Upper, Lower;
  } cases[] = {
      {"abc XYZ 09", "ABC XYZ 09", "abc xyz 09"},
      {"stra\xC3\x9F" "e", "STRASSE", "stra\xC3\x9F" "e"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
      {"a\xFF", "A\xEF\xBF\xBD", "a\xEF\xBF\xBD"},  // ill-formed bytes do not survive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(UpperCase(c.Text), c.Upper);
    EXPECT_EQ(LowerCase(c.Text), c.Lower);
    // The UTF-8 table serves here too: converting a stray byte to UTF-16 already yields the U+FFFD
    // that the expected text holds.
    EXPECT_EQ(UpperCaseW(Utf8ToUtf16(c.Text)), Utf8ToUtf16(c.Upper));
  }
}

}  // namespace
}  // namespace rtl
