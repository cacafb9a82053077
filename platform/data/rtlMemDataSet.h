// An in-memory dataset: fields are defined first, then records are appended and scanned. Values are
// stored column by column (integers, floats and dates as 8-byte values, texts in one byte arena per
// column, a null bit per value), so that millions of records stay compact and scan fast. The
// dataset owns its fields and its storage; closing keeps the records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/rtlDataSet.h"

namespace rtl {

class TMemDataSet : public TDataSet {
 public:
  TMemDataSet();
  ~TMemDataSet() override;

  // Defines the next field. Raises EDatabaseError while the dataset is active or holds records, for
  // a name already defined (ignoring case), and for a type it cannot hold (those whose
  // FieldTypeVarType is varEmpty).
  TField& AddFieldDef(std::string AName, TFieldType AType, int ASize = 0);
  // Removes every field definition and record. Raises EDatabaseError while the dataset is active.
  void ClearFieldDefs();
  // Drops every record and opens the dataset.
  void CreateDataSet();
  // Drops every record (a pending append too); the dataset stays open or closed as it was.
  void EmptyDataSet();
  int64_t RecordCount() const override { return FRecordCount; }
  // Makes room for that many records in every column.
  void ReserveRecords(int64_t ACount);

  // Adds a record of nulls at the end and makes it the current one; posts a pending append first.
  // Raises EDatabaseError on a closed dataset.
  void Append();
  // Ends the append; the new record stays current. Nothing when no append is pending. First, Next
  // and Close post a pending append.
  void Post();
  // Removes the pending record; the dataset is then at Eof.
  void Cancel();
  bool Appending() const { return FAppending; }
  // The record's index while on a record; its fields offer column views of the integer, float
  // and 8-bit text columns.
  int64_t RowPosition() const override { return HasRecord() ? FRecNo : -1; }

  // Set a field of the pending record; raise EDatabaseError "Dataset not in edit or insert mode"
  // when no append is pending, EListError for a bad field index, and EDatabaseError or
  // EVariantError when the value does not fit the field's type. Empty and Null store a null.
  void SetValue(int AField, const Variant& AValue);
  void SetNull(int AField);
  void SetInt64(int AField, int64_t AValue);
  void SetDouble(int AField, double AValue);
  // UTF-8 text.
  void SetText(int AField, std::string_view AValue);
  // Append, the values in field order (missing trailing ones stay null), Post. Raises
  // EDatabaseError for more values than fields; a value that does not fit cancels the record.
  void AppendRecord(std::initializer_list<Variant> AValues);

 protected:
  bool DoOpen() override;
  bool DoFirst() override;
  bool DoNext() override;
  void DoClose() override;

 private:
  struct TColumn;
  class TMemField;
  void CheckAppending() const;
  TColumn& Column(int AField);

  std::vector<std::unique_ptr<TColumn>> FColumns;
  int64_t FRecordCount = 0;
  int64_t FRecNo = 0;
  bool FAppending = false;
};

}  // namespace rtl
