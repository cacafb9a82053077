// The row adapters of a data source: TfcxDataSet, the abstract adapter the data source and the
// cube read rows and column descriptions through, and TfcxDBDataSet, which wraps a dataset of the
// platform's dataset interface and can chain several datasets one after another (multi-load).
// An adapter refers to its datasets (a destruction notice clears the reference); it owns nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "platform/base/rtlComponent.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlDataSet.h"

// The cube data type of a column type: the loadable types map to their data type, every other
// type (blobs, GUIDs, wide memos, objects, ...) to fcdt_NotImplemented.
TfcxDataType fcxColumnDataType(rtl::TFieldType AFieldType);

// How a column is read: fcfcc_Error when its type is not loadable (a blob, or a type that maps
// to fcdt_NotImplemented), else fcfcc_GetData (the dataset interface's fields deliver their values
// in the column type's own representation).
TfcxFieldClassCategory fcxFieldClassCategoryOf(const rtl::TField& AField);

// What an adapter tells about one column.
struct TfcxDataFieldPropery {
  TfcxString FieldName;
  TfcxString DisplayLabel;
  // -1 when the column does not exist.
  int Index = -1;
  int Size = 0;
  bool Visible = false;
  rtl::TFieldType FieldType = rtl::ftUnknown;
};

class TfcxDataSet : public rtl::TComponent, public IfcxCubeDataSet {
 public:
  // Tells the linked components while the adapter is still whole.
  ~TfcxDataSet() override { Destroying(); }

  static constexpr const char* Version() { return "2025.2.5"; }

  // First, Next and Eof are those of IfcxCubeDataSet: the rows the cube reads.
  bool NeedInitDataSource() const override { return FNeedInitDataSource; }
  void SetNeedInitDataSource(bool AValue) override { FNeedInitDataSource = AValue; }

  virtual std::vector<TfcxString> GetFieldNames() const = 0;
  // False without a dataset.
  virtual bool FieldExists(std::string_view AName) const = 0;
  // Whether a dataset is set.
  virtual bool AssignedDataSet() const = 0;
  // Raise what the dataset raises, and EfcError code 0 without a dataset.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;
  virtual int FieldCount() const { return 0; }
  // Requires 0 <= AIndex < FieldCount().
  virtual TfcxDataFieldPropery DataFieldAt(int AIndex) const = 0;
  // An empty record with Index -1, FieldType ftUnknown, Size 0, Visible false on a miss.
  virtual TfcxDataFieldPropery DataFieldByName(std::string_view AName) const = 0;
  // Requires 0 <= AIndex < FieldCount().
  virtual TfcxFieldClassCategory DataFieldClassCategoryAt(int AIndex) const = 0;
  // fcfcc_Error for a missing column.
  virtual TfcxFieldClassCategory DataFieldClassCategoryByName(std::string_view AName) const = 0;
  // The value of column AIndex in the current row, in the column type's Variant type or Null;
  // AValue's buffers are reused. Raises what the dataset raises.
  virtual void GetFieldValue(int AIndex, rtl::Variant& AValue) const = 0;
  // Puts back what reading rows changed beyond the current dataset's own position (a multi-load's
  // follow-up datasets); the data source calls it for adapters it found open and leaves open.
  virtual void EndLoad() {}

 private:
  bool FNeedInitDataSource = false;
};

class TfcxDBDataSet;

// Asked for the dataset that follows the current one at its end: true with ADataSet set to go on.
using TfcxGetNextDatasetEvent = std::function<bool(TfcxDBDataSet* Sender, rtl::TDataSet*& ADataSet)>;

// An adapter over one dataset of the dataset interface. With UseMultiLoad on, reaching the end of
// the current dataset asks OnGetNextDataset for a follow-up dataset, which is opened when it was
// not open and read next; each follow-up gets its earlier active state back when the load moves on
// or ends, and the first dataset is then current again.
class TfcxDBDataSet : public TfcxDataSet {
 public:
  TfcxDBDataSet() = default;
  ~TfcxDBDataSet() override;

  // The current dataset: the one set, or the follow-up dataset a multi-load is reading.
  rtl::TDataSet* DataSet() const { return FDataSet; }
  // Ends a multi-load in progress first.
  void SetDataSet(rtl::TDataSet* AValue);
  bool UseMultiLoad() const { return FUseMultiLoad; }
  void SetUseMultiLoad(bool AValue) { FUseMultiLoad = AValue; }
  // Stored for documents; every field of the dataset interface is read in its own representation
  // whatever the value.
  bool UseGetDataInInheritedClasses() const { return FUseGetDataInInheritedClasses; }
  void SetUseGetDataInInheritedClasses(bool AValue) { FUseGetDataInInheritedClasses = AValue; }
  TfcxGetNextDatasetEvent OnGetNextDataset;

  std::vector<TfcxString> GetFieldNames() const override;
  bool FieldExists(std::string_view AName) const override;
  bool AssignedDataSet() const override { return FDataSet != nullptr; }
  // Ends a multi-load in progress, then opens the dataset (nothing when it is open).
  void Open() override;
  // Ends a multi-load in progress, then closes the dataset.
  void Close() override;
  // The first row of the first dataset: a multi-load in progress ends first. EfcError code 0
  // without a dataset.
  void First() override;
  // Nothing without a dataset.
  void Next() override;
  // At the end of the current dataset with UseMultiLoad on and OnGetNextDataset assigned, moves on
  // to the next follow-up dataset that has rows (setting NeedInitDataSource) and returns false; true
  // when the event gives none. A follow-up dataset that fails to open passes its error, the first
  // dataset being current again. True without a dataset.
  bool Eof() override;
  bool CanMoveOn() const override {
    return FDataSet != nullptr && FUseMultiLoad && OnGetNextDataset && FDataSet->Eof();
  }
  bool Active() const override { return FDataSet != nullptr && FDataSet->Active(); }
  int FieldCount() const override { return FDataSet == nullptr ? 0 : FDataSet->FieldCount(); }
  TfcxDataFieldPropery DataFieldAt(int AIndex) const override;
  TfcxDataFieldPropery DataFieldByName(std::string_view AName) const override;
  TfcxFieldClassCategory DataFieldClassCategoryAt(int AIndex) const override;
  TfcxFieldClassCategory DataFieldClassCategoryByName(std::string_view AName) const override;
  void GetFieldValue(int AIndex, rtl::Variant& AValue) const override;
  // The follow-up dataset in use gets its earlier active state back; the first dataset is current.
  void EndLoad() override;

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  rtl::TDataSet& RequireDataSet() const;
  void MoveTo(rtl::TDataSet* ANext);

  rtl::TDataSet* FDataSet = nullptr;
  // Set while a multi-load reads a follow-up dataset: the dataset that was set.
  rtl::TDataSet* FFirstDataSet = nullptr;
  bool FFollowUpWasActive = false;
  bool FUseMultiLoad = false;
  bool FUseGetDataInInheritedClasses = false;
};
