// The compiled form of a script: a tree of expression and statement nodes whose names are already
// resolved to storage (global slots, frame slots, var-parameter references, procedures and host
// functions), run against one execution state. Internal to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/script/rtlScriptError.h"
#include "platform/script/rtlScriptValue.h"

namespace rtl::script {

// The declared type of a variable or parameter: what an assignment converts to.
enum class TVarKind : uint8_t { Variant, Integer, Int64, Double, Currency, Date, String, Boolean,
                                Object };

// Converts AValue in place to AKind (nothing for Variant); raises EVariantError as rtl::Variant does.
void Coerce(TVarKind AKind, TScriptValue& AValue);
// The initial value of a variable of AKind.
void InitValue(TVarKind AKind, TScriptValue& AValue);

struct TNode {
  int Line = 0;
  int Col = 0;
};

struct TProc;

// The state of one running call: the value stack with the current frame, the var-parameter
// references, the call depth and the steps left.
struct TExec {
  TScriptValue* Frame = nullptr;
  TScriptValue** Refs = nullptr;
  TScriptValue* Top = nullptr;
  TScriptValue* Limit = nullptr;
  TScriptValue** RefTop = nullptr;
  TScriptValue** RefLimit = nullptr;
  uint64_t Steps = 0;
  int Depth = 0;
  int Weight = 0;  // the nesting weights of the procedures running
  const TNode* At = nullptr;  // the statement running, for the position of a run-time error

  void Step(const TNode* ANode) {
    At = ANode;
    if (--Steps == 0) StepLimit();
  }
  [[noreturn]] void StepLimit() const;
  [[noreturn]] void Fail(const std::string& AMessage) const;
  // Reserves ACount values and ARefs references above the top, or raises "Stack overflow".
  void Reserve(int ACount, int ARefs) const;
};

constexpr int kMaxCallDepth = 200;
// The sum of the nesting weights along a call chain: it bounds the C++ stack that evaluation of
// the tree needs, whatever the mix of recursion and deep expressions.
constexpr int kMaxWeight = 6000;
constexpr size_t kMaxTextLength = size_t{1} << 26;  // bytes of a text made by "+"

struct TExpr : TNode {
  virtual ~TExpr() = default;
  // Writes the value into AOut, a fresh or cleared value no other node reads.
  virtual void Eval(TExec& X, TScriptValue& AOut) const = 0;
  // The storage of a variable expression; nullptr for others.
  virtual TScriptValue* Ref(TExec&) const { return nullptr; }
  virtual bool IsVariable() const { return false; }
  // The declared type of a variable expression.
  virtual TVarKind Kind() const { return TVarKind::Variant; }
  bool Constant = false;  // made of constants only, though folding it failed
  int Height = 1;  // of the subtree, bounded so that evaluation cannot exhaust the C++ stack
};
using TExprPtr = std::unique_ptr<TExpr>;

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

struct TStmt : TNode {
  virtual ~TStmt() = default;
  virtual TFlow Exec(TExec& X) const = 0;
};
using TStmtPtr = std::unique_ptr<TStmt>;

struct TParam {
  std::string Name;
  bool IsVar = false;  // var parameter (a reference); const and value parameters are copies
  bool AcceptsValue = false;  // a var parameter that takes a plain value as a local copy
  TVarKind Kind = TVarKind::Variant;
  int Slot = 0;  // in the frame, or in the references for a var parameter
};

struct TProc {
  const void* Owner = nullptr;  // the engine whose program holds it
  std::string Name;
  bool Defined = false;
  bool IsFunction = false;
  int Line = 0;  // of the declaration, or of the first use before it
  int Col = 0;
  std::vector<TParam> Params;
  std::vector<TVarKind> SlotKinds;  // the frame: value parameters, Result, local variables
  int RefCount = 0;
  int ResultSlot = -1;
  int Weight = 1;  // the deepest nesting of statements and expressions in the body
  TStmtPtr Body;
};

// Runs AProc with arguments already placed: AFrame holds its value parameters, ARefs its var
// parameters. Writes the function result into AResult when given.
void RunProc(TExec& X, const TProc& AProc, TScriptValue* AFrame, TScriptValue** ARefs,
             TScriptValue* AResult);

// ---- expressions ----
struct TConstExpr : TExpr {
  explicit TConstExpr(TScriptValue AValue) : Value(std::move(AValue)) {}
  void Eval(TExec&, TScriptValue& AOut) const override { AOut = Value; }
  TScriptValue Value;
};

struct TGlobalExpr : TExpr {
  TGlobalExpr(TScriptValue* ASlot, TVarKind AKind) : Slot(ASlot), VarKind(AKind) {}
  void Eval(TExec&, TScriptValue& AOut) const override { AOut = *Slot; }
  TScriptValue* Ref(TExec&) const override { return Slot; }
  bool IsVariable() const override { return true; }
  TVarKind Kind() const override { return VarKind; }
  TScriptValue* Slot;
  TVarKind VarKind;
};

struct TLocalExpr : TExpr {
  TLocalExpr(int AIndex, TVarKind AKind) : Index(AIndex), VarKind(AKind) {}
  void Eval(TExec& X, TScriptValue& AOut) const override { AOut = X.Frame[Index]; }
  TScriptValue* Ref(TExec& X) const override { return &X.Frame[Index]; }
  bool IsVariable() const override { return true; }
  TVarKind Kind() const override { return VarKind; }
  int Index;
  TVarKind VarKind;
};

struct TRefParamExpr : TExpr {
  TRefParamExpr(int AIndex, TVarKind AKind) : Index(AIndex), VarKind(AKind) {}
  void Eval(TExec& X, TScriptValue& AOut) const override { AOut = *X.Refs[Index]; }
  TScriptValue* Ref(TExec& X) const override { return X.Refs[Index]; }
  bool IsVariable() const override { return true; }
  TVarKind Kind() const override { return VarKind; }
  int Index;
  TVarKind VarKind;
};

enum class TOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr,
                           Eq, Ne, Lt, Gt, Le, Ge, Neg, Not, Plus };

// The Delphi Variant rules of rtl::Variant, with object references compared by identity.
void ApplyBinary(TOp AOp, const TScriptValue& A, const TScriptValue& B, TScriptValue& AOut);
void ApplyUnary(TOp AOp, const TScriptValue& A, TScriptValue& AOut);

struct TUnaryExpr : TExpr {
  TUnaryExpr(TOp AOp, TExprPtr AArg);
  void Eval(TExec& X, TScriptValue& AOut) const override;
  TOp Op;
  TExprPtr Arg;
};

struct TBinaryExpr : TExpr {
  TBinaryExpr(TOp AOp, TExprPtr ALeft, TExprPtr ARight);
  void Eval(TExec& X, TScriptValue& AOut) const override;
  TOp Op;
  TExprPtr Left, Right;
};

// and / or: a Boolean left side that decides the result skips the right side.
struct TLogicalExpr : TBinaryExpr {
  using TBinaryExpr::TBinaryExpr;
  void Eval(TExec& X, TScriptValue& AOut) const override;
};

struct TArrayExpr : TExpr {
  void Eval(TExec& X, TScriptValue& AOut) const override;
  std::vector<TExprPtr> Items;
};

// A call of a script procedure or function; the procedure may be defined after the call. A value
// given to a var parameter that accepts one is held in a temporary while the call runs.
struct TCallExpr : TExpr {
  void Eval(TExec& X, TScriptValue& AOut) const override;
  TProc* Proc = nullptr;
  std::vector<TExprPtr> Args;
};

struct THostFunction {
  std::string Name;
  int MinArgs = 0;
  int MaxArgs = 0;
  uint32_t VarMask = 0;  // bit i: argument i is a var argument
  TScriptFunction Call;
  int Tag = 0;
};

struct THostCallExpr : TExpr {
  void Eval(TExec& X, TScriptValue& AOut) const override;
  const THostFunction* Function = nullptr;
  std::vector<TExprPtr> Args;
};

// Any: parentheses that take the arguments of a method or of an indexed property alike.
enum class TArgsForm : uint8_t { None, Brackets, Parens, Any };

// obj.Name, obj.Name[args], obj.Name(args); the member is looked up in the object's class at run
// time and kept for the next object of the same class.
struct TMemberExpr : TExpr {
  void Eval(TExec& X, TScriptValue& AOut) const override;
  // The object and its member; nullptr member for a name the class does not know.
  const TScriptMember* Resolve(TExec& X, TScriptValue& AObject) const;
  TExprPtr Object;
  std::string Name;
  std::string Lower;
  TArgsForm Form = TArgsForm::None;
  std::vector<TExprPtr> Args;
  mutable const TScriptClass* CachedClass = nullptr;
  mutable const TScriptMember* CachedMember = nullptr;
};

// Cond ? Then : Else, only the chosen side evaluated.
struct TCondExpr : TExpr {
  void Eval(TExec& X, TScriptValue& AOut) const override;
  TExprPtr Cond, Then, Else;
};

// base[args]: the default property of an object, an element of an array, a character of a text.
struct TIndexExpr : TExpr {
  void Eval(TExec& X, TScriptValue& AOut) const override;
  TExprPtr Base;
  std::vector<TExprPtr> Args;
};

// Evaluates AArgs into stack slots from X.Top with pointers from X.RefTop; the caller releases
// them with TArgsFrame.
class TArgsFrame {
 public:
  TArgsFrame(TExec& X, const std::vector<TExprPtr>& AArgs, uint32_t AVarMask = 0);
  ~TArgsFrame();
  TArgsFrame(const TArgsFrame&) = delete;
  TArgsFrame& operator=(const TArgsFrame&) = delete;
  TScriptArgs Args() const { return {FRefs, FCount}; }

 private:
  TExec& FX;
  TScriptValue* FValues;
  TScriptValue** FRefs;
  int FCount;
};

// Reads AMember of AObject with the arguments.
void GetMember(TExec& X, const TScriptValue& AObject, const TScriptMember& AMember,
               const std::vector<TExprPtr>& AArgs, TScriptValue& AOut);
void ApplyIndex(TExec& X, const TScriptValue& ABase, const TScriptArgs& AArgs, TScriptValue& AOut);

// ---- statements ----
struct TBlockStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  std::vector<TStmtPtr> Items;
};

struct TAssignStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TExprPtr Target;  // a variable
  TExprPtr Value;
};

struct TMemberAssignStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  std::unique_ptr<TMemberExpr> Target;
  TExprPtr Value;
};

struct TIndexAssignStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TExprPtr Base;
  std::vector<TExprPtr> Args;
  TExprPtr Value;
};

struct TExprStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TExprPtr Expr;
};

struct TIfStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TExprPtr Cond;
  TStmtPtr Then, Else;
};

struct TWhileStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TExprPtr Cond;
  TStmtPtr Body;
};

struct TRepeatStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TBlockStmt Body;
  TExprPtr Cond;
};

struct TForStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TExprPtr Var;
  TExprPtr From, To;
  bool Down = false;
  TStmtPtr Body;
};

// for (Init; Cond; Step) Body: Step runs after every turn, also after continue; no Cond loops
// until a break.
struct TCForStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TStmtPtr Init, Step, Body;
  TExprPtr Cond;
};

struct TCaseStmt : TStmt {
  struct TLabel {
    Variant Low, High;  // equal for a single value
    bool Range = false;
  };
  struct TBranch {
    std::vector<TLabel> Labels;
    TStmtPtr Body;
  };
  TFlow Exec(TExec& X) const override;
  TExprPtr Selector;
  std::vector<TBranch> Branches;
  TStmtPtr Else;
};

struct TFlowStmt : TStmt {
  explicit TFlowStmt(TFlow AFlow) : Flow(AFlow) {}
  TFlow Exec(TExec& X) const override {
    X.Step(this);
    return Flow;
  }
  TFlow Flow;
};

struct TTryStmt : TStmt {
  TFlow Exec(TExec& X) const override;
  TBlockStmt Body;
  std::unique_ptr<TBlockStmt> Except;   // try ... except
  std::unique_ptr<TBlockStmt> Finally;  // try ... finally
};

// The truth of a condition; raises as rtl::Variant for a value that is not one.
bool IsTrue(const TScriptValue& AValue);

}  // namespace rtl::script
