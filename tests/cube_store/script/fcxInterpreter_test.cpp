/*
 * Pins down how the stub behaves in place of a script engine: it keeps the language and script
 * text it is given, yet compiles nothing and hands out null pointers and empty values. The second
 * test drives the global creation hook fcxInterpreterClass and resets it to null at both ends, so
 * no factory is left behind for other tests.
 */
#include "cube_store/script/fcxInterpreter.h"

#include <gtest/gtest.h>

namespace {

TEST(fcxInterpreter, TheNullInterpreterCompilesNothingAndReturnsEmpty) {
  TfcxInterpreterStub LStub(nullptr);
  EXPECT_TRUE(LStub.GetCompiled());
  EXPECT_FALSE(LStub.Compile());
  EXPECT_EQ(LStub.GetErrorMsg(), "");
  TfcxExpression LExpression{"[Sales] * 2", false};
  LStub.AddExpression(LExpression);
  EXPECT_EQ(LStub.GetExpressionPointer(LExpression), nullptr);
  EXPECT_EQ(LStub.GetFunctionPointer("fcxExpression_0"), nullptr);
  EXPECT_EQ(LStub.GetObject(), nullptr);
  rtl::Variant LResult(int32_t{5});
  rtl::Variant LParams[1] = {rtl::Variant(int32_t{1})};
  // LResult goes in holding 5, so the empty value afterwards shows that the call clears it.
  LStub.CallFunction(nullptr, LParams, LResult);
  EXPECT_TRUE(LResult.IsEmpty());
  EXPECT_TRUE(LStub.CalcExpression("1 + 1").IsEmpty());
  EXPECT_TRUE(LStub.SupportsScriptLanguage("Anything"));
  EXPECT_EQ(LStub.GetScriptLanguage(), "PascalScript");
  LStub.SetScriptLanguage("JScript");
  EXPECT_EQ(LStub.GetScriptLanguage(), "JScript");
  bool LCalled = false;
  LStub.DoInterpreterCreated(nullptr, [&](rtl::TComponent*, IfcInterpreter*) { LCalled = true; });
  EXPECT_FALSE(LCalled);
  TfcxScriptStringList LScript;
  LScript.Add("begin");
  LStub.SetScript(LScript);
  EXPECT_EQ(LStub.GetScript().Lines(), LScript.Lines());
  LStub.Clear();
  EXPECT_EQ(LStub.GetScript().Count(), 0);
}

std::shared_ptr<IfcInterpreter> MakeCounted(rtl::TComponent* AOwner) {
  static int LCount = 0;
  ++LCount;
  auto i = std::make_shared<TfcxInterpreterStub>(AOwner);
  // The counter ends up in the language name, so "Made1" proves that this factory ran, and for the
  // first time.
  i->SetScriptLanguage("Made" + std::to_string(LCount));
  return i;
}

TEST(fcxInterpreter, SlicesCreateTheirInterpreterFromTheClassHook) {
  fcxInterpreterClass = nullptr;
  rtl::TComponent LOwner;
  auto a = fcxCreateSliceInterpreter(&LOwner);
  // Creating with a null hook also stores the stub's Create in it.
  EXPECT_EQ(fcxInterpreterClass, &TfcxInterpreterStub::Create);
  EXPECT_EQ(static_cast<TfcxCustomInterpreterStub*>(a.get())->Owner(), &LOwner);
  fcxInterpreterClass = &MakeCounted;
  EXPECT_EQ(fcxCreateSliceInterpreter(&LOwner)->GetScriptLanguage(), "Made1");
  fcxInterpreterClass = nullptr;
}

}  // namespace
