// The lines of an axis: the visible-node pass, hidden and zero lines, and line and level sizes.
// Every state and size lives in the property arrays of the source tree, addressed by a node's
// row there (its IndexInProp), so it survives display rebuilds; the tree reads and marks them.
#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>

#include "cube_store/base/fcxWorkerTeam.h"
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

// The visible-node pass. The facts of every level and measure (total positions, additional
// totals, sort order, state arrays) are looked up once, so that the walk over the nodes, which
// meets every node of a large axis, reads plain arrays.
//
// On a large axis the subtrees of one level (the split level) are walked side by side, each part
// of them into a list of its own: which nodes of that level the walk enters follows from the
// states of their paths alone, and a subtree's lines, marks and first positions depend on
// nothing outside it. The walk from the grand total then takes each subtree's visibility from its
// part and leaves room for its lines, which are copied there afterwards, their first positions
// moved by as much. The lists are the same for any worker count.
class TfcxVisibleNodesPass {
 public:
  explicit TfcxVisibleNodesPass(TfcxAxisContainer& AAxis);
  // Lists the lines of the tree from the grand total and marks what shows.
  void Run();

 private:
  struct TPart;
  // A walk of AOther's facts into APart.
  TfcxVisibleNodesPass(const TfcxVisibleNodesPass& AOther, TPart& APart);
  TfcxVisibleNodesPass(const TfcxVisibleNodesPass&) = default;

  // A subtree walked by a part: its node of the split level and its cells, where its lines lie
  // in its part's list, and whether it shows anything.
  struct TUnit {
    int Node = 0;
    int FirstCell = 0;
    int LastCell = 0;
    int Part = 0;
    int Start = 0;
    int Count = 0;
    bool Visible = false;
  };
  struct TPart {
    TfcxVisibleAxisNodes List;
    std::vector<uint8_t> LevelVisible;
  };
  // A subtree's lines in the axis's list: unit AUnit from position AStart on.
  struct THole {
    int Unit = 0;
    int Start = 0;
  };
  // The units of the split level, their parts, and where the walk from the grand total left
  // room for them.
  struct TSplit {
    std::vector<int32_t> UnitOfNode;
    std::vector<TUnit> Units;
    std::unique_ptr<TPart[]> Parts;
    std::vector<THole> Holes;
  };

  struct TLevel {
    const TfcxAxisTreeNode* Nodes = nullptr;
    int Count = 0;
    const int32_t* Cells = nullptr;
    int CellCount = 0;
    // The level's nodes have rows in the source tree.
    bool Known = false;
    const TfcxAxisTreeNodeType* Types = nullptr;
    bool HasTreeLevel = false;
    bool GSubLevelVisible = false;
    int Additional = 0;
    // The children of the level above are walked from the last.
    bool Desc = false;
    std::span<const int32_t> Order;
    // Per measure + 1 (-1: none).
    std::vector<TfcxTotalPosition> TotalPositions;
    // Per measure (-1 as 0).
    std::vector<TfcxNodeStateRow> Self, Total, Measure;
  };

  const TLevel& LevelOf(int ALevel) const { return FLevels[ALevel + 1]; }
  static int MeasureRow(int AMeasure) { return AMeasure > 0 ? AMeasure : 0; }
  TfcxTotalPosition TotalPositionOf(int ALevel, int AMeasure) const {
    return LevelOf(ALevel).TotalPositions[AMeasure + 1];
  }
  // The node's row in the source tree; -1 when unknown.
  int PropOf(int ALevel, int AIndex) const {
    const TLevel& LL = LevelOf(ALevel);
    return LL.Known ? LL.Nodes[AIndex].SSelfNode : -1;
  }
  int CellOf(int ALevel, int AIndex) const {
    const TLevel& LL = LevelOf(ALevel);
    return AIndex < LL.CellCount ? LL.Cells[AIndex] : -1;
  }
  int SortedChild(const TfcxAxisTreeNode& ANode, int AChildLevel, int AOrder) const {
    const int LSlot = ANode.IndFirst + AOrder;
    const std::span<const int32_t> LOrder = LevelOf(AChildLevel).Order;
    return LSlot < static_cast<int>(LOrder.size()) ? LOrder[LSlot] : LSlot;
  }
  uint8_t State(const TfcxNodeStateRef& ARef) const { return FSource.NodeState(ARef); }
  // A child that is neither hidden nor on the last level shows as one line rather than walked.
  static bool CollapsedLine(const TLevel& ALevel, int AProp, uint8_t ASelf) {
    if (!Collapsed(ASelf)) return false;
    const TfcxAxisTreeNodeType LType = AProp >= 0 ? ALevel.Types[AProp] : fcATNT_SimpleValue;
    return LType != fcATNT_EmptyValue && !(LType == fcATNT_GroupValue && GroupExpanded(ASelf));
  }
  void SetFirst(int ACell, int AMeasure, int APosition);
  void SetLevelVisible(int ALevel) {
    if (ALevel + 1 < static_cast<int>(FLevels.size()) && LevelOf(ALevel).HasTreeLevel)
      (*FLevelVisible)[ALevel + 1] = 1;
  }

  // The level whose subtrees are walked side by side; -1 for one walk.
  int SplitLevel() const;
  // The nodes of ASplitLevel the walk from the grand total enters, in level order.
  std::vector<int> EnteredNodes(int ASplitLevel) const;
  // Walks the subtrees of ASplitLevel on the workers into ASplit; false when there are too few
  // to share.
  bool WalkUnits(int ASplitLevel, TSplit& ASplit);
  // The walk reaches unit node ANode of the split level: its visibility, and room for its lines.
  bool TakeUnit(int ANode);
  // Copies the units' lines into their room and moves their first positions.
  void FillHoles();

  // Adds the lines of node (ALevel, AIndex) for measure AMeasure (-1 above the measures level or
  // without measures here) and marks what shows; true when the node shows anything.
  bool AddNode(int ALevel, int AIndex, int AMeasure, TfcxTotalPosition ATotalPosition);
  // The total line of the node with self and total states ASelf and ATotal may show: neither
  // line is hidden, and while the level's sub-group level is open only an expanded group has one.
  bool TotalLineAllowed(int ALevel, int AProp, uint8_t ASelf, uint8_t ATotal) const;
  // Whether AddNode would show anything of the node (its total line or a line below it); adds
  // nothing and changes no state. Asked for collapsed nodes, whose lines below stay unlisted.
  bool AnyLineVisible(int ALevel, int AIndex, int AMeasure, TfcxTotalPosition ATotalPosition) const;
  // The line of ACell (with AWithTotals its additional totals), once per visible measure when
  // AMeasure is -1 and the measures stand here.
  void AddLinePositions(int ACell, int ALevel, int AMeasure, bool AWithTotals);

  TfcxAxisContainer& FAxis;
  TfcxAxisSourceTree& FSource;
  // The axis's list, which holds every first position, and the list the walk adds lines to.
  TfcxVisibleAxisNodes& FList;
  TfcxVisibleAxisNodes* FOut;
  int FLevelCount = 0;
  bool FMeasuresHere = false;
  int FMeasuresCount = 0;
  int FMeasuresLevel = -1;
  int FSlots = 1;
  bool FTree = false;
  bool FStandard = false;
  bool FHideSingleTotals = false;
  std::vector<uint8_t> FMeasureVisible;
  // Entry 0 is level -1.
  std::vector<TLevel> FLevels;
  std::vector<uint8_t> FAxisLevelVisible;
  std::vector<uint8_t>* FLevelVisible = &FAxisLevelVisible;
  // The walk from the grand total while units were walked side by side.
  int FSplitLevel = -1;
  TSplit* FSplit = nullptr;
};

TfcxVisibleNodesPass::TfcxVisibleNodesPass(const TfcxVisibleNodesPass& AOther, TPart& APart)
    : TfcxVisibleNodesPass(AOther) {
  FOut = &APart.List;
  APart.LevelVisible.assign(FAxisLevelVisible.size(), 0);
  FLevelVisible = &APart.LevelVisible;
  FSplitLevel = -1;
  FSplit = nullptr;
}

TfcxVisibleNodesPass::TfcxVisibleNodesPass(TfcxAxisContainer& AAxis)
    : FAxis(AAxis),
      FSource(*AAxis.FAxisSourceTree),
      FList(AAxis.FVisibleAxisNodes),
      FOut(&AAxis.FVisibleAxisNodes) {
  FLevelCount = AAxis.LevelCount();
  FMeasuresHere = AAxis.MeasuresHere();
  FMeasuresCount = AAxis.MeasuresCountHere();
  FMeasuresLevel = FMeasuresHere ? AAxis.GetMeasuresLevel() : -1;
  FSlots = FList.MeasureSlots();
  FTree = AAxis.FAxisType == at_Tree;
  FStandard = AAxis.FAxisType == at_Standard;
  const TfcxSlice* LSlice = AAxis.Slice();
  FHideSingleTotals = LSlice != nullptr && LSlice->HideTotalForSingleValue();
  FMeasureVisible.resize(FMeasuresCount);
  for (int M = 0; M < FMeasuresCount; ++M) FMeasureVisible[M] = AAxis.MeasureVisible(M);
  const int LRows = std::max(FMeasuresCount, 1);
  FLevels.resize(FLevelCount + 1);
  FAxisLevelVisible.assign(FLevelCount + 1, 0);
  for (int L = -1; L < FLevelCount; ++L) {
    TLevel& LL = FLevels[L + 1];
    TfcxAxisTreeLevel* LTreeLevel = AAxis.FAxisTree.Level(L);
    if (LTreeLevel != nullptr) {
      LL.HasTreeLevel = true;
      LL.Nodes = LTreeLevel->Nodes.data();
      LL.Count = LTreeLevel->Count();
      LL.Cells = LTreeLevel->IndexInLastLevel.data();
      LL.CellCount = static_cast<int>(LTreeLevel->IndexInLastLevel.size());
      LL.GSubLevelVisible = LTreeLevel->GSubLevelVisible;
    }
    LL.Known = FSource.Filled() && L < FSource.LevelCount();
    if (LL.Known) LL.Types = FSource.Level(L).NodeType.data();
    LL.Additional = AAxis.GetCountAdditionalTotalFunctionsInLevel(L);
    const TfcxAxisField* LField = AAxis.FieldOfLevel(L);
    LL.Desc = LField != nullptr && LField->SortDirection() == fcsd_Desc;
    LL.Order = AAxis.FSortTree.Order(L);
    for (int M = -1; M < FMeasuresCount; ++M) LL.TotalPositions.push_back(AAxis.TotalPositionOf(L, M));
    for (int M = 0; M < LRows; ++M) {
      LL.Self.push_back(FSource.NodeStateRow(TfcxNodeLine::Self, L, M));
      LL.Total.push_back(FSource.NodeStateRow(TfcxNodeLine::Total, L, M));
      LL.Measure.push_back(FSource.NodeStateRow(TfcxNodeLine::Measure, L, M));
    }
  }
}

void TfcxVisibleNodesPass::Run() {
  TfcxVisibleAxisNodes::ResetFirsts(FList.FFirstPositions, FAxis.CellsCount(), FSlots);
  TSplit LSplit;
  const int LSplitLevel = SplitLevel();
  if (LSplitLevel >= 0 && WalkUnits(LSplitLevel, LSplit)) {
    FSplitLevel = LSplitLevel;
    FSplit = &LSplit;
  }
  AddNode(-1, 0, -1, TotalPositionOf(-1, -1));
  if (FSplit != nullptr) FillHoles();
  for (int L = 0; L < FLevelCount; ++L)
    if (FAxisLevelVisible[L + 1] != 0) FAxis.FAxisTree.Level(L)->Visible = true;
}

void TfcxVisibleNodesPass::SetFirst(int ACell, int AMeasure, int APosition) {
  if (ACell < 0) return;
  const size_t LSlot = static_cast<size_t>(ACell) * FSlots + MeasureRow(AMeasure);
  if (LSlot < FList.FFirstPositions.size()) FList.FFirstPositions[LSlot] = APosition;
}

int TfcxVisibleNodesPass::SplitLevel() const {
  // Below this many cells one walk is quicker than handing out parts.
  constexpr int CMinCells = 1 << 14;
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  if (LWorkers < 2 || FAxis.CellsCount() < CMinCells) return -1;
  // The subtrees of a level above the measures are entered once, without a measure; a subtree
  // of the last level is a single line.
  int LSplit = -1;
  for (int L = 0; L < FLevelCount - 1 && (FMeasuresLevel < 0 || L < FMeasuresLevel); ++L) {
    if (LevelOf(L).Count >= 2) LSplit = L;
    // Enough subtrees to share out evenly.
    if (LevelOf(L).Count >= 16 * LWorkers) break;
  }
  return LSplit;
}

std::vector<int> TfcxVisibleNodesPass::EnteredNodes(int ASplitLevel) const {
  // AddNode's choice for a child of every level down to the split level: entered when its path
  // is entered, unless it is hidden or shows collapsed (no level here is the last one); the
  // grand total's collapsed total keeps its children out.
  std::vector<uint8_t> LEntered(1, !Collapsed(State(LevelOf(-1).Total[0].Ref(PropOf(-1, 0)))));
  for (int L = 0; L <= ASplitLevel; ++L) {
    const TLevel& LL = LevelOf(L);
    std::vector<uint8_t> LNext(LL.Count);
    for (int N = 0; N < LL.Count; ++N) {
      const int LParent = LL.Nodes[N].IndParent;
      if (LParent < 0 || LParent >= static_cast<int>(LEntered.size()) || LEntered[LParent] == 0)
        continue;
      const int LProp = PropOf(L, N);
      const uint8_t LSelf = State(LL.Self[0].Ref(LProp));
      LNext[N] = !Hidden(LSelf) && !CollapsedLine(LL, LProp, LSelf);
    }
    LEntered.swap(LNext);
  }
  std::vector<int> LNodes;
  for (int N = 0; N < static_cast<int>(LEntered.size()); ++N)
    if (LEntered[N] != 0) LNodes.push_back(N);
  return LNodes;
}

bool TfcxVisibleNodesPass::WalkUnits(int ASplitLevel, TSplit& ASplit) {
  std::vector<TUnit>& LUnits = ASplit.Units;
  const std::vector<int> LNodes = EnteredNodes(ASplitLevel);
  if (LNodes.size() < 2) return false;
  LUnits.resize(LNodes.size());
  ASplit.UnitOfNode.assign(LevelOf(ASplitLevel).Count, -1);
  size_t LCells = 0;
  for (size_t U = 0; U < LNodes.size(); ++U) {
    TUnit& LUnit = LUnits[U];
    LUnit.Node = LNodes[U];
    ASplit.UnitOfNode[LUnit.Node] = static_cast<int32_t>(U);
    // A subtree's cells run from its node's to that of its last node in pre-order.
    int LLevel = ASplitLevel, LIndex = LUnit.Node;
    while (LLevel + 1 < FLevelCount && LevelOf(LLevel).Nodes[LIndex].IndFirst >= 0) {
      LIndex = LevelOf(LLevel).Nodes[LIndex].IndLast;
      ++LLevel;
    }
    LUnit.FirstCell = CellOf(ASplitLevel, LUnit.Node);
    LUnit.LastCell = CellOf(LLevel, LIndex);
    LCells += static_cast<size_t>(std::max(LUnit.LastCell - LUnit.FirstCell + 1, 1));
  }
  // Parts of about equal cells, a few per worker so that uneven subtrees even out.
  const int LParts = static_cast<int>(std::min<size_t>(
      LNodes.size(), static_cast<size_t>(4 * TfcxWorkerTeam::WorkerCount())));
  std::vector<int> LFirstUnit(LParts + 1, static_cast<int>(LUnits.size()));
  size_t LSeen = 0;
  int LPart = 0;
  LFirstUnit[0] = 0;
  for (size_t U = 0; U < LUnits.size(); ++U) {
    while (LPart + 1 < LParts && LSeen >= LCells * (LPart + 1) / LParts)
      LFirstUnit[++LPart] = static_cast<int>(U);
    LUnits[U].Part = LPart;
    LSeen += static_cast<size_t>(std::max(LUnits[U].LastCell - LUnits[U].FirstCell + 1, 1));
  }
  for (int P = LPart + 1; P < LParts; ++P) LFirstUnit[P] = static_cast<int>(LUnits.size());
  // The measure lines' first positions are written from several parts: the table is made now.
  if (FMeasuresHere && FMeasuresLevel >= 0)
    TfcxVisibleAxisNodes::ResetFirsts(FList.FMeasureFirstPositions, FAxis.CellsCount(), FSlots);
  ASplit.Parts = std::make_unique<TPart[]>(LParts);
  TfcxWorkerTeam::RunShared(LParts, [&](int P) {
    TfcxVisibleNodesPass LWalk(*this, ASplit.Parts[P]);
    for (int U = LFirstUnit[P]; U < LFirstUnit[P + 1]; ++U) {
      TUnit& LUnit = LUnits[U];
      LUnit.Start = LWalk.FOut->Count();
      LUnit.Visible =
          LWalk.AddNode(ASplitLevel, LUnit.Node, -1, TotalPositionOf(ASplitLevel, -1));
      LUnit.Count = LWalk.FOut->Count() - LUnit.Start;
    }
  });
  for (int K = 0; K < LParts; ++K) {
    const TPart& P = ASplit.Parts[K];
    for (size_t L = 0; L < FAxisLevelVisible.size(); ++L)
      FAxisLevelVisible[L] |= P.LevelVisible[L];
    FList.FDropped = FList.FDropped || P.List.FDropped;
    FList.FWithMeasures = FList.FWithMeasures || P.List.FWithMeasures;
    FList.FWithAdditional = FList.FWithAdditional || P.List.FWithAdditional;
  }
  return true;
}

bool TfcxVisibleNodesPass::TakeUnit(int ANode) {
  const int LUnit = FSplit->UnitOfNode[ANode];
  if (LUnit < 0) return AddNode(FSplitLevel, ANode, -1, TotalPositionOf(FSplitLevel, -1));
  TfcxVisibleAxisNodes& L = FList;
  FSplit->Holes.push_back({LUnit, L.Count()});
  const size_t LSize = L.FIndexes.size() + FSplit->Units[LUnit].Count;
  L.FIndexes.resize(LSize);
  L.FNodeLines.resize(LSize);
  if (L.FWithMeasures) L.FMeasureIndexes.resize(LSize);
  if (L.FWithAdditional) L.FAdditionalTotalsIndexes.resize(LSize);
  return FSplit->Units[LUnit].Visible;
}

void TfcxVisibleNodesPass::FillHoles() {
  TfcxVisibleAxisNodes& L = FList;
  const TSplit& LSplit = *FSplit;
  const int LParts = fcxRangeParts(static_cast<size_t>(L.Count()));
  fcxForRanges(LSplit.Holes.size(), LParts, 1, [&](int, size_t AFrom, size_t ATo) {
    for (size_t H = AFrom; H < ATo; ++H) {
      const TUnit& LUnit = LSplit.Units[LSplit.Holes[H].Unit];
      const TfcxVisibleAxisNodes& LFrom = LSplit.Parts[LUnit.Part].List;
      const size_t LTo = LSplit.Holes[H].Start, LStart = LUnit.Start, LCount = LUnit.Count;
      std::copy_n(LFrom.FIndexes.begin() + LStart, LCount, L.FIndexes.begin() + LTo);
      std::copy_n(LFrom.FNodeLines.begin() + LStart, LCount, L.FNodeLines.begin() + LTo);
      if (L.FWithMeasures) {
        if (LFrom.FWithMeasures)
          std::copy_n(LFrom.FMeasureIndexes.begin() + LStart, LCount, L.FMeasureIndexes.begin() + LTo);
        else
          std::fill_n(L.FMeasureIndexes.begin() + LTo, LCount, int16_t{0});
      }
      if (L.FWithAdditional) {
        if (LFrom.FWithAdditional)
          std::copy_n(LFrom.FAdditionalTotalsIndexes.begin() + LStart, LCount,
                      L.FAdditionalTotalsIndexes.begin() + LTo);
        else
          std::fill_n(L.FAdditionalTotalsIndexes.begin() + LTo, LCount, int16_t{-1});
      }
      // The subtree's first positions were counted in its part's list.
      const int32_t LShift = static_cast<int32_t>(LTo) - static_cast<int32_t>(LStart);
      if (LUnit.FirstCell < 0 || LUnit.LastCell < LUnit.FirstCell) continue;
      for (TfcxLargeArray<int32_t>* LFirsts : {&L.FFirstPositions, &L.FMeasureFirstPositions}) {
        const size_t LEnd =
            std::min(LFirsts->size(), static_cast<size_t>(LUnit.LastCell + 1) * FSlots);
        for (size_t S = static_cast<size_t>(LUnit.FirstCell) * FSlots; S < LEnd; ++S)
          if ((*LFirsts)[S] >= 0) (*LFirsts)[S] += LShift;
      }
    }
  });
}

void TfcxVisibleNodesPass::AddLinePositions(int ACell, int ALevel, int AMeasure, bool AWithTotals) {
  const int LAdditional = AWithTotals ? LevelOf(ALevel).Additional : 0;
  auto AddFor = [&](int AMeasureIndex) {
    FOut->AddPosition(ACell, AMeasureIndex, -1, !AWithTotals);
    for (int K = 0; K < LAdditional; ++K) FOut->AddPosition(ACell, AMeasureIndex, K);
  };
  if (AMeasure >= 0 || !FMeasuresHere) {
    AddFor(std::max(AMeasure, 0));
    return;
  }
  // Above the measures level a line repeats for every visible measure.
  for (int M = 0; M < FMeasuresCount; ++M)
    if (FMeasureVisible[M] != 0) AddFor(M);
}

bool TfcxVisibleNodesPass::TotalLineAllowed(int ALevel, int AProp, uint8_t ASelf,
                                            uint8_t ATotal) const {
  if (Hidden(ASelf) || Hidden(ATotal)) return false;
  const TLevel& LL = LevelOf(ALevel);
  if (!LL.HasTreeLevel || !LL.GSubLevelVisible) return true;
  return AProp >= 0 && GroupExpanded(ASelf) && LL.Types[AProp] == fcATNT_GroupValue;
}

bool TfcxVisibleNodesPass::AddNode(int ALevel, int AIndex, int AMeasure,
                                   TfcxTotalPosition ATotalPosition) {
  const TLevel& LL = LevelOf(ALevel);
  const TfcxAxisTreeNode& LNode = LL.Nodes[AIndex];
  const int LProp = PropOf(ALevel, AIndex);
  const int LCell = CellOf(ALevel, AIndex);
  // Where the node's lines start, for traversals that begin inside them; a node above the
  // measures level spans the lines of every measure.
  if (AMeasure < 0 || ALevel >= FMeasuresLevel) SetFirst(LCell, AMeasure, FOut->Count());

  // A node of the base level above the measures: one measure line per visible measure, each
  // walked as the node itself with that measure.
  if (AMeasure < 0 && FMeasuresLevel >= 0 && ALevel + 1 == FMeasuresLevel) {
    bool LAny = false;
    for (int M = 0; M < FMeasuresCount; ++M) {
      if (FMeasureVisible[M] == 0) continue;
      FList.SetMeasureFirstPosition(LCell, M, FOut->Count());
      const TfcxNodeStateRef LMeasureLine = LL.Measure[M].Ref(LProp);
      const uint8_t LMeasureState = State(LMeasureLine);
      if (Hidden(LMeasureState)) continue;
      bool LVisible;
      if (ALevel == FLevelCount - 1) {
        LVisible = true;
        FOut->AddPosition(LCell, M, -1, true);
      } else if (Collapsed(LMeasureState)) {
        LVisible = AnyLineVisible(ALevel, AIndex, M, TotalPositionOf(ALevel, M));
        if (LVisible) FOut->AddPosition(LCell, M, -1, true);
      } else {
        LVisible = AddNode(ALevel, AIndex, M, TotalPositionOf(ALevel, M));
      }
      FSource.MarkNodeState(LMeasureLine, fcxNodeHasVisible, LVisible);
      LAny = LAny || LVisible;
    }
    return LAny;
  }

  const int LRow = MeasureRow(AMeasure);
  const TfcxNodeStateRef LTotalLine = LL.Total[LRow].Ref(LProp);
  const uint8_t LTotal = State(LTotalLine);
  const bool LTotalAllowed =
      TotalLineAllowed(ALevel, LProp, State(LL.Self[LRow].Ref(LProp)), LTotal);
  const int LAdditional = LL.Additional;
  const int LStart = FOut->Count();
  bool LTotalShown = false;
  if ((ATotalPosition == fctp_Before || FTree) && LTotalAllowed) {
    LTotalShown = true;
    AddLinePositions(LCell, ALevel, AMeasure, true);
    SetLevelVisible(ALevel + 1);
  }
  const int LTotalPositions = FOut->Count() - LStart;

  int LVisibleChildren = 0;
  const bool LNoChildren = ALevel == -1 && Collapsed(LTotal);
  if (!LNoChildren && LNode.IndFirst >= 0) {
    const int LChildLevel = ALevel + 1;
    const TLevel& LChildren = LevelOf(LChildLevel);
    const int LCount = LNode.IndLast - LNode.IndFirst + 1;
    const bool LChildOnBase = AMeasure < 0 && FMeasuresLevel == LChildLevel + 1;
    const bool LLast = LChildLevel == FLevelCount - 1 && !LChildOnBase;
    const TfcxTotalPosition LChildTotalPosition = TotalPositionOf(LChildLevel, AMeasure);
    const TfcxNodeStateRow& LChildSelfRow = LChildren.Self[LRow];
    const bool LChildFirsts = AMeasure < 0 || LChildLevel >= FMeasuresLevel;
    for (int K = 0; K < LCount; ++K) {
      const int LChild = SortedChild(LNode, LChildLevel, LChildren.Desc ? LCount - 1 - K : K);
      const int LChildProp = PropOf(LChildLevel, LChild);
      const TfcxNodeStateRef LChildLine = LChildSelfRow.Ref(LChildProp);
      const uint8_t LChildSelf = State(LChildLine);
      bool LVisible = false;
      if (!Hidden(LChildSelf)) {
        if (LLast || CollapsedLine(LChildren, LChildProp, LChildSelf)) {
          // A collapsed node shows as one line when anything below it would show.
          LVisible = LLast || AnyLineVisible(LChildLevel, LChild, AMeasure, LChildTotalPosition);
          if (LVisible) {
            const int LChildCell = CellOf(LChildLevel, LChild);
            if (LChildFirsts) SetFirst(LChildCell, AMeasure, FOut->Count());
            AddLinePositions(LChildCell, LChildLevel, AMeasure, false);
          }
        } else if (LChildLevel == FSplitLevel) {
          LVisible = TakeUnit(LChild);
        } else {
          LVisible = AddNode(LChildLevel, LChild, AMeasure, LChildTotalPosition);
        }
      }
      FSource.MarkNodeState(LChildLine, fcxNodeHasVisible, LVisible);
      if (LVisible) {
        SetLevelVisible(LChildLevel);
        ++LVisibleChildren;
      }
    }
  }

  const bool LSingle =
      FHideSingleTotals && FStandard && LVisibleChildren == 1 && LAdditional == 0;
  if (LSingle) {
    FOut->DropPositions(LStart, LTotalPositions);
    LTotalShown = false;
  } else if (ATotalPosition == fctp_After && FStandard && LTotalAllowed) {
    LTotalShown = true;
    AddLinePositions(LCell, ALevel, AMeasure, true);
  }
  FSource.MarkNodeState(LTotalLine, fcxNodeHasVisible, LTotalShown);
  if (ALevel == -1 && LProp >= 0)
    FSource.MarkAdditionalTotalStates(ALevel, LProp, fcxNodeHasVisible, LTotalShown);
  return LTotalShown || LVisibleChildren > 0;
}

bool TfcxVisibleNodesPass::AnyLineVisible(int ALevel, int AIndex, int AMeasure,
                                          TfcxTotalPosition ATotalPosition) const {
  // AddNode's decisions without its side effects: the first line found answers.
  const TLevel& LL = LevelOf(ALevel);
  const int LProp = PropOf(ALevel, AIndex);
  if (AMeasure < 0 && FMeasuresLevel >= 0 && ALevel + 1 == FMeasuresLevel) {
    for (int M = 0; M < FMeasuresCount; ++M) {
      if (FMeasureVisible[M] == 0 || Hidden(State(LL.Measure[M].Ref(LProp)))) continue;
      if (ALevel == FLevelCount - 1 ||
          AnyLineVisible(ALevel, AIndex, M, TotalPositionOf(ALevel, M)))
        return true;
    }
    return false;
  }

  // Without a visible child the total shows wherever it stands; with one the node shows anyway.
  const bool LTotalPlaced = ATotalPosition == fctp_Before || FTree ||
                            (ATotalPosition == fctp_After && FStandard);
  const int LRow = MeasureRow(AMeasure);
  const uint8_t LTotal = State(LL.Total[LRow].Ref(LProp));
  if (LTotalPlaced && TotalLineAllowed(ALevel, LProp, State(LL.Self[LRow].Ref(LProp)), LTotal))
    return true;
  const TfcxAxisTreeNode& LNode = LL.Nodes[AIndex];
  if ((ALevel == -1 && Collapsed(LTotal)) || LNode.IndFirst < 0) return false;
  const int LChildLevel = ALevel + 1;
  const TLevel& LChildren = LevelOf(LChildLevel);
  const bool LChildOnBase = AMeasure < 0 && FMeasuresLevel == LChildLevel + 1;
  const bool LLast = LChildLevel == FLevelCount - 1 && !LChildOnBase;
  const int LCount = LNode.IndLast - LNode.IndFirst + 1;
  for (int K = 0; K < LCount; ++K) {
    const int LChild = SortedChild(LNode, LChildLevel, K);
    if (Hidden(State(LChildren.Self[LRow].Ref(PropOf(LChildLevel, LChild))))) continue;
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
      TfcxVisibleNodesPass(*this).Run();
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
