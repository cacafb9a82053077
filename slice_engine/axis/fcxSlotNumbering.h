// The numbering of the good records of a filtered axis in record order, for a source tree whose
// levels all read their keys from the record store: the last-level node of a record is read from
// the store's slots, so both passes read records, slots and filter bits sequentially, where a pass
// in tree order visits the records (and their bits) at random.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "slice_engine/kernel/fcxBulkArray.h"

class TfcxSourceHolder;

// The last-level node of a record from its slots: per level a table from (node of the level
// above, raw slot value) to node, -1 where no node has those keys.
class TfcxSlotNodes {
 public:
  // Records read together; a multiple of 64, so that runs keep whole words of filter bits.
  static constexpr int kRun = 1024;

  // Appends the next level (the first one has one parent, the grand total): ANodeOf holds
  // ASlotValues entries per node of the level above.
  void AddLevel(const TfcxSourceHolder* AHolder, int ASlot, uint32_t ASlotValues,
                std::vector<int32_t> ANodeOf);
  bool Empty() const { return FLevels.empty(); }
  // The last level's nodes become ANodeOf[node] (-1 for a node outside ANodeOf): Read then gives
  // those instead, with no lookup of its own per record.
  void MapLastLevel(std::span<const int32_t> ANodeOf);
  // The last-level nodes of the ACount (<= kRun) records from AFirst on; -1 for a record whose
  // keys lead to no node.
  void Read(int AFirst, int ACount, int32_t* ANodes) const;
  // The same for the ACount records ARecords[0..] (each below the store's record count).
  void ReadRecords(const int32_t* ARecords, int ACount, int32_t* ANodes) const;

 private:
  struct TLevel {
    const TfcxSourceHolder* Holder;
    int Slot;
    uint32_t SlotValues;
    std::vector<int32_t> NodeOf;
  };
  std::vector<TLevel> FLevels;
};

class TfcxSlotNumbering {
 public:
  // Counts, by record ranges side by side, the good records (bit clear in AFilteredBits, the
  // filter manager's record bits) of every one of ANodeCount last-level nodes; AStarts (ANodeCount
  // + 1 entries) receives each node's first position in tree order, the good count last. Keeps
  // the nodes and what Number needs. False, keeping nothing, when a good record has no node or the
  // per-range counts would take more entries than there are records.
  bool Count(TfcxSlotNodes ANodes, std::span<const uint8_t> AFilteredBits, int ARecords,
             int ANodeCount, std::span<int32_t> AStarts);
  // Count kept its state and Number has not run since.
  bool Ready() const { return !FNodes.Empty(); }
  // AOrder[g]: the position in tree order of good record g (its good index); one entry per good
  // record. Requires Ready(); drops the state.
  void Number(int32_t* AOrder);
  void Clear();

 private:
  TfcxSlotNodes FNodes;
  int FRecords = 0;
  int FNodeCount = 0;
  int FParts = 0;
  // Per range, then per node: the position of the node's next good record in the range.
  std::vector<int32_t> FNext;
  // Per range: the good records before it.
  std::vector<int32_t> FGoodBefore;
  // Per 64 records: the good ones.
  TfcxBulkVector<uint64_t> FPassing;
};
