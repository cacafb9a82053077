/*
 * Checks that lists of strings and comma-delimited, double-quoted text convert into each other.
 * The first test runs each pair in both directions, so what DelimitedText writes must split back
 * to the same list; the second feeds only the splitter, mostly with looser text.
 */
#include "platform/base/rtlDelimitedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

TEST(rtlDelimitedText, WritesAndReadsBack) {
  // An empty list gives empty text, but a list of one empty string gives a quoted pair, which
  // keeps the two apart on reading.
  const struct {
    TLines Lines;
    std::string Text;
  } CCases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "", "b", ""}, "a,,b,"},
      {{"plain", "two words", "tab\there", "say \"hi\"", "a,b"},
       "plain,\"two words\",\"tab\there\",\"say \"\"hi\"\"\",\"a,b\""},
      {{"\t\tQ", "x\t", "\xc3\xa9t\xc3\xa9"}, "\"\t\tQ\",\"x\t\",\xc3\xa9t\xc3\xa9"},
      {{std::string("nul\0in", 6)}, std::string("\"nul\0in\"", 8)},
  };
  for (const auto& C : CCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(rtl::DelimitedText(C.Lines), C.Text);
    EXPECT_EQ(rtl::SplitDelimitedText(C.Text), C.Lines);
  }
}

TEST(rtlDelimitedText, ReadsWhatOthersWrite) {
  const struct {
    const char* Text;
    TLines Lines;
  } CCases[] = {
      {"a b", {"a", "b"}},           // unquoted blanks part items
      {"  a , b  ", {"a", "b"}},
      {"\"a\"b,c", {"a", "b", "c"}},
      {"\"open", {"open"}},          // an unclosed quote takes the rest
      {",,", {"", "", ""}},
  };
  for (const auto& C : CCases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(rtl::SplitDelimitedText(C.Text), C.Lines);
  }
}

}  // namespace
