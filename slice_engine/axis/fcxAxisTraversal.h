// What a traversal of an axis hands to the views: one header cell at a time, with its place in
// the header (levels) and along the axis (visible positions), its kind and its caption.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlAlignment.h"

class TfcxAxisContainer;

// First header level and levels spanned; first visible position and positions spanned.
struct TfcxCellRect {
  int16_t Level = 0;
  int16_t SizeLevel = 0;
  int32_t Cell = 0;
  int32_t SizeCell = 0;
  bool operator==(const TfcxCellRect&) const = default;
};

struct TfcxSliceDrawHeader {
  TfcxPropertiesOfCellAxis CellProperties;
  // The cell number of the node (0 the grand total).
  int32_t Cell = 0;
  // Header level of the cell.
  int16_t Level = 0;
  // -1 when the cell belongs to no measure.
  int16_t MeasureIndex = -1;
  // Additional-total index; -1 for a plain line.
  int16_t TotalIndex = -1;
  // Tree level of the node (-1 the grand total) and its index in that level.
  int16_t NodeLevel = -1;
  int32_t NodeIndex = 0;
  // In a tree axis TreeRect.Level is the node's tree level (its indentation).
  TfcxCellRect TreeRect;
  TfcxString Text;
  rtl::TAlignment Alignment = rtl::taLeftJustify;
  // The source index of the node (unique value or group); -2 for grand-total, total and
  // measure cells.
  int32_t ValueIndex = -2;
};

struct TfcxPos {
  int32_t Pos = 0;
  int32_t RealPos = 0;
};

// Cleared by the traversal; filled by the view that draws.
struct TfcxSliceDrawHeaderResult {
  int32_t ARight = 0;
  int32_t ABottom = 0;
  std::vector<TfcxPos> AArrayLeftCoords;
  std::vector<TfcxPos> AArrayLeftCoordsForY;
};

// Receives one header cell; answering true stops the traversal.
using TfcxSliceAxisDrawCellProc =
    std::function<bool(TfcxAxisContainer* ASender, const TfcxSliceDrawHeader& ARec)>;
