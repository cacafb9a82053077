// The dataset interface through which the engine and the workbench read rows: a dataset is opened,
// walked forward from First with Next until Eof, and read through its fields, which it owns. Each
// field delivers the value of the current row as a Variant of the type its DataType names, filled
// into a Variant the caller reuses, so that reading allocates nothing per value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlExceptions.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlFieldType.h"

namespace rtl {

// A dataset operation that its state does not allow, a missing field, or a database failure (the
// message carries the driver's text).
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A stored value that cannot be read as its field's type; Value is the value as text.
class EValueUnreadable : public EDatabaseError {
 public:
  EValueUnreadable(const std::string& AMessage, std::string AValue)
      : EDatabaseError(AMessage), FValue(std::move(AValue)) {}
  const std::string& Value() const { return FValue; }

 private:
  std::string FValue;
};

class TDataSet;

// The stored values of one column, for readers that take the values of many rows at once (a cube
// load) instead of a Variant per value. A row is addressed by its position (TDataSet::RowPosition,
// 0 .. Count - 1). Row R is null when bit R of Nulls is set; otherwise GetValue on that row gives,
// by Kind: the integer Ints[R] (in the field's integer Variant type), the float Floats[R] as
// varDouble, or the text Chars[TextStart(R) .. TextEnds[R]) as varString.
struct TColumnView {
  enum TKind : uint8_t { cvNone, cvInt, cvFloat, cvText };
  TKind Kind = cvNone;
  int64_t Count = 0;
  const uint64_t* Nulls = nullptr;
  const int64_t* Ints = nullptr;
  const double* Floats = nullptr;
  const char* Chars = nullptr;
  const uint64_t* TextEnds = nullptr;

  // Require 0 <= ARow < Count.
  bool IsNull(int64_t ARow) const { return (Nulls[ARow >> 6] >> (ARow & 63)) & 1; }
  uint64_t TextStart(int64_t ARow) const { return ARow == 0 ? 0 : TextEnds[ARow - 1]; }
  std::string_view Text(int64_t ARow) const {
    const uint64_t LStart = TextStart(ARow);
    return {Chars + LStart, static_cast<size_t>(TextEnds[ARow] - LStart)};
  }
};

// The value of a field in the current row in a plain form, for readers that take many values (a
// cube load) without a Variant each: a null, an integer, a float or a text. The text is valid until
// the dataset moves or the field is read again.
struct TFieldCell {
  enum TKind : uint8_t { fcNull, fcInt, fcFloat, fcText };
  TKind Kind = fcNull;
  int64_t Int = 0;
  double Float = 0;
  std::string_view Text;
};

class TField {
 public:
  TField(TDataSet& ADataSet, std::string AFieldName, TFieldType ADataType, int ASize, int AIndex);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  virtual ~TField() = default;

  TDataSet& DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FFieldName; }
  // The field name until a label is set; setting "" returns to the field name.
  const std::string& DisplayLabel() const {
    return FDisplayLabel.empty() ? FFieldName : FDisplayLabel;
  }
  void SetDisplayLabel(std::string ALabel) { FDisplayLabel = std::move(ALabel); }
  // A field whose type follows its values (a column without a declared type) may change its type
  // while rows are read, only ever to one that holds every value read before as it was (an
  // integer type to float, a number to text); readers compare it after each value.
  TFieldType DataType() const { return FDataType; }
  // The declared size (characters of a text, bytes of a binary); 0 when the source does not say.
  int Size() const { return FSize; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible) { FVisible = AVisible; }
  // The position among the dataset's fields.
  int Index() const { return FIndex; }
  bool IsBlob() const { return IsBlobFieldType(FDataType); }

  // Whether the current row holds Null here; true when the dataset has no current row (empty or at
  // Eof). Raises EDatabaseError when the dataset is closed.
  bool IsNull() const;
  // Fills AOut with the value of the current row, of the Variant type FieldTypeVarType(DataType()),
  // or Null; AOut's text buffer is reused. Null without a current row; raises EDatabaseError when
  // the dataset is closed, and when the stored value cannot be read as the field's type.
  void GetValue(Variant& AOut) const;
  Variant Value() const;
  // Fills AOut with the current row's value when the field can deliver it in a cell, as GetValue
  // would give it: fcInt for a value of the field's integer Variant type, fcFloat for varDouble,
  // fcText for varString, fcNull for Null. False when it cannot (read it with GetValue then);
  // raises as GetValue.
  bool GetCell(TFieldCell& AOut) const;
  // The column's stored values when the dataset keeps them in memory in one of the view's kinds;
  // Kind cvNone otherwise (read through GetValue). Valid until a row is added or removed or the
  // dataset's records are emptied.
  virtual TColumnView ColumnView() const { return {}; }

 protected:
  // The current row exists when these are called.
  virtual bool ReadIsNull() const = 0;
  virtual void ReadValue(Variant& AOut) const = 0;
  // GetCell's reading; by default no value comes as a cell.
  virtual bool ReadCell(TFieldCell&) const { return false; }
  // For fields whose type follows their values; called while a value is read.
  void SetDataType(TFieldType AType) const { FDataType = AType; }

 private:
  void RequireActive() const;

  TDataSet& FDataSet;
  std::string FFieldName;
  std::string FDisplayLabel;
  mutable TFieldType FDataType;
  int FSize;
  int FIndex;
  bool FVisible = true;
};

// A derived dataset closes itself in its destructor (the base cannot call DoClose there).
class TDataSet : public TComponent {
 public:
  TDataSet() = default;

  bool Active() const { return FActive; }
  void SetActive(bool AActive);
  // Nothing when already active. A failure passes the exception and leaves the dataset closed.
  void Open();
  // Nothing when closed. The fields stay readable as descriptions until the next Open.
  void Close();

  // Raise EDatabaseError on a closed dataset.
  void First();
  // Nothing at Eof.
  void Next();
  // True when there is no current row: closed, empty, or past the last row.
  bool Eof() const { return FEof; }
  // Active and on a row.
  bool HasRecord() const { return FActive && !FEof; }
  // The position of the current row in its fields' column views (0-based); -1 without a current
  // row and for a dataset whose fields offer no views.
  virtual int64_t RowPosition() const { return -1; }
  // The rows, when the dataset knows them before they are read; -1 otherwise.
  virtual int64_t RecordCount() const { return -1; }

  int FieldCount() const { return static_cast<int>(FFields.size()); }
  // Raises EListError unless 0 <= AIndex < FieldCount().
  TField* Fields(int AIndex) const;
  // The first field whose name matches AName ignoring case (CompareText), or nullptr.
  TField* FindField(std::string_view AName) const;
  // Raises EDatabaseError "Field 'AName' not found" on a miss.
  TField& FieldByName(std::string_view AName) const;
  std::vector<std::string> GetFieldNames() const;

 protected:
  // Each returns whether a current row exists afterwards.
  virtual bool DoOpen() = 0;
  virtual bool DoFirst() = 0;
  virtual bool DoNext() = 0;
  virtual void DoClose() = 0;

  template <typename T>
  T& AddField(std::unique_ptr<T> AField) {
    T& result = *AField;
    FFields.push_back(std::move(AField));
    return result;
  }
  void ClearFields() { FFields.clear(); }
  // For datasets whose current row changes outside First and Next (a row appended in memory).
  void SetEof(bool AEof) { FEof = AEof; }
  // Raises EDatabaseError "Cannot perform this operation on a closed dataset" when closed.
  void CheckActive() const;

 private:
  bool FActive = false;
  bool FEof = true;
  std::vector<std::unique_ptr<TField>> FFields;
};

}  // namespace rtl
