/*
 * Turns the formulas of a slice into callable functions of a script engine. Compile resets the
 * engine, the expression cache and the handles, and lets the owner's InitInterpreter run before it
 * hands the collected lines to FEngine. AddExpression belongs in that window: a full compile wipes
 * what was added earlier, and what is added later has no compiled function until the next one.
 * Afterwards GetExpressionPointer finds a formula by its key, and CallFunction runs the handle.
 */
#include "slice_engine/script/fcxScriptInterpreter.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/script/fcxScriptCode.h"
#include "platform/script/rtlScript.h"
#include "slice_engine/script/fcxFunctionsZezaVozi2.h"
#include "slice_engine/script/fcxScriptLanguage.h"

// What a TfcxFunctionHandle points to. Callers keep its address, so an entry must not move while
// its handle is in use.
struct TfcxCompiledFunction {
  const rtl::TScriptProc* Proc;
};

namespace {

constexpr int kAddedByHost = 1;

// Both engines get the same function library, so the common script can call what the slice's
// script can.
std::unique_ptr<rtl::TScript> NewEngine() {
  auto LEngine = std::make_unique<rtl::TScript>();
  TfcxFunctionsZezaVozi2::Declare(*LEngine);
  return LEngine;
}

}  // namespace

TfcxScriptInterpreter::TfcxScriptInterpreter(rtl::TComponent* AOwner)
    : TfcxCustomInterpreterStub(AOwner), FCommonEngine(NewEngine()), FEngine(NewEngine()) {
  fcxCodeNewScript(FScript, FEngine->Language());
  // The generated skeleton does not count as a change. The first Compile still does its full work,
  // because FCompiled starts false.
  FScript.SetIsChanged(false);
}

TfcxScriptInterpreter::~TfcxScriptInterpreter() = default;

std::shared_ptr<IfcInterpreter> TfcxScriptInterpreter::Create(rtl::TComponent* AOwner) {
  return std::make_shared<TfcxScriptInterpreter>(AOwner);
}

// Null when there is no owner or it is not a TfcxComponent; Compile then fails and AddExpression
// knows no measure or dimension.
TfcxComponent* TfcxScriptInterpreter::Component() const {
  return dynamic_cast<TfcxComponent*>(Owner());
}

// The prefix keeps apart two expressions of equal text, since UseFields changes how the bracketed
// names are rewritten: "true$[A]" and "false$[A]" become two functions.
std::string TfcxScriptInterpreter::ExpressionKey(const TfcxExpression& AExpression) {
  return (AExpression.UseFields ? "true$" : "false$") + AExpression.Text;
}

void TfcxScriptInterpreter::DoInterpreterCreated(
    rtl::TComponent* ASender, const TfcxInterpreterCreated& AOnInterpreterCreated) {
  const int LPrevious = FEngine->AddedBy();
  FEngine->SetAddedBy(kAddedByHost);
  // Restores the previous tag in its destructor, so the engine gets it back even when the callback
  // throws, and nested calls unwind in order.
  struct TRestore {
    rtl::TScript& Engine;
    int Tag;
    ~TRestore() { Engine.SetAddedBy(Tag); }
  } LRestore{*FEngine, LPrevious};
  AOnInterpreterCreated(ASender, this);
}

void TfcxScriptInterpreter::AddVariable(const std::string& AName, const std::string&,
                                        const rtl::Variant& AValue) {
  FEngine->AddVariable(AName, AValue);
}

void TfcxScriptInterpreter::AddObjectVariable(const std::string& AName, const std::string& AType,
                                              void* AInstance) {
  const rtl::TScriptClass* LClass = FEngine->FindClass(AType);
  if (LClass == nullptr) throw EfcError(0, "Unknown script class " + AType + " of " + AName);
  FEngine->AddObject(AName, AInstance, LClass);
}

void TfcxScriptInterpreter::AddExpression(const TfcxExpression& AExpression) {
  const std::string LKey = ExpressionKey(AExpression);
  for (const std::string& LHeld : FCache)
    if (LHeld == LKey) return;
  // The key goes in first, so its position is size - 1: the third distinct expression becomes
  // fcxExpression_2, the name GetExpressionPointer builds again from the same position.
  FCache.push_back(LKey);
  const std::string LName = "fcxExpression_" + std::to_string(FCache.size() - 1);
  TfcxComponent* LOwner = Component();
  const std::string& LLanguage = FEngine->Language();
  const std::string LText = fcxRewriteFormula(
      LLanguage, AExpression,
      [LOwner](const std::string& AName) { return LOwner != nullptr && LOwner->HasMeasure(AName); },
      [LOwner](const std::string& AName) { return LOwner != nullptr && LOwner->HasDimension(AName); });
  fcxCodeAddValueProc(FEngineLines, LLanguage, LName, LText);
}

void TfcxScriptInterpreter::CallFunction(TfcxFunctionHandle AFunction,
                                         std::span<rtl::Variant> AParams, rtl::Variant& AResult) {
  // GetFunctionPointer and GetExpressionPointer return null for an unknown name, so such a call
  // gives an empty result instead of an error.
  if (AFunction == nullptr) {
    AResult.Clear();
    return;
  }
  // If the call raises, AResult keeps the value it had before.
  FEngine->Call(AFunction->Proc, AParams);
  if (AParams.empty())
    AResult.Clear();
  else
    AResult = AParams[0];
}

bool TfcxScriptInterpreter::Compile() {
  TfcxComponent* LOwner = Component();
  if (LOwner == nullptr) return false;
  const TfcxScriptStringList* LCommon = LOwner->CommonScript();
  const bool LHasCommon = LCommon != nullptr;
  // Comparing the presence of a common script as well as its generation catches one that was added
  // or removed since the last compilation.
  if (FCompiled && !FScript.IsChanged() && FCommonCompiled == LHasCommon &&
      (!LHasCommon || LOwner->GetCommonScriptChangeGeneration() == FCommonGeneration))
    return true;
  // Cleared before any work, so each failing exit below leaves the interpreter uncompiled and the
  // next Compile tries again.
  FCompiled = false;
  FErrorMsg.clear();
  FCache.clear();
  // Handles given out earlier point into this container and are dead from here on; callers must
  // fetch them again after a compilation.
  FFunctions.clear();
  FEngine->Clear();
  // The engine compiles a copy, so the generated functions never get into the script that
  // GetScript returns.
  FEngineLines.Assign(FScript);
  bool LResult = true;
  if (LHasCommon) {
    const std::string LLanguage = LOwner->CommonScriptLanguage();
    FCommonEngine->SetLanguage(LLanguage.empty() ? "PascalScript" : LLanguage);
    FCommonEngine->SetLines(LCommon->Lines());
    FCommonGeneration = LOwner->GetCommonScriptChangeGeneration();
    FEngine->SetParent(FCommonEngine.get());
    LResult = FCommonEngine->Compile();
    if (!LResult) FErrorMsg = FCommonEngine->ErrorMsg();
  } else {
    FEngine->SetParent(&rtl::TScript::Global());
    FCommonGeneration = 0;
  }
  FCommonCompiled = LHasCommon;
  // Without a working parent scope the owner is not asked for its expressions, and FErrorMsg keeps
  // the common script's error.
  if (!LResult) return false;
  try {
    // The owner must add its expressions here, because SetLines on the next line passes on
    // FEngineLines as they stand.
    LOwner->InitInterpreter();
    FEngine->SetLines(FEngineLines.Lines());
    LResult = FEngine->Compile();
    if (!LResult) FErrorMsg = FEngine->ErrorMsg();
  } catch (const std::exception& E) {
    FErrorMsg = E.what();
    LResult = false;
  }
  if (!LResult) return false;
  FCompiled = true;
  // Reset only on success, so a script that failed to compile still counts as changed.
  FScript.SetIsChanged(false);
  return true;
}

TfcxFunctionHandle TfcxScriptInterpreter::GetFunctionPointer(const std::string& AName) {
  if (!FEngine->Compiled()) return nullptr;
  const rtl::TScriptProc* LProc = FEngine->FindProc(AName);
  if (LProc == nullptr) return nullptr;
  // One procedure has one handle. FFunctions is a deque, whose emplace_back leaves the addresses
  // of existing elements valid.
  for (const TfcxCompiledFunction& LHeld : FFunctions)
    if (LHeld.Proc == LProc) return &LHeld;
  return &FFunctions.emplace_back(TfcxCompiledFunction{LProc});
}

TfcxFunctionHandle TfcxScriptInterpreter::GetExpressionPointer(const TfcxExpression& AExpression) {
  const std::string LKey = ExpressionKey(AExpression);
  for (size_t K = 0; K < FCache.size(); ++K)
    if (FCache[K] == LKey) return GetFunctionPointer("fcxExpression_" + std::to_string(K));
  return nullptr;
}

void* TfcxScriptInterpreter::GetObject() { return FEngine.get(); }

void TfcxScriptInterpreter::SetScript(const TfcxScriptStringList& AScript) {
  FScript.Assign(AScript);
  FScript.SetIsChanged(true);
}

bool TfcxScriptInterpreter::SupportsScriptLanguage(const std::string& ALanguage) const {
  return fcxIsScriptLanguage(ALanguage);
}

std::string TfcxScriptInterpreter::GetScriptLanguage() const { return FEngine->Language(); }

void TfcxScriptInterpreter::SetScriptLanguage(const std::string& ALanguage) {
  // The script text is left as it is, so the caller must supply one written in the new language.
  FEngine->SetLanguage(ALanguage.empty() ? "PascalScript" : ALanguage);
  FCompiled = false;
}

void TfcxScriptInterpreter::Clear() {
  FScript.Clear();
  // The handles stay in FFunctions until the next full Compile clears them.
  FCompiled = false;
}

namespace {

// Installs the class at start-up and takes it away again at exit, unless another took its place.
struct TUnitStartUp {
  TUnitStartUp() { fcxInterpreterClass = &TfcxScriptInterpreter::Create; }
  ~TUnitStartUp() {
    if (fcxInterpreterClass == &TfcxScriptInterpreter::Create) fcxInterpreterClass = nullptr;
  }
};
const TUnitStartUp GUnitStartUp;

}  // namespace

bool fcxScriptInterpreterInstalled() { return fcxInterpreterClass == &TfcxScriptInterpreter::Create; }
