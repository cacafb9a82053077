// Traversal of the header cells of an axis for the views. The visible-node pass has listed the
// lines in walk order; a header cell is a run of consecutive lines that show the same thing at
// a header level (a node above them, their own total or node line, a measure). Walking the list
// from the start position therefore yields every cell with its span, and the cells that began
// before the start find their first line through the first positions the pass recorded, so a
// traversal costs the lines it visits plus the path to its start.
#include <algorithm>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

enum class TKeyKind : uint8_t { None, Node, Own, Measure };

// What a line shows at one header level.
struct TKey {
  TKeyKind Kind = TKeyKind::None;
  int32_t Cell = -1;
  int16_t Measure = -1;
  int16_t Additional = -1;
  // Own: the node's own line (not its total); Measure: the measure line ends the line.
  bool Leaf = false;
  bool operator==(const TKey&) const = default;
};

}  // namespace

class TfcxAxisWalk {
 public:
  explicit TfcxAxisWalk(TfcxAxisContainer& AAxis)
      : A(AAxis),
        V(AAxis.FVisibleAxisNodes),
        FLevels(AAxis.RealLevelCount()),
        FMeasuresHere(AAxis.MeasuresHere()),
        FMeasuresLevel(FMeasuresHere ? AAxis.GetMeasuresLevel() : -1) {}

  // The keys of position K at every header level.
  void Column(int K, std::vector<TKey>& AKeys) const {
    AKeys.assign(FLevels, TKey());
    const int LCell = V.GetIndex(K);
    const int LLevel = A.GetLevelOf(LCell);
    const int LMeasure = FMeasuresHere ? V.GetMeasureIndex(K) : -1;
    const int LAdditional = V.GetAdditionalTotalIndex(K);
    const bool LNodeLine = V.IsNodeLine(K);
    // The cells of the path, level -1 first.
    FPath.assign(LLevel + 2, 0);
    for (int C = LCell, L = LLevel; L >= -1; --L) {
      FPath[L + 1] = C;
      C = A.FAxisTree.IndexOfParent(C);
    }
    const int ML = FMeasuresLevel;
    // The line of an empty sub-group node shows its parent at both levels.
    const bool LEmptyLine = LNodeLine && IsEmptyNode(LLevel, LCell);
    // A node line of the level above the measures shows the node and ends in its measure line.
    const bool LBaseNodeLine = ML >= 0 && LNodeLine && LLevel == ML - 1;
    const int LOwnStart = LNodeLine && !LBaseNodeLine ? LLevel : LLevel + 1;
    const bool LCrossing = ML >= 0 && LOwnStart <= ML - 1;
    TKey LMeasureKey;
    if (ML >= 0) {
      LMeasureKey.Kind = TKeyKind::Measure;
      LMeasureKey.Measure = static_cast<int16_t>(LMeasure);
      if (LCrossing) {
        LMeasureKey.Cell = LCell;
        LMeasureKey.Additional = static_cast<int16_t>(LAdditional);
        LMeasureKey.Leaf = true;
      } else if (LBaseNodeLine) {
        LMeasureKey.Cell = LCell;
        LMeasureKey.Leaf = true;
      } else {
        LMeasureKey.Cell = FPath[ML];
      }
    }
    for (int H = 0; H < FLevels; ++H) {
      if (H == ML || (LMeasureKey.Leaf && H > ML && ML >= 0)) {
        AKeys[H] = LMeasureKey;
        continue;
      }
      const int T = ML >= 0 && H > ML ? H - 1 : H;
      TKey& LKey = AKeys[H];
      if (T < LOwnStart || LEmptyLine) {
        int LNodeLevel = T;
        // An empty node of a sub-group level has no cell: its parent spans both levels.
        while (LNodeLevel > 0 && IsEmptyNode(LNodeLevel, FPath[LNodeLevel + 1])) --LNodeLevel;
        LKey.Kind = TKeyKind::Node;
        LKey.Cell = FPath[LNodeLevel + 1];
        LKey.Measure = static_cast<int16_t>(ML >= 0 && LNodeLevel >= ML ? LMeasure : -1);
      } else {
        LKey.Kind = TKeyKind::Own;
        LKey.Cell = LCell;
        LKey.Measure = static_cast<int16_t>(ML >= 0 && !LCrossing ? LMeasure : -1);
        LKey.Additional = static_cast<int16_t>(LAdditional);
        LKey.Leaf = LNodeLine;
      }
    }
  }

  // The first position of the run of AKey at header level AH that holds position K.
  int RunStart(const TKey& AKey, int AH, int K) const {
    int LFirst = -1;
    if (AKey.Kind == TKeyKind::Node)
      LFirst = V.FirstPositionOf(AKey.Cell, AKey.Measure);
    else if (AKey.Kind == TKeyKind::Measure && !AKey.Leaf)
      LFirst = V.MeasureFirstPositionOf(AKey.Cell, AKey.Measure);
    if (LFirst >= 0 && LFirst <= K) return LFirst;
    // Own lines and the measure lines of one line are a few positions at most.
    std::vector<TKey> LKeys;
    while (K > 0) {
      Column(K - 1, LKeys);
      if (!(LKeys[AH] == AKey)) break;
      --K;
    }
    return K;
  }

  bool IsEmptyNode(int ALevel, int ACell) const {
    const TfcxAxisTreeNode* LNode = A.FAxisTree.Node(ALevel, A.GetIndexInLevel(ACell));
    const TfcxAxisTreeLevel* LLevel = A.FAxisTree.Level(ALevel);
    return LNode != nullptr && LLevel != nullptr && LLevel->LevelType == fcATLT_SubGroup &&
           A.FAxisSourceTree->Filled() &&
           A.FAxisSourceTree->NodeType(ALevel, LNode->SSelfNode) == fcATNT_EmptyValue;
  }

  // Kind and state of a node's cell: AOpen when its children follow.
  void NodeProperties(int ALevel, int AIndex, int AMeasure, bool AOpen,
                      TfcxPropertiesOfCellAxis& AProps) const {
    const TfcxAxisTreeLevel* LLevel = A.FAxisTree.Level(ALevel);
    const TfcxAxisTreeNode* LNode = A.FAxisTree.Node(ALevel, AIndex);
    if (LLevel == nullptr || LNode == nullptr) return;
    const bool LLast = ALevel == A.LevelCount() - 1 && !(FMeasuresHere && FMeasuresLevel > ALevel);
    const TfcxAxisTreeNodeType LType = A.FAxisSourceTree->Filled()
                                           ? A.FAxisSourceTree->NodeType(ALevel, LNode->SSelfNode)
                                           : fcATNT_SimpleValue;
    const uint8_t LSelf = A.StateOf(TfcxNodeLine::Self, A.NodeOf(ALevel, AIndex), AMeasure);
    if (LType == fcATNT_OtherValue) AProps.Include(pca_Other);
    auto LState = [&] {
      if (AOpen) {
        AProps.Include(pca_Expanded);
      } else {
        AProps.Include(pca_LastLevel);
        if (!LLast) AProps.Include(pca_Collapsed);
      }
    };
    if (LLevel->LevelType == fcATLT_HasGroup) {
      if (LType == fcATNT_GroupValue && (LSelf & fcxNodeGroupExpanded) != 0) {
        AProps.Include(pca_GExpanded);
      } else {
        AProps.Include(LType == fcATNT_GroupValue ? pca_GCollapsed : pca_GSingle);
        LState();
      }
      return;
    }
    if (LLast) {
      AProps |= {pca_Simple, pca_LastLevel};
      return;
    }
    LState();
    if (LLevel->LevelType == fcATLT_SubGroup) AProps.Include(pca_Simple);
  }

  int ValueIndexOf(int ALevel, int AIndex) const {
    const TfcxAxisTreeNode* LNode = A.FAxisTree.Node(ALevel, AIndex);
    if (ALevel < 0 || LNode == nullptr || !A.FAxisSourceTree->Filled()) return -2;
    return A.FAxisSourceTree->NodeIndex(ALevel, LNode->SSelfNode);
  }

  rtl::TAlignment FieldAlignment(int ALevel) const {
    const TfcxAxisField* LField = A.FieldOfLevel(ALevel);
    return LField != nullptr ? LField->Alignment() : A.Alignment();
  }

  // The cell of AKey at header levels AH.. (ASizeLevel of them), positions AFirst..ALast.
  TfcxSliceDrawHeader GridCell(const TKey& AKey, int AH, int ASizeLevel, int AFirst,
                               int ALast) const {
    TfcxSliceDrawHeader R;
    R.Cell = AKey.Cell;
    R.Level = static_cast<int16_t>(AH);
    R.TreeRect = {static_cast<int16_t>(AH), static_cast<int16_t>(ASizeLevel), AFirst,
                  ALast - AFirst + 1};
    R.NodeLevel = static_cast<int16_t>(A.GetLevelOf(AKey.Cell));
    R.NodeIndex = A.GetIndexInLevel(AKey.Cell);
    R.MeasureIndex = AKey.Measure;
    const bool LToEnd = AH + ASizeLevel == FLevels;
    switch (AKey.Kind) {
      case TKeyKind::Measure: {
        const TfcxMeasuresContainer* LMeasures = A.Slice()->MeasuresContainer();
        R.CellProperties.Include(pca_MeasureCell);
        if (!LToEnd)
          R.CellProperties.Include(pca_Expanded);
        else if (AKey.Leaf && V.IsNodeLine(AFirst) && R.NodeLevel < A.LevelCount() - 1)
          R.CellProperties |= {pca_LastLevel, pca_Collapsed};
        else
          R.CellProperties |= {pca_Simple, pca_LastLevel};
        R.TotalIndex = AKey.Additional;
        R.Text = AKey.Measure >= 0 && AKey.Measure < LMeasures->Count()
                     ? LMeasures->GetMeasure(AKey.Measure)->Caption()
                     : TfcxString();
        R.Alignment = LMeasures->Alignment();
        break;
      }
      case TKeyKind::Node:
        NodeProperties(R.NodeLevel, R.NodeIndex, AKey.Measure, true, R.CellProperties);
        R.Text = A.GetDimCaption(AH, AFirst);
        R.Alignment = FieldAlignment(R.NodeLevel);
        R.ValueIndex = ValueIndexOf(R.NodeLevel, R.NodeIndex);
        break;
      case TKeyKind::Own:
        R.TotalIndex = AKey.Additional;
        R.Text = A.GetDimCaption(AH, AFirst);
        if (AKey.Leaf) {
          NodeProperties(R.NodeLevel, R.NodeIndex, AKey.Measure, false, R.CellProperties);
          R.Alignment = FieldAlignment(R.NodeLevel);
          R.ValueIndex = ValueIndexOf(R.NodeLevel, R.NodeIndex);
        } else if (R.NodeLevel < 0) {
          R.CellProperties |= {pca_GrandTotal, pca_LastLevel};
          R.CellProperties.Include(GrandTotalCollapsed() ? pca_Collapsed : pca_Expanded);
          R.Alignment = A.Alignment();
        } else {
          R.CellProperties |= {pca_LastLevel, pca_StartTotal};
          R.Alignment = FieldAlignment(R.NodeLevel + 1);
        }
        break;
      case TKeyKind::None: break;
    }
    if (LToEnd && SortedBy(R)) R.CellProperties.Include(pca_Sort);
    return R;
  }

  bool GrandTotalCollapsed() const {
    return (A.StateOf(TfcxNodeLine::Total, A.NodeOf(-1, 0), -1) & fcxNodeCollapsed) != 0;
  }

  // The other axis sorts by the line of this cell.
  bool SortedBy(const TfcxSliceDrawHeader& R) const {
    const TfcxSlice* LSlice = A.Slice();
    if (LSlice == nullptr) return false;
    const TfcxAxisContainer& LOther =
        A.IsX() ? *LSlice->YAxisContainer() : *LSlice->XAxisContainer();
    const bool LMeasureMatches = !FMeasuresHere || R.MeasureIndex == A.FSelectedMeasureIndex;
    if (LOther.DefaultTypeSort() == md_tsa_ByTotalValue)
      return R.Cell == 0 && R.TotalIndex == -1 && LMeasureMatches;
    if (LOther.DefaultTypeSort() == md_tsa_BySelected)
      return R.NodeLevel == A.FSelectedLevelIndex && R.NodeIndex == A.FSelectedIndexInLevel &&
             LMeasureMatches && R.TotalIndex == A.FSelectedAdditionalTotalIndex;
    return false;
  }

  void Grid(int AStartLevel, int AStopLevel, int AStart, int AStop,
            const TfcxSliceAxisDrawCellProc& AProc) {
    std::vector<TKey> LKeys, LNext;
    std::vector<int> LStarts(FLevels, AStart);
    Column(AStart, LKeys);
    for (int H = 0; H < FLevels; ++H)
      if (H == 0 || !(LKeys[H] == LKeys[H - 1])) LStarts[H] = RunStart(LKeys[H], H, AStart);
    const int LCount = AStop < 0 ? V.Count() : std::min(AStop + 1, V.Count());
    for (int K = AStart; K < LCount; ++K) {
      // Past the stop every open cell ends, as at the end of the axis.
      if (K + 1 < LCount)
        Column(K + 1, LNext);
      else
        LNext.assign(FLevels, TKey());
      // The deepest cells end first: a node's cell follows the cells below it.
      for (int H = FLevels - 1; H >= 0; --H) {
        if (H > 0 && LKeys[H] == LKeys[H - 1]) continue;
        if (LNext[H] == LKeys[H]) continue;
        int LSize = 1;
        while (H + LSize < FLevels && LKeys[H + LSize] == LKeys[H]) ++LSize;
        if (H <= AStopLevel && H + LSize - 1 >= AStartLevel &&
            AProc(&A, GridCell(LKeys[H], H, LSize, LStarts[H], K)))
          return;
      }
      for (int H = 0; H < FLevels; ++H)
        if (!(LNext[H] == LKeys[H])) LStarts[H] = K + 1;
      std::swap(LKeys, LNext);
    }
  }

  // " " and the function's caption on an additional-total line; empty otherwise.
  TfcxString FunctionSuffix(int ALevel, int AAdditional) const {
    if (AAdditional < 0) return {};
    const TfcxAgrFunc LFunc = A.GetAdditionalTotalFunctionInLevel(ALevel, AAdditional);
    if (LFunc == af_None) return {};
    return " " + fcxGetResources().Get(std::string(fcxAgrFuncCaptionKeys[LFunc]));
  }

  // A tree line shows its node, whatever the total style of the grid.
  TfcxString LineCaption(int ALevel, int AIndex, int AAdditional) const {
    return A.NodeCaption(ALevel, AIndex) + FunctionSuffix(ALevel, AAdditional);
  }

  TfcxSliceDrawHeader TreeLine(int K) const {
    TfcxSliceDrawHeader R;
    R.Cell = V.GetIndex(K);
    R.NodeLevel = static_cast<int16_t>(A.GetLevelOf(R.Cell));
    // An empty sub-group node has no line of its own: the line is its parent's, which is open
    // since its child follows.
    bool LParentLine = false;
    while (R.NodeLevel > 0 && IsEmptyNode(R.NodeLevel, R.Cell)) {
      R.Cell = A.FAxisTree.IndexOfParent(R.Cell);
      --R.NodeLevel;
      LParentLine = true;
    }
    R.NodeIndex = A.GetIndexInLevel(R.Cell);
    R.TotalIndex = static_cast<int16_t>(V.GetAdditionalTotalIndex(K));
    R.TreeRect = {R.NodeLevel, 1, K, 1};
    R.Text = LineCaption(R.NodeLevel, R.NodeIndex, R.TotalIndex);
    if (R.NodeLevel < 0) {
      R.CellProperties |= {pca_GrandTotal, pca_LastLevel};
      R.CellProperties.Include(GrandTotalCollapsed() ? pca_Collapsed : pca_Expanded);
      R.Alignment = A.Alignment();
    } else if (R.TotalIndex >= 0) {
      R.CellProperties |= {pca_LastLevel, pca_StartTotal};
      R.Alignment = FieldAlignment(R.NodeLevel);
    } else {
      const int LMeasure = FMeasuresHere ? V.GetMeasureIndex(K) : -1;
      NodeProperties(R.NodeLevel, R.NodeIndex, LMeasure, LParentLine || !V.IsNodeLine(K),
                     R.CellProperties);
      R.Alignment = FieldAlignment(R.NodeLevel);
      R.ValueIndex = ValueIndexOf(R.NodeLevel, R.NodeIndex);
    }
    return R;
  }

  void Tree(int AStart, int AStop, const TfcxSliceAxisDrawCellProc& AProc) {
    const int LCount = AStop < 0 ? V.Count() : std::min(AStop + 1, V.Count());
    if (!FMeasuresHere) {
      for (int K = AStart; K < LCount; ++K)
        if (AProc(&A, TreeLine(K))) return;
      return;
    }
    const TfcxMeasuresContainer* LMeasures = A.Slice()->MeasuresContainer();
    int LRunStart = AStart;
    while (LRunStart > 0 && V.GetIndex(LRunStart - 1) == V.GetIndex(AStart)) --LRunStart;
    for (int K = AStart; K < LCount; ++K) {
      TfcxSliceDrawHeader LLine = TreeLine(K);
      TfcxSliceDrawHeader LMeasure;
      LMeasure.Cell = LLine.Cell;
      LMeasure.NodeLevel = LLine.NodeLevel;
      LMeasure.NodeIndex = LLine.NodeIndex;
      LMeasure.MeasureIndex = static_cast<int16_t>(V.GetMeasureIndex(K));
      LMeasure.TotalIndex = LLine.TotalIndex;
      LMeasure.TreeRect = LLine.TreeRect;
      LMeasure.CellProperties = {pca_TreeMeasureCell};
      if (LLine.CellProperties.Contains(pca_Collapsed)) LMeasure.CellProperties.Include(pca_Collapsed);
      LMeasure.Text = LMeasure.MeasureIndex >= 0 && LMeasure.MeasureIndex < LMeasures->Count()
                          ? LMeasures->GetMeasure(LMeasure.MeasureIndex)->Caption()
                          : TfcxString();
      LMeasure.Text += FunctionSuffix(LLine.NodeLevel, LMeasure.TotalIndex);
      LMeasure.Alignment = LMeasures->Alignment();
      if (AProc(&A, LMeasure)) return;
      if (K + 1 < LCount && V.GetIndex(K + 1) == V.GetIndex(K)) continue;
      // The node's cell spans its measure lines.
      LLine.TreeRect.Cell = LRunStart;
      LLine.TreeRect.SizeCell = K - LRunStart + 1;
      LLine.TotalIndex = -1;
      LLine.Text = LineCaption(LLine.NodeLevel, LLine.NodeIndex, -1);
      if (!LLine.CellProperties.Contains(pca_LastLevel))
        LLine.CellProperties.Include(pca_TreeCellWithMeasure);
      if (AProc(&A, LLine)) return;
      LRunStart = K + 1;
    }
  }

 private:
  TfcxAxisContainer& A;
  const TfcxVisibleAxisNodes& V;
  const int FLevels;
  const bool FMeasuresHere;
  const int FMeasuresLevel;
  mutable std::vector<int> FPath;
};

TfcxSliceDrawHeaderResult TfcxAxisContainer::TraverseAxis(int AStartLevel, int AStopLevel,
                                                          int AStartCell,
                                                          const TfcxSliceAxisDrawCellProc& ADrawProc,
                                                          int AStopCell) {
  if (AStopLevel < AStartLevel) return {};
  if (FAxisType == at_Tree) return TraverseAxis_Tree(AStartCell, ADrawProc, AStopCell);
  return TraverseAxis_Grid(AStartLevel, AStopLevel, AStartCell, ADrawProc, AStopCell);
}

TfcxSliceDrawHeaderResult TfcxAxisContainer::TraverseAxis_Grid(
    int AStartLevel, int AStopLevel, int AStartCell, const TfcxSliceAxisDrawCellProc& ADrawProc,
    int AStopCell) {
  if (AStartCell < 0 || AStartCell >= VisibleNodeCount() || AStartLevel < 0 ||
      AStopLevel >= FRealLevelCount || AStartLevel > AStopLevel || !ADrawProc)
    return {};
  TfcxAxisWalk(*this).Grid(AStartLevel, AStopLevel, AStartCell, AStopCell, ADrawProc);
  return {};
}

TfcxSliceDrawHeaderResult TfcxAxisContainer::TraverseAxis_Tree(
    int AStartCell, const TfcxSliceAxisDrawCellProc& ADrawProc, int AStopCell) {
  if (AStartCell < 0 || AStartCell >= VisibleNodeCount() || !ADrawProc) return {};
  TfcxAxisWalk(*this).Tree(AStartCell, AStopCell, ADrawProc);
  return {};
}
