/*
 * Turns values that a dataset or an event delivers into the raw form a cube loads, and tells which
 * data types widen into which. A field cell enters through fcxCellToRaw, a variant through
 * fcxVariantToRaw, and both copy directly only where the delivered kind matches the data type
 * exactly. A variant that does not match goes on to the type's processor class; a cell that does
 * not is refused, so that the caller can fetch the variant instead. Nothing is kept between calls:
 * results live in the caller's raw value.
 */
#include "cube_store/source/fcxCubeDataSource.h"

#include "cube_store/dictionary/fcxDataTypeProcessor.h"

bool fcxVariantToRaw(const rtl::Variant& AValue, TfcxDataType ADataType, TfcxRawValue& ARaw) {
  if (AValue.IsEmptyOrNull()) {
    ARaw.Assigned = false;
    // Only Assigned is reset; the text and number members keep what an earlier row left, so a
    // reader must test Assigned first.
    return false;
  }
  // The kinds datasets deliver for their own column types are copied as they stand; assigning
  // into the raw value's text keeps its buffer, so a text costs no allocation once it is large
  // enough.
  const rtl::TVarType LType = AValue.VarType();
  // A break means the variant is not of the exact type, and the processor class at the end
  // converts it: a varSmallint 7 for fcdt_Integer goes that way, a varInteger 7 is copied.
  switch (ADataType) {
    case fcdt_String:
      if (LType != rtl::varString) break;
      ARaw.Text.assign(AValue.RawString());
      ARaw.Assigned = true;
      return true;
    case fcdt_WideString:
      if (LType != rtl::varOleStr) break;
      ARaw.WideText.assign(AValue.RawOleString());
      ARaw.Assigned = true;
      return true;
    case fcdt_Integer:
    case fcdt_SmallInteger:
    case fcdt_ShortInteger:
    case fcdt_LargeInteger: {
      const bool LNative = (ADataType == fcdt_Integer && LType == rtl::varInteger) ||
                           (ADataType == fcdt_SmallInteger && LType == rtl::varSmallint) ||
                           (ADataType == fcdt_ShortInteger && LType == rtl::varShortInt) ||
                           (ADataType == fcdt_LargeInteger && LType == rtl::varInt64);
      if (!LNative) break;
      ARaw.Int = AValue.RawInt64();
      ARaw.Assigned = true;
      return true;
    }
    case fcdt_Byte:
    case fcdt_Word:
      if (LType != (ADataType == fcdt_Byte ? rtl::varByte : rtl::varWord)) break;
      ARaw.Int = static_cast<int64_t>(AValue.RawUInt64());
      ARaw.Assigned = true;
      return true;
    case fcdt_Double:
      if (LType != rtl::varDouble) break;
      ARaw.Float = AValue.RawDouble();
      ARaw.Assigned = true;
      return true;
    default:
      break;
  }
  return fcxDataTypeProcessorClass(ADataType).ToPointer(AValue, ARaw);
}

// The direct paths of fcxVariantToRaw, for the variant type the cell stands for.
bool fcxCellIsRaw(const rtl::TFieldCell& ACell, rtl::TFieldType AFieldType, TfcxDataType ADataType) {
  switch (ACell.Kind) {
    case rtl::TFieldCell::fcNull: return true;
    case rtl::TFieldCell::fcText: return ADataType == fcdt_String;
    case rtl::TFieldCell::fcFloat: return ADataType == fcdt_Double;
    case rtl::TFieldCell::fcInt: {
      // The cell kind says only that it is an integer, so the width comes from the field type.
      // fcdt_Byte and fcdt_Word are not accepted here and take the variant's way.
      const rtl::TVarType LType = rtl::FieldTypeVarType(AFieldType);
      return (ADataType == fcdt_Integer && LType == rtl::varInteger) ||
             (ADataType == fcdt_SmallInteger && LType == rtl::varSmallint) ||
             (ADataType == fcdt_ShortInteger && LType == rtl::varShortInt) ||
             (ADataType == fcdt_LargeInteger && LType == rtl::varInt64);
    }
  }
  return false;
}

bool fcxCellToRaw(const rtl::TFieldCell& ACell, rtl::TFieldType AFieldType, TfcxDataType ADataType,
                  TfcxRawValue& ARaw) {
  // Tested before the first write, so a refused cell leaves ARaw as it was.
  if (!fcxCellIsRaw(ACell, AFieldType, ADataType)) return false;
  ARaw.Assigned = ACell.Kind != rtl::TFieldCell::fcNull;
  switch (ACell.Kind) {
    case rtl::TFieldCell::fcText: ARaw.Text.assign(ACell.Text); break;
    case rtl::TFieldCell::fcFloat: ARaw.Float = ACell.Float; break;
    case rtl::TFieldCell::fcInt: ARaw.Int = ACell.Int; break;
    case rtl::TFieldCell::fcNull: break;
  }
  return true;
}

TfcxString fcxVariantText(const rtl::Variant& AValue) {
  try {
    return AValue.AsString();
  } catch (const std::exception&) {
    return "(a value of variant type " + std::to_string(AValue.VarType()) + ")";
  }
}

namespace {

bool IsIntegerType(TfcxDataType AType) {
  switch (AType) {
    case fcdt_Integer:
    case fcdt_Byte:
    case fcdt_Word:
    case fcdt_SmallInteger:
    case fcdt_LargeInteger:
    case fcdt_ShortInteger: return true;
    default: return false;
  }
}

}  // namespace

// One step in one direction: equal types give false, so a caller must compare them itself, and
// fcdt_Single widens to fcdt_String only.
bool fcxTypeWidens(TfcxDataType AFrom, TfcxDataType ATo) {
  if (ATo == fcdt_Double) return IsIntegerType(AFrom);
  if (ATo == fcdt_BCD) return IsIntegerType(AFrom) || AFrom == fcdt_Double;
  if (ATo == fcdt_String)
    return IsIntegerType(AFrom) || AFrom == fcdt_Double || AFrom == fcdt_Single ||
           AFrom == fcdt_BCD || AFrom == fcdt_Date || AFrom == fcdt_Time ||
           AFrom == fcdt_DateTime;
  return false;
}
