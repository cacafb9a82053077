// The field lists of a cube: TfcxMasterFields, the cube's top-level fields (a field's Index is
// also its record slot), and TfcxAttributeFields, the sub-fields of one field. A list owns its
// fields; adding appends and sets the new field's Index, deleting renumbers the rest.
#pragma once

#include <memory>

#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxTree.h"
#include "cube_store/cube/fcxCubeField.h"

class TfcxFields : public TfcxList<TfcxCommonField> {
 public:
  explicit TfcxFields(TfcxCube* ACube);

  TfcxCube* Cube() const { return FCube; }
  // Unchecked: requires 0 <= AIndex < Count().
  TfcxCommonField* GetItem(int AIndex) const { return List()[AIndex]; }
  // The first field whose CubeFieldName equals AFieldName by fcxCompareText; -1 when absent.
  int FieldIndex(const TfcxString& AFieldName) const;
  TfcxCommonField* GetItemAtName(const TfcxString& AName) const;
  // True when a field has Saved false; unless ANotCheckChildren, also one in a sub-field list.
  bool ExistsNotSaved(bool ANotCheckChildren) const;
  void ReNum();
  // Frees the loaders of every field except calculated ones and drops the dictionaries'
  // loading-time state, through every sub-field list.
  void DeleteLoaders();
  // Removes and frees the field; requires a valid position.
  void DeleteField(int AIndex);
  // Append a field and return its position.
  int AddCalcField(const TfcxCFieldProperties& ACFieldProperties);
  int AddStreamField(const TfcxFieldProperties& AFieldProperties);

 protected:
  int Append(std::unique_ptr<TfcxCommonField> AField);

 private:
  TfcxCube* FCube;
};

class TfcxMasterFields : public TfcxFields {
 public:
  using TfcxFields::TfcxFields;

  int AddSourceField(IfcxCubeSourceField& ASourceField);
  // When appending: the position of the field of the source field's cube field name and data
  // type, bound to the source field for the append; -1 when there is none.
  int MatchSourceField(IfcxCubeSourceField& ASourceField);
  // One top node per field, and under every field with a dictionary one child per sub-field,
  // recursively; each node's data is its field.
  void BuildTree(TfcxTree<TfcxCommonField*>& ATree) const;
};

class TfcxAttributeFields : public TfcxFields {
 public:
  // The list of AMasterField's sub-fields (its cube's).
  explicit TfcxAttributeFields(TfcxCommonUVField& AMasterField);

  TfcxCommonUVField& MasterField() const { return FMasterField; }

  int AddDatePathField(const TfcxFieldProperties& AFieldProperties, TfcxDateType ADateType,
                       std::unique_ptr<IfcxPartValues> APartValues);
  int AddTimePathField(const TfcxFieldProperties& AFieldProperties, TfcxTimeType ATimeType,
                       std::unique_ptr<IfcxPartValues> APartValues);
  int AddAttributeField(IfcxCubeSourceField& ASourceField, int AAttributeIndex,
                        TfcxAttributeType AAttributeType);
  int AddAttributeStreamField(const TfcxFieldProperties& AFieldProperties,
                              TfcxAttributeType AAttributeType);
  // Removes and frees AField (by identity) and renumbers; nothing when it is not in the list.
  void DeleteField(TfcxCommonField& AField);
  using TfcxFields::DeleteField;

  // Whether the field at AIndex is of that class and matches the definition (appending a cube
  // stream); false for a position out of range.
  bool CheckDatePathField(const TfcxFieldProperties& AFieldProperties, TfcxDateType ADateType,
                          int AIndex) const;
  bool CheckTimePathField(const TfcxFieldProperties& AFieldProperties, TfcxTimeType ATimeType,
                          int AIndex) const;
  bool CheckAttributeStreamField(const TfcxFieldProperties& AFieldProperties,
                                 TfcxAttributeType AAttributeType, int AIndex) const;

 private:
  TfcxCommonUVField& FMasterField;
};
