// The group statistics behind highlight rules, for one measure's cells over the shared cell
// shape: the calculators walk every level pair, deepest first, and for each group of sibling
// cells (the cells of one base node whose second nodes share a parent, or of one second node
// whose base nodes share a parent) gather count, distinct count, sum, minimum, maximum, sample
// standard deviation and the repeated-value flags, or one percentile. The results are kept in
// TfcxHighlightTables, each group's record at the parent cell of the group. The tables refer to
// the shape, which must outlive them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlVariant.h"
#include "slice_engine/kernel/fcxLevelPairs.h"

// One existing cell of a level pair: its base and second node in the pair's levels, its value.
struct TfcxHighlightCell {
  int32_t Base = 0;
  int32_t Second = 0;
  rtl::Variant Value;
};

// Fills ACells (cleared first) with the existing cells of pair APair: base nodes ascending,
// within one base node second nodes ascending.
using TfcxHighlightCellReader =
    std::function<void(int APair, std::vector<TfcxHighlightCell>& ACells)>;

// The statistics of one group; the Base fields describe the group scanned along the base axis,
// the Second fields the one scanned along the second axis. Zero for no group.
struct TfcxGroupStatistics {
  int32_t CountBase = 0;
  int32_t CountSecond = 0;
  int32_t DistinctBase = 0;
  int32_t DistinctSecond = 0;
  double SumBase = 0;
  double SumSecond = 0;
  double MinBase = 0;
  double MaxBase = 0;
  double MinSecond = 0;
  double MaxSecond = 0;
  double StdDevBase = 0;
  double StdDevSecond = 0;
};

// The results of the calculators, addressed by a level pair and the node indexes of a cell in
// the pair's levels (any cell, present in the shape's slots or not).
class TfcxHighlightTables {
 public:
  explicit TfcxHighlightTables(const TfcxLevelPairs& AShape);
  TfcxHighlightTables(const TfcxHighlightTables&) = delete;
  TfcxHighlightTables& operator=(const TfcxHighlightTables&) = delete;

  const TfcxLevelPairs& Shape() const { return FShape; }
  bool HasAggregates() const { return FHasAggregates; }
  // The record of the group whose parent cell is (ABaseNode, ASecondNode) of APair; a zero
  // record when no group has that parent, or for anything outside.
  const TfcxGroupStatistics& Record(int APair, int ABaseNode, int ASecondNode) const;
  // Another cell of the cell's group along the base axis (ABaseDirection) or the second axis has
  // the same value. False for anything outside.
  bool IsRepeatable(int APair, int ABaseNode, int ASecondNode, bool ABaseDirection) const;

  // The percentiles computed so far, in the order they were asked for.
  const std::vector<double>& Percentiles() const { return FPercentiles; }
  // The position of APercentile in Percentiles() (exact comparison); -1 when missing.
  int IndexOfPercentile(double APercentile) const;
  // Percentile APercentileIndex of the group whose parent cell is (ABaseNode, ASecondNode) of
  // APair; 0 when no group has that parent, or for anything outside.
  double PercentileValue(int APercentileIndex, int APair, int ABaseNode, int ASecondNode,
                         bool ABaseDirection) const;

 private:
  friend class TfcxFieldAggregatesCalculator;
  friend class TfcxPercentileCalculator;

  // Per pair: where each cell's entries are: its slot, or an index past the slots for a cell
  // without slot (a sparse node's missing second node that a pair creating all cells has).
  struct TPairIndex {
    int32_t SlotCount = 0;
    std::unordered_map<int64_t, int32_t> Extra;
  };
  struct TPairPercentile {
    std::vector<double> Base;
    std::vector<double> Second;
  };

  // The entry of a cell; -1 outside or, with ACreate false, when it has none.
  int Entry(int APair, int ABaseNode, int ASecondNode, bool ACreate);
  int Entry(int APair, int ABaseNode, int ASecondNode) const;
  int EntryCount(int APair) const;
  TfcxGroupStatistics& RecordToFill(int APair, int ABaseNode, int ASecondNode);
  void MarkRepeatable(int APair, int ABaseNode, int ASecondNode, bool ABaseDirection);
  // Starts the values of a new percentile (appended to the list); returns its index.
  int AddPercentile(double APercentile);
  void SetPercentileValue(int APercentileIndex, int APair, int ABaseNode, int ASecondNode,
                          bool ABaseDirection, double AValue);

  const TfcxLevelPairs& FShape;
  bool FHasAggregates = false;
  std::vector<TPairIndex> FIndex;
  std::vector<std::vector<TfcxGroupStatistics>> FRecords;  // per pair, per entry
  std::vector<std::vector<uint64_t>> FRepeatBase;          // per pair, a bit per entry
  std::vector<std::vector<uint64_t>> FRepeatSecond;
  std::vector<double> FPercentiles;
  std::vector<std::vector<TPairPercentile>> FPercentileValues;  // per percentile, per pair
};

// The walk both calculators share: for the base level from the deepest down to -1 and, inside,
// the second level from the deepest down to -1, the cells of the pair are read once; when the
// second level is at least 0 the groups along the second axis are finished, then, when the base
// level is at least 0, those along the base axis.
class TfcxCustomHighlighteCalculator {
 public:
  TfcxCustomHighlighteCalculator(TfcxHighlightTables& ATables, TfcxHighlightCellReader AReader);
  virtual ~TfcxCustomHighlighteCalculator() = default;

 protected:
  void Walk();
  // AGroup holds indexes into FCells of one group (at least one, in level order); its record is
  // at the parent cell (AParentBase, AParentSecond) of pair AParentPair.
  virtual void FinishGroup(std::span<const int32_t> AGroup, bool ABaseDirection, int AParentPair,
                           int AParentBase, int AParentSecond) = 0;

  TfcxHighlightTables& FTables;
  int FCurrentPair = -1;
  int FCurrentBaseLevelIndex = -1;
  int FCurrentSecondLevelIndex = -1;
  std::vector<TfcxHighlightCell> FCells;
  // The cell values as reals (Empty, Null and texts as 0), per entry of FCells.
  std::vector<double> FReals;

 private:
  void ScanSecond();
  void ScanBase();

  TfcxHighlightCellReader FReader;
  std::vector<int32_t> FGroup;
  std::vector<int32_t> FBySecond;
  std::vector<int32_t> FBucketStart;
};

// Count, distinct count, sum, minimum, maximum, standard deviation and repeated-value flags of
// every group; Calculate fills the tables once (a second call recomputes them).
class TfcxFieldAggregatesCalculator : public TfcxCustomHighlighteCalculator {
 public:
  using TfcxCustomHighlighteCalculator::TfcxCustomHighlighteCalculator;
  void Calculate();

 protected:
  void FinishGroup(std::span<const int32_t> AGroup, bool ABaseDirection, int AParentPair,
                   int AParentBase, int AParentSecond) override;

 private:
  std::vector<int32_t> FSorted;
};

// One percentile (0..100; values outside are taken as the nearest bound) of every group, appended
// to the tables' percentile list. A group of n cells sorted ascending by value: n = 1 its value;
// else with m the whole part of n x APercentile / 100, the value at position m when that product
// is not whole or m = 0, the largest value when m = n, otherwise the mean of positions m - 1 and m.
// The whole-number test is integer arithmetic (fcxPercentilePosition).
class TfcxPercentileCalculator : public TfcxCustomHighlighteCalculator {
 public:
  using TfcxCustomHighlighteCalculator::TfcxCustomHighlighteCalculator;
  void Calculate(double APercentile);

 protected:
  void FinishGroup(std::span<const int32_t> AGroup, bool ABaseDirection, int AParentPair,
                   int AParentBase, int AParentSecond) override;

 private:
  int FPercentileIndex = -1;
  std::vector<int32_t> FSortArray;
};

// The position m of a percentile in n sorted values and whether n x APercentile / 100 is a whole
// number, in integers: the percentile counts to millionths of a percent and is taken within
// 0..100 (NaN as 0). Requires 0 <= AN < 2^31.
struct TfcxPercentilePosition {
  int64_t Position = 0;
  bool Whole = true;
};
TfcxPercentilePosition fcxPercentilePosition(int64_t AN, double APercentile);
