// "Measures" of formulas: the measures of the slice by index, name or caption, the records behind
// the current cell, and per measure its value at the current cell or at a cell reached from it
// (offsets count cells along an axis, negative to the left or up; columns are the X axis, rows the
// Y axis, whatever the base axis). Values of cells that do not exist are Empty (0 for a measure
// with ChangeNullToZero).
#pragma once

#include <string>

#include "slice_engine/script/fcxScriptItems.h"

class TfcxMeasureField;
class TMeasures;

class TMeasure : public TRegionFieldItem {
 public:
  TMeasure(TfcxSlice* ASlice, const TfcxString& AName, TMeasures* AOwner);

  TfcxString GetCaption() const override;
  rtl::Variant GetCurrentValue() const override;
  TfcxString GetCurrentCaption() const override;

  // Offsets counted across parent boundaries.
  rtl::Variant ColOffsetValue(int AOffset) const { return ColRowOffsetValue(AOffset, 0); }
  rtl::Variant RowOffsetValue(int AOffset) const { return ColRowOffsetValue(0, AOffset); }
  rtl::Variant ColRowOffsetValue(int AColOffset, int ARowOffset) const;
  // Offsets among the siblings at AColLevel / ARowLevel, the path below kept.
  rtl::Variant ColRowOffsetValueWLevel(int AColOffset, int ARowOffset, int AColLevel,
                                       int ARowLevel) const;
  // The sibling whose dimension value is AValue on one axis, the other axis kept.
  rtl::Variant ColOffsetValueWithDimValue(const rtl::Variant& AValue) const;
  rtl::Variant RowOffsetValueWithDimValue(const rtl::Variant& AValue) const;
  // The total of the current cell over the dimensions below those named in ADimNames (a
  // comma-separated list); an empty list gives the grand total. Empty on an additional total.
  rtl::Variant TotalValueForDims(const TfcxString& ADimNames) const;
  rtl::Variant ColOffsetTotalValueForDims(int AOffset, const TfcxString& ADimNames) const;
  rtl::Variant RowOffsetTotalValueForDims(int AOffset, const TfcxString& ADimNames) const;
  // The cell whose column (row) path is ADimValues, outermost level first; the other axis kept.
  rtl::Variant GetValueWithColDimValues(const rtl::Variant& ADimValues) const;
  rtl::Variant GetValueWithRowDimValues(const rtl::Variant& ADimValues) const;

 private:
  // The measure, found again by name; nullptr when it left the slice.
  TfcxMeasureField* Field(int* AIndex = nullptr) const;
  const TMeasures& Items() const;
  // The value at a cell given in X/Y terms, additional totals of the current cell kept.
  rtl::Variant ValueXY(int AXLevel, int AXIndex, int AYLevel, int AYIndex) const;
  rtl::Variant TotalForDims(const TfcxString& ADimNames, int AXOffset, int AYOffset) const;

  mutable int FIndexHint = -1;
};

class TMeasures : public TScriptItems {
 public:
  explicit TMeasures(TfcxSlice* ASlice) : TScriptItems(ASlice) {}

  // The measures of the slice.
  int GetCount() const override;
  // nullptr outside 0..Count-1.
  TMeasure* Items(int AIndex);
  // The cached measure of that name, else a new one for the first measure whose name matches
  // (fcxCompareText); nullptr when none.
  TMeasure* ItemByName(const TfcxString& AName);
  TMeasure* ItemByCaption(const TfcxString& ACaption);
  // Source records behind the current cell.
  int RecordCount() const;
  // The value of slice field AFieldName in record ARecordIndex of the current cell; Empty when
  // the index is not below RecordCount or there is no such field.
  rtl::Variant GetDetailValue(int ARecordIndex, const TfcxString& AFieldName) const;
  void PrepareDetailInfo() {}
  // The name of the measure being computed; empty outside the measures.
  TfcxString CurrentMeasureName() const;
};

std::unique_ptr<TMeasures> fcxCreateMeasures(TfcxSlice* ASlice);
