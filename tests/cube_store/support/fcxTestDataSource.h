// The data source of the cube tests: a TfcxDataSource reading one dataset of the platform through
// a TfcxDBDataSet adapter of its own. It owns the adapter and refers to the dataset.
#pragma once

#include <string>

#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/data/rtlDataSet.h"

class TfcxTestDataSource : public TfcxDataSource {
 public:
  explicit TfcxTestDataSource(rtl::TDataSet* ADataSet = nullptr) {
    FRows.SetDataSet(ADataSet);
    SetDataSet(&FRows);
  }

  TfcxDBDataSet& Rows() { return FRows; }
  void SetSourceDataSet(rtl::TDataSet* ADataSet) { FRows.SetDataSet(ADataSet); }

  // Appends a reference field on column AColumn; its cube field takes the column's name and type.
  TfcxSourceField& AddReference(const std::string& AColumn) {
    TfcxSourceField& LField = Fields().Add();
    LField.SetSourceFieldType(fcxsft_Reference);
    static_cast<TfcxReferenceDataField&>(LField.GetDataField()).SetDataFieldName(AColumn);
    return LField;
  }

 private:
  TfcxDBDataSet FRows;
};
