// The data source component: which columns of which rows become cube fields, and the values of
// each row. It owns its source fields (with their properties, data fields and split properties);
// it refers to its main adapter and to the lookup adapters of reference attributes, which a
// destruction notice clears. The cube reads it through IfcxCubeDataSource.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxSourceField.h"
#include "platform/base/rtlComponent.h"
#include "platform/base/rtlVariant.h"

using TfcxGetCustomValue = std::function<bool(rtl::TComponent* Sender,
                                              const TfcxString& ACubeFieldName,
                                              rtl::Variant& AValue)>;

// An adapter listed by TestDataSet, under "Fact table" or "Reference DataSet for field <name>".
struct TfcxDataSetListItem {
  TfcxString Name;
  TfcxDataSet* DataSet = nullptr;
};

class TfcxDataSource : public IfcxCubeDataSource {
 public:
  TfcxDataSource();
  ~TfcxDataSource() override;

  static constexpr const char* Version() { return "2025.2.5"; }
  TfcxDataSet* DataSet() const override { return FDataSet; }
  void SetDataSet(TfcxDataSet* AValue);
  TfcxSourceFields& Fields() const { return *FFields; }
  // The split paths new split properties start with; odt_None and ott_None are dropped.
  TfcxDateTypes DefaultDateSplitPaths() const { return FDefaultDateSplitPaths; }
  void SetDefaultDateSplitPaths(TfcxDateTypes AValue);
  TfcxTimeTypes DefaultTimeSplitPaths() const { return FDefaultTimeSplitPaths; }
  void SetDefaultTimeSplitPaths(TfcxTimeTypes AValue);
  // AddFields skips hidden columns when on.
  bool UseOnlyVisibleFields() const { return FUseOnlyVisibleFields; }
  void SetUseOnlyVisibleFields(bool AValue) { FUseOnlyVisibleFields = AValue; }
  TfcxGetCustomAttributeValue OnGetCustomAttributeValue;
  TfcxGetCustomValue OnGetCustomValue;

  // Milliseconds of the last Open (whole, and opening the adapters), and of closing the adapters
  // since that Open began.
  uint32_t OpenTime() const override { return FOpenTime; }
  uint32_t DBOpenTime() const override { return FDBOpenTime; }
  uint32_t DBCloseTime() const override { return FDBCloseTime; }
  // The test's lines or the error's message when the last Open returned false.
  TfcxString OpenErrorMessage() const override { return FOpenErrorMessage; }

  // Closes a previous open first, then opens the main and lookup adapters that are not open;
  // false when TestDataSet fails or an adapter raises (Close then closes those opened).
  bool Open() override;
  // Closes the adapters Open opened; those found open are only given back what a load changed
  // (EndLoad). Every adapter is handled; the first error is raised afterwards.
  void Close() override;
  // Clears AErrorMessage; TestDataSet, duplicate cube field names and display labels of the
  // top-level fields, then each field's own test. With ASkipFieldsWithError a field whose column
  // is missing passes and is left out by InitFields. On failure every top-level reference field
  // is marked not initialised and not tested.
  bool Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) override;
  // False, appending a line that ends with CR LF, without a main adapter with a dataset, or with a
  // reference attribute whose adapter has none (checking stops there). AList, when given, receives
  // the main adapter and every reference attribute's adapter, in order, on success.
  bool TestDataSet(TfcxString& AErrorMessage, std::vector<TfcxDataSetListItem>* AList);
  // Deletes all source fields, then adds a reference field per loadable column of the main
  // adapter (visible ones only with UseOnlyVisibleFields), bound and counted as tested. Nothing
  // more without a dataset.
  void AddFields() override;
  // Prepares the fields for reading (nothing without a main adapter with a dataset): every
  // top-level field that is not a reference field, and the reference fields that passed their
  // last test (all of them when ALoaded), with their attributes.
  void InitFields(bool ALoaded) override;
  // InitFields(false), once the component reader has set the properties.
  void Loaded() override;
  void DeleteFields() { FFields->Clear(); }
  // OnGetCustomValue's answer; false when unassigned.
  bool GetCustomValue(const TfcxString& ACubeFieldName, rtl::Variant& AValue);
  // OnGetCustomAttributeValue's answer; false when unassigned.
  bool GetCustomAttributeValue(const TfcxString& AMasterFieldName,
                               const TfcxString& ASplitPathName, const rtl::Variant& AMasterValue,
                               rtl::Variant& ASplitPathValue) override;
  int SourceFieldCount() const override { return FFields->Count(); }
  TfcxSourceField* SourceField(int AIndex) const override { return &FFields->Items(AIndex); }

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  struct TOpenedDataSet {
    TfcxDataSet* DataSet;
    bool WasActive;
  };

  TfcxDataSet* FDataSet = nullptr;
  std::unique_ptr<TfcxSourceFields> FFields;
  TfcxDateTypes FDefaultDateSplitPaths;
  TfcxTimeTypes FDefaultTimeSplitPaths;
  bool FUseOnlyVisibleFields = false;
  uint32_t FOpenTime = 0;
  uint32_t FDBOpenTime = 0;
  uint32_t FDBCloseTime = 0;
  TfcxString FOpenErrorMessage;
  std::vector<TOpenedDataSet> FOpened;
};
