/*
 * Reads Basic source by recursive descent and builds the statement and expression tree as it goes.
 * Run walks the top level: each sub or function gets its own scope and body, and the other
 * statements gather in source order into the main block. Words are plain name tokens told apart by
 * their lower-cased text. A block stops in front of its closing word, which the statement that
 * opened it then checks and takes. Expressions climb numbered precedence levels down to
 * ParsePrimary.
 */
#include "platform/script/rtlScriptBasicParser.h"

#include <algorithm>
#include <unordered_set>

#include "platform/script/rtlScript.h"
#include "platform/script/rtlScriptDialectLexer.h"

namespace rtl::script {
namespace {

class TBasicParser : public TCompiler {
 public:
  explicit TBasicParser(TScript& AEngine)
      : TCompiler(AEngine, std::make_unique<TDialectLexer>(AEngine.Text(), TDialect::Basic)) {
    FParenIndex = true;
  }
  void Run() override;

 private:
  bool IsWord(const char* AWord) const { return FTok.Kind == TTok::Name && FTok.Lower == AWord; }
  bool AcceptWord(const char* AWord) {
    if (!IsWord(AWord)) return false;
    Advance();
    return true;
  }
  void ExpectWord(const char* AWord) {
    if (!AcceptWord(AWord)) Expected(std::string("'") + AWord + "'");
  }
  static bool IsReserved(const std::string& ALower);
  bool AtSeparator() const {
    return FTok.Kind == TTok::Newline || FTok.Kind == TTok::Colon || FTok.Kind == TTok::Eof;
  }
  void SkipSeparators() {
    while (FTok.Kind == TTok::Newline || FTok.Kind == TTok::Colon) Advance();
  }
  void EndStatement();
  TVarKind ParseAsType();
  TToken ExpectNewName();

  void ParseProc(bool AFunction);
  void ParseDim();
  // Statements up to a word that closes the block (end, else, elseif, next, wend, loop, case).
  std::unique_ptr<TBlockStmt> ParseBlock();
  TStmtPtr ParseStatement();
  TStmtPtr ParseSimple();
  TStmtPtr ParseIf();
  TStmtPtr ParseFor();
  TStmtPtr ParseWhile();
  TStmtPtr ParseDo();
  TStmtPtr ParseSelect();
  TStmtPtr ParseExit();
  TExprPtr Negate(TExprPtr AExpr, const TToken& t);

  TExprPtr ParseExpr() override;
  TExprPtr ParseBinary(int ALevel);
  TExprPtr ParsePrimary();

  bool FInLineIf = false;  // "else" ends a statement of a one-line if
};

bool TBasicParser::IsReserved(const std::string& ALower) {
  static const std::unordered_set<std::string> LWords = {
      "and", "as", "byref", "byval", "call", "case", "dim", "do", "each", "else", "elseif", "end",
      "exit", "false", "for", "function", "if", "is", "loop", "mod", "next", "not", "nothing",
      "or", "private", "public", "select", "set", "step", "sub", "then", "to", "true", "until",
      "wend", "while", "xor"};
  return LWords.count(ALower) > 0;
}

// Takes one separator. The end of the text and the else of a one-line if stay in place for the
// loops that stop on them.
void TBasicParser::EndStatement() {
  if (FTok.Kind == TTok::Newline || FTok.Kind == TTok::Colon) {
    Advance();
    return;
  }
  if (FTok.Kind == TTok::Eof || (FInLineIf && IsWord("else"))) return;
  Expected("End of line");
}

TToken TBasicParser::ExpectNewName() {
  TToken n = ExpectName();
  if (IsReserved(n.Lower)) Fail("Identifier expected but '" + n.Text + "' found", n);
  return n;
}

TVarKind TBasicParser::ParseAsType() {
  if (!AcceptWord("as")) return TVarKind::Variant;
  static const std::unordered_map<std::string, TVarKind> LTypes = {
      {"integer", TVarKind::Integer}, {"long", TVarKind::Integer}, {"byte", TVarKind::Integer},
      {"double", TVarKind::Double},   {"single", TVarKind::Double}, {"currency", TVarKind::Currency},
      {"date", TVarKind::Date},       {"string", TVarKind::String}, {"boolean", TVarKind::Boolean},
      {"variant", TVarKind::Variant}, {"object", TVarKind::Variant},
  };
  TToken t = ExpectName();
  if (auto it = LTypes.find(t.Lower); it != LTypes.end()) return it->second;
  TVarKind LKind;
  if (FindHostType(t.Lower, LKind)) return LKind;
  Fail("Unknown type: '" + t.Text + "'", t);
}

// ---- declarations ----

void TBasicParser::Run() {
  auto LMain = std::make_unique<TBlockStmt>();
  At(LMain.get(), FTok);
  int LMainWeight = 1;
  for (;;) {
    SkipSeparators();
    if (FTok.Kind == TTok::Eof) break;
    // Starts afresh for each top-level item, so a procedure's weight does not count for the main
    // block. Main takes the largest left by its own statements, for example 5 out of 2, 5 and 3.
    FWeight = 1;
    if (IsWord("public") || IsWord("private")) {
      Advance();
      if (!IsWord("sub") && !IsWord("function")) Expected("'sub'");
    }
    if (IsWord("sub") || IsWord("function")) {
      const bool LFunction = IsWord("function");
      Advance();
      ParseProc(LFunction);
      continue;
    }
    if (IsWord("end") || IsWord("else") || IsWord("elseif") || IsWord("next") ||
        IsWord("wend") || IsWord("loop") || IsWord("case"))
      Expected("Statement");
    if (TStmtPtr s = ParseStatement()) LMain->Items.push_back(std::move(s));
    LMainWeight = std::max(LMainWeight, FWeight);
  }
  SetMain(std::move(LMain), LMainWeight);
  Finish();
}

void TBasicParser::ParseProc(bool AFunction) {
  TToken LName = ExpectNewName();
  TProc* p = DefineProc(LName, AFunction);
  TScope LScope;
  LScope.Proc = p;
  // While FScope is set, dim declares locals and an assignment to the function's name sets its
  // result; null means the top level. It points at a local, so it is cleared at the end.
  FScope = &LScope;
  if (Accept(TTok::LParen)) {
    if (FTok.Kind != TTok::RParen) {
      do {
        // Parameters are by reference unless byval is written: in "sub p(a, byval b)" a is a var
        // parameter and b is not, so a host calling p gets a written back into its argument.
        bool LByVal = AcceptWord("byval");
        if (!LByVal) AcceptWord("byref");
        TToken n = ExpectNewName();
        TVarKind LKind = ParseAsType();
        AddParam(LScope, n, !LByVal, LKind, true);
      } while (Accept(TTok::Comma));
    }
    Expect(TTok::RParen);
  }
  if (AFunction) AddResult(LScope, ParseAsType(), "");
  EndStatement();
  p->Body = ParseBlock();
  ExpectWord("end");
  ExpectWord(AFunction ? "function" : "sub");
  EndStatement();
  p->Weight = FWeight;
  FScope = nullptr;
}

void TBasicParser::ParseDim() {
  // Each name has a type of its own: "dim a, b as integer" makes a Variant and b Integer. Inside a
  // block of the main program the names are still global, as only FScope decides.
  do {
    TToken n = ExpectNewName();
    TVarKind LKind = ParseAsType();
    if (FScope) DeclareLocal(n, LKind);
    else DeclareGlobal(n, LKind);
  } while (Accept(TTok::Comma));
}

// ---- statements ----

std::unique_ptr<TBlockStmt> TBasicParser::ParseBlock() {
  auto b = std::make_unique<TBlockStmt>();
  At(b.get(), FTok);
  for (;;) {
    SkipSeparators();
    // The closing word is left for the caller, which knows the one that fits. The end of the text
    // stops the block too, and the caller's ExpectWord then reports the missing word.
    if (FTok.Kind == TTok::Eof || IsWord("end") || IsWord("else") || IsWord("elseif") ||
        IsWord("next") || IsWord("wend") || IsWord("loop") || IsWord("case"))
      return b;
    if (IsWord("sub") || IsWord("function")) Fail("Nested procedures are not available", FTok);
    if (TStmtPtr s = ParseStatement()) b->Items.push_back(std::move(s));
  }
}

TStmtPtr TBasicParser::ParseStatement() {
  TDepth LDepth(*this);
  if (FTok.Kind == TTok::Name) {
    if (IsWord("if")) return ParseIf();
    if (IsWord("for")) return ParseFor();
    if (IsWord("while")) return ParseWhile();
    if (IsWord("do")) return ParseDo();
    if (IsWord("select")) return ParseSelect();
    if (IsWord("exit")) return ParseExit();
    if (AcceptWord("dim")) {
      ParseDim();
      EndStatement();
      return nullptr;
    }
    AcceptWord("call") || AcceptWord("set");
  }
  // A leading call or set has been dropped by now, so "call p(1)" reads as "p(1)" and "set a = b"
  // as "a = b".
  TStmtPtr s = ParseSimple();
  EndStatement();
  return s;
}

TStmtPtr TBasicParser::ParseSimple() {
  TToken LStart = FTok;
  if (FTok.Kind != TTok::Name || IsReserved(FTok.Lower)) Expected("Statement");
  // Inside a function its own name on the left of "=" is its result.
  if (FScope && FScope->Proc->IsFunction && FTok.Lower == ScriptLowerName(FScope->Proc->Name) &&
      FNext.Kind == TTok::Eq) {
    // FNext settles it before anything is consumed: in function f, "f = 1" sets the result, while
    // "f(1)" goes on below as an ordinary call.
    Advance();
    TToken LAssign = FTok;
    Advance();
    return MakeAssign(ResultRef(), ParseExpr(), LAssign, LStart);
  }
  // The target is read as a primary because ParseExpr would take the "=" as a comparison and leave
  // no assignment.
  TExprPtr LTarget = ParsePrimary();
  if (FTok.Kind == TTok::Eq) {
    TToken LAssign = FTok;
    Advance();
    return MakeAssign(std::move(LTarget), ParseExpr(), LAssign, LStart);
  }
  return MakeCallStmt(std::move(LTarget), LStart);
}

TStmtPtr TBasicParser::ParseIf() {
  auto s = std::make_unique<TIfStmt>();
  At(s.get(), FTok);
  Advance();
  s->Cond = ParseExpr();
  ExpectWord("then");
  // Only a line end or the end of the text after "then" opens the block form; a colon there still
  // means one line.
  if (!AtSeparator() || FTok.Kind == TTok::Colon) {
    // One line: if c then a : b else d : e
    const bool LOuter = FInLineIf;
    // Lets EndStatement accept an "else" in place of a line end. The old value comes back
    // afterwards: in "if a then if b then c else d" the inner if takes the else and the outer one
    // goes on in the same mode.
    FInLineIf = true;
    auto LThen = std::make_unique<TBlockStmt>();
    At(LThen.get(), FTok);
    bool LLineDone = false;  // a statement took the line end: no else of this if follows
    while (!IsWord("else") && FTok.Kind != TTok::Newline && FTok.Kind != TTok::Eof) {
      if (Accept(TTok::Colon)) continue;
      if (TStmtPtr x = ParseStatement()) LThen->Items.push_back(std::move(x));
      // EndStatement may have consumed the newline, so the loop condition can no longer see it;
      // the change of line number shows it instead. Without this test the statement on the line
      // after "if c then a" would join the then part.
      if ((LLineDone = FLastLine < FTok.Line)) break;
    }
    s->Then = std::move(LThen);
    if (!LLineDone && AcceptWord("else")) {
      auto LElse = std::make_unique<TBlockStmt>();
      At(LElse.get(), FTok);
      while (FTok.Kind != TTok::Newline && FTok.Kind != TTok::Eof) {
        if (Accept(TTok::Colon)) continue;
        if (TStmtPtr x = ParseStatement()) LElse->Items.push_back(std::move(x));
        if (FLastLine < FTok.Line) break;
      }
      s->Else = std::move(LElse);
    }
    FInLineIf = LOuter;
    if (FTok.Kind == TTok::Newline) Advance();
    return s;
  }
  s->Then = ParseBlock();
  if (IsWord("elseif")) {
    // elseif goes on as an if in the else part, closed by the same "end if".
    s->Else = ParseIf();
    return s;
  }
  if (AcceptWord("else")) s->Else = ParseBlock();
  ExpectWord("end");
  ExpectWord("if");
  EndStatement();
  return s;
}

TStmtPtr TBasicParser::ParseFor() {
  TToken LFor = FTok;
  Advance();
  TToken LVarTok = FTok;
  if (FTok.Kind != TTok::Name || IsReserved(FTok.Lower)) Expected("Identifier");
  TExprPtr LVar = ParseName();
  if (!LVar->IsVariable()) Fail("Variable required", LVarTok);
  Expect(TTok::Eq);
  TExprPtr LFrom = ParseExpr();
  ExpectWord("to");
  TExprPtr LTo = ParseExpr();
  int LStep = 1;
  if (AcceptWord("step")) {
    TToken LAt = FTok;
    Variant v = ConstValue(ParseExpr(), LAt);
    // The loop node keeps only a direction, so the step must be a constant 1 or -1. Comparing the
    // double with the integer refuses 1.5 however it is rounded. Null and Empty are turned away
    // before any conversion.
    if (v.IsNull() || v.IsEmpty() || (v.AsInt64() != 1 && v.AsInt64() != -1) ||
        v.AsDouble() != static_cast<double>(v.AsInt64()))
      Fail("Step must be 1 or -1", LAt);
    LStep = static_cast<int>(v.AsInt64());
  }
  EndStatement();
  auto s = std::make_unique<TForStmt>();
  At(s.get(), LFor);
  s->Var = std::move(LVar);
  s->From = std::move(LFrom);
  s->To = std::move(LTo);
  s->Down = LStep < 0;
  // Counts the loops around the current statement; ParseExit refuses "exit for" and "exit do" at
  // 0.
  ++FLoops;
  s->Body = ParseBlock();
  --FLoops;
  ExpectWord("next");
  // The variable after "next" may be left out, but if given it must be the loop's own. An "else"
  // here belongs to a one-line if around the loop.
  if (FTok.Kind == TTok::Name && !IsWord("else")) {
    TToken n = ExpectName();
    if (n.Lower != LVarTok.Lower) Fail("'next " + LVarTok.Text + "' expected", n);
  }
  EndStatement();
  return s;
}

TStmtPtr TBasicParser::ParseWhile() {
  auto s = std::make_unique<TWhileStmt>();
  At(s.get(), FTok);
  Advance();
  s->Cond = ParseExpr();
  EndStatement();
  ++FLoops;
  s->Body = ParseBlock();
  --FLoops;
  ExpectWord("wend");
  EndStatement();
  return s;
}

TExprPtr TBasicParser::Negate(TExprPtr AExpr, const TToken& t) {
  return MakeBinary(TOp::Eq, std::move(AExpr),
                    TExprPtr(At(new TConstExpr(TScriptValue{Variant(false)}), t)), t);
}

// Two nodes serve all forms. A while node goes on as long as its condition holds, so a leading
// "until" is negated; a repeat node ends when its condition holds, so a trailing "while" is
// negated.
TStmtPtr TBasicParser::ParseDo() {
  TToken LDo = FTok;
  Advance();
  TExprPtr LPre;
  if (IsWord("while") || IsWord("until")) {
    TToken t = FTok;
    const bool LUntil = IsWord("until");
    Advance();
    LPre = ParseExpr();
    if (LUntil) LPre = Negate(std::move(LPre), t);
  }
  EndStatement();
  ++FLoops;
  std::unique_ptr<TBlockStmt> LBody = ParseBlock();
  --FLoops;
  ExpectWord("loop");
  TExprPtr LPost;  // the condition that ends the loop
  if (!LPre && (IsWord("while") || IsWord("until"))) {
    TToken t = FTok;
    const bool LWhile = IsWord("while");
    Advance();
    LPost = ParseExpr();
    if (LWhile) LPost = Negate(std::move(LPost), t);
  }
  EndStatement();
  if (LPost) {
    auto s = std::make_unique<TRepeatStmt>();
    At(s.get(), LDo);
    s->Body.Items = std::move(LBody->Items);
    s->Cond = std::move(LPost);
    return s;
  }
  auto s = std::make_unique<TWhileStmt>();
  At(s.get(), LDo);
  // A bare do and loop gets a constant True, so only an exit or an error ends it.
  s->Cond = LPre ? std::move(LPre)
                 : TExprPtr(At(new TConstExpr(TScriptValue{Variant(true)}), LDo));
  s->Body = std::move(LBody);
  return s;
}

TStmtPtr TBasicParser::ParseSelect() {
  auto s = std::make_unique<TCaseStmt>();
  At(s.get(), FTok);
  Advance();
  ExpectWord("case");
  s->Selector = ParseExpr();
  EndStatement();
  SkipSeparators();
  while (AcceptWord("case")) {
    if (AcceptWord("else")) {
      EndStatement();
      s->Else = ParseBlock();
      break;
    }
    TCaseStmt::TBranch b;
    do {
      TToken LAt = FTok;
      TCaseStmt::TLabel l;
      // Labels are worked out while compiling, so they must be constant. "case 1, 5 to 9" gives
      // one label with Low 1 and one with Low 5, High 9 and Range set.
      l.Low = ConstValue(ParseExpr(), LAt);
      if (AcceptWord("to")) {
        TToken LHigh = FTok;
        l.High = ConstValue(ParseExpr(), LHigh);
        l.Range = true;
      }
      b.Labels.push_back(std::move(l));
    } while (Accept(TTok::Comma));
    EndStatement();
    b.Body = ParseBlock();
    s->Branches.push_back(std::move(b));
  }
  ExpectWord("end");
  ExpectWord("select");
  EndStatement();
  return s;
}

TStmtPtr TBasicParser::ParseExit() {
  TToken LExit = FTok;
  Advance();
  TToken LWhat = ExpectName();
  TFlow LFlow;
  if (LWhat.Lower == "sub" || LWhat.Lower == "function") {
    LFlow = TFlow::Exit;
  } else if (LWhat.Lower == "for" || LWhat.Lower == "do") {
    // "for" and "do" give the same flow, so either word is accepted in each kind of loop, while
    // and wend included.
    if (FLoops == 0) Fail("'exit " + LWhat.Lower + "' outside a loop", LExit);
    LFlow = TFlow::Break;
  } else {
    Fail("'sub', 'function', 'for' or 'do' expected after 'exit'", LWhat);
  }
  auto s = std::make_unique<TFlowStmt>(LFlow);
  At(s.get(), LExit);
  EndStatement();
  return s;
}

// ---- expressions ----

TExprPtr TBasicParser::ParseExpr() {
  TDepth LDepth(*this);
  return ParseBinary(0);
}

// Operands come from the next tighter level and the loop folds from the left: "10 - 4 - 3" is (10
// - 4) - 3 = 3, and in "1 + 2 * 3" the right side of + is already 2 * 3.
TExprPtr TBasicParser::ParseBinary(int ALevel) {
  // From the loosest binding: xor, or, and, not, comparison, &, + -, mod, \, * /, unary - +, ^.
  TToken t = FTok;
  switch (ALevel) {
    case 3:
      // The operand is read at this same level, so not can be repeated, and it covers a whole
      // comparison: "not a = b" is not (a = b).
      if (AcceptWord("not")) {
        TDepth LDepth(*this);
        return MakeUnary(TOp::Not, ParseBinary(3), t);
      }
      return ParseBinary(4);
    case 10:
      // The sign binds looser than ^, so "-2 ^ 2" is -(2 ^ 2) = -4. The right side of ^ is a
      // primary and takes no sign: 2 ^ (-1) needs its parentheses.
      if (Accept(TTok::Minus)) {
        TDepth LDepth(*this);
        return MakeUnary(TOp::Neg, ParseBinary(10), t);
      }
      if (Accept(TTok::Plus)) {
        TDepth LDepth(*this);
        return MakeUnary(TOp::Plus, ParseBinary(10), t);
      }
      return ParseBinary(11);
    case 12: return ParsePrimary();
    default: break;
  }
  auto OpAt = [&](TOp& AOp) {
    const TTok k = FTok.Kind;
    const bool LName = k == TTok::Name;
    switch (ALevel) {
      case 0: AOp = TOp::Xor; return LName && FTok.Lower == "xor";
      case 1: AOp = TOp::Or; return LName && FTok.Lower == "or";
      case 2: AOp = TOp::And; return LName && FTok.Lower == "and";
      case 4:
        switch (k) {
          case TTok::Eq: AOp = TOp::Eq; return true;
          case TTok::NotEq: AOp = TOp::Ne; return true;
          case TTok::Less: AOp = TOp::Lt; return true;
          case TTok::Greater: AOp = TOp::Gt; return true;
          case TTok::LessEq: AOp = TOp::Le; return true;
          case TTok::GreaterEq: AOp = TOp::Ge; return true;
          default: AOp = TOp::Eq; return LName && FTok.Lower == "is";
        }
      case 5: AOp = TOp::Add; return k == TTok::Amp;
      case 6:
        AOp = k == TTok::Plus ? TOp::Add : TOp::Sub;
        return k == TTok::Plus || k == TTok::Minus;
      case 7: AOp = TOp::Mod; return LName && FTok.Lower == "mod";
      case 8: AOp = TOp::IntDiv; return k == TTok::Backslash;
      case 9:
        AOp = k == TTok::Star ? TOp::Mul : TOp::Div;
        return k == TTok::Star || k == TTok::Slash;
      default: AOp = TOp::Add; return k == TTok::Caret;  // 11
    }
  };
  TExprPtr e = ParseBinary(ALevel + 1);
  TOp LOp;
  while (OpAt(LOp)) {
    TToken LAt = FTok;
    Advance();
    TExprPtr r = ParseBinary(ALevel + 1);
    if (ALevel == 5) {
      // a & b joins the texts of both sides; Null and Empty give no text.
      std::vector<TExprPtr> a, b;
      // 1 & 2 gives "12" and not 3, since both sides become text before the Add. As + binds
      // tighter, 1 + 2 & 3 is "33".
      a.push_back(std::move(e));
      b.push_back(std::move(r));
      e = MakeBinary(TOp::Add, HostCall("vartostr", std::move(a), LAt),
                     HostCall("vartostr", std::move(b), LAt), LAt);
    } else if (ALevel == 11) {
      // There is no node for ^; it becomes a call of power. It folds from the left too: 2 ^ 3 ^ 2
      // is (2 ^ 3) ^ 2 = 64.
      std::vector<TExprPtr> a;
      a.push_back(std::move(e));
      a.push_back(std::move(r));
      e = HostCall("power", std::move(a), LAt);
    } else {
      e = MakeBinary(LOp, std::move(e), std::move(r), LAt);
    }
  }
  return e;
}

TExprPtr TBasicParser::ParsePrimary() {
  TDepth LDepth(*this);
  TToken t = FTok;
  switch (t.Kind) {
    case TTok::Number: Advance(); return MakeConst(TScriptValue{t.Value}, t);
    case TTok::Text: Advance(); return MakeConst(TScriptValue{Variant(t.Text)}, t);
    case TTok::LParen: {
      Advance();
      TExprPtr e = ParseExpr();
      Expect(TTok::RParen);
      return ParsePostfix(std::move(e), false);
    }
    case TTok::Name:
      if (t.Lower == "true" || t.Lower == "false") {
        Advance();
        return MakeConst(TScriptValue{Variant(t.Lower == "true")}, t);
      }
      if (t.Lower == "nothing") {
        Advance();
        return MakeNil(t);
      }
      if (IsReserved(t.Lower)) Expected("Expression");
      return ParsePostfix(ParseName(), true);
    default: Expected("Expression");
  }
}

}  // namespace

// Errors leave as exceptions; TScript::Compile catches them and clears what was declared up to
// then.
void CompileBasic(TScript& AEngine) { TBasicParser(AEngine).Run(); }

}  // namespace rtl::script
