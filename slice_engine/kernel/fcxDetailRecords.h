// The records behind every cell of a computation: per base last-level node the records of its
// deepest cells, cell after cell (each in record order), and per second last-level node the
// records of its cells, base node after base node. Cells of other pairs are read through the
// cells below them. Built from the shared cell shape when first read (most computations never
// read a record list); the measures container owns it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "slice_engine/kernel/fcxLevelPairs.h"

class TfcxDetailRecords {
 public:
  // ARecordSlots: the records' deepest slots, as APairs.RecordSlots gave them (kept until the
  // lists are built); AAbsolute: the absolute record number of every record position (empty:
  // the position itself), copied.
  void Prepare(const TfcxLevelPairs& APairs, TfcxRecordSlotArray ARecordSlots,
               std::span<const int32_t> AAbsolute);
  void Clear();

  // Records in the cell (APair, base node, second node); 0 when it does not exist.
  int Count(int APair, int ABaseNode, int ASecondNode) const;
  // The absolute number of record ARecIndex of the cell; -1 when the cell or the record does not
  // exist.
  int Record(int APair, int ABaseNode, int ASecondNode, int ARecIndex) const;
  // Appends the absolute numbers of all records of the cell to AOut, in the order of Record;
  // nothing when the cell does not exist.
  void AppendRecords(int APair, int ABaseNode, int ASecondNode, std::vector<int32_t>& AOut) const;

  // The records of a base (second) last-level node, in the order described above.
  std::span<const int32_t> BaseRecords(int ABaseNode) const;
  std::span<const int32_t> SecondRecords(int ASecondNode) const;

 private:
  // The last-level descendants of a node of each level: a contiguous range.
  struct TDescendants {
    std::vector<std::vector<int32_t>> First;  // per level + 1, per node
    std::vector<std::vector<int32_t>> End;
  };
  // The base nodes' lists from the kept nodes, when first read.
  void EnsureBaseRecords() const;
  // The second nodes' lists, regrouped from the base nodes' lists when first read.
  void EnsureSecondRecords() const;
  static void BuildDescendants(const std::vector<std::vector<int32_t>>& AParents,
                               int ALevelCount, TDescendants& AResult);

  const TfcxLevelPairs* FPairs = nullptr;
  // Until the base lists are built.
  mutable TfcxRecordSlotArray FRecordSlots;
  mutable TfcxLargeArray<int32_t> FAbsolute;
  mutable bool FBaseBuilt = false;
  mutable TfcxLargeArray<int32_t> FBaseRecords;
  mutable std::vector<int32_t> FBaseStart;  // per base last-level node + 1
  mutable TfcxLargeArray<int32_t> FSecondRecords;
  mutable std::vector<int32_t> FSecondStart;
  TDescendants FBaseDescendants;
  TDescendants FSecondDescendants;
};
