// The grouping of all records of the cube by the fields of one axis: one level per axis field
// (plus an inserted sub-group level under a group level while one of its groups is expanded),
// one node per distinct value, value group or "other" bucket under each parent, the record
// numbers at the last level. The tree also keeps per level the state bytes and line sizes of its
// nodes, which survive display rebuilds, reordering and measure moves (not a refill), and maps
// every passing record to its position in tree order. Owned by its axis container.
//
// Nodes are addressed by (level, node): level -1 holds the one grand-total node; the nodes of a
// level lie in depth-first order, so a node's number is also its row in the level's property
// arrays (its IndexInProp), and the children of a node (or, at the last level, its records) are
// one contiguous range.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/axis/fcxSlotNumbering.h"
#include "slice_engine/kernel/fcxBulkArray.h"

class TfcxAxisContainer;
class TfcxSliceField;
class TfcxSourceHolder;
class TfcxTopNs;
struct TfcxSourceLevelReader;

// State bits of a node line.
inline constexpr uint8_t fcxNodeCollapsed = 0x01;
inline constexpr uint8_t fcxNodeHasVisible = 0x02;
inline constexpr uint8_t fcxNodeGroupExpanded = 0x04;
inline constexpr uint8_t fcxNodeZeroHidden = 0x08;
inline constexpr uint8_t fcxNodeUserHidden = 0x10;
inline constexpr uint8_t fcxNodeHiddenMask = 0x18;

// One level of the tree: its kind, counters and nodes (struct of arrays), and the per-node
// property arrays, each of FFullNodeCount entries indexed by node number. The property arrays,
// their counts and the counts of their states belong to the tree: others read them here and
// change them through the tree's operations.
class TfcxSourceTreeLevel {
 public:
  TfcxAxisTreeLevelPosType FLevelPosType = fcATLPT_WOMeasures_LastLevel;
  TfcxAxisTreeLevelType FLevelType = fcATLT_Simple;
  bool FGSubLevelVisible = false;
  int FGoodNodeCount = 0;
  int FFullNodeCount = 0;
  bool FUseCollapsedFromSliceField = true;
  bool FTopNCheck = false;

  // ---- nodes ----
  // Unique-value index, group index, 0 for "other", the parent's Index for an empty node.
  std::vector<int32_t> Index;
  std::vector<TfcxAxisTreeNodeType> NodeType;
  // Children range in the level below, or at the last level the range in the record array.
  std::vector<int32_t> FirstChild;
  std::vector<int32_t> ChildCount;
  // Per node: at least one good record below it (valid after OrderRecords).
  std::vector<uint8_t> Good;

  // ---- property arrays, read only ----
  int PropSelfCount() const { return FPropSelfCount; }
  int PropTotalSelfCount() const { return FPropTotalSelfCount; }
  int PropAdditionalTotalSelfCount() const { return FPropAdditionalTotalSelfCount; }
  int PropMeasuresCount() const { return FPropMeasuresCount; }
  // Width arrays, and height arrays: max(1, measures on the axis).
  int SizeCount() const { return FSizeCount; }
  // Collapsible self arrays per node (0 on a last level).
  int CanCollapseNodeMultiplier() const { return FCanCollapseNodeMultiplier; }
  // Self, total and additional-total state bytes with the hidden-by-user bit; a measure line
  // hidden by HideNodeLine counts too, until the states are recounted.
  int HiddenCount() const { return FHiddenCount; }
  int GroupExpandedCount() const { return FGroupExpandedCount; }
  // Collapsed self state bytes of good nodes.
  int CollapsedNodeCount() const { return FCollapsedNodeCount; }
  const std::vector<std::vector<uint8_t>>& PropSelf() const { return FPropSelf; }

 private:
  friend class TfcxAxisSourceTree;

  int FPropSelfCount = 0;
  int FPropTotalSelfCount = 0;
  int FPropAdditionalTotalSelfCount = 0;
  int FPropMeasuresCount = 0;
  int FSizeCount = 1;
  int FCanCollapseNodeMultiplier = 0;
  // Additional total functions of the level (A) when the counts were last set.
  int FAdditionalTotalCount = 0;
  int FHiddenCount = 0;
  int FGroupExpandedCount = 0;
  int FCollapsedNodeCount = 0;
  std::vector<std::vector<uint8_t>> FPropSelf;
  std::vector<std::vector<uint8_t>> FPropTotalSelf;
  // M x A arrays with measures on the axis (block of A per measure), else A.
  std::vector<std::vector<uint8_t>> FPropAdditionalTotalSelf;
  std::vector<std::vector<uint8_t>> FPropMeasures;
  std::vector<std::vector<int16_t>> FWidths;
  std::vector<std::vector<int16_t>> FHeights;
  // One per entry of FPropAdditionalTotalSelf.
  std::vector<std::vector<int16_t>> FAdditionalTotalWidths;
  std::vector<std::vector<int16_t>> FAdditionalTotalHeights;
};

// The lines of a node that keep a state byte: its own line, its total line, and on the base
// level above the measures one line per measure.
enum class TfcxNodeLine : uint8_t { Self, Total, Measure };

// The state byte of one node line as the tree resolved it, for a pass that reads and marks the
// same line; only the tree reads and marks through it. Valid until the tree is filled, cleared
// or reshaped; a default one, or one of a line without a byte, refers to nothing.
class TfcxNodeStateRef {
 public:
  TfcxNodeStateRef() = default;

 private:
  friend class TfcxAxisSourceTree;
  friend class TfcxNodeStateRow;
  explicit TfcxNodeStateRef(uint8_t* AState) : FState(AState) {}
  uint8_t* FState = nullptr;
};

// The state bytes of one kind of line of one measure for every node of a level, resolved once
// for a pass over many nodes: Ref(ANode) is the tree's NodeStateRef of that line of ANode.
class TfcxNodeStateRow {
 public:
  TfcxNodeStateRow() = default;
  TfcxNodeStateRef Ref(int ANode) const {
    return TfcxNodeStateRef(ANode >= 0 && ANode < FCount ? FStates + ANode : nullptr);
  }

 private:
  friend class TfcxAxisSourceTree;
  TfcxNodeStateRow(uint8_t* AStates, int ACount) : FStates(AStates), FCount(ACount) {}
  uint8_t* FStates = nullptr;
  int FCount = 0;
};

class TfcxAxisSourceTree {
 public:
  // Empty, not filled: no levels, measures level -1.
  explicit TfcxAxisSourceTree(TfcxAxisContainer* AOwner);
  ~TfcxAxisSourceTree();
  TfcxAxisSourceTree(const TfcxAxisSourceTree&) = delete;
  TfcxAxisSourceTree& operator=(const TfcxAxisSourceTree&) = delete;

  TfcxAxisContainer* AxisContainer() const { return FAxisContainer; }

  // Frees nodes, levels, property arrays and the record order; not filled, no levels, no
  // measures.
  void ClearTree();
  // Groups every record of the cube's record store (passing or not) by the axis fields; every
  // property array starts zeroed. Without a cube: one empty grand-total node.
  void FillTree();
  // Recomputes good node counts, the record order and the collapsed counts; the collapsed bits
  // of a refilled level come from its slice field, and every level's field is told afterwards
  // whether all its nodes are collapsed (AStoreCollapsed: also the sub-group flag). Requires a
  // filled tree (nothing otherwise).
  void OrderRecords(bool AStoreCollapsed);
  // The measures were moved, added or removed: recomputes the measures level and count and
  // re-shapes the property arrays, keeping the node states. Nothing unless filled.
  void UpdateMeasuresLevel();
  // Measure AFromIndex moved to AToIndex: every per-measure array follows its measure. Indexes
  // outside 0..MeasuresCount-1 change nothing.
  void MoveMeasureStates(int AFromIndex, int AToIndex);
  // ANDs every state byte of every level with AMask, then recounts each level's hidden lines
  // (and a group level's expanded groups).
  void MaskStates(uint8_t AMask);
  // Expands or collapses group node ANodeIndex of header level ALevel (the measures level
  // counted; the measures level itself is ignored), judging its state in the self array of
  // AMeasureIndex. Inserts the sub-group level with the first expanded group and removes it with
  // the last; the slice is told (chs_ExpandXGroup / chs_ExpandYGroup). False when nothing
  // changed (not a group level, not a group node, already in that state, out of range).
  bool SetGroupExpanded(int ALevel, int ANodeIndex, bool AExpand, int AMeasureIndex);
  // The position type of level ALevel (-1..LevelCount-1) from the current levels and measures.
  TfcxAxisTreeLevelPosType GetLevelPosType(int ALevel) const;

  // The position type of level ALevel of a tree of ALevelCount levels with the measures at
  // AMeasuresLevel (-1: not on the axis).
  static TfcxAxisTreeLevelPosType LevelPosTypeOf(int ALevel, int ALevelCount, int AMeasuresLevel);
  // Sets the array counts of ALevel for its FLevelPosType with AMeasures measures and
  // AAdditional additional totals.
  static void SetLevelCounts(TfcxSourceTreeLevel& ALevel, int AMeasures, int AAdditional);

  // ---- reading ----
  bool Filled() const { return FFilled; }
  int LevelCount() const { return FLevelCount; }
  // The axis field index of level ALevel (0..LevelCount-1); a sub-group level repeats its group
  // level's.
  int FieldIndexOfLevel(int ALevel) const { return FFieldIndexOfLevel[ALevel]; }
  // 0..LevelCount, or -1 when the measures are not on this axis.
  int MeasuresLevel() const { return FMeasuresLevel; }
  int MeasuresCount() const { return FMeasuresCount; }
  int GoodRecordCount() const { return FGoodRecordCount; }
  int FullRecordCount() const { return FFullRecordCount; }
  // Requires -1 <= ALevel < LevelCount(). Through a level only its nodes can be changed.
  const TfcxSourceTreeLevel& Level(int ALevel) const { return FLevels[ALevel + 1]; }
  TfcxSourceTreeLevel& Level(int ALevel) { return FLevels[ALevel + 1]; }
  int NodeCount(int ALevel) const { return Level(ALevel).FFullNodeCount; }
  // Node accessors; require a valid level and 0 <= ANode < NodeCount(ALevel).
  int NodeIndex(int ALevel, int ANode) const { return Level(ALevel).Index[ANode]; }
  TfcxAxisTreeNodeType NodeType(int ALevel, int ANode) const { return Level(ALevel).NodeType[ANode]; }
  int IndexInProp(int, int ANode) const { return ANode; }
  // Children in level ALevel + 1 (not at the last level).
  int FirstChild(int ALevel, int ANode) const { return Level(ALevel).FirstChild[ANode]; }
  int ChildCount(int ALevel, int ANode) const { return Level(ALevel).ChildCount[ANode]; }
  // At least one good record below the node (after OrderRecords).
  bool NodeIsGood(int ALevel, int ANode) const { return Level(ALevel).Good[ANode] != 0; }
  // The record numbers of a last-level node (level -1 when there are no levels), ascending.
  std::span<const int32_t> NodeRecords(int ALevel, int ANode) const;
  // All record numbers in tree order (FullRecordCount of them).
  std::span<const int32_t> Records() const;
  // Per good record (filter good index, or Top N good index when Top N filters): its position in
  // tree order; GoodRecordCount entries. Made on the first call after OrderRecords when every
  // record passes or the good records were counted in record order (on the workers; calls may
  // come from several threads at once).
  const int32_t* SourceOrderIndexes() const;
  // The good records of last-level node ANode (of level -1 when there are no levels) hold the
  // positions GoodStart .. GoodStart + GoodCount - 1 in tree order (after OrderRecords; ANode
  // not checked).
  int GoodStart(int ANode) const {
    return FGoodStarts.empty() ? LastLevel().FirstChild[ANode] : FGoodStarts[ANode];
  }
  int GoodCount(int ANode) const {
    return FGoodStarts.empty() ? LastLevel().ChildCount[ANode]
                               : FGoodStarts[ANode + 1] - FGoodStarts[ANode];
  }

  // FRecords made, once (thread-safe).
  void EnsureRecords() const;
  // The records of a one-level tree placed by their nodes, as the grouping would place them.
  void MakeRecords() const;

  // The level whose nodes hold records: the last, or -1 without levels.
  const TfcxSourceTreeLevel& LastLevel() const { return FLevels[FLevelCount > 0 ? FLevelCount : 0]; }
  // For a filled tree of one level that reads its keys from the record store alone (no Top N
  // rule on it): the holder and slot it reads, and per raw slot value (entry + 1; 0 for a slot
  // never filled) the node of level 0 its records lie in (-1: none). False for any other tree.
  bool NodesOfSlots(const TfcxSourceHolder*& AHolder, int& ASlot,
                    std::vector<int32_t>& ANodeOfSlot) const;
  // For a filled tree with levels that all read their keys from the record store alone (no Top N
  // rule, no sub-group level): ANodes tells the last-level node of every record from its slots.
  // False when a level does not, or when the tables would take more entries than there are
  // records (and at least 64K).
  bool SlotNodesOf(TfcxSlotNodes& ANodes) const;

  // ---- node line states (the fcxNode* bits) ----
  // The byte of a line: for a node's own and total lines the array of AMeasure when the level
  // keeps one per measure, else its one array; for a measure line the array of AMeasure. A
  // negative measure counts as 0; ANode is the node's IndexInProp. A line without a byte (a level
  // or node outside the tree, an array the level does not keep) reads 0 and takes no mark.
  bool HasNodeState(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure) const;
  uint8_t NodeState(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure) const;
  // Sets (AOn) or clears the bits ABits of a line. The hidden-by-user bit goes through
  // HideNodeLine, which counts it.
  void MarkNodeState(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure, uint8_t ABits,
                     bool AOn);
  // The line resolved once, then read and marked as above.
  TfcxNodeStateRef NodeStateRef(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure);
  // The lines ALine of measure AMeasure of all nodes of ALevel; an empty row outside the tree.
  TfcxNodeStateRow NodeStateRow(TfcxNodeLine ALine, int ALevel, int AMeasure);
  uint8_t NodeState(TfcxNodeStateRef ARef) const;
  void MarkNodeState(TfcxNodeStateRef ARef, uint8_t ABits, bool AOn);
  // The same for every additional-total line of a node.
  void MarkAdditionalTotalStates(int ALevel, int ANode, uint8_t ABits, bool AOn);
  // Sets the hidden-by-user bit of a line and counts it in its level's HiddenCount; false when
  // the line has no byte or is hidden already.
  bool HideNodeLine(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure);
  // The hidden counts of the levels summed; 0 unless filled.
  int HiddenCount() const;
  // Sets (ACollapsed) or clears the collapsed bit of one line; a self line of a good node in a
  // collapsible array counts in its level's CollapsedNodeCount. False when the line has no byte
  // or already is in that state.
  bool SetNodeCollapsed(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure, bool ACollapsed);
  // Every collapsible self state of a level with good nodes is collapsed.
  bool LevelAllCollapsed(int ALevel) const;
  // Collapses (ACollapsed) or expands every node of ALevel in each collapsible self array; the
  // collapsed count follows (all good nodes of those arrays, or 0). Nothing outside the tree.
  void SetLevelCollapsed(int ALevel, bool ACollapsed);

  // ---- line sizes (0: the default) ----
  // The size entry of a line among the widths (AWidths) or heights: a node's own line
  // (AAdditionalTotal < 0) in the array of AMeasure when the level keeps one per measure, else
  // additional total AAdditionalTotal of the level in the block of AMeasure. A negative measure
  // counts as 0. A line without an entry reads 0 and takes no size.
  bool HasLineSize(bool AWidths, int ALevel, int ANode, int AMeasure, int AAdditionalTotal) const;
  int16_t LineSize(bool AWidths, int ALevel, int ANode, int AMeasure, int AAdditionalTotal) const;
  void SetLineSize(bool AWidths, int ALevel, int ANode, int AMeasure, int AAdditionalTotal,
                   int16_t AValue);
  // Every width (AWidths) or height entry of every level, additional-total lines included.
  void SetAllLineSizes(bool AWidths, int16_t AValue);

 private:
  // Entry ARow of array AArray of AArrays; nullptr outside either.
  template <class T>
  static const T* EntryOf(const std::vector<std::vector<T>>& AArrays, int AArray, int ARow);
  // The state array of a line kind and measure on ALevel; nullptr where the level keeps none.
  const std::vector<uint8_t>* StateArray(TfcxNodeLine ALine, int ALevel, int AMeasure) const;
  const uint8_t* StateEntry(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure) const;
  uint8_t* StateEntry(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure);
  const int16_t* SizeEntry(bool AWidths, int ALevel, int ANode, int AMeasure,
                           int AAdditionalTotal) const;
  // nullptr for the root level and an unbound field.
  TfcxSliceField* SliceFieldOfLevel(int ALevel) const;
  int AdditionalTotalCountOfLevel(int ALevel) const;
  void ComputeMeasures(int& AMeasuresLevel, int& AMeasuresCount) const;
  // How level ALevel reads its keys; AMembers: a sub-group level lists the group's members.
  void PrepareSource(int ALevel, bool AMembers, TfcxSourceLevelReader& ASource) const;
  // Record number -> filter good index (-1: filtered out).
  std::function<int(int)> GoodIndexFunction() const;
  // The good runs of the last-level nodes counted in record order from the filter's bits, the
  // order left to be made when first asked for; false when the nodes are not read from the store.
  bool CountInRecordOrder(std::span<const uint8_t> AFilteredBits);
  // The good records of the tree's records (in tree order) numbered as they come: the runs, and
  // the order now.
  void NumberInTreeOrder(std::span<const uint8_t> AFilteredBits, std::span<const int32_t> AMap,
                         int AFilterGoodCount, const TfcxTopNs* ATopNs);
  // The tree's nodes changed: a kept count in record order no longer tells their runs.
  void DropNumbering();
  void AllocateProperties(TfcxSourceTreeLevel& ALevel) const;
  // Pos type and counts of ALevel anew; the arrays keep their states.
  void ShapeProperties(int ALevel);
  void RecountStates(int ALevel);
  // Inserts (AOn) or removes the sub-group level after group level ALevel.
  void SetSubGroupLevel(int ALevel, bool AOn);
  // Rebuilds the levels below node ANode of group level ALevel from its records.
  void RebuildSubtree(int ALevel, int ANode);

  TfcxAxisContainer* FAxisContainer;
  std::vector<TfcxSourceTreeLevel> FLevels;
  // The records in tree order. A tree without levels, or of one level read from the record store
  // alone, makes them when first asked for (MakeRecords): the computation reads its nodes from
  // the store.
  mutable TfcxBulkVector<int32_t> FRecords;
  mutable std::atomic<bool> FRecordsPending{false};
  mutable std::mutex FRecordsLock;
  mutable TfcxBulkVector<int32_t> FSourceOrderIndexes;
  // The order is still to be made: from the records when every record passes, else by the kept
  // count in record order.
  mutable std::atomic<bool> FOrderPending{false};
  mutable std::mutex FOrderLock;
  mutable TfcxSlotNumbering FNumbering;
  // GoodStart per last-level node and the good record count after the last one; empty while
  // every record is good (the starts are then the record ranges).
  std::vector<int32_t> FGoodStarts;
  std::vector<int16_t> FFieldIndexOfLevel;
  int FLevelCount = 0;
  int FGoodRecordCount = 0;
  int FFullRecordCount = 0;
  int FMeasuresCount = 0;
  int FMeasuresLevel = -1;
  bool FFilled = false;
};

// ---- inline: the visible-node pass reads and marks states once per node line ----

template <class T>
inline const T* TfcxAxisSourceTree::EntryOf(const std::vector<std::vector<T>>& AArrays, int AArray,
                                            int ARow) {
  if (AArray < 0 || AArray >= static_cast<int>(AArrays.size())) return nullptr;
  const std::vector<T>& LArray = AArrays[AArray];
  return ARow >= 0 && ARow < static_cast<int>(LArray.size()) ? &LArray[ARow] : nullptr;
}

inline const std::vector<uint8_t>* TfcxAxisSourceTree::StateArray(TfcxNodeLine ALine, int ALevel,
                                                                   int AMeasure) const {
  if (ALevel < -1 || ALevel >= FLevelCount) return nullptr;
  const TfcxSourceTreeLevel& LL = Level(ALevel);
  const int LMeasure = AMeasure > 0 ? AMeasure : 0;
  const std::vector<std::vector<uint8_t>>* LArrays = nullptr;
  int LArray = LMeasure;
  switch (ALine) {
    case TfcxNodeLine::Self:
      LArrays = &LL.FPropSelf;
      if (LL.FPropSelfCount <= 1) LArray = 0;
      break;
    case TfcxNodeLine::Total:
      LArrays = &LL.FPropTotalSelf;
      if (LL.FPropTotalSelfCount <= 1) LArray = 0;
      break;
    case TfcxNodeLine::Measure:
      LArrays = &LL.FPropMeasures;
      break;
  }
  if (LArrays == nullptr || LArray >= static_cast<int>(LArrays->size())) return nullptr;
  return &(*LArrays)[LArray];
}

inline const uint8_t* TfcxAxisSourceTree::StateEntry(TfcxNodeLine ALine, int ALevel, int ANode,
                                                     int AMeasure) const {
  const std::vector<uint8_t>* LArray = StateArray(ALine, ALevel, AMeasure);
  return LArray != nullptr && ANode >= 0 && ANode < static_cast<int>(LArray->size())
             ? &(*LArray)[ANode]
             : nullptr;
}

inline uint8_t* TfcxAxisSourceTree::StateEntry(TfcxNodeLine ALine, int ALevel, int ANode,
                                               int AMeasure) {
  return const_cast<uint8_t*>(
      static_cast<const TfcxAxisSourceTree*>(this)->StateEntry(ALine, ALevel, ANode, AMeasure));
}

inline bool TfcxAxisSourceTree::HasNodeState(TfcxNodeLine ALine, int ALevel, int ANode,
                                             int AMeasure) const {
  return StateEntry(ALine, ALevel, ANode, AMeasure) != nullptr;
}

inline uint8_t TfcxAxisSourceTree::NodeState(TfcxNodeLine ALine, int ALevel, int ANode,
                                             int AMeasure) const {
  const uint8_t* LState = StateEntry(ALine, ALevel, ANode, AMeasure);
  return LState != nullptr ? *LState : uint8_t{0};
}

inline TfcxNodeStateRef TfcxAxisSourceTree::NodeStateRef(TfcxNodeLine ALine, int ALevel, int ANode,
                                                         int AMeasure) {
  return TfcxNodeStateRef(StateEntry(ALine, ALevel, ANode, AMeasure));
}

inline TfcxNodeStateRow TfcxAxisSourceTree::NodeStateRow(TfcxNodeLine ALine, int ALevel,
                                                          int AMeasure) {
  std::vector<uint8_t>* LArray = const_cast<std::vector<uint8_t>*>(
      static_cast<const TfcxAxisSourceTree*>(this)->StateArray(ALine, ALevel, AMeasure));
  if (LArray == nullptr) return {};
  return TfcxNodeStateRow(LArray->data(), static_cast<int>(LArray->size()));
}

inline uint8_t TfcxAxisSourceTree::NodeState(TfcxNodeStateRef ARef) const {
  return ARef.FState != nullptr ? *ARef.FState : uint8_t{0};
}

inline void TfcxAxisSourceTree::MarkNodeState(TfcxNodeStateRef ARef, uint8_t ABits, bool AOn) {
  uint8_t* LState = ARef.FState;
  if (LState == nullptr) return;
  *LState = AOn ? static_cast<uint8_t>(*LState | ABits) : static_cast<uint8_t>(*LState & ~ABits);
}

inline void TfcxAxisSourceTree::MarkNodeState(TfcxNodeLine ALine, int ALevel, int ANode,
                                              int AMeasure, uint8_t ABits, bool AOn) {
  MarkNodeState(NodeStateRef(ALine, ALevel, ANode, AMeasure), ABits, AOn);
}

inline const int16_t* TfcxAxisSourceTree::SizeEntry(bool AWidths, int ALevel, int ANode,
                                                    int AMeasure, int AAdditionalTotal) const {
  if (!FFilled || ALevel < -1 || ALevel >= FLevelCount) return nullptr;
  const TfcxSourceTreeLevel& LL = Level(ALevel);
  const int LMeasure = AMeasure > 0 ? AMeasure : 0;
  if (AAdditionalTotal >= 0) {
    if (AAdditionalTotal >= LL.FAdditionalTotalCount) return nullptr;
    return EntryOf(AWidths ? LL.FAdditionalTotalWidths : LL.FAdditionalTotalHeights,
                   LL.FAdditionalTotalCount * LMeasure + AAdditionalTotal, ANode);
  }
  return EntryOf(AWidths ? LL.FWidths : LL.FHeights, LL.FSizeCount > 1 ? LMeasure : 0, ANode);
}

inline bool TfcxAxisSourceTree::HasLineSize(bool AWidths, int ALevel, int ANode, int AMeasure,
                                            int AAdditionalTotal) const {
  return SizeEntry(AWidths, ALevel, ANode, AMeasure, AAdditionalTotal) != nullptr;
}

inline int16_t TfcxAxisSourceTree::LineSize(bool AWidths, int ALevel, int ANode, int AMeasure,
                                            int AAdditionalTotal) const {
  const int16_t* LSize = SizeEntry(AWidths, ALevel, ANode, AMeasure, AAdditionalTotal);
  return LSize != nullptr ? *LSize : int16_t{0};
}
