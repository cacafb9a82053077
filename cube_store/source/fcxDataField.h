// The data fields of a data source: each describes the cube field one source field makes and reads
// its value row by row. A reference field reads a column of an adapter's dataset, a custom field
// asks the data source's OnGetCustomValue, and the date and time fields of a split are computed by
// the cube from their master field. A data field refers to its adapter through the getter given at
// creation and to the column it is bound to; it owns neither.
#pragma once

#include <functional>
#include <string>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlDataSet.h"

class TfcxDataSet;
class TfcxDataSource;

// The adapter a data field reads: the data source's for a top-level field, its own for a reference
// attribute.
using TfcxGetDataSet = std::function<TfcxDataSet*()>;

class TfcxDataField {
 public:
  explicit TfcxDataField(TfcxGetDataSet AGetDataSet);
  TfcxDataField(const TfcxDataField&) = delete;
  TfcxDataField& operator=(const TfcxDataField&) = delete;
  virtual ~TfcxDataField() = default;

  const TfcxString& CubeFieldName() const { return FCubeFieldName; }
  void SetCubeFieldName(const TfcxString& AValue) { FCubeFieldName = AValue; }
  // CubeFieldName while no own label is stored.
  const TfcxString& CubeFieldDisplayLabel() const;
  // A label equal to CubeFieldName is stored empty.
  void SetCubeFieldDisplayLabel(const TfcxString& AValue);
  TfcxDataType CubeFieldType() const { return FCubeFieldType; }
  // Ignored while Convert is off.
  void SetCubeFieldType(TfcxDataType AValue);
  int CubeFieldSize() const { return FCubeFieldSize; }
  // Ignored while Convert is off.
  void SetCubeFieldSize(int AValue);
  const TfcxString& NullStr() const { return FNullStr; }
  void SetNullStr(const TfcxString& AValue) { FNullStr = AValue; }
  TfcxCaseSensitive CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(TfcxCaseSensitive AValue) { FCaseSensitive = AValue; }
  bool Convert() const { return FConvert; }
  virtual void SetConvert(bool AValue) { FConvert = AValue; }
  // True after an Init that succeeded; only such a field is read.
  bool Initialised() const { return FInitialised; }
  // The getter's adapter, or nullptr.
  TfcxDataSet* DataSet() const { return FGetDataSet ? FGetDataSet() : nullptr; }

  // Prepares the field for reading; false when it cannot be read (it then reads nulls).
  virtual bool Init() = 0;
  // The data type whose representation GetData delivers.
  virtual TfcxDataType ValueDataType() const { return FCubeFieldType; }
  // The value of the current row: true with ARaw holding it, false (ARaw without value) for a null
  // and for a value that cannot be read, which is counted in UnfitValues. ARaw's buffers are reused.
  virtual bool GetData(TfcxRawValue& ARaw) = 0;
  const TfcxUnfitValues& UnfitValues() const { return FUnfit; }

 protected:
  void CountUnfit(std::string_view AValue) { FUnfit.Add(AValue); }
  void SetInitialised(bool AValue) { FInitialised = AValue; }
  // Bypass Convert: for the column's own type and for the fixed types of split fields.
  void StoreCubeFieldType(TfcxDataType AValue) { FCubeFieldType = AValue; }
  void StoreCubeFieldSize(int AValue) { FCubeFieldSize = AValue; }
  void StoreConvert(bool AValue) { FConvert = AValue; }

 private:
  TfcxGetDataSet FGetDataSet;
  TfcxString FCubeFieldName;
  TfcxString FCubeFieldDisplayLabel;
  TfcxDataType FCubeFieldType = fcdt_NotImplemented;
  int FCubeFieldSize = 0;
  TfcxString FNullStr;
  TfcxCaseSensitive FCaseSensitive = cs_Default;
  bool FConvert = true;
  bool FInitialised = false;
  TfcxUnfitValues FUnfit;
};

// A column of the adapter's dataset. Without Convert the cube field takes the column's type and
// size; GetData always delivers the column type's representation (the cube converts). A column
// whose type follows its values may widen while rows are read: DataFieldType (and, without
// Convert, CubeFieldType) follows it from the value that widened it on.
class TfcxReferenceDataField : public TfcxDataField {
 public:
  explicit TfcxReferenceDataField(TfcxGetDataSet AGetDataSet);

  const TfcxString& DataFieldName() const { return FDataFieldName; }
  // A new name also becomes CubeFieldName; then Init runs, and the display label becomes the
  // column's label when Init succeeded, else the data field name.
  void SetDataFieldName(const TfcxString& AValue);
  // Switching Convert off runs Init.
  void SetConvert(bool AValue) override;

  // What Init found of the column: label "", size 0, index -1 and fcdt_NotImplemented when unbound.
  const TfcxString& DataFieldDisplayLabel() const { return FDataFieldDisplayLabel; }
  int DataFieldSize() const { return FDataFieldSize; }
  int DataFieldIndex() const { return FDataFieldIndex; }
  TfcxDataType DataFieldType() const { return FDataFieldType; }
  // The dataset field read, when the adapter is a TfcxDBDataSet; else nullptr.
  rtl::TField* Field() const { return FField; }

  // Binds the column DataFieldName of the adapter: false (unbound) without a name, without an
  // adapter that has the column, or for a column that is not loadable. A binary blob column of a
  // dataset loads as String: a value that is not UTF-8 text reads as a null and is counted.
  bool Init() override;
  // Forgets the column: not initialised, reads nulls.
  void Unbind();
  // Unbinds when the field reads AAdapter (an adapter that goes away).
  void DataSetRemoved(const TfcxDataSet* AAdapter);
  TfcxDataType ValueDataType() const override { return FDataFieldType; }
  bool GetData(TfcxRawValue& ARaw) override;

  // Appends a line, ending with CR LF and preceded by APrefix and a blank when APrefix is given,
  // for each fault: no DataFieldName, no CubeFieldName, a column the adapter lacks. The outcome is
  // kept as TestResult.
  bool Test(const TfcxString& APrefix, TfcxString& AErrorMessage);
  bool TestResult() const { return FTestResult; }
  void SetTestResult(bool AValue) { FTestResult = AValue; }

 private:
  // Takes the type the dataset field widened to.
  void FollowFieldType();

  TfcxString FDataFieldName;
  TfcxString FDataFieldDisplayLabel;
  int FDataFieldSize = 0;
  int FDataFieldIndex = -1;
  TfcxDataType FDataFieldType = fcdt_NotImplemented;
  // The adapter bound by Init, and its dataset field when it is a TfcxDBDataSet.
  TfcxDataSet* FAdapter = nullptr;
  rtl::TField* FField = nullptr;
  rtl::TFieldType FFieldType = rtl::ftUnknown;
  bool FTestResult = false;
  // Reused from row to row.
  rtl::Variant FValue;
};

class TfcxMainReferenceDataField : public TfcxReferenceDataField {
 public:
  using TfcxReferenceDataField::TfcxReferenceDataField;
  // For reference attributes: keep the values of lookup rows that match no master value.
  bool LoadAllValues() const { return FLoadAllValues; }
  void SetLoadAllValues(bool AValue) { FLoadAllValues = AValue; }

 private:
  bool FLoadAllValues = false;
};

// The key column of a lookup dataset.
class TfcxAddonReferenceDataField : public TfcxReferenceDataField {
 public:
  using TfcxReferenceDataField::TfcxReferenceDataField;
};

// A value given by the data source's OnGetCustomValue for CubeFieldName, converted to
// CubeFieldType.
class TfcxMainCustomDataField : public TfcxDataField {
 public:
  TfcxMainCustomDataField(TfcxGetDataSet AGetDataSet, TfcxDataSource* ADataSource);
  // Always succeeds.
  bool Init() override;
  // False when the event gives no value, when there is no data source, and when the value does
  // not convert (counted); the conversion error of the Date, Time and TimeStamp types (their
  // processors' ToPointer) reaches the caller.
  bool GetData(TfcxRawValue& ARaw) override;

 private:
  TfcxDataSource* FDataSource;
  rtl::Variant FValue;
};

// The date (fcdt_Date) or time (fcdt_Time) of a split: the cube computes its values from the
// master field, so the field itself reads none.
class TfcxMainDateDataField : public TfcxDataField {
 public:
  explicit TfcxMainDateDataField(TfcxGetDataSet AGetDataSet);
  bool Init() override;
  bool GetData(TfcxRawValue& ARaw) override;
};

class TfcxMainTimeDataField : public TfcxDataField {
 public:
  explicit TfcxMainTimeDataField(TfcxGetDataSet AGetDataSet);
  bool Init() override;
  bool GetData(TfcxRawValue& ARaw) override;
};
