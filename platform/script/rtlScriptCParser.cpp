/*
 * Parses C-like script text by recursive descent and builds the engine's statement and expression
 * trees while it reads, for C++Script and for JScript. Run walks the top level, hands functions to
 * ParseFunction and gathers everything else into one main block, which SetMain and then Finish
 * receive at the end. Statement methods call each other for nested code and reach expressions
 * through ParseExpr, which descends by binding strength to ParsePrimary. They share the current
 * token FTok with the lookahead FNext, the scope FScope (null at the top level, where declarations
 * become globals), the loop count FLoops and the running FWeight.
 */
#include "platform/script/rtlScriptCParser.h"

#include <algorithm>
#include <unordered_set>

#include "platform/script/rtlScript.h"
#include "platform/script/rtlScriptDialectLexer.h"

namespace rtl::script {
namespace {

// The C++Script names of the built-in types.
bool CTypeKind(const std::string& ALower, TVarKind& AKind) {
  // Several names fold into one kind: "byte" and "short" become a plain Integer, "float" a Double
  // and "char" a String. The keys are lower case, so callers must pass a token's Lower.
  static const std::unordered_map<std::string, TVarKind> LTypes = {
      {"int", TVarKind::Integer},        {"long", TVarKind::Integer},
      {"short", TVarKind::Integer},      {"byte", TVarKind::Integer},
      {"integer", TVarKind::Integer},    {"int64", TVarKind::Int64},
      {"cardinal", TVarKind::Int64},     {"float", TVarKind::Double},
      {"double", TVarKind::Double},      {"extended", TVarKind::Double},
      {"real", TVarKind::Double},        {"currency", TVarKind::Currency},
      {"tdatetime", TVarKind::Date},     {"string", TVarKind::String},
      {"ansistring", TVarKind::String},  {"widestring", TVarKind::String},
      {"char", TVarKind::String},        {"bool", TVarKind::Boolean},
      {"boolean", TVarKind::Boolean},    {"variant", TVarKind::Variant},
      {"olevariant", TVarKind::Variant}, {"pointer", TVarKind::Variant},
  };
  auto it = LTypes.find(ALower);
  // AKind stays untouched on a miss; ParseCType relies on this to keep its Variant default for
  // "void".
  if (it == LTypes.end()) return false;
  AKind = it->second;
  return true;
}

// One grammar serves both languages, and FJS picks the differences: typed declarations with block
// scope in C++Script, untyped ones with function scope in JScript.
class TCParser : public TCompiler {
 public:
  // Both languages read the same CLike tokens, so their differences lie in how this class handles
  // the words.
  TCParser(TScript& AEngine, bool AJScript)
      : TCompiler(AEngine, std::make_unique<TDialectLexer>(AEngine.Text(), TDialect::CLike)),
        FJS(AJScript) {}
  void Run() override;

 private:
  // AWord must be given in lower case, because it is compared with the token's Lower.
  bool IsWord(const char* AWord) const { return FTok.Kind == TTok::Name && FTok.Lower == AWord; }
  bool AcceptWord(const char* AWord) {
    if (!IsWord(AWord)) return false;
    Advance();
    return true;
  }
  void ExpectWord(const char* AWord) {
    if (!AcceptWord(AWord)) Expected(std::string("'") + AWord + "'");
  }
  bool IsReserved(const std::string& ALower) const;
  // A C++Script type name, as the start of a declaration.
  bool IsTypeStart() const;
  TVarKind ParseCType();
  // ';' or a line end or '}' or the end of the text.
  void EndStatement();

  // From the name on: C++Script gives the result type (void: a procedure), JScript none.
  void ParseFunction(TVarKind AKind, bool AProcedure);
  // A declaration statement from its type or "var"; the assignments of initial values go to AInit.
  void ParseDeclaration(TBlockStmt& AInit);
  void ParseDeclarators(TVarKind AKind, TBlockStmt& AInit);

  TStmtPtr ParseStatement();
  std::unique_ptr<TBlockStmt> ParseBlock();
  TStmtPtr ParseSimple();
  TStmtPtr ParseIf();
  TStmtPtr ParseWhile();
  TStmtPtr ParseDo();
  TStmtPtr ParseFor();
  TStmtPtr ParseReturn();
  TStmtPtr ParseTry();
  TStmtPtr ParseLoopBody();
  TExprPtr CloneVariable(const TExpr& ATarget, const TToken& t);
  TExprPtr Negate(TExprPtr AExpr, const TToken& t);

  TExprPtr ParseExpr() override;
  TExprPtr ParseBinary(int ALevel);
  TExprPtr ParseUnary();
  TExprPtr ParsePrimary();

  // True for JScript, false for C++Script; set once by the constructor.
  bool FJS;
};

bool TCParser::IsReserved(const std::string& ALower) const {
  // These words are refused as names of functions, parameters and variables, and at the start of
  // an expression. Type names such as "int" are not among them; IsTypeStart tells those apart by
  // the next token.
  static const std::unordered_set<std::string> LC = {
      "if", "else", "while", "for", "do", "return", "break", "continue", "true", "false", "nil",
      "void", "try", "catch", "finally", "switch", "case", "default", "new", "delete", "const"};
  static const std::unordered_set<std::string> LJS = {"function", "var", "let"};
  return LC.count(ALower) || (FJS && LJS.count(ALower));
}

bool TCParser::IsTypeStart() const {
  if (FJS || FTok.Kind != TTok::Name) return false;
  TVarKind LKind;
  // "const" is enough by itself in C++Script, as no statement or expression can start with it.
  if (FTok.Lower == "const") return true;
  if (!CTypeKind(FTok.Lower, LKind) && FTok.Lower != "void" && !FindHostType(FTok.Lower, LKind))
    return false;
  // A type name counts as a type only if a name, '&' or '*' follows. "string s" starts a
  // declaration, while "string(x)" goes on to be read as a statement. LKind is filled by the
  // lookups but not used here.
  return FNext.Kind == TTok::Name || FNext.Kind == TTok::Amp || FNext.Kind == TTok::Star;
}

TVarKind TCParser::ParseCType() {
  AcceptWord("const");
  TToken t = ExpectName();
  // For "void" neither lookup changes this, so the caller gets Variant and can't tell the two
  // apart. Run therefore checks for "void" before it calls here.
  TVarKind LKind = TVarKind::Variant;
  if (!CTypeKind(t.Lower, LKind) && t.Lower != "void" && !FindHostType(t.Lower, LKind))
    Fail("Unknown type: '" + t.Text + "'", t);
  Accept(TTok::Star);  // an object reference written as a pointer
  return LKind;
}

void TCParser::EndStatement() {
  if (Accept(TTok::Semicolon)) return;
  // '}' is left in place for ParseBlock to consume. A token on a later line than FLastLine also
  // ends the statement, so "a = 1" and "b = 2" on two lines need no ';', but on one line they do.
  if (FTok.Kind == TTok::RBrace || FTok.Kind == TTok::Eof || FTok.Line > FLastLine) return;
  Expected("';'");
}

// ---- declarations ----

void TCParser::Run() {
  // Kept apart from LInit until the whole text is read, so that C++Script globals get their values
  // before the main block runs, even when they are declared below it.
  auto LMain = std::make_unique<TBlockStmt>();
  auto LInit = std::make_unique<TBlockStmt>();  // C++Script: initial values of globals
  At(LInit.get(), FTok);
  int LMainWeight = 1;
  bool LHaveMain = false;
  while (FTok.Kind != TTok::Eof) {
    // The weight starts afresh for each top-level item. A function stores its own in its TProc,
    // while the main block takes the largest among its pieces, so one function's weight does not
    // leak into the next item.
    FWeight = 1;
    if (FJS && AcceptWord("function")) {
      ParseFunction(TVarKind::Variant, false);
    } else if (IsTypeStart()) {
      const bool LVoid = IsWord("void");
      TVarKind LKind = ParseCType();
      // Type and name look alike for both forms; the '(' after the name decides. "int f(" starts a
      // function, "int x = 1" a list of variables.
      if (FTok.Kind == TTok::Name && FNext.Kind == TTok::LParen) {
        ParseFunction(LKind, LVoid);
      } else {
        if (LVoid) Fail("Variables cannot be void", FTok);
        ParseDeclarators(LKind, *LInit);
        LMainWeight = std::max(LMainWeight, FWeight);
      }
    } else if (!FJS) {
      if (FTok.Kind != TTok::LBrace) Expected("Declaration");
      if (LHaveMain) Fail("The main block is already defined", FTok);
      LHaveMain = true;
      // With a scope set, declarations inside the braces become locals of the main frame instead
      // of globals. LScope lives on the stack, so FScope must be reset before this branch ends.
      TScope LScope;
      LScope.Proc = MainFrame();
      FScope = &LScope;
      LMain->Items.push_back(ParseBlock());
      FScope = nullptr;
      LMainWeight = std::max(LMainWeight, FWeight);
    } else {
      if (IsWord("var") || IsWord("let") || IsWord("const")) {
        // JScript initial values go straight into the main block and not into LInit, so they keep
        // their place among the statements around them.
        ParseDeclaration(*LMain);
      } else if (TStmtPtr s = ParseStatement()) {
        LMain->Items.push_back(std::move(s));
      }
      LMainWeight = std::max(LMainWeight, FWeight);
    }
  }
  // LInit comes first and the main statements are appended to it, which gives the order of
  // execution.
  for (TStmtPtr& s : LMain->Items) LInit->Items.push_back(std::move(s));
  SetMain(std::move(LInit), LMainWeight);
  Finish();
}

void TCParser::ParseFunction(TVarKind AKind, bool AProcedure) {
  TToken LName = ExpectName();
  if (IsReserved(LName.Lower)) Fail("Identifier expected", LName);
  // FScope is set while a body is being parsed, so a non-null value here means a function inside
  // another.
  if (FScope) Fail("Nested procedures are not available", LName);
  TProc* p = DefineProc(LName, !AProcedure);
  TScope LScope;
  LScope.Proc = p;
  FScope = &LScope;
  Expect(TTok::LParen);
  // "f(void)" means no parameters. Without this step ParseCType would take "void" as a type and
  // the ')' would then fail as a missing name.
  if (!FJS && IsWord("void") && FNext.Kind == TTok::RParen) Advance();
  if (FTok.Kind != TTok::RParen) {
    do {
      if (FJS) {
        TToken n = ExpectName();
        if (IsReserved(n.Lower)) Fail("Identifier expected", n);
        AddParam(LScope, n, true, TVarKind::Variant, true);
        // In a do-while, continue jumps to the condition, so the comma is still consumed before
        // the next parameter.
        continue;
      }
      TVarKind LKind = ParseCType();
      const bool LRef = Accept(TTok::Amp);
      TToken n = ExpectName();
      if (IsReserved(n.Lower)) Fail("Identifier expected", n);
      AddParam(LScope, n, LRef, LKind);
    } while (Accept(TTok::Comma));
  }
  Expect(TTok::RParen);
  // The result has to exist before the body is parsed, because each "return x" in it is turned
  // into an assignment to it.
  if (!AProcedure) AddResult(LScope, AKind, "");
  if (FTok.Kind != TTok::LBrace) Expected("'{'");
  p->Body = ParseBlock();
  p->Weight = FWeight;
  // LScope dies with this call. A pointer left behind would dangle, and the next function would be
  // refused as nested.
  FScope = nullptr;
}

void TCParser::ParseDeclaration(TBlockStmt& AInit) {
  TVarKind LKind = TVarKind::Variant;
  // All three words are treated alike, so "let" gets the same scope as "var".
  if (FJS) Advance();  // var, let or const
  else LKind = ParseCType();
  ParseDeclarators(LKind, AInit);
}

void TCParser::ParseDeclarators(TVarKind AKind, TBlockStmt& AInit) {
  do {
    // ParseCType has already taken a '*' next to the type; this one serves the later names, as in
    // "TFont *a, *b".
    Accept(TTok::Star);
    TToken n = ExpectName();
    if (IsReserved(n.Lower)) Fail("Identifier expected", n);
    // var names a variable again in JScript; in C++Script a block may hide an outer name.
    TExprPtr LExisting = FJS && FScope && FScope->Names.count(n.Lower) ? VariableNamed(n) : nullptr;
    // A repeated "var x" in a JScript function keeps the first variable and its value, and at most
    // adds an assignment.
    if (!LExisting) {
      if (FScope) DeclareLocal(n, AKind);
      else DeclareGlobal(n, AKind);
    }
    if (FTok.Kind == TTok::Assign) {
      TToken LAssign = FTok;
      Advance();
      // The name is looked up after its declaration, so the assignment reaches the new variable
      // even where it hides an outer one. A name without '=' adds no statement.
      TExprPtr LTarget = VariableNamed(n);
      AInit.Items.push_back(MakeAssign(std::move(LTarget), ParseExpr(), LAssign, n));
    }
  } while (Accept(TTok::Comma));
  EndStatement();
}

// ---- statements ----

std::unique_ptr<TBlockStmt> TCParser::ParseBlock() {
  auto b = std::make_unique<TBlockStmt>();
  At(b.get(), FTok);
  Expect(TTok::LBrace);
  // Names declared in a block end with it (JScript's var keeps its function scope).
  std::unordered_map<std::string, TLocal> LOuter;
  // The whole name table is copied and put back at the closing brace. After "int x; { string x; }"
  // the name x means the integer again.
  if (FScope && !FJS) LOuter = FScope->Names;
  while (FTok.Kind != TTok::RBrace) {
    // Stops at the end of the text with a message about the missing brace.
    if (FTok.Kind == TTok::Eof) Expected("'}'");
    if (FJS ? IsWord("var") || IsWord("let") || IsWord("const") : IsTypeStart()) {
      // ParseStatement makes its own TDepth; this branch goes round it and needs one too.
      TDepth LDepth(*this);
      ParseDeclaration(*b);
    } else if (TStmtPtr s = ParseStatement()) {
      b->Items.push_back(std::move(s));
    }
  }
  Advance();
  if (FScope && !FJS) FScope->Names = std::move(LOuter);
  return b;
}

TStmtPtr TCParser::ParseStatement() {
  TDepth LDepth(*this);
  // Null stands for an empty statement. Callers must check for it: blocks skip it, and
  // ParseLoopBody puts an empty block in its place.
  if (Accept(TTok::Semicolon)) return nullptr;
  if (FTok.Kind == TTok::LBrace) return ParseBlock();
  if (FTok.Kind == TTok::Name) {
    if (IsWord("if")) return ParseIf();
    if (IsWord("while")) return ParseWhile();
    if (IsWord("do")) return ParseDo();
    if (IsWord("for")) return ParseFor();
    if (IsWord("return")) return ParseReturn();
    if (IsWord("try")) return ParseTry();
    if (IsWord("break") || IsWord("continue")) {
      // FLoops is raised only while ParseLoopBody runs, so a stray break or continue is caught
      // while parsing, not at run time.
      if (FLoops == 0) Fail("'" + FTok.Lower + "' outside a loop", FTok);
      auto s = std::make_unique<TFlowStmt>(IsWord("break") ? TFlow::Break : TFlow::Continue);
      At(s.get(), FTok);
      Advance();
      EndStatement();
      return s;
    }
    if (IsWord("function") && FJS) Fail("Nested procedures are not available", FTok);
    if (FJS ? IsWord("var") || IsWord("let") || IsWord("const") : IsTypeStart()) {
      // A declaration as the body of if or a loop: its initial values form a block.
      auto b = std::make_unique<TBlockStmt>();
      At(b.get(), FTok);
      ParseDeclaration(*b);
      return b;
    }
  }
  TStmtPtr s = ParseSimple();
  EndStatement();
  return s;
}

// "x += 1" is built as "x = x + 1", and a tree node has a single owner, so the variable read on
// the right needs a node of its own. Locals, reference parameters and globals can be copied; a
// target of another node kind stops with an error. The return below counts on Fail not coming
// back, as e would still be null.
TExprPtr TCParser::CloneVariable(const TExpr& ATarget, const TToken& t) {
  TExpr* e = nullptr;
  if (auto* l = dynamic_cast<const TLocalExpr*>(&ATarget)) e = new TLocalExpr(l->Index, l->VarKind);
  else if (auto* r = dynamic_cast<const TRefParamExpr*>(&ATarget))
    e = new TRefParamExpr(r->Index, r->VarKind);
  else if (auto* g = dynamic_cast<const TGlobalExpr*>(&ATarget))
    e = new TGlobalExpr(g->Slot, g->VarKind);
  else
    Fail("Variable required", t);
  return TExprPtr(At(e, t));
}

// Parses an assignment, a step or a call without its terminator, so that ParseFor can use it for
// parts that end in ';' or ')'. Assignments and ++ exist only here, not in expressions: "a = b =
// c" and "y = x++" are refused.
TStmtPtr TCParser::ParseSimple() {
  TToken LStart = FTok;
  if (FTok.Kind == TTok::PlusPlus || FTok.Kind == TTok::MinusMinus) {
    const TOp LOp = FTok.Kind == TTok::PlusPlus ? TOp::Add : TOp::Sub;
    Advance();
    TExprPtr LTarget = ParsePrimary();
    // The copy must be made before LTarget is moved into the assignment.
    TExprPtr LValue = MakeBinary(LOp, CloneVariable(*LTarget, LStart),
                                 TExprPtr(At(new TConstExpr(TScriptValue{Variant(1)}), LStart)),
                                 LStart);
    return MakeAssign(std::move(LTarget), std::move(LValue), LStart, LStart);
  }
  if (FTok.Kind != TTok::Name) Expected("Statement");
  TExprPtr LTarget = ParsePrimary();
  TToken LOpTok = FTok;
  TOp LOp;
  switch (FTok.Kind) {
    case TTok::Assign:
      Advance();
      return MakeAssign(std::move(LTarget), ParseExpr(), LOpTok, LStart);
    case TTok::PlusPlus:
    case TTok::MinusMinus: {
      Advance();
      TExprPtr LValue = MakeBinary(LOpTok.Kind == TTok::PlusPlus ? TOp::Add : TOp::Sub,
                                   CloneVariable(*LTarget, LStart),
                                   TExprPtr(At(new TConstExpr(TScriptValue{Variant(1)}), LOpTok)),
                                   LOpTok);
      return MakeAssign(std::move(LTarget), std::move(LValue), LOpTok, LStart);
    }
    case TTok::PlusAssign: LOp = TOp::Add; break;
    case TTok::MinusAssign: LOp = TOp::Sub; break;
    case TTok::StarAssign: LOp = TOp::Mul; break;
    case TTok::SlashAssign: LOp = TOp::Div; break;
    // With no assignment or step after it, the expression has to stand as a call.
    default: return MakeCallStmt(std::move(LTarget), LStart);
  }
  Advance();
  TExprPtr LOld = CloneVariable(*LTarget, LStart);
  // ParseExpr takes the whole right side as one operand. With x = 10, "x -= 3 - 1" computes 10 - 2
  // and gives 8, not 6.
  TExprPtr LValue = MakeBinary(LOp, std::move(LOld), ParseExpr(), LOpTok);
  return MakeAssign(std::move(LTarget), std::move(LValue), LOpTok, LStart);
}

TStmtPtr TCParser::ParseLoopBody() {
  ++FLoops;
  TStmtPtr s = ParseStatement();
  --FLoops;
  // A loop written as "while (f());" gets an empty block, so a loop's Body is not null.
  if (!s) s = std::make_unique<TBlockStmt>();
  return s;
}

TStmtPtr TCParser::ParseIf() {
  auto s = std::make_unique<TIfStmt>();
  At(s.get(), FTok);
  Advance();
  Expect(TTok::LParen);
  s->Cond = ParseExpr();
  Expect(TTok::RParen);
  // Stays null for "if (x);". An inner if reads its own "else" before returning here, so an "else"
  // belongs to the nearest if.
  s->Then = ParseStatement();
  if (AcceptWord("else")) s->Else = ParseStatement();
  return s;
}

TStmtPtr TCParser::ParseWhile() {
  auto s = std::make_unique<TWhileStmt>();
  At(s.get(), FTok);
  Advance();
  Expect(TTok::LParen);
  s->Cond = ParseExpr();
  Expect(TTok::RParen);
  s->Body = ParseLoopBody();
  return s;
}

// Used for "!" and for the condition of do-while.
TExprPtr TCParser::Negate(TExprPtr AExpr, const TToken& t) {
  // The truth of any value turned round: x == false.
  return MakeBinary(TOp::Eq, std::move(AExpr),
                    TExprPtr(At(new TConstExpr(TScriptValue{Variant(false)}), t)), t);
}

TStmtPtr TCParser::ParseDo() {
  auto s = std::make_unique<TRepeatStmt>();
  At(s.get(), FTok);
  Advance();
  // The loop body goes in as a single item, since this node holds its Body as a block by value.
  s->Body.Items.push_back(ParseLoopBody());
  ExpectWord("while");
  TToken LAt = FTok;
  Expect(TTok::LParen);
  // TRepeatStmt ends when its condition becomes true, the reverse of "while". For "while (i < 3)"
  // the node holds "(i < 3) == false", which turns true at i = 3 and stops the loop.
  s->Cond = Negate(ParseExpr(), LAt);
  Expect(TTok::RParen);
  EndStatement();
  return s;
}

TStmtPtr TCParser::ParseFor() {
  auto s = std::make_unique<TCForStmt>();
  At(s.get(), FTok);
  Advance();
  Expect(TTok::LParen);
  std::unordered_map<std::string, TLocal> LOuter;
  // Saved before the loop variable is declared and restored after the body, so in C++Script "for
  // (int i = 0; ...)" does not leave i behind.
  if (FScope && !FJS) LOuter = FScope->Names;
  if (FTok.Kind != TTok::Semicolon) {
    if (FJS ? IsWord("var") || IsWord("let") : IsTypeStart()) {
      auto b = std::make_unique<TBlockStmt>();
      At(b.get(), FTok);
      TVarKind LKind = TVarKind::Variant;
      if (FJS) Advance();
      else LKind = ParseCType();
      // The declarators without the statement end: the ';' belongs to the loop.
      do {
        TToken n = ExpectName();
        if (IsReserved(n.Lower)) Fail("Identifier expected", n);
        // As in ParseDeclarators, a JScript function uses a variable again if the name is already
        // declared.
        bool LExists = FJS && FScope && FScope->Names.count(n.Lower);
        if (!LExists) {
          if (FScope) DeclareLocal(n, LKind);
          else DeclareGlobal(n, LKind);
        }
        if (FTok.Kind == TTok::Assign) {
          TToken LAssign = FTok;
          Advance();
          b->Items.push_back(MakeAssign(VariableNamed(n), ParseExpr(), LAssign, n));
        }
      } while (Accept(TTok::Comma));
      s->Init = std::move(b);
    } else {
      s->Init = ParseSimple();
    }
  }
  Expect(TTok::Semicolon);
  // Each of the three parts may be left out; "for (;;)" leaves Init, Cond and Step null.
  if (FTok.Kind != TTok::Semicolon) s->Cond = ParseExpr();
  Expect(TTok::Semicolon);
  if (FTok.Kind != TTok::RParen) s->Step = ParseSimple();
  Expect(TTok::RParen);
  s->Body = ParseLoopBody();
  if (FScope && !FJS) FScope->Names = std::move(LOuter);
  return s;
}

TStmtPtr TCParser::ParseReturn() {
  TToken LReturn = FTok;
  Advance();
  auto LExit = std::make_unique<TFlowStmt>(TFlow::Exit);
  At(LExit.get(), LReturn);
  // A value must begin on the line of "return" itself. With a line break after the word, it is a
  // plain return and the next line is a statement of its own.
  const bool LValue = FTok.Kind != TTok::Semicolon && FTok.Kind != TTok::RBrace &&
                      FTok.Kind != TTok::Eof && FTok.Line == LReturn.Line;
  if (!LValue) {
    EndStatement();
    return LExit;
  }
  // The main block of C++Script has a scope too, so both the scope and its Proc are checked.
  if (!FScope || !FScope->Proc->IsFunction) Fail("Return with a value outside a function", LReturn);
  auto b = std::make_unique<TBlockStmt>();
  At(b.get(), LReturn);
  auto a = std::make_unique<TAssignStmt>();
  At(a.get(), LReturn);
  // "return a + b" becomes a block of two statements: the result is assigned, then Exit leaves.
  // The order matters, as nothing after Exit would run. A plain "return" leaves the result as it
  // stands.
  a->Target = ResultRef();
  a->Value = ParseExpr();
  b->Items.push_back(std::move(a));
  b->Items.push_back(std::move(LExit));
  EndStatement();
  return b;
}

TStmtPtr TCParser::ParseTry() {
  TToken LTry = FTok;
  Advance();
  if (FTok.Kind != TTok::LBrace) Expected("'{'");
  std::unique_ptr<TBlockStmt> LBody = ParseBlock();
  std::unique_ptr<TTryStmt> LCatch;
  if (IsWord("catch")) {
    LCatch = std::make_unique<TTryStmt>();
    At(LCatch.get(), FTok);
    Advance();
    if (Accept(TTok::LParen)) {
      TToken n = ExpectName();
      // A known variable of that name is used again; otherwise one is declared as a Variant.
      if (!VariableNamed(n)) {
        if (FScope) DeclareLocal(n, TVarKind::Variant);
        else DeclareGlobal(n, TVarKind::Variant);
      }
      Expect(TTok::RParen);
    }
    if (FTok.Kind != TTok::LBrace) Expected("'{'");
    // The statements are moved out of LBody, which is empty from here on; the branch without a
    // catch is the other place that takes them.
    LCatch->Body.Items = std::move(LBody->Items);
    LCatch->Except = ParseBlock();
  }
  if (!AcceptWord("finally")) {
    // A try needs at least one of catch and finally.
    if (!LCatch) Expected("'catch'");
    return LCatch;
  }
  auto LFinally = std::make_unique<TTryStmt>();
  At(LFinally.get(), LTry);
  // With both parts present, the try with its catch becomes the body of an outer try that holds
  // Finally, so the finally block also covers errors raised inside the catch block.
  if (LCatch) LFinally->Body.Items.push_back(std::move(LCatch));
  else LFinally->Body.Items = std::move(LBody->Items);
  if (FTok.Kind != TTok::LBrace) Expected("'{'");
  LFinally->Finally = ParseBlock();
  return LFinally;
}

// ---- expressions ----

TExprPtr TCParser::ParseExpr() {
  TDepth LDepth(*this);
  TExprPtr c = ParseBinary(0);
  if (FTok.Kind != TTok::Question) return c;
  auto e = std::make_unique<TCondExpr>();
  At(e.get(), FTok);
  TToken t = FTok;
  Advance();
  e->Cond = std::move(c);
  e->Then = ParseExpr();
  Expect(TTok::Colon);
  e->Else = ParseExpr();
  // The node is built by hand, so its height is set here too: parts of heights 1, 3 and 2 give 4,
  // which CheckHeight then tests.
  e->Height = std::max({e->Cond->Height, e->Then->Height, e->Else->Height}) + 1;
  CheckHeight(*e, t);
  return e;
}

// Each level reads its operands from the next tighter one, until level 10 hands over to
// ParseUnary. In "2 + 3 * 4" level 8 reads 2, then gets "3 * 4" whole from level 9, which makes
// 14.
TExprPtr TCParser::ParseBinary(int ALevel) {
  // From the loosest binding: || && | ^ & (== !=) (< > <= >=) (<< >>) (+ -) (* / %).
  constexpr int kLevels = 10;
  if (ALevel == kLevels) return ParseUnary();
  // Tells whether a token is an operator of this level. AOp may be written even when the answer is
  // false, so it counts only after true. "||" and "|" give the same TOp, as do "&&" and "&"; they
  // differ in how tightly they bind.
  auto OpAt = [&](TTok AKind, TOp& AOp) {
    switch (ALevel) {
      case 0: AOp = TOp::Or; return AKind == TTok::PipePipe;
      case 1: AOp = TOp::And; return AKind == TTok::AmpAmp;
      case 2: AOp = TOp::Or; return AKind == TTok::Pipe;
      case 3: AOp = TOp::Xor; return AKind == TTok::Caret;
      case 4: AOp = TOp::And; return AKind == TTok::Amp;
      case 5:
        AOp = AKind == TTok::Eq ? TOp::Eq : TOp::Ne;
        return AKind == TTok::Eq || AKind == TTok::NotEq;
      case 6:
        switch (AKind) {
          case TTok::Less: AOp = TOp::Lt; return true;
          case TTok::Greater: AOp = TOp::Gt; return true;
          case TTok::LessEq: AOp = TOp::Le; return true;
          case TTok::GreaterEq: AOp = TOp::Ge; return true;
          default: return false;
        }
      case 7:
        AOp = AKind == TTok::ShlOp ? TOp::Shl : TOp::Shr;
        return AKind == TTok::ShlOp || AKind == TTok::ShrOp;
      case 8:
        AOp = AKind == TTok::Plus ? TOp::Add : TOp::Sub;
        return AKind == TTok::Plus || AKind == TTok::Minus;
      default:
        switch (AKind) {
          case TTok::Star: AOp = TOp::Mul; return true;
          case TTok::Slash: AOp = TOp::Div; return true;
          case TTok::Percent: AOp = TOp::Mod; return true;
          default: return false;
        }
    }
  };
  TExprPtr e = ParseBinary(ALevel + 1);
  TOp LOp;
  while (OpAt(FTok.Kind, LOp)) {
    TToken t = FTok;
    Advance();
    // The tree built so far becomes the left operand, so equal levels group from the left: "10 - 4
    // - 3" is (10 - 4) - 3 = 3.
    e = MakeBinary(LOp, std::move(e), ParseBinary(ALevel + 1), t);
  }
  return e;
}

TExprPtr TCParser::ParseUnary() {
  // A chain such as "!!!x" recurses here without passing through ParseExpr, so the depth is
  // counted here as well.
  TDepth LDepth(*this);
  TToken t = FTok;
  switch (t.Kind) {
    // "!" becomes a comparison with false, while "~" uses TOp::Not. The operand is another unary,
    // so "!a == b" groups as "(!a) == b".
    case TTok::Bang: Advance(); return Negate(ParseUnary(), t);
    case TTok::Minus: Advance(); return MakeUnary(TOp::Neg, ParseUnary(), t);
    case TTok::Plus: Advance(); return MakeUnary(TOp::Plus, ParseUnary(), t);
    case TTok::Tilde: Advance(); return MakeUnary(TOp::Not, ParseUnary(), t);
    default: return ParsePrimary();
  }
}

TExprPtr TCParser::ParsePrimary() {
  TToken t = FTok;
  switch (t.Kind) {
    // Constants return without ParsePostfix, so no index or member can follow a literal number or
    // text.
    case TTok::Number: Advance(); return MakeConst(TScriptValue{t.Value}, t);
    case TTok::Text: Advance(); return MakeConst(TScriptValue{Variant(t.Text)}, t);
    case TTok::LParen: {
      Advance();
      TExprPtr e = ParseExpr();
      Expect(TTok::RParen);
      return ParsePostfix(std::move(e), false);
    }
    case TTok::LBracket: {
      Advance();
      auto a = std::make_unique<TArrayExpr>();
      At(a.get(), t);
      ParseArgs(a->Items, TTok::RBracket);
      // The array must stand higher than its tallest item; an empty "[]" keeps the height it was
      // created with.
      for (const auto& i : a->Items) a->Height = std::max(a->Height, i->Height + 1);
      CheckHeight(*a, t);
      return ParsePostfix(std::move(a), false);
    }
    case TTok::Name:
      // "true", "false" and "nil" are reserved words too, so they have to be handled before the
      // IsReserved test below.
      if (t.Lower == "true" || t.Lower == "false") {
        Advance();
        return MakeConst(TScriptValue{Variant(t.Lower == "true")}, t);
      }
      if (t.Lower == "nil") {
        Advance();
        return MakeNil(t);
      }
      if (IsReserved(t.Lower)) Expected("Expression");
      return ParsePostfix(ParseName(), true);
    default: Expected("Expression");
  }
}

}  // namespace

// The parser is a temporary that lives for this one call; what it builds is handed on by Run.
void CompileCLike(TScript& AEngine, bool AJScript) { TCParser(AEngine, AJScript).Run(); }

}  // namespace rtl::script
