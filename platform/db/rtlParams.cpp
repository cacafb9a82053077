/*
 * Gives an untyped parameter its field type from the value it receives, and finds parameters by
 * position or by name. ParamByName relies on the linear scan of FindParam and turns its nullptr
 * into an exception.
 */
#include "platform/db/rtlParams.h"

#include "platform/base/rtlCollation.h"
#include "platform/data/rtlDataSet.h"

namespace rtl {

namespace {

TFieldType FieldTypeOfVariant(TVarType AType) {
  switch (AType) {
    case varSmallint: return ftSmallint;
    case varInteger: return ftInteger;
    case varSingle: return ftSingle;
    case varDouble: return ftFloat;
    case varCurrency: return ftCurrency;
    case varDate: return ftDateTime;
    case varOleStr: return ftWideString;
    case varBoolean: return ftBoolean;
    case varShortInt: return ftShortint;
    case varByte: return ftByte;
    case varWord: return ftWord;
    case varLongWord: return ftLongWord;
    // Both 64-bit kinds share one field type, so the data type alone does not tell signed from
    // unsigned.
    case varInt64:
    case varUInt64: return ftLargeint;
    case varString: return ftString;
    case varFMTBcd: return ftFMTBcd;
    case varSQLTimeStamp: return ftTimeStamp;
    default: return ftUnknown;
  }
}

}  // namespace

void TParam::SetValue(const Variant& AValue) {
  // The first value of a mapped type settles the type: after an Integer, a later text leaves
  // ftInteger in place. Null maps to ftUnknown, so the next value can still decide.
  if (FDataType == ftUnknown) FDataType = FieldTypeOfVariant(AValue.VarType());
  FValue = AValue;
}

TParam& TParams::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) {
    throw EListError("Parameter index out of range (" + std::to_string(AIndex) + ")");
  }
  return *FItems[AIndex];
}

TParam& TParams::Add(std::string AName, TFieldType ADataType) {
  // Each item is allocated separately, so references returned earlier stay valid when the vector
  // grows, until Clear destroys the items.
  FItems.push_back(std::make_unique<TParam>(std::move(AName), ADataType));
  return *FItems.back();
}

TParam* TParams::FindParam(std::string_view AName) const {
  for (const auto& item : FItems) {
    if (CompareText(item->Name(), AName) == 0) return item.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view AName) const {
  TParam* param = FindParam(AName);
  if (param == nullptr) throw EDatabaseError("Parameter '" + std::string(AName) + "' not found");
  return *param;
}

}  // namespace rtl
