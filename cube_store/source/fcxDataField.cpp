/*
 * Delivers the current row's value for each kind of source field: a dataset column, a custom value
 * asked from the data source by name, and date and time fields that read as null. A reference
 * field has to be bound by Init, which finds the column through the adapter and copies its label,
 * size, index and type; GetData relies on that binding and gives null without it. While Convert is
 * off, the cube field's type follows the column's. A value that does not fit is counted and read
 * as null.
 */
#include "cube_store/source/fcxDataField.h"

#include "cube_store/source/fcxCubeDataSource.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlText.h"

namespace {

// The type a bound column loads as. A binary blob that a reference field names loads as text: its
// values that are UTF-8 text keep their bytes, the others (no cube type holds bytes) are nulled
// and counted. A data source's own fields leave blobs out, as every column that is not loadable.
TfcxDataType LoadDataType(rtl::TFieldType AFieldType) {
  return AFieldType == rtl::ftBlob ? fcdt_String : fcxColumnDataType(AFieldType);
}

// A blob's bytes as the load report shows them: hex digits, the first 32 bytes at most.
std::string BytesText(std::string_view ABytes) {
  static const char CHex[] = "0123456789abcdef";
  std::string LResult = "\\x";
  for (size_t I = 0; I < ABytes.size() && I < 32; ++I) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed; 0xA7
    // gives "a", then "7".
    LResult += CHex[static_cast<unsigned char>(ABytes[I]) >> 4];
    LResult += CHex[static_cast<unsigned char>(ABytes[I]) & 15];
  }
  if (ABytes.size() > 32) LResult += "...";
  return LResult;
}

}  // namespace

// ---- TfcxDataField ----

TfcxDataField::TfcxDataField(TfcxGetDataSet AGetDataSet) : FGetDataSet(std::move(AGetDataSet)) {}

const TfcxString& TfcxDataField::CubeFieldDisplayLabel() const {
  return FCubeFieldDisplayLabel.empty() ? FCubeFieldName : FCubeFieldDisplayLabel;
}

// A label equal to the name is stored as empty, which the getter reads as the name, so it goes on
// following FCubeFieldName.
void TfcxDataField::SetCubeFieldDisplayLabel(const TfcxString& AValue) {
  if (AValue == FCubeFieldName)
    FCubeFieldDisplayLabel.clear();
  else
    FCubeFieldDisplayLabel = AValue;
}

// Ignored without an error while FConvert is off; Init and the constructors use
// StoreCubeFieldType, which does not depend on it.
void TfcxDataField::SetCubeFieldType(TfcxDataType AValue) {
  if (FConvert) FCubeFieldType = AValue;
}

void TfcxDataField::SetCubeFieldSize(int AValue) {
  if (FConvert) FCubeFieldSize = AValue;
}

// ---- TfcxReferenceDataField ----

TfcxReferenceDataField::TfcxReferenceDataField(TfcxGetDataSet AGetDataSet)
    : TfcxDataField(std::move(AGetDataSet)) {
  // Conversion starts switched off, so Init takes type and size from the column.
  StoreConvert(false);
}

// A changed name also replaces the cube field's name. Binding runs even for an unchanged name, so
// setting it again looks the column up anew.
void TfcxReferenceDataField::SetDataFieldName(const TfcxString& AValue) {
  if (AValue != FDataFieldName) {
    FDataFieldName = AValue;
    SetCubeFieldName(AValue);
  }
  const bool LBound = Init();
  // Init touches the label only where it still stood for the name; here an earlier label is
  // replaced in every case.
  SetCubeFieldDisplayLabel(LBound ? FDataFieldDisplayLabel : FDataFieldName);
}

void TfcxReferenceDataField::SetConvert(bool AValue) {
  TfcxDataField::SetConvert(AValue);
  // Binding again puts the column's type and size back in place of those set while conversion was
  // on; if it fails, they stay.
  if (!AValue) Init();
}

// FDataFieldName and the cube field's settings survive, so a later Init can bind to the same name.
void TfcxReferenceDataField::Unbind() {
  FAdapter = nullptr;
  FField = nullptr;
  FDataFieldDisplayLabel.clear();
  FDataFieldSize = 0;
  FDataFieldIndex = -1;
  FDataFieldType = fcdt_NotImplemented;
  FFieldType = rtl::ftUnknown;
  SetInitialised(false);
}

// Drops the pointers into an adapter that goes away; GetData then gives nulls until the next Init.
// A field bound to another adapter is left alone.
void TfcxReferenceDataField::DataSetRemoved(const TfcxDataSet* AAdapter) {
  if (FAdapter == AAdapter) Unbind();
}

// Unbinds first and fills the members only after the last check, so each failing return leaves the
// field wholly unbound and not initialised.
bool TfcxReferenceDataField::Init() {
  Unbind();
  TfcxDataSet* LAdapter = FDataFieldName.empty() ? nullptr : DataSet();
  if (LAdapter == nullptr) return false;
  TfcxDataFieldPropery LColumn;
  rtl::TField* LField = nullptr;
  if (auto* LDBAdapter = dynamic_cast<TfcxDBDataSet*>(LAdapter)) {
    LField = LDBAdapter->DataSet() == nullptr ? nullptr
                                              : LDBAdapter->DataSet()->FindField(FDataFieldName);
    // A blob column passes although its class category is an error, because LoadDataType loads it
    // as text.
    if (LField == nullptr ||
        (fcxFieldClassCategoryOf(*LField) == fcfcc_Error && LField->DataType() != rtl::ftBlob))
      return false;
    LColumn = LDBAdapter->DataFieldByName(FDataFieldName);
  } else {
    LColumn = LAdapter->DataFieldByName(FDataFieldName);
    if (LColumn.Index < 0 || LAdapter->DataFieldClassCategoryByName(FDataFieldName) == fcfcc_Error)
      return false;
  }
  const TfcxDataType LType = LoadDataType(LColumn.FieldType);
  if (LType == fcdt_NotImplemented) return false;
  // The cube field's label follows the column's while the user has changed neither the name nor
  // the label (an empty label reads as the name).
  if (CubeFieldName() == FDataFieldName && CubeFieldDisplayLabel() == CubeFieldName())
    SetCubeFieldDisplayLabel(LColumn.DisplayLabel);
  FAdapter = LAdapter;
  FField = LField;
  FDataFieldDisplayLabel = LColumn.DisplayLabel;
  FDataFieldSize = LColumn.Size;
  FDataFieldIndex = LColumn.Index;
  FDataFieldType = LType;
  FFieldType = LColumn.FieldType;
  if (!Convert()) {
    StoreCubeFieldType(LType);
    StoreCubeFieldSize(LColumn.Size);
  }
  SetInitialised(true);
  return true;
}

bool TfcxReferenceDataField::GetData(TfcxRawValue& ARaw) {
  ARaw.Assigned = false;
  if (FAdapter == nullptr) return false;
  // A value the dataset cannot deliver as the column's type reads as a null and is counted;
  // reading stays exception-free per row otherwise.
  try {
    if (FField != nullptr) {
      rtl::TFieldCell LCell;
      const bool LCellRead = FField->GetCell(LCell);
      // The read is followed by a look at the column's type, since the cell and the variant are
      // interpreted by it; a type changed since Init would otherwise be matched against the old
      // one.
      FollowFieldType();
      // A null cell ends here with false and is not counted as unfit.
      if (LCellRead && fcxCellToRaw(LCell, FFieldType, FDataFieldType, ARaw)) return ARaw.Assigned;
      FField->GetValue(FValue);
      FollowFieldType();
      // Without this test the bytes would be copied as text by the direct path of fcdt_String,
      // which does not look at the encoding.
      if (FFieldType == rtl::ftBlob && FValue.VarType() == rtl::varString &&
          !rtl::IsValidUtf8(FValue.RawString())) {
        CountUnfit(BytesText(FValue.RawString()));
        ARaw.Assigned = false;
        return false;
      }
    } else {
      FAdapter->GetFieldValue(FDataFieldIndex, FValue);
    }
    if (fcxVariantToRaw(FValue, FDataFieldType, ARaw)) return true;
    // Only a value that was present and did not convert counts as unfit; an empty or null variant
    // is a plain null.
    if (!FValue.IsEmptyOrNull()) CountUnfit(fcxVariantText(FValue));
  } catch (const rtl::EValueUnreadable& E) {
    CountUnfit(E.Value());
  } catch (const rtl::Exception& E) {
    CountUnfit(E.what());
  }
  // Reached after a failed conversion or an exception, when ARaw may be partly written.
  ARaw.Assigned = false;
  return false;
}

// Needs a bound FField. With Convert on, only the column's side changes and the cube field keeps
// its chosen type.
void TfcxReferenceDataField::FollowFieldType() {
  if (FField->DataType() == FFieldType) return;
  FFieldType = FField->DataType();
  FDataFieldType = LoadDataType(FFieldType);
  if (!Convert()) StoreCubeFieldType(FDataFieldType);
}

// Appends every fault instead of stopping at the first: with both names empty and the prefix "A",
// AErrorMessage gains "A DataFieldName is empty;" and "A CubeFieldName is empty;", each ending
// with CR LF.
bool TfcxReferenceDataField::Test(const TfcxString& APrefix, TfcxString& AErrorMessage) {
  bool LResult = true;
  auto LFault = [&](const TfcxString& AText) {
    if (!APrefix.empty()) AErrorMessage += APrefix + " ";
    AErrorMessage += AText + "\r\n";
    LResult = false;
  };
  if (FDataFieldName.empty()) LFault("DataFieldName is empty;");
  if (CubeFieldName().empty()) LFault("CubeFieldName is empty;");
  if (!FDataFieldName.empty()) {
    const TfcxDataSet* LAdapter = DataSet();
    if (LAdapter == nullptr || !LAdapter->FieldExists(FDataFieldName))
      LFault("Field " + FDataFieldName + " not exists in " + "DataSet " +
             (LAdapter == nullptr ? TfcxString() : LAdapter->Name()) + ";");
  }
  FTestResult = LResult;
  return LResult;
}

// ---- TfcxMainCustomDataField ----

TfcxMainCustomDataField::TfcxMainCustomDataField(TfcxGetDataSet AGetDataSet,
                                                 TfcxDataSource* ADataSource)
    : TfcxDataField(std::move(AGetDataSet)), FDataSource(ADataSource) {}

// There is no column to look up, so the field is ready at once.
bool TfcxMainCustomDataField::Init() {
  SetInitialised(true);
  return true;
}

bool TfcxMainCustomDataField::GetData(TfcxRawValue& ARaw) {
  ARaw.Assigned = false;
  // Cleared so that the previous row's value cannot pass for this one's. Unlike the reference
  // field's GetData, nothing is caught here: an exception from the data source or the conversion
  // reaches the caller.
  FValue.Clear();
  if (FDataSource == nullptr || !FDataSource->GetCustomValue(CubeFieldName(), FValue)) return false;
  if (fcxVariantToRaw(FValue, CubeFieldType(), ARaw)) return true;
  if (!FValue.IsEmptyOrNull()) CountUnfit(fcxVariantText(FValue));
  ARaw.Assigned = false;
  return false;
}

// ---- date and time fields ----

TfcxMainDateDataField::TfcxMainDateDataField(TfcxGetDataSet AGetDataSet)
    : TfcxDataField(std::move(AGetDataSet)) {
  StoreCubeFieldType(fcdt_Date);
  // With conversion off, SetCubeFieldType is ignored and the type stays fcdt_Date.
  StoreConvert(false);
}

bool TfcxMainDateDataField::Init() {
  SetInitialised(true);
  return true;
}

// Every row reads as a null, and nothing is counted as unfit.
bool TfcxMainDateDataField::GetData(TfcxRawValue& ARaw) {
  ARaw.Assigned = false;
  return false;
}

TfcxMainTimeDataField::TfcxMainTimeDataField(TfcxGetDataSet AGetDataSet)
    : TfcxDataField(std::move(AGetDataSet)) {
  StoreCubeFieldType(fcdt_Time);
  // Keeps the type at fcdt_Time in the same way.
  StoreConvert(false);
}

bool TfcxMainTimeDataField::Init() {
  SetInitialised(true);
  return true;
}

bool TfcxMainTimeDataField::GetData(TfcxRawValue& ARaw) {
  ARaw.Assigned = false;
  return false;
}
