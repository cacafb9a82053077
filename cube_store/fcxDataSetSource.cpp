/*
 * Presents a dataset to the cube as a data source with a list of source fields, each naming one
 * column. The expected order is Open, Test, InitFields, reading through GetData, then Close. Test
 * decides which fields are skipped and InitFields acts on it, through flags that run parallel to
 * the field list. Whenever the dataset is replaced or destroyed, the fields drop their column
 * pointers and need InitFields again.
 */
#include "cube_store/fcxDataSetSource.h"

#include <algorithm>

#include "cube_store/fcxDataSet.h"
#include "platform/data/rtlFieldType.h"

namespace {

// Both tests are needed: the dataset layer must be able to load the column, and the cube must have
// a data type for it.
bool Loadable(const rtl::TField& AField) {
  return rtl::IsLoadableFieldType(AField.DataType()) &&
         fcxColumnDataType(AField.DataType()) != fcdt_NotImplemented;
}

}  // namespace

// ---- TfcxDataSetSourceField ----

TfcxDataSetSourceField::TfcxDataSetSourceField(std::string AColumnName)
    : FColumnName(std::move(AColumnName)), FCubeFieldName(FColumnName) {}

bool TfcxDataSetSourceField::Init(rtl::TDataSet* ADataSet) {
  // Reset before the lookup, so a failed Init leaves the field unbound; Init(nullptr) is therefore
  // the way to unbind it.
  FField = nullptr;
  FColumnType = fcdt_NotImplemented;
  rtl::TField* LField = ADataSet != nullptr ? ADataSet->FindField(FColumnName) : nullptr;
  if (LField == nullptr || !Loadable(*LField)) return false;
  FField = LField;
  FColumnType = fcxColumnDataType(LField->DataType());
  return true;
}

std::string TfcxDataSetSourceField::TestColumn(const rtl::TDataSet* ADataSet,
                                               const std::string& ADataSetName) const {
  // Reports the first problem found, and an empty text means the column is usable. ADataSet must
  // not be null; Test checks that beforehand.
  if (FColumnName.empty()) return "DataFieldName is empty;\r\n";
  if (FCubeFieldName.empty()) return "CubeFieldName is empty;\r\n";
  const rtl::TField* LField = ADataSet->FindField(FColumnName);
  if (LField == nullptr || !Loadable(*LField))
    return "Field " + FColumnName + " not exists in DataSet " + ADataSetName + ";\r\n";
  return {};
}

TfcxString TfcxDataSetSourceField::CubeFieldDisplayLabel() const {
  if (!FDisplayLabel.empty()) return FDisplayLabel;
  // The column's own label is used only while the cube field keeps the column's name: a column
  // "Qty" renamed to "Amount" shows "Amount".
  if (FField != nullptr && FCubeFieldName == FColumnName) return FField->DisplayLabel();
  return FCubeFieldName;
}

TfcxDataType TfcxDataSetSourceField::CubeFieldType() const {
  // A conversion type overrides the column's, yet GetData still delivers FColumnType; the loader
  // converts the value afterwards.
  return FConvertTo != fcdt_NotImplemented ? FConvertTo : FColumnType;
}

const void* TfcxDataSetSourceField::ReferenceDataSet() const {
  return FField != nullptr ? &FField->DataSet() : nullptr;
}

bool TfcxDataSetSourceField::GetData(TfcxRawValue& ARaw) {
  // Needs a successful Init first, as FField is used directly.
  FField->GetValue(FValue);
  return fcxVariantToRaw(FValue, FColumnType, ARaw);
}

// ---- TfcxDataSetSource ----

TfcxDataSetSource::TfcxDataSetSource(rtl::TDataSet* ADataSet) { SetSourceDataSet(ADataSet); }

TfcxDataSetSource::~TfcxDataSetSource() { Destroying(); }

void TfcxDataSetSource::SetSourceDataSet(rtl::TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  if (FDataSet != nullptr) RemoveFreeNotification(FDataSet);
  FDataSet = ADataSet;
  if (FDataSet != nullptr) FreeNotification(FDataSet);
  // The fields still point at columns of the previous dataset, so they are unbound until
  // InitFields runs.
  for (auto& LField : FFields) LField->Init(nullptr);
}

void TfcxDataSetSource::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  IfcxCubeDataSource::Notification(AComponent, AOperation);
  if (AOperation == rtl::TOperation::opRemove && AComponent == FDataSet) {
    // The dataset is going away, so neither it nor its columns may be touched from here on.
    FDataSet = nullptr;
    for (auto& LField : FFields) LField->Init(nullptr);
  }
}

TfcxDataSetSourceField& TfcxDataSetSource::AddField(const std::string& AColumnName) {
  FFields.push_back(std::make_unique<TfcxDataSetSourceField>(AColumnName));
  return *FFields.back();
}

bool TfcxDataSetSource::Open() {
  const uint32_t LStart = fcxGetTickCount();
  // Set only if this call opens the dataset, so that Close leaves one that was already active
  // open.
  FOpenedDataSet = false;
  FOpenErrorMessage.clear();
  bool LResult = FDataSet != nullptr;
  if (!LResult) FOpenErrorMessage = "Main DataSet is not assigned;\r\n";
  if (LResult && !FDataSet->Active()) {
    try {
      FDataSet->Open();
      FOpenedDataSet = true;
    } catch (const std::exception& E) {
      FOpenErrorMessage = E.what();
      LResult = false;
    }
  }
  FDBOpenTime = FOpenTime = fcxGetTickCount() - LStart;
  return LResult;
}

void TfcxDataSetSource::Close() {
  const uint32_t LStart = fcxGetTickCount();
  if (FOpenedDataSet && FDataSet != nullptr) FDataSet->Close();
  FOpenedDataSet = false;
  FDBCloseTime = fcxGetTickCount() - LStart;
}

bool TfcxDataSetSource::Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) {
  AErrorMessage.clear();
  FSkipped.assign(FFields.size(), false);
  if (FDataSet == nullptr) {
    AErrorMessage = "Main DataSet is not assigned;\r\n";
    return false;
  }
  bool LResult = true;
  // A repeated name fails the test even when ASkipFieldsWithError is set. Three fields named alike
  // give two messages, one for the second and one for the third, because the inner loop stops at
  // its first match.
  for (size_t I = 0; I < FFields.size(); ++I)
    for (size_t J = 0; J < I; ++J)
      if (!FFields[I]->CubeFieldName().empty() &&
          fcxCompareText(FFields[I]->CubeFieldName(), FFields[J]->CubeFieldName()) == 0) {
        AErrorMessage += "Duplicate Field Name: " + FFields[I]->CubeFieldName() + ";\r\n";
        LResult = false;
        break;
      }
  // Not entered after a duplicate, and left at the first column error unless such fields are
  // skipped.
  for (size_t I = 0; I < FFields.size() && LResult; ++I) {
    const std::string LMessage = FFields[I]->TestColumn(FDataSet, FDataSet->Name());
    if (LMessage.empty()) continue;
    if (ASkipFieldsWithError) {
      FSkipped[I] = true;
    } else {
      AErrorMessage += LMessage;
      LResult = false;
    }
  }
  return LResult;
}

void TfcxDataSetSource::AddFields() {
  // Destroys the existing source fields, so references obtained from AddField become invalid.
  FFields.clear();
  if (FDataSet == nullptr) return;
  for (int I = 0; I < FDataSet->FieldCount(); ++I) {
    const rtl::TField& LField = *FDataSet->Fields(I);
    if (Loadable(LField)) AddField(LField.FieldName());
  }
}

void TfcxDataSetSource::InitFields(bool) {
  // Keeps the flags of the last Test and treats fields added since then as not skipped.
  FSkipped.resize(FFields.size(), false);
  for (size_t I = 0; I < FFields.size(); ++I)
    FFields[I]->Init(FSkipped[I] ? nullptr : FDataSet);
}

IfcxCubeDataSet* TfcxDataSetSource::DataSet() const {
  return FDataSet != nullptr ? FRows : nullptr;
}
