/*
 * Checks the reader and writer of XML text against each other and against exact strings. Most
 * tests either write a TrpXMLItem tree and compare or reread the text, or read hand-made text and
 * inspect the resulting tree. They fix the escaping, the indented and compact layouts, the lenient
 * forms accepted from input, the choice of character encoding, and the inputs that must raise
 * EXMLError. The last ones cover very deep nesting and attributes whose names match.
 */
#include "platform/xml/rpXMLText.h"

#include <gtest/gtest.h>

#include "platform/base/rtlText.h"

namespace {

// The header the writer puts before the root element; the tests of written text expect it byte for
// byte.
const std::string Head = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)";
// Names no encoding, but its standalone attribute is enough for the text to be read as UTF-8, as
// the decoding test below shows.
const std::string Utf8Head = R"(<?xml version="1.0" standalone="yes"?>)";

// The result is a string of its own, so it outlives the temporary tree, which is released when the
// statement ends.
std::string ValueRead(const std::string& AText) { return rpXMLReadText(AText)->GetProp("v"); }

TEST(rpXMLText, EverySpecialCharacterIsEscapedAndReadsBack) {
  std::string controls;
  // Collects the control characters 1 to 31. Zero has its own cases below, where the length is
  // passed explicitly because a plain literal would end at it.
  for (char c = 1; c < 0x20; ++c) controls += c;
  std::string controlsWritten;
  for (int c = 1; c < 0x20; ++c) controlsWritten += "&#" + std::to_string(c) + ";";
  // Special characters are written as decimal references, and the ampersand is among them. Text
  // that already looks like a reference therefore survives: "&quot;" is written as "&#38;quot;"
  // and reads back as the same six characters. Blanks, 0x7F and multi-byte UTF-8 sequences pass
  // through unchanged.
  const struct {
    std::string Value;
    std::string Written;
  } cases[] = {
      {std::string("\0", 1), "&#0;"},
      {std::string("a\0b\0", 4), "a&#0;b&#0;"},
      {"\r\n", "&#13;&#10;"},
      {"\"&'<>", "&#34;&#38;&#39;&#60;&#62;"},
      {"&quot;", "&#38;quot;"},
      {"&#0;&#x41;&amp;", "&#38;#0;&#38;#x41;&#38;amp;"},
      {controls, controlsWritten},
      {"  blanks\x7F  ", "  blanks\x7F  "},
      {"]]>", "]]&#62;"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    TrpXMLItem root("a");
    root.SetProp("v", c.Value);
    const std::string text = rpXMLWriteText(root, false);
    EXPECT_EQ(text, Head + "<a v=\"" + c.Written + "\"/>");
    EXPECT_EQ(ValueRead(text), c.Value) << c.Written;
  }
}

TEST(rpXMLText, WritesTheExactForm) {
  TrpXMLItem root("slice");
  root.SetProp("version", "2");
  root.SetProp("name", "s");
  TrpXMLItem& fields = root.Add("fields");
  fields.Add("field").SetProp("name", "a");
  fields.Add("field");
  root.Add("empty");
  EXPECT_EQ(
      rpXMLWriteText(root, false),
      Head + R"(<slice version="2" name="s"><fields><field name="a"/><field/></fields><empty/></slice>)");
  // Indenting adds a line break of CR and LF after the header and after each line, the last
  // included, and two spaces per level. Elements without children take the short form in both
  // layouts.
  EXPECT_EQ(rpXMLWriteText(root, true), Head +
                                            "\r\n<slice version=\"2\" name=\"s\">\r\n"
                                            "  <fields>\r\n"
                                            "    <field name=\"a\"/>\r\n"
                                            "    <field/>\r\n"
                                            "  </fields>\r\n"
                                            "  <empty/>\r\n"
                                            "</slice>\r\n");
}

TEST(rpXMLText, ReadsTheFormsOfOlderFiles) {
  // References that are unknown, malformed or out of range stay in the value as literal text:
  // 1114112 is one past the highest code point, 0x10FFFF, and 0xD800 is a surrogate. Literal tabs
  // and line breaks become blanks, with CR LF giving a single one. Text, CDATA and processing
  // instructions do not count as children. The length 8 of one expected value is 1 byte for A, 2
  // for é, 4 for the emoji and 1 for the zero.
  const struct {
    std::string Body;
    std::string Value;
    int Children;
  } cases[] = {
      {R"(<!-- head --><a v="1"><!-- inner --></a><!-- tail -->)", "1", 0},
      {R"(<a v="&quot;&amp;&lt;&gt;&apos;"/>)", "\"&<>'", 0},
      {R"(<a v="&#65;&#233;&#0065;"/>)",
       "A\xC3\xA9"
       "A",
       0},
      {R"(<a v="&#x41;&#xe9;&#x1F600;&#0;"/>)", std::string("A\xC3\xA9\xF0\x9F\x98\x80\0", 8), 0},
      {R"(<a v="&foo; & &#; &#xZ; &#X41; &#1114112; &#xD800; &amp"/>)",
       "&foo; & &#; &#xZ; &#X41; &#1114112; &#xD800; &amp", 0},
      {"<a v=\"a\tb\nc\r\nd\"/>", "a b c d", 0},
      {R"(<a v='"x"' />)", "\"x\"", 0},
      {R"(<!DOCTYPE a><a v="1">text<![CDATA[x]]><?pi x?><b/>more</a>)", "1", 1},
      {"\r\n<a\r\n v = \"1\" >\r\n  <b/>\r\n  <c></c>\r\n</a>\r\n", "1", 2},
  };
  for (const auto& c : cases) {
    const auto root = rpXMLReadText(Utf8Head + c.Body);
    EXPECT_EQ(root->Name(), "a");
    EXPECT_EQ(root->GetProp("v"), c.Value) << c.Body;
    EXPECT_EQ(root->Count(), c.Children) << c.Body;
  }
}

TEST(rpXMLText, DecodesUtf8OrLegacyTextByTheHeader) {
  // Fixes the code page for text that is not UTF-8. In windows-1252 the byte 0xE9 is é and 0x80 is
  // the euro sign, which the first case relies on.
  rtl::SetLegacyCodePage("windows-1252");
  // Without a header, or with one that gives just the version, the bytes are read in the legacy
  // code page. An encoding of utf-8 in either case, or a standalone attribute, selects UTF-8.
  // After a byte order mark, valid UTF-8 is taken as such and other bytes fall back to the legacy
  // page. Where UTF-8 is declared, a stray byte becomes U+FFFD instead.
  const struct {
    std::string Text;
    std::string Value;
  } cases[] = {
      {"<a v=\"\xE9\x80\"/>", "\xC3\xA9\xE2\x82\xAC"},
      {"<?xml version=\"1.0\"?><a v=\"\xE9\"/>", "\xC3\xA9"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a v=\"\xE9\"/>", "\xC3\xA9"},
      {"<?xml version=\"1.0\" standalone=\"no\"?><a v=\"\xC3\xA9\"/>", "\xC3\xA9"},
      {"<?xml version='1.0' standalone='yes'?><a v=\"\xC3\xA9\"/>", "\xC3\xA9"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"\xC3\xA9\"/>", "\xC3\xA9"},
      {"\xEF\xBB\xBF<a v=\"\xC3\xA9\"/>", "\xC3\xA9"},
      {"\xEF\xBB\xBF<a v=\"\xE9\"/>", "\xC3\xA9"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"x\xE9y\"/>", "x\xEF\xBF\xBDy"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueRead(c.Text), c.Value) << c.Text;
  // Element names are decoded in the same way as values.
  EXPECT_EQ(rpXMLReadText("<\xE9l/>")->Name(), "\xC3\xA9l");
}

TEST(rpXMLText, MalformedTextRaises) {
  // The last two cases pass their lengths so that the zero byte is part of the text. A raw zero is
  // an error, whereas the reference "&#0;" is accepted.
  const std::string cases[] = {
      "",
      "   ",
      "<a>",
      "<a",
      "<a v=\"1/>",
      "<a v=1/>",
      "<a></b>",
      "<a><b></a></b>",
      "<a/><b/>",
      "just text",
      "<!-- only a comment -->",
      "<?xml version=\"1.0\"?>",
      "<1a/>",
      std::string("<a/>\0", 5),
      std::string("<a v=\"\0\"/>", 10),
  };
  for (const std::string& text : cases) EXPECT_THROW(rpXMLReadText(text), EXMLError) << text;
  // EXPECT_THROW does not give access to the exception, so the message is checked by hand: it has
  // to mention an offset.
  try {
    rpXMLReadText(Utf8Head + "<a><b></a>");
    FAIL();
  } catch (const EXMLError& e) {
    EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
  }
}

TEST(rpXMLText, EveryTruncationRaises) {
  TrpXMLItem root("a");
  root.SetProp("v", "&x");
  root.Add("b").Add("c").SetProp("w", "1");
  const std::string text = rpXMLWriteText(root, true);
  // One past the closing tag of the root. The line break after it is left out of the range,
  // because a text cut there is already complete and would be read without an error.
  const size_t end = text.rfind("</a>") + 4;
  for (size_t length = 0; length < end; ++length)
    EXPECT_THROW(rpXMLReadText(text.substr(0, length)), EXMLError) << length;
}

TEST(rpXMLText, InvalidNamesAreRefusedWhenWritten) {
  // The constructor and SetProp accept these names; it is the writer that refuses them.
  for (const std::string name : {"", "1a", "-a", ".a", "a b", "a<", "a\"", "a/", "a=b", "a&"}) {
    TrpXMLItem element(name);
    EXPECT_THROW(rpXMLWriteText(element, false), EXMLError) << name;
    TrpXMLItem attributes("a");
    // The bad attribute sits on a child, so the check has to reach below the root.
    attributes.Add("b").SetProp(name, "1");
    EXPECT_THROW(rpXMLWriteText(attributes, false), EXMLError) << name;
  }
  TrpXMLItem valid("_a:b-c.1\xC3\xA9");
  valid.SetProp("x.y-z_1", "");
  EXPECT_EQ(rpXMLReadText(rpXMLWriteText(valid, false))->Name(), valid.Name());
}

TEST(rpXMLText, ArbitraryDepthNeedsNoRecursion) {
  // Deep enough that one stack frame per level would be likely to exhaust the stack. Reading,
  // writing and releasing the tree all meet this depth.
  constexpr int Depth = 200000;
  std::string body;
  for (int i = 0; i < Depth; ++i) body += "<a>";
  for (int i = 0; i < Depth; ++i) body += "</a>";
  const auto root = rpXMLReadText(body);
  const TrpXMLItem* item = root.get();
  int depth = 1;
  while (item->Count() == 1) {
    item = &item->Items(0);
    ++depth;
  }
  EXPECT_EQ(depth, Depth);
  // The parent link of the innermost element leads back to an element that holds it as its first
  // child.
  EXPECT_EQ(&item->Parent()->Items(0), item);
  const std::string written = rpXMLWriteText(*root, false);
  EXPECT_EQ(written.size(), Head.size() + body.size() - 3);  // the innermost "<a></a>" becomes "<a/>"
}

// Names match ignoring case: of two attributes that match, the later value stays at the earlier place,
// with few attributes as with many.
TEST(rpXMLText, MatchingAttributesKeepOnePlace) {
  // With 3 attributes the text is n0, n1, n2, N0, N2: three remain, n0 holds "first" and n2 holds
  // "last", while n1 keeps "1". The run with 40 repeats this on a longer list.
  for (const int count : {3, 40}) {
    std::string body = "<a";
    for (int i = 0; i < count; ++i) body += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    body += " N0=\"first\" N" + std::to_string(count - 1) + "=\"last\"/>";
    const auto root = rpXMLReadText(body);
    ASSERT_EQ(root->Props().size(), static_cast<size_t>(count));
    EXPECT_EQ(root->Props()[0].Name, "n0");
    EXPECT_EQ(root->Props()[0].Value, "first");
    EXPECT_EQ(root->Props()[1].Value, "1");
    EXPECT_EQ(root->Props()[count - 1].Value, "last");
  }
}

}  // namespace
