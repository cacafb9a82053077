// The script engine: compiles a program of one script language into a tree with resolved storage
// once, then runs its main block or calls its procedures by handle. The host declares classes,
// enumerations, constants, variables, objects and functions; a program sees its own declarations,
// then the host's, then those of its parent engine (by default the global engine with the
// standard library). Scripts reach nothing outside: no files, processes, network or environment.
// Every call has a step budget, so a loop that never ends is an error, not a hang.
// An engine is used by one thread at a time; its parent must outlive it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/rtlScriptError.h"
#include "platform/script/rtlScriptValue.h"

namespace rtl {

namespace script {
struct TProc;
struct TStmt;
struct TExec;
struct THostFunction;
class TCompiler;
}  // namespace script

// A compiled procedure or function: valid until the engine compiles again or is cleared.
using TScriptProc = script::TProc;

class TScript {
 public:
  // The parent is the global engine.
  TScript();
  // AParent may be nullptr: no parent at all.
  explicit TScript(TScript* AParent);
  ~TScript();
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // The process-wide engine that holds the standard library; the default parent of every engine.
  static TScript& Global();

  // ---- source ----
  // "PascalScript" when created; an empty text sets "PascalScript". "PascalScript",
  // "C++Script", "BasicScript" and "JScript" (any case) compile to the same kind of program;
  // another language gives a compile error.
  const std::string& Language() const { return FLanguage; }
  void SetLanguage(const std::string& ALanguage);
  const std::string& Text() const { return FText; }
  void SetText(std::string_view AText);
  void SetLines(const std::vector<std::string>& ALines);
  TScript* Parent() const { return FParent; }
  void SetParent(TScript* AParent);

  // ---- host declarations: they stay through Clear and Compile ----
  // Each is tagged with AddedBy() at the time it is made.
  void SetAddedBy(int ATag) { FAddedBy = ATag; }
  int AddedBy() const { return FAddedBy; }
  // The tag of a host declaration of this engine; -1 when it has none of that name.
  int TagOf(std::string_view AName) const;
  // A class of AName derived from AAncestor (a class of this engine or its parents; empty for
  // none). Declaring a class again returns the existing one. Raises EScriptError when AAncestor
  // is not known.
  TScriptClass& AddClass(const std::string& AName, const std::string& AAncestor);
  // The class of that name here or in a parent; nullptr when none.
  const TScriptClass* FindClass(std::string_view AName) const;
  // The type ATypeName with the constants of AList ("a, b, c"), numbered from 0.
  void AddEnum(const std::string& ATypeName, std::string_view AList);
  void AddConst(const std::string& AName, const Variant& AValue);
  // A variable of the host: declaring it again sets its value. Compiled code reads the current
  // value at every use.
  void AddVariable(const std::string& AName, const Variant& AValue);
  void AddObject(const std::string& AName, void* AInstance, const TScriptClass* AClass);
  // AVarMask bit i makes argument i a var argument (the script must pass a variable).
  void AddFunction(const std::string& AName, int AMinArgs, int AMaxArgs, TScriptFunction ACall,
                   uint32_t AVarMask = 0);

  // ---- compiling ----
  // Drops the source and the compiled program.
  void Clear();
  // True on success. On failure ErrorMsg holds "Line L, column C: message" and the engine is not
  // compiled.
  bool Compile();
  bool Compiled() const { return FCompiled; }
  const std::string& ErrorMsg() const { return FErrorMsg; }
  int ErrorLine() const { return FErrorLine; }
  int ErrorCol() const { return FErrorCol; }
  // Rises with every compilation and clearing: handles of an older generation are stale.
  uint64_t Generation() const { return FGeneration; }

  // ---- running ----
  // The procedure or function of this engine's program; nullptr when none.
  const TScriptProc* FindProc(std::string_view AName) const;
  int ParamCount(const TScriptProc& AProc) const;
  // Calls AProc of this engine's program with AArgs, one per parameter; var parameters write back
  // into their argument. A function's result goes to AResult when given. Objects leave as Empty.
  // Requires a handle of this engine's current compilation (handles of an earlier one must not be
  // used). Raises EScriptError ("Line L, column C: ...") on any run-time error, when the engine is
  // not compiled, when a parent was compiled or cleared since, and when the step budget is used
  // up (EScriptStepLimit).
  void Call(const TScriptProc* AProc, std::span<Variant> AArgs, Variant* AResult = nullptr);
  // Runs the main block; nothing when there is none.
  void Execute();
  // Steps allowed to one call (statements and loop turns); 0 is taken as 1.
  void SetStepLimit(uint64_t ASteps) { FStepLimit = ASteps ? ASteps : 1; }
  uint64_t StepLimit() const { return FStepLimit; }
  // A global variable or constant of the program, or a host variable; Empty when none.
  Variant Value(std::string_view AName) const;

 private:
  friend class script::TCompiler;

  enum class TSymKind { Variable, Const, Proc, Function };
  struct TSymbol {
    TSymKind Kind = TSymKind::Variable;
    TScriptValue* Slot = nullptr;  // a variable's storage; a constant's value
    uint8_t VarKind = 0;           // script::TVarKind of a variable
    script::TProc* Proc = nullptr;
    const script::THostFunction* Function = nullptr;
    int Tag = 0;
  };

  void ClearProgram();
  const TSymbol* FindSymbol(std::string_view ALower) const;  // program, host, then parents
  TSymbol& HostSymbol(const std::string& AName, TSymKind AKind);
  void Run(const script::TProc& AProc, std::span<Variant> AArgs, Variant* AResult);
  void CheckCurrent() const;

  std::string FLanguage = "PascalScript";
  std::string FText;
  TScript* FParent = nullptr;
  int FAddedBy = 0;

  // host declarations
  std::unordered_map<std::string, TSymbol> FHost;
  std::deque<TScriptValue> FHostSlots;
  std::vector<std::unique_ptr<script::THostFunction>> FFunctions;
  std::unordered_map<std::string, std::unique_ptr<TScriptClass>> FClasses;
  std::unordered_map<std::string, int> FClassTags;
  std::unordered_map<std::string, int> FTypes;  // enumeration types, by tag

  // the compiled program
  std::unordered_map<std::string, TSymbol> FProgram;
  std::deque<TScriptValue> FGlobals;
  std::vector<std::unique_ptr<script::TProc>> FProcs;
  std::unique_ptr<script::TStmt> FMain;
  const script::TProc* FMainFrame = nullptr;  // the main block's locals, when it has any
  int FMainWeight = 1;
  std::vector<std::pair<const TScript*, uint64_t>> FAncestorGenerations;
  bool FCompiled = false;
  uint64_t FGeneration = 0;
  std::string FErrorMsg;
  int FErrorLine = 0;
  int FErrorCol = 0;

  // running
  uint64_t FStepLimit = 10'000'000;
  std::unique_ptr<TScriptValue[]> FStack;
  std::unique_ptr<TScriptValue*[]> FRefStack;
  script::TExec* FActive = nullptr;
};

}  // namespace rtl
