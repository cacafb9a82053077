/*
 * Runs small BasicScript programs through the whole script engine and compares the final value of
 * the variable R, or the error text, with a table. Faulty programs go through TScript directly,
 * where Compile returns false and leaves a message with line and column. Further tests cover the
 * empty script, the step budget and calls into a parent script written in Pascal.
 */
#include "platform/script/rtlScriptBasicParser.h"

#include <gtest/gtest.h>

#include "platform/script/rtlScript.h"
#include "tests/platform/script/support/rtlScriptRun.h"

namespace rtl {
namespace {

// The programs leave their result in a global R; a run-time failure comes back as a text that
// begins with "error: ", so both outcomes fit one comparison.
std::string RunR(const std::string& ASource) {
  return RunScriptR(ASource, "BasicScript");
}

// Shared by both tables: Expected is the text of R for programs that run and the full compile
// message for the faulty ones.
struct TCase {
  const char* Name;
  const char* Source;
  const char* Expected;
};

// In "precedence" the integer division and mod bind tighter than minus: 2 + 12 - 3 - 3 = 8. In
// "line_if" the statements joined by a colon all belong to the then branch: R goes 0, 1, 2 and is
// then multiplied to 20. In "byval_is_a_copy" parameters are by reference unless ByVal is written,
// so two calls of Twice take R from 3 to 12, Keep leaves it alone, and a literal argument is
// accepted.
const TCase kPrograms[] = {
    {"precedence", "dim R\nR = 2 + 3 * 4 - 10 \\ 3 - 7 mod 4", "8"},
    {"real_division_and_power", "dim R\nR = 7 / 2 + 2 ^ 3", "11.5"},
    {"comparison_and_logic", "dim R\nR = not 1 > 2 and (2 = 2 or 1 <> 1) xor false", "True"},
    {"join_texts", "dim R\nR = \"a\"\"b\" & 1 & Null", "a\"b1"},
    {"comments", "dim R ' the result\nrem a remark\nR = 1 + _\n  2", "3"},
    {"hex_and_typed", "dim R as Integer\nR = &HFF + 0.4", "255"},
    {"block_if", "dim R\nif 1 > 2 then\n  R = \"a\"\nelseif 2 > 1 then\n  R = \"b\"\nelse\n"
                 "  R = \"c\"\nend if", "b"},
    {"line_if", "dim R\nR = 0\nif R = 0 then R = 1 : R = R + 1 else R = 5\nR = R * 10", "20"},
    {"for_next", "dim R, i\nR = 0\nfor i = 1 to 10\n  R = R + i\nnext i", "55"},
    {"for_step_down", "dim R, i\nR = \"\"\nfor i = 3 to 1 step -1 : R = R & i : next", "321"},
    {"while_wend", "dim R\nR = 1\nwhile R < 100\n  R = R * 3\nwend", "243"},
    {"do_loops", "dim R, k\nR = 0\ndo while R < 5 : R = R + 1 : loop\nk = 0\ndo\n  k = k + 1\n"
                 "  if k = 3 then exit do\nloop until k > 10\nR = R * 10 + k", "53"},
    {"select_case", "dim R, i\ni = 7\nselect case i\ncase 1, 2\n  R = \"low\"\ncase 5 to 9\n"
                    "  R = \"mid\"\ncase else\n  R = \"high\"\nend select", "mid"},
    {"function_name_is_result", "function Fact(n)\n  if n <= 1 then\n    Fact = 1\n  else\n"
                                "    Fact = n * Fact(n - 1)\n  end if\nend function\n"
                                "dim R\nR = Fact(10)", "3628800"},
    {"byval_is_a_copy", "sub Twice(x)\n  x = x * 2\nend sub\nsub Keep(ByVal x)\n  x = 0\n"
                        "end sub\ndim R\nR = 3\nTwice(R)\ncall Twice(R)\nKeep(R)\nTwice(4)", "12"},
    {"exit_sub", "dim R\nsub P()\n  R = 1\n  exit sub\n  R = 2\nend sub\nP()", "1"},
    {"main_around_procedures", "dim R\nR = 1\nsub P()\n R = R * 10\nend sub\nP\nR = R + 1", "11"},
    {"runtime_error_position", "dim R\nR = 1 \\ 0", "error: Line 2, column 3: Division by zero"},
};

class BasicProgram : public testing::TestWithParam<TCase> {};

TEST_P(BasicProgram, GivesItsResult) {
  EXPECT_EQ(RunR(GetParam().Source), GetParam().Expected);
}

// GoogleTest allows only letters, digits and underscores in these names and needs them to be
// unique, so the Name fields must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, BasicProgram, testing::ValuesIn(kPrograms),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Lines and columns count from 1. An error at the end of the text points just behind the last
// character: "  dim a" has seven characters, so the column is 8. An unterminated string is
// reported where it opens.
const TCase kErrors[] = {
    {"undeclared", "dim a\n  X = 1", "Line 2, column 3: Undeclared identifier: 'X'"},
    {"two_statements_on_a_line", "dim a\na = 1 a = 2", "Line 2, column 7: End of line expected but 'a' found"},
    {"unclosed_if", "if 1 then\n  dim a", "Line 2, column 8: 'end' expected but end of text found"},
    {"unclosed_sub", "sub P()\n", "Line 2, column 1: 'end' expected but end of text found"},
    {"wrong_end", "sub P()\nend function", "Line 2, column 5: 'sub' expected but 'function' found"},
    {"next_of_another_variable", "dim i, j\nfor i = 1 to 2\nnext j",
     "Line 3, column 6: 'next i' expected"},
    {"exit_for_outside_loop", "exit for", "Line 1, column 1: 'exit for' outside a loop"},
    {"unterminated_string", "dim a\na = \"open", "Line 2, column 5: Unterminated string"},
    {"nested_sub", "sub P()\n  sub Q()\n  end sub\nend sub",
     "Line 2, column 3: Nested procedures are not available"},
    {"unknown_type", "dim a as Thing", "Line 1, column 10: Unknown type: 'Thing'"},
};

class BasicError : public testing::TestWithParam<TCase> {};

TEST_P(BasicError, IsReportedWithItsPosition) {
  TScript s;
  s.SetLanguage("BasicScript");
  s.SetText(GetParam().Source);
  EXPECT_FALSE(s.Compile());
  EXPECT_EQ(s.ErrorMsg(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BasicError, testing::ValuesIn(kErrors),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// SetText is not called at all, so this also covers a script that has had no source assigned.
TEST(rtlScriptBasicParser, AnEmptyScriptHasAnEmptyMainBlock) {
  TScript s;
  s.SetLanguage("BasicScript");
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
  EXPECT_NO_THROW(s.Execute());
}

// The loop sits in a procedure, so Compile and FindProc come first and the budget of 1000 steps is
// spent inside Call.
TEST(rtlScriptBasicParser, AnEndlessLoopUsesUpTheStepBudget) {
  TScript s;
  s.SetLanguage("BasicScript");
  s.SetStepLimit(1000);
  s.SetText("sub F(Result)\n  do\n  loop\nend sub");
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
  Variant LArgs[1];
  EXPECT_THROW(s.Call(s.FindProc("F"), LArgs), EScriptStepLimit);
}

// The parent is declared first so that it outlives the child, which is given its address, and it
// is compiled before the child looks up Twice.
TEST(rtlScriptBasicParser, CallsProceduresOfAPascalParent) {
  TScript LCommon;
  LCommon.SetText("function Twice(X: Variant): Variant; begin Result := X * 2 end; begin end.");
  ASSERT_TRUE(LCommon.Compile()) << LCommon.ErrorMsg();
  TScript s(&LCommon);
  s.SetLanguage("BasicScript");
  s.SetText("sub F(Result)\n  Result = Twice(21)\nend sub");
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
  // A sub returns nothing; F writes 42 into this element through its by-reference parameter.
  Variant LArgs[1];
  s.Call(s.FindProc("F"), LArgs);
  EXPECT_EQ(LArgs[0].AsInteger(), 42);
}

}  // namespace
}  // namespace rtl
