// The grouping behind the axis source tree: how one level reads the key of a record, and the
// sort that puts records in tree order and lists the nodes of consecutive levels, each level's
// nodes in depth-first order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/base/fcxWorkerTeam.h"
#include "slice_engine/kernel/fcxBulkArray.h"

class TfcxSourceHolder;
class TfcxSliceField;
class TfcxTopNProcessor;

// How the key of one level is read for a record. Keys: group g -> g; simple value v (v >= -1)
// -> G + 1 + v; "other" -> G + U + 1. On a sub-group level: empty -> 0, member v -> 1 + v.
// The order of the keys is the order of siblings.
struct TfcxSourceLevelReader {
  const TfcxSourceHolder* Holder = nullptr;
  int Slot = -1;
  // Key per record-store slot value (entry + 1; 0: an empty slot); used when Holder is set.
  std::vector<uint32_t> KeyOfEntry;
  // Otherwise the field is asked per record (nullptr: no values at all).
  const TfcxSliceField* Field = nullptr;
  // Per value: its group key, or the simple key.
  std::vector<uint32_t> KeyOfValue;
  uint32_t NoValueKey = 0;
  uint32_t OtherKey = 0;
  uint64_t KeyCount = 1;
  int GroupCount = 0;
  bool SubGroup = false;
  // Sub-group level: the members are listed (the parent group is expanded).
  bool Members = false;
  // Values 0..ShowAllCount-1 get a node under every parent with records.
  int ShowAllCount = 0;
  const TfcxTopNProcessor* TopN = nullptr;
  // With TopN: the rule's mark bits by good index (bit i mod 8 of byte i div 8 set = "other").
  const uint8_t* OtherMarks = nullptr;
  int OtherMarkCount = 0;

  uint32_t KeyOfValueIndex(int AValue) const {
    return AValue >= 0 && AValue < static_cast<int>(KeyOfValue.size()) ? KeyOfValue[AValue]
                                                                       : NoValueKey;
  }
  // The key of ARecord, without the Top N rule.
  uint32_t Key(int ARecord) const;
  // The node a key stands for; AParentIndex is the Index of the parent node.
  void Decode(uint32_t AKey, int32_t AParentIndex, int32_t& AIndex,
              TfcxAxisTreeNodeType& AType) const;
};

// The nodes of consecutive levels built below one parent.
struct TfcxBuiltLevel {
  std::vector<int32_t> Index;
  std::vector<TfcxAxisTreeNodeType> NodeType;
  std::vector<int32_t> FirstChild;
  std::vector<int32_t> ChildCount;
};

// Groups the records below one parent whose Index is AParentIndex into the nodes of ASources'
// levels (one reader per level, outermost first). The records are ARecords (ascending), or
// 0..ACount-1 when ARecords is empty. AOrdered receives the records in tree order (records of a
// node ascending); the last level's ranges index it. AGoodIndex maps a record to its filter good
// index for the Top N rule. With no records nothing is made (no show-all nodes either).
// AOrderLater: when one counting pass over all records (ARecords empty) groups them, AOrdered is
// left empty, the records of a node being those whose keys it has, ascending. Returns whether
// AOrdered holds the records.
bool fcxGroupRecords(const std::vector<const TfcxSourceLevelReader*>& ASources,
                     std::span<const int32_t> ARecords, size_t ACount, int32_t AParentIndex,
                     const std::function<int(int)>& AGoodIndex,
                     std::vector<TfcxBuiltLevel>& ALevels, TfcxBulkVector<int32_t>& AOrdered,
                     bool AOrderLater = false);
