/*
 * Builds the axis tree from the source tree, keeping the nodes that hold passing records, and
 * answers lookups between levels, nodes and cells. Build sets up the levels, marks the kept source
 * nodes bottom-up, places them top-down and ends with NumberCells, which gives each node its
 * depth-first cell number. The map from record position to last-level node is only marked pending
 * there; the first Coordinate call fills it under a lock from the stored runs. Lookups outside the
 * tree answer null, 0 or -1.
 */
#include "slice_engine/axis/fcxAxisTree.h"

#include <algorithm>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "cube_store/base/fcxWorkerTeam.h"

// Levels count from -1, the root, so level L is stored at FLevels[L + 1]; level 0 is the second
// entry. The null for a level out of range is what NodeCount, Node and CellOfNode test for.
const TfcxAxisTreeLevel* TfcxAxisTree::Level(int ALevel) const {
  return ALevel >= -1 && ALevel < LevelCount() ? &FLevels[ALevel + 1] : nullptr;
}

TfcxAxisTreeLevel* TfcxAxisTree::Level(int ALevel) {
  return ALevel >= -1 && ALevel < LevelCount() ? &FLevels[ALevel + 1] : nullptr;
}

int TfcxAxisTree::NodeCount(int ALevel) const {
  const TfcxAxisTreeLevel* LLevel = Level(ALevel);
  return LLevel != nullptr ? LLevel->Count() : 0;
}

const TfcxAxisTreeNode* TfcxAxisTree::Node(int ALevel, int AIndexInLevel) const {
  const TfcxAxisTreeLevel* LLevel = Level(ALevel);
  if (LLevel == nullptr || AIndexInLevel < 0 || AIndexInLevel >= LLevel->Count()) return nullptr;
  return &LLevel->Nodes[AIndexInLevel];
}

// The root cell 0 has level -1 too, so -1 alone does not tell a cell out of range from the root.
int TfcxAxisTree::LevelOf(int ACell) const {
  return ACell >= 0 && ACell < CellsCount() ? FLevelOf[ACell] : -1;
}

int TfcxAxisTree::IndexInLevel(int ACell) const {
  return ACell >= 0 && ACell < CellsCount() ? FIndexInLevel[ACell] : -1;
}

// Answers -1 both for the root, which has no parent, and for a cell out of range, so a climb over
// parents can end on a negative cell.
int TfcxAxisTree::IndexOfParent(int ACell) const {
  return ACell >= 0 && ACell < CellsCount() ? FIndexOfParent[ACell] : -1;
}

// The inverse of LevelOf and IndexInLevel. IndexInLastLevel holds the node's cell number, and its
// own size is the bound because NumberCells fills it after the nodes are placed.
int TfcxAxisTree::CellOfNode(int ALevel, int AIndexInLevel) const {
  const TfcxAxisTreeLevel* LLevel = Level(ALevel);
  if (LLevel == nullptr || AIndexInLevel < 0 ||
      AIndexInLevel >= static_cast<int>(LLevel->IndexInLastLevel.size()))
    return -1;
  return LLevel->IndexInLastLevel[AIndexInLevel];
}

namespace {

void ClearCoordinates(TfcxBulkVector<int32_t>& ACoordinate) {
  const size_t LCount = ACoordinate.size();
  fcxForRanges(LCount, fcxRangeParts(LCount), 1, [&](int, size_t AFrom, size_t ATo) {
    std::fill(ACoordinate.begin() + AFrom, ACoordinate.begin() + ATo, 0);
  });
}

// AWork(from, to) for ranges of ANodes nodes side by side, as many as AWork entries (the nodes'
// own, or their children's) are worth.
template <class F>
void ForNodeRanges(size_t ANodes, size_t AWork, const F& AWorkOn) {
  // The ranges run side by side, so AWorkOn may write only entries that belong to the nodes of its
  // own range.
  fcxForRanges(ANodes, fcxRangeParts(AWork), 1,
               [&](int, size_t AFrom, size_t ATo) { AWorkOn(AFrom, ATo); });
}

}  // namespace

// Entry P is the index of the last-level node whose run holds position P: runs of 3 and 2
// positions give 0, 0, 0, 1, 1. The acquire load pairs with the release store at the end, so a
// thread that sees the flag cleared also sees the filled vector without taking the lock.
const TfcxBulkVector<int32_t>& TfcxAxisTree::Coordinate() const {
  if (!FCoordinatesPending.load(std::memory_order_acquire)) return FCoordinate;
  const std::lock_guard LLock(FCoordinatesLock);
  // A thread that waited for the lock may find the map filled by the one before it. The lock
  // already orders the memory here, so a relaxed load is enough.
  if (!FCoordinatesPending.load(std::memory_order_relaxed)) return FCoordinate;
  const int LCount = FCoordinateCount;
  // Left unset where the runs cover every position: they follow each other from 0, so they do
  // when they add up to the positions.
  FCoordinate.resize(LCount);
  int64_t LCovered = 0;
  for (const int32_t LRun : FRunCount) LCovered += LRun;
  // Positions outside the runs must not keep unset values; they read as node 0.
  if (LCovered != LCount) ClearCoordinates(FCoordinate);
  // The parts follow the number of positions, not of runs, because the filling is what costs time.
  fcxForRanges(FRunStart.size(), fcxRangeParts(static_cast<size_t>(LCount)), 1,
               [&](int, size_t AFrom, size_t ATo) {
                 for (size_t N = AFrom; N < ATo; ++N) {
                   const int32_t LStart = FRunStart[N];
                   const int32_t LRun = FRunCount[N];
                   // A run that does not fit in the positions is skipped whole. The sum is taken
                   // in 64 bits so that it cannot wrap and pass the test.
                   if (LStart >= 0 && LRun >= 0 && int64_t{LStart} + LRun <= LCount)
                     std::fill_n(FCoordinate.begin() + LStart, LRun, static_cast<int32_t>(N));
                 }
               });
  // Must come last: cleared earlier, the flag would let readers on the path without the lock see a
  // half-filled vector.
  FCoordinatesPending.store(false, std::memory_order_release);
  return FCoordinate;
}

// Clearing the flag as well keeps the next Coordinate call from filling the map again; it gets the
// empty vector until Build marks the map pending.
void TfcxAxisTree::FreeCoordinates() {
  FCoordinatesPending.store(false, std::memory_order_release);
  FCoordinate.clear();
}

// With AKeepLevels the level entries and their settings stay and only their contents go. The runs
// and the coordinate map are not touched here; Build resets them itself.
void TfcxAxisTree::Clear(bool AKeepLevels) {
  if (AKeepLevels) {
    for (TfcxAxisTreeLevel& LLevel : FLevels) {
      LLevel.Nodes.clear();
      LLevel.IndexInLastLevel.clear();
      LLevel.CountWithTotals = 0;
    }
  } else {
    FLevels.clear();
  }
  FLevelOf.clear();
  FIndexInLevel.clear();
  FIndexOfParent.clear();
}

void TfcxAxisTree::Build(const TfcxAxisSourceTree& ASource) {
  const TfcxAxisContainer* LAxis = ASource.AxisContainer();
  const int LLevelCount = ASource.Filled() ? ASource.LevelCount() : 0;
  // One entry more than the source levels, for the root.
  const bool LKeep = static_cast<int>(FLevels.size()) == LLevelCount + 1;
  Clear(LKeep);
  if (!LKeep) FLevels.assign(LLevelCount + 1, TfcxAxisTreeLevel());
  for (int L = 0; L < LLevelCount; ++L) {
    TfcxAxisTreeLevel& LLevel = FLevels[L + 1];
    const TfcxSourceTreeLevel& LSourceLevel = ASource.Level(L);
    LLevel.RegionFieldIndex = static_cast<int16_t>(ASource.FieldIndexOfLevel(L));
    LLevel.LevelPosType = LSourceLevel.FLevelPosType;
    LLevel.LevelType = LSourceLevel.FLevelType;
    LLevel.GSubLevelVisible = LSourceLevel.FGSubLevelVisible;
    LLevel.Visible = true;
    LLevel.HasGroups = false;
    if (LAxis != nullptr && LLevel.RegionFieldIndex >= 0 &&
        LLevel.RegionFieldIndex < LAxis->Fields().Count())
      LLevel.HasGroups = LAxis->Fields()[LLevel.RegionFieldIndex]->HasGroups();
  }
  TfcxAxisTreeLevel& LRoot = FLevels[0];
  LRoot.RegionFieldIndex = -1;
  // An unfilled source has no root level to ask, so the value already there stays.
  LRoot.LevelPosType = ASource.Filled() ? ASource.Level(-1).FLevelPosType : LRoot.LevelPosType;
  LRoot.LevelType = fcATLT_Simple;
  LRoot.Visible = true;
  // The root is source node 0 without a parent; -1 as first and last child means no children yet.
  LRoot.Nodes.push_back({0, -1, -1, -1});

  const int LGoodCount = ASource.Filled() ? ASource.GoodRecordCount() : 0;
  FCoordinate.clear();
  FCoordinateCount = LGoodCount;
  // One run over all positions, owned by node 0. It stands when there are no levels, where node 0
  // is the root itself; otherwise the runs of the last level replace it below.
  FRunStart.assign(1, 0);
  FRunCount.assign(1, LGoodCount);
  FCoordinatesPending.store(true, std::memory_order_release);
  if (LLevelCount > 0 && LGoodCount > 0) {
    // Bottom-up: which source nodes hold a passing record. The nodes of a level lie in
    // depth-first order and children form one range, so one pass per level suffices.
    std::vector<std::vector<uint8_t>> LKept(LLevelCount);
    for (int L = LLevelCount - 1; L >= 0; --L) {
      const int LNodes = ASource.NodeCount(L);
      std::vector<uint8_t>& LFlags = LKept[L];
      LFlags.resize(LNodes);
      const bool LLastLevel = L == LLevelCount - 1;
      // A node above the last level costs a scan of its children, so the work is measured by the
      // level below.
      const size_t LWork = LLastLevel ? LNodes : ASource.NodeCount(L + 1);
      ForNodeRanges(LNodes, LWork, [&](size_t AFrom, size_t ATo) {
        for (size_t N = AFrom; N < ATo; ++N) {
          const int LNode = static_cast<int>(N);
          if (LLastLevel) {
            LFlags[N] = ASource.GoodCount(LNode) > 0 ? 1 : 0;
            continue;
          }
          const int LFirst = ASource.FirstChild(L, LNode);
          const int LLast = LFirst + ASource.ChildCount(L, LNode);
          uint8_t LAny = 0;
          // One kept child is enough, so the scan stops at the first.
          for (int C = LFirst; C < LLast && !LAny; ++C) LAny = LKept[L + 1][C];
          LFlags[N] = LAny;
        }
      });
    }
    // Top-down: the kept children of each kept node, in source order. Ranges of parents side by
    // side, each placing its children after those of the ranges before it.
    for (int L = -1; L < LLevelCount - 1; ++L) {
      TfcxAxisTreeLevel& LParents = FLevels[L + 1];
      TfcxAxisTreeLevel& LChildren = FLevels[L + 2];
      const std::vector<uint8_t>& LChildKept = LKept[L + 1];
      const size_t LParentCount = LParents.Nodes.size();
      // Both passes below must use the same parent count and parts, since the second reads the
      // start that the first counted for the same part.
      const int LParts = fcxRangeParts(LChildKept.size());
      std::vector<int32_t> LPartFirst(static_cast<size_t>(LParts) + 1, 0);
      auto KeptChildren = [&](const TfcxAxisTreeNode& AParent, const auto& AVisit) {
        const int LFirst = ASource.FirstChild(L, AParent.SSelfNode);
        const int LLast = LFirst + ASource.ChildCount(L, AParent.SSelfNode);
        for (int C = LFirst; C < LLast; ++C)
          if (LChildKept[C]) AVisit(C);
      };
      fcxForRanges(LParentCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
        int32_t LCount = 0;
        for (size_t P = AFrom; P < ATo; ++P)
          KeptChildren(LParents.Nodes[P], [&](int) { ++LCount; });
        LPartFirst[APart + 1] = LCount;
      });
      // Turns the counts into starts: parts with 3, 0 and 2 children hold 0, 3, 0, 2 before and 0,
      // 3, 3, 5 after. The last entry is the size of the child level.
      for (int P = 0; P < LParts; ++P) LPartFirst[P + 1] += LPartFirst[P];
      LChildren.Nodes.resize(static_cast<size_t>(LPartFirst[LParts]));
      fcxForRanges(LParentCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
        int32_t LIndex = LPartFirst[APart];
        for (size_t P = AFrom; P < ATo; ++P) {
          TfcxAxisTreeNode& LParent = LParents.Nodes[P];
          KeptChildren(LParent, [&](int C) {
            LChildren.Nodes[LIndex] = {C, static_cast<int32_t>(P), -1, -1};
            // The first kept child sets IndFirst and each one moves IndLast on, so the children
            // form one closed range. A parent lies in a single range, so no other part writes it.
            if (LParent.IndFirst < 0) LParent.IndFirst = LIndex;
            LParent.IndLast = LIndex++;
          });
        }
      });
    }
    // The good records of a last-level node hold one run of order positions.
    const TfcxAxisTreeLevel& LLast = FLevels[LLevelCount];
    // Runs are indexed by the node's place in this tree, after the dropped nodes are gone, not by
    // its source number.
    FRunStart.resize(LLast.Nodes.size());
    FRunCount.resize(LLast.Nodes.size());
    ForNodeRanges(LLast.Nodes.size(), LLast.Nodes.size(), [&](size_t AFrom, size_t ATo) {
      for (size_t N = AFrom; N < ATo; ++N) {
        FRunStart[N] = ASource.GoodStart(LLast.Nodes[N].SSelfNode);
        FRunCount[N] = ASource.GoodCount(LLast.Nodes[N].SSelfNode);
      }
    });
  }
  // Runs also for a tree of the root alone, which still needs its cell 0.
  NumberCells();
}

// Take a root with children A and B, where A has two leaves. The sizes are 5 for the root, 3 for A
// and 1 for B, so the root gets cell 0, A 1, its leaves 2 and 3, and B 4.
void TfcxAxisTree::NumberCells() {
  const int LLevels = static_cast<int>(FLevels.size());
  int LCells = 0;
  for (int L = 0; L < LLevels; ++L) {
    LCells += FLevels[L].Count();
    // A running total: the cells of this level and of those above it, the root included.
    FLevels[L].CountWithTotals = LCells;
  }
  // Every cell is written below.
  FLevelOf.resize(LCells);
  FIndexInLevel.resize(LCells);
  FIndexOfParent.resize(LCells);
  // Subtree sizes bottom-up, then each node's cell top-down: a node's first child follows it,
  // each later child follows the subtree of the one before. Each level's nodes in ranges side by
  // side: a node writes only its own entries and those of its children.
  std::vector<std::vector<int32_t>> LSizes(LLevels);
  // Deepest level first, because a node's size sums the finished sizes of its children.
  for (int L = LLevels - 1; L >= 0; --L) {
    TfcxAxisTreeLevel& LLevel = FLevels[L];
    LSizes[L].resize(LLevel.Nodes.size());
    const bool LLeaves = L + 1 == LLevels;
    ForNodeRanges(LLevel.Nodes.size(), LLeaves ? LLevel.Nodes.size() : FLevels[L + 1].Nodes.size(),
                  [&](size_t AFrom, size_t ATo) {
                    for (size_t N = AFrom; N < ATo; ++N) {
                      int32_t LSize = 1;
                      if (!LLeaves) {
                        const TfcxAxisTreeNode& LNode = LLevel.Nodes[N];
                        // A childless node has -1 at both ends, so C >= 0 is the test that stops
                        // the loop before index -1 is read.
                        for (int C = LNode.IndFirst; C >= 0 && C <= LNode.IndLast; ++C)
                          LSize += LSizes[L + 1][C];
                      }
                      LSizes[L][N] = LSize;
                    }
                  });
  }
  // All levels are sized before the pass below, which writes the cells of level L + 1 while it
  // works on level L.
  for (int L = 0; L < LLevels; ++L) FLevels[L].IndexInLastLevel.resize(FLevels[L].Nodes.size());
  // The top-down pass reads a node's cell before anything else, so the root's must be set by hand.
  if (LLevels > 0 && FLevels[0].Count() > 0) FLevels[0].IndexInLastLevel[0] = 0;
  for (int L = 0; L < LLevels; ++L) {
    TfcxAxisTreeLevel& LLevel = FLevels[L];
    const bool LLeaves = L + 1 == LLevels;
    ForNodeRanges(LLevel.Nodes.size(), LLeaves ? LLevel.Nodes.size() : FLevels[L + 1].Nodes.size(),
                  [&](size_t AFrom, size_t ATo) {
                    for (size_t N = AFrom; N < ATo; ++N) {
                      const int LCell = LLevel.IndexInLastLevel[N];
                      FLevelOf[LCell] = static_cast<int16_t>(L - 1);
                      FIndexInLevel[LCell] = static_cast<int32_t>(N);
                      const TfcxAxisTreeNode& LNode = LLevel.Nodes[N];
                      // The level above is finished by now, so the parent's cell is known.
                      FIndexOfParent[LCell] =
                          L > 0 ? FLevels[L - 1].IndexInLastLevel[LNode.IndParent] : -1;
                      int LNext = LCell + 1;
                      for (int C = LNode.IndFirst; C >= 0 && C <= LNode.IndLast; ++C) {
                        FLevels[L + 1].IndexInLastLevel[C] = LNext;
                        LNext += LSizes[L + 1][C];
                      }
                    }
                  });
  }
}
