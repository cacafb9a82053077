/*
 * Checks how a table is split into pages from its column widths, row heights, header counts and
 * page size.
 */
#include "controls/export/fcxSlicePagination.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(fcxSlicePaginationTest, BandsRepeatTheHeadersAndRunDownFirst) {
  using P = TfcxSlicePageRange;
  // A page lists its first and last body row, then its first and last column, both inclusive. In
  // "down, then across" the headers leave 60 - 20 = 40 by 10 - 5 = 5, room for one column and one
  // row, hence four pages. An empty range ends one before it starts.
  const struct {
    const char* Name;
    std::vector<double> Cols, Rows;
    int HeaderRows, HeaderCols;
    double Width, Height;
    std::vector<P> Pages;
  } CCases[] = {
      {"everything fits", {10, 10, 10}, {5, 5, 5}, 1, 1, 100, 100, {{1, 2, 1, 2}}},
      {"rows over two pages", {10, 10}, {5, 5, 5, 5}, 1, 1, 100, 15, {{1, 2, 1, 1}, {3, 3, 1, 1}}},
      {"down, then across",
       {20, 30, 30},
       {5, 5, 5},
       1,
       1,
       60,
       10,
       {{1, 1, 1, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {2, 2, 2, 2}}},
      {"a column wider than the page still gets a page", {10, 500}, {5, 5}, 1, 1, 100, 100,
       {{1, 1, 1, 1}}},
      {"no body", {10}, {5}, 1, 1, 100, 100, {{1, 0, 1, 0}}},
      {"no table", {}, {}, 0, 0, 100, 100, {{0, -1, 0, -1}}},
  };
  for (const auto& C : CCases)
    EXPECT_EQ(fcxSplitSliceTable(C.Cols, C.Rows, C.HeaderRows, C.HeaderCols, C.Width, C.Height),
              C.Pages)
        << C.Name;
}

}  // namespace
