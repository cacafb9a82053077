// rtl::Variant: the dynamic value that carries field and cell values through the system, with the
// Delphi rules for conversion, arithmetic, comparison and Null propagation. Empty (unassigned) and
// Null (a database null) are different values. Texts are UTF-8 (varString) or UTF-16 (varOleStr).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlFormatSettings.h"
#include "platform/base/rtlSqlTimeStamp.h"

namespace rtl {

// The Delphi variant type codes. Cube streams store them, so the numbers are fixed.
enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varBoolean = 0x000B,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varString = 0x0100,        // engine text, UTF-8
  varFMTBcd = 0x010F,        // custom type: TBcd
  varSQLTimeStamp = 0x0110,  // custom type: TSQLTimeStamp
  varArray = 0x2000,         // a one-dimensional array of Variants
};

// The result of VarCompareValue.
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// 24 bytes: a 16-byte payload (numbers, dates and time stamps inline; texts, BCD and arrays as a
// shared body), the type, and the kind of body the payload holds. Copying never allocates: small
// kinds are copied by value, bodies are shared and copied on write.
class Variant {
 public:
  Variant() noexcept : FType(varEmpty), FHeld(varEmpty) {}
  Variant(const Variant& AOther) noexcept
      : FPayload(AOther.FPayload), FType(AOther.FType), FHeld(varEmpty) {
    if (AOther.HasBody()) ShareBody(AOther);
  }
  Variant(Variant&& AOther) noexcept
      : FPayload(AOther.FPayload), FType(AOther.FType), FHeld(varEmpty) {
    if (AOther.FHeld != varEmpty) TakeBody(AOther);
    AOther.FType = varEmpty;
  }
  Variant& operator=(const Variant& AOther) noexcept {
    if (FHeld == varEmpty && !AOther.HasBody()) {
      FPayload = AOther.FPayload;
      FType = AOther.FType;
    } else {
      AssignSlow(AOther);
    }
    return *this;
  }
  Variant& operator=(Variant&& AOther) noexcept {
    if (FHeld == varEmpty && AOther.FHeld == varEmpty) {
      FPayload = AOther.FPayload;
      FType = AOther.FType;
      AOther.FType = varEmpty;
    } else {
      MoveAssignSlow(AOther);
    }
    return *this;
  }
  ~Variant() {
    if (FHeld != varEmpty) ReleaseBody();
  }

  Variant(bool AValue) noexcept : FType(varBoolean), FHeld(varEmpty) { FPayload.Bool = AValue; }
  Variant(int8_t AValue) noexcept : FType(varShortInt), FHeld(varEmpty) { FPayload.Int = AValue; }
  Variant(uint8_t AValue) noexcept : FType(varByte), FHeld(varEmpty) { FPayload.UInt = AValue; }
  Variant(int16_t AValue) noexcept : FType(varSmallint), FHeld(varEmpty) { FPayload.Int = AValue; }
  Variant(uint16_t AValue) noexcept : FType(varWord), FHeld(varEmpty) { FPayload.UInt = AValue; }
  Variant(int32_t AValue) noexcept : FType(varInteger), FHeld(varEmpty) { FPayload.Int = AValue; }
  Variant(uint32_t AValue) noexcept : FType(varLongWord), FHeld(varEmpty) {
    FPayload.UInt = AValue;
  }
  Variant(int64_t AValue) noexcept : FType(varInt64), FHeld(varEmpty) { FPayload.Int = AValue; }
  Variant(uint64_t AValue) noexcept : FType(varUInt64), FHeld(varEmpty) { FPayload.UInt = AValue; }
  Variant(long long AValue) noexcept : Variant(static_cast<int64_t>(AValue)) {}
  Variant(unsigned long long AValue) noexcept : Variant(static_cast<uint64_t>(AValue)) {}
  Variant(float AValue) noexcept : FType(varSingle), FHeld(varEmpty) { FPayload.Sgl = AValue; }
  Variant(double AValue) noexcept : FType(varDouble), FHeld(varEmpty) { FPayload.Dbl = AValue; }
  Variant(const char* AValue);       // varString (UTF-8); nullptr gives ""
  Variant(std::string_view AValue);  // varString (UTF-8)
  Variant(const std::string& AValue);
  Variant(std::string&& AValue);
  Variant(const char16_t* AValue);      // varOleStr; nullptr gives ""
  Variant(std::u16string_view AValue);  // varOleStr
  Variant(const std::u16string& AValue);
  Variant(const TSQLTimeStamp& AValue) noexcept : FType(varSQLTimeStamp), FHeld(varEmpty) {
    FPayload.TimeStamp = AValue;
  }
  Variant(const TBcd& AValue);
  // Other pointers would silently become Booleans.
  Variant(const void*) = delete;

  static Variant Null() noexcept {
    Variant v;
    v.FType = varNull;
    return v;
  }
  // A Currency from its scaled form: the value times 10,000.
  static Variant FromCurrency(int64_t AScaled) noexcept {
    Variant v;
    v.FType = varCurrency;
    v.FPayload.Int = AScaled;
    return v;
  }
  // A Currency rounded (banker's rounding at the 4th decimal, as Delphi) from a double; raises
  // EVariantError on overflow and for NaN.
  static Variant FromCurrencyDouble(double AValue);
  static Variant FromDate(TDateTime AValue) noexcept {
    Variant v;
    v.FType = varDate;
    v.FPayload.Dbl = AValue;
    return v;
  }
  // A one-dimensional array with the low bound 0.
  static Variant ArrayOf(std::vector<Variant> AItems);

  TVarType VarType() const noexcept { return FType; }
  bool IsEmpty() const noexcept { return FType == varEmpty; }
  bool IsNull() const noexcept { return FType == varNull; }
  // Empty or Null (Delphi VarIsClear or VarIsNull).
  bool IsEmptyOrNull() const noexcept { return FType == varEmpty || FType == varNull; }
  bool IsOrdinal() const noexcept {  // the integer kinds and Boolean
    return FType < 64 && ((kOrdinalMask >> FType) & 1) != 0;
  }
  bool IsFloat() const noexcept {  // Single, Double, Currency, BCD
    return FType == varSingle || FType == varDouble || FType == varCurrency || FType == varFMTBcd;
  }
  bool IsNumeric() const noexcept { return IsOrdinal() || IsFloat(); }
  bool IsStr() const noexcept { return FType == varString || FType == varOleStr; }
  bool IsArray() const noexcept { return FType == varArray; }

  // Conversions by the Delphi rules. Empty converts to 0, "" or False; Null raises EVariantError
  // ("Could not convert variant of type (Null) into type (...)"), as does a text that is not a
  // value of the target type; a value outside the target's range raises EVariantError ("Range
  // check error while converting variant of type (...) into type (...)"). Floats, Currency and
  // Dates become integers by banker's rounding; True is -1 as a number. Texts convert with
  // ASettings where given, else the invariant form; a text in the form of a float converts to an
  // integer by rounding.
  int32_t AsInteger() const {
    return FType == varInteger ? static_cast<int32_t>(FPayload.Int) : AsIntegerSlow();
  }
  int64_t AsInt64() const { return FType == varInt64 ? FPayload.Int : AsInt64Slow(); }
  uint64_t AsUInt64() const;
  double AsDouble() const {
    return FType == varDouble ? FPayload.Dbl : AsDoubleSlow(TFormatSettings::Invariant());
  }
  double AsDouble(const TFormatSettings& ASettings) const { return AsDoubleSlow(ASettings); }
  bool AsBoolean() const;
  // The Currency value scaled by 10,000.
  int64_t AsCurrency() const;
  TDateTime AsDate() const;
  TDateTime AsDate(const TFormatSettings& ASettings) const;
  TBcd AsBcd() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  // The text form; numbers with "." and dates in the invariant form unless ASettings is given.
  // Doubles show 15 significant digits, Singles their shortest exact form (as SingleToStr).
  // Booleans are "True"/"False"; Null and arrays raise like the other conversions.
  std::string AsString() const;
  std::string AsString(const TFormatSettings& ASettings) const;
  std::u16string AsOleString() const;

  // Direct access for hot loops; each requires VarType() to be the matching type.
  int64_t RawInt64() const noexcept { return FPayload.Int; }     // signed ordinal kinds, Currency
  uint64_t RawUInt64() const noexcept { return FPayload.UInt; }  // UInt64, LongWord, Word, Byte
  double RawDouble() const noexcept { return FPayload.Dbl; }     // varDouble, varDate
  float RawSingle() const noexcept { return FPayload.Sgl; }
  bool RawBoolean() const noexcept { return FPayload.Bool; }
  const std::string& RawString() const noexcept {
    return *static_cast<const std::string*>(BodyPtr());
  }
  const std::u16string& RawOleString() const noexcept {
    return *static_cast<const std::u16string*>(BodyPtr());
  }
  const TSQLTimeStamp& RawSQLTimeStamp() const noexcept { return FPayload.TimeStamp; }
  const TBcd& RawBcd() const noexcept { return *static_cast<const TBcd*>(BodyPtr()); }

  // In-place assignment for reading rows without allocations: Clear and SetNull keep a text or
  // BCD buffer that this Variant alone holds, and SetString, SetOleString and SetBcd write into it
  // (a text when it is large enough).
  void Clear() noexcept {  // to Empty
    if (FHeld != varEmpty) KeepSpareBody();
    FType = varEmpty;
  }
  void SetNull() noexcept {
    if (FHeld != varEmpty) KeepSpareBody();
    FType = varNull;
  }
  void SetString(std::string_view AValue);
  void SetOleString(std::u16string_view AValue);
  void SetBcd(const TBcd& AValue);

  // Arrays: element count, element access (0-based) and the elements themselves. Raise
  // EVariantError when the Variant is not an array or the index is out of bounds. The writable
  // access first gives this Variant its own copy of elements it shares.
  size_t ArrayCount() const;
  const Variant& operator[](size_t AIndex) const;
  Variant& operator[](size_t AIndex);

  // Arithmetic with Delphi semantics: Null in, Null out; Empty counts as 0 (and as "" beside a
  // text in "+"); "+" of two texts concatenates (varOleStr only when both are); a text beside a
  // number converts to that number's family; integer kinds widen (Integer, then Int64, then
  // Double; UInt64 stays unsigned while it fits); Date or SQL time stamp with a number stays a
  // date, BCD stays BCD (exact), Currency stays Currency (raising "Variant overflow" past its
  // range); "/" always gives a Double (IEEE infinities and NaN on division by zero). Raise
  // EVariantError on arrays ("Invalid variant operation"), on texts that are not numbers, and on
  // integer division by zero ("Division by zero").
  friend Variant operator+(const Variant& A, const Variant& B);
  friend Variant operator-(const Variant& A, const Variant& B);
  friend Variant operator*(const Variant& A, const Variant& B);
  friend Variant operator/(const Variant& A, const Variant& B);
  Variant IntDiv(const Variant& B) const;  // Delphi div: operands rounded to integers
  Variant Mod(const Variant& B) const;     // Delphi mod: the sign of the dividend
  Variant operator-() const;

  // Delphi comparison operators: Null equals Null and nothing else; Null is less than any value
  // (the default loose rules); texts against numbers compare as numbers when the text is one
  // (else EVariantError); two texts compare by code points; Empty counts as 0, "" or False.
  // Raise EVariantError on arrays.
  friend bool operator==(const Variant& A, const Variant& B);
  friend bool operator!=(const Variant& A, const Variant& B) { return !(A == B); }
  friend bool operator<(const Variant& A, const Variant& B);
  friend bool operator>(const Variant& A, const Variant& B) { return B < A; }
  friend bool operator<=(const Variant& A, const Variant& B) { return !(B < A); }
  friend bool operator>=(const Variant& A, const Variant& B) { return !(A < B); }

 private:
  static constexpr uint64_t kOrdinalMask =
      (1ull << varSmallint) | (1ull << varInteger) | (1ull << varBoolean) | (1ull << varShortInt) |
      (1ull << varByte) | (1ull << varWord) | (1ull << varLongWord) | (1ull << varInt64) |
      (1ull << varUInt64);

  union TPayload {
    TPayload() noexcept : TimeStamp{} {}
    // Word by word: a payload just written as 8-byte stores would stall a 16-byte load.
    TPayload(const TPayload& AOther) noexcept { CopyWords(AOther); }
    TPayload& operator=(const TPayload& AOther) noexcept {
      CopyWords(AOther);
      return *this;
    }
    void CopyWords(const TPayload& AOther) noexcept {
      std::memcpy(Raw, AOther.Raw, 8);
      std::memcpy(Raw + 8, AOther.Raw + 8, 8);
    }
    int64_t Int;
    uint64_t UInt;
    double Dbl;
    float Sgl;
    bool Bool;
    TSQLTimeStamp TimeStamp;
    alignas(std::shared_ptr<void>) unsigned char Raw[sizeof(std::shared_ptr<void>)];  // the body
  };

  // The payload holds a body that belongs to the value (rather than a spare text buffer).
  bool HasBody() const noexcept { return FHeld == FType && FHeld != varEmpty; }
  std::shared_ptr<void>& Body() noexcept {
    return *std::launder(reinterpret_cast<std::shared_ptr<void>*>(FPayload.Raw));
  }
  const std::shared_ptr<void>& Body() const noexcept {
    return *std::launder(reinterpret_cast<const std::shared_ptr<void>*>(FPayload.Raw));
  }
  const void* BodyPtr() const noexcept { return Body().get(); }
  void TakeBody(Variant& AOther) noexcept;
  void ShareBody(const Variant& AOther) noexcept;
  void ReleaseBody() noexcept;
  void KeepSpareBody() noexcept;
  void AssignSlow(const Variant& AOther) noexcept;
  void MoveAssignSlow(Variant& AOther) noexcept;
  void SetBody(TVarType AType, std::shared_ptr<void> ABody) noexcept;

  int32_t AsIntegerSlow() const;
  int64_t AsInt64Slow() const;
  double AsDoubleSlow(const TFormatSettings& ASettings) const;

  TPayload FPayload;
  TVarType FType;
  TVarType FHeld;  // the kind of body in FPayload.Raw: varString, varOleStr, varFMTBcd, varArray
};
static_assert(sizeof(Variant) == 24);

// Delphi VarCompareValue: vrNotEqual when the two cannot be ordered (Null against a value, or
// values of incompatible types); Null against Null is vrEqual.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);
// The Delphi type name used in conversion messages: "Empty", "Null", "Integer", "String", ...
const char* VarTypeName(TVarType AType);

}  // namespace rtl
