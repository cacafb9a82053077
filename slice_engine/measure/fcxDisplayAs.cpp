/*
 * Classifies display kinds, compares cell values and works out the dense ranks of a measure's
 * cells. Compute reads the values of a level pair into one buffer, then ranks the same slots
 * twice, along the second axis and along the base axis. Both passes go through RankGroup, so order
 * and ties follow fcxCompareCellValues. Rank only looks results up by slot, so it needs a prior
 * Compute and the same shape that Compute was given.
 */
#include "slice_engine/measure/fcxDisplayAs.h"

#include <algorithm>
#include <numeric>

#include "slice_engine/kernel/fcxLevelPairs.h"
#include "slice_engine/measure/fcxPairCells.h"

bool fcxIsPercentDisplay(TfcxDisplayAs AValue) {
  return AValue == da_RowPercentTotal || AValue == da_ColPercentTotal ||
         AValue == da_RowPercentLevel || AValue == da_ColPercentLevel ||
         AValue == da_GrandTotalPercent;
}

bool fcxIsRankDisplay(TfcxDisplayAs AValue) { return AValue == da_RowRank || AValue == da_ColRank; }

double fcxCellValueAsReal(const rtl::Variant& AValue) {
  // Texts are caught before the conversion, so even a text such as "12" counts as 0.
  if (AValue.IsEmptyOrNull() || AValue.IsStr()) return 0;
  return AValue.AsDouble();
}

int fcxCompareCellValues(const rtl::Variant& A, const rtl::Variant& B) {
  // Numbers are by far the common case; they need no relationship of the variant rules.
  if (A.IsNumeric() && B.IsNumeric() && !A.IsOrdinal() == !B.IsOrdinal()) {
    // Reached when both numbers are ordinal or both are not; a mixed pair goes through the variant
    // comparison below.
    const double LA = A.AsDouble(), LB = B.AsDouble();
    return LA < LB ? -1 : LA > LB ? 1 : 0;
  }
  switch (rtl::VarCompareValue(A, B)) {
    case rtl::vrLessThan:
      return -1;
    case rtl::vrGreaterThan:
      return 1;
    case rtl::vrEqual:
      return 0;
    default:
      break;
  }
  // The variant rules gave no order, so the real values decide: an empty value against -3 would
  // compare as 0 against -3 and give 1.
  const double LA = fcxCellValueAsReal(A), LB = fcxCellValueAsReal(B);
  return LA < LB ? -1 : LA > LB ? 1 : 0;
}

namespace {

// Dense descending ranks of the values AValues[AItems[k]] into ARanks[ASlots[k]], sorting once.
void RankGroup(std::span<const int32_t> AItems, const std::vector<rtl::Variant>& AValues,
               std::vector<int32_t>& AOrder, std::vector<int32_t>& ARanks) {
  // Callers may pass an empty group; the code below reads AOrder[0].
  if (AItems.empty()) return;
  AOrder.assign(AItems.begin(), AItems.end());
  std::stable_sort(AOrder.begin(), AOrder.end(), [&](int32_t L, int32_t R) {
    return fcxCompareCellValues(AValues[L], AValues[R]) > 0;
  });
  int LRank = 1;
  ARanks[AOrder[0]] = LRank;
  for (size_t K = 1; K < AOrder.size(); ++K) {
    // After sorting, equal values are neighbours, so comparing with the previous item is enough:
    // 9, 7, 7, 4 get ranks 1, 2, 2, 3.
    if (fcxCompareCellValues(AValues[AOrder[K]], AValues[AOrder[K - 1]]) != 0) ++LRank;
    ARanks[AOrder[K]] = LRank;
  }
}

}  // namespace

void TfcxMeasureRanks::Compute(const TfcxLevelPairs& AShape,
                               std::span<const TfcxPairCells> ACells) {
  // Drops the ranks of an earlier run. A shape that is not built leaves no pairs, and Rank then
  // returns 0.
  FPairs.assign(AShape.Built() ? AShape.PairCount() : 0, TPairRanks());
  std::vector<rtl::Variant> LValues;
  std::vector<uint8_t> LHas;
  std::vector<int32_t> LGroup, LOrder, LCounts, LBySecond;
  for (int P = 0; P < static_cast<int>(FPairs.size()) && P < static_cast<int>(ACells.size());
       ++P) {
    const TfcxPairCells& LCells = ACells[P];
    // Such a pair keeps its empty rank vectors, which Rank answers with 0.
    if (LCells.Layout() == TfcxPairCellsLayout::Deferred || LCells.Processor() == nullptr)
      continue;
    const int LSlots = AShape.SlotCount(P);
    const int LBaseLevel = AShape.BaseLevelOfPair(P), LSecondLevel = AShape.SecondLevelOfPair(P);
    const bool LAll = LCells.Layout() == TfcxPairCellsLayout::AllCells;
    LValues.assign(LSlots, rtl::Variant());
    LHas.assign(LSlots, 0);
    for (int S = 0; S < LSlots; ++S) {
      if (!LAll && !AShape.SlotPresent(P, S)) continue;
      if (const TfcxCell* LCell = LCells.CellOfSlot(S)) {
        LCells.Processor()->GetValue(LCell, LValues[S]);
        // Kept apart from the value, because a cell whose value is empty still takes part in the
        // ranking while a slot without a cell keeps rank 0.
        LHas[S] = 1;
      }
    }
    TPairRanks& LRanks = FPairs[P];
    LRanks.Second.assign(LSlots, 0);
    LRanks.Base.assign(LSlots, 0);
    // Along the second axis: the cells of one base node, grouped by the second node's parent.
    const int LBaseNodes = AShape.BaseNodeCount(P);
    for (int B = 0; B < LBaseNodes; ++B) {
      const int LFirst = AShape.NodeFirstSlot(P, B);
      const int LEnd = LFirst + AShape.NodeCellCount(P, B);
      int LParent = -2;
      LGroup.clear();
      for (int S = LFirst; S < LEnd; ++S) {
        if (!LHas[S]) continue;
        const int LThis = AShape.Second().Parent(LSecondLevel, AShape.SecondOfSlot(P, S));
        // A group ends where the parent changes, so this relies on slots with the same parent
        // being adjacent. The first change only flushes an empty group.
        if (LThis != LParent) {
          RankGroup(LGroup, LValues, LOrder, LRanks.Second);
          LGroup.clear();
          LParent = LThis;
        }
        LGroup.push_back(S);
      }
      // No parent change follows the last group, so it is ranked here.
      RankGroup(LGroup, LValues, LOrder, LRanks.Second);
    }
    // Along the base axis: the slots bucketed by second node (base nodes stay ascending within a
    // bucket), each bucket grouped by the base node's parent.
    const int LSecondNodes = AShape.SecondNodeCount(P);
    // Counts are stored one place up so that the running sum yields bucket starts. With 2, 0 and 3
    // cells per second node, 0, 2, 0, 3 becomes 0, 2, 2, 5, and bucket M runs from LCounts[M] up
    // to LCounts[M + 1].
    LCounts.assign(static_cast<size_t>(LSecondNodes) + 1, 0);
    for (int S = 0; S < LSlots; ++S)
      if (LHas[S]) ++LCounts[AShape.SecondOfSlot(P, S) + 1];
    std::partial_sum(LCounts.begin(), LCounts.end(), LCounts.begin());
    LBySecond.assign(LCounts.back(), 0);
    // Write positions advance in this copy, since LCounts must keep the bucket bounds for the
    // ranking loop.
    std::vector<int32_t> LNext(LCounts.begin(), LCounts.end() - 1);
    std::vector<int32_t> LBaseOf(LSlots, 0);
    for (int B = 0; B < LBaseNodes; ++B) {
      const int LFirst = AShape.NodeFirstSlot(P, B);
      for (int S = LFirst; S < LFirst + AShape.NodeCellCount(P, B); ++S) {
        if (!LHas[S]) continue;
        // Remembers the base node of the slot, which the ranking loop needs to find its parent.
        LBaseOf[S] = B;
        LBySecond[LNext[AShape.SecondOfSlot(P, S)]++] = S;
      }
    }
    for (int M = 0; M < LSecondNodes; ++M) {
      int LParent = -2;
      LGroup.clear();
      for (int K = LCounts[M]; K < LCounts[M + 1]; ++K) {
        const int S = LBySecond[K];
        const int LThis = AShape.Base().Parent(LBaseLevel, LBaseOf[S]);
        if (LThis != LParent) {
          RankGroup(LGroup, LValues, LOrder, LRanks.Base);
          LGroup.clear();
          LParent = LThis;
        }
        LGroup.push_back(S);
      }
      RankGroup(LGroup, LValues, LOrder, LRanks.Base);
    }
  }
}

int TfcxMeasureRanks::Rank(const TfcxLevelPairs& AShape, int APair, int ABaseNode,
                           int ASecondNode, bool ABaseRanks) const {
  if (APair < 0 || APair >= static_cast<int>(FPairs.size())) return 0;
  const std::vector<int32_t>& LRanks = ABaseRanks ? FPairs[APair].Base : FPairs[APair].Second;
  // The empty test covers pairs that Compute skipped, and the base node is checked before it is
  // used to find a slot.
  if (LRanks.empty() || ABaseNode < 0 || ABaseNode >= AShape.BaseNodeCount(APair)) return 0;
  const int LSlot = AShape.Slot(APair, ABaseNode, ASecondNode);
  return LSlot < 0 || LSlot >= static_cast<int>(LRanks.size()) ? 0 : LRanks[LSlot];
}
