/*
 * Holds the attributes of one master dictionary and keeps a link from each master value to each
 * attribute's entry. Attributes read from the master's own source are linked row by row through
 * EntryAddedLoading; BuildLinks finishes those and computes the rest once the master's values are
 * known, reading each lookup dataset in a single pass. After an append, LinkAppendedValues fills
 * only the links still empty. FFields and FListUValues run in parallel, and the shared position is
 * the attribute index; a dictionary that goes away on its own leaves a null in its slot, which the
 * loops skip.
 */
#include "cube_store/dictionary/fcxAttributesManager.h"

#include <algorithm>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxList.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/dictionary/fcxAttributeUniqueValues.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "cube_store/source/fcxSourceField.h"
#include "platform/xml/rpXML.h"

namespace {

// Raises error 8 for a master without a sub-field list, so callers use Fields() without testing
// it.
TfcxCommonUVField& MasterField(TfcxBaseUniqueValues& AValues) {
  auto* LField = dynamic_cast<TfcxCommonUVField*>(&AValues.fcField());
  if (LField == nullptr || LField->Fields() == nullptr) fcxRaiseError(8);
  return *LField;
}

// Each attribute's values that came while loading are put in order and numbered.
void FinishLoading(TfcxAttributeUniqueValues& AValues) {
  // Makes a repeated call harmless; BuildLinks reaches its master-source attributes twice.
  if (!AValues.Loading()) return;
  // Sorting has to precede SetIndex, since the numbers follow the sorted order. Links hold entries
  // rather than indexes, so those set while loading need no change.
  AValues.Sort(true);
  AValues.SetIndex();
  AValues.SetLoading(false);
  AValues.ResetManagersAfterLoad();
}

}  // namespace

TfcxAttributesManager::TfcxAttributesManager(TfcxBaseUniqueValues& ABaseUniqueValues)
    : FBaseUniqueValues(ABaseUniqueValues) {}

// The attribute fields and their dictionaries belong to the master's sub-field list, which goes
// first; nothing is left to free here.
TfcxAttributesManager::~TfcxAttributesManager() = default;

// Raises for a forgotten attribute as well as for a bad index, whereas AttributeUVIndex answers -1
// in both cases.
TfcxAttributeUniqueValues& TfcxAttributesManager::Attribute(int AIndex) const {
  if (AIndex < 0 || AIndex >= AttributesCount() || FListUValues[AIndex] == nullptr)
    fcxListError("List index out of bounds (%d)", AIndex);
  return *FListUValues[AIndex];
}

int TfcxAttributesManager::FindAttribute(const std::string& AName) const {
  for (int I = 0; I < AttributesCount(); ++I)
    if (FListUValues[I] != nullptr && fcxCompareText(FListUValues[I]->AttributeName(), AName) == 0)
      return I;
  return -1;
}

TfcxAttributeUniqueValues* TfcxAttributesManager::AttributeByName(const std::string& AName) const {
  const int LIndex = FindAttribute(AName);
  return LIndex >= 0 ? FListUValues[LIndex] : nullptr;
}

int TfcxAttributesManager::AttributeUVIndex(int AAttribute, int APosition) const {
  if (AAttribute < 0 || AAttribute >= AttributesCount() || FListUValues[AAttribute] == nullptr)
    return -1;
  return FListUValues[AAttribute]->LinkIndex(APosition);
}

int TfcxAttributesManager::FindOfType(TfcxAttributeType AType) const {
  for (int I = 0; I < AttributesCount(); ++I)
    if (FListUValues[I] != nullptr && FListUValues[I]->AttributeType() == AType) return I;
  return -1;
}

// A field's attribute index must equal its place in FFields, so this runs after each change of the
// list: when attribute 1 of 0, 1, 2 is deleted, the former 2 becomes 1.
void TfcxAttributesManager::Renumber() {
  for (int I = 0; I < AttributesCount(); ++I)
    if (FFields[I] != nullptr) FFields[I]->SetAttributeIndex(I);
}

void TfcxAttributesManager::AddSourceAttribute(IfcxCubeSourceField& ASourceField) {
  // A second attribute of the same name is ignored, which keeps FindAttribute unambiguous.
  if (FindAttribute(ASourceField.CubeFieldName()) >= 0) return;
  TfcxAttributeFields& LList = *MasterField(FBaseUniqueValues).Fields();
  const int LIndex =
      LList.AddAttributeField(ASourceField, AttributesCount(), ASourceField.SourceFieldType());
  auto* LField = dynamic_cast<TfcxAttributeField*>(LList.GetItem(LIndex));
  auto* LValues = LField != nullptr
                      ? dynamic_cast<TfcxAttributeUniqueValues*>(LField->UniqueValues())
                      : nullptr;
  // The list has already created the field; without an attribute dictionary it is taken out again,
  // so that the list and the manager agree.
  if (LValues == nullptr) {
    LList.DeleteField(LIndex);
    return;
  }
  FFields.push_back(LField);
  FListUValues.push_back(LValues);
  Renumber();
}

void TfcxAttributesManager::RegisterAttribute(TfcxCommonUVField& AField) {
  auto* LField = dynamic_cast<TfcxAttributeField*>(&AField);
  auto* LValues = dynamic_cast<TfcxAttributeUniqueValues*>(AField.UniqueValues());
  if (LField == nullptr || LValues == nullptr) return;
  // A field registered before keeps its attribute index and only has its dictionary pointer
  // replaced. This also refills a slot that Forget has set to null.
  for (size_t I = 0; I < FFields.size(); ++I)
    if (FFields[I] == LField) {
      FListUValues[I] = LValues;
      return;
    }
  FFields.push_back(LField);
  FListUValues.push_back(LValues);
  Renumber();
}

void TfcxAttributesManager::DeleteAttribute(int AIndex) {
  if (AIndex < 0 || AIndex >= AttributesCount())
    fcxListError("List index out of bounds (%d)", AIndex);
  TfcxAttributeField* LField = FFields[AIndex];
  // Both lists drop the attribute before its field and dictionary are destroyed, so nothing that
  // runs during the destruction finds it here.
  FFields.erase(FFields.begin() + AIndex);
  FListUValues.erase(FListUValues.begin() + AIndex);
  Renumber();
  if (LField == nullptr) return;
  // The dictionary is taken from its field so that the field goes before its values.
  std::unique_ptr<TfcxBaseUniqueValues> LValues = LField->TakeUniqueValues();
  MasterField(FBaseUniqueValues).Fields()->DeleteField(*LField);
}

// The slot is set to null, not erased: erasing it would shift the later dictionaries against
// FFields and change their attribute indexes.
void TfcxAttributesManager::Forget(const TfcxAttributeUniqueValues& AValues) {
  for (auto& LValues : FListUValues)
    if (LValues == &AValues) LValues = nullptr;
}

// Does nothing when the attribute is already as wanted. For an addition AType must be fcxsft_Date
// or fcxsft_Time, because whatever is not a date gets the name, label and data type of a time.
void TfcxAttributesManager::SetExistsOfType(TfcxAttributeType AType, bool AValue) {
  const int LExisting = FindOfType(AType);
  if (AValue == (LExisting >= 0)) return;
  TfcxCommonUVField& LMaster = MasterField(FBaseUniqueValues);
  TfcxCube* LCube = LMaster.Cube();
  // ASplit is read when the bracket closes: the new sub-field's index is known only then.
  const auto LBracket = [&](TfcxChangeInCube AChange, const int& ASplit,
                            const std::function<void()>& ADo) {
    // The guard closes the change even when ADo raises, so StartChange and StopChange stay paired.
    // If an addition fails, the index reported is still -1.
    if (LCube != nullptr) LCube->StartChange();
    TfcxStopChangeGuard LGuard([&] {
      if (LCube != nullptr) LCube->StopChange({AChange}, LMaster.Index(), ASplit, &LMaster);
    });
    ADo();
  };
  if (!AValue) {
    // The index is read first because the field is gone by the second notice. The first bracket
    // does no work: it announces the deletion while the sub-field still exists.
    const int LSplit = FFields[LExisting] != nullptr ? FFields[LExisting]->Index() : -1;
    LBracket(chc_DeletingOneSplit, LSplit, [] {});
    LBracket(chc_DeletedOneSplit, LSplit, [&] { DeleteAttribute(LExisting); });
    return;
  }
  const bool LDate = AType == fcxsft_Date;
  TfcxFieldProperties LProperties;
  // A master field named OrderDate gets the sub-field #Date_OrderDate or #Time_OrderDate.
  LProperties.CubeFieldName = (LDate ? "#Date_" : "#Time_") + LMaster.CubeFieldName();
  LProperties.CubeFieldDisplayLabel =
      fcxGetResources().Get(LDate ? "sDateAttributeLabelPrefix" : "sTimeAttributeLabelPrefix") +
      LMaster.CubeFieldDisplayLabel();
  LProperties.DataType = LDate ? fcdt_Date : fcdt_Time;
  LProperties.CaseSensitive = LMaster.CaseSensitive();
  LProperties.NullStr = LMaster.NullStr();
  LProperties.Saved = false;
  LProperties.CalculateAfterAll = false;
  int LSplit = -1;
  LBracket(chc_AddedOneSplit, LSplit, [&] { LSplit = AddComputedAttribute(LProperties, AType); });
}

// Creates the sub-field and links every master value at once, since date and time need no source
// row. The result is the position in the sub-field list, not the attribute index.
int TfcxAttributesManager::AddComputedAttribute(const TfcxFieldProperties& AProperties,
                                                TfcxAttributeType AType) {
  TfcxAttributeFields& LList = *MasterField(FBaseUniqueValues).Fields();
  const int LSplit = LList.AddAttributeStreamField(AProperties, AType);
  RegisterAttribute(*static_cast<TfcxCommonUVField*>(LList.GetItem(LSplit)));
  TfcxAttributeUniqueValues* LValues = FListUValues.back();
  try {
    // New values are collected in loading state and are sorted and numbered together by
    // FinishLoading.
    LValues->SetLoading(true);
    for (int P = 0; P < FBaseUniqueValues.Count(); ++P) LValues->SetLink(P, LValues->ComputeValue(P));
    FinishLoading(*LValues);
  } catch (...) {
    // An event that fails leaves no half-made attribute behind.
    DeleteAttribute(AttributesCount() - 1);
    throw;
  }
  return LSplit;
}

// True when some attribute takes its value from the row the master is loaded from, so that row
// must still be current when a master entry is added.
bool TfcxAttributesManager::ReadsCurrentRow() const {
  for (const TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr && LValues->FromMasterSource()) return true;
  return false;
}

// Other attributes are left out, as BuildLinks puts them into loading state itself.
void TfcxAttributesManager::SetLoading(bool AValue) {
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr && LValues->FromMasterSource()) LValues->SetLoading(AValue);
}

// Must run before the source moves on: a reference attribute reads the current row, and a later
// call would link the master value to another row's data.
void TfcxAttributesManager::EntryAddedLoading(int APosition) {
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr && LValues->FromMasterSource())
      LValues->SetLink(APosition, LValues->ComputeValue(APosition));
}

// Sorts without numbering; IndexSet does that as a separate step, and the loading state stays on
// until FinishLoading.
void TfcxAttributesManager::SortedFirstStep() {
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr && LValues->FromMasterSource() && LValues->Loading())
      LValues->Sort(true);
}

void TfcxAttributesManager::IndexSet() {
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr && LValues->FromMasterSource()) LValues->SetIndex();
}

// Custom, date and time attributes follow from the master value alone. A reference needs a source
// row, so it is linked here only for a null master value of a master-source attribute, where
// ComputeValue returns the null entry without reading a row. Other references stay empty until
// LinkAppendedValues.
void TfcxAttributesManager::ValueInserted(int APosition) {
  for (TfcxAttributeUniqueValues* LValues : FListUValues) {
    if (LValues == nullptr) continue;
    const TfcxAttributeType LType = LValues->AttributeType();
    if (LType == fcxsft_Custom || LType == fcxsft_Date || LType == fcxsft_Time ||
        (LValues->FromMasterSource() && FBaseUniqueValues.IsNull(APosition)))
      LValues->SetLink(APosition, LValues->ComputeValue(APosition));
  }
}

void TfcxAttributesManager::Recapacity() {
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr) LValues->Recapacity();
}

void TfcxAttributesManager::ClearGroups() {
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr) LValues->ClearGroups();
}

void TfcxAttributesManager::ResetGroups() {
  for (TfcxAttributeUniqueValues* LValues : FListUValues) {
    if (LValues == nullptr) continue;
    // Switching grouping off and on makes the dictionary start it afresh and leaves the setting as
    // it was. Ungrouped attributes only have their split manager reset.
    if (LValues->WithGroup()) {
      LValues->SetWithGroup(false);
      LValues->SetWithGroup(true);
    }
    LValues->SplitManager().ResetGroups();
  }
}

// Each lookup dataset is read once for all the attributes it serves: a row's key finds the
// master value, and each attribute's value of the row is linked to it.
void TfcxAttributesManager::LoadReferenceDataSets(
    const std::vector<TfcxAttributeUniqueValues*>& AAttributes) {
  // Collects each dataset once: three attributes of which two share a dataset make two passes, not
  // three. Attributes without lookup rows are passed over and get null links from the caller.
  std::vector<IfcxCubeDataSet*> LDataSets;
  for (TfcxAttributeUniqueValues* LValues : AAttributes) {
    auto* LLookup = dynamic_cast<IfcxCubeReferenceAttribute*>(LValues->DataField());
    IfcxCubeDataSet* LRows = LLookup != nullptr ? LLookup->LookupRows() : nullptr;
    if (LRows != nullptr && std::find(LDataSets.begin(), LDataSets.end(), LRows) == LDataSets.end())
      LDataSets.push_back(LRows);
  }
  TfcxCube* LCube = MasterField(FBaseUniqueValues).Cube();
  const TfcxDataType LKeyType = FBaseUniqueValues.DataType();
  for (IfcxCubeDataSet* LRows : LDataSets) {
    std::vector<TfcxAttributeUniqueValues*> LAttributes;
    IfcxCubeReferenceAttribute* LKeyField = nullptr;
    for (TfcxAttributeUniqueValues* LValues : AAttributes) {
      auto* LLookup = dynamic_cast<IfcxCubeReferenceAttribute*>(LValues->DataField());
      if (LLookup == nullptr || LLookup->LookupRows() != LRows) continue;
      LAttributes.push_back(LValues);
      // The first attribute found supplies the key for the whole pass, so attributes sharing a
      // dataset must also share its key field.
      if (LKeyField == nullptr) LKeyField = LLookup;
    }
    const uint32_t LStart = fcxGetTickCount();
    if (LCube != nullptr) LCube->InternalOnProgressStart(fcxpFetchingData);
    // Progress is ended and the time added even if reading raises an error.
    TfcxStopChangeGuard LStop([&] {
      if (LCube == nullptr) return;
      LCube->InternalOnProgressStop(fcxpFetchingData);
      LCube->TimeStat().DBMoveTime += fcxGetTickCount() - LStart;
    });
    TfcxRawValue LKey;
    int LRow = 0;
    for (LRows->First(); !LRows->Eof(); LRows->Next(), ++LRow) {
      if (LCube != nullptr) LCube->InternalOnProgress(fcxpFetchingData, LRow);
      int LPosition = -1;
      // The key is converted to the master's type before the search. A row whose key is missing,
      // does not convert or is not among the master values keeps position -1.
      if (LKeyField->GetIdData(LKey) && fcxConvertRaw(LKey, LKeyField->IdValueDataType(), LKeyType)) {
        TfcxCommonUV LEntry;
        int LFound;
        if (FBaseUniqueValues.FindUValue(LKey, LEntry, LFound))
          LPosition = FBaseUniqueValues.DataTypeProcessor().GetIndex(LEntry);
      }
      for (TfcxAttributeUniqueValues* LValues : LAttributes) {
        // With LoadAllValues, the value of a row without a master value still enters the
        // attribute's dictionary, but nothing is linked to it.
        if (LPosition < 0 && !LValues->LoadAllValues()) continue;
        // Position -1 is enough because a reference value comes from the current row. If two rows
        // have the same key, the later one overwrites the link.
        const TfcxCommonUV LValue = LValues->ComputeValue(-1);
        if (LPosition >= 0) LValues->SetLink(LPosition, LValue);
      }
    }
  }
}

// Needs the master's values complete, because links are set by position up to its Count. An empty
// AFilter takes all attributes.
void TfcxAttributesManager::BuildLinks(const TAttributeFilter& AFilter) {
  std::vector<TfcxAttributeUniqueValues*> LComputed, LReferences;
  for (TfcxAttributeUniqueValues* LValues : FListUValues) {
    if (LValues == nullptr || (AFilter && !AFilter(*LValues))) continue;
    if (LValues->FromMasterSource()) {
      FinishLoading(*LValues);
      // FinishLoading returns early for an attribute no longer loading, so its managers are reset
      // here in any case.
      LValues->ResetManagersAfterLoad();
      continue;
    }
    (LValues->AttributeType() == fcxsft_Reference ? LReferences : LComputed).push_back(LValues);
    // Old links are cleared so that a master value missing from the lookup rows ends with null,
    // not with its former value.
    LValues->ClearLinks();
    LValues->SetLoading(true);
  }
  LoadReferenceDataSets(LReferences);
  const int LCount = FBaseUniqueValues.Count();
  for (int P = 0; P < LCount; ++P)
    for (TfcxAttributeUniqueValues* LValues : LComputed) LValues->SetLink(P, LValues->ComputeValue(P));
  for (TfcxAttributeUniqueValues* LValues : FListUValues) {
    if (LValues == nullptr || (AFilter && !AFilter(*LValues))) continue;
    // Every master value without a link shows the attribute's null value.
    TfcxCommonUV LNull = fcxNoUV;
    for (int P = 0; P < LCount; ++P) {
      if (LValues->Link(P) != fcxNoUV) continue;
      // The null entry is made at the first gap, so an attribute with every position linked does
      // not get one from this loop. It comes before FinishLoading so that it is sorted and
      // numbered with the rest.
      if (LNull == fcxNoUV) LNull = LValues->NullEntry();
      LValues->SetLink(P, LNull);
    }
    FinishLoading(*LValues);
  }
}

// Existing computed links are kept; only positions reading fcxNoUV are filled. A repeated lookup
// pass, however, sets the link of every key it finds, old ones included.
void TfcxAttributesManager::LinkAppendedValues() {
  const int LCount = FBaseUniqueValues.Count();
  const auto LUnlinked = [&](const TfcxAttributeUniqueValues& AValues) {
    for (int P = 0; P < LCount; ++P)
      if (AValues.Link(P) == fcxNoUV) return true;
    return false;
  };
  // Lookup datasets are read again only for references with at least one gap, which spares the
  // pass when an append brought no new master values.
  std::vector<TfcxAttributeUniqueValues*> LReferences;
  for (TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr && LValues->AttributeType() == fcxsft_Reference &&
        !LValues->FromMasterSource() && LUnlinked(*LValues))
      LReferences.push_back(LValues);
  if (!LReferences.empty()) LoadReferenceDataSets(LReferences);
  for (TfcxAttributeUniqueValues* LValues : FListUValues) {
    if (LValues == nullptr) continue;
    const bool LComputed = LValues->AttributeType() != fcxsft_Reference;
    // What the lookup pass could not link gets the null entry, while computed attributes work out
    // their value from the master.
    for (int P = 0; P < LCount; ++P)
      if (LValues->Link(P) == fcxNoUV)
        LValues->SetLink(P, LComputed ? LValues->ComputeValue(P) : LValues->NullEntry());
    // Numbers are assigned again only when Sort reports true.
    if (LValues->Sort(false)) LValues->SetIndex();
  }
}

void TfcxAttributesManager::BuildAttributeSplits(bool AAfterStream) {
  for (TfcxAttributeUniqueValues* LValues : FListUValues) {
    if (LValues == nullptr) continue;
    if (AAfterStream)
      LValues->SplitManager().BuildSplitsAfterStream();
    else
      LValues->SplitManager().BuildSplits();
  }
}

void TfcxAttributesManager::SaveGroupsToXML(TrpXMLItem& AFieldItem,
                                            bool AOnlyForNotSavedFields) const {
  if (AttributesCount() == 0) return;
  TrpXMLItem& LAttributes = AFieldItem.Add("Attributes");
  for (const TfcxAttributeUniqueValues* LValues : FListUValues)
    if (LValues != nullptr) LValues->SaveGroupsToXML(LAttributes, AOnlyForNotSavedFields);
  // An Attributes item to which no attribute wrote anything is removed. It is still the last
  // child, since the loop adds only below it.
  if (LAttributes.Count() == 0) AFieldItem.Delete(AFieldItem.Count() - 1);
}

void TfcxAttributesManager::LoadGroupsFromXML(const TrpXMLItem& AItem) {
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LItem = AItem.Items(I);
    // Items are matched by attribute name, not by order, so one whose attribute no longer exists
    // is skipped.
    if (TfcxAttributeUniqueValues* LValues = AttributeByName(LItem.GetProp("name")))
      LValues->LoadGroupsFromXML(LItem);
  }
}
