/*
 * Wraps cube fields in slice fields of matching classes and finds them again by cube field, name
 * or caption. AddCubeField fills the list recursively, and the searches scan it in list order,
 * while ApplyFieldsOrder changes only the sorted view beside it. BuildTree rebuilds the nesting
 * from the master links of the cube fields. LoadFromXML matches by name and creates nothing, so
 * the fields must be added before their settings are loaded.
 */
#include "slice_engine/slice/fcxSliceFields.h"

#include <stdexcept>
#include <unordered_map>

#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxSliceFields::TfcxSliceFields(TfcxSlice* ASlice)
    : TfcxOrderList<TfcxSliceField>(true), FSlice(ASlice) {
  // The list frees its fields on deletion. The order is applied at once, so a slice passed in must
  // already be able to answer FieldsOrder.
  SetAutoFree(true);
  ApplyFieldsOrder();
}

void TfcxSliceFields::ApplyFieldsOrder() {
  // A null slice gives fcfloByDataSet, which is why the fcfloCustom case can use FSlice without a
  // test.
  const TfcxFieldsOrder LOrder = FSlice != nullptr ? FSlice->FieldsOrder() : fcfloByDataSet;
  switch (LOrder) {
    case fcfloByFieldName:
      // The compare gets item indexes, not fields, and reads the names when it runs. A change of
      // name or caption moves nothing by itself; the order has to be applied again.
      SetCompare([this](int A, int B) {
        return fcxCompareText(Get(A)->FieldName(), Get(B)->FieldName());
      });
      break;
    case fcfloByFieldDisplayLabel:
      SetCompare(
          [this](int A, int B) { return fcxCompareText(Get(A)->Caption(), Get(B)->Caption()); });
      break;
    case fcfloCustom:
      // The handler is tested only here, while the compare calls it later untested, so run
      // ApplyFieldsOrder again after setting or clearing it.
      if (FSlice->OnFieldsListSortCompare) {
        SetCompare([this](int A, int B) {
          return FSlice->OnFieldsListSortCompare(Get(A)->FieldName(), Get(B)->FieldName());
        });
        break;
      }
      [[fallthrough]];
    default:
      // Ties are decided by the item index: no compare keeps the insertion order.
      SetCompare(nullptr);
      break;
  }
  // A changed compare re-sorts an automatically sorted list; a re-applied one must too.
  ReIndex();
}

int TfcxSliceFields::Add(std::unique_ptr<TfcxSliceField> AField) {
  return TfcxOrderList<TfcxSliceField>::Add(std::move(AField));
}

int TfcxSliceFields::AddCubeField(TfcxCommonField* ACubeField) {
  if (ACubeField == nullptr) throw std::invalid_argument("AddCubeField needs a cube field");
  int LFirst;
  // The first cast that succeeds picks the class, so a class derived from another one tested here
  // must come before it. The plain slice field stays last because it accepts any cube field.
  if (auto* LDate = dynamic_cast<TfcxCommonDatePathField*>(ACubeField))
    LFirst = Add(std::make_unique<TfcxSliceDateSplitCubeField>(FSlice, LDate));
  else if (auto* LTime = dynamic_cast<TfcxCommonTimePathField*>(ACubeField))
    LFirst = Add(std::make_unique<TfcxSliceTimeSplitCubeField>(FSlice, LTime));
  else if (auto* LPart = dynamic_cast<TfcxCommonStdPathField*>(ACubeField))
    LFirst = Add(std::make_unique<TfcxSliceStdSplitCubeField>(FSlice, LPart));
  else if (auto* LAttribute = dynamic_cast<TfcxAttributeField*>(ACubeField))
    LFirst = Add(std::make_unique<TfcxSliceAttributeCubeField>(FSlice, LAttribute));
  else if (auto* LUVField = dynamic_cast<TfcxCommonUVField*>(ACubeField))
    LFirst = Add(std::make_unique<TfcxCommonUVSliceCubeField>(FSlice, LUVField));
  else
    LFirst = Add(std::make_unique<TfcxCommonSliceCubeField>(FSlice, ACubeField));
  // LFirst is already fixed, so the recursion cannot change the result: with 5 fields in the list,
  // a field with two childless sub-fields takes indexes 5, 6 and 7, and 5 is returned.
  if (const TfcxAttributeFields* LSubFields = ACubeField->Fields())
    for (int I = 0; I < LSubFields->Count(); ++I) AddCubeField(LSubFields->GetItem(I));
  return LFirst;
}

// Removes this one entry only; the slice fields of its sub-fields stay in the list until they are
// deleted by their own calls.
void TfcxSliceFields::DeleteCubeField(const TfcxCommonField* ACubeField) {
  const int LIndex = IndexOfCubeField(ACubeField);
  if (LIndex >= 0) Delete(LIndex);
}

int TfcxSliceFields::IndexOfCubeField(const TfcxCommonField* ACubeField) const {
  // BuildTree relies on this: a field without a master asks for nullptr and must get no match.
  if (ACubeField == nullptr) return -1;
  for (int I = 0; I < Count(); ++I) {
    const auto* LField = dynamic_cast<const TfcxCommonSliceCubeField*>(Get(I));
    if (LField != nullptr && LField->CubeField() == ACubeField) return I;
  }
  return -1;
}

TfcxSliceField* TfcxSliceFields::GetItemByCubeField(const TfcxCommonField* ACubeField) const {
  const int LIndex = IndexOfCubeField(ACubeField);
  return LIndex >= 0 ? Get(LIndex) : nullptr;
}

// The result is a position in list order, fit for GetItem but not for GetItemsByOrder.
int TfcxSliceFields::IndexOfField(const TfcxString& AName) const {
  for (int I = 0; I < Count(); ++I)
    if (fcxCompareText(Get(I)->FieldName(), AName) == 0) return I;
  return -1;
}

bool TfcxSliceFields::Find(const TfcxString& AName, int& AIndex) const {
  AIndex = IndexOfField(AName);
  return AIndex >= 0;
}

TfcxSliceField* TfcxSliceFields::GetItemByName(const TfcxString& AName) const {
  const int LIndex = IndexOfField(AName);
  return LIndex >= 0 ? Get(LIndex) : nullptr;
}

TfcxSliceField* TfcxSliceFields::GetItemByCaption(const TfcxString& ACaption) const {
  for (int I = 0; I < Count(); ++I)
    if (fcxCompareText(Get(I)->Caption(), ACaption) == 0) return Get(I);
  return nullptr;
}

std::unique_ptr<TfcxSliceFieldTree> TfcxSliceFields::BuildTree() const {
  auto LTree = std::make_unique<TfcxSliceFieldTree>();
  std::unordered_map<const TfcxSliceField*, TfcxSliceFieldTree::TNode*> LNodes;
  // Masters first: a field's node hangs under its master's, made on the way when missing.
  auto NodeOf = [&](auto&& ASelf, TfcxSliceField* AField) -> TfcxSliceFieldTree::TNode* {
    // A master may already have been made on behalf of a sub-field; reusing its node keeps one
    // node per field. With the sub-field at 0 and its master at 1, step 0 makes both nodes and
    // step 1 finds the master's here.
    if (auto LFound = LNodes.find(AField); LFound != LNodes.end()) return LFound->second;
    TfcxSliceFieldTree::TNode* LParent = nullptr;
    if (const auto* LCubeField = dynamic_cast<const TfcxCommonSliceCubeField*>(AField))
      if (TfcxSliceField* LMaster = GetItemByCubeField(LCubeField->CubeField()->MasterField()))
        LParent = ASelf(ASelf, LMaster);
    TfcxSliceFieldTree::TNode* LNode = LTree->AddChild(LParent);
    LNode->Data = AField;
    LNodes.emplace(AField, LNode);
    return LNode;
  };
  // A lambda cannot name itself, so it is passed to itself for the recursion.
  for (TfcxSliceField* LField : *this) NodeOf(NodeOf, LField);
  return LTree;
}

void TfcxSliceFields::SaveToXML(TrpXMLItem& AItem) const {
  AItem.SetName("fields");
  for (TfcxSliceField* LField : *this) LField->SaveToXML(AItem.Add("field"));
}

void TfcxSliceFields::LoadFromXML(const TrpXMLItem& AItem) {
  if (!rpXMLSameName(AItem.Name(), "fields")) return;
  for (int I = 0; I < AItem.Count(); ++I) {
    const TrpXMLItem& LChild = AItem.Items(I);
    if (TfcxSliceField* LField = GetItemByName(LChild.GetProp("name"))) LField->LoadFromXML(LChild);
  }
}
