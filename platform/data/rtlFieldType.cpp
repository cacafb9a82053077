/*
 * Answers questions about a field type from one constant table with a row per ordinal. The
 * accessors go through Info, which checks the ordinal before indexing, so a bad value raises
 * EListError instead of reading outside the table. Only the lookup by name scans the rows, turning
 * a text back into an ordinal. The table never changes, so the functions can be called in any
 * order.
 */
#include "platform/data/rtlFieldType.h"

#include <string>

#include "platform/base/rtlExceptions.h"

namespace rtl {

namespace {

struct TFieldTypeInfo {
  const char* Name;
  const char* DisplayName;
  TVarType VarType;
  bool Blob;
  bool Loadable;
};

// Row i describes the type with ordinal i, so the rows must stay in the order of TFieldType:
// ftSingle, ordinal 51, is the last of 52. Surplus rows do not compile, but a missing one leaves a
// zeroed row at the end, whose null name the lookup by name cannot compare.
const TFieldTypeInfo kInfo[FieldTypeCount] = {
    {"ftUnknown", "Unknown", varEmpty, false, false},
    {"ftString", "String", varString, false, true},
    {"ftSmallint", "SmallInt", varSmallint, false, true},
    {"ftInteger", "Integer", varInteger, false, true},
    {"ftWord", "Word", varWord, false, true},
    {"ftBoolean", "Boolean", varBoolean, false, true},
    {"ftFloat", "Float", varDouble, false, true},
    {"ftCurrency", "Currency", varCurrency, false, true},
    {"ftBCD", "BCD", varFMTBcd, false, true},
    {"ftDate", "Date", varDate, false, true},
    {"ftTime", "Time", varDate, false, true},
    {"ftDateTime", "DateTime", varDate, false, true},
    {"ftBytes", "Bytes", varString, false, false},
    {"ftVarBytes", "VarBytes", varString, false, false},
    {"ftAutoInc", "AutoInc", varInteger, false, true},
    {"ftBlob", "Blob", varString, true, false},
    {"ftMemo", "Memo", varString, true, false},
    {"ftGraphic", "Graphic", varString, true, false},
    {"ftFmtMemo", "FmtMemo", varString, true, false},
    {"ftParadoxOle", "ParadoxOle", varString, true, false},
    {"ftDBaseOle", "dBaseOle", varString, true, false},
    {"ftTypedBinary", "TypedBinary", varString, true, false},
    {"ftCursor", "Cursor", varEmpty, false, false},
    {"ftFixedChar", "FixedChar", varString, false, true},
    {"ftWideString", "WideString", varOleStr, false, true},
    {"ftLargeint", "LargeInt", varInt64, false, true},
    {"ftADT", "ADT", varEmpty, false, false},
    {"ftArray", "Array", varEmpty, false, false},
    {"ftReference", "Reference", varEmpty, false, false},
    {"ftDataSet", "DataSet", varEmpty, false, false},
    {"ftOraBlob", "OraBlob", varString, true, false},
    {"ftOraClob", "OraClob", varString, true, false},
    {"ftVariant", "Variant", varEmpty, false, false},
    {"ftInterface", "Interface", varEmpty, false, false},
    {"ftIDispatch", "IDispatch", varEmpty, false, false},
    {"ftGuid", "Guid", varString, false, false},
    {"ftTimeStamp", "TimeStamp", varSQLTimeStamp, false, true},
    {"ftFMTBcd", "FMTBcd", varFMTBcd, false, true},
    {"ftFixedWideChar", "FixedWideChar", varOleStr, false, false},
    {"ftWideMemo", "WideMemo", varOleStr, true, false},
    {"ftOraTimeStamp", "OraTimeStamp", varSQLTimeStamp, false, false},
    {"ftOraInterval", "OraInterval", varEmpty, false, false},
    {"ftLongWord", "LongWord", varLongWord, false, false},
    {"ftShortint", "ShortInt", varShortInt, false, true},
    {"ftByte", "Byte", varByte, false, true},
    {"ftExtended", "Extended", varDouble, false, false},
    {"ftConnection", "Connection", varEmpty, false, false},
    {"ftParams", "Params", varEmpty, false, false},
    {"ftStream", "Stream", varEmpty, false, false},
    {"ftTimeStampOffset", "TimeStampOffset", varEmpty, false, false},
    {"ftObject", "Object", varEmpty, false, false},
    {"ftSingle", "Single", varSingle, false, true},
};

const TFieldTypeInfo& Info(TFieldType AType) {
  if (!IsValidFieldType(AType)) {
    throw EListError("Field type ordinal " + std::to_string(static_cast<int>(AType)) +
                     " is out of range");
  }
  return kInfo[AType];
}

// Folds only A to Z, so the result does not depend on the locale and the bytes of non-ASCII
// characters must match exactly. The size check comes first because the loop indexes both texts by
// the length of A.
bool SameAsciiText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

const char* FieldTypeName(TFieldType AType) { return Info(AType).Name; }

// AResult is written only on a match. "FTSTRING" yields ftString, while the display name "String"
// is not found.
bool TryFieldTypeFromName(std::string_view AName, TFieldType& AResult) {
  for (int i = 0; i < FieldTypeCount; ++i) {
    if (SameAsciiText(AName, kInfo[i].Name)) {
      AResult = static_cast<TFieldType>(i);
      return true;
    }
  }
  return false;
}

const char* FieldTypeDisplayName(TFieldType AType) { return Info(AType).DisplayName; }

// Takes an int so that a value can be tested before it is narrowed to the one-byte enumeration:
// 256 is refused here, but cast to TFieldType first it would become 0, ftUnknown.
bool IsValidFieldType(int AOrdinal) { return AOrdinal >= 0 && AOrdinal < FieldTypeCount; }

bool IsBlobFieldType(TFieldType AType) { return Info(AType).Blob; }

bool IsLoadableFieldType(TFieldType AType) { return Info(AType).Loadable; }

// varEmpty also serves as a refusal: TMemDataSet::AddFieldDef rejects the types that have it.
TVarType FieldTypeVarType(TFieldType AType) { return Info(AType).VarType; }

}  // namespace rtl
