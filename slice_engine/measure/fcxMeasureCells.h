// The computed cells of a measures container: per measure and level pair a property block
// (function, processor, pass, how totals are formed) and the cells (TfcxPairCells), plus the
// cells of the additional totals of both axes; around them what one computation leaves behind
// (TfcxComputedCells).
#pragma once

#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxExpression.h"
#include "cube_store/script/fcxInterpreter.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/kernel/fcxCellArena.h"
#include "slice_engine/kernel/fcxDetailRecords.h"
#include "slice_engine/kernel/fcxLevelPairs.h"
#include "slice_engine/measure/fcxPairCells.h"

// What a measure computes at one level pair.
struct TfcxMeasurePropInLevels {
  TfcxAgrFunc AgrFunc = af_None;
  bool Distinct = false;
  TfcxMeasureProcessorClass MeasureProcessorClass = nullptr;
  // Formula text, function and order (formula functions only).
  TfcxExpression Expression;
  TfcxString ScriptFunction;
  int ScriptOrder = 0;
  bool ScriptError = false;
  TfcxFunctionHandle CachedFunction = nullptr;
  int Pass = 0;
  // Computed from the cells of the pair one level down (on the base axis when
  // UseTotalOfBaseAxis, else on the second axis) instead of from the records.
  bool UseTotalToCalc = false;
  bool UseTotalOfBaseAxis = false;
  bool Variance = false;
  bool FinalNeed = false;
  bool RestrucNeed = false;
  bool CreateAllCells = false;
};

// The cells of one measure.
struct TfcxMeasureCellsOf {
  std::vector<TfcxMeasurePropInLevels> Props;  // per pair
  std::vector<TfcxPairCells> Cells;            // per pair
  // Per pair: one entry per additional total function of the pair's base (second) level; none
  // at the last level of that axis.
  std::vector<std::vector<TfcxPairCells>> AdditionalBase;
  std::vector<std::vector<TfcxPairCells>> AdditionalSecond;
};

// What the last computation of a measures container left: the arena of the processor cells, the
// shared cell shape, the records behind the cells, every measure's cells, and the counts and
// additional totals the cells were made for. The container owns it and reads it; the calculation
// (TfcxMeasuresCalc) fills it. The cells are declared after the shape and the arena they use, so
// they go first.
struct TfcxComputedCells {
  TfcxComputedCells() = default;
  TfcxComputedCells(const TfcxComputedCells&) = delete;
  TfcxComputedCells& operator=(const TfcxComputedCells&) = delete;

  TfcxCellArena Arena;
  TfcxLevelPairs LevelPairs;
  TfcxDetailRecords DetailRecords;
  // Per measure (in list order) its cells.
  std::vector<TfcxMeasureCellsOf> Measures;
  // No cell data exists.
  bool IsCleared = true;
  // The last computation finished.
  bool Finalized = true;
  // Records the last computation went through.
  int SaveGoodRecCount = 0;
  // Cells (lines) of the base and the second axis at the last computation.
  int Count = 0;
  int SecondCount = 0;
  // Per level -1..L-1 at [level + 1]: the additional total functions of the level.
  std::vector<std::vector<TfcxAgrFunc>> AdditionalTotalsBaseLevels;
  std::vector<std::vector<TfcxAgrFunc>> AdditionalTotalsSecondLevels;

  // Frees every cell, the cell shape, the detail records and the arena, and marks the cells
  // cleared; the counts and Finalized stay until the next computation.
  void Clear();
};

// The functions whose cells keep extra state until the end and are then replaced by plain value
// cells.
bool fcxAgrFuncNeedsRestructure(TfcxAgrFunc AAgrFunc);
