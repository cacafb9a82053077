/*
 * Makes, finds, converts and destroys the cells that one measure holds at one level pair. The
 * constructor either fills a table of processor cells or, for deferred cells, leaves it empty
 * until StartFold puts a raw block in its place. A lookup turns node indexes into a table or block
 * position according to the layout. After the records, FinishFirstPass and then Restructure work
 * on the table alone, so a fold block passes through both unchanged. The current processor must
 * match the cells held, because the destructor frees them through it.
 */
#include "slice_engine/measure/fcxPairCells.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cube_store/base/fcxLargeArray.h"
#include "slice_engine/kernel/fcxCellArena.h"

void TfcxPairCells::TBlock::Allocate(int ACount) {
  Reset();
  // Room for one cell is taken even when ACount is 0, so FData is never null after a successful
  // call and Reset has a block to give back.
  const size_t LBytes = sizeof(TfcxCell) * static_cast<size_t>(std::max(ACount, 1));
  void* LBlock = fcxAllocateBlock(LBytes);
  FData = static_cast<TfcxCell*>(LBlock);
  FCount = ACount;
  std::uninitialized_default_construct_n(FData, ACount);
}

void TfcxPairCells::TBlock::AllocateRaw(int ACount) {
  Reset();
  const size_t LBytes = sizeof(TfcxCell) * static_cast<size_t>(std::max(ACount, 1));
  void* LBlock = fcxAllocateBlock(LBytes);
  // A large block comes cleared already; a small one from malloc does not.
  if (LBytes < fcxLargeBlockFrom) std::memset(LBlock, 0, LBytes);
  // From here on Reset will run destructors on all ACount cells, although none has been
  // constructed yet.
  FData = static_cast<TfcxCell*>(LBlock);
  FCount = ACount;
}

void TfcxPairCells::TBlock::Reset() {
  if (FData == nullptr) return;
  std::destroy_n(FData, FCount);
  // The size repeats the formula of the allocation, including one cell for a count of 0; the two
  // must change together.
  fcxFreeBlock(FData, sizeof(TfcxCell) * static_cast<size_t>(std::max(FCount, 1)));
  FData = nullptr;
  FCount = 0;
}

TfcxPairCells::TfcxPairCells(const TfcxLevelPairs& AShape, int APair, TfcxPairCellsLayout ALayout,
                             TfcxAgrFunc AAgrFunc, TfcxMeasureProcessorClass AProcessor,
                             TfcxCellArena& AArena, TfcxMeasureField* AMeasure)
    : FShape(&AShape), FPair(APair), FLayout(ALayout), FAgrFunc(AAgrFunc), FProcessor(AProcessor) {
  if (ALayout == TfcxPairCellsLayout::FoldBlock)
    throw std::invalid_argument("a fold block is made from deferred cells");
  if (APair < 0 || APair >= AShape.PairCount())
    throw std::invalid_argument("the pair is not in the cell shape");
  if (ALayout == TfcxPairCellsLayout::Deferred) return;
  const int LSlots = AShape.SlotCount(APair);
  if (ALayout == TfcxPairCellsLayout::SlotCells) {
    FCells.assign(LSlots, nullptr);
    for (int S = 0; S < LSlots; ++S)
      if (AShape.SlotPresent(APair, S)) FCells[S] = FProcessor->CreateCell(AArena, AMeasure);
    return;
  }
  const int LSecondNodes = AShape.SecondNodeCount(APair);
  // Widened before multiplying, so a large level pair does not overflow int.
  const size_t LCount = static_cast<size_t>(AShape.BaseNodeCount(APair)) * LSecondNodes;
  FCells.resize(LCount);
  for (size_t K = 0; K < LCount; ++K) FCells[K] = FProcessor->CreateCell(AArena, AMeasure);
  // Records reach all cells by their slots.
  FSlotIndex.resize(LSlots);
  // Rows of second nodes lie one after another: with 4 second nodes, base node 2 and second node 3
  // give index 2 * 4 + 3 = 11.
  for (int B = 0; B < AShape.BaseNodeCount(APair); ++B) {
    const int LFirst = AShape.NodeFirstSlot(APair, B);
    for (int S = LFirst; S < LFirst + AShape.NodeCellCount(APair, B); ++S)
      FSlotIndex[S] = B * LSecondNodes + AShape.SecondOfSlot(APair, S);
  }
}

// Frees table cells only; cells of a fold block go with FBlock, whose own destructor runs after
// this body.
TfcxPairCells::~TfcxPairCells() {
  for (TfcxCell* LCell : FCells)
    if (LCell != nullptr) FProcessor->FreeCell(LCell);
}

void TfcxPairCells::Swap(TfcxPairCells& AOther) noexcept {
  std::swap(FShape, AOther.FShape);
  std::swap(FPair, AOther.FPair);
  std::swap(FLayout, AOther.FLayout);
  std::swap(FAgrFunc, AOther.FAgrFunc);
  std::swap(FProcessor, AOther.FProcessor);
  FCells.swap(AOther.FCells);
  FSlotIndex.swap(AOther.FSlotIndex);
  FBlock.Swap(AOther.FBlock);
}

TfcxCell* TfcxPairCells::Cell(int ABaseNode, int ASecondNode) const {
  switch (FLayout) {
    case TfcxPairCellsLayout::SlotCells: {
      const int LSlot = FShape->Slot(FPair, ABaseNode, ASecondNode);
      return LSlot < 0 ? nullptr : FCells[LSlot];
    }
    case TfcxPairCellsLayout::AllCells: {
      const int LSecondNodes = FShape->SecondNodeCount(FPair);
      // Checked here because a wrong second node would land in another row: with 4 second nodes,
      // (1, 5) would read index 9, the cell of (2, 1).
      if (ABaseNode < 0 || ABaseNode >= FShape->BaseNodeCount(FPair) || ASecondNode < 0 ||
          ASecondNode >= LSecondNodes)
        return nullptr;
      return FCells[static_cast<size_t>(ABaseNode) * LSecondNodes + ASecondNode];
    }
    case TfcxPairCellsLayout::FoldBlock: {
      const int LSlot = FShape->Slot(FPair, ABaseNode, ASecondNode);
      // The block has room for unreached slots too, so the shape decides whether a cell counts as
      // present.
      return LSlot >= 0 && FShape->SlotPresent(FPair, LSlot) ? FBlock.get() + LSlot : nullptr;
    }
    case TfcxPairCellsLayout::Deferred:
      break;
  }
  return nullptr;
}

TfcxCell* TfcxPairCells::StartFold() {
  // A default or moved-from object is also deferred but has no shape, hence the second test.
  if (FLayout != TfcxPairCellsLayout::Deferred || FShape == nullptr)
    throw std::logic_error("only deferred cells start a fold");
  // Allocated before the layout changes, so a failed allocation leaves the cells deferred.
  FBlock.AllocateRaw(FShape->SlotCount(FPair));
  FLayout = TfcxPairCellsLayout::FoldBlock;
  FProcessor = &TfcxMeasureProcessor::Instance();
  return FBlock.get();
}

void TfcxPairCells::FinishFirstPass() {
  for (TfcxCell* LCell : FCells)
    if (LCell != nullptr) FProcessor->FinishFirstPass(LCell);
}

void TfcxPairCells::Restructure(TfcxCellArena& AArena) {
  const TfcxMeasureProcessor& LPlain = TfcxMeasureProcessor::Instance();
  if (FProcessor == &LPlain) return;
  // Each new pointer takes the position of the old one, so FSlotIndex stays valid.
  for (TfcxCell*& LCell : FCells)
    if (LCell != nullptr) LCell = FProcessor->Restructure(AArena, LCell);
  FProcessor = &LPlain;
}
