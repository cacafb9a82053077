// The cell shape of a cross table, shared by every measure (and the ranks and highlights read
// through it): for every level pair (base level i, second level j; both from -1, the grand total)
// and every base node of level i, which second nodes of level j have a cell. A node's list is
// dense (cell k is second node k) when at least half of the second level is present, or at the
// grand-total pair; otherwise sparse (cell k is the k-th present second node, ascending). The
// cells of a pair are numbered by slots: the cells of base node 0, then those of node 1, ...
// Built from the records' last-level nodes on both axes; the pairs above the deepest are derived
// from the cells below them, so the cost follows the cells, not the records. The measures
// container owns it for one computation.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "slice_engine/kernel/fcxBulkArray.h"

class TfcxAxisTree;

// Per-slot arrays run to millions of entries; their blocks come from the system whole.
using TfcxSlotArray = TfcxLargeArray<int32_t>;
// A slot per record: a block kept between computations (a bulk vector's), so that the next one
// does not fault its pages in again.
using TfcxRecordSlotArray = TfcxBulkVector<int32_t>;

// The levels of one axis as the cell shape needs them: node counts and parents.
struct TfcxAxisShape {
  // Field levels (level -1 not counted).
  int LevelCount = 0;
  // Per level -1..LevelCount-1 at [level + 1]: node count (level -1 has 1 node).
  std::vector<int32_t> NodeCounts;
  // Per level 0..LevelCount-1 at [level]: each node's parent index in the level above.
  std::vector<std::vector<int32_t>> Parents;

  // From a built display tree; an axis without fields has only the grand total.
  static TfcxAxisShape FromTree(const TfcxAxisTree& ATree, bool ANoFields);
  // For tests: levels with the given parents (ANodeParents[l] per node of level l).
  static TfcxAxisShape FromParents(const std::vector<std::vector<int32_t>>& ANodeParents);
  int NodeCount(int ALevel) const { return NodeCounts[ALevel + 1]; }
  int Parent(int ALevel, int ANode) const { return ALevel < 0 ? -1 : Parents[ALevel][ANode]; }
};

// Fills the last-level nodes on the base and the second axis of the ACount records from AFirst
// (record order) into ABaseNodes and ASecondNodes; nullptr for an axis with no levels, whose
// nodes are not wanted (every record is at its node 0).
using TfcxRecordNodes = std::function<void(int AFirst, int ACount, int32_t* ABaseNodes,
                                           int32_t* ASecondNodes)>;

class TfcxLevelPairs {
 public:
  // Records are read in blocks of this many.
  static constexpr int kBlockSize = 4096;

  TfcxLevelPairs() = default;
  TfcxLevelPairs(const TfcxLevelPairs&) = delete;
  TfcxLevelPairs& operator=(const TfcxLevelPairs&) = delete;

  // Builds every pair from the last-level nodes of ARecordCount records, read through ANodes
  // block by block (once when ReadsNodesOnce, else twice). Raises std::invalid_argument for a
  // node outside its level and std::length_error when a pair would need more than 2^31 - 1
  // slots. ANodeCounts may tell, when one axis has no levels, the records at each last-level node
  // of the other (one entry per node, as that axis counted them): the build then reads the nodes
  // once and takes those counts instead of counting; counts that do not add up to ARecordCount
  // are not taken.
  void Build(TfcxAxisShape ABase, TfcxAxisShape ASecond, int ARecordCount,
             const TfcxRecordNodes& ANodes, std::span<const int32_t> ANodeCounts = {});
  // The same from node lists of equal lengths.
  void Build(TfcxAxisShape ABase, TfcxAxisShape ASecond, std::span<const int32_t> ABaseNodes,
             std::span<const int32_t> ASecondNodes);
  void Clear();
  // Build reads the records' nodes once for axes of these shapes: the combinations of their
  // last-level nodes are few beside the records.
  static bool ReadsNodesOnce(const TfcxAxisShape& ABase, const TfcxAxisShape& ASecond,
                             int ARecordCount);
  bool Built() const { return !FPairs.empty(); }

  const TfcxAxisShape& Base() const { return FBase; }
  const TfcxAxisShape& Second() const { return FSecond; }
  // Field levels of each axis; the deepest pair is (BaseLevelCount-1, SecondLevelCount-1).
  int BaseLevelCount() const { return FBase.LevelCount; }
  int SecondLevelCount() const { return FSecond.LevelCount; }
  int PairCount() const { return static_cast<int>(FPairs.size()); }
  // The pair of levels (-1.. count-1 on each axis); -1 outside.
  int PairIndex(int ABaseLevel, int ASecondLevel) const;
  int BaseLevelOfPair(int APair) const { return FPairs[APair].BaseLevel; }
  int SecondLevelOfPair(int APair) const { return FPairs[APair].SecondLevel; }
  int BaseNodeCount(int APair) const { return FPairs[APair].BaseNodes; }
  int SecondNodeCount(int APair) const { return FPairs[APair].SecondNodes; }

  // ---- one base node of a pair (requires 0 <= ABaseNode < BaseNodeCount) ----
  // Cells of the node: the second level's node count when dense.
  int NodeCellCount(int APair, int ABaseNode) const;
  bool NodeIsDense(int APair, int ABaseNode) const { return FPairs[APair].Dense[ABaseNode] != 0; }
  // The present second nodes, ascending; empty for a dense node.
  std::span<const int32_t> IndexList(int APair, int ABaseNode) const;
  // Present cells of the node (records reached them).
  int NodePresentCount(int APair, int ABaseNode) const { return FPairs[APair].Present[ABaseNode]; }
  int NodeFirstSlot(int APair, int ABaseNode) const { return FPairs[APair].First[ABaseNode]; }

  // ---- slots ----
  int SlotCount(int APair) const { return FPairs[APair].First.back(); }
  // The slot of (ABaseNode, ASecondNode): dense nodes always have one (the cell may be absent),
  // sparse nodes only for a present second node (binary search); -1 otherwise and outside.
  int Slot(int APair, int ABaseNode, int ASecondNode) const;
  // A record reached the slot.
  bool SlotPresent(int APair, int ASlot) const {
    return (FPairs[APair].SlotBits[ASlot >> 6] >> (ASlot & 63)) & 1;
  }
  int SecondOfSlot(int APair, int ASlot) const { return FPairs[APair].SlotSecond[ASlot]; }
  // The base node whose cells hold ASlot (binary search over the nodes).
  int BaseOfSlot(int APair, int ASlot) const;
  int RecordCount() const { return FRecordCount; }
  // The deepest-pair slot of a present combination of last-level nodes; -1 for another one.
  int DeepestSlot(int32_t ABaseNode, int32_t ASecondNode) const;
  // DeepestSlot of ACount combinations into ASlots; requires nodes inside their levels.
  void DeepestSlots(const int32_t* ABaseNodes, const int32_t* ASecondNodes, int ACount,
                    int32_t* ASlots) const;
  // Pairs in the order their slots derive from each other: the deepest first, then the column of
  // the last base level at every second level, each followed by the pairs above it on the base
  // axis.
  const std::vector<int>& PairOrder() const { return FPairOrder; }
  // The slot of each of ACount records at every pair (APairSlots[pair], resized to ACount), from
  // their last-level nodes.
  void SlotsOfRecords(const int32_t* ABaseNodes, const int32_t* ASecondNodes, int ACount,
                      std::vector<std::vector<int32_t>>& APairSlots) const;
  // As SlotsOfRecords for the pairs with ANeeded[pair] != 0 only (ANeeded from PairsNeeded); the
  // slots of the other pairs are left as they were.
  void SlotsOfRecords(const int32_t* ABaseNodes, const int32_t* ASecondNodes, int ACount,
                      const std::vector<uint8_t>& ANeeded,
                      std::vector<std::vector<int32_t>>& APairSlots) const;
  // As SlotsOfRecords, from the records' deepest slots (RecordSlots) instead of their nodes, into
  // views APairSlots[pair]: the deepest pair's are ADeepestSlots themselves, the other pairs' lie
  // in AStore[pair].
  void SlotsOfDeepest(const int32_t* ADeepestSlots, int ACount, const std::vector<uint8_t>& ANeeded,
                      std::vector<std::vector<int32_t>>& AStore,
                      std::vector<std::span<const int32_t>>& APairSlots) const;
  // The deepest slot of every record of the build, in record order; nullptr once taken.
  const int32_t* RecordSlots() const { return FRecordSlots.empty() ? nullptr : FRecordSlots.data(); }
  // Hands the records' deepest slots over (RecordSlots is nullptr afterwards).
  TfcxRecordSlotArray TakeRecordSlots() { return std::move(FRecordSlots); }
  // Per pair: its slots are wanted for APairs, being one of them or a pair they derive from.
  std::vector<uint8_t> PairsNeeded(std::span<const int> APairs) const;
  // The pair APair's slots derive from; -1 for the deepest.
  int SourcePair(int APair) const { return FSourcePair[APair]; }
  // Requires SourcePair(APair) >= 0. Per slot of the source pair, the slot of APair holding its
  // cell; -1 for an absent cell.
  std::span<const int32_t> UpSlots(int APair) const {
    const TPair& LSource = FPairs[FSourcePair[APair]];
    const TfcxSlotArray& LUp = FFromBase[APair] ? LSource.UpBase : LSource.UpSecond;
    return {LUp.data(), LUp.size()};
  }
  // Records in the cell of ASlot (0 for an absent cell).
  int DetailCount(int APair, int ASlot) const { return FPairs[APair].DetailCount[ASlot]; }
  // Where the cell's records start: at the last base level in the base node's record list (the
  // node's cells one after the other, each in record order), else at the last second level in
  // the second node's list (base node after base node); -1 elsewhere and for an absent cell.
  int DetailStart(int APair, int ASlot) const { return FPairs[APair].DetailStart[ASlot]; }

 private:
  struct TPair {
    int BaseLevel = 0;
    int SecondLevel = 0;
    int BaseNodes = 0;
    int SecondNodes = 0;
    // Per base node its first slot; one more entry than nodes (the last is the slot count).
    std::vector<int32_t> First;
    std::vector<uint8_t> Dense;
    // Present cells per base node.
    std::vector<int32_t> Present;
    // Per slot: its second node.
    TfcxSlotArray SlotSecond;
    TfcxLargeArray<uint64_t> SlotBits;
    // Per slot: the slot of the cell on the base parent (pair (i-1, j)); for the pairs of the
    // last base level also the slot on the second parent (pair (i, j-1)).
    TfcxSlotArray UpBase;
    TfcxSlotArray UpSecond;
    TfcxSlotArray DetailCount;
    TfcxSlotArray DetailStart;
  };

  // Scratch over the second nodes of one level, reused node after node.
  struct TScratch {
    std::vector<uint64_t> Bits;
    std::vector<int32_t> Found;
    void Reset(int ASecondNodes);
    // Marks ASecond; true when it was new.
    bool Mark(int32_t ASecond);
  };

  TPair& PairAt(int ABaseLevel, int ASecondLevel) { return FPairs[PairIndex(ABaseLevel, ASecondLevel)]; }
  void InitPair(TPair& APair, int ABaseLevel, int ASecondLevel) const;
  // Closes the node ABaseNode of APair whose present second nodes are in AScratch.Found: picks
  // the form and numbers its slots.
  void CloseNode(TPair& APair, int ABaseNode, TScratch& AScratch) const;
  void FinishPair(TPair& APair) const;
  // First of every base node from its Dense and Present, then slot arrays of that many slots.
  static void LayOutSlots(TPair& APair, int ABaseNodes, int ASecondNodes);
  void BuildDeepest(const TfcxRecordNodes& ANodes);
  // The deepest pair, the records' slots and the deepest detail counts in one read of the nodes
  // (ReadsNodesOnce, or AGiven: the records of every combination, which are then not counted).
  void BuildDeepestCounted(const TfcxRecordNodes& ANodes, std::span<const int32_t> AGiven);
  // Counted at most this many combinations, however few the records.
  static constexpr int kFewCombinations = 1 << 16;
  // Closes every node of the deepest pair APair from the sorted distinct keys (base node times
  // second nodes plus second node), or from the presence bits, whose word ranks it fills.
  void CloseDeepestFromKeys(TPair& APair, const std::vector<uint64_t>& AKeys) const;
  void CloseDeepestFromBits(TPair& APair);
  // The pair APair from its source pair, in AParts ranges of base nodes side by side (1: here,
  // in order), with the detail counts and starts of its cells (ADeepSecondStarts: StartDeepest's).
  void DerivePair(int APair, int AParts, const int32_t* ADeepSecondStarts);
  // Base-node ranges balance badly below this many target nodes a range: a base climb onto
  // fewer is cut by second nodes (DeriveBySeconds).
  static constexpr int kFewNodesPerPart = 16;
  void DeriveBySeconds(int APair, int AParts, const int32_t* ADeepSecondStarts);
  // The detail starts of APair's source pair its cells' starts are the least of; nullptr when its
  // cells have none.
  const int32_t* SourceStarts(int APair, const int32_t* ADeepSecondStarts) const;
  // The source nodes of every target node of base level ABaseLevel, ANodes[AStart[b] ..
  // AStart[b + 1]) for node b: its children on a base climb, itself otherwise.
  void SourceNodes(int ABaseLevel, bool ABaseClimb, std::vector<int32_t>& AStart,
                   std::vector<int32_t>& ANodes) const;
  // The records' deepest slots and the deepest detail counts, after BuildDeepest.
  void CountDeepest(const TfcxRecordNodes& ANodes);
  // CountDeepest counts slots in ranges of at most 2^kSlotRangeShift, a core's cache of counts.
  static constexpr int kSlotRangeShift = 17;
  // The detail starts of the deepest pair, and per deepest slot with records where the cell's
  // records start in its second node's list (base node after base node) into ASecondStarts.
  void StartDeepest(TfcxSlotArray& ASecondStarts);
  // AWork(pair, parts) for every pair but the deepest, each after its source pair: a pair whose
  // source has many slots alone with parts > 1 (its ranges on the engine's workers), the other
  // pairs whose sources are done side by side with parts 1.
  void ForPairWaves(const std::function<void(int APair, int AParts)>& AWork);

  TfcxAxisShape FBase;
  TfcxAxisShape FSecond;
  std::vector<TPair> FPairs;
  std::vector<int> FPairOrder;
  // The pair each pair's slots derive from (-1 for the deepest), and whether on the base axis.
  std::vector<int> FSourcePair;
  std::vector<uint8_t> FFromBase;
  int FRecordCount = 0;
  // The deepest pair's presence: per base node a bit per second node, and per 64-bit word the
  // present nodes before it within the node (the rank of a sparse node's cells).
  int FDeepWords = 0;
  TfcxLargeArray<uint64_t> FDeepBits;
  TfcxSlotArray FDeepRank;
  // Per record of the build its deepest slot: the passes over records read it instead of
  // finding it again.
  TfcxRecordSlotArray FRecordSlots;
};
