// The slice fields of a slice: one per cube field and sub-field, in the order they were added,
// with a sorted view by the slice's field order. The list owns its fields.
#pragma once

#include <memory>

#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxTree.h"
#include "cube_store/base/fcxTypes.h"
#include "platform/xml/rpXML.h"
#include "slice_engine/slice/fcxSliceField.h"

class TfcxCommonField;
class TfcxSlice;

// Node data: the slice field.
using TfcxSliceFieldTree = TfcxTree<TfcxSliceField*>;

class TfcxSliceFields : public TfcxOrderList<TfcxSliceField> {
 public:
  // Owns its items; sorted by the slice's field order.
  explicit TfcxSliceFields(TfcxSlice* ASlice);

  TfcxSlice* Slice() const { return FSlice; }
  // The record the slice's formulas evaluate (-1: none); CurrentValue and CurrentCaption read it.
  int Row() const { return FRow; }
  void SetRow(int AValue) { FRow = AValue; }

  // Sorts by the slice's FieldsOrder: fcfloByDataSet insertion order, fcfloByFieldName and
  // fcfloByFieldDisplayLabel the names or captions (fcxCompareText), fcfloCustom the slice's
  // OnFieldsListSortCompare of the field names (insertion order without it).
  void ApplyFieldsOrder();

  // Adds the slice field of ACubeField and then, depth first, those of its sub-fields; the class
  // follows the cube field's (date part, time part, attribute, any other). Returns the index of
  // the first field added. Requires ACubeField.
  int AddCubeField(TfcxCommonField* ACubeField);
  // Deletes the slice field of ACubeField; nothing when there is none.
  void DeleteCubeField(const TfcxCommonField* ACubeField);
  // -1 / nullptr for nullptr and for a cube field without slice field.
  int IndexOfCubeField(const TfcxCommonField* ACubeField) const;
  TfcxSliceField* GetItemByCubeField(const TfcxCommonField* ACubeField) const;

  // The first field whose field name (caption) equals AName (ACaption) by fcxCompareText;
  // -1 / false / nullptr when none.
  int IndexOfField(const TfcxString& AName) const;
  bool Find(const TfcxString& AName, int& AIndex) const;
  TfcxSliceField* GetItemByName(const TfcxString& AName) const;
  TfcxSliceField* GetItemByCaption(const TfcxString& ACaption) const;

  // Require an index in 0..Count-1; raise rtl::EListError otherwise.
  TfcxSliceField* GetItem(int AIndex) const { return Get(AIndex); }
  TfcxSliceField* GetItemsByOrder(int AOrder) const { return ItemsByOrder(AOrder); }

  // A new tree over the fields in list order: a field of a sub-field hangs under the node of the
  // field of its master (made first when missing), the others are top nodes.
  std::unique_ptr<TfcxSliceFieldTree> BuildTree() const;

  // A "fields" element with one "field" child per slice field in list order.
  void SaveToXML(TrpXMLItem& AItem) const;
  // Nothing unless AItem is named "fields"; each "field" child goes to the slice field its
  // "name" names (unknown names are skipped). Never changes AItem.
  void LoadFromXML(const TrpXMLItem& AItem);

 private:
  int Add(std::unique_ptr<TfcxSliceField> AField);

  TfcxSlice* FSlice;
  int FRow = -1;
};
