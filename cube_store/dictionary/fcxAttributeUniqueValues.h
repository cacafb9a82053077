// The dictionary of an attribute sub-field: its own values, plus one link per master position to
// the attribute entry of that master value (a per-value array registered with the master
// dictionary, so links follow the master's insertions, deletions and reorderings). The master
// dictionary outlives it.
#pragma once

#include "cube_store/dictionary/fcxBaseUniqueValues.h"

class IfcxCubeSourceField;

// Converts ARaw of type AFrom into type ATo in place (nothing when they are equal); false when the
// value does not convert.
bool fcxConvertRaw(TfcxRawValue& ARaw, TfcxDataType AFrom, TfcxDataType ATo);

class TfcxAttributeUniqueValues : public TfcxBaseUniqueValues {
 public:
  // AField is the attribute sub-field; its type, master-source and load-all flags are taken from
  // it by the split manager.
  TfcxAttributeUniqueValues(IfcxUVField& AField, TfcxBaseUniqueValues& ABaseUniqueValues,
                            TfcxAttributeType AAttributeType, bool AWithCustomCaption);
  ~TfcxAttributeUniqueValues() override;

  TfcxBaseUniqueValues& BaseUniqueValues() const { return FBaseUniqueValues; }
  TfcxAttributeType AttributeType() const { return FAttributeType; }
  bool FromMasterSource() const { return FFromMasterSource; }
  void SetFromMasterSource(bool AValue) { FFromMasterSource = AValue; }
  bool LoadAllValues() const { return FLoadAllValues; }
  void SetLoadAllValues(bool AValue) { FLoadAllValues = AValue; }
  bool CalculateAfterAll() const { return FCalculateAfterAll; }
  void SetCalculateAfterAll(bool AValue) { FCalculateAfterAll = AValue; }
  const std::string& AttributeName() const { return fcField().CubeFieldName(); }
  // The source field whose current row gives the value of a reference attribute: that of the
  // attribute field's loader while it loads from a data source; nullptr otherwise.
  IfcxCubeSourceField* DataField() const;

  // The attribute entry linked to master position APosition, or fcxNoUV.
  TfcxCommonUV Link(int APosition) const;
  void SetLink(int APosition, TfcxCommonUV AEntry);
  // Every link empty.
  void ClearLinks() { FLinks.Reset(); }
  // The Index of the linked entry, or -1.
  int LinkIndex(int APosition) const;
  // The attribute entry for the master value at APosition: the current row's value of the data
  // field (reference; APosition is not read), the cube's custom attribute value (custom), the
  // date or time of the master value (date, time); the null entry when there is none. Found or
  // added.
  TfcxCommonUV ComputeValue(int APosition);
  // The null entry, made when missing.
  TfcxCommonUV NullEntry();

 protected:
  void SaveLinksToStream(rtl::TStream& AStream) const override;
  std::vector<int32_t> ReadLinksFromStream(rtl::TStream& AStream, int AValueCount) override;
  void LoadLinks(const std::vector<int32_t>& ALinks) override;
  void AppendLinks(const std::vector<int32_t>& ALinks) override;

 private:
  TfcxBaseUniqueValues& FBaseUniqueValues;
  TfcxAttributeType FAttributeType;
  bool FFromMasterSource = false;
  bool FLoadAllValues = false;
  bool FCalculateAfterAll = false;
  TfcxPerValueVector<TfcxCommonUV> FLinks;
};
