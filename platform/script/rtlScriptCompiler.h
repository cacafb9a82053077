// The front ends: each parses a program of its language and builds the one tree of the engine,
// resolving every name to its storage as it goes (procedures may be used before their
// declaration). TCompiler reads PascalScript and holds what every front end shares: names,
// scopes, procedures, constant folding, postfix access and calls. Raises EScriptError with the
// position of the first error. Internal to the engine.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/script/rtlScriptLexer.h"
#include "platform/script/rtlScriptNodes.h"

namespace rtl {
class TScript;
}

namespace rtl::script {

inline constexpr int kMaxNesting = 200;  // parser recursion
inline constexpr int kMaxHeight = 400;   // expression tree height

class TCompiler {
 public:
  // Reads the PascalScript grammar with the Pascal lexer.
  explicit TCompiler(TScript& AEngine);
  virtual ~TCompiler() = default;
  TCompiler(const TCompiler&) = delete;
  TCompiler& operator=(const TCompiler&) = delete;
  // Builds the whole program into the engine; raises EScriptError at the first error.
  virtual void Run();

 protected:
  // A front end of another language reads its own tokens.
  TCompiler(TScript& AEngine, std::unique_ptr<TTokenSource> ALexer);
  struct TLocal {
    enum { Slot, Ref, Const } Kind = Slot;
    int Index = 0;
    TVarKind VarKind = TVarKind::Variant;
    TScriptValue Value;
  };
  struct TScope {
    TProc* Proc = nullptr;
    std::unordered_map<std::string, TLocal> Names;
  };
  struct TDepth {
    explicit TDepth(TCompiler& C) : FC(C) {
      if (++FC.FNesting > kMaxNesting) FC.Fail("Nesting too deep", FC.FTok);
      FC.FWeight = std::max(FC.FWeight, FC.FNesting);
    }
    ~TDepth() { --FC.FNesting; }
    TCompiler& FC;
  };

  [[noreturn]] void Fail(const std::string& AMessage, const TToken& AAt) const {
    throw EScriptError(AMessage, AAt.Line, AAt.Col);
  }
  [[noreturn]] void Expected(const std::string& AWhat) const {
    Fail(AWhat + " expected but " + Shown(FTok) + " found", FTok);
  }
  static std::string Shown(const TToken& t) {
    if (t.Kind == TTok::Name) return "'" + t.Text + "'";
    if (t.Kind == TTok::Number) return "number";
    if (t.Kind == TTok::Text) return "string";
    return TokenName(t.Kind);
  }
  void Advance() {
    FLastLine = FTok.Line;
    FTok = std::move(FNext);
    FNext = FTok.Kind == TTok::Eof ? TToken{TTok::Eof, {}, {}, {}, FTok.Line, FTok.Col}
                                   : FLexer->Next();
  }
  bool Accept(TTok AKind) {
    if (FTok.Kind != AKind) return false;
    Advance();
    return true;
  }
  void Expect(TTok AKind) {
    if (FTok.Kind != AKind) Expected(TokenName(AKind));
    Advance();
  }
  TToken ExpectName() {
    if (FTok.Kind != TTok::Name) Expected("Identifier");
    TToken t = FTok;
    Advance();
    return t;
  }
  template <class T>
  T* At(T* ANode, const TToken& t) {
    ANode->Line = t.Line;
    ANode->Col = t.Col;
    return ANode;
  }
  void CheckHeight(const TExpr& AExpr, const TToken& t) {
    if (AExpr.Height > kMaxHeight) Fail("Expression too complex", t);
    FWeight = std::max(FWeight, FNesting + AExpr.Height);
  }

  // declarations
  void ParseVarSection(bool AGlobal);
  void ParseConstSection(bool AGlobal);
  void ParseProc();
  TVarKind ParseType();
  void DeclareGlobal(const TToken& AName, TVarKind AKind);
  void CheckNew(const TToken& AName, bool AGlobal);
  TProc* ProcNamed(const TToken& AName);

  // statements
  TStmtPtr ParseStatement();
  void ParseStatements(TBlockStmt& ABlock, std::initializer_list<TTok> AEnds);
  std::unique_ptr<TBlockStmt> ParseBlock();  // begin ... end
  TStmtPtr ParseSimple();
  TStmtPtr ParseIf();
  TStmtPtr ParseWhile();
  TStmtPtr ParseRepeat();
  TStmtPtr ParseFor();
  TStmtPtr ParseCase();
  TStmtPtr ParseTry();
  TStmtPtr ParseExit();

  // ---- shared by the front ends ----
  // A procedure of the program named AName, its body to come; raises on a name already taken.
  // Resets the nesting weight.
  TProc* DefineProc(const TToken& AName, bool AFunction);
  void AddParam(TScope& AScope, const TToken& AName, bool AVar, TVarKind AKind,
                bool AAcceptsValue = false);
  // The result slot of a function; ALower names it in the scope unless it is empty.
  void AddResult(TScope& AScope, TVarKind AKind, const std::string& ALower);
  void DeclareLocal(const TToken& AName, TVarKind AKind);
  // A class or enumeration type of the engine or its parents.
  bool FindHostType(const std::string& ALower, TVarKind& AKind) const;
  void SetMain(std::unique_ptr<TBlockStmt> AMain, int AWeight);
  // A frame for locals of the main block (a block scope, not globals).
  TProc* MainFrame();
  // The checks once the whole program is read: procedures used but never defined, and the
  // arguments of every call of the program's procedures.
  void Finish();
  // ATarget := AValue for a variable, a member or an indexed item; raises otherwise.
  TStmtPtr MakeAssign(TExprPtr ATarget, TExprPtr AValue, const TToken& AAssign,
                      const TToken& AStart);
  // A call used as a statement; raises for any other expression.
  TStmtPtr MakeCallStmt(TExprPtr AExpr, const TToken& AStart);
  // The result slot of the function being read.
  TExprPtr ResultRef() const;
  TExprPtr MakeNil(const TToken& t);
  // A call of the host function ALower (of this engine or its parents) with AArgs; raises when
  // there is none or the count is wrong.
  TExprPtr HostCall(const std::string& ALower, std::vector<TExprPtr> AArgs, const TToken& t);
  // The variable AName of the scope or the program; nullptr when it names no variable.
  TExprPtr VariableNamed(const TToken& AName);
  // A constant of AValue, then its postfix.
  TExprPtr MakeConst(TScriptValue AValue, const TToken& t);

  // expressions
  virtual TExprPtr ParseExpr();
  TExprPtr ParseSimpleExpr();
  TExprPtr ParseTerm();
  TExprPtr ParseFactor();
  TExprPtr ParsePostfix(TExprPtr ABase, bool AFromName);
  TExprPtr ParseName();
  void ParseArgs(std::vector<TExprPtr>& AArgs, TTok AClose);
  TExprPtr MakeUnary(TOp AOp, TExprPtr AArg, const TToken& t);
  TExprPtr MakeBinary(TOp AOp, TExprPtr A, TExprPtr B, const TToken& t);
  Variant ConstValue(TExprPtr AExpr, const TToken& t);
  TExprPtr Fold(TExprPtr AExpr, const TToken& t, bool ARaise = false);
  static bool IsConst(const TExpr& AExpr) {
    return AExpr.Constant || dynamic_cast<const TConstExpr*>(&AExpr) != nullptr;
  }

  TScript& E;
  std::unique_ptr<TTokenSource> FLexer;
  TToken FTok, FNext;
  TScope* FScope = nullptr;  // inside a procedure
  int FNesting = 0;
  int FWeight = 1;  // of the procedure or main block being read
  int FLoops = 0;
  std::vector<std::pair<TCallExpr*, TToken>> FCalls;
  int FLastLine = 0;  // of the token before FTok
  bool FParenIndex = false;  // name(args) on a value indexes it, obj.Name(args) takes either form
};


// Compiles AEngine's text into its (cleared) program.
void CompilePascal(TScript& AEngine);

}  // namespace rtl::script
