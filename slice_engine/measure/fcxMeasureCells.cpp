#include "slice_engine/measure/fcxMeasureCells.h"

#include <algorithm>
#include <memory>

#include "cube_store/base/fcxLargeArray.h"

void TfcxPairCells::TBlock::Allocate(int ACount) {
  Reset();
  const size_t LBytes = sizeof(TfcxCell) * static_cast<size_t>(std::max(ACount, 1));
  void* LBlock = fcxAllocateBlock(LBytes);
  FData = static_cast<TfcxCell*>(LBlock);
  FCount = ACount;
  std::uninitialized_default_construct_n(FData, ACount);
}

void TfcxPairCells::TBlock::Reset() {
  if (FData == nullptr) return;
  std::destroy_n(FData, FCount);
  fcxFreeBlock(FData, sizeof(TfcxCell) * static_cast<size_t>(std::max(FCount, 1)));
  FData = nullptr;
  FCount = 0;
}

void TfcxPairCells::Free() {
  for (TfcxCell* LCell : Cells)
    if (LCell != nullptr) Processor->FreeCell(LCell);
  Block.Reset();
  Cells.clear();
  Cells.shrink_to_fit();
}

void TfcxMeasureCellsOf::Free() {
  for (TfcxPairCells& LCells : Cells) LCells.Free();
  for (auto* LList : {&AdditionalBase, &AdditionalSecond})
    for (std::vector<TfcxPairCells>& LPair : *LList)
      for (TfcxPairCells& LCells : LPair) LCells.Free();
  Props.clear();
  Cells.clear();
  AdditionalBase.clear();
  AdditionalSecond.clear();
}

bool fcxAgrFuncNeedsRestructure(TfcxAgrFunc AAgrFunc) {
  switch (AAgrFunc) {
    case af_Avg:
    case af_Variance:
    case af_StdDev:
    case af_VarianceS:
    case af_StdDevS:
    case af_CountOfUnique:
    case af_ListOfUnique:
    case af_FormulaDetail:
    case af_Median:
    case af_WeightedMean:
      return true;
    default:
      return false;
  }
}
