/*
 * Coordinates the ways one master dictionary is split: date parts, time parts and attributes. The
 * attributes manager exists from construction, while the date and time managers exist only while
 * their split is switched on, so calls to those two are guarded or go through accessors that
 * raise. Dictionary events such as an inserted value are passed on to the managers concerned.
 * Build does the full computation, and the public entry points choose what it covers and refuse to
 * run while the dictionary is loading. RecalculateSplits wraps Build so that groups survive it.
 */
#include "cube_store/dictionary/fcxSplitManager.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/dictionary/fcxAttributeUniqueValues.h"
#include "cube_store/dictionary/fcxAttributesManager.h"
#include "cube_store/dictionary/fcxPathsManager.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "platform/xml/rpXML.h"

namespace {

// Date-times and time stamps pass both this test and HasTimeParts, so such a field can have both
// splits at once; a plain date has date parts only.
bool HasDateParts(TfcxDataType AType) {
  return AType == fcdt_DateTime || AType == fcdt_Date || AType == fcdt_TimeStamp;
}

bool HasTimeParts(TfcxDataType AType) {
  return AType == fcdt_DateTime || AType == fcdt_Time || AType == fcdt_TimeStamp;
}

[[noreturn]] void RaiseCannotSplit(TfcxDataType AType, const char* AWhat) {
  fcxRaiseError(12, {std::string(fcxDataTypeNames[AType]), std::string(AWhat)});
}

// Selects the parts that have to be computed after a stream load, those whose fields are not
// saved.
const TfcxStandardPathsManager::TPartFilter CNotSavedParts =
    [](int, const TfcxCommonField& AField) { return !AField.Saved(); };

// An attribute whose field is not a TfcxCommonField counts as not saved, so a build limited to
// unsaved splits includes it.
bool AttributeSaved(const TfcxAttributeUniqueValues& AValues) {
  const auto* LField = dynamic_cast<const TfcxCommonField*>(&AValues.fcField());
  return LField != nullptr && LField->Saved();
}

}  // namespace

TfcxSplitManager::TfcxSplitManager(TfcxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues),
      FAttributesManager(std::make_unique<TfcxAttributesManager>(AUniqueValues)) {}

// Defined here, where the included headers make the manager types complete, as deleting them
// through std::unique_ptr requires.
TfcxSplitManager::~TfcxSplitManager() = default;

// ---- dispatch ----

void TfcxSplitManager::SetLoading(bool ALoading) { FAttributesManager->SetLoading(ALoading); }
void TfcxSplitManager::EntryAddedLoading(int APosition) {
  FAttributesManager->EntryAddedLoading(APosition);
}
void TfcxSplitManager::SortedFirstStep() { FAttributesManager->SortedFirstStep(); }
void TfcxSplitManager::IndexSet() { FAttributesManager->IndexSet(); }

// The part arrays may already be built, so the value is inserted (AAdd false) rather than noted
// for a later build. The empty filter covers each part in use.
void TfcxSplitManager::ValueInserted(int APosition) {
  if (FDatePathsManager) FDatePathsManager->ComputePathValues(APosition, false, {});
  if (FTimePathsManager) FTimePathsManager->ComputePathValues(APosition, false, {});
  FAttributesManager->ValueInserted(APosition);
}

void TfcxSplitManager::Recapacity() { FAttributesManager->Recapacity(); }

void TfcxSplitManager::ClearGroups() {
  if (FDatePathsManager) FDatePathsManager->ClearGroups();
  if (FTimePathsManager) FTimePathsManager->ClearGroups();
  FAttributesManager->ClearGroups();
}

// ---- managers ----

TfcxDatePathsManager& TfcxSplitManager::DatePathsManager() const {
  // Error 6 stands for a date split that is off, error 7 below for a time split. Callers that must
  // not raise use DatePathsCount or DatePathField, which answer 0 or nullptr instead.
  if (!FDatePathsManager) fcxRaiseError(6);
  return *FDatePathsManager;
}

TfcxTimePathsManager& TfcxSplitManager::TimePathsManager() const {
  if (!FTimePathsManager) fcxRaiseError(7);
  return *FTimePathsManager;
}

int TfcxSplitManager::DatePathsCount() const {
  return FDatePathsManager ? FDatePathsManager->Count() : 0;
}

int TfcxSplitManager::TimePathsCount() const {
  return FTimePathsManager ? FTimePathsManager->Count() : 0;
}

int TfcxSplitManager::AttributesCount() const { return FAttributesManager->AttributesCount(); }

int TfcxSplitManager::FindAttribute(const std::string& AName) const {
  return FAttributesManager->FindAttribute(AName);
}

int TfcxSplitManager::AttributeUVIndex(int AAttribute, int APosition) const {
  return FAttributesManager->AttributeUVIndex(AAttribute, APosition);
}

std::string TfcxSplitManager::AttributeCaption(int AAttribute, int APosition) const {
  const int LIndex = AttributeUVIndex(AAttribute, APosition);
  // A negative index means the position has no attribute value to show, and the caption is then
  // empty.
  return LIndex >= 0 ? FAttributesManager->Attribute(AAttribute).GetCaption(LIndex) : std::string();
}

void TfcxSplitManager::ForgetAttribute(const TfcxAttributeUniqueValues& AValues) {
  FAttributesManager->Forget(AValues);
}

bool TfcxSplitManager::FieldSaved() const {
  const auto* LField = dynamic_cast<const TfcxCommonField*>(&FUniqueValues.fcField());
  return LField != nullptr && LField->Saved();
}

// ---- XML ----

void TfcxSplitManager::SaveGroupsToXML(TrpXMLItem& AFieldItem, bool AOnlyForNotSavedFields) const {
  if (FDatePathsManager) FDatePathsManager->SaveGroupsToXML(AFieldItem, AOnlyForNotSavedFields);
  if (FTimePathsManager) FTimePathsManager->SaveGroupsToXML(AFieldItem, AOnlyForNotSavedFields);
  FAttributesManager->SaveGroupsToXML(AFieldItem, AOnlyForNotSavedFields);
}

// The names must match those the managers write when saving. Groups for a split that is off, and
// children with other names, are skipped without an error.
void TfcxSplitManager::LoadGroupsFromXML(const TrpXMLItem& AChild) {
  if (AChild.Name() == "DatePaths") {
    if (FDatePathsManager) FDatePathsManager->LoadGroupsFromXML(AChild);
  } else if (AChild.Name() == "TimePaths") {
    if (FTimePathsManager) FTimePathsManager->LoadGroupsFromXML(AChild);
  } else if (AChild.Name() == "Attributes") {
    FAttributesManager->LoadGroupsFromXML(AChild);
  }
}

// ---- IfcxFieldSplits ----

bool TfcxSplitManager::CanUseDateSplit() const { return HasDateParts(FUniqueValues.DataType()); }
bool TfcxSplitManager::CanUseTimeSplit() const { return HasTimeParts(FUniqueValues.DataType()); }

// Setting the current state again changes nothing, so existing parts are kept. The data type is
// checked only when the split is switched on.
void TfcxSplitManager::SetUseDateSplit(bool AValue) {
  if (AValue == UseDateSplit()) return;
  if (!AValue) {
    // This frees the manager but not the part fields, which the master's sub-field list owns. A
    // manager created later starts with empty slots, and such fields must be registered to be
    // known again.
    FDatePathsManager.reset();
    return;
  }
  if (!CanUseDateSplit()) RaiseCannotSplit(FUniqueValues.DataType(), "Date");
  FDatePathsManager = std::make_unique<TfcxDatePathsManager>(FUniqueValues);
}

void TfcxSplitManager::SetUseTimeSplit(bool AValue) {
  if (AValue == UseTimeSplit()) return;
  if (!AValue) {
    FTimePathsManager.reset();
    return;
  }
  if (!CanUseTimeSplit()) RaiseCannotSplit(FUniqueValues.DataType(), "Time");
  FTimePathsManager = std::make_unique<TfcxTimePathsManager>(FUniqueValues);
}

TfcxCommonField* TfcxSplitManager::DatePathField(TfcxDateType APart) const {
  return FDatePathsManager ? FDatePathsManager->PathField(APart) : nullptr;
}

TfcxCommonField* TfcxSplitManager::TimePathField(TfcxTimeType APart) const {
  return FTimePathsManager ? FTimePathsManager->PathField(APart) : nullptr;
}

int TfcxSplitManager::AddDatePath(TfcxDateType APart) { return DatePathsManager().AddPath(APart); }
int TfcxSplitManager::AddTimePath(TfcxTimeType APart) { return TimePathsManager().AddPath(APart); }

TfcxCommonField* TfcxSplitManager::AddStreamDatePath(TfcxDateType APart,
                                                     const TfcxFieldProperties& AProperties) {
  // The result is ignored on purpose of the next line: if the part exists, AddPath returns -1,
  // AProperties is not applied, and the existing field is returned.
  DatePathsManager().AddPath(APart, &AProperties);
  return DatePathField(APart);
}

TfcxCommonField* TfcxSplitManager::AddStreamTimePath(TfcxTimeType APart,
                                                     const TfcxFieldProperties& AProperties) {
  TimePathsManager().AddPath(APart, &AProperties);
  return TimePathField(APart);
}

void TfcxSplitManager::DeleteDatePath(TfcxDateType APart) { DatePathsManager().DeletePath(APart); }
void TfcxSplitManager::DeleteTimePath(TfcxTimeType APart) { TimePathsManager().DeletePath(APart); }

// Makes the parts in use equal to AParts. Raises error 6 when the date split is off, even for an
// empty set.
void TfcxSplitManager::SetDatePaths(TfcxDateTypes AParts) {
  TfcxDatePathsManager& LManager = DatePathsManager();
  // No test of the current state is needed, because AddPath skips a part in use and DeletePath an
  // empty slot. With odt_Year in use and AParts holding only odt_HalfYear, the year field is
  // deleted and the half-year field added; a part in both sets keeps its field.
  for (int P = odt_Year; P <= odt_HalfYear; ++P) {
    const auto LPart = static_cast<TfcxDateType>(P);
    if (AParts.Contains(LPart))
      LManager.AddPath(P);
    else
      LManager.DeletePath(P);
  }
}

void TfcxSplitManager::SetTimePaths(TfcxTimeTypes AParts) {
  TfcxTimePathsManager& LManager = TimePathsManager();
  for (int P = ott_Hour; P <= ott_Millisecond; ++P) {
    const auto LPart = static_cast<TfcxTimeType>(P);
    if (AParts.Contains(LPart))
      LManager.AddPath(P);
    else
      LManager.DeletePath(P);
  }
}

// Raises when the date split is off, so the split has to be switched on before its fields are
// registered.
void TfcxSplitManager::RegisterDatePathField(TfcxCommonField& AField) {
  DatePathsManager().RegisterPathField(AField.DateType(), AField);
}

void TfcxSplitManager::RegisterTimePathField(TfcxCommonField& AField) {
  const auto* LPart = dynamic_cast<const TfcxCommonTimePathField*>(&AField);
  // A field of another type is ignored, and this is tested first, so the error for a missing time
  // split is raised only for a real time part.
  if (LPart != nullptr) TimePathsManager().RegisterPathField(LPart->TimeType(), AField);
}

void TfcxSplitManager::DeleteAttribute(int AAttribute) {
  FAttributesManager->DeleteAttribute(AAttribute);
}

void TfcxSplitManager::AddSourceAttribute(IfcxCubeSourceField& ASourceField) {
  FAttributesManager->AddSourceAttribute(ASourceField);
}

void TfcxSplitManager::RegisterAttribute(TfcxCommonUVField& AField) {
  FAttributesManager->RegisterAttribute(AField);
}

std::unique_ptr<TfcxBaseUniqueValues> TfcxSplitManager::CreateAttributeUniqueValues(
    TfcxAttributeField& AField) {
  const auto* LLoader = dynamic_cast<const TfcxDSDataLoader*>(AField.DataLoader());
  // Custom captions are possible only when the attribute loads from a data source field; with
  // another loader, or none, the flag is false.
  const bool LCaptions = LLoader != nullptr && LLoader->SourceField().WithCustomCaption();
  auto LValues = std::make_unique<TfcxAttributeUniqueValues>(AField, FUniqueValues,
                                                             AField.AttributeType(), LCaptions);
  LValues->SetFromMasterSource(AField.FromMasterSource());
  LValues->SetLoadAllValues(AField.LoadAllValues());
  // This flag later decides which of the two passes in Build links the attribute.
  LValues->SetCalculateAfterAll(AField.CalculateAfterAll());
  return LValues;
}

bool TfcxSplitManager::ReadsCurrentRow() const { return FAttributesManager->ReadsCurrentRow(); }

bool TfcxSplitManager::HasSplits() const {
  return DatePathsCount() > 0 || TimePathsCount() > 0 || AttributesCount() > 0;
}

// Callers must have checked that the dictionary is not loading. With AOnlyNotSaved, splits whose
// fields are saved keep the values they have.
void TfcxSplitManager::Build(bool AOnlyNotSaved) {
  // A nullptr makes an empty std::function, which the paths managers read as "no filter", so each
  // part in use is built.
  const TfcxStandardPathsManager::TPartFilter LParts = AOnlyNotSaved ? CNotSavedParts : nullptr;
  const int LCount = FUniqueValues.Count();
  for (TfcxStandardPathsManager* LManager :
       {static_cast<TfcxStandardPathsManager*>(FDatePathsManager.get()),
        static_cast<TfcxStandardPathsManager*>(FTimePathsManager.get())}) {
    if (LManager == nullptr) continue;
    // Clearing comes first because the loop below adds to what the parts hold, and the arrays are
    // created last, once each master position has been noted. The same filter goes to all three
    // steps; otherwise a part could be cleared and not refilled.
    LManager->ClearPathValues(LParts);
    for (int P = 0; P < LCount; ++P) LManager->ComputePathValues(P, true, LParts);
    LManager->CreatePathUVsArray(LParts);
  }
  // Attributes computed after all come in a second pass, when the others are in place.
  const auto LPass = [&](bool AAfterAll) {
    FAttributesManager->BuildLinks([&](const TfcxAttributeUniqueValues& A) {
      // An attribute is linked in the one pass that matches its flag. A saved one is left out of
      // both passes when AOnlyNotSaved is set.
      return A.CalculateAfterAll() == AAfterAll && !(AOnlyNotSaved && AttributeSaved(A));
    });
  };
  LPass(false);
  FAttributesManager->BuildAttributeSplits(AOnlyNotSaved);
  // Sorting sits between the passes, so attributes computed after all meet the others already
  // sorted. The index is set only for a dictionary whose Sort returns true.
  for (int I = 0; I < AttributesCount(); ++I) {
    TfcxAttributeUniqueValues& LValues = FAttributesManager->Attribute(I);
    if (LValues.Sort(false)) LValues.SetIndex();
  }
  LPass(true);
}

void TfcxSplitManager::BuildSplits() {
  // The loading check comes before the early return, so a call at the wrong time raises even when
  // there is nothing to split.
  if (FUniqueValues.Loading()) fcxRaiseError(11);
  if (!HasSplits()) return;
  Build(false);
}

void TfcxSplitManager::BuildSplitsAfterStream() {
  if (FUniqueValues.Loading()) fcxRaiseError(11);
  // With no master values there is nothing to compute, so the parts are not even cleared.
  if (FUniqueValues.Count() == 0 || !HasSplits()) return;
  Build(true);
}

// Values appended while loading got no part values: every master value's parts are computed
// again through InsertPathValue, which keeps the values there were (and the parts' groups) and
// adds the new ones. The attributes link the appended values (see LinkAppendedValues).
void TfcxSplitManager::BuildSplitsAfterAppend() {
  if (FUniqueValues.Loading()) fcxRaiseError(11);
  const int LCount = FUniqueValues.Count();
  // There is no ClearPathValues before this loop and no CreatePathUVsArray after it, unlike in
  // Build: clearing would lose the values that the groups refer to.
  for (int P = 0; P < LCount; ++P) {
    if (FDatePathsManager) FDatePathsManager->ComputePathValues(P, false, {});
    if (FTimePathsManager) FTimePathsManager->ComputePathValues(P, false, {});
  }
  FAttributesManager->LinkAppendedValues();
}

// Computes only the parts named in the two sets, for instance ones just added by SetDatePaths.
// Other parts keep their values, and attributes are not touched.
void TfcxSplitManager::CalculateSplits(TfcxDateTypes ANewDateParts, TfcxTimeTypes ANewTimeParts) {
  if (FUniqueValues.Loading()) fcxRaiseError(11);
  const int LCount = FUniqueValues.Count();
  const auto LBuild = [&](TfcxStandardPathsManager* AManager,
                          const TfcxStandardPathsManager::TPartFilter& AFilter) {
    if (AManager == nullptr) return;
    AManager->ClearPathValues(AFilter);
    for (int P = 0; P < LCount; ++P) AManager->ComputePathValues(P, true, AFilter);
    AManager->CreatePathUVsArray(AFilter);
  };
  // The set holds part types while the filter receives ordinals, hence the cast. A part named in
  // the set but not in use has no slot filled and is passed over.
  LBuild(FDatePathsManager.get(), [&](int APart, const TfcxCommonField&) {
    return ANewDateParts.Contains(static_cast<TfcxDateType>(APart));
  });
  LBuild(FTimePathsManager.get(), [&](int APart, const TfcxCommonField&) {
    return ANewTimeParts.Contains(static_cast<TfcxTimeType>(APart));
  });
}

// The rebuild makes the part values and the attribute dictionaries anew, so group members held as
// positions would point at other values or at none: the groups are kept by their members' values
// (their XML form) and put back onto the rebuilt values.
void TfcxSplitManager::RecalculateSplits() {
  if (FUniqueValues.Loading()) fcxRaiseError(11);
  TrpXMLItem LGroups("Field");
  // False takes in the saved fields too, because the full Build below replaces their values as
  // well. This must run before Build, while group members can still be turned into values.
  SaveGroupsToXML(LGroups, false);
  Build(false);
  // This test works because the paths managers remove a container that ended up with no groups.
  if (LGroups.Count() == 0) return;
  // The old groups still hold positions from before the rebuild, so they are emptied before the
  // saved ones are loaded; grouping stays switched on where it was.
  ResetGroups();
  for (int I = 0; I < LGroups.Count(); ++I) LoadGroupsFromXML(LGroups.Items(I));
}

void TfcxSplitManager::ResetGroups() {
  if (FDatePathsManager) FDatePathsManager->ResetGroups();
  if (FTimePathsManager) FTimePathsManager->ResetGroups();
  FAttributesManager->ResetGroups();
}
