// The formula interpreter of a slice: the slice hands it named expressions and its script, asks
// it to compile them into functions and calls those functions for cells. A script binding
// provides a real interpreter and installs its class in fcxInterpreterClass; without one a slice
// gets the null interpreter, which keeps the script and runs nothing. The slice holds its
// interpreter by shared reference.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cube_store/component/fcxComponent.h"
#include "cube_store/script/fcxExpression.h"
#include "platform/base/rtlVariant.h"

class IfcInterpreter;

using TfcxInterpreterCreated =
    std::function<void(rtl::TComponent* ASender, IfcInterpreter* AInterpreter)>;

// A compiled function of an interpreter, opaque to its callers (the interpreter that made it
// defines it); nullptr for none. Valid until that interpreter compiles again.
struct TfcxCompiledFunction;
using TfcxFunctionHandle = const TfcxCompiledFunction*;

class IfcInterpreter {
 public:
  virtual ~IfcInterpreter() = default;

  // The last compile or run error; empty when none.
  virtual std::string GetErrorMsg() const = 0;
  virtual bool GetCompiled() const = 0;
  // Calls AOnInterpreterCreated with ASender while what it declares is tagged as the host's.
  virtual void DoInterpreterCreated(rtl::TComponent* ASender,
                                    const TfcxInterpreterCreated& AOnInterpreterCreated) = 0;
  // Declares a script variable AName of type AType.
  virtual void AddVariable(const std::string& AName, const std::string& AType,
                           const rtl::Variant& AValue) = 0;
  // Declares a script variable AName holding the object AInstance of the script class AType (an
  // object has no Variant form). The object must outlive the interpreter's use of it.
  virtual void AddObjectVariable(const std::string& AName, const std::string& AType,
                                 void* AInstance) = 0;
  // Makes a function of the formula; adding the same formula again makes no second one.
  virtual void AddExpression(const TfcxExpression& AExpression) = 0;
  // Calls AFunction with AParams (var parameters write back into them); AResult receives the
  // function's result, Empty without a function. Raises the interpreter's error on a run error.
  virtual void CallFunction(TfcxFunctionHandle AFunction, std::span<rtl::Variant> AParams,
                            rtl::Variant& AResult) = 0;
  // True on success; never raises.
  virtual bool Compile() = 0;
  // nullptr when there is no function of that name or of that formula.
  virtual TfcxFunctionHandle GetFunctionPointer(const std::string& AName) = 0;
  virtual TfcxFunctionHandle GetExpressionPointer(const TfcxExpression& AExpression) = 0;
  // The underlying script engine; nullptr when there is none.
  virtual void* GetObject() = 0;
  virtual TfcxScriptStringList& GetScript() = 0;
  // Copies the lines of AScript.
  virtual void SetScript(const TfcxScriptStringList& AScript) = 0;
  virtual bool SupportsScriptLanguage(const std::string& ALanguage) const = 0;
  virtual std::string GetScriptLanguage() const = 0;
  virtual void SetScriptLanguage(const std::string& ALanguage) = 0;
  // Empties the script.
  virtual void Clear() = 0;
  // The formulas are compiled again before they run next.
  virtual void NeedCompile() = 0;
};

// The base of interpreter classes: knows the component that owns it (a slice).
class TfcxCustomInterpreterStub : public IfcInterpreter {
 public:
  explicit TfcxCustomInterpreterStub(rtl::TComponent* AOwner) : FOwner(AOwner) {}
  rtl::TComponent* Owner() const { return FOwner; }

 private:
  rtl::TComponent* FOwner;
};

// The null interpreter: reports compiled, keeps the script and its language ("PascalScript" at
// first), supports every language, compiles to False and has no functions.
class TfcxInterpreterStub final : public TfcxCustomInterpreterStub {
 public:
  using TfcxCustomInterpreterStub::TfcxCustomInterpreterStub;
  static std::shared_ptr<IfcInterpreter> Create(rtl::TComponent* AOwner) {
    return std::make_shared<TfcxInterpreterStub>(AOwner);
  }

  std::string GetErrorMsg() const override { return {}; }
  bool GetCompiled() const override { return FCompiled; }
  void DoInterpreterCreated(rtl::TComponent*, const TfcxInterpreterCreated&) override {}
  void AddVariable(const std::string&, const std::string&, const rtl::Variant&) override {}
  void AddObjectVariable(const std::string&, const std::string&, void*) override {}
  void AddExpression(const TfcxExpression&) override {}
  void CallFunction(TfcxFunctionHandle, std::span<rtl::Variant>, rtl::Variant& AResult) override {
    AResult.Clear();
  }
  bool Compile() override { return false; }
  TfcxFunctionHandle GetFunctionPointer(const std::string&) override { return nullptr; }
  TfcxFunctionHandle GetExpressionPointer(const TfcxExpression&) override { return nullptr; }
  void* GetObject() override { return nullptr; }
  TfcxScriptStringList& GetScript() override { return FScript; }
  void SetScript(const TfcxScriptStringList& AScript) override { FScript.Assign(AScript); }
  bool SupportsScriptLanguage(const std::string&) const override { return true; }
  std::string GetScriptLanguage() const override { return FScriptLanguage; }
  void SetScriptLanguage(const std::string& ALanguage) override { FScriptLanguage = ALanguage; }
  void Clear() override { FScript.Clear(); }
  void NeedCompile() override {}

  // Not part of the interface: an empty result, and no functions to list.
  rtl::Variant CalcExpression(const std::string&) { return {}; }
  void EnumFunctions(std::vector<std::string>&) {}

 private:
  bool FCompiled = true;
  TfcxScriptStringList FScript;
  std::string FScriptLanguage = "PascalScript";
};

// Makes the interpreter of a component; the class of the interpreters slices create.
using TfcxInterpreterClass = std::shared_ptr<IfcInterpreter> (*)(rtl::TComponent* AOwner);

// Unset at start; a script binding sets it to its own class and clears it again at exit.
extern TfcxInterpreterClass fcxInterpreterClass;

// The interpreter of a new slice owned by AOwner, of fcxInterpreterClass (which becomes the null
// interpreter's when unset).
std::shared_ptr<IfcInterpreter> fcxCreateSliceInterpreter(rtl::TComponent* AOwner);
