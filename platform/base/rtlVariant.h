// rtl::Variant: the dynamic value that carries field and cell values through the system, with the
// Delphi rules for conversion, arithmetic, comparison and Null propagation. Empty (unassigned) and
// Null (a database null) are different values. Texts are UTF-8 (varString) or UTF-16 (varOleStr).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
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

class Variant {
 public:
  Variant() noexcept : FType(varEmpty), FInt(0) {}
  Variant(const Variant& AOther);
  Variant(Variant&& AOther) noexcept;
  Variant& operator=(const Variant& AOther);
  Variant& operator=(Variant&& AOther) noexcept;
  ~Variant();

  Variant(bool AValue) noexcept;
  Variant(int8_t AValue) noexcept;    // varShortInt
  Variant(uint8_t AValue) noexcept;   // varByte
  Variant(int16_t AValue) noexcept;   // varSmallint
  Variant(uint16_t AValue) noexcept;  // varWord
  Variant(int32_t AValue) noexcept;   // varInteger
  Variant(uint32_t AValue) noexcept;  // varLongWord
  Variant(int64_t AValue) noexcept;   // varInt64
  Variant(uint64_t AValue) noexcept;  // varUInt64
  Variant(long long AValue) noexcept : Variant(static_cast<int64_t>(AValue)) {}
  Variant(unsigned long long AValue) noexcept : Variant(static_cast<uint64_t>(AValue)) {}
  Variant(float AValue) noexcept;     // varSingle
  Variant(double AValue) noexcept;    // varDouble
  Variant(const char* AValue);        // varString (UTF-8)
  Variant(std::string_view AValue);   // varString (UTF-8)
  Variant(const std::string& AValue);
  Variant(std::string&& AValue) noexcept;
  Variant(std::u16string_view AValue);  // varOleStr
  Variant(const std::u16string& AValue);
  Variant(const TSQLTimeStamp& AValue) noexcept;
  Variant(const TBcd& AValue) noexcept;

  static Variant Null() noexcept;
  // A Currency from its scaled form: the value times 10,000.
  static Variant FromCurrency(int64_t AScaled) noexcept;
  // A Currency rounded (banker's rounding at the 4th decimal, as Delphi) from a double; raises
  // EVariantError on overflow.
  static Variant FromCurrencyDouble(double AValue);
  static Variant FromDate(TDateTime AValue) noexcept;
  // A one-dimensional array with the low bound 0.
  static Variant ArrayOf(std::vector<Variant> AItems);

  TVarType VarType() const noexcept { return FType; }
  bool IsEmpty() const noexcept { return FType == varEmpty; }
  bool IsNull() const noexcept { return FType == varNull; }
  // Empty or Null (Delphi VarIsClear or VarIsNull).
  bool IsEmptyOrNull() const noexcept { return FType == varEmpty || FType == varNull; }
  bool IsOrdinal() const noexcept;  // the integer kinds and Boolean
  bool IsFloat() const noexcept;    // Single, Double, Currency, BCD
  bool IsNumeric() const noexcept { return IsOrdinal() || IsFloat(); }
  bool IsStr() const noexcept { return FType == varString || FType == varOleStr; }
  bool IsArray() const noexcept { return FType == varArray; }

  // Conversions by the Delphi rules. Empty converts to 0, "" or False; Null raises EVariantError
  // ("Could not convert variant of type (Null) into type (...)"), as does a text that is not a
  // value of the target type. Texts convert with ASettings where given, else the invariant form.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  double AsDouble(const TFormatSettings& ASettings) const;
  bool AsBoolean() const;
  // The Currency value scaled by 10,000.
  int64_t AsCurrency() const;
  TDateTime AsDate() const;
  TDateTime AsDate(const TFormatSettings& ASettings) const;
  TBcd AsBcd() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  // The text form; numbers with "." and dates in the invariant form unless ASettings is given.
  // Booleans are "True"/"False"; Null raises like the other conversions.
  std::string AsString() const;
  std::string AsString(const TFormatSettings& ASettings) const;
  std::u16string AsOleString() const;

  // Direct access for hot loops; each requires VarType() to be the matching type.
  int64_t RawInt64() const noexcept { return FInt; }       // every signed ordinal kind, Currency
  uint64_t RawUInt64() const noexcept { return FUInt; }    // varUInt64, varLongWord, varWord, varByte
  double RawDouble() const noexcept { return FDouble; }    // varDouble, varDate
  float RawSingle() const noexcept { return FSingle; }
  bool RawBoolean() const noexcept { return FBool; }
  const std::string& RawString() const noexcept { return FStr; }
  const std::u16string& RawOleString() const noexcept { return FWStr; }
  const TSQLTimeStamp& RawSQLTimeStamp() const noexcept { return FTimeStamp; }
  const TBcd& RawBcd() const noexcept { return FBcd; }

  // In-place assignment that keeps an existing text buffer, for reading rows without allocations.
  void Clear() noexcept;  // to Empty
  void SetNull() noexcept;
  void SetString(std::string_view AValue);
  void SetOleString(std::u16string_view AValue);

  // Arrays: element count, element access (0-based) and the elements themselves.
  size_t ArrayCount() const;
  const Variant& operator[](size_t AIndex) const;
  Variant& operator[](size_t AIndex);

  // Arithmetic with Delphi semantics: Null in, Null out; texts are converted to numbers; "+" of two
  // texts concatenates; integer kinds widen and overflow into Int64 or Double as Delphi does; "/"
  // always gives a Double. Raise EVariantError on types that cannot take part, and on integer
  // division by zero.
  friend Variant operator+(const Variant& A, const Variant& B);
  friend Variant operator-(const Variant& A, const Variant& B);
  friend Variant operator*(const Variant& A, const Variant& B);
  friend Variant operator/(const Variant& A, const Variant& B);
  Variant IntDiv(const Variant& B) const;  // Delphi div
  Variant Mod(const Variant& B) const;     // Delphi mod
  Variant operator-() const;

  // Delphi comparison operators: Null equals Null and nothing else; Null is less than any value
  // (the default loose rules); texts against numbers compare as numbers when the text is one.
  friend bool operator==(const Variant& A, const Variant& B);
  friend bool operator!=(const Variant& A, const Variant& B) { return !(A == B); }
  friend bool operator<(const Variant& A, const Variant& B);
  friend bool operator>(const Variant& A, const Variant& B) { return B < A; }
  friend bool operator<=(const Variant& A, const Variant& B) { return !(B < A); }
  friend bool operator>=(const Variant& A, const Variant& B) { return !(A < B); }

 private:
  void Release() noexcept;
  void CopyFrom(const Variant& AOther);

  TVarType FType;
  union {
    int64_t FInt;
    uint64_t FUInt;
    double FDouble;
    float FSingle;
    bool FBool;
    TSQLTimeStamp FTimeStamp;
    TBcd FBcd;
  };
  std::string FStr;
  std::u16string FWStr;
  std::shared_ptr<std::vector<Variant>> FArray;  // copy on write
};

// Delphi VarCompareValue: vrNotEqual when the two cannot be ordered (Null against a value, or
// values of incompatible types); Null against Null is vrEqual.
TVariantRelationship VarCompareValue(const Variant& A, const Variant& B);
// The Delphi type name used in conversion messages: "Empty", "Null", "Integer", "String", ...
const char* VarTypeName(TVarType AType);

}  // namespace rtl
