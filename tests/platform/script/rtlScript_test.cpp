/*
 * Tests the script engine in its default Pascal language, from source text to results in host
 * memory. Tables of small programs check values and error messages, and further tests feed it
 * damaged, deeply nested and endless programs, which must end in an error and not in a crash or a
 * hang. The host tests register classes, objects, variables and enums that a script then uses. The
 * last test links a child script to a parent. The usual order is SetText, Compile, then Execute or
 * Call with a handle from FindProc.
 */
#include "platform/script/rtlScript.h"
#include "tests/platform/script/support/rtlScriptRun.h"

#include <gtest/gtest.h>

#include <map>

namespace rtl {
namespace {

// No language is passed, so the programs run in the default one, which is Pascal.
std::string RunR(const std::string& ASource) {
  return RunScriptR(ASource);
}

// Name is free text here and is turned into a valid test name when the table is instantiated.
// Expected is R as text, or the error text for a program that fails while running.
struct TProgramCase {
  const char* Name;
  const char* Source;
  const char* Expected;
};

// "unary binds tight" is -6 plus not 0, which is -1 because not works on the bits of an integer.
// Halves round to the even neighbour, so 2.5 gives 2 in a typed Integer and in Round; "library
// math" then adds 2 - 1 + 3 + 9 + 4 + 1 + 1024 = 1042. In "repeat continue" Continue jumps to the
// until test, so I = 6 ends the loop and R is 1 + 3 + 5 = 9. Typed variables start at zero or as
// empty text, which several programs rely on.
const TProgramCase kPrograms[] = {
    {"precedence", "var R: Variant; begin R := 2 + 3 * 4 - 10 div 3 end.", "11"},
    {"parentheses", "var R: Variant; begin R := (2 + 3) * 4 end.", "20"},
    {"unary binds tight", "var R: Variant; begin R := -2 * 3 + not 0 end.", "-7"},
    {"relational lowest", "var R: Variant; begin R := 1 + 1 = 2 end.", "True"},
    {"real division", "var R: Variant; begin R := 7 / 2 end.", "3.5"},
    {"mod sign of dividend", "var R: Variant; begin R := -7 mod 3 end.", "-1"},
    {"shifts", "var R: Variant; begin R := (1 shl 4) or (256 shr 8) end.", "17"},
    {"text concatenation", "var R: Variant; begin R := 'it''s ' + 'a'#33 end.", "it's a!"},
    {"text beside number", "var R: Variant; begin R := '2' * 3 end.", "6"},
    {"null propagates", "var R: Variant; begin R := Null + 1 end.", "Null"},
    {"empty counts as zero", "var R, X: Variant; begin R := X + 1 end.", "1"},
    {"null equals null", "var R: Variant; begin R := Null = Null end.", "True"},
    {"null below values", "var R: Variant; begin R := Null < 0 end.", "True"},
    {"and with null", "var R: Variant; begin R := Null and True end.", "Null"},
    {"short circuit", "var R: Variant; begin R := False and (1 div 0 = 0) end.", "False"},
    {"bitwise and", "var R: Variant; begin R := 12 and 10 end.", "8"},
    {"typed integer rounds", "var R: Integer; begin R := 2.5 end.", "2"},
    {"typed string", "var R: String; begin R := 42 end.", "42"},
    {"if else", "var R: Variant; begin if 1 > 2 then R := 'a' else R := 'b' end.", "b"},
    {"case", "var R, I: Variant; begin I := 7; case I of 1: R := 'one'; 5..9: R := 'many'; "
             "else R := 'other' end end.", "many"},
    {"case else", "var R: Variant; begin case 'x' of 'a', 'b': R := 1 else R := 2 end end.", "2"},
    {"for to", "var R, I: Integer; begin for I := 1 to 10 do R := R + I end.", "55"},
    {"for downto", "var R: String; I: Integer; begin for I := 3 downto 1 do R := R + IntToStr(I) "
                   "end.", "321"},
    {"while break", "var R: Integer; begin while True do begin R := R + 1; if R = 5 then Break "
                    "end end.", "5"},
    {"repeat continue", "var R, I: Integer; begin repeat I := I + 1; if I mod 2 = 0 then "
                        "Continue; R := R + I until I >= 6 end.", "9"},
    {"function result", "function Sq(X: Integer): Integer; begin Result := X * X end;\n"
                        "var R: Variant; begin R := Sq(7) end.", "49"},
    {"function name as result", "function F: Integer; begin F := 3 end; var R: Variant; begin "
                                "R := F end.", "3"},
    {"recursion", "function Fact(N: Integer): Integer; begin if N <= 1 then Result := 1 else "
                  "Result := N * Fact(N - 1) end; var R: Variant; begin R := Fact(10) end.",
     "3628800"},
    {"forward use", "var R: Variant; procedure A; begin B end; procedure B; begin R := 'b' end; "
                    "begin A end.", "b"},
    {"var parameter", "procedure Twice(var X: Variant); begin X := X * 2 end; var R: Variant; "
                      "begin R := 4; Twice(R); Twice(R) end.", "16"},
    {"value parameter is a copy", "procedure P(X: Variant); begin X := 0 end; var R: Variant; "
                                  "begin R := 4; P(R) end.", "4"},
    {"locals and consts", "const K = 10; function F: Integer; const L = 2; var A: Integer; "
                          "begin A := K * L; Result := A end; var R: Variant; begin R := F end.",
     "20"},
    {"exit with value", "function F(X: Integer): String; begin if X > 0 then Exit('pos'); "
                        "Result := 'neg' end; var R: Variant; begin R := F(1) + F(-1) end.",
     "posneg"},
    {"try except", "var R: Variant; begin try R := 1 div 0 except R := 'caught' end end.",
     "caught"},
    {"try finally", "var R: Variant; procedure P; begin try Exit finally R := 'done' end end; "
                    "begin P end.", "done"},
    {"array literal and index", "var R, A: Variant; begin A := [10, 20, 30]; A[1] := 5; "
                                "R := A[0] + A[1] + Length(A) end.", "18"},
    {"text index", "var R: Variant; begin R := 'abc'[2] end.", "b"},
    {"comments", "var R: Variant; { one } (* two *) // three\nbegin R := 1 { x } + 1 end.", "2"},
    {"case-insensitive names", "VAR r: VARIANT; BEGIN R := 5; r := R + 1 END.", "6"},
    {"hex numbers", "var R: Variant; begin R := $FF + 1 end.", "256"},
    {"library math", "var R: Variant; begin R := Round(2.5) + Trunc(-1.7) + Abs(-3) + Sqr(3) + "
                     "Max(1, 4) + Min(1, 4) + Round(Power(2, 10)) end.", "1042"},
    {"library text", "var R: Variant; begin R := Copy('Hello', 2, 3) + IntToStr(Pos('l', "
                     "'Hello')) + UpperCase('x') + Trim('  y ') + IntToStr(Length('ab')) end.",
     "ell3Xy2"},
    {"library conversions", "var R: Variant; begin R := StrToInt(' 12') + StrToFloat('0.5') "
                            "end.", "12.5"},
    {"library format", "var R: Variant; begin R := Format('%d-%s', [7, 'x']) + FormatFloat("
                       "'0.00', 3.14159) end.", "7-x3.14"},
    {"library dates", "var R: Variant; Y, M, D: Integer; begin DecodeDate(EncodeDate(2024, 2, "
                      "29), Y, M, D); R := IntToStr(Y * 10000 + M * 100 + D) + FormatDateTime("
                      "'yyyy', EncodeDate(1999, 1, 1)) + IntToStr(MonthOf(EncodeDate(2000, 3, "
                      "1))) end.", "202402291999" "3"},
    {"library variants", "var R, X: Variant; begin R := VarIsEmpty(X) and VarIsNull(Null) and "
                         "not VarIsNull(0) end.", "True"},
    {"inc dec", "var R: Integer; begin Inc(R); Inc(R, 10); Dec(R, 2) end.", "9"},
    {"math keeps null", "var R: Variant; begin R := Round(Null) end.", "Null"},
    {"run-time error has a position", "var R: Variant;\nbegin\n  R := 1 div 0\nend.",
     "error: Line 3, column 5: Division by zero"},
    {"conversion error", "var R: Integer; begin R := 'abc' end.",
     "error: Line 1, column 25: Could not convert variant of type (String) into type (Integer)"},
};

class ScriptProgram : public testing::TestWithParam<TProgramCase> {};

TEST_P(ScriptProgram, GivesItsResult) { EXPECT_EQ(RunR(GetParam().Source), GetParam().Expected); }

// Test names may hold only letters, digits and underscores, but the rows use spaces and hyphens.
// The replaced names must still be unique, so two rows must not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Table, ScriptProgram, testing::ValuesIn(kPrograms),
                         [](const auto& AInfo) {
                           std::string n = AInfo.param.Name;
                           // The character is cast to unsigned char because isalnum has undefined
                           // behaviour for negative values, which a plain char can hold.
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// There is no name here; the source itself is printed to identify a failing row.
struct TErrorCase {
  const char* Source;
  const char* Message;
};

// Constants are evaluated while compiling, so 1 div 0 in a const is a compile error, at column 11,
// and not a run-time one. A wrong number of arguments is reported at the procedure's name, while a
// literal given to a var parameter is reported at the argument. In the third row the "end" closes
// the begin, so the final dot is what is expected at column 4.
const TErrorCase kErrors[] = {
    {"begin\n  X := 1\nend.", "Line 2, column 3: Undeclared identifier: 'X'"},
    {"var A: Integer;\nbegin A := 1 A := 2 end.", "Line 2, column 14: ';' expected but 'A' found"},
    {"begin\n  if 1 then\nend", "Line 3, column 4: '.' expected but end of text found"},
    {"var A: Foo; begin end.", "Line 1, column 8: Unknown type: 'Foo'"},
    {"var A, A: Integer; begin end.", "Line 1, column 8: Identifier redeclared: 'A'"},
    {"begin R := 'abc end.", "Line 1, column 12: Unterminated string"},
    {"{ open", "Line 1, column 1: Unterminated comment"},
    {"begin Break end.", "Line 1, column 7: 'break' outside a loop"},
    {"procedure P(var X: Variant); begin end; begin P(1) end.", "Line 1, column 49: Variable "
                                                                 "required"},
    {"procedure P(X: Variant); begin end; begin P(1, 2) end.",
     "Line 1, column 43: Wrong number of arguments for 'P'"},
    {"begin Round(1, 2) end.", "Line 1, column 7: Wrong number of arguments for 'Round'"},
    {"const C = 1 div 0; begin end.", "Line 1, column 11: Division by zero"},
    {"begin 1 + 2 end.", "Line 1, column 7: Statement expected"},
    {"uses Foo; begin end.", "Line 1, column 1: 'uses' is not available in scripts"},
    {"begin ? end.", "Line 1, column 7: Illegal character '?'"},
};

TEST(ScriptCompile, ErrorsComeWithLineAndColumn) {
  for (const TErrorCase& c : kErrors) {
    // A new engine for each row, so that a message or compiled state of an earlier row cannot
    // satisfy the checks.
    TScript s;
    s.SetText(c.Source);
    EXPECT_FALSE(s.Compile()) << c.Source;
    EXPECT_EQ(s.ErrorMsg(), c.Message) << c.Source;
    EXPECT_FALSE(s.Compiled());
  }
}

// SetLanguage accepts the unknown name without an exception; the error appears in Compile, with
// the first position of the text since no token is at fault.
TEST(ScriptCompile, AnUnknownLanguageIsAClearError) {
  TScript s;
  s.SetLanguage("Cobol");
  s.SetText("DISPLAY 'A'.");
  EXPECT_FALSE(s.Compile());
  EXPECT_EQ(s.ErrorMsg(), "Line 1, column 1: The script language 'Cobol' is not available");
}

// Two sources exhaust the compiler in different ways: 5000 nested parentheses, and a chain of 5000
// additions that has no nesting in its text. Both must make Compile return false before the C++
// stack runs out.
TEST(ScriptCompile, DeepNestingIsAnErrorNotACrash) {
  std::string LDeep = "var R: Variant; begin R := " + std::string(5000, '(') + "1" +
                      std::string(5000, ')') + " end.";
  std::string LLong = "var R: Variant; begin R := 1";
  for (int i = 0; i < 5000; ++i) LLong += " + R";
  LLong += " end.";
  for (const std::string& src : {LDeep, LLong}) {
    TScript s;
    s.SetText(src);
    EXPECT_FALSE(s.Compile());
  }
}

// Cuts the program at each length, and changes one byte at each position. The outcome of a damaged
// program is left open; what counts is that it either compiles and runs to an end or is refused
// with a message.
TEST(ScriptCompile, TruncatedAndCorruptedProgramsEndInAnError) {
  const std::string LSource =
      "const K = 'a''b'#13;\nvar R: Variant; I: Integer; { c }\nfunction F(var X: Integer): Integer;\n"
      "begin case X of 1..2: Result := 1 else try Result := X div 0 except end end end;\n"
      "begin I := 2; R := [1, (2 + 3) * 4]; R := F(I) end.";
  EXPECT_EQ(RunR(LSource), "1");
  for (size_t n = 0; n < LSource.size(); ++n) {
    TScript s;
    // A damaged program may still compile and do something unintended, so the budget bounds each
    // run.
    s.SetStepLimit(1000);
    s.SetText(LSource.substr(0, n));
    if (s.Compile()) s.Execute();  // only prefixes that are whole programs compile
    std::string LCorrupt = LSource;
    // XOR with a non-zero constant changes the byte in each case, so the copy differs from the
    // source at exactly one place: a "c" (0x63) turns into "9" (0x39).
    LCorrupt[n] = static_cast<char>(LCorrupt[n] ^ 0x5A);
    // The same engine takes the second text, so this also covers a new source after an earlier
    // success or failure.
    s.SetText(LCorrupt);
    if (s.Compile()) {
      try {
        // A script error while running is an accepted outcome here. Other kinds of exceptions are
        // not caught and fail the test.
        s.Execute();
      } catch (const EScriptError&) {
      }
    } else {
      EXPECT_FALSE(s.ErrorMsg().empty());
    }
  }
}

// Covers the two ways a script can run without end, looping and recursion. They are stopped by
// different limits: the loop by the step budget, the recursion by a stack limit that is reported
// as "Stack overflow".
TEST(ScriptRun, StepBudgetStopsEndlessLoops) {
  TScript s;
  s.SetStepLimit(10'000);
  // The empty except in Spin would swallow an ordinary error and the loop would go on, so the step
  // limit must pass through the script's own handlers.
  s.SetText("procedure Spin; begin while True do try except end end;\n"
            "function Deep(N: Integer): Integer; begin Result := Deep(N + 1) end;\nbegin end.");
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
  EXPECT_THROW(s.Call(s.FindProc("Spin"), {}), EScriptStepLimit);
  // A named variable is needed because Call takes a span of arguments that it can write to, and a
  // temporary could not supply one.
  Variant LArg(int32_t{0});
  try {
    s.Call(s.FindProc("Deep"), std::span<Variant>(&LArg, 1));
    // Reached if the call returns normally; FAIL leaves the whole test function, so the checks
    // below are then not run.
    FAIL();
  } catch (const EScriptError& e) {
    // Text() gives the message without the line and column, so the check does not depend on where
    // the recursion was stopped.
    EXPECT_EQ(e.Text(), "Stack overflow");
  }
  // Deep expressions in a recursion run out of stack budget before the C++ stack runs out.
  std::string LDeep = "function D(N: Integer): Integer; begin Result := D(N + 1)";
  // 350 additions still compile, unlike the 5000 of the nesting test. The recursive call stands at
  // the far left, so at each level all these additions wait for its result, which makes a level
  // costly in stack.
  for (int i = 0; i < 350; ++i) LDeep += " + N";
  LDeep += " end; begin end.";
  TScript d;
  d.SetText(LDeep);
  ASSERT_TRUE(d.Compile()) << d.ErrorMsg();
  try {
    d.Call(d.FindProc("D"), std::span<Variant>(&LArg, 1));
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_EQ(e.Text(), "Stack overflow");
  }
  // The engine stays usable after both.
  EXPECT_THROW(s.Call(s.FindProc("Spin"), {}), EScriptStepLimit);
}

// Follows a procedure handle through its life: found by name, called with arguments that are
// written back, and refused once the source has changed.
TEST(ScriptRun, CallByHandleWritesVarResult) {
  TScript s;
  s.SetText("procedure F(var Result: Variant; const Final: Boolean);\nbegin\n"
            "  if Final then Result := Result * 10 else Result := 'no'\nend;\n\nbegin\nend.");
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
  // Names are matched without regard to case, so "f" finds F. An unknown name gives a null pointer
  // and no exception, so callers have to test the result before using it.
  const TScriptProc* f = s.FindProc("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(s.FindProc("G"), nullptr);
  // The first element is both input and output: with Final true the procedure multiplies the 4 by
  // 10 and leaves 40 in it. The second matches a const parameter and is only read.
  Variant LArgs[2] = {Variant(int32_t{4}), Variant(true)};
  s.Call(f, LArgs);
  EXPECT_EQ(LArgs[0].AsInteger(), 40);
  // One argument for a procedure of two must be refused; going on would read past the end of the
  // array.
  Variant LOne[1];
  EXPECT_THROW(s.Call(f, LOne), EScriptError);
  // There is no Compile after this. Setting a new text is enough to make the old handle unusable.
  s.SetText("begin end.");
  EXPECT_THROW(s.Call(f, LArgs), EScriptError);  // a handle of an older compilation
}

// A host model: a container whose default indexed property hands out items.
struct TItem {
  // Holds the same text as the key in the map; the lookup from the script goes by the key.
  std::string Name;
  Variant Value;
};

// The host functions hand out pointers to the items. A std::map keeps its elements in place when
// others are added, so such a pointer stays valid as long as its item is not erased.
struct THostModel {
  std::map<std::string, TItem> Items;
  int Reads = 0;
};

// Joins the engine to plain C++ objects through callbacks. Each callback gets the instance as
// void* and casts it back, so the class registered for an object must match the pointer's real
// type; the compiler cannot check this.
TEST(ScriptHost, ObjectsPropertiesIndexedPropertiesAndMethods) {
  THostModel LModel;
  LModel.Items["Sales"] = {"Sales", Variant(21.0)};
  TScript s;
  TScriptClass& LItemClass = s.AddClass("TItem", "TPersistent");
  LItemClass.AddProperty(
      "CurrentValue", [](void* i, const TScriptArgs&, TScriptValue& r) {
        r.V = static_cast<TItem*>(i)->Value;
      },
      [](void* i, const TScriptArgs&, const TScriptValue& v) { static_cast<TItem*>(i)->Value = v.V; });
  // The body reads a[0] without a check and so relies on the declaration, which asks for one
  // argument.
  LItemClass.AddMethod("Scaled", 1, 1, [](void* i, const TScriptArgs& a, TScriptValue& r) {
    r.V = static_cast<TItem*>(i)->Value * a[0].V;
  });
  TScriptClass& LItemsClass = s.AddClass("TItems", "TPersistent");
  // find is used instead of the map's operator[], which would insert an item for an unknown name
  // and so change Count. An unknown name gives a null object that still carries its class, which
  // the script can compare with nil. The empty braces leave out a setter, and the final true makes
  // this the default property, so Measures['Sales'] works without the property name.
  LItemsClass.AddIndexedProperty(
      "ItemByName", 1,
      [&LItemClass](void* m, const TScriptArgs& a, TScriptValue& r) {
        auto& LItems = static_cast<THostModel*>(m)->Items;
        auto it = LItems.find(a[0].V.AsString());
        r = TScriptValue{it == LItems.end() ? nullptr : &it->second, &LItemClass};
      },
      {}, true);
  LItemsClass.AddProperty("Count", [](void* m, const TScriptArgs&, TScriptValue& r) {
    r.V = Variant(static_cast<int32_t>(static_cast<THostModel*>(m)->Items.size()));
  });
  // The engine gets the address and no copy, so the model must live as long as scripts use it; the
  // check on Items further down sees what the script wrote.
  s.AddObject("Measures", &LModel, &LItemsClass);
  s.AddVariable("Factor", Variant(int32_t{2}));
  // The names are numbered from 0 in the order of the list, so rf_CapFacts is 3.
  s.AddEnum("TfcxRegionOfField", "rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts, rf_None");
  s.SetText(
      "var R: Variant;\nbegin\n"
      "  R := Measures.ItemByName['Sales'].CurrentValue * Factor;\n"
      "  R := R + Measures['Sales'].Scaled(1) + Measures.Count + rf_CapFacts;\n"
      "  R := R + Measures.ItemByName['Sales'].NoSuchMember;\n"
      "  Measures['Sales'].CurrentValue := 1;\n"
      "  if Measures['Nope'] = nil then R := R + 1000\n"
      "end.");
  // The script names a member that no class has, and still compiles: members are looked up while
  // running, and an unknown one adds nothing to the sum.
  ASSERT_TRUE(s.Compile()) << s.ErrorMsg();
  s.Execute();
  // 42 is the value 21 times Factor, 21 comes from Scaled(1), 1 is Count, 3 is rf_CapFacts, and
  // 1000 shows that the unknown item compared equal to nil.
  EXPECT_EQ(s.Value("R").AsDouble(), 42 + 21 + 1 + 3 + 1000);
  EXPECT_EQ(LModel.Items["Sales"].Value.AsInteger(), 1);
  // Host variables keep their storage: a new value is seen without compiling again.
  s.AddVariable("Factor", Variant(int32_t{0}));
  // The first run set the item to 1 and Factor is now 0, so the first product is 0 and Scaled(1)
  // gives 1. The script assigns R at its start, so nothing of the first sum is carried over.
  s.Execute();
  EXPECT_EQ(s.Value("R").AsDouble(), 0 + 1 + 1 + 3 + 1000);

  // Comparing an unknown item with nil is allowed, as above, but reading a member through it is a
  // run-time error whose text names that member.
  s.SetText("var R: Variant; begin R := Measures['Nope'].CurrentValue end.");
  ASSERT_TRUE(s.Compile());
  try {
    s.Execute();
    FAIL();
  } catch (const EScriptError& e) {
    EXPECT_EQ(e.Text(), "Object reference is nil before '.CurrentValue'");
  }
}

// TPersistent can be named as an ancestor without being added first, while an unknown ancestor
// throws. Inherited members are found through the derived class, here P of TA through TB, and
// again without regard to case.
TEST(ScriptHost, ClassesNeedAKnownAncestorAndDeclarationsCarryTheirTag) {
  TScript s;
  EXPECT_THROW(s.AddClass("TX", "TNoSuch"), EScriptError);
  TScriptClass& a = s.AddClass("TA", "TPersistent");
  a.AddProperty("P", [](void*, const TScriptArgs&, TScriptValue& r) { r.V = Variant("a"); });
  TScriptClass& b = s.AddClass("TB", "TA");
  EXPECT_TRUE(b.InheritsFrom(&a));
  EXPECT_NE(b.FindMember("p"), nullptr);
  // The tag applies to what is added from here on, until it is set to another value. TagOf returns
  // -1 for an unknown name, which keeps it apart from the 0 of untagged declarations.
  s.SetAddedBy(7);
  s.AddVariable("Tagged", Variant(1));
  s.SetAddedBy(0);
  s.AddVariable("Plain", Variant(1));
  EXPECT_EQ(s.TagOf("tagged"), 7);
  EXPECT_EQ(s.TagOf("Plain"), 0);
  EXPECT_EQ(s.TagOf("TA"), 0);
  EXPECT_EQ(s.TagOf("Missing"), -1);
}

// A child script can use the host variables, global variables and functions of its parent. The
// parent is declared first because the child keeps using it and must not outlive it.
TEST(ScriptScope, AChildSeesItsParentsProgramAndHost) {
  TScript LCommon;
  LCommon.AddVariable("Base", Variant(int32_t{100}));
  LCommon.SetText("var Shared: Integer;\nfunction Twice(X: Variant): Variant; begin Shared := "
                  "Shared + 1; Result := X * 2 end;\nbegin end.");
  ASSERT_TRUE(LCommon.Compile()) << LCommon.ErrorMsg();
  TScript LSlice(&LCommon);
  LSlice.SetText("procedure F(var Result: Variant); begin Result := Twice(Base) + Shared end;\n"
                 "begin end.");
  ASSERT_TRUE(LSlice.Compile()) << LSlice.ErrorMsg();
  Variant r;
  LSlice.Call(LSlice.FindProc("F"), std::span<Variant>(&r, 1));
  // Twice(Base) is evaluated first and gives 200, raising Shared from 0 to 1 on the way; adding
  // Shared afterwards makes 201. Evaluating Shared first would give 200.
  EXPECT_EQ(r.AsInteger(), 201);
  LSlice.Call(LSlice.FindProc("F"), std::span<Variant>(&r, 1));
  // The parent's variables live on between calls: Shared is now 2, so the sum is 202.
  EXPECT_EQ(r.AsInteger(), 202);
  // Compiling the parent again makes the child's compilation stale.
  ASSERT_TRUE(LCommon.Compile());
  // The child refers to the parent's earlier compilation, so it must be refused until it is
  // compiled again itself, although its own text has not changed.
  EXPECT_THROW(LSlice.Call(LSlice.FindProc("F"), std::span<Variant>(&r, 1)), EScriptError);
  ASSERT_TRUE(LSlice.Compile());
  LSlice.Call(LSlice.FindProc("F"), std::span<Variant>(&r, 1));
  // Back to 201 because compiling the parent again also reset Shared to 0.
  EXPECT_EQ(r.AsInteger(), 201);
}

}  // namespace
}  // namespace rtl
