// The attributes of one dictionary: sub-fields with dictionaries of their own
// (TfcxAttributeUniqueValues, owned by the attribute fields) whose entries are linked to the
// master's values. An attribute dictionary that goes away tells its manager (Forget).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"

class IfcxCubeSourceField;
class TfcxAttributeField;
class TfcxAttributeUniqueValues;
class TfcxBaseUniqueValues;
class TfcxCommonUVField;
class TrpXMLItem;
struct TfcxFieldProperties;

class TfcxAttributesManager {
 public:
  using TAttributeFilter = std::function<bool(const TfcxAttributeUniqueValues&)>;

  explicit TfcxAttributesManager(TfcxBaseUniqueValues& ABaseUniqueValues);
  ~TfcxAttributesManager();
  TfcxAttributesManager(const TfcxAttributesManager&) = delete;
  TfcxAttributesManager& operator=(const TfcxAttributesManager&) = delete;

  TfcxBaseUniqueValues& BaseUniqueValues() const { return FBaseUniqueValues; }
  int AttributesCount() const { return static_cast<int>(FListUValues.size()); }
  // Requires 0 <= AIndex < AttributesCount() (rtl::EListError).
  TfcxAttributeUniqueValues& Attribute(int AIndex) const;
  // nullptr when absent.
  TfcxAttributeUniqueValues* AttributeByName(const std::string& AName) const;
  // Position by name, case ignored; -1 when absent.
  int FindAttribute(const std::string& AName) const;
  // The Index of the attribute entry linked to master position APosition, or -1.
  int AttributeUVIndex(int AAttribute, int APosition) const;

  // An existing attribute of the source field's name, else a new attribute sub-field.
  void AddSourceAttribute(IfcxCubeSourceField& ASourceField);
  // Appends an attribute field made from a definition; sets its AttributeIndex.
  void RegisterAttribute(TfcxCommonUVField& AField);
  // A new attribute sub-field made from AProperties, of type AType (fcxsft_Custom, fcxsft_Date or
  // fcxsft_Time), with the link of every master value computed; returns its Index in the master's
  // sub-field list. An exception from the computation removes the attribute again.
  int AddComputedAttribute(const TfcxFieldProperties& AProperties, TfcxAttributeType AType);
  // Deletes the attribute's sub-field (and its dictionary); the following ones move down.
  void DeleteAttribute(int AIndex);
  void Forget(const TfcxAttributeUniqueValues& AValues);

  bool ExistsDateAttribute() const { return FindOfType(fcxsft_Date) >= 0; }
  bool ExistsTimeAttribute() const { return FindOfType(fcxsft_Time) >= 0; }
  // Adds ("#Date_" / "#Time_" and the master's name) or deletes the attribute, in cube change
  // brackets (chc_AddedOneSplit; chc_DeletingOneSplit then chc_DeletedOneSplit).
  void SetExistsDateAttribute(bool AValue) { SetExistsOfType(fcxsft_Date, AValue); }
  void SetExistsTimeAttribute(bool AValue) { SetExistsOfType(fcxsft_Time, AValue); }

  // Attributes whose values come from the master's own rows.
  bool ReadsCurrentRow() const;
  // Loading and order, dispatched from the master for the master-source attributes.
  void SetLoading(bool AValue);
  void EntryAddedLoading(int APosition);
  void SortedFirstStep();
  void IndexSet();
  // A value inserted after loading: its computed links.
  void ValueInserted(int APosition);
  void Recapacity();
  void ClearGroups();
  // Each attribute dictionary with groups keeps them on, with no group; their parts and attributes
  // likewise.
  void ResetGroups();

  // Links of every master value for the attributes AFilter lets through: loading on, links
  // computed, then sorted, numbered, loading off; null links filled for every attribute.
  void BuildLinks(const TAttributeFilter& AFilter);
  // After an append: the lookup datasets are read again when master values came without a link
  // of a lookup attribute; computed attributes link those values; a link still missing shows the
  // attribute's null value; then the later-step sorts.
  void LinkAppendedValues();
  // Each attribute dictionary builds its own splits.
  void BuildAttributeSplits(bool AAfterStream);

  // "Attributes" under the master's "Field" item.
  void SaveGroupsToXML(TrpXMLItem& AFieldItem, bool AOnlyForNotSavedFields) const;
  void LoadGroupsFromXML(const TrpXMLItem& AItem);

 private:
  int FindOfType(TfcxAttributeType AType) const;
  void SetExistsOfType(TfcxAttributeType AType, bool AValue);
  void Renumber();
  void LoadReferenceDataSets(const std::vector<TfcxAttributeUniqueValues*>& AAttributes);

  TfcxBaseUniqueValues& FBaseUniqueValues;
  std::vector<TfcxAttributeUniqueValues*> FListUValues;
  std::vector<TfcxAttributeField*> FFields;
};
