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

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/kernel/fcxBulkArray.h"

class TfcxAxisContainer;
class TfcxSliceField;
struct TfcxSourceLevelReader;

// State bits of a node line.
inline constexpr uint8_t fcxNodeCollapsed = 0x01;
inline constexpr uint8_t fcxNodeHasVisible = 0x02;
inline constexpr uint8_t fcxNodeGroupExpanded = 0x04;
inline constexpr uint8_t fcxNodeZeroHidden = 0x08;
inline constexpr uint8_t fcxNodeUserHidden = 0x10;
inline constexpr uint8_t fcxNodeHiddenMask = 0x18;

// One level of the tree: its kind, counters, the nodes (struct of arrays) and the per-node
// property arrays, each of FFullNodeCount entries indexed by node number.
struct TfcxSourceTreeLevel {
  TfcxAxisTreeLevelPosType FLevelPosType = fcATLPT_WOMeasures_LastLevel;
  TfcxAxisTreeLevelType FLevelType = fcATLT_Simple;
  bool FGSubLevelVisible = false;
  int FGroupExpandedCount = 0;
  int FHiddenCount = 0;
  int FPropSelfCount = 0;
  int FPropTotalSelfCount = 0;
  int FPropAdditionalTotalSelfCount = 0;
  int FPropMeasuresCount = 0;
  int FSizeCount = 1;
  int FGoodNodeCount = 0;
  int FFullNodeCount = 0;
  int FCollapsedNodeCount = 0;
  bool FUseCollapsedFromSliceField = true;
  int FCanCollapseNodeMultiplier = 0;
  bool FTopNCheck = false;
  // Additional total functions of the level (A) when the counts were last set.
  int FAdditionalTotalCount = 0;

  // ---- nodes ----
  // Unique-value index, group index, 0 for "other", the parent's Index for an empty node.
  std::vector<int32_t> Index;
  std::vector<TfcxAxisTreeNodeType> NodeType;
  // Children range in the level below, or at the last level the range in the record array.
  std::vector<int32_t> FirstChild;
  std::vector<int32_t> ChildCount;
  // Per node: at least one good record below it (valid after OrderRecords).
  std::vector<uint8_t> Good;

  // ---- property arrays ----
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
  // ANDs every state byte of every level with AMask.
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
  // Requires -1 <= ALevel < LevelCount().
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
  std::span<const int32_t> Records() const { return FRecords; }
  // Per good record (filter good index, or Top N good index when Top N filters): its position in
  // tree order; GoodRecordCount entries.
  const int32_t* SourceOrderIndexes() const { return FSourceOrderIndexes.data(); }

 private:
  // nullptr for the root level and an unbound field.
  TfcxSliceField* SliceFieldOfLevel(int ALevel) const;
  int AdditionalTotalCountOfLevel(int ALevel) const;
  void ComputeMeasures(int& AMeasuresLevel, int& AMeasuresCount) const;
  // How level ALevel reads its keys; AMembers: a sub-group level lists the group's members.
  void PrepareSource(int ALevel, bool AMembers, TfcxSourceLevelReader& ASource) const;
  // Record number -> filter good index (-1: filtered out).
  std::function<int(int)> GoodIndexFunction() const;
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
  TfcxBulkVector<int32_t> FRecords;
  TfcxBulkVector<int32_t> FSourceOrderIndexes;
  std::vector<int16_t> FFieldIndexOfLevel;
  int FLevelCount = 0;
  int FGoodRecordCount = 0;
  int FFullRecordCount = 0;
  int FMeasuresCount = 0;
  int FMeasuresLevel = -1;
  bool FFilled = false;
};
