/*
 * Turns a token stream into the engine's tree in one pass, by recursive descent with two tokens of
 * lookahead. Run reads the declarations and the main block; statements lead down through the
 * operator levels to ParseName, which binds a name to a slot, a reference, a global, a constant or
 * a call. The methods share the tokens FTok and FNext, the current scope FScope and the counters
 * for nesting, loops and weight. A call may name a procedure that has not been read yet, so it
 * gets a placeholder and is queued in FCalls. Finish must therefore come last, to find undefined
 * procedures and check arguments.
 */
#include "platform/script/rtlScriptCompiler.h"

#include <algorithm>

#include "platform/script/rtlScript.h"

namespace rtl::script {

TCompiler::TCompiler(TScript& AEngine)
    : TCompiler(AEngine, std::make_unique<TLexer>(AEngine.Text())) {}

TCompiler::TCompiler(TScript& AEngine, std::unique_ptr<TTokenSource> ALexer)
    : E(AEngine), FLexer(std::move(ALexer)) {
  // Both lookahead tokens are filled here because Advance only shifts FNext into FTok and reads
  // one more. A lexer error in the first two tokens is thus raised by the constructor, before Run.
  FTok = FLexer->Next();
  FNext = FLexer->Next();
}

// ---- declarations ----

void TCompiler::Run() {
  if (Accept(TTok::kwProgram)) {
    ExpectName();
    Expect(TTok::Semicolon);
  }
  // Sections may come in any order and repeat, so a procedure can stand between two "var"
  // sections. The first token that opens none of them ends the loop.
  for (;;) {
    if (FTok.Kind == TTok::kwUses) Fail("'uses' is not available in scripts", FTok);
    if (Accept(TTok::kwVar)) {
      ParseVarSection(true);
    } else if (Accept(TTok::kwConst)) {
      ParseConstSection(true);
    } else if (FTok.Kind == TTok::kwProcedure || FTok.Kind == TTok::kwFunction) {
      ParseProc();
    } else {
      break;
    }
  }
  if (FTok.Kind == TTok::kwBegin) {
    TToken LBegin = FTok;
    Advance();
    auto LMain = std::make_unique<TBlockStmt>();
    At(LMain.get(), LBegin);
    // FWeight still holds the value of the last procedure read, so it starts again at 1 for the
    // main block.
    FWeight = 1;
    ParseStatements(*LMain, {TTok::kwEnd});
    const int LWeight = FWeight;
    Expect(TTok::kwEnd);
    Expect(TTok::Dot);  // what follows "end." is not read, as in Pascal
    SetMain(std::move(LMain), LWeight);
  } else if (FTok.Kind != TTok::Eof) {
    // A text that ends after its declarations is accepted and sets no main block; anything else
    // here must be "begin".
    Expected("'begin'");
  }
  Finish();
}

// Undefined procedures are looked for first: the second loop compares against Params, which is
// complete only once a procedure is defined. The position reported for an undefined one is that of
// its first use, stored by ProcNamed.
void TCompiler::Finish() {
  for (const auto& p : E.FProcs)
    if (!p->Defined)
      throw EScriptError("Undeclared identifier: '" + p->Name + "'", p->Line, p->Col);
  for (auto& [LCall, t] : FCalls) {
    const TProc& p = *LCall->Proc;
    if (LCall->Args.size() != p.Params.size())
      Fail("Wrong number of arguments for '" + p.Name + "'", t);
    // A by-reference parameter needs an argument with storage behind it, unless it was declared
    // with AcceptsValue, which lets a plain value through.
    for (size_t i = 0; i < p.Params.size(); ++i)
      if (p.Params[i].IsVar && !p.Params[i].AcceptsValue && !LCall->Args[i]->IsVariable())
        throw EScriptError("Variable required", LCall->Args[i]->Line, LCall->Args[i]->Col);
  }
}

void TCompiler::SetMain(std::unique_ptr<TBlockStmt> AMain, int AWeight) {
  E.FMain = std::move(AMain);
  E.FMainWeight = AWeight;
}

// The frame goes into FProcs but gets no symbol in FProgram, so it can't be found under the name
// "main" there. Defined is set at once, or Finish would report it as undeclared.
TProc* TCompiler::MainFrame() {
  auto& p = E.FProcs.emplace_back(std::make_unique<TProc>());
  p->Owner = &E;
  p->Name = "main";
  p->Defined = true;
  E.FMainFrame = p.get();
  return p.get();
}

// Walks from this engine up through its parents, and the nearest match wins. An entry of FTypes is
// held as Integer, one of FClasses as Object. AKind is left untouched when the result is false.
bool TCompiler::FindHostType(const std::string& ALower, TVarKind& AKind) const {
  for (const TScript* s = &E; s; s = s->FParent) {
    if (s->FTypes.count(ALower)) {
      AKind = TVarKind::Integer;
      return true;
    }
    if (s->FClasses.count(ALower)) {
      AKind = TVarKind::Object;
      return true;
    }
  }
  return false;
}

// A name may be defined if it is free or if it is only a placeholder left by an earlier call.
// ProcNamed then returns that same TProc, so the calls already built point at the procedure
// defined here. Its position changes from the first use to the definition.
TProc* TCompiler::DefineProc(const TToken& AName, bool AFunction) {
  auto it = E.FProgram.find(AName.Lower);
  if (it != E.FProgram.end() &&
      (it->second.Kind != TScript::TSymKind::Proc || it->second.Proc->Defined))
    Fail("Identifier redeclared: '" + AName.Text + "'", AName);
  TProc* p = ProcNamed(AName);
  p->Name = AName.Text;
  p->Line = AName.Line;
  p->Col = AName.Col;
  p->Defined = true;
  p->IsFunction = AFunction;
  FWeight = 1;
  return p;
}

void TCompiler::AddParam(TScope& AScope, const TToken& AName, bool AVar, TVarKind AKind,
                         bool AAcceptsValue) {
  // CheckNew looks in FScope, not in AScope, so the caller must have made AScope the current scope
  // before adding parameters.
  CheckNew(AName, false);
  TProc* p = AScope.Proc;
  TParam LParam;
  LParam.Name = AName.Text;
  LParam.IsVar = AVar;
  LParam.AcceptsValue = AVar && AAcceptsValue;
  LParam.Kind = AKind;
  TLocal l;
  l.VarKind = AKind;
  // Reference and value parameters are numbered separately. For (a; var b; c), a gets slot 0, b
  // gets reference 0 and c gets slot 1. Params keeps the declared order, and Slot with IsVar tells
  // where each one lives.
  if (AVar) {
    l.Kind = TLocal::Ref;
    LParam.Slot = l.Index = p->RefCount++;
  } else {
    LParam.Slot = l.Index = static_cast<int>(p->SlotKinds.size());
    p->SlotKinds.push_back(AKind);
  }
  p->Params.push_back(LParam);
  AScope.Names[AName.Lower] = l;
}

// Call this after the parameters and before the locals: slots are handed out in order, so in
// function F(a, b) with value parameters the result is slot 2 and the first local slot 3. The name
// isn't checked here; ParseProc does that beforehand.
void TCompiler::AddResult(TScope& AScope, TVarKind AKind, const std::string& ALower) {
  TProc* p = AScope.Proc;
  TLocal l;
  l.Index = p->ResultSlot = static_cast<int>(p->SlotKinds.size());
  l.VarKind = AKind;
  p->SlotKinds.push_back(AKind);
  if (!ALower.empty()) AScope.Names[ALower] = l;
}

void TCompiler::DeclareLocal(const TToken& AName, TVarKind AKind) {
  CheckNew(AName, false);
  TLocal l;
  l.Index = static_cast<int>(FScope->Proc->SlotKinds.size());
  l.VarKind = AKind;
  FScope->Proc->SlotKinds.push_back(AKind);
  FScope->Names[AName.Lower] = l;
}

// Needs a current scope whose procedure has been through AddResult, since ResultSlot is used as an
// index without a test.
TExprPtr TCompiler::ResultRef() const {
  const TProc& p = *FScope->Proc;
  return std::make_unique<TLocalExpr>(p.ResultSlot, p.SlotKinds[p.ResultSlot]);
}

TVarKind TCompiler::ParseType() {
  if (Accept(TTok::kwArray)) {
    // An array is a Variant array; its bounds are not checked against a declaration.
    if (Accept(TTok::LBracket)) {
      while (FTok.Kind != TTok::RBracket && FTok.Kind != TTok::Eof) Advance();
      Expect(TTok::RBracket);
    }
    Expect(TTok::kwOf);
    // The element type is read to consume its tokens and to reject an unknown name, then dropped.
    // "array of array of integer" works through the recursion and is a plain Variant too.
    ParseType();
    return TVarKind::Variant;
  }
  TToken t = ExpectName();
  // Only the kind is kept, so a "byte" and an "integer" are declared alike and the narrower range
  // is not recorded. The keys are in lower case because the lookup uses the token's Lower. This
  // table is searched before the host types, so a host type can't replace one of these names.
  static const std::unordered_map<std::string, TVarKind> LTypes = {
      {"integer", TVarKind::Integer},   {"longint", TVarKind::Integer},
      {"smallint", TVarKind::Integer},  {"shortint", TVarKind::Integer},
      {"byte", TVarKind::Integer},      {"word", TVarKind::Integer},
      {"cardinal", TVarKind::Int64},    {"longword", TVarKind::Int64},
      {"int64", TVarKind::Int64},       {"double", TVarKind::Double},
      {"extended", TVarKind::Double},   {"real", TVarKind::Double},
      {"single", TVarKind::Double},     {"currency", TVarKind::Currency},
      {"tdatetime", TVarKind::Date},    {"tdate", TVarKind::Date},
      {"ttime", TVarKind::Date},        {"string", TVarKind::String},
      {"ansistring", TVarKind::String}, {"widestring", TVarKind::String},
      {"unicodestring", TVarKind::String}, {"char", TVarKind::String},
      {"widechar", TVarKind::String},   {"boolean", TVarKind::Boolean},
      {"variant", TVarKind::Variant},   {"olevariant", TVarKind::Variant},
      {"pointer", TVarKind::Variant},
  };
  auto it = LTypes.find(t.Lower);
  if (it != LTypes.end()) return it->second;
  TVarKind LKind;
  if (FindHostType(t.Lower, LKind)) return LKind;
  Fail("Unknown type: '" + t.Text + "'", t);
}

// Only one level is searched, so a parameter or local may hide a global of the same name. In
// FProgram a procedure that has been called but not yet defined counts as taken. The local form
// needs FScope to be set.
void TCompiler::CheckNew(const TToken& AName, bool AGlobal) {
  bool LTaken = AGlobal ? E.FProgram.count(AName.Lower) > 0 : FScope->Names.count(AName.Lower) > 0;
  if (LTaken) Fail("Identifier redeclared: '" + AName.Text + "'", AName);
}

void TCompiler::DeclareGlobal(const TToken& AName, TVarKind AKind) {
  CheckNew(AName, true);
  // The symbol, and later each TGlobalExpr built from it, keeps the address of this element, so
  // FGlobals must never move its elements as it grows.
  TScriptValue& LSlot = E.FGlobals.emplace_back();
  InitValue(AKind, LSlot);
  TScript::TSymbol s;
  s.Kind = TScript::TSymKind::Variable;
  s.Slot = &LSlot;
  s.VarKind = static_cast<uint8_t>(AKind);
  E.FProgram[AName.Lower] = s;
}

void TCompiler::ParseVarSection(bool AGlobal) {
  do {
    // The type follows the names, so the whole list is collected before anything can be declared.
    std::vector<TToken> LNames{ExpectName()};
    while (Accept(TTok::Comma)) LNames.push_back(ExpectName());
    Expect(TTok::Colon);
    TVarKind LKind = ParseType();
    for (const TToken& n : LNames) {
      if (AGlobal) {
        DeclareGlobal(n, LKind);
      } else {
        DeclareLocal(n, LKind);
      }
    }
    // The section has no closing word: after the semicolon, another name starts the next
    // declaration and any other token ends it.
    Expect(TTok::Semicolon);
  } while (FTok.Kind == TTok::Name);
}

void TCompiler::ParseConstSection(bool AGlobal) {
  do {
    TToken n = ExpectName();
    TVarKind LKind = TVarKind::Variant;
    if (Accept(TTok::Colon)) LKind = ParseType();
    // This takes the first "=" only; a later one belongs to the expression. "const A = 1 = 2;"
    // therefore declares A as the result of comparing 1 with 2.
    Expect(TTok::Eq);
    // Kept because FTok has moved past the expression by the time folding or conversion can fail.
    TToken LAt = FTok;
    // Without a declared type LKind stays Variant. With one, the value is converted once here, and
    // a failed conversion is raised again with the position of the expression.
    TScriptValue v{ConstValue(ParseExpr(), LAt)};
    try {
      Coerce(LKind, v);
    } catch (const std::exception& ex) {
      Fail(ex.what(), LAt);
    }
    if (AGlobal) {
      CheckNew(n, true);
      TScriptValue& LSlot = E.FGlobals.emplace_back(std::move(v));
      TScript::TSymbol s;
      s.Kind = TScript::TSymKind::Const;
      s.Slot = &LSlot;
      E.FProgram[n.Lower] = s;
    } else {
      CheckNew(n, false);
      // A local constant takes no slot in the frame. Its value lives in the scope and ParseName
      // puts it straight into the tree.
      TLocal l;
      l.Kind = TLocal::Const;
      l.Value = std::move(v);
      FScope->Names[n.Lower] = std::move(l);
    }
    Expect(TTok::Semicolon);
  } while (FTok.Kind == TTok::Name);
}

// Returns the procedure of that name or enters a new one, which counts as a placeholder until
// DefineProc sets Defined. FProcs holds owning pointers, so the TProc stays at its address while
// the list grows, and symbols and call nodes can point to it.
TProc* TCompiler::ProcNamed(const TToken& AName) {
  auto it = E.FProgram.find(AName.Lower);
  if (it != E.FProgram.end() && it->second.Kind == TScript::TSymKind::Proc) return it->second.Proc;
  auto& p = E.FProcs.emplace_back(std::make_unique<TProc>());
  p->Owner = &E;
  p->Name = AName.Text;
  p->Line = AName.Line;
  p->Col = AName.Col;
  TScript::TSymbol s;
  s.Kind = TScript::TSymKind::Proc;
  s.Proc = p.get();
  E.FProgram[AName.Lower] = s;
  return p.get();
}

void TCompiler::ParseProc() {
  bool LFunction = FTok.Kind == TTok::kwFunction;
  Advance();
  TToken LName = ExpectName();
  TProc* p = DefineProc(LName, LFunction);
  TScope LScope;
  LScope.Proc = p;
  // FScope points to a local object, so it must be set before the parameters are added and cleared
  // before this method returns. A null FScope is also how the other methods know they are outside
  // a procedure.
  FScope = &LScope;
  if (Accept(TTok::LParen)) {
    if (FTok.Kind != TTok::RParen) {
      do {
        // "const" is accepted and has no further effect: such a parameter is passed like a plain
        // value. A parameter without a type is a Variant.
        bool LVar = false;
        if (Accept(TTok::kwVar)) LVar = true;
        else Accept(TTok::kwConst);
        std::vector<TToken> LNames{ExpectName()};
        while (Accept(TTok::Comma)) LNames.push_back(ExpectName());
        TVarKind LKind = TVarKind::Variant;
        if (Accept(TTok::Colon)) LKind = ParseType();
        for (const TToken& n : LNames) AddParam(LScope, n, LVar, LKind);
      } while (Accept(TTok::Semicolon));
    }
    Expect(TTok::RParen);
  }
  TVarKind LResultKind = TVarKind::Variant;
  if (LFunction) {
    Expect(TTok::Colon);
    LResultKind = ParseType();
  }
  Expect(TTok::Semicolon);
  if (LFunction) {
    // A copy of the function's name token, so that a parameter already called "Result" is reported
    // at the function's name.
    TToken LResult = LName;
    LResult.Text = "Result";
    LResult.Lower = "result";
    CheckNew(LResult, false);
    AddResult(LScope, LResultKind, "result");
  }
  for (;;) {
    if (Accept(TTok::kwVar)) ParseVarSection(false);
    else if (Accept(TTok::kwConst)) ParseConstSection(false);
    else break;
  }
  if (FTok.Kind == TTok::kwProcedure || FTok.Kind == TTok::kwFunction)
    Fail("Nested procedures are not available", FTok);
  if (FTok.Kind != TTok::kwBegin) Expected("'begin'");
  p->Body = ParseBlock();
  // By now FWeight is the highest value reached by nesting plus expression height since DefineProc
  // reset it, local constant expressions included.
  p->Weight = FWeight;
  Expect(TTok::Semicolon);
  FScope = nullptr;
}

// ---- statements ----

std::unique_ptr<TBlockStmt> TCompiler::ParseBlock() {
  auto b = std::make_unique<TBlockStmt>();
  At(b.get(), FTok);
  Expect(TTok::kwBegin);
  ParseStatements(*b, {TTok::kwEnd});
  Expect(TTok::kwEnd);
  return b;
}

// Stops in front of the closing token and leaves it for the caller to consume. Extra semicolons
// are skipped as empty statements, and the last statement needs none.
void TCompiler::ParseStatements(TBlockStmt& ABlock, std::initializer_list<TTok> AEnds) {
  auto IsEnd = [&] {
    for (TTok k : AEnds)
      if (FTok.Kind == k) return true;
    return false;
  };
  for (;;) {
    if (IsEnd()) return;
    if (FTok.Kind != TTok::Semicolon) {
      TStmtPtr s = ParseStatement();
      if (s) ABlock.Items.push_back(std::move(s));
      if (IsEnd()) return;
    }
    // This also stops a closing word that belongs to another construct. For an "until" inside
    // begin ... end, ParseStatement returns null without consuming it, and the error here keeps
    // the loop from running forever.
    if (!Accept(TTok::Semicolon)) Expected("';'");
  }
}

TStmtPtr TCompiler::ParseStatement() {
  // Counts one level for as long as this call lasts. Past kMaxNesting it raises an error, so
  // deeply nested text can't exhaust the native stack.
  TDepth LDepth(*this);
  switch (FTok.Kind) {
    case TTok::kwBegin: return ParseBlock();
    case TTok::kwIf: return ParseIf();
    case TTok::kwWhile: return ParseWhile();
    case TTok::kwRepeat: return ParseRepeat();
    case TTok::kwFor: return ParseFor();
    case TTok::kwCase: return ParseCase();
    case TTok::kwTry: return ParseTry();
    case TTok::kwExit: return ParseExit();
    case TTok::kwBreak:
    case TTok::kwContinue: {
      // FLoops is a count and not a flag: when an inner loop ends it drops from 2 to 1, and
      // "break" is still valid in the outer loop.
      if (FLoops == 0) Fail(TokenName(FTok.Kind) + " outside a loop", FTok);
      auto s = std::make_unique<TFlowStmt>(FTok.Kind == TTok::kwBreak ? TFlow::Break
                                                                      : TFlow::Continue);
      At(s.get(), FTok);
      Advance();
      return s;
    }
    // The token stays unread for the construct that owns it. In "if a then else b" the first
    // branch comes back null and ParseIf then finds its "else".
    case TTok::kwElse:
    case TTok::kwEnd:
    case TTok::kwUntil:
    case TTok::kwExcept:
    case TTok::kwFinally:
      return nullptr;  // an empty statement
    default: return ParseSimple();
  }
}

// The second lookahead token separates "F := 1", which sets the result of F, from "F(1)", a
// recursive call. Elsewhere in an expression the function's own name is a call, unless a local
// hides it.
TStmtPtr TCompiler::ParseSimple() {
  TToken LStart = FTok;
  // Inside a function its own name on the left of ":=" is its result.
  if (FScope && FScope->Proc->IsFunction && FTok.Kind == TTok::Name &&
      FTok.Lower == ScriptLowerName(FScope->Proc->Name) && FNext.Kind == TTok::Assign) {
    Advance();
    TToken LAssign = FTok;
    Advance();
    auto s = std::make_unique<TAssignStmt>();
    At(s.get(), LAssign);
    s->Target = ResultRef();
    s->Value = ParseExpr();
    return s;
  }
  // Whether this is a target or a call shows only after its postfix has been read, so a whole
  // factor is parsed first and MakeAssign or MakeCallStmt rejects the forms that don't fit.
  TExprPtr LTarget = ParseFactor();
  if (FTok.Kind == TTok::Assign) {
    TToken LAssign = FTok;
    Advance();
    return MakeAssign(std::move(LTarget), ParseExpr(), LAssign, LStart);
  }
  return MakeCallStmt(std::move(LTarget), LStart);
}

TStmtPtr TCompiler::MakeAssign(TExprPtr ATarget, TExprPtr AValue, const TToken& AAssign,
                               const TToken& AStart) {
  // An unknown name on the left has become a call of a placeholder procedure. Testing for that
  // first gives "Undeclared identifier" instead of the vaguer message at the end.
  if (auto* c = dynamic_cast<TCallExpr*>(ATarget.get()); c && !c->Proc->Defined)
    Fail("Undeclared identifier: '" + c->Proc->Name + "'", AStart);
  if (ATarget->IsVariable()) {
    auto s = std::make_unique<TAssignStmt>();
    At(s.get(), AAssign);
    s->Target = std::move(ATarget);
    s->Value = std::move(AValue);
    return s;
  }
  // A member with arguments in parentheses is a plain call and can't be assigned to. With
  // brackets, without arguments, or in the form Any it can.
  if (auto* m = dynamic_cast<TMemberExpr*>(ATarget.get()); m && m->Form != TArgsForm::Parens) {
    auto s = std::make_unique<TMemberAssignStmt>();
    At(s.get(), AAssign);
    // Ownership passes from ATarget to s->Target under the narrower type. The new statement is
    // allocated before the release, so nothing can throw between the two steps and leak the node.
    ATarget.release();
    s->Target.reset(m);
    s->Value = std::move(AValue);
    return s;
  }
  // Only the base and the arguments are taken over; the emptied index node is freed with ATarget.
  if (auto* x = dynamic_cast<TIndexExpr*>(ATarget.get())) {
    auto s = std::make_unique<TIndexAssignStmt>();
    At(s.get(), AAssign);
    s->Base = std::move(x->Base);
    s->Args = std::move(x->Args);
    s->Value = std::move(AValue);
    return s;
  }
  Fail("Left side cannot be assigned to", AStart);
}

// A member without parentheses passes, since "obj.Method" may be a call. A lone variable or
// constant such as "x;" is refused.
TStmtPtr TCompiler::MakeCallStmt(TExprPtr AExpr, const TToken& AStart) {
  if (!dynamic_cast<TCallExpr*>(AExpr.get()) && !dynamic_cast<THostCallExpr*>(AExpr.get()) &&
      !dynamic_cast<TMemberExpr*>(AExpr.get()))
    Fail("Statement expected", AStart);
  auto s = std::make_unique<TExprStmt>();
  At(s.get(), AStart);
  s->Expr = std::move(AExpr);
  return s;
}

TStmtPtr TCompiler::ParseIf() {
  auto s = std::make_unique<TIfStmt>();
  At(s.get(), FTok);
  Advance();
  s->Cond = ParseExpr();
  Expect(TTok::kwThen);
  s->Then = ParseStatement();
  // The innermost "if" sees the "else" first, so in "if a then if b then c else d" the d belongs
  // to b. Then and Else may be null for an empty branch.
  if (Accept(TTok::kwElse)) s->Else = ParseStatement();
  return s;
}

TStmtPtr TCompiler::ParseWhile() {
  auto s = std::make_unique<TWhileStmt>();
  At(s.get(), FTok);
  Advance();
  s->Cond = ParseExpr();
  Expect(TTok::kwDo);
  ++FLoops;
  s->Body = ParseStatement();
  --FLoops;
  // A loop body is never left null; an empty one becomes an empty block.
  if (!s->Body) s->Body = std::make_unique<TBlockStmt>();
  return s;
}

TStmtPtr TCompiler::ParseRepeat() {
  auto s = std::make_unique<TRepeatStmt>();
  At(s.get(), FTok);
  Advance();
  ++FLoops;
  ParseStatements(s->Body, {TTok::kwUntil});
  --FLoops;
  Expect(TTok::kwUntil);
  s->Cond = ParseExpr();
  return s;
}

TStmtPtr TCompiler::ParseFor() {
  auto s = std::make_unique<TForStmt>();
  At(s.get(), FTok);
  Advance();
  TToken LVar = FTok;
  s->Var = ParseName();
  // Constants and calls are refused here. An undeclared name is read as a call, so it gets this
  // message as well. No postfix is read, so an indexed item or a member can't be the loop
  // variable.
  if (!s->Var->IsVariable()) Fail("Variable required", LVar);
  Expect(TTok::Assign);
  s->From = ParseExpr();
  if (Accept(TTok::kwDownto)) s->Down = true;
  else Expect(TTok::kwTo);
  s->To = ParseExpr();
  Expect(TTok::kwDo);
  ++FLoops;
  s->Body = ParseStatement();
  --FLoops;
  if (!s->Body) s->Body = std::make_unique<TBlockStmt>();
  return s;
}

TStmtPtr TCompiler::ParseCase() {
  auto s = std::make_unique<TCaseStmt>();
  At(s.get(), FTok);
  Advance();
  s->Selector = ParseExpr();
  Expect(TTok::kwOf);
  // In "case n of 1, 3..5: A; 7: B else C end" the first branch gets the label 1 and the range 3
  // to 5, and the second gets 7. A branch without a semicolon must be the last one before "else"
  // or "end".
  while (FTok.Kind != TTok::kwElse && FTok.Kind != TTok::kwEnd) {
    TCaseStmt::TBranch b;
    do {
      TToken LAt = FTok;
      TCaseStmt::TLabel l;
      // Labels must fold to constants now. ".." is no operator of ParseExpr, so the low bound ends
      // in front of it.
      l.Low = ConstValue(ParseExpr(), LAt);
      if (Accept(TTok::DotDot)) {
        TToken LHigh = FTok;
        l.High = ConstValue(ParseExpr(), LHigh);
        l.Range = true;
      }
      b.Labels.push_back(std::move(l));
    } while (Accept(TTok::Comma));
    Expect(TTok::Colon);
    b.Body = ParseStatement();
    if (!b.Body) b.Body = std::make_unique<TBlockStmt>();
    s->Branches.push_back(std::move(b));
    if (!Accept(TTok::Semicolon)) break;
  }
  if (Accept(TTok::kwElse)) {
    auto LElse = std::make_unique<TBlockStmt>();
    // Unlike a branch, the "else" part is a list of statements and needs no begin ... end.
    ParseStatements(*LElse, {TTok::kwEnd});
    s->Else = std::move(LElse);
  }
  Expect(TTok::kwEnd);
  return s;
}

// Exactly one of Except and Finally is set. To have both, a script nests one try statement in
// another.
TStmtPtr TCompiler::ParseTry() {
  auto s = std::make_unique<TTryStmt>();
  At(s.get(), FTok);
  Advance();
  ParseStatements(s->Body, {TTok::kwExcept, TTok::kwFinally});
  auto LHandler = std::make_unique<TBlockStmt>();
  if (Accept(TTok::kwExcept)) {
    ParseStatements(*LHandler, {TTok::kwEnd});
    s->Except = std::move(LHandler);
  } else {
    Expect(TTok::kwFinally);
    ParseStatements(*LHandler, {TTok::kwEnd});
    s->Finally = std::move(LHandler);
  }
  Expect(TTok::kwEnd);
  return s;
}

TStmtPtr TCompiler::ParseExit() {
  TToken LExit = FTok;
  Advance();
  auto LFlow = std::make_unique<TFlowStmt>(TFlow::Exit);
  At(LFlow.get(), LExit);
  if (FTok.Kind != TTok::LParen) return LFlow;
  // Exit(value) sets the function's result first.
  if (!FScope || !FScope->Proc->IsFunction) Fail("Exit with a value outside a function", LExit);
  Advance();
  // The assignment and the exit are wrapped in a block so that they count as one statement: in "if
  // x then Exit(5)" both depend on x. The order matters, as nothing after the exit would run.
  auto b = std::make_unique<TBlockStmt>();
  auto a = std::make_unique<TAssignStmt>();
  At(a.get(), LExit);
  a->Target = ResultRef();
  a->Value = ParseExpr();
  Expect(TTok::RParen);
  b->Items.push_back(std::move(a));
  b->Items.push_back(std::move(LFlow));
  return b;
}

// ---- expressions ----

Variant TCompiler::ConstValue(TExprPtr AExpr, const TToken& t) {
  // Folding again raises the error that kept the expression from folding.
  if (AExpr->Constant) AExpr = Fold(std::move(AExpr), t, true);
  // Only the Variant part of the value is returned, so a constant that holds an object is refused.
  auto* c = dynamic_cast<TConstExpr*>(AExpr.get());
  if (!c || c->Value.IsObject()) Fail("Constant expression expected", t);
  return c->Value.V;
}

// Evaluates an expression with constant operands while compiling. For 2 * 3 + 1 the product
// becomes 6 first, then 6 + 1 becomes 7, and the tree holds a single constant.
TExprPtr TCompiler::Fold(TExprPtr AExpr, const TToken& t, bool ARaise) {
  // Checked before Eval, whose recursion follows the height of the tree.
  CheckHeight(*AExpr, t);
  TExec X;
  X.Steps = 1;
  TScriptValue v;
  try {
    AExpr->Eval(X, v);
  } catch (const std::exception& ex) {
    // Outside a constant declaration the error is left to run time, where a try can catch it.
    if (ARaise) Fail(dynamic_cast<const EScriptError*>(&ex) ? static_cast<const EScriptError&>(ex).Text() : ex.what(), t);
    // The mark makes IsConst treat the unfolded node as constant, so an enclosing expression is
    // tried too, and ConstValue can fold it again to raise the error.
    AExpr->Constant = true;
    return AExpr;
  }
  auto c = std::make_unique<TConstExpr>(std::move(v));
  At(c.get(), t);
  return c;
}

TExprPtr TCompiler::MakeUnary(TOp AOp, TExprPtr AArg, const TToken& t) {
  // Must be read before the operand is moved into the new node. Fold checks the height itself, so
  // the explicit check below is for the other path.
  bool LConst = IsConst(*AArg);
  TExprPtr e(At(new TUnaryExpr(AOp, std::move(AArg)), t));
  if (LConst) return Fold(std::move(e), t);
  CheckHeight(*e, t);
  return e;
}

TExprPtr TCompiler::MakeBinary(TOp AOp, TExprPtr A, TExprPtr B, const TToken& t) {
  bool LConst = IsConst(*A) && IsConst(*B);
  TExprPtr e(AOp == TOp::And || AOp == TOp::Or
                 ? At(new TLogicalExpr(AOp, std::move(A), std::move(B)), t)
                 : At(new TBinaryExpr(AOp, std::move(A), std::move(B)), t));
  if (LConst) return Fold(std::move(e), t);
  CheckHeight(*e, t);
  return e;
}

// Comparisons bind loosest, as in Pascal: "a = 1 and b = 2" is read as (a = (1 and b)) = 2, so
// scripts need parentheses around each comparison. The method is virtual, and arguments and
// parentheses come back through it, so another language's override applies to nested expressions
// as well.
TExprPtr TCompiler::ParseExpr() {
  TDepth LDepth(*this);
  TExprPtr e = ParseSimpleExpr();
  for (;;) {
    TOp LOp;
    switch (FTok.Kind) {
      case TTok::Eq: LOp = TOp::Eq; break;
      case TTok::NotEq: LOp = TOp::Ne; break;
      case TTok::Less: LOp = TOp::Lt; break;
      case TTok::Greater: LOp = TOp::Gt; break;
      case TTok::LessEq: LOp = TOp::Le; break;
      case TTok::GreaterEq: LOp = TOp::Ge; break;
      default: return e;
    }
    TToken t = FTok;
    Advance();
    e = MakeBinary(LOp, std::move(e), ParseSimpleExpr(), t);
  }
}

// The loop makes operators of one level group to the left: 10 - 3 - 2 is (10 - 3) - 2, which is 5.
// "or" and "xor" share the level of "+".
TExprPtr TCompiler::ParseSimpleExpr() {
  TExprPtr e = ParseTerm();
  for (;;) {
    TOp LOp;
    switch (FTok.Kind) {
      case TTok::Plus: LOp = TOp::Add; break;
      case TTok::Minus: LOp = TOp::Sub; break;
      case TTok::kwOr: LOp = TOp::Or; break;
      case TTok::kwXor: LOp = TOp::Xor; break;
      default: return e;
    }
    TToken t = FTok;
    Advance();
    e = MakeBinary(LOp, std::move(e), ParseTerm(), t);
  }
}

TExprPtr TCompiler::ParseTerm() {
  TExprPtr e = ParseFactor();
  for (;;) {
    TOp LOp;
    switch (FTok.Kind) {
      case TTok::Star: LOp = TOp::Mul; break;
      case TTok::Slash: LOp = TOp::Div; break;
      case TTok::kwDiv: LOp = TOp::IntDiv; break;
      case TTok::kwMod: LOp = TOp::Mod; break;
      case TTok::kwAnd: LOp = TOp::And; break;
      case TTok::kwShl: LOp = TOp::Shl; break;
      case TTok::kwShr: LOp = TOp::Shr; break;
      default: return e;
    }
    TToken t = FTok;
    Advance();
    e = MakeBinary(LOp, std::move(e), ParseFactor(), t);
  }
}

// Signs and "not" apply to the next factor only, so they bind tighter than any binary operator:
// "-a * b" is (-a) * b and "not a = b" is (not a) = b. The recursion is counted by TDepth, which
// limits a long run of signs.
TExprPtr TCompiler::ParseFactor() {
  TDepth LDepth(*this);
  TToken t = FTok;
  auto Const = [&](TScriptValue v) {
    Advance();
    return MakeConst(std::move(v), t);
  };
  switch (t.Kind) {
    case TTok::Number: return Const(TScriptValue{t.Value});
    case TTok::Text: return Const(TScriptValue{Variant(t.Text)});
    case TTok::kwTrue: return Const(TScriptValue{Variant(true)});
    case TTok::kwFalse: return Const(TScriptValue{Variant(false)});
    case TTok::kwNil: Advance(); return MakeNil(t);
    case TTok::kwNot: Advance(); return MakeUnary(TOp::Not, ParseFactor(), t);
    case TTok::Minus: Advance(); return MakeUnary(TOp::Neg, ParseFactor(), t);
    case TTok::Plus: Advance(); return MakeUnary(TOp::Plus, ParseFactor(), t);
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
      // A node stands one above its tallest child: items of height 1 and 3 give 4. CheckHeight
      // relies on this, so code that builds a node by hand must set Height before calling it.
      for (const auto& i : a->Items) a->Height = std::max(a->Height, i->Height + 1);
      CheckHeight(*a, t);
      return ParsePostfix(std::move(a), false);
    }
    case TTok::Name: return ParsePostfix(ParseName(), true);
    default: Expected("Expression");
  }
}

TExprPtr TCompiler::MakeConst(TScriptValue AValue, const TToken& t) {
  auto c = std::make_unique<TConstExpr>(std::move(AValue));
  At(c.get(), t);
  return ParsePostfix(std::move(c), false);
}

// For calls that a front end builds itself. The count is checked as in ParseName, but the need for
// variables in VarMask is not, so the caller answers for that. ALower must already be in lower
// case.
TExprPtr TCompiler::HostCall(const std::string& ALower, std::vector<TExprPtr> AArgs,
                             const TToken& t) {
  const TScript::TSymbol* s = E.FindSymbol(ALower);
  if (!s || s->Kind != TScript::TSymKind::Function) Fail("Undeclared identifier: '" + ALower + "'", t);
  auto c = std::make_unique<THostCallExpr>();
  At(c.get(), t);
  c->Function = s->Function;
  c->Args = std::move(AArgs);
  const int n = static_cast<int>(c->Args.size());
  if (n < c->Function->MinArgs || n > c->Function->MaxArgs)
    Fail("Wrong number of arguments for '" + c->Function->Name + "'", t);
  for (const auto& a : c->Args) c->Height = std::max(c->Height, a->Height + 1);
  CheckHeight(*c, t);
  return c;
}

// Reads no token and enters no placeholder, so it can be used to probe a name.
TExprPtr TCompiler::VariableNamed(const TToken& AName) {
  if (FScope) {
    auto it = FScope->Names.find(AName.Lower);
    if (it != FScope->Names.end()) {
      const TLocal& l = it->second;
      if (l.Kind == TLocal::Slot) return TExprPtr(At(new TLocalExpr(l.Index, l.VarKind), AName));
      if (l.Kind == TLocal::Ref) return TExprPtr(At(new TRefParamExpr(l.Index, l.VarKind), AName));
      // A local constant hides a global variable of the same name, so the search must not go on to
      // the program.
      return nullptr;
    }
  }
  const TScript::TSymbol* s = E.FindSymbol(AName.Lower);
  if (!s || s->Kind != TScript::TSymKind::Variable) return nullptr;
  return TExprPtr(At(new TGlobalExpr(s->Slot, static_cast<TVarKind>(s->VarKind)), AName));
}

TExprPtr TCompiler::MakeNil(const TToken& t) {
  // Static because the constant in the tree keeps a pointer to it and outlives this call.
  static const TScriptClass LNil("nil", nullptr);
  return MakeConst(TScriptValue{nullptr, &LNil}, t);
}

// The caller has consumed the opening bracket. An empty list is allowed, but a comma must be
// followed by an expression.
void TCompiler::ParseArgs(std::vector<TExprPtr>& AArgs, TTok AClose) {
  if (FTok.Kind != AClose) {
    do AArgs.push_back(ParseExpr());
    while (Accept(TTok::Comma));
  }
  Expect(AClose);
}

TExprPtr TCompiler::ParseName() {
  TToken t = FTok;
  Advance();
  // The names of the procedure come first, so a local hides a global or a host function.
  if (FScope) {
    auto it = FScope->Names.find(t.Lower);
    if (it != FScope->Names.end()) {
      const TLocal& l = it->second;
      TExpr* e;
      if (l.Kind == TLocal::Slot) e = new TLocalExpr(l.Index, l.VarKind);
      else if (l.Kind == TLocal::Ref) e = new TRefParamExpr(l.Index, l.VarKind);
      else e = new TConstExpr(l.Value);
      return TExprPtr(At(e, t));
    }
  }
  const TScript::TSymbol* s = E.FindSymbol(t.Lower);
  if (s && s->Kind == TScript::TSymKind::Variable)
    return TExprPtr(At(new TGlobalExpr(s->Slot, static_cast<TVarKind>(s->VarKind)), t));
  if (s && s->Kind == TScript::TSymKind::Const) return TExprPtr(At(new TConstExpr(*s->Slot), t));
  if (s && s->Kind == TScript::TSymKind::Function) {
    auto c = std::make_unique<THostCallExpr>();
    At(c.get(), t);
    c->Function = s->Function;
    if (Accept(TTok::LParen)) ParseArgs(c->Args, TTok::RParen);
    const int n = static_cast<int>(c->Args.size());
    if (n < c->Function->MinArgs || n > c->Function->MaxArgs)
      Fail("Wrong number of arguments for '" + c->Function->Name + "'", t);
    // Bit i of VarMask demands a variable for argument i: a mask of 5, binary 101, covers the
    // first and the third. Arguments past the 32nd are not tested.
    for (int i = 0; i < n && i < 32; ++i)
      if ((c->Function->VarMask >> i) & 1u && !c->Args[i]->IsVariable())
        throw EScriptError("Variable required", c->Args[i]->Line, c->Args[i]->Col);
    for (const auto& a : c->Args) c->Height = std::max(c->Height, a->Height + 1);
    CheckHeight(*c, t);
    return c;
  }
  TProc* p = s && s->Kind == TScript::TSymKind::Proc ? s->Proc : nullptr;
  if (!p) {
    // A type name used as a value is caught here; otherwise it would become a placeholder and be
    // reported as undeclared at the end.
    for (const TScript* x = &E; x; x = x->FParent)
      if (x->FClasses.count(t.Lower) || x->FTypes.count(t.Lower))
        Fail("'" + t.Text + "' is a type, not a value", t);
    p = ProcNamed(t);  // declared further down, or an error at the end
  }
  // FCalls will hold a plain pointer to this node. Moving the owning pointer around the tree is
  // fine, but the node itself must live until Finish has run.
  auto c = std::make_unique<TCallExpr>();
  At(c.get(), t);
  c->Proc = p;
  if (Accept(TTok::LParen)) ParseArgs(c->Args, TTok::RParen);
  for (const auto& a : c->Args) c->Height = std::max(c->Height, a->Height + 1);
  CheckHeight(*c, t);
  // Calls into a parent's program are checked now; calls in this program once all is read.
  FCalls.emplace_back(c.get(), t);
  return c;
}

// Each access wraps what was read before it, so the last one is the outermost node. In "a.b[1][2]"
// the [1] becomes the arguments of member b, and only the [2] creates an index node around it.
TExprPtr TCompiler::ParsePostfix(TExprPtr ABase, bool) {
  for (;;) {
    TToken t = FTok;
    if (Accept(TTok::Dot)) {
      TToken n = ExpectName();
      auto m = std::make_unique<TMemberExpr>();
      At(m.get(), n);
      m->Name = n.Text;
      m->Lower = n.Lower;
      m->Object = std::move(ABase);
      if (Accept(TTok::LBracket)) {
        m->Form = TArgsForm::Brackets;
        ParseArgs(m->Args, TTok::RBracket);
      } else if (Accept(TTok::LParen)) {
        // With FParenIndex the parentheses may mean a call or an index, and Any leaves that open;
        // MakeAssign then accepts the member as a target.
        m->Form = FParenIndex ? TArgsForm::Any : TArgsForm::Parens;
        ParseArgs(m->Args, TTok::RParen);
      }
      m->Height = m->Object->Height + 1;
      for (const auto& a : m->Args) m->Height = std::max(m->Height, a->Height + 1);
      CheckHeight(*m, n);
      ABase = std::move(m);
    } else if (FTok.Kind == TTok::LBracket || (FParenIndex && FTok.Kind == TTok::LParen)) {
      // The closing token must match the opening one, which can be a parenthesis only when
      // FParenIndex is set.
      const TTok LClose = FTok.Kind == TTok::LBracket ? TTok::RBracket : TTok::RParen;
      Advance();
      auto x = std::make_unique<TIndexExpr>();
      At(x.get(), t);
      x->Base = std::move(ABase);
      ParseArgs(x->Args, LClose);
      x->Height = x->Base->Height + 1;
      for (const auto& a : x->Args) x->Height = std::max(x->Height, a->Height + 1);
      CheckHeight(*x, t);
      ABase = std::move(x);
    } else {
      return ABase;
    }
  }
}

// The compiler lives only for this statement; its scopes and queued calls go with it, while the
// finished tree stays in the engine.
void CompilePascal(TScript& AEngine) { TCompiler(AEngine).Run(); }

}  // namespace rtl::script
