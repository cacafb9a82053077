// The cells of one measure (or of one additional total of it) at one level pair of the shared
// cell shape (TfcxLevelPairs), and the one place that knows how they are laid out:
//   slot cells  one processor cell per slot a record reached; other slots have none;
//   all cells   one processor cell for every base node x second node of the pair's levels,
//               reached or not (totals and formulas that must see every combination);
//   fold block  one plain value cell per slot in a block of its own, filled by a typed fold;
//               the cells of reached slots are the cells;
//   deferred    no cell yet: the record pass turns it into a fold block.
// Everyone reads cells through Cell, CellOfSlot and ForEachCell, whatever the layout. Processor
// cells live in the arena they were made in and are destroyed through their processor with the
// pair cells; the cell shape and the arena must outlive them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/kernel/fcxLevelPairs.h"

class TfcxCellArena;
class TfcxMeasureField;

enum class TfcxPairCellsLayout : uint8_t { SlotCells, AllCells, FoldBlock, Deferred };

class TfcxPairCells {
 public:
  // No pair and no cells: every lookup misses, the walk visits nothing.
  TfcxPairCells() = default;
  // Cells of AProcessor (computing AAgrFunc) at APair of AShape in ALayout, made in AArena for
  // AMeasure (may be nullptr). Raises std::invalid_argument for the fold block (reached only
  // through StartFold) and for a pair outside AShape.
  TfcxPairCells(const TfcxLevelPairs& AShape, int APair, TfcxPairCellsLayout ALayout,
                TfcxAgrFunc AAgrFunc, TfcxMeasureProcessorClass AProcessor, TfcxCellArena& AArena,
                TfcxMeasureField* AMeasure);
  // A moved-from object has no cells.
  TfcxPairCells(TfcxPairCells&& AOther) noexcept { Swap(AOther); }
  TfcxPairCells& operator=(TfcxPairCells&& AOther) noexcept {
    TfcxPairCells(std::move(AOther)).Swap(*this);
    return *this;
  }
  TfcxPairCells(const TfcxPairCells&) = delete;
  TfcxPairCells& operator=(const TfcxPairCells&) = delete;
  ~TfcxPairCells();

  TfcxPairCellsLayout Layout() const { return FLayout; }
  TfcxAgrFunc AgrFunc() const { return FAgrFunc; }
  // The class of the cells held now: the function's processor, the plain base class once the
  // cells hold final values only (a fold block, or after Restructure).
  TfcxMeasureProcessorClass Processor() const { return FProcessor; }

  // ---- reading ----
  // The cell of (ABaseNode, ASecondNode), node indexes in the pair's base and second level;
  // nullptr on a miss: a node outside its level, a combination without a cell (slot cells and
  // fold block: no record reached it), deferred cells.
  TfcxCell* Cell(int ABaseNode, int ASecondNode) const;
  // The cell of a reached slot (a record's slot at the pair). Requires 0 <= ASlot < the pair's
  // slot count and, but for all cells, a slot a record reached; nullptr while deferred. The
  // record pass calls it for every record.
  TfcxCell* CellOfSlot(int32_t ASlot) const;
  // Calls AVisit(int ABaseNode, int ASecondNode, TfcxCell* ACell) for every cell: base nodes
  // ascending, within a base node second nodes ascending.
  template <typename TVisit>
  void ForEachCell(TVisit&& AVisit) const;

  // ---- computing ----
  // Deferred cells become the fold block, returned for the typed fold to fill: storage for one
  // plain cell per slot, zero bytes, in which no cell is made yet; the processor becomes the plain
  // class. The caller makes every cell in it (TfcxFastFold::Attach, then its Finish or its
  // destructor) before the cells are read or go. Raises std::logic_error for cells that are not
  // deferred, std::bad_alloc.
  TfcxCell* StartFold();
  // Between the two passes of a variance computation: the processor's FinishFirstPass on every
  // processor cell.
  void FinishFirstPass();
  // Replaces every processor cell by a plain value cell (made in AArena) holding its value; the
  // processor becomes the plain class. Nothing when it is already.
  void Restructure(TfcxCellArena& AArena);

 private:
  // A row of plain cells in a block of its own from the system (huge pages for a large one).
  class TBlock {
   public:
    TBlock() = default;
    TBlock(const TBlock&) = delete;
    TBlock& operator=(const TBlock&) = delete;
    ~TBlock() { Reset(); }
    // ACount empty cells; raises std::bad_alloc.
    void Allocate(int ACount);
    // Storage for ACount cells, zero bytes, none made (see StartFold); raises std::bad_alloc.
    void AllocateRaw(int ACount);
    // Destroys the cells and gives the block back.
    void Reset();
    TfcxCell* get() const { return FData; }
    void Swap(TBlock& AOther) noexcept {
      std::swap(FData, AOther.FData);
      std::swap(FCount, AOther.FCount);
    }

   private:
    TfcxCell* FData = nullptr;
    int FCount = 0;
  };

  void Swap(TfcxPairCells& AOther) noexcept;

  const TfcxLevelPairs* FShape = nullptr;
  int FPair = -1;
  TfcxPairCellsLayout FLayout = TfcxPairCellsLayout::Deferred;
  TfcxAgrFunc FAgrFunc = af_None;
  TfcxMeasureProcessorClass FProcessor = nullptr;
  // Slot cells: per slot (nullptr where no record came); all cells: per base node x second node
  // count + second node.
  std::vector<TfcxCell*> FCells;
  // All cells: per slot its index in FCells.
  std::vector<int32_t> FSlotIndex;
  TBlock FBlock;
};

inline TfcxCell* TfcxPairCells::CellOfSlot(int32_t ASlot) const {
  switch (FLayout) {
    case TfcxPairCellsLayout::SlotCells:
      return FCells[ASlot];
    case TfcxPairCellsLayout::AllCells:
      return FCells[FSlotIndex[ASlot]];
    case TfcxPairCellsLayout::FoldBlock:
      return FBlock.get() + ASlot;
    case TfcxPairCellsLayout::Deferred:
      break;
  }
  return nullptr;
}

template <typename TVisit>
void TfcxPairCells::ForEachCell(TVisit&& AVisit) const {
  if (FLayout == TfcxPairCellsLayout::Deferred) return;
  const TfcxLevelPairs& LShape = *FShape;
  const int LBaseNodes = LShape.BaseNodeCount(FPair);
  if (FLayout == TfcxPairCellsLayout::AllCells) {
    const int LSecondNodes = LShape.SecondNodeCount(FPair);
    for (int B = 0; B < LBaseNodes; ++B)
      for (int S = 0; S < LSecondNodes; ++S)
        if (TfcxCell* LCell = FCells[static_cast<size_t>(B) * LSecondNodes + S])
          AVisit(B, S, LCell);
    return;
  }
  const bool LBlock = FLayout == TfcxPairCellsLayout::FoldBlock;
  for (int B = 0; B < LBaseNodes; ++B) {
    const int LFirst = LShape.NodeFirstSlot(FPair, B);
    const int LEnd = LFirst + LShape.NodeCellCount(FPair, B);
    for (int S = LFirst; S < LEnd; ++S) {
      TfcxCell* LCell =
          LBlock ? (LShape.SlotPresent(FPair, S) ? FBlock.get() + S : nullptr) : FCells[S];
      if (LCell != nullptr) AVisit(B, LShape.SecondOfSlot(FPair, S), LCell);
    }
  }
}
