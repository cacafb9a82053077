/*
 * Keeps the host's declarations in maps keyed by lower-cased name, has a front end turn the source
 * text into a program beside them, and runs it on one value stack. Declared values sit in a deque
 * whose elements do not move, so symbols can point straight at them. A change of language, text or
 * parent drops the program and raises FGeneration; Compile records the generation of each
 * ancestor, and CheckCurrent compares them before Call or Execute reaches Run.
 */
#include "platform/script/rtlScript.h"

#include "platform/script/rtlScriptBasicParser.h"
#include "platform/script/rtlScriptCParser.h"
#include "platform/script/rtlScriptCompiler.h"
#include "platform/script/rtlScriptLibrary.h"
#include "platform/script/rtlScriptNodes.h"

namespace rtl {

using script::TExec;
using script::TProc;

namespace {
constexpr int kStackValues = 8192;
constexpr int kStackRefs = 4096;
}  // namespace

TScript::TScript() : TScript(&Global()) {}

TScript::TScript(TScript* AParent) : FParent(AParent) {}

TScript::~TScript() = default;

TScript& TScript::Global() {
  static const std::unique_ptr<TScript> LGlobal = [] {
    // The null parent is passed explicitly: the default constructor asks for Global(), which would
    // re-enter this static while it is still being initialised.
    auto e = std::make_unique<TScript>(nullptr);
    e->AddClass("TObject", "");
    e->AddClass("TPersistent", "TObject");
    script::RegisterLibrary(*e);
    return e;
  }();
  return *LGlobal;
}

void TScript::SetLanguage(const std::string& ALanguage) {
  FLanguage = ALanguage.empty() ? "PascalScript" : ALanguage;
  ClearProgram();
}

void TScript::SetText(std::string_view AText) {
  FText = AText;
  ClearProgram();
}

// The last line gets a line end too, so element i of ALines is line i + 1 of the source.
void TScript::SetLines(const std::vector<std::string>& ALines) {
  std::string LText;
  for (const std::string& l : ALines) {
    LText += l;
    LText += '\n';
  }
  SetText(LText);
}

void TScript::SetParent(TScript* AParent) {
  // The walk starts at AParent itself and comes before the change, so a refused parent leaves the
  // engine as it was. A cycle would keep FindSymbol from ending for an unknown name.
  for (const TScript* s = AParent; s; s = s->FParent)
    if (s == this) throw EScriptError("An engine cannot be its own ancestor", 0, 0);
  FParent = AParent;
  ClearProgram();
}

// ---- host declarations ----

int TScript::TagOf(std::string_view AName) const {
  std::string LLower = ScriptLowerName(AName);
  if (auto it = FHost.find(LLower); it != FHost.end()) return it->second.Tag;
  if (auto it = FClassTags.find(LLower); it != FClassTags.end()) return it->second;
  if (auto it = FTypes.find(LLower); it != FTypes.end()) return it->second;
  return -1;
}

TScript::TSymbol& TScript::HostSymbol(const std::string& AName, TSymKind AKind) {
  if (AName.empty()) throw EScriptError("A declaration needs a name", 0, 0);
  // An existing entry is reused with its Slot, so declaring a value again writes into the same
  // storage and pointers already taken to it stay good.
  TSymbol& s = FHost[ScriptLowerName(AName)];
  s.Kind = AKind;
  s.Tag = FAddedBy;
  return s;
}

TScriptClass& TScript::AddClass(const std::string& AName, const std::string& AAncestor) {
  std::string LLower = ScriptLowerName(AName);
  // Only this engine is searched, so a class may hide a parent's. An existing class comes back
  // unchanged: a different AAncestor is ignored and the tag stays.
  if (auto it = FClasses.find(LLower); it != FClasses.end()) return *it->second;
  const TScriptClass* LAncestor = nullptr;
  if (!AAncestor.empty()) {
    // The ancestor is resolved before the map entry is made, so a failure leaves no empty entry
    // behind.
    LAncestor = FindClass(AAncestor);
    if (!LAncestor) throw EScriptError("Unknown ancestor class: '" + AAncestor + "'", 0, 0);
  }
  auto& c = FClasses[LLower];
  c = std::make_unique<TScriptClass>(AName, LAncestor);
  FClassTags[LLower] = FAddedBy;
  return *c;
}

const TScriptClass* TScript::FindClass(std::string_view AName) const {
  std::string LLower = ScriptLowerName(AName);
  for (const TScript* s = this; s; s = s->FParent)
    if (auto it = s->FClasses.find(LLower); it != s->FClasses.end()) return it->second.get();
  return nullptr;
}

void TScript::AddEnum(const std::string& ATypeName, std::string_view AList) {
  FTypes[ScriptLowerName(ATypeName)] = FAddedBy;
  int32_t LOrdinal = 0;
  size_t LPos = 0;
  // An empty piece is skipped without using up a number: "a, , b," gives a = 0 and b = 1.
  while (LPos <= AList.size()) {
    size_t LComma = AList.find(',', LPos);
    if (LComma == std::string_view::npos) LComma = AList.size();
    std::string_view LName = AList.substr(LPos, LComma - LPos);
    while (!LName.empty() && (LName.front() == ' ' || LName.front() == '\t')) LName.remove_prefix(1);
    while (!LName.empty() && (LName.back() == ' ' || LName.back() == '\t')) LName.remove_suffix(1);
    if (!LName.empty()) AddConst(std::string(LName), Variant(LOrdinal++));
    LPos = LComma + 1;
  }
}

void TScript::AddConst(const std::string& AName, const Variant& AValue) {
  TSymbol& s = HostSymbol(AName, TSymKind::Const);
  if (!s.Slot) s.Slot = &FHostSlots.emplace_back();
  *s.Slot = TScriptValue{AValue};
}

void TScript::AddVariable(const std::string& AName, const Variant& AValue) {
  TSymbol& s = HostSymbol(AName, TSymKind::Variable);
  if (!s.Slot) s.Slot = &FHostSlots.emplace_back();
  *s.Slot = TScriptValue{AValue};
  s.VarKind = static_cast<uint8_t>(script::TVarKind::Variant);
}

void TScript::AddObject(const std::string& AName, void* AInstance, const TScriptClass* AClass) {
  if (!AClass) throw EScriptError("An object needs a class: '" + AName + "'", 0, 0);
  TSymbol& s = HostSymbol(AName, TSymKind::Variable);
  if (!s.Slot) s.Slot = &FHostSlots.emplace_back();
  *s.Slot = TScriptValue{AInstance, AClass};
  s.VarKind = static_cast<uint8_t>(script::TVarKind::Variant);
}

void TScript::AddFunction(const std::string& AName, int AMinArgs, int AMaxArgs,
                          TScriptFunction ACall, uint32_t AVarMask) {
  auto f = std::make_unique<script::THostFunction>();
  f->Name = AName;
  f->MinArgs = AMinArgs;
  f->MaxArgs = AMaxArgs;
  f->VarMask = AVarMask;
  f->Call = std::move(ACall);
  f->Tag = FAddedBy;
  TSymbol& s = HostSymbol(AName, TSymKind::Function);
  // The symbol keeps a raw pointer; moving f into FFunctions below changes the owner of the object
  // but not its address.
  s.Function = f.get();
  s.Slot = nullptr;
  // A function declared again replaces the old one for new compilations; code compiled against
  // the old one keeps it.
  FFunctions.push_back(std::move(f));
}

// ---- compiling ----

void TScript::ClearProgram() {
  FProgram.clear();
  FMain.reset();
  FMainFrame = nullptr;
  FProcs.clear();
  FGlobals.clear();
  FAncestorGenerations.clear();
  FCompiled = false;
  // Raised even when nothing was compiled. Engines below compare it with the number they recorded
  // and refuse to run against a program dropped here.
  ++FGeneration;
}

void TScript::Clear() {
  FText.clear();
  ClearProgram();
}

const TScript::TSymbol* TScript::FindSymbol(std::string_view ALower) const {
  std::string LKey(ALower);
  for (const TScript* s = this; s; s = s->FParent) {
    if (auto it = s->FProgram.find(LKey); it != s->FProgram.end()) return &it->second;
    if (auto it = s->FHost.find(LKey); it != s->FHost.end()) return &it->second;
  }
  return nullptr;
}

bool TScript::Compile() {
  ClearProgram();
  FErrorMsg.clear();
  FErrorLine = FErrorCol = 0;
  try {
    const std::string LLanguage = ScriptLowerName(FLanguage);
    void (*LFrontEnd)(TScript&) = nullptr;
    if (LLanguage == "pascalscript") LFrontEnd = script::CompilePascal;
    else if (LLanguage == "c++script") LFrontEnd = [](TScript& e) { script::CompileCLike(e, false); };
    else if (LLanguage == "jscript") LFrontEnd = [](TScript& e) { script::CompileCLike(e, true); };
    else if (LLanguage == "basicscript") LFrontEnd = script::CompileBasic;
    if (!LFrontEnd)
      throw EScriptError("The script language '" + FLanguage + "' is not available", 1, 1);
    // An ancestor with text but no program would lack the names its script declares. One with an
    // empty text passes, since it offers only host declarations.
    for (const TScript* s = FParent; s; s = s->FParent)
      if (s->FText.size() && !s->FCompiled)
        throw EScriptError("The parent script is not compiled", 1, 1);
    LFrontEnd(*this);
    // Recorded only after the front end succeeded. If a parent is at generation 3 here and
    // compiles again, it goes to 4 and CheckCurrent refuses this program.
    for (const TScript* s = FParent; s; s = s->FParent)
      FAncestorGenerations.emplace_back(s, s->FGeneration);
    FCompiled = true;
    return true;
  } catch (const EScriptError& e) {
    FErrorMsg = e.what();
    FErrorLine = e.Line();
    FErrorCol = e.Col();
  } catch (const std::exception& e) {
    FErrorMsg = e.what();
  }
  // Removes whatever was declared before the failure. The error fields are not touched by it, so
  // the message survives.
  ClearProgram();
  return false;
}

// ---- running ----

const TScriptProc* TScript::FindProc(std::string_view AName) const {
  auto it = FProgram.find(ScriptLowerName(AName));
  if (it == FProgram.end() || it->second.Kind != TSymKind::Proc) return nullptr;
  return it->second.Proc;
}

int TScript::ParamCount(const TScriptProc& AProc) const {
  return static_cast<int>(AProc.Params.size());
}

void TScript::CheckCurrent() const {
  if (!FCompiled) throw EScriptError("The script is not compiled", 0, 0);
  for (const auto& [LAncestor, LGeneration] : FAncestorGenerations)
    if (LAncestor->FGeneration != LGeneration)
      throw EScriptError("The parent script changed since this script was compiled", 0, 0);
}

void TScript::Call(const TScriptProc* AProc, std::span<Variant> AArgs, Variant* AResult) {
  CheckCurrent();
  if (!AProc || AProc->Owner != this) throw EScriptError("The procedure is not part of this script", 0, 0);
  if (AArgs.size() != AProc->Params.size())
    throw EScriptError("Wrong number of arguments for '" + AProc->Name + "'", 0, 0);
  Run(*AProc, AArgs, AResult);
}

void TScript::Execute() {
  CheckCurrent();
  if (!FMain) return;
  TProc LMain;
  LMain.Name = "main";
  LMain.Defined = true;
  LMain.Weight = FMainWeight;
  if (FMainFrame) LMain.SlotKinds = FMainFrame->SlotKinds;
  // The main block is run as a procedure without a frame of its own; it is moved back after.
  LMain.Body = std::move(FMain);
  // The destructor puts the tree back also when Run throws, so Execute can be called again.
  // Meanwhile FMain is null, and a nested Execute from a host function returns at once.
  struct TBack {
    TScript& S;
    TProc& P;
    ~TBack() { S.FMain = std::move(P.Body); }
  } LBack{*this, LMain};
  Run(LMain, {}, nullptr);
}

void TScript::Run(const TProc& AProc, std::span<Variant> AArgs, Variant* AResult) {
  if (!FStack) {
    FStack = std::make_unique<TScriptValue[]>(kStackValues);
    FRefStack = std::make_unique<TScriptValue*[]>(kStackRefs);
  }
  TExec LOwnExec;
  // A call made by a host function in the middle of a run goes on above the outer frames and keeps
  // the same step count, so it cannot renew the budget.
  TExec* X = FActive;
  if (!X) {
    X = &LOwnExec;
    X->Top = FStack.get();
    X->Limit = FStack.get() + kStackValues;
    X->RefTop = FRefStack.get();
    X->RefLimit = FRefStack.get() + kStackRefs;
    X->Steps = FStepLimit + 1;
  }
  struct TActive {
    TScript& S;
    TExec* Saved;
    ~TActive() { S.FActive = Saved; }
  } LActive{*this, FActive};
  FActive = X;

  // With 3 slots and a RefCount of 2, 5 values and 2 references are reserved: LFrame[0..2] are the
  // slots, LFrame[3..4] hold the var arguments and LRefSlots[0..1] point at them.
  const int LSize = static_cast<int>(AProc.SlotKinds.size());
  const int LRefs = AProc.RefCount;
  // The frame, then one value per var argument to hold it while the call runs.
  X->Reserve(LSize + LRefs, LRefs);
  TScriptValue* LFrame = X->Top;
  TScriptValue* LVarValues = LFrame + LSize;
  TScriptValue** LRefSlots = X->RefTop;
  // Runs on errors too: clears the values so that the stack keeps nothing alive past the call,
  // then sets both tops back to where the frame began.
  struct TRelease {
    TExec& X;
    TScriptValue* Frame;
    TScriptValue** Refs;
    int Count;
    ~TRelease() {
      for (int i = 0; i < Count; ++i) Frame[i].Clear();
      X.Top = Frame;
      X.RefTop = Refs;
    }
  } LRelease{*X, LFrame, LRefSlots, LSize + LRefs};
  X->Top += LSize + LRefs;
  X->RefTop += LRefs;
  try {
    for (int i = 0; i < LSize; ++i) script::InitValue(AProc.SlotKinds[i], LFrame[i]);
    for (size_t i = 0; i < AProc.Params.size(); ++i) {
      const script::TParam& p = AProc.Params[i];
      if (p.IsVar) {
        // A var parameter's Slot indexes the reference area, a value parameter's the frame, so the
        // same number can occur in both.
        TScriptValue& v = LVarValues[p.Slot];
        v.V = AArgs[i];
        LRefSlots[p.Slot] = &v;
      } else {
        LFrame[p.Slot].V = AArgs[i];
        script::Coerce(p.Kind, LFrame[p.Slot]);
      }
    }
    TScriptValue LResult;
    script::RunProc(*X, AProc, LFrame, LRefSlots, AResult ? &LResult : nullptr);
    // Reached only when the procedure ended without an error, so a failed call leaves the caller's
    // arguments as they were.
    for (size_t i = 0; i < AProc.Params.size(); ++i) {
      const script::TParam& p = AProc.Params[i];
      if (!p.IsVar) continue;
      TScriptValue& v = LVarValues[p.Slot];
      if (v.IsObject()) AArgs[i].Clear();
      else AArgs[i] = std::move(v.V);
    }
    if (AResult) {
      if (LResult.IsObject()) AResult->Clear();
      else *AResult = std::move(LResult.V);
    }
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception& e) {
    X->Fail(e.what());
  }
}

Variant TScript::Value(std::string_view AName) const {
  std::string LLower = ScriptLowerName(AName);
  const TSymbol* s = nullptr;
  // A name in the program hides the host's even when it has no slot, and the answer is then Empty.
  // Parents are not asked.
  if (auto it = FProgram.find(LLower); it != FProgram.end()) s = &it->second;
  else if (auto it = FHost.find(LLower); it != FHost.end()) s = &it->second;
  if (!s || !s->Slot || s->Slot->IsObject()) return Variant();
  return s->Slot->V;
}

}  // namespace rtl
