/*
 * Ties adapters to source fields: it checks the setup, opens and closes the adapters, creates and
 * binds the fields, and passes requests for custom values to the event handlers. Test records in
 * each reference field whether it passed, and InitFields later binds by that record. Open lists in
 * FOpened each adapter it handles together with its earlier state, and Close works through that
 * list. Notification removes a destroyed adapter from the main reference, from that list and from
 * the whole field tree.
 */
#include "cube_store/source/fcxDataSource.h"

#include <exception>

namespace {

// Walks every source field of AFields and of their attributes, depth first; stops when AVisit
// returns false, and then returns false.
template <class TVisit>
bool WalkFields(TfcxSourceFields& AFields, TVisit& AVisit) {
  for (int I = 0; I < AFields.Count(); ++I) {
    TfcxSourceField& LField = AFields.Items(I);
    if (!AVisit(LField)) return false;
    // A field comes before its attributes: A with attributes a1 and a2, followed by B, is visited
    // as A, a1, a2, B.
    if (!WalkFields(LField.SourceFieldProperties().SplitProperty().Attributes(), AVisit))
      return false;
  }
  return true;
}

// Appends AName to the sorted list ASeen, or, when it is there already, the duplicate line.
bool CheckUnique(std::vector<TfcxString>& ASeen, const TfcxString& AName, const char* APrefix,
                 TfcxString& AErrorMessage) {
  int LIndex = 0;
  // LIndex receives the place where AName belongs, so the insertion below keeps the list sorted
  // for the next search. A duplicate is not inserted: three equal names give two lines.
  if (fcxFindInSortedList(ASeen, AName, LIndex)) {
    AErrorMessage += APrefix + AName + ";\r\n";
    return false;
  }
  ASeen.insert(ASeen.begin() + LIndex, AName);
  return true;
}

}  // namespace

TfcxDataSource::TfcxDataSource()
    : FFields(std::make_unique<TfcxSourceFields>(this, nullptr)) {}

TfcxDataSource::~TfcxDataSource() { Destroying(); }

void TfcxDataSource::SetDataSet(TfcxDataSet* AValue) {
  if (AValue == FDataSet) return;
  // The former adapter's notification link is left in place. FOpened may still list that adapter,
  // and Notification has to drop the entry if it is destroyed before Close.
  FDataSet = AValue;
  if (AValue != nullptr) FreeNotification(AValue);
}

void TfcxDataSource::SetDefaultDateSplitPaths(TfcxDateTypes AValue) {
  FDefaultDateSplitPaths = AValue.Exclude(odt_None);
}

void TfcxDataSource::SetDefaultTimeSplitPaths(TfcxTimeTypes AValue) {
  FDefaultTimeSplitPaths = AValue.Exclude(ott_None);
}

bool TfcxDataSource::TestDataSet(TfcxString& AErrorMessage,
                                 std::vector<TfcxDataSetListItem>* AList) {
  if (FDataSet == nullptr || !FDataSet->AssignedDataSet()) {
    AErrorMessage += "Main DataSet is not assigned;\r\n";
    return false;
  }
  // Collected locally and handed over at the end, so AList stays untouched when a check fails.
  std::vector<TfcxDataSetListItem> LList{{"Fact table", FDataSet}};
  auto LCheck = [&](TfcxSourceField& AField) {
    const auto* LAttribute =
        dynamic_cast<const TfcxReferenceAttributeSFProperties*>(&AField.SourceFieldProperties());
    if (LAttribute == nullptr) return true;
    const TfcxString LName = "Reference DataSet for field " + AField.SourceFieldName();
    if (LAttribute->DataSet() == nullptr || !LAttribute->DataSet()->AssignedDataSet()) {
      AErrorMessage += LName + " is not assigned;\r\n";
      return false;
    }
    LList.push_back({LName, LAttribute->DataSet()});
    return true;
  };
  if (!WalkFields(*FFields, LCheck)) return false;
  if (AList != nullptr) *AList = std::move(LList);
  return true;
}

bool TfcxDataSource::Open() {
  // Runs outside the try block, so an error from closing the previous adapters reaches the caller
  // instead of becoming OpenErrorMessage. The times are reset and started after it, which keeps
  // that closing out of them.
  Close();
  FOpenErrorMessage.clear();
  FDBOpenTime = 0;
  FDBCloseTime = 0;
  const uint32_t LStart = fcxGetTickCount();
  bool LResult = false;
  try {
    std::vector<TfcxDataSetListItem> LList;
    TfcxString LMessage;
    if (TestDataSet(LMessage, &LList)) {
      const uint32_t LDBStart = fcxGetTickCount();
      // Listed before opening, so that Close also knows an adapter whose open failed half way.
      for (const TfcxDataSetListItem& LItem : LList) {
        // Read just before opening, entry by entry. If two attributes share a closed adapter, the
        // first entry records false and opens it, and the second records true; Close then closes
        // it once and calls EndLoad for the second entry.
        const bool LWasActive = LItem.DataSet->Active();
        FOpened.push_back({LItem.DataSet, LWasActive});
        if (!LWasActive) LItem.DataSet->Open();
      }
      FDBOpenTime = fcxGetTickCount() - LDBStart;
      LResult = true;
    } else {
      FOpenErrorMessage = LMessage;
    }
  } catch (const std::exception& E) {
    // Adapters opened before the error stay open and listed until Close is called.
    FOpenErrorMessage = E.what();
  }
  FOpenTime = fcxGetTickCount() - LStart;
  return LResult;
}

void TfcxDataSource::Close() {
  const uint32_t LStart = fcxGetTickCount();
  std::exception_ptr LError;
  // The list is emptied before any adapter is closed, so a second Close, even after an error, does
  // not handle the same adapters again.
  const std::vector<TOpenedDataSet> LOpened = std::move(FOpened);
  FOpened.clear();
  for (const TOpenedDataSet& LItem : LOpened) {
    try {
      if (LItem.WasActive)
        LItem.DataSet->EndLoad();
      else
        LItem.DataSet->Close();
    } catch (...) {
      if (!LError) LError = std::current_exception();
    }
  }
  // Added rather than assigned: Open sets the sum to zero, and each later Close adds its own time.
  FDBCloseTime += fcxGetTickCount() - LStart;
  if (LError) std::rethrow_exception(LError);
}

bool TfcxDataSource::Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) {
  AErrorMessage.clear();
  if (!TestDataSet(AErrorMessage, nullptr)) return false;
  bool LResult = true;
  std::vector<TfcxString> LNames;
  std::vector<TfcxString> LLabels;
  for (int I = 0; I < FFields->Count(); ++I) {
    const TfcxDataField& LField = FFields->Items(I).GetDataField();
    if (LField.CubeFieldName().empty()) continue;
    // The loop goes on after a duplicate, so one run reports all of them. Fields without a cube
    // field name are passed over.
    if (!CheckUnique(LNames, LField.CubeFieldName(), "Duplicate Field Name: ", AErrorMessage))
      LResult = false;
  }
  for (int I = 0; I < FFields->Count(); ++I) {
    const TfcxDataField& LField = FFields->Items(I).GetDataField();
    if (LField.CubeFieldName().empty()) continue;
    // A field without its own label is checked under its cube field name. A field named Sum
    // therefore clashes with another field labelled Sum, although their names differ.
    if (!CheckUnique(LLabels, LField.CubeFieldDisplayLabel(), "Duplicate Field Label: ",
                     AErrorMessage))
      LResult = false;
  }
  // The fields' own tests run only when no duplicate was found, and they stop at the first field
  // that fails.
  for (int I = 0; LResult && I < FFields->Count(); ++I)
    LResult = FFields->Items(I).SourceFieldProperties().Test(AErrorMessage, ASkipFieldsWithError);
  // Fields that passed are reset too, so InitFields(false) binds no top-level reference field
  // after a failed test.
  if (!LResult) {
    for (int I = 0; I < FFields->Count(); ++I) {
      auto* LField = dynamic_cast<TfcxReferenceDataField*>(&FFields->Items(I).GetDataField());
      if (LField == nullptr) continue;
      LField->Unbind();
      LField->SetTestResult(false);
    }
  }
  return LResult;
}

void TfcxDataSource::AddFields() {
  DeleteFields();
  if (FDataSet == nullptr || !FDataSet->AssignedDataSet()) return;
  for (int I = 0; I < FDataSet->FieldCount(); ++I) {
    const TfcxDataFieldPropery LColumn = FDataSet->DataFieldAt(I);
    if (FUseOnlyVisibleFields && !LColumn.Visible) continue;
    if (FDataSet->DataFieldClassCategoryAt(I) == fcfcc_Error) continue;
    TfcxSourceField& LField = FFields->Add();
    // Has to come before the cast below, which relies on the properties being those of a reference
    // field.
    LField.SetSourceFieldType(fcxsft_Reference);
    TfcxMainReferenceDataField& LDataField =
        static_cast<TfcxReferenceSourceFieldProperties&>(LField.SourceFieldProperties())
            .DataField();
    // Setting the name also runs Init, so Initialised below tells whether the column was bound.
    LDataField.SetDataFieldName(LColumn.FieldName);
    // A column of the adapter passes the column test by itself; so marked, the field is bound
    // again to each follow-up dataset of a multi-load.
    LDataField.SetTestResult(LDataField.Initialised());
  }
}

void TfcxDataSource::InitFields(bool ALoaded) {
  if (FDataSet == nullptr || !FDataSet->AssignedDataSet()) return;
  for (int I = 0; I < FFields->Count(); ++I) {
    TfcxSourceField& LField = FFields->Items(I);
    const auto* LReference = dynamic_cast<const TfcxReferenceDataField*>(&LField.GetDataField());
    // A reference field that is skipped here keeps the binding it had; it is not unbound.
    if (LReference == nullptr || ALoaded || LReference->TestResult())
      LField.SourceFieldProperties().InitField();
  }
}

void TfcxDataSource::Loaded() {
  IfcxCubeDataSource::Loaded();
  InitFields(false);
}

bool TfcxDataSource::GetCustomValue(const TfcxString& ACubeFieldName, rtl::Variant& AValue) {
  // Without a handler AValue is left as the caller passed it.
  return OnGetCustomValue && OnGetCustomValue(this, ACubeFieldName, AValue);
}

bool TfcxDataSource::GetCustomAttributeValue(const TfcxString& AMasterFieldName,
                                             const TfcxString& ASplitPathName,
                                             const rtl::Variant& AMasterValue,
                                             rtl::Variant& ASplitPathValue) {
  return OnGetCustomAttributeValue &&
         OnGetCustomAttributeValue(this, AMasterFieldName, ASplitPathName, AMasterValue,
                                   ASplitPathValue);
}

void TfcxDataSource::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  IfcxCubeDataSource::Notification(AComponent, AOperation);
  if (AOperation != rtl::TOperation::opRemove) return;
  // The cast works because the adapters send the notice from their own destructors, while the
  // object is still a TfcxDataSet. Notices from other kinds of component end here.
  auto* LGone = dynamic_cast<TfcxDataSet*>(AComponent);
  if (LGone == nullptr) return;
  if (FDataSet == LGone) FDataSet = nullptr;
  // Without this, the next Close would call an adapter that no longer exists.
  std::erase_if(FOpened, [LGone](const TOpenedDataSet& A) { return A.DataSet == LGone; });
  auto LForget = [LGone](TfcxSourceField& AField) {
    TfcxSourceFieldProperties& LProperties = AField.SourceFieldProperties();
    if (auto* LReference = dynamic_cast<TfcxReferenceDataField*>(&LProperties.DataField()))
      LReference->DataSetRemoved(LGone);
    if (auto* LAttribute = dynamic_cast<TfcxReferenceAttributeSFProperties*>(&LProperties)) {
      // The key column is a separate data field that the check above does not cover, so it is
      // unbound on its own.
      LAttribute->IdField().DataSetRemoved(LGone);
      if (LAttribute->DataSet() == LGone) LAttribute->SetDataSet(nullptr);
    }
    // The walk must not stop at the first match, since several fields and attributes can refer to
    // the same adapter.
    return true;
  };
  WalkFields(*FFields, LForget);
}
