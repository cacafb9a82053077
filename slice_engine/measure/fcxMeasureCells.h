// The computed cells of one measure: per level pair its property block (function, processor,
// pass, how totals are formed) and its cells (TfcxPairCells), plus the cells of the additional
// totals of both axes.
#pragma once

#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxExpression.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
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
  void* CachedFunction = nullptr;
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

struct TfcxMeasureCellsOf {
  std::vector<TfcxMeasurePropInLevels> Props;  // per pair
  std::vector<TfcxPairCells> Cells;            // per pair
  // Per pair: one entry per additional total function of the pair's base (second) level; none
  // at the last level of that axis.
  std::vector<std::vector<TfcxPairCells>> AdditionalBase;
  std::vector<std::vector<TfcxPairCells>> AdditionalSecond;
};

// The functions whose cells keep extra state until the end and are then replaced by plain value
// cells.
bool fcxAgrFuncNeedsRestructure(TfcxAgrFunc AAgrFunc);
