/*
 * Exercises the text layer on its own, without registered classes: ParseFormText turns text into a
 * tree of TFormObject nodes, and PrintFormText turns such a tree back into text. Single values are
 * tested by wrapping them in a one-property object, and syntax errors by the position in their
 * message. The round-trip tests depend on both directions, so a change to the printed layout must
 * still parse to the same tree. Currency literals have their own pair of functions, working on
 * integers scaled by 10000.
 */
#include "platform/streaming/rtlFormText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using rtl::TFormObject;
using rtl::TFormValue;
using TKind = rtl::TFormValue::TKind;

const TFormValue& OnlyValue(const TFormObject& AObject) {
  // A fatal ASSERT can't be used in a function that returns a value, so this check only records
  // the failure; at(0) then throws if there is no property at all.
  EXPECT_EQ(AObject.Properties.size(), 1u);
  return AObject.Properties.at(0).Value;
}

TFormValue ParseValue(const std::string& AText) {
  // OnlyValue refers into the temporary tree, which lives until this statement ends. Returning
  // TFormValue by value copies the result out in time; returning a reference would leave it
  // dangling.
  return OnlyValue(rtl::ParseFormText("object A: TA\n  P = " + AText + "\nend\n"));
}

TEST(rtlFormText, ScalarValues) {
  struct Case {
    const char* Text;
    TKind Kind;
    int64_t Integer;
    double Float;
    char Suffix;
    // Expected text for the kinds other than integer: a string after decoding, an identifier as
    // spelled, or a float's digits without the suffix.
    const char* Str;
  } cases[] = {
      {"12", TKind::vkInteger, 12, 0, 0, ""},
      {"-9223372036854775808", TKind::vkInteger, INT64_MIN, 0, 0, ""},
      {"$FF", TKind::vkInteger, 255, 0, 0, ""},
      {"-$10", TKind::vkInteger, -16, 0, 0, ""},
      {"1.5", TKind::vkFloat, 0, 1.5, 0, "1.5"},
      {"2.5E-3", TKind::vkFloat, 0, 0.0025, 0, "2.5E-3"},
      {"1.25s", TKind::vkFloat, 0, 1.25, 's', "1.25"},
      {"12.3456c", TKind::vkFloat, 0, 12.3456, 'c', "12.3456"},
      {"45000.5d", TKind::vkFloat, 0, 45000.5, 'd', "45000.5"},
      {"7c", TKind::vkFloat, 0, 7, 'c', "7"},
      {"alClient", TKind::vkIdent, 0, 0, 0, "alClient"},
      {"'it''s'", TKind::vkString, 0, 0, 0, "it's"},
      {"'a'#13#10'b'", TKind::vkString, 0, 0, 0, "a\r\nb"},
      {"#$41#228", TKind::vkString, 0, 0, 0, "A\xC3\xA4"},
      {"'one' +\n    'two' + #33", TKind::vkString, 0, 0, 0, "onetwo!"},
      {"''", TKind::vkString, 0, 0, 0, ""},
      {"'\xE2\x82\xAC'", TKind::vkString, 0, 0, 0, "\xE2\x82\xAC"},
  };
  // Notable rows: INT64_MIN has no positive counterpart, so the sign must count during conversion;
  // 7c is a float despite having no point, because of its suffix; #228 becomes the two UTF-8 bytes
  // C3 A4; and + joins string pieces across lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TFormValue v = ParseValue(c.Text);
    // Stops at a wrong kind, because the kind decides which fields are compared below.
    ASSERT_EQ(v.Kind, c.Kind);
    EXPECT_EQ(v.Suffix, c.Suffix);
    if (c.Kind == TKind::vkInteger) {
      EXPECT_EQ(v.Integer, c.Integer);
    } else {
      EXPECT_EQ(v.Text, c.Str);
    }
    if (c.Kind == TKind::vkFloat) {
      EXPECT_DOUBLE_EQ(v.Float, c.Float);
    }
  }
  EXPECT_TRUE(std::isinf(ParseValue("-INF").Float));
  EXPECT_LT(ParseValue("-INF").Float, 0);
  EXPECT_TRUE(std::isnan(ParseValue("NAN").Float));
  EXPECT_EQ(ParseValue("1e-400").Float, 0.0);
  // Underflow gives zero but keeps the sign, which a comparison with 0.0 would not show.
  EXPECT_TRUE(std::signbit(ParseValue("-1e-400").Float));
  EXPECT_EQ(ParseValue("1e400").Float, std::numeric_limits<double>::infinity());
  // The s suffix applies single precision: 1e40 fits a double but exceeds the float range, so it
  // becomes infinite, and 0.1s takes the rounding of 0.1f.
  EXPECT_EQ(ParseValue("-1e40s").Float, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseValue("0.1s").Float, static_cast<double>(0.1f));
}

TEST(rtlFormText, NestedStructures) {
  // The text mixes the value forms with keywords in odd places: object followed by = is a property
  // name, and INLINE and END show that keywords ignore case.
  const TFormObject form = rtl::ParseFormText(
      "object Root: TRoot [2]\n"
      "  Options = [opA, opB]\n"
      "  Empty = []\n"
      "  Lines = (\n    'x'\n    12)\n"
      "  Items = <\n    item\n      Name = 'p'\n    end\n    item\n    end>\n"
      "  Data = {\n    00FF10}\n"
      "  Font.Size = 3\n"
      "  object = 4\n"
      "  inherited Base: TBase\n  end\n"
      "  INLINE Frame: TFrame\n    object Inner: TInner\n    end\n  END\n"
      "end");
  EXPECT_EQ(form.Name, "Root");
  EXPECT_EQ(form.ClassName, "TRoot");
  ASSERT_EQ(form.Properties.size(), 7u);
  EXPECT_EQ(form.Properties[0].Value.Names, (std::vector<std::string>{"opA", "opB"}));
  EXPECT_TRUE(form.Properties[1].Value.Names.empty());
  ASSERT_EQ(form.Properties[2].Value.Items.size(), 2u);
  EXPECT_EQ(form.Properties[2].Value.Items[1].Integer, 12);
  ASSERT_EQ(form.Properties[3].Value.Elements.size(), 2u);
  EXPECT_EQ(form.Properties[3].Value.Elements[0].Properties[0].Value.Text, "p");
  EXPECT_TRUE(form.Properties[3].Value.Elements[1].Properties.empty());
  EXPECT_EQ(form.Properties[4].Value.Bytes, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  // A dotted path stays one name here; the parser doesn't split it into nested objects.
  EXPECT_EQ(form.Properties[5].Name, "Font.Size");
  EXPECT_EQ(form.Properties[6].Name, "object");
  EXPECT_EQ(form.Properties[6].Line, 16);
  ASSERT_EQ(form.Children.size(), 2u);
  EXPECT_EQ(form.Children[0].Kind, TFormObject::TKind::okInherited);
  EXPECT_EQ(form.Children[1].Kind, TFormObject::TKind::okInline);
  ASSERT_EQ(form.Children[1].Children.size(), 1u);
  EXPECT_EQ(form.Children[1].Children[0].Name, "Inner");
  // Without a colon the single word is the class, and the name stays empty.
  EXPECT_EQ(rtl::ParseFormText("object TNoName\nend").Name, "");
}

TEST(rtlFormText, BrokenSyntaxNamesLineAndColumn) {
  struct Case {
    const char* Text;
    // Part of the message that must appear; rows without a column pin the line only.
    const char* Where;
  } cases[] = {
      {"object A: TA\n  P = \nend", "line 3, column 4"},
      {"object A: TA\n  P = 'open\nend", "line 2, column 12"},
      {"object A: TA\n  P = 1\n", "line 3, column 1"},
      {"object A: TA\nend\nend", "line 3, column 1"},
      {"object A: TA\n  P = {ABC}\nend", "line 2, column 10"},
      {"object A: TA\n  P = 99999999999999999999\nend", "line 2"},
      {"object A: TA\n  P = #55296\nend", "line 2"},
      {"object A: TA\n  P = 12abc\nend", "line 2"},
      {"thing A: TA\nend", "line 1"},
      {"", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      rtl::ParseFormText(c.Text);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EParserError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Where), std::string::npos) << e.what();
    }
  }
}

TEST(rtlFormText, DeepNestingIsRefused) {
  std::string text = "object A: TA\n  P = ";
  // 500 lists nested in each other must raise a parser error instead of recursing until the stack
  // runs out.
  text += std::string(500, '(') + std::string(500, ')') + "\nend";
  EXPECT_THROW(rtl::ParseFormText(text), rtl::EParserError);
}

TEST(rtlFormText, PrintsCanonicalTextThatParsesBack) {
  // This is already in printed form: Long breaks after 64 characters and continues with +, and
  // binary data breaks after 32 bytes.
  const std::string text =
      "object Root: TRoot\n"
      "  Count = -3\n"
      "  Text = 'it''s'#13#10'\xC3\xA4'\n"
      "  Long = '0123456789012345678901234567890123456789012345678901234567890123' +\n"
      "    '4'\n"
      "  Options = [opA, opB]\n"
      "  Lines = (\n    'x'\n    (\n      1))\n"
      "  Empty = ()\n"
      "  Items = <\n    item\n      Name = 'p'\n    end\n    item\n    end>\n"
      "  None = <>\n"
      "  Data = {\n"
      "    000102030405060708090A0B0C0D0E0F000102030405060708090A0B0C0D0E0F\n"
      "    FF}\n"
      "  object Child: TChild\n"
      "  end\n"
      "end\n";
  const TFormObject form = rtl::ParseFormText(text);
  EXPECT_EQ(rtl::PrintFormText(form), text);
  EXPECT_EQ(form.Properties[1].Value.Text, "it's\r\n\xC3\xA4");
}

TEST(rtlFormText, StrayBytesRoundTrip) {
  TFormObject form;
  form.ClassName = "TA";
  rtl::TFormProperty p;
  p.Name = "P";
  p.Value.Kind = TKind::vkString;
  // The explicit length of 5 is needed because the leading zero byte would end a plain C string.
  // The bytes 80 and FF are not valid UTF-8 here, yet must come back unchanged.
  p.Value.Text = std::string("\x00\x80\xFF'\x7F", 5);
  form.Properties.push_back(p);
  const TFormObject back = rtl::ParseFormText(rtl::PrintFormText(form));
  EXPECT_EQ(back.Properties.at(0).Value.Text, p.Value.Text);
  // Printing refuses a name with spaces.
  form.Name = "not a name";
  EXPECT_THROW(rtl::PrintFormText(form), rtl::EParserError);
}

TEST(rtlFormText, CurrencyLiterals) {
  struct Case {
    const char* Text;
    bool Ok;
    int64_t Scaled;
  } cases[] = {
      {"12.5", true, 125000},       {"-0.0001", true, -1},
      {"1.00005", true, 10000},     {"1.00015", true, 10002},
      {"1.000051", true, 10001},    {"922337203685477.5807", true, INT64_MAX},
      {"-922337203685477.5808", true, INT64_MIN},
      {"922337203685477.5808", false, 0},
      {"1e3", false, 0},            {"", false, 0},
  };
  // Digits past the fourth decimal round half to even: 1.00005 is 10000.5 and gives 10000, 1.00015
  // is 10001.5 and gives 10002, while 1.000051 lies above the half and gives 10001. Values beyond
  // int64 and exponents are refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    int64_t scaled = 0;
    EXPECT_EQ(rtl::ParseCurrencyLiteral(c.Text, scaled), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(scaled, c.Scaled);
      int64_t again = 0;
      // The printed literal must parse back to the same scaled integer, the two limits included.
      ASSERT_TRUE(rtl::ParseCurrencyLiteral(rtl::CurrencyLiteral(scaled), again));
      EXPECT_EQ(again, scaled);
    }
  }
  EXPECT_EQ(rtl::CurrencyLiteral(125000), "12.5");
  EXPECT_EQ(rtl::CurrencyLiteral(-1), "-0.0001");
  EXPECT_EQ(rtl::CurrencyLiteral(0), "0");
}

}  // namespace
