// How a measure shows its cells besides the plain value: the share of a reference cell (the five
// percent kinds, worked out when a cell is read) and the dense rank of a cell among its siblings
// (kept per measure, computed once per computation). Also the two operations on cell values that
// ordering and shares use. A measure's computation state owns its ranks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"

class TfcxLevelPairs;
class TfcxPairCells;

// One of the five percent kinds.
bool fcxIsPercentDisplay(TfcxDisplayAs AValue);
// da_RowRank or da_ColRank.
bool fcxIsRankDisplay(TfcxDisplayAs AValue);

// Empty, Null and texts count as 0; other variants convert to a double (an array raises
// rtl::EVariantError).
double fcxCellValueAsReal(const rtl::Variant& AValue);
// 1, -1 or 0. Values that cannot be ordered against each other compare as real numbers.
int fcxCompareCellValues(const rtl::Variant& A, const rtl::Variant& B);

// The cell a percent kind divides by, on X and Y coordinates: levels (-1 the grand total) and
// node indexes. AParentX/AParentY (level, index) give the index of a node's parent one level up.
struct TfcxXYCell {
  int XLevel = -1;
  int XIndex = 0;
  int YLevel = -1;
  int YIndex = 0;
};
// Requires a percent kind. The row's total, the column's total, the parent on X or on Y (the cell
// itself on that axis's grand-total level) or the grand total.
template <typename TParentX, typename TParentY>
TfcxXYCell fcxPercentReference(TfcxDisplayAs AKind, TfcxXYCell ACell, TParentX&& AParentX,
                               TParentY&& AParentY) {
  switch (AKind) {
    case da_RowPercentTotal:
      ACell.XLevel = -1;
      ACell.XIndex = 0;
      break;
    case da_ColPercentTotal:
      ACell.YLevel = -1;
      ACell.YIndex = 0;
      break;
    case da_RowPercentLevel:
      if (ACell.XLevel >= 0) {
        ACell.XIndex = AParentX(ACell.XLevel, ACell.XIndex);
        --ACell.XLevel;
      }
      break;
    case da_ColPercentLevel:
      if (ACell.YLevel >= 0) {
        ACell.YIndex = AParentY(ACell.YLevel, ACell.YIndex);
        --ACell.YLevel;
      }
      break;
    default:
      ACell = TfcxXYCell();
      break;
  }
  return ACell;
}

// The dense descending ranks of one measure's cells: per level pair and cell slot, the rank
// among the cells of the same base node whose second nodes share a parent (second ranks), and
// among the cells of the same second node whose base nodes share a parent (base ranks). The
// largest value ranks 1, equal values share a rank, no rank is skipped; 0 stands for no cell.
class TfcxMeasureRanks {
 public:
  // Ranks the cells ACells (one entry per pair of AShape) hold; a pair without cells ranks
  // nothing. Each sibling group is sorted once.
  void Compute(const TfcxLevelPairs& AShape, std::span<const TfcxPairCells> ACells);
  // The rank of the cell (ABaseNode, ASecondNode) of APair; ABaseRanks picks the ranks along the
  // base axis. 0 for a missing cell or any index outside.
  int Rank(const TfcxLevelPairs& AShape, int APair, int ABaseNode, int ASecondNode,
           bool ABaseRanks) const;

 private:
  struct TPairRanks {
    std::vector<int32_t> Second;  // per slot
    std::vector<int32_t> Base;    // per slot
  };
  std::vector<TPairRanks> FPairs;
};
