// The formula interpreter of slices over the script engine: each formula becomes a generated
// function "fcxExpression_N" of the slice's script, the script compiles with the cube's common
// script as its parent scope, and the slice's formula objects are declared on both engines. The
// unit installs this class as the interpreter class of every slice at start-up and removes it at
// exit. The interpreter owns both engines, the script and the expression cache; the owner (a
// slice) outlives it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/script/fcxInterpreter.h"

namespace rtl {
class TScript;
}
class TfcxComponent;

class TfcxScriptInterpreter final : public TfcxCustomInterpreterStub {
 public:
  // The engine's language "PascalScript", the script the empty skeleton of that language.
  explicit TfcxScriptInterpreter(rtl::TComponent* AOwner);
  ~TfcxScriptInterpreter() override;
  TfcxScriptInterpreter(const TfcxScriptInterpreter&) = delete;
  TfcxScriptInterpreter& operator=(const TfcxScriptInterpreter&) = delete;
  static std::shared_ptr<IfcInterpreter> Create(rtl::TComponent* AOwner);

  // The compile error of the last compilation (of the common script or of the script); empty
  // after a successful one.
  std::string GetErrorMsg() const override { return FErrorMsg; }
  bool GetCompiled() const override { return FCompiled; }
  void DoInterpreterCreated(rtl::TComponent* ASender,
                            const TfcxInterpreterCreated& AOnInterpreterCreated) override;
  void AddVariable(const std::string& AName, const std::string& AType,
                   const rtl::Variant& AValue) override;
  // Raises EfcError when AType is not a class of the engine.
  void AddObjectVariable(const std::string& AName, const std::string& AType,
                         void* AInstance) override;
  // The key "true$"/"false$" + text; a new key becomes function "fcxExpression_" + its position,
  // written into the engine's lines with the bracketed names rewritten for the owner.
  void AddExpression(const TfcxExpression& AExpression) override;
  // AParams[0] is the function's Result; AResult is its value after the call. Raises the engine's
  // rtl::EScriptError on a run error.
  void CallFunction(TfcxFunctionHandle AFunction, std::span<rtl::Variant> AParams,
                    rtl::Variant& AResult) override;
  // Nothing to do while compiled, the script unchanged and the common script of the same
  // generation; otherwise the common script, then the owner's InitInterpreter, then the script.
  bool Compile() override;
  TfcxFunctionHandle GetFunctionPointer(const std::string& AName) override;
  TfcxFunctionHandle GetExpressionPointer(const TfcxExpression& AExpression) override;
  // The engine of the slice's script (an rtl::TScript).
  void* GetObject() override;
  TfcxScriptStringList& GetScript() override { return FScript; }
  void SetScript(const TfcxScriptStringList& AScript) override;
  bool SupportsScriptLanguage(const std::string& ALanguage) const override;
  std::string GetScriptLanguage() const override;
  // "PascalScript" for an empty text.
  void SetScriptLanguage(const std::string& ALanguage) override;
  void Clear() override;
  void NeedCompile() override { FCompiled = false; }

  bool ScriptChanged() const { return FScript.IsChanged(); }
  rtl::TScript& Engine() const { return *FEngine; }
  // The key of AExpression in the expression cache.
  static std::string ExpressionKey(const TfcxExpression& AExpression);

 private:
  TfcxComponent* Component() const;

  std::unique_ptr<rtl::TScript> FCommonEngine;
  std::unique_ptr<rtl::TScript> FEngine;
  TfcxScriptStringList FScript;
  // The lines the engine compiles: the script and the generated functions.
  TfcxScriptStringList FEngineLines;
  std::vector<std::string> FCache;
  std::deque<TfcxCompiledFunction> FFunctions;
  bool FCompiled = false;
  uint64_t FCommonGeneration = 0;
  bool FCommonCompiled = false;
  std::string FErrorMsg;
};

// Whether this class is the interpreter class now; referring to it keeps the unit (and its
// start-up) in every program with slices.
bool fcxScriptInterpreterInstalled();
