// The data loaders: what fills a field while the cube loads. A loader is owned by its field and
// lives from the field's creation to the end of the load (calculated fields keep theirs). It makes
// the field's dictionary (CreateUniqueValues) and fills one record slot at a time (LoadValue).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "cube_store/fcxRawValue.h"
#include "cube_store/fcxTypes.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlDataSet.h"

class TfcxBaseUniqueValues;
class TfcxCommonUVField;
class TfcxSourceHolder;
class TfcxSourceRecord;
class IfcxCubeSourceField;

// Rows read before their values are inserted.
inline constexpr int fcxLoadBatchSize = 64;

class TfcxCommonDataLoader {
 public:
  explicit TfcxCommonDataLoader(TfcxCommonUVField& AField) : FField(AField) {}
  TfcxCommonDataLoader(const TfcxCommonDataLoader&) = delete;
  TfcxCommonDataLoader& operator=(const TfcxCommonDataLoader&) = delete;
  virtual ~TfcxCommonDataLoader() = default;

  TfcxCommonUVField& Field() const { return FField; }
  // After the dictionary was made: what the loader adds to the field (splits, attributes).
  virtual void PrepareField() {}
  virtual std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() = 0;
  // The entry for the field in record ARow (ASourceRecord: the record calculated fields read;
  // nullptr while reading a data source). The field's slot is written by the caller.
  virtual TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) = 0;
  virtual void RebindSourceField() {}

 private:
  TfcxCommonUVField& FField;
};

// Reads a data source field.
class TfcxDSDataLoader final : public TfcxCommonDataLoader {
 public:
  TfcxDSDataLoader(TfcxCommonUVField& AField, IfcxCubeSourceField& ASourceField);

  IfcxCubeSourceField& SourceField() const { return *FSourceField; }
  void SetSourceField(IfcxCubeSourceField& ASourceField);

  // Date and time splitting and attributes from the source field's split property (an error
  // switching splitting on is ignored); caption and order source attributes.
  void PrepareField() override;
  std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() override;
  // The current row's value, converted to the field's type when the source delivers another
  // (the time goes to the cube's ConvertTime).
  TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) override;
  // The row loop reads a batch of rows before it inserts their values field by field, so that
  // each dictionary stays in the caches while it takes its values: ReadValue keeps the current
  // row's value in slot ASlot (0 .. fcxLoadBatchSize-1), InsertValue inserts it.
  void ReadValue(int ASlot);
  TfcxCommonUV InsertValue(int ASlot);
  // Binds the attribute fields to the attribute source fields of the same names.
  void RebindSourceField() override;

  // The column path: when the source field reads a dataset column that offers a column view of
  // the field's own type (no conversion), the row loop skips ReadValue and inserts the values of
  // a whole batch from the view by row position. BindColumn decides it for the current binding of
  // the source field (call it again after the data source's fields were initialised again) and
  // returns whether the column path is taken.
  bool BindColumn();
  // The dataset whose RowPosition addresses the bound column; nullptr without one.
  const rtl::TDataSet* ColumnDataSet() const { return FColumn ? &FColumn->DataSet() : nullptr; }
  // Inserts the values of the bound column at the row positions ARows (a position outside the
  // view, such as -1 for no current row, reads as a null), writing their entries to AEntries.
  void InsertColumnValues(std::span<const int64_t> ARows, TfcxCommonUV* AEntries);

 private:
  IfcxCubeSourceField* FSourceField;
  // Reused from row to row, so that texts keep their buffers.
  std::vector<TfcxRawValue> FBatch;
  TfcxRawValue FRead;
  // The column path's column and the batch gathered from its view.
  const rtl::TField* FColumn = nullptr;
  rtl::TColumnView::TKind FColumnKind = rtl::TColumnView::cvNone;
  std::vector<int64_t> FInts;
  std::vector<double> FFloats;
  std::vector<std::string_view> FTexts;
  std::vector<uint8_t> FNulls;
};

// For fields read from a cube stream: values come with the stream.
class TfcxStreamDataLoader : public TfcxCommonDataLoader {
 public:
  using TfcxCommonDataLoader::TfcxCommonDataLoader;
  std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() override;
  // fcxNoUV: the slot is left as it is.
  TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) override;
};

// For calculated fields: the field's value getter.
class TfcxCalcDataLoader : public TfcxCommonDataLoader {
 public:
  using TfcxCommonDataLoader::TfcxCommonDataLoader;
  std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() override;
  // The getter's value for ASourceRecord, or the null entry when it gives none.
  TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) override;

 private:
  TfcxRawValue FRaw;
  rtl::Variant FValue;
};
