/*
 * Sorts the children of each axis node by a value the caller supplies, and tells which node stands
 * at a display slot and which slot a node has. SortSortTree works level by level, filling FOrder
 * and then its inverse FSlot. NodeAt and SlotOf read these tables and hand back their argument for
 * a level or index outside them, so a tree that was reset reads as tree order. Both tables must be
 * cleared and filled together.
 */
#include "slice_engine/axis/fcxAxisSortTree.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "slice_engine/axis/fcxAxisTree.h"

void TfcxAxisSortTree::ResetSortTree() {
  FOrder.clear();
  FSlot.clear();
}

int TfcxAxisSortTree::NodeAt(int ALevel, int ASlot) const {
  if (ALevel < 0 || ALevel >= static_cast<int>(FOrder.size())) return ASlot;
  const std::vector<int32_t>& LOrder = FOrder[ALevel];
  return ASlot >= 0 && ASlot < static_cast<int>(LOrder.size()) ? LOrder[ASlot] : ASlot;
}

int TfcxAxisSortTree::SlotOf(int ALevel, int AIndexInLevel) const {
  if (ALevel < 0 || ALevel >= static_cast<int>(FSlot.size())) return AIndexInLevel;
  const std::vector<int32_t>& LSlot = FSlot[ALevel];
  return AIndexInLevel >= 0 && AIndexInLevel < static_cast<int>(LSlot.size()) ? LSlot[AIndexInLevel]
                                                                             : AIndexInLevel;
}

void TfcxAxisSortTree::SortSortTree(const TfcxAxisTree& ATree, const TValueOf& AValueOf) {
  ResetSortTree();
  const int LLevels = ATree.LevelCount();
  FOrder.resize(std::max(LLevels, 0));
  FSlot.resize(std::max(LLevels, 0));
  // The buffers of a level are reused by the next one and grow with it.
  std::vector<rtl::Variant> LValues;
  std::vector<uint8_t> LPresent;
  std::vector<double> LNumbers;
  for (int L = 0; L < LLevels; ++L) {
    const int LCount = ATree.NodeCount(L);
    LValues.assign(LCount, rtl::Variant());
    LPresent.assign(LCount, 0);
    LNumbers.assign(LCount, 0.0);
    // Numbers compare as doubles; anything else (texts, NaN) as variants.
    bool LNumeric = true;
    for (int N = 0; N < LCount; ++N) {
      LPresent[N] = AValueOf(L, N, LValues[N]) ? 1 : 0;
      if (!LPresent[N]) continue;
      if (LValues[N].IsNumeric()) {
        LNumbers[N] = LValues[N].AsDouble();
        // One NaN moves the whole level to variant comparison: it is neither less than, greater
        // than nor equal to a number, so the order std::sort requires would break.
        if (std::isnan(LNumbers[N])) LNumeric = false;
      } else {
        LNumeric = false;
      }
    }
    std::vector<int32_t>& LOrder = FOrder[L];
    LOrder.resize(LCount);
    // Starting from the identity leaves the child lists that are skipped below already right.
    std::iota(LOrder.begin(), LOrder.end(), 0);
    auto LNumberBefore = [&](int32_t A, int32_t B) {
      if (LPresent[A] != LPresent[B]) return LPresent[A] < LPresent[B];
      if (LPresent[A] && LNumbers[A] != LNumbers[B]) return LNumbers[A] < LNumbers[B];
      // The index as last resort keeps equal values in tree order, although std::sort is not
      // stable.
      return A < B;
    };
    auto LVariantBefore = [&](int32_t A, int32_t B) {
      if (LPresent[A] != LPresent[B]) return LPresent[A] < LPresent[B];
      if (LPresent[A]) {
        const rtl::TVariantRelationship LRel = rtl::VarCompareValue(LValues[A], LValues[B]);
        if (LRel == rtl::vrLessThan) return true;
        if (LRel == rtl::vrGreaterThan) return false;
      }
      return A < B;
    };
    for (int P = 0; P < ATree.NodeCount(L - 1); ++P) {
      const TfcxAxisTreeNode* LParent = ATree.Node(L - 1, P);
      if (LParent->IndFirst < 0 || LParent->IndLast <= LParent->IndFirst) continue;
      auto LFirst = LOrder.begin() + LParent->IndFirst;
      auto LLast = LOrder.begin() + LParent->IndLast + 1;
      // Values that cannot be ordered against each other make no strict order: the merge sort
      // stays within the range whatever the comparison answers.
      if (LNumeric)
        std::sort(LFirst, LLast, LNumberBefore);
      else
        std::stable_sort(LFirst, LLast, LVariantBefore);
    }
    std::vector<int32_t>& LSlot = FSlot[L];
    LSlot.resize(LCount);
    // An order of {2, 0, 1} gives the slots {1, 2, 0}.
    for (int S = 0; S < LCount; ++S) LSlot[LOrder[S]] = S;
  }
}
