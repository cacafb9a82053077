/*
 * Gives scripts their built-in functions for numbers, texts, dates and variants. RegisterLibrary
 * runs four groups, which add lambdas to the engine under a script name with the least and
 * greatest argument count. Arg reads an argument as a plain value and refuses objects; the result
 * goes into R. Functions that change an argument write to A directly and are registered with a bit
 * mask of those arguments. Text positions and lengths count UTF-16 units, for which Wide converts.
 */
#include "platform/script/rtlScriptLibrary.h"

#include <algorithm>
#include <cmath>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlText.h"
#include "platform/format/rtlFormat.h"
#include "platform/script/rtlScript.h"

namespace rtl::script {
namespace {

// Does not check i against the count, so an optional argument needs a test of A.Count first. The
// result refers into A and changes when that argument is written.
const Variant& Arg(const TScriptArgs& A, int i) {
  if (A[i].IsObject()) throw EVariantError("An object is not a value");
  return A[i].V;
}

Variant IntResult(int64_t AValue) {
  if (AValue >= INT32_MIN && AValue <= INT32_MAX) return Variant(static_cast<int32_t>(AValue));
  return Variant(AValue);
}

// NaN becomes an error but infinity passes: Sqrt(-1) raises, while Exp(1000) gives infinity.
double CheckFloat(double AValue) {
  if (std::isnan(AValue)) throw EVariantError("Invalid floating point operation");
  return AValue;
}

// A function of one number: Null stays Null.
void Math1(TScript& E, const char* AName, double (*AFunc)(double)) {
  E.AddFunction(AName, 1, 1, [AFunc](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    R.V = x.IsNull() ? Variant::Null() : Variant(CheckFloat(AFunc(x.AsDouble())));
  });
}

// The euro sign has three bytes in UTF-8 but counts as one unit here, while a character above
// 0xFFFF counts as two.
std::u16string Wide(const Variant& AValue) { return Utf8ToUtf16(AValue.AsString()); }

// Cuts control characters as well as spaces. Without the unsigned casts, bytes of non-ASCII
// characters could be negative, thus below ' ', and be cut too.
std::string TrimText(const std::string& AText) {
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) <= ' ') --e;
  return AText.substr(b, e - b);
}

void RegisterMath(TScript& E) {
  E.AddFunction("Abs", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    // Boolean is kept out of the ordinal branch and goes through double. Currency has its own
    // branch, so it comes back as currency.
    if (x.IsNull()) R.V = Variant::Null();
    else if (x.IsOrdinal() && x.VarType() != varBoolean) R.V = x < Variant(0) ? -x : x;
    else if (x.VarType() == varCurrency) R.V = Variant::FromCurrency(std::llabs(x.AsCurrency()));
    else R.V = Variant(std::fabs(x.AsDouble()));
  });
  E.AddFunction("Round", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    R.V = x.IsNull() ? Variant::Null() : IntResult(x.AsInt64());  // half to even
  });
  E.AddFunction("Trunc", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    if (x.IsNull()) {
      R.V = Variant::Null();
      return;
    }
    double d = std::trunc(x.AsDouble());
    // Casting a double beyond the 64-bit range is undefined, and 9.2e18 lies just below 2^63,
    // about 9.223e18. The negated form also catches NaN, for which both comparisons are false.
    if (!(d >= -9.2e18 && d <= 9.2e18)) throw EVariantError("Invalid floating point operation");
    R.V = IntResult(static_cast<int64_t>(d));
  });
  Math1(E, "Frac", [](double x) { return x - std::trunc(x); });
  // Unlike Trunc this stays floating point, so no 64-bit limit applies.
  Math1(E, "Int", [](double x) { return std::trunc(x); });
  Math1(E, "Sqrt", [](double x) { return std::sqrt(x); });
  Math1(E, "Exp", [](double x) { return std::exp(x); });
  // The logarithm of 0 is minus infinity, which CheckFloat would let pass, so zero and below are
  // mapped to NaN to raise the error.
  Math1(E, "Ln", [](double x) { return x > 0 ? std::log(x) : std::nan(""); });
  E.AddFunction("Sqr", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    R.V = x * x;
  });
  E.AddFunction("Power", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant &x = Arg(A, 0), &y = Arg(A, 1);
    R.V = x.IsNull() || y.IsNull() ? Variant::Null()
                                   : Variant(CheckFloat(std::pow(x.AsDouble(), y.AsDouble())));
  });
  E.AddFunction("Min", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant &x = Arg(A, 0), &y = Arg(A, 1);
    // On a tie the first argument is returned, in Max as well.
    R.V = x.IsNull() || y.IsNull() ? Variant::Null() : (y < x ? y : x);
  });
  E.AddFunction("Max", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant &x = Arg(A, 0), &y = Arg(A, 1);
    R.V = x.IsNull() || y.IsNull() ? Variant::Null() : (x < y ? y : x);
  });
  // Builds the body of both Inc and Dec. LBy is a copy, so writing A[0] cannot alter the step,
  // even in Inc(x, x). With x = 10, Dec(x, 3) leaves 7 in x and no result in R. Bit 0 of the mask
  // given below stands for that first argument.
  auto Step = [](int ASign) {
    return [ASign](const TScriptArgs& A, TScriptValue& R) {
      Variant LBy = A.Count > 1 ? Arg(A, 1) : Variant(int32_t{1});
      TScriptValue& v = A[0];
      if (v.IsObject()) throw EVariantError("An object is not a value");
      v.V = ASign > 0 ? v.V + LBy : v.V - LBy;
      R.V.Clear();
    };
  };
  E.AddFunction("Inc", 1, 2, Step(1), 1u);
  E.AddFunction("Dec", 1, 2, Step(-1), 1u);
}

void RegisterText(TScript& E) {
  E.AddFunction("Length", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    // An array gives its element count; other values are measured by their text form.
    if (x.IsArray()) R.V = IntResult(static_cast<int64_t>(x.ArrayCount()));
    else R.V = IntResult(static_cast<int64_t>(Wide(x).size()));
  });
  E.AddFunction("Copy", 2, 3, [](const TScriptArgs& A, TScriptValue& R) {
    std::u16string s = Wide(Arg(A, 0));
    // Positions start at 1. A smaller index is raised to 1 without shortening the count, so
    // Copy('hello', -2, 3) gives 'hel'.
    int64_t LIndex = std::max<int64_t>(Arg(A, 1).AsInt64(), 1);
    int64_t LCount = A.Count > 2 ? Arg(A, 2).AsInt64() : static_cast<int64_t>(s.size());
    // An index past the end must return here, because substr throws when its start lies beyond the
    // size.
    if (LIndex > static_cast<int64_t>(s.size()) || LCount <= 0) {
      R.V = Variant("");
      return;
    }
    // The count is capped at the size and substr cuts it again at the end: Copy('hello', 4, 10)
    // asks for 5 units from offset 3 and gives 'lo'.
    R.V = Variant(Utf16ToUtf8(s.substr(static_cast<size_t>(LIndex - 1),
                                       static_cast<size_t>(std::min<int64_t>(LCount, s.size())))));
  });
  E.AddFunction("Pos", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    std::u16string LSub = Wide(Arg(A, 0)), s = Wide(Arg(A, 1));
    // For an empty search text find would report offset 0, so that case is made to count as not
    // found. Pos('lo', 'hello') finds offset 3 and gives 4.
    size_t p = LSub.empty() ? std::u16string::npos : s.find(LSub);
    R.V = IntResult(p == std::u16string::npos ? 0 : static_cast<int64_t>(p) + 1);
  });
  E.AddFunction("UpperCase", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(UpperCase(Arg(A, 0).AsString()));
  });
  E.AddFunction("LowerCase", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(LowerCase(Arg(A, 0).AsString()));
  });
  E.AddFunction("Trim", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(TrimText(Arg(A, 0).AsString()));
  });
  E.AddFunction("IntToStr", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(IntToStr(Arg(A, 0).AsInt64()));
  });
  E.AddFunction("FloatToStr", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(FloatToStr(Arg(A, 0).AsDouble()));
  });
  E.AddFunction("StrToInt", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    std::string s = Arg(A, 0).AsString();
    int64_t v;
    if (!TryStrToInt64(TrimText(s), v)) throw EConvertError("'" + s + "' is not a valid integer value");
    R.V = IntResult(v);
  });
  E.AddFunction("StrToIntDef", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    int64_t v;
    // The default is returned unconverted and read only when the text is no number, so an object
    // there raises only then.
    R.V = TryStrToInt64(TrimText(Arg(A, 0).AsString()), v) ? IntResult(v) : Arg(A, 1);
  });
  E.AddFunction("StrToFloat", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    std::string s = Arg(A, 0).AsString();
    double v;
    if (!TryStrToFloat(TrimText(s), v))
      throw EConvertError("'" + s + "' is not a valid floating point value");
    R.V = Variant(v);
  });
  E.AddFunction("Format", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& LArgs = Arg(A, 1);
    std::vector<Variant> LItems;
    // A single value may stand in place of the array and becomes the one item.
    if (LArgs.IsArray())
      for (size_t i = 0; i < LArgs.ArrayCount(); ++i) LItems.push_back(LArgs[i]);
    else
      LItems.push_back(LArgs);
    R.V = Variant(Format(Arg(A, 0).AsString(), std::span<const Variant>(LItems)));
  });
  E.AddFunction("FormatFloat", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(FormatFloat(Arg(A, 0).AsString(), Arg(A, 1).AsDouble()));
  });
  E.AddFunction("Chr", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    int64_t c = Arg(A, 0).AsInt64();
    // The result is built from one UTF-16 unit, so codes that need a pair, and halves of pairs,
    // are refused.
    if (c < 0 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw EConvertError("Invalid character code " + IntToStr(c));
    R.V = Variant(Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c))));
  });
  E.AddFunction("Ord", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    // Text is tested first, so Ord('7') gives the code 55 and not 7.
    if (x.IsStr()) {
      std::u16string s = Wide(x);
      if (s.empty()) throw EConvertError("Ord of an empty text");
      R.V = IntResult(s[0]);
    } else {
      R.V = IntResult(x.VarType() == varBoolean ? (x.RawBoolean() ? 1 : 0) : x.AsInt64());
    }
  });
}

void RegisterDates(TScript& E) {
  E.AddFunction("Now", 0, 0, [](const TScriptArgs&, TScriptValue& R) {
    R.V = Variant::FromDate(Now());
  });
  E.AddFunction("Date", 0, 0, [](const TScriptArgs&, TScriptValue& R) {
    R.V = Variant::FromDate(DateOf(Now()));
  });
  E.AddFunction("Time", 0, 0, [](const TScriptArgs&, TScriptValue& R) {
    R.V = Variant::FromDate(TimeOf(Now()));
  });
  E.AddFunction("EncodeDate", 3, 3, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant::FromDate(
        EncodeDate(Arg(A, 0).AsInteger(), Arg(A, 1).AsInteger(), Arg(A, 2).AsInteger()));
  });
  // The mask 0b1110 sets bits 1 to 3, the arguments that receive year, month and day. Argument 0
  // is read before they are written.
  E.AddFunction(
      "DecodeDate", 4, 4,
      [](const TScriptArgs& A, TScriptValue& R) {
        int y, m, d;
        DecodeDate(Arg(A, 0).AsDate(), y, m, d);
        A[1] = TScriptValue{Variant(int32_t{y})};
        A[2] = TScriptValue{Variant(int32_t{m})};
        A[3] = TScriptValue{Variant(int32_t{d})};
        R.V.Clear();
      },
      0b1110u);
  // Builds the bodies of YearOf, MonthOf and DayOf; Null is passed on instead of being decoded.
  auto Part = [](int AWhich) {
    return [AWhich](const TScriptArgs& A, TScriptValue& R) {
      const Variant& x = Arg(A, 0);
      if (x.IsNull()) {
        R.V = Variant::Null();
        return;
      }
      int y, m, d;
      DecodeDate(x.AsDate(), y, m, d);
      R.V = Variant(int32_t{AWhich == 0 ? y : AWhich == 1 ? m : d});
    };
  };
  E.AddFunction("YearOf", 1, 1, Part(0));
  E.AddFunction("MonthOf", 1, 1, Part(1));
  E.AddFunction("DayOf", 1, 1, Part(2));
  E.AddFunction("FormatDateTime", 2, 2, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(FormatDateTime(Arg(A, 0).AsString(), Arg(A, 1).AsDate()));
  });
}

void RegisterVariants(TScript& E) {
  E.AddFunction("Null", 0, 0, [](const TScriptArgs&, TScriptValue& R) { R.V = Variant::Null(); });
  E.AddFunction("Unassigned", 0, 0, [](const TScriptArgs&, TScriptValue& R) { R.V.Clear(); });
  E.AddFunction("VarIsNull", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    // Looks at A[0] directly, because Arg would raise on an object; here an object gives False.
    R.V = Variant(!A[0].IsObject() && A[0].V.IsNull());
  });
  E.AddFunction("VarIsEmpty", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    R.V = Variant(!A[0].IsObject() && A[0].V.IsEmpty());
  });
  E.AddFunction("VarToStr", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    const Variant& x = Arg(A, 0);
    R.V = x.IsNull() ? Variant("") : Variant(x.AsString());
  });
  E.AddFunction("Assigned", 1, 1, [](const TScriptArgs& A, TScriptValue& R) {
    // An object counts by its instance pointer, a value by being neither empty nor Null, so the
    // number 0 is assigned.
    R.V = Variant(A[0].IsObject() ? A[0].Instance != nullptr : !A[0].V.IsEmptyOrNull());
  });
}

}  // namespace

void RegisterLibrary(TScript& AEngine) {
  RegisterMath(AEngine);
  RegisterText(AEngine);
  RegisterDates(AEngine);
  RegisterVariants(AEngine);
}

}  // namespace rtl::script
