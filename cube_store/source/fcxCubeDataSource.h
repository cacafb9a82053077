// What a cube reads from a data source while it opens or appends: the source fields (their cube
// names, types and options), the rows one by one, and each field's value of the current row. The
// data source component implements IfcxCubeDataSource; it owns its source fields and refers to
// its row adapter, and the cube holds it by a plain pointer cleared by the component's
// destruction notice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "platform/base/rtlComponent.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlDataSet.h"

// The values of a source field that came but fit its type in no way and were read as nulls: how
// many since the field was made, and the last one as text.
struct TfcxUnfitValues {
  int64_t Count = 0;
  TfcxString Last;
  void Add(std::string_view AValue) {
    ++Count;
    Last.assign(AValue);
  }
};

// One source field: a cube field to be made (or matched when appending) and its reader.
class IfcxCubeSourceField {
 public:
  virtual ~IfcxCubeSourceField() = default;

  // fcxsft_Reference (a column of a dataset), fcxsft_Custom (a value given by an event); below a
  // field also fcxsft_Date and fcxsft_Time.
  virtual TfcxAttributeType SourceFieldType() const = 0;
  // True once InitFields prepared the field for reading; fields that are not are not loaded.
  virtual bool Initialised() const = 0;

  // The cube field the source field makes.
  virtual TfcxString CubeFieldName() const = 0;
  virtual TfcxString CubeFieldDisplayLabel() const = 0;
  virtual TfcxDataType CubeFieldType() const = 0;
  // Empty when the data field names no null text.
  virtual TfcxString NullStr() const = 0;
  virtual TfcxCaseSensitive CaseSensitive() const = 0;
  // The options of the source field's properties: CalculateAfterAll is false except for custom
  // fields; Saved is true for reference fields.
  virtual bool CalculateAfterAll() const = 0;
  virtual bool Saved() const = 0;
  virtual bool WithCustomCaption() const = 0;
  virtual TfcxString CaptionSourceAttribute() const = 0;
  virtual TfcxString OrderSourceAttribute() const = 0;
  // Reference attributes: keep values that match no master value.
  virtual bool LoadAllValues() const = 0;
  // The dataset a reference field reads (its identity only); nullptr for other kinds.
  virtual const void* ReferenceDataSet() const = 0;

  // The split property: the date and time parts to make and the attribute source fields.
  virtual TfcxDateTypes DateSplitPaths() const = 0;
  virtual TfcxTimeTypes TimeSplitPaths() const = 0;
  virtual int AttributeCount() const = 0;
  // Requires 0 <= AIndex < AttributeCount().
  virtual IfcxCubeSourceField* Attribute(int AIndex) const = 0;

  // The data type whose representation GetData delivers: the column's type for a reference field
  // (the cube converts when it differs from CubeFieldType), CubeFieldType otherwise.
  virtual TfcxDataType ValueDataType() const = 0;
  // The value of the current row: true with ARaw holding it, false for a null. ARaw is reused from
  // row to row, so a text keeps its buffer; nothing is allocated per value on the reading side.
  virtual bool GetData(TfcxRawValue& ARaw) = 0;
  // What GetData read as nulls for values that fit nowhere; nullptr when the field keeps no count.
  virtual const TfcxUnfitValues* UnfitValues() const { return nullptr; }
};

// The rows: an adapter over one dataset, or several chained one after another.
class IfcxCubeDataSet {
 public:
  virtual ~IfcxCubeDataSet() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  // True when the next Eof may move on to another dataset (the current one has no row left and a
  // follow-up may come): the rows read so far must be taken from their dataset before that call,
  // whose handler may free, empty or refill it.
  virtual bool CanMoveOn() const { return false; }
  // Set when the adapter moved on to a follow-up dataset: the cube then calls InitFields(false)
  // and clears the flag.
  virtual bool NeedInitDataSource() const = 0;
  virtual void SetNeedInitDataSource(bool AValue) = 0;
};

class IfcxCubeDataSource : public rtl::TComponent {
 public:
  // Opens the datasets that were not open; false (the data source then stays closed) on failure,
  // with the reason in OpenErrorMessage.
  virtual bool Open() = 0;
  // Why the last Open returned false; empty after an Open that succeeded.
  virtual TfcxString OpenErrorMessage() const = 0;
  // Closes what Open opened.
  virtual void Close() = 0;
  // Milliseconds of the last Open (whole, and the part spent opening datasets) and of Close.
  virtual uint32_t OpenTime() const = 0;
  virtual uint32_t DBOpenTime() const = 0;
  virtual uint32_t DBCloseTime() const = 0;
  // False with the reasons in AErrorMessage, each line ending with CR LF.
  virtual bool Test(TfcxString& AErrorMessage, bool ASkipFieldsWithError) = 0;
  // Makes one reference source field per loadable column of the main dataset.
  virtual void AddFields() = 0;
  virtual void InitFields(bool ALoaded) = 0;
  virtual int SourceFieldCount() const = 0;
  // Requires 0 <= AIndex < SourceFieldCount().
  virtual IfcxCubeSourceField* SourceField(int AIndex) const = 0;
  // nullptr without an adapter.
  virtual IfcxCubeDataSet* DataSet() const = 0;
  // The value of custom attribute ASplitPathName for AMasterValue of field AMasterFieldName; false
  // when the data source has none.
  virtual bool GetCustomAttributeValue(const TfcxString& AMasterFieldName,
                                       const TfcxString& ASplitPathName,
                                       const rtl::Variant& AMasterValue,
                                       rtl::Variant& ASplitPathValue) = 0;
};

// Fills ARaw with AValue in the representation of ADataType, reusing ARaw's text buffers: the
// variant types a dataset delivers for each data type take a direct path, everything else goes
// through the type's processor class. False (ARaw without value) for an empty or null variant and
// for one that does not convert; raises as the processor class's ToPointer does.
bool fcxVariantToRaw(const rtl::Variant& AValue, TfcxDataType ADataType, TfcxRawValue& ARaw);
// Whether every value of type AFrom keeps its value as one of type ATo: an integer type as a
// Double (the column's source widens to BCD instead when one of its integers is beyond 2^53), an
// integer type or a Double as a BCD (a Double beyond the BCD's 64 digits excepted, which is nulled
// and counted), an integer, float, BCD, date or time type as a String. The types a column typed by
// its values widens to.
bool fcxTypeWidens(TfcxDataType AFrom, TfcxDataType ATo);
// The value as text for messages and reports; never raises.
TfcxString fcxVariantText(const rtl::Variant& AValue);
// fcxVariantToRaw of the value a field of AFieldType delivered as ACell, where that takes its
// direct path (ARaw then filled, without value for a null cell); false, ARaw untouched, where it
// would not.
bool fcxCellToRaw(const rtl::TFieldCell& ACell, rtl::TFieldType AFieldType, TfcxDataType ADataType,
                  TfcxRawValue& ARaw);
// Whether fcxCellToRaw takes its direct path for ACell: a null cell, or a cell whose kind holds
// ADataType's raw member as it is.
bool fcxCellIsRaw(const rtl::TFieldCell& ACell, rtl::TFieldType AFieldType, TfcxDataType ADataType);
