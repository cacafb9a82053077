// Arithmetic and comparison of rtl::Variant. The kind of a result follows from the families of
// the two operands (Delphi's operation type map), with exact 128-bit integer arithmetic deciding
// when an integer result widens.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlVariant.h"
#include "platform/base/rtlVariantDetail.h"

namespace rtl {

using namespace variant_detail;

namespace {

// Kinds of one family are handled alike, and it is the family, not the kind, that selects the
// branch in arithmetic and comparison. Boolean sits in Integer, so True takes part in arithmetic
// as -1.
enum class TFamily {
  Empty,
  Null,
  Integer,  // ShortInt, Byte, SmallInt, Word, Integer, Boolean
  Int64,    // LongWord, Int64
  UInt64,
  Float,  // Single, Double
  Currency,
  Date,
  TimeStamp,
  Bcd,
  Text,
  Invalid,  // arrays and unknown kinds
};

TFamily FamilyOf(TVarType AType) {
  switch (AType) {
    case varEmpty:
      return TFamily::Empty;
    case varNull:
      return TFamily::Null;
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varBoolean:
      return TFamily::Integer;
    case varLongWord:
    case varInt64:
      return TFamily::Int64;
    case varUInt64:
      return TFamily::UInt64;
    case varSingle:
    case varDouble:
      return TFamily::Float;
    case varCurrency:
      return TFamily::Currency;
    case varDate:
      return TFamily::Date;
    case varSQLTimeStamp:
      return TFamily::TimeStamp;
    case varFMTBcd:
      return TFamily::Bcd;
    case varString:
    case varOleStr:
      return TFamily::Text;
    default:
      return TFamily::Invalid;
  }
}

// The family in which two non-null operands meet. Empty counts as an Integer 0; a text beside a
// number takes the number's family, beside an integer that of Double.
TFamily CommonFamily(TFamily A, TFamily B) {
  const auto either = [&](TFamily f) { return A == f || B == f; };
  // The order of the tests is the precedence, so moving a line changes result kinds. Currency
  // beside Double meets in Currency, and Date beside Bcd in Date. Two Empties fall through to
  // Integer.
  if (either(TFamily::TimeStamp)) return TFamily::TimeStamp;
  if (either(TFamily::Date)) return TFamily::Date;
  if (either(TFamily::Bcd)) return TFamily::Bcd;
  if (either(TFamily::Currency)) return TFamily::Currency;
  if (either(TFamily::Float) || either(TFamily::Text)) return TFamily::Float;
  if (either(TFamily::UInt64)) return TFamily::UInt64;
  if (either(TFamily::Int64)) return TFamily::Int64;
  return TFamily::Integer;
}

// The integer families of IntDiv and Mod, where every non-integer operand counts as Integer.
TFamily IntegerFamily(TFamily A, TFamily B) {
  // Only the width of the result depends on this: a Double 7.0 divided by an Integer 2 gives an
  // Integer, beside an Int64 an Int64.
  if (A == TFamily::UInt64 || B == TFamily::UInt64) return TFamily::UInt64;
  if (A == TFamily::Int64 || B == TFamily::Int64) return TFamily::Int64;
  return TFamily::Integer;
}

// Integer first, then Int64, then Double; an UInt64 result stays unsigned while it fits.
Variant IntegerResult(Int128 AValue, TFamily AFamily) {
  // Only the Integer family narrows to 32 bits. 2147483647 + 1 fails this test and comes back as
  // the Int64 2147483648, while a small Int64 result stays Int64.
  if (AFamily == TFamily::Integer && AValue >= INT32_MIN && AValue <= INT32_MAX) {
    return Variant(static_cast<int32_t>(AValue));
  }
  // A negative result leaves the unsigned kind: UInt64 3 minus 5 falls through to the Int64 -2.
  if (AFamily == TFamily::UInt64 && AValue >= 0 && AValue <= UINT64_MAX) {
    return Variant(static_cast<uint64_t>(AValue));
  }
  if (AValue >= INT64_MIN && AValue <= INT64_MAX) return Variant(static_cast<int64_t>(AValue));
  return Variant(static_cast<double>(AValue));
}

enum class TOp { Add, Subtract, Multiply };

// Does no overflow check, so T must be wide enough for the result. Callers pass floating-point
// values, or Int128 holding operands of at most 64 bits, whose sum or difference always fits; wide
// integer products are checked in Arithmetic instead.
template <class T>
T Apply(T A, T B, TOp AOp) {
  switch (AOp) {
    case TOp::Add:
      return A + B;
    case TOp::Subtract:
      return A - B;
    case TOp::Multiply:
      break;
  }
  return A * B;
}

// Narrows a scaled amount to the 64 bits in which Currency is stored; a result outside them raises
// instead of wrapping.
int64_t CheckedCurrency(Int128 AScaled) {
  if (AScaled > INT64_MAX || AScaled < INT64_MIN) RaiseOverflow();
  return static_cast<int64_t>(AScaled);
}

// Divides by 10,000 with rounding half to even.
Int128 Unscale(Int128 AValue) {
  // Division truncates toward zero and the rest takes the sign of AValue, so the rounding step
  // moves away from zero. 15000 gives quotient 1 and rest 5000, a tie on an odd quotient, hence 2;
  // 25000 stays at 2. The direction comes from AValue because the quotient of -7000 is 0 and has
  // lost its sign.
  Int128 quotient = AValue / 10000;
  const Int128 rest = AValue % 10000;
  const Int128 twice = rest < 0 ? -2 * rest : 2 * rest;
  if (twice > 10000 || (twice == 10000 && (quotient & 1) != 0)) quotient += AValue < 0 ? -1 : 1;
  return quotient;
}

// Reached when one operand is Currency and neither is Bcd, Date or TimeStamp. Sums of two scaled
// values keep the scale of 10,000, so only products need rescaling.
Variant CurrencyArithmetic(const Variant& A, const Variant& B, TOp AOp) {
  if (AOp != TOp::Multiply) {
    return Variant::FromCurrency(
        CheckedCurrency(Apply<Int128>(A.AsCurrency(), B.AsCurrency(), AOp)));
  }
  // A Double factor multiplies the exact scaled value in extended precision (as Delphi's FPU),
  // rather than being rounded to 4 decimals first.
  const bool floatA = FamilyOf(A.VarType()) == TFamily::Float;
  // At most one of the two flags is set, since the other operand must be the Currency that led
  // here.
  const bool floatB = FamilyOf(B.VarType()) == TFamily::Float;
  if (floatA || floatB) {
    const double factor = floatA ? A.AsDouble() : B.AsDouble();
    const int64_t scaled = floatA ? B.AsCurrency() : A.AsCurrency();
    // RoundToInt128 also fails for NaN, so without this test a NaN would be reported as an
    // overflow rather than a failed conversion.
    if (std::isnan(factor)) RaiseCast(varDouble, varCurrency);
    Int128 product;
    // Only one factor is scaled, so the product already has the scale of Currency: 1.5 is 15000,
    // times 0.1 gives 1500, which is 0.15.
    if (!RoundToInt128(static_cast<long double>(scaled) * factor, product)) RaiseOverflow();
    return Variant::FromCurrency(CheckedCurrency(product));
  }
  // Both factors are scaled, so the product carries 10,000 twice and Unscale removes one of them:
  // 1.5 * 2 is 15000 * 20000 = 300000000, then 30000. The cast comes before the multiplication
  // because the product can need far more than 64 bits.
  return Variant::FromCurrency(
      CheckedCurrency(Unscale(static_cast<Int128>(A.AsCurrency()) * B.AsCurrency())));
}

// Turns a computed date number back into a time stamp and reports a failed conversion as a variant
// cast error, so callers of the operators see the variant exceptions.
Variant TimeStampResult(TDateTime AValue) {
  try {
    return Variant(DateTimeToSQLTimeStamp(AValue));
  } catch (const EConvertError&) {
    RaiseCast(varDate, varSQLTimeStamp);  // beyond the years 1..9999
  }
}

Variant BcdArithmetic(const TBcd& A, const TBcd& B, TOp AOp) {
  try {
    switch (AOp) {
      case TOp::Add:
        return Variant(BcdAdd(A, B));
      case TOp::Subtract:
        return Variant(BcdSubtract(A, B));
      case TOp::Multiply:
        break;
    }
    return Variant(BcdMultiply(A, B));
  } catch (const EConvertError&) {
    RaiseOverflow();  // more than 64 digits
  }
}

// Joins two texts, or a text and Empty, which adds nothing. The result stays UTF-16 only if no
// varString takes part; otherwise both sides are joined as UTF-8. The caller makes sure that at
// least one side is a text.
Variant Concat(const Variant& A, const Variant& B) {
  const bool wideA = A.VarType() == varOleStr || A.IsEmpty();
  const bool wideB = B.VarType() == varOleStr || B.IsEmpty();
  if (wideA && wideB) {
    std::u16string text;
    if (!A.IsEmpty()) text = A.RawOleString();
    if (!B.IsEmpty()) text += B.RawOleString();
    return Variant(std::u16string_view(text));
  }
  std::string text = A.IsEmpty() ? std::string() : TextOf(A);
  if (!B.IsEmpty()) text += B.VarType() == varString ? B.RawString() : TextOf(B);
  return Variant(std::move(text));
}

// The common path of +, - and *. Invalid kinds are rejected before Null is looked at, so an array
// plus Null raises, while a number plus Null is Null.
Variant Arithmetic(const Variant& A, const Variant& B, TOp AOp) {
  // The two most direct pairs skip the family lookup; their results are those of the general path
  // below.
  if (A.VarType() == varDouble && B.VarType() == varDouble) {
    return Variant(Apply(A.RawDouble(), B.RawDouble(), AOp));
  }
  if (A.VarType() == varInteger && B.VarType() == varInteger) {
    return IntegerResult(Apply<Int128>(A.RawInt64(), B.RawInt64(), AOp), TFamily::Integer);
  }
  const TFamily fa = FamilyOf(A.VarType());
  const TFamily fb = FamilyOf(B.VarType());
  if (fa == TFamily::Invalid || fb == TFamily::Invalid) RaiseInvalidOp();
  if (fa == TFamily::Null || fb == TFamily::Null) return Variant::Null();
  const bool textA = fa == TFamily::Text || fa == TFamily::Empty;
  const bool textB = fb == TFamily::Text || fb == TFamily::Empty;
  // Only + joins texts: "1" + "2" is "12", but "1" - "2" is read as numbers and gives the Double
  // -1. Empty + Empty is left to the integer branch and gives 0.
  if (AOp == TOp::Add && textA && textB && (fa == TFamily::Text || fb == TFamily::Text)) {
    return Concat(A, B);
  }
  const TFamily family = CommonFamily(fa, fb);
  switch (family) {
    case TFamily::Integer:
    case TFamily::Int64:
    case TFamily::UInt64: {
      const Int128 a = OrdinalValue(A);
      const Int128 b = OrdinalValue(B);
      Int128 result;
      if (AOp != TOp::Multiply) {
        // Operands have at most 64 bits, so a sum or difference cannot leave 128 bits. The product
        // of two large UInt64 values can, and is then formed in Double.
        result = Apply(a, b, AOp);
      } else if (__builtin_mul_overflow(a, b, &result)) {
        return Variant(static_cast<double>(a) * static_cast<double>(b));
      }
      return IntegerResult(result, family);
    }
    case TFamily::Currency:
      return CurrencyArithmetic(A, B, AOp);
    case TFamily::Date:
      // The result kind follows the family, so the difference of two dates is again a Date.
      return Variant::FromDate(Apply(A.AsDate(), B.AsDate(), AOp));
    case TFamily::TimeStamp:
      return TimeStampResult(Apply(A.AsDate(), B.AsDate(), AOp));
    case TFamily::Bcd:
      return BcdArithmetic(A.AsBcd(), B.AsBcd(), AOp);
    default:
      // The Float family, including texts beside integers. Two Singles also give a Double here.
      return Variant(Apply(A.AsDouble(), B.AsDouble(), AOp));
  }
}

// Shared by IntDiv and Mod. Operands are rounded to integers before dividing, so 7.5 div 2 is 8
// div 2 = 4. The quotient truncates toward zero and the remainder takes the sign of the dividend:
// -7 gives -3 and -1 for a divisor of 2.
Variant IntegerDivision(const Variant& A, const Variant& B, bool AModulo) {
  const TFamily fa = FamilyOf(A.VarType());
  const TFamily fb = FamilyOf(B.VarType());
  if (fa == TFamily::Invalid || fb == TFamily::Invalid) RaiseInvalidOp();
  if (fa == TFamily::Null || fb == TFamily::Null) return Variant::Null();
  const Int128 a = ToInteger(A, varInt64);
  const Int128 b = ToInteger(B, varInt64);
  // Tested after rounding, so a divisor of 0.4 raises as well.
  if (b == 0) throw EVariantError("Division by zero");
  // The 128-bit quotient covers the lowest Int64 divided by -1: 2^63 fits no Int64 and
  // IntegerResult returns it as Double.
  return IntegerResult(AModulo ? a % b : a / b, IntegerFamily(fa, fb));
}

// --- comparison ----------------------------------------------------------------------------

constexpr int kUnordered = 2;  // a NaN took part

template <class T>
int Sign(const T& A, const T& B) {
  // A NaN would come out as equal here, because both tests are false; floating-point callers must
  // filter it first, as CompareFloats does.
  return A < B ? -1 : (B < A ? 1 : 0);
}

int CompareFloats(long double A, long double B) {
  if (std::isnan(A) || std::isnan(B)) return kUnordered;
  return Sign(A, B);
}

// Exact: the integer against the whole part of the float, then the fraction.
int CompareIntFloat(Int128 A, long double B) {
  constexpr long double kLimit = 0x1p126L;
  if (std::isnan(B)) return kUnordered;
  // Beyond the limit the cast to Int128 could be undefined, and the answer is already known: the
  // integers passed in stay far below 2^126. Infinities end here too.
  if (B >= kLimit) return -1;
  if (B <= -kLimit) return 1;
  const long double whole = std::trunc(B);
  const int bySign = Sign(A, static_cast<Int128>(whole));
  if (bySign != 0) return bySign;
  // The whole parts are equal, so the fraction decides: 3 against 3.5 leaves 0.5 and gives -1, -3
  // against -3.5 leaves -0.5 and gives 1.
  return Sign(0.0L, B - whole);
}

// A number of the Float or Currency family: exact while it is whole.
struct TNumber {
  // Selects the member that counts; the other is 0 and must not be read. Both sides of a
  // comparison must use the same scale.
  bool IsInt;
  Int128 Int;
  long double Float;
};

int CompareNumbers(const TNumber& A, const TNumber& B) {
  if (A.IsInt && B.IsInt) return Sign(A.Int, B.Int);
  if (A.IsInt) return CompareIntFloat(A.Int, B.Float);
  if (B.IsInt) {
    const int reversed = CompareIntFloat(B.Int, A.Float);
    // The operands were swapped, so the sign is turned back. kUnordered passes through unchanged,
    // as its negation is no valid result.
    return reversed == kUnordered ? kUnordered : -reversed;
  }
  return CompareFloats(A.Float, B.Float);
}

TNumber FloatNumberOf(const Variant& AValue) {
  switch (FamilyOf(AValue.VarType())) {
    case TFamily::Float:
      return {false, 0, AValue.AsDouble()};
    case TFamily::Text: {
      const std::string text = TextOf(AValue);
      int64_t i64;
      uint64_t u64;
      double d;
      // The text must read as a Double, as in arithmetic; whole numbers then compare exactly.
      if (!TryStrToFloat(text, d)) RaiseCast(AValue.VarType(), varDouble);
      // Keeping whole texts as integers matters beyond 2^53, where neighbouring integers can share
      // one Double. The second attempt covers values above the Int64 range; "1.5" fails both and
      // stays a Double.
      if (TryStrToInt64(text, i64)) return {true, i64, 0};
      if (TryStrToUInt64(text, u64)) return {true, u64, 0};
      return {false, 0, d};
    }
    default:
      return {true, OrdinalValue(AValue), 0};
  }
}

// Scaled by 10,000; a Double keeps its digits beyond the 4th decimal.
TNumber CurrencyNumberOf(const Variant& AValue) {
  switch (FamilyOf(AValue.VarType())) {
    case TFamily::Float:
      // Keeping the fraction lets 1.00005 become about 10000.5, which lies between the Currency
      // values 1.0000 and 1.0001 and equals neither.
      return {false, 0, static_cast<long double>(AValue.AsDouble()) * 10000.0L};
    case TFamily::Currency:
    case TFamily::Text:
      return {true, AValue.AsCurrency(), 0};
    default:
      return {true, OrdinalValue(AValue) * 10000, 0};
  }
}

bool IsNaN(const Variant& AValue) {
  return FamilyOf(AValue.VarType()) == TFamily::Float && std::isnan(AValue.AsDouble());
}

// UTF-16 in code point order: surrogates (code points above U+FFFF) sort after U+E000..U+FFFF.
int CompareUtf16(std::u16string_view A, std::u16string_view B) {
  // Closes the gap the surrogates leave: U+E000..U+FFFF move down to 0xD800..0xF7FF and surrogates
  // up to 0xF800..0xFFFF. This gives the order of UTF-8 bytes, so two wide texts sort as they
  // would in UTF-8.
  const auto rank = [](char16_t c) -> unsigned {
    if (c < 0xD800) return c;
    return c >= 0xE000 ? c - 0x800u : c + 0x2000u;
  };
  const size_t common = std::min(A.size(), B.size());
  for (size_t i = 0; i < common; ++i) {
    if (A[i] != B[i]) return rank(A[i]) < rank(B[i]) ? -1 : 1;
  }
  return Sign(A.size(), B.size());
}

// Two texts, or a text and Empty (""), by code points.
int CompareTexts(const Variant& A, const Variant& B) {
  if (A.VarType() == varString && B.VarType() == varString) {
    // Bytes compare as unsigned, which for UTF-8 is code point order. The result is reduced to -1,
    // 0 or 1 because operator< tests for exactly -1.
    const int c = A.RawString().compare(B.RawString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (A.VarType() == varOleStr && B.VarType() == varOleStr) {
    return CompareUtf16(A.RawOleString(), B.RawOleString());
  }
  const std::string a = A.IsEmpty() ? std::string() : TextOf(A);
  const std::string b = B.IsEmpty() ? std::string() : TextOf(B);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// -1, 0, 1 or kUnordered for two values that are not Null; raises EVariantError for values that
// cannot be compared.
int CompareValues(const Variant& A, const Variant& B) {
  const TVarType ta = A.VarType();
  const TVarType tb = B.VarType();
  // Shortcuts for frequent pairs of one kind, with the results the steps below would give. Other
  // equal kinds go on, so two arrays still reach RaiseInvalidOp.
  if (ta == tb) {
    switch (ta) {
      case varInteger:
      case varInt64:
        return Sign(A.RawInt64(), B.RawInt64());
      case varDouble:
        return CompareFloats(A.RawDouble(), B.RawDouble());
      case varString: {
        const int c = A.RawString().compare(B.RawString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      default:
        break;
    }
  }
  const TFamily fa = FamilyOf(ta);
  const TFamily fb = FamilyOf(tb);
  if (fa == TFamily::Invalid || fb == TFamily::Invalid) RaiseInvalidOp();
  const bool textLikeA = fa == TFamily::Text || fa == TFamily::Empty;
  const bool textLikeB = fb == TFamily::Text || fb == TFamily::Empty;
  // Two texts are never read as numbers: "10" sorts before "9", although "10" against the Integer
  // 9 is greater.
  if (textLikeA && textLikeB) return CompareTexts(A, B);
  // Booleans meet Booleans, texts and Empty as truth values, False first.
  const bool boolA = ta == varBoolean;
  const bool boolB = tb == varBoolean;
  // Must come before the numeric branches, where True is -1 and would sort before False. A Boolean
  // beside a number is not caught here and does compare as -1 or 0.
  if ((boolA || boolB) && (boolA || textLikeA) && (boolB || textLikeB)) {
    return Sign(A.AsBoolean(), B.AsBoolean());
  }
  if (fa == TFamily::TimeStamp && fb == TFamily::TimeStamp) {
    return CompareSQLTimeStamp(A.RawSQLTimeStamp(), B.RawSQLTimeStamp());
  }
  switch (CommonFamily(fa, fb)) {
    case TFamily::TimeStamp:
    case TFamily::Date:
      return CompareFloats(A.AsDate(), B.AsDate());
    case TFamily::Bcd:
      // Tested before the conversion to Bcd, so that a NaN makes the pair unordered without being
      // converted.
      if (IsNaN(A) || IsNaN(B)) return kUnordered;
      return BcdCompare(A.AsBcd(), B.AsBcd());
    case TFamily::Currency:
      return CompareNumbers(CurrencyNumberOf(A), CurrencyNumberOf(B));
    case TFamily::Float:
      return CompareNumbers(FloatNumberOf(A), FloatNumberOf(B));
    default:
      // The integer families meet in 128 bits, so a negative Int64 is less than any UInt64 instead
      // of wrapping to a large unsigned value.
      return Sign(OrdinalValue(A), OrdinalValue(B));
  }
}

}  // namespace

Variant operator+(const Variant& A, const Variant& B) { return Arithmetic(A, B, TOp::Add); }
Variant operator-(const Variant& A, const Variant& B) { return Arithmetic(A, B, TOp::Subtract); }
Variant operator*(const Variant& A, const Variant& B) { return Arithmetic(A, B, TOp::Multiply); }

Variant operator/(const Variant& A, const Variant& B) {
  const TFamily fa = FamilyOf(A.VarType());
  const TFamily fb = FamilyOf(B.VarType());
  if (fa == TFamily::Invalid || fb == TFamily::Invalid) RaiseInvalidOp();
  if (fa == TFamily::Null || fb == TFamily::Null) return Variant::Null();
  // The quotient is a Double for all kinds, so 7 / 2 is 3.5 and Currency operands do not give a
  // Currency.
  return Variant(A.AsDouble() / B.AsDouble());
}

Variant Variant::IntDiv(const Variant& B) const { return IntegerDivision(*this, B, false); }
Variant Variant::Mod(const Variant& B) const { return IntegerDivision(*this, B, true); }

Variant Variant::operator-() const {
  const TFamily family = FamilyOf(FType);
  switch (family) {
    case TFamily::Null:
      return Null();
    case TFamily::Empty:
      return Variant(int32_t{0});
    case TFamily::Integer:
    case TFamily::Int64:
    case TFamily::UInt64:
      // Negation happens in 128 bits and may change the kind: the Integer -2147483648 becomes the
      // Int64 2147483648, and UInt64 5 becomes the Int64 -5.
      return IntegerResult(-OrdinalValue(*this), family);
    case TFamily::Float:
      return FType == varSingle ? Variant(-FPayload.Sgl) : Variant(-FPayload.Dbl);
    case TFamily::Currency:
      // Widened before negating, because the lowest Int64 has no positive counterpart in 64 bits;
      // CheckedCurrency then raises for it.
      return FromCurrency(CheckedCurrency(-static_cast<Int128>(FPayload.Int)));
    case TFamily::Date:
      return FromDate(-FPayload.Dbl);
    case TFamily::Bcd:
      return BcdArithmetic(IntegerToBcd(0), RawBcd(), TOp::Subtract);
    case TFamily::Text:
      return Variant(-AsDouble());
    default:
      RaiseInvalidOp();
  }
}

bool operator==(const Variant& A, const Variant& B) {
  // Null equals only Null and is settled here, since CompareValues does not accept it.
  if (A.IsNull() || B.IsNull()) return A.IsNull() && B.IsNull();
  return CompareValues(A, B) == 0;
}

// Null sorts before everything else, and two Nulls are not less than each other. A NaN gives
// kUnordered, so the result is false in both directions.
bool operator<(const Variant& A, const Variant& B) {
  if (A.IsNull()) return !B.IsNull();
  if (B.IsNull()) return false;
  return CompareValues(A, B) == -1;
}

// Stricter than the operators about Empty, which equals only Empty here, while operator== also
// finds it equal to 0 and "". Failed comparisons give vrNotEqual where the operators raise.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B) {
  if (A.IsEmpty()) return B.IsEmpty() ? vrEqual : vrNotEqual;
  if (A.IsNull()) return B.IsNull() ? vrEqual : vrNotEqual;
  if (B.IsEmptyOrNull()) return vrNotEqual;
  try {
    switch (CompareValues(A, B)) {
      case -1:
        return vrLessThan;
      case 0:
        return vrEqual;
      case 1:
        return vrGreaterThan;
      // kUnordered: a NaN is unequal to everything, itself included.
      default:
        return vrNotEqual;
    }
  } catch (const Exception&) {
    // Values of kinds that cannot meet (a text that is no number against a number) are unequal.
    return vrNotEqual;
  }
}

}  // namespace rtl
