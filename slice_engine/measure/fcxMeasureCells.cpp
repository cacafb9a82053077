/*
 * Empties what a finished computation left behind and tells which aggregate functions need their
 * cells rebuilt as plain values at the end.
 */
#include "slice_engine/measure/fcxMeasureCells.h"

void TfcxComputedCells::Clear() {
  // The cells go first because they still use the shape and the arena released below.
  Measures.clear();
  DetailRecords.Clear();
  LevelPairs.Clear();
  Arena.Clear();
  AdditionalTotalsBaseLevels.clear();
  AdditionalTotalsSecondLevels.clear();
  IsCleared = true;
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
