// The display order of the children of every node of an axis: the tree order of the values, or
// the order of the nodes' measure values. The children of a node are one contiguous range of
// its level in the display tree, so the order is kept per level as one flat permutation (slot
// -> node) with its inverse, each child range permuted within itself. Owned by the axis
// container; reset with the display tree.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/base/rtlVariant.h"

class TfcxAxisTree;

class TfcxAxisSortTree {
 public:
  // The value a node sorts by; false when the node has no cell (it sorts first).
  using TValueOf = std::function<bool(int ALevel, int AIndexInLevel, rtl::Variant& AValue)>;

  TfcxAxisSortTree() = default;
  TfcxAxisSortTree(const TfcxAxisSortTree&) = delete;
  TfcxAxisSortTree& operator=(const TfcxAxisSortTree&) = delete;

  // Back to the tree order.
  void ResetSortTree();
  // Orders every child list of ATree ascending by AValueOf (missing values first, equal values
  // in tree order).
  void SortSortTree(const TfcxAxisTree& ATree, const TValueOf& AValueOf);
  // The children follow the tree order.
  bool IsTreeOrder() const { return FOrder.empty(); }

  // The node at slot ASlot of ALevel (slot = IndFirst of the parent + place among siblings); the
  // slot itself in tree order.
  int NodeAt(int ALevel, int ASlot) const;
  // NodeAt of all slots of ALevel: the node at a slot below its size, else the slot itself.
  std::span<const int32_t> Order(int ALevel) const {
    if (ALevel < 0 || ALevel >= static_cast<int>(FOrder.size())) return {};
    return FOrder[ALevel];
  }
  // The slot of node AIndexInLevel of ALevel; the index itself in tree order.
  int SlotOf(int ALevel, int AIndexInLevel) const;

 private:
  // Per field level (index ALevel): slot -> node and node -> slot.
  std::vector<std::vector<int32_t>> FOrder;
  std::vector<std::vector<int32_t>> FSlot;
};
