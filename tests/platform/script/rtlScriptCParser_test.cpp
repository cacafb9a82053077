/*
 * Runs programs in the two C-like script languages, C++Script and JScript, through the same engine
 * and compares the final R or the error text with a table. The language is a column of the row, so
 * one fixture serves both. They differ in how the main program is written: C++Script has
 * declarations and one block in braces, while JScript runs the loose statements between its
 * functions in order. The last tests repeat the step budget and the call into a Pascal parent for
 * both languages.
 */
#include "platform/script/rtlScriptCParser.h"

#include <gtest/gtest.h>

#include "platform/script/rtlScript.h"
#include "tests/platform/script/support/rtlScriptRun.h"

namespace rtl {
namespace {

std::string RunR(const char* ALanguage, const std::string& ASource) {
  return RunScriptR(ASource, ALanguage);
}

// Language is the name handed to the engine and Name becomes part of the test name, so Name may
// hold only letters, digits and underscores and must be unique within its table.
struct TCase {
  const char* Name;
  const char* Language;
  const char* Source;
  const char* Expected;
};

// In "cpp_precedence" the shift comes last: 2 + 12 - 2 = 12, then << 1 gives 24. In "cpp_bitwise"
// the parts are 8, 2, 0 and 16, together 26. In "cpp_typed_locals" the int takes 3.7 as 4, and
// with the text "2" turned back into a number this makes 6. In "cpp_loops" the odd numbers add up
// to 25, doubling stops at 100, and j ends at 4, hence 104. "cpp_logic" must not evaluate 1 / 0,
// since 2 == 2 already decides the "or".
const TCase kPrograms[] = {
    {"cpp_precedence", "C++Script", "Variant R; { R = 2 + 3 * 4 - 10 % 4 << 1; }", "24"},
    {"cpp_real_division", "C++Script", "Variant R; { R = 7 / 2; }", "3.5"},
    {"cpp_logic", "C++Script", "Variant R; { R = !(1 > 2) && (2 == 2 || 1 / 0 == 1); }", "True"},
    {"cpp_ternary", "C++Script", "Variant R; { R = 1 != 1 ? 'a' : \"b\\tc\"; }", "b\tc"},
    {"cpp_bitwise", "C++Script", "Variant R; { R = (12 & 10) | (1 ^ 3) | ~-1 | 0x10; }", "26"},
    {"cpp_typed_locals", "C++Script",
     "int F(int a, double b) { int i = b; string s = a; return i + StrToInt(s); }\n"
     "Variant R; { R = F(2, 3.7); }", "6"},
    {"cpp_reference_param", "C++Script",
     "void Twice(Variant &x) { x = x * 2; }\nVariant R = 3; { Twice(R); Twice(R); }", "12"},
    {"cpp_value_param_is_a_copy", "C++Script",
     "void P(Variant x) { x = 0; }\nVariant R = 3; { P(R); }", "3"},
    {"cpp_loops", "C++Script",
     "int R; { for (int i = 1; i <= 10; i++) { if (i % 2 == 0) continue; R += i; }\n"
     "int j = 0; while (true) { j++; if (j > 3) break; } do R = R * 2; while (R < 100)\n"
     "R = R + j; }", "104"},
    {"cpp_block_scope", "C++Script",
     "Variant R; { R = ''; for (int i = 0; i < 2; i++) R += 'a'; for (int i = 0; i < 2; i++) "
     "R += 'b'; }", "aabb"},
    {"cpp_recursion", "C++Script",
     "int Fact(int n) { if (n <= 1) return 1; else return n * Fact(n - 1); }\n"
     "Variant R; { R = Fact(10); }", "3628800"},
    {"cpp_try", "C++Script",
     "Variant R; { try { R = 1 % 0; } catch (e) { R = 'caught'; } "
     "finally { R += '!'; } }", "caught!"},
    {"cpp_without_semicolons", "C++Script", "Variant R\n{\nR = 1\nR = R + 1\n}", "2"},
    {"cpp_comments_and_arrays", "C++Script",
     "Variant R; /* block */ { Variant a = [10, 20]; // line\n a[1] = 5; R = a[0] + a[1]; }",
     "15"},
    {"js_functions", "JScript",
     "function Add(a, b) { return a + b; }\nvar R = Add(2, 3) * 2;", "10"},
    {"js_params_by_reference", "JScript",
     "function Set(r) { r = 'set'; }\nvar R; Set(R); var x = Set(5);", "set"},
    {"js_main_between_functions", "JScript",
     "var R = 1;\nfunction F() { R = R * 10; }\nF(); R = R + 1; function G() { R = 0; }", "11"},
    {"js_var_twice_in_a_function", "JScript",
     "function F() { var a = 1; var a = a + 1; return a; } var R = F();", "2"},
    {"js_strict_equality_and_texts", "JScript",
     "var R = 'it\\'s' + \"\\x41\\u00e9\"; if ('a' + 'b' === 'ab' && 1 !== 2) R = R + '!';",
     "it's\x41\u00e9!"},
    {"js_loops", "JScript",
     "var R = 0; for (var i = 0; i < 5; i += 1) R -= -i; var k = 3; while (k) { k--; R++; }",
     "13"},
    {"js_null", "JScript", "var R = null + 1;", "Null"},
    {"js_runtime_error_position", "JScript", "var R;\nR = 1 % 0;",
     "error: Line 2, column 3: Division by zero"},
};

class CLikeProgram : public testing::TestWithParam<TCase> {};

// Both the value of R and a run-time error arrive as text, so one comparison covers a row that
// ends in an error as well.
TEST_P(CLikeProgram, GivesItsResult) {
  EXPECT_EQ(RunR(GetParam().Language, GetParam().Source), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CLikeProgram, testing::ValuesIn(kPrograms),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A statement may end at a line break without a semicolon, as "cpp_without_semicolons" shows, but
// two statements on one line may not: the second A at column 16 is the error. A bad escape is
// reported at its backslash, at column 11, and an unterminated comment where it opens.
const TCase kErrors[] = {
    {"undeclared", "C++Script", "{\n  X = 1;\n}", "Line 2, column 3: Undeclared identifier: 'X'"},
    {"missing_semicolon", "C++Script", "int A; { A = 1 A = 2; }",
     "Line 1, column 16: ';' expected but 'A' found"},
    {"unclosed_block", "C++Script", "{\n  int a;", "Line 2, column 9: '}' expected but end of text found"},
    {"main_twice", "C++Script", "{ }\n{ }", "Line 2, column 1: The main block is already defined"},
    {"statement_at_top", "C++Script", "x = 1;", "Line 1, column 1: Declaration expected but 'x' found"},
    {"return_value_in_void", "C++Script", "void P() { return 1; }",
     "Line 1, column 12: Return with a value outside a function"},
    {"reference_needs_variable", "C++Script", "void P(Variant &x) { }\n{ P(1); }",
     "Line 2, column 5: Variable required"},
    {"bad_escape", "JScript", "var s = 'a\\q';", "Line 1, column 11: Invalid escape sequence"},
    {"unterminated_comment", "JScript", "var a;\n/* open", "Line 2, column 1: Unterminated comment"},
    {"break_outside_loop", "JScript", "break;", "Line 1, column 1: 'break' outside a loop"},
    {"nested_function", "JScript", "function F() {\n function G() { } }",
     "Line 2, column 2: Nested procedures are not available"},
    {"keyword_as_value", "JScript", "var a = if;", "Line 1, column 9: Expression expected but 'if' found"},
    {"illegal_character", "JScript", "var a = 1 # 2;", "Line 1, column 11: Illegal character '#'"},
};

class CLikeError : public testing::TestWithParam<TCase> {};

TEST_P(CLikeError, IsReportedWithItsPosition) {
  TScript s;
  s.SetLanguage(GetParam().Language);
  s.SetText(GetParam().Source);
  EXPECT_FALSE(s.Compile());
  // A failed compilation must also leave the script marked as not compiled, so that a caller who
  // ignores the return value can still find out.
  EXPECT_FALSE(s.Compiled());
  EXPECT_EQ(s.ErrorMsg(), GetParam().Expected);
  // The line is available as a number too; lines count from 1, so 0 would mean that no position
  // was set.
  EXPECT_GT(s.ErrorLine(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CLikeError, testing::ValuesIn(kErrors),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The two endless loops are written differently, while (true) and for (;;), so the budget must be
// charged for a loop with an empty body and also for one without a condition.
TEST(rtlScriptCParser, EndlessLoopsUseUpTheStepBudget) {
  for (const char* l : {"C++Script", "JScript"}) {
    TScript s;
    s.SetLanguage(l);
    s.SetStepLimit(1000);
    // The parameter must reach the caller's variable. JScript passes by reference without a mark,
    // while C++Script needs the & in the declaration.
    s.SetText(std::string(l) == "JScript" ? "function F(Result) { while (true) { } }"
                                          : "void F(Variant &Result) { for (;;) { } }");
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
    Variant LArgs[1];
    EXPECT_THROW(s.Call(s.FindProc("F"), LArgs), EScriptStepLimit) << l;
  }
}

// One compiled Pascal parent serves a child of each language in turn, so a child must be able to
// go away without harming the parent.
TEST(rtlScriptCParser, CallsProceduresOfAPascalParent) {
  TScript LCommon;
  LCommon.SetText("function Twice(X: Variant): Variant; begin Result := X * 2 end; begin end.");
  ASSERT_TRUE(LCommon.Compile()) << LCommon.ErrorMsg();
  for (const char* l : {"C++Script", "JScript"}) {
    TScript s(&LCommon);
    s.SetLanguage(l);
    s.SetText(std::string(l) == "JScript" ? "function F(Result) { Result = Twice(21); }"
                                          : "void F(Variant &Result) { Result = Twice(21); }");
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
    Variant LArgs[1];
    s.Call(s.FindProc("F"), LArgs);
    // The 42 comes back through the by-reference parameter; the language name is added to the
    // message because both passes share this line.
    EXPECT_EQ(LArgs[0].AsInteger(), 42) << l;
  }
}

}  // namespace
}  // namespace rtl
