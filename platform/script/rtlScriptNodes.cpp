/*
 * Runs a compiled script by walking its tree: statements call Exec, which evaluates expressions
 * through Eval and hands back a TFlow telling the enclosing block or loop how to go on. The nodes
 * share one TExec, which holds the value stack, the reference stack, the current frame and the
 * remaining steps. A call reserves room, raises Top and RefTop, fills in its arguments and lowers
 * both tops again on leaving, so frames must be released in the reverse order of their making.
 * Operators work on variant values with object references handled apart, and run-time errors
 * travel as C++ exceptions carrying the position of the last statement started.
 */
#include "platform/script/rtlScriptNodes.h"

#include <algorithm>

#include "platform/base/rtlText.h"

namespace rtl::script {

// ---- execution state ----

void TExec::StepLimit() const {
  // The limit has an exception type of its own so that TTryStmt can tell it from errors a script
  // may handle. Without a current statement the position is 0, 0.
  throw EScriptStepLimit("The script ran out of its step budget", At ? At->Line : 0,
                         At ? At->Col : 0);
}

void TExec::Fail(const std::string& AMessage) const {
  throw EScriptError(AMessage, At ? At->Line : 0, At ? At->Col : 0);
}

// Only checks the room; the caller moves Top and RefTop itself. Both stacks are tested before
// anything is written, so a failure here leaves them as they were.
void TExec::Reserve(int ACount, int ARefs) const {
  if (Limit - Top < ACount || RefLimit - RefTop < ARefs) Fail("Stack overflow");
}

// ---- values ----

void Coerce(TVarKind AKind, TScriptValue& AValue) {
  if (AKind == TVarKind::Variant) return;
  if (AKind == TVarKind::Object) {
    if (AValue.IsObject()) return;
    // An empty or Null value becomes a nil reference; any other plain value is refused.
    if (AValue.V.IsEmptyOrNull()) {
      AValue.Instance = nullptr;
      return;
    }
    throw EVariantError("Incompatible types: an object is expected");
  }
  if (AValue.IsObject()) throw EVariantError("Incompatible types: an object is not a value");
  Variant& v = AValue.V;
  // A value already of the wanted type is left alone, so repeated assignments of the same type
  // cost no conversion.
  switch (AKind) {
    case TVarKind::Integer:
      if (v.VarType() != varInteger) v = Variant(v.AsInteger());
      break;
    case TVarKind::Int64:
      if (v.VarType() != varInt64) v = Variant(v.AsInt64());
      break;
    case TVarKind::Double:
      if (v.VarType() != varDouble) v = Variant(v.AsDouble());
      break;
    case TVarKind::Currency:
      if (v.VarType() != varCurrency) v = Variant::FromCurrency(v.AsCurrency());
      break;
    case TVarKind::Date:
      if (v.VarType() != varDate) v = Variant::FromDate(v.AsDate());
      break;
    case TVarKind::String:
      if (v.VarType() != varString) v = Variant(v.AsString());
      break;
    case TVarKind::Boolean:
      if (v.VarType() != varBoolean) v = Variant(v.AsBoolean());
      break;
    default:
      break;
  }
}

// Typed variables start with a value of their own type, such as Integer 0 or an empty text, while
// Variant and Object start cleared. Instance and Class are reset too, so nothing of an earlier
// object reference remains in a reused slot.
void InitValue(TVarKind AKind, TScriptValue& AValue) {
  AValue.Instance = nullptr;
  AValue.Class = nullptr;
  switch (AKind) {
    case TVarKind::Integer: AValue.V = Variant(int32_t{0}); break;
    case TVarKind::Int64: AValue.V = Variant(int64_t{0}); break;
    case TVarKind::Double: AValue.V = Variant(0.0); break;
    case TVarKind::Currency: AValue.V = Variant::FromCurrency(0); break;
    case TVarKind::Date: AValue.V = Variant::FromDate(0); break;
    case TVarKind::String: AValue.V.SetString(""); break;
    case TVarKind::Boolean: AValue.V = Variant(false); break;
    case TVarKind::Object: AValue.V.Clear(); AValue.Class = nullptr; break;
    default: AValue.V.Clear(); break;
  }
}

// An object reference counts as true when it is not nil, which lets a script write the bare
// reference as a condition.
bool IsTrue(const TScriptValue& AValue) {
  if (AValue.IsObject()) return AValue.Instance != nullptr;
  if (AValue.V.VarType() == varBoolean) return AValue.V.RawBoolean();
  return AValue.V.AsBoolean();
}

namespace {

// Keeps results in 32 bits where they fit: 2147483647 stays an Integer, 2147483648 becomes an
// Int64.
Variant IntVariant(int64_t AValue) {
  if (AValue >= INT32_MIN && AValue <= INT32_MAX) return Variant(static_cast<int32_t>(AValue));
  return Variant(AValue);
}

bool IsBooleanLike(const Variant& A) { return A.VarType() == varBoolean || A.IsEmpty(); }

// Null on either side gives Null. With at least one Boolean, and the other side Boolean or empty,
// the result is a Boolean; other pairs, two empty values included, are combined bit by bit, so 6
// and 3 gives 2 and 6 xor 3 gives 5. The default branches stand for Xor, the one other operator
// ApplyBinary passes.
Variant Logical(TOp AOp, const Variant& A, const Variant& B) {
  if (A.IsNull() || B.IsNull()) return Variant::Null();
  if (IsBooleanLike(A) && IsBooleanLike(B) && !(A.IsEmpty() && B.IsEmpty())) {
    bool a = A.AsBoolean(), b = B.AsBoolean();
    switch (AOp) {
      case TOp::And: return Variant(a && b);
      case TOp::Or: return Variant(a || b);
      default: return Variant(a != b);
    }
  }
  int64_t a = A.AsInt64(), b = B.AsInt64();
  switch (AOp) {
    case TOp::And: return IntVariant(a & b);
    case TOp::Or: return IntVariant(a | b);
    default: return IntVariant(a ^ b);
  }
}

// Expects at least one side to be an object; ApplyBinary calls it only then.
bool ObjectsEqual(const TScriptValue& A, const TScriptValue& B) {
  if (A.IsObject() && B.IsObject()) return A.Instance == B.Instance;
  const TScriptValue& LObject = A.IsObject() ? A : B;
  const TScriptValue& LOther = A.IsObject() ? B : A;
  // nil equals an unassigned value.
  return LObject.Instance == nullptr && LOther.V.IsEmptyOrNull();
}

}  // namespace

// Writes only the variant part of AOut. Instance and Class stay as they are, so AOut must come in
// fresh or cleared.
void ApplyBinary(TOp AOp, const TScriptValue& A, const TScriptValue& B, TScriptValue& AOut) {
  if (A.IsObject() || B.IsObject()) {
    if (AOp == TOp::Eq || AOp == TOp::Ne) {
      // The comparison with Eq turns the answer round for Ne: for two equal references, Ne
      // computes True == False, which is False.
      AOut.V = Variant(ObjectsEqual(A, B) == (AOp == TOp::Eq));
      return;
    }
    throw EVariantError("Operator not applicable to an object");
  }
  const Variant& a = A.V;
  const Variant& b = B.V;
  switch (AOp) {
    case TOp::Add:
      // A text that doubles in a loop would exhaust memory well within the step budget.
      if (a.VarType() == varString && b.VarType() == varString &&
          a.RawString().size() + b.RawString().size() > kMaxTextLength)
        throw EVariantError("Text too long");
      AOut.V = a + b;
      break;
    case TOp::Sub: AOut.V = a - b; break;
    case TOp::Mul: AOut.V = a * b; break;
    case TOp::Div: AOut.V = a / b; break;
    case TOp::IntDiv: AOut.V = a.IntDiv(b); break;
    case TOp::Mod: AOut.V = a.Mod(b); break;
    case TOp::And:
    case TOp::Or:
    case TOp::Xor: AOut.V = Logical(AOp, a, b); break;
    case TOp::Shl:
    case TOp::Shr: {
      if (a.IsNull() || b.IsNull()) {
        AOut.V = Variant::Null();
        break;
      }
      // The shift runs on 64 unsigned bits, so shr fills with zeros: -1 shr 60 gives 15. The count
      // is taken modulo 64, because C++ leaves a shift by 64 or more undefined; a count of 65
      // shifts by 1.
      uint64_t LValue = static_cast<uint64_t>(a.AsInt64());
      int64_t LCount = b.AsInt64() & 63;
      AOut.V = IntVariant(static_cast<int64_t>(AOp == TOp::Shl ? LValue << LCount
                                                               : LValue >> LCount));
      break;
    }
    case TOp::Eq: AOut.V = Variant(a == b); break;
    case TOp::Ne: AOut.V = Variant(a != b); break;
    case TOp::Lt: AOut.V = Variant(a < b); break;
    case TOp::Gt: AOut.V = Variant(a > b); break;
    case TOp::Le: AOut.V = Variant(a <= b); break;
    case TOp::Ge: AOut.V = Variant(a >= b); break;
    default: throw EVariantError("Invalid variant operation");
  }
}

void ApplyUnary(TOp AOp, const TScriptValue& A, TScriptValue& AOut) {
  if (A.IsObject()) {
    // For a reference, not is the test for nil.
    if (AOp == TOp::Not) {
      AOut.V = Variant(A.Instance == nullptr);
      return;
    }
    throw EVariantError("Operator not applicable to an object");
  }
  const Variant& a = A.V;
  switch (AOp) {
    case TOp::Neg: AOut.V = -a; break;
    // A unary plus converts a value that is neither numeric, a date, empty nor Null to Double, and
    // passes the others through unchanged.
    case TOp::Plus:
      if (!a.IsNumeric() && !a.IsEmptyOrNull() && a.VarType() != varDate)
        AOut.V = Variant(a.AsDouble());
      else
        AOut.V = a;
      break;
    // This branch is Not. Booleans, empty values and texts are negated as truth values, numbers
    // bit by bit: not 5 gives -6.
    default:
      if (a.IsNull())
        AOut.V = Variant::Null();
      else if (a.VarType() == varBoolean || a.IsEmpty() || a.IsStr())
        AOut.V = Variant(!a.AsBoolean());
      else
        AOut.V = IntVariant(~a.AsInt64());
      break;
  }
}

// ---- expressions ----

TUnaryExpr::TUnaryExpr(TOp AOp, TExprPtr AArg) : Op(AOp), Arg(std::move(AArg)) {
  // AArg has already been moved from at this point, so the height is read through the member.
  Height = Arg->Height + 1;
}

void TUnaryExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TScriptValue a;
  Arg->Eval(X, a);
  ApplyUnary(Op, a, AOut);
}

TBinaryExpr::TBinaryExpr(TOp AOp, TExprPtr ALeft, TExprPtr ARight)
    : Op(AOp), Left(std::move(ALeft)), Right(std::move(ARight)) {
  // The deeper side counts: (a + b) * c has sides of height 2 and 1 and so gets 3.
  Height = std::max(Left->Height, Right->Height) + 1;
}

// The left side runs first, which scripts can notice when both sides call functions with side
// effects.
void TBinaryExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TScriptValue a, b;
  Left->Eval(X, a);
  Right->Eval(X, b);
  ApplyBinary(Op, a, b, AOut);
}

void TLogicalExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TScriptValue a;
  Left->Eval(X, a);
  // Only a real Boolean may skip the right side; a left 0 still needs it, since the result is then
  // computed from both values. The skip also comes before the Null rule: False and Null gives
  // False, whereas Null and False gives Null.
  if (!a.IsObject() && a.V.VarType() == varBoolean) {
    bool LLeft = a.V.RawBoolean();
    if (Op == TOp::And && !LLeft) {
      AOut.V = Variant(false);
      return;
    }
    if (Op == TOp::Or && LLeft) {
      AOut.V = Variant(true);
      return;
    }
  }
  TScriptValue b;
  Right->Eval(X, b);
  ApplyBinary(Op, a, b, AOut);
}

void TArrayExpr::Eval(TExec& X, TScriptValue& AOut) const {
  std::vector<Variant> LItems(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    TScriptValue v;
    Items[i]->Eval(X, v);
    // Array elements are plain variants and have no place for an instance and its class.
    if (v.IsObject()) X.Fail("An object cannot be an array element");
    LItems[i] = std::move(v.V);
  }
  AOut.V = Variant::ArrayOf(std::move(LItems));
}

// Both tops are raised before the arguments run, so a call nested in an argument stacks its frame
// above these slots. A bit in AVarMask makes the callee see the variable's own storage: mask 5
// passes arguments 0 and 2 by reference. Their value slots stay reserved but unused, which keeps
// values and references under the same index.
TArgsFrame::TArgsFrame(TExec& X, const std::vector<TExprPtr>& AArgs, uint32_t AVarMask)
    : FX(X), FValues(X.Top), FRefs(X.RefTop), FCount(static_cast<int>(AArgs.size())) {
  X.Reserve(FCount, FCount);
  X.Top += FCount;
  X.RefTop += FCount;
  for (int i = 0; i < FCount; ++i) {
    // The test against 32 comes first because shifting a 32-bit mask by 32 or more is undefined;
    // later arguments go by value.
    if (i < 32 && (AVarMask >> i) & 1u) {
      FRefs[i] = AArgs[i]->Ref(X);
    } else {
      AArgs[i]->Eval(X, FValues[i]);
      FRefs[i] = &FValues[i];
    }
  }
}

// Clearing the slots drops what they hold and leaves them ready for the next frame, since Eval
// expects a cleared target.
TArgsFrame::~TArgsFrame() {
  for (int i = 0; i < FCount; ++i) FValues[i].Clear();
  FX.Top = FValues;
  FX.RefTop = FRefs;
}

void RunProc(TExec& X, const TProc& AProc, TScriptValue* AFrame, TScriptValue** ARefs,
             TScriptValue* AResult) {
  if (!AProc.Body) X.Fail("Procedure '" + AProc.Name + "' has no body");
  // Depth limits the number of calls and Weight their combined nesting, whichever is reached
  // first. Starting from 0, 150 nested calls of weight 40 reach 6000 and the next one fails, well
  // before the depth of 200.
  if (X.Depth >= kMaxCallDepth || X.Weight + AProc.Weight > kMaxWeight) X.Fail("Stack overflow");
  // Restores the caller's frame and releases this one also when an error passes.
  struct TGuard {
    // The initializer below fills these fields by position, so their order must match it. It must
    // also run before X is changed, as it records the caller's Frame, Refs and At.
    TExec& X;
    TScriptValue* SavedFrame;
    TScriptValue** SavedRefs;
    TScriptValue* Frame;
    int Size;
    const TNode* At;
    int Weight;
    bool Failed = false;
    ~TGuard() {
      for (int i = 0; i < Size; ++i) Frame[i].Clear();
      X.Frame = SavedFrame;
      X.Refs = SavedRefs;
      --X.Depth;
      X.Weight -= Weight;
      // An error passing keeps the position where it arose.
      if (!Failed) X.At = At;
    }
  } LGuard{X, X.Frame, X.Refs, AFrame, static_cast<int>(AProc.SlotKinds.size()), X.At,
           AProc.Weight};
  ++X.Depth;
  X.Weight += AProc.Weight;
  X.Frame = AFrame;
  X.Refs = ARefs;
  try {
    // The returned flow is dropped: an Exit has ended the body by now and must not reach the
    // caller's statements.
    AProc.Body->Exec(X);
  } catch (...) {
    LGuard.Failed = true;
    throw;
  }
  // The result is moved out while the guard is still alive; on return the guard clears the frame.
  // For a procedure, ResultSlot is -1 and AResult is left untouched.
  if (AResult && AProc.ResultSlot >= 0) *AResult = std::move(AFrame[AProc.ResultSlot]);
}

void TCallExpr::Eval(TExec& X, TScriptValue& AOut) const {
  // Args must hold an expression for each entry of Params, as the loop below indexes both alike.
  const TProc& p = *Proc;
  const int LSize = static_cast<int>(p.SlotKinds.size());
  // The frame, then one temporary per var parameter for a value passed to it.
  X.Reserve(LSize + p.RefCount, p.RefCount);
  TScriptValue* LFrame = X.Top;
  TScriptValue** LRefs = X.RefTop;
  // The frame is taken before the arguments run, so calls inside them stack above it.
  struct TRelease {
    TExec& X;
    TScriptValue* Frame;
    TScriptValue** Refs;
    int Size;
    ~TRelease() {
      for (int i = 0; i < Size; ++i) Frame[i].Clear();
      X.Top = Frame;
      X.RefTop = Refs;
    }
  } LRelease{X, LFrame, LRefs, LSize + p.RefCount};
  X.Top += LSize + p.RefCount;
  X.RefTop += p.RefCount;
  // This gives the Result slot and the local variables their starting values, and it must come
  // before the arguments, which are written into the same frame.
  for (int i = 0; i < LSize; ++i) InitValue(p.SlotKinds[i], LFrame[i]);
  // The arguments are evaluated while X.Frame and X.Refs still belong to the caller, so local
  // names in them find the caller's variables. RunProc switches to the new frame afterwards.
  for (size_t i = 0; i < p.Params.size(); ++i) {
    const TParam& LParam = p.Params[i];
    if (LParam.IsVar) {
      // A variable is passed by its own storage, so the callee's writes reach it. Another
      // expression has none and gets a temporary behind the frame: with 4 frame slots, the
      // parameter in reference slot 1 uses LFrame[5]. What the callee writes there is lost when
      // the call ends.
      TScriptValue* r = Args[i]->Ref(X);
      if (!r) {
        r = &LFrame[LSize + LParam.Slot];
        Args[i]->Eval(X, *r);
      }
      LRefs[LParam.Slot] = r;
    } else {
      TScriptValue& v = LFrame[LParam.Slot];
      Args[i]->Eval(X, v);
      // The conversion follows the declared kind of the parameter, as in an assignment.
      Coerce(LParam.Kind, v);
    }
  }
  RunProc(X, p, LFrame, LRefs, &AOut);
}

void THostCallExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TArgsFrame LArgs(X, Args, Function->VarMask);
  Function->Call(LArgs.Args(), AOut);
}

const TScriptMember* TMemberExpr::Resolve(TExec& X, TScriptValue& AObject) const {
  Object->Eval(X, AObject);
  if (!AObject.IsObject()) X.Fail("Object required before '." + Name + "'");
  if (!AObject.Instance) X.Fail("Object reference is nil before '." + Name + "'");
  // The cache also keeps a null member, so a name unknown to the class is not searched for again
  // until an object of another class comes by.
  if (AObject.Class != CachedClass) {
    CachedMember = AObject.Class->FindMember(Lower);
    CachedClass = AObject.Class;
  }
  return CachedMember;
}

void GetMember(TExec& X, const TScriptValue& AObject, const TScriptMember& AMember,
               const std::vector<TExprPtr>& AArgs, TScriptValue& AOut) {
  // The number of arguments can be checked only here, because the member is known once the
  // object's class is.
  const int LCount = static_cast<int>(AArgs.size());
  if (LCount < AMember.MinArgs || LCount > AMember.MaxArgs)
    X.Fail("Wrong number of arguments for '" + AMember.Name + "'");
  TArgsFrame LArgs(X, AArgs);
  AMember.Get(AObject.Instance, LArgs.Args(), AOut);
}

void TMemberExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TScriptValue LObject;
  const TScriptMember* m = Resolve(X, LObject);
  // A name the class does not declare reads as 0, as the formula binding has it.
  if (!m) {
    AOut.V = Variant(int32_t{0});
    return;
  }
  if ((Form == TArgsForm::Brackets || (Form == TArgsForm::Any && !Args.empty())) &&
      m->MaxArgs == 0 && m->Kind == TScriptMemberKind::Property) {
    // obj.Prop[i]: the index applies to the property's value.
    TScriptValue LValue;
    // The property is read first, without arguments, and only then are the index expressions
    // evaluated.
    m->Get(LObject.Instance, {}, LValue);
    TArgsFrame LArgs(X, Args);
    ApplyIndex(X, LValue, LArgs.Args(), AOut);
    return;
  }
  if (m->Kind == TScriptMemberKind::Property && Form == TArgsForm::Parens)
    X.Fail("'" + m->Name + "' is a property, not a method");
  GetMember(X, LObject, *m, Args, AOut);
}

void TCondExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TScriptValue c;
  Cond->Eval(X, c);
  (IsTrue(c) ? Then : Else)->Eval(X, AOut);
}

void ApplyIndex(TExec& X, const TScriptValue& ABase, const TScriptArgs& AArgs,
                TScriptValue& AOut) {
  if (ABase.IsObject()) {
    if (!ABase.Instance) X.Fail("Object reference is nil");
    const TScriptMember* m = ABase.Class->DefaultMember();
    if (!m) {
      AOut.V = Variant(int32_t{0});
      return;
    }
    if (AArgs.Count < m->MinArgs || AArgs.Count > m->MaxArgs)
      X.Fail("Wrong number of arguments for '" + m->Name + "'");
    m->Get(ABase.Instance, AArgs, AOut);
    return;
  }
  if (AArgs.Count != 1) X.Fail("One index expected");
  const Variant& LBase = ABase.V;
  const TScriptValue& LIndex = AArgs[0];
  if (LIndex.IsObject()) X.Fail("An object cannot be an index");
  if (LBase.IsArray()) {
    // Array indexes count from 0, unlike text positions. The negative test precedes the unsigned
    // cast, which would turn -1 into a huge number; an array of 3 accepts 0 to 2.
    int64_t i = LIndex.V.AsInt64();
    if (i < 0 || static_cast<uint64_t>(i) >= LBase.ArrayCount()) X.Fail("Index out of bounds");
    AOut.V = LBase[static_cast<size_t>(i)];
    return;
  }
  if (LBase.IsStr()) {
    // Characters count from 1, in UTF-16 units as the text functions do.
    std::u16string LText = Utf8ToUtf16(LBase.AsString());
    int64_t i = LIndex.V.AsInt64();
    if (i < 1 || static_cast<uint64_t>(i) > LText.size()) X.Fail("Index out of bounds");
    AOut.V = Variant(Utf16ToUtf8(LText.substr(static_cast<size_t>(i - 1), 1)));
    return;
  }
  X.Fail("Array, text or object required before '['");
}

void TIndexExpr::Eval(TExec& X, TScriptValue& AOut) const {
  TScriptValue LBase;
  Base->Eval(X, LBase);
  TArgsFrame LArgs(X, Args);
  ApplyIndex(X, LBase, LArgs.Args(), AOut);
}

// ---- statements ----

TFlow TBlockStmt::Exec(TExec& X) const {
  // The first flow other than Normal skips the remaining items and goes up to the enclosing loop
  // or procedure. Loops treat Continue like Normal, as this skip has already done its work.
  for (const TStmtPtr& s : Items) {
    TFlow f = s->Exec(X);
    if (f != TFlow::Normal) return f;
  }
  return TFlow::Normal;
}

TFlow TAssignStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue v;
  Value->Eval(X, v);
  // The value is computed and converted before the target is touched, so an error in either step
  // leaves the variable with its old value.
  Coerce(Target->Kind(), v);
  *Target->Ref(X) = std::move(v);
  return TFlow::Normal;
}

TFlow TMemberAssignStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue LObject;
  const TScriptMember* m = Target->Resolve(X, LObject);
  TScriptValue v;
  // The value is evaluated even when the member is unknown, so its side effects and errors still
  // occur. The index arguments come after it.
  Value->Eval(X, v);
  if (!m) return TFlow::Normal;  // an unknown member takes nothing
  if (m->Kind != TScriptMemberKind::Property || !m->Set)
    X.Fail("'" + m->Name + "' cannot be assigned");
  const int LCount = static_cast<int>(Target->Args.size());
  if (LCount < m->MinArgs || LCount > m->MaxArgs)
    X.Fail("Wrong number of arguments for '" + m->Name + "'");
  TArgsFrame LArgs(X, Target->Args);
  m->Set(LObject.Instance, LArgs.Args(), v);
  return TFlow::Normal;
}

TFlow TIndexAssignStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue v;
  Value->Eval(X, v);
  // An element must be changed in the variable's own storage. An expression without storage is
  // evaluated into LBase, which is enough for an object, since its reference leads to the same
  // instance, but an array there would be a copy and is refused below.
  TScriptValue* LSlot = Base->Ref(X);
  TScriptValue LBase;
  if (!LSlot) {
    Base->Eval(X, LBase);
    LSlot = &LBase;
  }
  TArgsFrame LArgs(X, Args);
  if (LSlot->IsObject()) {
    if (!LSlot->Instance) X.Fail("Object reference is nil");
    const TScriptMember* m = LSlot->Class->DefaultMember();
    // A class without a default member ignores the write, the counterpart of ApplyIndex reading 0
    // from it.
    if (!m) return TFlow::Normal;
    if (!m->Set) X.Fail("'" + m->Name + "' cannot be assigned");
    if (LArgs.Args().Count < m->MinArgs || LArgs.Args().Count > m->MaxArgs)
      X.Fail("Wrong number of arguments for '" + m->Name + "'");
    m->Set(LSlot->Instance, LArgs.Args(), v);
    return TFlow::Normal;
  }
  if (!LSlot->V.IsArray() || LSlot == &LBase) X.Fail("Array variable required before '['");
  if (LArgs.Args().Count != 1) X.Fail("One index expected");
  if (v.IsObject()) X.Fail("An object cannot be an array element");
  int64_t i = LArgs.Args()[0].V.AsInt64();
  if (i < 0 || static_cast<uint64_t>(i) >= LSlot->V.ArrayCount()) X.Fail("Index out of bounds");
  LSlot->V[static_cast<size_t>(i)] = std::move(v.V);
  return TFlow::Normal;
}

TFlow TExprStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue v;
  Expr->Eval(X, v);
  return TFlow::Normal;
}

TFlow TIfStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue c;
  Cond->Eval(X, c);
  if (IsTrue(c)) return Then ? Then->Exec(X) : TFlow::Normal;
  return Else ? Else->Exec(X) : TFlow::Normal;
}

TFlow TWhileStmt::Exec(TExec& X) const {
  for (;;) {
    // Counting a step per turn stops a loop with an empty body too, once the budget is used up.
    X.Step(this);
    TScriptValue c;
    Cond->Eval(X, c);
    if (!IsTrue(c)) return TFlow::Normal;
    TFlow f = Body->Exec(X);
    if (f == TFlow::Break) return TFlow::Normal;
    if (f == TFlow::Exit) return f;
  }
}

TFlow TRepeatStmt::Exec(TExec& X) const {
  for (;;) {
    X.Step(this);
    TFlow f = Body.Exec(X);
    if (f == TFlow::Break) return TFlow::Normal;
    if (f == TFlow::Exit) return f;
    // The condition ends the loop when true, the reverse of while, and is tested after a continue
    // as well.
    TScriptValue c;
    Cond->Eval(X, c);
    if (IsTrue(c)) return TFlow::Normal;
  }
}

TFlow TForStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue a, b;
  From->Eval(X, a);
  To->Eval(X, b);
  if (a.IsObject() || b.IsObject()) X.Fail("Ordinal bounds expected");
  // The bounds are read once, before the first turn, so changing them in the body has no effect.
  // An empty range leaves the loop variable untouched.
  const int64_t LFrom = a.V.AsInt64();
  const int64_t LTo = b.V.AsInt64();
  for (int64_t i = LFrom; Down ? i >= LTo : i <= LTo;) {
    X.Step(this);
    TScriptValue v{i >= INT32_MIN && i <= INT32_MAX ? Variant(static_cast<int32_t>(i))
                                                    : Variant(i)};
    // The count runs in i and the script's variable gets a converted copy each turn, so assigning
    // to it in the body does not alter the number of turns. After for i := 1 to 3 it holds 3, not
    // 4, unless the body changed it.
    Coerce(Var->Kind(), v);
    *Var->Ref(X) = std::move(v);
    TFlow f = Body->Exec(X);
    if (f == TFlow::Break) break;
    if (f == TFlow::Exit) return f;
    // Stepping past the last Int64 would overflow, and the loop condition could never turn false
    // at that bound.
    if (i == (Down ? INT64_MIN : INT64_MAX)) break;
    Down ? --i : ++i;
  }
  return TFlow::Normal;
}

TFlow TCForStmt::Exec(TExec& X) const {
  X.Step(this);
  if (Init && Init->Exec(X) == TFlow::Exit) return TFlow::Exit;
  for (;;) {
    X.Step(this);
    if (Cond) {
      TScriptValue c;
      Cond->Eval(X, c);
      if (!IsTrue(c)) return TFlow::Normal;
    }
    TFlow f = Body->Exec(X);
    if (f == TFlow::Break) return TFlow::Normal;
    if (f == TFlow::Exit) return f;
    // Continue arrives here like a normal end of the body; break and exit leave before the step
    // expression runs.
    if (Step && Step->Exec(X) == TFlow::Exit) return TFlow::Exit;
  }
}

TFlow TCaseStmt::Exec(TExec& X) const {
  X.Step(this);
  TScriptValue s;
  Selector->Eval(X, s);
  if (s.IsObject()) X.Fail("Ordinal or text value expected");
  // Branches are tried in order and the first matching label wins, even if a later one matches
  // too. Ranges include both ends: 1..5 takes 1 and 5.
  for (const TBranch& b : Branches)
    for (const TLabel& l : b.Labels)
      if (l.Range ? (s.V >= l.Low && s.V <= l.High) : s.V == l.Low) return b.Body->Exec(X);
  return Else ? Else->Exec(X) : TFlow::Normal;
}

TFlow TTryStmt::Exec(TExec& X) const {
  X.Step(this);
  if (Except) {
    try {
      // The step limit passes through, so a script cannot catch it and run on. This handler must
      // stand before the general one.
      return Body.Exec(X);
    } catch (const EScriptStepLimit&) {
      throw;
    } catch (const std::exception&) {
      return Except->Exec(X);
    }
  }
  TFlow f;
  try {
    f = Body.Exec(X);
  } catch (const EScriptStepLimit&) {
    throw;
  } catch (...) {
    // The flow of the finally block is dropped, so an exit inside it does not cancel the error. An
    // error raised in it replaces the first one.
    Finally->Exec(X);
    throw;
  }
  // Reached after normal completion and after break, continue or exit in the body. A flow from the
  // finally block takes precedence: a body that exits still exits if the block ends normally, but
  // a break in the block wins.
  TFlow g = Finally->Exec(X);
  return g == TFlow::Normal ? f : g;
}

}  // namespace rtl::script
