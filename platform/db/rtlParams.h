// The parameters of a query: one named, typed value per parameter of the SQL text. The list owns
// its items; names are compared ignoring case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlVariant.h"
#include "platform/data/rtlFieldType.h"

namespace rtl {

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  explicit TParam(std::string AName, TFieldType ADataType = ftUnknown)
      : FName(std::move(AName)), FDataType(ADataType) {}

  const std::string& Name() const { return FName; }
  void SetName(std::string AName) { FName = std::move(AName); }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType AType) { FDataType = AType; }
  // Input unless set otherwise; only input parameters can be bound.
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType AType) { FParamType = AType; }
  // Empty until a value is set.
  const Variant& Value() const { return FValue; }
  // A parameter without a data type takes the type of the value (an Integer gives ftInteger, a
  // UTF-8 text ftString, a UTF-16 text ftWideString, a Date ftDateTime, ...); Empty and Null keep
  // it.
  void SetValue(const Variant& AValue);
  // The value becomes Null; the data type stays.
  void Clear() { FValue = Variant::Null(); }
  bool IsNull() const { return FValue.IsEmptyOrNull(); }

 private:
  std::string FName;
  TFieldType FDataType;
  TParamType FParamType = ptInput;
  Variant FValue;
};

class TParams {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError unless 0 <= AIndex < Count().
  TParam& Items(int AIndex) const;
  // Appends a parameter (names are not checked for duplicates).
  TParam& Add(std::string AName, TFieldType ADataType = ftUnknown);
  void Clear() { FItems.clear(); }
  // The first parameter of that name ignoring case (CompareText), or nullptr.
  TParam* FindParam(std::string_view AName) const;
  // Raises EDatabaseError "Parameter 'AName' not found" on a miss.
  TParam& ParamByName(std::string_view AName) const;

 private:
  std::vector<std::unique_ptr<TParam>> FItems;
};

}  // namespace rtl
