/*
 * Checks the tokenizer shared by the C-like and Basic dialects. A helper turns a source into one
 * line of readable words, which a table compares with the expected line. Bad input must raise an
 * error that carries the position.
 */
#include "platform/script/rtlScriptDialectLexer.h"

#include <gtest/gtest.h>

#include "platform/script/rtlScriptError.h"

namespace rtl::script {
namespace {

// The tokens of ASource, one word each: a name or text as written, a number's value, else the
// token's name.
std::string Tokens(const char* ASource, TDialect ADialect) {
  TDialectLexer LLexer(ASource, ADialect);
  std::string r;
  // Eof ends the loop and is not written, so an expected line shows nothing for the end of the
  // text.
  for (TToken t = LLexer.Next(); t.Kind != TTok::Eof; t = LLexer.Next()) {
    if (!r.empty()) r += ' ';
    if (t.Kind == TTok::Name) r += t.Text;
    else if (t.Kind == TTok::Text) r += "<" + t.Text + ">";
    else if (t.Kind == TTok::Number) r += t.Value.AsString();
    else r += TokenName(t.Kind);
  }
  return r;
}

struct TCase {
  const char* Source;
  TDialect Dialect;
  const char* Expected;
};

TEST(rtlScriptDialectLexer, ReadsTheTokensOfEachDialect) {
  // The same character can mean different tokens: a single "=" is the assignment ':=' in the
  // C-like dialect but '=' in Basic, and "==" and "===" both become '='. In Basic the end of a
  // line is a token, kept even after a comment, unless "_" continues the line.
  const TCase kCases[] = {
      {"a+=0x1F; b===c!==d", TDialect::CLike, "a '+=' 31 ';' b '=' c '<>' d"},
      {"x = y == z != !w", TDialect::CLike, "x ':=' y '=' z '<>' '!' w"},
      {"a<<2>>1 <= >= && || & | ^ ~ % ? : ++ --", TDialect::CLike,
       "a '<<' 2 '>>' 1 '<=' '>=' '&&' '||' '&' '|' '^' '~' '%' '?' ':' '++' '--'"},
      {"'it\\'s' \"a\\tb\\x41\\u00e9\"", TDialect::CLike, "<it's> <a\tbA\xc3\xa9>"},
      {"1.5e3 // rest\n/* block\n */ 7", TDialect::CLike, "1500 7"},
      {"a = \"say \"\"hi\"\"\" & &HFF", TDialect::Basic, "a '=' <say \"hi\"> '&' 255"},
      {"x <> 1 ' comment\nrem remark\ny", TDialect::Basic, "x '<>' 1 end of line end of line y"},
      {"a = 1 + _\n  2 : b \\ c ^ d", TDialect::Basic, "a '=' 1 '+' 2 ':' b '\\' c '^' d"},
  };
  for (const TCase& c : kCases) EXPECT_EQ(Tokens(c.Source, c.Dialect), c.Expected) << c.Source;
}

TEST(rtlScriptDialectLexer, BadInputIsAnErrorWithItsPosition) {
  // A bad number is reported at its start and quoted up to the first wrong character: "12ab" gives
  // 12a at column 3.
  const TCase kCases[] = {
      {"x = \"open", TDialect::CLike, "Line 1, column 5: Unterminated string"},
      {"x = '\\q'", TDialect::CLike, "Line 1, column 6: Invalid escape sequence"},
      {"\n  12ab", TDialect::CLike, "Line 2, column 3: Invalid number: 12a"},
      {"0x", TDialect::CLike, "Line 1, column 1: Hexadecimal digit expected"},
      {"a = \"x\ny\"", TDialect::Basic, "Line 1, column 5: Unterminated string"},
      {"a # b", TDialect::Basic, "Line 1, column 3: Illegal character '#'"},
  };
  for (const TCase& c : kCases) {
    try {
      // The result is dropped; the call matters because it reads tokens until the bad one is
      // reached.
      Tokens(c.Source, c.Dialect);
      ADD_FAILURE() << c.Source;
    } catch (const EScriptError& e) {
      EXPECT_STREQ(e.what(), c.Expected) << c.Source;
    }
  }
}

}  // namespace
}  // namespace rtl::script
