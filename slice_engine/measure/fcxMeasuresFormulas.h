// The script calls of one computation of a measures container: formula cells, formula detail
// with its state slot and final call, record filters and script additional totals. Each place
// (a measure at a level pair, a measure's filter, an axis level's additional total) finds its
// compiled function once, and a place whose script fails is marked, gives empty values for the
// rest of the computation and is reported once through the slice's OnScriptError. Runs inside
// TfcxMeasuresCalc on the thread that called Calculate: user code never runs on a worker.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/script/fcxInterpreter.h"
#include "platform/base/rtlVariant.h"

class TfcxAxisContainer;
class TfcxMeasureField;
class TfcxMeasuresContainer;
class TfcxSlice;
struct TfcxCell;
struct TfcxComputedCells;
struct TfcxMeasurePropInLevels;

class TfcxMeasuresFormulas {
 public:
  // AComputed: the cells being computed, shaped already when the calls below are made.
  TfcxMeasuresFormulas(TfcxMeasuresContainer& AContainer, TfcxComputedCells& AComputed);
  TfcxMeasuresFormulas(const TfcxMeasuresFormulas&) = delete;
  TfcxMeasuresFormulas& operator=(const TfcxMeasuresFormulas&) = delete;

  // Before anything else: resets the script objects, compiles the interpreter and reports a
  // compile error as cst_MeasureFormulaDetail (the computation goes on).
  void Prepare();
  // Sets the axes the cells are laid out on (after the base axis is chosen).
  void SetAxes(TfcxAxisContainer* ABase, TfcxAxisContainer* ASecond);

  // The measure has a record filter.
  static bool HasFilter(const TfcxMeasureField& AMeasure);
  // The record filter of AMeasure for absolute record ARecNo; false once its script failed.
  bool Accept(TfcxMeasureField& AMeasure, int ARecNo);

  // Every formula cell of every pair computed in APass: pairs from (-1, -1) to the deepest, the
  // second level fastest, the measures in list order.
  void ComputeFormulas(int APass);
  // The detail function of AMeasure at the cell (ABaseNode, ASecondNode) of APair: ADetailValue
  // is the value being added (Null for a record, ARecNo its absolute number, else -1), the
  // result replaces the cell's value and the custom object's value goes back to its state slot.
  void AddDetail(int AMeasure, int APair, int ABaseNode, int ASecondNode, TfcxCell* ACell,
                 const rtl::Variant& ADetailValue, int ARecNo);
  // The final detail call at every cell of the pass-0 pairs of formula detail measures.
  void FinishDetails();
  // The first af_Formula additional total of every level of both axes, at every pair.
  void ComputeAdditionalTotals();

 private:
  // The handle of an expression (when it has a text) or else of a function name.
  TfcxFunctionHandle Handle(const TfcxExpression& AExpression, const TfcxString& AFunction);
  TfcxFunctionHandle PairHandle(TfcxMeasurePropInLevels& AProp);
  // Positions the script objects at a cell of APair.
  void Position(int APair, int ABaseNode, int ASecondNode, int AMeasure);
  // Moves them to another cell of the pair they stand at.
  void MoveTo(int ABaseNode, int ASecondNode);
  // Calls AFunction with AArgs (AArgs[0] is Result); false after a script failure, reported once
  // per place through AFailed.
  bool Call(TfcxFunctionHandle AFunction, std::span<rtl::Variant> AArgs, rtl::Variant& AResult,
            bool& AFailed, TfcxCalcScriptType AType);

  TfcxMeasuresContainer& FC;
  TfcxComputedCells& FComputed;
  TfcxSlice& FSlice;
  IfcInterpreter& FInterpreter;
  TfcxAxisContainer* FBase = nullptr;
  TfcxAxisContainer* FSecond = nullptr;
  // Per place: the handle looked up already.
  std::vector<uint8_t> FFilterLooked;
  // Per axis (base, second) and level -1..L-1 at [level + 1]: the additional total failed.
  std::vector<uint8_t> FAdditionalFailed[2];
};
