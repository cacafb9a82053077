// Storage, construction and conversions of rtl::Variant; arithmetic and comparison are in
// rtlVariantOps.cpp.
#include "platform/base/rtlVariant.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlText.h"
#include "platform/base/rtlVariantDetail.h"

namespace rtl {

using variant_detail::Int128;

namespace {

// A decimal text as BcdToStr writes it ("-12.5"), rounded half to even; false past 38 digits.
bool RoundDecimalText(std::string_view AText, Int128& AResult) {
  bool negative = false;
  if (!AText.empty() && AText.front() == '-') {
    negative = true;
    AText.remove_prefix(1);
  }
  // Without a point AText.substr(0, npos) is the whole text and the fraction stays empty, so an
  // integer passes through unrounded.
  const size_t point = AText.find('.');
  const std::string_view integral = AText.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : AText.substr(point + 1);
  // 38 digits stay below 10^38, and Int128 reaches about 1.7 * 10^38, so neither the loop below
  // nor the final increment can overflow.
  if (integral.size() > 38) return false;
  Int128 value = 0;
  for (char c : integral) value = value * 10 + (c - '0');
  if (!fraction.empty()) {
    // The digits are compared as text, so a long fraction loses nothing: "2.5" is exactly half,
    // while "2.5001" is beyond it because a non-zero digit follows the 5.
    const bool beyondHalf =
        fraction[0] > '5' ||
        (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string_view::npos);
    // On an exact half only an odd value moves up: "2.5" gives 2 and "3.5" gives 4. The sign is
    // put back afterwards, so "-3.5" gives -4, the mirror of the positive case.
    if (beyondHalf || (fraction[0] == '5' && (value & 1) != 0)) ++value;
  }
  AResult = negative ? -value : value;
  return true;
}

}  // namespace

namespace variant_detail {

// Being noreturn, this may end a branch of a value-returning function; the conversion switches
// below rely on it in their default cases.
[[noreturn]] void RaiseCast(TVarType AFrom, TVarType ATo) {
  throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(AFrom) +
                      ") into type (" + VarTypeName(ATo) + ")");
}

[[noreturn]] void RaiseRange(TVarType AFrom, TVarType ATo) {
  throw EVariantError(std::string("Range check error while converting variant of type (") +
                      VarTypeName(AFrom) + ") into type (" + VarTypeName(ATo) + ")");
}

[[noreturn]] void RaiseInvalidOp() { throw EVariantError("Invalid variant operation"); }
[[noreturn]] void RaiseOverflow() { throw EVariantError("Variant overflow"); }

// Requires a varString or varOleStr: every type other than varString is read as a UTF-16 body.
std::string TextOf(const Variant& AValue) {
  return AValue.VarType() == varString ? AValue.RawString() : Utf16ToUtf8(AValue.RawOleString());
}

// Requires an ordinal kind or Empty. The default branch returns the raw signed payload, which for
// a Currency would be the scaled number. Int128 holds the full ranges of both Int64 and UInt64, so
// callers can compare and multiply without caring about signedness.
Int128 OrdinalValue(const Variant& AValue) noexcept {
  switch (AValue.VarType()) {
    case varBoolean:
      return AValue.RawBoolean() ? -1 : 0;
    // The unsigned kinds are read through the unsigned member, so a UInt64 above INT64_MAX stays
    // positive.
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
      return AValue.RawUInt64();
    case varEmpty:
      return 0;
    default:
      return AValue.RawInt64();
  }
}

bool RoundToInt128(long double AValue, Int128& AResult) noexcept {
  // Within +-2^126 the floor converts exactly and the increment cannot overflow.
  constexpr long double kLimit = 0x1p126L;
  // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
  // refused as well. AResult is left unset in that case.
  if (!(AValue > -kLimit && AValue < kLimit)) return false;
  // Floor goes down for negative values too, so the rest is always in 0..1 and a single upward
  // step covers both signs: -2.5 has floor -3 and rest 0.5, -3 is odd, and the result is -2; -3.5
  // has floor -4, which is even and stays.
  const long double floor = std::floor(AValue);
  const long double rest = AValue - floor;
  Int128 result = static_cast<Int128>(floor);
  if (rest > 0.5L || (rest == 0.5L && (result & 1) != 0)) ++result;
  AResult = result;
  return true;
}

bool DoubleToCurrency(double AValue, int64_t& AResult) noexcept {
  // Scaled in extended precision, as Delphi's FPU does: the product keeps the digits that decide
  // the rounding, which a double product would round away first.
  Int128 scaled;
  // A tie at the fourth decimal goes to the even neighbour: 0.03125 scales to 312.5 and gives 312,
  // 0.09375 scales to 937.5 and gives 938. The result is compared as Int128, before narrowing,
  // because the rounding step accepts values far beyond Int64.
  if (!RoundToInt128(static_cast<long double>(AValue) * 10000.0L, scaled) || scaled > INT64_MAX ||
      scaled < INT64_MIN) {
    return false;
  }
  AResult = static_cast<int64_t>(scaled);
  return true;
}

Int128 RoundCurrency(int64_t AScaled) noexcept {
  // Integer division truncates toward zero and the rest takes the sign of AScaled, hence one test
  // for each sign. 25000 (2.5) has quotient 2 and rest 5000, and 2 is even, so it stays; -35000
  // (-3.5) has quotient -3 and rest -5000, and becomes -4.
  Int128 quotient = AScaled / 10000;
  const int64_t rest = AScaled % 10000;
  if (rest > 5000 || (rest == 5000 && (quotient & 1) != 0)) ++quotient;
  if (rest < -5000 || (rest == -5000 && (quotient & 1) != 0)) --quotient;
  return quotient;
}

// Rounds any convertible value to an integer without checking it against the target's range;
// CheckedInteger does that. ATarget serves the error messages and the choice of the first text
// parser. Null and arrays reach the default case and raise.
Int128 ToInteger(const Variant& AValue, TVarType ATarget) {
  const TVarType type = AValue.VarType();
  Int128 result = 0;
  switch (type) {
    case varEmpty:
      return 0;
    case varBoolean:
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return OrdinalValue(AValue);
    case varSingle:
    case varDouble:
    case varDate: {
      const double d = type == varSingle ? AValue.RawSingle() : AValue.RawDouble();
      // RoundToInt128 would refuse NaN too, but then it would be reported as a range error;
      // infinities do take that path.
      if (std::isnan(d)) RaiseCast(type, ATarget);
      if (!RoundToInt128(d, result)) RaiseRange(type, ATarget);
      return result;
    }
    case varCurrency:
      return RoundCurrency(AValue.RawInt64());
    case varSQLTimeStamp: {
      if (!RoundToInt128(SQLTimeStampToDateTime(AValue.RawSQLTimeStamp()), result)) {
        RaiseRange(type, ATarget);
      }
      return result;
    }
    case varFMTBcd:
      // BCD is rounded from its decimal digits rather than through a double, which keeps integers
      // of more than 15 digits exact. It fails only when the integral part has more than 38
      // digits.
      if (!RoundDecimalText(BcdToStr(AValue.RawBcd()), result)) RaiseRange(type, ATarget);
      return result;
    case varString:
    case varOleStr: {
      const std::string text = TextOf(AValue);
      int32_t i32;
      int64_t i64;
      uint64_t u64;
      double d;
      // The integer parsers come before the float parser so that long integers keep all their
      // digits: "9007199254740993" through a double would end in 992. A text too large for 32 bits
      // is still accepted by a wider parser, so CheckedInteger reports a range error and not a
      // cast error. "2.5" falls through to the float parser and rounds to 2.
      if (ATarget == varInteger && TryStrToInt(text, i32)) return i32;
      if (TryStrToInt64(text, i64)) return i64;
      if (TryStrToUInt64(text, u64)) return u64;
      if (!TryStrToFloat(text, d) || std::isnan(d)) RaiseCast(type, ATarget);
      if (!RoundToInt128(d, result)) RaiseRange(type, ATarget);
      return result;
    }
    default:
      RaiseCast(type, ATarget);
  }
}

}  // namespace variant_detail

using namespace variant_detail;

namespace {

// The common end of the three integer conversions. The limits of T are widened to Int128 for the
// comparison, so a negative value is recognised as out of range for an unsigned T instead of
// wrapping around.
template <class T>
T CheckedInteger(const Variant& AValue, TVarType ATarget) {
  Int128 value;
  try {
    value = ToInteger(AValue, ATarget);
  } catch (const EConvertError&) {
    RaiseCast(AValue.VarType(), ATarget);  // a time stamp or BCD that is no valid value
  }
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
    RaiseRange(AValue.VarType(), ATarget);
  }
  return static_cast<T>(value);
}

// These are the kinds with a Set method that can overwrite the body in place. An array kept as a
// spare would keep all its elements alive.
bool IsReusableBody(TVarType AType) {
  return AType == varString || AType == varOleStr || AType == varFMTBcd;
}

}  // namespace

// --- storage -------------------------------------------------------------------------------

void Variant::TakeBody(Variant& AOther) noexcept {
  // Requires that this Variant holds no live body, because the bytes are overwritten without a
  // release. They may already be a plain copy of AOther's payload; such a copy owns no reference,
  // and only this construction makes a counted one. FType is left to the caller.
  new (FPayload.Raw) std::shared_ptr<void>(std::move(AOther.Body()));
  // A moved-from shared_ptr is still a live object; it must be ended here, since with FHeld set to
  // Empty nothing will destroy it later.
  std::destroy_at(&AOther.Body());
  FHeld = AOther.FHeld;
  AOther.FHeld = varEmpty;
}

// Adds one owner to the body and copies no content. As in TakeBody, this Variant must hold no live
// body. Callers check HasBody first, so a spare buffer is not shared.
void Variant::ShareBody(const Variant& AOther) noexcept {
  new (FPayload.Raw) std::shared_ptr<void>(AOther.Body());
  FHeld = AOther.FHeld;
}

// Requires a held body, and leaves FType for the caller to set.
void Variant::ReleaseBody() noexcept {
  std::destroy_at(&Body());
  FHeld = varEmpty;
}

// When the buffer is kept, FHeld still names its kind while the caller moves FType on to Empty or
// Null. HasBody then turns false, so copies ignore the spare, yet the destructor still releases
// it.
void Variant::KeepSpareBody() noexcept {
  // A text or BCD buffer of our own serves the next SetString or SetBcd; a shared one and arrays
  // are let go.
  if (!IsReusableBody(FHeld) || Body().use_count() != 1) ReleaseBody();
}

void Variant::AssignSlow(const Variant& AOther) noexcept {
  // AOther may be an element of this Variant's array: hold on to its value before letting go.
  Variant copy(AOther);
  // The copy is a separate object with its own reference, so assigning a Variant to itself also
  // passes through here intact.
  MoveAssignSlow(copy);
}

void Variant::MoveAssignSlow(Variant& AOther) noexcept {
  if (this == &AOther) return;
  // The value is moved out before anything is released: AOther may live inside this Variant's
  // array, and dropping that array would destroy it.
  Variant taken(std::move(AOther));
  // An incoming Empty or Null needs no payload, so the bytes can go on holding a spare buffer:
  // preferably our own, otherwise the one the source had.
  if (taken.FType == varEmpty || taken.FType == varNull) {
    if (FHeld != varEmpty) {
      KeepSpareBody();
    } else if (taken.FHeld != varEmpty) {
      TakeBody(taken);
    }
    FType = taken.FType;
    return;
  }
  // Numbers, dates and time stamps share their bytes with the body pointer, so the old body must
  // be released before the payload is overwritten. This is why a spare body can exist only beside
  // Empty or Null, and why FHeld otherwise equals FType or is Empty.
  if (FHeld != varEmpty) ReleaseBody();
  FPayload = taken.FPayload;
  FType = taken.FType;
  if (taken.FHeld != varEmpty) TakeBody(taken);
}

// ABody must point to the C++ type that belongs to AType: std::string for varString,
// std::u16string for varOleStr, TBcd for varFMTBcd, std::vector<Variant> for varArray. The void
// pointer hides the type, and the Raw accessors cast it back on the strength of the type code
// alone.
void Variant::SetBody(TVarType AType, std::shared_ptr<void> ABody) noexcept {
  if (FHeld != varEmpty) ReleaseBody();
  new (FPayload.Raw) std::shared_ptr<void>(std::move(ABody));
  FType = AType;
  FHeld = AType;
}

Variant::Variant(const char* AValue) : Variant(std::string_view(AValue ? AValue : "")) {}

Variant::Variant(std::string_view AValue) : Variant() {
  SetBody(varString, std::make_shared<std::string>(AValue));
}

Variant::Variant(const std::string& AValue) : Variant(std::string_view(AValue)) {}

Variant::Variant(std::string&& AValue) : Variant() {
  SetBody(varString, std::make_shared<std::string>(std::move(AValue)));
}

Variant::Variant(const char16_t* AValue) : Variant(std::u16string_view(AValue ? AValue : u"")) {}

Variant::Variant(std::u16string_view AValue) : Variant() {
  SetBody(varOleStr, std::make_shared<std::u16string>(AValue));
}

Variant::Variant(const std::u16string& AValue) : Variant(std::u16string_view(AValue)) {}

Variant::Variant(const TBcd& AValue) : Variant() {
  SetBody(varFMTBcd, std::make_shared<TBcd>(AValue));
}

Variant Variant::FromCurrencyDouble(double AValue) {
  int64_t scaled;
  // Tested first so that NaN is reported as not convertible and not as out of range.
  if (std::isnan(AValue)) RaiseCast(varDouble, varCurrency);
  if (!DoubleToCurrency(AValue, scaled)) RaiseRange(varDouble, varCurrency);
  return FromCurrency(scaled);
}

Variant Variant::ArrayOf(std::vector<Variant> AItems) {
  Variant result;
  result.SetBody(varArray, std::make_shared<std::vector<Variant>>(std::move(AItems)));
  return result;
}

void Variant::SetString(std::string_view AValue) {
  // FHeld is tested, not FType, so that a buffer kept by Clear or SetNull is found again. The use
  // count must be 1, because writing into a shared body would change the other Variants that hold
  // it.
  if (FHeld == varString && Body().use_count() == 1) {
    static_cast<std::string*>(Body().get())->assign(AValue.data(), AValue.size());
    // The type may have been Empty or Null until now; setting it turns the spare back into the
    // value.
    FType = varString;
  } else {
    // The new text is built before SetBody drops the old body, so AValue may be a view of the text
    // held until now.
    SetBody(varString, std::make_shared<std::string>(AValue));
  }
}

void Variant::SetOleString(std::u16string_view AValue) {
  if (FHeld == varOleStr && Body().use_count() == 1) {
    static_cast<std::u16string*>(Body().get())->assign(AValue.data(), AValue.size());
    FType = varOleStr;
  } else {
    SetBody(varOleStr, std::make_shared<std::u16string>(AValue));
  }
}

void Variant::SetBcd(const TBcd& AValue) {
  if (FHeld == varFMTBcd && Body().use_count() == 1) {
    *static_cast<TBcd*>(Body().get()) = AValue;
    FType = varFMTBcd;
  } else {
    SetBody(varFMTBcd, std::make_shared<TBcd>(AValue));
  }
}

// --- arrays --------------------------------------------------------------------------------

size_t Variant::ArrayCount() const {
  // An array body is never kept as a spare, so this type test also guarantees that the body
  // pointer is live and points to a vector.
  if (FType != varArray) throw EVariantError("Variant is not an array");
  return static_cast<const std::vector<Variant>*>(BodyPtr())->size();
}

const Variant& Variant::operator[](size_t AIndex) const {
  // ArrayCount raises for anything that is not an array, so the access below needs no type check
  // of its own.
  if (AIndex >= ArrayCount()) throw EVariantError("Variant or safe array index out of bounds");
  return (*static_cast<const std::vector<Variant>*>(BodyPtr()))[AIndex];
}

Variant& Variant::operator[](size_t AIndex) {
  if (AIndex >= ArrayCount()) throw EVariantError("Variant or safe array index out of bounds");
  // Copy on write: the vector is duplicated, but text, BCD and nested array elements only gain
  // another owner and separate when they are written themselves. On a Variant that is not const,
  // reading with [] also selects this overload and so detaches a shared array.
  if (Body().use_count() != 1) {
    Body() = std::make_shared<std::vector<Variant>>(
        *static_cast<const std::vector<Variant>*>(BodyPtr()));
  }
  return (*static_cast<std::vector<Variant>*>(Body().get()))[AIndex];
}

// --- conversions ---------------------------------------------------------------------------

int32_t Variant::AsIntegerSlow() const { return CheckedInteger<int32_t>(*this, varInteger); }

int64_t Variant::AsInt64Slow() const { return CheckedInteger<int64_t>(*this, varInt64); }

uint64_t Variant::AsUInt64() const { return CheckedInteger<uint64_t>(*this, varUInt64); }

double Variant::AsDoubleSlow(const TFormatSettings& ASettings) const {
  // The whole switch stands in a try block so that an EConvertError from a helper leaves as an
  // EVariantError naming both types. The other conversions below have the same frame.
  try {
    switch (FType) {
      case varEmpty:
        return 0;
      case varSingle:
        return FPayload.Sgl;
      case varDouble:
      case varDate:
        return FPayload.Dbl;
      case varCurrency:
        return static_cast<double>(FPayload.Int) / 10000.0;
      case varSQLTimeStamp:
        return SQLTimeStampToDateTime(FPayload.TimeStamp);
      case varFMTBcd:
        return BcdToDouble(RawBcd());
      case varString:
      case varOleStr: {
        double result;
        if (!TryStrToFloat(TextOf(*this), result, ASettings)) RaiseCast(FType, varDouble);
        return result;
      }
      default:
        // True gives -1. Integers beyond 2^53 may lose their lowest digits here.
        if (IsOrdinal()) return static_cast<double>(OrdinalValue(*this));
        RaiseCast(FType, varDouble);
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varDouble);
  }
}

bool Variant::AsBoolean() const {
  try {
    switch (FType) {
      case varEmpty:
        return false;
      case varBoolean:
        return FPayload.Bool;
      // The fractional kinds are tested without rounding, so 0.4 is True although it would convert
      // to the integer 0. For a Currency the scaled number is enough: 0.0001 is stored as 1.
      case varSingle:
        return FPayload.Sgl != 0;
      case varDouble:
      case varDate:
        return FPayload.Dbl != 0;
      case varCurrency:
        return FPayload.Int != 0;
      case varFMTBcd:
        return BcdCompare(RawBcd(), IntegerToBcd(0)) != 0;
      case varString:
      case varOleStr: {
        bool result;
        if (!TryStrToBool(TextOf(*this), result)) RaiseCast(FType, varBoolean);
        return result;
      }
      // Null, arrays and SQL time stamps are not ordinal and raise a cast error.
      default:
        if (IsOrdinal()) return OrdinalValue(*this) != 0;
        RaiseCast(FType, varBoolean);
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varBoolean);
  }
}

int64_t Variant::AsCurrency() const {
  try {
    int64_t result;
    switch (FType) {
      case varEmpty:
        return 0;
      case varCurrency:
        return FPayload.Int;
      case varSingle:
      case varDouble:
      case varDate:
      case varSQLTimeStamp: {
        const double value = AsDouble();
        if (std::isnan(value)) RaiseCast(FType, varCurrency);
        if (!DoubleToCurrency(value, result)) RaiseRange(FType, varCurrency);
        return result;
      }
      case varFMTBcd:
        // Going through the decimal text avoids a double's rounding. The text comes from a number,
        // so a failure is reported as a range error.
        if (!TryStrToCurr(BcdToStr(RawBcd()), result)) RaiseRange(FType, varCurrency);
        return result;
      case varString:
      case varOleStr: {
        const std::string text = TextOf(*this);
        if (TryStrToCurr(text, result)) return result;
        double number;
        // The Currency parser does not tell why it failed. If the text still reads as a float it
        // is a number that does not fit, which is a range error; otherwise it is no number at all.
        if (TryStrToFloat(text, number) && !std::isnan(number)) RaiseRange(FType, varCurrency);
        RaiseCast(FType, varCurrency);
      }
      default: {
        if (!IsOrdinal()) RaiseCast(FType, varCurrency);
        // Multiplied in Int128, where even the largest UInt64 times 10000 fits. The largest whole
        // amount accepted is 922337203685477; the next one scales past INT64_MAX and raises.
        const Int128 scaled = OrdinalValue(*this) * 10000;
        if (scaled > INT64_MAX || scaled < INT64_MIN) RaiseRange(FType, varCurrency);
        return static_cast<int64_t>(scaled);
      }
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varCurrency);
  }
}

TDateTime Variant::AsDate() const { return AsDate(TFormatSettings::Invariant()); }

TDateTime Variant::AsDate(const TFormatSettings& ASettings) const {
  try {
    switch (FType) {
      case varString:
      case varOleStr: {
        TDateTime result;
        if (!TryStrToDateTime(TextOf(*this), result, ASettings)) RaiseCast(FType, varDate);
        return result;
      }
      // Raised here so that the message names Date as the target; AsDoubleSlow would name Double.
      // RaiseCast does not return, so control never falls into the default case, where a number is
      // taken as the date number itself.
      case varNull:
      case varArray:
        RaiseCast(FType, varDate);
      default:
        return AsDoubleSlow(ASettings);
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varDate);
  }
}

TBcd Variant::AsBcd() const {
  try {
    switch (FType) {
      case varEmpty:
        return IntegerToBcd(0);
      case varFMTBcd:
        return RawBcd();
      case varSingle:
      case varDouble:
      case varDate: {
        const double value = AsDouble();
        // Infinities are refused along with NaN as a cast error, whereas AsCurrency reports them
        // as out of range.
        if (!std::isfinite(value)) RaiseCast(FType, varFMTBcd);
        return DoubleToBcd(value);
      }
      case varCurrency:
        // The text carries the exact decimal digits, which a detour through a double could
        // disturb.
        return StrToBcd(CurrToStr(FPayload.Int));
      case varString:
      case varOleStr: {
        TBcd result;
        if (!TryStrToBcd(TextOf(*this), result)) RaiseCast(FType, varFMTBcd);
        return result;
      }
      // Kept apart from the other ordinals because the cast to int64_t in the default case would
      // turn values above INT64_MAX negative: 18446744073709551615 would become -1.
      case varUInt64:
        return StrToBcd(std::to_string(FPayload.UInt));
      default:
        if (IsOrdinal()) return IntegerToBcd(static_cast<int64_t>(OrdinalValue(*this)));
        RaiseCast(FType, varFMTBcd);
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varFMTBcd);
  }
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
  try {
    switch (FType) {
      case varSQLTimeStamp:
        return FPayload.TimeStamp;
      case varString:
      case varOleStr: {
        TSQLTimeStamp result;
        // Texts are parsed straight into a time stamp, without passing through a date number as
        // the default case does.
        if (!TryStrToSQLTimeStamp(TextOf(*this), result, TFormatSettings::Invariant())) {
          RaiseCast(FType, varSQLTimeStamp);
        }
        return result;
      }
      case varNull:
      case varArray:
        RaiseCast(FType, varSQLTimeStamp);
      default:
        return DateTimeToSQLTimeStamp(AsDate());
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varSQLTimeStamp);
  }
}

std::string Variant::AsString() const { return AsString(TFormatSettings::Invariant()); }

std::string Variant::AsString(const TFormatSettings& ASettings) const {
  try {
    switch (FType) {
      case varEmpty:
        return std::string();
      case varBoolean:
        return BoolToStr(FPayload.Bool);
      case varShortInt:
      case varSmallint:
      case varInteger:
      case varInt64:
        return IntToStr(FPayload.Int);
      // These kinds are printed from the unsigned member; as a signed number the upper half of
      // UInt64 would show a minus sign.
      case varByte:
      case varWord:
      case varLongWord:
      case varUInt64:
        return std::to_string(FPayload.UInt);
      case varSingle:
        return SingleToStr(FPayload.Sgl, ASettings);
      case varDouble:
        return FloatToStr(FPayload.Dbl, ASettings);
      case varCurrency:
        return CurrToStr(FPayload.Int, ASettings);
      case varDate:
        return DateTimeToStr(FPayload.Dbl, ASettings);
      case varString:
        return RawString();
      case varOleStr:
        return Utf16ToUtf8(RawOleString());
      case varFMTBcd:
        return BcdToStr(RawBcd(), ASettings);
      case varSQLTimeStamp:
        return SQLTimeStampToStr(FPayload.TimeStamp, ASettings);
      default:
        RaiseCast(FType, varString);
    }
  } catch (const EConvertError&) {
    RaiseCast(FType, varString);
  }
}

std::u16string Variant::AsOleString() const {
  if (FType == varOleStr) return RawOleString();
  // Checked before AsString is called, whose message would name String instead of OleStr as the
  // target. The remaining types are formatted in the invariant form and then widened.
  if (FType == varNull || FType == varArray) RaiseCast(FType, varOleStr);
  return Utf8ToUtf16(AsString());
}

const char* VarTypeName(TVarType AType) {
  switch (AType) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varSmallint:
      return "Smallint";
    case varInteger:
      return "Integer";
    case varSingle:
      return "Single";
    case varDouble:
      return "Double";
    case varCurrency:
      return "Currency";
    case varDate:
      return "Date";
    case varOleStr:
      return "OleStr";
    case varBoolean:
      return "Boolean";
    case varShortInt:
      return "ShortInt";
    case varByte:
      return "Byte";
    case varWord:
      return "Word";
    case varLongWord:
      return "LongWord";
    case varInt64:
      return "Int64";
    case varUInt64:
      return "UInt64";
    case varString:
      return "String";
    case varFMTBcd:
      return "FMTBcdVariantType";
    case varSQLTimeStamp:
      return "SQLTimeStampVariantType";
    case varArray:
      return "Array Variant";
  }
  // Reached by codes outside the list: the enum has a fixed 16-bit base, so a TVarType can hold
  // any such number.
  return "Unknown";
}

}  // namespace rtl
