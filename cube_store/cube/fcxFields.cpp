/*
 * Finds, appends, deletes and matches fields in the lists of a cube. The add methods build a field
 * of the wanted class and pass it to Append, which stores it and sets its Index to its position;
 * deleting renumbers the list, so that position and Index stay equal. ExistsNotSaved,
 * DeleteLoaders and BuildTree walk a list and call themselves for the sub-field lists below it.
 * The Match and Check methods compare an incoming definition with a field already in the list and
 * add nothing.
 */
#include "cube_store/cube/fcxFields.h"

#include <functional>

#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/source/fcxCubeDataSource.h"

// ---- TfcxFields ----

TfcxFields::TfcxFields(TfcxCube* ACube) : FCube(ACube) { SetAutoFree(true); }

// Scans from the front on every call. Callers must test for -1 before they use the result, because
// GetItem checks no range.
int TfcxFields::FieldIndex(const TfcxString& AFieldName) const {
  for (int I = 0; I < Count(); ++I)
    if (fcxCompareText(GetItem(I)->CubeFieldName(), AFieldName) == 0) return I;
  return -1;
}

TfcxCommonField* TfcxFields::GetItemAtName(const TfcxString& AName) const {
  const int LIndex = FieldIndex(AName);
  return LIndex >= 0 ? GetItem(LIndex) : nullptr;
}

bool TfcxFields::ExistsNotSaved(bool ANotCheckChildren) const {
  for (TfcxCommonField* LField : *this) {
    if (!LField->Saved()) return true;
    // The recursive call passes false, so once sub-fields are wanted the search goes down through
    // all levels and stops at the first unsaved field.
    if (!ANotCheckChildren && LField->Fields() != nullptr &&
        LField->Fields()->ExistsNotSaved(false))
      return true;
  }
  return false;
}

void TfcxFields::ReNum() {
  for (int I = 0; I < Count(); ++I) GetItem(I)->SetIndex(I);
}

void TfcxFields::DeleteLoaders() {
  for (TfcxCommonField* LField : *this) {
    if (LField->DataLoaderType() != dlt_Calculation) LField->SetDataLoaderType(dlt_None);
    // Only fields of this class are asked for a dictionary, and one without a dictionary is passed
    // over.
    if (dynamic_cast<TfcxUVField*>(LField) != nullptr) {
      if (TfcxBaseUniqueValues* LValues = static_cast<TfcxUVField*>(LField)->UniqueValues()) {
        LValues->RemoveLinksToDataSource();
        LValues->FreeLoadingLists();
      }
    }
    // The test for calculated fields above guards the loader type alone; the sub-fields of a
    // calculated field are walked too.
    if (LField->Fields() != nullptr) LField->Fields()->DeleteLoaders();
  }
}

// With four fields, deleting position 1 moves those at 2 and 3 to 1 and 2, and ReNum then gives
// them these as their Index. Pointers to the deleted field are invalid afterwards.
void TfcxFields::DeleteField(int AIndex) {
  Delete(AIndex);
  ReNum();
}

// Takes ownership of the field. The Index is set here because the position is known only once Add
// has returned it.
int TfcxFields::Append(std::unique_ptr<TfcxCommonField> AField) {
  const int LIndex = Add(std::move(AField));
  GetItem(LIndex)->SetIndex(LIndex);
  return LIndex;
}

int TfcxFields::AddCalcField(const TfcxCFieldProperties& ACFieldProperties) {
  return Append(std::make_unique<TfcxCalcField>(FCube, ACFieldProperties));
}

int TfcxFields::AddStreamField(const TfcxFieldProperties& AFieldProperties) {
  return Append(std::make_unique<TfcxUVField>(FCube, AFieldProperties));
}

// ---- TfcxMasterFields ----

int TfcxMasterFields::AddSourceField(IfcxCubeSourceField& ASourceField) {
  const int LIndex = Append(std::make_unique<TfcxUVField>(Cube(), ASourceField));
  ReNum();
  return LIndex;
}

// The name, class and type tests come before the first change, so a result of -1 leaves the field
// as it was.
int TfcxMasterFields::MatchSourceField(IfcxCubeSourceField& ASourceField) {
  const int LIndex = FieldIndex(ASourceField.CubeFieldName());
  if (LIndex < 0) return -1;
  auto* LField = dynamic_cast<TfcxUVField*>(GetItem(LIndex));
  if (LField == nullptr) return -1;
  // A field that a load widened takes the narrower values of its column (typed by its values, the
  // column starts narrow again) and keeps its type.
  const TfcxDataType LType = LField->DataType();
  // Equal types pass at once. Otherwise the test runs from the column's type to the field's, so a
  // column whose type does not widen to that of the field is refused.
  if (LType != ASourceField.CubeFieldType() && !fcxTypeWidens(ASourceField.CubeFieldType(), LType))
    return -1;
  LField->SetSaved(true);
  LField->AssignSourceField(ASourceField);
  // LType was read before AssignSourceField, so the load type set here is the field's own and not
  // that of the column.
  LField->SetLoadDataType(LType);
  TfcxBaseUniqueValues* LValues = LField->UniqueValues();
  if (LValues != nullptr && !LValues->OrderSourceAttribute().empty()) LValues->BuildIndexList();
  LField->DataLoader()->RebindSourceField();
  return LIndex;
}

// ATree is not cleared first, so the nodes are added to what it already holds. They carry plain
// pointers: the list still owns the fields, and deleting one leaves its node pointing at freed
// memory.
void TfcxMasterFields::BuildTree(TfcxTree<TfcxCommonField*>& ATree) const {
  using TNode = TfcxTreeNode<TfcxCommonField*>;
  // A std::function, because the lambda has to call itself by name. A null parent marks the top
  // level.
  const std::function<void(const TfcxFields&, TNode*)> LAdd = [&](const TfcxFields& AList,
                                                                  TNode* AParent) {
    for (TfcxCommonField* LField : AList) {
      TNode* LNode = ATree.AddChild(AParent);
      LNode->Data = LField;
      // A field of another class, or one without a dictionary, stays a leaf even when it has
      // sub-fields.
      const auto* LUVField = dynamic_cast<const TfcxCommonUVField*>(LField);
      if (LUVField != nullptr && LUVField->UniqueValues() != nullptr &&
          LField->Fields() != nullptr && LField->Fields()->Count() > 0)
        LAdd(*LField->Fields(), LNode);
    }
  };
  LAdd(*this, nullptr);
}

// ---- TfcxAttributeFields ----

TfcxAttributeFields::TfcxAttributeFields(TfcxCommonUVField& AMasterField)
    : TfcxFields(AMasterField.Cube()), FMasterField(AMasterField) {}

int TfcxAttributeFields::AddDatePathField(const TfcxFieldProperties& AFieldProperties,
                                          TfcxDateType ADateType,
                                          std::unique_ptr<IfcxPartValues> APartValues) {
  // The part values move into the new field, so the caller's pointer is null after the call.
  return Append(std::make_unique<TfcxCommonDatePathField>(FMasterField, ADateType,
                                                          AFieldProperties, std::move(APartValues)));
}

int TfcxAttributeFields::AddTimePathField(const TfcxFieldProperties& AFieldProperties,
                                          TfcxTimeType ATimeType,
                                          std::unique_ptr<IfcxPartValues> APartValues) {
  return Append(std::make_unique<TfcxCommonTimePathField>(FMasterField, ATimeType,
                                                          AFieldProperties, std::move(APartValues)));
}

int TfcxAttributeFields::AddAttributeField(IfcxCubeSourceField& ASourceField, int AAttributeIndex,
                                           TfcxAttributeType AAttributeType) {
  return Append(std::make_unique<TfcxAttributeField>(FMasterField, AAttributeType, AAttributeIndex,
                                                     ASourceField));
}

int TfcxAttributeFields::AddAttributeStreamField(const TfcxFieldProperties& AFieldProperties,
                                                 TfcxAttributeType AAttributeType) {
  return Append(
      std::make_unique<TfcxAttributeField>(FMasterField, AAttributeType, AFieldProperties));
}

// AField is freed when it is found, so the caller must not use the reference afterwards.
void TfcxAttributeFields::DeleteField(TfcxCommonField& AField) {
  const int LIndex = IndexOf(&AField);
  if (LIndex >= 0) TfcxFields::DeleteField(LIndex);
}

namespace {

// Names compare as in FieldIndex, but the types must be equal: the narrower type that
// MatchSourceField accepts does not pass here.
bool SameDefinition(const TfcxCommonField& AField, const TfcxFieldProperties& AProperties) {
  return fcxCompareText(AField.CubeFieldName(), AProperties.CubeFieldName) == 0 &&
         AField.DataType() == AProperties.DataType;
}

}  // namespace

// Looks only at AIndex and does not search by name, so the same sub-field at another position
// counts as no match. The range test comes first because GetItem is unchecked.
bool TfcxAttributeFields::CheckDatePathField(const TfcxFieldProperties& AFieldProperties,
                                             TfcxDateType ADateType, int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return false;
  const auto* LField = dynamic_cast<const TfcxCommonDatePathField*>(GetItem(AIndex));
  return LField != nullptr && LField->DateType() == ADateType &&
         SameDefinition(*LField, AFieldProperties);
}

bool TfcxAttributeFields::CheckTimePathField(const TfcxFieldProperties& AFieldProperties,
                                             TfcxTimeType ATimeType, int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return false;
  const auto* LField = dynamic_cast<const TfcxCommonTimePathField*>(GetItem(AIndex));
  return LField != nullptr && LField->TimeType() == ATimeType &&
         SameDefinition(*LField, AFieldProperties);
}

bool TfcxAttributeFields::CheckAttributeStreamField(const TfcxFieldProperties& AFieldProperties,
                                                    TfcxAttributeType AAttributeType,
                                                    int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return false;
  const auto* LField = dynamic_cast<const TfcxAttributeField*>(GetItem(AIndex));
  return LField != nullptr && LField->AttributeType() == AAttributeType &&
         SameDefinition(*LField, AFieldProperties);
}
