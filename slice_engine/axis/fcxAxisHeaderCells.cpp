// Captions, values and ids of the header cells of an axis.
#include <algorithm>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

TfcxString Resource(std::string_view AKey) { return fcxGetResources().Get(std::string(AKey)); }

}  // namespace

// Climbs one parent at a time and returns an index within ALevel, not a cell number. A cell on
// level 2 asked for level 0 takes two steps; one already on ALevel returns its own index. The
// result is -1 when the cell lies above ALevel, as a total's cell does for deeper levels.
int TfcxAxisContainer::AncestorAt(int ACell, int ALevel) const {
  int LLevel = GetLevelOf(ACell);
  if (ACell < 0 || ACell >= CellsCount() || LLevel < ALevel) return -1;
  int LIndex = GetIndexInLevel(ACell);
  while (LLevel > ALevel) {
    LIndex = NodeParent(LLevel, LIndex);
    --LLevel;
  }
  return LIndex;
}

// Translates a header level, which counts the measures level, into a tree level, which does not.
// With measures on level 1, header level 0 stays 0, level 2 becomes tree level 1, and level 1
// itself is refused. The output arguments may be only partly written on false, so callers read
// them only after true.
bool TfcxAxisContainer::HeaderCell(int ALevel, int AVisIndex, int& ATreeLevel, int& ACell,
                                   bool& ATotal) const {
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  if (ALevel < 0 || ALevel >= FRealLevelCount) return false;
  if (LMeasuresLevel >= 0 && ALevel == LMeasuresLevel) return false;
  ATreeLevel = LMeasuresLevel >= 0 && ALevel > LMeasuresLevel ? ALevel - 1 : ALevel;
  ACell = FVisibleAxisNodes.GetIndex(AVisIndex);
  if (ACell < 0) return false;
  // A cell that ends above the requested level is a total there. The grand total's cell, on level
  // -1, is therefore a total for every level.
  ATotal = GetLevelOf(ACell) < ATreeLevel;
  return true;
}

TfcxString TfcxAxisContainer::NodeCaption(int ALevel, int AIndexInLevel) const {
  // The grand total is answered before the source tree is consulted, so its caption is available
  // even when that tree is not filled.
  if (ALevel < 0) return Resource("sGrandTotal");
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  const TfcxAxisField* LField = FieldOfLevel(ALevel);
  if (LNode == nullptr || !FAxisSourceTree->Filled()) return {};
  // What this number indexes depends on the node type: a group of the field for a group node, a
  // unique value of the slice field in the default case.
  const int LValue = FAxisSourceTree->NodeIndex(ALevel, LNode->SSelfNode);
  switch (FAxisSourceTree->NodeType(ALevel, LNode->SSelfNode)) {
    case fcATNT_EmptyValue: return {};
    case fcATNT_GroupValue:
      return LField != nullptr ? LField->GetGroupCaption(LValue) : TfcxString();
    case fcATNT_OtherValue: return Resource("sOther");
    default:
      return LField != nullptr && LField->SliceField() != nullptr
                 ? LField->SliceField()->GetUVCaption(LValue)
                 : TfcxString();
  }
}

rtl::Variant TfcxAxisContainer::NodeValue(int ALevel, int AIndexInLevel) const {
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  if (ALevel < 0 || LNode == nullptr || !FAxisSourceTree->Filled()) return {};
  switch (FAxisSourceTree->NodeType(ALevel, LNode->SSelfNode)) {
    case fcATNT_EmptyValue: return {};
    case fcATNT_GroupValue:
    // Groups and the "other" node have no single underlying value, so their caption stands in as
    // the value.
    case fcATNT_OtherValue: return rtl::Variant(NodeCaption(ALevel, AIndexInLevel));
    default: {
      const TfcxAxisField* LField = FieldOfLevel(ALevel);
      if (LField == nullptr || LField->SliceField() == nullptr) return {};
      return LField->SliceField()->GetUVValue(FAxisSourceTree->NodeIndex(ALevel, LNode->SSelfNode));
    }
  }
}

int TfcxAxisContainer::NodeValueID(int ALevel, int AIndexInLevel) const {
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  if (ALevel < 0 || LNode == nullptr || !FAxisSourceTree->Filled()) return -1;
  const int LValue = FAxisSourceTree->NodeIndex(ALevel, LNode->SSelfNode);
  switch (FAxisSourceTree->NodeType(ALevel, LNode->SSelfNode)) {
    case fcATNT_SimpleValue: return LValue;
    // Group ids are shifted below -1, which is kept for "no id": group 0 becomes -2 and group 3
    // becomes -5. GetDimValuesID reverses this formula, so the two must change together.
    case fcATNT_GroupValue: return -LValue - 2;
    default: return -1;
  }
}

TfcxString TfcxAxisContainer::GetDimCaption(int ALevel, int AVisIndex) const {
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  if (LMeasuresLevel >= 0 && ALevel == LMeasuresLevel) {
    const int LMeasure = FVisibleAxisNodes.GetMeasureIndex(AVisIndex);
    TfcxMeasuresContainer* LMeasures = Slice()->MeasuresContainer();
    if (LMeasure < 0 || LMeasure >= LMeasures->Count()) return {};
    return LMeasures->GetMeasure(LMeasure)->Caption();
  }
  int LTreeLevel, LCell;
  bool LTotal;
  if (!HeaderCell(ALevel, AVisIndex, LTreeLevel, LCell, LTotal)) return {};
  const int LCellLevel = GetLevelOf(LCell);
  TfcxString LCaption;
  // The grand total keeps its own caption whatever FShowTotalAs says.
  if (LCellLevel == -1) {
    LCaption = Resource("sGrandTotal");
  } else if (LTotal) {
    // The total of an empty sub-group node is its parent's (a value or group beside an open
    // group), so the parent names it.
    int LNodeLevel = LCellLevel, LNodeIndex = GetIndexInLevel(LCell);
    // Climbs past consecutive empty nodes and stops at level 0 at the latest, so the name comes
    // from the nearest ancestor that is not empty.
    while (LNodeLevel > 0 && FAxisSourceTree->Filled()) {
      const TfcxAxisTreeNode* LNode = FAxisTree.Node(LNodeLevel, LNodeIndex);
      if (LNode == nullptr ||
          FAxisSourceTree->NodeType(LNodeLevel, LNode->SSelfNode) != fcATNT_EmptyValue)
        break;
      LNodeIndex = NodeParent(LNodeLevel, LNodeIndex);
      --LNodeLevel;
    }
    const TfcxString LNode = NodeCaption(LNodeLevel, LNodeIndex);
    switch (FShowTotalAs) {
      case sta_AsParentValue: LCaption = LNode; break;
      case sta_AsTotalWithParentValue: LCaption = Resource("sTotal") + " " + LNode; break;
      default: LCaption = Resource("sTotal"); break;
    }
  } else {
    LCaption = NodeCaption(LTreeLevel, AncestorAt(LCell, LTreeLevel));
  }
  // The function names the total line at its own level and below; an ancestor's cell above it
  // spans other lines too.
  const int LAdditional = LTotal || LCellLevel == LTreeLevel
                              ? FVisibleAxisNodes.GetAdditionalTotalIndex(AVisIndex)
                              : -1;
  if (LAdditional >= 0) {
    // The function is looked up by the level of the cell that owns the line, which for a total is
    // above the level being asked about.
    const TfcxAgrFunc LFunc = GetAdditionalTotalFunctionInLevel(LCellLevel, LAdditional);
    if (LFunc != af_None) LCaption += " " + Resource(fcxAgrFuncCaptionKeys[LFunc]);
  }
  return LCaption;
}

rtl::Variant TfcxAxisContainer::GetDimValue(int ALevel, int AVisIndex) const {
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  if (LMeasuresLevel >= 0 && ALevel == LMeasuresLevel) {
    const TfcxString LCaption = GetDimCaption(ALevel, AVisIndex);
    // An empty caption, as for a measure index out of range, becomes an empty variant rather than
    // an empty text.
    return LCaption.empty() ? rtl::Variant() : rtl::Variant(LCaption);
  }
  int LTreeLevel, LCell;
  bool LTotal;
  if (!HeaderCell(ALevel, AVisIndex, LTreeLevel, LCell, LTotal) || LTotal) return {};
  return NodeValue(LTreeLevel, AncestorAt(LCell, LTreeLevel));
}

// The result -1 covers several cases: the measures level, totals, empty and "other" nodes, and
// positions outside the axis.
int TfcxAxisContainer::GetDimValueID(int ALevel, int AVisIndex) const {
  int LTreeLevel, LCell;
  bool LTotal;
  if (!HeaderCell(ALevel, AVisIndex, LTreeLevel, LCell, LTotal) || LTotal) return -1;
  return NodeValueID(LTreeLevel, AncestorAt(LCell, LTreeLevel));
}

// Group ids are expanded into the unique values of the group, and -1 is skipped. Every visible
// position contributes, so a value or group that spans several lines appears once per line. The
// range is inclusive and is cut to the visible positions.
std::vector<int> TfcxAxisContainer::GetDimValuesID(int ALevel, int AStartVisIndex,
                                                  int AEndVisIndex) const {
  std::vector<int> LIds;
  const TfcxAxisField* LField = FieldOfLevel(GetLevelInfoWOMeasures(ALevel));
  for (int V = std::max(AStartVisIndex, 0); V <= AEndVisIndex && V < VisibleNodeCount(); ++V) {
    const int LId = GetDimValueID(ALevel, V);
    if (LId >= 0) {
      LIds.push_back(LId);
    } else if (LId <= -2 && LField != nullptr && LField->SliceField() != nullptr) {
      const TfcxSliceField* LSliceField = LField->SliceField();
      // Undoes the shift made in NodeValueID: id -5 gives group 3.
      const int LGroup = -LId - 2;
      for (int K = 0; K < LSliceField->GetGroupUVCount(LGroup); ++K)
        LIds.push_back(LSliceField->GetGroupUVIndexByOrder(LGroup, K));
    }
  }
  return LIds;
}

// Scans from the first line and computes an id for each, so the cost grows with the number of
// visible lines. Asking for -1 finds the first line without an id, such as a total.
int TfcxAxisContainer::GetVisibleIndexAtDimValueID(int ALevel, int ADimValueID) const {
  for (int V = 0; V < VisibleNodeCount(); ++V)
    if (GetDimValueID(ALevel, V) == ADimValueID) return V;
  return -1;
}

// Extends the first match only while the following lines carry the same id. For ids 4, 4, 7, 4 and
// a search for 4 it returns 0 with ALastIndex 1; the later 4, perhaps under another parent, is
// left out. Without a match both are -1.
int TfcxAxisContainer::GetVisibleIndicesAtDimValueID(int ALevel, int ADimValueID,
                                                     int& ALastIndex) const {
  const int LFirst = GetVisibleIndexAtDimValueID(ALevel, ADimValueID);
  ALastIndex = LFirst;
  if (LFirst < 0) return -1;
  while (ALastIndex + 1 < VisibleNodeCount() &&
         GetDimValueID(ALevel, ALastIndex + 1) == ADimValueID)
    ++ALastIndex;
  return LFirst;
}
