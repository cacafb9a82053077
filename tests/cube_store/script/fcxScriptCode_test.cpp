/*
 * Exercises the editing of script text in four languages: templates for words and parameters, then
 * adding, finding, replacing and removing procedures around a main block. Line indexes start at 0,
 * and -1 means not found. The editing tests compare whole line lists, while later tests hand the
 * generated text to rtl::TScript to show that it compiles and that Result comes back in the first
 * parameter. The block extractor is checked on its own, on plain strings.
 */
#include "cube_store/script/fcxScriptCode.h"

#include <gtest/gtest.h>

#include "platform/base/rtlExceptions.h"
#include "platform/script/rtlScript.h"

namespace {

using TLines = std::vector<std::string>;

void Fill(TfcxScriptStringList& AList, const TLines& ALines) {
  AList.Clear();
  for (const std::string& s : ALines) AList.Add(s);
}

TEST(fcxScriptCode, WordsAndParamsOfTheTemplates) {
  EXPECT_EQ(fcxCodeWord("PascalScript", "proc"), "procedure");
  // Words are matched without regard to case. An unknown language, an unknown word, or a word the
  // language has no use for, such as begin in BasicScript, gives an empty string and no error.
  EXPECT_EQ(fcxCodeWord("PascalScript", "END"), "end;");
  EXPECT_EQ(fcxCodeWord("PascalScript", "lastend"), "end.");
  EXPECT_EQ(fcxCodeWord("C++Script", "assign"), "=");
  EXPECT_EQ(fcxCodeWord("BasicScript", "begin"), "");
  EXPECT_EQ(fcxCodeWord("Cobol", "proc"), "");
  EXPECT_EQ(fcxCodeWord("PascalScript", "nosuch"), "");
  EXPECT_EQ(fcxCodeParams("TfcxGetValue", "PascalScript"), "(var Result: Variant);");
  EXPECT_EQ(fcxCodeParams("TfcxGetValue2", "JScript"), "(Result, Final)");
  EXPECT_EQ(fcxCodeParams("TfcxNoEvent", "JScript"), "");
}

TEST(fcxScriptCode, NewScriptPerLanguage) {
  TfcxScriptStringList l;
  // The old line must vanish, as a new script replaces the list's contents. BasicScript has no
  // words around its main block, so its new script has no lines at all.
  Fill(l, {"old"});
  fcxCodeNewScript(l, "PascalScript");
  EXPECT_EQ(l.Lines(), (TLines{"begin", "", "end."}));
  fcxCodeNewScript(l, "C++Script");
  EXPECT_EQ(l.Lines(), (TLines{"{", "", "}"}));
  fcxCodeNewScript(l, "BasicScript");
  EXPECT_TRUE(l.Lines().empty());
}

TEST(fcxScriptCode, AddValueProcIntoEmptyPascalWritesTheSkeletonFirst) {
  TfcxScriptStringList l;
  // The result is the index of the new procedure's closing line: header 0, begin 1, body 2, "end;"
  // 3. The empty main block is written too, since procedures need one to stand before.
  EXPECT_EQ(fcxCodeAddValueProc(l, "PascalScript", "fcxExpression_0",
                                "Measures.ItemByName['Sales'].CurrentValue * 2"),
            3);
  EXPECT_EQ(l.Lines(), (TLines{"procedure fcxExpression_0(var Result: Variant);", "begin",
                               "Result:=Measures.ItemByName['Sales'].CurrentValue * 2", "end;",
                               "", "begin", "", "end."}));
  EXPECT_EQ(fcxCodeFindProc(l, "PascalScript", "FCXEXPRESSION_0", "TfcxGetValue"), 0);
  // The event type takes part in the match: the name is right, but TfcxGetValue2 has a second
  // parameter, so this header does not fit.
  EXPECT_EQ(fcxCodeFindProc(l, "PascalScript", "fcxExpression_0", "TfcxGetValue2"), -1);
  EXPECT_EQ(fcxCodeFindProcEnd(l, "PascalScript", "fcxExpression_0", "TfcxGetValue"), 3);
}

TEST(fcxScriptCode, FindRemoveReplaceRoundTrip) {
  TfcxScriptStringList l;
  Fill(l, {"var Total: Integer;", "", "begin", "  Total := 0;", "end."});
  EXPECT_EQ(fcxCodeMainBlockLine(l, "PascalScript"), 2);
  // Local declarations go between the header and begin. B, inserted next, lands after A and
  // directly before the main block, and a blank line follows each procedure.
  fcxCodeInsertProc(l, "PascalScript", "TfcxGetValue2", {"  if Final then", "  begin",
                    "    Result := 1;", "  end;", "  Result := 2"}, {"var X: Integer;"}, "A");
  fcxCodeInsertEmptyProc(l, "PascalScript", "TfcxGetValue", "B");
  const TLines LBoth{"var Total: Integer;", "",
                     "procedure A(var Result: Variant; const Final: Boolean);", "var X: Integer;",
                     "begin", "  if Final then", "  begin", "    Result := 1;", "  end;",
                     "  Result := 2", "end;", "", "procedure B(var Result: Variant);", "begin",
                     "", "end;", "", "begin", "  Total := 0;", "end."};
  EXPECT_EQ(l.Lines(), LBoth);
  TLines LNames;
  // A is left out because its parameters are those of TfcxGetValue2.
  fcxCodeListProcs(l, "PascalScript", "TfcxGetValue", LNames);
  EXPECT_EQ(LNames, TLines{"B"});
  // The nested "end;" inside A is not A's end.
  EXPECT_EQ(fcxCodeFindProcEnd(l, "PascalScript", "A", "TfcxGetValue2"), 10);
  // The blank line after the procedure goes with it. Otherwise the final comparison with the
  // starting lines would find leftovers.
  fcxCodeRemoveProc(l, "PascalScript", "TfcxGetValue2", "A");
  EXPECT_EQ(l.Lines(), (TLines{"var Total: Integer;", "", "procedure B(var Result: Variant);",
                               "begin", "", "end;", "", "begin", "  Total := 0;", "end."}));
  // The body is swapped in place, and the result is again the closing line's index: the header is
  // at 2, so "end;" is at 5.
  EXPECT_EQ(fcxCodeReplaceProc(l, "PascalScript", "TfcxGetValue", {"Result:=5"}, {}, "B"), 5);
  EXPECT_EQ(l.Lines(), (TLines{"var Total: Integer;", "", "procedure B(var Result: Variant);",
                               "begin", "Result:=5", "end;", "", "begin", "  Total := 0;",
                               "end."}));
  fcxCodeRemoveProc(l, "PascalScript", "TfcxGetValue", "B");
  // Removing a name that is not found is no error and changes nothing.
  fcxCodeRemoveProc(l, "PascalScript", "TfcxGetValue", "NotThere");
  EXPECT_EQ(l.Lines(), (TLines{"var Total: Integer;", "", "begin", "  Total := 0;", "end."}));
}

TEST(fcxScriptCode, RemovingTheLastProcKeepsUserCodeOfTheMainBlock) {
  // The main block has lines that start with "end": only A's own block is removed.
  TfcxScriptStringList l;
  Fill(l, {"procedure A(var Result: Variant);", "begin", "Result:=1",
                                 "end;", "", "begin", "  if X then", "  begin", "    Y;",
                                 "  end", "  else", "    Z;", "end."});
  // The main begin is at 5. The nested begin at 7 and its "end" at 9 have to cancel out, although
  // that "end" has no semicolon.
  EXPECT_EQ(fcxCodeMainBlockLine(l, "PascalScript"), 5);
  fcxCodeRemoveProc(l, "PascalScript", "TfcxGetValue", "A");
  EXPECT_EQ(l.Lines(), (TLines{"begin", "  if X then", "  begin", "    Y;", "  end", "  else",
                               "    Z;", "end."}));
}

TEST(fcxScriptCode, CommentsAndTextsDoNotCountAsBlocks) {
  TfcxScriptStringList l;
  Fill(l, {"{ begin }", "const S = 'begin';", "// end.", "begin", "end."});
  // Index 3 is the first begin that counts; the lines above hold their words in a brace comment, a
  // quoted text and a line comment.
  EXPECT_EQ(fcxCodeMainBlockLine(l, "PascalScript"), 3);
}

TEST(fcxScriptCode, MissingMainBlockRaisesAndLeavesTheLines) {
  TfcxScriptStringList l;
  Fill(l, {"procedure A(var Result: Variant);", "begin"});
  EXPECT_EQ(fcxCodeMainBlockLine(l, "PascalScript"), -1);
  try {
    fcxCodeAddValueProc(l, "PascalScript", "B", "1");
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Could not locate the main proc");
  }
  // Still two lines, so the main block is looked for before anything is inserted, and a failed
  // call leaves the script as it was.
  EXPECT_EQ(l.Count(), 2);
  EXPECT_THROW(fcxCodeAddValueProc(l, "Cobol", "B", "1"), rtl::Exception);
}

TEST(fcxScriptCode, BasicAndJScriptProcsGoAfterTheLastProc) {
  TfcxScriptStringList b;
  fcxCodeAddValueProc(b, "BasicScript", "A", "1");
  fcxCodeAddValueProc(b, "BasicScript", "B", "2");
  // Plain statements serve as the main part here, with no words to mark its start, so this line
  // has to stay behind the procedures.
  b.Add("Main = 1");
  EXPECT_EQ(b.Lines(), (TLines{"sub A(Result)", "Result=1", "end sub", "", "sub B(Result)",
                               "Result=2", "end sub", "", "Main = 1"}));
  fcxCodeRemoveProc(b, "BasicScript", "TfcxGetValue", "A");
  EXPECT_EQ(b.Lines(), (TLines{"sub B(Result)", "Result=2", "end sub", "", "Main = 1"}));

  TfcxScriptStringList j;
  Fill(j, {"function A(Result)", "{", "  if (x) { y(); }", "}", "",
                                 "main();"});
  // Without an opening mark, the main block starts at the first statement after the last function,
  // here "main();" at 5. In the C++Script case below it is the free-standing brace.
  EXPECT_EQ(fcxCodeMainBlockLine(j, "JScript"), 5);
  EXPECT_EQ(fcxCodeFindProcEnd(j, "JScript", "A", "TfcxGetValue"), 3);
  TfcxScriptStringList c;
  Fill(c, {"void A(Variant &Result)", "{", "  { Result = 1; }", "}", "",
                                 "{", "}"});
  EXPECT_EQ(fcxCodeMainBlockLine(c, "C++Script"), 5);
  EXPECT_EQ(fcxCodeFindProcEnd(c, "C++Script", "A", "TfcxGetValue"), 3);
}

const char* const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};

// Compiles ALines in ALanguage into AEngine; the test fails on a compile error.
void CompileLines(rtl::TScript& AEngine, const std::string& ALanguage,
                  const TfcxScriptStringList& ALines) {
  AEngine.SetLanguage(ALanguage);
  AEngine.SetLines(ALines.Lines());
  ASSERT_TRUE(AEngine.Compile()) << ALanguage << ": " << AEngine.ErrorMsg() << "\n"
                                 << ALines.Text();
}

TEST(fcxScriptCode, TemplatesCompileAndReturnResultInEveryLanguage) {
  for (std::string l : kLanguages) {
    TfcxScriptStringList LLines;
    fcxCodeAddValueProc(LLines, l, "fcxExpression_0", "7 / 2");
    fcxCodeInsertProc(LLines, l, "TfcxGetValue2", {"Result" + fcxCodeWord(l, "assign") + "Final"},
                      {}, "fcxDetail_0");
    fcxCodeInsertEmptyProc(LLines, l, "TfcxGetValue", "fcxEmpty_0");
    rtl::TScript e;
    CompileLines(e, l, LLines);
    // The array carries arguments in and results out: element 0 is Result, passed by reference.
    rtl::Variant LValue[1];
    e.Call(e.FindProc("fcxExpression_0"), LValue);
    // 3.5 and not 3: the expression must divide as floating point in each of the languages.
    EXPECT_EQ(LValue[0].AsDouble(), 3.5) << l;
    rtl::Variant LDetail[2] = {rtl::Variant(), rtl::Variant(true)};
    e.Call(e.FindProc("fcxDetail_0"), LDetail);
    EXPECT_TRUE(LDetail[0].AsBoolean()) << l;
    // An empty body must leave the caller's 5 in Result.
    rtl::Variant LEmpty[1] = {rtl::Variant(5)};
    e.Call(e.FindProc("fcxEmpty_0"), LEmpty);
    EXPECT_EQ(LEmpty[0].AsInteger(), 5) << l;
    fcxCodeRemoveProc(LLines, l, "TfcxGetValue", "fcxExpression_0");
    // Compiling again with the same engine shows that the remaining text is still valid and that
    // the removed procedure does not linger from the first compile.
    CompileLines(e, l, LLines);
    EXPECT_EQ(e.FindProc("fcxExpression_0"), nullptr) << l;
  }
}

TEST(fcxScriptCode, QuotedTextsCompileBackToThemselves) {
  // Each language has its own escapes: Pascal doubles the apostrophe and appends the line feed as
  // #10, Basic doubles the quote and joins the tab with Chr(9), JScript uses backslashes and \x0a.
  EXPECT_EQ(fcxCodeQuote("PascalScript", "it's\n"), "'it''s'#10");
  EXPECT_EQ(fcxCodeQuote("BasicScript", "say \"hi\"\t"), "\"say \"\"hi\"\"\" & Chr(9)");
  EXPECT_EQ(fcxCodeQuote("JScript", "a\\\"b\n"), "\"a\\\\\\\"b\\x0a\"");
  EXPECT_EQ(fcxCodeQuote("BasicScript", ""), "\"\"");
  EXPECT_EQ(fcxCodeIndex("BasicScript", "M.ItemByName", "\"a\""), "M.ItemByName(\"a\")");
  EXPECT_EQ(fcxCodeIndex("C++Script", "M.ItemByName", "\"a\""), "M.ItemByName[\"a\"]");
  // Chosen for what can break a literal: both kinds of quote, a backslash, line breaks, a leading
  // tab, an empty text and a UTF-8 letter of two bytes.
  const char* const kTexts[] = {"it's", "say \"hi\"", "a\\b", "two\nlines\r\n", "", "[x] ' y",
                                "\tfirst", "caf\xc3\xa9"};
  for (std::string l : kLanguages) {
    for (const char* t : kTexts) {
      TfcxScriptStringList LLines;
      fcxCodeAddValueProc(LLines, l, "F", fcxCodeQuote(l, t));
      rtl::TScript e;
      CompileLines(e, l, LLines);
      rtl::Variant LResult[1];
      e.Call(e.FindProc("F"), LResult);
      EXPECT_EQ(LResult[0].AsString(), t) << l << ": " << fcxCodeQuote(l, t);
    }
  }
}

// Start is the index of the opening mark's first character and End that of the closing mark's last
// one, so "begin x end" gives 0 and 10. Both expected values are ignored when Found is false.
struct TBlockCase {
  const char* Text;
  const char* Open;
  const char* Close;
  size_t From;
  bool Found;
  size_t Start, End;
  const char* Inner;
};

TEST(fcxScriptCode, ExtractBlock) {
  // Marks inside quotes are skipped: in the first case the bracket at 2 is passed over and the
  // block runs from 7 to 9. Nested pairs are counted, so in the second case the bracket at 7 does
  // not close the block that opened at 2.
  const TBlockCase kCases[] = {
      {"'a[' + [b]", "[", "]", 0, true, 7, 9, "b"},
      {"x [a [b] c] [d]", "[", "]", 0, true, 2, 10, "a [b] c"},
      {"x [a] [d]", "[", "]", 5, true, 6, 8, "d"},
      {"\"]\" [q\"]\"]", "[", "]", 0, true, 4, 9, "q\"]\""},
      {"begin x end", "begin", "end", 0, true, 0, 10, " x "},
      {"[open", "[", "]", 0, false, 0, 0, ""},
      {"none", "[", "]", 2, false, 2, 2, ""},
  };
  for (const TBlockCase& c : kCases) {
    // The 99 and "stale" are there to be overwritten: a failed search must set the end to the
    // starting offset and clear the inner text.
    size_t LStart = c.From, LEnd = 99;
    std::string LInner = "stale";
    EXPECT_EQ(fcxCodeExtractBlock(c.Text, c.Open, c.Close, LStart, LEnd, LInner), c.Found)
        << c.Text;
    EXPECT_EQ(LStart, c.Found ? c.Start : c.From) << c.Text;
    EXPECT_EQ(LEnd, c.Found ? c.End : c.From) << c.Text;
    EXPECT_EQ(LInner, c.Inner) << c.Text;
  }
}

}  // namespace
