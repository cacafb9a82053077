// The part dictionary of a date or time part field: it owns the part's processor and, while
// WithGroup is on, the part's group manager, whose members are positions among the distinct part
// values. The master dictionary (of the master field) outlives it.
#pragma once

#include <functional>
#include <memory>

#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/dictionary/fcxStdPathDTP.h"

class TfcxCommonGroupManager;
class TfcxStdPathGroupManager;
class TrpXMLItem;

class TfcxStandardPathUniqueValues : public IfcxPartValues {
 public:
  ~TfcxStandardPathUniqueValues() override;

  TfcxCommonStdPathDTP& DataTypeProcessor() const { return *FDataTypeProcessor; }
  TfcxBaseUniqueValues& Master() const { return FDataTypeProcessor->Master(); }
  // The part field, once it is made.
  void BindField(IfcxUVField& AField) { FDataTypeProcessor->BindField(AField); }

  // IfcxPartValues
  TfcxCommonDataTypeProcessor& PathProcessor() const override { return *FDataTypeProcessor; }
  int CountUV() const override { return FDataTypeProcessor->CountUV(); }
  std::string GetCaption(int AIndex) const override;
  int GetValue(int AIndex) const override;
  int GetIndexAtBaseUVIndex(int ABaseIndex) const override;
  bool WithGroup() const override { return FGroupManager != nullptr; }
  void SetWithGroup(bool AValue) override;
  IfcxFieldGroups* Groups() const override;
  // The processor's block, then a groups flag and, when set, the group block.
  void SaveToStream(rtl::TStream& AStream) const override;
  // A bad block raises EfcError and leaves the part as it was.
  void LoadFromStream(rtl::TStream& AStream, int AMajor, int AMinor) override;
  // The values are discarded (they are computed from the appended master values); groups merge
  // by caption, their members mapped by part value.
  void AppendFromStream(rtl::TStream& AStream, int AMajor, int AMinor) override;

  // Raises EfcError code 2 without groups.
  TfcxCommonGroupManager& GroupManager() const;
  bool UVInGroup(int AIndex) const;
  int GroupIndexOfUV(int AIndex) const;
  int UVIndex(const rtl::Variant& AValue) const { return FDataTypeProcessor->GetUVIndex(AValue); }
  // Groups off when the part has values.
  void ClearGroups();
  // Called once when the part dictionary goes away (its paths manager forgets it).
  std::function<void(const TfcxStandardPathUniqueValues&)> OnDestroy;

  // AItem: the part's "field" item, written when the part has values and at least one group.
  bool HasGroupsToSave() const;
  void SaveGroupsToXML(TrpXMLItem& AItem) const;
  // Switches groups on and reads them.
  void LoadGroupsFromXML(const TrpXMLItem& AItem);

 protected:
  explicit TfcxStandardPathUniqueValues(std::unique_ptr<TfcxCommonStdPathDTP> AProcessor);

 private:
  std::unique_ptr<TfcxCommonStdPathDTP> FDataTypeProcessor;
  std::unique_ptr<TfcxStdPathGroupManager> FGroupManager;
};

class TfcxDatePathUniqueValues : public TfcxStandardPathUniqueValues {
 public:
  TfcxDatePathUniqueValues(TfcxBaseUniqueValues& AMaster, TfcxDateType ADateType,
                           std::function<bool()> AISODayOfWeek);
  TfcxDateType DateType() const { return FDateType; }
  TfcxCommonDatePathDTP& DatePathProcessor() const;

 private:
  TfcxDateType FDateType;
};

class TfcxTimePathUniqueValues : public TfcxStandardPathUniqueValues {
 public:
  TfcxTimePathUniqueValues(TfcxBaseUniqueValues& AMaster, TfcxTimeType ATimeType);
  TfcxTimeType TimeType() const { return FTimeType; }
  TfcxCommonTimePathDTP& TimePathProcessor() const;

 private:
  TfcxTimeType FTimeType;
};
