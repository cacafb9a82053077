// The source fields of a data source: each names one cube field and how it is read. A source
// field's kind (SourceFieldType) decides the class of its properties, which own the data field and
// the split property; the split property holds the date and time parts to make and the attribute
// source fields (a nested collection). The data source owns the top collection, each source field
// its properties, each properties object its data fields and split property.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "cube_store/source/fcxDataField.h"

class TfcxDataSet;
class TfcxDataSource;
class TfcxSourceField;
class TfcxSourceFields;

// What the cube reads of a reference attribute besides its value: the lookup rows and the key
// column that joins a lookup row to a master value. Source fields of other kinds have no lookup
// rows.
class IfcxCubeReferenceAttribute {
 public:
  virtual ~IfcxCubeReferenceAttribute() = default;
  // The lookup adapter's rows; nullptr unless the field is a reference attribute with an adapter.
  virtual IfcxCubeDataSet* LookupRows() const = 0;
  // The key's data type and its value in the current lookup row (false for a null, and for a
  // field without a key column).
  virtual TfcxDataType IdValueDataType() const = 0;
  virtual bool GetIdData(TfcxRawValue& ARaw) = 0;
};

// The date and time parts and the attributes of a source field.
class TfcxSplitProperty {
 public:
  // The split paths start as the data source's defaults.
  TfcxSplitProperty(TfcxDataSource* ADataSource, TfcxSourceField* AOwnerField);
  TfcxSplitProperty(const TfcxSplitProperty&) = delete;
  TfcxSplitProperty& operator=(const TfcxSplitProperty&) = delete;
  ~TfcxSplitProperty();

  TfcxDateTypes DateSplitPaths() const { return FDateSplitPaths; }
  // odt_None is dropped.
  void SetDateSplitPaths(TfcxDateTypes AValue);
  TfcxTimeTypes TimeSplitPaths() const { return FTimeSplitPaths; }
  // ott_None is dropped.
  void SetTimeSplitPaths(TfcxTimeTypes AValue);
  TfcxSourceFields& Attributes() const { return *FAttributes; }
  TfcxDataSource* ParentComponent() const { return FDataSource; }

 private:
  TfcxDataSource* FDataSource;
  TfcxDateTypes FDateSplitPaths;
  TfcxTimeTypes FTimeSplitPaths;
  std::unique_ptr<TfcxSourceFields> FAttributes;
};

class TfcxSourceFieldProperties {
 public:
  explicit TfcxSourceFieldProperties(TfcxSourceField& ASourceField);
  TfcxSourceFieldProperties(const TfcxSourceFieldProperties&) = delete;
  TfcxSourceFieldProperties& operator=(const TfcxSourceFieldProperties&) = delete;
  virtual ~TfcxSourceFieldProperties();

  TfcxSourceField& SourceField() const { return FSourceField; }
  TfcxSplitProperty& SplitProperty() const { return *FSplitProperty; }
  bool WithCustomCaption() const { return FWithCustomCaption; }
  void SetWithCustomCaption(bool AValue) { FWithCustomCaption = AValue; }
  // Names of attributes giving a value's caption and its sort order.
  const TfcxString& CaptionSourceAttribute() const { return FCaptionSourceAttribute; }
  void SetCaptionSourceAttribute(const TfcxString& AValue) { FCaptionSourceAttribute = AValue; }
  const TfcxString& OrderSourceAttribute() const { return FOrderSourceAttribute; }
  void SetOrderSourceAttribute(const TfcxString& AValue) { FOrderSourceAttribute = AValue; }
  // Whether the cube stores the field's values in a cube stream.
  bool Saved() const { return FSaved; }
  // Ignored by the reference kinds, which are always saved.
  virtual void SetSaved(bool AValue) { FSaved = AValue; }
  // Only custom fields may be computed after all other fields.
  virtual bool CalculateAfterAll() const { return false; }

  // DataFieldName for the reference kinds, CubeFieldName for the others.
  virtual TfcxString GetSourceFieldName() const = 0;
  virtual TfcxDataField& DataField() const = 0;
  // Init of the data field and, when it succeeds, InitField of every attribute (recursively);
  // the data field's result.
  virtual bool InitField();
  // True; the top-level reference kind tests its column.
  virtual bool Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError);

 protected:
  void StoreSaved(bool AValue) { FSaved = AValue; }

 private:
  TfcxSourceField& FSourceField;
  std::unique_ptr<TfcxSplitProperty> FSplitProperty;
  bool FWithCustomCaption = false;
  TfcxString FCaptionSourceAttribute;
  TfcxString FOrderSourceAttribute;
  bool FSaved = false;
};

// A column of the data source's main adapter.
class TfcxReferenceSourceFieldProperties : public TfcxSourceFieldProperties {
 public:
  explicit TfcxReferenceSourceFieldProperties(TfcxSourceField& ASourceField);
  ~TfcxReferenceSourceFieldProperties() override;
  TfcxMainReferenceDataField& DataField() const override { return *FDataField; }
  TfcxString GetSourceFieldName() const override { return FDataField->DataFieldName(); }
  void SetSaved(bool) override {}
  // The data source's adapter.
  virtual TfcxDataSet* DataSet() const;
  // The column test of the data field (no prefix); a failure unbinds the data field. With
  // ASkipFieldsWithError a failure adds no message and passes, the field keeping its failed
  // TestResult.
  bool Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) override;

 protected:
  // For the attribute kind, whose data field reads its own adapter.
  TfcxReferenceSourceFieldProperties(TfcxSourceField& ASourceField, TfcxGetDataSet AGetDataSet);

 private:
  std::unique_ptr<TfcxMainReferenceDataField> FDataField;
};

// An attribute read from a column of a lookup adapter (or of the main adapter itself), joined to
// the master value by the key column IdField.
class TfcxReferenceAttributeSFProperties : public TfcxReferenceSourceFieldProperties {
 public:
  explicit TfcxReferenceAttributeSFProperties(TfcxSourceField& ASourceField);
  ~TfcxReferenceAttributeSFProperties() override;
  TfcxAddonReferenceDataField& IdField() const { return *FIdField; }
  TfcxDataSet* DataSet() const override { return FDataSet; }
  // The data source is told when the adapter goes away, and clears it.
  void SetDataSet(TfcxDataSet* AValue);
  // IdField first; when that fails and the adapter is not the data source's, nothing more (false).
  bool InitField() override;
  // Always passes.
  bool Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) override;

 private:
  TfcxDataSet* FDataSet = nullptr;
  std::unique_ptr<TfcxAddonReferenceDataField> FIdField;
};

class TfcxCustomSourceFieldProperties : public TfcxSourceFieldProperties {
 public:
  explicit TfcxCustomSourceFieldProperties(TfcxSourceField& ASourceField);
  ~TfcxCustomSourceFieldProperties() override;
  TfcxMainCustomDataField& DataField() const override { return *FDataField; }
  TfcxString GetSourceFieldName() const override { return FDataField->CubeFieldName(); }
  bool CalculateAfterAll() const override { return FCalculateAfterAll; }
  void SetCalculateAfterAll(bool AValue) { FCalculateAfterAll = AValue; }

 private:
  std::unique_ptr<TfcxMainCustomDataField> FDataField;
  bool FCalculateAfterAll = false;
};

class TfcxDateSourceFieldProperties : public TfcxSourceFieldProperties {
 public:
  explicit TfcxDateSourceFieldProperties(TfcxSourceField& ASourceField);
  ~TfcxDateSourceFieldProperties() override;
  TfcxMainDateDataField& DataField() const override { return *FDataField; }
  TfcxString GetSourceFieldName() const override { return FDataField->CubeFieldName(); }

 private:
  std::unique_ptr<TfcxMainDateDataField> FDataField;
};

class TfcxTimeSourceFieldProperties : public TfcxSourceFieldProperties {
 public:
  explicit TfcxTimeSourceFieldProperties(TfcxSourceField& ASourceField);
  ~TfcxTimeSourceFieldProperties() override;
  TfcxMainTimeDataField& DataField() const override { return *FDataField; }
  TfcxString GetSourceFieldName() const override { return FDataField->CubeFieldName(); }

 private:
  std::unique_ptr<TfcxMainTimeDataField> FDataField;
};

// One source field, an item of a TfcxSourceFields. It is what the cube reads (IfcxCubeSourceField).
class TfcxSourceField final : public IfcxCubeSourceField, public IfcxCubeReferenceAttribute {
 public:
  // Created custom.
  explicit TfcxSourceField(TfcxSourceFields& ACollection);
  TfcxSourceField(const TfcxSourceField&) = delete;
  TfcxSourceField& operator=(const TfcxSourceField&) = delete;
  ~TfcxSourceField() override;

  TfcxSourceFields& Collection() const { return FCollection; }
  // Owned by the data source's Fields, not by a split property.
  bool IsTopLevel() const;
  // nullptr when the collection belongs to no data source.
  TfcxDataSource* DataSource() const;

  TfcxAttributeType SourceFieldType() const override { return FSourceFieldType; }
  // A new kind replaces SourceFieldProperties (with its data field and split property); at top
  // level fcxsft_Date and fcxsft_Time are ignored.
  void SetSourceFieldType(TfcxAttributeType AValue);
  TfcxSourceFieldProperties& SourceFieldProperties() const { return *FProperties; }
  TfcxDataField& GetDataField() const { return *FDataField; }
  TfcxString SourceFieldName() const { return FProperties->GetSourceFieldName(); }
  // The source field name followed by " (Reference)", " (Custom)", " (Date)" or " (Time)".
  TfcxString DisplayName() const;

  // IfcxCubeSourceField.
  bool Initialised() const override { return FDataField->Initialised(); }
  TfcxString CubeFieldName() const override { return FDataField->CubeFieldName(); }
  TfcxString CubeFieldDisplayLabel() const override { return FDataField->CubeFieldDisplayLabel(); }
  TfcxDataType CubeFieldType() const override { return FDataField->CubeFieldType(); }
  TfcxString NullStr() const override { return FDataField->NullStr(); }
  TfcxCaseSensitive CaseSensitive() const override { return FDataField->CaseSensitive(); }
  bool CalculateAfterAll() const override { return FProperties->CalculateAfterAll(); }
  bool Saved() const override { return FProperties->Saved(); }
  bool WithCustomCaption() const override { return FProperties->WithCustomCaption(); }
  TfcxString CaptionSourceAttribute() const override {
    return FProperties->CaptionSourceAttribute();
  }
  TfcxString OrderSourceAttribute() const override { return FProperties->OrderSourceAttribute(); }
  bool LoadAllValues() const override;
  // The reference kinds' adapter.
  const void* ReferenceDataSet() const override;
  TfcxDateTypes DateSplitPaths() const override;
  TfcxTimeTypes TimeSplitPaths() const override;
  int AttributeCount() const override;
  // Requires 0 <= AIndex < AttributeCount(); raises EListError otherwise.
  TfcxSourceField* Attribute(int AIndex) const override;
  TfcxDataType ValueDataType() const override { return FDataField->ValueDataType(); }
  bool GetData(TfcxRawValue& ARaw) override { return FDataField->GetData(ARaw); }
  const TfcxUnfitValues* UnfitValues() const override { return &FDataField->UnfitValues(); }

  // IfcxCubeReferenceAttribute.
  IfcxCubeDataSet* LookupRows() const override;
  TfcxDataType IdValueDataType() const override;
  bool GetIdData(TfcxRawValue& ARaw) override;

 private:
  TfcxSourceFields& FCollection;
  TfcxAttributeType FSourceFieldType = fcxsft_Custom;
  std::unique_ptr<TfcxSourceFieldProperties> FProperties;
  // FProperties' data field, held for reading without a virtual call per value.
  TfcxDataField* FDataField = nullptr;
};

// A collection of source fields: the data source's top-level fields, or the attributes of a split
// property (whose owner field is then MasterField).
class TfcxSourceFields {
 public:
  TfcxSourceFields(TfcxDataSource* ADataSource, TfcxSourceField* AMasterField);
  TfcxSourceFields(const TfcxSourceFields&) = delete;
  TfcxSourceFields& operator=(const TfcxSourceFields&) = delete;
  ~TfcxSourceFields();

  TfcxDataSource* DataSource() const { return FDataSource; }
  // nullptr for the top-level collection.
  TfcxSourceField* MasterField() const { return FMasterField; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Requires 0 <= AIndex < Count(); raises EListError otherwise.
  TfcxSourceField& Items(int AIndex) const;
  // A new custom field at the end.
  TfcxSourceField& Add();
  // Raises EListError for a bad index.
  void Delete(int AIndex);
  void Clear();
  // The first field whose source field name matches (fcxCompareText), or nullptr.
  TfcxSourceField* GetFieldByName(std::string_view AName) const;

 private:
  TfcxDataSource* FDataSource;
  TfcxSourceField* FMasterField;
  std::vector<std::unique_ptr<TfcxSourceField>> FItems;
};
