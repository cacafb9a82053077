// The group statistics highlight rules compare a cell with: per measure, computed on first demand
// over the measure's current cells and kept in its computation state until the cells are
// computed again (TfcxMeasureComputation::HighlightStatistics). The statistics object owns its
// tables, the percentile list included, and maps a cell's node indexes to its cell column.
#pragma once

#include <memory>

#include "cube_store/base/fcxTypes.h"

class TfcxMeasuresContainer;

// Where a cell sits among the cells of its measure: a level (-1 the grand total) and a node
// index in that level on the base and on the second axis of the measures container.
struct TfcxHighlightCellAddress {
  int BaseLevel = -1;
  int BaseIndexInLevel = 0;
  int SecondLevel = -1;
  int SecondIndexInLevel = 0;

  bool operator==(const TfcxHighlightCellAddress&) const = default;
};

// ABaseDirection picks the group: true scans along the base axis (the cells of the same second
// node whose base nodes share a parent), false along the second axis (the cells of the same base
// node whose second nodes share a parent). Callers never ask for a cell on the grand-total level
// of the scanned axis, nor for a cell that does not exist.
class TfcxHighlightStatistics {
 public:
  virtual ~TfcxHighlightStatistics() = default;
  // One aggregate of the cell's group: haCount, haCountDistinct, haSum, haMin, haMax, haAvg
  // (sum / count) or haStdDev (the sample standard deviation, 0 below two cells); 0 for an empty
  // group.
  virtual double Aggregate(const TfcxHighlightCellAddress& ACell, bool ABaseDirection,
                           TfcxHighlightAggregate AAggregate) = 0;
  // The APercentile-th percentile (0..100) of the cell's group. A value not asked for before
  // (exact comparison) joins the percentile list and is computed for every group once.
  virtual double Percentile(const TfcxHighlightCellAddress& ACell, bool ABaseDirection,
                            double APercentile) = 0;
  // Another cell of the cell's group has the same value.
  virtual bool IsRepeatable(const TfcxHighlightCellAddress& ACell, bool ABaseDirection) = 0;
};

// The statistics of measure AMeasureIndex of AContainer over its current cells; nullptr when
// none can be made (then every aggregate and percentile reads 0 and no cell is repeated).
std::unique_ptr<TfcxHighlightStatistics> fcxCreateHighlightStatistics(
    const TfcxMeasuresContainer& AContainer, int AMeasureIndex);
