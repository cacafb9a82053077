// Expanding and collapsing the node lines and levels of an axis. The state is the collapsed bit
// of the node state bytes in the source tree; the level fields' Collapsed flags follow it.
#include "cube_store/component/fcxComponent.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// Runs AChange in a bracket of ASlice closed with the axis's expand change.
template <class F>
void InExpandBracket(TfcxSlice* ASlice, bool AX, F&& AChange) {
  // A null slice only drops the bracket; the change itself still runs.
  if (ASlice != nullptr) ASlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (ASlice != nullptr) ASlice->ApplyChanges({AX ? chs_ExpandXNode : chs_ExpandYNode});
  });
  AChange();
}

}  // namespace

// Derives the field's flag from the nodes of the level, so it has to run after their bits are
// written. One open node is enough to make the flag false. A level without a slice field, or
// outside the source tree, is left alone.
void TfcxAxisContainer::StoreLevelCollapsed(int ALevel) {
  TfcxAxisField* LField = FieldOfLevel(ALevel);
  TfcxSliceField* LSliceField = LField != nullptr ? LField->SliceField() : nullptr;
  if (LSliceField == nullptr || ALevel < 0 || ALevel >= FAxisSourceTree->LevelCount()) return;
  const bool LAll = FAxisSourceTree->LevelAllCollapsed(ALevel);
  // StoreCollapsed takes both flags, so the one belonging to the other level of the field is
  // passed back unchanged.
  if (FAxisSourceTree->Level(ALevel).FLevelType == fcATLT_SubGroup)
    LSliceField->StoreCollapsed(LSliceField->Collapsed(), LAll);
  else
    LSliceField->StoreCollapsed(LAll, LSliceField->CollapsedSubGroup());
}

// Translates the header position into a line kind, a level counted without measures and a measure
// index, then writes the one bit they address. Measure index -1 means the bit is not kept per
// measure.
void TfcxAxisContainer::SetExpanded(int ARealLevel, int ANodeIndex, int AMeasureIndex,
                                    bool AValue) {
  if (!FAxisSourceTree->Filled() || LevelCount() == 0) return;
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  TfcxNodeLine LLine = TfcxNodeLine::Self;
  int LLevel;
  int LMeasure = -1;
  if (ARealLevel < 0) {
    LLine = TfcxNodeLine::Total;
    LLevel = -1;
    ANodeIndex = 0;
    LMeasure = AMeasureIndex;
  } else if (LMeasuresLevel >= 0 && ARealLevel == LMeasuresLevel) {
    // The fold state of a measure line belongs to the node just above it. With measures at level 0
    // that is level -1, the same level the total uses.
    LLine = TfcxNodeLine::Measure;
    LLevel = LMeasuresLevel - 1;
    LMeasure = AMeasureIndex;
    // With measures innermost there is nothing beneath them to fold.
    if (LLevel == LevelCount() - 1) return;
  } else {
    // Levels below the measures shift up by one: with measures at 1, real level 2 becomes 1 and
    // real level 0 stays 0.
    LLevel = LMeasuresLevel >= 0 && ARealLevel > LMeasuresLevel ? ARealLevel - 1 : ARealLevel;
    if (LLevel >= LevelCount() - 1) return;
    // Nodes below the measures are repeated under each measure, so the bit is per measure; nodes
    // above keep -1.
    if (LMeasuresLevel >= 0 && LLevel >= LMeasuresLevel) LMeasure = AMeasureIndex;
  }
  const TNodeRef LRef = NodeOf(LLevel, ANodeIndex);
  if (!LRef.Known() || !FAxisSourceTree->HasNodeState(LLine, LRef.Level, LRef.Prop, LMeasure))
    return;
  const bool LExpanded = (StateOf(LLine, LRef, LMeasure) & fcxNodeCollapsed) == 0;
  // Leaving here avoids opening a bracket and reporting a change when nothing differs.
  if (LExpanded == AValue) return;
  InExpandBracket(Slice(), IsX(), [&] {
    FAxisSourceTree->SetNodeCollapsed(LLine, LRef.Level, LRef.Prop, LMeasure, !AValue);
    // Total and measure lines have no part in the field flags, which describe the nodes' own
    // lines.
    if (LLine != TfcxNodeLine::Self) return;
    StoreLevelCollapsed(LLevel);
    if (LMeasuresLevel >= 0) return;
    // A value and the empty node under it on an open sub-group level are one header line.
    const TfcxAxisTreeNode* LNode = FAxisTree.Node(LLevel, ANodeIndex);
    const TfcxSourceTreeLevel& LSource = FAxisSourceTree->Level(LLevel);
    const TfcxAxisTreeNodeType LType = FAxisSourceTree->NodeType(LLevel, LNode->SSelfNode);
    int LPairLevel = -1, LPairIndex = -1;
    // Downward case: the partner is the node's first child. A group value whose group is expanded
    // is excluded, and its children keep their own state.
    if (LSource.FLevelType == fcATLT_HasGroup && LSource.FGSubLevelVisible &&
        LNode->IndFirst >= 0 &&
        !(LType == fcATNT_GroupValue &&
          (StateOf(TfcxNodeLine::Self, LRef, -1) & fcxNodeGroupExpanded) != 0)) {
      LPairLevel = LLevel + 1;
      LPairIndex = LNode->IndFirst;
    } else if (LSource.FLevelType == fcATLT_SubGroup && LType == fcATNT_EmptyValue) {
      // Upward case: folding from the empty node must also reach its parent.
      LPairLevel = LLevel - 1;
      LPairIndex = LNode->IndParent;
    }
    if (LPairLevel < 0) return;
    const TNodeRef LPair = NodeOf(LPairLevel, LPairIndex);
    if (!LPair.Known()) return;
    // The partner's bit is written directly, not through SetExpanded, which would open a second
    // bracket and look for a partner again.
    FAxisSourceTree->SetNodeCollapsed(TfcxNodeLine::Self, LPair.Level, LPair.Prop, -1, !AValue);
    StoreLevelCollapsed(LPairLevel);
  });
}

// Applies one state to a whole level; a negative level means the total line. Unlike SetExpanded,
// it does not compare with the current state first.
void TfcxAxisContainer::SetExpandedLevel(int ARealLevel, bool AValue) {
  if (!FAxisSourceTree->Filled()) return;
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  // Without measures the loops must still run once, using measure index 0.
  const int LMeasures = std::max(MeasuresCountHere(), 1);
  if (ARealLevel < 0) {
    if (LevelCount() == 0) return;
    InExpandBracket(Slice(), IsX(), [&] {
      for (int M = 0; M < LMeasures; ++M)
        FAxisSourceTree->SetNodeCollapsed(TfcxNodeLine::Total, -1, 0, M, !AValue);
    });
    return;
  }
  if (LMeasuresLevel >= 0 && ARealLevel == LMeasuresLevel) {
    const int LBase = LMeasuresLevel - 1;
    InExpandBracket(Slice(), IsX(), [&] {
      // Every known node above the measures gets a bit per measure: 4 nodes and 3 measures make 12
      // writes.
      for (int N = 0; N < FAxisTree.NodeCount(LBase); ++N) {
        const TNodeRef LRef = NodeOf(LBase, N);
        if (!LRef.Known()) continue;
        for (int M = 0; M < LMeasures; ++M)
          FAxisSourceTree->SetNodeCollapsed(TfcxNodeLine::Measure, LRef.Level, LRef.Prop, M,
                                            !AValue);
      }
      // The measures container holds its own flag, set directly here because StoreLevelCollapsed
      // covers only field levels.
      Slice()->MeasuresContainer()->SetCollapsed(!AValue);
    });
    return;
  }
  const int LLevel = GetLevelInfoWOMeasures(ARealLevel);
  const TfcxAxisTreeLevel* LTreeLevel = FAxisTree.Level(LLevel);
  if (LLevel < 0 || LTreeLevel == nullptr) return;
  InExpandBracket(Slice(), IsX(), [&] {
    // Nodes are addressed by field and sub-group flag, since one field can own both a group level
    // and a sub-group level.
    SetFieldLevelExpanded(LTreeLevel->RegionFieldIndex, LTreeLevel->LevelType == fcATLT_SubGroup,
                          AValue);
    StoreLevelCollapsed(LLevel);
  });
}

// Answers from the stored flags without visiting nodes, so it relies on the setters refreshing
// them. A level with no slice field reads as expanded.
bool TfcxAxisContainer::GetVisibleLevelCollapsed(int AVisLevelIndex) const {
  const TfcxAxisLevelInfo LInfo = GetVisibleLevelInfo(AVisLevelIndex);
  if (LInfo.IsMeasure) return Slice()->MeasuresContainer()->Collapsed();
  const TfcxSliceField* LField =
      LInfo.RegionField != nullptr ? LInfo.RegionField->SliceField() : nullptr;
  if (LField == nullptr) return false;
  return LInfo.SubLevel != 0 ? LField->CollapsedSubGroup() : LField->Collapsed();
}

void TfcxAxisContainer::SetVisibleLevelCollapsed(int AVisLevelIndex, bool AValue) {
  const int LLevel = GetIndexOfVisibleLevel(AVisLevelIndex);
  // The check matters because SetExpandedLevel would take a negative index for the total line.
  if (LLevel >= 0) SetExpandedLevel(LLevel, !AValue);
}
