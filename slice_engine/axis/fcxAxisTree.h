// The display tree of an axis: per level (-1 the grand total .. LevelCount-1) the nodes that hold
// passing records, in source-tree order, with their parent and child ranges, and the pre-order
// numbering of all nodes as cells (cell 0 is the grand total, then every node followed by its
// subtree). Nodes are addressed by (level, index in level), never by pointer. Rebuilt from the
// axis source tree by the axis container, which owns it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/kernel/fcxBulkArray.h"

class TfcxAxisSourceTree;

struct TfcxAxisTreeNode {
  // The source-tree node this node shows.
  int32_t SSelfNode = -1;
  // Node index in the level above; -1 only for the grand total.
  int32_t IndParent = -1;
  // Range of child node indexes in the level below; -1 when none.
  int32_t IndFirst = -1;
  int32_t IndLast = -1;
};

struct TfcxAxisTreeLevel {
  TfcxBulkVector<TfcxAxisTreeNode> Nodes;
  TfcxAxisTreeLevelPosType LevelPosType = fcATLPT_WOMeasures_LastLevel;
  TfcxAxisTreeLevelType LevelType = fcATLT_Simple;
  // The cell number of each node.
  TfcxBulkVector<int32_t> IndexInLastLevel;
  // Own node count plus that of every level above (the grand-total level counts its one node).
  int32_t CountWithTotals = 0;
  // The axis field of the level; -1 for the grand-total level.
  int16_t RegionFieldIndex = -1;
  bool HasGroups = false;
  bool IsGroupMembers = false;
  bool Visible = true;
  bool GSubLevelVisible = false;

  int Count() const { return static_cast<int>(Nodes.size()); }
};

class TfcxAxisTree {
 public:
  TfcxAxisTree() = default;
  TfcxAxisTree(const TfcxAxisTree&) = delete;
  TfcxAxisTree& operator=(const TfcxAxisTree&) = delete;

  // Field levels (the grand-total level -1 not counted).
  int LevelCount() const { return static_cast<int>(FLevels.size()) - 1; }
  // -1 <= ALevel < LevelCount(); nullptr otherwise.
  const TfcxAxisTreeLevel* Level(int ALevel) const;
  TfcxAxisTreeLevel* Level(int ALevel);
  // 0 outside -1..LevelCount()-1.
  int NodeCount(int ALevel) const;
  // nullptr outside the level or its nodes.
  const TfcxAxisTreeNode* Node(int ALevel, int AIndexInLevel) const;

  // 1 + the nodes of all levels; 0 before the first build.
  int CellsCount() const { return static_cast<int>(FLevelOf.size()); }
  // The level (-1 the grand total), node index and parent cell of ACell; -1 outside the cells.
  int LevelOf(int ACell) const;
  int IndexInLevel(int ACell) const;
  int IndexOfParent(int ACell) const;
  // The cell of a node; -1 outside the level or its nodes.
  int CellOfNode(int ALevel, int AIndexInLevel) const;

  // Per record order position: the record's last-level node (0 on an axis without levels).
  // Written when first asked for (thread-safe): a computation that reads the nodes from the
  // record store needs none.
  const TfcxBulkVector<int32_t>& Coordinate() const;
  // Drops the coordinates. Their block stays for the next build, which writes as many or fewer
  // into pages already mapped rather than faulting in a fresh block page by page.
  void FreeCoordinates();

  // Drops nodes and cells; AKeepLevels keeps the level records (their node lists emptied).
  void Clear(bool AKeepLevels);
  // Rebuilds from ASource: the levels (field index, pos and level type, sub-group state), the
  // nodes with passing records, FCoordinate and the cell numbering. O(nodes + records).
  void Build(const TfcxAxisSourceTree& ASource);

 private:
  // Walks the nodes in pre-order and fills the cell arrays and CountWithTotals.
  void NumberCells();

  // Entry 0 is the grand-total level (-1).
  std::vector<TfcxAxisTreeLevel> FLevels;
  // Per node or record: blocks kept between builds (the bulk vectors').
  TfcxBulkVector<int16_t> FLevelOf;
  TfcxBulkVector<int32_t> FIndexInLevel;
  TfcxBulkVector<int32_t> FIndexOfParent;
  mutable TfcxBulkVector<int32_t> FCoordinate;
  // The coordinates are still to be written: FCoordinateCount positions, last-level node N at
  // the FRunCount[N] positions from FRunStart[N] (one run from 0 without levels), 0 elsewhere.
  mutable std::atomic<bool> FCoordinatesPending{false};
  mutable std::mutex FCoordinatesLock;
  int FCoordinateCount = 0;
  TfcxBulkVector<int32_t> FRunStart;
  TfcxBulkVector<int32_t> FRunCount;
};
