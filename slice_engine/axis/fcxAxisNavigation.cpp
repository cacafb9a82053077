// Moving between the nodes of an axis, for the formula functions that read neighbouring cells.
#include <vector>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"

namespace {

// A node's identity on its path: its type and value, the "other" node counting as value -1.
struct TPathStep {
  // Both fields take part in the comparison because a group index and a value index may be the
  // same number: group 3 and value 3 are different steps.
  TfcxAxisTreeNodeType Type;
  int Value;
  bool operator==(const TPathStep&) const = default;
};

// Goes from the display node through its SSelfNode link to the source tree, which holds the type
// and the index. The node must exist, since the link is read without a null check.
TPathStep StepOf(const TfcxAxisContainer& AAxis, int ALevel, int AIndex) {
  const int LSource = AAxis.AxisTree().Node(ALevel, AIndex)->SSelfNode;
  const TfcxAxisTreeNodeType LType = AAxis.SourceTree().NodeType(ALevel, LSource);
  // The fixed -1 makes the "other" nodes of different parents equal, whatever index the source
  // tree keeps for them.
  return {LType, LType == fcATNT_OtherValue ? -1 : AAxis.SourceTree().NodeIndex(ALevel, LSource)};
}

// A node value equals AValue; a text AValue is compared as text, values that cannot be compared
// are not equal.
bool ValueMatches(const rtl::Variant& ANodeValue, const rtl::Variant& AValue) {
  try {
    // A node without a value matches no text, not even an empty one.
    if (AValue.IsStr())
      return !ANodeValue.IsEmptyOrNull() && ANodeValue.AsString() == AValue.AsString();
    // Settles one empty side before the comparison, so the answer does not depend on how == treats
    // an empty variant against a real value.
    if (ANodeValue.IsEmpty() != AValue.IsEmpty()) return false;
    return ANodeValue == AValue;
  } catch (const std::exception&) {
    // A failed conversion counts as no match, so the search goes on to the next sibling.
    return false;
  }
}

}  // namespace

// AOrder is the place among the siblings as displayed, counted from 0. With children 4..6, AOrder
// 2 reads slot 6 and AOrder 3 gives -1. Sorting permutes each child range within itself, so the
// node found is still a child of this one.
int TfcxAxisContainer::SortedChild(int ALevel, int AIndexInLevel, int AOrder) const {
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  if (LNode == nullptr || LNode->IndFirst < 0 || AOrder < 0 ||
      AOrder > LNode->IndLast - LNode->IndFirst)
    return -1;
  return FSortTree.NodeAt(ALevel + 1, LNode->IndFirst + AOrder);
}

// The inverse of SortedChild: slot 9 under a parent whose IndFirst is 7 gives 2. An unknown node
// gives -1, a node without a parent 0.
int TfcxAxisContainer::SortedPosition(int ALevel, int AIndexInLevel) const {
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  if (LNode == nullptr) return -1;
  const TfcxAxisTreeNode* LParent = FAxisTree.Node(ALevel - 1, LNode->IndParent);
  return LParent != nullptr ? FSortTree.SlotOf(ALevel, AIndexInLevel) - LParent->IndFirst : 0;
}

namespace {

int ChildCount(const TfcxAxisTree& ATree, int ALevel, int AIndex) {
  const TfcxAxisTreeNode* LNode = ATree.Node(ALevel, AIndex);
  return LNode == nullptr || LNode->IndFirst < 0 ? 0 : LNode->IndLast - LNode->IndFirst + 1;
}

// The path of node AIndex of AStartLevel up to AOffsetLevel (entries AOffsetLevel..AStartLevel);
// AIndex becomes the node's ancestor at AOffsetLevel.
std::vector<TPathStep> PathUpTo(const TfcxAxisContainer& AAxis, int AStartLevel,
                                int AOffsetLevel, int& AIndex) {
  // Indexed by the level itself; the entries above AOffsetLevel stay unset and FollowPath does not
  // read them.
  std::vector<TPathStep> LPath(AStartLevel + 1);
  for (int L = AStartLevel; L >= AOffsetLevel; --L) {
    LPath[L] = StepOf(AAxis, L, AIndex);
    // Skipping the last climb leaves AIndex at AOffsetLevel, not at its parent.
    if (L > AOffsetLevel) AIndex = AAxis.NodeParent(L, AIndex);
  }
  return LPath;
}

// From node AIndex of AOffsetLevel down to AStartLevel, taking at each level the child with the
// step APath records there; -1 when a level has none (or AIndex is -1).
int FollowPath(const TfcxAxisContainer& AAxis, const std::vector<TPathStep>& APath,
               int AOffsetLevel, int AStartLevel, int AIndex) {
  // With AStartLevel equal to AOffsetLevel nothing is followed and AIndex comes back as it is. The
  // test of AIndex also stops the walk before a missing node is dereferenced.
  for (int L = AOffsetLevel + 1; L <= AStartLevel && AIndex >= 0; ++L) {
    const TfcxAxisTreeNode* LNode = AAxis.AxisTree().Node(L - 1, AIndex);
    AIndex = -1;
    for (int C = LNode->IndFirst; C >= 0 && C <= LNode->IndLast; ++C)
      if (StepOf(AAxis, L, C) == APath[L]) {
        AIndex = C;
        break;
      }
  }
  return AIndex;
}

}  // namespace

// Steps AOffset siblings along at AOffsetLevel, then goes down the same path again. From year
// 2021, month 3, with the year level as AOffsetLevel and AOffset -1, it lands on month 3 of the
// year displayed before 2021, or gives -1 when that year has no month 3.
int TfcxAxisContainer::CellIndexWithOffset(int AStartLevel, int AOffsetLevel, int AIndexInLevel,
                                           int AOffset) const {
  if (AOffsetLevel < 0 || AOffsetLevel > AStartLevel || AStartLevel >= LevelCount() ||
      FAxisTree.Node(AStartLevel, AIndexInLevel) == nullptr || !FAxisSourceTree->Filled())
    return -1;
  if (AOffset == 0) return AIndexInLevel;
  int LIndex = AIndexInLevel;
  const std::vector<TPathStep> LPath = PathUpTo(*this, AStartLevel, AOffsetLevel, LIndex);
  const int LParent = NodeParent(AOffsetLevel, LIndex);
  const int LTarget = SortedPosition(AOffsetLevel, LIndex) + AOffset;
  // The step stays under one parent; CellIndexWithOffsetThrough is the variant that crosses to the
  // next.
  if (LTarget < 0 || LTarget >= ChildCount(FAxisTree, AOffsetLevel - 1, LParent)) return -1;
  return FollowPath(*this, LPath, AOffsetLevel, AStartLevel,
                    SortedChild(AOffsetLevel - 1, LParent, LTarget));
}

// Here the sibling at AOffsetLevel is chosen by its value, so the display order plays no part. An
// empty AOffsetValue means no move.
int TfcxAxisContainer::CellIndexWithOffsetOnValue(int AStartLevel, int AOffsetLevel,
                                                  int AIndexInLevel,
                                                  const rtl::Variant& AOffsetValue) const {
  if (AOffsetLevel < 0 || AOffsetLevel > AStartLevel || AStartLevel >= LevelCount() ||
      FAxisTree.Node(AStartLevel, AIndexInLevel) == nullptr || !FAxisSourceTree->Filled())
    return -1;
  if (AOffsetValue.IsEmpty()) return AIndexInLevel;
  int LIndex = AIndexInLevel;
  const std::vector<TPathStep> LPath = PathUpTo(*this, AStartLevel, AOffsetLevel, LIndex);
  const TfcxAxisTreeNode* LParent =
      FAxisTree.Node(AOffsetLevel - 1, NodeParent(AOffsetLevel, LIndex));
  LIndex = -1;
  for (int C = LParent->IndFirst; C >= 0 && C <= LParent->IndLast; ++C)
    if (ValueMatches(NodeValue(AOffsetLevel, C), AOffsetValue)) {
      LIndex = C;
      break;
    }
  return FollowPath(*this, LPath, AOffsetLevel, AStartLevel, LIndex);
}

int TfcxAxisContainer::CellIndexWithOffsetThrough(int ALevel, int AIndexInLevel,
                                                  int AOffset) const {
  if (FAxisTree.Node(ALevel, AIndexInLevel) == nullptr) return -1;
  if (AOffset == 0) return AIndexInLevel;
  // The root has no neighbours, which ends the recursion over the parents.
  if (ALevel < 0) return -1;
  // Cross to the neighbouring parents while the target lies beyond the current one's children.
  int LParent = NodeParent(ALevel, AIndexInLevel);
  int LTarget = SortedPosition(ALevel, AIndexInLevel) + AOffset;
  // With 3 children, position 2 and AOffset 1, the target 3 becomes 0: the first child of the next
  // parent. A parent without children is passed over, as its count is 0.
  while (LTarget >= ChildCount(FAxisTree, ALevel - 1, LParent)) {
    LTarget -= ChildCount(FAxisTree, ALevel - 1, LParent);
    LParent = CellIndexWithOffsetThrough(ALevel - 1, LParent, 1);
    if (LParent < 0) return -1;
  }
  // Position 0 with AOffset -1 gives -1; adding the previous parent's 2 children makes it 1, that
  // parent's last child.
  while (LTarget < 0) {
    LParent = CellIndexWithOffsetThrough(ALevel - 1, LParent, -1);
    if (LParent < 0) return -1;
    LTarget += ChildCount(FAxisTree, ALevel - 1, LParent);
  }
  return SortedChild(ALevel - 1, LParent, LTarget);
}

int TfcxAxisContainer::CellIndexWithValues(const rtl::Variant& AWayValues) const {
  std::vector<rtl::Variant> LWay;
  if (AWayValues.IsArray()) {
    for (size_t I = 0; I < AWayValues.ArrayCount(); ++I) LWay.push_back(AWayValues[I]);
  } else if (!AWayValues.IsEmpty()) {
    LWay.push_back(AWayValues);
  }
  // No values address the root, whose index is 0.
  if (LWay.empty()) return 0;
  if (static_cast<int>(LWay.size()) > LevelCount() || !FAxisSourceTree->Filled()) return -1;
  int LIndex = 0;
  for (int L = 0; L < static_cast<int>(LWay.size()); ++L) {
    // Starts at level -1, the root, so the first value is looked for among the nodes of level 0.
    const TfcxAxisTreeNode* LNode = FAxisTree.Node(L - 1, LIndex);
    LIndex = -1;
    for (int C = LNode->IndFirst; C >= 0 && C <= LNode->IndLast; ++C)
      if (ValueMatches(NodeValue(L, C), LWay[L])) {
        LIndex = C;
        break;
      }
    if (LIndex < 0) return -1;
  }
  return LIndex;
}
