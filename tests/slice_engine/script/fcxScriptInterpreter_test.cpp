// The script binding of a slice's formulas: the installed class, the expression cache and its
// numbering, compiling with the common script, compile failures, and what bracketed names become.
#include "slice_engine/script/fcxScriptInterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/filter/fcxFilterManager.h"
#include "platform/script/rtlScript.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

class fcxScriptInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSlice.SetCube(&FCube.Cube());
    FSlice.OnScriptError = [this](TfcxCalcScriptType, const TfcxString& AMessage) {
      FErrors.push_back(AMessage);
    };
  }
  TfcxScriptInterpreter& Interpreter() {
    return dynamic_cast<TfcxScriptInterpreter&>(FSlice.Interpreter());
  }
  TfcxMeasuresContainer& Measures() { return *FSlice.MeasuresContainer(); }
  // Region on Y and the measure of qty named AName, in one update.
  void Layout(const std::string& AName) {
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("region"));
    Measures().AddMeasure(FSlice.GetSliceFieldByName("qty"), AName, "", af_Sum);
    FSlice.EndUpdate();
  }
  int AddFormula(const std::string& AExpression) {
    const int LIndex = Measures().AddMeasure(nullptr, "f" + std::to_string(Measures().Count()),
                                             "", af_Formula);
    Measures().GetMeasure(LIndex)->SetExpression(AExpression);
    return LIndex;
  }
  rtl::Variant GrandTotal(int AMeasure) {
    const TfcxCell* LCell = Measures().GetCells(-1, -1, 0, 0, AMeasure);
    return LCell == nullptr ? rtl::Variant() : LCell->Value;
  }
  uint64_t Generation() { return Interpreter().Engine().Generation(); }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  std::vector<std::string> FErrors;
};

TEST_F(fcxScriptInterpreterTest, EverySliceGetsTheScriptInterpreter) {
  EXPECT_TRUE(fcxScriptInterpreterInstalled());
  EXPECT_NE(dynamic_cast<TfcxScriptInterpreter*>(&FSlice.Interpreter()), nullptr);
  EXPECT_EQ(FSlice.Interpreter().GetObject(), &Interpreter().Engine());
  EXPECT_EQ(FSlice.ScriptLanguage(), "PascalScript");
}

TEST_F(fcxScriptInterpreterTest, SupportsTheFourLanguagesInAnyCase) {
  const struct {
    const char* Language;
    bool Supported;
  } kCases[] = {{"PascalScript", true}, {"jscript", true},     {"C++SCRIPT", true},
                {"BasicScript", true},  {"JavaScript", false}, {"", false}};
  for (const auto& C : kCases)
    EXPECT_EQ(FSlice.Interpreter().SupportsScriptLanguage(C.Language), C.Supported) << C.Language;
}

TEST_F(fcxScriptInterpreterTest, OneFunctionPerKeyNumberedAgainAtEveryCompilation) {
  Layout("Sales");
  // The same text twice makes one function; with UseFields (the filter) it is another key.
  AddFormula("1 + 1");
  AddFormula("1 + 1");
  Measures().GetMeasure(0)->SetFilterExpression("1 + 1");
  ASSERT_TRUE(FSlice.Interpreter().Compile());
  IfcInterpreter& I = FSlice.Interpreter();
  EXPECT_NE(I.GetFunctionPointer("fcxExpression_0"), nullptr);
  EXPECT_NE(I.GetFunctionPointer("fcxExpression_1"), nullptr);
  EXPECT_EQ(I.GetFunctionPointer("fcxExpression_2"), nullptr);
  // The filter is measure 0's, so its key came first.
  EXPECT_EQ(I.GetExpressionPointer({"1 + 1", true}), I.GetFunctionPointer("fcxExpression_0"));
  EXPECT_EQ(I.GetExpressionPointer({"1 + 1", false}), I.GetFunctionPointer("fcxExpression_1"));
  EXPECT_EQ(I.GetExpressionPointer({"2 + 2", false}), nullptr);
  I.NeedCompile();
  ASSERT_TRUE(I.Compile());
  EXPECT_NE(I.GetFunctionPointer("fcxExpression_1"), nullptr);
  EXPECT_EQ(I.GetFunctionPointer("fcxExpression_2"), nullptr);
  rtl::Variant LArgs[1];
  rtl::Variant LResult;
  I.CallFunction(I.GetExpressionPointer({"1 + 1", false}), LArgs, LResult);
  EXPECT_EQ(LResult.AsInteger(), 2);
  I.CallFunction(nullptr, LArgs, LResult);
  EXPECT_TRUE(LResult.IsEmpty());
}

TEST_F(fcxScriptInterpreterTest, CompilesOnlyWhenTheScriptOrTheCommonScriptChanged) {
  Layout("Sales");
  IfcInterpreter& I = FSlice.Interpreter();
  ASSERT_TRUE(I.Compile());
  const uint64_t LFirst = Generation();
  ASSERT_TRUE(I.Compile());
  EXPECT_EQ(Generation(), LFirst);
  // The common script is the parent scope: the slice's formulas call its functions.
  FSlice.CommonScript()->SetText("function Twice(X: Variant): Variant;\nbegin\n  Result := X * 2;\nend;\n\nbegin\nend.");
  const int LFormula = AddFormula("Twice([Sales])");
  Measures().Recalculate();
  EXPECT_GT(Generation(), LFirst);
  EXPECT_TRUE(FErrors.empty()) << (FErrors.empty() ? "" : FErrors[0]);
  EXPECT_EQ(GrandTotal(LFormula).AsInteger(), 32);
  const uint64_t LSecond = Generation();
  ASSERT_TRUE(I.Compile());
  EXPECT_EQ(Generation(), LSecond);
}

TEST_F(fcxScriptInterpreterTest, AFailedCompileLeavesItNotCompiledUntilTheScriptIsMended) {
  Layout("Sales");
  IfcInterpreter& I = FSlice.Interpreter();
  FSlice.Script()->SetText("procedure Broken(var Result: Variant);\nbegin\n  Result := ;\nend;\n\nbegin\nend.");
  EXPECT_FALSE(I.Compile());
  EXPECT_FALSE(I.GetCompiled());
  EXPECT_NE(I.GetErrorMsg().find("Line 3"), std::string::npos) << I.GetErrorMsg();
  EXPECT_EQ(I.GetFunctionPointer("Broken"), nullptr);
  // Still not compiled when asked again.
  EXPECT_FALSE(I.Compile());
  FSlice.Script()->SetText("procedure Mended(var Result: Variant);\nbegin\n  Result := 1;\nend;\n\nbegin\nend.");
  EXPECT_TRUE(I.Compile());
  EXPECT_TRUE(I.GetCompiled());
  EXPECT_TRUE(I.GetErrorMsg().empty());
  EXPECT_NE(I.GetFunctionPointer("Mended"), nullptr);
  // A broken common script fails the compilation too.
  FSlice.CommonScript()->SetText("begin x := end.");
  EXPECT_FALSE(I.Compile());
  EXPECT_FALSE(I.GetErrorMsg().empty());
}

// What bracketed names become, seen through the grand total of 16 (qty) over 4 records.
TEST_F(fcxScriptInterpreterTest, BracketedNamesBecomeMeasuresDimensionsOrBareNames) {
  Layout("it's");
  const struct {
    const char* Expression;
    const char* Expected;  // the grand total as text; empty: a compile error
  } kCases[] = {
      {"[it's] / 4", "4"},
      {"[it's] * 2 + [it's]", "48"},
      {"Length('[it''s]')", "6"},  // quoted text stays as it is
      {"VarIsEmpty([region])", "True"},  // the dimension has no value at the grand total
      {"[Nope] + 1", ""},
  };
  for (const auto& C : kCases) {
    FErrors.clear();
    FSlice.BeginUpdate();
    Measures().DeleteMeasures();
    Measures().AddMeasure(FSlice.GetSliceFieldByName("qty"), "it's", "", af_Sum);
    const int LFormula = AddFormula(C.Expression);
    FSlice.EndUpdate();
    const rtl::Variant LValue = GrandTotal(LFormula);
    if (*C.Expected == 0) {
      EXPECT_EQ(FErrors.size(), 1u) << C.Expression;
      EXPECT_TRUE(LValue.IsEmptyOrNull()) << C.Expression;
    } else {
      EXPECT_TRUE(FErrors.empty()) << C.Expression << ": " << (FErrors.empty() ? "" : FErrors[0]);
      EXPECT_EQ(LValue.AsString(), C.Expected) << C.Expression;
    }
  }
}

}  // namespace
