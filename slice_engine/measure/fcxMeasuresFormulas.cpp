/*
 * Runs the user's scripts for a measures computation and stores their results in the cells.
 * Prepare comes first, and SetAxes must precede ComputeAdditionalTotals, which dereferences both
 * axes. Cell calls share a path: the slice's two script objects are positioned at the cell, Call
 * runs the function and catches script failures, and the cell's processor takes the result through
 * AddValue. The record filter only moves the slice fields to its record and returns a yes or no.
 * Since the script objects belong to the slice and are overwritten from call to call, each
 * position is valid only for the call that follows it.
 */
#include "slice_engine/measure/fcxMeasuresFormulas.h"

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisField.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/script/fcxScriptDimensions.h"
#include "slice_engine/script/fcxScriptMeasures.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"

namespace {

// The detail script's state slot holds the custom object's integer; it is never dereferenced.
int64_t SlotValue(TfcxCell* ACell) {
  return static_cast<int64_t>(
      reinterpret_cast<intptr_t>(TfcxFormulaDetailMeasureProcessor::StateSlot(ACell)));
}

// The integer itself is stored in the pointer-sized slot, so a value has to fit intptr_t to come
// back unchanged through SlotValue.
void SetSlotValue(TfcxCell* ACell, int64_t AValue) {
  TfcxFormulaDetailMeasureProcessor::StateSlot(ACell) =
      reinterpret_cast<void*>(static_cast<intptr_t>(AValue));
}

// The axis field of tree level ALevel (>= 0); nullptr when there is none.
const TfcxAxisField* LevelField(const TfcxAxisContainer& AAxis, int ALevel) {
  // A level is not a field index: the source tree maps one to the other. Both the level and the
  // mapped index are checked, so a level beyond the tree or a field missing from the list gives
  // nullptr.
  const TfcxAxisSourceTree& LTree = AAxis.SourceTree();
  const int LIndex = ALevel < LTree.LevelCount() ? LTree.FieldIndexOfLevel(ALevel) : -1;
  return LIndex >= 0 && LIndex < AAxis.Fields().Count() ? AAxis.Fields().GetItem(LIndex) : nullptr;
}

}  // namespace

// The container must already belong to a slice, because Slice() is dereferenced here and the
// references are kept for the object's lifetime.
TfcxMeasuresFormulas::TfcxMeasuresFormulas(TfcxMeasuresContainer& AContainer,
                                           TfcxComputedCells& AComputed)
    : FC(AContainer),
      FComputed(AComputed),
      FSlice(*AContainer.Slice()),
      FInterpreter(AContainer.Slice()->Interpreter()) {}

void TfcxMeasuresFormulas::Prepare() {
  for (TCommonScriptItems* LItems :
       {static_cast<TCommonScriptItems*>(&FSlice.ScriptMeasures()),
        static_cast<TCommonScriptItems*>(&FSlice.ScriptDimensions())}) {
    // Both script objects go through the same reset, so no items or detail value of an earlier
    // computation can reach the first script call.
    LItems->ClearItems();
    LItems->DetailValue.Clear();
  }
  FSlice.CustomObject().Value = 0;
  FInterpreter.Compile();
  // A compile error does not stop the computation. Functions that cannot be found are skipped
  // later by their null handle, or fail in Call and are marked there.
  const std::string LError = FInterpreter.GetErrorMsg();
  if (!LError.empty() && FSlice.OnScriptError) FSlice.OnScriptError(cst_MeasureFormulaDetail, LError);
  // Forgets filter handles and failures together: a filter that failed in the last computation
  // gets a new try, and its handle is looked up again after this compile.
  FFilterLooked.assign(FC.Count(), 0);
  for (int M = 0; M < FC.Count(); ++M) {
    TfcxMeasureComputation& LState = FC.GetMeasure(M)->Computation();
    LState.CachedFilterFunction = nullptr;
    LState.FilterScriptError = false;
  }
}

void TfcxMeasuresFormulas::SetAxes(TfcxAxisContainer* ABase, TfcxAxisContainer* ASecond) {
  FBase = ABase;
  FSecond = ASecond;
  // The failure flags take their size from the additional total levels in FComputed, so these must
  // be filled before SetAxes. ComputeAdditionalTotals relies on the equal sizes when it indexes
  // the flags with its checked level.
  FAdditionalFailed[0].assign(FComputed.AdditionalTotalsBaseLevels.size(), 0);
  FAdditionalFailed[1].assign(FComputed.AdditionalTotalsSecondLevels.size(), 0);
}

TfcxFunctionHandle TfcxMeasuresFormulas::Handle(const TfcxExpression& AExpression,
                                                const TfcxString& AFunction) {
  // An expression with text wins over a function name. With neither, the result is nullptr, which
  // the formula passes take as nothing to call.
  if (!AExpression.Text.empty()) return FInterpreter.GetExpressionPointer(AExpression);
  return AFunction.empty() ? nullptr : FInterpreter.GetFunctionPointer(AFunction);
}

TfcxFunctionHandle TfcxMeasuresFormulas::PairHandle(TfcxMeasurePropInLevels& AProp) {
  // Null also stands for "not looked up yet", so only a found handle is cached and a missing
  // function is searched for again at the next request. Accept avoids that for filters by keeping
  // FFilterLooked.
  if (AProp.CachedFunction == nullptr)
    AProp.CachedFunction = Handle(AProp.Expression, AProp.ScriptFunction);
  return AProp.CachedFunction;
}

bool TfcxMeasuresFormulas::Call(TfcxFunctionHandle AFunction, std::span<rtl::Variant> AArgs,
                                rtl::Variant& AResult, bool& AFailed, TfcxCalcScriptType AType) {
  // Only rtl::Exception counts as a script failure; other exceptions pass through to the caller.
  try {
    FInterpreter.CallFunction(AFunction, AArgs, AResult);
    return true;
  } catch (const rtl::Exception& E) {
    // Drops whatever the script had assigned before it failed, so callers that ignore the return
    // value still store an empty value.
    AResult.Clear();
    // AFailed is both the mark of the place and the guard of the report: the first failure sets it
    // and raises OnScriptError, later ones stay silent. The interpreter's message is preferred,
    // the exception's text fills in when that is empty.
    if (!AFailed) {
      AFailed = true;
      const std::string LError = FInterpreter.GetErrorMsg();
      if (FSlice.OnScriptError) FSlice.OnScriptError(AType, LError.empty() ? E.what() : LError);
    }
    return false;
  }
}

void TfcxMeasuresFormulas::Position(int APair, int ABaseNode, int ASecondNode, int AMeasure) {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  const int LBaseLevel = LPairs.BaseLevelOfPair(APair);
  const int LSecondLevel = LPairs.SecondLevelOfPair(APair);
  for (TCommonScriptItems* LItems :
       {static_cast<TCommonScriptItems*>(&FSlice.ScriptMeasures()),
        static_cast<TCommonScriptItems*>(&FSlice.ScriptDimensions())}) {
    // Init takes the second axis node before the base axis node, the reverse of this method's own
    // parameters.
    LItems->Init(FC, LBaseLevel, ASecondNode, ABaseNode, LSecondLevel);
    LItems->CurrentMeasureIndex = AMeasure;
  }
}

// Changes node indexes only. Levels and measure stay as the last Position set them, so this may be
// used only within that pair. For MoveTo(3, 5), X gets 3 and Y gets 5 when the base axis is X,
// otherwise X gets 5 and Y gets 3.
void TfcxMeasuresFormulas::MoveTo(int ABaseNode, int ASecondNode) {
  const bool LBaseIsX = FC.BaseAxisIsX();
  for (TCommonScriptItems* LItems :
       {static_cast<TCommonScriptItems*>(&FSlice.ScriptMeasures()),
        static_cast<TCommonScriptItems*>(&FSlice.ScriptDimensions())}) {
    LItems->IndexInBaseLevel = ABaseNode;
    LItems->IndexInSecondLevel = ASecondNode;
    LItems->IndexInXLevel = LBaseIsX ? ABaseNode : ASecondNode;
    LItems->IndexInYLevel = LBaseIsX ? ASecondNode : ABaseNode;
  }
}

// ---- record filters ----

bool TfcxMeasuresFormulas::HasFilter(const TfcxMeasureField& AMeasure) {
  return !AMeasure.FilterExpression().Text.empty() || !AMeasure.FilterScriptFunction().empty();
}

bool TfcxMeasuresFormulas::Accept(TfcxMeasureField& AMeasure, int ARecNo) {
  TfcxMeasureComputation& LState = AMeasure.Computation();
  if (LState.FilterScriptError) return false;
  const int LIndex = AMeasure.Index();
  // Looks the handle up at the first record only. The separate flag remembers even a null result,
  // which the cached pointer alone could not tell from "not looked up".
  if (LIndex >= 0 && LIndex < static_cast<int>(FFilterLooked.size()) && !FFilterLooked[LIndex]) {
    FFilterLooked[LIndex] = 1;
    LState.CachedFilterFunction =
        Handle(AMeasure.FilterExpression(), AMeasure.FilterScriptFunction());
  }
  // The filter reads its record through the slice fields, so the row has to be set before the
  // call.
  FSlice.SliceFields().SetRow(ARecNo);
  rtl::Variant LArgs[1];
  rtl::Variant LResult;
  if (!Call(LState.CachedFilterFunction, LArgs, LResult, LState.FilterScriptError,
            cst_MeasureFilter))
    return false;
  // A script that leaves its result unset or Null rejects the record.
  return !LResult.IsEmptyOrNull() && LResult.AsBoolean();
}

// ---- formula cells ----

void TfcxMeasuresFormulas::ComputeFormulas(int APass) {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  const int LLastBase = LPairs.BaseLevelCount() - 1;
  const int LLastSecond = LPairs.SecondLevelCount() - 1;
  for (int I = -1; I <= LLastBase; ++I) {
    for (int J = -1; J <= LLastSecond; ++J) {
      const int LPair = LPairs.PairIndex(I, J);
      for (int M = 0; M < FC.Count(); ++M) {
        TfcxMeasureCellsOf& LOf = FComputed.Measures[M];
        TfcxMeasurePropInLevels& LProp = LOf.Props[LPair];
        if (LProp.AgrFunc != af_Formula || LProp.Pass != APass || LProp.ScriptError) continue;
        const TfcxFunctionHandle LFunction = PairHandle(LProp);
        if (LFunction == nullptr) continue;
        TfcxMeasureField* LMeasure = FC.GetMeasure(M);
        const TfcxPairCells& LCells = LOf.Cells[LPair];
        const TfcxMeasureProcessorClass LProcessor = LCells.Processor();
        // Levels and measure are the same for the whole pair, so they are set once with node (0,
        // 0) as a placeholder and MoveTo then changes just the nodes.
        Position(LPair, 0, 0, M);
        LCells.ForEachCell([&](int ABase, int ASecond, TfcxCell* ACell) {
          // ForEachCell cannot be left early, so after a failure the remaining cells are passed
          // over and keep what they held. The failing cell itself still gets the empty result.
          if (LProp.ScriptError) return;
          MoveTo(ABase, ASecond);
          rtl::Variant LArgs[1];
          rtl::Variant LResult;
          Call(LFunction, LArgs, LResult, LProp.ScriptError, cst_MeasureFormula);
          LProcessor->AddValue(ACell, LResult, LMeasure, -1, 2);
        });
      }
    }
  }
}

// ---- formula detail ----

void TfcxMeasuresFormulas::AddDetail(int AMeasure, int APair, int ABaseNode, int ASecondNode,
                                     TfcxCell* ACell, const rtl::Variant& ADetailValue,
                                     int ARecNo) {
  TfcxMeasurePropInLevels& LProp = FComputed.Measures[AMeasure].Props[APair];
  const TfcxMeasureProcessorClass LProcessor = FComputed.Measures[AMeasure].Cells[APair].Processor();
  TfcxMeasureField* LMeasure = FC.GetMeasure(AMeasure);
  rtl::Variant LResult;
  // A failed detail function is not called again, but AddValue below still runs and replaces the
  // cell's value with an empty one.
  if (!LProp.ScriptError) {
    Position(APair, ABaseNode, ASecondNode, AMeasure);
    FSlice.ScriptDimensions().DetailValue = ADetailValue;
    // With ARecNo -1 there is no record behind the value and the slice fields stay where they are.
    if (ARecNo >= 0) FSlice.SliceFields().SetRow(ARecNo);
    // The custom object is one per slice while the running state is per cell, so it is loaded from
    // the cell's slot before the call and saved after it. When the call fails, the slot keeps its
    // previous value.
    FSlice.CustomObject().Value = SlotValue(ACell);
    rtl::Variant LArgs[2];
    // The first argument carries the cell's current value in and the second tells the script
    // whether this is the final call. A script summing 5 and then 7 sees its own 5 on the second
    // call.
    LProcessor->GetValue(ACell, LArgs[0]);
    LArgs[1] = false;
    if (Call(PairHandle(LProp), LArgs, LResult, LProp.ScriptError, cst_MeasureFormulaDetail))
      SetSlotValue(ACell, FSlice.CustomObject().Value);
  }
  LProcessor->AddValue(ACell, LResult, LMeasure, -1, 2);
}

void TfcxMeasuresFormulas::FinishDetails() {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  for (int LPair = 0; LPair < LPairs.PairCount(); ++LPair) {
    for (int M = 0; M < FC.Count(); ++M) {
      TfcxMeasureCellsOf& LOf = FComputed.Measures[M];
      TfcxMeasurePropInLevels& LProp = LOf.Props[LPair];
      // Cells of later passes, and those calculated from totals, get no final call here.
      if (LProp.AgrFunc != af_FormulaDetail || LProp.Pass != 0 || LProp.UseTotalToCalc) continue;
      TfcxMeasureField* LMeasure = FC.GetMeasure(M);
      const TfcxPairCells& LCells = LOf.Cells[LPair];
      const TfcxMeasureProcessorClass LProcessor = LCells.Processor();
      LCells.ForEachCell([&](int ABase, int ASecond, TfcxCell* ACell) {
        rtl::Variant LResult;
        if (!LProp.ScriptError) {
          Position(LPair, ABase, ASecond, M);
          // No value is being added in the final call, so the one left by the last AddDetail must
          // not show through.
          FSlice.ScriptDimensions().DetailValue.Clear();
          FSlice.CustomObject().Value = SlotValue(ACell);
          rtl::Variant LArgs[2];
          LProcessor->GetValue(ACell, LArgs[0]);
          LArgs[1] = true;
          if (Call(PairHandle(LProp), LArgs, LResult, LProp.ScriptError, cst_MeasureFormulaDetail))
            SetSlotValue(ACell, FSlice.CustomObject().Value);
        }
        LProcessor->AddValue(ACell, LResult, LMeasure, -1, 2);
      });
    }
  }
}

// ---- script additional totals ----

void TfcxMeasuresFormulas::ComputeAdditionalTotals() {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  for (const bool LOnBase : {true, false}) {
    const TfcxAxisContainer& LAxis = LOnBase ? *FBase : *FSecond;
    const auto& LLevels =
        LOnBase ? FComputed.AdditionalTotalsBaseLevels : FComputed.AdditionalTotalsSecondLevels;
    std::vector<uint8_t>& LFailedOf = FAdditionalFailed[LOnBase ? 0 : 1];
    const int LLastLevel = (LOnBase ? LPairs.BaseLevelCount() : LPairs.SecondLevelCount()) - 1;
    // The deepest level is left out: with three levels, L takes -1, 0 and 1. Entry L + 1 holds
    // level L, so the grand total is at 0.
    for (int L = -1; L < LLastLevel && L + 1 < static_cast<int>(LLevels.size()); ++L) {
      const std::vector<TfcxAgrFunc>& LFunctions = LLevels[L + 1];
      // Finds the first af_Formula entry, the only one computed for the level. LTotal also selects
      // the cell list below: if the second function is the first formula, LTotal is 1 and LList[1]
      // is filled.
      int LTotal = 0;
      while (LTotal < static_cast<int>(LFunctions.size()) && LFunctions[LTotal] != af_Formula)
        ++LTotal;
      if (LTotal == static_cast<int>(LFunctions.size())) continue;
      TfcxFunctionHandle LFunction = nullptr;
      if (L == -1) {
        LFunction = Handle(LAxis.AdditionalGrandTotalExpression(),
                           LAxis.AdditionalGrandTotalScriptFunction());
      } else if (const TfcxAxisField* LField = LevelField(LAxis, L)) {
        LFunction = Handle(LField->AdditionalTotalExpression(), LField->AdditionalTotalScriptFunction());
      }
      if (LFunction == nullptr) continue;
      // Call needs a bool reference and the flags are bytes, so a local stands in and is written
      // back after the pairs. One failure ends the level for all its pairs and measures.
      bool LFailed = LFailedOf[L + 1] != 0;
      for (int LPair = 0; LPair < LPairs.PairCount() && !LFailed; ++LPair) {
        const int LLevel = LOnBase ? LPairs.BaseLevelOfPair(LPair) : LPairs.SecondLevelOfPair(LPair);
        if (LLevel != L) continue;
        for (int M = 0; M < FC.Count() && !LFailed; ++M) {
          TfcxMeasureCellsOf& LOf = FComputed.Measures[M];
          auto& LList = LOnBase ? LOf.AdditionalBase[LPair] : LOf.AdditionalSecond[LPair];
          if (LTotal >= static_cast<int>(LList.size())) continue;
          TfcxMeasureField* LMeasure = FC.GetMeasure(M);
          const TfcxPairCells& LCells = LList[LTotal];
          LCells.ForEachCell([&](int ABase, int ASecond, TfcxCell* ACell) {
            if (LFailed) return;
            Position(LPair, ABase, ASecond, M);
            rtl::Variant LArgs[1];
            rtl::Variant LResult;
            Call(LFunction, LArgs, LResult, LFailed, cst_MeasureFormula);
            LCells.Processor()->AddValue(ACell, LResult, LMeasure, -1, 2);
          });
        }
      }
      LFailedOf[L + 1] = LFailed ? 1 : 0;
    }
  }
}
