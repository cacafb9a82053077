// The lines of an axis: the visible-node pass, hidden and zero lines, and line and level sizes.
// Every state and size lives in the property arrays of the source tree, addressed by a node's
// row there (its IndexInProp), so it survives display rebuilds; the tree reads and marks them.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "cube_store/component/fcxComponent.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/measure/fcxMeasureField.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

bool Hidden(uint8_t AState) { return (AState & fcxNodeHiddenMask) != 0; }

bool Collapsed(uint8_t AState) { return (AState & fcxNodeCollapsed) != 0; }

bool GroupExpanded(uint8_t AState) { return (AState & fcxNodeGroupExpanded) != 0; }

// A value that zero hiding treats as zero: empty, null or 0; never a text.
bool IsZeroValue(const rtl::Variant& AValue) {
  if (AValue.IsEmptyOrNull()) return true;
  if (AValue.IsStr() || AValue.IsArray()) return false;
  try {
    return AValue == rtl::Variant(0);
  } catch (const std::exception&) {
    return false;
  }
}

int16_t StoredSize(int AValue) {
  if (AValue < std::numeric_limits<int16_t>::min() || AValue > std::numeric_limits<int16_t>::max())
    throw std::out_of_range("axis line size outside -32768..32767");
  return static_cast<int16_t>(AValue);
}

}  // namespace

// ---- state bytes ----

TfcxAxisContainer::TNodeRef TfcxAxisContainer::NodeOf(int ALevel, int AIndexInLevel) const {
  TNodeRef LRef;
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndexInLevel);
  if (LNode == nullptr || !FAxisSourceTree->Filled() || ALevel >= FAxisSourceTree->LevelCount())
    return LRef;
  LRef.Level = ALevel;
  LRef.Prop = FAxisSourceTree->IndexInProp(ALevel, LNode->SSelfNode);
  return LRef;
}

uint8_t TfcxAxisContainer::StateOf(TfcxNodeLine ALine, const TNodeRef& ARef, int AMeasure) const {
  return FAxisSourceTree->NodeState(ALine, ARef.Level, ARef.Prop, AMeasure);
}

TfcxNodeStateRef TfcxAxisContainer::StateRefOf(TfcxNodeLine ALine, const TNodeRef& ARef,
                                               int AMeasure) {
  return FAxisSourceTree->NodeStateRef(ALine, ARef.Level, ARef.Prop, AMeasure);
}

void TfcxAxisContainer::MarkState(TfcxNodeLine ALine, const TNodeRef& ARef, int AMeasure,
                                  uint8_t ABits, bool AOn) {
  FAxisSourceTree->MarkNodeState(ALine, ARef.Level, ARef.Prop, AMeasure, ABits, AOn);
}

// ---- the visible-node pass ----

bool TfcxAxisContainer::MeasureVisible(int AMeasure) const {
  const TfcxMeasuresContainer* LMeasures = Slice()->MeasuresContainer();
  return AMeasure >= 0 && AMeasure < LMeasures->Count() &&
         LMeasures->GetMeasure(AMeasure)->Visible();
}

TfcxTotalPosition TfcxAxisContainer::TotalPositionOf(int ALevel, int AMeasure) const {
  if (FAxisType == at_Tree) return fctp_Before;
  const TfcxMeasureField* LMeasure = nullptr;
  if (AMeasure >= 0 && MeasuresHere() && AMeasure < MeasuresCountHere())
    LMeasure = Slice()->MeasuresContainer()->GetMeasure(AMeasure);
  if (ALevel < 0) {
    if (LMeasure != nullptr && FUseGrandTotalPositionFromMeasure)
      return LMeasure->TotalPositionByLevel(IsX(), -1);
    return FGrandTotalPosition;
  }
  const TfcxAxisField* LField = FieldOfLevel(ALevel);
  if (LField == nullptr) return fctp_Before;
  if (LMeasure != nullptr && LField->UseTotalPositionFromMeasure())
    return LMeasure->TotalPositionByLevel(IsX(), ALevel);
  return LField->TotalPosition();
}

void TfcxAxisContainer::AddLinePositions(int ACell, int ALevel, int AMeasure, bool AWithTotals) {
  const int LAdditional = AWithTotals ? GetCountAdditionalTotalFunctionsInLevel(ALevel) : 0;
  auto AddFor = [&](int AMeasureIndex) {
    FVisibleAxisNodes.AddPosition(ACell, AMeasureIndex, -1, !AWithTotals);
    for (int K = 0; K < LAdditional; ++K) FVisibleAxisNodes.AddPosition(ACell, AMeasureIndex, K);
  };
  if (AMeasure >= 0 || !MeasuresHere()) {
    AddFor(std::max(AMeasure, 0));
    return;
  }
  // Above the measures level a line repeats for every visible measure.
  for (int M = 0; M < MeasuresCountHere(); ++M)
    if (MeasureVisible(M)) AddFor(M);
}

bool TfcxAxisContainer::TotalLineAllowed(int ALevel, int AIndex, const TNodeRef& ARef,
                                         uint8_t ASelf, uint8_t ATotal) const {
  if (Hidden(ASelf) || Hidden(ATotal)) return false;
  const TfcxAxisTreeLevel* LTreeLevel = FAxisTree.Level(ALevel);
  if (LTreeLevel == nullptr || !LTreeLevel->GSubLevelVisible) return true;
  return ARef.Known() && GroupExpanded(ASelf) &&
         FAxisSourceTree->NodeType(ALevel, FAxisTree.Node(ALevel, AIndex)->SSelfNode) ==
             fcATNT_GroupValue;
}

bool TfcxAxisContainer::AddNode(int ALevel, int AIndex, int AMeasure,
                                TfcxTotalPosition ATotalPosition) {
  const int LLevelCount = LevelCount();
  const TNodeRef LRef = NodeOf(ALevel, AIndex);
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndex);
  const int LCell = GetCellOfNode(ALevel, AIndex);
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  // Where the node's lines start, for traversals that begin inside them; a node above the
  // measures level spans the lines of every measure.
  if (AMeasure < 0 || ALevel >= LMeasuresLevel)
    FVisibleAxisNodes.SetFirstPosition(LCell, AMeasure, FVisibleAxisNodes.Count());

  // A node of the base level above the measures: one measure line per visible measure, each
  // walked as the node itself with that measure.
  if (AMeasure < 0 && LMeasuresLevel >= 0 && ALevel + 1 == LMeasuresLevel) {
    bool LAny = false;
    for (int M = 0; M < MeasuresCountHere(); ++M) {
      if (!MeasureVisible(M)) continue;
      FVisibleAxisNodes.SetMeasureFirstPosition(LCell, M, FVisibleAxisNodes.Count());
      const TfcxNodeStateRef LMeasureLine = StateRefOf(TfcxNodeLine::Measure, LRef, M);
      const uint8_t LMeasureState = FAxisSourceTree->NodeState(LMeasureLine);
      if (Hidden(LMeasureState)) continue;
      bool LVisible;
      if (ALevel == LLevelCount - 1) {
        LVisible = true;
        FVisibleAxisNodes.AddPosition(LCell, M, -1, true);
      } else if (Collapsed(LMeasureState)) {
        LVisible = AnyLineVisible(ALevel, AIndex, M, TotalPositionOf(ALevel, M));
        if (LVisible) FVisibleAxisNodes.AddPosition(LCell, M, -1, true);
      } else {
        LVisible = AddNode(ALevel, AIndex, M, TotalPositionOf(ALevel, M));
      }
      FAxisSourceTree->MarkNodeState(LMeasureLine, fcxNodeHasVisible, LVisible);
      LAny = LAny || LVisible;
    }
    return LAny;
  }

  const TfcxNodeStateRef LTotalLine = StateRefOf(TfcxNodeLine::Total, LRef, AMeasure);
  const uint8_t LTotal = FAxisSourceTree->NodeState(LTotalLine);
  const bool LTotalAllowed =
      TotalLineAllowed(ALevel, AIndex, LRef, StateOf(TfcxNodeLine::Self, LRef, AMeasure), LTotal);
  const int LAdditional = GetCountAdditionalTotalFunctionsInLevel(ALevel);
  const int LStart = FVisibleAxisNodes.Count();
  bool LTotalShown = false;
  if ((ATotalPosition == fctp_Before || FAxisType == at_Tree) && LTotalAllowed) {
    LTotalShown = true;
    AddLinePositions(LCell, ALevel, AMeasure, true);
    if (TfcxAxisTreeLevel* LBelow = FAxisTree.Level(ALevel + 1)) LBelow->Visible = true;
  }
  const int LTotalPositions = FVisibleAxisNodes.Count() - LStart;

  int LVisibleChildren = 0;
  const bool LNoChildren = ALevel == -1 && Collapsed(LTotal);
  if (!LNoChildren && LNode->IndFirst >= 0) {
    const int LChildLevel = ALevel + 1;
    const TfcxAxisField* LChildField = FieldOfLevel(LChildLevel);
    const bool LDesc = LChildField != nullptr && LChildField->SortDirection() == fcsd_Desc;
    const int LCount = LNode->IndLast - LNode->IndFirst + 1;
    TfcxAxisTreeLevel* LChildTreeLevel = FAxisTree.Level(LChildLevel);
    const bool LChildOnBase = AMeasure < 0 && LMeasuresLevel == LChildLevel + 1;
    const bool LLast = LChildLevel == LLevelCount - 1 && !LChildOnBase;
    for (int K = 0; K < LCount; ++K) {
      const int LChild = SortedChild(ALevel, AIndex, LDesc ? LCount - 1 - K : K);
      const TNodeRef LChildRef = NodeOf(LChildLevel, LChild);
      const int LChildCell = GetCellOfNode(LChildLevel, LChild);
      const int LChildSource = FAxisTree.Node(LChildLevel, LChild)->SSelfNode;
      const TfcxNodeStateRef LChildLine = StateRefOf(TfcxNodeLine::Self, LChildRef, AMeasure);
      const uint8_t LChildSelf = FAxisSourceTree->NodeState(LChildLine);
      const TfcxAxisTreeNodeType LType = LChildRef.Known()
                                             ? FAxisSourceTree->NodeType(LChildLevel, LChildSource)
                                             : fcATNT_SimpleValue;
      const bool LCollapsed = !LLast && Collapsed(LChildSelf) && LType != fcATNT_EmptyValue &&
                              !(LType == fcATNT_GroupValue && GroupExpanded(LChildSelf));
      bool LVisible = false;
      if (LLast || LCollapsed) {
        // A collapsed node shows as one line when anything below it would show.
        if (!Hidden(LChildSelf)) {
          LVisible = LLast || AnyLineVisible(LChildLevel, LChild, AMeasure,
                                             TotalPositionOf(LChildLevel, AMeasure));
          if (LVisible) {
            if (AMeasure < 0 || LChildLevel >= LMeasuresLevel)
              FVisibleAxisNodes.SetFirstPosition(LChildCell, AMeasure, FVisibleAxisNodes.Count());
            AddLinePositions(LChildCell, LChildLevel, AMeasure, false);
          }
        }
      } else if (!Hidden(LChildSelf)) {
        LVisible = AddNode(LChildLevel, LChild, AMeasure, TotalPositionOf(LChildLevel, AMeasure));
      }
      FAxisSourceTree->MarkNodeState(LChildLine, fcxNodeHasVisible, LVisible);
      if (LVisible && LChildTreeLevel != nullptr) LChildTreeLevel->Visible = true;
      if (LVisible) ++LVisibleChildren;
    }
  }

  const TfcxSlice* LSlice = Slice();
  const bool LSingle = LSlice != nullptr && LSlice->HideTotalForSingleValue() &&
                       FAxisType == at_Standard && LVisibleChildren == 1 && LAdditional == 0;
  if (LSingle) {
    FVisibleAxisNodes.DropPositions(LStart, LTotalPositions);
    LTotalShown = false;
  } else if (ATotalPosition == fctp_After && FAxisType == at_Standard && LTotalAllowed) {
    LTotalShown = true;
    AddLinePositions(LCell, ALevel, AMeasure, true);
  }
  FAxisSourceTree->MarkNodeState(LTotalLine, fcxNodeHasVisible, LTotalShown);
  if (ALevel == -1 && LRef.Known())
    FAxisSourceTree->MarkAdditionalTotalStates(LRef.Level, LRef.Prop, fcxNodeHasVisible,
                                               LTotalShown);
  return LTotalShown || LVisibleChildren > 0;
}

bool TfcxAxisContainer::AnyLineVisible(int ALevel, int AIndex, int AMeasure,
                                       TfcxTotalPosition ATotalPosition) const {
  // AddNode's decisions without its side effects: the first line found answers.
  const int LLevelCount = LevelCount();
  const TNodeRef LRef = NodeOf(ALevel, AIndex);
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  if (AMeasure < 0 && LMeasuresLevel >= 0 && ALevel + 1 == LMeasuresLevel) {
    for (int M = 0; M < MeasuresCountHere(); ++M) {
      if (!MeasureVisible(M) || Hidden(StateOf(TfcxNodeLine::Measure, LRef, M))) continue;
      if (ALevel == LLevelCount - 1 ||
          AnyLineVisible(ALevel, AIndex, M, TotalPositionOf(ALevel, M)))
        return true;
    }
    return false;
  }

  // Without a visible child the total shows wherever it stands; with one the node shows anyway.
  const bool LTotalPlaced = ATotalPosition == fctp_Before || FAxisType == at_Tree ||
                            (ATotalPosition == fctp_After && FAxisType == at_Standard);
  const uint8_t LTotal = StateOf(TfcxNodeLine::Total, LRef, AMeasure);
  if (LTotalPlaced &&
      TotalLineAllowed(ALevel, AIndex, LRef, StateOf(TfcxNodeLine::Self, LRef, AMeasure), LTotal))
    return true;
  const TfcxAxisTreeNode* LNode = FAxisTree.Node(ALevel, AIndex);
  if ((ALevel == -1 && Collapsed(LTotal)) || LNode->IndFirst < 0) return false;
  const int LChildLevel = ALevel + 1;
  const bool LChildOnBase = AMeasure < 0 && LMeasuresLevel == LChildLevel + 1;
  const bool LLast = LChildLevel == LLevelCount - 1 && !LChildOnBase;
  const int LCount = LNode->IndLast - LNode->IndFirst + 1;
  for (int K = 0; K < LCount; ++K) {
    const int LChild = SortedChild(ALevel, AIndex, K);
    if (Hidden(StateOf(TfcxNodeLine::Self, NodeOf(LChildLevel, LChild), AMeasure))) continue;
    if (LLast ||
        AnyLineVisible(LChildLevel, LChild, AMeasure, TotalPositionOf(LChildLevel, AMeasure)))
      return true;
  }
  return false;
}

void TfcxAxisContainer::RebuildTotalPositions() {
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr || LSlice->MeasuresContainer()->IsCleared()) return;
  TfcxMeasuresContainer& LMeasures = *LSlice->MeasuresContainer();
  std::vector<const TfcxAxisField*> LFields(LevelCount());
  for (int L = 0; L < LevelCount(); ++L) LFields[L] = FieldOfLevel(L);
  for (int M = 0; M < LMeasures.Count(); ++M)
    LMeasures.GetMeasure(M)->BuildTotalPositions(LMeasures.BaseAxisIsX() == IsX(),
                                                 FAxisType == at_Standard,
                                                 FUseGrandTotalPositionFromMeasure,
                                                 FGrandTotalPosition, LFields);
}

void TfcxAxisContainer::FillVisibleNodes() {
  FVisibleAxisNodes.ClearPositions();
  const TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr && (IsX() ? LSlice->HideColZeros() : LSlice->HideRowZeros()))
    MarkZeroLines();
  for (int L = 0; L < LevelCount(); ++L) FAxisTree.Level(L)->Visible = L == 0;
  const bool LGood = FAxisSourceTree->Filled() && FAxisSourceTree->GoodRecordCount() > 0;
  if (LGood && FAxisTree.CellsCount() > 0) {
    if (LevelCount() == 0) {
      if (MeasuresHere()) {
        for (int M = 0; M < MeasuresCountHere(); ++M)
          if (MeasureVisible(M)) FVisibleAxisNodes.AddPosition(0, M, -1);
      } else {
        FVisibleAxisNodes.AddPosition(0, 0, -1);
      }
    } else {
      AddNode(-1, 0, -1, TotalPositionOf(-1, -1));
    }
  }
  FVisibleAxisNodes.MapPositions();
  int LVisible = 0;
  while (LVisible < LevelCount() && FAxisTree.Level(LVisible)->Visible) ++LVisible;
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  FVisibleLevelCount = LVisible + (LMeasuresLevel >= 0 ? 1 : 0);
  FMeasuresLevelVisibleIndex = LMeasuresLevel >= 0 ? std::min(LMeasuresLevel, LVisible) : -1;
}

// ---- zero lines ----

bool TfcxAxisContainer::ReadCell(const TfcxDataCellPos& APos, rtl::Variant& AValue) const {
  if (FCellReader) return FCellReader(APos, AValue);
  const TfcxCell* LCell = Slice()->MeasuresContainer()->GetCells(
      APos.BaseLevel, APos.SecondLevel, APos.BaseIndexInLevel, APos.SecondIndexInLevel,
      APos.MeasureIndex);
  if (LCell == nullptr) return false;
  AValue = LCell->Value;
  return true;
}

void TfcxAxisContainer::MarkZeroLines() {
  FAxisSourceTree->MaskStates(static_cast<uint8_t>(~fcxNodeZeroHidden));
  TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr || !FAxisSourceTree->Filled()) return;
  TfcxMeasuresContainer* LMeasures = LSlice->MeasuresContainer();
  const int LMeasureCount = LMeasures->Count();
  if (LMeasureCount == 0 || (!FCellReader && LMeasures->IsCleared())) return;
  const TfcxAxisContainer& LOther = IsX() ? *LSlice->YAxisContainer() : *LSlice->XAxisContainer();
  const bool LThisIsBase = LMeasures->BaseAxisIsX() == IsX();
  // All values of the line (ALevel, AIndex) over the other axis and measures AFrom..ATo are zero.
  auto LineIsZero = [&](int ALevel, int AIndex, int AFrom, int ATo) {
    TfcxDataCellPos LPos;
    rtl::Variant LValue;
    for (int M = AFrom; M <= ATo; ++M) {
      if (!MeasureVisible(M)) continue;
      LPos.MeasureIndex = M;
      for (int L2 = -1; L2 < LOther.LevelCount(); ++L2)
        for (int N2 = 0; N2 < LOther.LevelNodeCount(L2); ++N2) {
          (LThisIsBase ? LPos.BaseLevel : LPos.SecondLevel) = ALevel;
          (LThisIsBase ? LPos.BaseIndexInLevel : LPos.SecondIndexInLevel) = AIndex;
          (LThisIsBase ? LPos.SecondLevel : LPos.BaseLevel) = L2;
          (LThisIsBase ? LPos.SecondIndexInLevel : LPos.BaseIndexInLevel) = N2;
          LValue = rtl::Variant();
          if (ReadCell(LPos, LValue) && !IsZeroValue(LValue)) return false;
        }
    }
    return true;
  };
  for (int L = -1; L < LevelCount(); ++L)
    for (int N = 0; N < FAxisTree.NodeCount(L); ++N) {
      const TNodeRef LRef = NodeOf(L, N);
      if (!LRef.Known()) continue;
      const TfcxSourceTreeLevel& LSource = FAxisSourceTree->Level(L);
      if (LSource.PropSelfCount() > 1) {
        for (int M = 0; M < LMeasureCount; ++M)
          if (LineIsZero(L, N, M, M))
            MarkState(TfcxNodeLine::Self, LRef, M, fcxNodeZeroHidden, true);
      } else if (LineIsZero(L, N, 0, LMeasureCount - 1)) {
        MarkState(TfcxNodeLine::Self, LRef, 0, fcxNodeZeroHidden, true);
      }
      for (int M = 0; M < LSource.PropMeasuresCount(); ++M)
        if (LineIsZero(L, N, M, M))
          MarkState(TfcxNodeLine::Measure, LRef, M, fcxNodeZeroHidden, true);
    }
}

// ---- hidden lines ----

int TfcxAxisContainer::HiddenCount() const { return FAxisSourceTree->HiddenCount(); }

void TfcxAxisContainer::SetHidden(int ANodeLevel, int ANodeIndex, int AMeasureIndex,
                                  bool ATotalCell, int) {
  const int LMeasuresLevel = MeasuresHere() ? GetMeasuresLevel() : -1;
  const int LMeasure = LMeasuresLevel >= 0 ? std::max(AMeasureIndex, 0) : 0;
  std::vector<std::pair<TfcxNodeLine, TNodeRef>> LTargets;
  if (LMeasuresLevel >= 0 && ANodeLevel == LMeasuresLevel) {
    // A measure line: the byte of that measure under the node above.
    LTargets.push_back({TfcxNodeLine::Measure, NodeOf(ANodeLevel - 1, ANodeIndex)});
  } else {
    const int LLevel =
        LMeasuresLevel >= 0 && ANodeLevel > LMeasuresLevel ? ANodeLevel - 1 : ANodeLevel;
    const TNodeRef LRef = NodeOf(LLevel, ANodeIndex);
    const TfcxNodeLine LLine = ATotalCell ? TfcxNodeLine::Total : TfcxNodeLine::Self;
    LTargets.push_back({LLine, LRef});
    // On a group level with its sub-group level open, a line and its empty sub-group node are
    // one line of the header: they hide together.
    const TfcxAxisTreeNode* LNode = FAxisTree.Node(LLevel, ANodeIndex);
    if (LMeasuresLevel < 0 && LRef.Known() && LNode != nullptr) {
      const TfcxSourceTreeLevel& LSource = FAxisSourceTree->Level(LLevel);
      const TfcxAxisTreeNodeType LType = FAxisSourceTree->NodeType(LLevel, LNode->SSelfNode);
      const bool LGroupOpen =
          LType == fcATNT_GroupValue && GroupExpanded(StateOf(TfcxNodeLine::Self, LRef, 0));
      if (LSource.FLevelType == fcATLT_HasGroup && LSource.FGSubLevelVisible && !LGroupOpen &&
          LNode->IndFirst >= 0)
        LTargets.push_back({LLine, NodeOf(LLevel + 1, LNode->IndFirst)});
      else if (LSource.FLevelType == fcATLT_SubGroup && LType == fcATNT_EmptyValue)
        LTargets.push_back({LLine, NodeOf(LLevel - 1, LNode->IndParent)});
    }
  }
  const auto& [LFirstLine, LFirstRef] = LTargets.front();
  if (!FAxisSourceTree->HasNodeState(LFirstLine, LFirstRef.Level, LFirstRef.Prop, LMeasure) ||
      (StateOf(LFirstLine, LFirstRef, LMeasure) & fcxNodeUserHidden) != 0)
    return;
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges(VisibleChange());
  });
  for (const auto& [LLine, LRef] : LTargets)
    FAxisSourceTree->HideNodeLine(LLine, LRef.Level, LRef.Prop, LMeasure);
}

void TfcxAxisContainer::ShowAllHidden() {
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges(VisibleChange());
  });
  // Masking recounts the hidden lines: none is left.
  FAxisSourceTree->MaskStates(static_cast<uint8_t>(~fcxNodeUserHidden));
}

TfcxChangesInSlice TfcxAxisContainer::VisibleChange() const {
  return {IsX() ? chs_NeedFillVisibleX : chs_NeedFillVisibleY};
}

// ---- sizes ----

int TfcxAxisContainer::DefaultCellSize() const {
  const TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return 0;
  return IsX() ? LSlice->DefaultColWidth() : LSlice->DefaultRowHeight();
}

int TfcxAxisContainer::DefaultLineSize(int AMeasureIndex) const {
  if (MeasuresHere() && AMeasureIndex >= 0 && AMeasureIndex < MeasuresCountHere()) {
    const TfcxMeasureField* LMeasure = Slice()->MeasuresContainer()->GetMeasure(AMeasureIndex);
    const int LSize = IsX() ? LMeasure->Width() : LMeasure->Height();
    if (LSize != 0) return LSize;
  }
  return DefaultCellSize();
}

int TfcxAxisContainer::LineMeasure(int AMeasureIndex) const {
  return MeasuresHere() ? std::max(AMeasureIndex, 0) : 0;
}

TfcxChangesInSlice TfcxAxisContainer::SizeChange() const {
  return {IsX() ? chs_ColWidth : chs_RowHeight};
}

int TfcxAxisContainer::GetCellSizeByNode(int ALevel, int AIndexInProp, int AMeasureIndex,
                                         int AAdditionalTotalIndex) const {
  const int LSize = FAxisSourceTree->LineSize(IsX(), ALevel, AIndexInProp,
                                              LineMeasure(AMeasureIndex), AAdditionalTotalIndex);
  return LSize != 0 ? LSize : DefaultLineSize(AMeasureIndex);
}

void TfcxAxisContainer::SetCellSizeByNode(int ALevel, int AIndexInProp, int AMeasureIndex,
                                          int AAdditionalTotalIndex, int AValue) {
  const int LMeasure = LineMeasure(AMeasureIndex);
  if (!FAxisSourceTree->HasLineSize(IsX(), ALevel, AIndexInProp, LMeasure, AAdditionalTotalIndex))
    return;
  const int16_t LStored = AValue == DefaultLineSize(AMeasureIndex) ? 0 : StoredSize(AValue);
  if (FAxisSourceTree->LineSize(IsX(), ALevel, AIndexInProp, LMeasure, AAdditionalTotalIndex) ==
      LStored)
    return;
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges(SizeChange());
  });
  FAxisSourceTree->SetLineSize(IsX(), ALevel, AIndexInProp, LMeasure, AAdditionalTotalIndex,
                               LStored);
}

namespace {

// The tree level, source row, measure and additional total of a visible position; false outside.
bool LineOf(const TfcxAxisContainer& AAxis, int AVisIndex, int& ALevel, int& AProp, int& AMeasure,
            int& AAdditional) {
  int LIndex = 0;
  if (!AAxis.VisIndexToTreeCellPos(AVisIndex, ALevel, LIndex, AMeasure, AAdditional)) return false;
  const TfcxAxisTreeNode* LNode = AAxis.AxisTree().Node(ALevel, LIndex);
  if (LNode == nullptr || !AAxis.SourceTree().Filled()) return false;
  AProp = AAxis.SourceTree().IndexInProp(ALevel, LNode->SSelfNode);
  return true;
}

}  // namespace

int TfcxAxisContainer::GetCellSize(int AVisIndex) const {
  int LLevel, LProp, LMeasure, LAdditional;
  if (!LineOf(*this, AVisIndex, LLevel, LProp, LMeasure, LAdditional)) return DefaultCellSize();
  return GetCellSizeByNode(LLevel, LProp, LMeasure, LAdditional);
}

void TfcxAxisContainer::SetCellSize(int AVisIndex, int AValue) {
  int LLevel, LProp, LMeasure, LAdditional;
  if (!LineOf(*this, AVisIndex, LLevel, LProp, LMeasure, LAdditional)) return;
  SetCellSizeByNode(LLevel, LProp, LMeasure, LAdditional, AValue);
}

void TfcxAxisContainer::SetAllCellSizes(int AValue) {
  const int16_t LStored = AValue == DefaultCellSize() ? 0 : StoredSize(AValue);
  TfcxSlice* LSlice = Slice();
  if (LSlice != nullptr) LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] {
    if (LSlice != nullptr) LSlice->ApplyChanges(SizeChange());
  });
  FAxisSourceTree->SetAllLineSizes(IsX(), LStored);
}

int TfcxAxisContainer::GetLevelSize(int AAbsLevelIndex) const {
  const TfcxSlice* LSlice = Slice();
  const int LDefault =
      LSlice == nullptr ? 0 : (IsX() ? LSlice->DefaultRowHeight() : LSlice->DefaultColWidth());
  const TfcxAxisLevelInfo LInfo = GetLevelInfo(AAbsLevelIndex);
  int LSize = 0;
  if (LInfo.IsMeasure) {
    const TfcxMeasuresContainer* LMeasures = LSlice->MeasuresContainer();
    LSize = IsX() ? LMeasures->Height() : LMeasures->Width();
  } else if (LInfo.RegionField != nullptr) {
    const bool LSub = LInfo.SubLevel != 0;
    LSize = IsX() ? (LSub ? LInfo.RegionField->HeightSubGroup() : LInfo.RegionField->Height())
                  : (LSub ? LInfo.RegionField->WidthSubGroup() : LInfo.RegionField->Width());
  }
  return LSize != 0 ? LSize : LDefault;
}

void TfcxAxisContainer::SetLevelSize(int AAbsLevelIndex, int AValue) {
  const TfcxAxisLevelInfo LInfo = GetLevelInfo(AAbsLevelIndex);
  if (LInfo.IsMeasure) {
    TfcxMeasuresContainer* LMeasures = Slice()->MeasuresContainer();
    if (IsX()) {
      LMeasures->SetHeight(AValue);
    } else {
      LMeasures->SetWidth(AValue);
      if (Slice()->SyncronizeYFieldsWidth()) LMeasures->SetCaptionWidth(AValue);
    }
    return;
  }
  TfcxAxisField* LField = LInfo.RegionField;
  if (LField == nullptr) return;
  const bool LSub = LInfo.SubLevel != 0;
  if (IsX()) {
    if (LSub)
      LField->SetHeightSubGroup(AValue);
    else
      LField->SetHeight(AValue);
    return;
  }
  if (LSub)
    LField->SetWidthSubGroup(AValue);
  else
    LField->SetWidth(AValue);
  if (Slice() != nullptr && Slice()->SyncronizeYFieldsWidth()) LField->SetCaptionWidth(AValue);
}

int TfcxAxisContainer::GetVisibleLevelSize(int AVisLevelIndex) const {
  return GetLevelSize(GetIndexOfVisibleLevel(AVisLevelIndex));
}

void TfcxAxisContainer::SetVisibleLevelSize(int AVisLevelIndex, int AValue) {
  const int LLevel = GetIndexOfVisibleLevel(AVisLevelIndex);
  if (LLevel >= 0) SetLevelSize(LLevel, AValue);
}
