/*
 * Maps platform column types to cube data types and presents one dataset, or a chain of them, as a
 * single run of rows. Rows are read with First, then Eof before each row and Next after it. Eof is
 * more than a query: at the end of a dataset it may switch to a follow-up. FDataSet then points to
 * the follow-up and FFirstDataSet keeps the dataset that was set; with no chain in progress
 * FFirstDataSet is null. Column indexes and descriptions refer to the current dataset, so a switch
 * can change them.
 */
#include "cube_store/source/fcxDataSet.h"

#include "cube_store/base/fcxError.h"
#include "platform/data/rtlFieldType.h"

TfcxDataType fcxColumnDataType(rtl::TFieldType AFieldType) {
  switch (AFieldType) {
    case rtl::ftString:
    case rtl::ftMemo:
    case rtl::ftFmtMemo:
    case rtl::ftFixedChar:
      return fcdt_String;
    case rtl::ftWideString:
      return fcdt_WideString;
    case rtl::ftSmallint:
      return fcdt_SmallInteger;
    case rtl::ftInteger:
    case rtl::ftAutoInc:
      return fcdt_Integer;
    case rtl::ftWord:
      return fcdt_Word;
    case rtl::ftBoolean:
      return fcdt_Boolean;
    case rtl::ftFloat:
      return fcdt_Double;
    case rtl::ftCurrency:
      return fcdt_Currency;
    case rtl::ftBCD:
    case rtl::ftFMTBcd:
      return fcdt_BCD;
    case rtl::ftDate:
      return fcdt_Date;
    case rtl::ftTime:
      return fcdt_Time;
    case rtl::ftDateTime:
      return fcdt_DateTime;
    case rtl::ftLargeint:
      return fcdt_LargeInteger;
    case rtl::ftTimeStamp:
      return fcdt_TimeStamp;
    case rtl::ftShortint:
      return fcdt_ShortInteger;
    case rtl::ftByte:
      return fcdt_Byte;
    case rtl::ftSingle:
      return fcdt_Single;
    // Types that end up here make fcxFieldClassCategoryOf answer fcfcc_Error, so AddFields makes
    // no field for such a column.
    default:
      return fcdt_NotImplemented;
  }
}

TfcxFieldClassCategory fcxFieldClassCategoryOf(const rtl::TField& AField) {
  // The memo kinds map to fcdt_String but are blobs: the loadable test rules them out.
  if (!rtl::IsLoadableFieldType(AField.DataType()) ||
      fcxColumnDataType(AField.DataType()) == fcdt_NotImplemented)
    return fcfcc_Error;
  return fcfcc_GetData;
}

namespace {

TfcxDataFieldPropery PropertyOf(const rtl::TField& AField) {
  TfcxDataFieldPropery LResult;
  LResult.FieldName = AField.FieldName();
  LResult.DisplayLabel = AField.DisplayLabel();
  LResult.Index = AField.Index();
  LResult.Size = AField.Size();
  LResult.Visible = AField.Visible();
  LResult.FieldType = AField.DataType();
  return LResult;
}

}  // namespace

// The notice goes out here, before the base destructor runs, because the overrides and members of
// this class no longer exist by then.
TfcxDBDataSet::~TfcxDBDataSet() { Destroying(); }

void TfcxDBDataSet::SetDataSet(rtl::TDataSet* AValue) {
  // Must precede the comparison: during a multi-load FDataSet is the follow-up, and AValue has to
  // be compared with the dataset that was set.
  EndLoad();
  if (AValue == FDataSet) return;
  if (FDataSet != nullptr) RemoveFreeNotification(FDataSet);
  FDataSet = AValue;
  if (FDataSet != nullptr) FreeNotification(FDataSet);
}

rtl::TDataSet& TfcxDBDataSet::RequireDataSet() const {
  if (FDataSet == nullptr) fcxRaiseError(0, {"DataSet is not assigned"});
  return *FDataSet;
}

std::vector<TfcxString> TfcxDBDataSet::GetFieldNames() const {
  if (FDataSet == nullptr) return {};
  return FDataSet->GetFieldNames();
}

bool TfcxDBDataSet::FieldExists(std::string_view AName) const {
  return FDataSet != nullptr && FDataSet->FindField(AName) != nullptr;
}

void TfcxDBDataSet::Open() {
  EndLoad();
  RequireDataSet().Open();
}

void TfcxDBDataSet::Close() {
  EndLoad();
  if (FDataSet != nullptr) FDataSet->Close();
}

void TfcxDBDataSet::First() {
  EndLoad();
  RequireDataSet().First();
}

void TfcxDBDataSet::Next() {
  // Unlike First, this does not end a multi-load, since the row after the current one may belong
  // to a follow-up.
  if (FDataSet != nullptr) FDataSet->Next();
}

bool TfcxDBDataSet::Eof() {
  if (FDataSet == nullptr) return true;
  // An empty follow-up dataset is passed over, so that no row of nulls is read from it.
  while (FDataSet->Eof()) {
    if (!FUseMultiLoad || !OnGetNextDataset) return true;
    rtl::TDataSet* LNext = nullptr;
    // The loop ends on a dataset with rows, or when the event returns false or leaves LNext null,
    // so a handler has to stop giving empty datasets at some point.
    if (!OnGetNextDataset(this, LNext) || LNext == nullptr) return true;
    MoveTo(LNext);
  }
  return false;
}

void TfcxDBDataSet::MoveTo(rtl::TDataSet* ANext) {
  // Chaining A, B, C: at the end of B this makes A current again and closes B if it was closed
  // before. C then becomes current with A still in FFirstDataSet. If the event gives A itself, the
  // comparison below finds it current and A is just read again from its first row.
  EndLoad();
  if (ANext != FDataSet) {
    const bool LWasActive = ANext->Active();
    // A failure leaves the first dataset current and passes the dataset's error.
    ANext->Open();
    FreeNotification(ANext);
    FFirstDataSet = FDataSet;
    FFollowUpWasActive = LWasActive;
    FDataSet = ANext;
  }
  FDataSet->First();
  SetNeedInitDataSource(true);
}

void TfcxDBDataSet::EndLoad() {
  if (FFirstDataSet == nullptr) return;
  rtl::TDataSet* LFollowUp = FDataSet;
  // Both pointers are put back before the follow-up is closed, so an error from Close still leaves
  // the first dataset current.
  FDataSet = FFirstDataSet;
  FFirstDataSet = nullptr;
  if (LFollowUp == nullptr) return;
  RemoveFreeNotification(LFollowUp);
  if (!FFollowUpWasActive) LFollowUp->Close();
}

TfcxDataFieldPropery TfcxDBDataSet::DataFieldAt(int AIndex) const {
  return PropertyOf(*RequireDataSet().Fields(AIndex));
}

TfcxDataFieldPropery TfcxDBDataSet::DataFieldByName(std::string_view AName) const {
  const rtl::TField* LField = FDataSet == nullptr ? nullptr : FDataSet->FindField(AName);
  return LField == nullptr ? TfcxDataFieldPropery() : PropertyOf(*LField);
}

TfcxFieldClassCategory TfcxDBDataSet::DataFieldClassCategoryAt(int AIndex) const {
  return fcxFieldClassCategoryOf(*RequireDataSet().Fields(AIndex));
}

TfcxFieldClassCategory TfcxDBDataSet::DataFieldClassCategoryByName(std::string_view AName) const {
  const rtl::TField* LField = FDataSet == nullptr ? nullptr : FDataSet->FindField(AName);
  return LField == nullptr ? fcfcc_Error : fcxFieldClassCategoryOf(*LField);
}

void TfcxDBDataSet::GetFieldValue(int AIndex, rtl::Variant& AValue) const {
  RequireDataSet().Fields(AIndex)->GetValue(AValue);
}

void TfcxDBDataSet::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  TfcxDataSet::Notification(AComponent, AOperation);
  if (AOperation != rtl::TOperation::opRemove) return;
  if (AComponent == FFirstDataSet) {
    // The set dataset is gone while a follow-up is read: the follow-up gets its state back and
    // the adapter is left without a dataset.
    EndLoad();
    FDataSet = nullptr;
  } else if (AComponent == FDataSet) {
    // A follow-up that is gone leaves the first dataset current.
    FDataSet = FFirstDataSet;
    FFirstDataSet = nullptr;
  }
}
