// The whole of a computed slice as one rectangular table of texts and values, the common ground of
// the exports: the column headers above, the row headers to the left, the measure cells below and
// right of them, a blank corner. Header cells keep their spans; a covered cell is blank and points
// to nothing. The table is a snapshot: it owns its cells and keeps no reference to the slice.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlAlignment.h"
#include "platform/base/rtlVariant.h"

class TfcxSlice;

enum class TfcxSliceTableCellKind : uint8_t { Corner, ColumnHeader, RowHeader, Measure };

struct TfcxSliceTableCell {
  TfcxSliceTableCellKind Kind = TfcxSliceTableCellKind::Corner;
  TfcxString Text;
  // Measure cells: the cell's value as the slice reads it (a share 0..1 for percent display);
  // header cells: the node's dimension value (Empty for totals and measure captions).
  rtl::Variant Value;
  // On the first cell of a span the rows and columns it covers; 0 and 0 on the cells it covers.
  int RowSpan = 1;
  int ColSpan = 1;
  // Header cells of total lines, and measure cells in a total line or column.
  bool IsTotal = false;
  bool IsGrandTotal = false;
  // The measure of a measure cell or of a measure caption header; -1 none.
  int MeasureIndex = -1;
  // The tree level of a header on a tree axis (its indentation); 0 on a grid axis.
  int Indent = 0;
  rtl::TAlignment Alignment = rtl::taLeftJustify;

  bool Covered() const { return RowSpan == 0; }
};

// What an export needs of a measure to write its cells as numbers.
struct TfcxSliceTableMeasure {
  TfcxString Caption;
  TfcxFormatKind FormatKind = fkText;
  TfcxString FormatStr;
  TfcxDisplayAs DisplayAs = da_Value;
  TfcxAgrFunc AgrFunc = af_None;
};

class TfcxSliceTable {
 public:
  TfcxSliceTable() = default;

  // The table of every visible column and row of ASlice (empty for an inactive slice): header
  // cells from the traversal of both axes, measure cells from the slice's value access.
  static TfcxSliceTable FromSlice(const TfcxSlice& ASlice);

  int RowCount() const { return FRowCount; }
  int ColCount() const { return FColCount; }
  // Rows of column headers (the visible levels of the X axis) and columns of row headers.
  int HeaderRowCount() const { return FHeaderRows; }
  int HeaderColCount() const { return FHeaderCols; }
  // Requires 0 <= ARow < RowCount() and 0 <= ACol < ColCount().
  const TfcxSliceTableCell& Cell(int ARow, int ACol) const {
    return FCells[static_cast<size_t>(ARow) * FColCount + ACol];
  }
  // The measure of a measure index; nullptr outside.
  const TfcxSliceTableMeasure* Measure(int AIndex) const;
  int MeasureCount() const { return static_cast<int>(FMeasures.size()); }

 private:
  TfcxSliceTableCell& At(int ARow, int ACol) {
    return FCells[static_cast<size_t>(ARow) * FColCount + ACol];
  }
  // Places a header cell with its span, marking the cells it covers.
  void PlaceSpan(int ARow, int ACol, int ARowSpan, int AColSpan, TfcxSliceTableCell ACell);

  int FRowCount = 0;
  int FColCount = 0;
  int FHeaderRows = 0;
  int FHeaderCols = 0;
  std::vector<TfcxSliceTableCell> FCells;
  std::vector<TfcxSliceTableMeasure> FMeasures;
};
