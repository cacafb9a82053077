// How a slice table is split over pages: every page repeats the header rows and header columns
// and shows one band of body rows and one band of body columns; pages run down the rows first,
// then across to the next band of columns.
#pragma once

#include <vector>

// The body rows and columns of one page, table positions, inclusive; an empty band (a table
// without body rows or columns) has Last < First.
struct TfcxSlicePageRange {
  int FirstRow = 0;
  int LastRow = -1;
  int FirstCol = 0;
  int LastCol = -1;
  bool operator==(const TfcxSlicePageRange&) const = default;
};

// AColWidths and ARowHeights hold every table column and row (headers first); the page holds
// APageWidth x APageHeight. A band takes as many columns (rows) as fit beside (below) the
// headers, and always at least one. Never empty: a table without body gives one page.
std::vector<TfcxSlicePageRange> fcxSplitSliceTable(const std::vector<double>& AColWidths,
                                                   const std::vector<double>& ARowHeights,
                                                   int AHeaderRows, int AHeaderCols,
                                                   double APageWidth, double APageHeight);
