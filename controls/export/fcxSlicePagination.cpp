/*
 * Cuts columns and rows independently into bands that fit the space left by the headers, then
 * pairs each column band with each row band to form the pages.
 */
#include "controls/export/fcxSlicePagination.h"

#include <numeric>
#include <utility>

namespace {

// Consecutive runs of AFirst.. that fit AAvailable, each of at least one entry.
std::vector<std::pair<int, int>> SlicePageBands(const std::vector<double>& ASizes, int AFirst,
                                                double AAvailable) {
  std::vector<std::pair<int, int>> LBands;
  const int LCount = static_cast<int>(ASizes.size());
  for (int I = AFirst; I < LCount;) {
    int J = I;
    // The first size is taken unchecked, so an oversized entry gets a band of its own and the loop
    // advances. Sizes 40, 50 and 30 with 100 available give bands 0..1 and 2..2.
    double LUsed = ASizes[J];
    while (J + 1 < LCount && LUsed + ASizes[J + 1] <= AAvailable) LUsed += ASizes[++J];
    LBands.emplace_back(I, J);
    I = J + 1;
  }
  // Without this empty band the page loops would produce no page for a table of headers only.
  if (LBands.empty()) LBands.emplace_back(AFirst, AFirst - 1);
  return LBands;
}

}  // namespace

std::vector<TfcxSlicePageRange> fcxSplitSliceTable(const std::vector<double>& AColWidths,
                                                   const std::vector<double>& ARowHeights,
                                                   int AHeaderRows, int AHeaderCols,
                                                   double APageWidth, double APageHeight) {
  // The header counts must not exceed the number of sizes.
  const double LHeaderWidth =
      std::accumulate(AColWidths.begin(), AColWidths.begin() + AHeaderCols, 0.0);
  const double LHeaderHeight =
      std::accumulate(ARowHeights.begin(), ARowHeights.begin() + AHeaderRows, 0.0);
  const auto LColBands = SlicePageBands(AColWidths, AHeaderCols, APageWidth - LHeaderWidth);
  const auto LRowBands = SlicePageBands(ARowHeights, AHeaderRows, APageHeight - LHeaderHeight);
  std::vector<TfcxSlicePageRange> LPages;
  for (const auto& [LFirstCol, LLastCol] : LColBands)
    for (const auto& [LFirstRow, LLastRow] : LRowBands)
      LPages.push_back({LFirstRow, LLastRow, LFirstCol, LLastCol});
  return LPages;
}
