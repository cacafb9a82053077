// The split manager of a dictionary: the date and time parts (TfcxDatePathsManager,
// TfcxTimePathsManager, present while the split is on) and the attributes (TfcxAttributesManager,
// always present) that hang off its values. The dictionary calls the dispatch operations at the
// points where it changes; the cube's field code and stream reader reach the rest through
// IfcxFieldSplits (TfcxCommonUVField::Splits).
// Part values and links are computed once per distinct master value, never per record.
#pragma once

#include <memory>
#include <string>

#include "cube_store/dictionary/fcxFieldSeams.h"

class TfcxAttributeUniqueValues;
class TfcxAttributesManager;
class TfcxBaseUniqueValues;
class TfcxDatePathsManager;
class TfcxTimePathsManager;
class TrpXMLItem;

class TfcxSplitManager : public IfcxFieldSplits {
 public:
  explicit TfcxSplitManager(TfcxBaseUniqueValues& AUniqueValues);
  TfcxSplitManager(const TfcxSplitManager&) = delete;
  TfcxSplitManager& operator=(const TfcxSplitManager&) = delete;
  ~TfcxSplitManager() override;

  TfcxBaseUniqueValues& UniqueValues() const { return FUniqueValues; }

  // ---- dispatch from the dictionary ----
  // The dictionary starts or stops loading: the master-source attributes do the same.
  void SetLoading(bool ALoading);
  // A new entry was appended at APosition while loading: links of the master-source attributes
  // from the current row.
  void EntryAddedLoading(int APosition);
  // The first-step sort reordered the entries (and the registered arrays).
  void SortedFirstStep();
  // The dictionary renumbered its entries: the master-source attribute dictionaries follow.
  void IndexSet();
  // A value was inserted after loading at APosition (the registered arrays are already shifted):
  // its part values and computed attribute links.
  void ValueInserted(int APosition);
  // The dictionary trimmed its capacity: the attribute dictionaries trim theirs.
  void Recapacity();
  // The groups of every part and attribute are switched off.
  void ClearGroups();
  // Every part and attribute (at any depth) that has groups keeps them on, with no group.
  void ResetGroups();

  // ---- managers ----
  // Raise EfcError code 6 / 7 while the split is off.
  TfcxDatePathsManager& DatePathsManager() const;
  TfcxTimePathsManager& TimePathsManager() const;
  TfcxAttributesManager& AttributesManager() const { return *FAttributesManager; }
  // 0 while the split is off.
  int DatePathsCount() const;
  int TimePathsCount() const;
  int AttributesCount() const;
  // The position of the attribute named AName (case ignored), or -1.
  int FindAttribute(const std::string& AName) const;
  // The Index of the entry of attribute AAttribute linked to the value at APosition, or -1.
  int AttributeUVIndex(int AAttribute, int APosition) const;
  // The caption of that entry, by the attribute dictionary ("" without one).
  std::string AttributeCaption(int AAttribute, int APosition) const;
  std::string AttributeDisplayValue(int APosition, int AAttribute) const {
    return AttributeCaption(AAttribute, APosition);
  }
  void ForgetAttribute(const TfcxAttributeUniqueValues& AValues);
  // The dictionary's field is stored with the cube's values.
  bool FieldSaved() const;

  // ---- the groups XML of the parts and attributes, under the dictionary's "Field" item ----
  void SaveGroupsToXML(TrpXMLItem& AFieldItem, bool AOnlyForNotSavedFields) const;
  // A "DatePaths", "TimePaths" or "Attributes" child; other names are ignored.
  void LoadGroupsFromXML(const TrpXMLItem& AChild);

  // ---- IfcxFieldSplits ----
  bool CanUseDateSplit() const override;
  bool UseDateSplit() const override { return FDatePathsManager != nullptr; }
  void SetUseDateSplit(bool AValue) override;
  bool CanUseTimeSplit() const override;
  bool UseTimeSplit() const override { return FTimePathsManager != nullptr; }
  void SetUseTimeSplit(bool AValue) override;
  TfcxCommonField* DatePathField(TfcxDateType APart) const override;
  TfcxCommonField* TimePathField(TfcxTimeType APart) const override;
  int AddDatePath(TfcxDateType APart) override;
  int AddTimePath(TfcxTimeType APart) override;
  TfcxCommonField* AddStreamDatePath(TfcxDateType APart,
                                     const TfcxFieldProperties& AProperties) override;
  TfcxCommonField* AddStreamTimePath(TfcxTimeType APart,
                                     const TfcxFieldProperties& AProperties) override;
  void DeleteDatePath(TfcxDateType APart) override;
  void DeleteTimePath(TfcxTimeType APart) override;
  void SetDatePaths(TfcxDateTypes AParts) override;
  void SetTimePaths(TfcxTimeTypes AParts) override;
  void RegisterDatePathField(TfcxCommonField& AField) override;
  void RegisterTimePathField(TfcxCommonField& AField) override;
  void DeleteAttribute(int AAttribute) override;
  void AddSourceAttribute(IfcxCubeSourceField& ASourceField) override;
  void RegisterAttribute(TfcxCommonUVField& AField) override;
  std::unique_ptr<TfcxBaseUniqueValues> CreateAttributeUniqueValues(
      TfcxAttributeField& AField) override;
  bool ReadsCurrentRow() const override;
  // Raise EfcError code 11 while the dictionary loads.
  void BuildSplits() override;
  void BuildSplitsAfterStream() override;
  void BuildSplitsAfterAppend() override;
  void CalculateSplits(TfcxDateTypes ANewDateParts, TfcxTimeTypes ANewTimeParts) override;
  void RecalculateSplits() override;

 private:
  bool HasSplits() const;
  // Parts and links of the parts and attributes whose fields are not saved (AOnlyNotSaved) or of
  // all of them.
  void Build(bool AOnlyNotSaved);

  TfcxBaseUniqueValues& FUniqueValues;
  std::unique_ptr<TfcxDatePathsManager> FDatePathsManager;
  std::unique_ptr<TfcxTimePathsManager> FTimePathsManager;
  std::unique_ptr<TfcxAttributesManager> FAttributesManager;
};
