// A data source over one dataset of the platform (an in-memory dataset, a database query): each
// source field reads one column, by default as the cube field of the column's own type
// (fcxColumnDataType) and name. A lean stand-in for TfcxDataSource, left for the slice tests'
// support cube; everything else reads through TfcxDataSource with a TfcxDBDataSet.
// The rows are the dataset's. The source owns its source fields and refers to the dataset, which
// it opens when it is closed and closes again afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cube_store/fcxCubeDataSource.h"
#include "platform/data/rtlDataSet.h"

class TfcxDataSetSourceField : public IfcxCubeSourceField {
 public:
  // A reference field on column AColumnName; the cube field takes the column's name.
  explicit TfcxDataSetSourceField(std::string AColumnName);

  const std::string& ColumnName() const { return FColumnName; }
  void SetCubeFieldName(std::string AValue) { FCubeFieldName = std::move(AValue); }
  void SetCubeFieldDisplayLabel(std::string AValue) { FDisplayLabel = std::move(AValue); }
  // Converts the column's values to AType (fcdt_NotImplemented: the column's own type).
  void SetConvertTo(TfcxDataType AType) { FConvertTo = AType; }
  void SetNullStr(std::string AValue) { FNullStr = std::move(AValue); }
  void SetCaseSensitive(TfcxCaseSensitive AValue) { FCaseSensitive = AValue; }
  void SetWithCustomCaption(bool AValue) { FWithCustomCaption = AValue; }

  // Binds the column of ADataSet; false (not initialised) when it has no such loadable column.
  bool Init(rtl::TDataSet* ADataSet);
  // "" when the column exists in ADataSet, else the reason, ending with CR LF.
  std::string TestColumn(const rtl::TDataSet* ADataSet, const std::string& ADataSetName) const;

  TfcxAttributeType SourceFieldType() const override { return fcxsft_Reference; }
  bool Initialised() const override { return FField != nullptr; }
  TfcxString CubeFieldName() const override { return FCubeFieldName; }
  // The label set, else the column's display label, else the cube field name.
  TfcxString CubeFieldDisplayLabel() const override;
  TfcxDataType CubeFieldType() const override;
  TfcxString NullStr() const override { return FNullStr; }
  TfcxCaseSensitive CaseSensitive() const override { return FCaseSensitive; }
  bool CalculateAfterAll() const override { return false; }
  bool Saved() const override { return true; }
  bool WithCustomCaption() const override { return FWithCustomCaption; }
  TfcxString CaptionSourceAttribute() const override { return {}; }
  TfcxString OrderSourceAttribute() const override { return {}; }
  bool LoadAllValues() const override { return false; }
  const void* ReferenceDataSet() const override;
  TfcxDateTypes DateSplitPaths() const override { return {}; }
  TfcxTimeTypes TimeSplitPaths() const override { return {}; }
  int AttributeCount() const override { return 0; }
  IfcxCubeSourceField* Attribute(int) const override { return nullptr; }
  TfcxDataType ValueDataType() const override { return FColumnType; }
  bool GetData(TfcxRawValue& ARaw) override;

 private:
  std::string FColumnName;
  std::string FCubeFieldName;
  std::string FDisplayLabel;
  std::string FNullStr;
  TfcxCaseSensitive FCaseSensitive = cs_Default;
  TfcxDataType FConvertTo = fcdt_NotImplemented;
  bool FWithCustomCaption = false;
  TfcxDataType FColumnType = fcdt_NotImplemented;
  rtl::TField* FField = nullptr;
  rtl::Variant FValue;  // reused from row to row
};

class TfcxDataSetSource : public IfcxCubeDataSource, public IfcxCubeDataSet {
 public:
  explicit TfcxDataSetSource(rtl::TDataSet* ADataSet = nullptr);
  ~TfcxDataSetSource() override;

  // A destruction notice of the dataset clears it.
  rtl::TDataSet* SourceDataSet() const { return FDataSet; }
  void SetSourceDataSet(rtl::TDataSet* ADataSet);
  // Appends a source field on that column; returns it.
  TfcxDataSetSourceField& AddField(const std::string& AColumnName);
  void DeleteFields() { FFields.clear(); }

  // False with "Main DataSet is not assigned;" or the dataset's error in OpenErrorMessage.
  bool Open() override;
  TfcxString OpenErrorMessage() const override { return FOpenErrorMessage; }
  void Close() override;
  uint32_t OpenTime() const override { return FOpenTime; }
  uint32_t DBOpenTime() const override { return FDBOpenTime; }
  uint32_t DBCloseTime() const override { return FDBCloseTime; }
  // "Main DataSet is not assigned;", missing columns and duplicate cube field names; with
  // ASkipFieldsWithError a field on a missing column passes and is left out.
  bool Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) override;
  // One field per loadable column.
  void AddFields() override;
  void InitFields(bool ALoaded) override;
  int SourceFieldCount() const override { return static_cast<int>(FFields.size()); }
  IfcxCubeSourceField* SourceField(int AIndex) const override { return FFields.at(AIndex).get(); }
  IfcxCubeDataSet* DataSet() const override;
  bool GetCustomAttributeValue(const TfcxString&, const TfcxString&, const rtl::Variant&,
                               rtl::Variant&) override {
    return false;
  }

  void First() override { FDataSet->First(); }
  void Next() override { FDataSet->Next(); }
  bool Eof() override { return FDataSet->Eof(); }
  bool NeedInitDataSource() const override { return FNeedInitDataSource; }
  void SetNeedInitDataSource(bool AValue) override { FNeedInitDataSource = AValue; }

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  IfcxCubeDataSet* const FRows = this;
  rtl::TDataSet* FDataSet = nullptr;
  std::vector<std::unique_ptr<TfcxDataSetSourceField>> FFields;
  std::vector<bool> FSkipped;  // per field: left out by a Test with ASkipFieldsWithError
  bool FOpenedDataSet = false;
  bool FNeedInitDataSource = false;
  uint32_t FOpenTime = 0;
  uint32_t FDBOpenTime = 0;
  uint32_t FDBCloseTime = 0;
  TfcxString FOpenErrorMessage;
};
