// The fields of a cube. A top-level field (Level 0) owns a dictionary of its distinct values and
// has a slot in every record; a sub-field (date part, time part, attribute) derives its value
// from its master field's entry and has no slot. Every field with a dictionary has a sub-field
// list (Fields), which owns the sub-fields; the cube's field list owns the top-level fields. A
// field owns its dictionary and, while it loads, its data loader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/dictionary/fcxUVField.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"

class TfcxAttributeFields;
class TfcxBaseUniqueValues;
class TfcxCommonDataLoader;
class TfcxCommonDataTypeProcessor;
class TfcxCommonUVField;
class TfcxCube;
class TfcxFormat;
class TfcxSourceRecord;
class TrpXMLItem;
class IfcxCubeSourceField;

// The field as alerts and slices name it.
class TfcxCubeField {
 public:
  virtual ~TfcxCubeField() = default;
};

// Property records for fields made from definitions (cube streams, calculated fields).
struct TfcxFieldProperties {
  TfcxString CubeFieldName;
  TfcxString CubeFieldDisplayLabel;
  TfcxDataType DataType = fcdt_Error;
  bool CaseSensitive = true;
  TfcxString NullStr;
  bool Saved = false;
  bool CalculateAfterAll = false;
};

struct TfcxCFieldProperties {
  TfcxFieldProperties FieldProperties;
  TfcxCFieldType CFieldType = fcft_Simple;
  TfcxString CalcString;
};

// fcvtString, fcvtOrdinal, fcvtFloat or fcvtDate: how filters and groups classify a data type.
TfcxVarType fcxVarTypeOf(TfcxDataType ADataType);

class TfcxCommonField : public TfcxCubeField, public IfcxUVField {
 public:
  explicit TfcxCommonField(TfcxCube* ACube);
  TfcxCommonField(const TfcxCommonField&) = delete;
  TfcxCommonField& operator=(const TfcxCommonField&) = delete;
  ~TfcxCommonField() override;

  TfcxCube* Cube() const { return FCube; }
  // nullptr for a top-level field.
  TfcxCommonUVField* MasterField() const { return FMasterField; }
  // Level entries: 0 the top-level field, k the master at level k, the last the direct master;
  // empty for a top-level field.
  const std::vector<TfcxCommonUVField*>& MasterFieldsMap() const { return FMasterFieldsMap; }
  // The sub-fields; nullptr on part fields.
  TfcxAttributeFields* Fields() const { return FFields.get(); }

  bool CaseSensitive() const override { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }
  const std::string& NullStr() const override { return FNullStr; }
  void SetNullStr(const std::string& AValue) override { FNullStr = AValue; }
  const TfcxString& CubeFieldDisplayLabel() const { return FCubeFieldDisplayLabel; }
  // When the label differs: in a cube change bracket, every attached slice is told
  // (UpdateDisplayLabel), the label stored, and the bracket closed with an empty change set.
  void SetCubeFieldDisplayLabel(const TfcxString& AValue);
  const std::string& CubeFieldName() const override { return FCubeFieldName; }
  TfcxDataType DataType() const override { return FDataType; }
  TfcxVarType fcxVarType() const { return fcxVarTypeOf(FDataType); }
  // The position in its list; for a top-level field also its record slot.
  int Index() const override { return FIndex; }
  void SetIndex(int AIndex) { FIndex = AIndex; }
  // An attribute field's position in its master's attributes.
  int AttributeIndex() const { return FAttributeIndex; }
  void SetAttributeIndex(int AValue) { FAttributeIndex = AValue; }
  int Level() const { return FLevel; }
  bool Saved() const { return FSaved; }
  // The base stores true whatever is given.
  virtual void SetSaved(bool AValue);

  TfcxDataLoaderType DataLoaderType() const { return FDataLoaderType; }
  // Nothing when unchanged; a part field always stays dlt_None. The new loader is made before the
  // old one is freed. dlt_DataSource is set by AssignSourceField only (EfcError code 0 here).
  void SetDataLoaderType(TfcxDataLoaderType AValue);
  // nullptr while the type is dlt_None.
  TfcxCommonDataLoader* DataLoader() const { return FDataLoader.get(); }

  // The date and time part an old cube stream's field stood for.
  TfcxDateType OldStreamDatePart() const { return FOldStreamDatePart; }
  TfcxTimeType OldStreamTimePart() const { return FOldStreamTimePart; }
  void SetOldStreamParts(TfcxDateType ADatePart, TfcxTimeType ATimePart);

  // nullptr for a field without values (fcdt_Error).
  virtual TfcxCommonDataTypeProcessor* DataTypeProcessor() const = 0;
  // The caption and the value at dictionary position AIndex; empty and unassigned in the base.
  virtual TfcxString GetCaptionValueAtIndex(int AIndex) const;
  virtual rtl::Variant GetValueAsVariantAtIndex(int AIndex) const;
  virtual bool CanGroup() const;
  virtual void SetCanGroup(bool AValue);
  // nullptr when the field cannot group.
  virtual IfcxFieldGroups* GroupManager() const;
  // The "Field" item: name, label, null text, case sensitivity, data type, Saved.
  virtual void SaveFieldToXML(TrpXMLItem& AItem) const;
  // Called once the field was made from its definition: a sub-field registers with its master's
  // splits (EfcError code 6, 7 or 8 when the master has no split support).
  virtual void FieldLoaded();
  // Reads what needs the sub-fields to exist.
  virtual void LoadFieldFromXML(const TrpXMLItem& AItem);
  // The field's value block of a cube stream, when Saved; then the sub-fields' in order.
  virtual void SaveValuesToStream(rtl::TStream& AStream) const;
  virtual void LoadValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor);
  virtual void AppendValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor);
  // The display format of the processor; raises EfcError code 0 for a field without values.
  virtual const TfcxFormat& DisplayFormat() const;
  // Assigned to the processor only when it differs.
  virtual void SetDisplayFormat(const TfcxFormat& AValue);
  virtual TfcxDateType DateType() const { return odt_None; }
  // A sub-field: the position of its value for the master entry at position AMasterIndex (-1:
  // none). A top-level field: AMasterIndex itself.
  virtual int MapFromMasterIndex(int AMasterIndex) const;

  // Groups, for the slice engine: a field that cannot group answers with empty captions, counts
  // 0 and indexes -1.
  TfcxString GetGroupCaption(int AGroupIndex) const;
  int GroupCount() const;
  int GetGroupIndexByOrder(int AOrder) const { return AOrder; }
  int GetGroupUVCount(int AGroupIndex) const;
  int GetGroupUVIndexByOrder(int AGroupIndex, int AOrder) const;
  bool HasGroups() const { return GroupCount() > 0; }
  int NonGroupUVCount() const;
  int GetNonGroupUVIndexByOrder(int AOrder) const;
  TfcxString GetUVCaptionInGroup(int AGroupIndex, int AOrder) const;
  TfcxString GetUVCaptionInNonGroups(int AOrder) const;
  void SetGroupCaption(int AGroupIndex, const TfcxString& AValue);
  // The sub-field of that name, or nullptr.
  TfcxCommonField* GetAttribute(const TfcxString& AName) const;

  // IfcxUVField, for the dictionaries.
  bool LegacyTextLoad() const override;
  bool CubeAppending() const override;
  const TfcxFormat* DefaultFormat(TfcxDataType ADataType) const override;
  void AddSortTime(uint32_t AMilliseconds) override;

 protected:
  // The master, the level and the master fields map of a sub-field of AMaster.
  void BindMaster(TfcxCommonUVField* AMaster);
  // Name, label, type, case sensitivity, null text and Saved from a definition.
  void AssignProperties(const TfcxFieldProperties& AProperties);

  TfcxCube* FCube;
  TfcxCommonUVField* FMasterField = nullptr;
  std::vector<TfcxCommonUVField*> FMasterFieldsMap;
  std::unique_ptr<TfcxAttributeFields> FFields;
  bool FCaseSensitive = true;
  TfcxString FNullStr;
  TfcxString FCubeFieldDisplayLabel;
  TfcxString FCubeFieldName;
  TfcxDataType FDataType = fcdt_Error;
  int FIndex = 0;
  int FAttributeIndex = 0;
  int FLevel = 0;
  bool FSaved = false;
  TfcxDataLoaderType FDataLoaderType = dlt_None;
  std::unique_ptr<TfcxCommonDataLoader> FDataLoader;
  TfcxDateType FOldStreamDatePart = odt_None;
  TfcxTimeType FOldStreamTimePart = ott_None;
};

// A field with a dictionary of its own values.
class TfcxCommonUVField : public TfcxCommonField {
 public:
  explicit TfcxCommonUVField(TfcxCube* ACube);
  ~TfcxCommonUVField() override;

  // nullptr for a field without values (fcdt_Error) and before PrepareField.
  TfcxBaseUniqueValues* UniqueValues() const { return FUniqueValues.get(); }
  void SetUniqueValues(std::unique_ptr<TfcxBaseUniqueValues> AValue);
  // Detaches the dictionary (the attributes manager takes it back).
  std::unique_ptr<TfcxBaseUniqueValues> TakeUniqueValues();
  bool CalculateAfterAll() const { return FCalculateAfterAll; }
  void SetCalculateAfterAll(bool AValue) { FCalculateAfterAll = AValue; }
  // The split machinery of the dictionary: nullptr while dates, times and attributes cannot be
  // split off (no dictionary, or no split support).
  virtual IfcxFieldSplits* Splits() const;

  // Frees the dictionary, gives the field a new empty sub-field list and, unless the type is
  // fcdt_Error, a new dictionary from the loader (which also applies the source field's splits).
  void PrepareField();
  // For a loader whose source widened the field's type while loading: the type the next
  // PrepareField makes the dictionary for.
  void SetLoadDataType(TfcxDataType AValue) { FDataType = AValue; }

  TfcxCommonDataTypeProcessor* DataTypeProcessor() const override;
  TfcxString GetCaptionValueAtIndex(int AIndex) const override;
  rtl::Variant GetValueAsVariantAtIndex(int AIndex) const override;
  bool CanGroup() const override;
  void SetCanGroup(bool AValue) override;
  IfcxFieldGroups* GroupManager() const override;
  void SaveFieldToXML(TrpXMLItem& AItem) const override;
  void FieldLoaded() override;
  void LoadFieldFromXML(const TrpXMLItem& AItem) override;
  void SaveValuesToStream(rtl::TStream& AStream) const override;
  void LoadValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) override;
  void AppendValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) override;

 protected:
  std::unique_ptr<TfcxBaseUniqueValues> FUniqueValues;
  bool FCalculateAfterAll = false;
};

// A field filled from a data source field or from a cube stream.
class TfcxUVField : public TfcxCommonUVField {
 public:
  // From a data source field: Saved, bound to the source field (dlt_DataSource), prepared.
  TfcxUVField(TfcxCube* ACube, IfcxCubeSourceField& ASourceField);
  // From a definition: dlt_Stream, prepared.
  TfcxUVField(TfcxCube* ACube, const TfcxFieldProperties& AFieldProperties);

  // Loader dlt_DataSource reading ASourceField; name, label, type, CalculateAfterAll, case
  // sensitivity and null text from it.
  void AssignSourceField(IfcxCubeSourceField& ASourceField);

 protected:
  // For sub-classes that bind a master first.
  explicit TfcxUVField(TfcxCube* ACube);
};

// A sub-field whose values are linked to the master's entries.
class TfcxAttributeField : public TfcxUVField {
 public:
  // From a data source field of the master's split property.
  TfcxAttributeField(TfcxCommonUVField& AMasterField, TfcxAttributeType AAttributeType,
                     int AAttributeIndex, IfcxCubeSourceField& ASourceField);
  // From a definition (AttributeIndex 0).
  TfcxAttributeField(TfcxCommonUVField& AMasterField, TfcxAttributeType AAttributeType,
                     const TfcxFieldProperties& AFieldProperties);

  TfcxAttributeType AttributeType() const { return FAttributeType; }
  bool FromMasterSource() const { return FFromMasterSource; }
  bool LoadAllValues() const { return FLoadAllValues; }
  // Stores AValue for custom, date and time attributes, true for reference attributes.
  void SetSaved(bool AValue) override;
  void SaveFieldToXML(TrpXMLItem& AItem) const override;
  // Through the master's attribute links.
  int MapFromMasterIndex(int AMasterIndex) const override;

 private:
  TfcxAttributeType FAttributeType;
  bool FFromMasterSource = false;
  bool FLoadAllValues = false;
};

// A getter of a calculated field's value for one record: true with AValue, false for null.
using TfcxGetDataForRecord =
    std::function<bool(TfcxSourceRecord& ASourceRecord, rtl::Variant& AValue)>;

// A top-level field computed per record (dlt_Calculation); it keeps its loader after loading.
class TfcxCalcField : public TfcxCommonUVField {
 public:
  TfcxCalcField(TfcxCube* ACube, const TfcxCFieldProperties& ACFieldProperties);

  TfcxCFieldType CFieldType() const { return FCFieldType; }
  const TfcxString& SystemText() const { return FSystemText; }
  // Empty for fcft_Simple.
  const TfcxGetDataForRecord& ValueGetter() const { return FValueGetter; }

 private:
  TfcxCFieldType FCFieldType;
  TfcxString FSystemText;
  TfcxGetDataForRecord FValueGetter;
};

// A date or time part of its master field; its values live in the part dictionary.
class TfcxCommonStdPathField : public TfcxCommonField {
 public:
  // Raises EfcError code 4 without a part dictionary.
  TfcxCommonStdPathField(TfcxCommonUVField& AMasterField, const TfcxFieldProperties& AProperties,
                         std::unique_ptr<IfcxPartValues> APartValues);
  ~TfcxCommonStdPathField() override;

  IfcxPartValues& StdPathUniqueValues() const { return *FPartValues; }

  TfcxCommonDataTypeProcessor* DataTypeProcessor() const override;
  TfcxString GetCaptionValueAtIndex(int AIndex) const override;
  // The part value as an integer.
  rtl::Variant GetValueAsVariantAtIndex(int AIndex) const override;
  bool CanGroup() const override;
  void SetCanGroup(bool AValue) override;
  IfcxFieldGroups* GroupManager() const override;
  void SaveValuesToStream(rtl::TStream& AStream) const override;
  void LoadValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) override;
  void AppendValuesFromStream(rtl::TStream& AStream, int AMajor, int AMinor) override;
  // The part value's position for the master entry.
  int MapFromMasterIndex(int AMasterIndex) const override;

 private:
  std::unique_ptr<IfcxPartValues> FPartValues;
};

class TfcxCommonDatePathField : public TfcxCommonStdPathField {
 public:
  TfcxCommonDatePathField(TfcxCommonUVField& AMasterField, TfcxDateType ADateType,
                          const TfcxFieldProperties& AProperties,
                          std::unique_ptr<IfcxPartValues> APartValues);
  TfcxDateType DateType() const override { return FDateType; }
  void SaveFieldToXML(TrpXMLItem& AItem) const override;
  // Switches the master's date splitting on and registers with its paths.
  void FieldLoaded() override;

 private:
  TfcxDateType FDateType;
};

class TfcxCommonTimePathField : public TfcxCommonStdPathField {
 public:
  TfcxCommonTimePathField(TfcxCommonUVField& AMasterField, TfcxTimeType ATimeType,
                          const TfcxFieldProperties& AProperties,
                          std::unique_ptr<IfcxPartValues> APartValues);
  TfcxTimeType TimeType() const { return FTimeType; }
  void SaveFieldToXML(TrpXMLItem& AItem) const override;
  void FieldLoaded() override;

 private:
  TfcxTimeType FTimeType;
};

// The field an alert names.
inline TfcxCommonField* fcxAlertField(TfcxCubeField* AField) {
  return static_cast<TfcxCommonField*>(AField);
}
