// The field types of datasets, with the names and ordinals of the Delphi enumeration (documents
// store them by name), and what each type means for reading: the Variant type of its values,
// whether it is a blob, whether the cube can load it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/rtlVariant.h"

namespace rtl {

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
  ftOraTimeStamp,
  ftOraInterval,
  ftLongWord,
  ftShortint,
  ftByte,
  ftExtended,
  ftConnection,
  ftParams,
  ftStream,
  ftTimeStampOffset,
  ftObject,
  ftSingle
};
constexpr int FieldTypeCount = ftSingle + 1;

// The value name: "ftString". Requires a valid ordinal; raises EListError otherwise.
const char* FieldTypeName(TFieldType AType);
// The value name, compared ignoring ASCII case; false for an unknown name.
bool TryFieldTypeFromName(std::string_view AName, TFieldType& AResult);
// The display name of the database layer: "String", "SmallInt", "LargeInt", "dBaseOle", ...
const char* FieldTypeDisplayName(TFieldType AType);
// True for ordinals 0 .. FieldTypeCount - 1 (for values read from streams).
bool IsValidFieldType(int AOrdinal);

// The blob types: ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary,
// ftOraBlob, ftOraClob, ftWideMemo.
bool IsBlobFieldType(TFieldType AType);
// The types a cube field can be made of: ftString, ftFixedChar, ftWideString, the integer kinds
// ftSmallint, ftInteger, ftAutoInc, ftWord, ftLargeint, ftShortint, ftByte, ftBoolean, ftFloat,
// ftCurrency, ftBCD, ftFMTBcd, ftDate, ftTime, ftDateTime, ftTimeStamp and ftSingle. Blobs (memos
// among them) and every other type are not loadable.
bool IsLoadableFieldType(TFieldType AType);
// The Variant type in which a dataset delivers values of AType (varString for the 8-bit and blob
// kinds, varOleStr for the wide ones); varEmpty for the types no dataset here can hold.
TVarType FieldTypeVarType(TFieldType AType);

}  // namespace rtl
